// The bank registries (see the header).
#include "payments/data/bank_registries.h"

#include "base/db_connection.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Has the server fold the rows of ASelect into one JSON array, which the callers walk and read by
// column name, so each column of the query needs a distinct name. ASelect is pasted into the
// statement as a subquery, while the values travel apart as :1, :2 in AParams.
QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect, const QVariantList &AParams)
{
    // Without the coalesce json_agg would give null for no rows; '[]' makes that case an empty
    // array. The callers cast amounts to text in their queries, because a JSON number could pass
    // through a double and lose exact decimals.
    const QString text = ADB->Select(QStringLiteral("select coalesce(json_agg(row_to_json(json_rows_))::text, '[]') from (%1) json_rows_").arg(ASelect),
                                     AParams)
                             .toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// A value as the file carries it: tabs and line feeds dropped, carriage returns as blanks, and
// the field separator, which would shift the bank's columns, as a comma.
QString CleanValue(const QString &AValue)
{
    QString r;
    r.reserve(AValue.size());
    for (const QChar c : AValue) {
        if (c == u'\t' || c == u'\n')
            continue;
        // A CR LF pair ends up as one blank, since the line feed was dropped above: "a;b", CR, LF,
        // "c" gives "a,b c".
        r += c == u'\r' ? QChar(u' ') : c == u';' ? QChar(u',') : c;
    }
    return r;
}

// Exact decimal text plus decimal text, digit by digit through qint128-free long arithmetic on
// the scaled integers (amounts have at most a few decimals).
QString AddDecimal(const QString &A, const QString &B)
{
    // Takes the sign off before the parts are cut, because the whole part of "-0.50" alone is zero
    // and could not carry it. "-12.5" gives "12", "5" and neg set.
    auto split = [](const QString &s, QString &whole, QString &frac, bool &neg) {
        QString t = s.trimmed();
        neg = t.startsWith(u'-');
        if (neg)
            t.remove(0, 1);
        whole = t.section(u'.', 0, 0);
        frac = t.section(u'.', 1);
    };
    QString wa, fa, wb, fb;
    bool na = false, nb = false;
    split(A.isEmpty() ? QStringLiteral("0") : A, wa, fa, na);
    split(B.isEmpty() ? QStringLiteral("0") : B, wb, fb, nb);
    // Both fractions are padded to the longer one so that the integers share a scale: 1.5 and 2.25
    // become 150 and 225, whose sum 375 is written back as 3.75.
    const int scale = int(std::max(fa.size(), fb.size()));
    // The digits of each operand without the point, and their sum, have to fit into a qint64; the
    // padding to the common scale counts too.
    const qint64 ia = (wa + fa.leftJustified(scale, u'0')).toLongLong() * (na ? -1 : 1);
    const qint64 ib = (wb + fb.leftJustified(scale, u'0')).toLongLong() * (nb ? -1 : 1);
    const qint64 sum = ia + ib;
    // Padding to scale + 1 keeps one digit in front of the point: a sum of 5 at scale 2 becomes
    // "005" and then "0.05". The minus is added after that, so it doesn't disturb the cut.
    QString digits = QString::number(sum < 0 ? -sum : sum).rightJustified(scale + 1, u'0');
    QString r = scale > 0 ? digits.left(digits.size() - scale) + u'.' + digits.right(scale) : digits;
    return (sum < 0 ? QStringLiteral("-") : QString()) + r;
}

} // namespace

// Shortens only text that has a point, so "100" keeps its zeros while "12.50" becomes "12.5" and
// "3.00" becomes "3". Empty text stays empty, which leaves an empty column empty in the file. The
// point must still be a '.', so this has to run before a recipient's separator is put in.
QString TBankRegistries::ShortDecimal(const QString &ADecimal)
{
    QString s = ADecimal.trimmed();
    if (s.isEmpty())
        return s;
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // What is left of "-0.00" is "-0", and of ".00" nothing at all; both are written as a plain
    // zero.
    if (s == QStringLiteral("-0") || s.isEmpty())
        s = QStringLiteral("0");
    return s;
}

QString TBankRegistries::Caption(TKind AKind)
{
    return AKind == TKind::Reestr41 ? QStringLiteral("Реестр начисления задолженостей") : QStringLiteral("Реестр сальдо");
}

// DefaultStart passes this name to last_export and Export writes it to the event log, so a change
// here reaches both.
QString TBankRegistries::ModuleName(TKind AKind)
{
    return AKind == TKind::Reestr41 ? QStringLiteral("EXP_REESTR_4_1") : QStringLiteral("EXP_REESTR_4_3");
}

QDateTime TBankRegistries::DefaultStart(TbuDBConnection *ADB, TKind AKind)
{
    const QVariant v = ADB->Select(QStringLiteral("select bvx_registries.last_export(:1)"), QVariantList{ModuleName(AKind)});
    const QDateTime dt = v.toDateTime();
    // A null or unreadable time falls back to the first midnight of the year 2000, so the caller
    // gets a valid start in any case.
    return dt.isValid() ? dt : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

// The order of the values in a row is the order of the columns in the file, and Format finds the
// amount by its position: index 1 for Reestr41, index 3 for the other kind. Moving a column here
// means changing Format as well.
QList<QStringList> TBankRegistries::Select(TbuDBConnection *ADB, TKind AKind, const QDate &AFrom)
{
    QList<QStringList> rows;
    if (AKind == TKind::Reestr41) {
        // The empty strings hold the places of columns that have no data, so a row keeps seven
        // values. toString gives an empty string for a JSON null and also for a JSON number, which
        // is another reason for the cast of qty.
        for (const QJsonValue &v : JsonRows(ADB,
                                            QStringLiteral("select account_id, qty::text qty, fio, addres "
                                                           "from bvx_registries.reestr_4_1(cast(:1 as date))"),
                                            {AFrom}))
            rows << QStringList{v[u"account_id"].toString(), v[u"qty"].toString(), QString(), QString(),
                                v[u"fio"].toString(), v[u"addres"].toString(), QString()};
    } else {
        // The closing empty value makes the joined line end with a separator.
        for (const QJsonValue &v : JsonRows(ADB,
                                            QStringLiteral("select fio, addres, account_id, qty::text qty "
                                                           "from bvx_registries.reestr_4_3(cast(:1 as date))"),
                                            {AFrom}))
            rows << QStringList{v[u"fio"].toString(), v[u"addres"].toString(), v[u"account_id"].toString(),
                                v[u"qty"].toString(), QString()};
    }
    return rows;
}

QByteArray TBankRegistries::Format(TKind AKind, const QList<QStringList> &ARows, const QDate &ANoteDate,
                                   const TRecipient &ARecipient)
{
    // Must follow the column order built by Select for the same kind.
    const int qtyAt = AKind == TKind::Reestr41 ? 1 : 3;
    QString total = QStringLiteral("0");
    // Summed as text from the unshortened amounts; a missing or empty amount counts as zero in
    // AddDecimal.
    for (const QStringList &row : ARows)
        total = AddDecimal(total, row.value(qtyAt));
    // The zeros are cut while the point is still a '.'; with a comma already in place ShortDecimal
    // would see no fraction and leave "12,50" as it is.
    auto amount = [&](const QString &d) {
        QString s = ShortDecimal(d);
        if (ARecipient.DecimalSeparator != u'.')
            s.replace(u'.', ARecipient.DecimalSeparator);
        return s;
    };
    QString text;
    text += QStringLiteral("#FILESUM ") + amount(total) + QStringLiteral("\r\n");
    text += AKind == TKind::Reestr41 ? QStringLiteral("#TYPE 1\r\n") : QStringLiteral("#TYPE 7\r\n");
    text += QStringLiteral("#SERVICE 1199100000\r\n");
    text += QStringLiteral("#NOTE ") + ANoteDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("\r\n");
    for (const QStringList &row : ARows) {
        QStringList values;
        // The amount goes past CleanValue because it was formatted above; the other values pass
        // through it so that a ';' inside a name can't add a column.
        for (int i = 0; i < row.size(); ++i)
            values << (i == qtyAt ? amount(row[i]) : CleanValue(row[i]));
        text += values.join(u';') + QStringLiteral("\r\n");
    }
    // The text is converted to the recipient's code page once, as the last step, after the header
    // and the rows are joined.
    return ARecipient.Oem ? ToOem(text) : ToAnsi(text);
}

// Writes the file first and the log entry after it, and returns the number of rows. With no rows
// it still writes a file, holding just the header lines and a sum of 0.
int TBankRegistries::Export(TbuDBConnection *ADB, TKind AKind, const QDate &AFrom, const QString &APath,
                            const TRecipient &ARecipient)
{
    const QList<QStringList> rows = Select(ADB, AKind, AFrom);
    // The date of the #NOTE line is taken from the database server and not from the workstation's
    // clock.
    const QDate today = ADB->Select(QStringLiteral("select current_date"), QVariantList{}).toDate();
    const QByteArray bytes = Format(AKind, rows, today, ARecipient);
    QSaveFile f(APath);
    // QSaveFile collects the bytes in a temporary file and puts it in place of APath at commit. If
    // a step fails, the exception leaves a file that was there before as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
    const QString msg = (AKind == TKind::Reestr41 ? QStringLiteral("Реестр 4.1 экспортирован. Дата начала реестра ")
                                                  : QStringLiteral("Реестр 4.3 экспортирован. Дата начала реестра "))
                        + AFrom.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(". Экспортировано %1 строк.").arg(rows.size());
    // The file is already in place here. A failure of the log entry is rolled back and passed on
    // to the caller, but the exported file stays.
    try {
        ADB->Execute(QStringLiteral("call write_event_log(:1, 2, 'BILL_INFO', :2)"), QVariantList{ModuleName(AKind), msg},
                     TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return int(rows.size());
}

QString TBankRegistries::Caption(TPeriodKind AKind)
{
    switch (AKind) {
    case TPeriodKind::Sberbank7:
        return QStringLiteral("[Сбербанк] Реестр \"7-сальдо\"");
    case TPeriodKind::Gorod7:
        return QStringLiteral("[Город] Реестр \"7-сальдо\"");
    // Leaves the switch for the return below it, so the function has a result on every path;
    // ModuleName for these kinds is built the same way.
    case TPeriodKind::Gorod9:
        break;
    }
    return QStringLiteral("[Город] Реестр \"9-счета на закрытие\"");
}

QString TBankRegistries::ModuleName(TPeriodKind AKind)
{
    switch (AKind) {
    case TPeriodKind::Sberbank7:
        return QStringLiteral("SBERBANK_REESTR_7");
    case TPeriodKind::Gorod7:
        return QStringLiteral("LURVANET_GOROD_REESTR_7");
    case TPeriodKind::Gorod9:
        break;
    }
    return QStringLiteral("LURVANET_GOROD_REESTR_9");
}

// Named by the end of the period. Both "7" registries get the same name for the same date, so the
// name alone doesn't tell the two kinds apart.
QString TBankRegistries::FileName(TPeriodKind AKind, const QDate &ATo)
{
    return (AKind == TPeriodKind::Gorod9 ? QStringLiteral("REESTR9-") : QStringLiteral("REESTR7-")) +
           ATo.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".TXT");
}

// Unlike the overload for TKind there is no fallback: a null from the server comes back as an
// invalid QDateTime, and the caller has to check for it.
QDateTime TBankRegistries::DefaultStart(TbuDBConnection *ADB, TPeriodKind AKind)
{
    return ADB->Select(QStringLiteral("select bvx_registries.last_period_export(:1)"), QVariantList{ModuleName(AKind)})
        .toDateTime();
}

// Looks the event type up and creates it when it is missing. Creating it commits or rolls back the
// transaction of ADB, so a caller should have no unfinished work of its own on that connection.
qint64 TBankRegistries::ExportEventTypeId(TbuDBConnection *ADB)
{
    // max over no rows is null, and the coalesce turns it into 0, which the checks below read as
    // "not there".
    const auto find = [ADB] {
        return ADB->Select(QStringLiteral("select coalesce(max(event_type_id), 0) from event_types where event_code = 'EXPORT_REESTR'"),
                           QVariantList{})
            .toLongLong();
    };
    qint64 id = find();
    if (id > 0)
        return id;
    try {
        // Another session may insert the same code between the lookup and this statement. The
        // conflict clause then lets it pass without an error, and the second find picks up the
        // other session's id.
        ADB->Execute(QStringLiteral("insert into event_types (event_code, description) values ('EXPORT_REESTR', 'Экспорт реестра') "
                                    "on conflict (event_code) do nothing"),
                     QVariantList{}, TbuDBQueryOptions());
        ADB->Commit();
        id = find();
    } catch (const std::exception &) {
        // Ends the failed transaction so that the connection can go on being used; the id of 0
        // then leads to the one error message below.
        if (ADB->InTransaction())
            ADB->Rollback();
        id = 0;
    }
    if (id <= 0)
        throw EbvxException(QStringLiteral("Ошибка вставки данных в таблицу event_types"));
    return id;
}

QString TBankRegistries::SberbankService(TbuDBConnection *ADB)
{
    const QString s = ADB->Select(QStringLiteral("select get_global_param('sberbank_reestr_7_service')"), QVariantList{})
                          .toString()
                          .trimmed();
    // The value was trimmed, so a parameter of blanks alone counts as not set.
    if (s.isEmpty())
        throw EbvxException(QStringLiteral("Номер услуги экспорта не указан в глобальных параметрах"));
    return s;
}

// For both "7" kinds the amount stands at index 3, where Format looks for it. AFrom and ATo are
// passed on as they are; Export has put them in order before the call.
QList<QStringList> TBankRegistries::Select(TbuDBConnection *ADB, TPeriodKind AKind, const QDate &AFrom, const QDate &ATo)
{
    QList<QStringList> rows;
    const QVariantList params{AFrom, ATo};
    switch (AKind) {
    case TPeriodKind::Sberbank7:
        for (const QJsonValue &v : JsonRows(ADB,
                                            QStringLiteral("select client_name, client_address, account_name, summ::text summ "
                                                           "from bvx_registries.sberbank_7(cast(:1 as date), cast(:2 as date))"),
                                            params))
            rows << QStringList{v[u"client_name"].toString(), v[u"client_address"].toString(), v[u"account_name"].toString(),
                                v[u"summ"].toString()};
        break;
    case TPeriodKind::Gorod7:
        for (const QJsonValue &v : JsonRows(ADB,
                                            QStringLiteral("select client_name, client_address, wire_name, summ::text summ, subtype, "
                                                           "beg_dt, end_dt from bvx_registries.gorod_7(cast(:1 as date), "
                                                           "cast(:2 as date))"),
                                            params)) {
            // Keeps the first ten characters, so a time after the date doesn't matter, and writes
            // day and month without leading zeros: day 05 of month 03 starts as "5/3/". A null
            // date comes out as "0/0/0".
            const auto date = [](const QJsonValue &d) {
                const QDate x = QDate::fromString(d.toString().left(10), Qt::ISODate);
                return QStringLiteral("%1/%2/%3").arg(x.day()).arg(x.month()).arg(x.year());
            };
            rows << QStringList{v[u"client_name"].toString(), v[u"client_address"].toString(), v[u"wire_name"].toString(),
                                v[u"summ"].toString(), v[u"subtype"].toString(), date(v[u"beg_dt"]), date(v[u"end_dt"])};
        }
        break;
    case TPeriodKind::Gorod9:
        // This query has three columns; the four empty values bring the row to the same seven as
        // for Gorod7.
        for (const QJsonValue &v : JsonRows(ADB,
                                            QStringLiteral("select client_name, client_address, wire_name "
                                                           "from bvx_registries.gorod_9(cast(:1 as date), cast(:2 as date))"),
                                            params))
            rows << QStringList{v[u"client_name"].toString(), v[u"client_address"].toString(), v[u"wire_name"].toString(),
                                QString(), QString(), QString(), QString()};
        break;
    }
    return rows;
}

QByteArray TBankRegistries::Format(TPeriodKind AKind, const QList<QStringList> &ARows, const QDate &AFrom, const QDate &ATo,
                                   const QString &AService, const TRecipient &ARecipient)
{
    // Two decimals always; the amounts come rounded to kopecks.
    auto amount = [&](const QString &d) {
        // An empty amount becomes "0.00", where the other Format would leave the column empty.
        QString s = d.isEmpty() ? QStringLiteral("0") : d;
        // The point has to be there before the loop counts the decimals: "5" becomes "5.00" and
        // "5.5" becomes "5.50". Without this step indexOf would give -1 and the loop would turn
        // "5" into "50".
        if (!s.contains(u'.'))
            s += QStringLiteral(".00");
        while (s.size() - s.indexOf(u'.') - 1 < 2)
            s += u'0';
        // Done last, because the steps above look for a '.'.
        if (ARecipient.DecimalSeparator != u'.')
            s.replace(u'.', ARecipient.DecimalSeparator);
        return s;
    };
    QString total = QStringLiteral("0");
    // Gorod9 rows carry no amount, and their header has a fixed sum.
    if (AKind != TPeriodKind::Gorod9)
        for (const QStringList &row : ARows)
            total = AddDecimal(total, row.value(3));
    QString text;
    // AService is used for Sberbank7 alone; the other two kinds have their service number fixed in
    // the header text.
    if (AKind == TPeriodKind::Sberbank7) {
        text += QStringLiteral("#FILESUM ") + amount(total) + QStringLiteral("\r\n#TYPE 7\r\n#SERVICE ") + AService +
                QStringLiteral("\r\n#NOTE ") + AFrom.toString(QStringLiteral("dd.MM.yy")) + u'-' +
                ATo.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral("\r\n");
    } else if (AKind == TPeriodKind::Gorod7) {
        text += QStringLiteral("#Filesum ") + amount(total) + QStringLiteral("\r\n#Type 7\r\n#Service 90\r\n");
    } else {
        // The fixed sum line keeps its point whatever the recipient's separator.
        text += QStringLiteral("#Filesum 0.00\r\n#Type 9\r\n#Service 90\r\n");
    }
    for (const QStringList &row : ARows) {
        QString line;
        // The separator follows each value, the last one too, so four columns give four
        // separators, while the Format for TKind only joins them. The check for Gorod9 keeps its
        // empty fourth column from turning into "0.00".
        for (int i = 0; i < row.size(); ++i)
            line += (i == 3 && AKind != TPeriodKind::Gorod9 ? amount(row[i]) : CleanValue(row[i])) + u';';
        text += line + QStringLiteral("\r\n");
    }
    return ARecipient.Oem ? ToOem(text) : ToAnsi(text);
}

// Checks the dates, reads the service number and the rows, and only then opens the file, so an
// error in any of those steps leaves APath untouched. Returns the number of rows written.
int TBankRegistries::Export(TbuDBConnection *ADB, TPeriodKind AKind, const QDate &AFrom, const QDate &ATo,
                            const QString &APath)
{
    if (!AFrom.isValid())
        throw EbvxException(QStringLiteral("Укажите дату с"));
    if (!ATo.isValid())
        throw EbvxException(QStringLiteral("Укажите дату по"));
    // Dates given the wrong way round are swapped. From here on from and to are used, so the
    // query, the header and the log message show the same period.
    const QDate from = std::min(AFrom, ATo), to = std::max(AFrom, ATo);
    const QString service = AKind == TPeriodKind::Sberbank7 ? SberbankService(ADB) : QString();
    const QList<QStringList> rows = Select(ADB, AKind, from, to);
    // An empty period is an error here, whereas the Export for TKind writes a file without rows.
    if (rows.isEmpty())
        throw EbvxException(QStringLiteral("За указанный период не выбрано ни одной записи для экспорта"));
    const QByteArray bytes =
        Format(AKind, rows, from, to, service, AKind == TPeriodKind::Sberbank7 ? Sberbank() : Gorod());
    QSaveFile f(APath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
    const QString msg = Caption(AKind) + QStringLiteral(" экспортирован (") + from.toString(QStringLiteral("dd.MM.yyyy")) +
                        QStringLiteral(" - ") + to.toString(QStringLiteral("dd.MM.yyyy")) +
                        QStringLiteral("). Экспортировано строк: %1").arg(rows.size());
    try {
        // Logged under the event code that ExportEventTypeId creates when it is missing; this
        // method doesn't call it. As in the other Export, the file stays in place if logging
        // fails.
        ADB->Execute(QStringLiteral("call write_event_log(:1, 2, 'EXPORT_REESTR', :2)"), QVariantList{ModuleName(AKind), msg},
                     TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return int(rows.size());
}

// Reads the whole registry or throws at the first bad value, so the caller never gets part of a
// file. Lines starting with '#' fill the header by their position, the others become payments; the
// header comes back with exactly twelve entries.
TBankRegistries::TReestr45 TBankRegistries::ParseReestr45(const QByteArray &ABytes)
{
    QString text;
    // Only the byte order mark tells UTF-8 from the ANSI code page. It is cut off so that the
    // first line begins with its '#'.
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(ABytes.mid(3));
    else
        text = FromAnsi(ABytes);
    // The pairs are replaced before the single carriage returns, so that a CR LF gives one line
    // break and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    TReestr45 r;
    // Cuts control characters as well as blanks, which trimmed() would not do for all of them: a
    // line holding just the character 0x1A becomes empty and is skipped.
    auto strip = [](QString s) {
        qsizetype a = 0, b = s.size();
        while (a < b && s.at(a).unicode() <= 32)
            ++a;
        while (b > a && s.at(b - 1).unicode() <= 32)
            --b;
        return s.mid(a, b - a);
    };
    auto number = [](const QString &v, const char *what) {
        if (v.isEmpty())
            return QString();
        QString s = v;
        s.replace(u',', u'.');
        bool ok = false;
        s.toDouble(&ok); // only to see that it is a number; the text itself is kept exact
        if (!ok || s.contains(u'e', Qt::CaseInsensitive))
            throw EbvxException(QStringLiteral("\"%1\" не является числом (%2)").arg(v, QString::fromLatin1(what)));
        return s;
    };
    // Reads by fixed positions: day at 0, month at 3, year at 6, so day and month need their
    // leading zeros. Text after the tenth character is ignored. An empty field gives an invalid
    // QDate, which ImportReestr45 leaves out.
    auto date = [](const QString &v) {
        if (v.isEmpty())
            return QDate();
        bool d1 = false, m1 = false, y1 = false;
        const QDate d(v.mid(6, 4).toInt(&y1), v.mid(3, 2).toInt(&m1), v.mid(0, 2).toInt(&d1));
        if (!d1 || !m1 || !y1 || !d.isValid() || v.mid(0, 2).contains(u'.') || v.mid(3, 2).contains(u'.'))
            throw EbvxException(QStringLiteral("\"%1\" не является датой ДД.ММ.ГГГГ").arg(v));
        return d;
    };
    // Cyrillic capitals and the Latin letters that look like them, paired by position: the two
    // strings must keep the same length and order. AccountId is brought to the Latin letters with
    // them.
    static const QString from = QStringLiteral("АВЕКМНОРСТУХ"), to = QStringLiteral("ABEKMHOPCTYX");
    for (const QString &raw : text.split(u'\n')) {
        const QString line = strip(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            // Further '#' lines after the twelfth are ignored, so they can't shift the header or
            // be taken for payments.
            if (r.Header.size() >= 12)
                continue;
            QString v = line.mid(1);
            // Cuts at the last separator, so earlier ones stay in the value: "#a;b;" gives "a;b".
            // An empty header line is still added, because the meaning of the later ones depends
            // on their position.
            const qsizetype semi = v.lastIndexOf(u';');
            if (semi >= 0)
                v = v.left(semi);
            r.Header << v.trimmed();
            continue;
        }
        // A payment belongs to the registry whose number came before it.
        if (r.Header.isEmpty() || r.Header.first().isEmpty())
            throw EbvxException(QStringLiteral("Строка платежа до номера реестра: %1").arg(line));
        const QStringList v = line.split(u';');
        // A line with too few columns gives empty values for the rest instead of reading past the
        // end of the list.
        auto at = [&](int i) { return i < v.size() ? v[i].trimmed() : QString(); };
        TReestr45::TLine l;
        l.Fio = at(0);
        l.Addres = at(1);
        l.AccountId = at(2);
        for (qsizetype i = 0; i < l.AccountId.size(); ++i) {
            const qsizetype k = from.indexOf(l.AccountId.at(i));
            if (k >= 0)
                l.AccountId[i] = to.at(k);
        }
        l.Qty = number(at(3), "qty");
        l.SubService = at(4);
        l.BeginDt = date(at(5));
        l.EndDt = date(at(6));
        l.Apx = at(7);
        l.CreateDt = date(at(8));
        l.RestQty = number(at(9), "rest_qty");
        l.DocUno = at(10);
        if (!l.DocUno.isEmpty()) {
            // Checked to be a whole number but kept as text, which is how it goes into the JSON.
            bool ok = false;
            l.DocUno.toLongLong(&ok);
            if (!ok)
                throw EbvxException(QStringLiteral("\"%1\" не является числом (doc_uno)").arg(l.DocUno));
        }
        r.Lines << l;
    }
    // ImportReestr45 indexes the twelve entries without checking the size.
    while (r.Header.size() < 12)
        r.Header << QString();
    return r;
}

// The file is read and parsed in full before the database is touched. Header and payments then go
// over in one call, and the result is the number that imp_r4_5 returns.
qint64 TBankRegistries::ImportReestr45(TbuDBConnection *ADB, const QString &AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(AFileName, f.errorString()));
    const TReestr45 r = ParseReestr45(f.readAll());
    // The names stand in the order of the '#' lines, so the index links a name to its header
    // value; there must be twelve, as in ParseReestr45.
    static const char *names[] = {"reestr_num", "qty",      "qty2",   "qty3",  "qty4",  "reccount",
                                  "agent_code", "service_num_isppn", "reestr_dt", "begin_dt", "end_dt", "remark"};
    QJsonObject h;
    for (int i = 0; i < 12; ++i) {
        QString v = r.Header[i];
        // Entries 1 to 4, qty to qty4, get a point for a decimal comma. ParseReestr45 returns the
        // header values unchecked, unlike the amounts of the payments.
        if (!v.isEmpty() && (i >= 1 && i <= 4))
            v.replace(u',', u'.');
        if (!v.isEmpty())
            h.insert(QString::fromLatin1(names[i]), v);
    }
    h.insert(QStringLiteral("file_name"), AFileName);
    QJsonArray lines;
    // Leaves an empty value out of the object, so the server finds no such key instead of an empty
    // string; the header above is treated the same way.
    auto put = [](QJsonObject &o, const char *k, const QString &v) {
        if (!v.isEmpty())
            o.insert(QString::fromLatin1(k), v);
    };
    for (const auto &l : r.Lines) {
        QJsonObject o;
        put(o, "fio", l.Fio);
        put(o, "addres", l.Addres);
        put(o, "account_id", l.AccountId);
        put(o, "qty", l.Qty);
        put(o, "sub_service", l.SubService);
        put(o, "apx", l.Apx);
        put(o, "rest_qty", l.RestQty);
        put(o, "doc_uno", l.DocUno);
        // An invalid date is turned into an empty string, which put then drops.
        put(o, "begin_dt", l.BeginDt.isValid() ? l.BeginDt.toString(Qt::ISODate) : QString());
        put(o, "end_dt", l.EndDt.isValid() ? l.EndDt.toString(Qt::ISODate) : QString());
        put(o, "create_dt", l.CreateDt.isValid() ? l.CreateDt.toString(Qt::ISODate) : QString());
        lines.append(o);
    }
    try {
        const qint64 num = ADB->Select(QStringLiteral("select imp_r4_5(cast(:1 as jsonb), cast(:2 as jsonb))"),
                                       QVariantList{QString::fromUtf8(QJsonDocument(h).toJson(QJsonDocument::Compact)),
                                                    QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))})
                               .toLongLong();
        // Committed only after the call has returned its number; an error on the way is rolled
        // back and passed on.
        ADB->Commit();
        return num;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QList<TBankRegistries::TReestr45Row> TBankRegistries::Reestr45Lines(TbuDBConnection *ADB, qint64 AReestrNum)
{
    QList<TReestr45Row> r;
    // An err_msg or client_fio that is null arrives as an empty string, and a null payment_doc_id
    // as 0.
    for (const QJsonValue &v : JsonRows(ADB,
                                        QStringLiteral("select account_id, qty::text qty, err_msg, fio, client_fio, payment_doc_id, create_dt::text create_dt "
                                                       "from imp_4_5_detail where reestr_num = :1 order by line_no"),
                                        {AReestrNum}))
        r << TReestr45Row{v[u"account_id"].toString(), v[u"qty"].toString(), v[u"err_msg"].toString(), v[u"fio"].toString(),
                          v[u"client_fio"].toString(), v[u"payment_doc_id"].toInteger(),
                          QDate::fromString(v[u"create_dt"].toString(), Qt::ISODate)};
    return r;
}

QList<TBankRegistries::TReestr45Header> TBankRegistries::Reestr45Headers(TbuDBConnection *ADB)
{
    QList<TReestr45Header> r;
    // The numbers are cast to text in the query: reestr_num is turned back into an integer here,
    // while qty and reccount stay text for display.
    for (const QJsonValue &v : JsonRows(ADB,
                                        QStringLiteral("select reestr_num::text reestr_num, qty::text qty, reccount::text reccount, "
                                                       "agent_code, reestr_dt, file_name, to_char(create_dt, 'DD.MM.YYYY HH24:MI') create_dt "
                                                       "from imp_r4_5_header order by create_dt desc, reestr_num desc"),
                                        {}))
        r << TReestr45Header{v[u"reestr_num"].toString().toLongLong(), v[u"qty"].toString(), v[u"reccount"].toString(),
                             v[u"agent_code"].toString(), v[u"reestr_dt"].toString(), v[u"file_name"].toString(),
                             v[u"create_dt"].toString()};
    return r;
}

void TBankRegistries::DeleteReestr45(TbuDBConnection *ADB, qint64 AReestrNum)
{
    try {
        // What is removed is decided by del_r4_5 on the server; here it is only made final or,
        // after an error, rolled back before the exception goes on.
        ADB->Execute(QStringLiteral("call del_r4_5(:1)"), QVariantList{AReestrNum}, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}
