#pragma once
// The cursor of the Oracle connection's selects: batches of rows of the layer's cursor, read
// through column buffers. A cursor whose first batch was slow fetches its later batches on the
// progress manager's worker thread, so that the user can break them; a break reaches the caller
// as EProgressCanceled and the cut result never reports itself complete.

#include "base/db_records.h"
#include "base/ora_fields.h"
#include "base/progress_manager.h"
#include "oci/oci_service.h"

#include <memory>

class TbvxOraConnection;
class TbvxOraFetch;
class TbuBindVariables;

class TbvxOraRecords : public TbuDBRecords
{
public:
    explicit TbvxOraRecords(TbvxOraConnection *AConnection);
    ~TbvxOraRecords() override;

    TbvxOraConnection *Connection() const { return FConnection; }
    TOciCursor *Statement() const { return FStatement.get(); }
    TbvxOraFieldList *Fields() const { return FFields.get(); }
    // Index of the current row inside the batch.
    int CurrentRow() const { return int(FCurrentRow); }
    bool FetchInThread() const { return FDoFetchInThread; }
    quint32 RowsFetched() const { return FRowsFetched; }

    // The steps of the select action.
    void Prepare(const QString &AQuery);
    void BindParams(TbuBindVariables *ABindVariables);
    void Describe();
    void Execute();

    bool Eof() const override { return FEof; }
    void Next() override;
    int FieldCount() const override { return FFields->Count(); }
    int RowCount() const override;
    bool IsAllRows() const override;
    int GetFieldIndex(const QString &FieldName) const override;
    QString GetFieldName(int Column) const override;
    TbuDBFieldType GetFieldType(int Column) const override;
    int GetFieldSize(int Column) const override;
    bool IsNull(int Column) const override;
    bool IsNullable(int Column) const override;
    QString GetAsString(int Column) const override;
    QString GetAsWString(int Column) const override;
    qint64 GetAsInteger(int Column) const override;
    double GetAsFloat(int Column) const override;
    QChar GetAsChar(int Column) const override;
    TDateTime GetAsDateTime(int Column) const override;
    QVariant GetAsVariant(int Column) const override;
    std::unique_ptr<QIODevice> GetAsStream(int Column) const override { return nullptr; }
    // The exact amount of a numeric column.
    Currency GetAsCurrency(int Column) const override;
    // Straight from the layer's batch (text columns, or any column cast to text in the select).
    bool GetRawText(int Column, std::string_view &AText) const override;

    using TbuDBRecords::GetAsChar;
    using TbuDBRecords::GetAsDateTime;
    using TbuDBRecords::GetAsFloat;
    using TbuDBRecords::GetAsInteger;
    using TbuDBRecords::GetAsStream;
    using TbuDBRecords::GetAsString;
    using TbuDBRecords::GetAsVariant;
    using TbuDBRecords::GetAsWString;

private:
    TbvxOraField *Field(int Column) const;
    int FetchBatch();

    TbvxOraConnection *FConnection;
    std::unique_ptr<TOciCursor> FStatement;
    std::unique_ptr<TbvxOraFieldList> FParams;
    std::unique_ptr<TbvxOraFieldList> FFields;
    quint32 FFetchCount = 0;
    quint32 FCurrentRow = 0;
    quint32 FRowsProcessed = 0;
    quint32 FRowsFetched = 0;
    bool FEof = true;
    bool FCut = false;
    bool FDoFetchInThread = false;
    std::unique_ptr<TbvxOraFetch> FFetchInThreadAction;
    TPrgsItem FPrgsrItem;
    bool FItemStarted = false;
    QString FQuery;
};
