// The payment routines (see the header).
#include "payments/data/payment_routines.h"

#include "base/db_connection.h"

#include <QStringList>

namespace {

QVariant OrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// Rows of a select that returns one text: rows by new lines, columns by tabs. No value of these
// lists holds either.
QList<QStringList> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    QList<QStringList> rows;
    const QString all = ADB->Select(ASql, AParams).toString();
    for (const QString &line : all.split(u'\n', Qt::SkipEmptyParts))
        rows << line.split(u'\t');
    return rows;
}

QList<QPair<QString, QString>> Pairs(const QList<QStringList> &ARows)
{
    QList<QPair<QString, QString>> r;
    for (const QStringList &row : ARows)
        if (row.size() == 2)
            r << qMakePair(row[0], row[1]);
    return r;
}

QVariant DateOrNull(const QDateTime &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDateTime));
}

QString Clean(const char *AExpr)
{
    return QStringLiteral("translate(%1, chr(9) || chr(10) || chr(13), '   ')").arg(QString::fromLatin1(AExpr));
}

} // namespace

qint64 TPaymentRoutines::RegPayment(TbuDBConnection *ADB, const TPayment &APayment)
{
    try {
        ADB->Execute(QStringLiteral("call reg_payment(:1, cast(:2 as timestamp), cast(:3 as numeric), :4, :5, :6, true, "
                                    "null, :7, :8, :9, :10)"),
                     QVariantList{APayment.AccountId, APayment.PaymentDt.isValid() ? QVariant(APayment.PaymentDt) : QVariant(QMetaType(QMetaType::QDateTime)),
                                  OrNull(APayment.Sum), OrNull(APayment.Currency), OrNull(APayment.PaymentType), OrNull(APayment.Name), APayment.AutoLink,
                                  OrNull(APayment.PaymentCode), APayment.Advance ? 1 : 0, OrNull(APayment.TransactionNo)},
                     TbuDBQueryOptions());
        const qint64 id = ADB->Select(QStringLiteral("select bvx_payments.get_last_payment_doc_id()"), QVariantList{})
                              .toLongLong();
        ADB->Commit();
        return id;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

void TPaymentRoutines::MarkNotFiscalised(TbuDBConnection *ADB, qint64 APaymentDocId, const QString &AError)
{
    try {
        ADB->Execute(QStringLiteral("call bvx_cashdesk.payment_doc_fiscal_failed(:1, :2)"),
                     QVariantList{APaymentDocId, OrNull(AError)}, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

void TPaymentRoutines::MoveAccount(TbuDBConnection *ADB, qint64 AAccountId, qint64 AClientId)
{
    try {
        ADB->Execute(QStringLiteral("call bvx_acc.move_account(:1, :2)"), QVariantList{AAccountId, AClientId},
                     TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

int TPaymentRoutines::SamePaymentsCount(TbuDBConnection *ADB, qint64 AAccountId, const QDate &ADay, const QString &ASum)
{
    return ADB->Select(QStringLiteral("select bvx_payments.same_payments_count(:1, cast(:2 as date), cast(:3 as numeric))"),
                       QVariantList{AAccountId, QVariant(ADay), OrNull(ASum)})
        .toInt();
}

bool TPaymentRoutines::PaymentTotal(TbuDBConnection *ADB, qint64 APaymentDocId, QString &ASum, QString &ACurrency)
{
    const QString row = ADB->Select(QStringLiteral("select coalesce(max((payment_sum + nds_sum)::text || chr(9) || currency), '') "
                                                   "from payment_docs where payment_doc_id = :1"),
                                    QVariantList{APaymentDocId})
                            .toString();
    if (row.isEmpty())
        return false;
    ASum = row.section(u'\t', 0, 0);
    ACurrency = row.section(u'\t', 1);
    return true;
}

QList<QPair<QString, QString>> TPaymentRoutines::PaymentTypes(TbuDBConnection *ADB)
{
    return Pairs(Rows(ADB, QStringLiteral("select string_agg(payment_type || chr(9) || name, chr(10) order by name) "
                                          "from payment_types"),
                      {}));
}

QList<QPair<QString, QString>> TPaymentRoutines::PaymentCodes(TbuDBConnection *ADB, bool AVisibleOnly)
{
    return Pairs(Rows(ADB, QStringLiteral("select string_agg(payment_code || chr(9) || name, chr(10) order by name) "
                                          "from payment_codes where is_visible = 1 or not :1"),
                      QVariantList{AVisibleOnly}));
}

QList<TPaymentRoutines::TClientBalance> TPaymentRoutines::ClientBalances(TbuDBConnection *ADB, qint64 AClientId,
                                                                         const QDate &AFrom, const QDate &ATo)
{
    const QVariant from = AFrom.isValid() ? QVariant(AFrom.startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime));
    const QVariant to = ATo.isValid() ? QVariant(ATo.addDays(1).startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime));
    // An open start is the beginning of the journal (balance 0), an open end its end.
    const QList<QStringList> rows = Rows(
        ADB,
        QStringLiteral("select string_agg(concat_ws(chr(9), currency, b_cur, b_beg, b_end), chr(10) order by currency) "
                       "from (select a.currency, sum(get_account_balance(a.account_id, null)) b_cur, "
                       "coalesce(sum(get_account_balance(a.account_id, cast(:2 as timestamp))) "
                       "filter (where cast(:2 as timestamp) is not null), 0) b_beg, "
                       "sum(get_account_balance(a.account_id, cast(:3 as timestamp))) b_end "
                       "from accounts a join account_cats c on c.account_cat = a.account_cat "
                       "where a.client_id = :1 and coalesce(c.is_hidden, 0) = 0 group by a.currency) t"),
        QVariantList{AClientId, from, to});
    QList<TClientBalance> r;
    for (const QStringList &row : rows)
        if (row.size() == 4)
            r << TClientBalance{row[0], row[1], row[2], row[3]};
    return r;
}

bool TPaymentRoutines::GlobalFlag(TbuDBConnection *ADB, const QString &ACode, bool ADefault)
{
    const QString v = ADB->Select(QStringLiteral("select get_global_param(:1)"), QVariantList{ACode}).toString().trimmed();
    if (v.isEmpty())
        return ADefault;
    return v == u"1" || v.compare(u"y", Qt::CaseInsensitive) == 0 || v.compare(u"true", Qt::CaseInsensitive) == 0
           || v.compare(u"yes", Qt::CaseInsensitive) == 0;
}

QList<TPaymentRoutines::TAccountRow> TPaymentRoutines::ClientAccounts(TbuDBConnection *ADB, qint64 AClientId, bool APeriod,
                                                                    const QDateTime &AFrom, const QDateTime &ATo,
                                                                    qint64 AAccountId)
{
    // The balance now is the account's own, moved by the journal's trigger with every row; the
    // period's four sums come for all the accounts from one call, whose plan the server keeps.
    // Without a period the select is the same but for those columns and the call.
    // One whole month, the tab's usual period, reads the client's rows of that month in one
    // index range and joins them to its accounts by hash; only an account without a row in the
    // month looks up its latest month before (the CASE runs the subquery for it alone).
    const bool oneMonth = APeriod && AFrom.isValid() && AFrom.time() == QTime(0, 0) && AFrom.date().day() == 1
                          && ATo == AFrom.addMonths(1);
    QVariantList params{AClientId};
    if (oneMonth)
        params << DateOrNull(AFrom);
    else if (APeriod)
        params << DateOrNull(AFrom) << DateOrNull(ATo);
    // One account alone has a text of its own: a filter that may be off would leave a kept plan
    // estimating the client's accounts at one row, and the month rows would be looked up per
    // account rather than joined by hash.
    QString one, oneOfCall;
    if (AAccountId != 0) {
        params << AAccountId;
        one = QStringLiteral(" and a.account_id = :%1").arg(params.size());
        oneOfCall = QStringLiteral(" and b.account_id = :%1").arg(params.size());
    }
    // The accounts are read first (offset 0 keeps them apart): a kept plan that estimates a
    // client's accounts at one row would otherwise join the categories outside and read the
    // call's rows once per category.
    const QString sql =
        QStringLiteral(
            "select string_agg(concat_ws(chr(9), a.account_id, %1, a.account_cat, %2, a.currency, "
            "a.balance, case when a.account_cat = 'S' then a.balance end%3), chr(10) order by a.currency, a.name, a.account_id) "
            "from (select a.account_id, a.name, a.remark, a.account_cat, k.name kname, a.currency, a.balance "
            "from accounts a join account_cats k on k.account_cat = a.account_cat "
            "where a.client_id = :1 and coalesce(k.is_hidden, 0) = 0%5 offset 0) a%4")
            .arg(Clean("coalesce(a.name, a.remark, '')"), Clean("a.kname"),
                 !APeriod ? QString()
                 : oneMonth
                     ? QStringLiteral(", case when p.account_id is null then (select f.acc_balance from bvx_balances.month_balance("
                                      "a.account_id, cast(:2 as timestamp)) f) else p.acc_balance end, "
                                      "case when p.account_id is null then 0 else p.acc_payment end, "
                                      "case when p.account_id is null then 0 else p.acc_charge end, "
                                      "case when p.account_id is null then (select f.acc_balance_end from bvx_balances.month_balance("
                                      "a.account_id, cast(:2 as timestamp)) f) else p.acc_balance_end end")
                     : QStringLiteral(", p.acc_balance, p.acc_payment, p.acc_charge, p.acc_balance_end"),
                 !APeriod   ? QString()
                 : oneMonth ? QStringLiteral(" left join bvx_balances.client_month_balances(:1, cast(:2 as timestamp)) p "
                                             "on p.account_id = a.account_id")
                            : QStringLiteral(" left join bvx_balances.period_balances(array(select b.account_id from accounts b "
                                             "where b.client_id = :1%1), cast(:2 as timestamp), cast(:3 as timestamp)) p "
                                             "on p.account_id = a.account_id")
                                  .arg(oneOfCall),
                 one);
    QList<TAccountRow> r;
    for (const QStringList &row : Rows(ADB, sql, params)) {
        if (row.size() < 6)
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
