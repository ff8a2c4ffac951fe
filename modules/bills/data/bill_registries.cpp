/*
 * Backs the registry, delivery and mailing work on documents with a mix of in-memory lists and
 * single calls to database functions. The lists work on documents already loaded by TBillSearch
 * and touch no database. CheckSelection yields the month and group that ProposedName and
 * RegisterInNew then take. Calls that change data run inside InUnit, plain queries inside Read.
 * The mailing list and the extra file of a mail come through the hooks of BillMailHooks, which
 * must be filled in before either is asked for.
 */
#include "bills/data/bill_registries.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "bills/data/bill_units.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>

#include <algorithm>
#include <memory>

namespace {

using namespace bvxbillunits;

// Looks at the codes the document was loaded with, so a registration made after the load is not
// seen until the document is loaded again. Case does not matter.
bool IsRegistered(const TBillSearch::TBill *B)
{
    for (const QString &c : B->StateCodes)
        if (c.compare(QLatin1String("REGISTERED"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Null pointers and registered documents are passed over, so a registered April document among
// March ones does not count: the result is still Month "202403" with no refusal. A group of 0 is
// compared like any other, so documents without a group agree with each other. On a mismatch Month
// and GroupId keep the values of the first document; only Refusal tells that the selection failed.
TBillRegistries::TCheck TBillRegistries::CheckSelection(const QList<const TBillSearch::TBill *> &ABills)
{
    TCheck c;
    bool first = true;
    for (const TBillSearch::TBill *b : ABills) {
        if (!b || IsRegistered(b))
            continue;
        const QString month = b->BillDate.toString(QStringLiteral("yyyyMM"));
        // A flag marks the first document because neither value could: an invalid date gives an
        // empty month and a document without a group gives 0.
        if (first) {
            c.Month = month;
            c.GroupId = b->BillGroupId;
            first = false;
        } else if (month != c.Month) {
            c.Refusal = QStringLiteral("Выбраны счета из разных месяцев!");
            return c;
        } else if (b->BillGroupId != c.GroupId) {
            c.Refusal = QStringLiteral("Выбраны счета из разных групп!");
            return c;
        }
    }
    // Nothing was left to register. An empty list ends here too.
    if (first)
        c.Refusal = QStringLiteral("Все выделенные счета уже зарегистрированы!");
    return c;
}

// A group of 0 or less is sent as an empty value, not as the number; the cast gives the parameter
// its type in that case.
QString TBillRegistries::ProposedName(TbuDBConnection *ADB, const QString &AMonth, qint64 AGroupId)
{
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_bill.proposed_registry_name(:1, cast(:2 as bigint))"),
                           QVariantList{AMonth, AGroupId > 0 ? QVariant(AGroupId) : QVariant()})
            .toString();
    });
}

// Ids is filled from the function's answer and not from AIds, so callers should take it as the
// list of what was registered. The array travels as text and IdList parses it. When no row comes
// back, RegistryId stays 0 and the name and list stay empty.
TBillRegistries::TRegistered TBillRegistries::RegisterInNew(TbuDBConnection *ADB, const QList<qint64> &AIds,
                                                            const QString &AMonth, qint64 AGroupId,
                                                            const QString &ARemark)
{
    return InUnit(ADB, [&] {
        TRegistered r;
        std::unique_ptr<TbuDBRecords> rs = ADB->Select(
            QStringLiteral("select a_registry_id, a_name, a_registered::text from bvx_bill.register_in_new_registry("
                           "cast(:1 as bigint[]), :2, cast(:3 as bigint), cast(:4 as varchar))"),
            TbuDBQueryOptions(),
            QVariantList{IdArray(AIds), AMonth, AGroupId > 0 ? QVariant(AGroupId) : QVariant(),
                         ARemark.isEmpty() ? QVariant() : QVariant(ARemark)});
        if (!rs->Eof()) {
            r.RegistryId = rs->GetAsInteger(0);
            r.Name = rs->GetAsWString(1);
            r.Ids = IdList(rs->GetAsString(2));
        }
        return r;
    });
}

// Groups in one pass and builds the texts in a second one, when the counts are final. Two
// documents of type A and one of type B for a client give "A - 2, B - 1". Null pointers are
// skipped.
QList<TBillRegistries::TDeliveryRow> TBillRegistries::DeliverySummary(const QList<const TBillSearch::TBill *> &ABills)
{
    struct TClient
    {
        TDeliveryRow Row;
        // Keeps the order in which types first appear, which the hash of counts cannot give.
        QList<QString> Types;
        QHash<QString, int> Counts;
    };
    QList<TClient> clients;
    QHash<qint64, int> index;
    for (const TBillSearch::TBill *b : ABills) {
        if (!b)
            continue;
        auto it = index.constFind(b->ClientId);
        // The client is remembered by position and not by pointer, because appending to the list
        // may move its elements.
        int i;
        if (it == index.constEnd()) {
            i = int(clients.size());
            index.insert(b->ClientId, i);
            TClient c;
            c.Row.ClientId = b->ClientId;
            c.Row.Client = b->Client;
            clients << c;
        } else
            i = *it;
        TClient &c = clients[i];
        // The test must come before the increment below, which itself creates the missing count;
        // the other way round no type would get into Types.
        if (!c.Counts.contains(b->DocType))
            c.Types << b->DocType;
        ++c.Counts[b->DocType];
    }
    QList<TDeliveryRow> out;
    for (TClient &c : clients) {
        QStringList parts;
        for (const QString &t : c.Types)
            parts << QStringLiteral("%1 - %2").arg(t).arg(c.Counts.value(t));
        // At most 256 characters are kept, so a long list of types may end in the middle of an
        // entry.
        c.Row.Remark = parts.join(QStringLiteral(", ")).left(256);
        out << c.Row;
    }
    // The stable sort leaves different clients of the same name in the order they first appeared.
    std::stable_sort(out.begin(), out.end(),
                     [](const TDeliveryRow &a, const TDeliveryRow &b) { return a.Client.localeAwareCompare(b.Client) < 0; });
    return out;
}

// Quotes only a field holding a semicolon, a quote or a line break, and doubles the quotes inside.
// The text a;"b" becomes "a;""b""", while plain text comes back unchanged.
QString TBillRegistries::CsvField(const QString &AText)
{
    if (!AText.contains(QLatin1Char(';')) && !AText.contains(QLatin1Char('"')) && !AText.contains(QLatin1Char('\n')) &&
        !AText.contains(QLatin1Char('\r')))
        return AText;
    QString t = AText;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The list is taken by value, so sorting it leaves the caller's order alone. The pointers must not
// be null here: the sort reads through them. Three heading lines come first, then one line per
// document numbered from 1.
QStringList TBillRegistries::RegistryLines(QList<const TBillSearch::TBill *> ABills, const QString &APeriodFrom,
                                           const QString &APeriodTo)
{
    std::stable_sort(ABills.begin(), ABills.end(), [](const TBillSearch::TBill *a, const TBillSearch::TBill *b) {
        const int c = a->Client.localeAwareCompare(b->Client);
        return c != 0 ? c < 0 : a->DocType.localeAwareCompare(b->DocType) < 0;
    });
    QStringList lines{QStringLiteral("Реестр платежных документов"),
                      QStringLiteral("на ") + APeriodFrom + QLatin1Char('-') + APeriodTo,
                      QStringLiteral("№ п/п;№ документа;Дата;Наименование организации;Должность;Подпись;Дата получения")};
    int n = 0;
    // The three texts are put in by one arg call, so a percent sign followed by a digit in a
    // document number is not taken for the next place. The closing semicolons leave the last three
    // of the seven columns empty, to be filled in by hand.
    for (const TBillSearch::TBill *b : ABills)
        lines << QStringLiteral("%1;%2;%3;%4;;;")
                     .arg(++n)
                     .arg(CsvField(b->Number), b->BillDate.toString(QStringLiteral("dd.MM.yyyy")), CsvField(b->Client));
    return lines;
}

// An existing file is replaced. The file is opened without text translation, so the CR LF added
// here reaches the disk as it is on every platform.
void TBillRegistries::WriteLines(const QString &APath, const QStringList &ALines)
{
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не удалось записать файл %1: %2").arg(APath, f.errorString()));
    // The whole text is gathered first, so a single comparison of the written size detects a short
    // write.
    QByteArray bytes;
    for (const QString &l : ALines)
        bytes += ToAnsi(l) + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw EbvxException(QStringLiteral("Не удалось записать файл %1: %2").arg(APath, f.errorString()));
}

// The date is sent as its midnight, an invalid one as an empty value. The stored time comes back
// through to_char in a fixed form, so parsing it does not depend on the date settings of the
// server session.
QDateTime TBillRegistries::RegisterReturn(TbuDBConnection *ADB, qint64 ABillId, const QDate &ADate)
{
    return InUnit(ADB, [&] {
        return QDateTime::fromString(
            ADB->Select(QStringLiteral("select to_char(bvx_bill.register_return(:1, cast(:2 as timestamp)), "
                                       "'YYYY-MM-DD HH24:MI:SS')"),
                        QVariantList{ABillId, ADate.isValid() ? QVariant(QDateTime(ADate, QTime(0, 0))) : QVariant()})
                .toString(),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    });
}

// The aggregate returns a row even when nothing matches, and coalesce turns its null into 0. Of
// several templates the lowest id wins; reports without stored data are not considered.
qint64 TBillRegistries::DocumentTemplate(TbuDBConnection *ADB)
{
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select coalesce(min(r.report_id), 0) from reports r join rep_app_sec s on "
                                          "s.report_id = r.report_id join app_sec_objects o on o.obj_id = s.obj_id "
                                          "where o.obj_code = 'bill_documents' and r.rawdata is not null"),
                           QVariantList{})
            .toLongLong();
    });
}

// The body goes as base64 text and is decoded by the server, so bytes that are not valid text
// survive the binding. The answer is read in the same fixed form as in RegisterReturn.
QDateTime TBillRegistries::MailBill(TbuDBConnection *ADB, qint64 ABillId, const QString &ASender,
                                    const QString &AFileName, const QByteArray &ABody)
{
    return InUnit(ADB, [&] {
        return QDateTime::fromString(
            ADB->Select(QStringLiteral("select to_char(bvx_bill.mail_bill(:1, cast(:2 as varchar), cast(:3 as varchar), "
                                       "decode(cast(:4 as varchar), 'base64')), 'YYYY-MM-DD HH24:MI:SS')"),
                        QVariantList{ABillId, ASender, AFileName, QString::fromLatin1(ABody.toBase64())})
                .toString(),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    });
}

// The object is created on the first call, so it can be filled in at any point of the program's
// start. Callers get the one shared object and may change it.
TBillMailHooks &BillMailHooks()
{
    static TBillMailHooks hooks;
    return hooks;
}

QList<TBillRegistries::TMailDoc> TBillRegistries::MailDocuments(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    // Calling an empty std::function would raise std::bad_function_call; the check gives the user
    // a readable refusal instead.
    if (!BillMailHooks().MailDocuments)
        throw EbvxException(QStringLiteral("Рассылка документов недоступна: модуль оповещений не подключён"));
    return BillMailHooks().MailDocuments(ADB, AIds);
}

// Null and a value of blanks alone both come back as an empty string, so callers need a single
// test.
QString TBillRegistries::ClientMailAddress(TbuDBConnection *ADB, qint64 AClientId)
{
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select coalesce(bvx_bill.client_mail_address(:1), '')"), QVariantList{AClientId})
            .toString()
            .trimmed();
    });
}

QString TBillRegistries::ClientDocsLanguage(TbuDBConnection *ADB, qint64 AClientId)
{
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select coalesce(get_client_param(:1, '31.DOCS_LANGUAGE', 0), '')"), QVariantList{AClientId})
            .toString()
            .trimmed();
    });
}

// The number belongs to the current connection; after a reconnect it has to be asked for again.
qint64 TBillRegistries::SessionId(TbuDBConnection *ADB)
{
    return Read(ADB, [&] { return ADB->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong(); });
}

QPair<QString, QByteArray> TBillRegistries::MailAttachment(TbuDBConnection *ADB, qint64 AFileId)
{
    // Tested apart from the MailDocuments hook, since either may be filled in without the other.
    if (!BillMailHooks().MailAttachment)
        throw EbvxException(QStringLiteral("Рассылка документов недоступна: модуль оповещений не подключён"));
    return BillMailHooks().MailAttachment(ADB, AFileId);
}

// All files travel as one JSON parameter, their bytes in base64 because JSON holds only text. A
// file a.pdf with the bytes abc is sent as [{"body":"YWJj","name":"a.pdf"}], and no files as [].
void TBillRegistries::MailBills(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &ATo, const QString &ASender,
                                const QString &ACopy, const QString &ASubject, const QString &AText,
                                const QList<QPair<QString, QByteArray>> &AFiles, bool AMark)
{
    QJsonArray list;
    for (const auto &f : AFiles)
        list.append(QJsonObject{{QStringLiteral("name"), f.first}, {QStringLiteral("body"), QString::fromLatin1(f.second.toBase64())}});
    const QString files = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    InUnit(ADB, [&] {
        ADB->Select(QStringLiteral("select bvx_bill.mail_bills(cast(:1 as bigint[]), cast(:2 as varchar), cast(:3 as varchar), "
                                   "cast(:4 as varchar), cast(:5 as varchar), cast(:6 as varchar), cast(:7 as jsonb), :8)"),
                    QVariantList{IdArray(AIds), ATo, ASender, ACopy, ASubject, AText, files, qint64(AMark ? 1 : 0)});
        return 0;
    });
}
