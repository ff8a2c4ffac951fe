#pragma once
// Installation-wide settings: the values in "global_params", the catalogue of their types with
// defaults in "parameter_types", both containers of the application data module (see
// RulesDatabase). Typed reads fall back to the type's default, then to the caller's Default.
// Look-ups take the first row of a code; dated rows are not filtered by their dates here.

#include <QString>
#include <QVariant>

#include <functional>

class TbvxGlobalParams
{
public:
    TbvxGlobalParams() = delete;

    // Both containers reload on next use.
    static void Reset();
    // A value row, or failing that a type row.
    static bool HasParam(const QString &ParamCode);
    // The value; without a value row the type's default when FetchDefault, else empty.
    static QString GetGlobalParam(const QString &ParamCode, bool FetchDefault);
    static QString GetValue(const QString &ParamCode) { return GetGlobalParam(ParamCode, true); }
    static QString GetString(const QString &ParamCode, const QString &Default);
    static int GetInteger(const QString &ParamCode, int Default);
    // With the decimal separator of the regional settings.
    static double GetFloat(const QString &ParamCode, double Default);
    static bool GetBoolean(const QString &ParamCode, bool Default);
    static QVariant GetVariant(const QString &ParamCode, const QVariant &Default);
    // Empty when the code has no type row.
    static QString GetCaption(const QString &ParamCode);
    static QString GetRemark(const QString &ParamCode);
    // Writes nothing when the value is unchanged. Raises EbvxException for a code without a type
    // row and when the user may not edit the parameter; without AutoCommit the change stays in
    // the session's transaction.
    static void SetValue(const QString &ParamCode, const QString &NewValue, bool AutoCommit);

    // The user's right to edit a parameter, answered by the permissions service. Unset, every
    // edit is denied.
    static std::function<bool(const QString &ParamCode)> &AllowEdit();
};

using TbvxGlobalParamsClass = TbvxGlobalParams;
