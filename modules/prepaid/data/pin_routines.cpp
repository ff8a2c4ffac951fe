// PIN card routines (see the header).
#include "prepaid/data/pin_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

namespace {

// A select that writes would commit by itself when it opened the transaction: a savepoint opens
// a writing one first, so that the work ends only with the commit or rollback below.
void BeginWork(TbuDBConnection *ADB)
{
    // The name is never rolled back to or released here: the savepoint serves to open the
    // transaction, and the work ends through Commit or Rollback alone.
    ADB->Execute(u"savepoint bvx_prepaid"_qs, QVariantList{}, TbuDBQueryOptions());
}

// The null keeps its string type, so the bind still says what it is when it has no value. IdOrNull
// and DateOrNull do the same for their types.
QVariant TextOrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// Ids start at 1 for this code: 0 and negative numbers mean not given.
QVariant IdOrNull(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant DateOrNull(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDate));
}

// Takes column 0 as the key and column 1 as the shown text, in the query's own order. A query
// passed here must select at least these two, key first, and do its own sorting.
QList<QPair<QString, QString>> Pairs(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams = {})
{
    QList<QPair<QString, QString>> r;
    std::unique_ptr<TbuDBRecords> c = ADB->Select(ASql, TbuDBQueryOptions(), AParams);
    for (; !c->Eof(); c->Next())
        r << qMakePair(c->GetAsString(0), c->GetAsString(1));
    return r;
}

// Runs AWork as one piece of work: committed after it, rolled back when it raises. Inside the
// caller's transaction it is a part of the caller's work, which the caller ends.
template <class F> auto Unit(TbuDBConnection *ADB, F AWork)
{
    // Must be read before BeginWork, whose savepoint opens a transaction: asked afterwards, the
    // connection would be in one every time and the work would never be committed here.
    const bool own = !ADB->InTransaction();
    BeginWork(ADB);
    try {
        auto r = AWork();
        // The result is held until the commit is through. If the commit itself raises, the catch
        // below handles it like a failure of the work.
        if (own)
            ADB->Commit();
        return r;
    } catch (...) {
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

// The ids 5 and 7 give "{5,7}". No ids give "{}", an array without elements and not a null, so a
// caller for whom an empty list means no condition has to bind a null itself, as Search does.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

bool TPinRoutines::TFilter::IsEmpty() const
{
    // A new member of the filter needs its test here as well as its bind in Search. Search does
    // not ask this itself: with nothing set, each of its conditions is null and it returns all
    // cards of the PIN types.
    return Currency.isEmpty() && AccountRemark.isEmpty() && StateId.isEmpty() && WireType.isEmpty()
           && NameFrom.trimmed().isEmpty() && NameTo.trimmed().isEmpty() && AccountOwnerId <= 0 && AccountId <= 0
           && !EndFrom.isValid() && !EndTo.isValid() && ServiceGroupIds.isEmpty() && WireIds.isEmpty();
}

// The inner join on wire_types limits the result to PIN types; the left joins keep cards without
// account, run or known state. A condition on currency, remark or owner still drops cards without
// an account. Numbers compare as text, so "9" comes after "10". The last day counts in full: EndTo
// 31.12.2025 becomes "before 01.01.2026". Cards with no end date fail either date bound. In the
// remark the backslash is escaped first, so those added for the percent sign and the underscore
// are not doubled: "5%" is searched as "5\%".
QList<TPinRoutines::TCard> TPinRoutines::Search(TbuDBConnection *ADB, const TFilter &AFilter)
{
    // Every condition is a bind that is null when not given; the remark matches as a plain
    // substring (the pattern characters of the text are escaped).
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select cw.wire_id, cw.name, coalesce(g.card_number_fmt, ''), cw.wire_type, wt.name, cw.state_id,"
        " coalesce(st.name, cw.state_id::text), to_char(cw.begin_dt, 'DD.MM.YYYY'),"
        " coalesce(to_char(cw.end_dt, 'DD.MM.YYYY'), ''), coalesce(cw.account_id, 0),"
        " coalesce(a.name, a.remark, ''), coalesce(a.balance::text, ''), coalesce(a.currency, ''),"
        " coalesce(oc.name, ''), coalesce(cw.service_group_id, 0), case when a.balance < a.val_limit then 1 else 0 end"
        " from client_wires cw join wire_types wt on wt.wire_type = cw.wire_type and wt.can_gen_pincode = 1"
        " left join wire_type_states st on st.state_id = cw.state_id"
        " left join wire_gen_log g on g.gen_id = cw.gen_log_id"
        " left join accounts a on a.account_id = cw.account_id"
        " left join clients oc on oc.client_id = a.client_id"
        " where (cast(:1 as varchar) is null or a.currency = :1)"
        " and (cast(:2 as varchar) is null or a.remark like '%' || replace(replace(replace(:2, '\\', '\\\\'), '%', '\\%'),"
        " '_', '\\_') || '%')"
        " and (cast(:3 as bigint) is null or a.client_id = :3)"
        " and (cast(:4 as varchar) is null or cw.state_id = :4)"
        " and (cast(:5 as varchar) is null or cw.wire_type = :5)"
        " and (cast(:6 as varchar) is null or cw.name >= :6)"
        " and (cast(:7 as varchar) is null or cw.name <= :7)"
        " and (cast(:8 as date) is null or cw.end_dt >= :8)"
        " and (cast(:9 as date) is null or cw.end_dt < cast(:9 as date) + 1)"
        " and (cast(:10 as bigint) is null or cw.account_id = :10)"
        " and (cast(:11 as bigint[]) is null or cw.service_group_id = any (cast(:11 as bigint[])))"
        " and (cast(:12 as bigint[]) is null or cw.wire_id = any (cast(:12 as bigint[])))"
        " order by cw.name, cw.wire_id"_qs,
        TbuDBQueryOptions(),
        QVariantList{TextOrNull(AFilter.Currency), TextOrNull(AFilter.AccountRemark), IdOrNull(AFilter.AccountOwnerId),
                     TextOrNull(AFilter.StateId), TextOrNull(AFilter.WireType), TextOrNull(AFilter.NameFrom), TextOrNull(AFilter.NameTo),
                     DateOrNull(AFilter.EndFrom), DateOrNull(AFilter.EndTo), IdOrNull(AFilter.AccountId),
                     AFilter.ServiceGroupIds.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                 : QVariant(IdArray(AFilter.ServiceGroupIds)),
                     AFilter.WireIds.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(IdArray(AFilter.WireIds))});
    // The indexes follow the select list above; a column inserted there shifts all the later ones.
    QList<TCard> r;
    for (; !c->Eof(); c->Next()) {
        TCard k;
        k.WireId = c->GetAsInteger(0);
        k.Name = c->GetAsString(1);
        // The mask is that of the run which made the card. Without a run it is empty, and the
        // number is shown as stored.
        k.DisplayName = DisplayPINCardNumber(k.Name, c->GetAsString(2));
        k.WireType = c->GetAsString(3);
        k.TypeName = c->GetAsString(4);
        k.StateId = c->GetAsString(5);
        k.StateName = c->GetAsString(6);
        k.BeginDt = c->GetAsString(7);
        k.EndDt = c->GetAsString(8);
        k.AccountId = c->GetAsInteger(9);
        k.AccountName = c->GetAsString(10);
        k.Balance = c->GetAsString(11);
        k.Currency = c->GetAsString(12);
        k.Owner = c->GetAsString(13);
        k.ServiceGroupId = c->GetAsInteger(14);
        // A card without an account, or with a null balance or limit, yields 0 in the query's case
        // and so is not marked.
        k.BelowLimit = c->GetAsInteger(15) == 1;
        r << k;
    }
    return r;
}

// The key is bound as given, not trimmed like the texts of Search. Which of several cards wins is
// decided in the server's routine, and 0 comes back when there is none.
qint64 TPinRoutines::FindCard(TbuDBConnection *ADB, const QString &AKey, bool AByPin)
{
    return ADB->Select(u"select bvx_pincards.find_card(:1, :2)"_qs, QVariantList{AKey, AByPin}).toLongLong();
}

// Whatever masking applies is done on the server; this passes on the text it receives, with a null
// turned into an empty string.
QString TPinRoutines::CardPin(TbuDBConnection *ADB, qint64 AWireId)
{
    return ADB->Select(u"select coalesce(bvx_pincards.card_pin(:1), '')"_qs, QVariantList{AWireId}).toString();
}

qint64 TPinRoutines::ChangeCards(TbuDBConnection *ADB, const QList<qint64> &AIds, const TChange &AChange)
{
    // Members left empty travel as nulls, which keep the cards' values; an end date can therefore
    // be set here but not removed. It goes out as midnight at the start of its day: 31.12.2025
    // becomes 31.12.2025 00:00, which Search finds with that day as either bound.
    return Unit(ADB, [&] {
        return ADB
            ->Select(u"select bvx_pincards.change_cards(cast(:1 as bigint[]), :2, :3, :4, :5, cast(:6 as timestamp))"_qs,
                     QVariantList{IdArray(AIds), IdOrNull(AChange.ServiceGroupId), IdOrNull(AChange.AccountId),
                                  TextOrNull(AChange.StateId), TextOrNull(AChange.WireType),
                                  AChange.EndDt.isValid() ? QVariant(AChange.EndDt.startOfDay())
                                                    : QVariant(QMetaType(QMetaType::QDateTime))})
            .toLongLong();
    });
}

qint64 TPinRoutines::ArchiveCards(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    // The whole list goes to the server in one call, so an error on one card undoes the others
    // through Unit's rollback.
    return Unit(ADB, [&] {
        return ADB->Select(u"select bvx_pincards.archive_cards(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(AIds)})
            .toLongLong();
    });
}

QList<QPair<QString, QString>> TPinRoutines::Contracts(TbuDBConnection *ADB, qint64 AClientId)
{
    // The id is cast to text because Pairs hands out strings; callers turn it back into a number
    // for the next look-up, ServiceGroups.
    return Pairs(ADB, u"select contract_id::text, ident from client_contracts where client_id = :1 order by ident, contract_id"_qs,
                 QVariantList{AClientId});
}

QList<QPair<QString, QString>> TPinRoutines::ServiceGroups(TbuDBConnection *ADB, qint64 AContractId)
{
    return Pairs(ADB, u"select service_group_id::text, name from service_groups where contract_id = :1"
                      " order by name, service_group_id"_qs,
                 QVariantList{AContractId});
}

QList<QPair<QString, QString>> TPinRoutines::Accounts(TbuDBConnection *ADB, qint64 AClientId)
{
    // The remark is preferred to the name: account 17 with the remark "Main" in USD reads "17
    // Main  USD". With neither, the inner null takes its separator along and leaves "17  USD".
    return Pairs(ADB, u"select account_id::text, account_id::text || coalesce('  ' || coalesce(remark, name), '') || '  ' || currency"
                      " from accounts where client_id = :1 order by account_id"_qs,
                 QVariantList{AClientId});
}

qint64 TPinRoutines::DeleteCards(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    // The refusal comes from the server as an error, which passes through Unit to the caller after
    // the rollback.
    return Unit(ADB, [&] {
        return ADB->Select(u"select bvx_pincards.delete_cards(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(AIds)})
            .toLongLong();
    });
}

// Unit does not fit here, because a card's failure arrives as a result row and not as an
// exception, so the rows decide between commit and rollback. The transaction is ended in either
// case, even one that was open before; call this with no other work pending.
QList<TPinRoutines::TTopUpResult> TPinRoutines::TopUp(TbuDBConnection *ADB, const QList<qint64> &AIds,
                                                     const TTopUp &ATopUp, bool &ABooked)
{
    // Cleared first, so that it reads false on every way out except after a successful commit,
    // including an exception.
    ABooked = false;
    QList<TTopUpResult> r;
    BeginWork(ADB);
    try {
        std::unique_ptr<TbuDBRecords> c = ADB->Select(
            u"select wire_id, card_name, coalesce(account_id, 0), case when ok then 1 else 0 end, message from bvx_pincards.top_up("
            "cast(:1 as bigint[]), cast(:2 as numeric), :3, cast(:4 as timestamp), :5, :6, :7)"_qs,
            TbuDBQueryOptions(),
            QVariantList{IdArray(AIds), TextOrNull(ATopUp.Sum), TextOrNull(ATopUp.Currency),
                         ATopUp.OperDt.isValid() ? QVariant(ATopUp.OperDt) : QVariant(QMetaType(QMetaType::QDateTime)),
                         TextOrNull(ATopUp.Reason), TextOrNull(ATopUp.PaymentType), ATopUp.WithNds});
        bool all = true;
        for (; !c->Eof(); c->Next()) {
            TTopUpResult x;
            x.WireId = c->GetAsInteger(0);
            x.Name = c->GetAsString(1);
            x.AccountId = c->GetAsInteger(2);
            x.Ok = c->GetAsInteger(3) == 1;
            x.Message = c->GetAsString(4);
            all = all && x.Ok;
            r << x;
        }
        // The result set is closed before the transaction it was read in ends.
        c.reset();
        // With no rows the flag is still true, so emptiness is tested as well: nothing topped up
        // counts as not booked and is rolled back.
        if (all && !r.isEmpty()) {
            ADB->Commit();
            ABooked = true;
        } else {
            ADB->Rollback();
            // The rollback also undid the cards that had succeeded, so their results must not stay
            // Ok. If the second of three cards fails, it keeps its own message, while the first
            // and third turn to failed with the cancellation text.
            for (TTopUpResult &x : r)
                if (x.Ok) {
                    x.Ok = false;
                    x.Message = u"Не зачислено: операция отменена из-за ошибок по другим картам"_qs;
                }
        }
    } catch (...) {
        // Also reached when Commit raises; ABooked is still false then, as it is set only after
        // the commit.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return r;
}

QList<TPinGenRun> TPinRoutines::GenRuns(TbuDBConnection *ADB)
{
    // Runs of types that no longer allow PIN cards drop out through the inner join. An expiry
    // period without an entry in ads_period_units shows its bare code. Values are fetched as ready
    // text, a null as an empty string.
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select g.gen_id, to_char(g.gen_dt, 'DD.MM.YYYY HH24:MI:SS'), coalesce(wt.name, ''), coalesce(st.name, ''),"
        " coalesce(g.start_wire_name, ''), coalesce(g.wire_qty::text, ''), coalesce(g.pin_length::text, ''),"
        " coalesce(g.mode_account, ''), coalesce(g.card_number_fmt, ''), coalesce(g.nominal_name, ''),"
        " coalesce(g.currency, ''), coalesce(g.qty_units::text, ''), coalesce(pu.name, g.expired_period, ''),"
        " coalesce(g.expired_qty::text, ''), coalesce(g.note, '')"
        " from wire_gen_log g join wire_types wt on wt.wire_type = g.wire_type and wt.can_gen_pincode = 1"
        " left join wire_type_states st on st.state_id = g.state_id"
        " left join ads_period_units pu on pu.code = g.expired_period"
        " order by g.gen_dt desc, g.gen_id desc"_qs,
        TbuDBQueryOptions(), QVariantList{});
    QList<TPinGenRun> r;
    for (; !c->Eof(); c->Next()) {
        TPinGenRun g;
        g.GenId = c->GetAsInteger(0);
        // Listed in the order of the select: entry i takes column i + 1, since column 0 is the id
        // read above. Swapping two entries would compile and silently exchange two values.
        QString *fields[] = {&g.GenDt,      &g.WireType,      &g.State,       &g.StartWireName, &g.WireQty,
                             &g.PinLength,  &g.ModeAccount,   &g.CardNumberFmt, &g.NominalName, &g.Currency,
                             &g.QtyUnits,   &g.ExpiredPeriod, &g.ExpiredQty,  &g.Note};
        // The 14 is the length of the array and must change with it; a larger number would write
        // through pointers that are not there.
        for (int i = 0; i < 14; ++i)
            *fields[i] = c->GetAsString(i + 1);
        r << g;
    }
    return r;
}

QList<TPinCardLine> TPinRoutines::RunCards(TbuDBConnection *ADB, qint64 AGenId)
{
    // A card without a PIN keeps its line with an empty PIN. The order of the lines is the one the
    // server's routine returns, as nothing is sorted here.
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select name, coalesce(pincode, '') from bvx_pincards.run_cards(:1)"_qs, TbuDBQueryOptions(),
        QVariantList{AGenId});
    QList<TPinCardLine> r;
    for (; !c->Eof(); c->Next())
        r << TPinCardLine{c->GetAsString(0), c->GetAsString(1)};
    return r;
}

QList<QPair<QString, QString>> TPinRoutines::States(TbuDBConnection *ADB)
{
    // Not narrowed to PIN types: these are the states of all resource types.
    return Pairs(ADB, u"select state_id::text, name from wire_type_states order by name"_qs);
}

QList<QPair<QString, QString>> TPinRoutines::PinTypes(TbuDBConnection *ADB)
{
    // Uses the same can_gen_pincode condition as Search and GenRuns, so a type offered here is one
    // whose cards and runs they can return.
    return Pairs(ADB, u"select wire_type::text, name from wire_types where can_gen_pincode = 1 order by name"_qs);
}

QList<QPair<QString, QString>> TPinRoutines::Currencies(TbuDBConnection *ADB)
{
    return Pairs(ADB, u"select currency, name from currencies order by currency"_qs);
}
