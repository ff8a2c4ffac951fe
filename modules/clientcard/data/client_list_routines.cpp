// The client list's routines (see the header).
#include "clientcard/data/client_list_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "session/session.h"

namespace {

// Runs small fixed selects on the session's current connection and either drains them into plain
// containers or hands the open record set to the caller. Queries without parameters go through one
// helper that passes no binds, while those for one filter or one client bind its id by name. A
// drained set is read with the Eof and Next loop, so an empty table gives an empty result. A set
// that is returned belongs to the caller through its unique_ptr.
std::unique_ptr<TbuDBRecords> Rows(const QString &Sql)
{
    return CurrentDBConnection()->Select(Sql, {}, static_cast<TbuBindVariables *>(nullptr));
}

} // namespace

QList<TClientListRoutines::TChoice> TClientListRoutines::FilterChoices(TFilterKind Kind)
{
    QString sql;
    switch (Kind) {
    case fkGroups:
        sql = QStringLiteral("select client_group_id, name from client_groups order by name");
        break;
    case fkCompanies:
        sql = QStringLiteral("select company_info_id, code from company_info order by code");
        break;
    case fkClientStates:
        sql = QStringLiteral("select client_state_id, name from client_state_types order by name");
        break;
    case fkClientTypes:
        sql = QStringLiteral("select client_type_id, name from client_types order by name");
        break;
    case fkKnownBuildings:
        sql = QStringLiteral("select known_building_id, name from known_buildings order by name");
        break;
    case fkCustomFilters:
        sql = QStringLiteral("select filter_id, name from bxclients_custom_filter order by name");
        break;
    }
    // Column 0 is read as the id and column 1 as the text, so every select above has to keep that
    // order.
    QList<TChoice> out;
    for (std::unique_ptr<TbuDBRecords> rows = Rows(sql); !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsWString(1)});
    return out;
}

TClientListRoutines::TRowColours TClientListRoutines::RowColours()
{
    TRowColours out;
    // Both selects return an id and a colour, so one loop serves them, with a pointer choosing the
    // map to fill. Rows with a null colour are filtered out in the SQL, so a key missing from the
    // map means no colour of its own, not colour 0.
    for (const auto &[sql, map] :
         {std::pair{QStringLiteral("select client_type_id, color from client_types where color is not null"), &out.Types},
          std::pair{QStringLiteral("select client_state_id, color from client_state_types where color is not null"),
                    &out.States}}) {
        for (std::unique_ptr<TbuDBRecords> rows = Rows(sql); !rows->Eof(); rows->Next())
            map->insert(rows->GetAsInteger(0), qint32(rows->GetAsInteger(1)));
    }
    return out;
}

QString TClientListRoutines::CustomFilterCondition(qint64 FilterID)
{
    TbuBindVariables binds;
    binds.Add(QStringLiteral("filter_id"), QVariant::fromValue<qlonglong>(FilterID));
    std::unique_ptr<TbuDBRecords> rows = CurrentDBConnection()->Select(
        QStringLiteral("select where_condition from bxclients_custom_filter where filter_id = :filter_id"), {}, &binds);
    // An unknown id gives an empty text, which TSearchHelper::MakeFilterByCustomFilter takes as no
    // condition at all.
    return rows->Eof() ? QString() : rows->GetAsWString(0);
}

std::unique_ptr<TbuDBRecords> TClientListRoutines::ClientRow(qint64 ClientID)
{
    TbuBindVariables binds;
    binds.Add(QStringLiteral("client_id"), QVariant::fromValue<qlonglong>(ClientID));
    // Zeros stand for no contract and no service group, and the row is never highlighted. The
    // nulls are cast so that begin_dt and end_dt are timestamp columns although they hold nothing.
    return CurrentDBConnection()->Select(
        QStringLiteral("SELECT 'C' tbl, c.client_id::text id, c.code name, c.name client_name, c.code client_code, "
                       "c.client_id client_id, 0 contract_id, 0 service_group_id, c.client_group_id cgroup_id, "
                       "c.state_id cstate_id, c.client_type_id ctype_id, cast(null as timestamp) begin_dt, "
                       "cast(null as timestamp) end_dt, c.app app, c.prev_client_id prev_client_id, 0 highlight "
                       "FROM clients c WHERE c.client_id = :client_id"),
        {}, &binds);
}

std::unique_ptr<TbuDBRecords> TClientListRoutines::OpenSearchResult(const QString &TempQuery, const QString &Query,
                                                                    TbuBindVariables *BindVariables)
{
    TbuDBConnection *conn = CurrentDBConnection();
    // The block only fills the session's temporary table; it commits at once unless the
    // session is inside a transaction of its own, so that nothing stays open afterwards.
    if (!TempQuery.isEmpty())
        conn->Execute(TempQuery, conn->InWriteTransaction() ? TbuDBQueryOptions() : TbuDBQueryOptions(qoAutoCommit),
                      BindVariables);
    // Runs after the block and on the same connection, because temporary rows such as those of
    // clients_temp are visible to that session alone.
    return conn->Select(Query, {}, BindVariables);
}

QVariant TClientListRoutines::WireNames(qint64 ClientID)
{
    TbuBindVariables binds;
    binds.Add(QStringLiteral("client_id"), QVariant::fromValue<qlonglong>(ClientID));
    // The inner function turns the client into a contract, the outer one turns that contract into
    // the names.
    return CurrentDBConnection()->Select(
        QStringLiteral("select get_wire_names_by_contract_id(get_contract_by_client(:client_id))"), &binds);
}
