#pragma once
// Custom parameters: the value types with their letters and validity rules, the walk over the
// definitions of one entity kind (entity kinds -> category-type links -> category types ->
// categories -> parameter types) and the list of an entity kind's parameters offered as extra
// grid columns. The definitions are read through the data module's container database.

#include "containers/container_types.h"

#include <QString>

#include <functional>
#include <memory>

class TbuDatabase;
class TbuDataContainer;

// The data module's container database (nil without one).
TbuDatabase *ParamsDatabase();
// A container database of its own for the parameters and classifiers (nil: the data module's),
// for hosts that have no data module.
void SetParamsDatabase(TbuDatabase *ADatabase);
// The named container of that database; raises the engine's not-found error.
TbuDataContainer *ParamsContainer(const QString &AName);
// Loads a reference container when it was never loaded or is marked for reload.
void EnsureLoaded(TbuDataContainer *AContainer);

// The type number of a value-type letter; 0 for any other character.
int ParamValueTypeOf(QChar ALetter);
// The number for an editor row: its value_type, promoted to 15 (e-mail) for a text parameter
// whose code is one of the e-mail codes.
int ParamValueType(TbuRecord ARow);
int ParamValueType(QChar ALetter, const QString &AParamCode);
bool IsEmailParamCode(const QString &AParamCode);
// Validity of a value text for the row's value type (an empty text is always valid).
bool IsValidParamValue(const QString &AValue, TbuRecord ARow);
bool IsValidParamValue(const QString &AValue, int AType);

class TCustomParamsIterator
{
public:
    TCustomParamsIterator() = delete;
    // Kind 0 entity-kind row, 1 category-type link, 2 category type, 3 category, 4 parameter type.
    using TCallBack = std::function<void(int AKind, TbuRecord ARecord, bool &IterateChilds)>;

    static void IterateCustomParamsEntities(const TCallBack &CallBack, bool IterateChilds);
    static void IterateCustomParamsEntities(const QString &EntityName, const TCallBack &CallBack, bool IterateChilds);
    static void ItarateCatagoryTypeTables(const TCallBack &CallBack, bool IterateChilds);
    static void ItarateCatagoryTypeTables(const QString &TableName, const TCallBack &CallBack, bool IterateChilds);
    static void ItarateCategoryTypes(const TCallBack &CallBack, bool IterateChilds);
    static void ItarateCategoryTypes(QChar CategoryType, const TCallBack &CallBack, bool IterateChilds);
    static void ItarateParameterCategories(QChar CategoryType, const TCallBack &CallBack, bool IterateChilds);
    static void ItarateParameterTypes(qint64 CategoryId, const TCallBack &CallBack);

private:
    static void VisitEntityRows(const QString *EntityName, const TCallBack &CallBack, bool IterateChilds);
    static void VisitTypeTables(const QString *TableName, const TCallBack &CallBack, bool IterateChilds);
    static void VisitCategoryTypes(const QChar *CategoryType, const TCallBack &CallBack, bool IterateChilds);
};

class TCustomParamsHelper
{
public:
    TCustomParamsHelper() = delete;
    // Creates the choices container (a clone of _custom_params_expanded, owned by the caller) on
    // the first call and rebuilds it whenever it is marked for refresh.
    static void ValidateChoices(TbuDataContainer *EntityContainer, std::unique_ptr<TbuDataContainer> &ChoicesContainer);
    static void PrepareChoices(TbuDataContainer *EntityContainer, TbuDataContainer *ChoicesContainer);
    // The SQL of an extra column: the value of the parameter ACode (an SQL literal or bind) of
    // the entity AKey (an SQL expression), as the kind's function AFunc shows it. For the kinds
    // whose values sit in one indexed table the select reads that table itself, which costs a
    // fraction of a routine call per cell; for the others it calls AFunc.
    static QString ValueExpression(const QString &AFunc, const QString &AKey, const QString &ACode);
    // The same values of several parameters of one entity from the kind's table of shown values
    // (one row per entity): a join for the list's select after its table, whose column
    // AAlias.v<i> shows ACodes[i] (SQL literals or binds) as ValueExpression does. Empty for a
    // kind without such a table.
    static QString ValuesJoin(const QString &AFunc, const QString &AKey, const QStringList &ACodes,
                              const QString &AAlias);
};
