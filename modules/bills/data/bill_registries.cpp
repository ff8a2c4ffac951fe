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

bool IsRegistered(const TBillSearch::TBill *B)
{
    for (const QString &c : B->StateCodes)
        if (c.compare(QLatin1String("REGISTERED"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TBillRegistries::TCheck TBillRegistries::CheckSelection(const QList<const TBillSearch::TBill *> &ABills)
{
    TCheck c;
    bool first = true;
    for (const TBillSearch::TBill *b : ABills) {
        if (!b || IsRegistered(b))
            continue;
        const QString month = b->BillDate.toString(QStringLiteral("yyyyMM"));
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
    if (first)
        c.Refusal = QStringLiteral("Все выделенные счета уже зарегистрированы!");
    return c;
}

QString TBillRegistries::ProposedName(TbuDBConnection *ADB, const QString &AMonth, qint64 AGroupId)
{
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_bill.proposed_registry_name(:1, cast(:2 as bigint))"),
                           QVariantList{AMonth, AGroupId > 0 ? QVariant(AGroupId) : QVariant()})
            .toString();
    });
}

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

QList<TBillRegistries::TDeliveryRow> TBillRegistries::DeliverySummary(const QList<const TBillSearch::TBill *> &ABills)
{
    struct TClient
    {
        TDeliveryRow Row;
        QList<QString> Types;
        QHash<QString, int> Counts;
    };
    QList<TClient> clients;
    QHash<qint64, int> index;
    for (const TBillSearch::TBill *b : ABills) {
        if (!b)
            continue;
        auto it = index.constFind(b->ClientId);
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
        if (!c.Counts.contains(b->DocType))
            c.Types << b->DocType;
        ++c.Counts[b->DocType];
    }
    QList<TDeliveryRow> out;
    for (TClient &c : clients) {
        QStringList parts;
        for (const QString &t : c.Types)
            parts << QStringLiteral("%1 - %2").arg(t).arg(c.Counts.value(t));
        c.Row.Remark = parts.join(QStringLiteral(", ")).left(256);
        out << c.Row;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TDeliveryRow &a, const TDeliveryRow &b) { return a.Client.localeAwareCompare(b.Client) < 0; });
    return out;
}

QString TBillRegistries::CsvField(const QString &AText)
{
    if (!AText.contains(QLatin1Char(';')) && !AText.contains(QLatin1Char('"')) && !AText.contains(QLatin1Char('\n')) &&
        !AText.contains(QLatin1Char('\r')))
        return AText;
    QString t = AText;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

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
    for (const TBillSearch::TBill *b : ABills)
        lines << QStringLiteral("%1;%2;%3;%4;;;")
                     .arg(++n)
                     .arg(CsvField(b->Number), b->BillDate.toString(QStringLiteral("dd.MM.yyyy")), CsvField(b->Client));
    return lines;
}

void TBillRegistries::WriteLines(const QString &APath, const QStringList &ALines)
{
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не удалось записать файл %1: %2").arg(APath, f.errorString()));
    QByteArray bytes;
    for (const QString &l : ALines)
        bytes += ToAnsi(l) + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw EbvxException(QStringLiteral("Не удалось записать файл %1: %2").arg(APath, f.errorString()));
}

TBillRegistries::TReturnDoc TBillRegistries::FindForReturn(TbuDBConnection *ADB, const QString &ABarcode,
                                                           const QString &ANumber)
{
    const QString barcode = ABarcode.trimmed(), number = ANumber.trimmed();
    if (barcode.isEmpty() && number.isEmpty())
        throw EbvxException(QStringLiteral("Введите штрих-код или номер документа."));
    QList<TReturnDoc> found = Read(ADB, [&] {
        QList<TReturnDoc> rows;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select coalesce(client, ''), coalesce(contract, ''), coalesce(bill, ''), coalesce(address, ''), "
                           "to_char(begin_date, 'YYYY-MM-DD'), to_char(end_date, 'YYYY-MM-DD'), coalesce(phones, ''), "
                           "client_id, contract_id, bill_id, to_char(returned_dt, 'YYYY-MM-DD HH24:MI:SS'), "
                           "to_char(contract_begin_dt, 'YYYY-MM-DD'), total_sum::text "
                           "from bvx_cashdesk.find_for_return(cast(:1 as varchar), cast(:2 as varchar))"),
            TbuDBQueryOptions(),
            QVariantList{barcode.isEmpty() ? QVariant() : QVariant(barcode), number.isEmpty() ? QVariant() : QVariant(number)});
        for (; !r->Eof(); r->Next()) {
            TReturnDoc d;
            d.Client = r->GetAsWString(0);
            d.Contract = r->GetAsWString(1);
            d.Bill = r->GetAsWString(2);
            d.Address = r->GetAsWString(3);
            d.BeginDate = QDate::fromString(r->GetAsString(4), Qt::ISODate);
            d.EndDate = QDate::fromString(r->GetAsString(5), Qt::ISODate);
            d.Phones = r->GetAsWString(6);
            d.ClientId = r->GetAsInteger(7);
            d.ContractId = r->GetAsInteger(8);
            d.BillId = r->GetAsInteger(9);
            d.ReturnedDt = QDateTime::fromString(r->GetAsString(10), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            d.ContractBegin = QDate::fromString(r->GetAsString(11), Qt::ISODate);
            d.Total = r->GetAsString(12);
            rows << d;
        }
        return rows;
    });
    if (found.isEmpty())
        throw EbvxException(QStringLiteral("Документ не найден"));
    if (found.size() > 1)
        throw EbvxException(QStringLiteral("Найдено более одного документа"));
    return found.first();
}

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

QList<TBillRegistries::TMailDoc> TBillRegistries::MailDocuments(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    return Read(ADB, [&] {
        QList<TMailDoc> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select bill_id, client_id, coalesce(client_code, ''), coalesce(client_name, ''), coalesce(email, ''), "
                           "coalesce(bill_number, ''), coalesce(doc_type, ''), to_char(bill_date, 'YYYY-MM-DD'), "
                           "to_char(begin_date, 'YYYY-MM-DD'), to_char(end_date, 'YYYY-MM-DD'), root_bill_id, "
                           "case when can_send then 1 else 0 end, coalesce(attachment_file_id, 0) "
                           "from bvx_bill_mail.mail_documents(cast(:1 as bigint[]))"),
            TbuDBQueryOptions(), QVariantList{IdArray(AIds)});
        for (; !r->Eof(); r->Next()) {
            TMailDoc d;
            d.BillId = r->GetAsInteger(0);
            d.ClientId = r->GetAsInteger(1);
            d.ClientCode = r->GetAsWString(2);
            d.ClientName = r->GetAsWString(3);
            d.Email = r->GetAsWString(4);
            d.Number = r->GetAsWString(5);
            d.DocType = r->GetAsWString(6);
            d.BillDate = QDate::fromString(r->GetAsString(7), Qt::ISODate);
            d.BeginDate = QDate::fromString(r->GetAsString(8), Qt::ISODate);
            d.EndDate = QDate::fromString(r->GetAsString(9), Qt::ISODate);
            d.RootBillId = r->GetAsInteger(10);
            d.CanSend = r->GetAsInteger(11) != 0;
            d.AttachmentFileId = r->GetAsInteger(12);
            out << d;
        }
        return out;
    });
}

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

qint64 TBillRegistries::SessionId(TbuDBConnection *ADB)
{
    return Read(ADB, [&] { return ADB->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong(); });
}

QPair<QString, QByteArray> TBillRegistries::MailAttachment(TbuDBConnection *ADB, qint64 AFileId)
{
    return Read(ADB, [&] {
        QPair<QString, QByteArray> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select file_name, encode(rawdata, 'base64') from bvx_bill_mail.mail_attachment(:1)"),
            TbuDBQueryOptions(), QVariantList{AFileId});
        if (!r->Eof()) {
            out.first = r->GetAsWString(0);
            out.second = QByteArray::fromBase64(r->GetAsString(1).toLatin1());
        }
        return out;
    });
}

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
