#pragma once
// Insert, update, delete and select statements generated from a container's fields, in
// PostgreSQL form: values go as positional bind variables :1, :2, ...; keys come back through
// RETURNING into out variables; sequences are read with nextval().

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "containers/data_container.h"

struct TSQLOperationContext
{
    int InsertedCnt = 0;
    int UpdatedCnt = 0;
    int DeletedCnt = 0;
    bool IsK4View = false;
    TbuRecord ViewRecord = nullptr;
    TbuDBQueryOptions QueryOptions;
};

TbuDBQueryOptions SQLOptionsToDBOptions(TSQLQueryOptions AOptions);

// Keys and sequences of described views (the view data dictionary); ahead of the field metadata.
class TbvxOraField;
class Tk4SQLExecutor
{
public:
    Tk4SQLExecutor() = delete;
    static bool FindSequenceField(TbuDataContainer *AContainer, TbuField *&AField);
    static bool GetSequenceFuncName(TbuField *AField, QString &AFuncName);
    static bool CheckSequence(TbuField *AField, TbuRecord ARecord);
};

using TbuFieldPtrList = QList<TbuField *>;

class TbvxSQLHelper
{
public:
    TbvxSQLHelper() = delete;

    static bool IsSequenceField(TbuField *AField);
    static TbuField *FindSequenceField(TbuDataContainer *AContainer);
    // The SQL expression that numbers a new row.
    static QString GetSequenceFuncName(TbuField *AField);
    static void CheckSequence(TbuField *AField, TbuRecord ARecord);
    static void GetNextSequenceValues(TbuField *AField, QList<qint64> &Buffer);

    static TbuFieldPtrList GetSelectFields(TbuDataContainer *AContainer);
    static TbuFieldPtrList GetKeyFieldsForReturn(TbuDataContainer *AContainer);
    static TbuFieldPtrList GetKeyFields(TbuDataContainer *AContainer, TSQLQueryOptions AOptions);

    static void PrepareInsertValues(TbuDataContainer *AContainer, TSQLQueryOptions AOptions, TbuRecord ARecord,
                                    TbuBindVariables *ABindVariables, TbuFieldPtrList &FieldsToInsert, int &BindPos);
    // The same with the container's insertable fields given (SQLInsertableFields), for many records.
    static void PrepareInsertValues(const TbuFieldPtrList &AInsertable, TbuRecord ARecord,
                                    TbuBindVariables *ABindVariables, TbuFieldPtrList &FieldsToInsert, int &BindPos);
    static TbuFieldPtrList SQLInsertableFields(TbuDataContainer *AContainer);
    // The fields of AInsertable that CheckSequence may number, found once for many records.
    static TbuFieldPtrList SequencedFields(TbuDataContainer *AContainer, const TbuFieldPtrList &AInsertable);
    // PrepareInsertValues asking only ASequenced (SequencedFields) for a sequence value.
    static void PrepareInsertValues(const TbuFieldPtrList &AInsertable, const TbuFieldPtrList &ASequenced,
                                    TbuRecord ARecord, TbuBindVariables *ABindVariables,
                                    TbuFieldPtrList &FieldsToInsert, int &BindPos);
    static void PrepareUpdateValues(TbuDataContainer *AContainer, TSQLQueryOptions AOptions, TbuRecord ANewRecord,
                                    TbuRecord AOldRecord, TbuBindVariables *ABindVariables,
                                    TbuFieldPtrList &FieldsToSet, int &BindPos);
    static void PrepareKeyValues(TbuDataContainer *AContainer, TSQLQueryOptions AOptions, TbuRecord ARecord,
                                 TbuBindVariables *ABindVariables, TbuFieldPtrList &KeyFields,
                                 TbuFieldPtrList &KeyFieldsWithNulls, int &BindPos);

    static QString SQLFieldsBindsFmt(const QString &AFmt, const TbuFieldPtrList &AFields, int AOffset);
    static QString SQLFieldsBindsDelimFmt(const QString &AFmt, const QString &ADelim, const TbuFieldPtrList &AFields,
                                          const TbuFieldPtrList &AFieldsWithNulls, int AOffset, bool OneRecordMode,
                                          bool UseTableAliasForFields);
    static QString SQLFieldsBindsForInsertValues(const TbuFieldPtrList &AFields);
    // " returning A, B into :n+1, :n+2": the connection runs it as RETURNING and fills the out variables.
    static QString SQLFieldsBindsForReturningInto(const TbuFieldPtrList &AFields, int AOffset);
    static QString SQLFieldsBindsForSet(const TbuFieldPtrList &AFields);
    static QString SQLFieldsBindsForWhere(const TbuFieldPtrList &AFields, const TbuFieldPtrList &AFieldsWithNulls,
                                          int AOffset, bool OneRecordMode, bool UseTableAliasForFields = false);

    // Guarded updates: the row is written only while the columns it changes still hold the values
    // that were loaded, so that a row another session changed meanwhile matches nothing.
    // The guarded columns of FieldsToSet: not the keys (the where clause has them), not large
    // objects (their loaded value may be a stand-in), not times of day (no second-rounding here).
    static TbuFieldPtrList GetGuardFields(const TbuFieldPtrList &FieldsToSet, const TbuFieldPtrList &KeyFields);
    // Binds the loaded values of the guarded columns from AOldRecord, numbered on from BindPos.
    static void PrepareGuardValues(const TbuFieldPtrList &AGuardFields, TbuRecord AOldRecord,
                                   TbuBindVariables *ABindVariables, int &BindPos);
    // " and "-joined tests, null-safe, each column against :AOffset+1, :AOffset+2, ...; date-times
    // travel to the second, so the column is compared rounded alike.
    static QString SQLFieldsBindsForGuard(const TbuFieldPtrList &AGuardFields, int AOffset);

    // A plain select of one row by its key; the key placeholders start at :1.
    static QString GenerateSelectIntoPLS(TbuDataContainer *AContainer, const TbuFieldPtrList &FieldsToSelect,
                                         const TbuFieldPtrList &KeyFields, const TbuFieldPtrList &KeyFieldsWithNulls,
                                         bool OneRecordMode);
    static QString GenerateInsertQuery(TbuDataContainer *AContainer, const TbuFieldPtrList &FieldsToInsert,
                                       const TbuFieldPtrList &FieldsToReturn);
    static QString GenerateUpdateQuery(TbuDataContainer *AContainer, const TbuFieldPtrList &FieldsToUpdate,
                                       const TbuFieldPtrList &KeyFields, const TbuFieldPtrList &KeyFieldsWithNulls,
                                       const TbuFieldPtrList &FieldsToReturn, bool OneRecordMode);
    // The container's own delete procedure ("pls:delete") as a CALL when the routine exists.
    static QString GenerateDeleteQuery(TbuDataContainer *AContainer, const TbuFieldPtrList &KeyFields,
                                       const TbuFieldPtrList &KeyFieldsWithNulls,
                                       const TbuFieldPtrList &FieldsToReturn, bool OneRecordMode);
    // True when GenerateDeleteQuery gives the container's own procedure call.
    static bool HasDeleteProcedure(TbuDataContainer *AContainer, QString *ACallText = nullptr);
    static QString GenerateInsertIntoSelectFrom(TbuDataContainer *AContainer, const TbuFieldPtrList &KeyFields,
                                                const TbuFieldPtrList &FieldsToCopy);

    static void BeforeDMLOperation(TbuDataContainer *AContainer, TSQLQueryOptions &AOptions,
                                   TSQLOperationContext &AContext);
    static void BeforeDMLOperation(TbuDataContainer *AContainer, bool &AAutoCommit, TSQLOperationContext &AContext);
    static void AfterDMLOperation(TbuDataContainer *AContainer, TSQLOperationContext &AContext);

private:
    static void PrepareInsertValuesOf(const TbuFieldPtrList &AInsertable, const TbuFieldPtrList *ASequenced,
                                      TbuRecord ARecord, TbuBindVariables *ABindVariables,
                                      TbuFieldPtrList &FieldsToInsert, int &BindPos);
};

// One value of the cursor's current row into the cell: a currency field gets a numeric column's
// exact decimal and a BLOB field a binary column's bytes; a binary column for any other field
// raises saying why, and a column of another type goes through its variant.
void CopyDBRecordsValueToField(TbuDBRecords *ADBRecords, int AColumn, TbuField *AField, TbuRecord ARecord);
// The same with the column's type known already (GetFieldType), as a load of many rows has it.
void CopyDBRecordsValueToField(TbuDBRecords *ADBRecords, int AColumn, TbuField *AField, TbuRecord ARecord,
                               TbuDBFieldType AColumnType);
// One row of a fetched or array-bound Oracle column to a record's cell and back, by the field's
// data type; object and large-object fields are not copied.
void CopyOraFieldToField(TbvxOraField *AOraField, int ARow, TbuField *AField, TbuRecord ARecord);
void CopyFieldToOraField(TbuField *AField, TbuRecord ARecord, TbvxOraField *AOraField, int ARow);
