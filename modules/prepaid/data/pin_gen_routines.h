#pragma once
// The request of a PIN card series as the generation frame collects it, the lists it offers, and
// the queueing of the request for the job GEN_PINCODES (which makes the cards and their PINs on
// the server). Every value travels as a bind; the amount as exact decimal text.

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

// The incrementing places of a numbering format: its "#" less the prefix's and the suffix's length.
int CardNumberDigitCount(const QString &AFormat, const QString &APrefix, const QString &ASuffix);

struct TPinGenRequest
{
    qint64 ServiceGroupId = 0, SourceId = 0, WireOperatorId = 0;
    QString WireType, StateId, Currency, QtySum; // QtySum: exact decimal text
    QDate BeginDt, EndDt;                        // invalid: none
    qint64 StartNumber = 1, Qty = 1;
    int PincodeLen = 0, Sessions = 1, ExpiredQty = 1;
    QString Prefix, Suffix, Note, NominalName, CardNumberFmt, ExpiredPeriod;
    // -1 no account, 0 a new account for each card, else the account.
    qint64 AccountId = 0;
};

class TPinGenRoutines
{
public:
    TPinGenRoutines() = delete;

    struct TType
    {
        QString Code, Name;
        bool CanNoSource = false;
    };
    struct TSource
    {
        qint64 Id = 0;
        QString Name;
        bool Active = true;
    };
    struct TState
    {
        QString Id, Name, Code;
        bool Enable = false;
    };
    struct TNominal
    {
        QString Name, ExpiredPeriod, QtyUnits, Currency, CardNumberFmt;
        int ExpiredQty = 1, PinLength = 0;
    };
    struct TAccount
    {
        qint64 Id = 0, ClientId = 0;
        QString Remark, Currency;
    };

    // The card types that allow PIN cards.
    static QList<TType> CardTypes(TbuDBConnection *ADB);
    // The sources whose service class and protocol (when it has one) both name a PIN card type.
    static QList<TSource> Sources(TbuDBConnection *ADB);
    // The states a resource may be created in.
    static QList<TState> States(TbuDBConnection *ADB);
    static QList<TNominal> Nominals(TbuDBConnection *ADB);
    // Code and name pairs: currencies in use, expiry periods; id and name: resource operators.
    static QList<QPair<QString, QString>> Currencies(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> Periods(TbuDBConnection *ADB);
    static QList<QPair<qint64, QString>> WireOperators(TbuDBConnection *ADB);
    // Id and "client / contract / group" of the service groups.
    static QList<QPair<qint64, QString>> ServiceGroups(TbuDBConnection *ADB);
    // The contract (id, ident) and client (id, name) of a service group.
    static void GroupOwner(TbuDBConnection *ADB, qint64 AGroupId, qint64 &AContractId, QString &AContract,
                           qint64 &AClientId, QString &AClient);
    static QList<QPair<qint64, QString>> Clients(TbuDBConnection *ADB);
    // The accounts of a client, or the one account of the id (AClientId 0).
    static QList<TAccount> Accounts(TbuDBConnection *ADB, qint64 AClientId, qint64 AAccountId = 0);

    // Queues the request in a unit of work of its own; its id. Raises with the server's message
    // (nothing queued) when the request breaks a rule.
    static qint64 Queue(TbuDBConnection *ADB, const TPinGenRequest &ARequest, qint64 ACompanyId);
};
