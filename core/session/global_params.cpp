/*
 * Looks parameters up by code in two containers: stored values, and registered types with their
 * default, caption and remark. The typed getters convert a value's text and fall back to the
 * caller's default when that fails. SetValue writes through the edit cycle of the values
 * container, and only when the type is registered and the AllowEdit hook agrees, so the hook must
 * be installed before the first real change.
 */
#include "session/global_params.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/features.h"

#include <QLocale>

namespace {

const QString kValues = QStringLiteral("global_params");
const QString kTypes = QStringLiteral("parameter_types");

// A record together with the container whose fields read it. Find sets Container even when no
// record matches, which SetValue needs to insert a new row. Text and Variant need a record, so
// test the row first.
struct TRow
{
    TbuDataContainer *Container = nullptr;
    TbuRecord Record = nullptr;
    explicit operator bool() const { return Record != nullptr; }
    QString Text(QStringView Field) const { return Container->FieldByName(Field)->AsString(Record); }
    QVariant Variant(QStringView Field) const { return Container->FieldByName(Field)->AsVariant(Record); }
};

// Loads the container when it is not loaded or was invalidated, then finds the code.
TRow Find(const QString &ContainerName, const QString &ParamCode)
{
    TRow row;
    row.Container = RulesDatabase()->GetContainer(ContainerName);
    row.Container->SQLCheckUp(true, false, QString(), sqoDoNotNotify);
    TbuRecord r = nullptr;
    if (row.Container->Locate(row.Container->FieldByName(u"param_code"), ParamCode, r))
        row.Record = r;
    return row;
}

} // namespace

std::function<bool(const QString &ParamCode)> &TbvxGlobalParams::AllowEdit()
{
    // One hook for the whole program, built on first use and handed out by reference, so assigning
    // to the result installs it. While it is empty, SetValue refuses changes.
    static std::function<bool(const QString &)> hook;
    return hook;
}

void TbvxGlobalParams::Reset()
{
    for (const QString &name : {kValues, kTypes})
        if (TbuDataContainer *c = RulesDatabase()->FindContainer(name))
            c->Invalidate();
}

bool TbvxGlobalParams::HasParam(const QString &ParamCode)
{
    return Find(kValues, ParamCode) || Find(kTypes, ParamCode);
}

QString TbvxGlobalParams::GetGlobalParam(const QString &ParamCode, bool FetchDefault)
{
    // A stored row wins even when its value is empty; the registered default counts only when
    // there is no row.
    if (TRow v = Find(kValues, ParamCode))
        return v.Text(u"value");
    if (FetchDefault)
        if (TRow t = Find(kTypes, ParamCode))
            return t.Text(u"def_value");
    return QString();
}

QString TbvxGlobalParams::GetString(const QString &ParamCode, const QString &Default)
{
    const QString v = GetValue(ParamCode);
    return v.isEmpty() ? Default : v;
}

int TbvxGlobalParams::GetInteger(const QString &ParamCode, int Default)
{
    bool ok = false;
    // Empty text, "12.5" and numbers beyond int do not convert and give Default.
    const int v = GetValue(ParamCode).toInt(&ok);
    return ok ? v : Default;
}

double TbvxGlobalParams::GetFloat(const QString &ParamCode, double Default)
{
    bool ok = false;
    // Follows the default QLocale: under a German one "1,5" reads as 1.5.
    const double v = QLocale().toDouble(GetValue(ParamCode), &ok);
    return ok ? v : Default;
}

bool TbvxGlobalParams::GetBoolean(const QString &ParamCode, bool Default)
{
    // Any non-zero number is true, such as 2 or -1; the text "true" is no number and gives
    // Default.
    return GetInteger(ParamCode, Default ? 1 : 0) != 0;
}

QVariant TbvxGlobalParams::GetVariant(const QString &ParamCode, const QVariant &Default)
{
    if (TRow v = Find(kValues, ParamCode))
        return v.Variant(u"value");
    if (TRow t = Find(kTypes, ParamCode))
        return t.Variant(u"def_value");
    return Default;
}

QString TbvxGlobalParams::GetCaption(const QString &ParamCode)
{
    TRow t = Find(kTypes, ParamCode);
    return t ? t.Text(u"name") : QString();
}

QString TbvxGlobalParams::GetRemark(const QString &ParamCode)
{
    TRow t = Find(kTypes, ParamCode);
    return t ? t.Text(u"remark") : QString();
}

void TbvxGlobalParams::SetValue(const QString &ParamCode, const QString &NewValue, bool AutoCommit)
{
    // Comes before the checks, so saving an unchanged value needs no right.
    if (GetValue(ParamCode) == NewValue)
        return;
    if (!Find(kTypes, ParamCode))
        throw EbvxException(QStringLiteral("Параметр: \"%1\" не зарегистрирован в БД").arg(ParamCode));
    const auto &allow = AllowEdit();
    // Testing the hook first matters: calling an empty std::function throws
    // std::bad_function_call.
    if (!allow || !allow(ParamCode))
        throw EbvxException(QStringLiteral("Недостаточно прав для изменения параметра \"%1\"").arg(ParamCode));
    TRow v = Find(kValues, ParamCode);
    TbuDataContainer *c = v.Container;
    try {
        TbuRecord r = nullptr;
        if (v) {
            r = c->UserEdit(v.Record);
        } else {
            // A new row needs its code as well, or a later Find could not locate it.
            r = c->UserInsert();
            c->FieldByName(u"param_code")->SetAsString(r, ParamCode);
        }
        c->FieldByName(u"value")->SetAsString(r, NewValue);
        c->UserPost(AutoCommit ? TSQLQueryOptions(sqoCommit) : TSQLQueryOptions());
    } catch (...) {
        // Drops the pending edit or insert before the exception goes on to the caller.
        c->UserCancel();
        throw;
    }
}
