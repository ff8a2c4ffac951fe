// The cashier's reads (see the header).
#include "data/finance_queries.h"

#include "base/db_connection.h"

#include <QStringList>

namespace {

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

QString TFinanceQueries::WireNames(TbuDBConnection *ADB, qint64 AClientId)
{
    return ADB->Select(QStringLiteral("select coalesce(get_wire_names_by_contract_id(get_contract_by_client(:1)), '')"),
                       QVariantList{AClientId})
        .toString();
}

QString TFinanceQueries::ClientCode(TbuDBConnection *ADB, qint64 AClientId)
{
    return ADB->Select(QStringLiteral("select coalesce(max(coalesce(nullif(code, ''), name)), '') from clients where client_id = :1"),
                       QVariantList{AClientId})
        .toString();
}
