#pragma once
// The cashier's client search: clients found by a text typed as a value.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QHash>
#include <QPair>
#include <QVariant>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

class TFinanceQueries
{
public:
    TFinanceQueries() = delete;

    // An object of a found client that the text matched: its kind ('a' a balance account, 'B' a
    // payment document, 'T' a contract), its id and how the list names it.
    struct TObject
    {
        QChar Tbl;
        QString Id, Text;
    };
    struct TClient
    {
        qint64 Id = 0;
        QString Code, Name;
        QList<TObject> Objects; // at most AObjectLimit, accounts first
    };
    // Clients whose code, name or export code contains the text (any case), or one of whose
    // accounts, payment documents or contracts has it in its number; at most ALimit of them, by
    // name, each with the objects that matched.
    static QList<TClient> FindClients(TbuDBConnection *ADB, const QString &AText, int ALimit = 200,
                                      int AObjectLimit = 50);
    // A text that finds the client (its code, else its name); empty when there is no such client.
    static QString ClientCode(TbuDBConnection *ADB, qint64 AClientId);
    // What the accounts tab's kind and filter panel ask of a client's accounts; empty texts and
    // invalid dates restrict nothing. Amounts are exact decimal texts; Search is a LIKE pattern
    // (upper case, chr(1) as escape) matched against the remark or the number.
    struct TAccountFilter
    {
        QString Category, Currency, QtyFrom, QtyTo, Search;
        bool ByUpdate = false; // the period on the balance's change, else on the creation
        QDateTime From, To;    // To excluded
    };
    static QSet<qint64> FilterAccounts(TbuDBConnection *ADB, qint64 AClientId, const TAccountFilter &AFilter);
    // Extra columns of the accounts tab: select items over "a" (the accounts table) with their
    // binds by name; the values of every account of the client by its id, in the items' order.
    struct TExtraColumn
    {
        QString Expression;
        QList<QPair<QString, QVariant>> Binds;
    };
    static QHash<qint64, QStringList> AccountExtraValues(TbuDBConnection *ADB, qint64 AClientId,
                                                         const QList<TExtraColumn> &AColumns);
    // The wire names of the client's contract, empty without any.
    static QString WireNames(TbuDBConnection *ADB, qint64 AClientId);
};
