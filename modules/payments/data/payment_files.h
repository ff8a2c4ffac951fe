#pragma once
// Payment files of banks and agents as the screens work with them: a file imported with its
// header and lines in one piece of work (the same bytes twice are refused), processed line by
// line by the database, lines settled by hand or kept as unidentified payments, and the
// terminals' unidentified payments registered onto an account. Sums are decimal text; every
// value travels as a bind, and every call that writes ends with its commit or rollback.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QDate>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

class TbuDBConnection;

class TPaymentFileRoutines
{
public:
    TPaymentFileRoutines() = delete;

    // The fields of a line that a file may fill: name, kind ('S' text, 'N' decimal, 'D' date,
    // 'T' date and time, 'I' integer, 'B' flag) and maximum size (0: none), in the lines' field order.
    struct TLineField
    {
        QString Name;
        char Kind = 'S';
        int MaxSize = 0;
        QString Caption;
    };
    static const QList<TLineField> &LineFields();
    // The field that receives the line's number in the file.
    static QString FileLineNoField() { return QStringLiteral("file_line_no"); }

    // Imports a file's lines (records keyed by LineFields names, plus file_line_no) under the
    // payment system (empty: "U") and currency (empty: none); commits and returns the new file's
    // id. With AProcess the lines are processed afterwards in a piece of work of their own: a
    // failure there leaves the imported file and raises.
    static qint64 ImportFile(TbuDBConnection *ADB, const QString &APaymentCode, const QString &AFileName,
                             const QString &ACurrency, const QByteArray &AFileBytes, const QList<QVariantMap> &ALines,
                             bool AProcess);
    // Whole file handed to the payment system's upload procedure; the new file's id.
    static qint64 UploadFile(TbuDBConnection *ADB, const QString &APaymentCode, const QString &AFileName,
                             const QByteArray &AFileBytes);

    // Whether the payment system hands whole files to its own upload procedure.
    static bool HasUploadMethod(TbuDBConnection *ADB, const QString &APaymentCode);

    static void ProcessFile(TbuDBConnection *ADB, qint64 AFileId);
    static void ProcessLine(TbuDBConnection *ADB, qint64 ALineId);
    static void RegImpPayment(TbuDBConnection *ADB, qint64 ALineId, qint64 AClientId, const QString &ACurrency,
                              qint64 AAccountId);
    static qint64 KeepAsUnknown(TbuDBConnection *ADB, qint64 ALineId);
    static void MarkNonPayment(TbuDBConnection *ADB, qint64 ALineId);
    static void ClearLinks(TbuDBConnection *ADB, qint64 ALineId);
    static void DeleteFile(TbuDBConnection *ADB, qint64 AFileId);
    static void Analyse(TbuDBConnection *ADB, qint64 AFileId, qint64 ALineId);
    // A statement's flag cell: "+" (or yes, 1) true, "-" (or no, 0) false, anything else none.
    static QVariant FlagValue(const QString &AText);
    // The statement figures staff may correct (upload time, number, rate, closed); of a closed
    // file only the closing mark changes. ARate is decimal text (empty: none).
    static void SetFileStatement(TbuDBConnection *ADB, qint64 AFileId, const QDateTime &AUploadDt, qint64 ANum,
                                 const QString &ARate, bool AClosed);
    // The line's statement figures staff may correct (LineFieldEditable); AValue as the cell
    // shows it: decimal text, a date as ДД.ММ.ГГГГ, a flag as 1 or 0, empty for none.
    static bool LineFieldEditable(const QString &AName);
    static void SetLineStatement(TbuDBConnection *ADB, qint64 ALineId, const QString &AName, const QString &AValue);

    struct TFile
    {
        qint64 FileId = 0;
        QDateTime CreateDt;
        QString Name, Currency, PaymentCode, PaymentCodeName;
        int RecCount = 0;
        int ErrCount = -1; // -1: not known
        bool HasAnalysis = false;
        // The statement's columns (zntrs_...) as exact text, absent when empty; a closed file is
        // neither processed, analysed nor deleted.
        QMap<QString, QString> Statement;
        bool Closed = false;
    };
    // Files imported in [AFrom, ATo] (an invalid bound is open), of one payment system when
    // APaymentCode is given; AHideProcessed leaves out files with no open line.
    static QList<TFile> Files(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo,
                              const QString &APaymentCode, bool AHideProcessed, qint64 AFileId = 0);

    struct TLine
    {
        qint64 LineId = 0, FileId = 0, ClientId = 0, AccountId = 0, PaymentDocId = 0;
        int FileLineNo = 0;
        QString State, ErrMsg, ClientCode, AccountNo, Sum, Fio, Inn, PaymentInfo, ReestrNum;
        // The currency of the line's account (empty without one) and of its file (empty: any).
        QString AccountCurrency, FileCurrency;
        QDateTime CreateDt;
        // Every column of the line by its name, as exact text (absent when empty).
        QMap<QString, QString> Fields;
    };
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed, qint64 ALineId = 0);
    // The state's group text ("" for none).
    static QString StateText(const QString &AState);
    static bool LineIsLinked(const QString &AState);
    static bool LineIsDuplicate(const QString &AState);
    static bool LineIsOpen(const QString &AState);

    // Payment systems offered for import (not private): code and name.
    static QList<QPair<QString, QString>> ImportPaymentCodes(TbuDBConnection *ADB);
    // Accounts of a client for manual assignment, of one currency when given: id and text (the
    // number, the contract, the operator in brackets, the balance and the currency).
    static QList<QPair<qint64, QString>> ClientAccounts(TbuDBConnection *ADB, qint64 AClientId, const QString &ACurrency);

    // The currency the operator works in ("home_currency", else RUB).
    static QString HomeCurrency(TbuDBConnection *ADB);
    // Currency codes; whether the user may register unidentified payments; the server's date.
    static QStringList Currencies(TbuDBConnection *ADB);
    // Currency codes with their names, by name.
    static QList<QPair<QString, QString>> CurrencyNames(TbuDBConnection *ADB);
    static bool CanRegUnknownPayment(TbuDBConnection *ADB);
    static QDate ServerDate(TbuDBConnection *ADB);
    // Values of an import's computed format: the expression (its "%" the file value) evaluated
    // for each value in a read-only transaction of its own, each value a bind; one result per
    // value (invalid: null). A statement rather than one expression is refused.
    static QVariantList ComputeValues(TbuDBConnection *ADB, const QString &AExpression, const QStringList &AValues);

    // Unidentified payments created in [AFrom, ATo] that are not registered yet.
    struct TUnknown
    {
        qint64 Id = 0;
        QDateTime PaymentDt, CreateDt;
        QString Sum, Currency, Name, PaymentCode, PaymentCodeName;
        qint64 TransactionNo = 0;
        QString CurrencyName;
    };
    static QList<TUnknown> UnknownPayments(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo);
    // Balance accounts in a currency (for registering an unidentified payment): id and text.
    static QList<QPair<qint64, QString>> AccountsInCurrency(TbuDBConnection *ADB, const QString &ACurrency,
                                                            const QString &AFilter);
    static void RegUnknownPayment(TbuDBConnection *ADB, qint64 AUnknownId, qint64 AAccountId);

    // The accounts an unidentified payment may go to: of every client and every visible kind, in
    // the payment's currency, in number order. ASearch (a mask: "*" any text, "?" one character,
    // "\" takes the next literally; without a wildcard it is found anywhere) keeps those whose
    // number, remark, client's code or name, or contract number match it. At most ALimit rows;
    // AMore tells whether others match too.
    struct TChooserAccount
    {
        qint64 AccountId = 0, ClientId = 0;
        QString Name, Remark, Category, CategoryName, Currency, Balance, ClientCode, ClientName, ContractName;
    };
    static QList<TChooserAccount> UnknownPaymentAccounts(TbuDBConnection *ADB, const QString &ACurrency,
                                                         const QString &ASearch, int ALimit, bool *AMore = nullptr);
    // What the account chooser looks for: the accounts of one client (0: of every client, listed
    // by client) in a currency, of one kind (empty: any visible kind) or only of the kinds that
    // take payments ('S', 'W', 'D'), other than one account (0 leaves none out).
    struct TAccountChoice
    {
        qint64 ClientId = 0;
        QString Currency, Category;
        bool PaymentKinds = false;
        qint64 NotAccountId = 0;
    };
    // The chooser's accounts, searched and limited as above.
    static QList<TChooserAccount> ChooserAccounts(TbuDBConnection *ADB, const TAccountChoice &AChoice,
                                                  const QString &ASearch, int ALimit, bool *AMore = nullptr);
};
