// The bank registries (see the header).
#include "billing/data/bank_registries.h"

#include "base/db_connection.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Builds text registries for banks from database rows, in two families: TKind runs from a start
// date, TPeriodKind covers a period. In both, Export calls Select for rows of plain strings,
// Format for the bytes of the file, then writes the file and logs the export under ModuleName.
// Select and Format are tied by column positions: Format finds the amount by its index in the row.
// Amounts stay decimal text from the query to the file, so no floating point rounding enters the
// totals.
QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect, const QVariantList &AParams)
{
    // The database packs the whole result into one JSON text, so a single value is fetched.
    // json_agg gives null for no rows, and coalesce turns that into an empty array. The selects
    // cast their amounts to text, as a JSON number would be read back as a double.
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
        r += c == u'\r' ? QChar(u' ') : c == u';' ? QChar(u',') : c;
    }
    return r;
}

// Exact decimal text plus decimal text, digit by digit through qint128-free long arithmetic on
// the scaled integers (amounts have at most a few decimals).
QString AddDecimal(const QString &A, const QString &B)
{
    // Cuts a number into whole part, fraction and sign: "-12.5" gives "12", "5" and true. The sign
    // is kept apart so that the digits can be joined into one integer.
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
    // Both fractions are padded to the longer one. For "12.5" and "-3.75" the scale is 2, the
    // integers are 1250 and -375, and their sum 875 becomes "8.75".
    const int scale = int(std::max(fa.size(), fb.size()));
    const qint64 ia = (wa + fa.leftJustified(scale, u'0')).toLongLong() * (na ? -1 : 1);
    const qint64 ib = (wb + fb.leftJustified(scale, u'0')).toLongLong() * (nb ? -1 : 1);
    const qint64 sum = ia + ib;
    // Padding to one digit more than the scale keeps a zero before the point: a sum of 5 at scale
    // 2 becomes "005" and then "0.05".
    QString digits = QString::number(sum < 0 ? -sum : sum).rightJustified(scale + 1, u'0');
    QString r = scale > 0 ? digits.left(digits.size() - scale) + u'.' + digits.right(scale) : digits;
    return (sum < 0 ? QStringLiteral("-") : QString()) + r;
}

} // namespace

// Drops the zeros that end a fraction: "12.50" gives "12.5" and "100.00" gives "100". Empty text
// stays empty.
QString TBankRegistries::ShortDecimal(const QString &ADecimal)
{
    QString s = ADecimal.trimmed();
    if (s.isEmpty())
        return s;
    // Without this test the loop would also eat the zeros of a whole number and turn "100" into
    // "1".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // "-0.00" is cut down to "-0" and ".00" to nothing; both are written as a plain zero.
    if (s == QStringLiteral("-0") || s.isEmpty())
        s = QStringLiteral("0");
    return s;
}

QString TBankRegistries::Caption(TKind AKind)
{
    return AKind == TKind::Reestr41 ? QStringLiteral("Реестр начисления задолженостей") : QStringLiteral("Реестр сальдо");
}

// The database knows the registry by this string: DefaultStart asks last_export with it and Export
// logs with it, so it must not be changed like a caption.
QString TBankRegistries::ModuleName(TKind AKind)
{
    return AKind == TKind::Reestr41 ? QStringLiteral("EXP_REESTR_4_1") : QStringLiteral("EXP_REESTR_4_3");
}

QDateTime TBankRegistries::DefaultStart(TbuDBConnection *ADB, TKind AKind)
{
    const QVariant v = ADB->Select(QStringLiteral("select bvx_registries.last_export(:1)"), QVariantList{ModuleName(AKind)});
    const QDateTime dt = v.toDateTime();
    // With no earlier export on record the registry starts from 1 January 2000. The TPeriodKind
    // version has no such fallback and returns an invalid date instead.
    return dt.isValid() ? dt : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

// Rows come out in the column order of the file, with blanks for the columns that have no data.
// Reestr41 has seven columns with the amount at index 1, the other kind five with the amount at
// index 3. Format relies on both positions.
QList<QStringList> TBankRegistries::Select(TbuDBConnection *ADB, TKind AKind, const QDate &AFrom)
{
    QList<QStringList> rows;
    if (AKind == TKind::Reestr41) {
        for (const QJsonValue &v : JsonRows(ADB,
                                            QStringLiteral("select account_id, qty::text qty, fio, addres "
                                                           "from bvx_registries.reestr_4_1(cast(:1 as date))"),
                                            {AFrom}))
            rows << QStringList{v[u"account_id"].toString(), v[u"qty"].toString(), QString(), QString(),
                                v[u"fio"].toString(), v[u"addres"].toString(), QString()};
    } else {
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
    // Must match the place where Select puts qty.
    const int qtyAt = AKind == TKind::Reestr41 ? 1 : 3;
    QString total = QStringLiteral("0");
    // Summed from the raw values, before the separator is changed, because AddDecimal splits at a
    // point. A row too short to have the column counts as zero.
    for (const QStringList &row : ARows)
        total = AddDecimal(total, row.value(qtyAt));
    // "1250.50" becomes "1250.5", or "1250,5" for a recipient with a comma.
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
        // The amount skips CleanValue and is shortened the same way as the total. The fields are
        // joined, so a line has no separator after its last non-blank or blank column, unlike in
        // the period registries.
        for (int i = 0; i < row.size(); ++i)
            values << (i == qtyAt ? amount(row[i]) : CleanValue(row[i]));
        text += values.join(u';') + QStringLiteral("\r\n");
    }
    // Encoded once at the end, so header and rows share the recipient's code page.
    return ARecipient.Oem ? ToOem(text) : ToAnsi(text);
}

// Returns the number of rows written. An empty selection still gives a file, with its header lines
// and a zero sum.
int TBankRegistries::Export(TbuDBConnection *ADB, TKind AKind, const QDate &AFrom, const QString &APath,
                            const TRecipient &ARecipient)
{
    const QList<QStringList> rows = Select(ADB, AKind, AFrom);
    // The note date is the database's day, so it does not depend on the clock of the workstation.
    const QDate today = ADB->Select(QStringLiteral("select current_date"), QVariantList{}).toDate();
    const QByteArray bytes = Format(AKind, rows, today, ARecipient);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file of that name as it was.
    QSaveFile f(APath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
    const QString msg = (AKind == TKind::Reestr41 ? QStringLiteral("Реестр 4.1 экспортирован. Дата начала реестра ")
                                                  : QStringLiteral("Реестр 4.3 экспортирован. Дата начала реестра "))
                        + AFrom.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(". Экспортировано %1 строк.").arg(rows.size());
    // Logged after the file is in place, so a failed write leaves no entry. If the logging itself
    // fails, the error is raised although the file already exists.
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

// The last kind leaves the switch and takes the return at the end, so that every path returns a
// text; ModuleName below is built the same way.
QString TBankRegistries::Caption(TPeriodKind AKind)
{
    switch (AKind) {
    case TPeriodKind::Sberbank7:
        return QStringLiteral("[Сбербанк] Реестр \"7-сальдо\"");
    case TPeriodKind::Gorod7:
        return QStringLiteral("[Город] Реестр \"7-сальдо\"");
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

// Named by the end of the period: Gorod9 up to 31 March 2024 gives REESTR9-2024-03-31.TXT. The two
// kinds of registry 7 share a prefix, so they get the same name for the same end date.
QString TBankRegistries::FileName(TPeriodKind AKind, const QDate &ATo)
{
    return (AKind == TPeriodKind::Gorod9 ? QStringLiteral("REESTR9-") : QStringLiteral("REESTR7-")) +
           ATo.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".TXT");
}

QDateTime TBankRegistries::DefaultStart(TbuDBConnection *ADB, TPeriodKind AKind)
{
    return ADB->Select(QStringLiteral("select bvx_registries.last_period_export(:1)"), QVariantList{ModuleName(AKind)})
        .toDateTime();
}

// Returns the id of the event type, adding the type when it is missing. The lookup gives 0 for
// "not there", so real ids are taken to be above zero.
qint64 TBankRegistries::ExportEventTypeId(TbuDBConnection *ADB)
{
    const auto find = [ADB] {
        return ADB->Select(QStringLiteral("select coalesce(max(event_type_id), 0) from event_types where event_code = 'EXPORT_REESTR'"),
                           QVariantList{})
            .toLongLong();
    };
    qint64 id = find();
    if (id > 0)
        return id;
    try {
        // If another session adds the code in the meantime, the conflict clause makes this insert
        // do nothing, and the second lookup finds the other session's row.
        ADB->Execute(QStringLiteral("insert into event_types (event_code, description) values ('EXPORT_REESTR', 'Экспорт реестра') "
                                    "on conflict (event_code) do nothing"),
                     QVariantList{}, TbuDBQueryOptions());
        ADB->Commit();
        id = find();
    } catch (const std::exception &) {
        if (ADB->InTransaction())
            ADB->Rollback();
        // The database error ends here; the zero id leads to the single message below.
        id = 0;
    }
    if (id <= 0)
        throw EbvxException(QStringLiteral("Ошибка вставки данных в таблицу event_types"));
    return id;
}

// A parameter that is missing or holds just blanks raises, since the number goes into the #SERVICE
// line of the file.
QString TBankRegistries::SberbankService(TbuDBConnection *ADB)
{
    const QString s = ADB->Select(QStringLiteral("select get_global_param('sberbank_reestr_7_service')"), QVariantList{})
                          .toString()
                          .trimmed();
    if (s.isEmpty())
        throw EbvxException(QStringLiteral("Номер услуги экспорта не указан в глобальных параметрах"));
    return s;
}

// The amount sits at index 3 for Sberbank7 and Gorod7, and Format depends on it. Sberbank7 has
// four columns, the other two kinds seven.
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
            // Keeps the date part of an ISO value and writes it without leading zeros:
            // "2024-03-05T00:00:00" gives "5/3/2024". A missing date gives "0/0/0".
            const auto date = [](const QJsonValue &d) {
                const QDate x = QDate::fromString(d.toString().left(10), Qt::ISODate);
                return QStringLiteral("%1/%2/%3").arg(x.day()).arg(x.month()).arg(x.year());
            };
            rows << QStringList{v[u"client_name"].toString(), v[u"client_address"].toString(), v[u"wire_name"].toString(),
                                v[u"summ"].toString(), v[u"subtype"].toString(), date(v[u"beg_dt"]), date(v[u"end_dt"])};
        }
        break;
    case TPeriodKind::Gorod9:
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
        // An empty amount becomes "0.00", "12" becomes "12.00" and "12.5" becomes "12.50". The
        // separator is replaced last, because the padding loop counts the digits after a point.
        QString s = d.isEmpty() ? QStringLiteral("0") : d;
        if (!s.contains(u'.'))
            s += QStringLiteral(".00");
        while (s.size() - s.indexOf(u'.') - 1 < 2)
            s += u'0';
        if (ARecipient.DecimalSeparator != u'.')
            s.replace(u'.', ARecipient.DecimalSeparator);
        return s;
    };
    QString total = QStringLiteral("0");
    // Gorod9 has no amounts, its index 3 being blank, so there is nothing to add up.
    if (AKind != TPeriodKind::Gorod9)
        for (const QStringList &row : ARows)
            total = AddDecimal(total, row.value(3));
    QString text;
    if (AKind == TPeriodKind::Sberbank7) {
        // The note line carries the period with two-digit years, such as 01.03.24-31.03.24.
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
        for (int i = 0; i < row.size(); ++i)
            line += (i == 3 && AKind != TPeriodKind::Gorod9 ? amount(row[i]) : CleanValue(row[i])) + u';';
        text += line + QStringLiteral("\r\n");
    }
    return ARecipient.Oem ? ToOem(text) : ToAnsi(text);
}

int TBankRegistries::Export(TbuDBConnection *ADB, TPeriodKind AKind, const QDate &AFrom, const QDate &ATo,
                            const QString &APath)
{
    if (!AFrom.isValid())
        throw EbvxException(QStringLiteral("Укажите дату с"));
    if (!ATo.isValid())
        throw EbvxException(QStringLiteral("Укажите дату по"));
    // A period entered back to front is turned round, so the query, the header and the log message
    // get the earlier date first. Both dates have been checked before they are compared.
    const QDate from = std::min(AFrom, ATo), to = std::max(AFrom, ATo);
    // Read before the rows, so a missing service number stops the export before the registry is
    // queried.
    const QString service = AKind == TPeriodKind::Sberbank7 ? SberbankService(ADB) : QString();
    const QList<QStringList> rows = Select(ADB, AKind, from, to);
    // Unlike the export by start date, an empty selection raises and no file is made or replaced.
    if (rows.isEmpty())
        throw EbvxException(QStringLiteral("За указанный период не выбрано ни одной записи для экспорта"));
    const QByteArray bytes =
        Format(AKind, rows, from, to, service, AKind == TPeriodKind::Sberbank7 ? Sberbank() : Gorod());
    // As in the other Export, the target is replaced on commit alone, and a failure raises before
    // anything is logged.
    QSaveFile f(APath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
    const QString msg = Caption(AKind) + QStringLiteral(" экспортирован (") + from.toString(QStringLiteral("dd.MM.yyyy")) +
                        QStringLiteral(" - ") + to.toString(QStringLiteral("dd.MM.yyyy")) +
                        QStringLiteral("). Экспортировано строк: %1").arg(rows.size());
    try {
        ADB->Execute(QStringLiteral("call write_event_log(:1, 2, 'EXPORT_REESTR', :2)"), QVariantList{ModuleName(AKind), msg},
                     TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        // Rolls back just when a transaction is open, then passes the error on; the written file
        // stays.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return int(rows.size());
}
