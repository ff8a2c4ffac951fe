#pragma once
// The entity selector's statements over the client card's tables: id lists are staged in
// params_tmp under the kind's letter, classifier choices in classifiers_tmp and name patterns in
// parameters_tmp; one block fills client_entity_tmp with one row per path of ids, and one select
// per kind, joined with union all, reads every found entity with all its ancestors.
// InstallEntitySelectorSql gives them to the selector (which lives in the core, below the client
// card) when the program starts.

#include "session/entity_selector_query.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

class TbuDBConnection;

// The statements made from one state of the selector's filters.
class TEntitySelectorSql : public TEntitySelectorQuery
{
public:
    TEntitySelectorSql() = default;
    explicit TEntitySelectorSql(const TEntitySelectorQuery &AQuery) : TEntitySelectorQuery(AQuery) {}

    // One text per kind: the custom parameter values shown in the column param.
    std::array<QString, kSelectClientEntityCount> BuildParamExpressions() const;
    // Stages the restriction lists and the client-group and classifier choices. The session's
    // earlier rows under the same codes go first, so that no old list leaks into this search.
    void WriteFilterIDsToParams(TbuDBConnection *Conn) const;
    void WriteNamePatterns(TbuDBConnection *Conn) const;
    // Stages the values of ParamConditions (after the name patterns, which empty the table) and
    // returns the condition of each, with its kind.
    std::vector<std::pair<int, QString>> WriteParamConditions(TbuDBConnection *Conn) const;
    QString BuildSearchInsert(TbuDBConnection *Conn) const;
    // The per-kind selects of every visible kind joined with union all. Checked: the variant of
    // the checked entities' display.
    QString BuildDisplaySelect(TbuDBConnection *Conn, bool Checked = false) const;
    QString BuildCheckedPathInsert(TbuDBConnection *Conn) const;
    // The display statement of one kind, with its condition.
    QString KindSelect(TbuDBConnection *Conn, TSelectClientEntity AE, const QString &Condition, bool Checked) const;

    // The search: stage, fill client_entity_tmp, and return the display statement.
    QString PrepareSearch(TbuDBConnection *Conn) const;
    // The checked entities with their ancestors: stage CheckedIDs, fill client_entity_tmp and
    // return the display statement (empty when nothing is checked).
    QString PrepareChecked(TbuDBConnection *Conn) const;

    // The kind's letter, parent, type field and parameter category as the statements use them
    // (the same as EntityInfo's).
    static char Letter(TSelectClientEntity E);
    static int Parent(TSelectClientEntity E);
    static const char *TypeIdField(TSelectClientEntity E);
    static char ParamCategory(TSelectClientEntity E);

private:
    QString StartLiteral(TbuDBConnection *Conn) const;
    QString EndLiteral(TbuDBConnection *Conn) const;
    QString NameFilterCondition(TbuDBConnection *Conn, const QString &Expr, const QString &Second) const;
    bool ClassifierView(TSelectClientEntity E) const;
};

// Gives the selector these statements (SetEntitySelectorStatements).
void InstallEntitySelectorSql();
