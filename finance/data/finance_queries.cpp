// The cashier's reads (see the header).
#include "data/finance_queries.h"

#include "base/db_connection.h"

#include <QStringList>

namespace {

QVariant DateOrNull(const QDateTime &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDateTime));
}

// Rows of a select that returns one text: rows by new lines, columns by tabs; the texts are
// stripped of both first.
QList<QStringList> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    QList<QStringList> rows;
    for (const QString &line : ADB->Select(ASql, AParams).toString().split(u'\n', Qt::SkipEmptyParts))
        rows << line.split(u'\t');
    return rows;
}

const char *const kClean = "translate(%1, chr(9) || chr(10) || chr(13), '   ')";

QString Clean(const char *AExpr)
{
    return QString::fromLatin1(kClean).arg(QString::fromLatin1(AExpr));
}

} // namespace

QList<TFinanceQueries::TClient> TFinanceQueries::FindClients(TbuDBConnection *ADB, const QString &AText, int ALimit)
{
    QList<TClient> r;
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return r;
    // The text is a value: its wildcard characters match themselves.
    QString like = text;
    like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    const QString sql =
        QStringLiteral("select string_agg(concat_ws(chr(9), client_id, %1, %2), chr(10) order by name, client_id) "
                       "from (select c.client_id, c.code, c.name from clients c "
                       "where c.code ilike :1 or c.name ilike :1 or c.export_code ilike :1 "
                       "or exists (select 1 from accounts a where a.client_id = c.client_id and a.name ilike :1) "
                       "order by c.name, c.client_id limit :2) t")
            .arg(Clean("coalesce(code, '')"), Clean("coalesce(name, '')"));
    for (const QStringList &row : Rows(ADB, sql, QVariantList{u'%' + like + u'%', ALimit}))
        if (row.size() == 3)
            r << TClient{row[0].toLongLong(), row[1], row[2]};
    return r;
}

QList<TFinanceQueries::TAccountRow> TFinanceQueries::ClientAccounts(TbuDBConnection *ADB, qint64 AClientId, bool APeriod,
                                                                    const QDateTime &AFrom, const QDateTime &ATo,
                                                                    qint64 AAccountId)
{
    // One pass over the account's journal gives the four sums of the period.
    const QString sql =
        QStringLiteral(
            "select string_agg(concat_ws(chr(9), a.account_id, %1, a.account_cat, %2, a.currency, "
            "get_account_balance(a.account_id, null), "
            "case when a.account_cat = 'S' then get_account_balance(a.account_id, null) end, "
            "p.acc_balance, p.acc_payment, p.acc_charge, p.acc_balance_end), chr(10) order by a.currency, a.name, a.account_id) "
            "from accounts a join account_cats k on k.account_cat = a.account_cat "
            "left join lateral bvx_acc.period_balance(a.account_id, cast(:3 as timestamp), cast(:4 as timestamp)) p on :2 "
            "where a.client_id = :1 and coalesce(k.is_hidden, 0) = 0 and (:5 = 0 or a.account_id = :5)")
            .arg(Clean("coalesce(a.name, a.remark, '')"), Clean("k.name"));
    QList<TAccountRow> r;
    for (const QStringList &row : Rows(ADB, sql, QVariantList{AClientId, APeriod, DateOrNull(AFrom), DateOrNull(ATo), AAccountId})) {
        if (row.size() < 7)
            continue;
        TAccountRow a;
        a.AccountId = row[0].toLongLong();
        a.Name = row[1];
        a.Category = row[2];
        a.CategoryName = row[3];
        a.Currency = row[4];
        a.Balance = row[5];
        // concat_ws leaves out nulls: the service balance and the period come only when present.
        int i = 6;
        if (a.Category == u"S" && row.size() > i)
            a.ItBalance = row[i++];
        if (APeriod && row.size() >= i + 4) {
            a.Start = row[i];
            a.Payments = row[i + 1];
            a.Charges = row[i + 2];
            a.End = row[i + 3];
        }
        r << a;
    }
    return r;
}
