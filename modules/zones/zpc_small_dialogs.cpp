// The zones manager's smaller windows: the duplicate codes, the zone picker, the link period and
// the move of a code to another zone.
#include "zones/zpc_man.h"

#include "zones/zone_rebill.h"
#include "zones/data/zone_routines.h"
#include "zones/zone_cards.h"
#include "zones/zpc_dialogs.h"
#include "zones/zpc_man_shared.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

using namespace zpc_detail;

// ---------------------------------------------------------------- the duplicates

TframeDupPhoneCodes::TframeDupPhoneCodes(TbuDBConnection *ADB, QWidget *AParent)
    : QWidget(AParent, Qt::Window), FDB(ADB)
{
    setObjectName(u"TframeDupPhoneCodes"_qs);
    setWindowTitle(u"Дубликаты в кодах направлений"_qs);
    auto *top = new QVBoxLayout(this);
    tvDups = NewTree(this, {u"Сетка кодов направлений"_qs, u"Схема зон"_qs, u"Класс услуг"_qs, u"Код направления"_qs,
                            u"Период"_qs, u"Кол-во дублей"_qs},
                     "tvDups");
    tvDups->setRootIsDecorated(false);
    top->addWidget(tvDups, 1);
    auto *row = new QHBoxLayout;
    top->addLayout(row);
    btnGoTo = new QPushButton(u"Перейти к кодам"_qs, this);
    row->addWidget(btnGoTo);
    auto *refresh = new QPushButton(u"Обновить"_qs, this);
    row->addWidget(refresh);
    row->addStretch();
    connect(btnGoTo, &QPushButton::clicked, this, [this] { GoToPhoneCodes(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // A double click takes the same path as the button, with the clicked row as the current one.
    connect(tvDups, &QTreeWidget::itemDoubleClicked, this, [this] { GoToPhoneCodes(); });
    connect(tvDups, &QTreeWidget::currentItemChanged, this, [this] { btnGoTo->setEnabled(tvDups->currentItem()); });
    resize(860, 400);
    // Comes last because it fills the tree and sets the button, both of which must exist by then.
    Refresh();
}

// The connection is resolved at each call: a window built with a null one, as ShowDupPhoneCodes
// does, works with whichever connection is current at that time.
TbuDBConnection *TframeDupPhoneCodes::DB() const
{
    return FDB ? FDB : CurrentDBConnection();
}

// Rebuilds the list from the database. The old rows go first, so when the query fails the user
// sees the error and an empty list, not outdated duplicates.
void TframeDupPhoneCodes::Refresh()
{
    tvDups->clear();
    try {
        for (const TDuplicateRow &d : TZoneRoutines::Duplicates(DB())) {
            auto *item = new QTreeWidgetItem(
                {d.Grid, d.Scheme, d.ServiceClass, d.FullCode, PeriodText(d.Begin, d.End), QString::number(d.Count)});
            // One row stands for a whole group of duplicates; the ids of its codes travel with it
            // in column 0 as a list of variants, from which GoToPhoneCodes reads them back.
            QVariantList ids;
            for (qint64 id : d.CodeIds)
                ids << id;
            item->setData(0, kIdRole, ids);
            item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
            tvDups->addTopLevelItem(item);
        }
        for (int c = 0; c < tvDups->columnCount(); ++c)
            tvDups->resizeColumnToContents(c);
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorText(e), {bvx_mbOK});
    }
    // Selecting the first row makes the button usable at once after a refresh.
    if (tvDups->topLevelItemCount() > 0)
        tvDups->setCurrentItem(tvDups->topLevelItem(0));
    // When no row was found in the first fill the current item never changes and the signal does
    // not fire, so the button is disabled explicitly here.
    btnGoTo->setEnabled(tvDups->currentItem());
}

// Opens the manager in its phone code mode and hands it the codes of the current row's group;
// without a current row nothing happens.
void TframeDupPhoneCodes::GoToPhoneCodes()
{
    QTreeWidgetItem *item = tvDups->currentItem();
    if (!item)
        return;
    QList<qint64> ids;
    for (const QVariant &v : item->data(0, kIdRole).toList())
        ids << v.toLongLong();
    // The owner passed on is this window's parent, not this window, which is deleted when it
    // closes if ShowDupPhoneCodes made it.
    ShowZPCMan(parentWidget(), mmPhoneCodes)->ShowCodes(ids);
}

TframeDupPhoneCodes *ShowDupPhoneCodes(QWidget *AOwner)
{
    // At most one such window is open through this function. The window deletes itself on closing,
    // which resets the QPointer to null, and the next call builds a new one.
    static QPointer<TframeDupPhoneCodes> open;
    if (!open) {
        // AOwner counts only when the window is created; a call that finds it open ignores the
        // argument.
        open = new TframeDupPhoneCodes(nullptr, AOwner);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    // An open window is only brought to the front; its rows stay as they were until the user
    // refreshes them.
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

// ---------------------------------------------------------------- the zone picker

TfrmZonePicker::TfrmZonePicker(TbuDBConnection *ADB, qint64 ACodeId, QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(u"Связать с зонами"_qs);
    auto *top = new QVBoxLayout(this);
    tvZones = NewTree(this, {u"Тарифная зона"_qs}, "tvZones");
    top->addWidget(tvZones, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    top->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The tree is built in two passes: all items are created first, then placed. A child may thus
    // come before its parent in the query's result and still be found a place under it.
    try {
        // A scheme per top row; each zone under its parent when that is offered too.
        const QList<TCodeZoneRow> zones = TZoneRoutines::ZonesForAdd(ADB, ACodeId);
        std::map<QString, QTreeWidgetItem *> schemes;
        std::map<qint64, QTreeWidgetItem *> items;
        for (const TCodeZoneRow &z : zones) {
            auto *item = new QTreeWidgetItem({z.Name});
            item->setData(0, kIdRole, z.Id);
            // Setting a state is what gives the row its check box; scheme rows get none, so they
            // can't be picked.
            item->setCheckState(0, Qt::Unchecked);
            items[z.Id] = item;
        }
        for (const TCodeZoneRow &z : zones) {
            QTreeWidgetItem *item = items[z.Id];
            auto parent = items.find(z.ParentId);
            // A zone goes under its parent only if it has one, the parent is in the list and it is
            // not the zone itself; otherwise it would hang nowhere in the tree. A zone 12 with
            // parent 5, where 5 is not offered, lands directly under its scheme.
            if (z.ParentId > 0 && parent != items.end() && parent->second != item) {
                parent->second->addChild(item);
                continue;
            }
            // The reference points into the map: the first zone of a scheme finds a null there and
            // creates the bold row, later zones of that scheme reuse it.
            QTreeWidgetItem *&scheme = schemes[z.SchemeName];
            if (!scheme) {
                scheme = new QTreeWidgetItem({z.SchemeName});
                QFont f = scheme->font(0);
                f.setBold(true);
                scheme->setFont(0, f);
                tvZones->addTopLevelItem(scheme);
            }
            scheme->addChild(item);
        }
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorText(e), {bvx_mbOK});
    }
    tvZones->expandAll();
    // Each change of an item recounts the choice over the whole tree, so OK is enabled exactly
    // while at least one zone is checked.
    connect(tvZones, &QTreeWidget::itemChanged, this, [this] { btnOk->setEnabled(!SelectedIds().isEmpty()); });
    btnOk->setEnabled(false);
    resize(420, 460);
}

// Walks the whole tree, collapsed branches included. Scheme rows hold no id, which reads as 0, so
// the test for a positive id leaves them out.
QList<qint64> TfrmZonePicker::SelectedIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(tvZones); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() > 0 && (*it)->checkState(0) == Qt::Checked)
            ids << (*it)->data(0, kIdRole).toLongLong();
    return ids;
}

// ---------------------------------------------------------------- the link period

TfrmLinkPeriod::TfrmLinkPeriod(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(u"Период связи"_qs);
    auto *form = new QFormLayout(this);
    // The pointers are taken by reference because the lambda creates the widgets and stores them
    // in the members named by the caller.
    const auto row = [&](QCheckBox *&Box, QDateEdit *&Edit, const QString &Caption) {
        Box = new QCheckBox(Caption, this);
        Edit = new QDateEdit(this);
        Edit->setCalendarPopup(true);
        Edit->setDisplayFormat(u"dd.MM.yyyy"_qs);
        form->addRow(Box, Edit);
        // The date can be edited only while its box is ticked; an unticked box means that side of
        // the period is open.
        connect(Box, &QCheckBox::toggled, Edit, &QWidget::setEnabled);
        connect(Box, &QCheckBox::toggled, this, [this] { Check(); });
        connect(Edit, &QDateEdit::dateChanged, this, [this] { Check(); });
    };
    row(chkBegin, edBegin, u"Начало действия:"_qs);
    row(chkEnd, edEnd, u"Окончание действия:"_qs);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Starts with both sides open. It has to follow the creation of both rows and of the OK
    // button, since Check uses them all.
    SetPeriod(QDate(), QDate());
}

// An invalid date stands for an open side and comes back as one from Begin or End.
void TfrmLinkPeriod::SetPeriod(const QDate &ABegin, const QDate &AEnd)
{
    chkBegin->setChecked(ABegin.isValid());
    // For an open side the field shows today, merely as a starting point; the value is not read
    // until the box is ticked.
    edBegin->setDate(ABegin.isValid() ? ABegin : QDate::currentDate());
    // toggled fires only when the tick really changes, so the field's state is set directly as
    // well, and Check is called once more when both sides are in place.
    edBegin->setEnabled(ABegin.isValid());
    chkEnd->setChecked(AEnd.isValid());
    edEnd->setDate(AEnd.isValid() ? AEnd : QDate::currentDate());
    edEnd->setEnabled(AEnd.isValid());
    Check();
}

QDate TfrmLinkPeriod::Begin() const
{
    return chkBegin->isChecked() ? edBegin->date() : QDate();
}

QDate TfrmLinkPeriod::End() const
{
    return chkEnd->isChecked() ? edEnd->date() : QDate();
}

// OK is disabled only when both dates are set and the end lies before the start. An open side
// passes, and so do equal dates, a period of one day.
void TfrmLinkPeriod::Check()
{
    // An end before the start is no period.
    btnOk->setEnabled(!Begin().isValid() || !End().isValid() || Begin() <= End());
}

// ---------------------------------------------------------------- the move

TfrmMoveCode::TfrmMoveCode(TbuDBConnection *ADB, qint64 ASchemeId, qint64 AFromZoneId, QWidget *AParent)
    : QDialog(AParent)
{
    setWindowTitle(u"Переместить код в зону"_qs);
    auto *form = new QFormLayout(this);
    cmbZone = new QComboBox(this);
    // The zone the codes come from is left out, so it can't be chosen as the target.
    for (const TZoneRow &z : TZoneRoutines::Zones(ADB, ASchemeId))
        if (z.Id != AFromZoneId)
            cmbZone->addItem(z.Name, z.Id);
    // Adding the first item to an empty combo selects it; clearing the selection makes the user
    // name the target.
    cmbZone->setCurrentIndex(-1);
    form->addRow(u"Зона, куда переместить выбранные коды:"_qs, cmbZone);
    edDate = new QDateEdit(QDate::currentDate(), this);
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(u"dd.MM.yyyy"_qs);
    form->addRow(u"При перемещении будут созданы новые коды с указанной датой действия:"_qs, edDate);
    edDatePrev = new QDateEdit(QDate::currentDate().addDays(-1), this);
    edDatePrev->setDisplayFormat(u"dd.MM.yyyy"_qs);
    // The closing date can't be edited: it follows from the start date of the new codes.
    edDatePrev->setEnabled(false);
    form->addRow(u"Выбранные же коды будут закрыты датой:"_qs, edDatePrev);
    // The old codes end the day before the new ones begin, so the periods neither overlap nor
    // leave a gap: a start on 1 May closes them on 30 April.
    connect(edDate, &QDateEdit::dateChanged, edDatePrev, [this](const QDate &D) { edDatePrev->setDate(D.addDays(-1)); });
    chkProcessTPs = new QCheckBox(u"Переместить коды в тарифных планах"_qs, this);
    form->addRow(chkProcessTPs);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No target, no move.
    btnOk->setEnabled(false);
    connect(cmbZone, &QComboBox::currentIndexChanged, this, [this] { btnOk->setEnabled(SelectedZoneId() > 0); });
}

// 0 stands for "no zone chosen", the value that keeps OK disabled.
qint64 TfrmMoveCode::SelectedZoneId() const
{
    return cmbZone->currentIndex() >= 0 ? cmbZone->currentData().toLongLong() : 0;
}
