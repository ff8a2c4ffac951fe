/*
 * Builds a read-only HTML page for one document in two steps: Load reads the document, its entries
 * and the words of its currency, and Html turns them into markup without touching the database.
 * Amounts travel between the two as decimal text, so no floating-point rounding gets in. Html
 * prints them through TBillInfo and gets the sum in words from AmountInWords when Load found the
 * currency.
 */
#include "bills/data/bill_info_page.h"

#include "bills/data/bill_info.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/decimal_text.h"
#include "base/html_utils.h"

namespace {

// For table cells: empty text becomes a non-breaking space, and everything else is escaped here,
// so callers must not escape it first.
QString Cell(const QString &AText) { return AText.isEmpty() ? QStringLiteral("&nbsp;") : HTMLEscape(AText); }

// Goes through ten-thousandths to two decimals in the locale's form. Empty text comes out as zero,
// not as an empty cell.
QString Amount(const QString &ADecimal) { return TBillInfo::Money(TBillInfo::Units(ADecimal)); }

// An invalid date gives an empty string, so a document without a date leaves a gap in the page.
QString Day(const QDate &ADate) { return ADate.toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

bool TBillInfoPage::Load(TbuDBConnection *ADB, qint64 ABillId, TDoc &ADoc, QList<TBillSearch::TEntry> &AEntries,
                         std::optional<TCurrencyWords> &AWords)
{
    // The left joins keep the document's row when its type, contract, client, group or account is
    // missing. The client comes from the document, else from its contract; the currency from the
    // document, else from the account, which is itself the document's or its service group's. The
    // date patterns are the ISO form parsed below, and the sums are cast to text to stay exact.
    auto R = ADB->Select(
        QStringLiteral("select b.bill_id, coalesce(dt.name, ''), coalesce(b.bill_number, ''), "
                       "coalesce(c.code, c.name, ''), coalesce(cc.ident, ''), "
                       "coalesce((select string_agg(sg.name, ', ' order by sg.name) from service_groups sg "
                       "  where sg.service_group_id = b.service_group_id), ''), "
                       "coalesce(b.bill_base, ''), coalesce(b.currency, a.currency, ''), coalesce(b.remark, ''), "
                       "to_char(b.bill_date, 'YYYY-MM-DD'), to_char(b.begin_date, 'YYYY-MM-DD'), "
                       "to_char(b.end_date, 'YYYY-MM-DD'), b.nds_usage, (b.total_sum - b.nds_sum)::text, "
                       "b.nds_sum::text, b.total_sum::text "
                       "from bills b "
                       "left join doc_types dt on dt.doc_type_id = b.doc_type_id "
                       "left join client_contracts cc on cc.contract_id = b.contract_id "
                       "left join clients c on c.client_id = coalesce(b.client_id, cc.client_id) "
                       "left join service_groups g on g.service_group_id = b.service_group_id "
                       "left join accounts a on a.account_id = coalesce(b.account_id, g.account_id) "
                       "where b.bill_id = :1"),
        TbuDBQueryOptions(), QVariantList{ABillId});
    // On false none of the output parameters has been changed, so the caller may still hold the
    // values of an earlier document.
    if (R->Eof())
        return false;
    // Starts from a fresh TDoc so that nothing is carried over when the caller reuses the same
    // object.
    ADoc = TDoc();
    ADoc.Id = R->GetAsInteger(0);
    ADoc.DocType = R->GetAsWString(1);
    ADoc.Number = R->GetAsWString(2);
    ADoc.Client = R->GetAsWString(3);
    ADoc.Contract = R->GetAsWString(4);
    ADoc.ServiceGroups = R->GetAsWString(5);
    ADoc.Base = R->GetAsWString(6);
    ADoc.Currency = R->GetAsWString(7);
    ADoc.Remark = R->GetAsWString(8);
    // Text that doesn't parse as an ISO date gives an invalid QDate, which Day later prints as
    // nothing.
    ADoc.BillDate = QDate::fromString(R->GetAsString(9), Qt::ISODate);
    ADoc.BeginDate = QDate::fromString(R->GetAsString(10), Qt::ISODate);
    ADoc.EndDate = QDate::fromString(R->GetAsString(11), Qt::ISODate);
    ADoc.NdsIncluded = R->GetAsInteger(12) != 0;
    ADoc.Sum = R->GetAsString(13);
    ADoc.Nds = R->GetAsString(14);
    ADoc.Total = R->GetAsString(15);
    // The row has been copied into ADoc, so its record set is released before the next queries run
    // on the same connection.
    R.reset();
    AEntries = TBillSearch::Entries(ADB, {ABillId});
    // Cleared first, so a currency without a row leaves it empty and not with the words of an
    // earlier document.
    AWords.reset();
    auto W = ADB->Select(QStringLiteral("select major_rod, coalesce(major_str0, ''), coalesce(major_str1, ''), "
                                        "coalesce(major_str2, ''), coalesce(minor_str_short, '') "
                                        "from currencies where currency = :1"),
                         TbuDBQueryOptions(), QVariantList{ADoc.Currency});
    if (!W->Eof()) {
        TCurrencyWords Words;
        // The gender is needed because the number words must agree with the currency's name, as in
        // "одна" against "один".
        Words.Major.Gender = CurrencyGender(W->GetAsString(0));
        // Forms in the order of TNumDeclination: many, one, a few.
        Words.Major.Forms = {W->GetAsWString(1), W->GetAsWString(2), W->GetAsWString(3)};
        Words.Minor.Short = W->GetAsWString(4);
        AWords = Words;
    }
    return true;
}

QString TBillInfoPage::AmountInWords(const QString &ATotal, const TCurrencyWords &AWords)
{
    // The exact amount rounded once to kopecks, then split: 10.996 is eleven roubles, 00 kopecks.
    const qint64 Kopecks = RoundedDecimal(ATotal, 2).value_or(0);
    // The sign comes off before the split, since % in C++ takes the sign of the dividend and would
    // give negative minor units. For "-0.50" the whole part is 0 and the minor part 50, and only
    // this flag keeps the minus.
    const bool Negative = Kopecks < 0;
    const qint64 Abs = Negative ? -Kopecks : Kopecks;
    const qint64 Whole = Abs / 100;
    const qint64 Minor = Abs % 100;
    QString Words;
    Q_NumToStr(Whole, Words, AWords.Major.Gender);
    // The form depends on the whole part alone: 1 рубль, 2 рубля, 5 рублей. The index must fit the
    // order in which Load fills Forms.
    const QString Unit = AWords.Major.Forms[GetNumDeclination(Whole)];
    // The sentence ends with a point, once: a short word "коп." brings its own.
    const QString Short = AWords.Minor.Short.endsWith(u'.') ? AWords.Minor.Short : AWords.Minor.Short + u'.';
    // The minor units are always two digits, so 5 prints as 05. For "1234.56" the split is 1234 in
    // words and 56 in figures.
    return QStringLiteral("%1%2 %3, %4 %5")
        .arg(Negative ? QStringLiteral("минус ") : QString(), Words.trimmed(), Unit)
        .arg(Minor, 2, 10, QLatin1Char('0'))
        .arg(Short);
}

QString TBillInfoPage::Html(const TDoc &ADoc, const QList<TBillSearch::TEntry> &AEntries,
                            const std::optional<TCurrencyWords> &AWords)
{
    QString H;
    H += QStringLiteral("<html><head><title>%1 %2</title>").arg(HTMLEscape(ADoc.DocType), HTMLEscape(ADoc.Number));
    H += QStringLiteral("<style type=\"text/css\"> .table-header {font-weight: bold; background-color: #F0F0F0; } "
                        ".table-cell   {background-color: white;} .table-footer {font-weight: bold; "
                        "background-color: #F0F0F0;} </style></head><body>\n");
    H += QStringLiteral("<h2 align=center>%1 <font color=navy>%2</font> от <font color=navy>%3</font></h2>\n<table>")
             .arg(HTMLEscape(ADoc.DocType), HTMLEscape(ADoc.Number), Day(ADoc.BillDate));
    // The label goes in as it is and must be valid markup; only the value is escaped. The row is
    // left open, and the next row or the end of the table closes it.
    auto Row = [&](const QString &ALabel, const QString &AValue) {
        H += QStringLiteral("<tr><td>%1</td><td><b>%2</b></td>").arg(ALabel, HTMLEscape(AValue));
    };
    Row(QStringLiteral("Клиент"), ADoc.Client);
    Row(QStringLiteral("Договор"), ADoc.Contract);
    if (!ADoc.ServiceGroups.isEmpty())
        Row(QStringLiteral("Группы услуг"), ADoc.ServiceGroups);
    Row(QStringLiteral("Период"), QStringLiteral("с %1 по %2").arg(Day(ADoc.BeginDate), Day(ADoc.EndDate)));
    if (!ADoc.Base.isEmpty())
        Row(QStringLiteral("Основание"), ADoc.Base);
    Row(QStringLiteral("НДС"), ADoc.NdsIncluded ? QStringLiteral("Включенный") : QStringLiteral("Добавленный"));
    H += QStringLiteral("</table><div align=right>Валюта: <font color=navy><b>%1</b></font></div>\n")
             .arg(HTMLEscape(ADoc.Currency));
    H += QStringLiteral("<table width=100% border=0 cellspacing=1 cellpadding=4 bgcolor=gray><tr><td class=\"table-header\">#"
                        "<td class=\"table-header\">Наименование услуги<td class=\"table-header\">Ед.изм.<td "
                        "class=\"table-header\">Кол-во<td width=16% class=\"table-header\">Сумма б/НДС<td width=16% "
                        "class=\"table-header\">НДС<td width=16% class=\"table-header\">Сумма с НДС</tr>");
    int N = 0;
    // The list may hold entries of other documents, which are passed over. N grows only for
    // printed rows, so the numbering has no gaps.
    for (const TBillSearch::TEntry &E : AEntries) {
        if (E.BillId != ADoc.Id)
            continue;
        // All seven values go into one arg call, which replaces them in a single pass, so a
        // percent sign in an entry's name stays as it is. The quantity is printed as its own text,
        // without the two-decimal rounding of the sums.
        H += QStringLiteral("\n<tr><td class=\"table-cell\">%1<td class=\"table-cell\">%2<td class=\"table-cell\">%3"
                            "<td class=\"table-cell\">%4<td class=\"table-cell\" align=right>%5"
                            "<td class=\"table-cell\" align=right>%6<td class=\"table-cell\" align=right>%7</tr>")
                 .arg(QString::number(++N), Cell(E.Name), Cell(E.ValueName), Cell(E.ValueSum), Cell(Amount(E.Sum)),
                      Cell(Amount(E.Nds)), Cell(Amount(E.Total)));
    }
    // The totals row appears only when at least one entry was printed. Its figures are the
    // document's stored sums, not a sum of the rows above.
    if (N > 0)
        H += QStringLiteral("\n<tr class=\"table-footer\"><td>&nbsp;<td colspan=3>Итого к оплате<td align=right>%1"
                            "<td align=right>%2<td align=right><font color=navy>%3</font>")
                 .arg(Cell(Amount(ADoc.Sum)), Cell(Amount(ADoc.Nds)), Cell(Amount(ADoc.Total)));
    H += QStringLiteral("</table>\n");
    // The words are made from the same total as the last figure of the totals row, but appear even
    // when the document has no entries.
    if (AWords)
        H += QStringLiteral("<p><b>Итого к оплате:</b> ") + HTMLEscape(AmountInWords(ADoc.Total, *AWords));
    if (!ADoc.Remark.isEmpty())
        H += QStringLiteral("<p><font color=gray><b>Примечание:</b>  ") + HTMLEscape(ADoc.Remark) + QStringLiteral("</font>");
    H += QStringLiteral("</body></html>");
    return H;
}
