#pragma once
// What the client list reads besides its search: the choices of its filter combos, the row
// colours of client types and states, a stored custom filter, one client as a row of the
// result, and a client's resource names; over the session's connection.
#include "base/db_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class TbuBindVariables;

class TClientListRoutines
{
public:
    TClientListRoutines() = delete;

    enum TFilterKind { fkGroups, fkCompanies, fkClientStates, fkClientTypes, fkKnownBuildings, fkCustomFilters };
    struct TChoice
    {
        qint64 Id = 0;
        QString Name;
    };
    // The choices of a filter combo, in the order of their names (companies: of their codes).
    static QList<TChoice> FilterChoices(TFilterKind Kind);

    // The colours (TColor values) of the client types and states that have one.
    struct TRowColours
    {
        QHash<qint64, qint32> Types, States;
    };
    static TRowColours RowColours();

    // The stored condition of the custom filter; empty when there is no such filter.
    static QString CustomFilterCondition(qint64 FilterID);

    // The client as one row of the search result (the columns of search_result), open.
    static std::unique_ptr<TbuDBRecords> ClientRow(qint64 ClientID);

    // Runs a search the client search built: its block first (when there is one), then the
    // query, both with the search's binds.
    static std::unique_ptr<TbuDBRecords> OpenSearchResult(const QString &TempQuery, const QString &Query,
                                                          TbuBindVariables *BindVariables);

    // The names of the resources of the client's contract; null when it has none.
    static QVariant WireNames(qint64 ClientID);
};
