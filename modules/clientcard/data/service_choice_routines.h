#pragma once
// The database side of the selection tree of the client hierarchy: the session's list of
// objects (build_cs_list_2 into cs_list_temp), the statement that reads it with the filters of
// the frame, and the members of a client group.

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

class TbuDBConnection;
class TbuDataContainer;

// The kind of object the tree chooses (the lowest level it shows).
enum TClientSelectObject { smClient, smContract, smSrvGroup, smService, smAllAccount, smServiceAccount, smWireAccount };

// The filters of the statement; a value of 0 or empty is no filter.
struct TServiceChoiceQuery
{
    TClientSelectObject Mode = smClient;
    QVariant DateFrom, DateTo; // QDateTime, or null for an open end
    qint64 ClientId = 0;       // only this client's objects (before ContractId)
    qint64 ContractId = 0;     // only the objects of this contract's client
    // Further conditions of the module that asks, on t.id: on the contracts, and on the objects of
    // Mode (clients, contracts, service groups or all accounts).
    QString ContractCondition;
    QString Currency;          // accounts in this currency
    qint64 NotAccountId = 0;   // all accounts but this one
    QString ObjectCondition;
};

class TServiceChoiceRoutines
{
public:
    TServiceChoiceRoutines() = delete;

    // The clients of the client group.
    static QSet<qint64> GroupMembers(TbuDBConnection *AConnection, qint64 AGroupId);
    // Fills the session's list of objects; the twelve arguments of build_cs_list_2 in order.
    // No commit: inside a card the list is one more statement of the card's work.
    static void BuildList(TbuDBConnection *AConnection, const QVariantList &AArguments);
    // The statement of AList (the container of the session's list) with the query's filters;
    // Binds gets the values of its bind names.
    static QString Select(TbuDataContainer *AList, const TServiceChoiceQuery &AQuery, QVariantMap &Binds);
};
