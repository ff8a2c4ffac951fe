/*
 * Moves payment documents between the database and plain lists over a connection the caller passes
 * in, keeping no state of its own. Calls that write go through InUnit, which opens a transaction,
 * runs the work and commits or rolls back; the plain lookups run directly and leave the caller's
 * transaction as it is. What ties the calls together is the session's bills_report_tmp:
 * FillReportTmp or PutReportTmp must load a batch before SetCopies can set copies on it, and the
 * next filling drops them. Lists of ids travel as one array text built by IdArray.
 */
#include "billpacks/data/bill_pack_data.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/work_limits.h"
#include "ground/exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <memory>

namespace {

// Written straight into one string: a list of a string per id takes several times the text.
QString IdArray(const QList<qint64> &AIds)
{
    // Builds the text form of a PostgreSQL array: ids 5 and 17 give "{5,17}", and an empty list
    // gives "{}", a valid array of no elements.
    QString out;
    // Twelve characters per id is an estimate, not a limit: longer ids make the string grow, at
    // the cost of another allocation.
    out.reserve(AIds.size() * 12 + 2);
    out += QLatin1Char('{');
    for (qsizetype i = 0; i < AIds.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QString::number(AIds[i]);
    }
    out += QLatin1Char('}');
    return out;
}

// Must run inside InUnit, so that the delete and the insert succeed or fail together.
void FillReportTmpIn(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    // Clears the previous batch first; otherwise its rows would mix with the new ones and two rows
    // could share a seq.
    ADB->Execute(QStringLiteral("delete from bills_report_tmp"), QVariantList{}, TbuDBQueryOptions());
    // Ordinality counts from 1, so u.n - 1 makes seq the index in the caller's list: ids {70,55}
    // get seq 0 and 1. An id given twice yields two rows with a seq each.
    ADB->Execute(QStringLiteral("insert into bills_report_tmp (bill_id, report_id, seq) "
                                "select u.id, get_template_id_vsw(u.id), u.n - 1 "
                                "  from unnest(:1::bigint[]) with ordinality u(id, n)"),
                 QVariantList{IdArray(ABillIds)}, TbuDBQueryOptions());
}

// A writing call is one unit of work on a connection that holds nothing of the caller's.
template <typename F> auto InUnit(TbuDBConnection *ADB, F &&AWork)
{
    // Checked before anything else, because the rollback below would throw the caller's unsaved
    // changes away.
    if (ADB->InWriteTransaction())
        throw EbvxException(QStringLiteral("Операция не начата: есть незавершённая транзакция с изменениями. "
                                           "Сохраните или отмените их."));
    // What is still open here holds no changes, so ending it loses nothing and the unit starts on
    // a fresh transaction.
    if (ADB->InTransaction())
        ADB->Rollback();
    ADB->StartTransaction();
    try {
        // The result is held in a variable across the commit, so AWork has to return a value; work
        // with nothing to report returns 0.
        auto result = AWork();
        // Commit stands inside the try, so a failing commit takes the same path as failing work.
        ADB->Commit();
        return result;
    } catch (...) {
        // The transaction may already be over when the error arrives, hence the test before
        // rolling back.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

// Left joins keep a row for a document with no template, type or name; such gaps come back as 0 or
// an empty text, so the result still lines up with the batch.
QList<TBillPackRow> TBillPackData::FillReportTmp(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    // The temporary table is the session's own: filling it touches nobody else's rows.
    return InUnit(ADB, [&] {
    FillReportTmpIn(ADB, ABillIds);
    QList<TBillPackRow> out;
    // Read within the same unit as the filling. The record set is released when the lambda ends,
    // which is before InUnit commits.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select coalesce(t.report_id, 0), t.bill_id, t.seq, coalesce(b.doc_type_id, 0), "
                       "       coalesce(d.name, ''), coalesce(r.name, ''), coalesce(bvx_bill_fmt.bill_name(t.bill_id), '') "
                       "  from bills_report_tmp t "
                       "  left join bills b on b.bill_id = t.bill_id "
                       "  left join doc_types d on d.doc_type_id = b.doc_type_id "
                       "  left join reports r on r.report_id = t.report_id "
                       " order by t.seq"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TBillPackRow{r->GetAsInteger(0), r->GetAsInteger(1), int(r->GetAsInteger(2)), r->GetAsInteger(3),
                            r->GetAsWString(4), r->GetAsWString(5), r->GetAsWString(6)};
    return out;
    });
}

void TBillPackData::PutReportTmp(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    InUnit(ADB, [&] {
        FillReportTmpIn(ADB, ABillIds);
        return 0;
    });
}

// Splits the batch by the database's answer to each document. The taking is committed before the
// lists are returned, so the caller can start other units while the documents stay taken.
TBillPackData::TMailTake TBillPackData::TakeMailDocuments(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    return InUnit(ADB, [&] {
        TMailTake out;
        // The refusal text is worked out for refused rows alone; a taken row has null there, and
        // the loop does not read that column for it.
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select t.bill_id, case when t.taken then 1 else 0 end, "
                           "case when not t.taken then bvx_bill.mail_refusal(t.bill_id, t.reason) end "
                           "from bvx_bill.take_mail_documents(cast(:1 as bigint[])) t"),
            TbuDBQueryOptions(), QVariantList{IdArray(ABillIds)});
        for (; !r->Eof(); r->Next()) {
            if (r->GetAsInteger(1) != 0)
                out.Taken << r->GetAsInteger(0);
            else
                out.Skipped << qMakePair(r->GetAsInteger(0), r->GetAsWString(2));
        }
        return out;
    });
}

void TBillPackData::ReleaseMailDocuments(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    // Returns before InUnit, so an empty list neither raises over unsaved changes nor ends an open
    // transaction.
    if (ABillIds.isEmpty())
        return;
    InUnit(ADB, [&] {
        ADB->Select(QStringLiteral("select bvx_bill.release_mail_documents(cast(:1 as bigint[]))"), QVariantList{IdArray(ABillIds)});
        return 0;
    });
}

void TBillPackData::SetCopies(TbuDBConnection *ADB, const QList<QPair<int, int>> &ASeqQty)
{
    // Each pair is (seq, copies), while the statement binds copies first: the pair (0, 3) sets qty
    // = 3 on the row with seq 0. A seq that matches no row changes nothing.
    InUnit(ADB, [&] {
        for (const auto &p : ASeqQty)
            ADB->Execute(QStringLiteral("update bills_report_tmp set qty = :1 where seq = :2"),
                         QVariantList{qint64(p.second), qint64(p.first)}, TbuDBQueryOptions());
        return 0;
    });
}

QList<TBillFileType> TBillPackData::FileTypes(TbuDBConnection *ADB)
{
    // No unit here: a plain read works inside whatever transaction the caller has, even one with
    // unsaved changes.
    QList<TBillFileType> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select bill_file_type_id, code, ext, coalesce(description, '') from bill_file_types "
                       " order by bill_file_type_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TBillFileType{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsWString(2), r->GetAsWString(3)};
    return out;
}

void TBillPackData::StoreFiles(TbuDBConnection *ADB, qint64 ABillId, const QList<TFile> &AFiles)
{
    InUnit(ADB, [&] {
        // The contents travel as hex text and are decoded by the server, so bytes 00 FF are sent
        // as "00ff" at twice the length. An error on a later file rolls back the earlier ones.
        for (const TFile &f : AFiles)
            ADB->Execute(QStringLiteral("call bvx_bill_files.add_file(:1, :2, :3, :4, decode(:5, 'hex'))"),
                         QVariantList{ABillId, f.FileTypeId, f.Name, qint64(f.PagesCount),
                                      QString::fromLatin1(f.Data.toHex())},
                         TbuDBQueryOptions());
        return 0;
    });
}

QByteArray TBillPackData::StoredFile(TbuDBConnection *ADB, qint64 ABillId, qint64 AFileTypeId)
{
    // A missing file and a stored file of no bytes both come back as an empty array, so the result
    // alone does not tell them apart.
    const QVariant v = ADB->Select(QStringLiteral("select encode(data, 'hex') from bill_files "
                                                  " where bill_id = :1 and bill_file_type_id = :2"),
                                   QVariantList{ABillId, AFileTypeId});
    return QByteArray::fromHex(v.toString().toLatin1());
}

int TBillPackData::SpareConnections(TbuDBConnection *ADB)
{
    // Counts the login's sessions on the server, this one included: a limit of 10 with 4 open
    // gives 6. A count above the limit is held at 0, which keeps -1 free to mean "no limit".
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select case when r.rolconnlimit < 0 then -1 else greatest(r.rolconnlimit - "
                       "(select count(*) from pg_catalog.pg_stat_activity a where a.usename = session_user), 0) end "
                       "from pg_catalog.pg_roles r where r.rolname = session_user"),
        TbuDBQueryOptions(), QVariantList{});
    return r->Eof() ? -1 : int(r->GetAsInteger(0));
}

int TBillPackData::QueueMailing(TbuDBConnection *ADB, const QList<qint64> &ABillIds, const QString &ATestMail)
{
    return InUnit(ADB, [&] {
        // A blank test address is bound as null, otherwise the trimmed one. The count is taken
        // here, before the job runs, and is what the caller gets.
        const int n = ADB->Select(QStringLiteral("select bvx_send_bills.queue_bills(:1::bigint[], :2)"),
                                  QVariantList{IdArray(ABillIds), ATestMail.trimmed().isEmpty() ? QVariant()
                                                                                                : QVariant(ATestMail.trimmed())})
                          .toInt();
        // The job runs at once in this session, longer than a screen's statement may.
        const TWorkLimits limits(ADB, "month_jobs");
        // Runs in the same unit as the queuing, so an error raised by the job rolls the queued
        // rows back too. The limits object lives until the lambda returns.
        ADB->Execute(QStringLiteral("call start_job('SEND_BILLS', true, 0, null, true, 0)"), QVariantList{},
                     TbuDBQueryOptions());
        return n;
    });
}

QList<TBillPackData::TGroupBill> TBillPackData::GroupBills(TbuDBConnection *ADB, qint64 AClientGroupId,
                                                           const QDate &AFrom, const QDate &ATo)
{
    QList<TGroupBill> out;
    // The whole period must fit: a document that begins in the range but ends a day after ATo is
    // left out. The upper bound is the last second of ATo, so an end_date with a time on that day
    // still counts. Sorting by client_id after the shown name keeps two clients with the same name
    // apart.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select b.bill_id, coalesce(c.code, c.name), coalesce(bvx_bill_fmt.bill_name(b.bill_id), '') "
                       "  from bills b join client_contracts k on k.contract_id = b.contract_id "
                       "  join clients c on c.client_id = k.client_id "
                       " where (:1 = 0 or c.client_group_id = :1) and b.begin_date >= :2 and b.end_date <= :3 "
                       " order by coalesce(c.code, c.name), c.client_id, b.bill_date, b.bill_id"),
        TbuDBQueryOptions(),
        QVariantList{AClientGroupId, QDateTime(AFrom, QTime(0, 0)), QDateTime(ATo, QTime(23, 59, 59))});
    for (; !r->Eof(); r->Next())
        out << TGroupBill{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsWString(2)};
    return out;
}

QList<TBillPackData::TChoice> TBillPackData::ClientGroups(TbuDBConnection *ADB)
{
    QList<TChoice> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select client_group_id, name from client_groups order by name"), TbuDBQueryOptions(),
        QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TChoice{r->GetAsInteger(0), r->GetAsWString(1)};
    return out;
}

QList<TReportParam> TBillPackData::ReportParams(TbuDBConnection *ADB)
{
    QList<TReportParam> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select var_name, coalesce(var_type, 'C'), coalesce(description, ''), "
                       "coalesce(default_value, '') from report_params order by var_name"),
        TbuDBQueryOptions(), QVariantList{});
    // The type is trimmed, so padding stored around it does not get in the way of a comparison.
    for (; !r->Eof(); r->Next())
        out << TReportParam{r->GetAsWString(0), r->GetAsWString(1).trimmed(), r->GetAsWString(2), r->GetAsWString(3)};
    return out;
}
