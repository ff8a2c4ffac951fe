/*
 * Default behaviour shared by the cursors: uniform errors, a name lookup that raises instead of
 * returning -1, and a text fallback for bulk reading.
 */
#include "base/db_records.h"

#include <QIODevice>

void TbuDBRecords::RaiseFieldNotFound(const QString &FieldName) const
{
    throw Exception(QStringLiteral("Field '%1' not found").arg(FieldName));
}

void TbuDBRecords::RaiseInvalidColumn(int Column) const
{
    throw Exception(QStringLiteral("Invalid column index (%1)").arg(Column));
}

void TbuDBRecords::RaiseInvalidRow(int Row) const
{
    throw Exception(QStringLiteral("Invalid row index (%1)").arg(Row));
}

void TbuDBRecords::RaiseInvalidConversion(int Column) const
{
    throw Exception(QStringLiteral("Invalid data type conversion for column %1").arg(Column));
}

int TbuDBRecords::GetFieldIndexEx(const QString &FieldName) const
{
    const int i = GetFieldIndex(FieldName);
    if (i < 0)
        RaiseFieldNotFound(FieldName);
    return i;
}

bool TbuDBRecords::GetRawText(int Column, std::string_view &AText) const
{
    if (IsNull(Column))
        return false;
    // The view needs bytes that outlive this call, so they are kept in a member; AText is left
    // unchanged for a null.
    FRawBuffer = GetAsString(Column).toUtf8();
    AText = std::string_view(FRawBuffer.constData(), size_t(FRawBuffer.size()));
    return true;
}
