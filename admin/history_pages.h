#pragma once
// The change-history pages of bxAdmin's cards, whose rows are not held in containers: the row is
// copied into a one-record container named after its table, with its key and its logged columns
// (their captions name the changes), and the common history frame reads lg_history for it.

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

#include "containers/data_container.h"

class QObject;
class QTabWidget;
class TEntityParamsEditor;
class TframeChangeInfo;

struct THistoryColumn
{
    QString Name, Caption;
    TbuDataType Type;
    QVariant Value;
};

struct THistoryPages
{
    std::unique_ptr<TbuDataContainer> Row;
    TframeChangeInfo *History = nullptr, *ParamsHistory = nullptr;
};

// The pages "Протокол" (the row; AColumns[0] is its key) and "Протокол доп. параметров" (the
// parameters of AEditor, when given). Nothing for a row not saved yet or a table that logs nothing.
void AddHistoryPages(THistoryPages &APages, QObject *AOwner, QTabWidget *ATabs, const QString &ATable,
                     const QList<THistoryColumn> &AColumns, TEntityParamsEditor *AEditor);
