#pragma once
// Registries of documents and what goes with them: the check that the documents to register
// share a month and a group, the number a new registry would get and the registration in a new
// registry as one unit, the delivery summary per client, the registry of payment documents for
// signatures, and returned documents found by bar code or number and registered on a date.
#include "bills/data/bill_search.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TbuDBConnection;

class TBillRegistries
{
public:
    TBillRegistries() = delete;

    struct TCheck
    {
        QString Refusal;  // empty: may be registered
        QString Month;    // "yyyyMM" of the documents not yet registered
        qint64 GroupId = 0;
    };
    // Only documents not yet registered count; the first of them fixes the month and the group.
    static TCheck CheckSelection(const QList<const TBillSearch::TBill *> &ABills);

    static QString ProposedName(TbuDBConnection *ADB, const QString &AMonth, qint64 AGroupId);
    struct TRegistered
    {
        qint64 RegistryId = 0;
        QString Name;
        QList<qint64> Ids;
    };
    // A new registry and the registration of the documents in it, committed together.
    static TRegistered RegisterInNew(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &AMonth,
                                     qint64 AGroupId, const QString &ARemark);

    struct TDeliveryRow
    {
        qint64 ClientId = 0;
        QString Client, Remark;
    };
    // One row per client: "<type> - <count>" per document type, joined with ", ", types in the
    // order they first appear; rows by client name.
    static QList<TDeliveryRow> DeliverySummary(const QList<const TBillSearch::TBill *> &ABills);

    // The registry of payment documents for signatures, by client name and document type, each
    // field quoted when it needs it.
    static QStringList RegistryLines(QList<const TBillSearch::TBill *> ABills, const QString &APeriodFrom,
                                     const QString &APeriodTo);
    static QString CsvField(const QString &AText);
    // Writes the lines in the code page the accounting programs read (CP1251), CR LF ended.
    static void WriteLines(const QString &APath, const QStringList &ALines);

    // Hands a document to the mail queue with its printed form and marks it sent, committed;
    // the date of the mark. A client without an e-mail address refuses, and so does a document
    // a mailing of another session holds now or one already sent (the mailing log's words).
    static QDateTime MailBill(TbuDBConnection *ADB, qint64 ABillId, const QString &ASender, const QString &AFileName,
                              const QByteArray &ABody);
    // The documents of a mailing in the order given, with the client and address that group
    // them and the pack each belongs to (the document it was made from, else itself).
    struct TMailDoc
    {
        qint64 BillId = 0, ClientId = 0, RootBillId = 0;
        QString ClientCode, ClientName, Email, Number, DocType;
        QDate BillDate, BeginDate, EndDate;
        bool CanSend = true;          // the client takes documents of this type by e-mail
        qint64 AttachmentFileId = 0;  // the extra file of the client's branch (0: none)
    };
    static QList<TMailDoc> MailDocuments(TbuDBConnection *ADB, const QList<qint64> &AIds);
    // The address of a client whose documents carry none (empty: none known).
    static QString ClientMailAddress(TbuDBConnection *ADB, qint64 AClientId);
    // The language a client takes its documents in (its parameter "31.DOCS_LANGUAGE"; empty: none).
    static QString ClientDocsLanguage(TbuDBConnection *ADB, qint64 AClientId);
    // The server process of the connection, as the event log names a session.
    static qint64 SessionId(TbuDBConnection *ADB);
    // The extra file of a mail by its id: name and bytes; an empty name when there is none.
    static QPair<QString, QByteArray> MailAttachment(TbuDBConnection *ADB, qint64 AFileId);
    // One mail of a group with its files, committed; with AMark the documents are marked sent.
    static void MailBills(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &ATo, const QString &ASender,
                          const QString &ACopy, const QString &ASubject, const QString &AText,
                          const QList<QPair<QString, QByteArray>> &AFiles, bool AMark);
    // The template documents are printed with (0: none).
    static qint64 DocumentTemplate(TbuDBConnection *ADB);
    // Registers the return on the date, committed; the date stored.
    static QDateTime RegisterReturn(TbuDBConnection *ADB, qint64 ABillId, const QDate &ADate);
};

// The documents' mailing list and the extra file of a client's mails are read by the
// notifications module's routines: it fills these in when the program registers its hooks
// (RegisterNotificationHooks, or TBillMailing::Register alone). Without them TBillRegistries
// refuses both.
struct TBillMailHooks
{
    std::function<QList<TBillRegistries::TMailDoc>(TbuDBConnection *ADB, const QList<qint64> &AIds)> MailDocuments;
    std::function<QPair<QString, QByteArray>(TbuDBConnection *ADB, qint64 AFileId)> MailAttachment;
};
TBillMailHooks &BillMailHooks();
