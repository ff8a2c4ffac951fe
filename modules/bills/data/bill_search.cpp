/*
 * Turns search parameters into SQL with numbered binds, and loads the documents found with their
 * lookups, states and optional extra columns. Find gets the ids from the query of BuildQuery and
 * passes them to ReadBills; Load and Related use the same loader with ids they already have. The
 * loader joins lookups in memory through hashes and derives the payment state and state letters
 * last, from the data gathered before. The choice lists for dialogs go through one helper
 * expecting id, code and name in that order. Database reads run inside ReadOnly, so a transaction
 * the caller had is left open.
 */
#include "bills/data/bill_search.h"

#include "base/db_connection.h"
#include "base/bind_variables.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

namespace {

// Writes the ids as a PostgreSQL array literal: 5 and 7 give {5,7}. A list of any length thus
// takes a single bind. No ids give {}, a valid array that "= any" matches with nothing.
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
    // Must be read before the work runs, since the work itself may open a transaction and the two
    // cases could not be told apart afterwards.
    const bool had = ADB->InTransaction();
    try {
        // The result is complete before the rollback, so the work has to return plain data and not
        // a record set still being read.
        auto result = AWork();
        if (!had && ADB->InTransaction())
            ADB->Rollback();
        return result;
    } catch (...) {
        // Connected is asked first because after a lost connection there is nothing to roll back;
        // the error that caused the failure then goes on to the caller.
        if (!had && ADB->Connected() && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// The conditions of a query with their binds, numbered as they are added.
class TWhere
{
public:
    // The placeholder is the position of the value just added, counted from 1: the first call
    // returns ":1". A returned placeholder may stand in the text several times for one value, as
    // the state conditions of BuildQuery do.
    QString Bind(const QVariant &AValue)
    {
        FBinds << AValue;
        return QLatin1Char(':') + QString::number(FBinds.size());
    }
    // One placeholder for the whole list, such as cast(:3 as bigint[]).
    QString Ids(const QList<qint64> &AIds) { return QStringLiteral("cast(%1 as bigint[])").arg(Bind(IdArray(AIds))); }
    QString Time(const QDate &ADate) { return QStringLiteral("cast(%1 as timestamp)").arg(Bind(QDateTime(ADate, QTime(0, 0)))); }
    void Add(const QString &ACondition) { FConditions << ACondition; }
    // Whole days: the column from the first day on and before the day after the last.
    QString Range(const QString &AColumn, const QDate &AFrom, const QDate &ATo)
    {
        // From 1 to 31 March becomes ">= 1 March 00:00" and "< 1 April 00:00", so a time late on
        // the 31st is still inside. An invalid date drops its side. With both invalid the text is
        // empty and would break the condition around it, so BuildQuery calls this only when it has
        // a period.
        QStringList parts;
        if (AFrom.isValid())
            parts << AColumn + QStringLiteral(" >= ") + Time(AFrom);
        if (ATo.isValid())
            parts << AColumn + QStringLiteral(" < ") + Time(ATo.addDays(1));
        return parts.join(QStringLiteral(" and "));
    }
    // Empty when nothing was added. BuildQuery adds one condition unconditionally, so its "where"
    // is never left bare.
    QString Joined() const { return FConditions.join(QStringLiteral("\n   and ")); }
    const QVariantList &Binds() const { return FBinds; }

private:
    QStringList FConditions;
    QVariantList FBinds;
};

// ReadBills takes these columns by position, so a column added or moved here must be matched
// there. Dates come as days since 2000-01-01, which are cheap to turn into QDate, and sums as
// text, which keeps their decimals exact. Adding 0.00 gives a numeric paid sum at least two
// decimals: 5 reads "5.00".
const char kLoadColumns[] =
    "select b.bill_id, coalesce(b.bill_number, ''), b.doc_type_id, b.bill_date::date - date '2000-01-01', "
    "b.begin_date::date - date '2000-01-01', b.end_date::date - date '2000-01-01', b.contract_id, b.account_id, "
    "b.bill_group_id, coalesce(b.oper_code, ''), coalesce(b.currency, ''), coalesce(b.remark, ''), b.total_sum::text, "
    "b.nds_sum::text, (b.payed_sum + 0.00)::text, b.is_manual, b.storno_bill_id, "
    "(exists (select 1 from doc_entries e where e.bill_id = b.bill_id and e.is_incorrect = 1))::int, "
    "(exists (select 1 from doc_entries e where e.bill_id = b.bill_id and e.amount < 0))::int, "
    // The payment state the bound sum gives.
    "pt.bill_state_type_id, "
    "b.pay_due_dt - cast('2000-01-01' as pg_catalog.date), b.disconnect_dt - cast('2000-01-01' as pg_catalog.date), "
    "coalesce(b.bill_base, '')\n"
    "  from bills b\n"
    "  left join bill_state_types pt on pt.code = bvx_bill_payed_code(b.total_sum, b.payed_sum)\n"
    " where b.bill_id = any (cast(:1 as bigint[]))\n"
    " order by b.bill_date, b.bill_id";

// The lookups the documents name, each row once: kind, id, two texts, two numbers. The
// contracts and accounts are those of the documents read, not found again through their ids:
// thousands of ids costs the planner more than the lookups themselves.
const char kLoadLookups[] =
    "select 'C', cc.contract_id, cc.ident, c.name, cc.client_id, 0 from client_contracts cc\n"
    "  join clients c on c.client_id = cc.client_id\n"
    " where cc.contract_id = any (cast(:1 as bigint[]))\n"
    "union all\n"
    "select 'A', a.account_id, coalesce(a.name, ''), '', 0, 0 from accounts a\n"
    " where a.account_id = any (cast(:2 as bigint[]))\n"
    "union all\n"
    "select 'D', dt.doc_type_id, dt.name, coalesce(dt.code, ''), coalesce(dt.color, -1),\n"
    "       dt.hide_bill_list * 2 + dt.can_returned from doc_types dt\n"
    "union all\n"
    "select 'G', g.bill_group_id, g.name, '', 0, 0 from bill_groups g\n"
    "union all\n"
    "select 'S', t.bill_state_type_id, t.code, '', 0, 0 from bill_state_types t";

// The stored states of the documents, in the order they were set, each document's through the
// key's index: with thousands of ids the planner would rather read every state row.
const char kLoadStates[] =
    "select s.bill_id, s.bill_state_type_id, to_char(s.create_dt, 'YYYY-MM-DD HH24:MI:SS')\n"
    "  from unnest(cast(:1 as bigint[])) u(id)\n"
    "  cross join lateral (select * from bill_states x where x.bill_id = u.id offset 0) s\n"
    " order by s.bill_id, s.create_dt, s.bill_state_type_id";

// The documents of the ids, then the lookups they name and their states, each in one pass.
QList<TBillSearch::TBill> ReadBills(TbuDBConnection *ADB, const QString &AIdArray,
                                    const QList<TBillSearch::TExtraColumn> &AExtra)
{
    // The order of this list is that of the query, by bill date and then id. The hash maps an id
    // to its position here, and the later passes use it to find the document a row belongs to.
    QList<TBillSearch::TBill> out;
    QHash<qint64, int> at;
    QList<qint64> payState;
    // Must stay the same day as the one subtracted in kLoadColumns, or all dates shift.
    const QDate epoch(2000, 1, 1);
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QString::fromLatin1(kLoadColumns), TbuDBQueryOptions(), QVariantList{AIdArray});
    // Null gives an invalid date. The number 366 gives 2001-01-01, as 2000 was a leap year.
    const auto date = [&](int c) { return r->IsNull(c) ? QDate() : epoch.addDays(r->GetAsInteger(c)); };
    // A missing reference becomes 0, which the code below takes as none.
    const auto id = [&](int c) { return r->IsNull(c) ? qint64(0) : r->GetAsInteger(c); };
    for (; !r->Eof(); r->Next()) {
        TBillSearch::TBill b;
        b.Id = r->GetAsInteger(0);
        b.Number = r->GetAsWString(1);
        b.DocTypeId = r->GetAsInteger(2);
        b.BillDate = date(3);
        b.BeginDate = date(4);
        b.EndDate = date(5);
        b.ContractId = id(6);
        b.AccountId = id(7);
        b.BillGroupId = id(8);
        b.OperCode = r->GetAsWString(9);
        b.Currency = r->GetAsWString(10);
        b.Remark = r->GetAsWString(11);
        b.Total = r->GetAsString(12);
        b.Nds = r->GetAsString(13);
        b.Payed = r->GetAsString(14);
        b.IsManual = r->GetAsInteger(15) != 0;
        b.StornoBillId = id(16);
        b.IsIncorrect = r->GetAsInteger(17) != 0;
        b.IsNegative = r->GetAsInteger(18) != 0;
        // Grows in step with the documents, so the same index serves both lists. A row skipped
        // between this line and the append would pair payment states with the wrong documents.
        payState << id(19);
        b.PayDueDate = date(20);
        b.DisconnectDate = date(21);
        b.Base = r->GetAsWString(22);
        // The size before the append is the position the document is about to take.
        at.insert(b.Id, int(out.size()));
        out << std::move(b);
    }
    // With no documents the lookups and states need not be asked for.
    if (out.isEmpty())
        return out;

    // One shape holds all kinds of lookup rows, and the kind decides what the numbers are: for a
    // contract the first is the client id; for a document type they are the colour and the packed
    // flags.
    struct TLookup
    {
        QString Text1, Text2;
        qint64 N1 = 0, N2 = 0;
    };
    QHash<qint64, TLookup> contracts, accounts, docTypes, groups;
    QHash<qint64, QString> stateCodes;
    // Sets, so that many documents of one contract ask for it once.
    QSet<qint64> contractIds, accountIds;
    for (const TBillSearch::TBill &b : out) {
        if (b.ContractId)
            contractIds.insert(b.ContractId);
        if (b.AccountId)
            accountIds.insert(b.AccountId);
    }
    // Only contracts and accounts are limited by ids. Document types, groups and state types are
    // read whole on each load.
    std::unique_ptr<TbuDBRecords> l =
        ADB->Select(QString::fromLatin1(kLoadLookups), TbuDBQueryOptions(),
                    QVariantList{IdArray(contractIds.values()), IdArray(accountIds.values())});
    for (; !l->Eof(); l->Next()) {
        const QString kind = l->GetAsString(0);
        const TLookup v{l->GetAsWString(2), l->GetAsWString(3), l->GetAsInteger(4), l->GetAsInteger(5)};
        const qint64 key = l->GetAsInteger(1);
        // Rows of the five kinds arrive mixed, and the letter in the first column sorts them out.
        // State types fall to the last branch, so a new kind in kLoadLookups needs a branch before
        // it.
        if (kind == QLatin1String("C"))
            contracts.insert(key, v);
        else if (kind == QLatin1String("A"))
            accounts.insert(key, v);
        else if (kind == QLatin1String("D"))
            docTypes.insert(key, v);
        else if (kind == QLatin1String("G"))
            groups.insert(key, v);
        else
            stateCodes.insert(key, v.Text1);
    }

    std::unique_ptr<TbuDBRecords> s =
        ADB->Select(QString::fromLatin1(kLoadStates), TbuDBQueryOptions(), QVariantList{AIdArray});
    for (; !s->Eof(); s->Next()) {
        const auto it = at.constFind(s->GetAsInteger(0));
        if (it == at.constEnd())
            continue;
        TBillSearch::TBill &b = out[*it];
        const qint64 stateId = s->GetAsInteger(1);
        if (b.StateIds.contains(stateId))
            continue;
        b.StateIds << stateId;
        b.StateCodes << stateCodes.value(stateId);
        const QString code = b.StateCodes.last().toUpper();
        // The last of several gives the date.
        if (code == QLatin1String("SENT"))
            b.SentDt = s->GetAsString(2);
        else if (code == QLatin1String("RECEIVED"))
            b.ReceivedDt = s->GetAsString(2);
    }
    for (int i = 0; i < out.size(); ++i) {
        TBillSearch::TBill &b = out[i];
        // A contract not found yields an empty entry, so its texts stay empty and the client id 0.
        // The reference stays valid because this hash is not changed again before its last use.
        const TLookup &c = contracts[b.ContractId];
        b.Contract = c.Text1;
        b.Client = c.Text2;
        b.ClientId = c.N1;
        if (b.AccountId)
            b.Account = accounts.value(b.AccountId).Text1;
        if (b.BillGroupId)
            b.BillGroup = groups.value(b.BillGroupId).Text1;
        const TLookup &d = docTypes[b.DocTypeId];
        b.DocType = d.Text1;
        b.DocTypeCode = d.Text2;
        b.DocTypeColor = d.N1;
        // Undoes the packing of kLoadLookups, where the hide flag counts 2 and the return flag 1:
        // 3 means both, 2 hidden only, 1 returnable only.
        b.HideInList = (d.N2 & 2) != 0;
        b.CanBeReturned = (d.N2 & 1) != 0;
        // The state computed from the sums is added after the stored ones, unless it is stored
        // already. Filters and letters thus treat it like any other state; 0 means the sums gave
        // none.
        if (payState[i] > 0 && !b.StateIds.contains(payState[i])) {
            b.StateIds << payState[i];
            b.StateCodes << stateCodes.value(payState[i]);
        }
        // Has to come after the payment state was added and the flags were set, since the letters
        // are made from both.
        b.States = TBillSearch::StateLetters(b);
    }
    if (AExtra.isEmpty())
        return out;
    // The extra columns in one more pass, their values computed by the database.
    TbuBindVariables binds;
    // The bind name "ids" is taken here, so an extra column must not use it for a value of its
    // own.
    binds.Add(QStringLiteral("ids"), AIdArray);
    QString items;
    for (const TBillSearch::TExtraColumn &c : AExtra) {
        // The expression enters the SQL as written and can use only the aliases b and cc of the
        // query below. Values belong in its binds.
        items += QStringLiteral(", ") + c.Expression;
        for (const auto &v : c.Binds)
            binds.Add(v.first, v.second);
    }
    // The join leaves out a document whose contract row is not there. Its Extra then stays empty,
    // so check the size before taking a value by position.
    std::unique_ptr<TbuDBRecords> x =
        ADB->Select(QStringLiteral("select b.bill_id") + items
                        + QStringLiteral("\n  from bills b\n  join client_contracts cc on cc.contract_id = b.contract_id\n"
                                         " where b.bill_id = any (cast(:ids as bigint[]))"),
                    TbuDBQueryOptions(), &binds);
    for (; !x->Eof(); x->Next()) {
        const auto it = at.constFind(x->GetAsInteger(0));
        if (it == at.constEnd())
            continue;
        QStringList &values = out[*it].Extra;
        // Column 0 is the id, so extra column i is read from 1 + i. A null still adds an empty
        // text, which keeps values and columns aligned.
        for (int i = 0; i < AExtra.size(); ++i)
            values << (x->IsNull(1 + i) ? QString() : x->GetAsWString(1 + i));
    }
    return out;
}

// The query must return exactly id, code and name in this order. Lists lacking one of them select
// 0 or an empty text in its place.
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

// Makes a LIKE pattern from what the user typed: "ab*1_?" becomes "AB%1\__", where the star
// matches any run of characters, the underscore stands for itself and the question mark for one
// character. Upper case fits the upper() on the column. Without a star the whole number has to
// match, because no wildcard is added at the ends.
QString TBillSearch::NumberPattern(const QString &AText)
{
    QString out;
    bool star = false;
    for (const QChar ch : AText.trimmed().toUpper()) {
        if (ch == u'*') {
            // A run of stars gives a single percent sign, since more would match the same numbers.
            if (!star)
                out += u'%';
            star = true;
            continue;
        }
        star = false;
        // Characters special to LIKE are escaped, so a number containing them is found literally.
        // The backslash must agree with the escape clause in BuildQuery.
        if (ch == u'%' || ch == u'_' || ch == u'\\')
            out += QStringLiteral("\\") + ch;
        else if (ch == u'?')
            out += u'_';
        else
            out += ch;
    }
    return out;
}

// Only builds text and binds and needs no connection. Conditions are joined with "and", and an
// empty list or an unset value adds none, so it widens the search instead of finding nothing.
TBillSearch::TQuery TBillSearch::BuildQuery(const TParams &AParams)
{
    // Equal dates are allowed and mean one whole day.
    if (AParams.From.isValid() && AParams.To.isValid() && AParams.From > AParams.To)
        throw EbvxException(QStringLiteral("Неверный диапазон дат"));
    const bool period = AParams.From.isValid() || AParams.To.isValid();
    // The mode matters only when a date is given. The comparison relies on dmPeriod being the
    // first and dmPayDate the last of the date modes, so a new mode has to go between them.
    if (period && (AParams.DateMode < dmPeriod || AParams.DateMode > dmPayDate))
        throw EbvxException(QStringLiteral("Выберите режим дат"));

    TWhere w;
    w.Add(QStringLiteral("b.doc_type_id not in (select dt.doc_type_id from doc_types dt where dt.code = 'B_BALANCE')"));
    if (period) {
        switch (AParams.DateMode) {
        case dmPeriod:
            // A document whose billing period meets the searched one, also one enclosing it.
        {
            // A missing date gives null, which leaves the range open on that side. The search ends
            // before the day after the last one, while the document's own range includes both
            // ends. A search from 10 to 20 March finds a document of 1 to 31 March, but not one
            // that begins on 21 March.
            const QString from = AParams.From.isValid() ? w.Time(AParams.From) : QStringLiteral("null");
            const QString to = AParams.To.isValid() ? w.Time(AParams.To.addDays(1)) : QStringLiteral("null");
            w.Add(QStringLiteral("tsrange(b.begin_date, b.end_date, '[]') && tsrange(%1, %2, '[)')").arg(from, to));
            break;
        }
        case dmBillDate:
            w.Add(w.Range(QStringLiteral("b.bill_date"), AParams.From, AParams.To));
            break;
        // When states are checked, nothing is added here: the period joins the checked-state
        // condition further down, so that one and the same state row has to meet both the state
        // and the date.
        case dmStateDate:
            // With no state checked the period bounds the date of any state.
            if (AParams.CheckedStates.isEmpty())
                w.Add(QStringLiteral("exists (select 1 from bill_states bs where bs.bill_id = b.bill_id and %1)")
                          .arg(w.Range(QStringLiteral("bs.create_dt"), AParams.From, AParams.To)));
            break;
        // One matching operation dated in the period is enough to select the document.
        case dmPayDate:
            w.Add(QStringLiteral("b.bill_id in (select j.bill_id from joper j where j.bill_id is not null "
                                 "and j.oper_type = 'I' and %1)")
                      .arg(w.Range(QStringLiteral("j.oper_dt"), AParams.From, AParams.To)));
            break;
        }
    }
    if (AParams.BillGroupId > 0)
        w.Add(QStringLiteral("b.bill_group_id = %1").arg(w.Bind(AParams.BillGroupId)));
    if (!AParams.DocTypes.isEmpty())
        w.Add(QStringLiteral("b.doc_type_id = any (%1)").arg(w.Ids(AParams.DocTypes)));
    if (!AParams.Clients.isEmpty())
        w.Add(QStringLiteral("cc.client_id = any (%1)").arg(w.Ids(AParams.Clients)));
    if (!AParams.KnownBuildings.isEmpty())
        w.Add(QStringLiteral("bvx_bill.bill_kb_is_in_list(b.bill_id, %1) = 1").arg(w.Ids(AParams.KnownBuildings)));
    // The function takes both lists, so when only one is filled the other goes as an empty array.
    if (!AParams.ClassifiersIn.isEmpty() || !AParams.ClassifiersOut.isEmpty()) {
        const QString in = w.Ids(AParams.ClassifiersIn);
        const QString out = w.Ids(AParams.ClassifiersOut);
        w.Add(QStringLiteral("b.contract_id in (select bvx_bill_classified_contracts(%1, %2))").arg(in, out));
    }
    // Looking for documents without an operator needs "is null", as a comparison with an empty
    // code would not find them. The code mode with no code given does not restrict the search.
    if (AParams.Operator == ocNone)
        w.Add(QStringLiteral("b.oper_code is null"));
    else if (AParams.Operator == ocCode && !AParams.OperCode.isEmpty())
        w.Add(QStringLiteral("b.oper_code = %1").arg(w.Bind(AParams.OperCode)));
    // Cut to 64 characters before the escapes are put in, so the cut cannot separate a backslash
    // from the character it protects.
    const QString number = AParams.BillNumber.trimmed().left(64);
    if (!number.isEmpty())
        w.Add(QStringLiteral("upper(b.bill_number) like %1 escape '\\'").arg(w.Bind(NumberPattern(number))));
    if (AParams.ClientGroupId > 0)
        w.Add(QStringLiteral("is_client_in_group(cc.client_id, %1) = 1").arg(w.Bind(AParams.ClientGroupId)));
    if (AParams.CompanyInfoId > 0)
        w.Add(QStringLiteral("cc.company_info_id = %1").arg(w.Bind(AParams.CompanyInfoId)));

    // A document passes if it has one of the states stored or if its sums give one of them as the
    // payment state. The payment state is computed and carries no date, so in the state-date mode
    // the period bounds the stored part alone.
    if (!AParams.CheckedStates.isEmpty()) {
        const QString ids = w.Ids(AParams.CheckedStates);
        QString stored = QStringLiteral("bs.bill_id = b.bill_id and bs.bill_state_type_id = any (%1)").arg(ids);
        if (period && AParams.DateMode == dmStateDate)
            stored += QStringLiteral(" and ") + w.Range(QStringLiteral("bs.create_dt"), AParams.From, AParams.To);
        w.Add(QStringLiteral("(exists (select 1 from bill_states bs where %1)\n        or bvx_bill_payed_code(b.total_sum, "
                             "b.payed_sum) in (select t.code from bill_state_types t where t.bill_state_type_id = any (%2)))")
                  .arg(stored, ids));
    }
    // Excludes a document that has any of these states, stored or computed. The coalesce matters:
    // a null payment code compared with "not in" would give null, and documents without a payment
    // state would drop out of the result.
    if (!AParams.UncheckedStates.isEmpty()) {
        const QString ids = w.Ids(AParams.UncheckedStates);
        w.Add(QStringLiteral("not exists (select 1 from bill_states bs where bs.bill_id = b.bill_id and "
                             "bs.bill_state_type_id = any (%1))\n   and coalesce(bvx_bill_payed_code(b.total_sum, "
                             "b.payed_sum), '') not in (select t.code from bill_state_types t where t.bill_state_type_id = "
                             "any (%1))")
                  .arg(ids));
    }
    // Three-way filter on entries: tsAny adds nothing, tsWithout asks that no entry meets the
    // condition, and otherwise at least one must. The condition becomes part of the SQL, so it is
    // passed as a fixed text.
    const auto entries = [&](TTriState AState, const char *ACondition) {
        if (AState == tsAny)
            return;
        w.Add(QStringLiteral("%1exists (select 1 from doc_entries be where be.bill_id = b.bill_id and %2)")
                  .arg(AState == tsWithout ? QStringLiteral("not ") : QString(), QString::fromLatin1(ACondition)));
    };
    entries(AParams.NegEntries, "be.amount < 0");
    entries(AParams.ManualEntries, "be.is_manual = 1");

    // The aliases b and cc used by the conditions are defined here. The inner join means that a
    // document without a contract row is not found. No order is set because the loader sorts by
    // itself.
    return TQuery{QStringLiteral("select b.bill_id\n  from bills b\n  join client_contracts cc on cc.contract_id = "
                                 "b.contract_id\n where ")
                      + w.Joined(),
                  w.Binds()};
}

// The flags come first, then the states in the order of StateCodes, and the storno letter at the
// end wherever its state stood. A manual document with PRINTED, STORNED and SENT gives "MPSs".
// Codes with no letter are left out.
QString TBillSearch::StateLetters(const TBill &ABill)
{
    // Case tells letters apart: S is SENT while the s added at the end is STORNED, and R, r and t
    // are REGISTERED, RECEIVED and RETURNED. Built once, on the first call.
    static const QHash<QString, QChar> letters{
        {QStringLiteral("RETURNED"), u't'}, {QStringLiteral("PRINTED"), u'P'},   {QStringLiteral("REGISTERED"), u'R'},
        {QStringLiteral("SENT"), u'S'},     {QStringLiteral("EXPORTED"), u'E'},  {QStringLiteral("DELETED"), u'D'},
        {QStringLiteral("PROCESSED"), u'O'}, {QStringLiteral("PAYED"), u'Y'},    {QStringLiteral("SOMEPAYED"), u'y'},
        {QStringLiteral("RECEIVED"), u'r'}};
    QString out;
    // Each letter appears once, and the comparison respects case, so S does not keep s out.
    const auto add = [&](QChar c) {
        if (!out.contains(c))
            out += c;
    };
    if (ABill.IsManual)
        add(u'M');
    if (ABill.IsIncorrect)
        add(u'I');
    if (ABill.IsNegative)
        add(u'-');
    bool storned = false;
    for (const QString &code : ABill.StateCodes) {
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

// Maps a key name to a column of the extra-column query in ReadBills, using its aliases. Names are
// matched exactly, and an unknown one gives an empty string which the caller has to check for; the
// name itself does not get into SQL.
QString TBillSearch::ExtraKeyExpression(const QString &AKeyName)
{
    if (AKeyName == QLatin1String("client_id"))
        return QStringLiteral("cc.client_id");
    if (AKeyName == QLatin1String("contract_id"))
        return QStringLiteral("b.contract_id");
    if (AKeyName == QLatin1String("bill_id"))
        return QStringLiteral("b.bill_id");
    return QString();
}

QList<TBillSearch::TBill> TBillSearch::Find(TbuDBConnection *ADB, const TParams &AParams,
                                            const QList<TExtraColumn> &AExtra)
{
    // Built before the read starts, so a refused date range or mode raises without touching the
    // database.
    const TQuery q = BuildQuery(AParams);
    return ReadOnly(ADB, [&] {
        // The ids first, as one array: the load then joins exactly the documents found.
        const QString ids = ADB->Select(QStringLiteral("select coalesce(array_agg(x.bill_id)::text, '{}') from (") + q.Sql
                                            + QStringLiteral(") x"),
                                        q.Binds)
                                .toString();
        return ReadBills(ADB, ids, AExtra);
    });
}

// The result is ordered by bill date and id, not as AIds. An id that is not found is left out, and
// one given twice comes back once.
QList<TBillSearch::TBill> TBillSearch::Load(TbuDBConnection *ADB, const QList<qint64> &AIds,
                                            const QList<TExtraColumn> &AExtra)
{
    if (AIds.isEmpty())
        return {};
    return ReadOnly(ADB, [&] {
        return ReadBills(ADB, IdArray(AIds), AExtra);
    });
}

// Replaces documents already listed where they stand and appends the new ones. Merging 2 and 3
// into the list 1, 2 gives 1, 2, 3 with fresh data for 2.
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
            // Indexing the new document as well makes a repeated id in AAdd overwrite it instead
            // of adding a second row.
            at.insert(b.Id, int(AList.size()));
            AList << b;
        }
    }
}

// The sum without tax is computed by the database and read as text, so no rounding comes in: an
// amount of 120.00 with tax 20.00 gives "100.00". Entries come grouped by document in order of id,
// not in the order asked.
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

// Works in two steps: the function gives the linked ids with direction and depth, then the loader
// fetches the documents. An id of 0 or less gives an empty list without a query.
QList<TBillSearch::TRelated> TBillSearch::Related(TbuDBConnection *ADB, qint64 ABillId)
{
    if (ABillId <= 0)
        return {};
    return ReadOnly(ADB, [&] {
        QHash<qint64, QPair<int, int>> links;
        // Keeps the order by direction and depth, which would be lost otherwise, as the loader
        // returns documents by date.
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
        for (const TBill &b : ReadBills(ADB, IdArray(ids), {}))
            bills.insert(b.Id, b);
        // Ids whose document was not loaded are passed over, so the result may be shorter than the
        // list of links.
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

// Types without a code are kept: coalesce makes their code an empty text, whereas comparing null
// directly would drop them. The excluded type is the one BuildQuery leaves out as well.
QList<TBillSearch::TChoice> TBillSearch::DocTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select doc_type_id, coalesce(code, ''), name from doc_types "
                                       "where coalesce(code, '') <> 'B_BALANCE' order by name, doc_type_id"));
}

// The number is the position in this list, from 0 for the first to 6 for the last, and -1 for an
// unknown code. Case counts. Inserting a name anywhere but at the end changes the numbers of those
// after it.
int TBillSearch::OperFormatNum(const QString &ACode)
{
    static const QStringList known{QStringLiteral("Sovintel"), QStringLiteral("Rostele"), QStringLiteral("Arctel"),
                                   QStringLiteral("Ekvant"),   QStringLiteral("Komstar"), QStringLiteral("TTK"),
                                   QStringLiteral("BYLAIN")};
    return int(known.indexOf(ACode));
}

// Builds a list of formats, each with its operators, from one joined query.
QList<TBillSearch::TOperFormat> TBillSearch::OperFormats(TbuDBConnection *ADB)
{
    return ReadOnly(ADB, [&] {
        QList<TOperFormat> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select f.oper_format, f.name, o.oper_code, coalesce(o.name, '') from oper_formats f "
                           "left join operators o on o.oper_format = f.oper_format "
                           "order by f.name, f.oper_format, o.name, o.oper_code"),
            TbuDBQueryOptions(), QVariantList{});
        for (; !r->Eof(); r->Next()) {
            const QString code = r->GetAsWString(0);
            // A new format starts when the code differs from the last one. This works only because
            // the query sorts by name and code of the format, which keeps the rows of one format
            // together.
            if (out.isEmpty() || out.last().Code != code)
                out << TOperFormat{code, r->GetAsWString(1), OperFormatNum(code), {}};
            // The left join gives a format without operators one row with nulls. The format is
            // still listed, with no operators.
            if (!r->IsNull(2))
                out.last().Operators << TChoice{0, r->GetAsWString(2), r->GetAsWString(3)};
        }
        return out;
    });
}

QList<TBillSearch::TChoice> TBillSearch::BillGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select bill_group_id, '', name from bill_groups order by name, bill_group_id"));
}

// The query returns no numeric id for operators, so Id is 0 in each row and Code is what tells
// them apart.
QList<TBillSearch::TChoice> TBillSearch::Operators(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select 0, oper_code, name from operators order by name, oper_code"));
}

QList<TBillSearch::TChoice> TBillSearch::ClientGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select client_group_id, '', name from client_groups order by name, client_group_id"));
}

// The company name goes before the branch code when there is one: "North / N1", otherwise just
// "N1". Sorting is by that text and then by id.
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

// Sorted by name, so the order of AIds is not kept, and unknown ids are left out.
QList<TBillSearch::TChoice> TBillSearch::Clients(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return {};
    return Choices(ADB,
                   QStringLiteral("select client_id, coalesce(code, ''), name from clients "
                                  "where client_id = any (cast(:1 as bigint[])) order by name, client_id"),
                   QVariantList{IdArray(AIds)});
}

// Finds the text anywhere in the name or code, ignoring case. strpos takes it literally, so
// percent signs and underscores are ordinary characters here. An empty text is found in every name
// and gives the first 200 clients.
QList<TBillSearch::TChoice> TBillSearch::ClientsLike(TbuDBConnection *ADB, const QString &AText)
{
    return Choices(ADB,
                   QStringLiteral("select client_id, coalesce(code, ''), name from clients "
                                  "where strpos(upper(name), upper(:1)) > 0 or strpos(upper(coalesce(code, '')), upper(:1)) > 0 "
                                  "order by name, client_id limit 200"),
                   QVariantList{AText.trimmed()});
}

// Looks in the system catalog for the function that the building filter of BuildQuery calls.
// BuildQuery does not check for it, so ask here before passing KnownBuildings.
bool TBillSearch::CanUseKnownBuildings(TbuDBConnection *ADB)
{
    return ReadOnly(ADB, [&] {
        return ADB->Select(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                                          "where n.nspname = 'bvx_bill' and p.proname = 'bill_kb_is_in_list'"),
                           QVariantList{})
                   .toLongLong()
               > 0;
    });
}
