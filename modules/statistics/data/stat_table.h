#pragma once
// A statistics result as the pages hold it: named columns and rows of values. Text and date
// columns hold QString, integer columns qint64, decimal columns the exact decimal text (money and
// volumes never pass through a double); a null value is an invalid QVariant.

#include "base/decimal_text.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

enum class TStatKind { Text, Integer, Decimal, DateTime };

struct TStatColumn
{
    QString Name, Caption;
    TStatKind Kind = TStatKind::Text;
    bool Hidden = false; // not shown in the grid until the user asks for it
    // A date-time column whose values are cut to steps of this many minutes (a chart spreads
    // over those steps); 0: a plain time, spread by day.
    int StepMinutes = 0;
    QString Hint = QString(); // the header's tooltip: what the column holds or how it is worked out
};

// A column a chart or a cube may sum: an amount or volume, or the count of records a row of a
// grouped result stands for.
inline bool IsStatMeasure(const TStatColumn &AColumn)
{
    return AColumn.Kind == TStatKind::Decimal || (AColumn.Kind == TStatKind::Integer && AColumn.Name.endsWith(u"count"));
}

struct TStatTable
{
    QList<TStatColumn> Columns;
    std::vector<QVariantList> Rows;
    // Columns of the layout whose values were not worked out for this result (not asked for).
    QStringList Unfilled;
    // What the grid shows for the ids a column holds, by the column's name (the service's name for
    // its id); an id without one shows as it is.
    QHash<QString, QHash<qint64, QString>> Labels;

    // Whether one of the names is a column left unfilled.
    bool LeftUnfilled(const QStringList &ANames) const
    {
        for (const QString &n : ANames)
            if (!n.isEmpty() && Unfilled.contains(n))
                return true;
        return false;
    }
    int ColumnIndex(const QString &AName) const
    {
        for (int i = 0; i < Columns.size(); ++i)
            if (Columns[i].Name == AName)
                return i;
        return -1;
    }
    // The text a grid shows for a cell: empty for a null.
    static QString Text(const QVariant &AValue) { return AValue.isValid() ? AValue.toString() : QString(); }
    // A stored time ("2026-10-03 14:45:10", a date alone too) as the programs show times:
    // "03.10.2026 14:45:10"; another text as it is.
    static QString ShownDateTime(const QString &AText)
    {
        const bool date = AText.size() >= 10 && AText[4] == u'-' && AText[7] == u'-';
        if (date && AText.size() == 10)
            return AText.mid(8, 2) + u'.' + AText.mid(5, 2) + u'.' + AText.left(4);
        if (date && AText.size() >= 19 && (AText[10] == u' ' || AText[10] == u'T'))
            return AText.mid(8, 2) + u'.' + AText.mid(5, 2) + u'.' + AText.left(4) + u' ' + AText.mid(11, 8);
        return AText;
    }
    // The same for a column of that kind: a computed decimal's trailing scale does not show.
    static QString Text(const QVariant &AValue, TStatKind AKind)
    {
        return AKind == TStatKind::Decimal ? ShownDecimalText(Text(AValue)) : Text(AValue);
    }
};
