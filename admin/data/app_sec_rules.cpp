/*
 * Keeps the rules and the server's decisions of one application in hash tables and answers from
 * them what a cell shows. SetRules, SetDecisions and SetGroups each replace one part of the state
 * and leave the others, so after a change of groups the decisions have to be set anew as well.
 * Image takes the allow or deny from the decisions and uses the rules only to tell own from
 * inherited.
 */
#include "app_sec_rules.h"

namespace {

TAppSecRules::TKey Key(qint64 AGroup, qint64 AObjId, QChar AVerb) { return {AGroup, AObjId, AVerb.unicode()}; }

} // namespace

void TAppSecRules::SetRules(const QList<TAppSecRule> &ARules)
{
    FRules.clear();
    FRules.reserve(ARules.size());
    for (const TAppSecRule &r : ARules)
        FRules.insert(Key(r.GroupId, r.ObjId, r.Verb), r.Allowed);
}

void TAppSecRules::SetDecisions(const QList<TAppSecRule> &ADecisions)
{
    FDecisions.clear();
    FOwn.clear();
    FDecisions.reserve(ADecisions.size());
    for (const TAppSecRule &r : ADecisions) {
        // Stored under group 0 because the answer is for the groups together, whichever they are.
        FDecisions.insert(Key(0, r.ObjId, r.Verb), r.Allowed);
        if (r.Own)
            FOwn.insert(Key(0, r.ObjId, r.Verb));
    }
}

// Without groups EditedGroup is 0, so a default counts as a rule of the cell's own, not as
// inherited. False means that neither has a rule; both outputs are then false.
bool TAppSecRules::FindRule(qint64 AObjId, QChar AVerb, bool &AAllowed, bool &AInherited) const
{
    const qint64 group = EditedGroup();
    auto it = FRules.constFind(Key(group, AObjId, AVerb));
    if (it != FRules.constEnd()) {
        AAllowed = *it;
        AInherited = false;
        return true;
    }
    if (group != 0) {
        it = FRules.constFind(Key(0, AObjId, AVerb));
        if (it != FRules.constEnd()) {
            AAllowed = *it;
            AInherited = true;
            return true;
        }
    }
    AAllowed = false;
    AInherited = false;
    return false;
}

bool TAppSecRules::EffectiveRight(qint64 AObjId, QChar AVerb, bool &AAllowed, bool &AInherited) const
{
    if (FGroups.size() <= 1)
        return FindRule(AObjId, AVerb, AAllowed, AInherited);
    // Over several groups one allow beats any deny: with group 3 denying and 5 allowing the loop
    // ends at allowed, with only 3 having a rule it ends at denied. The default is read only when
    // no group has a rule.
    AAllowed = false;
    AInherited = true;
    for (qint64 g : FGroups) {
        auto it = FRules.constFind(Key(g, AObjId, AVerb));
        if (it == FRules.constEnd())
            continue;
        AInherited = false;
        AAllowed = AAllowed || *it;
        if (AAllowed)
            return true;
    }
    if (!AInherited)
        return true;
    auto it = FRules.constFind(Key(0, AObjId, AVerb));
    AAllowed = it != FRules.constEnd() && *it;
    return it != FRules.constEnd();
}

TAppSecRules::TImage TAppSecRules::Image(const TAppSecObject &AObject, QChar AVerb) const
{
    if (!AObject.Verbs.contains(AVerb))
        return imNone;
    // Green only when the server lets the groups through; without a rule of the cell's own the
    // light form: what decides is inherited (a default, a shared rule, the object's default).
    const bool allowed = FDecisions.value(Key(0, AObject.Id, AVerb), false);
    bool own = false;
    if (FGroups.size() <= 1) {
        bool a = false, inherited = false;
        own = FindRule(AObject.Id, AVerb, a, inherited) && !inherited;
    } else {
        // The rules of the other groups stay on the server: its decisions say which cells have one.
        own = FOwn.contains(Key(0, AObject.Id, AVerb));
        for (qint64 g : FGroups)
            own = own || FRules.contains(Key(g, AObject.Id, AVerb));
    }
    if (allowed)
        return own ? imAllowed : imAllowedByDefault;
    return own ? imDenied : imDeniedByDefault;
}

QStringList TAppSecRules::Path(const QString &AArea)
{
    QStringList out;
    for (const QString &part : AArea.trimmed().split(u'\\')) {
        const QString p = part.trimmed();
        if (!p.isEmpty())
            out << p;
    }
    if (out.isEmpty())
        out << QStringLiteral("Остальные");
    return out;
}
