#pragma once
// Claims to clients as the finance program works with them (db bvx_claims): making them for one
// or many clients, the editor's reads and writes, the debt bills, history and replies, and the
// mails that carry them. Money travels as decimal text and every value as a bind. Nothing here
// commits unless it says so: the editor is one piece of work that its OK commits.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

// claim_types ids: a claim for payment (the only one with debts), a notification, an offer.
enum TClaimType : int { ctClaim = 0, ctNotification = 1, ctOffer = 2 };
// claim_mode: the debt of contracts or of one balance account.
enum TClaimMode : int { cmContract = 0, cmAccount = 1 };

struct TClaim
{
    qint64 ClaimId = 0; // 0: not written yet
    qint64 OrderNum = 0;
    qint64 ClientId = 0;
    QString ClientName, ClientCode;
    int State = 0;      // 0 created, 1 sent (by hand)
    int ClaimTypeId = ctClaim;
    int ClaimMode = cmContract;
    QDateTime ClaimDate, CreateDate;
    QDate ContractDate;
    QString ContractCurrency, ContractNames, ClaimSum, Text, Enclosure;
    qint64 AccountId = 0;
    QString AccountName;
    qint64 ReportId = 0;
    QString ReportName;
};

struct TClaimTypeRow
{
    qint64 Id = 0;
    QString Name;
    qint64 ReportId = 0;
    QString MailHeader, MailText, ReplyEmail;
};

struct TClaimBill
{
    qint64 BillId = 0;
    QString BillNumber;
    QDate BillDate;
    QString Total, Rest, Currency;
    QString DocType, BillBase;
};

struct TClaimHistoryRow
{
    qint64 HistoryId = 0;
    QDateTime ActionDate;
    int Type = 0; // 0 "Создание", 1 "Отсылка"
    QString ReplyText;
    QDateTime ReplyDate;
    QString ReplyUser;
    QString MailTo;
};

struct TClaimListRow
{
    qint64 ClaimId = 0, OrderNum = 0, ClientId = 0;
    QString ClientName;
    QDateTime ClaimDate, CreateDate;
    QString ClaimType;
    int State = 0;
    QString ClaimSum, Currency, ContractNames, Text;
    QDateTime LastSend;
    QString LastReply;
};

class TClaims
{
public:
    TClaims() = delete;

    // Begins a piece of work (the editor's): refused while the connection holds other changes.
    static void BeginWork(TbuDBConnection *ADB);

    static QString TypeName(int AType);
    static QString ActionName(int AType);
    static QString StateName(int AState);

    static QList<TClaimTypeRow> ClaimTypes(TbuDBConnection *ADB);
    // The claim of that id (false when there is none).
    static bool Load(TbuDBConnection *ADB, qint64 AClaimId, TClaim &AClaim);
    // Its balance accounts of visible categories: id and "name;remark".
    static QList<QPair<qint64, QString>> ClientAccounts(TbuDBConnection *ADB, qint64 AClientId);
    static QString ClientName(TbuDBConnection *ADB, qint64 AClientId);
    // The report templates a claim may print with: id and name.
    static QList<QPair<qint64, QString>> Reports(TbuDBConnection *ADB);

    // Writes the claim (new: inserted and given its id), no commit.
    static void Save(TbuDBConnection *ADB, TClaim &AClaim);
    // The editor's tools on a written claim, no commit; Load reads their results.
    static void ReturnDetails(TbuDBConnection *ADB, qint64 AClaimId);
    static void RecreateText(TbuDBConnection *ADB, qint64 AClaimId);
    static void RecreateDebtBills(TbuDBConnection *ADB, qint64 AClaimId);
    static QString Enclosure(TbuDBConnection *ADB, qint64 AClaimId);
    static QList<TClaimBill> DebtBills(TbuDBConnection *ADB, qint64 AClaimId);
    static void DeleteDebtBill(TbuDBConnection *ADB, qint64 AClaimId, qint64 ABillId);
    static void SetState(TbuDBConnection *ADB, qint64 AClaimId, int AState);
    static void FictSend(TbuDBConnection *ADB, qint64 AClaimId, const QDateTime &AMoment);

    // The claims of one client for the editor to open, one per contract and currency in debt
    // (a notification without debts when there are none); no commit.
    static QList<qint64> CreateClientClaims(TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate,
                                            int AClaimType, qint64 AAccountId, int AMode);
    // The debts a client's claims are made of: contract (0 by account) and currency, in order.
    static QList<QPair<qint64, QString>> Debts(TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate,
                                               qint64 AAccountId, int AMode);
    // One claim of such a debt (an empty currency: a notification without debts); no commit.
    static qint64 CreateClientClaim(TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate, qint64 AContractId,
                                    const QString &ACurrency, int AClaimType, qint64 AAccountId, int AMode);
    // Claims for many clients (mode 0) or balance accounts (mode 1) as one piece of work that
    // commits; the ids made. A failure leaves none of them.
    static QList<qint64> CreateClaims(TbuDBConnection *ADB, const QList<qint64> &AIds, const QDateTime &AOnDate,
                                      int AClaimType, int AMode);
    // The clients of a group (with its subgroups) that owe on the day, by name.
    static QList<qint64> GroupDebtors(TbuDBConnection *ADB, qint64 AClientGroupId, const QDateTime &AOnDate);

    // The claims of a client made or dated in the period (an invalid end is open); with a claim
    // id only that claim of the client, whatever its dates.
    static QList<TClaimListRow> ClientClaims(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom,
                                             const QDate &ATo, qint64 AClaimId = 0);
    // Deletes as a piece of work of its own; a sent claim is refused.
    static void Delete(TbuDBConnection *ADB, qint64 AClaimId);

    static QList<TClaimHistoryRow> History(TbuDBConnection *ADB, qint64 AClaimId);
    // Records a reply on a history row as a piece of work of its own.
    static void SaveReply(TbuDBConnection *ADB, qint64 AHistoryId, const QString &AText, const QDateTime &ADate);

    // The address the client's claims go to (empty: none).
    static QString ClientEmail(TbuDBConnection *ADB, qint64 AClientId);
    // Queues the claim's mail with its form in the caller's transaction (no commit); the mail's
    // id. An override address is a test of the form, not a send of the claim.
    static qint64 QueueMail(TbuDBConnection *ADB, qint64 AClaimId, const QString &AEmailTo, bool AOverride,
                            const QString &AFileName, const QByteArray &APdf);
    // Why the claim is not mailed to its client again (empty: it may be): it is marked sent, or
    // its mail still waits for the mail sender.
    static QString SentNote(TbuDBConnection *ADB, qint64 AClaimId);
    // The state of a queued mail: open, queued, sent or error.
    static QString MailState(TbuDBConnection *ADB, qint64 AMailQueueId);
};
