#pragma once
// The journal of balance-account operations of all clients: the operations within a period of
// the accounts chosen by client group, account category and account type (visible categories
// only), read by bvx_debtors.journal_rows in one query that applies the filter itself.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

class TJournalAllClients
{
public:
    TJournalAllClients() = delete;

    enum TTypeMode { tmAny = 0, tmNotSet = 1, tmType = 2 };
    struct TFilter
    {
        qint64 ClientGroupId = 0; // 0: all groups
        QString AccountCat;       // empty: all
        TTypeMode TypeMode = tmAny;
        QString AccountType;
    };
    struct TRow
    {
        qint64 JoperId = 0, AccountId = 0, ClientId = 0;
        QDateTime OperDt;
        QString ClientCode, AccountName, OperType, OperTypeName, Sum, Currency, Remark;
    };
    // The operations of the filter's accounts within [AFrom, ATo) (invalid: open), by date.
    static QList<TRow> Rows(TbuDBConnection *ADB, const TFilter &AFilter, const QDateTime &AFrom, const QDateTime &ATo);

private:
    static QList<TRow> ReadRows(TbuDBConnection *ADB, const TFilter &AFilter, const QDateTime &AFrom, const QDateTime &ATo);

public:
    // Choices of the filters: id/code and name.
    static QList<QPair<qint64, QString>> ClientGroups(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> AccountCats(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> AccountTypes(TbuDBConnection *ADB);
};
