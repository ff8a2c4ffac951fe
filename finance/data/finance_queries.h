#pragma once
// The cashier's client search: clients found by a text typed as a value.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

class TFinanceQueries
{
public:
    TFinanceQueries() = delete;

    struct TClient
    {
        qint64 Id = 0;
        QString Code, Name;
    };
    // Clients whose code, name, export code or an account's number contains the text (any case);
    // at most ALimit of them, by name.
    static QList<TClient> FindClients(TbuDBConnection *ADB, const QString &AText, int ALimit = 200);
    // A text that finds the client (its code, else its name); empty when there is no such client.
    static QString ClientCode(TbuDBConnection *ADB, qint64 AClientId);
    // The wire names of the client's contract, empty without any.
    static QString WireNames(TbuDBConnection *ADB, qint64 AClientId);
};
