// The polling scripts of network equipment in the database.
#include "resources/data/poll_script_routines.h"

#include "base/db_connection.h"

// Reads the sources tied to a polling script and the sources on offer, draws script ids, and
// stores a script with its source links through one server function. Saving adapts to the
// transaction state: inside an open transaction it protects the caller's earlier work with a
// savepoint, and otherwise it runs a transaction of its own unless the caller claims that role.
QList<qint64> TPollScriptRoutines::LinkedSources(TbuDBConnection *ADB, qint64 AScriptId)
{
    QList<qint64> ids;
    auto links = ADB->Select(QStringLiteral("select source_id from protocol_scripts_sources where protocol_script_id = :1"),
                             {}, QVariantList{AScriptId});
    for (; !links->Eof(); links->Next())
        ids << links->GetAsInteger(0);
    return ids;
}

// An empty class is bound as null, which makes the first condition true and switches the filter
// off. The source id in the ordering keeps sources of equal name in a stable order.
QList<QPair<qint64, QString>> TPollScriptRoutines::Sources(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<QPair<qint64, QString>> list;
    auto rows = ADB->Select(QStringLiteral("select source_id, name from sources where (cast(:1 as varchar) is null or service_class = cast(:1 as varchar)) "
                                           "order by name, source_id"),
                            {}, QVariantList{AServiceClass.isEmpty() ? QVariant() : QVariant(AServiceClass)});
    for (; !rows->Eof(); rows->Next())
        list.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return list;
}

// Each call uses up a sequence number, even if the script is never saved.
qint64 TPollScriptRoutines::NextScriptId(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select nextval('protocol_scripts_seq')"), QVariantList{}).toLongLong();
}

qint64 TPollScriptRoutines::Save(TbuDBConnection *ADB, const TProtocolScript &AScript, bool AInCallersTransaction)
{
    const bool nested = ADB->InTransaction() || ADB->InWriteTransaction();
    // The values follow the order of the parameters :1 to :13 of the server function, and the
    // source links go last.
    const QVariantList args{AScript.Id,
                            AScript.Protocol,
                            AScript.WireType,
                            AScript.Name,
                            AScript.RunString,
                            AScript.RunOnWireState,
                            AScript.ActionList,
                            AScript.ActionScriptUp,
                            AScript.ActionScriptDown,
                            AScript.ActionScriptGet,
                            AScript.ActionScriptSpeed,
                            AScript.ActionScriptGetSpeed,
                            AScript.SourceIds};
    const QString call = QStringLiteral("select bvx_hardware.save_protocol_script(:1, :2, :3, :4, :5, :6, :7, :8, :9, "
                                        ":10, :11, :12, :13)");
    qint64 id = 0;
    // With the flag set but no transaction open, the call runs without a savepoint, and no
    // transaction is started or committed here.
    if (AInCallersTransaction || nested) {
        if (nested)
            ADB->Execute(QStringLiteral("savepoint bvx_protocol_script"), {}, static_cast<TbuBindVariables *>(nullptr));
        try {
            id = ADB->Select(call, args).toLongLong();
        } catch (...) {
            // After a failed statement PostgreSQL refuses further work in the transaction until a
            // rollback. Going back to the savepoint undoes only this save and lets the caller
            // continue with its own transaction.
            if (nested)
                ADB->Execute(QStringLiteral("rollback to savepoint bvx_protocol_script"), {},
                             static_cast<TbuBindVariables *>(nullptr));
            throw;
        }
    } else {
        ADB->StartTransaction();
        try {
            id = ADB->Select(call, args).toLongLong();
            ADB->Commit();
        } catch (...) {
            // Neither the script nor a link stays.
            try {
                // An error of the rollback itself is swallowed, so that the rethrow below reports
                // the reason the save failed.
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
            throw;
        }
    }
    return id;
}
