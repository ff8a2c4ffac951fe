// The chosen payment documents in the exchange XML (see the header).
#include "docoutput/data/cml_export.h"

#include "base/db_connection.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QSet>
#include <QVariant>

#include <memory>
#include <utility>

namespace {

QString Ids(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

QString Str(const TbuDBRecords &R, int A) { return R.IsNull(A) ? QString() : R.GetAsString(A); }
QDate Day(const TbuDBRecords &R, int A) { return R.IsNull(A) ? QDate() : R.GetAsVariant(A).toDateTime().date(); }

// One element of the file: attributes in the order written, then its children; a comment
// stands on a line of its own before the element that follows it.
struct TNode
{
    QString Name, Comment;
    QList<QPair<QString, QString>> Attrs;
    QList<TNode> Children;
    TNode &Attr(const QString &AName, const QString &AValue)
    {
        Attrs << qMakePair(AName, AValue);
        return *this;
    }
};

// The text's bytes in the file's code page; the markup between the texts is plain ASCII, so that
// encoding the pieces one by one gives the bytes of the whole.
void Put(QByteArray &AOut, QStringView AText)
{
    if (AOut.capacity() - AOut.size() < AText.size())
        AOut.reserve(qMax(2 * AOut.capacity(), AOut.size() + AText.size() + 4096));
    AppendCodePage(AOut, AText, TCodePage::Cp1251);
}

void PutAscii(QByteArray &AOut, const char *AText, qsizetype ASize)
{
    if (AOut.capacity() - AOut.size() < ASize)
        AOut.reserve(qMax(2 * AOut.capacity(), AOut.size() + ASize + 4096));
    AOut.append(AText, ASize);
}

template <qsizetype N>
void PutAscii(QByteArray &AOut, const char (&AText)[N])
{
    PutAscii(AOut, AText, N - 1);
}

void PutEscaped(QByteArray &AOut, const QString &A)
{
    const char16_t *p = QStringView(A).utf16();
    bool plain = true;
    for (qsizetype k = 0; k < A.size() && plain; ++k)
        plain = p[k] != u'&' && p[k] != u'<' && p[k] != u'>' && p[k] != u'"' && p[k] != u'\'';
    if (plain) {
        Put(AOut, A);
        return;
    }
    QString e = A;
    e.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"))
        .replace(u'"', QLatin1String("&quot;"))
        .replace(u'\'', QLatin1String("&apos;"));
    Put(AOut, e);
}

void PutIndent(QByteArray &AOut, int ALevel)
{
    static const char blanks[] = "                                                                ";
    for (qsizetype n = qsizetype(ALevel) * 2; n > 0; n -= 64)
        PutAscii(AOut, blanks, qMin<qsizetype>(n, 64));
}

void Write(const TNode &ANode, int ALevel, QByteArray &AOut)
{
    if (!ANode.Comment.isNull()) {
        // "--" may not stand inside a comment.
        QString c = ANode.Comment;
        while (c.contains(QLatin1String("--")))
            c.replace(QLatin1String("--"), QLatin1String("- -"));
        PutIndent(AOut, ALevel);
        PutAscii(AOut, "<!--");
        Put(AOut, c);
        PutAscii(AOut, "-->\r\n");
        if (ANode.Name.isEmpty())
            return;
    }
    PutIndent(AOut, ALevel);
    PutAscii(AOut, "<");
    Put(AOut, ANode.Name);
    for (const auto &a : ANode.Attrs) {
        PutAscii(AOut, " ");
        Put(AOut, a.first);
        PutAscii(AOut, "=\"");
        PutEscaped(AOut, a.second);
        PutAscii(AOut, "\"");
    }
    if (ANode.Children.isEmpty()) {
        PutAscii(AOut, "/>\r\n");
        return;
    }
    PutAscii(AOut, ">\r\n");
    for (const TNode &c : ANode.Children)
        Write(c, ALevel + 1, AOut);
    PutIndent(AOut, ALevel);
    PutAscii(AOut, "</");
    Put(AOut, ANode.Name);
    PutAscii(AOut, ">\r\n");
}

TNode Comment(const QString &AText)
{
    TNode n;
    n.Comment = AText;
    return n;
}

QString Iso(const QDate &A) { return A.isValid() ? A.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

struct TDocType
{
    const char *Code, *Operation, *CompanyRole, *ClientRole;
};
const TDocType DocTypes[] = {{"BILL", "PayableBill", "Saler", "Buyer"},
                             {"PREPAID", "PayableBill", "Saler", "Buyer"},
                             {"INVOICE", "Invoice", "Saler", "Buyer"},
                             {"ACT", "Act", "Saler", "Buyer"}};

const TDocType *FindType(const QString &ACode)
{
    if (ACode.isEmpty())
        return nullptr;
    for (const TDocType &t : DocTypes)
        if (ACode.compare(QLatin1String(t.Code), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString FileNameOf(QString ANumber)
{
    for (QChar &c : ANumber)
        if (QStringLiteral("\"*/:<>?\\|").contains(c))
            c = u'~';
    return ANumber + QLatin1String(".xml");
}

class TBuilder
{
public:
    TBuilder(const TCmlData &AData, const TCmlOptions &AOptions, QStringList &AErrors)
        : D(AData), O(AOptions), Errors(AErrors)
    {
    }

    // The file of the clients and documents: the head (the own company, the clients, their banks
    // and the catalogue) first, then each document written as soon as it is made.
    QByteArray File(const QList<qint64> &AClients, const QList<const TCmlDocument *> &ADocs)
    {
        const QString name = QStringLiteral("КоммерческаяИнформация");
        QByteArray out;
        out.reserve(4096 + 1024 * ADocs.size());
        PutAscii(out, "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<");
        Put(out, name);
        // The catalogue is always there: the root is never empty.
        PutAscii(out, ">\r\n");
        TNode head;
        Banks.clear();
        Company(head);
        for (qint64 id : AClients)
            Client(head, id);
        head.Children << Banks;
        Catalog(head);
        for (const TNode &c : head.Children)
            Write(c, 1, out);
        for (const TCmlDocument *d : ADocs) {
            TNode doc;
            Document(doc, *d);
            for (const TNode &c : doc.Children)
                Write(c, 1, out);
        }
        PutAscii(out, "</");
        Put(out, name);
        PutAscii(out, ">\r\n");
        return out;
    }

private:
    void Company(TNode &ARoot)
    {
        const TCmlParty &c = D.Company;
        if (!c.Found) {
            Errors << QStringLiteral("Не найдена собственная компания по умолчанию");
            return;
        }
        ARoot.Children << Comment(QStringLiteral(" Наша фирма "));
        if (c.ExportCode.isEmpty())
            Errors << QStringLiteral("Не указан Код экспорта для собственной компании");
        ARoot.Children << Party(c);
    }

    static TNode Party(const TCmlParty &AParty)
    {
        TNode n;
        n.Name = QStringLiteral("Контрагент");
        n.Attr(QStringLiteral("Идентификатор"), AParty.ExportCode)
            .Attr(QStringLiteral("Наименование"), AParty.Name)
            .Attr(QStringLiteral("ОтображаемоеНаименование"), AParty.Code);
        if (!AParty.PostalAddress.isEmpty())
            n.Attr(QStringLiteral("Адрес"), AParty.PostalAddress);
        if (!AParty.Address.isEmpty())
            n.Attr(QStringLiteral("ЮридическийАдрес"), AParty.Address);
        if (!AParty.Remark.isEmpty())
            n.Attr(QStringLiteral("Комментарий"), AParty.Remark);
        return n;
    }

    void Client(TNode &ARoot, qint64 AId)
    {
        const auto it = D.Clients.constFind(AId);
        if (it == D.Clients.constEnd())
            return;
        const TCmlParty &c = *it;
        QString bankId;
        if (O.BankProps && c.Bank.contains(QStringLiteral("BANK_NAME")) && c.Bank.contains(QStringLiteral("BANK_R_ACCOUNT"))) {
            bankId = QStringLiteral("Банк%1").arg(Banks.size() + 1, 4, 10, QLatin1Char('0'));
            TNode b;
            b.Name = QStringLiteral("Банк");
            b.Attr(QStringLiteral("Идентификатор"), bankId).Attr(QStringLiteral("Наименование"), c.Bank.value(QStringLiteral("BANK_NAME")));
            const QList<QPair<const char *, const char *>> extra{{"Местонахождение", "BANK_CITY"},
                                                                 {"БИК", "BANK_BIK"},
                                                                 {"НомерСчета", "BANK_C_ACCOUNT"},
                                                                 {"Адрес", "BANK_ADDR"}};
            for (const auto &e : extra)
                if (c.Bank.contains(QString::fromLatin1(e.second)))
                    b.Attr(QString::fromUtf8(e.first), c.Bank.value(QString::fromLatin1(e.second)));
            Banks << b;
        }
        if (c.ExportCodeNull)
            Errors << QStringLiteral("Не указан Код экспорта для клиента \"%1\"").arg(c.Code);
        TNode n = Party(c);
        if (!bankId.isEmpty()) {
            TNode acc;
            acc.Name = QStringLiteral("РасчетныйСчет");
            acc.Attr(QStringLiteral("Банк"), bankId).Attr(QStringLiteral("НомерСчета"), c.Bank.value(QStringLiteral("BANK_R_ACCOUNT")));
            n.Children << acc;
        }
        ARoot.Children << n;
    }

    void Catalog(TNode &ARoot)
    {
        TNode cat;
        cat.Name = QStringLiteral("Каталог");
        cat.Attr(QStringLiteral("Идентификатор"), D.Catalog)
            .Attr(QStringLiteral("Наименование"), QStringLiteral("Статьи счетов BROVIX"))
            .Attr(QStringLiteral("Владелец"), D.Company.Found ? D.Company.ExportCode : QString());
        for (qint64 id : D.EntryTypeIds) {
            const auto it = D.EntryTypes.constFind(id);
            if (it == D.EntryTypes.constEnd())
                continue;
            if (it->ExportCodeNull)
                Errors << QStringLiteral("Не указан Код экспорта для статьи счета \"%1\"").arg(it->Name);
            TNode t;
            t.Name = QStringLiteral("Товар");
            t.Attr(QStringLiteral("Идентификатор"), it->ExportCode)
                .Attr(QStringLiteral("ИдентификаторВКаталоге"), it->ExportCode)
                .Attr(QStringLiteral("Наименование"), it->Name);
            if (!it->ValueName.isNull())
                t.Attr(QStringLiteral("Единица"), it->ValueName);
            cat.Children << t;
        }
        ARoot.Children << cat;
    }

    static TNode Tax(const QString &ARate, const QString &ASum, bool AIncluded)
    {
        TNode t;
        t.Name = QStringLiteral("СуммаНалога");
        t.Attr(QStringLiteral("Налог"), QStringLiteral("AVT"))
            .Attr(QStringLiteral("Ставка"), ARate)
            .Attr(QStringLiteral("Сумма"), ASum)
            .Attr(QStringLiteral("ВключенВСумму"), AIncluded ? QStringLiteral("1") : QStringLiteral("0"));
        return t;
    }

    static TNode Detail(const QString &AName, const QString &AValue)
    {
        TNode t;
        t.Name = QStringLiteral("ДополнительныйРеквизит");
        t.Attr(QStringLiteral("Наименование"), AName).Attr(QStringLiteral("Значение"), AValue);
        return t;
    }

    void Document(TNode &ARoot, const TCmlDocument &ADoc)
    {
        TNode n;
        n.Name = QStringLiteral("Документ");
        const TDocType *type = FindType(ADoc.DocTypeCode.trimmed());
        if (!type)
            Errors << QStringLiteral("Не экспортируемый тип документа \"%1\"").arg(ADoc.DocType);
        else
            n.Attr(QStringLiteral("ХозОперация"), QString::fromLatin1(type->Operation));
        if (ADoc.NumberNull)
            Errors << QStringLiteral("Не указан номер документа \"%1\" для \"%2\"").arg(ADoc.DocType, ADoc.ClientCode);
        n.Attr(QStringLiteral("Номер"), ADoc.Number)
            .Attr(QStringLiteral("Дата"), Iso(ADoc.BillDate))
            .Attr(QStringLiteral("Сумма"), ADoc.TotalSum);
        if (!ADoc.RemarkNull)
            n.Attr(QStringLiteral("Комментарий"), ADoc.Remark);
        n.Attr(QStringLiteral("Валюта"), ADoc.CurrencyExportCode.isEmpty() ? ADoc.Currency : ADoc.CurrencyExportCode);
        if (O.AdditionalInfo) {
            QString contract = ADoc.OperContractName.isEmpty() ? ADoc.ContractName : ADoc.OperContractName;
            QDate date;
            if (!ADoc.OperContractDate.trimmed().isEmpty()) {
                const QString t = ADoc.OperContractDate.trimmed();
                date = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
            }
            if (!date.isValid())
                date = ADoc.ContractDate;
            n.Children << Detail(QStringLiteral("Договор"), contract) << Detail(QStringLiteral("ДатаДоговора"), Iso(date))
                       << Detail(QStringLiteral("НачалоПериода"), Iso(ADoc.BeginDate))
                       << Detail(QStringLiteral("КонецПериода"), Iso(ADoc.EndDate));
            if (D.HasLocalContractParam)
                n.Children << Detail(QStringLiteral("ВнутреннийНомерДоговора"), ADoc.LocalContractName);
        }
        if (type) {
            const auto c = D.Clients.constFind(ADoc.ClientId);
            if (c != D.Clients.constEnd()) {
                n.Children << Comment(c->Code);
                TNode p;
                p.Name = QStringLiteral("ПредприятиеВДокументе");
                p.Attr(QStringLiteral("Роль"), QString::fromLatin1(type->ClientRole)).Attr(QStringLiteral("Контрагент"), c->ExportCode);
                n.Children << p;
            }
            if (D.Company.Found) {
                n.Children << Comment(QStringLiteral(" Наша фирма "));
                TNode p;
                p.Name = QStringLiteral("ПредприятиеВДокументе");
                p.Attr(QStringLiteral("Роль"), QString::fromLatin1(type->CompanyRole))
                    .Attr(QStringLiteral("Контрагент"), D.Company.ExportCode);
                n.Children << p;
            }
        }
        for (const TCmlLine &l : ADoc.Lines) {
            TNode p;
            p.Name = QStringLiteral("ТоварнаяПозиция");
            p.Attr(QStringLiteral("Каталог"), D.Catalog);
            const auto t = D.EntryTypes.constFind(l.EntryTypeId);
            if (t != D.EntryTypes.constEnd())
                p.Attr(QStringLiteral("Товар"), t->ExportCode);
            const QString unit = l.ValueName.trimmed();
            p.Attr(QStringLiteral("Единица"), unit.isEmpty() ? QStringLiteral("шт.") : unit)
                .Attr(QStringLiteral("Количество"), l.ValueSum)
                .Attr(QStringLiteral("Цена"), l.Price)
                .Attr(QStringLiteral("Сумма"), l.SumC)
                .Attr(QStringLiteral("Описание"), l.Name);
            p.Children << Tax(l.NdsRate, l.NdsSumC, ADoc.NdsUsage);
            n.Children << p;
        }
        n.Children << Tax(QStringLiteral("0"), ADoc.NdsSum, ADoc.NdsUsage);
        ARoot.Children << n;
    }

public:
    QList<TNode> Banks;

private:
    const TCmlData &D;
    const TCmlOptions &O;
    QStringList &Errors;
};

} // namespace

TCmlResult BuildCml(const TCmlData &AData, const TCmlOptions &AOptions)
{
    TCmlResult out;
    TBuilder b(AData, AOptions, out.Errors);
    if (!AOptions.OneFilePerDocument) {
        QList<const TCmlDocument *> docs;
        for (const TCmlDocument &d : AData.Documents)
            docs << &d;
        QByteArray bytes = b.File(AData.ClientIds, docs);
        if (out.Errors.isEmpty())
            out.Files << TCmlFile{QString(), std::move(bytes)};
        return out;
    }
    QSet<QString> names;
    for (const TCmlDocument &d : AData.Documents) {
        const qsizetype before = out.Errors.size();
        QByteArray bytes = b.File({d.ClientId}, {&d});
        if (out.Errors.size() != before)
            continue;
        // Two documents of one number would overwrite each other's file.
        const QString name = FileNameOf(d.Number);
        if (names.contains(name)) {
            out.Errors << QStringLiteral("Файл \"%1\" уже записан для другого документа").arg(name);
            continue;
        }
        names.insert(name);
        out.Files << TCmlFile{name, std::move(bytes)};
    }
    return out;
}

QString CmlCatalogCode(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select coalesce(trim(get_global_param('C1_BROVIX_CATALOG')), '')"), QVariantList{})
        .toString();
}

TCmlData LoadCmlData(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    TCmlData data;
    std::unique_ptr<TbuDBRecords> g = ADB->Select(
        QStringLiteral("select coalesce(trim(get_global_param('C1_BROVIX_CATALOG')), ''),"
                       " exists (select 1 from global_params where param_code = 'LOCAL_CONTRACT_NAME')"),
        TbuDBQueryOptions(), QVariantList{});
    data.Catalog = Str(*g, 0);
    if (data.Catalog.isEmpty())
        throw EbvxException(QStringLiteral("В глобальных настройках системы не указан Код каталога услуг Brovix"));
    data.HasLocalContractParam = g->GetAsVariant(1).toBool();
    const QVariantList ids{Ids(AIds)};

    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select export_code, code, name, address_postal_str, address_str, remark from company_info"
                       " where is_default = 1 order by company_info_id limit 1"),
        TbuDBQueryOptions(), QVariantList{});
    if (!r->Eof()) {
        TCmlParty &c = data.Company;
        c.Found = true;
        c.ExportCodeNull = r->IsNull(0);
        c.ExportCode = Str(*r, 0);
        c.Code = Str(*r, 1);
        c.Name = Str(*r, 2);
        c.PostalAddress = Str(*r, 3);
        c.Address = Str(*r, 4);
        c.Remark = Str(*r, 5);
    }

    r = ADB->Select(
        QStringLiteral(
            "select b.bill_id, cc.client_id, coalesce(dt.code, ''), dt.name, c.code, b.remark, b.currency, cur.export_code,"
            " trim_scale(b.total_sum)::text, trim_scale(b.nds_sum)::text, b.bill_number, b.nds_usage, b.bill_date,"
            " b.begin_date, b.end_date, cc.ident, cc.begin_dt,"
            " case when coalesce(b.oper_code, '') <> '' then pn.value end,"
            " case when coalesce(b.oper_code, '') <> '' then pd.value end, pl.value"
            " from unnest(:1::bigint[]) with ordinality u(bill_id, n) join bills b on b.bill_id = u.bill_id"
            " join doc_types dt on dt.doc_type_id = b.doc_type_id"
            " join client_contracts cc on cc.contract_id = b.contract_id join clients c on c.client_id = cc.client_id"
            " left join currencies cur on cur.currency = b.currency"
            " left join contract_params pn on pn.contract_id = b.contract_id and pn.param_code = 'OPER_CONTRACT_NAME'"
            " left join contract_params pd on pd.contract_id = b.contract_id and pd.param_code = 'OPER_CONTRACT_DATE'"
            " left join contract_params pl on pl.contract_id = b.contract_id and pl.param_code = 'LOCAL_CONTRACT_NAME'"
            " order by u.n"),
        TbuDBQueryOptions(), ids);
    QHash<qint64, int> at;
    QSet<qint64> seen;
    for (; !r->Eof(); r->Next()) {
        TCmlDocument d;
        d.BillId = r->GetAsInteger(0);
        if (at.contains(d.BillId))
            continue;
        d.ClientId = r->GetAsInteger(1);
        d.DocTypeCode = Str(*r, 2);
        d.DocType = Str(*r, 3);
        d.ClientCode = Str(*r, 4);
        d.RemarkNull = r->IsNull(5);
        d.Remark = Str(*r, 5);
        d.Currency = Str(*r, 6);
        d.CurrencyExportCode = Str(*r, 7);
        d.TotalSum = Str(*r, 8);
        d.NdsSum = Str(*r, 9);
        d.NumberNull = r->IsNull(10);
        d.Number = Str(*r, 10);
        d.NdsUsage = r->GetAsInteger(11) != 0;
        d.BillDate = Day(*r, 12);
        d.BeginDate = Day(*r, 13);
        d.EndDate = Day(*r, 14);
        d.ContractName = Str(*r, 15);
        d.ContractDate = Day(*r, 16);
        d.OperContractName = Str(*r, 17);
        d.OperContractDate = Str(*r, 18);
        d.LocalContractName = Str(*r, 19);
        at.insert(d.BillId, int(data.Documents.size()));
        if (!seen.contains(d.ClientId)) {
            seen.insert(d.ClientId);
            data.ClientIds << d.ClientId;
        }
        data.Documents << d;
    }

    // Lines in the document's currency without VAT; a quantity of none or 0 counts as one. A
    // line's rate is its own: 0 for a line without VAT, else the rate of the document's type or
    // the one in force on its date when the sums agree with it (to rounding), else the rate its
    // sums give.
    r = ADB->Select(
        QStringLiteral("with e as (select e.bill_id, e.entry_type_id, e.name, e.value_name, e.sort_order,"
                       " coalesce(e.total_sum_c, e.amount) - coalesce(e.nds_sum_c, e.nds_sum, 0) net,"
                       " coalesce(e.nds_sum_c, e.nds_sum, 0) nds,"
                       " case when coalesce(e.value_sum, 0) = 0 then 1 else e.value_sum end qty, e.doc_entry_id,"
                       " dt.nds_rate type_rate, bvx_params.get_nds(b.bill_date, b.currency) dated_rate"
                       " from doc_entries e join bills b on b.bill_id = e.bill_id"
                       " join doc_types dt on dt.doc_type_id = b.doc_type_id where e.bill_id = any(:1::bigint[])),"
                       " r as (select e.*, greatest(0.01, abs(net) * 0.005) tol from e)"
                       " select bill_id, entry_type_id, name, value_name, trim_scale(qty)::text, trim_scale(net)::text,"
                       " trim_scale(nds)::text, trim_scale(round(net / qty, 4))::text,"
                       " trim_scale(case when nds = 0 then 0"
                       " when net = 0 then type_rate"
                       " when abs(net * type_rate / 100 - nds) <= tol then type_rate"
                       " when dated_rate is not null and abs(net * dated_rate / 100 - nds) <= tol then dated_rate"
                       " else round(nds * 100 / net, 2) end)::text from r"
                       " order by bill_id, sort_order nulls last, name, doc_entry_id"),
        TbuDBQueryOptions(), ids);
    QSet<qint64> types;
    for (; !r->Eof(); r->Next()) {
        const auto i = at.constFind(r->GetAsInteger(0));
        if (i == at.constEnd())
            continue;
        TCmlLine l;
        l.EntryTypeId = r->IsNull(1) ? 0 : r->GetAsInteger(1);
        l.Name = Str(*r, 2);
        l.ValueName = Str(*r, 3);
        l.ValueSum = Str(*r, 4);
        l.SumC = Str(*r, 5);
        l.NdsSumC = Str(*r, 6);
        l.Price = Str(*r, 7);
        l.NdsRate = Str(*r, 8);
        if (!r->IsNull(1) && !types.contains(l.EntryTypeId)) {
            types.insert(l.EntryTypeId);
            data.EntryTypeIds << l.EntryTypeId;
        }
        data.Documents[*i].Lines << l;
    }
    QStringList typeIds;
    for (qint64 id : data.EntryTypeIds)
        typeIds << QString::number(id);
    r = ADB->Select(QStringLiteral("select bill_entry_type_id, export_code, name, value_name from bill_entry_types"
                                   " where bill_entry_type_id = any(:1::bigint[])"),
                    TbuDBQueryOptions(), QVariantList{u'{' + typeIds.join(u',') + u'}'});
    for (; !r->Eof(); r->Next()) {
        TCmlEntryType t;
        t.ExportCodeNull = r->IsNull(1);
        t.ExportCode = Str(*r, 1);
        t.Name = Str(*r, 2);
        t.ValueName = r->IsNull(3) ? QString() : r->GetAsString(3);
        data.EntryTypes.insert(r->GetAsInteger(0), t);
    }

    const QVariantList clients{Ids(data.ClientIds)};
    r = ADB->Select(QStringLiteral("select client_id, export_code, code, name, postal_address_str, legal_address_str, remark"
                                   " from clients where client_id = any(:1::bigint[])"),
                    TbuDBQueryOptions(), clients);
    for (; !r->Eof(); r->Next()) {
        TCmlParty c;
        c.Found = true;
        c.ExportCodeNull = r->IsNull(1);
        c.ExportCode = Str(*r, 1);
        c.Code = Str(*r, 2);
        c.Name = Str(*r, 3);
        c.PostalAddress = Str(*r, 4);
        c.Address = Str(*r, 5);
        c.Remark = Str(*r, 6);
        data.Clients.insert(r->GetAsInteger(0), c);
    }
    r = ADB->Select(QStringLiteral("select client_id, param_code, value from client_params"
                                   " where client_id = any(:1::bigint[]) and param_code like 'BANK\\_%'"),
                    TbuDBQueryOptions(), clients);
    for (; !r->Eof(); r->Next()) {
        auto c = data.Clients.find(r->GetAsInteger(0));
        if (c != data.Clients.end())
            c->Bank.insert(Str(*r, 1), Str(*r, 2));
    }
    return data;
}

QString CmlErrorsPage(const QStringList &AErrors)
{
    QString html = QStringLiteral("<html><head><title>Ошибки экспорта</title></head><body>");
    for (const QString &e : AErrors)
        html += QLatin1String("<li> ") + e.toHtmlEscaped();
    return html + QLatin1String("</body></html>");
}
