#pragma once
// The entity selector's model: the seven kinds of client entities in hierarchy order with their
// SQL vocabulary, and the statements that turn the selector's filters into database work. Id
// lists are staged in params_tmp under the kind's letter, classifier choices in classifiers_tmp
// and name patterns in parameters_tmp; one block fills client_entity_tmp with one row per path
// of ids, and one select per kind, joined with union all, reads every found entity with all its
// ancestors.

#include "base/phisical_fields.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>
#include <vector>

class TbuDBConnection;

enum class TSelectClientEntity : int {
    sceClientGroups = 0,
    sceClients,
    sceClientContracts,
    sceServiceGroups,
    sceServices,
    sceClientWires,
    sceAccounts
};
constexpr int kSelectClientEntityCount = 7;

// A set of kinds: bit n is kind n.
using TSelectClientEntities = unsigned;
constexpr TSelectClientEntities EntityBit(TSelectClientEntity E) { return 1u << int(E); }
constexpr bool HasEntity(TSelectClientEntities S, TSelectClientEntity E) { return (S & EntityBit(E)) != 0; }

enum TClientGroupType { cgtAll = 0, cgtDefault = 1, cgtAdditional = 2 };

struct TSelectClientEntityInfo
{
    const char *Name;          // the enumerator's name, the key of its localisable caption
    const char *Caption;       // "Клиенты"
    const char *Genitive;      // "клиентов"
    char Letter;               // in client_entity.entity and params_tmp.code
    const char *Table;         // "clients"
    const char *Alias;         // "c"
    const char *IdColumn;      // "client_id"
    int Parent;                // kind of the parent, -1 for none
    const char *LinkColumn;    // the column that joins the parent's id
    const char *HierColumn;    // own parent column, empty for none
    const char *NameExpr;
    const char *SecondNameExpr;
    const char *ClassifierTable; // empty: no classifiers
    const char *ServiceClassColumn;
    const char *TypeIdField;   // the type table's id field, as the entity's column
    const char *TypeTable;
    char ParamCategory;        // 0: none
    const char *ParamExpr;     // "%s": the quoted parameter id
    bool HasCompany;

    QString IdExpr() const { return QString::fromLatin1(Alias) + u'.' + QString::fromLatin1(IdColumn); }
};

const TSelectClientEntityInfo &EntityInfo(TSelectClientEntity E);
const TSelectClientEntityInfo &EntityInfo(int E);
// "GCcgswA"
QString EntityLetters();
// Every level from client groups down to the target (resources skip services; accounts hang
// under clients).
TSelectClientEntities VisibleEntitiesFor(TSelectClientEntity ATarget);

// One condition on an additional parameter of a kind, as the search by parameters makes it from
// a row of the parameters filter. The values are staged in parameters_tmp and compared there:
// none of them is ever written into the statement.
struct TEntityParamCondition
{
    QChar Category;  // C client, T contract, D service group, S service, W resource, a account
    QChar ValueType; // A address, B yes/no, D date, L and U lists, others text
    QString ParamId;
    // L, U: the names to match; D: the start and the end as yyyy-MM-dd (empty: open); others:
    // the mask as typed.
    QStringList Values;
};

// The kind whose parameters carry the category letter; -1 for none.
int EntityKindOfParamCategory(QChar Category);
// The condition of a parameter row: Value as the parameters filter holds it (a date range is
// "start|end" in the user's date format ADateFormat), ListNames the display texts of the chosen
// list records. False when the row gives no condition (no value, "|" alone, dates unreadable).
bool MakeEntityParamCondition(QChar Category, QChar ValueType, const QString &ParamId, const QString &Value,
                              const QStringList &ListNames, const QString &ADateFormat, TEntityParamCondition &Out);

// The state of a selector's filters, as the frame holds it, and the statements made from it.
class TEntitySelectorQuery
{
public:
    TSelectClientEntity ClientEntity = TSelectClientEntity::sceClients;
    TSelectClientEntities VisibleEntities = 0;
    TClientGroupType ClientGroupType = cgtAll;
    TDateTime DateFrom = 0, DateTo = 0; // 0: not set
    std::array<std::vector<qint64>, kSelectClientEntityCount> FilteredIDs;
    std::vector<qint64> CheckedIDs;
    QString AndWhere, AddTbl;
    QChar ServiceClass, AccountingType; // null: none
    QString CustomParams;
    bool IgnoreServiceClassFilter = false;
    bool HideFilterParent = false;
    TSelectClientEntity NameFilterEntity = TSelectClientEntity::sceClients;
    QString NameText;
    std::vector<qint64> CheckedGroups, ExcludedGroups;
    std::vector<qint64> CheckedClassifiers, ExcludedClassifiers;
    QVariantList CheckedTypes;          // ids of the type table, in their own type
    QString CheckedServiceClasses;      // letters
    std::vector<qint64> CheckedCompanies;
    bool ActiveOnly = false;
    // Every one must hold (conditions of kinds that take no part are left out).
    std::vector<TEntityParamCondition> ParamConditions;
    // What the connected schema and the session offer.
    bool HasParametersTmp = true;
    bool CompanyFeature = false;        // feature switch COMPANY_INFO_ID
    qint64 UserCompanyId = 0;           // the user's company, 0: not bound
    std::function<bool(TSelectClientEntity)> ClassifierViewExists; // unset: every kind with a table
    TDateTime WorkDate = 0;             // the session's work date (0: the session's)
    QString MainGroupNotDefined = QStringLiteral("( Основная группа не определена )");

    void SetTarget(TSelectClientEntity ATarget);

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

    bool GroupFilterUsed() const;
    bool ClassifierFilterUsed() const;

private:
    QString StartLiteral(TbuDBConnection *Conn) const;
    QString EndLiteral(TbuDBConnection *Conn) const;
    QString NameFilterCondition(TbuDBConnection *Conn, const TSelectClientEntityInfo &K, const QString &Expr,
                                const QString &Second) const;
    bool ClassifierView(TSelectClientEntity E) const;
};
