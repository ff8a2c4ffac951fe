#pragma once
// The rules of one application as the rights tree shows them: a cell's own rule, the
// application's default that it inherits, and the right that several groups give together.
// Whether a cell is allowed is the server's decision for the groups (db/985a), which also counts
// the rules shared by every program and the objects' defaults; the rules only say whether the
// cell has a rule of its own.

#include "admin_routines.h"

#include <QHash>
#include <QSet>
#include <QStringList>

class TAppSecRules
{
public:
    // Images of a cell: denied, denied by default, allowed, allowed by default.
    enum TImage { imDenied = 0, imDeniedByDefault = 1, imAllowed = 2, imAllowedByDefault = 3, imNone = -1 };

    void SetRules(const QList<TAppSecRule> &ARules);
    // The server's answer per cell for the groups shown; a cell it does not name is refused.
    void SetDecisions(const QList<TAppSecRule> &ADecisions);
    // The groups the view is for, in order: none (the defaults), one (the dialog), several (a
    // staff member's groups).
    void SetGroups(const QList<qint64> &AGroups) { FGroups = AGroups; }
    const QList<qint64> &Groups() const { return FGroups; }
    qint64 EditedGroup() const { return FGroups.value(0, 0); }

    // The rule of the edited group, else the application's default (inherited).
    bool FindRule(qint64 AObjId, QChar AVerb, bool &AAllowed, bool &AInherited) const;
    bool EffectiveRight(qint64 AObjId, QChar AVerb, bool &AAllowed, bool &AInherited) const;
    TImage Image(const TAppSecObject &AObject, QChar AVerb) const;

    // The tree path of an object: its area split at "\", trimmed; "Остальные" when empty.
    static QStringList Path(const QString &AArea);

    struct TKey
    {
        qint64 Group, ObjId;
        char16_t Verb;
        bool operator==(const TKey &) const = default;
    };

private:
    QHash<TKey, bool> FRules;
    QHash<TKey, bool> FDecisions; // group 0
    QSet<TKey> FOwn;              // the cells the decisions name as having a rule of the groups
    QList<qint64> FGroups;
};

inline size_t qHash(const TAppSecRules::TKey &AKey, size_t ASeed = 0)
{
    return qHashMulti(ASeed, AKey.Group, AKey.ObjId, AKey.Verb);
}
