#pragma once
// The session's hooks in its container database: localised display texts, cell texts by the
// field's sub-type, the collector of the SQL checks' hints, and the field hooks by which global
// parameters hide fields, make them required and give them defaults, captions and hints.

#include <QString>
#include <QVariant>

class TBrovixConnectionPrivate;
class TbuDataContainer;
class TbuField;

class TSessionFieldHooks
{
public:
    explicit TSessionFieldHooks(TBrovixConnectionPrivate &D) : d(D) {}

    // Display texts and the hints collector (when hints are logged).
    void InstallDatabaseHooks();

    void SetFieldHooks();
    void RemoveFieldHooks();
    // Each reads the global parameter of its prefix with the current result as the default; a
    // hook that raises is removed from the container database.
    void DoCheckFieldIsHidden(TbuDataContainer *AContainer, TbuField *AField, bool &Result);
    void DoCheckFieldIsRequired(TbuDataContainer *AContainer, TbuField *AField, bool &Result);
    void DoGetFieldDefaultValue(TbuDataContainer *AContainer, TbuField *AField, QVariant &Result);
    void DoGetFieldCaption(TbuDataContainer *AContainer, TbuField *AField, QString &Result);
    void DoGetFieldHint(TbuDataContainer *AContainer, TbuField *AField, QString &Result);

private:
    TBrovixConnectionPrivate &d;
};
