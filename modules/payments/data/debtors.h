#pragma once
// Debtors as the screens work with them: debtor files imported through the import engine (a
// file and its lines in one piece of work, the same file again replacing its lines), processed
// into the debtor list, the debtor list with group changes and marks, the notification history
// with its manual rows, and the options of the notification job. Sums are decimal text; every
// value travels as a bind, and every call that writes ends with its commit or rollback.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>

class TbuDBConnection;

class TDebtorRoutines
{
public:
    TDebtorRoutines() = delete;

    // The fields a debtor file may fill, in the order they are offered: name, kind ('S' text,
    // 'N' decimal, 'D' date, 'I' integer), maximum size (0: none) and caption.
    struct TLineField
    {
        QString Name;
        char Kind = 'S';
        int MaxSize = 0;
        QString Caption;
    };
    static const QList<TLineField> &LineFields();
    static QString FileLineNoField() { return QStringLiteral("file_line_no"); }
    static QString LinesTable() { return QStringLiteral("client_debts_file_lines"); }

    // Imports the lines of a file (its name without folder, its modification time and bytes);
    // commits and returns the file's id. The same file imported again keeps its id and has its
    // lines replaced; any other file becomes the only actual one.
    static qint64 ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QDateTime &AFileAge,
                             const QByteArray &AFileBytes, const QList<QVariantMap> &ALines);
    static void DeleteFile(TbuDBConnection *ADB, qint64 AFileId);

    struct TFile
    {
        qint64 FileId = 0;
        QString ProcessType, Name;
        QDateTime CreateDt, FileAge;
        int RecCount = 0, ProcessedCount = -1, OkCount = -1; // -1: not processed
        bool Actual = false;
    };
    // The actual file, or with AAll the files loaded within [AFrom, ATo] (invalid: open).
    static QList<TFile> Files(TbuDBConnection *ADB, bool AAll, const QDate &AFrom, const QDate &ATo);

    struct TLine
    {
        qint64 LineId = 0, FileId = 0, ClientId = 0;
        int FileLineNo = 0;
        QString ProcessType, ClientName, Debt, Phones, Mails, TypeName, Text, Error;
        QDate DateOn;
        // The file's state of the debtor (0 listed, 1 informed) and the notice's type (0 dialling,
        // 1 mailing); -1 when the line has none.
        int State = -1, Type = -1;
    };
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AFileId);
    // Writes the fields a user corrects (name, phones, mails, debt, date, type name, text); commits.
    static void EditLine(TbuDBConnection *ADB, const TLine &ALine);
    // The group text of a processing state.
    static QString StateText(const QString &AProcessType);

    struct TDebtor
    {
        qint64 Id = 0, ClientId = 0;
        bool Checked = false;
        int State = 0, Type = 0;
        QString ClientCode, Phones, Mails, Address, Text, Debt;
        QDate DateOn, DateFrom, DateDisconnect;
        // What the list shows of the client and of its contract's resources on the debt date.
        QString ClientName, ClientType, CompanyInfo, ClientRemark, Inn, Kpp, ClientGroups, ClientForm, Wires,
            WireRemarks, TextDefault, OwnerName, ChangerName;
        qint64 ClientStateColor = -1; // the client state's colour, -1: none
        QDateTime CreateDt, Changed;
        // When the debt arose and the days granted to pay it (the bills owed on the debt date).
        QDate StartDebtDate;
        int PayDelay = 0;
        // Days the debt is overdue on its date; -1 when no owed bill tells when it arose.
        int DebtLength() const { return StartDebtDate.isValid() ? int(StartDebtDate.daysTo(DateOn)) - PayDelay : -1; }
    };
    // Which clients a list or a recalculation covers (0 / -1: any).
    struct TClientFilter
    {
        qint64 ClientGroupId = 0, ClientTypeId = 0;
        int Physical = -1;            // 1 persons, 0 companies
        QList<qint64> CompanyInfoIds; // the clients' branches; empty: any
    };
    // Debtor rows of debt dates within [AFrom, ATo] (invalid: open) of the filter's clients.
    static QList<TDebtor> Debtors(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo,
                                  const TClientFilter &AFilter);
    static QList<TDebtor> Debtors(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo)
    {
        return Debtors(ADB, AFrom, ATo, TClientFilter());
    }
    static void SetChecked(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AChecked);

    // A debtor split by balance account, bill and currency. A debtor without details is one row
    // with DetailId 0 and only the debtor's columns.
    struct TDebtDetail
    {
        qint64 DetailId = 0, DebtsId = 0, ClientId = 0, AccountId = 0, BillId = 0;
        bool Checked = false;
        int State = 0, Type = 0;
        QString ClientCode, AccountName, BillName, Currency, Debt, Text, DebtorDebt;
        // The text the detail is notified with: its own, else the one of the calculation mode.
        QString NotifyText;
        QDate DateOn, DateFrom, BillBegin, BillEnd, BillDate;
    };
    // A balance account or bill a detail may be set to.
    struct TDetailChoice
    {
        bool IsBill = false;
        qint64 Id = 0;
        QString Name, Currency;
    };
    // The debtor's client's balance accounts and its bills of the debtor's period.
    static QList<TDetailChoice> DetailChoices(TbuDBConnection *ADB, qint64 ADetailId);
    // One detail changed (0: no account or bill; an empty debt is none; an empty text gives the
    // mode's text); the debtor row and its history stay.
    static void EditDetail(TbuDBConnection *ADB, qint64 ADetailId, qint64 AAccountId, qint64 ABillId,
                           const QString &ADebt, const QString &AText);
    // The details of the rows Debtors() gives for the same period and filter, in the same order.
    static QList<TDebtDetail> Details(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo,
                                      const TClientFilter &AFilter);
    // Marks, states and deletions of details alone: the debtor rows and their history stay.
    static void SetDetailsChecked(TbuDBConnection *ADB, const QList<qint64> &ADetailIds, bool AChecked);
    static void SetDetailsNotified(TbuDBConnection *ADB, const QList<qint64> &ADetailIds, bool ANotified);
    static void DeleteDetails(TbuDBConnection *ADB, const QList<qint64> &ADetailIds);
    // The state "Уведомлен" set or taken back; commits.
    static void SetNotified(TbuDBConnection *ADB, const QList<qint64> &AIds, bool ANotified);
    static void DeleteDebtors(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // Deletes the rows dated before the moment; commits and returns how many went.
    static qint64 ClearBefore(TbuDBConnection *ADB, const QDateTime &AOnDate);
    // The list recalculated on the server for the debt date ATo (invalid: today) and the period's
    // start (invalid: none) over the filter's clients; commits.
    static void Recreate(TbuDBConnection *ADB, const QDate &ATo, const QDate &AFrom, const TClientFilter &AFilter);
    // Rows for chosen clients that have none; commits and returns how many were made.
    struct TCreate
    {
        bool SetType = false, SetDateOn = false, SetDateFrom = false;
        int Type = 0;
        QDate DateOn, DateFrom;
    };
    // ADetailsMade, when given, gets how many details the new rows were split into. AStep, when
    // given, is told after each client how many are done; its false stops the creation, and then
    // none of the rows stays (EAbort is raised).
    static qint64 CreateForClients(TbuDBConnection *ADB, const QList<qint64> &AClientIds, const TCreate &ACreate,
                                   qint64 *ADetailsMade = nullptr, const std::function<bool(int)> &AStep = {});
    // Client types and branches for the filter, and clients by a part of their code or name (at
    // most ALimit).
    static QList<QPair<qint64, QString>> ClientTypes(TbuDBConnection *ADB);
    static QList<QPair<qint64, QString>> CompanyInfos(TbuDBConnection *ADB);
    // Balance accounts (not of hidden categories) by a part of their name or of their client's
    // code or name, shown as "account (client)".
    static QList<QPair<qint64, QString>> FindAccounts(TbuDBConnection *ADB, const QString &AText, int ALimit);
    static QList<QPair<qint64, QString>> FindClients(TbuDBConnection *ADB, const QString &AText, int ALimit);
    // A letter to the mail queue for every marked debtor of the mailing type not yet waiting for
    // its letter; commits and returns how many were queued. The letter's result reaches the
    // history when the mail sender has handed it over.
    static qint64 QueueMails(TbuDBConnection *ADB);
    // Whether a recalculation deletes the rows of clients who no longer owe (bit 2 of the options).
    static bool DeletesOldRecords(TbuDBConnection *ADB);

    // A group change: each Set flag says whether its value is written.
    struct TGroupChange
    {
        bool SetType = false, SetDateFrom = false, SetDateOn = false, SetDisconnect = false;
        int Type = 0;
        QDate DateFrom, DateOn, DateDisconnect;
        bool ResetPhones = false, ResetMails = false, ResetAddress = false, ResetDebt = false;
        bool Any() const
        {
            return SetType || SetDateFrom || SetDateOn || SetDisconnect || ResetPhones || ResetMails || ResetAddress
                   || ResetDebt;
        }
    };
    static void GroupUpdate(TbuDBConnection *ADB, const QList<qint64> &AIds, const TGroupChange &AChange);

    struct THistoryRow
    {
        qint64 Id = 0, DebtsId = 0, ClientId = 0;
        QDateTime NotificationDate;
        QDate DateOn;
        int State = 0, Type = -1, Result = -1; // -1: none
        QString Description, Length, Number, Error, Debt, ChangerName;
        bool Manual = false;
    };
    // The history of all debtor rows of a client, oldest first.
    static QList<THistoryRow> History(TbuDBConnection *ADB, qint64 AClientId);
    static qint64 AddHistory(TbuDBConnection *ADB, qint64 ADebtsId, int AState, const QString &ADescription,
                             const QDateTime &ADate);
    static void EditHistory(TbuDBConnection *ADB, qint64 AHistoryId, int AState, const QString &ADescription,
                            const QDateTime &ADate);
    static void DeleteHistory(TbuDBConnection *ADB, qint64 AHistoryId);

    // While a connection is held (the debtor list as a dialog), the routines leave their work in
    // its open transaction for OK or Apply to commit and Cancel to roll back: nothing commits, a
    // read does not end it, and a failing call takes back only its own statements.
    static void HoldTransaction(TbuDBConnection *ADB, bool AHold);
    static bool TransactionHeld(const TbuDBConnection *ADB);
    // Ends the transaction of a read, unless the connection is held.
    static void EndRead(TbuDBConnection *ADB);
    // How many rows of debt dates within [AFrom, ATo] (invalid: open) are marked for notification.
    static qint64 CheckedCount(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo);

    // Names of the fixed lists.
    static QString NotificationStateName(int AState);
    static QString NotificationTypeName(int AType);
    static QString NotifyResultName(int AResult);

    // The options row: stored values by column (null: the default), and the defaults of the
    // call-file parameters.
    struct TOptions
    {
        QVariantMap Values;
        QVariantMap Defaults;
    };
    static QStringList CallOptionNames();
    // The highest calculation mode the server knows (1 without the server's function).
    static qint64 KnownDebtModes(TbuDBConnection *ADB);
    static TOptions Options(TbuDBConnection *ADB);
    // Writes the given columns (null resets a call-file parameter to its default); commits.
    static void SaveOptions(TbuDBConnection *ADB, const QVariantMap &AChanges);
    // The error text for a call-file value of its kind (empty: fine); null passes.
    static QString CheckCallValue(const QString &AName, const QString &AValue);
};

// The list's recalculation over the clients' debts, the rows made for chosen clients and the
// group change (which may reset a row's debt) run the billing module's routines over the
// clients' charges: that module fills these in when the program registers it
// (RegisterDebtRecalc, billing/data/debt_recalc_routines.h). Each is one statement in the
// caller's unit of work; without them TDebtorRoutines refuses those operations.
struct TDebtRecalcHooks
{
    std::function<void(TbuDBConnection *ADB, const QDate &ATo, const QDate &AFrom, const TDebtorRoutines::TClientFilter &AFilter)>
        Recreate;
    // The rows made for the clients.
    std::function<qint64(TbuDBConnection *ADB, const QList<qint64> &AClientIds, const TDebtorRoutines::TCreate &ACreate)>
        CreateForClients;
    std::function<void(TbuDBConnection *ADB, const QList<qint64> &AIds, const TDebtorRoutines::TGroupChange &AChange)>
        GroupUpdate;
};
TDebtRecalcHooks &DebtRecalcHooks();
