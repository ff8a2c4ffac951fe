// The lock dialog (see the header).
#include "contracts/lock_dialog.h"
#include "contracts/lock_history.h"
#include "contracts/unlock_conditions.h"

#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "base/message_sink.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "session/work_date.h"
#include "ui/data_module.h"
#include "ui/class_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates, deletes or ends locks of the selected services, resources or service groups, or edits a
// single lock. Setup or SetupEdit must run before the dialog is used, since they supply the
// connection, the target and the records that the other methods read. OK goes through accept to
// Save, which calls SaveList or SaveEdit and settles the transaction, and the dialog closes only
// if Save returns true. ShowLockService does all this for records of a data container. Empty dates
// are held in the editors as one reserved date, converted by DateOf and SetDate.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace

// An automatic type passes the first test only when AManLock is above 0. The object type then
// limits the targets: type 1 fits services and groups but not resources, type 2 resources and
// groups but not services, type 0 all three. With ltNone nothing is offered.
bool LockTypeOffered(int AObjectType, bool AIsAuto, int AManLock, TLockTarget ATarget)
{
    if (!(AManLock > 0 || !AIsAuto))
        return false;
    switch (AObjectType) {
    case 0: return ATarget == ltServices || ATarget == ltWires || ATarget == ltSrvGroups;
    case 1: return ATarget == ltServices || ATarget == ltSrvGroups;
    case 2: return ATarget == ltWires || ATarget == ltSrvGroups;
    default: return false;
    }
}

// Both end days count and the time of day does not: 1 March to 7 March gives 7, and a lock within
// one day gives 1. A missing date is replaced by the work date, so two missing dates give 1. An
// end before the begin is not corrected: 5 March to 3 March gives -1.
qint64 LockDaysCount(const QDateTime &ABegin, const QDateTime &AEnd, const QDate &AWorkDate)
{
    const QDate end = AEnd.isValid() ? AEnd.date() : AWorkDate;
    const QDate begin = ABegin.isValid() ? ABegin.date() : AWorkDate;
    return begin.daysTo(end) + 1;
}

// The format shows the date down to the unit of the lock type; a type other than hours and minutes
// gets seconds.
QString LockPeriodFormat(const QString &ALockType)
{
    if (ALockType == u"hours")
        return QStringLiteral("dd/MM/yyyy HH");
    if (ALockType == u"minutes")
        return QStringLiteral("dd/MM/yyyy HH:mm");
    return QStringLiteral("dd/MM/yyyy HH:mm:ss");
}

// A work date in 1950 or earlier is taken as not set, and today is used instead.
QDate LockWorkDay()
{
    const QDate d = DateTimeToQDateTime(WorkDate()).date();
    return d.isValid() && d.year() > 1950 ? d : QDate::currentDate();
}

// The check is a replaceable function that a program may leave unset, and then the answer is true.
// Otherwise only arrCancel gives false; any other result lets the lock stand.
bool CheckLockRebill(QObject *AOwner)
{
    if (!TPlanRoutines::StartAutoRebill())
        return true; // no re-billing check in this program
    return TPlanRoutines::StartAutoRebill()(AOwner, arService, 0, aroRecountCharges, true, 0,
                               QStringLiteral("Найдены причины для запуска пересчета абон. плат услуг. Вы можете "
                                              "запустить пересчет сейчас или запустить пересчет позже (в приложении "
                                              "bxBilling)."))
           != arrCancel;
}

// QDateTimeEdit cannot hold an empty value, so this moment stands for one. It is also the editors'
// minimum, and the two must stay equal for the field to look blank.
QDateTime TfrmLockService::EmptyDt() { return QDateTime(QDate(1900, 1, 1), QTime(0, 0)); }

// Turns the reserved date into an invalid QDateTime. Read the editors through this method, or an
// empty field goes on as a real date in 1900.
QDateTime TfrmLockService::DateOf(QDateTimeEdit *E)
{
    return E->dateTime() == EmptyDt() ? QDateTime() : E->dateTime();
}

void TfrmLockService::SetDate(QDateTimeEdit *E, const QDateTime &V) { E->setDateTime(V.isValid() ? V : EmptyDt()); }

TfrmLockService::TfrmLockService(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmLockService"));
    setWindowTitle(QStringLiteral("Блокировка Услуг/Ресурсов"));
    FManLock = GlobalReadInteger(QStringLiteral("debug"), QStringLiteral("manual_lock"), 0);
    auto *layout = new QVBoxLayout(this);

    pnlRecordListBg = new QWidget;
    pnlRecordListBg->setObjectName(QStringLiteral("pnlRecordListBg"));
    auto *strip = new QHBoxLayout(pnlRecordListBg);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addWidget(new QLabel(QStringLiteral("Выбрано записей:")));
    pnlRecordList = new QPushButton(QStringLiteral("0"));
    pnlRecordList->setObjectName(QStringLiteral("pnlRecordList"));
    pnlRecordList->setFlat(true);
    pnlRecordList->setEnabled(false); // the list is the caller's selection
    pnlRecordList->setStyleSheet(QStringLiteral("QPushButton:disabled { color: palette(window-text); font-weight: bold; }"));
    strip->addWidget(pnlRecordList);
    strip->addSpacing(16);
    strip->addWidget(new QLabel(QStringLiteral("Действие:")));
    cbxAction = new QComboBox;
    cbxAction->setObjectName(QStringLiteral("cbxAction"));
    // The order of the items must follow the values of TLockAction, because LockAction and
    // SetLockAction convert between index and value by a cast.
    cbxAction->addItems({QStringLiteral("Создать блокировку"), QStringLiteral("Удалить блокировку"),
                         QStringLiteral("Снять блокировку")});
    strip->addWidget(cbxAction, 1);
    layout->addWidget(pnlRecordListBg);

    auto *period = new QGroupBox;
    auto *pl = new QVBoxLayout(period);
    lblPeriod = new QLabel(QStringLiteral("Период блокировки"));
    pl->addWidget(lblPeriod);
    auto *row = new QHBoxLayout;
    lblBegin = new QLabel(QStringLiteral("с"));
    edBeginDt = new QDateTimeEdit;
    edBeginDt->setObjectName(QStringLiteral("edBeginDt"));
    lblEnd = new QLabel(QStringLiteral("по"));
    edEndDt = new QDateTimeEdit;
    edEndDt->setObjectName(QStringLiteral("edEndDt"));
    for (QDateTimeEdit *e : {edBeginDt, edEndDt}) {
        e->setCalendarPopup(true);
        // Qt shows the special text whenever the value equals the minimum, so an empty date
        // appears blank. The text is a space because an empty string would switch this display
        // off.
        e->setMinimumDateTime(EmptyDt());
        e->setSpecialValueText(QStringLiteral(" "));
        e->setDisplayFormat(LockPeriodFormat(QString()));
        e->setMinimumWidth(175);
    }
    auto *incl = new QLabel(QStringLiteral("включительно"));
    incl->setToolTip(QStringLiteral("включая полностью Дату до по границе выборанного типа блокировки"));
    row->addWidget(lblBegin);
    row->addWidget(edBeginDt);
    row->addWidget(lblEnd);
    row->addWidget(edEndDt);
    row->addWidget(incl);
    row->addStretch();
    pl->addLayout(row);
    auto *days = new QHBoxLayout;
    days->addWidget(new QLabel(QStringLiteral("Кол-во дней:")));
    edDaysCnt = new QLineEdit;
    edDaysCnt->setObjectName(QStringLiteral("edDaysCnt"));
    edDaysCnt->setReadOnly(true);
    edDaysCnt->setMaximumWidth(60);
    edDaysCnt->setStyleSheet(QStringLiteral("color: green"));
    edDaysCnt->setToolTip(QStringLiteral("Количество полных дней, входящих в период блокировки"));
    days->addWidget(edDaysCnt);
    days->addStretch();
    pl->addLayout(days);
    layout->addWidget(period);

    auto *form = new QFormLayout;
    edRemark = new QLineEdit;
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setMaxLength(128);
    form->addRow(QStringLiteral("&Примечание:"), edRemark);
    edLockTypeName = new QComboBox;
    edLockTypeName->setObjectName(QStringLiteral("edLockTypeName"));
    lblLockTypeName = new QLabel(QStringLiteral("Тип блокировки:"));
    form->addRow(lblLockTypeName, edLockTypeName);
    layout->addLayout(form);

    pnlParams = new QWidget;
    pnlParams->setObjectName(QStringLiteral("pnlParams"));
    auto *params = new QHBoxLayout(pnlParams);
    params->setContentsMargins(0, 0, 0, 0);
    cbxIsCharge = new QCheckBox(QStringLiteral("Начисление абонентской платы"));
    cbxIsCharge->setObjectName(QStringLiteral("cbxIsCharge"));
    params->addWidget(cbxIsCharge);
    layout->addWidget(pnlParams);
    layout->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmLockService::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmLockService::reject);
    layout->addWidget(buttons);

    // The signals are connected last: filling cbxAction above already changes its index, and
    // ActionChanged would then run before the date fields it writes to exist.
    connect(cbxAction, &QComboBox::currentIndexChanged, this, [this] { ActionChanged(); });
    connect(edLockTypeName, &QComboBox::currentIndexChanged, this, [this] { LockTypeChanged(); });
    connect(edBeginDt, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateDays(); });
    connect(edEndDt, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateDays(); });
    resize(560, 300);
}

// Prepares the dialog for a list of records. Target and mode are set first because the filter of
// the lock types and the date format depend on them. LoadLockTypes sends no signals, so
// LockTypeChanged is called here once the list is filled.
void TfrmLockService::Setup(TbuDBConnection *ADB, TLockTarget ATarget, const QList<TLockObject> &ARecordList)
{
    FDB = ADB;
    FTarget = ATarget;
    FEditMode = false;
    RecordList = ARecordList;
    pnlRecordListBg->setVisible(true);
    // This visibility also decides what is saved: SaveList passes the charge flag only while the
    // panel is shown.
    pnlParams->setVisible(ATarget == ltWires || ATarget == ltSrvGroups);
    if (ATarget == ltSrvGroups)
        cbxIsCharge->setText(QStringLiteral("Начисление абонентской платы (для ресурсов)"));
    pnlRecordList->setText(QString::number(RecordList.size()));
    edRemark->clear();
    LoadLockTypes(QStringLiteral("default"));
    ActionChanged();
    LockTypeChanged();
    setWindowTitle(Caption());
}

// Prepares the dialog for one lock, which is identified by its object and its old begin. Without a
// valid old begin it is a new lock, starting at midnight of the work date with an open end. The
// row is read before the types are loaded, so that its own type can be kept in the list.
void TfrmLockService::SetupEdit(TbuDBConnection *ADB, TLockTarget ATarget, const TLockObject &AEntity,
                                const QDateTime &AOldBegin)
{
    FDB = ADB;
    FTarget = ATarget;
    FEditMode = true;
    FOldBegin = AOldBegin;
    RecordList = {AEntity};
    pnlRecordListBg->setVisible(false);
    pnlParams->setVisible(ATarget == ltWires);
    QString type = QStringLiteral("default");
    if (AOldBegin.isValid()) {
        TLockRow row;
        if (TLockRoutines(FDB).LockRow(ATarget, AEntity.Id, AOldBegin, row)) {
            SetDate(edBeginDt, row.BeginDt);
            SetDate(edEndDt, row.EndDt);
            edRemark->setText(row.Remark);
            type = row.LockType;
            cbxIsCharge->setChecked(row.IsCharge);
        }
    } else {
        SetDate(edBeginDt, QDateTime(LockWorkDay(), QTime(0, 0)));
        SetDate(edEndDt, QDateTime());
    }
    LoadLockTypes(type);
    LockTypeChanged();
    UpdateDays();
    setWindowTitle(Caption());
}

void TfrmLockService::LoadLockTypes(const QString &ACurrent)
{
    // Clearing and filling the list moves the current index, and each move would run
    // LockTypeChanged on a half-filled list.
    const QSignalBlocker block(edLockTypeName);
    edLockTypeName->clear();
    for (const TLockTypeRow &t : TLockRoutines(FDB).LockTypes()) {
        // The row's own type stays offered while it is edited.
        if (!LockTypeOffered(t.ObjectType, t.IsAuto, FManLock, FTarget) && !(FEditMode && t.Code == ACurrent))
            continue;
        edLockTypeName->addItem(t.Name, t.Code);
        if (t.IsAuto)
            edLockTypeName->setItemData(edLockTypeName->count() - 1, QStringLiteral("создается автоматически"),
                                        Qt::ToolTipRole);
    }
    // If the wanted code is not in the list, the first type is selected.
    const int at = edLockTypeName->findData(ACurrent);
    edLockTypeName->setCurrentIndex(at >= 0 ? at : 0);
}

// The codes in the order shown, not the visible names.
QStringList TfrmLockService::OfferedLockTypes() const
{
    QStringList out;
    for (int i = 0; i < edLockTypeName->count(); ++i)
        out << edLockTypeName->itemData(i).toString();
    return out;
}

// The format follows the lock type for services, and for groups only when a list is being locked.
// With the type "hours" a service shows "dd/MM/yyyy HH", while a resource still shows seconds.
void TfrmLockService::LockTypeChanged()
{
    // Resources keep seconds whatever the type.
    const bool typed = FEditMode ? FTarget == ltServices : (FTarget == ltServices || FTarget == ltSrvGroups);
    const QString fmt = LockPeriodFormat(typed ? edLockTypeName->currentData().toString() : QString());
    for (QDateTimeEdit *e : {edBeginDt, edEndDt})
        e->setDisplayFormat(fmt);
}

TLockAction TfrmLockService::LockAction() const { return TLockAction(cbxAction->currentIndex()); }

void TfrmLockService::SetLockAction(TLockAction AValue)
{
    // Setting the index a combo box already has sends no signal, so the dates and labels are
    // refreshed by a direct call.
    if (cbxAction->currentIndex() == int(AValue))
        ActionChanged();
    else
        cbxAction->setCurrentIndex(int(AValue));
}

// Each change of the action overwrites both dates, including what the user typed. Ending a lock
// needs a single moment, so the begin field and both labels are hidden and the end field alone
// remains.
void TfrmLockService::ActionChanged()
{
    const TLockAction a = LockAction();
    const bool ranged = a != laCancel;
    // The casts give the braces one common type, which the loop needs to accept labels and editors
    // together.
    for (QWidget *w : {static_cast<QWidget *>(lblBegin), static_cast<QWidget *>(lblEnd),
                       static_cast<QWidget *>(edBeginDt)})
        w->setVisible(ranged);
    const QDate work = LockWorkDay();
    if (a == laCreate) {
        lblPeriod->setText(QStringLiteral("Период блокировки"));
        // A new lock starts at midnight of the work date and ends seven days later: from 1 March
        // to 8 March, which UpdateDays shows as 8 because both ends count.
        const QDateTime begin(work, QTime(0, 0));
        SetDate(edBeginDt, begin);
        SetDate(edEndDt, begin.addDays(7));
    } else if (a == laDelete) {
        lblPeriod->setText(QStringLiteral("Удалить все блокировки за период"));
        // A deletion is proposed from the current moment of the computer's clock, not from the
        // work date.
        const QDateTime now = QDateTime::currentDateTime();
        SetDate(edBeginDt, now);
        SetDate(edEndDt, now.addDays(7));
    } else {
        lblPeriod->setText(QStringLiteral("Время окончания блокировки"));
        // The hidden begin is emptied so that no date left from another action is passed to Run.
        SetDate(edBeginDt, QDateTime());
        SetDate(edEndDt, QDateTime::currentDateTime());
    }
    UpdateDays();
}

void TfrmLockService::UpdateDays()
{
    edDaysCnt->setText(QString::number(LockDaysCount(DateOf(edBeginDt), DateOf(edEndDt), LockWorkDay())));
}

QString TfrmLockService::Caption() const
{
    const qsizetype n = RecordList.size();
    // first() must not be called on an empty list, so the name is taken only when there is exactly
    // one record.
    const QString one = n == 1 ? RecordList.first().Name : QString();
    switch (FTarget) {
    case ltSrvGroups:
        return n == 1 ? QStringLiteral("Блокировка группы услуг: ") + one
                      : QStringLiteral("Блокировка групп услуг: ") + QString::number(n);
    case ltWires:
        return n == 1 ? QStringLiteral("Блокировка ресурса: ") + one
                      : QStringLiteral("Блокировка ресурсов: ") + QString::number(n);
    case ltServices:
        return n == 1 ? QStringLiteral("Блокировка услуги: ") + one
                      : QStringLiteral("Блокировка услуг: ") + QString::number(n);
    default:
        return QStringLiteral("Блокировка");
    }
}

// False keeps the dialog open and makes Save undo the writes. A partly refused list still returns
// true, so the locks that succeeded are kept and the refusals are only reported.
bool TfrmLockService::SaveList()
{
    if (RecordList.isEmpty()) {
        MsgError(this, QStringLiteral("Список записей пуст."));
        return false;
    }
    const TLockAction a = LockAction();
    if (a == laCancel && !DateOf(edEndDt).isValid()) {
        edEndDt->setFocus();
        MsgError(this, QStringLiteral("Введите время окончания блокировки."));
        return false;
    }
    // Without a target there is nothing to write; Save knows this case and skips the re-billing
    // check and the commit.
    if (FTarget == ltNone)
        return true;
    QList<qint64> ids;
    for (const TLockObject &o : RecordList)
        ids << o.Id;
    // isVisibleTo asks whether the panel would be shown with the dialog, so the answer is also
    // right before the dialog itself is on screen. A hidden panel passes a null string, which is
    // distinct from "0" for an unchecked box.
    const QVariant charge = pnlParams->isVisibleTo(this) ? QVariant(cbxIsCharge->isChecked() ? u"1"_qs : u"0"_qs)
                                                         : QVariant(QMetaType(QMetaType::QString));
    const auto refused = TLockRoutines(FDB).Run(FTarget, a, ids, DateOf(edBeginDt), DateOf(edEndDt),
                                                edRemark->text().trimmed(), charge,
                                                edLockTypeName->currentData().toString());
    Refused.clear();
    for (const auto &[id, message] : refused) {
        // The id stands in for the name when the record has none.
        QString name = QString::number(id);
        for (const TLockObject &o : RecordList)
            if (o.Id == id && !o.Name.isEmpty())
                name = o.Name;
        Refused << name + QStringLiteral(": ") + message;
    }
    if (!Refused.isEmpty()) {
        // With 14 refusals the message gives the count 14 and the first ten texts; Refused keeps
        // them all.
        MsgWarning(this, QStringLiteral("Не выполнено для записей: %1\r\n").arg(Refused.size())
                             + Refused.mid(0, 10).join(QStringLiteral("\r\n")));
        // Nothing done: nothing to keep.
        if (Refused.size() == RecordList.size())
            return false;
    }
    return true;
}

// The begin is required and the end may stay empty. FOldBegin tells SaveLock which row is edited,
// so the begin itself can be changed; it is invalid for a new lock.
bool TfrmLockService::SaveEdit()
{
    const TLockObject &e = RecordList.first();
    const QDateTime begin = DateOf(edBeginDt);
    if (!begin.isValid()) {
        MsgError(this, QStringLiteral("Введите начало блокировки."));
        return false;
    }
    TLockValues v;
    v.BeginDt = begin;
    v.EndDt = DateOf(edEndDt);
    v.Remark = edRemark->text().trimmed();
    v.LockType = edLockTypeName->currentData().toString();
    v.IsCharge = cbxIsCharge->isChecked();
    TLockRoutines(FDB).SaveLock(FTarget, e.Id, FOldBegin, v);
    return true;
}

// With AutoCommit the dialog ends the transaction itself. Without it the transaction belongs to
// the caller, and a savepoint limits the undo to the writes made here, so the caller's earlier
// changes survive a failed OK.
bool TfrmLockService::Save()
{
    // An OK that stays open leaves nothing behind: its own writes are undone to where it began.
    const bool savepoint = !AutoCommit;
    try {
        if (savepoint)
            FDB->Execute(u"savepoint lock_dialog"_qs, QVariantList{}, TbuDBQueryOptions());
        const bool done = FEditMode ? SaveEdit() : SaveList();
        if (!done) {
            if (savepoint)
                FDB->Execute(u"rollback to savepoint lock_dialog"_qs, QVariantList{}, TbuDBQueryOptions());
            else
                FDB->Rollback();
            return false;
        }
        // Nothing was written, so there is nothing to re-bill or commit.
        if (!FEditMode && FTarget == ltNone)
            return true;
        // The question comes before the commit, while a cancelled re-billing can still take the
        // locks back through the rollback.
        const bool keep = CheckLockRebill(this);
        if (AutoCommit) {
            if (keep)
                FDB->Commit();
            else
                FDB->Rollback();
        }
        return true;
    } catch (const std::exception &e) {
        // The undo may fail as well, for example on a lost connection. That second error is
        // dropped so that the user sees the first one, which is the cause.
        try {
            if (savepoint)
                FDB->Execute(u"rollback to savepoint lock_dialog"_qs, QVariantList{}, TbuDBQueryOptions());
            else
                FDB->Rollback();
        } catch (const std::exception &) {
        }
        MsgError(this, ErrorText(e));
        return false;
    }
}

void TfrmLockService::accept()
{
    if (Save())
        QDialog::accept();
}

// Finds the kind of object by the key field in the container and runs the dialog modally. True
// means that OK was accepted; without a container or a connection it returns false and shows
// nothing.
bool ShowLockService(QWidget *AOwner, TbuDataContainer *AContainer, const QList<TbuRecord> &ARecords,
                     TLockAction AAction)
{
    if (!AContainer || !DM || !DM->DBConnection())
        return false;
    TLockTarget target = ltNone;
    TbuField *key = nullptr, *name = nullptr;
    // The order of the tests matters: services and resources also belong to a service group, so a
    // container with their key may hold service_group_id too. The group must be tried last, or
    // their rows would be locked as groups.
    if ((key = AContainer->FindField(u"wire_id"_qs))) {
        target = ltWires;
        name = AContainer->FindField(u"name"_qs);
    } else if ((key = AContainer->FindField(u"service_id"_qs))) {
        target = ltServices;
        name = AContainer->FindField(u"$service_type_name"_qs);
    } else if ((key = AContainer->FindField(u"service_group_id"_qs))) {
        target = ltSrvGroups;
        name = AContainer->FindField(u"name"_qs);
    }
    // Without a key field the list stays empty and the target is ltNone; the dialog still opens,
    // and its OK reports the empty list.
    QList<TLockObject> list;
    if (key)
        for (TbuRecord r : ARecords)
            list.append({key->AsInt64(r), name ? name->AsString(r) : QString()});
    TfrmLockService dlg(AOwner);
    // Setup fills the dialog and resets the dates for the current action, so the requested action
    // is set after it.
    dlg.Setup(DM->DBConnection(), target, list);
    dlg.SetLockAction(AAction);
    return dlg.exec() == QDialog::Accepted;
}

// The strings are the keys under which the classes are found, so a lookup must use exactly these
// names and come after this call.
void RegisterLockClasses()
{
    TbvxClassRegistry::Register<TfrmLockService>(QStringLiteral("TfrmLockService"));
    TbvxClassRegistry::Register<TframeSrvWireLockHistory>(QStringLiteral("TframeSrvWireLockHistory"));
    TbvxClassRegistry::Register<TframeUnlockConditions>(QStringLiteral("TframeUnlockConditions"));
    TbvxClassRegistry::Register<TframeUnlockConditionsLog>(QStringLiteral("TframeUnlockConditionsLog"));
}
