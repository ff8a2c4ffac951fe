#pragma once
// The columns of a bulk read taken as raw text: a value is made into a QString once while it
// repeats row after row, and the repeats share it, so that later comparisons and the file writers
// see the same string. Every column read this way is text in the select (cast there).

#include "base/db_records.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class TRawColumns
{
public:
    TRawColumns(const TbuDBRecords &ARecords, int AColumns) : FR(ARecords), FLast(size_t(AColumns)) {}

    // As IsNull: null or an empty text.
    bool Null(int A) const
    {
        std::string_view v;
        return !FR.GetRawText(A, v) || v.empty();
    }
    QString Str(int A) { return Str(A, Raw(A)); }
    // The same of a raw value read already from column A (so that it is not read twice).
    QString Str(int A, std::string_view v)
    {
        if (v.empty())
            return QString();
        TLast &l = FLast[size_t(A)];
        if (!l.Set || l.Bytes != v) {
            l.Bytes.assign(v);
            l.Text = QString::fromUtf8(v.data(), qsizetype(v.size()));
            l.Set = true;
        }
        return l.Text;
    }
    qint64 Int(int A) const
    {
        std::string_view v;
        if (!FR.GetRawText(A, v))
            return 0;
        bool ok = false;
        const qint64 n = QByteArray::fromRawData(v.data(), qsizetype(v.size())).toLongLong(&ok);
        return ok ? n : 0;
    }
    // The raw text itself (empty for null), valid until the next row.
    std::string_view Raw(int A) const
    {
        std::string_view v;
        return FR.GetRawText(A, v) ? v : std::string_view();
    }

private:
    struct TLast
    {
        std::string Bytes;
        QString Text;
        bool Set = false;
    };
    const TbuDBRecords &FR;
    std::vector<TLast> FLast;
};
