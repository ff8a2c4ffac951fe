#pragma once
// The loading of a container through SQL, behind TbuDataContainer's members of the same names
// (container_sql.cpp): each front calls the function here with the container itself. The
// container keeps its state; this class holds none, and it calls the container's virtual members
// through the container, so that a subclass's overrides still take part.

#include "containers/data_container.h"

class TbuContainerLoader
{
public:
    static QString SQLName(const TbuDataContainer &C);
    static void Invalidate(TbuDataContainer &C, TbuContainerInvlEvnt E, qint64 OldCounter, qint64 NewCounter);
    static void Validate(TbuDataContainer &C);
    static int SQLFieldsList(TbuDataContainer &C, TbuFieldOptions IncludeOptions, TbuFieldOptions ExcludeOptions,
                             TInternalFieldList &List);
    static QString SQLGetSelectFields(TbuDataContainer &C, int AIndent, bool AJoined = false);
    static QString SQLGetSelectQuery(TbuDataContainer &C, const QString &ID, bool MakeAutoSelect, bool Smart);
    static QString SQLApplyMacros(TbuDataContainer &C, const QString &Query, const QString &Where, TSQLQueryOptions,
                                  const QString &NTWhere);
    static QString SQLApplyParams(TbuDataContainer &C, const QString &Query, const QStringList &Params,
                                  const QVariantList &Values);
    static QString SQLApplyParams(TbuDataContainer &C, const QString &Query, const QString &ParamList,
                                  const QString &ValueList, QChar Delimiter, bool chkQuoters, QChar Quoter);
    static void SQLAutoSelectRecords(TbuDataContainer &C, const QString &Where, TSQLQueryOptions Options,
                                     const QString &BindVariableValues, const QString &QueryID);
    static void SQLSelectRecords(TbuDataContainer &C, const QString &Query, TSQLQueryOptions Options,
                                 const QString &BindVariableValues);
    static void SQLSelectRecordsA(TbuDataContainer &C, const QString &QueryId, const QString &ParamList,
                                  const QString &ValueList, TSQLQueryOptions Options, const QString &BindVariableValues,
                                  QChar Delimiter);
    static void SQLFillContainer(TbuDataContainer &C, TbuDBRecords *DBRecords, TSQLQueryOptions Options);
    static void SQLCreateFields(TbuDataContainer &C, TbuDBRecords *DBRecords);
    static bool SQLCheckUp(TbuDataContainer &C, bool CheckLookup, bool ForceRefresh, const QString &Where,
                           TSQLQueryOptions Options, const QString &BindVariableValues, const QString &QueryID);
    static bool SQLCheckUpLookup(TbuDataContainer &C);
    static bool SQLCheckUpByFK(TbuDataContainer &C, TbuField *FKField, const QVariant &Value, const QString &QueryID);
    static bool SQLCheckUpByFK(TbuDataContainer &C, const QList<TbuField *> &AFKFields, const QVariantList &AValues,
                               const QString &QueryID);
    static void SQLAutoReselectRecords(TbuDataContainer &C, const QString &AFieldNames, TbuValues AValues,
                                       const QString &AndWhere);
    static void SQLAutoReselectRecords(TbuDataContainer &C, TbuField *AField, const QVariant &AValue,
                                       const QString &AndWhere);
    static bool SQLFindRecord(TbuDataContainer &C, const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec,
                              const QString &AndWhere, bool ForceSelect);
    static bool SQLFindRecord(TbuDataContainer &C, TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec,
                              const QString &AndWhere, bool ForceSelect);
    static bool SQLFindRecord(TbuDataContainer &C, const QVariant &PkValue, TbuRecord &FoundRec, bool ForceSelect);
    static void SQLAutoCheckDeletedRecords(TbuDataContainer &C, const QString &, TSQLQueryOptions Options,
                                           const QString &);
    static QStringList SQLReadDeletedKeys(TbuDataContainer &C, TSQLQueryOptions Options);
    static void SQLRemoveDeletedKeys(TbuDataContainer &C, const QStringList &AKeys);
    static void SQLAutoCheckInsOrModRecords(TbuDataContainer &C, const QString &Where, TSQLQueryOptions Options,
                                            const QString &BindVariableValues);
};
