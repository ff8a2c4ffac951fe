#include "billing/data/correction_routines.h"

#include "base/db_connection.h"

#include <QVariant>

#include <functional>
#include <memory>

namespace {

const char *const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// One unit of work: committed when it ends, rolled back when it raises (a caller's open unit
// is the caller's to end).
QList<TBillEdit::TLogRow> Committed(TbuDBConnection *ADB, const std::function<void()> &AWork)
{
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        AWork();
        QList<TBillEdit::TLogRow> log = LastBillRunLog(ADB);
        if (own)
            ADB->Commit();
        return log;
    } catch (...) {
        if (own) {
            try {
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

} // namespace

QString CorrectionMonthName(int AMonth)
{
    return AMonth >= 1 && AMonth <= 12 ? QString::fromUtf8(kMonths[AMonth - 1]) : QString();
}

QDate ParseBeginBillDate(const QString &AText)
{
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return {};
    for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(t.left(10), QString::fromLatin1(format));
        if (d.isValid())
            return d;
    }
    return {};
}

QList<TCorrectionMonth> PeriodicCorrectionMonths(const QDate &ADate)
{
    QList<TCorrectionMonth> out;
    if (!ADate.isValid())
        return out;
    QDate m(ADate.year(), ADate.month(), 1);
    for (int i = 0; i < 6; ++i, m = m.addMonths(-1))
        out << TCorrectionMonth{m, CorrectionMonthName(m.month()), i > 0 && m.month() == 12};
    return out;
}

QList<TBillEdit::TLogRow> LastBillRunLog(TbuDBConnection *ADB)
{
    QList<TBillEdit::TLogRow> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select event_log_bill_id, coalesce(job_id, 0), coalesce(bill_id, 0), event_level, "
                       "to_char(event_dt, 'YYYY-MM-DD HH24:MI:SS'), coalesce(description, '') from event_log_bills "
                       "where job_id = bvx_session.get_log_event_ref() order by event_log_bill_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TBillEdit::TLogRow l;
        l.Id = r->GetAsInteger(0);
        l.JobId = r->GetAsInteger(1);
        l.BillId = r->GetAsInteger(2);
        const QString level = r->GetAsString(3);
        l.Level = level.isEmpty() ? QChar(u'0') : level.at(0);
        l.Dt = QDateTime::fromString(r->GetAsString(4), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        l.Description = r->GetAsWString(5);
        out << l;
    }
    return out;
}

QList<TBillEdit::TLogRow> RunBillCorrection(TbuDBConnection *ADB)
{
    return Committed(ADB, [ADB] {
        ADB->Execute(QStringLiteral("call do_bill_correction()"), QVariantList{}, TbuDBQueryOptions());
    });
}

QList<TBillEdit::TLogRow> RunPeriodicCorrection(TbuDBConnection *ADB, const QDate &AMonth)
{
    return Committed(ADB, [ADB, AMonth] {
        ADB->Execute(QStringLiteral("call do_periodic_correction(cast(:1 as timestamp))"),
                     QVariantList{QDate(AMonth.year(), AMonth.month(), 1)}, TbuDBQueryOptions());
    });
}
