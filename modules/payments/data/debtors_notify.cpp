// The dialling job of debtor notifications (see the header).
#include "payments/data/debtors_notify.h"

#include "payments/data/debtors.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Wraps the select so that its whole result comes back as one JSON text in a single value. The
// select is pasted into the statement, not bound, so it has to be fixed text of this code.
QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect)
{
    // json_agg gives null over no rows; the coalesce turns that into '[]', so an empty result
    // parses to an empty array.
    const QString text = ADB->Select(QStringLiteral("select coalesce(json_agg(row_to_json(json_rows_))::text, '[]') from (%1) json_rows_").arg(ASelect),
                                     QVariantList{})
                             .toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// Runs the work as one transaction: commit on return, rollback and rethrow on any exception, a
// failed commit included. The callers below use one Unit per call or answer, so a later failure
// leaves the earlier ones committed.
template <typename F>
auto Unit(TbuDBConnection *ADB, F AWork)
{
    try {
        // A void result cannot be kept in a variable across the commit, hence the separate branch.
        if constexpr (std::is_void_v<decltype(AWork())>) {
            AWork();
            ADB->Commit();
        } else {
            auto r = AWork();
            ADB->Commit();
            return r;
        }
    } catch (...) {
        // The failure may have ended the transaction already; the check avoids a rollback with
        // nothing open.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// A null that still carries the string type, unlike a default QVariant, which has no type at all.
QVariant NullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

} // namespace

// Reads the effective options and checks each value before it is used. One bad value raises its
// error text, and since PlaceCalls and ReadAnswers both start here, neither does anything with the
// queue then.
QVariantMap TDebtorNotifyJob::CallOptions(TbuDBConnection *ADB)
{
    QVariantMap out;
    const QJsonArray rows = JsonRows(ADB, QStringLiteral("select name, value from bvx_debtors.effective_call_options()"));
    // Ends the transaction of the read before the checks, which may throw.
    if (ADB->InTransaction())
        ADB->Rollback();
    for (const QJsonValue &v : rows) {
        const QString name = v.toObject().value(u"name").toString(), value = v.toObject().value(u"value").toString();
        const QString error = TDebtorRoutines::CheckCallValue(name, value);
        if (!error.isEmpty())
            throw EbvxException(error);
        out.insert(name, value);
    }
    return out;
}

// Joins the root and the files_path option and refuses a result outside the root. With root
// /spool, "calls" gives /spool/calls and an empty path gives /spool itself, while "../x" cleans to
// /x and raises.
QString TDebtorNotifyJob::CallFolder(const QString &ASpoolRoot, const QVariantMap &AOptions)
{
    if (ASpoolRoot.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Не задана папка очереди звонков"));
    const QString root = QDir::cleanPath(QDir(ASpoolRoot).absolutePath());
    const QString folder = QDir::cleanPath(root + u'/' + AOptions.value(QStringLiteral("files_path")).toString());
    // The slash matters: without it /spool2 would pass as lying inside /spool.
    if (folder != root && !folder.startsWith(root + u'/'))
        throw EbvxException(QStringLiteral("Путь к файлам вне папки очереди звонков: %1")
                                .arg(AOptions.value(QStringLiteral("files_path")).toString()));
    return folder;
}

// Tests a time against "HH:MM-HH:MM" in minutes of the day, start included and end excluded. Text
// without exactly one dash allows no time, and neither do two equal bounds.
bool TDebtorNotifyJob::WithinLimit(const QString &ALimit, const QTime &ATime)
{
    const QStringList parts = ALimit.split(u'-');
    if (parts.size() != 2)
        return false;
    const auto minutes = [](const QString &S) {
        const QStringList hm = S.split(u':');
        return hm.value(0).toInt() * 60 + hm.value(1).toInt();
    };
    const int from = minutes(parts[0]), to = minutes(parts[1]), now = ATime.hour() * 60 + ATime.minute();
    if (from <= to)
        return now >= from && now < to;
    // For 21:00-08:00 the bounds are 1260 and 480: 23:30 (1410) passes the first test, 07:59 (479)
    // the second, and 08:00 passes neither.
    return now >= from || now < to; // a window over midnight
}

// Reduces a phone to ASCII digits with an optional leading plus; empty means it cannot be dialled.
// "8 (495) 000-11-22" becomes 84950001122. Any character other than spaces, dashes and brackets
// rejects the whole phone, so a letter or an inner line break does not reach the call file.
QString TDebtorNotifyJob::DialNumber(const QString &APhone)
{
    QString s;
    for (const QChar ch : APhone.trimmed()) {
        if (ch.isDigit() && ch.unicode() < 128)
            s += ch;
        else if (ch == u'+' && s.isEmpty())
            s += ch;
        else if (ch != u' ' && ch != u'-' && ch != u'(' && ch != u')')
            return {};
    }
    // The plus does not count towards the 3 to 15 digits.
    const int digits = int(s.size()) - (s.startsWith(u'+') ? 1 : 0);
    return digits >= 3 && digits <= 15 ? s : QString();
}

QString TDebtorNotifyJob::CallFileText(const QVariantMap &AOptions, const QString &ANumber, qint64 ADebtsId, const QString &ADebt)
{
    const auto v = [&](const char *AName) { return AOptions.value(QString::fromLatin1(AName)).toString(); };
    QString debt;
    // Drops whatever is not part of a plain number, such as digit grouping: "1 234.50" is written
    // as 1234.50.
    for (const QChar ch : ADebt)
        if (ch.isDigit() || ch == u'.' || ch == u'-')
            debt += ch;
    return QStringLiteral("Channel: %1/%2\nCallerID: %3\nMaxRetries: %4\nRetryTime: %5\nWaitTime: %6\n"
                          "Context: %7\nExtension: %8\nPriority: %9\n")
               .arg(v("channel"), ANumber, v("callerid"), v("maxretries"), v("retrytime"), v("waittime"), v("context"),
                    v("extension"), v("priority"))
           + QStringLiteral("Set: DEBTOR_ID=%1\nSet: DEBT=%2\n").arg(ADebtsId).arg(debt);
}

// Takes the waiting calls and, for each, finds a number, writes a temporary file, records the call
// and moves the file into the queue. Each call ends up placed, refused for want of a number, or
// deferred; deferred ones get no record here.
TDebtorNotifyJob::TResult TDebtorNotifyJob::PlaceCalls(TbuDBConnection *ADB, const QString &ASpoolRoot)
{
    TResult r;
    const QVariantMap options = CallOptions(ADB);
    const QString folder = CallFolder(ASpoolRoot, options);
    // The time comes from the database session, not from this machine's clock.
    const QTime now = QTime::fromString(ADB->Select(QStringLiteral("select to_char(localtime, 'HH24:MI:SS')"), QVariantList{}).toString(),
                                        QStringLiteral("HH:mm:ss"));
    const QJsonArray calls = JsonRows(ADB, QStringLiteral("select * from bvx_debtors.calls_to_place()"));
    if (ADB->InTransaction())
        ADB->Rollback();
    // Checked after the calls are read, so that the number put off can be reported.
    if (!WithinLimit(options.value(QStringLiteral("call_limit")).toString(), now)) {
        r.OutsideHours = true;
        r.Deferred = int(calls.size());
        return r;
    }
    if (!QDir().mkpath(folder + QStringLiteral("/.tmp")))
        throw EbvxException(QStringLiteral("Не удалось создать папку очереди звонков: %1").arg(folder));
    // Free places in the queue: with a limit of 10 and 8 files waiting, two calls are placed and
    // the rest deferred. It goes negative when the queue is already over the limit. Files in .tmp
    // are not counted, as the listing does not descend.
    int free = options.value(QStringLiteral("max_spooled_files")).toInt()
               - int(QDir(folder).entryList(QStringList{QStringLiteral("*.call")}, QDir::Files).size());
    for (const QJsonValue &v : calls) {
        const QJsonObject o = v.toObject();
        const qint64 id = o.value(u"jt_client_debts_id").toVariant().toLongLong();
        QString number;
        // The first phone that can be dialled wins; if none can, number is left empty by the last
        // attempt.
        for (const QString &p : o.value(u"phones").toString().split(QRegularExpression(QStringLiteral("[,;]"))))
            if (!(number = DialNumber(p)).isEmpty())
                break;
        // Comes before the check for free places, so an unusable phone is recorded even when the
        // queue is full.
        if (number.isEmpty()) {
            Unit(ADB, [&] {
                ADB->Execute(QStringLiteral("call bvx_debtors.call_placed(:1, :2, :3, :4)"),
                             QVariantList{id, o.value(u"phones").toString(), NullText(),
                                          QStringLiteral("Нет номера телефона, пригодного для набора")},
                             TbuDBQueryOptions());
            });
            ++r.Refused;
            continue;
        }
        if (free <= 0) {
            ++r.Deferred;
            continue;
        }
        // The random part keeps repeated calls to one debtor apart. The id is also the file's base
        // name, by which ReadAnswers matches the answer to the record.
        const QString callId = QStringLiteral("debt-%1-%2").arg(id).arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        const QString tmp = folder + QStringLiteral("/.tmp/") + callId + QStringLiteral(".call");
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(CallFileText(options, number, id, o.value(u"debt").toString()).toUtf8()) < 0)
            throw EbvxException(QStringLiteral("Не удалось записать файл звонка: %1").arg(tmp));
        // Closing flushes the buffered text, which has to be on disk before the file is moved.
        f.close();
        try {
            Unit(ADB, [&] {
                // The details whose debt the file tells are notified with the call.
                const QJsonValue details = o.value(u"detail_ids");
                ADB->Execute(QStringLiteral("call bvx_debtors.call_placed(:1, :2, :3, :4, cast(:5 as bigint[]))"),
                             QVariantList{id, number, callId, NullText(),
                                          details.isString() ? QVariant(details.toString()) : NullText()},
                             TbuDBQueryOptions());
            });
        } catch (...) {
            // The call was not recorded, so its file must not stay behind.
            QFile::remove(tmp);
            throw;
        }
        // The server sees the file only whole, once the call is on record.
        if (!QFile::rename(tmp, folder + u'/' + callId + QStringLiteral(".call")))
            throw EbvxException(QStringLiteral("Не удалось поставить файл звонка в очередь: %1").arg(callId));
        ++r.Placed;
        --free;
    }
    return r;
}

// Reads the finished call files, passes each outcome to the database and returns how many belonged
// to known calls. Files that cannot be opened or carry no final status stay for a later run.
int TDebtorNotifyJob::ReadAnswers(TbuDBConnection *ADB, const QString &ASpoolRoot)
{
    const QString done = CallFolder(ASpoolRoot, CallOptions(ADB)) + QStringLiteral("/done");
    int count = 0;
    const QFileInfoList files = QDir(done).entryInfoList(QStringList{QStringLiteral("*.call")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
        QFile f(fi.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString status, duration, error;
        // When a key occurs on several lines, the last one counts.
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QString l = line.trimmed();
            if (l.startsWith(QStringLiteral("Status:")))
                status = l.mid(7).trimmed();
            else if (l.startsWith(QStringLiteral("Duration:")))
                duration = l.mid(9).trimmed();
            else if (l.startsWith(QStringLiteral("Error:")))
                error = l.mid(6).trimmed();
        }
        f.close();
        int result = -1;
        if (status.compare(QStringLiteral("Completed"), Qt::CaseInsensitive) == 0)
            result = 2;
        else if (status.compare(QStringLiteral("Expired"), Qt::CaseInsensitive) == 0)
            result = 0;
        else if (status.compare(QStringLiteral("Failed"), Qt::CaseInsensitive) == 0)
            result = 1;
        if (result < 0)
            continue; // not answered yet
        // The conversion only tests that the duration is a number; the text itself is bound and
        // cast by the server, and anything else is stored as null.
        bool okLength = false;
        (void)duration.toDouble(&okLength);
        const QString callId = fi.completeBaseName();
        const bool known = Unit(ADB, [&] {
            return ADB->Select(QStringLiteral("select bvx_debtors.call_answered(:1, :2, cast(:3 as numeric), :4)"),
                               QVariantList{callId, qint64(result), okLength ? QVariant(duration) : NullText(),
                                            error.isEmpty() ? NullText() : QVariant(error.left(512))})
                .toBool();
        });
        // Removed after the commit: if recording throws, the file remains and is read again. An
        // answer to an unknown call is removed too, but not counted.
        QFile::remove(fi.absoluteFilePath());
        if (known)
            ++count;
    }
    return count;
}
