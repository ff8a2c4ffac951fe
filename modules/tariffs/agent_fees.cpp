// Agent fee counting of service groups (see the header).
#include "tariffs/agent_fees.h"

#include "tariffs/agent_fees_forms.h"
#include "contracts/contracts_child.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/wait_cursor.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/application.h"

#include <QDateTime>
#include <QMenu>

#include <cmath>
#include <memory>

namespace {

// Name given to the monitor in the job path. The direct call spells the same procedure name in its
// own SQL text, so a rename has to touch both.
const QString kJobCode = QStringLiteral("t_count_agent_fees");

// Zero stands for no group: a missing container, record or service_group_id field all end there.
qint64 GroupId(TbuDataContainer *Container, TbuRecord Record)
{
    if (!Container || !Record)
        return 0;
    TbuField *f = Container->FindField(QStringLiteral("service_group_id"));
    return f ? f->AsInt64(Record) : 0;
}

// Accepts only a service_class of exactly "T". With no container, record or such field the answer
// is no, so the permission checks built on it stay usable when nothing is selected.
bool IsTelephony(TbuDataContainer *Container, TbuRecord Record)
{
    if (!Container || !Record)
        return false;
    TbuField *f = Container->FindField(QStringLiteral("service_class"));
    return f && f->AsString(Record) == QStringLiteral("T");
}

// Cuts the time off, so the period bounds reach the database as midnights. A value of 45000.75,
// which is 18:00, floors to 45000 and gives 00:00 of the same day.
QDateTime Day(TDateTime AValue)
{
    return QDateTime(DateTimeToQDateTime(std::floor(AValue)).date(), QTime(0, 0));
}

// The job path needs the switch and the database's submitter of the count.
bool CountAsJob(TbuDBConnection *ADB)
{
    // With the feature off the answer is no, without a query.
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("start_proc_as_job")))
        return false;
    // Looks in the catalog first, so that a database lacking the submitter gets the direct call
    // instead of an error about an unknown procedure.
    auto rows = ADB->Select(QStringLiteral("select count(*) from pg_proc p where p.proname = 't_count_agent_fees_submit' "
                                           "and p.pronamespace = 'brovix'::regnamespace"),
                            TbuDBQueryOptions(), QVariantList{});
    return !rows->Eof() && rows->GetAsInteger(0) > 0;
}

// Runs a writing call and ends its own unit of work: committed, or rolled back and raised.
void ExecuteAndCommit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // The commit stands inside the try as well, so a commit that fails is rolled back just like a
    // failed statement.
    try {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        // A rollback may fail too, for instance on a lost connection. That second error is
        // swallowed so that the caller sees the first one.
        try {
            ADB->Rollback();
        } catch (...) {
        }
        // Passes the original exception on, so CountAgentFees neither starts a monitor nor opens a
        // window after a failure.
        throw;
    }
}

} // namespace

// The mode has no name because it does not affect the answer: both directions need a telephony
// record and the view right.
bool TCountAgentFees::AllowAgencyFees(TbuDataContainer *Container, TbuRecord CurrentRecord, TAgencyFeesMode)
{
    return IsTelephony(Container, CurrentRecord)
           && TbvxPermissions::Allow(QStringLiteral("agency_fees"), avView, QString(), true);
}

bool TCountAgentFees::AllowCountAgencyFeesTraffic(TbuDataContainer *Container, TbuRecord CurrentRecord)
{
    return IsTelephony(Container, CurrentRecord)
           && TbvxPermissions::Allow(QStringLiteral("agency_fees"), avNew, QString(), true);
}

bool TCountAgentFees::AllowCountAgencyFeesTariff(TbuDataContainer *Container, TbuRecord CurrentRecord)
{
    return AllowAgencyFees(Container, CurrentRecord, afmSrvGrTariff);
}

TframeAgencyFees *TCountAgentFees::ShowAgentFees(QWidget *AOwner, TbuDataContainer *Container, TbuRecord CurrentRecord,
                                                 TAgencyFeesMode Mode, qint64 ServiceGroupId,
                                                 TAgencyFeesViewModes ViewModes)
{
    // Only the group id goes on, so the window does not depend on the record staying current.
    return ShowAgentFeesOf(AOwner, GroupId(Container, CurrentRecord), Mode, ServiceGroupId, ViewModes);
}

TframeAgencyFees *TCountAgentFees::ShowAgentFeesOf(QWidget *AOwner, qint64 ParentId, TAgencyFeesMode Mode,
                                                   qint64 ServiceGroupId, TAgencyFeesViewModes ViewModes)
{
    // The pointer owns the window until it is shown, so an exception from Setup or Refresh
    // destroys it. After release() the window deletes itself on close.
    auto window = std::make_unique<TframeAgencyFees>(AOwner);
    // Without this flag a widget with a parent would be drawn inside AOwner instead of as a window
    // of its own.
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->preload(Mode, ServiceGroupId, ViewModes);
    window->Setup(AgentFeesConnection());
    window->ParentId = ParentId;
    // The list opened for viewing shows the rows at once as well: an empty window would only
    // wait for the refresh button.
    window->Refresh();
    window->show();
    return window.release();
}

// False means that the dialog was cancelled. True means that the count was run or handed to a job,
// which may still be working.
bool TCountAgentFees::CountAgentFees(QWidget *AOwner, TbuDataContainer *Container, TbuRecord CurrentRecord,
                                     TAgencyFeesMode Mode)
{
    const qint64 current = GroupId(Container, CurrentRecord);
    TfrmSelectServicesForFees dlg(AOwner);
    dlg.SetSelectSrvFeesMode(Mode == afmSrvGrTraffic ? sfmSrvGroupTraffic : sfmSrvGroupTariff);
    // Goes in as the record's own group and is read back after OK as the chosen one.
    dlg.ServiceGroupId = current;
    if (dlg.ShowModal() != mrOk)
        return false;

    TWaitCursorGuard wait;
    const qint64 chosen = dlg.ServiceGroupId;
    // The mode decides which side the current record plays. With current group 10 and chosen group
    // 25, traffic mode gives tariff 10 and traffic 25; the other mode gives tariff 25 and traffic
    // 10.
    const qint64 tariff = Mode == afmSrvGrTraffic ? current : chosen;
    const qint64 traffic = Mode == afmSrvGrTraffic ? chosen : current;
    // The order matches :1 to :6 of both procedures: tariff group first, traffic group last.
    const QVariantList args{tariff, Day(dlg.FD1), Day(dlg.FD2), dlg.FCurrency, qint64(dlg._StartJob ? 1 : 0), traffic};
    TbuDBConnection *db = AgentFeesConnection();
    if (CountAsJob(db)) {
        // The arguments go to the job as typed values of its queue row, never as statement text.
        ExecuteAndCommit(db, QStringLiteral("call t_count_agent_fees_submit(:1, :2, :3, :4, :5, :6)"), args);
        // Holds what is needed to open the result window later, since this method returns before
        // the job's outcome is known.
        auto monitor = std::make_unique<TCountAgencyFeesMonitor>();
        monitor->Name = kJobCode;
        monitor->Container = Container;
        monitor->CurRecord = CurrentRecord;
        monitor->Id = chosen;
        monitor->Mode = Mode;
        monitor->ParentId = current;
        TCountAgencyFeesMonitor::Start(monitor.release(), AOwner);
        return true;
    }
    ExecuteAndCommit(db, QStringLiteral("call t_count_agent_fees(:1, :2, :3, :4, :5, :6)"), args);
    // The direct call has been committed by now, so the window can load its rows at once.
    ShowAgentFeesOf(AOwner, current, Mode, chosen, {});
    return true;
}

void TCountAgentFees::TCountAgencyFeesMonitor::Start(TCountAgencyFeesMonitor *AMonitor, QWidget *AOwner)
{
    // Takes ownership of the raw pointer at once. A shared pointer also keeps the callback below
    // copyable, which a captured unique_ptr would not.
    std::shared_ptr<TCountAgencyFeesMonitor> self(AMonitor);
    // Turns null if the owner is destroyed while the monitor is open, so the callback never holds
    // a dangling widget.
    QPointer<QWidget> owner(AOwner);
    ShowCountAFMonitor(AOwner, QStringLiteral("Расчет клиентского трафика или тарифа"),
                       [self, owner](TfrmCountAFMonitor *Sender) mutable {
                           // Moving the data out frees it when the callback ends; the callback
                           // therefore serves one call.
                           std::shared_ptr<TCountAgencyFeesMonitor> mine = std::move(self);
                           if (Sender->ModalResult() == mrOk)
                               ShowAgentFeesOf(owner, mine->ParentId, mine->Mode, mine->Id, {});
                       });
}

void AddAgentFeesActions(TframeContractsChild *AFrame, QMenu *AMenu)
{
    struct Item
    {
        const char *Name, *Caption, *Hint;
        bool Count;
        TAgencyFeesMode Mode;
    };
    const Item items[] = {
        {"acCountAgencyFeesTraffic", "Доп. тарификация -> Выбрать трафик...",
         "Тарификация клиентского трафика по текущим тарифным планам", true, afmSrvGrTraffic},
        {"acAgencyFeesTraffic", "Расчитанный трафик", "Расчитанный трафик по текущему тарифу...", false, afmSrvGrTraffic},
        {"acCountAgencyFeesTariff", "Доп. тарификация -> Выбрать тариф...",
         "Тарификация текущего трафика по клиентским тарифным планам", true, afmSrvGrTariff},
        {"acAgencyFeesTariff", "Расчитанный тариф", "Расчитанный тариф по текущему трафику...", false, afmSrvGrTariff},
    };
    AMenu->addSeparator();
    QPointer<TframeContractsChild> frame(AFrame);
    for (const Item &it : items) {
        auto *a = new TbvxAction(QString::fromLatin1(it.Name), QString::fromUtf8(it.Caption), AFrame);
        a->setToolTip(QString::fromUtf8(it.Hint));
        // Copied because the lambdas run long after the local items array is gone.
        const bool count = it.Count;
        const TAgencyFeesMode mode = it.Mode;
        a->OnExecute = [frame, count, mode](TbvxAction *) {
            GuardedCall([&] {
                if (!frame)
                    return;
                // Viewing passes 0 for the second group, as none has been chosen here.
                if (count)
                    TCountAgentFees::CountAgentFees(frame, frame->Container(), frame->Current(), mode);
                else
                    TCountAgentFees::ShowAgentFees(frame, frame->Container(), frame->Current(), mode, 0, {});
            });
        };
        a->OnUpdate = [frame, count, mode](TbvxAction *Self) {
            // The action stays disabled unless one of the checks below says otherwise.
            bool on = false;
            // A read-only pane (a picker) only shows counted rows; it starts no count.
            if (frame && Self->isVisible() && !(count && frame->ReadOnly())) {
                TbuRecord r = frame->Current();
                if (count && mode == afmSrvGrTraffic)
                    on = TCountAgentFees::AllowCountAgencyFeesTraffic(frame->Container(), r);
                else if (count)
                    on = TCountAgentFees::AllowCountAgencyFeesTariff(frame->Container(), r);
                else
                    on = TCountAgentFees::AllowAgencyFees(frame->Container(), r, mode);
            }
            Self->setEnabled(on);
        };
        AMenu->addAction(a);
    }
}
