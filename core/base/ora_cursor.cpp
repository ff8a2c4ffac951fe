#include "base/ora_cursor.h"

#include "base/ora_connection.h"
#include "oci/oci_sql.h"

#include <QElapsedTimer>

namespace {
// A first batch this slow moves the later ones onto the worker thread.
constexpr qint64 kSlowFetchMs = 400;
}

TbvxOraRecords::TbvxOraRecords(TbvxOraConnection *AConnection)
    : FConnection(AConnection), FFields(std::make_unique<TbvxOraFieldList>())
{
    FFetchCount = quint32(qBound(1, AConnection->FetchCount(), 32767));
}

TbvxOraRecords::~TbvxOraRecords()
{
    if (FItemStarted)
        PrgsMngr().Stop(&FPrgsrItem);
    FFetchInThreadAction.reset();
    FFields.reset();
    FParams.reset();
    try {
        FStatement.reset();
    } catch (...) {
    }
}

void TbvxOraRecords::Prepare(const QString &AQuery)
{
    PrgsMngr().Check(true);
    if (!FConnection->Service()->IsSelect(AQuery))
        throw EbvxOraError(QStringLiteral("[BVX] Select: wrong query type\n") + AQuery);
    FQuery = AQuery;
}

void TbvxOraRecords::BindParams(TbuBindVariables *ABindVariables)
{
    FParams = FConnection->CreateParamsByBindValues(ABindVariables);
}

void TbvxOraRecords::Describe()
{
    // The layer describes the select list with its first batch (Execute).
    PrgsMngr().Check(true);
}

void TbvxOraRecords::Execute()
{
    QElapsedTimer timer;
    timer.start();
    FRowsProcessed = 0;
    FRowsFetched = 0;
    PrgsMngr().Check(true);
    TOciParams p;
    if (FParams)
        FParams->ToParams(p);
    FStatement = FConnection->Service()->Select(FQuery, &p, int(FFetchCount));
    // Every column gets a buffer: a type without its own reading arrives as text.
    FFields->Clear();
    for (int i = 0; i < FStatement->FieldCount(); ++i) {
        auto f = std::make_unique<TbvxOraField>(FConnection, FStatement.get());
        f->DefineBySelectItem(FStatement->Column(i), i);
        FFields->Add(std::move(f));
    }
    const int rows = FStatement->RowCount();
    FRowsFetched += quint32(rows);
    PrgsMngr().SetStatusText(QStringLiteral("Обработано записей: %1").arg(FRowsFetched));
    FEof = rows == 0;
    FCurrentRow = 0;
    FDoFetchInThread = timer.elapsed() >= kSlowFetchMs;
    if (!FStatement->IsAllRows()) {
        FPrgsrItem = TPrgsItem();
        PrgsMngr().Start(&FPrgsrItem, 2000);
        FItemStarted = true;
    }
}

int TbvxOraRecords::FetchBatch()
{
    if (FDoFetchInThread) {
        if (!FFetchInThreadAction)
            FFetchInThreadAction = std::make_unique<TbvxOraFetch>(FConnection, FStatement.get(), int(FFetchCount));
        FFetchInThreadAction->Execute();
        return FFetchInThreadAction->Rows();
    }
    return FConnection->Guarded([&] { return FStatement->Fetch(); });
}

void TbvxOraRecords::Next()
{
    if (FEof)
        return;
    try {
        // A pending break cancels; asking every row would cost more than reading it.
        if ((FRowsProcessed & 63) == 0) {
            PrgsMngr().Check(true);
            FStatement->ReadAhead();
        }
        ++FCurrentRow;
        ++FRowsProcessed;
        if (FCurrentRow >= quint32(FStatement->RowCount())) {
            if (FStatement->IsAllRows()) {
                FEof = true;
            } else {
                TEventInfo info;
                FConnection->NotifyBefore(evFetch, info, FQuery, nullptr, {});
                int rows = 0;
                try {
                    PrgsMngr().SetStatusText(QStringLiteral("Обработано записей: %1").arg(FRowsFetched));
                    rows = FetchBatch();
                } catch (...) {
                    FConnection->NotifyAfter(info);
                    throw;
                }
                info.Rows = rows;
                FConnection->NotifyAfter(info);
                FRowsFetched += quint32(rows);
                PrgsMngr().Check(true);
                FEof = rows == 0;
                if (!FEof)
                    FCurrentRow = 0;
            }
            if (FEof && FRowsFetched > FFetchCount)
                FConnection->NotifyDbgMsg(QStringLiteral("[rows fetched: %1]").arg(FRowsFetched));
        }
    } catch (const EOciError &e) {
        FEof = true;
        FCut = true;
        // A break of an inline fetch is the user's cancel, as on the worker thread.
        if (e.IsCanceled())
            RaiseProgressCanceled();
        throw;
    } catch (...) {
        // A cut list must not pass for a complete one: the caller gets the error (a break as
        // EProgressCanceled) and the cursor stays cut.
        FEof = true;
        FCut = true;
        throw;
    }
}

int TbvxOraRecords::RowCount() const
{
    return FStatement ? FStatement->RowCount() : 0;
}

bool TbvxOraRecords::IsAllRows() const
{
    return FStatement && FStatement->IsAllRows() && !FCut;
}

TbvxOraField *TbvxOraRecords::Field(int Column) const
{
    if (Column < 0 || Column >= FFields->Count())
        RaiseInvalidColumn(Column);
    return FFields->GetField(Column);
}

int TbvxOraRecords::GetFieldIndex(const QString &FieldName) const
{
    return FFields->IndexOf(FieldName);
}

QString TbvxOraRecords::GetFieldName(int Column) const { return Field(Column)->Name(); }
TbuDBFieldType TbvxOraRecords::GetFieldType(int Column) const { return Field(Column)->GetFieldType(); }
int TbvxOraRecords::GetFieldSize(int Column) const { return Field(Column)->Size(); }
bool TbvxOraRecords::IsNull(int Column) const { return Field(Column)->GetIsNull(int(FCurrentRow)); }
bool TbvxOraRecords::IsNullable(int Column) const { return Field(Column)->Nullable(); }
QString TbvxOraRecords::GetAsString(int Column) const { return Field(Column)->GetAsString(int(FCurrentRow)); }
QString TbvxOraRecords::GetAsWString(int Column) const { return Field(Column)->GetAsWideString(int(FCurrentRow)); }
qint64 TbvxOraRecords::GetAsInteger(int Column) const { return Field(Column)->GetAsInt64(int(FCurrentRow)); }
double TbvxOraRecords::GetAsFloat(int Column) const { return Field(Column)->GetAsFloat(int(FCurrentRow)); }
QChar TbvxOraRecords::GetAsChar(int Column) const { return Field(Column)->GetAsChar(int(FCurrentRow)); }
TDateTime TbvxOraRecords::GetAsDateTime(int Column) const { return Field(Column)->GetAsDateTime(int(FCurrentRow)); }
QVariant TbvxOraRecords::GetAsVariant(int Column) const { return Field(Column)->GetAsVariant(int(FCurrentRow)); }
Currency TbvxOraRecords::GetAsCurrency(int Column) const { return Field(Column)->GetAsCurrency(int(FCurrentRow)); }

bool TbvxOraRecords::GetRawText(int Column, std::string_view &AText) const
{
    if (Column < 0 || Column >= FieldCount())
        RaiseInvalidColumn(Column);
    if (FEof || FStatement->RawIsNull(Column, int(FCurrentRow)))
        return false;
    AText = FStatement->RawText(Column, int(FCurrentRow));
    return true;
}
