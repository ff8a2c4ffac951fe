/*
 * Carries one bulk run from pick to result message. The selector, or its hook, fills a list of
 * ids; the editor, or its hook, fills one record in a clone of the notifications container; that
 * record is then copied into a plain template that CreateBulkNotifications applies to the ids.
 * Leaving either window without OK ends the run before anything is created, but a pick confirmed
 * earlier stays in the caller's memory for the next attempt.
 */
#include "notifications/bulk_notify.h"

#include "notifications/notification_card.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/entity_selector_frame.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include <QCheckBox>

#include "base/db_connection.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "ui/actions.h"
#include "ui/class_registry.h"
#include "session/session.h"

bool BulkNotificationsAvailable()
{
    return TbvxClassRegistry::IsRegistered(QStringLiteral("TfrmNotification"));
}

// Returns a reference to a function-local static, so a hook assigned through it stays in force for
// the process until it is emptied again.
std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> &BulkNotifyPickHook()
{
    static std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> hook;
    return hook;
}

std::function<bool(TfrmNotification *)> &BulkNotifyEditHook()
{
    static std::function<bool(TfrmNotification *)> hook;
    return hook;
}

namespace {

// This table and the next are indexed by the kind and must keep its order. Index 4, the client
// groups, has no container of types, and its nullptr skips the lookup.
const TSelectClientEntity kKindEntity[] = {TSelectClientEntity::sceClients, TSelectClientEntity::sceClientContracts,
                                           TSelectClientEntity::sceAccounts, TSelectClientEntity::sceServiceGroups,
                                           TSelectClientEntity::sceClientGroups};
const char *const kKindTypes[] = {"client_types", "contract_types", "account_types", "service_group_types", nullptr};

// A missing field and a null one both give an invalid QVariant, which the callers turn into an
// empty text, 0 or false.
QVariant Value(TbuDataContainer *C, TbuRecord R, const char *Field)
{
    TbuField *f = C->FindField(QString::fromLatin1(Field));
    return f && !f->IsNull(R) ? f->GetAsVariant(R) : QVariant();
}

} // namespace

void RunBulkNotifications(QWidget *AOwner, int AKind, QList<qint64> &APicked, int &APickedKind)
{
    if (!BulkNotificationsAvailable())
        throw EbvxException(QStringLiteral("Создание оповещений недоступно"));
    const int kind = AKind;
    if (kind < 0 || kind > bnkSubscription)
        return;
    TbuDatabase *db = CurrentDatabase();
    TbuDBConnection *conn = CurrentDBConnection();
    if (!db || !conn)
        return;
    // A pick of another kind discards the previous one; the same kind starts from it.
    if (APickedKind != -1 && APickedKind != kind)
        APicked.clear();
    // Stored before the selector opens. If kind 0 had three ids and kind 1 is then cancelled, the
    // caller is left with an empty list and kind 1.
    APickedKind = kind;

    // 1. The objects.
    std::vector<qint64> checked(APicked.begin(), APicked.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = kKindEntity[kind];
    if (kKindTypes[kind])
        if (TbuDataContainer *types = db->FindContainer(QString::fromLatin1(kKindTypes[kind]))) {
            types->SQLCheckUp(true, false);
            pick.TypeRecords = types->Records();
        }
    pick.ShowPeriod = true;
    // The selector reads and writes this local vector. It is copied to APicked after OK, so a
    // cancelled pick does not alter the remembered ids.
    pick.CheckedIDs = &checked;
    bool picked = false;
    if (BulkNotifyPickHook()) {
        picked = BulkNotifyPickHook()(AOwner, pick);
    } else {
        picked = ShowFramerModal(AOwner, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                                 &TframeSelectClientEntity::SelectClientEntityCallBack, &pick)
                 == mrOk;
    }
    if (!picked)
        return;
    APicked = QList<qint64>(checked.begin(), checked.end());
    if (APicked.isEmpty())
        return;

    // 2. The notification, described once on a template record of a clone.
    TbuDataContainer *source = db->GetContainer(QStringLiteral("notifications"));
    std::unique_ptr<TbuDataContainer> clone = source->CreateClone(QString(), QStringLiteral("_bulk"), {}, QString());
    TbuRecord tmpl = clone->UserInsert();
    // Ends a pending edit on every way out, exceptions included. It is declared after the clone
    // and before the editor, so it runs once the editor is gone and while the clone still exists.
    struct TCleanUp
    {
        TbuDataContainer *C;
        ~TCleanUp()
        {
            if (C->UserEditMode() != uemNone)
                C->UserCancel();
        }
    } cleanUp{clone.get()};
    if (kind != bnkSubscription)
        clone->FieldByName(QStringLiteral("notification_object"))
            ->SetAsVariant(tmpl, BulkNotifyObject(TBulkNotifyKind(kind), 0));
    TfrmNotification editor(AOwner, clone.get());
    if (kind == bnkSubscription)
        editor.SetGroupOperationsMode(ngopmSubscribe);
    TParentData parent;
    parent.ViewMode = 2;
    editor.preload(parent, sqoCommit);
    const bool edited = BulkNotifyEditHook() ? BulkNotifyEditHook()(&editor) : editor.ShowModal() == mrOk;
    if (!edited)
        return;
    // Takes the clone's current new record if there is one after editing, otherwise the record
    // inserted above.
    tmpl = clone->UserNewRecord() ? clone->UserNewRecord() : tmpl;

    TBulkNotifyTemplate t;
    TbuDataContainer *c = clone.get();
    t.NotificationType = Value(c, tmpl, "notification_type").toString();
    t.CallType = Value(c, tmpl, "notification_call_type").toString();
    t.Severity = Value(c, tmpl, "severity").toString();
    t.ServiceClass = Value(c, tmpl, "service_class").toString();
    t.Addresses = Value(c, tmpl, "addresses").toString();
    t.NotificationObject = Value(c, tmpl, "notification_object").toInt();
    // Kept as a QVariant so that no threshold stays distinct from a threshold of 0.
    t.Threshold = Value(c, tmpl, "threshold");
    t.AutoThresCalc = Value(c, tmpl, "auto_thres_calc").toInt() != 0;
    t.QuantType = Value(c, tmpl, "quant_type").toLongLong();
    t.QuantUnits = Value(c, tmpl, "quant_units").toLongLong();
    TBulkNotifyOptions o;
    o.CreateByDefault = editor.chbCreateByDefault && editor.chbCreateByDefault->isChecked();
    o.AutoFillAddress = editor.chbAutoFillAddressAfterCreate && editor.chbAutoFillAddressAfterCreate->isChecked();

    // 3. The notifications; the count is known after the commit.
    TBulkNotifyResult result;
    {
        // The inner block ends the wait cursor before the message is shown.
        TWaitCursorGuard wait;
        result = CreateBulkNotifications(conn, TBulkNotifyKind(kind), APicked, t, o);
    }
    InformationDlg(AOwner, result.Message(), {bvx_mbOK});
}
