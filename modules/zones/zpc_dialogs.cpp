// The link period of several links and the copy of zones (see the header).
#include "zones/zpc_dialogs.h"

#include "zones/data/zone_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include <utility>

namespace {

// The change mark: a double click takes the change back.
class TModifiedMark : public QLabel
{
public:
    // The undo comes in as a callback, so the label needs no signal of its own; the dialog passes
    // a lambda that calls Undo for the mark's own date.
    TModifiedMark(std::function<void()> AUndo, QWidget *AParent) : QLabel(u"*"_qs, AParent), FUndo(std::move(AUndo))
    {
        setStyleSheet(u"color: red; font-weight: bold"_qs);
        setToolTip(u"Значение изменено. Дважды щёлкните, чтобы отменить изменение"_qs);
        setVisible(false);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *E) override
    {
        // Accepting the event keeps the double click from travelling on to the dialog behind the
        // label.
        E->accept();
        FUndo();
    }

private:
    std::function<void()> FUndo;
};

// Stands for "no date" in the editors. As it is also their minimum date, Qt shows the special
// value text instead of it, so 01.01.1900 cannot be entered as a real date here.
const QDate kNoDate(1900, 1, 1);

QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what());
}

} // namespace

// ---------------------------------------------------------------- the period of several links

TfrmZPC::TfrmZPC(const QList<TZoneLink> &ALinks, QWidget *AParent) : QDialog(AParent), FLinks(ALinks)
{
    setObjectName(u"TfrmZPC"_qs);
    setWindowTitle(QStringLiteral("Период связи (%1)").arg(FLinks.size()));
    auto *form = new QFormLayout(this);
    // Builds one row and ties it to its TSide. The slots keep a reference to S, which is an
    // element of FSide and so lives as long as the dialog; a local TSide passed here would dangle
    // after the constructor.
    const auto row = [&](TSide &S, QCheckBox *&Box, QDateEdit *&Edit, QLabel *&Mark, const char *Name,
                         const QString &Caption, TField F) {
        Box = new QCheckBox(Caption, this);
        Edit = new QDateEdit(this);
        Edit->setObjectName(QString::fromLatin1(Name));
        Edit->setCalendarPopup(true);
        Edit->setDisplayFormat(u"dd.MM.yyyy"_qs);
        // A date the links do not share shows empty.
        Edit->setMinimumDate(kNoDate);
        // A single space, because Qt takes an empty special value text as "none" and would then
        // display 01.01.1900.
        Edit->setSpecialValueText(u" "_qs);
        Mark = new TModifiedMark([this, F] { Undo(F); }, this);
        auto *h = new QHBoxLayout;
        h->addWidget(Edit, 1);
        h->addWidget(Mark);
        form->addRow(Box, h);
        S.Box = Box;
        S.Edit = Edit;
        S.Mark = Mark;
        connect(Box, &QCheckBox::stateChanged, this, [this, &S] { Touched(S); });
        connect(Edit, &QDateEdit::dateChanged, this, [this, &S] { Touched(S); });
    };
    row(FSide[fBegin], chkBegin, edBeginDt, lblBeginMark, "edBeginDt", u"Начало действия:"_qs, fBegin);
    row(FSide[fEnd], chkEnd, edEndDt, lblEndMark, "edEndDt", u"Окончание действия:"_qs, fEnd);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A value is common when every link holds the first one's.
    for (int f = 0; f < 2; ++f) {
        TSide &s = FSide[f];
        // An empty list has no shared date, so both rows start grey. With a single link both dates
        // are common by definition.
        s.Common = !FLinks.isEmpty();
        if (s.Common)
            s.Value = f == fBegin ? FLinks.first().Begin : FLinks.first().End;
        // Two invalid dates compare equal, so links that are all open on this side share the value
        // "open". With begins of 01.03, 01.03 and 05.03 the third one differs and clears Common.
        for (const TZoneLink &l : FLinks)
            if ((f == fBegin ? l.Begin : l.End) != s.Value)
                s.Common = false;
        if (!s.Common)
            s.Value = QDate();
        Load(s);
    }
    setFixedHeight(sizeHint().height());
    Check();
}

// Puts a side back to what the links hold and clears its change. It serves both the first fill and
// Undo, so it must set box, editor, flag and mark together.
void TfrmZPC::Load(TSide &S)
{
    // The setters below emit the same signals as the user's clicks. Without the flag Touched would
    // mark the freshly loaded date as changed.
    FLoading = true;
    S.Box->setTristate(!S.Common);
    if (!S.Common) {
        S.Box->setCheckState(Qt::PartiallyChecked);
        S.Edit->setDate(kNoDate);
        S.Edit->setEnabled(false);
    } else {
        S.Box->setCheckState(S.Value.isValid() ? Qt::Checked : Qt::Unchecked);
        S.Edit->setDate(S.Value.isValid() ? S.Value : kNoDate);
        S.Edit->setEnabled(S.Value.isValid());
    }
    S.Changed = false;
    S.Mark->setVisible(false);
    FLoading = false;
}

// Takes in a change by the user. In a grey row the first click moves the box from partially
// checked to checked: the third state goes away, the editor opens with today's date, and the mark
// appears.
void TfrmZPC::Touched(TSide &S)
{
    if (FLoading)
        return;
    // Setting the date below emits dateChanged and would enter this method again.
    FLoading = true;
    // Out of the grey state the box takes a date or an open end, no third state.
    if (S.Box->checkState() != Qt::PartiallyChecked)
        S.Box->setTristate(false);
    const bool on = S.Box->checkState() == Qt::Checked;
    S.Edit->setEnabled(on);
    // The editor still holds the "no date" value after a grey or open state; today replaces it, so
    // that a checked box does not yield 01.01.1900.
    if (on && S.Edit->date() == kNoDate)
        S.Edit->setDate(QDate::currentDate());
    FLoading = false;
    // Changed means touched, not different: a date set back by hand to its old value keeps the
    // mark. ChangedLinks compares the dates themselves. The flag must be set before Check, which
    // reads it.
    S.Changed = S.Box->checkState() != Qt::PartiallyChecked;
    S.Mark->setVisible(S.Changed);
    Check();
}

// Load also brings the third state back, so a date that differs among the links turns grey again.
// Check runs because a change on the other side may still stand and be valid or not without this
// one.
void TfrmZPC::Undo(TField F)
{
    Load(FSide[F]);
    Check();
}

bool TfrmZPC::Changed(TField F) const
{
    return FSide[F].Changed;
}

// An unchecked box gives an invalid date, which means open on that side.
QDate TfrmZPC::Chosen(const TSide &S) const
{
    return S.Box->checkState() == Qt::Checked ? S.Edit->date() : QDate();
}

// Applies the touched sides to copies of the links and keeps those that differ. With begins of
// 01.03 and 05.03 and a new begin of 05.03, only the first link is returned. FLinks stays as
// loaded, which is what lets Undo work.
QList<TZoneLink> TfrmZPC::ChangedLinks() const
{
    QList<TZoneLink> out;
    for (TZoneLink l : FLinks) {
        const TZoneLink was = l;
        if (FSide[fBegin].Changed)
            l.Begin = Chosen(FSide[fBegin]);
        if (FSide[fEnd].Changed)
            l.End = Chosen(FSide[fEnd]);
        if (l.Begin != was.Begin || l.End != was.End)
            out << l;
    }
    return out;
}

void TfrmZPC::Check()
{
    // No link may end before it starts; the database refuses overlaps with other links.
    bool ok = true;
    for (const TZoneLink &l : ChangedLinks())
        if (l.Begin.isValid() && l.End.isValid() && l.End < l.Begin)
            ok = false;
    btnOk->setEnabled(ok);
}

// ---------------------------------------------------------------- the copy of zones

TfrmCopyZonesFrom::TfrmCopyZonesFrom(TbuDBConnection *ADB, QWidget *AParent) : QDialog(AParent), FDB(ADB)
{
    // The name is also the section under which the state of the class box is stored, so renaming
    // it loses the stored choice.
    setObjectName(u"TfrmCopyZonesFrom"_qs);
    setWindowTitle(u"Копирование зон тарификации"_qs);
    auto *form = new QFormLayout(this);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    cbZoneGroup = new QComboBox(this);
    cbZoneGroup->setObjectName(u"cbZoneGroup"_qs);
    cbZoneGroup->setMaxVisibleItems(20);
    form->addRow(u"Выберите схему, из которой следует копировать зоны:"_qs, cbZoneGroup);
    cmdDestZoneGroup = new QComboBox(this);
    cmdDestZoneGroup->setObjectName(u"cmdDestZoneGroup"_qs);
    // Shows the target only; the id used by the copy is FDestZoneGroupID.
    cmdDestZoneGroup->setEnabled(false);
    form->addRow(u"Схема, в которую будут скопированы зоны:"_qs, cmdDestZoneGroup);
    auto *cls = new QHBoxLayout;
    chbCurrentSrvClass = new QCheckBox(u"Учитывать текущий класс услуг:"_qs, this);
    chbCurrentSrvClass->setObjectName(u"chbCurrentSrvClass"_qs);
    chbCurrentSrvClass->setToolTip(u"Копировать только по текущему классу услуг"_qs);
    lblSrvClass = new QLabel(u"(Не определен)"_qs, this);
    cls->addWidget(chbCurrentSrvClass);
    cls->addWidget(lblSrvClass, 1);
    form->addRow(cls);
    connect(chbCurrentSrvClass, &QCheckBox::toggled, this, [this](bool On) {
        lblSrvClass->setStyleSheet(On ? u"color: blue"_qs : u"color: gray"_qs);
    });
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Must run before the dialog is shown: it sets the target and class that Copy uses and fills the
// lists. If a read throws, the lists keep what was added so far.
void TfrmCopyZonesFrom::Preload(qint64 ADestZoneGroupID, const QString &AServiceClass)
{
    FDestZoneGroupID = ADestZoneGroupID;
    FServiceClass = AServiceClass;
    cbZoneGroup->clear();
    cmdDestZoneGroup->clear();
    QString dest = u"( основная )"_qs;
    try {
        // The target is left out of the sources, here for id 0 and in the loop below for a scheme,
        // so a scheme cannot be copied onto itself.
        if (FDestZoneGroupID != 0)
            cbZoneGroup->addItem(u"( основная )"_qs, qint64(0));
        for (const TZoneChoice &c : TZoneCards::AllSchemes(FDB)) {
            if (c.Value.toLongLong() == FDestZoneGroupID)
                dest = c.Name;
            else
                cbZoneGroup->addItem(c.Name, c.Value.toLongLong());
        }
        if (!FServiceClass.isEmpty())
            for (const TZoneChoice &c : TZoneRoutines::ServiceClassChoices(FDB))
                if (c.Value == FServiceClass)
                    lblSrvClass->setText(c.Name);
    } catch (const std::exception &e) {
        if (OnError)
            OnError(ErrorText(e));
        else
            ErrorDlg(this, ErrorText(e), {bvx_mbOK});
    }
    // A combo box selects its first entry as soon as it is filled. Clearing that makes the user
    // pick the source deliberately.
    cbZoneGroup->setCurrentIndex(-1);
    cmdDestZoneGroup->addItem(dest);
    // The class choice only when there is a class to keep to.
    chbCurrentSrvClass->setVisible(!FServiceClass.isEmpty());
    lblSrvClass->setVisible(!FServiceClass.isEmpty());
    TGlobalConfig *cfg = GlobalConfig();
    chbCurrentSrvClass->setChecked(cfg && cfg->ReadBoolean(objectName(), u"chbCurrentSrvClass"_qs, false));
    // Set directly, since toggled is not emitted when the stored state equals the current one.
    lblSrvClass->setStyleSheet(chbCurrentSrvClass->isChecked() ? u"color: blue"_qs : u"color: gray"_qs);
}

// The index is tested first because the data of an empty choice converts to 0, which is the id of
// "( основная )".
qint64 TfrmCopyZonesFrom::SourceId() const
{
    return cbZoneGroup->currentIndex() < 0 ? -1 : cbZoneGroup->currentData().toLongLong();
}

// Returns true only when the copy ran and Settle, if given, confirmed it. A false from Settle
// shows no message here.
bool TfrmCopyZonesFrom::Copy()
{
    const auto refuse = [this](const QString &M) {
        if (OnError)
            OnError(M);
        else
            ErrorDlg(this, M, {bvx_mbOK});
        return false;
    };
    const qint64 from = SourceId();
    if (from < 0)
        return refuse(u"Выберите схему зон"_qs);
    // The box may be checked from the stored setting while hidden, so the class itself is tested
    // too. An empty text means no limit by class.
    const QString cls = !FServiceClass.isEmpty() && chbCurrentSrvClass->isChecked() ? FServiceClass : QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool done = false;
    try {
        const auto run = [&] { return FMarked = TZoneRoutines::CopyZonesFrom(FDB, from, FDestZoneGroupID, cls); };
        // Settle gets the copy as a function and decides when to run it and whether its result
        // stands. Without it the copy runs directly, and not throwing counts as success.
        done = Settle ? Settle(run) : (run(), true);
    } catch (const std::exception &e) {
        // Restored before the message, or the error box would appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        return refuse(ErrorText(e));
    }
    QApplication::restoreOverrideCursor();
    return done;
}

void TfrmCopyZonesFrom::accept()
{
    // Stored before the copy, so the choice is kept even when the copy is refused.
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteBoolean(objectName(), u"chbCurrentSrvClass"_qs, chbCurrentSrvClass->isChecked());
    // A refused copy keeps the dialog open.
    if (Copy())
        QDialog::accept();
}

// A null connection falls back to the session's current one. AExec, when given, shows the dialog
// in place of exec, and its answer is the result.
bool CopyZonesFromDialog(QWidget *AOwner, TbuDBConnection *ADB, qint64 ADestZoneGroupID, const QString &AServiceClass,
                         const std::function<bool(QDialog *)> &AExec)
{
    TfrmCopyZonesFrom d(ADB ? ADB : CurrentDBConnection(), AOwner);
    d.Preload(ADestZoneGroupID, AServiceClass);
    const bool ok = AExec ? AExec(&d) : d.exec() == QDialog::Accepted;
    // Cancel does not pass through accept, so the state of the box is stored here instead.
    if (!ok)
        if (TGlobalConfig *cfg = GlobalConfig())
            cfg->WriteBoolean(d.objectName(), u"chbCurrentSrvClass"_qs, d.chbCurrentSrvClass->isChecked());
    return ok;
}
