/*
 * Turns selected documents, their entries and a contract into HTML and tab-separated copy text,
 * and decides which documents and state icons a list shows. Amounts enter as decimal text, become
 * integer ten-thousandths in Units, are added up exactly and are rounded to hundredths only when
 * Money or Plain prints them. Sums does the grouping and leaves the currency rows to CurrencyRows,
 * which writes the HTML and the copy text in step. Only Contract reads the database; ContractHtml
 * then renders its result and takes a zero Id as nothing to show.
 */
#include "bills/data/bill_info.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/html_utils.h"

#include <QCollator>
#include <QLocale>
#include <QMap>

#include <algorithm>
#include <memory>

namespace {

// Count is the number of entries added in, or of documents when Sums groups by the documents' own
// currency. The amounts are ten-thousandths, so 1.5 is held as 15000.
struct TTotals
{
    int Count = 0;
    qint64 Quantity = 0, Total = 0, Nds = 0;
};

// Keys in a stable, readable order (the panel shows them sorted, not in a hash's order).
template <typename T> QStringList SortedKeys(const QMap<QString, T> &AMap)
{
    QStringList keys = AMap.keys();
    // QMap hands its keys over in code unit order; the collator reorders them by the rules of the
    // default locale.
    QCollator collator;
    std::sort(keys.begin(), keys.end(), [&](const QString &A, const QString &B) { return collator.compare(A, B) < 0; });
    return keys;
}

// Columns from index AFirstRight on are right-aligned: with 2, the name and the currency stay left
// and the sums go right. Widths pair with captions by index, and a missing one reads as 0.
QString HeaderRow(const QStringList &ACaptions, const QList<int> &AWidths, int AFirstRight)
{
    QString out = QStringLiteral("<tr valign=top>");
    for (int i = 0; i < ACaptions.size(); ++i) {
        out += QStringLiteral("<td") + (i >= AFirstRight ? QStringLiteral(" align=right") : QString())
               + QStringLiteral(" width=%1>").arg(AWidths.value(i)) + QStringLiteral("<font color=navy><b>")
               + (ACaptions[i].isEmpty() ? QStringLiteral("&nbsp;") : HTMLEscape(ACaptions[i]))
               + QStringLiteral("</b></font></td>");
    }
    return out + QStringLiteral("</tr>");
}

// The rows of one group's currencies; the first continues the table row the caller opened.
void CurrencyRows(const QMap<QString, TTotals> &ACurrencies, const QString &AColor, bool AFirstOpen, bool AInGroup,
                  QString &AHtml, QString &ACsv)
{
    bool first = true;
    for (const QString &cur : SortedKeys(ACurrencies)) {
        const TTotals &t = ACurrencies[cur];
        // With AFirstOpen the caller has already opened the first table row and written the name
        // and count to the copy text. Later rows open their own, and two tabs stand in for the
        // name and count columns so that the copied columns stay aligned.
        if (!(first && AFirstOpen)) {
            AHtml += QStringLiteral("<tr bgcolor=%1>").arg(AColor);
            if (AInGroup)
                ACsv += QStringLiteral("\t\t");
        }
        first = false;
        AHtml += QStringLiteral("<td width=50><b>%1</b>").arg(HTMLEscape(cur));
        // The HTML shows a count only from two up, while the copy text writes it on each line to
        // keep its columns fixed.
        if (t.Count > 1)
            AHtml += QStringLiteral(" [%1]").arg(t.Count);
        ACsv += cur + u'\t' + QString::number(t.Count) + u'\t';
        // A zero or positive VAT gets an explicit plus and a negative one brings its minus from
        // Money. A total of 120.00 with 20.00 VAT reads 120.00, 100.00, +20.00.
        AHtml += QStringLiteral("</td><td align=right width=100><font color=navy><b>%1</b></font></td>"
                                "<td align=right width=90>%2</td><td align=right width=130> %3%4 НДС</td>"
                                "<td align=right width=130> %5</td></tr>")
                     .arg(TBillInfo::Money(t.Total), TBillInfo::Money(t.Total - t.Nds),
                          t.Nds >= 0 ? QStringLiteral("+") : QString(), TBillInfo::Money(t.Nds),
                          TBillInfo::Money(t.Quantity));
        ACsv += TBillInfo::Plain(t.Total) + u'\t' + TBillInfo::Plain(t.Total - t.Nds) + u'\t' + TBillInfo::Plain(t.Nds)
                + QStringLiteral("\tНДС\t") + TBillInfo::Plain(t.Quantity) + QStringLiteral("\r\n");
    }
}

} // namespace

qint64 TBillInfo::Units(const QString &ADecimal)
{
    QString t = ADecimal.trimmed();
    // The sign is set aside and put back at the end, because the whole part of "-0.5" is 0 and
    // could not carry it; the result is -5000.
    bool negative = false;
    if (t.startsWith(u'-')) {
        negative = true;
        t = t.mid(1);
    }
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    // Beyond four places the amount is rounded half away from zero.
    const bool up = frac.size() > 4 && frac.at(4) >= u'5';
    // Padding on the right gives the digits their place value: "5" becomes 5000, not 5. The
    // rounding digit has to be read before this cut.
    frac = frac.left(4).leftJustified(4, u'0');
    // An empty or unreadable part counts as 0, as toLongLong returns 0 on failure. Rounding up
    // carries by plain addition: "1.99995" gives 10000 + 9999 + 1 = 20000.
    qint64 v = whole.toLongLong() * 10000 + frac.toLongLong() + (up ? 1 : 0);
    return negative ? -v : v;
}

// Ten-thousandths to hundredths, rounded on the magnitude so that both signs round alike: 123450
// gives 1235 and -123450 gives -1235.
static qint64 Cents(qint64 AUnits)
{
    const qint64 a = AUnits < 0 ? -AUnits : AUnits;
    const qint64 c = (a + 50) / 100;
    return AUnits < 0 ? -c : c;
}

QString TBillInfo::Money(qint64 AUnits)
{
    // The sign is taken after rounding, so -49 units, which round to 0, print without a minus.
    const qint64 c = Cents(AUnits);
    const qint64 a = c < 0 ? -c : c;
    // The separators follow the default locale, so this text is for display; Units splits only at
    // a point and can't be relied on to read it back.
    const QLocale locale;
    return (c < 0 ? QStringLiteral("-") : QString()) + locale.toString(a / 100) + locale.decimalPoint()
           + QString::number(a % 100).rightJustified(2, u'0');
}

QString TBillInfo::Plain(qint64 AUnits)
{
    const qint64 c = Cents(AUnits);
    const qint64 a = c < 0 ? -c : c;
    return (c < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u'.'
           + QString::number(a % 100).rightJustified(2, u'0');
}

TBillInfo::TSums TBillInfo::Sums(const QList<TBillSearch::TBill> &ABills, const QList<TBillSearch::TEntry> &AEntries,
                                 bool AByEntry, bool AServiceCurrency)
{
    TSums out;
    out.Html = QStringLiteral("<html><body>");
    // An empty selection yields just the message and an empty Csv, whatever entries were passed.
    if (ABills.isEmpty()) {
        out.Html += QStringLiteral("<b>Нет выбранных документов</b></body></html>");
        return out;
    }
    // The pointers refer to elements of ABills and hold because the list isn't changed during the
    // call. The index is also the filter that drops entries of documents outside the selection.
    QHash<qint64, const TBillSearch::TBill *> bills;
    for (const TBillSearch::TBill &b : ABills)
        bills.insert(b.Id, &b);
    out.Html += QStringLiteral("<b>%1</b><table border=0 cellspacing=0 cellpadding=3>")
                    .arg(AServiceCurrency ? QStringLiteral("В валюте услуг") : QStringLiteral("В валюте документов"));
    if (AByEntry) {
        out.Html += HeaderRow({QStringLiteral("Статья счета"), QStringLiteral("Валюта"), QStringLiteral("Сумма"),
                               QStringLiteral("Сумма без НДС"), QStringLiteral("Сумма НДС"), QStringLiteral("Количество")},
                              {100, 50, 100, 90, 130, 130}, 2);
        // Entry name, then the number of its entries over all currencies and the totals per
        // currency. The operator[] calls below create a missing level with zeros.
        QMap<QString, QPair<int, QMap<QString, TTotals>>> names;
        for (const TBillSearch::TEntry &e : AEntries) {
            const TBillSearch::TBill *b = bills.value(e.BillId);
            if (!b)
                continue;
            auto &name = names[e.Name];
            ++name.first;
            // Files the entry under its own currency or under that of its document, which is why
            // the document had to be found first.
            TTotals &t = name.second[AServiceCurrency ? e.Currency : b->Currency];
            ++t.Count;
            t.Nds += Units(e.Nds);
            t.Total += Units(e.Total);
            t.Quantity += Units(e.ValueSum);
        }
        bool odd = false;
        for (const QString &name : SortedKeys(names)) {
            const auto &n = names[name];
            const QString color = odd ? QStringLiteral("#F8F8FF") : QStringLiteral("#FFFFF8");
            odd = !odd;
            // The name cell spans one table row per currency, so rowspan must match the number of
            // rows CurrencyRows writes. The name goes in with the last arg call, so a percent sign
            // and digit inside it are not taken for a placeholder.
            out.Html += QStringLiteral("<tr bgcolor=%1><td rowspan=%2 valign=top><font color=navy>%3</font>%4</td>")
                            .arg(color)
                            .arg(n.second.size())
                            .arg(HTMLEscape(name), n.first > 1 ? QStringLiteral(" [%1]").arg(n.first) : QString());
            out.Csv += name + u'\t' + QString::number(n.first) + u'\t';
            CurrencyRows(n.second, color, true, true, out.Html, out.Csv);
        }
    } else {
        out.Html += HeaderRow({QStringLiteral("Валюта"), QStringLiteral("Сумма"), QStringLiteral("Сумма без НДС"),
                               QStringLiteral("Сумма НДС"), QStringLiteral("Количество")},
                              {50, 100, 90, 130, 130}, 1);
        QMap<QString, TTotals> currencies;
        if (AServiceCurrency) {
            for (const TBillSearch::TEntry &e : AEntries) {
                if (!bills.contains(e.BillId))
                    continue;
                TTotals &t = currencies[e.Currency];
                // Counts entries here, whereas the branch below counts documents.
                ++t.Count;
                t.Nds += Units(e.Nds);
                t.Total += Units(e.Total);
                t.Quantity += Units(e.ValueSum);
            }
        } else {
            // A document's quantity is the sum of its entries' quantities.
            QHash<qint64, qint64> quantity;
            // Entries of unselected documents are summed too but never looked up. A document with
            // entries of 1 and 2.5 gets 10000 + 25000 = 35000; one without entries reads as 0.
            for (const TBillSearch::TEntry &e : AEntries)
                quantity[e.BillId] += Units(e.ValueSum);
            for (const TBillSearch::TBill &b : ABills) {
                TTotals &t = currencies[b.Currency];
                ++t.Count;
                // VAT and total come from the document itself, not from its entries.
                t.Nds += Units(b.Nds);
                t.Total += Units(b.Total);
                t.Quantity += quantity.value(b.Id);
            }
        }
        CurrencyRows(currencies, QStringLiteral("WHITE"), false, false, out.Html, out.Csv);
    }
    out.Html += QStringLiteral("</table></body></html>");
    return out;
}

QList<TBillInfo::TIcon> TBillInfo::StateIcons(const TBillSearch::TBill &ABill)
{
    // The order of the slots is the order of the icons. Letters are case-sensitive: R and r, S and
    // s, Y and y are different states.
    static const struct
    {
        QChar Letter;
        int Image;
    } kSlots[] = {{u'P', 0}, {u'R', 1}, {u'Y', 5}, {u'I', 6}, {u'S', 2}, {u'r', 11}, {u'M', 10}, {u's', 12}, {u't', 13}};
    QList<TIcon> out;
    const QString &l = ABill.States;
    for (const auto &slot : kSlots) {
        // The special cases must come before the general test: E replaces the R icon, and t is
        // skipped unless the document can be returned. For the states "PRy" on a document that
        // can't be returned, P and R give present icons 0 and 1, y gives 8 in the Y slot, I, S, r
        // and M give absent icons, and s and t give none.
        if (slot.Letter == u'R' && l.contains(u'E'))
            out << TIcon{ilMain, 23};
        else if (slot.Letter == u't' && !ABill.CanBeReturned)
            continue;
        else if (slot.Letter == u't' && !l.contains(u't'))
            out << TIcon{ilStates2, 13};
        else if (l.contains(slot.Letter))
            out << TIcon{ilStates1, slot.Image};
        else if (slot.Letter == u'Y' && l.contains(u'y'))
            out << TIcon{ilStates1, 8};
        else if (slot.Letter == u'I' && l.contains(u'-'))
            out << TIcon{ilStates1, 9};
        else if (slot.Letter == u's')
            continue; // an absent storno mark takes no room
        else
            out << TIcon{ilStates3, slot.Image};
    }
    return out;
}

bool TBillInfo::Accept(const TBillSearch::TBill &ABill, bool AShowEmpty, const QStringList &ADecStateCodes, bool AAdded)
{
    // Comes first because an added document is shown even when HideInList is set.
    if (AAdded)
        return true;
    if (ABill.HideInList)
        return false;
    // The total is compared after Units, so "0.00" and "0.00004" both count as zero.
    if (!AShowEmpty && ABill.DocTypeCode != QLatin1String("BILL_CORR") && ABill.DocTypeCode != QLatin1String("INVOICE_CORR")
        && Units(ABill.Total) == 0)
        return false;
    // The codes match in any letter case, but the state letters do not: Y goes with PAYED and y
    // with SOMEPAYED.
    if (ADecStateCodes.contains(QStringLiteral("PAYED"), Qt::CaseInsensitive) && ABill.States.contains(u'Y'))
        return false;
    if (ADecStateCodes.contains(QStringLiteral("SOMEPAYED"), Qt::CaseInsensitive) && ABill.States.contains(u'y'))
        return false;
    return true;
}

bool TBillInfo::IsStorned(const TBillSearch::TBill &ABill) { return ABill.States.contains(u's'); }

bool TBillInfo::IsStornoAffected(const TBillSearch::TBill &ABill) { return IsStorned(ABill) || ABill.StornoBillId != 0; }

TBillInfo::TContract TBillInfo::Contract(TbuDBConnection *ADB, qint64 AContractId)
{
    TContract out;
    if (AContractId <= 0)
        return out;
    // Remembers whether the caller had a transaction open. One that appears during these reads is
    // rolled back at the end, while the caller's own is left running.
    const bool had = ADB->InTransaction();
    try {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select cc.contract_id, cc.ident, c.name, coalesce(c.code, ''), "
                           "coalesce(to_char(cc.begin_dt, 'DD.MM.YYYY'), ''), coalesce(to_char(cc.end_dt, 'DD.MM.YYYY'), '') "
                           "from client_contracts cc join clients c on c.client_id = cc.client_id where cc.contract_id = :1"),
            TbuDBQueryOptions(), QVariantList{AContractId});
        // A contract that isn't found, or has no client row to join, leaves Id at 0.
        if (!r->Eof()) {
            out.Id = r->GetAsInteger(0);
            out.Ident = r->GetAsWString(1);
            out.Client = r->GetAsWString(2);
            out.ClientCode = r->GetAsWString(3);
            out.BeginDate = r->GetAsString(4);
            out.EndDate = r->GetAsString(5);
        }
        // In SQL, joining text with null gives null, so a group without a class loses the brackets
        // as well and shows just its name.
        std::unique_ptr<TbuDBRecords> g = ADB->Select(
            QStringLiteral("select coalesce(sg.name, '') || coalesce(' (' || sg.service_class || ')', '') from service_groups sg "
                           "where sg.contract_id = :1 order by sg.name, sg.service_group_id"),
            TbuDBQueryOptions(), QVariantList{AContractId});
        for (; !g->Eof(); g->Next())
            out.Groups << g->GetAsWString(0);
    } catch (...) {
        // Connected is asked first, since the failure may have been the loss of the connection.
        // The exception then goes on to the caller unchanged.
        if (!had && ADB->Connected() && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    // Both record sets are gone by now, as they live inside the try block.
    if (!had && ADB->InTransaction())
        ADB->Rollback();
    return out;
}

QString TBillInfo::ContractHtml(const TContract &AContract)
{
    if (AContract.Id <= 0)
        return QStringLiteral("<html><body><b>Нет выбранных документов</b></body></html>");
    QString out = QStringLiteral("<html><body><table border=0 cellspacing=0 cellpadding=3>");
    // Escapes caption and value itself, so callers pass plain text; an empty value becomes a
    // non-breaking space.
    const auto row = [&](const QString &ACaption, const QString &AValue) {
        out += QStringLiteral("<tr><td><font color=navy>%1</font></td><td><b>%2</b></td></tr>")
                   .arg(HTMLEscape(ACaption), AValue.isEmpty() ? QStringLiteral("&nbsp;") : HTMLEscape(AValue));
    };
    row(QStringLiteral("Договор"), AContract.Ident);
    row(QStringLiteral("Клиент"), AContract.ClientCode.isEmpty() ? AContract.Client : AContract.Client + QStringLiteral(" (") + AContract.ClientCode + u')');
    row(QStringLiteral("Начало"), AContract.BeginDate);
    row(QStringLiteral("Окончание"), AContract.EndDate);
    out += QStringLiteral("</table><b>Группы услуг</b><ul>");
    for (const QString &g : AContract.Groups)
        out += QStringLiteral("<li>") + HTMLEscape(g) + QStringLiteral("</li>");
    return out + QStringLiteral("</ul></body></html>");
}
