// The cashier's reads (see the header).
#include "data/finance_queries.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

#include <QStringList>

namespace {

// Rows of a select that returns one text: rows by new lines, columns by tabs; the texts are
// stripped of both first.
QList<QStringList> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // Empty lines are skipped, but empty fields inside a line stay, so a row keeps its full number
    // of columns. An aggregate over no rows gives null, which becomes an empty text here and so an
    // empty list.
    QList<QStringList> rows;
    for (const QString &line : ADB->Select(ASql, AParams).toString().split(u'\n', Qt::SkipEmptyParts))
        rows << line.split(u'\t');
    return rows;
}

// Tab, line feed and carriage return each turn into one space, matched by position, so the third
// argument needs exactly three spaces: translate would delete a character that has no partner. A
// name holding a line break would otherwise start a false row in the aggregated text.
const char *const kClean = "translate(%1, chr(9) || chr(10) || chr(13), '   ')";

// The argument is pasted into the statement as SQL, so it must be an expression written in the
// code, not a value. Values go through the numbered binds instead.
QString Clean(const char *AExpr)
{
    return QString::fromLatin1(kClean).arg(QString::fromLatin1(AExpr));
}

} // namespace

QList<TFinanceQueries::TClient> TFinanceQueries::FindClients(TbuDBConnection *ADB, const QString &AText, int ALimit,
                                                             int AObjectLimit)
{
    QList<TClient> r;
    // Spaces around the typed text don't count. Without the check for an empty text the pattern
    // would be "%%", which matches every client that has a code or a name.
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return r;
    // The text is a value: its wildcard characters match themselves.
    QString like = text;
    // The backslash has to be doubled first, or the backslashes put before % and _ would be
    // doubled too. For example, 5%_ becomes 5\%\_, and with % added on both sides it finds those
    // three characters literally.
    like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    // A client row ('C') is followed by the rows of its objects that the text matched.
    const QString sql =
        QStringLiteral(
            "with f as (select c.client_id, c.code, c.name, row_number() over (order by c.name, c.client_id) rn "
            "  from clients c "
            " where upper(c.code) like upper(:1) or upper(c.name) like upper(:1) or upper(c.export_code) like upper(:1) "
            "    or exists (select 1 from accounts a where a.client_id = c.client_id and upper(a.name) like upper(:1)) "
            "    or exists (select 1 from bills b where b.client_id = c.client_id "
            "               and (upper(b.bill_number) like upper(:1) or upper(b.bill_base) like upper(:1))) "
            "    or exists (select 1 from client_contracts cc where cc.client_id = c.client_id and upper(cc.ident) like upper(:1)) "
            " order by c.name, c.client_id limit :2), "
            "o as (select t.*, row_number() over (partition by t.client_id order by t.k, t.txt, t.id) n from ("
            "  select a.client_id, 'a' tbl, a.account_id id, 1 k, 'Балансовый счёт ' || a.name txt "
            "    from accounts a join f on f.client_id = a.client_id where upper(a.name) like upper(:1) "
            "  union all "
            "  select b.client_id, 'B', b.bill_id, 2, coalesce(dt.name, 'Документ') || ' № ' || coalesce(b.bill_number, '') "
            "         || case when coalesce(b.bill_base, '') <> '' then ' (' || b.bill_base || ')' else '' end "
            "    from bills b join f on f.client_id = b.client_id left join doc_types dt on dt.doc_type_id = b.doc_type_id "
            "   where upper(b.bill_number) like upper(:1) or upper(b.bill_base) like upper(:1) "
            "  union all "
            "  select cc.client_id, 'T', cc.contract_id, 3, 'Договор ' || cc.ident "
            "    from client_contracts cc join f on f.client_id = cc.client_id where upper(cc.ident) like upper(:1)) t) "
            "select string_agg(line, chr(10) order by rn, k, n) from ("
            "  select f.rn, 0 k, 0 n, concat_ws(chr(9), 'C', f.client_id, %1, %2) line from f "
            "  union all "
            "  select f.rn, o.k, o.n, concat_ws(chr(9), o.tbl, o.client_id, o.id, %3) from o join f on f.client_id = o.client_id "
            "   where o.n <= :3) rows_")
            .arg(Clean("coalesce(f.code, '')"), Clean("coalesce(f.name, '')"), Clean("o.txt"));
    // The binds are the pattern (:1), the number of clients (:2) and the number of objects per
    // client (:3). The rows come ordered by client, then kind, then number within the client; the
    // client's own row has kind 0 and so precedes its objects. The coalesce calls keep the columns
    // in place, since concat_ws drops a null argument together with its tab.
    for (const QStringList &row : Rows(ADB, sql, QVariantList{u'%' + like + u'%', ALimit, AObjectLimit})) {
        // For example, the row C, 7, K7, Name starts client 7, and a following row a, 7, 31, text
        // adds object 31 to it. The upper case C differs from the object kinds a, B and T, so the
        // first column alone tells the two sorts apart.
        if (row.size() == 4 && row[0] == u"C") {
            r << TClient{row[1].toLongLong(), row[2], row[3], {}};
        } else if (row.size() == 4 && row[0].size() == 1 && !r.isEmpty() && r.last().Id == row[1].toLongLong()) {
            // The row after the client's: its objects.
            r.last().Objects << TObject{row[0][0], row[2], row[3]};
        }
    }
    return r;
}

QString TFinanceQueries::WireNames(TbuDBConnection *ADB, qint64 AClientId)
{
    // The inner database function gives the client's contract and the outer one its wire names.
    // The coalesce turns a null result into an empty text.
    return ADB->Select(QStringLiteral("select coalesce(get_wire_names_by_contract_id(get_contract_by_client(:1)), '')"),
                       QVariantList{AClientId})
        .toString();
}

QString TFinanceQueries::ClientCode(TbuDBConnection *ADB, qint64 AClientId)
{
    // The max makes the select return one row even for an unknown client, so the outer coalesce
    // can give an empty text. The nullif makes an empty code count as missing, which lets the name
    // take its place.
    return ADB->Select(QStringLiteral("select coalesce(max(coalesce(nullif(code, ''), name)), '') from clients where client_id = :1"),
                       QVariantList{AClientId})
        .toString();
}

QSet<qint64> TFinanceQueries::FilterAccounts(TbuDBConnection *ADB, qint64 AClientId, const TAccountFilter &AFilter)
{
    // The date column is chosen here, never by the user; every value is bound.
    const QString dt = AFilter.ByUpdate ? QStringLiteral("a.update_dt") : QStringLiteral("a.create_dt");
    // Each condition switches itself off when its bind is empty or null, so one statement serves
    // every combination of filters. The nullif before the numeric casts is needed because SQL
    // doesn't promise to evaluate the left side of an "or" first, and casting an empty text to
    // numeric fails.
    const QString sql =
        QStringLiteral(
            "select string_agg(a.account_id::text, chr(10)) from accounts a where a.client_id = :1 "
            "and (coalesce(cast(:2 as text), '') = '' or a.account_cat = cast(:2 as text)) "
            "and (cast(:3 as timestamp) is null or %1 >= cast(:3 as timestamp)) "
            "and (cast(:4 as timestamp) is null or %1 < cast(:4 as timestamp)) "
            "and (coalesce(cast(:5 as text), '') = '' or a.currency = cast(:5 as text)) "
            "and (coalesce(cast(:6 as text), '') = '' or a.balance >= cast(nullif(cast(:6 as text), '') as numeric)) "
            "and (coalesce(cast(:7 as text), '') = '' or a.balance <= cast(nullif(cast(:7 as text), '') as numeric)) "
            "and (coalesce(cast(:8 as text), '') = '' or upper(a.remark) like cast(:8 as text) escape chr(1) "
            "or upper(a.name) like cast(:8 as text) escape chr(1))")
            .arg(dt);
    // An invalid date is bound as a null that still has the date and time type; the "is null"
    // tests in the statement then lift that bound.
    const auto date = [](const QDateTime &D) { return D.isValid() ? QVariant(D) : QVariant(QMetaType(QMetaType::QDateTime)); };
    QSet<qint64> r;
    for (const QStringList &row :
         Rows(ADB, sql, QVariantList{AClientId, AFilter.Category, date(AFilter.From), date(AFilter.To), AFilter.Currency,
                                     AFilter.QtyFrom, AFilter.QtyTo, AFilter.Search}))
        if (!row.isEmpty())
            r.insert(row[0].toLongLong());
    return r;
}

QHash<qint64, QStringList> TFinanceQueries::AccountExtraValues(TbuDBConnection *ADB, qint64 AClientId,
                                                               const QList<TExtraColumn> &AColumns)
{
    // The result is keyed by account id. With no columns asked for, or without a real client id,
    // the database isn't touched.
    QHash<qint64, QStringList> r;
    if (AColumns.isEmpty() || AClientId <= 0)
        return r;
    // The items name their parameters as binds; only the client's id is bound in order.
    const QString condition = QStringLiteral("a.client_id = :client_id");
    TbuBindVariables binds(condition, QVariantList{AClientId});
    QString items;
    for (const TExtraColumn &c : AColumns) {
        // The expression goes into the select list as it stands, so it must be SQL and yield
        // exactly one column. Field 0 is the account id and the value of AColumns[i] is field i +
        // 1; an expression giving two columns would shift all that follow.
        items += QStringLiteral(", ") + c.Expression;
        for (const auto &b : c.Binds)
            binds.Add(b.first, b.second);
    }
    const QString sql = QStringLiteral("select a.account_id") + items + QStringLiteral(" from accounts a where ") + condition;
    std::unique_ptr<TbuDBRecords> q = ADB->Select(sql, TbuDBQueryOptions(), &binds);
    for (; !q->Eof(); q->Next()) {
        // A null field still adds an entry, a null string, so each list has as many values as
        // there are columns and can be read by the column's index.
        QStringList values;
        for (int i = 0; i < AColumns.size(); ++i)
            values << (q->IsNull(1 + i) ? QString() : q->GetAsString(1 + i));
        r.insert(q->GetAsInteger(0), values);
    }
    return r;
}
