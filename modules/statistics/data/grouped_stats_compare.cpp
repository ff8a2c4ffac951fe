// Grouped statistics: a comparison of two periods, their rows lined up by the group keys.
#include "statistics/data/grouped_stats_sql.h"

#include "statistics/data/exact_sum.h"

#include <QHash>

#include <charconv>

using namespace GroupedSql;

namespace {

// A unit moved by a fixed number of units: a period holds few distinct units, so each is parsed
// and moved once rather than once per row.
class TUnitShift
{
public:
    TUnitShift(TTimeUnit AUnit, qint64 AUnits) : FUnit(AUnit), FUnits(AUnits) {}
    QVariant operator()(const QVariant &AValue)
    {
        if (FUnits == 0 || !AValue.isValid())
            return AValue;
        const QString text = AValue.toString();
        auto it = FDone.constFind(text);
        if (it == FDone.constEnd())
            it = FDone.insert(text, TGroupedStats::ShiftUnit(FUnit, AValue, FUnits));
        return *it;
    }

private:
    TTimeUnit FUnit;
    qint64 FUnits;
    QHash<QString, QVariant> FDone;
};

QString KeyText(const QVariantList &ARow, const QList<int> &ACols, int AUnitCol, TUnitShift *AShift)
{
    QString k;
    k.reserve(ACols.size() * 12);
    for (int c : ACols) {
        QVariant shifted;
        if (c == AUnitCol && AShift)
            shifted = (*AShift)(ARow[c]);
        const QVariant &v = c == AUnitCol && AShift ? shifted : ARow[c];
        if (v.isValid()) {
            k += u'1';
            // a row's keys are numbers and texts: written without a string made for each
            if (v.typeId() == QMetaType::LongLong) {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
                k += QLatin1String(digits, int(end - digits));
            } else if (v.typeId() == QMetaType::QString) {
                k += *static_cast<const QString *>(v.constData());
            } else {
                k += v.toString();
            }
        } else {
            k += u'0';
        }
        k += u'\x1f';
    }
    return k;
}

QVariant Difference(TStatKind AKind, const QVariant &A, const QVariant &B)
{
    if (AKind == TStatKind::Integer)
        return QVariant(A.toLongLong() - B.toLongLong());
    TExactSum s;
    if (A.isValid())
        s.Add(A.toString());
    if (B.isValid())
        s.Subtract(B.toString());
    return QVariant(s.ToString());
}

} // namespace

qint64 TGroupedStats::UnitsBetween(TTimeUnit AUnit, const QDateTime &AFrom1, const QDateTime &AFrom2)
{
    const QDate d1 = AFrom1.date(), d2 = AFrom2.date();
    switch (AUnit) {
    case tuHour:
        return QDateTime(d1, QTime(AFrom1.time().hour(), 0)).secsTo(QDateTime(d2, QTime(AFrom2.time().hour(), 0))) / 3600;
    case tuDay: return d1.daysTo(d2);
    case tuWeek: return d1.addDays(1 - d1.dayOfWeek()).daysTo(d2.addDays(1 - d2.dayOfWeek())) / 7;
    case tuMonth: return qint64(d2.year() - d1.year()) * 12 + d2.month() - d1.month();
    case tuYear: return d2.year() - d1.year();
    default: return 0;
    }
}

QVariant TGroupedStats::ShiftUnit(TTimeUnit AUnit, const QVariant &AValue, qint64 AUnits)
{
    if (!AValue.isValid() || AUnits == 0)
        return AValue;
    if (AUnit == tuYear)
        return QVariant(AValue.toLongLong() + AUnits);
    const QDateTime t = ParseUnit(AUnit, AValue.toString());
    if (!t.isValid())
        return AValue;
    switch (AUnit) {
    case tuHour: return t.addSecs(AUnits * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case tuDay: return t.addDays(AUnits).toString(QStringLiteral("yyyy-MM-dd"));
    case tuWeek: return t.addDays(AUnits * 7).toString(QStringLiteral("yyyy-MM-dd"));
    case tuMonth: return t.addMonths(int(AUnits)).toString(QStringLiteral("yyyy-MM"));
    default: return AValue;
    }
}

TGroupedResult TGroupedStats::Compare(TGroupedResult AFirst, TGroupedResult ASecond, const QDateTime &AFrom1,
                                      const QDateTime &AFrom2)
{
    // The rows' values are moved into the result, not copied: the two periods are the caller's
    // to give away.
    TStatTable &t1 = AFirst.Table, &t2 = ASecond.Table;
    TGroupedResult out;
    out.KeyColumns = AFirst.KeyColumns;
    out.SumColumns = AFirst.SumColumns;
    out.HiddenColumns = AFirst.HiddenColumns;
    out.Unit = AFirst.Unit;
    out.UnitColumn = AFirst.UnitColumn;
    out.Compared = true;
    out.Table.Unfilled = t1.Unfilled;
    for (auto it = AFirst.Formats.constBegin(); it != AFirst.Formats.constEnd(); ++it) {
        out.Formats.insert(it.key(), it.value());
        out.Formats.insert(it.key() + QStringLiteral("_2"), it.value());
        out.Formats.insert(it.key() + QStringLiteral("_d"), it.value());
    }
    const qint64 shift = UnitsBetween(AFirst.Unit, AFrom1, AFrom2);

    // Column layout: each sum followed by its second-period value and difference, the unit by
    // the second period's own unit. Src: the column of the first (and second) table, Role 0 a
    // plain column, 1 the unit's second value, 2 a sum's second value, 3 a difference.
    struct TOut
    {
        int Src, Role;
        // The same column in the second table, and whether it is a sum: looked up once, not per row.
        int Src2 = -1;
        bool Sum = false;
    };
    QList<TOut> layout;
    static const QString one = QStringLiteral("¹ "), two = QStringLiteral("² "), delta = QStringLiteral("∆ ");
    for (int i = 0; i < t1.Columns.size(); ++i) {
        const TStatColumn &c = t1.Columns[i];
        const bool sum = AFirst.SumColumns.contains(c.Name), unit = c.Name == AFirst.UnitColumn;
        out.Table.Columns << TStatColumn{c.Name, (sum || unit) ? one + c.Caption : c.Caption, c.Kind, c.Hidden, 0, c.Hint};
        const int src2 = t2.ColumnIndex(c.Name);
        layout << TOut{i, 0, src2, sum};
        if (unit) {
            out.Table.Columns << TStatColumn{c.Name + QStringLiteral("_2"), two + c.Caption, c.Kind};
            layout << TOut{i, 1, src2, sum};
        }
        if (sum) {
            out.Table.Columns << TStatColumn{c.Name + QStringLiteral("_2"), two + c.Caption, c.Kind, false, 0, c.Hint}
                              << TStatColumn{c.Name + QStringLiteral("_d"), delta + c.Caption, c.Kind, false, 0, c.Hint};
            layout << TOut{i, 2, src2, sum} << TOut{i, 3, src2, sum};
        }
    }
    QList<int> keys1, keys2;
    for (const QString &k : AFirst.KeyColumns) {
        keys1 << t1.ColumnIndex(k);
        keys2 << t2.ColumnIndex(k);
    }
    const int unit1 = t1.ColumnIndex(AFirst.UnitColumn), unit2 = t2.ColumnIndex(AFirst.UnitColumn);
    QHash<QString, int> index;
    index.reserve(qsizetype(t1.Rows.size() + t2.Rows.size()));
    TUnitShift back(AFirst.Unit, -shift);
    out.Table.Rows.reserve(t1.Rows.size() + t2.Rows.size());
    for (QVariantList &r : t1.Rows) {
        index.insert(KeyText(r, keys1, -1, nullptr), int(out.Table.Rows.size()));
        QVariantList row;
        row.reserve(layout.size());
        for (const TOut &o : layout)
            row << (o.Role == 0 ? std::move(r[o.Src]) : QVariant());
        out.Table.Rows.push_back(std::move(row));
    }
    for (QVariantList &r2 : t2.Rows) {
        const QString key = KeyText(r2, keys2, unit2, &back);
        auto it = index.constFind(key);
        int at;
        if (it == index.constEnd()) {
            QVariantList row;
            row.reserve(layout.size());
            for (const TOut &o : layout) {
                if (o.Role != 0 || o.Sum)
                    row << QVariant();
                else if (o.Src == unit1)
                    row << back(r2[unit2]);
                else
                    row << (o.Src2 >= 0 ? std::move(r2[o.Src2]) : QVariant());
            }
            at = int(out.Table.Rows.size());
            index.insert(key, at);
            out.Table.Rows.push_back(std::move(row));
        } else {
            at = *it;
        }
        QVariantList &row = out.Table.Rows[size_t(at)];
        // A sum's second value comes just before its difference, which reads it there.
        for (int j = 0; j < layout.size(); ++j) {
            const TOut &o = layout[j];
            if (o.Role == 1)
                row[j] = std::move(r2[unit2]);
            else if (o.Role == 2)
                row[j] = std::move(r2[o.Src2]);
            else if (o.Role == 3)
                row[j] = Difference(t1.Columns[o.Src].Kind, row[j - 2], row[j - 1]);
        }
    }
    return out;
}
