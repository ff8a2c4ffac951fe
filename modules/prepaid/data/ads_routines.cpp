// Advertising action routines (see the header).
#include "prepaid/data/ads_routines.h"

#include "prepaid/data/pin_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// A select that writes would commit by itself when it opened the transaction: a savepoint opens
// a writing one first, so that the work ends only with the commit or rollback below.
void BeginWork(TbuDBConnection *ADB)
{
    // The savepoint is not released by name in this file; the commit or rollback that ends the
    // transaction disposes of it.
    ADB->Execute(u"savepoint bvx_prepaid"_qs, QVariantList{}, TbuDBQueryOptions());
}

// Blank text is bound as a null that still carries the string type, so the database gets null and
// not an empty string. Other text goes trimmed: " 5 " is bound as "5".
QVariant TextOrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// Zero and negative ids mean "none" and are bound as a typed null; this is how Id 0 of a new
// action reaches save_action as null.
QVariant IdOrNull(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

// An invalid date becomes a typed null, which the "is null" tests in Actions read as an open
// bound.
QVariant DateOrNull(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDate));
}

// Reads columns 0 and 1 by position, both as text, so a query passed here must return at least two
// columns and casts its ids to text. The rows keep the order of the query.
QList<QPair<QString, QString>> Pairs(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams = {})
{
    QList<QPair<QString, QString>> r;
    std::unique_ptr<TbuDBRecords> c = ADB->Select(ASql, TbuDBQueryOptions(), AParams);
    for (; !c->Eof(); c->Next())
        r << qMakePair(c->GetAsString(0), c->GetAsString(1));
    return r;
}

// Runs AWork between the savepoint and the commit and hands its number back only after the commit
// has succeeded. AWork must not commit or roll back itself, or its steps would no longer stand or
// fall together.
template <class F> qint64 Unit(TbuDBConnection *ADB, F AWork)
{
    BeginWork(ADB);
    try {
        // The result is taken before the commit, and the commit stays inside the try, so a failing
        // commit takes the same way out as failing work.
        const qint64 r = AWork();
        ADB->Commit();
        return r;
    } catch (...) {
        // The exception may come from the commit as well as from the work, so the rollback is made
        // only while a transaction is still open.
        if (ADB->InTransaction())
            ADB->Rollback();
        // Rethrows the same exception, so the caller sees the database's own refusal and not a
        // result.
        throw;
    }
}

// The common head of the queries in Actions and Action; ReadAction takes its 24 columns by
// position, so a column added, removed or moved here must change there too. The left joins keep an
// action whose type, currency or other reference is not set. The units table is joined twice, for
// the bonus period and for the delay. The closing space lets a "where" be appended directly.
const QString kActionColumns =
    u"select a.ads_action_id, a.name, coalesce(a.ads_action_type_id, 0), coalesce(t.name, ''), coalesce(t.code, ''),"
    " to_char(a.begin_dt, 'YYYY-MM-DD'), to_char(a.end_dt, 'YYYY-MM-DD'), coalesce(a.bonus_type, ''), coalesce(bt.name, ''), coalesce(a.bonus_qty_units::text, ''),"
    " coalesce(a.bonus_period, ''), coalesce(bp.name, ''), coalesce(a.bonus_period_qty, 0), coalesce(a.bonus_currency, ''),"
    " coalesce(a.delay_qty, 0), coalesce(a.delay_period, ''), coalesce(dp.name, ''), coalesce(a.bonus_service_type_id, 0),"
    " coalesce(a.bonus_table_id, 0), coalesce(a.bonus_subtable_id, 0), coalesce(a.on_payment_more_than_chrg_qty::text, ''),"
    " coalesce(cur.name, ''), coalesce(st.name, ''), coalesce(pg.name, '')"
    " from ads_actions a left join ads_action_types t on t.ads_action_type_id = a.ads_action_type_id"
    " left join currencies cur on cur.currency = a.bonus_currency"
    " left join service_types st on st.service_type_id = a.bonus_service_type_id"
    " left join charge_plan_groups pg on pg.charge_plan_group_id = a.bonus_table_id"
    " left join bonus_types bt on bt.bonus_type = a.bonus_type"
    " left join ads_period_units bp on bp.code = a.bonus_period"
    " left join ads_period_units dp on dp.code = a.delay_period "_qs;

// Fills only what the shared columns hold: Subscribers stays empty and Params stays unset. Such an
// action given to Save would keep its stored parameters but send empty subscriber arrays, so the
// card has to be loaded through Action.
TAdsRoutines::TAction ReadAction(TbuDBRecords &c)
{
    TAdsRoutines::TAction a;
    a.Id = c.GetAsInteger(0);
    a.Name = c.GetAsString(1);
    a.TypeId = c.GetAsInteger(2);
    a.TypeName = c.GetAsString(3);
    a.TypeCode = c.GetAsString(4);
    // The query formats the dates as YYYY-MM-DD, which is what ISODate parses; an empty text gives
    // an invalid date.
    a.BeginDt = QDate::fromString(c.GetAsString(5), Qt::ISODate);
    a.EndDt = QDate::fromString(c.GetAsString(6), Qt::ISODate);
    a.BonusType = c.GetAsString(7);
    a.BonusTypeName = c.GetAsString(8);
    // Stays text from the numeric column to the screen and back to Save, so no digit is lost in a
    // floating point number.
    a.BonusQty = c.GetAsString(9);
    a.BonusPeriod = c.GetAsString(10);
    a.BonusPeriodName = c.GetAsString(11);
    a.BonusPeriodQty = c.GetAsInteger(12);
    a.BonusCurrency = c.GetAsString(13);
    a.DelayQty = c.GetAsInteger(14);
    a.DelayPeriod = c.GetAsString(15);
    a.DelayPeriodName = c.GetAsString(16);
    a.BonusServiceTypeId = c.GetAsInteger(17);
    a.BonusTableId = c.GetAsInteger(18);
    a.BonusSubtableId = c.GetAsInteger(19);
    a.OnPaymentMoreThanCharge = c.GetAsString(20);
    a.BonusCurrencyName = c.GetAsString(21);
    a.BonusServiceTypeName = c.GetAsString(22);
    a.PlanName = c.GetAsString(23);
    return a;
}

} // namespace

// Two ranges overlap when each starts no later than the other ends. For 10 to 20 March an action
// of 1 to 12 March is listed (12 >= 10 and 1 <= 20), while one of 21 to 30 March is not (21 > 20).
// An invalid bound switches its own half of the test off.
QList<TAdsRoutines::TAction> TAdsRoutines::Actions(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo)
{
    // An action is listed when it runs at some day of the period, not only when it starts in it.
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        kActionColumns
            + u"where (cast(:1 as date) is null or a.end_dt >= :1) and (cast(:2 as date) is null or a.begin_dt <= :2)"
              " order by a.begin_dt desc, a.ads_action_id desc"_qs,
        TbuDBQueryOptions(), QVariantList{DateOrNull(AFrom), DateOrNull(ATo)});
    QList<TAction> r;
    for (; !c->Eof(); c->Next())
        r << ReadAction(*c);
    return r;
}

TAdsRoutines::TAction TAdsRoutines::Action(TbuDBConnection *ADB, qint64 AId)
{
    TAction a;
    {
        // The inner block closes this cursor before the subscriber query runs on the same
        // connection.
        std::unique_ptr<TbuDBRecords> c =
            ADB->Select(kActionColumns + u"where a.ads_action_id = :1"_qs, TbuDBQueryOptions(), QVariantList{AId});
        // The untouched action goes back, with Id 0 and Params unset, and the other two queries
        // are not run.
        if (c->Eof())
            return a;
        a = ReadAction(*c);
    }
    // The group is joined from the left because a row may have none; it then reads as id 0 with an
    // empty name and sorts before the rows of the same service type that name a group.
    std::unique_ptr<TbuDBRecords> s = ADB->Select(
        u"select s.service_type_id, coalesce(s.client_group_id, 0), st.name, coalesce(g.name, '')"
        " from ads_action_subscribers s join service_types st on st.service_type_id = s.service_type_id"
        " left join client_groups g on g.client_group_id = s.client_group_id"
        " where s.ads_action_id = :1 order by st.name, g.name nulls first"_qs,
        TbuDBQueryOptions(), QVariantList{AId});
    for (; !s->Eof(); s->Next())
        a.Subscribers << TSubscriber{s->GetAsInteger(0), s->GetAsInteger(1), s->GetAsString(2), s->GetAsString(3)};
    // A parameter whose code has no entry in parameter_types is still listed, with the code as its
    // name and after those with a position. Within one code the value with an open start comes
    // first, then the others by begin date.
    std::unique_ptr<TbuDBRecords> p = ADB->Select(
        u"select p.param_code, coalesce(t.name, p.param_code), p.value, coalesce(to_char(p.begin_date, 'YYYY-MM-DD'), ''),"
        " coalesce(to_char(p.end_date, 'YYYY-MM-DD'), '')"
        " from ads_action_params p left join parameter_types t on t.param_code = p.param_code"
        " where p.ads_action_id = :1 order by t.position nulls last, p.param_code, p.begin_date nulls first"_qs,
        TbuDBQueryOptions(), QVariantList{AId});
    QList<TParam> params;
    for (; !p->Eof(); p->Next())
        params << TParam{p->GetAsString(0), p->GetAsString(1), p->GetAsString(2),
                         QDate::fromString(p->GetAsString(3), Qt::ISODate), QDate::fromString(p->GetAsString(4), Qt::ISODate)};
    // Set even when no row was read, so the result is an empty list and not nullopt. Saving this
    // action back therefore writes its parameter list instead of leaving the stored one alone.
    a.Params = params;
    return a;
}

// The database function decides which parameters fit the type; no order is added here, so the rows
// come as the function gives them.
QList<QPair<QString, QString>> TAdsRoutines::ParamTypes(TbuDBConnection *ADB, qint64 ATypeId)
{
    QList<QPair<QString, QString>> r;
    std::unique_ptr<TbuDBRecords> c =
        ADB->Select(u"select param_code, name from bvx_ads.action_param_types(:1)"_qs, TbuDBQueryOptions(), QVariantList{ATypeId});
    for (; !c->Eof(); c->Next())
        r << qMakePair(c->GetAsString(0), c->GetAsString(1));
    return r;
}

qint64 TAdsRoutines::Save(TbuDBConnection *ADB, const TAction &AAction)
{
    // The subscriber rows travel as two parallel arrays where one index is one row: rows (5, 0)
    // and (7, 12) give {5, 7} and {0, 12}. The 0 of a row without a group must stay in its place,
    // or the later groups would shift to other service types.
    QList<qint64> types, groups;
    for (const TSubscriber &s : AAction.Subscribers) {
        types << s.ServiceTypeId;
        groups << s.ClientGroupId;
    }
    // Both calls share one unit, so a refused parameter list also undoes the action saved just
    // before it. Capturing by reference is sound because Unit runs the lambda before it returns.
    return Unit(ADB, [&] {
        // The arguments follow the order of save_action's parameters. Unset ids go as null, but
        // the two period quantities are bound as numbers, so their 0 arrives as 0. The returned id
        // is needed below, since a new action has none until this call.
        const qint64 id = ADB
            ->Select(u"select bvx_ads.save_action(:1, :2, :3, cast(:4 as date), cast(:5 as date), :6, cast(:7 as numeric),"
                     " :8, :9, :10, :11, :12, :13, :14, :15, cast(:16 as bigint[]), cast(:17 as bigint[]))"_qs,
                     QVariantList{IdOrNull(AAction.Id), AAction.Name, IdOrNull(AAction.TypeId), DateOrNull(AAction.BeginDt), DateOrNull(AAction.EndDt),
                                  TextOrNull(AAction.BonusType), TextOrNull(AAction.BonusQty), TextOrNull(AAction.BonusPeriod),
                                  AAction.BonusPeriodQty, TextOrNull(AAction.BonusCurrency), AAction.DelayQty, TextOrNull(AAction.DelayPeriod),
                                  IdOrNull(AAction.BonusServiceTypeId), IdOrNull(AAction.BonusTableId),
                                  IdOrNull(AAction.BonusSubtableId), IdArray(types), IdArray(groups)})
            .toLongLong();
        // Nullopt skips the call and an empty list does not: it sends "[]".
        if (AAction.Params) {
            QJsonArray rows;
            // An open date is written as an empty string, not as a JSON null: a value valid from 1
            // January 2024 without an end has begin_date "2024-01-01" and end_date "". The value
            // itself is sent as a string even when it looks like a number.
            for (const TParam &p : *AAction.Params)
                rows.append(QJsonObject{{u"param_code"_qs, p.Code},
                                        {u"value"_qs, p.Value},
                                        {u"begin_date"_qs, p.BeginDate.isValid() ? p.BeginDate.toString(Qt::ISODate) : QString()},
                                        {u"end_date"_qs, p.EndDate.isValid() ? p.EndDate.toString(Qt::ISODate) : QString()}});
            // toJson gives UTF-8 bytes, so they are decoded as such before being bound as text and
            // cast to jsonb; this keeps non-Latin values intact.
            ADB->Select(u"select bvx_ads.save_action_params(:1, cast(:2 as jsonb))"_qs,
                        QVariantList{id, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
        }
        return id;
    });
}

// All ids go in one call within one unit, so an exception over one of them leaves every action in
// place. The result is the number the database function returns.
qint64 TAdsRoutines::Delete(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    return Unit(ADB, [&] {
        return ADB->Select(u"select bvx_ads.delete_actions(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(AIds)})
            .toLongLong();
    });
}

// The moment is cast to a timestamp without time zone. The grant is committed before the result
// comes back, and an exception leaves no bonus from this call.
qint64 TAdsRoutines::GrantBonuses(TbuDBConnection *ADB, qint64 AId, const QDateTime &AAt)
{
    return Unit(ADB, [&] {
        return ADB->Select(u"select bvx_ads.grant_bonuses(:1, cast(:2 as timestamp))"_qs, QVariantList{AId, AAt})
            .toLongLong();
    });
}

// Walks from the bonus through its service, service group and contract to the client with inner
// joins, so a bonus lacking one of these links is not listed. A contract without an ident shows
// its id. The eight columns fill TBonus in the order of its fields.
QList<TAdsRoutines::TBonus> TAdsRoutines::Bonuses(TbuDBConnection *ADB, qint64 AActionId)
{
    std::unique_ptr<TbuDBRecords> c = ADB->Select(
        u"select c.name, coalesce(cc.ident, cc.contract_id::text), sg.name, st.name, b.qty_units::text, b.rest_units::text,"
        " 'С ' || to_char(b.begin_dt, 'DD.MM.YYYY') || coalesce(' по ' || to_char(b.expire_dt, 'DD.MM.YYYY'), ''),"
        " to_char(b.create_dt, 'DD.MM.YYYY HH24:MI')"
        " from service_bonuses b join services s on s.service_id = b.service_id"
        " join service_types st on st.service_type_id = s.service_type_id"
        " join service_groups sg on sg.service_group_id = s.service_group_id"
        " join client_contracts cc on cc.contract_id = sg.contract_id join clients c on c.client_id = cc.client_id"
        " where b.ads_action_id = :1 order by c.name, b.service_bonus_id"_qs,
        TbuDBQueryOptions(), QVariantList{AActionId});
    // The period is ready text: a bonus from 1 to 15 March 2024 reads "С 01.03.2024 по
    // 15.03.2024". Without an expiry the joined text becomes null and coalesce drops that whole
    // part.
    QList<TBonus> r;
    for (; !c->Eof(); c->Next())
        r << TBonus{c->GetAsString(0), c->GetAsString(1), c->GetAsString(2), c->GetAsString(3),
                    c->GetAsString(4), c->GetAsString(5), c->GetAsString(6), c->GetAsString(7)};
    return r;
}

// The label joins name and code, so a type "Gift" with code "G" shows as "Gift      (G)"; the
// first element is the id as text.
QList<QPair<QString, QString>> TAdsRoutines::ActionTypes(TbuDBConnection *ADB)
{
    return Pairs(ADB, u"select ads_action_type_id::text, name || '      (' || code || ')' from ads_action_types order by name"_qs);
}

// The table of allowed pairs refers to the action type by code, so the id is first led to its code
// through ads_action_types. An unknown id gives an empty list.
QList<QPair<QString, QString>> TAdsRoutines::BonusTypes(TbuDBConnection *ADB, qint64 ATypeId)
{
    return Pairs(ADB,
                 u"select b.bonus_type::text, b.name from bonus_types b"
                 " join ads_action_types_bonus_types p on p.bonus_type = b.bonus_type"
                 " join ads_action_types t on t.code = p.action_code where t.ads_action_type_id = :1 order by b.name"_qs,
                 QVariantList{ATypeId});
}

// Ordered by the stored position, not by name as the other reference lists here are.
QList<QPair<QString, QString>> TAdsRoutines::PeriodUnits(TbuDBConnection *ADB)
{
    return Pairs(ADB, u"select code, name from ads_period_units order by position"_qs);
}

// A service type with no accounting type is in neither this list nor that of BonusServiceTypes, as
// a null matches no comparison.
QList<QPair<QString, QString>> TAdsRoutines::SubscriberServiceTypes(TbuDBConnection *ADB)
{
    return Pairs(ADB, u"select service_type_id::text, name from service_types where accounting_type in ('O', 'P') order by name"_qs);
}

QList<QPair<QString, QString>> TAdsRoutines::BonusServiceTypes(TbuDBConnection *ADB)
{
    return Pairs(ADB, u"select service_type_id::text, name from service_types where accounting_type = 'O' order by name"_qs);
}

QList<QPair<QString, QString>> TAdsRoutines::ClientGroups(TbuDBConnection *ADB)
{
    return Pairs(ADB, u"select client_group_id::text, name from client_groups order by name"_qs);
}

QPair<QString, QString> TAdsRoutines::ServiceTypeKind(TbuDBConnection *ADB, qint64 AServiceTypeId)
{
    const auto r = Pairs(ADB,
                         u"select coalesce(service_class, ''), coalesce(accounting_type, '') from service_types"
                         " where service_type_id = :1"_qs,
                         {AServiceTypeId});
    // value(0) gives a pair of empty strings when the list has no row, where indexing would need a
    // check first.
    return r.value(0);
}

QString TAdsRoutines::PlanGroupName(TbuDBConnection *ADB, qint64 AGroupId)
{
    // No plan group is set, so the database is not asked.
    if (AGroupId <= 0)
        return QString();
    // The empty second column is there only because Pairs reads two.
    const auto r = Pairs(ADB, u"select name, '' from charge_plan_groups where charge_plan_group_id = :1"_qs, {AGroupId});
    return r.value(0).first;
}
