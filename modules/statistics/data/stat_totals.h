#pragma once
// Totals of a statistics result per group: the records counted and the measure columns summed
// exactly, over all records or over a chosen subset. A group is the tuple of its group columns'
// values (a null apart from an empty text), never one text made of them, so that ("A, B", "C")
// and ("A", "B, C") stay two groups; its caption is made apart for the grid.

#include "statistics/data/exact_sum.h"
#include "statistics/data/stat_table.h"

#include <QList>
#include <QVariant>

#include <vector>

struct TStatGroupTotal
{
    QVariantList Key;          // one value per group column
    QString Caption;           // the values joined for showing; a null shows as "(нет)"
    qint64 Count = 0;
    QList<TExactSum> Sums;     // one per measure column
};

// Groups in the order their first record appears. ARows: indexes into the table's rows; empty
// with AAll true means every row. A measure column whose value is no decimal number is not added
// for that row (a null adds nothing).
std::vector<TStatGroupTotal> StatGroupTotals(const TStatTable &ATable, const QList<int> &AGroupColumns,
                                             const QList<int> &AMeasureColumns, const std::vector<int> &ARows = {},
                                             bool AAll = true);
// The caption of a group key.
QString StatGroupCaption(const QVariantList &AKey);
// Equality and hash of keys: type-aware, a null differs from an empty text.
size_t StatKeyHash(const QVariantList &AKey);
bool StatKeyEqual(const QVariantList &A, const QVariantList &B);
