/*
 * Answers questions about switches and server functions from the containers of RulesDatabase() and
 * over its connection. Function answers stay in file-level variables shared by the static methods
 * until the matching Reset clears them, so the Resets must run after a connect and before the next
 * question, or answers of the former connection remain. The virtual-operator questions build on
 * one another: GetCompanyID asks IsVirtual, which asks the VOPER switch and only then the server.
 */
#include "session/features.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/procedures.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QHash>

namespace {

// The server functions' answers asked so far.
QHash<QString, int> GServerNumbers;
// 0: not asked yet.
int GIsVirtual = 0;
// 0 until asked, then the company's id, or -1 for none.
int GCompanyID = 0;
// This and the next two hold 0 until asked, then 1 for yes and -1 for no, so a no is remembered as
// well.
int GBCRowId = 0;
int GISTRowId = 0;
int GUseExtRegCall = 0;
// The value sent last, not one read from the server. It starts as false, so a first
// SetShowDeleted(false) sends nothing.
bool GLastShowDeleted = false;

// Throws instead of returning null, so callers can chain calls on the result.
TbuDBConnection *RulesConnection()
{
    TbuDBConnection *c = RulesDatabase()->DBConnection();
    if (!c)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return c;
}

// Missing metadata counts as no such function.
bool FunctionExists(const QString &Name)
{
    TbuDBConnection *c = RulesConnection();
    return c->DBMetainfo() && c->DBMetainfo()->IsFunctionExists(Name);
}

// The container loaded (again when invalidated) and the row of the key, or null.
TbuRecord LocateRow(const QString &ContainerName, const QString &KeyField, const QString &Key)
{
    TbuDataContainer *c = RulesDatabase()->GetContainer(ContainerName);
    c->SQLCheckUp(true, false, QString(), sqoDoNotNotify);
    TbuRecord r = nullptr;
    return c->Locate(c->FieldByName(KeyField), Key, r) ? r : nullptr;
}

TbuRecord FeatureRow(const QString &FeatureName)
{
    return LocateRow(QStringLiteral("features"), QStringLiteral("name"), FeatureName);
}

// 1 or -1 from a Boolean function wrapper of the data module; any error gives -1.
int AskDeprecated(const QString &FunctionName)
{
    try {
        TbuFunction *f = RulesDatabase()->GetFunction(FunctionName);
        f->Execute();
        return f->ResultParam()->AsInteger() != 0 ? 1 : -1;
    } catch (const Exception &) {
        // The failure is kept by the callers like a no, so the function is not tried again until
        // Reset.
        return -1;
    }
}

} // namespace

// TbvxFeatures

void TbvxFeatures::Reset()
{
    GServerNumbers.clear();
    if (TbuDataContainer *c = RulesDatabase()->FindContainer(QStringLiteral("features")))
        c->Invalidate();
}

int TbvxFeatures::GetFeatureVersion(const QString &FeatureName)
{
    TbuRecord r = FeatureRow(FeatureName);
    if (!r)
        return -1;
    // The record belongs to the container FeatureRow has just loaded, so the field must come from
    // that same container.
    return RulesDatabase()->GetContainer(QStringLiteral("features"))->FieldByName(u"version")->AsInteger(r);
}

QString TbvxFeatures::GetFeatureValue(const QString &FeatureName)
{
    TbuRecord r = FeatureRow(FeatureName);
    if (!r)
        return QString();
    TbuDataContainer *c = RulesDatabase()->GetContainer(QStringLiteral("features"));
    // value_new is the server's answer; without its function in the database the plain value.
    TbuField *f = c->FieldByName(u"value_new");
    if (f->IsIgnored())
        f = c->FieldByName(u"value");
    return f->AsString(r);
}

bool TbvxFeatures::IsFeatureEnabled(const QString &FeatureName)
{
    const QString v = GetFeatureValue(FeatureName);
    // Text is compared, not a number: "00" and "false" both count as on.
    return !v.isEmpty() && v != QLatin1String("0");
}

int TbvxFeatures::ServerNumber(const QString &AFunction, int ADefault)
{
    const auto known = GServerNumbers.constFind(AFunction);
    if (known != GServerNumbers.cend())
        return *known;
    // The default is kept too: with the function absent, ServerNumber(f, 3) followed by
    // ServerNumber(f, 5) gives 3 both times until Reset. An exception from the call stores
    // nothing, so the next call asks again.
    const int v = FunctionExists(AFunction) ? int(RulesConnection()->CallFunctionI(AFunction, ADefault)) : ADefault;
    GServerNumbers.insert(AFunction, v);
    return v;
}

QString TbvxFeatures::GetClientName()
{
    return GetFeatureValue(QStringLiteral("CLIENT_NAME"));
}

bool TbvxFeatures::ClientIsZentaris()
{
    return GetClientName() == QLatin1String("ZENTARIS");
}

bool TbvxFeatures::ClientIsOrvantel()
{
    return GetClientName() == QLatin1String("ORVANTEL");
}

// TbvxObjectsFeatures

QString TbvxObjectsFeatures::ObjectFeature(const QString &ObjectName)
{
    TbuDataContainer *c = RulesDatabase()->GetContainer(QStringLiteral("objects_features"));
    TbuRecord r = nullptr;
    if (!c->Locate(c->FieldByName(u"object_name"), ObjectName, r))
        return QString();
    return c->FieldByName(u"feature_name")->AsString(r);
}

QString TbvxObjectsFeatures::ContainerFeature(TbuDataContainer *Container)
{
    return ObjectFeature(Container->RootName());
}

bool TbvxObjectsFeatures::CheckObjectFeature(const QString &ObjectName)
{
    const QString feature = ObjectFeature(ObjectName);
    // An object linked to a switch that does not exist is refused, because the missing switch
    // reads as empty.
    return feature.isEmpty() || TbvxFeatures::IsFeatureEnabled(feature);
}

bool TbvxObjectsFeatures::CheckContainerFeature(TbuDataContainer *Container)
{
    return CheckObjectFeature(Container->RootName());
}

// TbvxSecure

void TbvxSecure::Reset()
{
    GIsVirtual = 0;
    GCompanyID = 0;
    // Fits a new server session only. Called in mid-session after SetShowDeleted(true), it would
    // make the next SetShowDeleted(false) send nothing.
    GLastShowDeleted = false;
}

bool TbvxSecure::UsingVirtualOper()
{
    return TbvxFeatures::IsFeatureEnabled(QStringLiteral("VOPER"));
}

bool TbvxSecure::IsVirtual()
{
    if (GIsVirtual != 1 && GIsVirtual != -1) {
        // Set to no before asking: if the server call throws, the caller sees the exception once,
        // and later calls answer false without asking until Reset.
        GIsVirtual = -1;
        // The order matters: with the switch off the schema is not consulted, and without the
        // function no call is sent.
        if (UsingVirtualOper() && FunctionExists(QStringLiteral("bvx_secure.is_virtual"))
            && RulesConnection()->CallFunctionI(QStringLiteral("bvx_secure.is_virtual"), 0) != 0)
            GIsVirtual = 1;
    }
    return GIsVirtual == 1;
}

int TbvxSecure::GetCompanyID()
{
    if (GCompanyID == 0) {
        GCompanyID = -1;
        if (IsVirtual() && FunctionExists(QStringLiteral("bvx_secure.get_company_id"))) {
            const qint64 id = RulesConnection()->CallFunctionI(QStringLiteral("bvx_secure.get_company_id"), 0);
            // A server answer of 0 is stored as -1, since 0 here means not asked and would repeat
            // the call every time.
            GCompanyID = id == 0 ? -1 : int(id);
        }
    }
    return GCompanyID;
}

bool TbvxSecure::CanShowDeleted()
{
    return FunctionExists(QStringLiteral("bvx_session.set_show_deleted"));
}

void TbvxSecure::SetShowDeleted(bool Show)
{
    if (Show == GLastShowDeleted)
        return;
    TbuBindVariables binds;
    binds.Add(QStringLiteral("a_show"), Show ? 1 : 0);
    RulesConnection()->Execute(QStringLiteral("call bvx_session.set_show_deleted(:a_show)"), {}, &binds);
    // Remembered only after the statement went through, so after an exception the same request is
    // sent again.
    GLastShowDeleted = Show;
}

// TbvxDeprecated

void TbvxDeprecated::Reset()
{
    GBCRowId = 0;
    GISTRowId = 0;
    GUseExtRegCall = 0;
}

bool TbvxDeprecated::BCRowId()
{
    if (GBCRowId != 1 && GBCRowId != -1)
        GBCRowId = AskDeprecated(QStringLiteral("bvx_deprecated_jt_bc_row_id"));
    return GBCRowId == 1;
}

bool TbvxDeprecated::ISTRowId()
{
    if (GISTRowId != 1 && GISTRowId != -1)
        GISTRowId = AskDeprecated(QStringLiteral("bvx_deprecated_jt_ist_row_id"));
    return GISTRowId == 1;
}

bool TbvxDeprecated::UseExtRegCall()
{
    if (GUseExtRegCall == 0) {
        // As in IsVirtual, an exception below reaches the caller once and leaves a no behind.
        GUseExtRegCall = -1;
        TbuFunction *f = RulesDatabase()->GetFunction(QStringLiteral("use_ext_reg_call"));
        // An ignored function is not executed and leaves the answer at no.
        if (f->IsNotIgnored()) {
            f->Execute();
            if (f->ResultParam()->AsInteger() != 0)
                GUseExtRegCall = 1;
        }
    }
    return GUseExtRegCall == 1;
}
