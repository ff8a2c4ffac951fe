// Agent fees in the database (see the header).
#include "billing/data/agent_fee_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session_db_helpers.h"

namespace {

// Runs a writing call and ends its own unit of work: committed, or rolled back and raised.
void ExecuteAndCommit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    try {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        // A failing rollback is swallowed here, so that the rethrow below still raises the error
        // of the call itself and not the one of the clean-up.
        try {
            ADB->Rollback();
        } catch (...) {
        }
        throw;
    }
}

// The order follows the placeholders :1 to :6 of both t_count_agent_fees and
// t_count_agent_fees_submit, so a change here must suit both calls. The flag goes as a number, 1
// for a job and 0 otherwise.
QVariantList Args(const TAgentFeeCount &C)
{
    return {C.TariffGroupId, C.From, C.To, C.Currency, qint64(C.StartJob ? 1 : 0), C.TrafficGroupId};
}

} // namespace

QList<TAgentFeeChoice> TAgentFeeRoutines::Currencies(TbuDBConnection *DB)
{
    QList<TAgentFeeChoice> out;
    auto rows = DB->Select(QStringLiteral("select currency, name from currencies order by currency"),
                           TbuDBQueryOptions(), QVariantList{});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsString(0), rows->GetAsString(1)});
    return out;
}

QList<TAgentFeeChoice> TAgentFeeRoutines::MakeOperKinds(TbuDBConnection *DB)
{
    // The columns are read by position: 0 is the stored value, kept as an integer in Code, and 1
    // is the caption. Currencies does the same but keeps its code as text.
    QList<TAgentFeeChoice> out;
    auto rows = DB->Select(QStringLiteral("select value, caption from jt_agency_fees_oper_refbook order by value"),
                           TbuDBQueryOptions(), QVariantList{});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

// The inner joins leave out a service group that has no contract or whose contract has no client.
// The four columns must stay in the order of the fields of TAgentFeeGroup, as the rows are built
// by position.
QList<TAgentFeeGroup> TAgentFeeRoutines::TelephonyGroups(TbuDBConnection *DB)
{
    QList<TAgentFeeGroup> out;
    auto rows = DB->Select(QStringLiteral("select sg.service_group_id, c.name, cc.ident, sg.name from service_groups sg "
                                          "join client_contracts cc on cc.contract_id = sg.contract_id "
                                          "join clients c on c.client_id = cc.client_id "
                                          "where sg.service_class = 'T' order by c.name, cc.ident, sg.name"),
                           TbuDBQueryOptions(), QVariantList{});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2), rows->GetAsString(3)});
    return out;
}

void TAgentFeeRoutines::QueueBillingCount(TbuDBConnection *DB, const QList<qint64> &Groups, const QDateTime &From,
                                          const QDateTime &To, const QString &Currency, const QVariant &MakeOper)
{
    // The whole loop runs inside one unit of work, so three groups give three rows that are
    // written together and not one by one. An empty list inserts nothing.
    InOwnUnitOfWork(DB, [&] {
        for (qint64 id : Groups)
            DB->Execute(QStringLiteral("insert into jt_agency_fees (service_group_id, from_dt, to_dt, currency, "
                                       "make_oper) values (:1, :2, :3, :4, :5)"),
                        QVariantList{id, From, To, Currency, MakeOper}, TbuDBQueryOptions());
    });
}

// Looks the procedure up in the PostgreSQL catalogue by name and schema, without calling it.
// Overloads count as well, hence the test for more than zero. The regnamespace cast raises an
// error when the schema itself does not exist.
bool TAgentFeeRoutines::HasCountSubmitter(TbuDBConnection *DB)
{
    auto rows = DB->Select(QStringLiteral("select count(*) from pg_proc p where p.proname = 't_count_agent_fees_submit' "
                                          "and p.pronamespace = 'brovix'::regnamespace"),
                           TbuDBQueryOptions(), QVariantList{});
    return !rows->Eof() && rows->GetAsInteger(0) > 0;
}

qint64 TAgentFeeRoutines::SubmitCount(TbuDBConnection *DB, const TAgentFeeCount &Count)
{
    // The arguments go to the job as typed values of its queue row, never as statement text.
    qint64 id = 0;
    // The submission and the reading of its id share one unit of work. The id is found by company
    // and the 'queued' state, not returned by the call, whose seventh argument is passed as null.
    InOwnUnitOfWork(DB, [&] {
        DB->Execute(QStringLiteral("call t_count_agent_fees_submit(:1, :2, :3, :4, :5, :6, null)"), Args(Count),
                    TbuDBQueryOptions());
        // The submission leaves one waiting request of the company: this one.
        auto rows = DB->Select(QStringLiteral("select max(job_row_id) from jt_count_agent_fees "
                                              "where company_id = bvx_agent_fees.user_company() and state = 'queued'"),
                               TbuDBQueryOptions(), QVariantList{});
        if (!rows->Eof())
            id = rows->GetAsInteger(0);
    });
    return id;
}

// Runs the count within this call, so it returns when the database has finished. It takes the same
// six arguments as SubmitCount, but has no request id to return.
void TAgentFeeRoutines::RunCount(TbuDBConnection *DB, const TAgentFeeCount &Count)
{
    ExecuteAndCommit(DB, QStringLiteral("call t_count_agent_fees(:1, :2, :3, :4, :5, :6)"), Args(Count));
}

bool TAgentFeeRoutines::JobStatus(TbuDBConnection *DB, qint64 RequestId, TAgentFeeJobStatus &Status)
{
    // The three counters may still be null in the request, and coalesce makes them 0. The status
    // and the error text are read as they come.
    auto rows = DB->Select(QStringLiteral("select coalesce(total_rec, 0), coalesce(processed_rec, 0), coalesce(err_rec, 0), "
                                          "proc_status, proc_error from bvx_agent_fees.request_status(:1)"),
                           TbuDBQueryOptions(), QVariantList{RequestId});
    // Status is left untouched in this case, so the caller must test the result before using it.
    if (rows->Eof())
        return false;
    Status.Total = rows->GetAsInteger(0);
    Status.Processed = rows->GetAsInteger(1);
    Status.Errors = rows->GetAsInteger(2);
    Status.Status = rows->GetAsInteger(3);
    Status.Error = rows->GetAsString(4);
    return true;
}

QString TAgentFeeRoutines::FeesQuery(bool OfTariffGroup, const QString &PeriodWhere)
{
    // A fee row names two groups: sg_id, whose tariffs rate the call, and tr_sg_id, whose traffic
    // it is. The flag picks which of them :1 is compared with.
    const QString own = OfTariffGroup ? QStringLiteral("f.sg_id = :1") : QStringLiteral("f.tr_sg_id = :1");
    // Several columns come out under the same name, such as the client and group names, so a
    // reader has to go by position and new columns are best added at the end. The left joins keep
    // a fee row whose service, zone or client is not found. Amounts are returned as text with four
    // decimals, grouped by the database's locale, so they are for showing and not for sums.
    return QStringLiteral("select f.agency_fee_id, f.call_dt, f.call_id, st.name, coalesce(ct.name, f.call_type), f.side,"
                          " trim(coalesce(pc.full_phone_code, '') || ' ' || coalesce(pc.phone_code_name, '')), f.phone,"
                          " z.zone_name, c.name, sg.name, to_char(f.cost, 'FM999G999G990D0000'),"
                          " to_char(f.tvalue, 'FM999G999G990D0000'), to_char(f.cost_out, 'FM999G999G990D0000'),"
                          " f.cost_curr, f.wire, trc.name, trsg.name, to_char(f.cost_in, 'FM999G999G990D0000'),"
                          " f.in_curr, f.sg_id, f.tr_sg_id, f.value, inc.name, outc.name, f.wire_ext,"
                          " to_char(f.cost_ext, 'FM999G999G990D0000'), f.curr_out"
                          " from agency_fees f"
                          " left join services s on s.service_id = f.service_id"
                          " left join service_types st on st.service_type_id = s.service_type_id"
                          " left join call_types ct on ct.service_class = 'T' and ct.call_type = f.call_type"
                          " left join phone_codes pc on pc.phone_code_id = f.phone_code_id"
                          " left join zones z on z.zone_id = f.zone_id"
                          " left join service_groups sg on sg.service_group_id = f.sg_id"
                          " left join client_contracts cc on cc.contract_id = sg.contract_id"
                          " left join clients c on c.client_id = cc.client_id"
                          " left join service_groups trsg on trsg.service_group_id = f.tr_sg_id"
                          " left join client_contracts trcc on trcc.contract_id = trsg.contract_id"
                          " left join clients trc on trc.client_id = trcc.client_id"
                          // The clients of the traffic's own service and of its second side.
                          " left join services ins on ins.service_id = f.tr_service_id"
                          " left join service_groups insg on insg.service_group_id = ins.service_group_id"
                          " left join client_contracts incc on incc.contract_id = insg.contract_id"
                          " left join clients inc on inc.client_id = incc.client_id"
                          " left join services outs on outs.service_id = f.ext_service_id"
                          " left join service_groups outsg on outsg.service_group_id = outs.service_group_id"
                          " left join client_contracts outcc on outcc.contract_id = outsg.contract_id"
                          " left join clients outc on outc.client_id = outcc.client_id"
                          " where ")
           + own + (PeriodWhere.isEmpty() ? QString() : QStringLiteral(" and ") + PeriodWhere)
           + QStringLiteral(" order by f.call_dt, f.agency_fee_id");
}

// The sum is worked out by the database function; an empty result counts as no traffic, 0.
qint64 TAgentFeeRoutines::TrafficValue(TbuDBConnection *DB, qint64 TrafficGroupId, const QDateTime &From,
                                       const QDateTime &To)
{
    auto rows = DB->Select(QStringLiteral("select get_traf_val_by_service_gr(:1, :2, :3)"), TbuDBQueryOptions(),
                           QVariantList{TrafficGroupId, From, To});
    return rows->Eof() ? 0 : rows->GetAsInteger(0);
}

void TAgentFeeRoutines::ClearFees(TbuDBConnection *DB, qint64 GroupId, const QDateTime &From, const QDateTime &To,
                                  bool OfTariffGroup)
{
    try {
        // The last argument is the reverse of the flag: 0 clears the rows where the group is the
        // tariff group, 1 those where it is the traffic group.
        DB->Execute(QStringLiteral("call t_clear_agent_fees(:1, :2, :3, :4)"),
                    QVariantList{GroupId, From, To, qint64(OfTariffGroup ? 0 : 1)}, TbuDBQueryOptions());
        DB->Commit();
    } catch (...) {
        // As in ExecuteAndCommit, an error of the rollback is dropped so that the first error
        // reaches the caller.
        try {
            DB->Rollback();
        } catch (...) {
        }
        throw;
    }
}
