#pragma once
// The entity selector's model: the seven kinds of client entities in hierarchy order and the
// state of the selector's filters. The statements that turn the filters into database work read
// the client card's tables, so the client card's module makes them and installs them here
// (SetEntitySelectorStatements) when the program starts; a program without it has no search.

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

// What the selector shows of a kind; the statements over its table are the client card's.
struct TSelectClientEntityInfo
{
    const char *Name;          // the enumerator's name, the key of its localisable caption
    const char *Caption;       // "Клиенты"
    const char *Genitive;      // "клиентов"
    char Letter;               // in client_entity.entity and params_tmp.code
    int Parent;                // kind of the parent, -1 for none
    const char *TypeIdField;   // the field of the kind's type, in the rows found and the type list; empty: none
    char ParamCategory;        // the category letter of its additional parameters, 0: none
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

    // The search: stage the filters, fill client_entity_tmp, and return the display statement.
    // Raises an error when the program has no statements installed.
    QString PrepareSearch(TbuDBConnection *Conn) const;
    // The checked entities with their ancestors: stage CheckedIDs, fill client_entity_tmp and
    // return the display statement (empty when nothing is checked).
    QString PrepareChecked(TbuDBConnection *Conn) const;

    bool GroupFilterUsed() const;
    bool ClassifierFilterUsed() const;
};

// The statements of the selector, as the client card's module installs them: each stages what it
// needs on the connection and returns the display statement.
struct TEntitySelectorStatements
{
    std::function<QString(const TEntitySelectorQuery &Q, TbuDBConnection *Conn)> PrepareSearch;
    std::function<QString(const TEntitySelectorQuery &Q, TbuDBConnection *Conn)> PrepareChecked;
};
// Empty functions remove them.
void SetEntitySelectorStatements(TEntitySelectorStatements AStatements);
// Whether the program has the selector's statements; without them the selector offers no search.
bool EntitySelectorAvailable();
// The message of a selector without its statements.
QString EntitySelectorUnavailableText();
