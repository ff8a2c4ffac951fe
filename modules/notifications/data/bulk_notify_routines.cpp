// Bulk creation of notifications (see the header).
#include "notifications/data/bulk_notify_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "ground/exceptions.h"

namespace {

// Creates notifications from one template in one of three ways: through a database routine, as one
// notification shared by many client groups, or one per picked object. CreateBulkNotifications
// chooses the way and owns the transaction, while InsertNotification writes a single row and
// leaves committing to it. In the per-object way savepoints turn failures into entries of the
// result; elsewhere an exception undoes the whole run.
const char *const kKindField[] = {"client_id", "contract_id", "account_id", "service_group_id"};
// Both arrays are indexed by TBulkNotifyKind: bnkAccounts (2) gives account_id and object 3. They
// have no entry for bnkSubscription (4), so that kind must be tested before indexing.
const int kKindObject[] = {2, 1, 3, 0};

void Exec(TbuDBConnection *DB, const QString &Sql, TbuBindVariables *Binds = nullptr)
{
    DB->Execute(Sql, {}, Binds);
}

// One notification from the template; its id.
qint64 InsertNotification(TbuDBConnection *DB, TBulkNotifyKind Kind, qint64 ObjectId, const TBulkNotifyTemplate &T,
                          const TBulkNotifyOptions &O)
{
    // The id is drawn before the insert because the address update below and the caller's group
    // rows need it too.
    const qint64 id = DB->GetNextSequence(QStringLiteral("notifications_seq"));
    TbuBindVariables b;
    b.Add(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
    b.Add(QStringLiteral("ntype"), T.NotificationType);
    b.Add(QStringLiteral("nobject"), QVariant::fromValue<qlonglong>(BulkNotifyObject(Kind, T.NotificationObject)));
    b.Add(QStringLiteral("call_type"), T.CallType);
    b.Add(QStringLiteral("severity"), T.Severity);
    // Sent as text and cast to numeric by the server; an unset threshold goes as a null string,
    // not as 0.
    b.Add(QStringLiteral("threshold"), T.Threshold.isValid() ? T.Threshold.toString() : QString());
    b.Add(QStringLiteral("auto_thres"), QVariant::fromValue<qlonglong>(T.AutoThresCalc ? 1 : 0));
    b.Add(QStringLiteral("quant_type"), QVariant::fromValue<qlonglong>(T.QuantType));
    b.Add(QStringLiteral("quant_units"), QVariant::fromValue<qlonglong>(T.QuantUnits));
    b.Add(QStringLiteral("service_class"), T.ServiceClass);
    b.Add(QStringLiteral("object_id"), QVariant::fromValue<qlonglong>(ObjectId));
    b.Add(QStringLiteral("addresses"), T.Addresses);
    // Only fixed names are pasted into the SQL, while values are bound. For bnkContracts the pair
    // is contract_id and :object_id; a subscription stores the literal 'client_groups' in
    // subscribe_type and ignores ObjectId.
    const QString objectColumn = Kind == bnkSubscription ? QStringLiteral("subscribe_type")
                                                         : QString::fromLatin1(kKindField[Kind]);
    const QString objectValue = Kind == bnkSubscription ? QStringLiteral("'client_groups'") : QStringLiteral(":object_id");
    Exec(DB,
         QStringLiteral("insert into notifications (notification_id, notification_type, notification_object, "
                        "notification_call_type, severity, threshold, auto_thres_calc, quant_type, quant_units, "
                        "service_class, addresses, %1) values (:id, :ntype, :nobject, :call_type, :severity, "
                        "cast(:threshold as numeric), :auto_thres, :quant_type, :quant_units, :service_class, "
                        "nullif(:addresses, ''), %2)")
             .arg(objectColumn, objectValue),
         &b);
    // Runs after the insert because the client is looked up by the new notification's id. The
    // result replaces the typed addresses whatever it is.
    if (O.AutoFillAddress) {
        TbuBindVariables a;
        a.Add(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
        a.Add(QStringLiteral("call_type"), T.CallType);
        a.Add(QStringLiteral("ntype"), T.NotificationType);
        a.Add(QStringLiteral("service_class"), T.ServiceClass);
        Exec(DB,
             QStringLiteral("update notifications set addresses = bvx_notifications.get_default_address(:call_type, "
                            "bvx_notifications.get_client_id(:id), :ntype, :service_class) where notification_id = :id"),
             &a);
    }
    return id;
}

} // namespace

// The template's object matters only for a subscription; for bnkClients the answer is 2 whatever
// the template holds.
int BulkNotifyObject(TBulkNotifyKind Kind, int TemplateObject)
{
    return Kind == bnkSubscription ? TemplateObject : kKindObject[Kind];
}

// With Created 2, Total 3 and Errors "17: text" the message is "Было создано 2 из 3 оповещений.
// Ошибки 17: text".
QString TBulkNotifyResult::Message() const
{
    QString text = QStringLiteral("Было создано %1 из %2 %3.").arg(Created).arg(Total).arg(QStringLiteral("оповещений"));
    if (!Errors.isEmpty())
        text += QStringLiteral(" Ошибки %1").arg(Errors);
    return text;
}

// Ends in Commit or Rollback on the given connection, so it must not be called in the middle of a
// transaction the caller wants to keep open. When every object fails in the per-object way, the
// call still returns normally, with Created 0 and the errors listed.
TBulkNotifyResult CreateBulkNotifications(TbuDBConnection *ADB, TBulkNotifyKind Kind, const QList<qint64> &Ids,
                                          const TBulkNotifyTemplate &Template, const TBulkNotifyOptions &Options)
{
    TBulkNotifyResult result;
    // No connection or no ids: zero counts come back and no statement is run.
    if (!ADB || Ids.isEmpty())
        return result;
    try {
        if (Options.CreateByDefault) {
            // The routine's input goes through clients_temp. Rows with a null or zero cause are
            // cleared first so that ids of an earlier run are not taken again; rows with another
            // cause stay.
            Exec(ADB, QStringLiteral("delete from clients_temp where coalesce(cause, 0) = 0"));
            for (qint64 id : Ids) {
                TbuBindVariables b;
                b.Add(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
                Exec(ADB, QStringLiteral("insert into clients_temp (client_id) values (:id)"), &b);
            }
            // ServiceClass, Addresses and the AutoFillAddress option are not passed on in this way
            // of creating.
            TbuBindVariables b;
            b.Add(QStringLiteral("ntype"), Template.NotificationType);
            b.Add(QStringLiteral("nobject"), QVariant::fromValue<qlonglong>(BulkNotifyObject(Kind, Template.NotificationObject)));
            b.Add(QStringLiteral("call_type"), Template.CallType);
            b.Add(QStringLiteral("severity"), Template.Severity);
            b.Add(QStringLiteral("threshold"), Template.Threshold.isValid() ? Template.Threshold.toString() : QString());
            b.Add(QStringLiteral("auto_thres"), QVariant::fromValue<qlonglong>(Template.AutoThresCalc ? 1 : 0));
            b.Add(QStringLiteral("quant_type"), QVariant::fromValue<qlonglong>(Template.QuantType));
            b.Add(QStringLiteral("quant_units"), QVariant::fromValue<qlonglong>(Template.QuantUnits));
            b.Add(QStringLiteral("subscribe"), Kind == bnkSubscription ? QStringLiteral("client_groups") : QString());
            Exec(ADB,
                 QStringLiteral("call bvx_notifications.create_notifications(:ntype, :nobject, :call_type, :severity, "
                                "cast(:threshold as numeric), :auto_thres, 0, 1, 1, 1, :quant_type, :quant_units, :subscribe)"),
                 &b);
            // The count and the error text are asked for right after the call, on the same
            // connection. The typed null selects the Select overload that takes named binds.
            result.Created = int(ADB->Select(QStringLiteral("select bvx_notifications.get_success_count()"),
                                             static_cast<TbuBindVariables *>(nullptr))
                                     .toLongLong());
            result.Errors = ADB->Select(QStringLiteral("select bvx_notifications.get_error_message()"),
                                        static_cast<TbuBindVariables *>(nullptr))
                                .toString();
            result.Total = int(Ids.size());
        } else if (Kind == bnkSubscription) {
            // One notification for all the groups; no group row without it.
            const qint64 id = InsertNotification(ADB, Kind, 0, Template, Options);
            // There is no savepoint here: one failing group goes to the outer handler, which takes
            // back the notification and the groups already added.
            for (qint64 group : Ids) {
                TbuBindVariables b;
                b.Add(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
                b.Add(QStringLiteral("group"), QVariant::fromValue<qlonglong>(group));
                Exec(ADB,
                     QStringLiteral("insert into notifications_client_groups (notification_id, client_group_id) "
                                    "values (:id, :group)"),
                     &b);
            }
            // Notifications are counted, not groups, so five groups still report 1 of 1.
            result.Created = 1;
            result.Total = 1;
        } else {
            for (qint64 objectId : Ids) {
                // Each object in its own savepoint: a failing one takes only its own rows back.
                Exec(ADB, QStringLiteral("savepoint bvx_bulk_notify"));
                // PostgreSQL refuses further statements in a transaction after an error until it
                // is rolled back to a savepoint; without this handler one bad object would stop
                // the rest.
                try {
                    InsertNotification(ADB, Kind, objectId, Template, Options);
                    // Counted only once the insert and the optional address update have both
                    // succeeded.
                    ++result.Created;
                } catch (const std::exception &E) {
                    Exec(ADB, QStringLiteral("rollback to savepoint bvx_bulk_notify"));
                    if (!result.Errors.isEmpty())
                        result.Errors += u';';
                    // Two failures read "17: text;21: text".
                    result.Errors += QStringLiteral("%1: %2").arg(objectId).arg(QString::fromUtf8(E.what()));
                }
            }
            result.Total = int(Ids.size());
        }
        // A failing commit also lands in the handler below, so counts are never returned for rows
        // that were not stored.
        ADB->Commit();
    } catch (const std::exception &E) {
        if (ADB->InTransaction())
            ADB->Rollback();
        // The counts gathered so far are dropped with the exception; the caller gets just the
        // message.
        throw EbvxException(QStringLiteral("Ошибка при создании оповещений для клиентов: %1").arg(QString::fromUtf8(E.what())));
    }
    return result;
}
