// The PIN card series request and its lists (see the header).
#include "prepaid/data/pin_gen_routines.h"

#include "base/db_connection.h"

#include <QVariant>

namespace {

// Supplies the choice lists for ordering a series of PIN cards and puts the finished request in
// the server's queue. The list methods each run one select through Rows and copy the records into
// plain values, so no reader outlives its call. Queue sends the request as one function call,
// inside the caller's transaction or its own. Day and Text turn an invalid date or blank text into
// null on the way there.
QVariant Day(const QDate &D) { return D.isValid() ? QVariant(D.toString(Qt::ISODate)) : QVariant(); }
// The trim serves the blank test only: a text with other characters is sent with its outer spaces.
QVariant Text(const QString &S) { return S.trimmed().isEmpty() ? QVariant() : QVariant(S); }

// The caller owns the reader. The loops below hold it in their own header, so it is released as
// soon as the loop ends.
std::unique_ptr<TbuDBRecords> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams = {})
{
    return ADB->Select(ASql, TbuDBQueryOptions(), AParams);
}

} // namespace

// Gives the places left for the number itself: "####-####" with prefix "12" and suffix "7" leaves
// 8 - 2 - 1 = 5. The result is negative when prefix and suffix alone exceed the placeholders, so a
// caller must expect values below zero.
int CardNumberDigitCount(const QString &AFormat, const QString &APrefix, const QString &ASuffix)
{
    return int(AFormat.count(u'#') - APrefix.size() - ASuffix.size());
}

// The type code is trimmed so that padding in the column doesn't become part of the value. The 1
// in the ordering is the first selected column, which settles equal names.
QList<TPinGenRoutines::TType> TPinGenRoutines::CardTypes(TbuDBConnection *ADB)
{
    QList<TType> out;
    for (auto r = Rows(ADB, QStringLiteral("select wire_type, name, can_no_source from wire_types"
                                           " where can_gen_pincode > 0 order by name, 1"));
         !r->Eof(); r->Next())
        out << TType{r->GetAsString(0).trimmed(), r->GetAsString(1), r->GetAsInteger(2) == 1};
    return out;
}

// A source is listed when its service class names a type that can have PIN codes and, if it has a
// protocol, the protocol names one too. The left join keeps sources without a protocol, and a null
// type list matches nothing. Inactive sources aren't dropped: they carry a false flag.
QList<TPinGenRoutines::TSource> TPinGenRoutines::Sources(TbuDBConnection *ADB)
{
    QList<TSource> out;
    for (auto r = Rows(ADB, QStringLiteral(
             "select s.source_id, s.name, s.is_active from sources s"
             "  join service_classes sc on sc.service_class = s.service_class"
             "  left join protocols p on p.protocol = s.protocol"
             " where exists (select 1 from wire_types t where t.can_gen_pincode > 0"
             "                and strpos(coalesce(sc.wire_types, ''), t.wire_type) > 0)"
             "   and (s.protocol is null or exists (select 1 from wire_types t where t.can_gen_pincode > 0"
             "                and strpos(coalesce(p.wire_types, ''), t.wire_type) > 0))"
             " order by s.is_active desc, s.name, 1"));
         !r->Eof(); r->Next())
        out << TSource{r->GetAsInteger(0), r->GetAsString(1), r->GetAsInteger(2) == 1};
    return out;
}

// Only states marked as initial are offered. A disabled one stays in the list with its flag false,
// so the caller has to look at the flag.
QList<TPinGenRoutines::TState> TPinGenRoutines::States(TbuDBConnection *ADB)
{
    QList<TState> out;
    for (auto r = Rows(ADB, QStringLiteral("select state_id, name, coalesce(code, ''), is_enable from wire_type_states"
                                           " where is_init = 1 order by name, 1"));
         !r->Eof(); r->Next())
        out << TState{r->GetAsString(0).trimmed(), r->GetAsString(1), r->GetAsString(2), r->GetAsInteger(3) == 1};
    return out;
}

QList<TPinGenRoutines::TNominal> TPinGenRoutines::Nominals(TbuDBConnection *ADB)
{
    QList<TNominal> out;
    for (auto r = Rows(ADB, QStringLiteral("select name, expired_period, expired_qty, qty_units::text, coalesce(currency, ''),"
                                           " coalesce(pin_length, 0), coalesce(card_number_fmt, '')"
                                           "  from wire_nominals order by name"));
         !r->Eof(); r->Next()) {
        TNominal n;
        n.Name = r->GetAsString(0);
        n.ExpiredPeriod = r->GetAsString(1);
        n.ExpiredQty = int(r->GetAsInteger(2));
        // The amount is read as text to keep its decimal digits exact; Queue likewise takes its
        // sum as text and leaves the conversion to numeric to the server.
        n.QtyUnits = r->GetAsString(3);
        n.Currency = r->GetAsString(4);
        n.PinLength = int(r->GetAsInteger(5));
        n.CardNumberFmt = r->GetAsString(6);
        out << n;
    }
    return out;
}

QList<QPair<QString, QString>> TPinGenRoutines::Currencies(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    for (auto r = Rows(ADB, QStringLiteral("select currency, name from currencies where allowed = 1 order by 1")); !r->Eof();
         r->Next())
        out << qMakePair(r->GetAsString(0), r->GetAsString(1));
    return out;
}

// A period needs both a step and one of the six listed codes; a new code in the table doesn't
// appear until it is added here.
QList<QPair<QString, QString>> TPinGenRoutines::Periods(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    for (auto r = Rows(ADB, QStringLiteral("select period, name from period_codes where step is not null"
                                           "   and period in ('MM', 'YYYY', 'W', 'Q', 'HH', 'DD') order by position"));
         !r->Eof(); r->Next())
        out << qMakePair(r->GetAsString(0), r->GetAsString(1));
    return out;
}

QList<QPair<qint64, QString>> TPinGenRoutines::WireOperators(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    for (auto r = Rows(ADB, QStringLiteral("select wire_operator_id, name from wire_operators order by name, 1")); !r->Eof();
         r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

// The label reads client / contract / group. Each part has its own coalesce because one null would
// blank the whole label; a group without a name shows its id, as in "Client / 12-A / 57". The list
// is sorted by this label.
QList<QPair<qint64, QString>> TPinGenRoutines::ServiceGroups(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    for (auto r = Rows(ADB, QStringLiteral(
             "select g.service_group_id, coalesce(c.name, '') || ' / ' || coalesce(k.ident, '') || ' / '"
             "       || coalesce(g.name, g.service_group_id::text)"
             "  from service_groups g join client_contracts k on k.contract_id = g.contract_id"
             "  join clients c on c.client_id = k.client_id order by 2, 1"));
         !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

void TPinGenRoutines::GroupOwner(TbuDBConnection *ADB, qint64 AGroupId, qint64 &AContractId, QString &AContract,
                                 qint64 &AClientId, QString &AClient)
{
    // Cleared before the query, so a group that isn't found leaves zeros and empty texts and not
    // the values of an earlier call.
    AContractId = AClientId = 0;
    AContract.clear();
    AClient.clear();
    auto r = Rows(ADB,
                  QStringLiteral("select k.contract_id, coalesce(k.ident, ''), c.client_id, c.name"
                                 "  from service_groups g join client_contracts k on k.contract_id = g.contract_id"
                                 "  join clients c on c.client_id = k.client_id where g.service_group_id = cast(:1 as bigint)"),
                  {AGroupId});
    if (r->Eof())
        return;
    AContractId = r->GetAsInteger(0);
    AContract = r->GetAsString(1);
    AClientId = r->GetAsInteger(2);
    AClient = r->GetAsString(3);
}

QList<QPair<qint64, QString>> TPinGenRoutines::Clients(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    for (auto r = Rows(ADB, QStringLiteral("select client_id, name from clients order by name, 1")); !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

// The two ids widen the list, they don't narrow it: client 5 with account 9 gives all accounts of
// client 5 and also account 9, whoever owns it. An account that meets both conditions comes once.
// An id of 0 or less switches its half off, so two zeros give an empty list.
QList<TPinGenRoutines::TAccount> TPinGenRoutines::Accounts(TbuDBConnection *ADB, qint64 AClientId, qint64 AAccountId)
{
    QList<TAccount> out;
    for (auto r = Rows(ADB,
                       QStringLiteral("select account_id, client_id, coalesce(remark, name, ''), currency from accounts"
                                      " where (cast(:1 as bigint) > 0 and client_id = cast(:1 as bigint))"
                                      "    or (cast(:2 as bigint) > 0 and account_id = cast(:2 as bigint))"
                                      " order by account_id"),
                       {AClientId, AAccountId});
         !r->Eof(); r->Next())
        out << TAccount{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3)};
    return out;
}

// Returns the id given by the server function. When the caller already has a transaction open, the
// request becomes final only with the caller's commit.
qint64 TPinGenRoutines::Queue(TbuDBConnection *ADB, const TPinGenRequest &ARequest, qint64 ACompanyId)
{
    // The casts give every argument a definite type, even when its value is null.
    const QString sql = QStringLiteral(
        "select bvx_pincards.queue_generation(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as varchar),"
        " cast(:4 as varchar), cast(:5 as timestamp), cast(:6 as timestamp), cast(:7 as numeric), cast(:8 as varchar),"
        " cast(:9 as bigint), cast(:10 as bigint), cast(:11 as bigint), cast(:12 as bigint), cast(:13 as varchar),"
        " cast(:14 as varchar), cast(:15 as varchar), cast(:16 as varchar), cast(:17 as varchar), cast(:18 as varchar),"
        " cast(:19 as bigint), cast(:20 as bigint), cast(:21 as bigint), cast(:22 as bigint))");
    // Bound by position, so the order must match :1 to :22. A source id of 0 is sent as null, but
    // for the account only a negative id is: 0 goes through as 0. Dates go as ISO text, so
    // 2024-03-05 is cast to midnight of that day.
    const QVariantList params{ARequest.ServiceGroupId,
                              ARequest.SourceId ? QVariant(ARequest.SourceId) : QVariant(),
                              Text(ARequest.WireType),
                              Text(ARequest.StateId),
                              Day(ARequest.BeginDt),
                              Day(ARequest.EndDt),
                              Text(ARequest.QtySum),
                              Text(ARequest.Currency),
                              ARequest.StartNumber,
                              ARequest.Qty,
                              qint64(ARequest.PincodeLen),
                              qint64(ARequest.Sessions),
                              Text(ARequest.Prefix),
                              Text(ARequest.Suffix),
                              Text(ARequest.Note),
                              Text(ARequest.NominalName),
                              Text(ARequest.CardNumberFmt),
                              Text(ARequest.ExpiredPeriod),
                              qint64(ARequest.ExpiredQty),
                              ARequest.AccountId < 0 ? QVariant() : QVariant(ARequest.AccountId),
                              ARequest.WireOperatorId,
                              ACompanyId};
    // Noted before the start, because afterwards an own transaction would look the same as the
    // caller's.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        const qint64 id = ADB->Select(sql, params).toLongLong();
        if (own)
            ADB->Commit();
        return id;
    } catch (...) {
        // A caller's transaction is left alone here; the exception tells its owner to end it.
        if (own) {
            try {
                // The failure may have come from Commit itself, so the state is asked again before
                // rolling back. An error of the rollback is swallowed to keep it from hiding the
                // first one.
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        // Passes on the original exception with its type, since the inner handler has already
        // finished.
        throw;
    }
}
