#pragma once
// The cashier's reads: clients found by a text, and a client's balance accounts with their
// balances now and for a reporting period, all computed by the server from the journal and
// carried as decimal text.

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

    struct TAccountRow
    {
        qint64 AccountId = 0;
        QString Name, Category, CategoryName, Currency;
        QString Balance, ItBalance;                     // now; ItBalance for service accounts only
        QString Start, Payments, Charges, End;          // of the period, empty without one
    };
    // The client's accounts of visible categories; the period [AFrom, ATo) when AFrom or ATo is
    // valid (an invalid end is open); AAccountId > 0 reads that account alone.
    static QList<TAccountRow> ClientAccounts(TbuDBConnection *ADB, qint64 AClientId, bool APeriod, const QDateTime &AFrom,
                                             const QDateTime &ATo, qint64 AAccountId = 0);
};
