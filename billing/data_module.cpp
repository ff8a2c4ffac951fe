#include "data_module.h"
#include "clientcard/data/client_card_statements.h"

#include "billing/data/bill_making_routines.h"
#include "billing/data/debt_recalc_routines.h"
#include "billing/data/billing_card_hooks.h"
#include "billing/recalc_charges.h"
#include "groupops/data/groupops_card_hooks.h"

#include "clientcard/all_clients.h"
#include "debtors_job.h"
#include "main_window.h"

#include "billing/file_jobs.h"
#include "billing/job_params.h"
#include "billpacks/mail_params_dialogs.h"
#include "notifications/notification_hooks.h"
#include "prepaid/pin_card_gen.h"
#include "reports/report_module.h"
#include "clientcard/data/closed_resources.h"
#include "billing/auto_rebill.h"
#include "zones/zone_schemes_dlg.h"

#include "base/phisical_fields.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "session/address_session.h"
#include "session/features.h"
#include "shell/splash.h"
#include "ui/class_registry.h"

#include <QPointer>
#include <QWidget>

#include <cstdlib>

namespace {
QPointer<TDM> TheDM;
} // namespace

TDM *BillingDM() { return TheDM.data(); }

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent)
{
    TheDM = this;
    PlugZoneRebill();
    // The closed-resources check of the resource windows reaches the re-rating start through this.
    ClosedResourcesRebill() = [dm = QPointer<TDM>(this)](QObject *AOwner, TClosedRebillEntity AEntity,
                                                         TClosedRebillObject AObject, bool AAsk,
                                                         const QString &AMessage) {
        if (!dm)
            return true;
        const TRebillEntity entity = AEntity == TClosedRebillEntity::Service     ? TRebillEntity::Service
                                   : AEntity == TClosedRebillEntity::Wire        ? TRebillEntity::Wire
                                   : AEntity == TClosedRebillEntity::ServiceGroup ? TRebillEntity::ServiceGroup
                                                                                 : TRebillEntity::Any;
        const TRebillObj object = AObject == TClosedRebillObject::Traffic    ? TRebillObj::Traffic
                                : AObject == TClosedRebillObject::Unknowns ? TRebillObj::Unknowns
                                                                           : TRebillObj::Any;
        return ::StartAutoRebill(nullptr, qobject_cast<QWidget *>(AOwner), entity, 0, object, AAsk, QDate(), AMessage)
            != TRebillResult::Cancel;
    };
}

TDM::~TDM() { ClosedResourcesRebill() = nullptr; }

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\Billing"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.Billing"); }

void TDM::LoadDictionary()
{
    TbvxDataModule::LoadDictionary();
    SetCustomDurationOutput(true);
}

bool TDM::UsingVOper() const { return TbvxSecure::UsingVirtualOper(); }

int TDM::VOperCID() const { return TbvxSecure::GetCompanyID(); }

bool TDM::CheckQueue(const QString &AJobCode, const QString &AJobName, qint64 ACompanyId, QWidget *AOwner)
{
    return CheckJobQueue(AOwner, DBConnection(), AJobCode, AJobName, ACompanyId);
}

bool TDM::CheckClosedResources(QObject *AOwner, const QSet<TResourceType> &AResourceTypes)
{
    // Here the traffic found is processed in this very program, so the question says so: the
    // server-side checks of each kind collect silently, then one question covers them all.
    const TClosedResourcesRebill &start = ClosedResourcesRebill();
    const struct
    {
        TResourceType type;
        TClosedRebillEntity entity;
    } kinds[] = {{rtService, TClosedRebillEntity::Service},
                 {rtWire, TClosedRebillEntity::Wire},
                 {rtSrvGroup, TClosedRebillEntity::ServiceGroup}};
    bool any = false;
    for (const auto &k : kinds) {
        if (!AResourceTypes.contains(k.type))
            continue;
        any = true;
        if (start) {
            start(AOwner, k.entity, TClosedRebillObject::Traffic, false, QString());
            start(AOwner, k.entity, TClosedRebillObject::Unknowns, false, QString());
        }
    }
    if (!any || !start)
        return true;
    return start(AOwner, TClosedRebillEntity::Any, TClosedRebillObject::Any, true,
                 QStringLiteral("Найден трафик для перетарификации (или обработки в неизвестных). Вы можете его "
                                "обработать или запустить обработку позже (в приложении bxBilling)."));
}

QString TDM::DurationText(qint64 Seconds)
{
    // The sign stays in front also when the leading part is 0 (-59 is -0:59).
    const QString sign = Seconds < 0 ? QStringLiteral("-") : QString();
    const qint64 v = std::llabs(Seconds);
    if (v <= 3600)
        return sign + QStringLiteral("%1:%2").arg(v / 60).arg(v % 60, 2, 10, QLatin1Char('0'));
    return sign + QStringLiteral("%1:%2:%3")
                      .arg(v / 3600)
                      .arg(v % 3600 / 60, 2, 10, QLatin1Char('0'))
                      .arg(v % 60, 2, 10, QLatin1Char('0'));
}

void TDM::SetCustomDurationOutput(bool Custom)
{
    TWaitCursorGuard wait;
    FCustomDurationOutput = Custom;
    TbuDatabase *db = Database();
    for (int i = 0; db && i < db->Count(); ++i) {
        TbuFieldList *fields = db->Items(i)->Fields();
        for (int j = 0; j < fields->Count(); ++j) {
            TbuField *f = fields->Items(j);
            if (f->SubType().compare(QLatin1String("duration"), Qt::CaseInsensitive) != 0)
                continue;
            if (Custom)
                f->SetOnGetDisplayText([](TbuField *AField, TbuRecord ARecord, QString &Value, const QString &) {
                    Value = AField->IsNull(ARecord) ? QString() : DurationText(AField->GetAsInteger(ARecord));
                });
            else
                f->SetOnGetDisplayText({});
        }
    }
}

void RegisterBillingClasses()
{
    // The core's entity selector and change history read the client card's tables through it.
    InstallClientCardStatements();
    // The documents are made and written, and the debtor list recalculated, by the billing
    // module's routines.
    RegisterBillMaking();
    RegisterDebtRecalc();
    // The cards' deletes, copies, numbering, bill search and payments are the routines of the billing
    // and of the modules below it.
    RegisterBillingCardHooks();
    RegisterGroupOpsCardHooks();
    // The contracts' services pane recalculates the periodic charges through the billing's dialog.
    RegisterRecalcChargesClasses();
    // Report scripts choose clients here as in bxClients.
    InstallClientChoosers();
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    // The report module fills the main window's reports menu.
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    // The console's dialog of the PIN card job lives in the prepaid module above it.
    RegisterJobParamsDialog(QStringLiteral("GEN_PINCODES"),
                            [](QWidget *Parent, TbuDBConnection *ADB) { return new TframePINCardGen(Parent, ADB); });
    // The debtor list of the notification job is the payments module's, above the console.
    RegisterJobParamsDialog(QStringLiteral("NOTIFY_CLIENT_DEBTS"),
                            [](QWidget *Parent, TbuDBConnection *ADB) { return new TfrmJTClientDebtsJob(Parent, ADB); });
    // The console's client notification dialog and the cards' notification pages are the
    // notifications module's, above the console.
    RegisterNotificationHooks();
    // The listing mailing asks its period and address in the document packs' dialog.
    AskMailingParams = [](QWidget *Owner, QString &APeriod, QString &AEmail, QDateTime &AStart) {
        TfrmEmailParams d(Owner);
        d._Period = APeriod;
        d._Email = AEmail;
        d._StartTime = AStart;
        if (d.exec() != QDialog::Accepted)
            return false;
        APeriod = d._Period;
        AEmail = d._Email;
        AStart = d._StartTime;
        return true;
    };
    // The branches' addresses are shown and edited through the session's address services.
    InstallSessionAddressServices();
    // The references' zone schemes are written through the zones module, as in bxClients.
    RegisterZoneSchemeReference();
}
