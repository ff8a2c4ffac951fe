// Agent fee counting of service groups (see the header).
#include "billing/agent_fees.h"

#include "billing/agent_fees_forms.h"
#include "billing/data/agent_fee_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/wait_cursor.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/application.h"

#include <QDateTime>

#include <cmath>
#include <memory>

namespace {

// Checks whether agent fees may be shown or counted for a service group, starts counts and opens
// the list of results. CountAgentFees asks for the other group and the period, then either queues
// a job and returns while a monitor follows it, or runs the count at once and opens the list
// itself. On the queued path the list opens from the monitor's callback, after mrOk. Both paths
// open it through ShowAgentFeesOf, which works from ids and needs no current record.
const QString kJobCode = QStringLiteral("t_count_agent_fees");

// Gives 0 for a missing container, record or field, so callers cannot tell these from a stored 0.
qint64 GroupId(TbuDataContainer *Container, TbuRecord Record)
{
    if (!Container || !Record)
        return 0;
    TbuField *f = Container->FindField(QStringLiteral("service_group_id"));
    return f ? f->AsInt64(Record) : 0;
}

bool IsTelephony(TbuDataContainer *Container, TbuRecord Record)
{
    if (!Container || !Record)
        return false;
    TbuField *f = Container->FindField(QStringLiteral("service_class"));
    return f && f->AsString(Record) == QStringLiteral("T");
}

// Floor drops the time of day, so 45000.75 becomes 45000 and the result is midnight of that same
// day.
QDateTime Day(TDateTime AValue)
{
    return QDateTime(DateTimeToQDateTime(std::floor(AValue)).date(), QTime(0, 0));
}

// The job path needs the switch and the database's submitter of the count.
bool CountAsJob(TbuDBConnection *ADB)
{
    // The database is asked for the submitter only when the switch is on.
    return TbvxFeatures::IsFeatureEnabled(QStringLiteral("start_proc_as_job")) && TAgentFeeRoutines::HasCountSubmitter(ADB);
}

} // namespace

// The mode is left unnamed because the answer is the same for both. The class is tested first, so
// other rows never reach the permission check.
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
    return ShowAgentFeesOf(AOwner, GroupId(Container, CurrentRecord), Mode, ServiceGroupId, ViewModes);
}

TframeAgencyFees *TCountAgentFees::ShowAgentFeesOf(QWidget *AOwner, qint64 ParentId, TAgencyFeesMode Mode,
                                                   qint64 ServiceGroupId, TAgencyFeesViewModes ViewModes)
{
    // Held by unique_ptr until shown, so an exception in Setup or Refresh frees the window. After
    // release it deletes itself on close, so callers must not delete the returned pointer.
    auto window = std::make_unique<TframeAgencyFees>(AOwner);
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

bool TCountAgentFees::CountAgentFees(QWidget *AOwner, TbuDataContainer *Container, TbuRecord CurrentRecord,
                                     TAgencyFeesMode Mode)
{
    const qint64 current = GroupId(Container, CurrentRecord);
    // ServiceGroupId goes both ways: it carries the current group in and the chosen one out.
    TfrmSelectServicesForFees dlg(AOwner);
    dlg.SetSelectSrvFeesMode(Mode == afmSrvGrTraffic ? sfmSrvGroupTraffic : sfmSrvGroupTariff);
    dlg.ServiceGroupId = current;
    if (dlg.ShowModal() != mrOk)
        return false;

    TWaitCursorGuard wait;
    const qint64 chosen = dlg.ServiceGroupId;
    // With current group 10 and chosen group 25, traffic mode gives tariff 10 and traffic 25;
    // tariff mode gives tariff 25 and traffic 10.
    const qint64 tariff = Mode == afmSrvGrTraffic ? current : chosen;
    const qint64 traffic = Mode == afmSrvGrTraffic ? chosen : current;
    const TAgentFeeCount args{tariff, Day(dlg.FD1), Day(dlg.FD2), dlg.FCurrency, dlg._StartJob, traffic};
    TbuDBConnection *db = AgentFeesConnection();
    if (CountAsJob(db)) {
        const qint64 request = TAgentFeeRoutines::SubmitCount(db, args);
        auto monitor = std::make_unique<TCountAgencyFeesMonitor>();
        monitor->Name = kJobCode;
        monitor->Container = Container;
        monitor->CurRecord = CurrentRecord;
        monitor->Id = chosen;
        monitor->Mode = Mode;
        monitor->ParentId = current;
        monitor->RequestId = request;
        TCountAgencyFeesMonitor::Start(monitor.release(), AOwner);
        // True here means queued, not counted.
        return true;
    }
    TAgentFeeRoutines::RunCount(db, args);
    ShowAgentFeesOf(AOwner, current, Mode, chosen, {});
    return true;
}

void TCountAgentFees::TCountAgencyFeesMonitor::Start(TCountAgencyFeesMonitor *AMonitor, QWidget *AOwner)
{
    // Takes ownership before anything else, so the object is freed even if showing the monitor
    // throws.
    std::shared_ptr<TCountAgencyFeesMonitor> self(AMonitor);
    // Turns null if the owner is destroyed while the job runs; the list then opens without a
    // parent.
    QPointer<QWidget> owner(AOwner);
    ShowCountAFMonitor(AOwner, QStringLiteral("Расчет клиентского трафика или тарифа"), AMonitor->RequestId,
                       [self, owner](TfrmCountAFMonitor *Sender) mutable {
                           // Moving the capture into a local frees the object when this call ends,
                           // even if the callback itself is kept longer.
                           std::shared_ptr<TCountAgencyFeesMonitor> mine = std::move(self);
                           if (Sender->ModalResult() == mrOk)
                               ShowAgentFeesOf(owner, mine->ParentId, mine->Mode, mine->Id, {});
                       });
}
