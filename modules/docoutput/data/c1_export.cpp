// The accounting program's table of payment documents (see the header).
#include "docoutput/data/c1_export.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariant>

#include <memory>

namespace {

QVariant Text(const QString &A) { return QVariant(A); }
QVariant Null() { return QVariant(); }
QVariant DateOrNull(const QDate &A) { return A.isValid() ? QVariant(A) : QVariant(); }
QVariant NumOrNull(const QString &A) { return A.isEmpty() ? QVariant() : QVariant(A); }

bool IsZero(const QString &ADecimal)
{
    if (ADecimal.isEmpty())
        return true;
    // Plain digits with a point are read as they stand; anything else as the exact reader does.
    bool plain = true, zero = true;
    for (QChar c : ADecimal) {
        if (c == u'0' || c == u'.')
            continue;
        if (c.unicode() >= u'1' && c.unicode() <= u'9')
            zero = false;
        else
            plain = false;
    }
    if (plain && ADecimal.count(u'.') <= 1 && ADecimal.at(0) != u'.')
        return zero;
    return FixedDecimal(ADecimal, 12) == FixedDecimal(QStringLiteral("0"), 12);
}

QString Ids(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

QString Str(const TbuDBRecords &R, int A) { return R.IsNull(A) ? QString() : R.GetAsString(A); }
QDate Day(const TbuDBRecords &R, int A) { return R.IsNull(A) ? QDate() : R.GetAsVariant(A).toDateTime().date(); }

// A day the query wrote as "YYYY-MM-DD": read without a date-time (and its time zone) per value.
QDate DayText(const TbuDBRecords &R, int A)
{
    if (R.IsNull(A))
        return QDate();
    const QString t = R.GetAsString(A);
    if (t.size() != 10)
        return QDate::fromString(t, Qt::ISODate);
    auto num = [&](int AFrom, int ALen) {
        int v = 0;
        for (int i = AFrom; i < AFrom + ALen; ++i)
            v = v * 10 + (t.at(i).unicode() - u'0');
        return v;
    };
    return QDate(num(0, 4), num(5, 2), num(8, 2));
}

} // namespace

TC1Result BuildC1Table(const QList<TC1Document> &ADocuments, const TC1Options &AOptions)
{
    TC1Result out;
    using C = TTableColumn;
    QList<TTableColumn> &cols = out.Table.Columns;
    cols << C{QStringLiteral("DOC_NUM"), C::Char, 32, 0} << C{QStringLiteral("NO"), C::Number, 9, 0}
         << C{QStringLiteral("DOC_DATE"), C::Date, 8, 0} << C{QStringLiteral("DOC_TYPE"), C::Char, 32, 0}
         << C{QStringLiteral("NAME"), C::Char, 128, 0} << C{QStringLiteral("CODE"), C::Char, 128, 0}
         << C{QStringLiteral("CONTR_NUM"), C::Char, 32, 0} << C{QStringLiteral("CONTR_DATE"), C::Date, 8, 0}
         << C{QStringLiteral("CURRENCY"), C::Char, 6, 0} << C{QStringLiteral("REMARK"), C::Char, 128, 0}
         << C{QStringLiteral("EXPORT_CODE"), C::Char, 128, 0} << C{QStringLiteral("ENTRY_DT_S"), C::Char, 254, 0}
         << C{QStringLiteral("COMPANY_INFO"), C::Char, 254, 0};
    if (AOptions.WithInn)
        cols << C{QStringLiteral("INN"), C::Char, 254, 0};
    cols << C{QStringLiteral("BASE"), C::Char, 128, 0} << C{QStringLiteral("TOTAL_SUM"), C::Number, 20, 4}
         << C{QStringLiteral("NDS_SUM"), C::Number, 20, 4} << C{QStringLiteral("NDS_RATE"), C::Number, 20, 4}
         << C{QStringLiteral("VALUE_SUM"), C::Number, 20, 4} << C{QStringLiteral("VALUE_NAME"), C::Char, 8, 0}
         << C{QStringLiteral("REFDOCNUM"), C::Char, 128, 0} << C{QStringLiteral("BILL_DATE"), C::Date, 8, 0}
         << C{QStringLiteral("BEGIN_DATE"), C::Date, 8, 0} << C{QStringLiteral("END_DATE"), C::Date, 8, 0};

    const QString q = QStringLiteral("\"");
    qsizetype rows = ADocuments.size();
    for (const TC1Document &d : ADocuments)
        rows += d.Lines.size();
    out.Table.Rows.reserve(rows);
    const qsizetype width = cols.size();
    for (const TC1Document &d : ADocuments) {
        const QString typeCode = d.DocTypeExpCode.trimmed();
        if (typeCode == QLatin1String("-")) {
            out.Errors << QStringLiteral("Не экспортируемый тип документа ") + q + d.DocType + q;
            continue;
        }
        if (typeCode.isEmpty())
            out.Errors << QStringLiteral("Не указан Код экспорта для документа типа ") + q + d.DocType + q;
        if (d.ClientExportCodeNull)
            out.Errors << QStringLiteral("Не указан Код экспорта для клиента ") + q + d.ClientCode + q;
        if (d.BillNumberNull)
            out.Errors << QStringLiteral("Не указан номер документа ") + q + d.DocType + q + QStringLiteral(" для ") + q
                              + d.ClientCode + q;
        if (IsZero(d.TotalSum) && !AOptions.ExportEmptyBills)
            continue;

        QString contrNum = d.ContractName;
        QDate contrDate = d.ContractDate;
        if (!d.OperCode.isEmpty()) {
            if (!d.OperContractName.isEmpty())
                contrNum = d.OperContractName;
            if (!d.OperContractDate.isEmpty()) {
                // A text that is no date gives no date, as an unreadable one did.
                contrDate = QDateTime::fromString(d.OperContractDate.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss")).date();
                if (!contrDate.isValid())
                    contrDate = QDate::fromString(d.OperContractDate.trimmed(), QStringLiteral("dd.MM.yyyy"));
            }
        }
        TTableRow row;
        row.reserve(width);
        row << QVariantList{Text(d.BillNumber), Null(), DateOrNull(AOptions.UseBillDate ? d.BillDate : d.EndDate),
                      Text(typeCode), Text(d.ClientCode), Text(d.ClientExportCode), Text(contrNum),
                      DateOrNull(contrDate), Text(d.CurrencyExpCode.isEmpty() ? d.Currency : d.CurrencyExpCode),
                      Text(d.Remark), Text(d.ContractExportCode), Null(), Text(d.CompanyInfo)};
        if (AOptions.WithInn)
            row << Text(d.Inn);
        row << Null() << NumOrNull(d.TotalSum) << NumOrNull(d.NdsSum) << NumOrNull(d.NdsRate) << Null() << Null()
            << Text(d.ParentDocNum) << DateOrNull(d.BillDate) << DateOrNull(d.BeginDate) << DateOrNull(d.EndDate);
        out.Table.Rows << std::move(row);

        int no = 0;
        for (const TC1Line &l : d.Lines) {
            ++no;
            if (l.EntryTypeNull)
                out.Errors << QStringLiteral("Не указан Код экспорта для статьи счета ") + q + l.EntryType + q;
            if (IsZero(l.TotalSum) && !AOptions.ExportEmptyEntries)
                continue;
            QVariant value;
            if (l.TypeFound) {
                const bool own = l.ExportValueSum && !l.ValueSum.isEmpty()
                                 && FixedDecimal(l.ValueSum.section(u'.', 0, 0), 0) != QLatin1String("0");
                value = own ? l.ValueSum : QStringLiteral("1");
            }
            TTableRow line;
            line.reserve(width);
            line << QVariantList{Text(d.BillNumber), QString::number(no), Null(), Null(), Text(l.Name),
                           Text(l.EntryTypeExpCode), Null(), Null(), Null(), Null(), Null(), Text(l.Period),
                           Text(d.CompanyInfo)};
            if (AOptions.WithInn)
                line << Null();
            line << Null() << NumOrNull(l.TotalSum) << NumOrNull(l.NdsSum) << NumOrNull(d.NdsRate) << value
                 << Text(l.ValueName) << Null() << Null() << Null() << Null();
            out.Table.Rows << std::move(line);
        }
    }
    return out;
}

QList<TC1Document> LoadC1Documents(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    QList<TC1Document> docs;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral(
            "select b.bill_id, dt.name, dt.export_code, c.code, c.export_code, b.bill_number, b.remark, cc.ident,"
            " b.oper_code, pn.value, pd.value,"
            " cur.export_code, b.currency, cc.export_code, ci.code, c.inn, to_char(b.bill_date, 'YYYY-MM-DD'),"
            " to_char(b.begin_date, 'YYYY-MM-DD'), to_char(b.end_date, 'YYYY-MM-DD'),"
            " to_char(cc.begin_dt, 'YYYY-MM-DD'), b.total_sum::text, b.nds_sum::text, dt.nds_rate::text"
            " from unnest(:1::bigint[]) with ordinality u(bill_id, n)"
            " join bills b on b.bill_id = u.bill_id"
            " join doc_types dt on dt.doc_type_id = b.doc_type_id"
            " join client_contracts cc on cc.contract_id = b.contract_id"
            " join clients c on c.client_id = cc.client_id"
            " left join currencies cur on cur.currency = b.currency"
            " left join company_info ci on ci.company_info_id = c.company_info_id"
            " left join contract_params pn on pn.contract_id = b.contract_id and pn.param_code = 'OPER_CONTRACT_NAME'"
            " left join contract_params pd on pd.contract_id = b.contract_id and pd.param_code = 'OPER_CONTRACT_DATE'"
            " order by u.n"),
        TbuDBQueryOptions(), QVariantList{Ids(AIds)});
    QHash<qint64, int> at;
    for (; !r->Eof(); r->Next()) {
        TC1Document d;
        d.BillId = r->GetAsInteger(0);
        d.DocType = Str(*r, 1);
        d.DocTypeExpCode = Str(*r, 2);
        d.ClientCode = Str(*r, 3);
        d.ClientExportCodeNull = r->IsNull(4);
        d.ClientExportCode = Str(*r, 4);
        d.BillNumberNull = r->IsNull(5);
        d.BillNumber = Str(*r, 5);
        d.Remark = Str(*r, 6);
        d.ContractName = Str(*r, 7);
        d.OperCode = Str(*r, 8);
        d.OperContractName = Str(*r, 9);
        d.OperContractDate = Str(*r, 10);
        d.CurrencyExpCode = Str(*r, 11);
        d.Currency = Str(*r, 12);
        d.ContractExportCode = Str(*r, 13);
        d.CompanyInfo = Str(*r, 14);
        d.Inn = Str(*r, 15);
        d.BillDate = DayText(*r, 16);
        d.BeginDate = DayText(*r, 17);
        d.EndDate = DayText(*r, 18);
        d.ContractDate = DayText(*r, 19);
        d.TotalSum = Str(*r, 20);
        d.NdsSum = Str(*r, 21);
        d.NdsRate = Str(*r, 22);
        at.insert(d.BillId, int(docs.size()));
        docs << d;
    }
    // Lines in the currency of their document: entries of the billing run leave the document's
    // sums empty, their currency being the document's.
    r = ADB->Select(
        QStringLiteral("select e.bill_id, e.name, et.name, et.export_code, to_char(e.begin_dt, 'YYYY-MM-DD'),"
                       " to_char(e.end_dt, 'YYYY-MM-DD'), e.value_name,"
                       " coalesce(e.total_sum_c, e.amount)::text, coalesce(e.nds_sum_c, e.nds_sum)::text,"
                       " e.value_sum::text, et.bill_entry_type_id is not null, coalesce(et.export_value_sum, 0)"
                       " from (select distinct unnest(:1::bigint[]) bill_id) u join doc_entries e on e.bill_id = u.bill_id"
                       " left join bill_entry_types et on et.bill_entry_type_id = e.entry_type_id"
                       " order by e.bill_id, e.sort_order nulls last, e.name, e.doc_entry_id"),
        TbuDBQueryOptions(), QVariantList{Ids(AIds)});
    for (; !r->Eof(); r->Next()) {
        const auto i = at.constFind(r->GetAsInteger(0));
        if (i == at.constEnd())
            continue;
        TC1Line l;
        l.Name = Str(*r, 1);
        l.EntryType = Str(*r, 2);
        l.EntryTypeNull = r->IsNull(3);
        l.EntryTypeExpCode = Str(*r, 3);
        const QDate b = DayText(*r, 4), e = DayText(*r, 5);
        if (b.isValid() || e.isValid())
            l.Period = b.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1String(" - ") + e.toString(QStringLiteral("dd.MM.yyyy"));
        l.ValueName = Str(*r, 6);
        l.TotalSum = Str(*r, 7);
        l.NdsSum = Str(*r, 8);
        l.ValueSum = Str(*r, 9);
        l.TypeFound = r->GetAsVariant(10).toBool();
        l.ExportValueSum = r->GetAsInteger(11) != 0;
        docs[*i].Lines << l;
    }
    return docs;
}

TC1Options C1Options(TbuDBConnection *ADB, bool AExportEmptyBills, bool AExportEmptyEntries, bool AWithInn)
{
    TC1Options o;
    o.UseBillDate = ADB->Select(QStringLiteral("select bvx_to_int(get_global_param('use_bill_date_in_doc_date_1C'), 0)"),
                                QVariantList{})
                        .toInt()
                    == 1;
    o.ExportEmptyBills = AExportEmptyBills;
    o.ExportEmptyEntries = AExportEmptyEntries;
    o.WithInn = AWithInn;
    return o;
}

TC1Settings C1Settings(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select coalesce(get_global_param('c1_use_custom_view'), ''),"
                       " coalesce(get_global_param('c1_file_name_fmt'), ''), bvx_session.work_date()"),
        TbuDBQueryOptions(), QVariantList{});
    TC1Settings s;
    s.CustomView = r->GetAsString(0).trimmed();
    s.FileNameFormat = r->GetAsString(1);
    s.WorkDate = Day(*r, 2);
    return s;
}

TTable LoadC1ViewTable(TbuDBConnection *ADB, const QString &AViewName, const QList<qint64> &AIds, const QDate &ABegin,
                       const QDate &AEnd, const QDate &AWorkDate)
{
    // Only a view of this schema, by its catalogue name.
    const QString view =
        ADB->Select(QStringLiteral("select c.relname::text from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                                   " where n.nspname = 'brovix' and c.relkind in ('v', 'm') and c.relname = lower(:1)"),
                    QVariantList{AViewName.trimmed()})
            .toString();
    if (view.isEmpty())
        throw EbvxException(QStringLiteral("Представление \"%1\" для экспорта не найдено").arg(AViewName));

    TTable t;
    ADB->Execute(QStringLiteral("savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());
    try {
        ADB->Execute(QStringLiteral("delete from bills_tmp"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("insert into bills_tmp (bill_id) select distinct unnest(:1::bigint[])"),
                     QVariantList{Ids(AIds)}, TbuDBQueryOptions());
        // The view's columns with their kinds: numbers as exact text, dates without time as dates.
        std::unique_ptr<TbuDBRecords> cols = ADB->Select(
            QStringLiteral("select a.attname::text, format_type(a.atttypid, a.atttypmod), a.atttypid::regtype::text"
                           " from pg_attribute a where a.attrelid = ('brovix.' || quote_ident(:1))::regclass"
                           " and a.attnum > 0 and not a.attisdropped order by a.attnum"),
            TbuDBQueryOptions(), QVariantList{view});
        QStringList select;
        QList<QString> kinds;
        for (; !cols->Eof(); cols->Next()) {
            const QString name = cols->GetAsString(0), type = cols->GetAsString(2);
            const QString ident = u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
            TTableColumn c{name.toUpper(), TTableColumn::Char, 1, 0};
            QString kind = QStringLiteral("C");
            if (type == QLatin1String("date") || type.startsWith(QLatin1String("timestamp"))) {
                kind = QStringLiteral("T");
                select << QStringLiteral("to_char(v.%1, 'YYYY-MM-DD HH24:MI:SS')").arg(ident);
            } else if (type == QLatin1String("smallint") || type == QLatin1String("integer") || type == QLatin1String("bigint")) {
                kind = QStringLiteral("I");
                select << QStringLiteral("v.%1::text").arg(ident);
            } else if (type == QLatin1String("numeric") || type == QLatin1String("double precision")
                       || type == QLatin1String("real")) {
                kind = QStringLiteral("F");
                select << QStringLiteral("v.%1::numeric::text").arg(ident);
            } else {
                select << QStringLiteral("v.%1::text").arg(ident);
            }
            kinds << kind;
            t.Columns << c;
        }
        if (!t.Columns.isEmpty()) {
            std::unique_ptr<TbuDBRecords> r = ADB->Select(
                QStringLiteral("select %1 from brovix.\"%2\" v").arg(select.join(QLatin1String(", ")), view),
                TbuDBQueryOptions(), QVariantList{});
            for (; !r->Eof(); r->Next()) {
                TTableRow row;
                for (int i = 0; i < t.Columns.size(); ++i)
                    row << (r->IsNull(i) ? QVariant() : QVariant(r->GetAsString(i)));
                t.Rows << row;
            }
        }
        ADB->Execute(QStringLiteral("rollback to savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("release savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());

        // Kinds and widths measured from the data; a column null everywhere is one character wide.
        for (int i = 0; i < t.Columns.size(); ++i) {
            TTableColumn &c = t.Columns[i];
            const QString name = c.Name;
            bool allDays = true;
            int width = 0;
            for (TTableRow &row : t.Rows) {
                if (row[i].isNull())
                    continue;
                const QString s = row[i].toString();
                if (kinds[i] == QLatin1String("T"))
                    allDays = allDays && s.endsWith(QLatin1String(" 00:00:00"));
                if (kinds[i] == QLatin1String("F"))
                    width = qMax(width, int(FixedDecimal(s, 4).size()));
                else
                    width = qMax(width, int(s.size()));
            }
            if (name == QLatin1String("EXP_DATE") || name == QLatin1String("EXP_BEG_DT") || name == QLatin1String("EXP_END_DT")) {
                const QDate d = name == QLatin1String("EXP_DATE") ? AWorkDate : name == QLatin1String("EXP_BEG_DT") ? ABegin : AEnd;
                for (TTableRow &row : t.Rows)
                    row[i] = d.isValid() ? QVariant(d) : QVariant();
                c.Kind = TTableColumn::Date;
                continue;
            }
            if (kinds[i] == QLatin1String("T")) {
                if (allDays) {
                    c.Kind = TTableColumn::Date;
                    for (TTableRow &row : t.Rows)
                        if (!row[i].isNull())
                            row[i] = QDate::fromString(row[i].toString().left(10), QStringLiteral("yyyy-MM-dd"));
                } else {
                    c.Width = 20;
                    for (TTableRow &row : t.Rows)
                        if (!row[i].isNull())
                            row[i] = QDateTime::fromString(row[i].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
                }
            } else if (kinds[i] == QLatin1String("I")) {
                c.Kind = TTableColumn::Number;
                c.Width = qMax(1, width);
            } else if (kinds[i] == QLatin1String("F")) {
                c.Kind = TTableColumn::Number;
                c.Width = qBound(1, width, 20);
                c.Decimals = qMin(4, qMax(0, c.Width - 2));
            } else {
                c.Width = qBound(1, width, 254);
            }
        }
    } catch (...) {
        try {
            ADB->Execute(QStringLiteral("rollback to savepoint c1_view_export"), QVariantList{}, TbuDBQueryOptions());
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
    return t;
}

QString C1ViewFileName(const QString &AFormat, const QDate &ABegin, const QDate &AEnd, const QDate &AWorkDate)
{
    const QString beg = ABegin.toString(QStringLiteral("yyyyMMdd")), end = AEnd.toString(QStringLiteral("yyyyMMdd"));
    QString name = AFormat.trimmed();
    if (name.isEmpty())
        return QStringLiteral("bills_to_1c_%1_%2.dbf").arg(beg, end);
    name.replace(QLatin1String("{beg}"), beg)
        .replace(QLatin1String("{end}"), end)
        .replace(QLatin1String("{date}"), AWorkDate.toString(QStringLiteral("yyyyMMdd")));
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    name.replace(bad, QStringLiteral("_"));
    return name;
}

QString C1FileNameFor(const QString &AFileName, bool ADbf)
{
    const QFileInfo fi(AFileName);
    const QString ext = ADbf ? QStringLiteral(".dbf") : QStringLiteral(".csv");
    const QString base = fi.suffix().isEmpty() ? AFileName : AFileName.left(AFileName.size() - fi.suffix().size() - 1);
    return base + ext;
}

QString C1ErrorsPage(const QStringList &AErrors)
{
    QString html = QStringLiteral("<html><head><title>Ошибки экспорта</title></head><body>");
    for (const QString &e : AErrors)
        html += QLatin1String("<li> ") + e.toHtmlEscaped();
    return html + QLatin1String("</body></html>");
}
