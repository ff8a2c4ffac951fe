#pragma once
// The client a changed row belongs to, in the change history: the clients are the client card's,
// so its module gives the SQL of it when the program starts (SetChangeClientSql). Without it the
// history shows no client.

#include <QString>

#include <functional>

struct TChangeClientSql
{
    // A row source of one record's history with each row's client, over the history frame's
    // binds :lg_fields, :lg_tables, :lg_columns, :lg_types and :pk_ids, giving the columns pk_ids,
    // table_field_name, date_change, pre_value, new_value, session_id, personal_id, client,
    // table_name, field_name, data_type and remark.
    QString RecordHistory;
    // The client's name of the row of the table ATable under the key AKey (both SQL expressions).
    std::function<QString(const QString &AKey, const QString &ATable)> ClientOf;
};

// An empty one removes it.
void SetChangeClientSql(TChangeClientSql ASql);
const TChangeClientSql &ChangeClientSql();
