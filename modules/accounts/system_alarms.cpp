// The system alarms of an object (see the header).
#include "accounts/system_alarms.h"

#include "accounts/data/account_ledger.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "ui/record_viewer.h"

#include <QDialog>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

// Shows alarm rows from one data container in a grid with its own period toolbar. A refresh turns
// the period, the class and the object id into a condition and reloads the container with it. The
// actions then work on the records loaded, and small predicates on a record decide which of them
// may be edited, deleted or processed. Deleting and processing go to the server through
// TAccountLedger and reload the list, while an edit runs as a pending user edit of the container.
// The class and the object id have to be set before the first refresh, as ShowSystemAlarms does.
TframeSystemAlarms::TframeSystemAlarms(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameSystemAlarms"));
    // parent() is read when the editor opens, not here, so the editor belongs to whatever widget
    // holds the frame at that time.
    EditRecord = [this](TbuDataContainer *C) { return ShowRecordEditor(qobject_cast<QWidget *>(parent()), C, sqoCommit); };
}

qint64 TframeSystemAlarms::AlarmIdOf(TbuRecord R) const
{
    return R ? Container()->FieldByName(u"system_alarm_id"_qs)->AsInt64(R) : 0;
}

bool TframeSystemAlarms::IsProcessed(TbuRecord R) const
{
    // The lowest bit alone decides: 1 and 3 count as processed, 0 and 2 do not.
    return R && (Container()->FieldByName(u"is_processed"_qs)->AsInteger(R) & 1) != 0;
}

bool TframeSystemAlarms::IsOrdinary(TbuRecord R) const
{
    return R && Container()->FieldByName(u"alarm_mode"_qs)->AsInteger(R) == 0;
}

bool TframeSystemAlarms::Touchable(TbuRecord R) const
{
    // A null record is refused at any debug level, because it is tested before the level is.
    return R && (IsOrdinary(R) || FDebug > 2);
}

void TframeSystemAlarms::DoInit()
{
    // The list replaces the rows of the program's own container.
    if (!Container())
        if (TbuDataContainer *c = CurrentDatabase()->FindContainer(u"system_alarms"_qs))
            SetContainer(c);
    // The container is in place before the inherited initialisation runs; one set earlier by a
    // caller is kept.
    TswDataFrameWrapper::DoInit();
    // Read once per frame, so a changed setting takes effect in frames initialised afterwards.
    FDebug = GlobalReadInteger(u"debug"_qs, u"debug"_qs, 0);
    AllowActions({acView, acEdit, acDelete, acRefresh}, true, false);
    AllowActions({acDelete}, true, true);
    SetMultiSelect(true);
    SetDefaultAction(acView);

    acView->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            if (!CurrentRecord() || !Wrapper())
                return;
            TfrmViewRecordW w(qobject_cast<QWidget *>(parent()));
            w.Wrapper = Wrapper();
            w.ShowModal();
        });
    };
    acEdit->OnUpdate = [this](TbvxAction *A) {
        TbuRecord r = CurrentRecord();
        A->setEnabled(DataLoaded() && r && TbvxPermissions::Allow(Container(), avEdit, QString(), false) && Touchable(r));
    };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    // This looks at the current row alone; a selection may hold others, which acDeleteExecute
    // sorts out.
    acDelete->OnUpdate = [this](TbvxAction *A) {
        TbuRecord r = CurrentRecord();
        A->setEnabled(DataLoaded() && r && TbvxPermissions::Allow(Container(), avDelete, QString(), false)
                      && IsProcessed(r) && Touchable(r));
    };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };

    acProcess = new TbvxAction(u"acProcess"_qs, u"Обработать"_qs, this);
    acProcess->setToolTip(u"Обработать текущее необработанное системное событие"_qs);
    acProcess->OnUpdate = [this](TbvxAction *A) {
        TbuRecord r = CurrentRecord();
        // The right asked for is that of adding a PRC_SYSTEM_ALARMS entry to jt_codes, not a right
        // on the alarm container.
        A->setEnabled(DataLoaded() && r && TbvxPermissions::Allow(u"jt_codes"_qs, avNew, u"PRC_SYSTEM_ALARMS"_qs, false)
                      && !IsProcessed(r) && Touchable(r));
    };
    acProcess->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acProcessExecute(); }); };
    tbData->addSeparator();
    tbData->addAction(acProcess);
    if (pmData)
        pmData->addAction(acProcess);

    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(u"tbPeriod"_qs);
    tbPeriod->addWidget(new QLabel(u"Период "_qs, tbPeriod));
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->SetCanSelectAll(true);
    FPeriod->SetPeriod(pdMonth);
    // Attached after the initial month is set, so that SetPeriod above cannot start a refresh
    // through this handler during initialisation.
    FPeriod->OnChange = [this](TswTBPeriod *) { GuardedCall([this] { Refresh(); }); };
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(0, tbPeriod);
}

void TframeSystemAlarms::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    // The section and key match those in DoSaveState; change them together or the saved period is
    // lost.
    FPeriod->LoadState(SectionName(), u"period"_qs);
    tbData->show();
}

void TframeSystemAlarms::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    FPeriod->SaveState(SectionName(), u"period"_qs);
}

void TframeSystemAlarms::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    try {
        // Cleared before AlarmsCondition receives the container, so that values bound for an
        // earlier refresh do not stay with the new query.
        c->ClearBindVars();
        QVariant from, to;
        FPeriod->GetPeriod(from, to);
        // An open bound is passed as an invalid QDateTime. A start of 5 March 14:30 is cut to 5
        // March 00:00, so the whole first day counts.
        const QString where = TAccountLedger::AlarmsCondition(
            c, FParentId, FSysAlarmClass,
            from.isNull() ? QDateTime() : QDateTime(from.toDateTime().date(), QTime(0, 0)),
            to.isNull() ? QDateTime() : TAccountLedger::PeriodEnd(to.toDateTime().date()));
        c->SQLCheckUp(true, true, where);
    } catch (...) {
        // After a failed load the container is emptied and the nodes are rebuilt from it, so the
        // tree does not keep nodes for records that are gone. The error then goes on to the caller
        // and the inherited refresh is skipped.
        c->Clear();
        if (Wrapper() && Wrapper()->Records())
            Wrapper()->MakeNodes();
        throw;
    }
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

void TframeSystemAlarms::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!c || !cur)
        return;
    // The pending edit opened here must be closed on each path: EditRecord posts it and returns
    // true, while false or an exception leads to UserCancel.
    c->UserEdit(cur);
    try {
        if (!EditRecord(c))
            c->UserCancel();
    } catch (...) {
        c->UserCancel();
        throw;
    }
    if (vstData)
        vstData->viewport()->update();
}

void TframeSystemAlarms::acDeleteExecute()
{
    std::vector<TbuRecord> list = SelectedRecords();
    if (list.empty() && CurrentRecord())
        list.push_back(CurrentRecord());
    if (list.empty())
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить выделенные записи?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // With five rows selected and three of them eligible, three ids are sent and the message reads
    // 3 of 5. With none eligible the server is not called and the count is 0.
    QList<qint64> ids;
    for (TbuRecord r : list)
        if (IsProcessed(r) && Touchable(r))
            ids << AlarmIdOf(r);
    // The server deletes only processed alarms, whatever the list holds.
    const int deleted = ids.isEmpty() ? 0 : TAccountLedger::DeleteProcessedAlarms(CurrentDBConnection(), ids, FDebug > 2);
    Refresh();
    // The refresh has reloaded the container, so the records in the list must not be read any
    // more; its size is still valid.
    const int selected = int(list.size());
    if (deleted == selected)
        InformationDlg(this, u"Удалено %1 %2."_qs.arg(deleted).arg(u"строк"_qs), {bvx_mbOK});
    else
        InformationDlg(this,
                       u"Удалено %1 из %2 %3."_qs.arg(deleted).arg(selected).arg(u"строк"_qs)
                           + u" Среди выделенных есть необработанные события."_qs,
                       {bvx_mbOK});
}

void TframeSystemAlarms::acProcessExecute()
{
    // Precondition: the row is unprocessed and touchable. The update handler of acProcess tests
    // that; here only a missing row is turned away.
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    if (ConfirmationDlg(this, u"Запустить немедленную обработку системного события?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TAccountLedger::ProcessAlarm(CurrentDBConnection(), AlarmIdOf(cur));
    Refresh();
}

void ShowSystemAlarms(QWidget *AOwner, const QString &AClass, qint64 AObjectId)
{
    QDialog d(AOwner);
    d.setObjectName(u"frmSystemAlarms"_qs);
    auto *v = new QVBoxLayout(&d);
    v->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWidget(&d);
    v->addWidget(host, 1);
    auto *frame = new TframeSystemAlarms(host);
    TswDataFrame::PlaceOn(frame, host);
    // Class and id come first because DoRefresh builds its condition from them.
    frame->preload(AClass);
    frame->SetParentId(AObjectId);
    frame->Init();
    frame->Open();
    frame->Refresh();
    d.setWindowTitle(frame->GetCaption());
    d.resize(900, 420);
    d.exec();
}
