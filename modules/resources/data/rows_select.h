#pragma once
// A read-only window's select with its bind values, in the order of the window's columns.

#include <QString>
#include <QVariantList>

struct TRowsSelect
{
    QString Sql;
    QVariantList Params;
};
