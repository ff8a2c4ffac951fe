// The group edit of resources (see the header).
#include "resources/wires_group_edit.h"

#include "resources/data/wires_group_edit_routines.h"

#include "clientcard/data/closed_resources.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/field_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Edits the same columns of many resources at once, writing only those the user touched. The first
// showing runs Fill, which reads for each column whether the resources share a value, loads the
// controls and only then connects their change signals. A change puts a red marker beside the
// control, and a shown marker is what selects a column for Save; a double click on it restores the
// start value. Closing with OK runs Save through DoClose, and a declined re-billing check turns
// the result into Cancel.
QList<qint64> IdsOf(const QList<TClientWireRow> &Rows)
{
    QList<qint64> ids;
    for (const TClientWireRow &r : Rows)
        ids << r.WireId;
    return ids;
}

// The red "*" beside a changed control; a double click undoes the change.
class TChangeMarker : public QLabel
{
public:
    // Set by Mark to call Restore, which hides the marker but does not delete it, so the label
    // outlives its own mouse event.
    std::function<void()> OnDoubleClick;
    explicit TChangeMarker(QWidget *Parent) : QLabel(u"*"_qs, Parent)
    {
        setStyleSheet(u"color: red; font-weight: bold;"_qs);
        setToolTip(u"Значение изменено. Дважды щёлкните, чтобы отменить изменение"_qs);
        setFixedWidth(10);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *E) override
    {
        E->accept();
        if (OnDoubleClick)
            OnDoubleClick();
    }
};

} // namespace

TfrmClientWireEd::TfrmClientWireEd(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(u"frmClientWireEd"_qs);
    auto *body = new QWidget(FClient);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 8, 8, 4);
    v->setSpacing(2);
    // Builds one row of caption, marker slot and control. The fixed widths keep the rows aligned,
    // also for check boxes with an empty caption. The control must stay a direct child of the
    // panel: Mark finds the "slot" widget through the control's parent.
    auto panel = [&](QWidget *&Panel, const char *Name, const QString &Caption, QWidget *Control) {
        Panel = new QWidget(body);
        Panel->setObjectName(QString::fromLatin1(Name));
        auto *h = new QHBoxLayout(Panel);
        h->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(Caption, Panel);
        label->setFixedWidth(150);
        h->addWidget(label);
        auto *slot = new QWidget(Panel); // the marker's place
        slot->setFixedWidth(12);
        slot->setObjectName(u"slot"_qs);
        new QHBoxLayout(slot);
        slot->layout()->setContentsMargins(0, 0, 0, 0);
        h->addWidget(slot);
        Control->setParent(Panel);
        h->addWidget(Control, 1);
        v->addWidget(Panel);
    };
    cmbManager = new QComboBox;
    panel(pnlManager, "pnlManager", u"Менеджер"_qs, cmbManager);
    cmbState = new QComboBox;
    panel(pnlState, "pnlState", u"Состояние"_qs, cmbState);
    edBeginDt = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    panel(pnlBeginDt, "pnlBeginDt", u"Начало действия"_qs, edBeginDt);
    edEndDt = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    panel(pnlEndDt, "pnlEndDt", u"Окончание действия"_qs, edEndDt);
    edHiddenUntil = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    panel(pnlHiddenUntil, "pnlHiddenUntil", u"Скрыт до"_qs, edHiddenUntil);
    cmbWireOperator = new QComboBox;
    panel(pnlWireOperator, "pnlWireOperator", u"Оператор"_qs, cmbWireOperator);
    chkIsBeautiful = new QCheckBox(u"Красивый номер"_qs);
    panel(pnlWireIsBeautiful, "pnlWireIsBeautiful", QString(), chkIsBeautiful);
    chkNoExt = new QCheckBox(u"Без выгрузки"_qs);
    panel(pnlNoExt, "pnlNoExt", QString(), chkNoExt);
    chkIsTransit = new QCheckBox(u"Транзитный"_qs);
    panel(pnlIsTransit, "pnlIsTransit", QString(), chkIsTransit);
    memRemark = new QPlainTextEdit;
    memRemark->setFixedHeight(60);
    panel(pnlRemark, "pnlRemark", u"Примечание"_qs, memRemark);
    cmbSource = new QComboBox;
    panel(pnlSource, "pnlSource", u"Источник"_qs, cmbSource);
    // Puts the fields above whatever the base dialog has in its client area; the cast relies on
    // that area having a vertical box layout.
    static_cast<QVBoxLayout *>(FClient->layout())->insertWidget(0, body);
    resize(460, 380);
}

// Gives nullptr for a control without an item, such as cmbSource when the source is not offered.
// The pointer leads into FItems, which must not grow while it is in use.
TfrmClientWireEd::TItem *TfrmClientWireEd::Find(QWidget *Control)
{
    for (TItem &i : FItems)
        if (i.Control == Control)
            return &i;
    return nullptr;
}

bool TfrmClientWireEd::IsChanged(QWidget *Control) const
{
    for (const TItem &i : FItems)
        if (i.Control == Control)
            return i.Marker != nullptr && i.Marker->isVisible();
    return false;
}

void TfrmClientWireEd::Load(TItem &I)
{
    // Setting a control fires its change signal, which would mark it as edited; Mark does nothing
    // while this flag is set.
    FLoading = true;
    if (auto *c = qobject_cast<QComboBox *>(I.Control))
        c->setCurrentIndex(I.Start.isNull() ? -1 : c->findData(I.Start));
    else if (auto *d = qobject_cast<TswDateTimeEdit *>(I.Control))
        d->SetValue(I.Start.isNull() ? QVariant() : QVariant(I.Start.toDateTime().date()));
    else if (auto *b = qobject_cast<QCheckBox *>(I.Control)) {
        // Only a check box can show that the values differ: with 1, 1 and 0 among three resources
        // it is half checked. The other controls stay blank both for differing values and for a
        // shared empty one.
        b->setTristate(!I.Common);
        b->setCheckState(!I.Common ? Qt::PartiallyChecked : I.Start.toInt() == 1 ? Qt::Checked : Qt::Unchecked);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(I.Control))
        m->setPlainText(I.Start.toString());
    FLoading = false;
}

// The control's value in the form Save passes on. A blank combo box, date or remark gives null, so
// clearing a marked field hands over an empty value; dates are taken at the start of the day.
QVariant TfrmClientWireEd::Current(const TItem &I) const
{
    if (auto *c = qobject_cast<QComboBox *>(I.Control))
        return c->currentIndex() < 0 ? QVariant() : c->currentData();
    if (auto *d = qobject_cast<TswDateTimeEdit *>(I.Control)) {
        const QVariant v = d->Value();
        return v.isNull() ? QVariant() : QVariant(v.toDate().startOfDay());
    }
    if (auto *b = qobject_cast<QCheckBox *>(I.Control))
        return qint64(b->checkState() == Qt::Checked ? 1 : 0);
    if (auto *m = qobject_cast<QPlainTextEdit *>(I.Control))
        return m->toPlainText().isEmpty() ? QVariant() : QVariant(m->toPlainText());
    return QVariant();
}

// Any edit marks the control, without a comparison with the start value: typing the old text back
// still leaves the column to be written. Only Restore takes the mark away.
void TfrmClientWireEd::Mark(TItem &I)
{
    if (FLoading)
        return;
    if (auto *b = qobject_cast<QCheckBox *>(I.Control)) {
        // A changed check box says yes or no, never "differs".
        FLoading = true;
        b->setTristate(false);
        if (b->checkState() == Qt::PartiallyChecked)
            b->setCheckState(Qt::Checked);
        FLoading = false;
    }
    // The marker is created once and then shown or hidden. Its callback keeps the control and not
    // the item, and Restore looks the item up anew.
    if (!I.Marker) {
        QWidget *slot = I.Control->parentWidget()->findChild<QWidget *>(u"slot"_qs);
        auto *m = new TChangeMarker(slot);
        slot->layout()->addWidget(m);
        QWidget *control = I.Control;
        m->OnDoubleClick = [this, control] { GuardedCall([&] { Restore(control); }); };
        I.Marker = m;
    }
    I.Marker->show();
}

void TfrmClientWireEd::Restore(QWidget *Control)
{
    if (TItem *i = Find(Control)) {
        // Load runs under FLoading, so putting the value back does not mark the control again.
        Load(*i);
        if (i->Marker)
            i->Marker->hide();
    }
}

// Meant to run once per dialog: the boxes are filled without being cleared and the signals
// connected at the end, so a second run would double both.
void TfrmClientWireEd::Fill()
{
    setWindowTitle(QStringLiteral("Ресурсы (%1)").arg(SelectedRecords.size()));
    const QList<qint64> ids = IdsOf(SelectedRecords);
    auto fillCombo = [&](QComboBox *C, const QList<TWireChoice> &Items) {
        for (const TWireChoice &i : Items)
            C->addItem(i.Name, i.Id);
    };
    fillCombo(cmbManager, TWiresGroupEditRoutines::Managers(DB));
    fillCombo(cmbState, TWiresGroupEditRoutines::States(DB));
    fillCombo(cmbWireOperator, TWiresGroupEditRoutines::Operators(DB));

    // The service classes of each resource: of its source, else of its group, else every class
    // that lists its wire type.
    bool same = true, first = true;
    // The classes are compared with the first one: "A", "A" keeps "A", while "A", "B" clears the
    // field. Sources depend on the class, so they are offered only when all resources agree on one
    // that is not empty.
    for (const QString &c : TWiresGroupEditRoutines::ServiceClasses(DB, ids)) {
        if (first)
            FServiceClasses = c;
        else if (c != FServiceClasses)
            same = false;
        first = false;
    }
    if (!same)
        FServiceClasses.clear();
    pnlSource->setVisible(same && !FServiceClasses.isEmpty());
    // isVisibleTo asks whether the panel would show inside the dialog, so the answer does not
    // depend on the dialog itself being on screen already.
    if (pnlSource->isVisibleTo(this))
        fillCombo(cmbSource, TWiresGroupEditRoutines::Sources(DB, FServiceClasses));
    // A disabled box cannot be clicked, so it is never marked and Save leaves its column alone.
    chkIsBeautiful->setEnabled(TbvxPermissions::Allow(u"client_wires.is_beautiful"_qs, avEdit, QString(), false));

    const struct { QWidget *Control; const char *Column; } items[] = {
        {cmbSource, "source_id"},     {cmbManager, "manager_id"},  {cmbState, "state_id"},
        {edBeginDt, "begin_dt"},      {edEndDt, "end_dt"},         {edHiddenUntil, "hidden_until"},
        {cmbWireOperator, "wire_operator_id"}, {chkIsBeautiful, "is_beautiful"}, {chkNoExt, "no_ext"},
        {chkIsTransit, "is_transit"}, {memRemark, "remark"},
    };
    FItems.clear();
    for (const auto &it : items) {
        // Without an item the source gets no handler and no marker, and Save cannot write it.
        if (it.Control == cmbSource && !pnlSource->isVisibleTo(this))
            continue;
        TItem i;
        i.Control = it.Control;
        i.Column = QString::fromLatin1(it.Column);
        // Column names are the fixed ones above; the values are bound.
        const TWireSharedValue shared = TWiresGroupEditRoutines::SharedValue(DB, i.Column, ids);
        // No more than one distinct value counts as shared. If Min is null then, Start stays null
        // and the control is loaded empty.
        i.Common = shared.Distinct <= 1;
        if (i.Common && !shared.Min.isNull()) {
            // The shared value is turned into the type its control works with. Dates use the first
            // ten characters, so "2024-05-31 10:00:00" becomes 31 May without the time. Combo
            // boxes are searched by item data and need a number, except the state, whose key is
            // text.
            const QString text = shared.Min.toString();
            if (qobject_cast<TswDateTimeEdit *>(i.Control))
                i.Start = QDateTime::fromString(text.left(10), u"yyyy-MM-dd"_qs);
            else if (qobject_cast<QComboBox *>(i.Control) && i.Column != u"state_id"_qs)
                i.Start = text.toLongLong();
            else if (qobject_cast<QCheckBox *>(i.Control))
                i.Start = text.toInt();
            else
                i.Start = text;
        }
        FItems.push_back(i);
    }
    // A second loop, run when FItems is complete, because Load and the handlers work on items in
    // their final place. Loading comes before connecting, so the start values do not count as
    // edits.
    for (TItem &i : FItems) {
        Load(i);
        QWidget *control = i.Control;
        auto changed = [this, control] {
            if (TItem *t = Find(control))
                Mark(*t);
        };
        if (auto *c = qobject_cast<QComboBox *>(control))
            connect(c, &QComboBox::currentIndexChanged, this, changed);
        else if (auto *d = qobject_cast<TswDateTimeEdit *>(control))
            connect(d, &QDateTimeEdit::dateTimeChanged, this, changed);
        else if (auto *b = qobject_cast<QCheckBox *>(control))
            connect(b, &QCheckBox::clicked, this, changed);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(control))
            connect(m, &QPlainTextEdit::textChanged, this, changed);
    }
    // The size is taken after the source panel has been shown or hidden; from then on the height
    // is fixed and the dialog can only get wider.
    adjustSize();
    setFixedHeight(height());
    setMinimumWidth(width());
}

void TfrmClientWireEd::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    // A later showing must not run Fill again.
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] { Fill(); });
}

bool TfrmClientWireEd::Save()
{
    QList<TWireColumnChange> changes;
    for (const TItem &i : FItems) {
        // Unmarked columns are left out altogether, so values that differ between the resources
        // survive unless the user set a new one.
        if (!i.Marker || !i.Marker->isVisible())
            continue;
        // The type has to fit what Current returns: a moment for date editors, text for the state
        // and the remark, and a whole number for the rest, including check boxes with 1 or 0.
        const TWireColumnType type = qobject_cast<TswDateTimeEdit *>(i.Control) ? wctTimestamp
                                     : i.Column == u"state_id"_qs || i.Column == u"remark"_qs ? wctText
                                                                                               : wctId;
        changes << TWireColumnChange{i.Column, type, Current(i)};
    }
    // The periods and states of charged resources change here: the card's re-billing check
    // decides, with the changes in place, whether they stay.
    return TWiresGroupEditRoutines::Update(DB, changes, IdsOf(SelectedRecords), [this] {
        return CheckClosedResources(this, {.Wires = true});
    });
}

void TfrmClientWireEd::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // The base class may refuse the close by setting caNone, so it is asked first; saving happens
    // only for a close with OK that goes ahead.
    if (Action == caNone || ModalResult() != mrOk)
        return;
    // Save's answer is held apart from that of SaveOnClose: a declined check is not an error, it
    // only changes the result of the dialog.
    bool kept = true;
    if (SaveOnClose([&] { kept = Save(); }, Action) && !kept)
        SetModalResultRaw(mrCancel); // the check was declined: nothing was written
}

// Returns true only when the dialog ended with OK; a declined check counts as Cancel and gives
// false.
bool EditClientWires(QWidget *Owner, TbuDBConnection *ADB, const QList<TClientWireRow> &Rows)
{
    TfrmClientWireEd dlg(Owner);
    dlg.DB = ADB;
    dlg.SelectedRecords = Rows;
    return dlg.ShowModal() == mrOk;
}
