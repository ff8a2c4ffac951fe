/*
 * Supports a run that makes one report file per client: part of it puts the run's parameters and
 * the current client into tables, the rest builds file names. The parameters are written for the
 * run, the client before its file. A name comes from BatchReportFileName and then goes through
 * UniqueRunFileName, with one set of used names for the whole run.
 */
#include "reports/data/batch_report_files.h"
#include "reports/data/report_client_lookups.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QHash>
#include <QStringList>

// A negative call option is bound as null. The dates go as ISO text without a time, so 2024-03-31
// is cast to midnight at the start of that day.
void WriteBatchReportParams(TbuDBConnection *ADB, const TBatchReportParams &AParams)
{
    ADB->Execute(QStringLiteral("delete from batch_print_reports_params"), QVariantList{}, TbuDBQueryOptions());
    ADB->Execute(QStringLiteral("insert into batch_print_reports_params (date_from, date_to, generate_null, calls_pay_type, "
                                "calls_call_type) values (cast(:1 as timestamp), cast(:2 as timestamp), cast(:3 as bigint), "
                                "cast(:4 as bigint), cast(:5 as bigint))"),
                 QVariantList{AParams.From.toString(Qt::ISODate), AParams.To.toString(Qt::ISODate), qint64(AParams.GenerateNull ? 1 : 0),
                              AParams.CallsPayType < 0 ? QVariant() : QVariant(qint64(AParams.CallsPayType)),
                              AParams.CallsCallType < 0 ? QVariant() : QVariant(qint64(AParams.CallsCallType))},
                 TbuDBQueryOptions());
}

void SetBatchReportClient(TbuDBConnection *ADB, qint64 AClientId)
{
    // Rows with another cause stay in the table.
    ADB->Execute(QStringLiteral("delete from clients_temp where cause = 4"), QVariantList{}, TbuDBQueryOptions());
    ADB->Execute(QStringLiteral("insert into clients_temp (client_id, cause) values (cast(:1 as bigint), 4)"),
                 QVariantList{AClientId}, TbuDBQueryOptions());
}

QHash<qint64, QString> ClientCodes(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    const auto &codes = ReportClientLookups().ClientCodes;
    if (!codes)
        throw EbvxException(QStringLiteral("Коды клиентов недоступны в этой программе"));
    return codes(ADB, AIds);
}

namespace {

// The date format of the settings ("MMYYYY", "DD.MM.YYYY") as a Qt one.
QString QtDateFormat(const QString &AFormat)
{
    // Only years and days change case, as Qt reads "MM" as the month too: "DD.MM.YYYY" becomes
    // "dd.MM.yyyy".
    QString f = AFormat;
    f.replace(QStringLiteral("YYYY"), QStringLiteral("yyyy")).replace(QStringLiteral("YY"), QStringLiteral("yy"));
    f.replace(QStringLiteral("DD"), QStringLiteral("dd"));
    return f;
}

QString SafeFilePart(QString AText)
{
    // One character is replaced by one, so the length stays: "A/B:1" becomes "A~B~1".
    for (QChar &ch : AText)
        if (QStringLiteral("\"*/:<>?\\|").contains(ch) || ch.unicode() < 32)
            ch = u'~';
    // No climbing out of the folder through the name.
    AText.replace(QStringLiteral(".."), QStringLiteral("~~"));
    return AText;
}

} // namespace

QString BatchReportFileName(const QString &AMask, const QString &AClientCode, const QString &ADateFormat, const QDate &AFrom,
                            const QDate &ATo, const QDate &AWorkDate)
{
    const QString fmt = QtDateFormat(ADateFormat);
    QString name = AMask;
    name.replace(QStringLiteral("%client%"), SafeFilePart(AClientCode));
    name.replace(QStringLiteral("%date_from%"), AFrom.toString(fmt));
    name.replace(QStringLiteral("%date_to%"), ATo.toString(fmt));
    name.replace(QStringLiteral("%date%"), AWorkDate.toString(fmt));
    // The whole name is cleaned again because the mask and the date format can bring in
    // separators: "%client%/%date%" gives one name with "~", not a subfolder.
    return SafeFilePart(name);
}

QString UniqueRunFileName(const QString &AName, QSet<QString> &AUsed)
{
    QString name = AName;
    // Each try starts from AName, so a third "a" becomes "a_[3]" and not "a_[2]_[3]". A numbered
    // name already in the set is passed over too.
    for (int n = 2; AUsed.contains(name); ++n)
        name = AName + QStringLiteral("_[%1]").arg(n);
    AUsed.insert(name);
    return name;
}
