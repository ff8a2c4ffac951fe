#pragma once
// The subscriber-data export for the lawful-interception system in its four format versions.
// A run checks its options and file names before any file exists, loads the chosen clients
// with their contracts, parameters, contacts and resources in a few set-wise selects into
// memory of its own (the data module's containers stay as they are), and writes the files of
// its version into the chosen folder. Its history row is written when it starts and finished
// with its outcome, each in a unit of work of its own.

#include "interception/data/sorm_text.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TbuDBConnection;

// The ordinal is the version box's index and the value stored in the history.
enum TSormVersion { sv10 = 0, sv11 = 1, sv12 = 2, sv20 = 3 };
enum TSormAddressMode { amByPhys = 0, amAll = 1 };
// The files of format 2.0: all three, or one of them.
enum TSormExportObject { soAll = 0, soEmail = 1, soIP = 2, soPhones = 3 };

// The option bits of the history: one bit per option box.
enum TSormOptionBit { sobBankRequisites = 1, sobOnlyActive = 2 };

struct TSormExportParams
{
    TSormVersion Version = sv10;
    QString Folder;
    QString Divider = QStringLiteral(",");
    bool BankRequisites = false;
    bool OnlyActive = false;
    QString FileNameFormat = QStringLiteral("N|cec|MMYY");
    TSormExportObject ExportObject = soAll;
    QString Protocol; // one character, empty for every protocol
    TSormAddressMode AddressMode = amByPhys;
    // The clients, or (ByWires) the chosen resources with their contracts and owners.
    QList<qint64> ClientIds;
    bool ByWires = false;
    QList<qint64> WireIds;
    // The stored client filter of the caller (name=value lines), kept in the history.
    QString Filter;
    // Today for names, statuses and action dates; the work date for dated parameters and the
    // active-contract test. Invalid: the current date.
    QDate Today, WorkDate;

    // The bits of the history's options column.
    qint64 OptionBits() const;
    // Format 1.0 writes with "," and no options, whatever the boxes show.
    QString EffectiveDivider() const;
};

// The default text of the 2.0 file-name format.
QString DefaultSormFileNameFormat();
// The help text of the 2.0 file-name format.
QString SormFileNameFormatHelp();

struct TSormExportResult
{
    QStringList Files;     // the files written, full paths
    qint64 Rows = 0;       // data rows written
    qint64 Skipped = 0;    // resources whose contract was not among the client's
    qint64 Clients = 0;    // clients walked
};

// The parameters of one kind of object (clients, contracts, resources, contact persons) as the
// export looks them up: per object its codes and values, the first row of a code kept; a code
// the object lacks gives its type's default. An object has a few parameters: a list of them is
// scanned faster than a hash of its own is made, looked up and freed. The lookups of a row come
// in runs on the same object, whose list is remembered.
class TSormParams
{
public:
    using TList = QList<QPair<QString, QString>>;

    // The defaults of the parameter types, which every kind shares.
    class TDefaults
    {
    public:
        void Add(const QString &Code, const QString &Value);
        // The type's default, empty when it has none.
        QString Value(const QString &Code) const;
        void Clear();

    private:
        QHash<QString, QString> FValues;
        // Most codes have no default: their length and first letter tell it without the
        // code's hash.
        QSet<quint32> FKeys;
        static quint32 Key(const QString &Code);
    };

    explicit TSormParams(const TDefaults *Defaults = nullptr) : FDefaults(Defaults) {}

    // A row of the object; a later row of a code it already has is not kept.
    void Add(qint64 Id, const QString &Code, const QString &Value);
    // The object's rows, null when it has none.
    const TList *Of(qint64 Id) const;
    // The object's value of the code, else the type's default, else empty.
    QString Value(qint64 Id, const QString &Code) const;
    void Clear();
    // The value of the code in the rows, null when they lack it.
    static const QString *Find(const TList &List, const QString &Code);

private:
    QHash<qint64, TList> FLists;
    // One copy of each code for all the objects.
    QSet<QString> FCodes;
    const TDefaults *FDefaults;
    mutable qint64 FMemoId = 0;
    mutable const TList *FMemoList = nullptr;
    mutable bool FMemoValid = false;
};

// Called before each client with its code and index; it may raise EProgressCanceled.
using TSormProgress = std::function<void(const QString &Status, int Position)>;

class TSormExport
{
public:
    TSormExport(TbuDBConnection *DB, TSormExportParams Params);
    // The parameters refer to the run's own defaults.
    TSormExport(const TSormExport &) = delete;
    TSormExport &operator=(const TSormExport &) = delete;

    const TSormExportParams &Params() const { return FParams; }
    // The user's mistakes, before anything is written: a folder that is missing or not
    // writable, a divider that cannot divide, 2.0 file names that would meet. Raises
    // EbvxException with the message.
    void Check();
    // The names of the three 2.0 files (e-mail, IP, telephone), whether written or not.
    QStringList FileNames20();
    // Loads and writes; the rows written before an exception stay in their files.
    TSormExportResult Run(const TSormProgress &Progress = {});
    // What the run has written so far, also after an exception ended it.
    const TSormExportResult &Result() const { return FResult; }

    struct TClient
    {
        qint64 Id = 0;
        QString Code, Name, Remark, LegalAddress, PostalAddress;
        bool Physical = false;
    };
    struct TContract
    {
        qint64 Id = 0, ClientId = 0;
        QString Name, Remark, ManagerName;
        QDateTime BeginDt, EndDt;
    };
    struct TWire
    {
        qint64 WireId = 0, ContractId = 0, ClientId = 0;
        QChar Kind; // 'T' telephone number, 'I' IP address, 'E' e-mail address
        QString Phone, Remark;
        QDateTime BeginDt, EndDt;
    };
    struct TContact
    {
        bool Found = false;
        QString Last, First, Second;
        QStringList Phones, Faxes, Mails;
    };

private:
    // A client's resources: a range of the rows, which come ordered by client.
    struct TClientWires
    {
        qsizetype From = 0, To = 0;
    };

    void Load(const QString &Kinds);
    QString ExportCode();
    QString LocalPrefix();

    QString ClientParam(qint64 ClientId, const QString &Code) const { return FClientParams.Value(ClientId, Code); }
    QString ContractParam(qint64 ContractId, const QString &Code) const
    {
        return FContractParams.Value(ContractId, Code);
    }
    QString WireParam(qint64 WireId, const QString &Code) const { return FWireParams.Value(WireId, Code); }

    QString Address(const QString &Text, const QString &Mask, bool KeepRaw, bool ClearIfStandard);
    // The 2.0 texts of an address: the whole (kept raw) and its city, street, house, building and
    // room, made once per distinct text.
    struct TAddressTexts
    {
        QString Full, Parts[5];
    };
    const TAddressTexts &AddressTexts(const QString &Text);
    QString LegalAddress(const TClient &C, bool Format);
    QString PostalAddress(const TClient &C, bool Format);
    QString ClientPassport(qint64 ClientId) const;
    QString IdentityDocument(qint64 ClientId, qint64 ContractId) const;
    QString BankRequisites(qint64 ClientId) const;
    QString ClientContacts(qint64 ClientId) const;
    TClientContactInfo ContactInfo(qint64 ClientId) const;
    QString Status(const TWire &W) const;
    // The client's resources of the kinds, sorted by phone, contract and dates, repeats dropped.
    QList<const TWire *> Rows(qint64 ClientId, QChar Kind) const;

    void Run10(TSormExportResult &R, const TSormProgress &Progress);
    void Run1x(TSormExportResult &R, const TSormProgress &Progress);
    void Run20(TSormExportResult &R, const TSormProgress &Progress);

    TbuDBConnection *FDB;
    TSormExportParams FParams;
    TSormExportResult FResult;
    QDate FToday, FWorkDate;
    QDateTime FTodayStart;
    bool FCodeRead = false, FPrefixRead = false;
    QString FExportCode, FLocalPrefixValue;

    QList<TClient> FClients;
    QHash<qint64, TContract> FContracts;
    QSet<qint64> FClientsWithContracts;
    QList<TWire> FWireRows;
    QHash<qint64, TClientWires> FWires;
    TSormParams::TDefaults FDefaults;
    TSormParams FClientParams{&FDefaults}, FContractParams{&FDefaults}, FWireParams{&FDefaults};
    QHash<qint64, QString> FDebitAccounts;
    QHash<qint64, TContact> FContacts;
    QHash<QString, QString> FAddressCache;
    QHash<QString, TAddressTexts> FAddressTexts;
};

// The protocols of IP resources that the 2.0 export may be limited to: code and name.
QList<QPair<QString, QString>> SormIPProtocols(TbuDBConnection *DB);

// The history of runs.
struct TSormHistoryRow
{
    qint64 Id = 0;
    QDateTime ExportDate, FinishDate;
    qint64 Options = 0, ClientsQty = 0, RowsQty = -1;
    int Version = 0;
    QString VersionName, AppVersion, Filter, Divider, Protocol, ChangerName, State, StateName, Files, Message;
};

class TSormHistory
{
public:
    // The run's row and the event-log entry, committed at once whatever the caller's
    // transaction does; returns the row's id.
    static qint64 Begin(TbuDBConnection *DB, const TSormExportParams &Params, const QString &AppVersion,
                        const QString &Description);
    // The outcome: 'D' done, 'F' failed, 'C' cancelled; committed the same way.
    static void Finish(TbuDBConnection *DB, qint64 Id, QChar State, const TSormExportResult &Result,
                       const QString &Message);
    static QList<TSormHistoryRow> Rows(TbuDBConnection *DB);
};
