#pragma once
// Rights questions of the programs: object rights of the current user (user_permissions) and
// column rights of the dictionary views (k4_dd_permissions), read once per session, and the
// editable columns per protection level (k4_dd_view_cols_access), read view by view.
// Class operations only; the containers live in the session's container database.

#include "containers/container_types.h"
#include "session/rules_source.h"

#include <QString>

#include <functional>

class TbuDatabase;
class TbuDataContainer;
class TbuField;

enum TAllowVerb : quint8 { avNew, avView, avEdit, avDelete };

// "create", "browse", "edit", "delete".
QString AllowVerbName(TAllowVerb Verb);


class TbvxPermissions
{
public:
    TbvxPermissions() = delete;

    // Whether the object belongs to a feature that is on; unset: every object is on.
    static std::function<bool(const QString &ObjectName)> &ObjectFeatureCheck();

    static void Reset();
    static bool Exists(const QString &ObjectName, TAllowVerb Verb, const QString &Context = QString());
    static bool Allow(const QString &ObjectName, const QString &VerbName, const QString &Context, bool Default);
    static bool Allow(const QString &ObjectName, TAllowVerb Verb, const QString &Context, bool Default);
    static bool Allow(TbuDataContainer *Container, const QString &VerbName, const QString &Context, bool Default);
    static bool Allow(TbuDataContainer *Container, TAllowVerb Verb, const QString &Context, bool Default);
    static bool Allow(TbuField *Field, TAllowVerb Verb, bool Default);
    static bool AllowParam(const QString &ParamCode, TAllowVerb Verb, const QString &Context, bool Default);
    static bool CanEditRecord(TbuDataContainer *Container, TbuRecord ARecord);
    static bool CanDeleteRecord(TbuDataContainer *Container, TbuRecord ARecord);
    static bool CanEditField(TbuField *AField, TbuRecord ARecord);
};
