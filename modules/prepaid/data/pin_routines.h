#pragma once
// PIN cards as the prepaid screens call them: the search, the group operations and the
// generation runs. Ids travel as bigint arrays, amounts as decimal text, every value as a bind.
// The group operations are pieces of work of their own: committed when they succeeded, rolled
// back otherwise.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "prepaid/data/pin_format.h"

class TbuDBConnection;

class TPinRoutines
{
public:
    TPinRoutines() = delete;

    // What the search of the group operations takes; empty members are not conditions.
    struct TFilter
    {
        QString Currency, AccountRemark, StateId, WireType, NameFrom, NameTo;
        qint64 AccountOwnerId = 0, AccountId = 0;
        QDate EndFrom, EndTo; // either may be invalid (open)
        QList<qint64> ServiceGroupIds;
        QList<qint64> WireIds; // these cards only (a card re-read after its edit)
        bool IsEmpty() const;
    };
    struct TCard
    {
        qint64 WireId = 0, AccountId = 0, ServiceGroupId = 0;
        QString Name, DisplayName, WireType, TypeName, StateId, StateName, BeginDt, EndDt, AccountName, Balance,
            Currency, Owner;
        bool BelowLimit = false; // the account's balance is under its money limit
    };
    // The PIN cards meeting every condition, by number.
    static QList<TCard> Search(TbuDBConnection *ADB, const TFilter &AFilter);
    // The card of a number or a PIN (a valid card wins over closed ones); 0 when none.
    static qint64 FindCard(TbuDBConnection *ADB, const QString &AKey, bool AByPin);
    // The card's PIN as the user may see it (masked without the right); empty without a PIN.
    static QString CardPin(TbuDBConnection *ADB, qint64 AWireId);

    // What a change sets; empty or 0 members keep the cards' values.
    struct TChange
    {
        qint64 ServiceGroupId = 0, AccountId = 0;
        QString StateId, WireType;
        QDate EndDt;
    };
    // Applies the change to every card in one piece of work; the count changed. Raises with
    // nothing changed when any card may not take it.
    static qint64 ChangeCards(TbuDBConnection *ADB, const QList<qint64> &AIds, const TChange &AChange);
    // Deletes the cards; refused (nothing deleted) when money moved on any of them.
    static qint64 DeleteCards(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // Moves the cards with their parameters into the archive; their accounts stay. All or none.
    static qint64 ArchiveCards(TbuDBConnection *ADB, const QList<qint64> &AIds);

    // Id (as text) and name of a client's contracts, of a contract's service groups and of a
    // client's accounts (the account shown with its remark and currency).
    static QList<QPair<QString, QString>> Contracts(TbuDBConnection *ADB, qint64 AClientId);
    static QList<QPair<QString, QString>> ServiceGroups(TbuDBConnection *ADB, qint64 AContractId);
    static QList<QPair<QString, QString>> Accounts(TbuDBConnection *ADB, qint64 AClientId);

    struct TTopUp
    {
        QString Sum; // decimal text; negative only as a journal write-off
        QString Currency;
        QDateTime OperDt;
        QString Reason;
        QString PaymentType; // empty: journal entries, no payment
        bool WithNds = true;
    };
    struct TTopUpResult
    {
        qint64 WireId = 0, AccountId = 0;
        QString Name;
        bool Ok = false;
        QString Message;
    };
    // Tops up the accounts of the cards; one result per card, in their order. Commits only when
    // every card succeeded; otherwise nothing is booked and the failing cards say why.
    static QList<TTopUpResult> TopUp(TbuDBConnection *ADB, const QList<qint64> &AIds, const TTopUp &ATopUp,
                                     bool &ABooked);

    // Generation runs of PIN-capable types, newest first.
    static QList<TPinGenRun> GenRuns(TbuDBConnection *ADB);
    // The cards of a run with their PINs (raises without the right to see PINs).
    static QList<TPinCardLine> RunCards(TbuDBConnection *ADB, qint64 AGenId);

    // Code and name of the states, of the PIN-capable types and of the allowed currencies.
    static QList<QPair<QString, QString>> States(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> PinTypes(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> Currencies(TbuDBConnection *ADB);
};

// The bigint array literal of the ids, for a bind cast to bigint[].
QString IdArray(const QList<qint64> &AIds);
