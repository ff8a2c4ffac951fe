// Netting balance routines (see the header).
#include "prepaid/data/netting_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

namespace {

// A select that writes would commit by itself when it opened the transaction: a savepoint opens
// a writing one first, so that the work ends only with the commit or rollback below.
void BeginWork(TbuDBConnection *ADB)
{
    ADB->Execute(u"savepoint bvx_prepaid"_qs, QVariantList{}, TbuDBQueryOptions());
}

// Blank text is bound as a typed null, other text trimmed, so an empty name, remark or sum reaches
// the database as null.
QVariant TextOrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// Id 0 marks a row not stored yet; it is passed to the save functions as null.
QVariant IdOrNull(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

// Reads the YYYY-MM-DD texts of the queries below; an empty text gives an invalid date.
QDate Iso(const QString &AText)
{
    return QDate::fromString(AText, Qt::ISODate);
}

} // namespace

// Only looks the account up, while Save calls get_account; a null result turns into 0.
qint64 TNettingRoutines::FindAccount(TbuDBConnection *ADB, qint64 AClientId, const QString &ACurrency)
{
    return ADB->Select(u"select bvx_netting_balance.find_account(:1, :2)"_qs, QVariantList{AClientId, ACurrency})
        .toLongLong();
}

TNettingRoutines::TSummary TNettingRoutines::Summary(TbuDBConnection *ADB, qint64 AAccountId, const QDate &AFrom,
                                                     const QDate &ATo)
{
    TSummary s;
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select start_balance::text, bills_a::text, bills_b::text, payments_a::text, payments_b::text,"
        " corrections::text, end_balance::text from bvx_netting_balance.summary(:1, cast(:2 as date), cast(:3 as date))"_qs,
        TbuDBQueryOptions(), QVariantList{AAccountId, AFrom, ATo});
    if (!c->Eof()) {
        // The pointers stand in the order of the selected columns, so column i lands in its own
        // field. Changing the select list means changing this array and the count of 7 together.
        // Without a row the texts all stay empty.
        QString *f[] = {&s.Start, &s.BillsA, &s.BillsB, &s.PaymentsA, &s.PaymentsB, &s.Corrections, &s.End};
        for (int i = 0; i < 7; ++i)
            *f[i] = c->GetAsString(i);
    }
    return s;
}

// The database function picks the bills of the period, and the outer query only adds the names to
// show. Left joins keep a bill without a document type or group. The dates are display text,
// unlike those of BillsB, which Save sends back.
QList<TNettingRoutines::TBillA> TNettingRoutines::BillsA(TbuDBConnection *ADB, qint64 AAccountId, const QDate &AFrom,
                                                         const QDate &ATo)
{
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select b.bill_id, to_char(b.bill_date, 'DD.MM.YYYY'), coalesce(dt.name, ''), coalesce(b.bill_number, ''),"
        " to_char(b.begin_date, 'DD.MM.YYYY'), to_char(b.end_date, 'DD.MM.YYYY'), b.total_sum::text,"
        " coalesce(bg.name, ''), coalesce(b.currency, '')"
        " from bills b left join doc_types dt on dt.doc_type_id = b.doc_type_id"
        " left join bill_groups bg on bg.bill_group_id = b.bill_group_id"
        " where b.bill_id in (select bvx_netting_balance.bills_a(:1, cast(:2 as date), cast(:3 as date)))"
        " order by b.bill_date, b.bill_id"_qs,
        TbuDBQueryOptions(), QVariantList{AAccountId, AFrom, ATo});
    QList<TBillA> r;
    for (; !c->Eof(); c->Next())
        r << TBillA{c->GetAsInteger(0), c->GetAsString(1), c->GetAsString(2), c->GetAsString(3),
                    c->GetAsString(4), c->GetAsString(5), c->GetAsString(6), c->GetAsString(7), c->GetAsString(8)};
    return r;
}

// For 1 to 31 March a bill of 20 February to 5 March is listed, as it ends inside, and one of 20
// March to 5 April is not. The "+ 1" keeps the whole last day in. Rows start with Deleted false.
QList<TNettingRoutines::TBillB> TNettingRoutines::BillsB(TbuDBConnection *ADB, qint64 AAccountId, const QDate &AFrom,
                                                         const QDate &ATo)
{
    // The same bound as the balance: a bill belongs to the period its last day falls in.
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select netting_bill_id, to_char(bill_begin_date, 'YYYY-MM-DD'), to_char(bill_end_date, 'YYYY-MM-DD'), coalesce(bill_name, ''), bill_sum::text"
        " from netting_bills_b where account_id = :1 and bill_end_date >= cast(:2 as date)"
        " and bill_end_date < cast(:3 as date) + 1 order by bill_end_date, netting_bill_id"_qs,
        TbuDBQueryOptions(), QVariantList{AAccountId, AFrom, ATo});
    QList<TBillB> r;
    for (; !c->Eof(); c->Next())
        r << TBillB{c->GetAsInteger(0), Iso(c->GetAsString(1)), Iso(c->GetAsString(2)), c->GetAsString(3),
                    c->GetAsString(4), false};
    return r;
}

// Gives one side per call. The upper bound is the day after ATo, so a payment of the last day at
// 18:00 still counts; the row itself keeps only the date.
QList<TNettingRoutines::TPayment> TNettingRoutines::Payments(TbuDBConnection *ADB, qint64 AAccountId,
                                                             const QString &ASide, const QDate &AFrom, const QDate &ATo)
{
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select netting_payment_id, side, to_char(oper_dt, 'YYYY-MM-DD'), qty_sum::text, coalesce(remark, '')"
        " from netting_payments where account_id = :1 and side = :2 and oper_dt >= cast(:3 as date)"
        " and oper_dt < cast(:4 as date) + 1 order by oper_dt, netting_payment_id"_qs,
        TbuDBQueryOptions(), QVariantList{AAccountId, ASide, AFrom, ATo});
    QList<TPayment> r;
    for (; !c->Eof(); c->Next())
        r << TPayment{c->GetAsInteger(0), c->GetAsString(1), Iso(c->GetAsString(2)), c->GetAsString(3),
                      c->GetAsString(4), false};
    return r;
}

// The function returns the ids of the correcting operations and the query reads them from joper,
// oldest first, with the id settling equal times.
QList<TNettingRoutines::TCorrection> TNettingRoutines::Corrections(TbuDBConnection *ADB, qint64 AAccountId,
                                                                   const QDate &AFrom, const QDate &ATo)
{
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select to_char(j.oper_dt, 'DD.MM.YYYY HH24:MI'), j.amount::text, coalesce(j.remark, '') from joper j"
        " where j.joper_id in (select bvx_netting_balance.balance_corrects(:1, cast(:2 as date), cast(:3 as date)))"
        " order by j.oper_dt, j.joper_id"_qs,
        TbuDBQueryOptions(), QVariantList{AAccountId, AFrom, ATo});
    QList<TCorrection> r;
    for (; !c->Eof(); c->Next())
        r << TCorrection{c->GetAsString(0), c->GetAsString(1), c->GetAsString(2)};
    return r;
}

qint64 TNettingRoutines::Save(TbuDBConnection *ADB, qint64 AClientId, qint64 AAccountId, const QString &ACurrency, const QDate &AFrom,
                              const QString &AStartBalance, const QList<TBillB> &ABills,
                              const QList<TPayment> &APayments)
{
    BeginWork(ADB);
    try {
        // The account is settled first because each later step writes to it. Taking it inside the
        // unit means that an account opened here goes away again if a later row is refused.
        const qint64 account =
            AAccountId > 0 ? AAccountId
                           : ADB->Select(u"select bvx_netting_balance.get_account(:1, :2)"_qs, QVariantList{AClientId, ACurrency})
                                 .toLongLong();
        // Blank text leaves the stored balance alone, while "0" is a value and is saved as of
        // AFrom.
        if (!AStartBalance.trimmed().isEmpty())
            ADB->Execute(u"call bvx_netting_balance.set_account_balance(:1, cast(:2 as date), cast(:3 as numeric))"_qs,
                         QVariantList{account, AFrom, AStartBalance.trimmed()}, TbuDBQueryOptions());
        // A row with Id 0 that is marked deleted was added and removed before any save, so the
        // database knows nothing of it and it is skipped. A stored row marked deleted is sent with
        // its flag, and a new one with a null id. Nothing here tests for changes: each other row
        // in the list is sent.
        for (const TBillB &b : ABills)
            if (b.Id > 0 || !b.Deleted)
                ADB->Select(u"select bvx_netting_balance.save_bill_b(:1, :2, cast(:3 as date), cast(:4 as date), :5,"
                            " cast(:6 as numeric), :7)"_qs,
                            QVariantList{IdOrNull(b.Id), account, b.BeginDate, b.EndDate, TextOrNull(b.Name),
                                         TextOrNull(b.Sum), b.Deleted});
        // The same rule as for the bills; the side goes along because payments of both sides share
        // one table and one list.
        for (const TPayment &p : APayments)
            if (p.Id > 0 || !p.Deleted)
                ADB->Select(u"select bvx_netting_balance.save_payment(:1, :2, :3, cast(:4 as date), cast(:5 as numeric),"
                            " :6, :7)"_qs,
                            QVariantList{IdOrNull(p.Id), account, p.Side, p.OperDt, TextOrNull(p.Sum),
                                         TextOrNull(p.Remark), p.Deleted});
        // Account, balance, bills and payments become final together here, and a failure at any
        // step before this undoes them all.
        ADB->Commit();
        return account;
    } catch (...) {
        // The rollback is skipped when the failure has already ended the transaction.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QString TNettingRoutines::ClientName(TbuDBConnection *ADB, qint64 AClientId)
{
    return ADB->Select(u"select name from clients where client_id = :1"_qs, QVariantList{AClientId}).toString();
}

// Takes the accounts in all currencies; one without a name shows its id instead.
QList<TNettingRoutines::TAccount> TNettingRoutines::Accounts(TbuDBConnection *ADB, qint64 AClientId)
{
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select account_id, coalesce(name, account_id::text), currency from accounts where client_id = :1"
        " order by account_id"_qs,
        TbuDBQueryOptions(), QVariantList{AClientId});
    QList<TAccount> r;
    for (; !c->Eof(); c->Next())
        r << TAccount{c->GetAsInteger(0), c->GetAsString(1), c->GetAsString(2)};
    return r;
}

QString TNettingRoutines::SumOf(TbuDBConnection *ADB, const QStringList &AParts)
{
    QStringList clean;
    // Putting a minus before "-5" gives "--5", and cutting two signs at a time leaves "5"; "---5"
    // becomes "-5". A lone "-", or what is left empty, stands for no amount and is left out.
    for (QString p : AParts) {
        p = p.trimmed();
        while (p.startsWith(u"--"_qs))
            p = p.mid(2);
        if (!p.isEmpty() && p != u"-"_qs)
            clean << p;
    }
    // The parts are joined into an array literal and added as numeric: "10.50" and "-3" give
    // {10.50,-3} and the sum "7.50". The comma separates elements, so a part must use a decimal
    // point. An empty array has a null sum, which becomes "0"; a part that is not a number makes
    // the cast raise.
    return ADB->Select(u"select coalesce(sum(x)::text, '0') from unnest(cast(:1 as numeric[])) x"_qs,
                       QVariantList{u'{' + clean.join(u',') + u'}'})
        .toString();
}
