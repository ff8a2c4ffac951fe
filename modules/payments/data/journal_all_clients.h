#pragma once
// The journal of balance-account operations of all clients: the accounts chosen by client
// group, account category and account type (visible categories only) go into the session's
// params_tmp, and the operations of those accounts within a period are read against it.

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
    // Puts the accounts of the filter into params_tmp (the list of the last filter only).
    static void FillAccounts(TbuDBConnection *ADB, const TFilter &AFilter);

    struct TRow
    {
        qint64 JoperId = 0, AccountId = 0, ClientId = 0;
        QDateTime OperDt;
        QString ClientCode, AccountName, OperType, OperTypeName, Sum, Currency, Remark;
    };
    // The operations of the accounts in params_tmp within [AFrom, ATo) (invalid: open).
    static QList<TRow> Rows(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo);
    // The select behind Rows, for the benchmark (binds :1, :2 as in Rows).
    static QString RowsSelect();

    // Choices of the filters: id/code and name.
    static QList<QPair<qint64, QString>> ClientGroups(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> AccountCats(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> AccountTypes(TbuDBConnection *ADB);
};
