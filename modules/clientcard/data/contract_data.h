#pragma once
// The database side of a client's contracts: deletion, renewal, numbering, the copies of a
// contract or of a service group, the switches of the contract card's write, and the choices of
// the copy dialog. Unless a call says otherwise it works in the caller's transaction.

#include "base/phisical_fields.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

// The copy options of a service group or a contract, as the copy dialog fills them.
struct TData
{
    qint64 FSelectedContractID = 0; // target contract (group copy) or source contract (contract copy)
    qint64 FSelectedClientId = 0;   // target client of a contract copy
    qint64 FSourceGroupID = 0;
    bool FCheckExists = false;
    bool FOnlyActiveSrv = false;
    bool FMoveCDRS = false;
    bool FMoveResources = false;
    bool FCloseOld = false;
    TDateTime FCloseDate = 0;
    QString FSrvGroupSuf;
    qint64 FOptions = 0;
    QString FloginSuffix;
    QString FloginSuffixW;
};

// A contract of a client as the copy dialog lists it.
struct TContractChoiceRow
{
    qint64 Id = 0;
    QString Ident;
    QString Period; // "DD.MM.YYYY" or "DD.MM.YYYY - DD.MM.YYYY"
};

// A client as the copy dialog lists it: "code - name".
struct TClientChoiceRow
{
    qint64 Id = 0;
    QString Text;
};

class TContractData
{
public:
    TContractData() = delete;

    static bool HasServiceGroups(TbuDBConnection *AConnection, qint64 AContractId);
    // Deletes the contracts with what they own, one call each in the order given, in one
    // transaction of its own: committed, or rolled back on any failure and raised. A contract
    // whose objects have history (charges, calls, bills, payments) is refused by name.
    static void Delete(TbuDBConnection *AConnection, const QList<qint64> &AContractIds);

    // The renewal belongs to an installation: there only where its procedure exists.
    static bool RenewalAvailable(TbuDBConnection *AConnection);
    // The steps of a renewal in the caller's transaction: the session's parameters are emptied,
    // the editor fills them (i031_renew_cntr_params), the procedure runs and names the contract
    // it made (0 for none).
    static void ClearRenewParams(TbuDBConnection *AConnection);
    static QVariant Ident(TbuDBConnection *AConnection, qint64 AContractId);
    static void RunRenewal(TbuDBConnection *AConnection);
    static qint64 RenewedContractId(TbuDBConnection *AConnection, qint64 AContractId);

    // The copies in one transaction each, every typed value bound; a failure rolls back and raises.
    static void CopyServiceGroup(TbuDBConnection *AConnection, const TData &AData);
    static void CopyClientContract(TbuDBConnection *AConnection, const TData &AData);

    // Gives the contract its number from its numerator.
    static void Numerate(TbuDBConnection *AConnection, qint64 AContractId);

    // The server's switches around the contract card's write: the marks of the problems of the
    // last write are emptied, a start date out of order is marked instead of refused, and a new
    // contract is numbered.
    static void ClearMarks(TbuDBConnection *AConnection);
    static void SetNotRaiseErrorBeginDt(TbuDBConnection *AConnection, bool AOn);
    static void SetNumerateContracts(TbuDBConnection *AConnection, bool AOn);

    // The choices of the copy dialog: a client's contracts by number, the clients whose code or
    // name is like APattern (upper case, at most 200, by code), and the client of a client's or
    // a contract's id (false when there is none).
    static QList<TContractChoiceRow> ContractsOf(TbuDBConnection *AConnection, qint64 AClientId);
    static QList<TClientChoiceRow> FindClients(TbuDBConnection *AConnection, const QString &APattern);
    static bool ClientOf(TbuDBConnection *AConnection, bool AIdIsClient, qint64 AId, TClientChoiceRow &AClient);
};

// The same copies under their old names.
void CopyServiceGroup(TbuDBConnection *Connection, const TData &Data);
void CopyClientContract(TbuDBConnection *Connection, const TData &Data);
