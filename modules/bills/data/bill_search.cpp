#include "bills/data/bill_search.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

namespace {

QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// A read leaves no transaction of its own: one the caller had stays with its work; one the reads
// opened is rolled back, also when they fail.
template <typename F> auto ReadOnly(TbuDBConnection *ADB, F &&AWork) -> decltype(AWork())
{
    const bool had = ADB->InTransaction();
    try {
        auto result = AWork();
        if (!had && ADB->InTransaction())
            ADB->Rollback();
        return result;
    } catch (...) {
        if (!had && ADB->Connected() && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// The conditions of a query with their binds, numbered as they are added.
class TWhere
{
public:
    QString Bind(const QVariant &AValue)
    {
        FBinds << AValue;
        return QLatin1Char(':') + QString::number(FBinds.size());
    }
    QString Ids(const QList<qint64> &AIds) { return QStringLiteral("cast(%1 as bigint[])").arg(Bind(IdArray(AIds))); }
    QString Time(const QDate &ADate) { return QStringLiteral("cast(%1 as timestamp)").arg(Bind(QDateTime(ADate, QTime(0, 0)))); }
    void Add(const QString &ACondition) { FConditions << ACondition; }
    // Whole days: the column from the first day on and before the day after the last.
    QString Range(const QString &AColumn, const QDate &AFrom, const QDate &ATo)
    {
        QStringList parts;
        if (AFrom.isValid())
            parts << AColumn + QStringLiteral(" >= ") + Time(AFrom);
        if (ATo.isValid())
            parts << AColumn + QStringLiteral(" < ") + Time(ATo.addDays(1));
        return parts.join(QStringLiteral(" and "));
    }
    QString Joined() const { return FConditions.join(QStringLiteral("\n   and ")); }
    const QVariantList &Binds() const { return FBinds; }

private:
    QStringList FConditions;
    QVariantList FBinds;
};

const char kLoadColumns[] =
    "select b.bill_id, coalesce(b.bill_number, ''), b.doc_type_id, dt.name, coalesce(dt.code, ''), dt.color, "
    "dt.hide_bill_list, dt.can_returned, to_char(b.bill_date, 'YYYY-MM-DD'), to_char(b.begin_date, 'YYYY-MM-DD'), "
    "to_char(b.end_date, 'YYYY-MM-DD'), cc.client_id, c.name, b.contract_id, cc.ident, b.account_id, "
    "coalesce(a.name, ''), b.bill_group_id, coalesce(bg.name, ''), coalesce(b.oper_code, ''), "
    "coalesce(b.currency, ''), coalesce(b.remark, ''), b.total_sum::text, b.nds_sum::text, (b.payed_sum + 0.00)::text, "
    "b.is_manual, b.storno_bill_id, st.ids, st.codes, "
    "to_char(st.sent, 'YYYY-MM-DD HH24:MI:SS'), to_char(st.received, 'YYYY-MM-DD HH24:MI:SS'), "
    "(exists (select 1 from doc_entries e where e.bill_id = b.bill_id and e.is_incorrect = 1))::int, "
    "(exists (select 1 from doc_entries e where e.bill_id = b.bill_id and e.amount < 0))::int\n"
    "  from bills b\n"
    "  join doc_types dt on dt.doc_type_id = b.doc_type_id\n"
    "  join client_contracts cc on cc.contract_id = b.contract_id\n"
    "  join clients c on c.client_id = cc.client_id\n"
    "  left join accounts a on a.account_id = b.account_id\n"
    "  left join bill_groups bg on bg.bill_group_id = b.bill_group_id\n"
    // The stored states in the order set, then the payment state the bound sum gives.
    "  left join lateral (\n"
    "    select string_agg(x.id::text, ',' order by x.ord, x.dt, x.id) ids,\n"
    "           string_agg(x.code, ',' order by x.ord, x.dt, x.id) codes,\n"
    "           max(x.dt) filter (where upper(x.code) = 'SENT') sent,\n"
    "           max(x.dt) filter (where upper(x.code) = 'RECEIVED') received\n"
    "      from (select s.bill_state_type_id id, t.code, s.create_dt dt, 0 ord\n"
    "              from bill_states s join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id\n"
    "             where s.bill_id = b.bill_id\n"
    "            union all\n"
    "            select t.bill_state_type_id, t.code, null, 1 from bill_state_types t\n"
    "             where t.bill_state_type_id = bvx_bill_payed_type(b.total_sum, b.payed_sum)) x) st on true\n";

QList<TBillSearch::TBill> ReadBills(TbuDBConnection *ADB, const QString &AWhere, const QVariantList &ABinds)
{
    QList<TBillSearch::TBill> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QString::fromLatin1(kLoadColumns) + AWhere + QStringLiteral("\n order by b.bill_date, b.bill_id"),
                    TbuDBQueryOptions(), ABinds);
    const auto date = [&](int c) { return r->IsNull(c) ? QDate() : QDate::fromString(r->GetAsString(c), Qt::ISODate); };
    const auto stamp = [&](int c) {
        return r->IsNull(c) ? QDateTime() : QDateTime::fromString(r->GetAsString(c), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const auto id = [&](int c) { return r->IsNull(c) ? qint64(0) : r->GetAsInteger(c); };
    for (; !r->Eof(); r->Next()) {
        TBillSearch::TBill b;
        b.Id = r->GetAsInteger(0);
        b.Number = r->GetAsWString(1);
        b.DocTypeId = r->GetAsInteger(2);
        b.DocType = r->GetAsWString(3);
        b.DocTypeCode = r->GetAsWString(4);
        b.DocTypeColor = r->IsNull(5) ? -1 : r->GetAsInteger(5);
        b.HideInList = r->GetAsInteger(6) != 0;
        b.CanBeReturned = r->GetAsInteger(7) != 0;
        b.BillDate = date(8);
        b.BeginDate = date(9);
        b.EndDate = date(10);
        b.ClientId = id(11);
        b.Client = r->GetAsWString(12);
        b.ContractId = id(13);
        b.Contract = r->GetAsWString(14);
        b.AccountId = id(15);
        b.Account = r->GetAsWString(16);
        b.BillGroupId = id(17);
        b.BillGroup = r->GetAsWString(18);
        b.OperCode = r->GetAsWString(19);
        b.Currency = r->GetAsWString(20);
        b.Remark = r->GetAsWString(21);
        b.Total = r->GetAsString(22);
        b.Nds = r->GetAsString(23);
        b.Payed = r->GetAsString(24);
        b.IsManual = r->GetAsInteger(25) != 0;
        b.StornoBillId = id(26);
        const QStringList ids = r->IsNull(27) ? QStringList() : r->GetAsString(27).split(QLatin1Char(','));
        const QStringList codes = r->IsNull(28) ? QStringList() : r->GetAsWString(28).split(QLatin1Char(','));
        for (int i = 0; i < ids.size() && i < codes.size(); ++i) {
            const qint64 stateId = ids[i].toLongLong();
            if (b.StateIds.contains(stateId))
                continue;
            b.StateIds << stateId;
            b.StateCodes << codes[i];
        }
        b.SentDt = stamp(29);
        b.ReceivedDt = stamp(30);
        b.IsIncorrect = r->GetAsInteger(31) != 0;
        b.IsNegative = r->GetAsInteger(32) != 0;
        b.States = TBillSearch::StateLetters(b);
        out << b;
    }
    return out;
}

QList<TBillSearch::TChoice> Choices(TbuDBConnection *ADB, const QString &ASql, const QVariantList &ABinds = {})
{
    return ReadOnly(ADB, [&] {
        QList<TBillSearch::TChoice> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), ABinds);
        for (; !r->Eof(); r->Next())
            out << TBillSearch::TChoice{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsWString(2)};
        return out;
    });
}

} // namespace

QString TBillSearch::NumberPattern(const QString &AText)
{
    QString out;
    bool star = false;
    for (const QChar ch : AText.trimmed().toUpper()) {
        if (ch == u'*') {
            if (!star)
                out += u'%';
            star = true;
            continue;
        }
        star = false;
        if (ch == u'%' || ch == u'_' || ch == u'\\')
            out += QStringLiteral("\\") + ch;
        else if (ch == u'?')
            out += u'_';
        else
            out += ch;
    }
    return out;
}

TBillSearch::TQuery TBillSearch::BuildQuery(const TParams &P)
{
    if (P.From.isValid() && P.To.isValid() && P.From > P.To)
        throw EbvxException(QStringLiteral("Неверный диапазон дат"));
    const bool period = P.From.isValid() || P.To.isValid();
    if (period && (P.DateMode < dmPeriod || P.DateMode > dmPayDate))
        throw EbvxException(QStringLiteral("Выберите режим дат"));

    TWhere w;
    w.Add(QStringLiteral("b.doc_type_id not in (select dt.doc_type_id from doc_types dt where dt.code = 'B_BALANCE')"));
    if (period) {
        switch (P.DateMode) {
        case dmPeriod:
            // A document whose billing period meets the searched one, also one enclosing it.
        {
            const QString from = P.From.isValid() ? w.Time(P.From) : QStringLiteral("null");
            const QString to = P.To.isValid() ? w.Time(P.To.addDays(1)) : QStringLiteral("null");
            w.Add(QStringLiteral("tsrange(b.begin_date, b.end_date, '[]') && tsrange(%1, %2, '[)')").arg(from, to));
            break;
        }
        case dmBillDate:
            w.Add(w.Range(QStringLiteral("b.bill_date"), P.From, P.To));
            break;
        case dmStateDate:
            // With no state checked the period bounds the date of any state.
            if (P.CheckedStates.isEmpty())
                w.Add(QStringLiteral("exists (select 1 from bill_states bs where bs.bill_id = b.bill_id and %1)")
                          .arg(w.Range(QStringLiteral("bs.create_dt"), P.From, P.To)));
            break;
        case dmPayDate:
            w.Add(QStringLiteral("b.bill_id in (select j.bill_id from joper j where j.bill_id is not null "
                                 "and j.oper_type = 'I' and %1)")
                      .arg(w.Range(QStringLiteral("j.oper_dt"), P.From, P.To)));
            break;
        }
    }
    if (P.BillGroupId > 0)
        w.Add(QStringLiteral("b.bill_group_id = %1").arg(w.Bind(P.BillGroupId)));
    if (!P.DocTypes.isEmpty())
        w.Add(QStringLiteral("b.doc_type_id = any (%1)").arg(w.Ids(P.DocTypes)));
    if (!P.Clients.isEmpty())
        w.Add(QStringLiteral("cc.client_id = any (%1)").arg(w.Ids(P.Clients)));
    if (!P.KnownBuildings.isEmpty())
        w.Add(QStringLiteral("bvx_get.bill_kb_is_in_list(b.bill_id, %1) = 1").arg(w.Ids(P.KnownBuildings)));
    if (!P.ClassifiersIn.isEmpty() || !P.ClassifiersOut.isEmpty()) {
        const QString in = w.Ids(P.ClassifiersIn);
        const QString out = w.Ids(P.ClassifiersOut);
        w.Add(QStringLiteral("b.contract_id in (select bvx_bill_classified_contracts(%1, %2))").arg(in, out));
    }
    if (P.Operator == ocNone)
        w.Add(QStringLiteral("b.oper_code is null"));
    else if (P.Operator == ocCode && !P.OperCode.isEmpty())
        w.Add(QStringLiteral("b.oper_code = %1").arg(w.Bind(P.OperCode)));
    const QString number = P.BillNumber.trimmed().left(64);
    if (!number.isEmpty())
        w.Add(QStringLiteral("upper(b.bill_number) like %1 escape '\\'").arg(w.Bind(NumberPattern(number))));
    if (P.ClientGroupId > 0)
        w.Add(QStringLiteral("is_client_in_group(cc.client_id, %1) = 1").arg(w.Bind(P.ClientGroupId)));
    if (P.CompanyInfoId > 0)
        w.Add(QStringLiteral("cc.company_info_id = %1").arg(w.Bind(P.CompanyInfoId)));

    if (!P.CheckedStates.isEmpty()) {
        const QString ids = w.Ids(P.CheckedStates);
        QString stored = QStringLiteral("bs.bill_id = b.bill_id and bs.bill_state_type_id = any (%1)").arg(ids);
        if (period && P.DateMode == dmStateDate)
            stored += QStringLiteral(" and ") + w.Range(QStringLiteral("bs.create_dt"), P.From, P.To);
        w.Add(QStringLiteral("(exists (select 1 from bill_states bs where %1)\n        or bvx_bill_payed_type(b.total_sum, "
                             "b.payed_sum) = any (%2))")
                  .arg(stored, ids));
    }
    if (!P.UncheckedStates.isEmpty()) {
        const QString ids = w.Ids(P.UncheckedStates);
        w.Add(QStringLiteral("not exists (select 1 from bill_states bs where bs.bill_id = b.bill_id and "
                             "bs.bill_state_type_id = any (%1))\n   and coalesce(bvx_bill_payed_type(b.total_sum, "
                             "b.payed_sum), 0) <> all (%1)")
                  .arg(ids));
    }
    const auto entries = [&](TTriState AState, const char *ACondition) {
        if (AState == tsAny)
            return;
        w.Add(QStringLiteral("%1exists (select 1 from doc_entries be where be.bill_id = b.bill_id and %2)")
                  .arg(AState == tsWithout ? QStringLiteral("not ") : QString(), QString::fromLatin1(ACondition)));
    };
    entries(P.NegEntries, "be.amount < 0");
    entries(P.ManualEntries, "be.is_manual = 1");

    return TQuery{QStringLiteral("select b.bill_id\n  from bills b\n  join client_contracts cc on cc.contract_id = "
                                 "b.contract_id\n where ")
                      + w.Joined(),
                  w.Binds()};
}

QString TBillSearch::StateLetters(const TBill &B)
{
    static const QHash<QString, QChar> letters{
        {QStringLiteral("RETURNED"), u't'}, {QStringLiteral("PRINTED"), u'P'},   {QStringLiteral("REGISTERED"), u'R'},
        {QStringLiteral("SENT"), u'S'},     {QStringLiteral("EXPORTED"), u'E'},  {QStringLiteral("DELETED"), u'D'},
        {QStringLiteral("PROCESSED"), u'O'}, {QStringLiteral("PAYED"), u'Y'},    {QStringLiteral("SOMEPAYED"), u'y'},
        {QStringLiteral("RECEIVED"), u'r'}};
    QString out;
    const auto add = [&](QChar c) {
        if (!out.contains(c))
            out += c;
    };
    if (B.IsManual)
        add(u'M');
    if (B.IsIncorrect)
        add(u'I');
    if (B.IsNegative)
        add(u'-');
    bool storned = false;
    for (const QString &code : B.StateCodes) {
        const QString c = code.toUpper();
        if (c == QLatin1String("STORNED"))
            storned = true;
        const auto it = letters.constFind(c);
        if (it != letters.constEnd())
            add(*it);
    }
    if (storned)
        add(u's');
    return out;
}

QList<TBillSearch::TBill> TBillSearch::Find(TbuDBConnection *ADB, const TParams &AParams)
{
    const TQuery q = BuildQuery(AParams);
    return ReadOnly(ADB, [&] { return ReadBills(ADB, QStringLiteral(" where b.bill_id in (") + q.Sql + u')', q.Binds); });
}

QList<TBillSearch::TBill> TBillSearch::Load(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return {};
    return ReadOnly(ADB, [&] {
        return ReadBills(ADB, QStringLiteral(" where b.bill_id = any (cast(:1 as bigint[]))"), QVariantList{IdArray(AIds)});
    });
}

void TBillSearch::Merge(QList<TBill> &AList, const QList<TBill> &AAdd)
{
    QHash<qint64, int> at;
    for (int i = 0; i < AList.size(); ++i)
        at.insert(AList[i].Id, i);
    for (const TBill &b : AAdd) {
        const auto it = at.constFind(b.Id);
        if (it != at.constEnd()) {
            AList[*it] = b;
        } else {
            at.insert(b.Id, int(AList.size()));
            AList << b;
        }
    }
}

QList<TBillSearch::TEntry> TBillSearch::Entries(TbuDBConnection *ADB, const QList<qint64> &ABillIds)
{
    if (ABillIds.isEmpty())
        return {};
    return ReadOnly(ADB, [&] {
        QList<TEntry> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select e.doc_entry_id, e.bill_id, coalesce(e.name, ''), coalesce(b.currency, ''), "
                           "coalesce(e.value_name, ''), coalesce(e.value_sum, 0)::text, (e.amount - e.nds_sum)::text, "
                           "e.nds_sum::text, e.amount::text, coalesce(e.sort_order, 0), e.is_manual, e.is_incorrect "
                           "from doc_entries e join bills b on b.bill_id = e.bill_id "
                           "where e.bill_id = any (cast(:1 as bigint[])) "
                           "order by e.bill_id, e.sort_order, e.name, e.doc_entry_id"),
            TbuDBQueryOptions(), QVariantList{IdArray(ABillIds)});
        for (; !r->Eof(); r->Next()) {
            TEntry e;
            e.Id = r->GetAsInteger(0);
            e.BillId = r->GetAsInteger(1);
            e.Name = r->GetAsWString(2);
            e.Currency = r->GetAsWString(3);
            e.ValueName = r->GetAsWString(4);
            e.ValueSum = r->GetAsString(5);
            e.Sum = r->GetAsString(6);
            e.Nds = r->GetAsString(7);
            e.Total = r->GetAsString(8);
            e.SortOrder = r->GetAsInteger(9);
            e.IsManual = r->GetAsInteger(10) != 0;
            e.IsIncorrect = r->GetAsInteger(11) != 0;
            out << e;
        }
        return out;
    });
}

QList<TBillSearch::TRelated> TBillSearch::Related(TbuDBConnection *ADB, qint64 ABillId)
{
    if (ABillId <= 0)
        return {};
    return ReadOnly(ADB, [&] {
        QHash<qint64, QPair<int, int>> links;
        QList<qint64> ids;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select bill_id, direction, depth from bvx_bill_links(:1) order by direction, depth, bill_id"),
            TbuDBQueryOptions(), QVariantList{ABillId});
        for (; !r->Eof(); r->Next()) {
            ids << r->GetAsInteger(0);
            links.insert(ids.last(), {int(r->GetAsInteger(1)), int(r->GetAsInteger(2))});
        }
        QList<TRelated> out;
        if (ids.isEmpty())
            return out;
        QHash<qint64, TBill> bills;
        for (const TBill &b : ReadBills(ADB, QStringLiteral(" where b.bill_id = any (cast(:1 as bigint[]))"),
                                        QVariantList{IdArray(ids)}))
            bills.insert(b.Id, b);
        for (qint64 id : ids)
            if (bills.contains(id))
                out << TRelated{bills.value(id), links.value(id).first, links.value(id).second};
        return out;
    });
}

QList<TBillSearch::TStateType> TBillSearch::StateTypes(TbuDBConnection *ADB)
{
    QList<TStateType> out;
    for (const TChoice &c : Choices(ADB, QStringLiteral("select bill_state_type_id, code, name from bill_state_types "
                                                        "order by bill_state_type_id")))
        out << TStateType{c.Id, c.Code, c.Name};
    return out;
}

QList<TBillSearch::TChoice> TBillSearch::DocTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select doc_type_id, coalesce(code, ''), name from doc_types "
                                       "where coalesce(code, '') <> 'B_BALANCE' order by name, doc_type_id"));
}

QList<TBillSearch::TChoice> TBillSearch::BillGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select bill_group_id, '', name from bill_groups order by name, bill_group_id"));
}

QList<TBillSearch::TChoice> TBillSearch::Operators(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select 0, oper_code, name from operators order by name, oper_code"));
}

QList<TBillSearch::TChoice> TBillSearch::ClientGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select client_group_id, '', name from client_groups order by name, client_group_id"));
}

QList<TBillSearch::TChoice> TBillSearch::CompanyBranches(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select ci.company_info_id, ci.code, coalesce(c.name || ' / ', '') || ci.code "
                                       "from company_info ci left join companies c on c.company_id = ci.company_id "
                                       "order by 3, 1"));
}

QList<TBillSearch::TChoice> TBillSearch::KnownBuildings(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select known_building_id, '', name from known_buildings order by name, known_building_id"));
}

QList<TBillSearch::TChoice> TBillSearch::Classifiers(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select classifier_id, coalesce(code, ''), name from classifiers "
                                       "order by name, classifier_id"));
}

QList<TBillSearch::TChoice> TBillSearch::Clients(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return {};
    return Choices(ADB,
                   QStringLiteral("select client_id, coalesce(code, ''), name from clients "
                                  "where client_id = any (cast(:1 as bigint[])) order by name, client_id"),
                   QVariantList{IdArray(AIds)});
}

bool TBillSearch::CanUseKnownBuildings(TbuDBConnection *ADB)
{
    return ReadOnly(ADB, [&] {
        return ADB->Select(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                                          "where n.nspname = 'bvx_get' and p.proname = 'bill_kb_is_in_list'"),
                           QVariantList{})
                   .toLongLong()
               > 0;
    });
}
