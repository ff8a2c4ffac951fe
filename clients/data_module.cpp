/*
 * Ties the client program together around one data module. Its constructor fills the hooks through
 * which the cards, the wizard and the service modules reach the program's checks and re-billing,
 * and its destructor clears those that must not outlive it. In between, the overrides follow the
 * life of the connection: formats are read, the connection is made, the dictionary is loaded and
 * adjusted, and fields are then tuned to what the database and its settings offer. Requests from
 * the command line or a URL are handed to the main window once it exists.
 */
#include "data_module.h"

#include "billing/data/billing_card_hooks.h"
#include "groupops/data/groupops_card_hooks.h"

#include "clientcard/contracts_list_routines.h"
#include "clientcard/data/client_lookups.h"
#include "packages/data/package_services.h"
#include "packages/data/template_services.h"
#include "tariffs/plan_group_dialog.h"

#include "client_export_filter.h"
#include "wizard/data/client_wizard_routines.h"
#include "billing/auto_rebill.h"
#include "cont_def.h"

#include "base/db_metainfo.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "base/wait_cursor.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/lookup_fields.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "session/session_db_helpers.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdlib>

namespace {

const QString kSetup = QStringLiteral("setup");

// The re-billing start of the zones module counts its kinds, objects and results as these do.
static_assert(int(arPhoneCode) == int(TRebillEntity::PhoneCode) && int(arAny) == int(TRebillEntity::Any));
// The start hook set in the constructor converts these enums by their numbers, so a value shifted
// on one side only would silently turn into another kind of request; these checks stop the build
// instead.
static_assert(int(aroRecountCharges) == int(TRebillObj::RecountCharges) && int(aroAny) == int(TRebillObj::Any));
static_assert(int(arrError) == int(TRebillResult::Error) && int(arrNoRebill) == int(TRebillResult::NoRebill));

} // namespace

// Gives null while DM is empty or holds another kind of module, so callers have to test the
// result.
TDM *ClientsDM() { return qobject_cast<TDM *>(DM.data()); }

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent)
{
    PlugClosedResourcesCheck();
    PlugZoneRebill();
    // The cards' deletes, copies, numbering, bill search and payments are the routines of the
    // billing, of the modules below it and of the group operations.
    RegisterBillingCardHooks();
    RegisterGroupOpsCardHooks();
    // The editors' re-billing start: the check, the start dialog and the monitor of its job.
    StartAutoRebill = [](QObject *AOwner, TAutoRebillEntityType AType, qint64 AId, TAutoRebillObj AObj, bool AAsk,
                         TDateTime ABeginDate, const QString &AMessage) {
        // An owner that is no widget becomes null here, and a begin date of 0 or less becomes an
        // invalid QDate, meaning that no date was given.
        QWidget *owner = qobject_cast<QWidget *>(AOwner);
        const QDate from = ABeginDate > 0 ? DateTimeToQDateTime(ABeginDate).date() : QDate();
        return TAutoRebillResult(int(::StartAutoRebill(nullptr, owner, TRebillEntity(int(AType)), AId,
                                                        TRebillObj(int(AObj)), AAsk, from, AMessage)));
    };
    // The wizard asks the program's lookups and package generation through these.
    TClientWizardProgram &wizard = ClientWizardProgram();
    // The wizard's hooks look the module up at the time of the call and capture nothing, so
    // without a module they answer false or an empty name rather than use a dead pointer.
    wizard.HasOperatorsDistinct = [](qint32 T) {
        TDM *dm = ClientsDM();
        return dm && dm->HasOperatorsDistinct(T);
    };
    wizard.HasManyWires = [](qint32 T) {
        TDM *dm = ClientsDM();
        return dm && dm->HasContractActivityTypeManyWires(T);
    };
    wizard.ActivityTypeName = [](qint32 T) {
        TDM *dm = ClientsDM();
        return dm ? dm->GetContractActivityTypeName(T) : QString();
    };
    wizard.GenerateServices = [](qint64 Group, qint64 Package, TDateTime From) {
        TDM *dm = ClientsDM();
        if (!dm)
            return false;
        // The true returned after this call says only that generation was run, not that any
        // service was created; false means there was no data module.
        dm->GenerateSrvGroupServicesByTariffPackage(Group, Package, From, 0, nullptr, false, nullptr);
        return true;
    };
    // The services pane's deletion waits for the re-billing check.
    TServiceRoutines::CheckClosedServices = [](QWidget *Owner) {
        return ClientsDM() && ClientsDM()->CheckClosedResources(Owner, {rtService});
    };
    // The package and template services check their new services with the program's checks.
    TPackageServices::CheckDuplicateServices() = [this](TbuRecord AServiceRec, TbuDataContainer *AServiceCont,
                                                        TbuDataContainer *ASrvGrContainer) {
        // This hook and the next one capture this module, which is why the destructor has to clear
        // both.
        return CheckDuplicateServices(AServiceRec, AServiceCont, ASrvGrContainer);
    };
    TTemplateServices::CheckClosedResources() = [this] { return CheckClosedResources(this, {rtService, rtWire}); };
}

TDM::~TDM()
{
    // The plan group choices, the re-billing start and the checks last as long as the data module.
    TPlanRoutines::StartAutoRebill() = nullptr;
    TPlanGroupChoice::Forget();
    TPackageServices::CheckDuplicateServices() = nullptr;
    TTemplateServices::CheckClosedResources() = nullptr;
}

// The static cast holds because NewBindings creates a TDBDefinition; change the two together.
TDBDefinition *TDM::Bindings() const { return static_cast<TDBDefinition *>(DD()); }

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\Clients"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.Clients"); }

void TDM::CreateConnection()
{
    // Reading the formats first means that CalcFieldSettings is already filled when the calculated
    // fields are registered below. Those need the Database() of the base class, so they come last.
    ConfigChanged();
    TbvxDataModule::CreateConnection();
    RegisterClientsCalcFields(Database());
}

std::unique_ptr<TDataBaseDefinition> TDM::NewBindings(TbuDatabase *ADatabase)
{
    return std::make_unique<TDBDefinition>(ADatabase);
}

void TDM::LoadDictionary()
{
    // The base class has to load first, as the steps below look up containers and fields in the
    // result. A container, node or field that is not found just leaves its adjustment out.
    TbvxDataModule::LoadDictionary();
    DBDefinition = Bindings();
    SetCustomDurationOutput(true);
    // bxClients edits the resource states of the references but neither adds nor deletes them.
    if (TbuDataContainer *states = Database()->FindContainer(QStringLiteral("wire_type_states")))
        if (TbuXMLNode *node = states->DOMNode())
            if (TbuXMLNode *ref = node->FindElement("view:reference-form", false)) {
                ref->SetAttr("insert", "0");
                ref->SetAttr("delete", "0");
            }
    // The tariff tables arrive with the tariff screens; their quantity shows "-" for no tariff.
    if (TbuDataContainer *tt = Database()->FindContainer(QStringLiteral("tariff_tables"))) {
        TbuField *qty = tt->FindField(u"qty_units");
        TbuField *noTariff = tt->FindField(u"no_tariff");
        if (qty && noTariff)
            qty->SetOnGetDisplayText([noTariff](TbuField *AField, TbuRecord ARecord, QString &Value, const QString &) {
                // The number of decimals is the count of characters after the point in the field's
                // format: "0.00" has size 4 and its point at index 1, so 4 - 1 - 1 gives 2
                // decimals. A format without a point gives 4.
                if (noTariff->GetAsBool(ARecord))
                    Value = QStringLiteral("-");
                else
                    Value = QLocale().toString(AField->GetAsFloat(ARecord), 'f',
                                               AField->Format().contains(u'.')
                                                   ? int(AField->Format().size() - AField->Format().indexOf(u'.') - 1)
                                                   : 4);
            });
    }
}

void TDM::FreeDictionary()
{
    // Cleared before the base class frees the dictionary, so that the shared pointer does not
    // refer to bindings being torn down.
    DBDefinition = nullptr;
    TbvxDataModule::FreeDictionary();
}

void TDM::AfterConnect()
{
    TbvxDataModule::AfterConnect();
    // Resource periods with or without a time of day, as the installation is set up.
    TClientWireRoutines::CheckUseTime();
    TDBDefinition *dd = Bindings();
    dd->service_groups()->__Container()->SQLCheckIgnored();
    // An unset parameter counts as off, so the field is ignored unless the installation turns it
    // on. Adding the flag with a bitwise or keeps the field's other options.
    if (!TbvxGlobalParams::GetBoolean(QStringLiteral("show_srv_gr_params_on_main_ts"), false)) {
        TbuField *f = dd->service_groups()->service_group_params().Field();
        f->SetOptions(f->Options() | ffuIgnored);
    }
    dd->service_types()->__Container()->SQLCheckIgnored();
    if (!TbvxFeatures::IsFeatureEnabled(QStringLiteral("USE_COST_IN"))) {
        TbuField *f = dd->service_types()->use_cost_in().Field();
        f->SetOptions(f->Options() | ffuIgnored);
    }
    // City names: the formatting function's column when the database has it.
    const bool nw = DBMetainfo()->IsFunctionExists(QStringLiteral("bvx_fmt.city_full_name"));
    // The companion's name gets the suffix _nw when the function exists and _bc otherwise. For
    // client_contracts, _city_name thus takes its reference name from _city_name_nw or
    // _city_name_bc.
    const struct { const char *container, *field, *companion; } cities[] = {
        {"cities", "full_name", "_full_name"},
        {"client_contracts", "_city_name", "_city_name"},
        {"phone_codes", "_city_name", "_city_name"},
    };
    for (const auto &c : cities) {
        TbuDataContainer *cont = Database()->FindContainer(QString::fromLatin1(c.container));
        if (!cont)
            continue;
        TbuField *field = cont->FindField(QString::fromLatin1(c.field));
        TbuField *companion =
            cont->FindField(QString::fromLatin1(c.companion) + (nw ? QStringLiteral("_nw") : QStringLiteral("_bc")));
        // Only the reference name is redirected, so code that finds the field by its own name goes
        // on working. If either field is missing, the entry is left as it was.
        if (field && companion)
            field->SetRefName(companion->RefName());
    }
}

void TDM::CreateMainForm()
{
    TbvxDataModule::CreateMainForm();
    // Comes after the base call because the requests go to frmMain; without a main window they
    // would be dropped.
    ApplyCommandLineRequests(InstanceRequest());
}

// Passes the search and go-to requests to the main window, or does nothing if that window is
// missing or lacks the request interface. The search flags are set before the text, so they are in
// place when it arrives. Text of blanks only is not passed on.
void TDM::ApplyCommandLineRequests(const TInstanceRequest &Request)
{
    auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data());
    if (!main)
        return;
    // The texts go to the main window as they are; its search binds them as values.
    main->SetSearchFlags(Request.SearchFlags);
    const QString text = Request.SearchText.trimmed();
    if (!text.isEmpty())
        main->SetSearchStr(text);
    if (Request.HasGoTo) {
        TGoToRec rec;
        rec.Obj = Request.GoToObject;
        main->SetGotoObjFlag(rec.Obj);
        rec.Spec = Request.GoToSpecification;
        rec.Flags = Request.GoToFlags;
        rec.Id = Request.GoToIdentifier;
        // Objects other than "c" get an extra flag at the end: flags "x" become "x,d", and empty
        // flags become ",d".
        if (rec.Obj != QLatin1String("c"))
            rec.Flags += QStringLiteral(",d");
        main->GoToObj(rec);
    }
}

bool TDM::SupportsURLCommands() { return true; }

void TDM::ProcessURLCommand(const TURLCommand &Command)
{
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
        main->ProcessURLCommand(Command);
}

// Rereads the volume and duration formats and copies them to CalcFieldSettings, so the calculated
// fields follow a change only after this has run.
void TDM::ConfigChanged()
{
    // A stored format outside the enumeration keeps the current one.
    const int volume = GlobalReadInteger(kSetup, QStringLiteral("edVolumeFormat"), FVolumeOutputFormat);
    if (volume >= vofKb && volume <= vofBt)
        FVolumeOutputFormat = TVolumeOutputFormat(volume);
    const int duration = GlobalReadInteger(kSetup, QStringLiteral("edDurationFormat"), FDurationOutputFormat);
    if (duration >= dofSeconds && duration <= dofSecDiv60)
        FDurationOutputFormat = TDurationOutputFormat(duration);
    // The duration format has to be settled before this line, since its number is the key of the
    // stored text and also selects the default used when nothing is stored.
    FDurationFmt = GlobalReadString(QStringLiteral("setup\\dur_output_format"), QString::number(FDurationOutputFormat),
                                    DefaultDurationFmt(FDurationOutputFormat));
    TCalcFieldSettings &s = CalcFieldSettings();
    s.VolumeOutputFormat = FVolumeOutputFormat;
    s.DurationOutputFormat = FDurationOutputFormat;
    s.DurationFmt = FDurationFmt;
}

// Formats the absolute value as minutes and seconds, or with hours in front for longer times,
// padding the parts after the first to two digits: 125 gives 2:05, and 3661 gives 1:01:01.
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

// Sets or removes the display handler on the fields of subtype duration, whatever the letter case,
// in the containers present now; containers added later need another call. Without a database only
// the flag changes.
void TDM::SetCustomDurationOutput(bool Custom)
{
    TWaitCursorGuard wait;
    FCustomDurationOutput = Custom;
    TbuDatabase *db = Database();
    for (int i = 0; db && i < db->Count(); ++i) {
        TbuDataContainer *c = db->Items(i);
        TbuFieldList *fields = c->Fields();
        for (int j = 0; j < fields->Count(); ++j) {
            TbuField *f = fields->Items(j);
            if (f->SubType().compare(QLatin1String("duration"), Qt::CaseInsensitive) != 0)
                continue;
            if (Custom)
                f->SetOnGetDisplayText([](TbuField *AField, TbuRecord ARecord, QString &Value, const QString &) {
                    // A null duration shows as empty text, which keeps it apart from a real zero,
                    // shown as 0:00.
                    Value = AField->IsNull(ARecord) ? QString() : DurationText(AField->GetAsInteger(ARecord));
                });
            else
                f->SetOnGetDisplayText({});
        }
    }
}

// Takes the factor from the value type "M", or from the global parameter if there is no such row.
// A zero from either source becomes 1024, so callers can divide by the result. The fraction is cut
// off: 1000.0 gives 1000, but 0.5 becomes 0 and so 1024. A row holding 0 does not fall back to the
// parameter.
qint32 TDM::GetVolumeCoeff()
{
    TbuDataContainer *vt = Bindings()->value_types()->__Container();
    vt->SQLCheckUp(true, false);
    qint32 result = 0;
    TbuRecord r = nullptr;
    if (vt->Locate(QStringLiteral("value_type"), std::initializer_list<QVariant>{QStringLiteral("M")}, r))
        result = qint32(Bindings()->value_types()->base_conv_coeff().GetAsFloat(r));
    else
        result = TbvxGlobalParams::GetInteger(QStringLiteral("use_bytes_in_kbytes"), 0);
    return result == 0 ? 1024 : result;
}

void TDM::OnRefContAllow(TbuDataContainer *AContainer, bool &CanBrowse)
{
    // Browsing is allowed unless a case below says otherwise; for notification templates, either
    // of the two features is enough.
    CanBrowse = true;
    if (AContainer->RefName() == QLatin1String("template_params"))
        CanBrowse = false;
    else if (AContainer->RefName() == QLatin1String("notification_templates"))
        CanBrowse = TbvxFeatures::IsFeatureEnabled(QStringLiteral("SEND_NOTIFICATIONS"))
                    || TbvxFeatures::IsFeatureEnabled(QStringLiteral("SEND_NOTIFICATIONS_SEMI"));
}

bool TDM::UsingPaymentScheme() { return TClientLookups::UsingPaymentScheme(); }
bool TDM::UsingZoneGroupsForPhCodes() { return TClientLookups::UsingZoneGroupsForPhCodes(); }
bool TDM::UsingBalAccountNeedsContract() { return TClientLookups::UsingBalAccountNeedsContract(); }
bool TDM::UsingNullZoneGroups() { return TClientLookups::UsingNullZoneGroups(); }
bool TDM::UsingNewNumBill() { return TClientLookups::UsingNewNumBill(); }

// Runs SQLCheckUp before handing the container out, so LocateIn searches it only after that check.
TbuDataContainer *TDM::Loaded(const QString &Name, bool CheckLookup)
{
    TbuDataContainer *c = Database()->GetContainer(Name);
    c->SQLCheckUp(CheckLookup, false);
    return c;
}

bool TDM::LocateIn(const QString &Container, const QString &Field, const QVariant &Value, TbuRecord &Rec)
{
    TbuDataContainer *c = Loaded(Container);
    // Reset first so that a record left in the caller's variable from an earlier search is not
    // taken for a match.
    Rec = nullptr;
    return c->Locate(Field, std::initializer_list<QVariant>{Value}, Rec);
}

qint32 TDM::SelectIntegerExpr(const QString &Expression)
{
    // Starting from 0 gives callers a defined result where SelectInteger leaves the variable
    // untouched; they cannot tell that case from a selected 0.
    qint32 v = 0;
    SelectInteger(*DBConnection(), Expression, v, true);
    return v;
}
