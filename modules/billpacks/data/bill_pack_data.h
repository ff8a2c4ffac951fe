#pragma once
// The database side of payment documents in packs: the report rows of a batch (the session's
// bills_report_tmp), the stored file types and files of exported documents, and the queuing of
// their mailing.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

struct TBillPackRow
{
    qint64 ReportId = 0; // 0: no template prints this document
    qint64 BillId = 0;
    int Seq = 0;
    qint64 DocTypeId = 0;
    QString DocTypeName, ReportName, BillName;
};

// A parameter the report templates ask before a run ("report_params").
struct TReportParam
{
    QString Name, Type, Description, Value;
};

struct TBillFileType
{
    qint64 Id = 0;
    QString Code, Ext, Description;
};

namespace TBillPackData {

// Empties bills_report_tmp, fills it with the batch (seq = position) and returns its rows in
// that order, with the template the database chooses for each document.
QList<TBillPackRow> FillReportTmp(TbuDBConnection *ADB, const QList<qint64> &ABillIds);
// The same filling without reading the rows back: where only the table is read (the signers of
// a whole run, a worker's copy of its batch), memory does not grow with the documents.
void PutReportTmp(TbuDBConnection *ADB, const QList<qint64> &ABillIds);
// Copies per row of bills_report_tmp by seq (the copies dialog's answer).
void SetCopies(TbuDBConnection *ADB, const QList<QPair<int, int>> &ASeqQty);

QList<TBillFileType> FileTypes(TbuDBConnection *ADB);
// Stores the files of one document as one unit: all of them or, on an error, none.
struct TFile
{
    qint64 FileTypeId = 0;
    QString Name;
    int PagesCount = 0;
    QByteArray Data;
};
void StoreFiles(TbuDBConnection *ADB, qint64 ABillId, const QList<TFile> &AFiles);
// The stored file of a document and type (empty when none), and the names stored for a document.
QByteArray StoredFile(TbuDBConnection *ADB, qint64 ABillId, qint64 AFileTypeId);

// Queues the mailing of documents whose files are stored, then runs the job "Рассылка счетов",
// which puts the mails into the mail queue. One unit of work. The number of rows queued.
int QueueMailing(TbuDBConnection *ADB, const QList<qint64> &ABillIds, const QString &ATestMail);
// The connections the session's login may still open (its limit less those it holds), or -1 with
// no limit.
int SpareConnections(TbuDBConnection *ADB);

// A mailing's documents, taken for this session until released: those another session is
// mailing now ("busy") and those already marked sent ("sent") are left out, each with the line
// the log gives it (the single mail of a document refuses with the same words).
struct TMailTake
{
    QList<qint64> Taken;
    QList<QPair<qint64, QString>> Skipped; // id and why
};
TMailTake TakeMailDocuments(TbuDBConnection *ADB, const QList<qint64> &ABillIds);
void ReleaseMailDocuments(TbuDBConnection *ADB, const QList<qint64> &ABillIds);

// Documents of a client group (0: all) whose period lies in [AFrom, ATo], in client and date order.
struct TGroupBill
{
    qint64 BillId = 0;
    QString Client, Name;
};
QList<TGroupBill> GroupBills(TbuDBConnection *ADB, qint64 AClientGroupId, const QDate &AFrom, const QDate &ATo);
struct TChoice
{
    qint64 Id = 0;
    QString Name;
};
QList<TChoice> ClientGroups(TbuDBConnection *ADB);
// The asked report parameters by name, each with its default as the value.
QList<TReportParam> ReportParams(TbuDBConnection *ADB);

} // namespace TBillPackData
