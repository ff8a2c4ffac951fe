/*
 * Registers two pieces of SQL with the core: the entity selector's statements, and the
 * change-history call with the function that builds its client lookup.
 */
#include "clientcard/data/client_card_statements.h"

#include "clientcard/data/entity_selector_sql.h"
#include "session/change_client_sql.h"

void InstallClientCardStatements()
{
    InstallEntitySelectorSql();
    SetChangeClientSql({QStringLiteral("bvx_lg_record_history(:lg_fields, :lg_tables, :lg_columns, :lg_types, :pk_ids)"),
                        [](const QString &AKey, const QString &ATable) {
                            return QStringLiteral("get_client_by_table(%1, %2)").arg(AKey, ATable);
                        }});
}
