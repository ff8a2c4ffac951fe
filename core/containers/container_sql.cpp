// Loading an SQL container: select templates and their macros, the fill from a cursor (replace,
// append, merge by key), load on demand and the incremental refresh through NT_TC. The members
// here are fronts over TbuContainerLoader (container_loader.h).

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/ora_words.h"
#include "base/str_tokens.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/container_loader.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/sql_helper.h"

#include <QRegularExpression>

#include <set>

// Each front hands the container over as the first argument and passes the result back unchanged.
// Loading behaviour is therefore changed in the loader, and a new parameter has to be added in
// both places.
QString TbuDataContainer::SQLName() const
{
    return TbuContainerLoader::SQLName(*this);
}

// This overload carries an event and two counter values to the loader. The Invalidate without
// arguments is a separate path: it only raises csuNeedRefresh on an SQL container and does not
// come through here.
void TbuDataContainer::Invalidate(TbuContainerInvlEvnt E, qint64 OldCounter, qint64 NewCounter)
{
    TbuContainerLoader::Invalidate(*this, E, OldCounter, NewCounter);
}

void TbuDataContainer::Validate()
{
    TbuContainerLoader::Validate(*this);
}

// List belongs to the caller and has a fixed capacity: it holds up to 192 fields, and adding one
// more throws EInternalFieldList instead of growing the list.
int TbuDataContainer::SQLFieldsList(TbuFieldOptions IncludeOptions, TbuFieldOptions ExcludeOptions,
                                    TInternalFieldList &List)
{
    return TbuContainerLoader::SQLFieldsList(*this, IncludeOptions, ExcludeOptions, List);
}

QString TbuDataContainer::SQLGetSelectFields(int AIndent)
{
    return TbuContainerLoader::SQLGetSelectFields(*this, AIndent);
}

QString TbuDataContainer::SQLGetSelectQuery(const QString &ID, bool MakeAutoSelect, bool Smart)
{
    return TbuContainerLoader::SQLGetSelectQuery(*this, ID, MakeAutoSelect, Smart);
}

// Only stores the join text and its column map. Nothing is selected here, so records already
// loaded stay as they are until the next load.
void TbuDataContainer::SetSQLSelectJoins(const QString &AJoins, const QHash<QString, QString> &AColumns)
{
    FSQLSelectJoins = AJoins;
    // An empty join text drops the columns as well, so no column is left that refers to a join
    // which is not there. A call with empty text and two columns leaves both members empty.
    FSQLSelectJoinColumns = AJoins.isEmpty() ? QHash<QString, QString>() : AColumns;
}

QString TbuDataContainer::SQLApplyMacros(const QString &Query, const QString &Where, TSQLQueryOptions Options,
                                         const QString &NTWhere)
{
    return TbuContainerLoader::SQLApplyMacros(*this, Query, Where, Options, NTWhere);
}

// Names and values come as lists, so a value may contain any character. The overload below takes
// both as delimited text and therefore also needs the delimiter and, when quotes are to be
// checked, the quote character.
QString TbuDataContainer::SQLApplyParams(const QString &Query, const QStringList &Params, const QVariantList &Values)
{
    return TbuContainerLoader::SQLApplyParams(*this, Query, Params, Values);
}

QString TbuDataContainer::SQLApplyParams(const QString &Query, const QString &ParamList, const QString &ValueList,
                                         QChar Delimiter, bool chkQuoters, QChar Quoter)
{
    return TbuContainerLoader::SQLApplyParams(*this, Query, ParamList, ValueList, Delimiter, chkQuoters, Quoter);
}

// There are three ways to start a select: this one is given a condition and a query id, the next
// the complete query text, and the third a query id with its parameters as delimited text.
void TbuDataContainer::SQLAutoSelectRecords(const QString &Where, TSQLQueryOptions Options,
                                            const QString &BindVariableValues, const QString &QueryID)
{
    TbuContainerLoader::SQLAutoSelectRecords(*this, Where, Options, BindVariableValues, QueryID);
}

void TbuDataContainer::SQLSelectRecords(const QString &Query, TSQLQueryOptions Options,
                                        const QString &BindVariableValues)
{
    TbuContainerLoader::SQLSelectRecords(*this, Query, Options, BindVariableValues);
}

void TbuDataContainer::SQLSelectRecordsA(const QString &QueryId, const QString &ParamList, const QString &ValueList,
                                         TSQLQueryOptions Options, const QString &BindVariableValues, QChar Delimiter)
{
    TbuContainerLoader::SQLSelectRecordsA(*this, QueryId, ParamList, ValueList, Options, BindVariableValues, Delimiter);
}

// The work from here on is done on an already given set of database records, so the select calls
// and a caller with a result of its own can both use it.
void TbuDataContainer::SQLFillContainer(TbuDBRecords *DBRecords, TSQLQueryOptions Options)
{
    TbuContainerLoader::SQLFillContainer(*this, DBRecords, Options);
}

void TbuDataContainer::SQLCreateFields(TbuDBRecords *DBRecords)
{
    TbuContainerLoader::SQLCreateFields(*this, DBRecords);
}

bool TbuDataContainer::SQLCheckUp(bool CheckLookup, bool ForceRefresh, const QString &Where, TSQLQueryOptions Options,
                                  const QString &BindVariableValues, const QString &QueryID)
{
    return TbuContainerLoader::SQLCheckUp(*this, CheckLookup, ForceRefresh, Where, Options, BindVariableValues,
                                          QueryID);
}

bool TbuDataContainer::SQLCheckUpLookup()
{
    return TbuContainerLoader::SQLCheckUpLookup(*this);
}

// Meant for a foreign key of one field. A key of several fields goes through the overload below,
// which takes the fields and their values as two lists.
bool TbuDataContainer::SQLCheckUpByFK(TbuField *FKField, const QVariant &Value, const QString &QueryID)
{
    return TbuContainerLoader::SQLCheckUpByFK(*this, FKField, Value, QueryID);
}

bool TbuDataContainer::SQLCheckUpByFK(const QList<TbuField *> &AFKFields, const QVariantList &AValues,
                                      const QString &QueryID)
{
    return TbuContainerLoader::SQLCheckUpByFK(*this, AFKFields, AValues, QueryID);
}

void TbuDataContainer::SQLAutoReselectRecords(const QString &AFieldNames, TbuValues AValues, const QString &AndWhere)
{
    TbuContainerLoader::SQLAutoReselectRecords(*this, AFieldNames, AValues, AndWhere);
}

void TbuDataContainer::SQLAutoReselectRecords(TbuField *AField, const QVariant &AValue, const QString &AndWhere)
{
    TbuContainerLoader::SQLAutoReselectRecords(*this, AField, AValue, AndWhere);
}

// FoundRec is a bare record pointer that says nothing about ownership. It must not be used once
// that record has been deleted or its container cleared, since the block goes back to the pool.
bool TbuDataContainer::SQLFindRecord(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec,
                                     const QString &AndWhere, bool ForceSelect)
{
    return TbuContainerLoader::SQLFindRecord(*this, AFieldNames, AValues, FoundRec, AndWhere, ForceSelect);
}

bool TbuDataContainer::SQLFindRecord(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec,
                                     const QString &AndWhere, bool ForceSelect)
{
    return TbuContainerLoader::SQLFindRecord(*this, AField, AValue, FoundRec, AndWhere, ForceSelect);
}

// Takes the primary key value alone, with no field names and no added condition. Use one of the
// overloads above when the search has to be narrowed further.
bool TbuDataContainer::SQLFindRecord(const QVariant &PkValue, TbuRecord &FoundRec, bool ForceSelect)
{
    return TbuContainerLoader::SQLFindRecord(*this, PkValue, FoundRec, ForceSelect);
}

void TbuDataContainer::SQLAutoCheckDeletedRecords(const QString &Where, TSQLQueryOptions Options,
                                                  const QString &BindVariableValues)
{
    TbuContainerLoader::SQLAutoCheckDeletedRecords(*this, Where, Options, BindVariableValues);
}

// Reading the deleted keys is split from acting on them: the list returned here has the form that
// SQLRemoveDeletedKeys takes, so the two steps can run apart from each other.
QStringList TbuDataContainer::SQLReadDeletedKeys(TSQLQueryOptions Options)
{
    return TbuContainerLoader::SQLReadDeletedKeys(*this, Options);
}

// Works from key texts alone and is given no condition or query options, so the choice of which
// deletions count has to be made when the keys are read.
void TbuDataContainer::SQLRemoveDeletedKeys(const QStringList &AKeys)
{
    TbuContainerLoader::SQLRemoveDeletedKeys(*this, AKeys);
}

// Covers the inserted and modified records only. Deleted ones have their own call above, so
// bringing a container fully up to date incrementally takes both.
void TbuDataContainer::SQLAutoCheckInsOrModRecords(const QString &Where, TSQLQueryOptions Options,
                                                   const QString &BindVariableValues)
{
    TbuContainerLoader::SQLAutoCheckInsOrModRecords(*this, Where, Options, BindVariableValues);
}
