// The payments' registry 4.5 (see the header).
#include "payments/data/payment_registries.h"

#include "base/db_connection.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Wraps ASelect so that the server folds its whole result into one JSON text, fetched as a single
// value. An empty result gives '[]' through coalesce, so callers get an empty array. The keys are
// the column names or aliases of ASelect, its placeholders keep their numbers, and the row order
// comes from its own order by, as the wrapper adds none.
QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect, const QVariantList &AParams)
{
    const QString text = ADB->Select(QStringLiteral("select coalesce(json_agg(row_to_json(json_rows_))::text, '[]') from (%1) json_rows_").arg(ASelect),
                                     AParams)
                             .toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

} // namespace

// Goes through the text once: lines starting with '#' fill the header by position, the other
// non-blank lines become payments. The first bad value raises, so a caller never gets a half-read
// registry. The database is not touched here.
TPaymentRegistries::TReestr45 TPaymentRegistries::ParseReestr45(const QByteArray &ABytes)
{
    QString text;
    // The three-byte mark decides the encoding: with it the rest is read as UTF-8, without it the
    // bytes go through FromAnsi.
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(ABytes.mid(3));
    else
        text = FromAnsi(ABytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    TReestr45 r;
    // Cuts control characters as well as blanks, which trimmed() would not do: a line holding only
    // the character 0x1A becomes empty and is skipped instead of being taken for a payment.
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
    // Reads by fixed positions, day at 0, month at 3, year at 6, so the day and month need their
    // leading zeros: "05.03.2024" passes, "5.3.2024" raises. An empty field gives an invalid date,
    // which the import leaves out.
    auto date = [](const QString &v) {
        if (v.isEmpty())
            return QDate();
        bool d1 = false, m1 = false, y1 = false;
        const QDate d(v.mid(6, 4).toInt(&y1), v.mid(3, 2).toInt(&m1), v.mid(0, 2).toInt(&d1));
        if (!d1 || !m1 || !y1 || !d.isValid() || v.mid(0, 2).contains(u'.') || v.mid(3, 2).contains(u'.'))
            throw EbvxException(QStringLiteral("\"%1\" не является датой ДД.ММ.ГГГГ").arg(v));
        return d;
    };
    // Cyrillic capitals and the Latin letters that look like them, paired by index; both strings
    // must keep the same length and order.
    static const QString from = QStringLiteral("АВЕКМНОРСТУХ"), to = QStringLiteral("ABEKMHOPCTYX");
    for (const QString &raw : text.split(u'\n')) {
        const QString line = strip(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            // Only the first twelve header lines count, later ones are dropped.
            if (r.Header.size() >= 12)
                continue;
            QString v = line.mid(1);
            // The value ends at the last semicolon, so "#a;b;" gives "a;b"; without a semicolon
            // the whole rest of the line is taken. An empty value is still added, because it holds
            // the place of those after it.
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
        // A line may have fewer fields than expected: the missing ones read as empty.
        auto at = [&](int i) { return i < v.size() ? v[i].trimmed() : QString(); };
        TReestr45::TLine l;
        l.Fio = at(0);
        l.Addres = at(1);
        l.AccountId = at(2);
        // Account numbers typed with Cyrillic look-alikes are brought to Latin letters: "АВ12" in
        // Cyrillic becomes "AB12" in Latin. Lower-case letters stay as they are.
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
            // The number must fit 64 bits, but it is kept and passed on as text.
            bool ok = false;
            l.DocUno.toLongLong(&ok);
            if (!ok)
                throw EbvxException(QStringLiteral("\"%1\" не является числом (doc_uno)").arg(l.DocUno));
        }
        r.Lines << l;
    }
    // Padding to twelve lets the import index the header without checking its size.
    while (r.Header.size() < 12)
        r.Header << QString();
    return r;
}

// The file is read and parsed in full before the first database call, so an unreadable or
// malformed file raises with no transaction work to undo.
qint64 TPaymentRegistries::ImportReestr45(TbuDBConnection *ADB, const QString &AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(AFileName, f.errorString()));
    const TReestr45 r = ParseReestr45(f.readAll());
    // JSON keys in the order of the header lines; the index here is the index in Header.
    static const char *names[] = {"reestr_num", "qty",      "qty2",   "qty3",  "qty4",  "reccount",
                                  "agent_code", "service_num_isppn", "reestr_dt", "begin_dt", "end_dt", "remark"};
    QJsonObject h;
    for (int i = 0; i < 12; ++i) {
        QString v = r.Header[i];
        // Items 1 to 4 are the quantities, and only their comma becomes a point. Unlike the
        // payment lines' numbers they are not checked here.
        if (!v.isEmpty() && (i >= 1 && i <= 4))
            v.replace(u',', u'.');
        if (!v.isEmpty())
            h.insert(QString::fromLatin1(names[i]), v);
    }
    h.insert(QStringLiteral("file_name"), AFileName);
    QJsonArray lines;
    // An empty value leaves its key out, so the server sees a missing key and not an empty string.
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
        // Dates travel as ISO text, 05.03.2024 as "2024-03-05".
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
        // Inside the try, so that a failed commit is handled like a failed import.
        ADB->Commit();
        return num;
    } catch (...) {
        // The failure may have left no open transaction, hence the check; the original exception
        // then goes on to the caller.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QList<TPaymentRegistries::TReestr45Row> TPaymentRegistries::Reestr45Lines(TbuDBConnection *ADB, qint64 AReestrNum)
{
    QList<TReestr45Row> r;
    // qty is cast to text to keep its exact digits, which a JSON number read as a double could
    // lose. The braces below fill TReestr45Row by position, so its field order must match. A null
    // payment_doc_id reads as 0 and a null date as an invalid one.
    for (const QJsonValue &v : JsonRows(ADB,
                                        QStringLiteral("select account_id, qty::text qty, err_msg, fio, client_fio, payment_doc_id, create_dt::text create_dt "
                                                       "from imp_4_5_detail where reestr_num = :1 order by line_no"),
                                        {AReestrNum}))
        r << TReestr45Row{v[u"account_id"].toString(), v[u"qty"].toString(), v[u"err_msg"].toString(), v[u"fio"].toString(),
                          v[u"client_fio"].toString(), v[u"payment_doc_id"].toInteger(),
                          QDate::fromString(v[u"create_dt"].toString(), Qt::ISODate)};
    return r;
}

QList<TPaymentRegistries::TReestr45Header> TPaymentRegistries::Reestr45Headers(TbuDBConnection *ADB)
{
    QList<TReestr45Header> r;
    // create_dt arrives already formatted for display, so TReestr45Header keeps it as text, while
    // reestr_num is turned back from text into a number.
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

void TPaymentRegistries::DeleteReestr45(TbuDBConnection *ADB, qint64 AReestrNum)
{
    try {
        // The procedure does the whole removal on the server; when it raises, the handler below
        // rolls back and passes the error on.
        ADB->Execute(QStringLiteral("call del_r4_5(:1)"), QVariantList{AReestrNum}, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}
