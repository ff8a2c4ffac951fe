// The notifications list: its card, group-edit, sending, flag, history and transfer commands.
#include "notifications/notifications_frame.h"
#include "notifications/notification_hooks.h"
#include "notifications/notification_pages.h"

#include "notifications/notification_card.h"
#include "notifications/notification_schedule.h"
#include "notifications/notification_templates.h"
#include "notifications/notification_monitor.h"
#include "notifications/notification_traffic.h"
#include "notifications/data/notification_files_routines.h"
#include "notifications/data/notification_routines.h"
#include "notifications/data/notification_groups_routines.h"
#include "notifications/data/notification_sending.h"
#include "shell/main_form_requests.h"

#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/colors.h"
#include "ui/common_types.h"
#include "ui/data_module.h"
#include "ui/field_conditions.h"
#include "ui/input_value.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/record_viewer.h"
#include "session/session.h"
#include "parameters/entity_params.h"
#include <QCheckBox>
#include <algorithm>
#include <map>

#include <QApplication>
#include <QGroupBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The commands ask for the connection at each use instead of keeping a pointer in the frame.
TbuDBConnection *Conn() { return CurrentDBConnection(); }

// Wraps an id as a qlonglong variant, so enum values such as the object kind and 64-bit ids reach
// SetAsVariant in the same type.
QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

} // namespace

// The caller must already have opened the insert or edit on C: the card works on that container,
// and R is not used. The result is ShowCard's answer, true on OK, so a test's replacement decides
// it without a window.
bool TframeNotifications::RunCard(TbuDataContainer *C, TbuRecord R)
{
    Q_UNUSED(R);
    // On a card's page the card's transaction holds the notification (the card sees it open).
    if (FInHostTransaction && !Conn()->InTransaction())
        Conn()->StartTransaction();
    TfrmNotification card(qobject_cast<QWidget *>(parent()), C);
    TParentData pd;
    pd.Container = ParentContainer;
    pd.Record = ParentRecord;
    pd.ViewMode = 0;
    // Inside a card the notification waits for the card's own commit.
    card.preload(pd, FInHostTransaction ? TSQLQueryOptions() : TSQLQueryOptions(sqoCommit));
    return ShowCard(&card);
}

// A frame on a host card must never commit here, since that would also commit the card's
// unfinished work. Elsewhere the work is committed at once. In both cases a failure is undone and
// then rethrown, so callers can reload the list and let the error travel on.
void TframeNotifications::RunOwnWork(const std::function<void(TbuDBConnection *)> &Work)
{
    TbuDBConnection *db = Conn();
    if (FInHostTransaction) {
        // One step of the host card's work: a failure takes back only this step.
        if (!db->InTransaction())
            db->StartTransaction();
        // The savepoint limits a failure to this step: if an earlier deletion succeeded and this
        // step throws, the deletion stays pending in the host's transaction. The name is reused by
        // each step, and the rollback goes to the newest one.
        db->Execute(u"savepoint bvx_notifications_frame"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
        try {
            Work(db);
        } catch (...) {
            db->Execute(u"rollback to savepoint bvx_notifications_frame"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
            throw;
        }
        return;
    }
    // Commit stands inside the try so that a failing commit is rolled back as well. The
    // InTransaction test covers failures that come before a transaction was opened or after it has
    // already ended.
    try {
        Work(db);
        db->Commit();
    } catch (...) {
        if (db->InTransaction())
            db->Rollback();
        throw;
    }
}

// A new notification needs an owner, so the list of all notifications (parent id 0) and a frame
// without an object kind do nothing here.
void TframeNotifications::acNewExecute()
{
    TbuDataContainer *c = Container();
    if (ParentId == 0 || FNotificationObject == noNull || !TbvxPermissions::Allow(c, avNew, QString(), true) || !ChangesAllowed())
        return;
    TbuRecord r = c->UserInsert();
    try {
        // The column that takes the parent id depends on the object kind, and notification_object
        // records that same kind. Both are set before the card opens, so the two must be kept in
        // agreement here.
        c->FieldByName(NotificationObjectField(FNotificationObject))->SetAsVariant(r, Id(ParentId));
        c->FieldByName(u"notification_object"_qs)->SetAsVariant(r, Id(FNotificationObject));
        if (!RunCard(c, r))
            return;
    } catch (...) {
        // The card may have ended the insert before the exception arrived, so the cancel is made
        // only while the container is still in an edit mode. Without it the container would be
        // left with a pending record.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    Refresh();
}

// Copies the current row, not the selection, into a new record and opens the card on it. Unlike
// acNewExecute it needs no parent id, because the owner's columns come from the copied row, so it
// also works in the list of all notifications.
void TframeNotifications::acNewAsCopyExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur || !TbvxPermissions::Allow(c, avNew, QString(), true) || !ChangesAllowed())
        return;
    TbuRecord r = c->UserInsert();
    try {
        c->CopyRecordFrom(r, cur, false);
        // These three assignments must follow CopyRecordFrom, which could otherwise bring the
        // source's values back. A copy of notification 42 thus starts without an id, in state
        // Created and with no sent value, whatever 42 had.
        c->FieldByName(u"notification_id"_qs)->SetNull(r);
        c->FieldByName(u"notification_state"_qs)->SetAsVariant(r, u"Created"_qs);
        c->FieldByName(u"sent"_qs)->SetNull(r);
        // The card's answer is ignored because the list is reloaded after OK and Cancel alike.
        RunCard(c, r);
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        Refresh();
        throw;
    }
    Refresh();
}

// Two or more selected rows go to GroupEdit. A single selected row is edited even if another row
// is current, and with no selection the current row is taken.
void TframeNotifications::acEditExecute()
{
    TbuDataContainer *c = Container();
    std::vector<TbuRecord> list = SelectedRecords();
    if (list.size() > 1) {
        if (TbvxPermissions::Allow(c, avEdit, QString(), true) && ChangesAllowed())
            GroupEdit(list);
        return;
    }
    TbuRecord cur = list.size() == 1 ? list.front() : CurrentRecord();
    if (!cur || !TbvxPermissions::Allow(c, avEdit, QString(), true) || !ChangesAllowed())
        return;
    TbuRecord r = c->UserEdit(cur);
    try {
        if (!RunCard(c, r))
            return;
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    Refresh();
}

// Works on the selection alone: unlike the commands that use Chosen, it does not fall back to the
// current row, so with nothing selected nothing is deleted.
void TframeNotifications::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    std::vector<TbuRecord> list = SelectedRecords();
    if (list.empty() || !ChangesAllowed())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(u"выделенные записи"_qs),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    {
        TWaitCursorGuard wait;
        TbuField *id = c->FieldByName(u"notification_id"_qs);
        QList<qint64> ids;
        for (TbuRecord r : list)
            ids << id->AsInt64(r);
        // The list is reloaded after a failure too, so it shows what the database holds before the
        // error goes on to the caller.
        try {
            RunOwnWork([&](TbuDBConnection *db) { TNotificationRoutines::Delete(db, ids); });
        } catch (...) {
            Refresh();
            throw;
        }
    }
    Refresh();
}

void TframeNotifications::acViewExecute()
{
    if (!CurrentRecord() || !Wrapper())
        return;
    TfrmViewRecordW w(qobject_cast<QWidget *>(parent()));
    w.Wrapper = Wrapper();
    w.ShowModal();
}

// The rows must belong to this frame's container, because its field reads them. The ids keep the
// order of the rows.
QList<qint64> TframeNotifications::Ids(const std::vector<TbuRecord> &ARows)
{
    TbuField *id = Container()->FieldByName(u"notification_id"_qs);
    QList<qint64> ids;
    for (TbuRecord r : ARows)
        ids << id->AsInt64(r);
    return ids;
}

// The rows a command acts on: the selection, or the current row when nothing is selected. Empty
// when there is neither, which callers must test before they use front().
std::vector<TbuRecord> TframeNotifications::Chosen()
{
    std::vector<TbuRecord> list = SelectedRecords();
    if (list.empty() && CurrentRecord())
        list.push_back(CurrentRecord());
    return list;
}

// Callers collect their ids before this call, because the reload replaces the list they were read
// from. With notification 57 focused, its id is read first, the work runs, the list reloads and
// Locate(57) brings the focus back; with no current row the id is 0 and Locate is skipped. An
// exception from the work passes through, so code after the call runs on success alone.
void TframeNotifications::RunStatements(const std::function<void(TbuDBConnection *)> &Statements)
{
    // The focused notification stays focused after the reload.
    const qint64 focused = CurrentRecord() ? Container()->FieldByName(u"notification_id"_qs)->AsInt64(CurrentRecord()) : 0;
    {
        TWaitCursorGuard wait;
        try {
            RunOwnWork(Statements);
        } catch (...) {
            Refresh();
            throw;
        }
    }
    Refresh();
    if (focused > 0)
        Locate(focused);
}

// Sends either the marked rows of the list or, in groups mode, the notifications of the checked
// client groups. The two ways exclude each other: in groups mode no marks are collected, and
// otherwise an empty set of marks ends the command with a warning.
void TframeNotifications::acSendNotificationsExecute()
{
    TbuDataContainer *c = Container();
    TbuField *checked = c->FieldByName(u"is_checked"_qs), *id = c->FieldByName(u"notification_id"_qs);
    // Groups mode needs all three: the list of all notifications, an existing group filter and the
    // option itself. On an object's card the marks decide, whatever the option says.
    const bool onlyGroups = ParentId == 0 && FwrClientGroup && IsOnlySelectedGroupsMode();
    FOnlySelGroups = onlyGroups;
    const QList<qint64> groups = CheckedClientGroups();
    // Only this user's marks among the rows the list shows go out.
    QList<qint64> ids;
    // The loop condition includes the mode, so in groups mode the body never runs. A null
    // is_checked counts as not marked.
    for (int i = 0; i < c->Records()->RecordCount() && !onlyGroups; ++i) {
        TbuRecord r = c->Records()->At(i);
        if (!checked->IsNull(r) && checked->AsInt64(r) == 1)
            ids << id->AsInt64(r);
    }
    if (ids.isEmpty() && !onlyGroups) {
        WarningDlg(this, QStringLiteral("Вы не отметили для оповещения ни одной записи \n(Операции\\Отмечен)"),
                   {bvx_mbOK});
        return;
    }
    if (onlyGroups && groups.isEmpty()) {
        WarningDlg(this, u"Вы не выбрали для оповещения ни одной группы клиентов"_qs, {bvx_mbOK});
        return;
    }
    // This affects the wording of the question and nothing else; what is sent depends on
    // onlyGroups. The switch is tested first, before its toolbar action is dereferenced.
    const bool groupsShown = chbOnlySelGroups && ParentId == 0 && FchbOnlySelGroupsAction->isVisible();
    if (ConfirmationDlg(this,
                        groupsShown ? u"Отослать отмеченные (или только принадлежащие выбранным группам клиентов) оповещения?"_qs
                                    : u"Отослать отмеченные оповещения?"_qs,
                        {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TNotificationSendScope scope;
    // Object turns a missing kind into -1, while ParentObject passes the raw enum value next to
    // ParentId. The groups are handed over in both modes, so OnlyGroups is what tells them apart;
    // Ids stays empty in groups mode.
    scope.Object = FNotificationObject == noNull ? -1 : int(FNotificationObject);
    scope.ParentObject = int(FNotificationObject);
    scope.ParentId = ParentId;
    scope.Groups = groups;
    scope.OnlyGroups = onlyGroups;
    if (!onlyGroups)
        scope.Ids = ids;
    // The lambda fills this local by reference. If sending throws, LastSendResults keeps the
    // outcome of the previous sending, because the assignment below is not reached.
    QList<TNotificationSendResult> results;
    RunStatements([&](TbuDBConnection *Db) { results = TNotificationSending::Send(Db, scope); });
    LastSendResults = results;
    // One result that was not queued is enough to show the summary; when all were queued, nothing
    // is shown.
    if (std::any_of(results.begin(), results.end(), [](const TNotificationSendResult &R) { return !R.Queued; }))
        WarningDlg(this, TNotificationSending::Summary(results), {bvx_mbOK});
}

// Tag is also the value written as the mark, so it must stay 0 or 1. Any value other than 0 gets
// the question about setting the mark.
void TframeNotifications::acResetCheckedExecute(int Tag)
{
    const std::vector<TbuRecord> rows = Chosen();
    if (rows.empty())
        return;
    const QString text = Tag == 0 ? u"Сбросить состояние \"Отмечен для уведомления\" для выбранных записей"_qs
                                  : u"Установить состояние \"Отмечен для уведомления\" для выбранных записей"_qs;
    if (ConfirmationDlg(this, text, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const QList<qint64> ids = Ids(rows);
    RunStatements([&](TbuDBConnection *Db) { TNotificationSending::SetMarks(Db, ids, Tag); });
}

namespace {

// The card's change boxes and the columns each one carries to the chosen notifications.
struct TGroupEditBox
{
    // The key of the box in the card's ChangeBoxes map.
    int Tag;
    std::vector<const char *> Fields;
};
// Columns that belong together share a row: ticking box 12 writes both check_balance_on_begin_dt
// and balance_sum. A column name the container does not know is skipped without a message, so a
// typing error here shows up as a value that never changes. Boxes 10 and 23 are not in the table,
// since GroupEdit handles them as resets rather than column values.
const TGroupEditBox kGroupEditBoxes[] = {
    {1, {"notification_object"}}, {2, {"notification_call_type"}}, {3, {"notification_type"}}, {4, {"severity"}},
    {5, {"service_type_id"}}, {8, {"threshold", "auto_thres_calc", "value_type"}}, {6, {"addresses"}},
    {7, {"msg_template"}}, {11, {"is_detailed"}}, {12, {"check_balance_on_begin_dt", "balance_sum"}},
    {13, {"quant_type", "is_prev_qnt"}}, {15, {"currency"}}, {16, {"bw_group_type"}}, {17, {"bw_above_cnt"}},
    {18, {"bw_above_cnt_sum"}}, {19, {"days"}}, {20, {"day_group_id"}}, {22, {"traffic_expense_mode"}},
    {21, {"prc_expense"}}};

} // namespace

// The card edits a template record in a clone of the container, so the list's own records are not
// touched while it is open. On OK the ticked boxes decide which template values and attached data
// go to the chosen notifications. Those writes go through TNotificationSending::GroupEdit, which
// gets one callback for a single id and one for many ids together.
void TframeNotifications::GroupEdit(const std::vector<TbuRecord> &ARows)
{
    TbuDataContainer *c = Container();
    const QList<qint64> ids = Ids(ARows);
    std::unique_ptr<TbuDataContainer> clone = c->CreateClone(QString(), QStringLiteral("_group"), {}, QString());
    TbuRecord tmpl = clone->UserInsert();
    struct TCleanUp
    {
        // Ends the template insert on every way out, exceptions included. Locals are destroyed in
        // reverse order, so the card goes first, then this guard cancels the record, and the clone
        // it points to is freed last.
        TbuDataContainer *C;
        ~TCleanUp()
        {
            if (C->UserEditMode() != uemNone)
                C->UserCancel();
        }
    } cleanUp{clone.get()};
    TfrmNotification card(qobject_cast<QWidget *>(parent()), clone.get());
    card.SetGroupOperationsMode(ngopmEdit);
    TParentData pd;
    pd.ViewMode = 2;
    card.preload(pd, sqoCommit);
    const bool ok = ShowCard(&card);
    TNotificationGroupEditResult result;
    result.Total = int(ids.size());
    if (ok) {
        // After the card closes, the values are read from the record the clone now reports as new;
        // the pointer from UserInsert serves when it reports none.
        tmpl = clone->UserNewRecord() ? clone->UserNewRecord() : tmpl;
        // A tag without a box in the card counts as unticked. The count test comes first so that
        // the lookup by tag does not add an empty entry and dereference it.
        auto boxOn = [&](int Tag) { return card.ChangeBoxes.count(Tag) && card.ChangeBoxes[Tag]->isChecked(); };
        auto on = [](QCheckBox *B) { return B && B->isChecked(); };
        QList<std::pair<QString, QVariant>> fields;
        for (const TGroupEditBox &b : kGroupEditBoxes) {
            // Boxes 5 and 8 count only while their panels are shown in the card, so a value hidden
            // by other choices is not written. isVisibleTo is used because the card itself may
            // already be closed, when isVisible would give false for everything on it.
            if (!boxOn(b.Tag) || (b.Tag == 5 && !(card.pnlServiceType && card.pnlServiceType->isVisibleTo(&card)))
                || (b.Tag == 8 && !(card.pnlThreshold && card.pnlThreshold->isVisibleTo(&card))))
                continue;
            // A null in the template is collected as an empty QVariant instead of being left out.
            // With box 8 ticked, threshold 100 and the other two columns null, the list gets three
            // pairs: 100 and two empty values.
            for (const char *name : b.Fields)
                if (TbuField *f = clone->FindField(QString::fromLatin1(name)); f && !f->IsIgnored())
                    fields << std::pair{f->Name(), f->IsNull(tmpl) ? QVariant() : f->AsVariant(tmpl)};
        }
        // The repeat time is reset only if box 23 is ticked and the card also reports the time as
        // cleared; ticking the box is not enough.
        const bool schedule = boxOn(10), lastRepeat = boxOn(23) && card.LastRepeatTimeCleared();
        // Ticking the phone codes box alone changes nothing: codes must be filled in, or the clear
        // box ticked. This keeps an empty editor from wiping the codes of all targets by accident.
        const bool codes = on(card.chbPhoneCodes) && (card.PhoneCodesFilled() || on(card.chbClearPhoneCodes));
        const bool params = on(card.chbParameters);
        // Files: the chosen ones added to each target, or every file of the target removed.
        const bool files = on(card.chbNotificationFiles) && card.chbNotificationFiles->isEnabled()
                           && (on(card.chbClearNotificationFiles) || card.tsNotificationFiles->IsModified());
        const bool autoAddress = on(card.chbAutoFillAddressAfterCreate);
        TbuField *idField = c->FieldByName(u"notification_id"_qs);
        // The callback for one notification gets just an id, but the card's Save methods want the
        // list's row. Since ids and this map are built from the same ARows, the lookup finds a row
        // for every id.
        std::map<qint64, TbuRecord> rowOf;
        for (TbuRecord r : ARows)
            rowOf[idField->AsInt64(r)] = r;
        TWaitCursorGuard wait;
        try {
            // Each notification whole or not at all: its row, then its resets, then the rewrites.
            result = TNotificationSending::GroupEdit(Conn(), ids, [&](qint64 Id) {
                TbuDBConnection *db = Conn();
                TNotificationSending::UpdateFields(db, Id, fields);
                // Parameters are reset when they are to be cleared or when there are new ones to
                // take their place. With the box ticked, no clearing and an empty editor, the old
                // parameters stay. The resets must run before the saves below, or they would take
                // away what was just written.
                TNotificationSending::ResetForGroupEdit(
                    db, Id, schedule, lastRepeat, codes,
                    params && (on(card.chbClearNotificationParams) || TEntityParamsEditor::RecordsCount(card.NotificationParams()) > 0));
                if (autoAddress)
                    TNotificationSending::FillDefaultAddress(db, Id);
                TbuRecord row = rowOf[Id];
                if (schedule)
                    card.SaveSchedule(c, row, {}, false);
                // With the clear box ticked the reset above has already done the work, so no codes
                // are saved.
                if (codes && !on(card.chbClearPhoneCodes))
                    card.SavePhoneCodes(c, row, false);
                if (params && !on(card.chbClearNotificationParams)
                    && TEntityParamsEditor::RecordsCount(card.NotificationParams()) > 0)
                    card.SaveParams(c, row, {}, false);
                // Removal wins when the clear box is ticked, and files chosen in the card are then
                // not added.
                if (files && on(card.chbClearNotificationFiles))
                    TNotificationFilesRoutines::DeleteOfNotification(db, Id);
                else if (files)
                    card.SaveFiles(c, row, {});
            }, [&](const QList<qint64> &All) {
                // Every step goes to all of them in one statement; a part that fails is written
                // again notification by notification above, to name the failing ones.
                TbuDBConnection *db = Conn();
                // clearParams and newParams cannot both be true, and together they give the same
                // condition as the reset in the callback above. The two callbacks must keep the
                // same steps in the same order, otherwise a notification's outcome would depend on
                // which of them wrote it.
                const bool clearParams = params && on(card.chbClearNotificationParams);
                const bool newParams = params && !clearParams && TEntityParamsEditor::RecordsCount(card.NotificationParams()) > 0;
                TNotificationSending::UpdateFields(db, All, fields);
                TNotificationSending::ResetForGroupEdit(db, All, schedule, lastRepeat, codes, clearParams || newParams);
                if (autoAddress)
                    TNotificationSending::FillDefaultAddress(db, All);
                if (schedule)
                    card.SaveScheduleOf(All);
                if (codes && !on(card.chbClearPhoneCodes))
                    card.AddPhoneCodesTo(All);
                if (newParams)
                    card.SaveParamsOf(All);
                if (files && on(card.chbClearNotificationFiles))
                    TNotificationFilesRoutines::DeleteOfNotifications(db, All);
                else if (files)
                    card.SaveFilesOf(All);
            });
        } catch (const std::exception &E) {
            // An exception is reported here and not passed on. The summary below is skipped and
            // LastGroupEditResult keeps its earlier value.
            ErrorDlg(this, QStringLiteral("Ошибка при создании оповещений для клиентов: %1").arg(QString::fromUtf8(E.what())),
                     {bvx_mbOK});
            Refresh();
            return;
        }
    }
    // A cancelled card comes here too: the total is filled in, but no write was attempted.
    LastGroupEditResult = result;
    InformationDlg(this, QStringLiteral("Изменено %1 из %2 %3.").arg(result.Changed).arg(result.Total)
                             .arg(u"оповещений"_qs + (result.Errors.isEmpty() ? QString() : u". Ошибки "_qs + result.Errors)),
                   {bvx_mbOK});
    Refresh();
}

// AField must name a column of the list. The action for client notifications does nothing when the
// list's object kind is noClient.
void TframeNotifications::acSwitchFlagExecute(TbvxAction *Action, const char *AField)
{
    const std::vector<TbuRecord> rows = Chosen();
    if (rows.empty() || (Action == acIsEnabledForClNotify && FNotificationObject == noClient))
        return;
    // The mark of the focused row is switched; that new mark is written to every chosen row.
    TbuField *flag = Container()->FieldByName(QString::fromLatin1(AField));
    TbuRecord focused = CurrentRecord() ? CurrentRecord() : rows.front();
    // A null flag counts as off. If the focused row has 1 and two other chosen rows have 0 and
    // null, the new mark is 0 and all three are written as 0; the rows are not toggled one by one.
    const int mark = !flag->IsNull(focused) && flag->AsInt64(focused) == 1 ? 0 : 1;
    // The action shows the new mark before the question is asked, which is why a refusal has to
    // restore it from the current row.
    Action->setChecked(mark == 1);
    if (ConfirmationDlg(this, u"Изменить выбранные записи?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk) {
        SyncFlagMarks();
        return;
    }
    const QList<qint64> ids = Ids(rows);
    RunStatements([&](TbuDBConnection *Db) { TNotificationRoutines::SetFlag(Db, AField, ids, mark); });
    SyncFlagMarks();
}

void TframeNotifications::acResetNotificationSentFlagExecute()
{
    const std::vector<TbuRecord> rows = Chosen();
    if (rows.empty())
        return;
    if (ConfirmationDlg(this, u"Изменить выбранные записи?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const QList<qint64> ids = Ids(rows);
    RunStatements([&](TbuDBConnection *Db) { TNotificationRoutines::ResetSentFlag(Db, ids); });
}

// Checking the last results starts without a question; stopping the tracking asks first.
void TframeNotifications::acTrackExecute(bool AStop)
{
    const std::vector<TbuRecord> rows = Chosen();
    if (rows.empty())
        return;
    if (AStop && ConfirmationDlg(this, u"Изменить выбранные записи?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    const QList<qint64> ids = Ids(rows);
    RunStatements([&](TbuDBConnection *Db) {
        if (AStop)
            TNotificationGroupRoutines::StopTracking(Db, ids);
        else
            TNotificationGroupRoutines::CheckLastResults(Db, ids);
    });
}

// The cut-off date comes from AskHistoryDate when it is set, otherwise from the input dialog.
// Leaving either one ends the command before anything is deleted.
void TframeNotifications::acClearHistoryExecute()
{
    QString prompt = u"Укажите дату, до которой очистить всю историю по оповещениям (с учетом текущих фильтров)"_qs;
    if (ParentId > 0)
        prompt += u" клиента"_qs;
    QDateTime before;
    if (AskHistoryDate) {
        if (!AskHistoryDate(prompt, before))
            return;
    } else {
        TfrmInputValue d(qobject_cast<QWidget *>(parent()));
        d.SetInputType(itDate);
        d.SetPrompt(prompt);
        d.SetPromptType(ptQuestion);
        d.SetVisiblePanels(TVisiblePanels(vpPrompt) | vpMain | vpCheck);
        d.PrepareControls(u"Очистка истории оповещений"_qs);
        d.CheckBox->setText(u"Сегодня"_qs);
        d.SetDate(DM ? DM->WorkDate() : QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime())));
        if (d.exec() != QDialog::Accepted)
            return;
        // The check box takes the present moment, not midnight: ticked at 15:30, it gives a
        // cut-off of today 15:30. Unticked, the date in the dialog is used.
        before = d.CheckBox->isChecked() ? QDateTime::currentDateTime() : DateTimeToQDateTime(d.Date());
    }
    // Under a filter only the notifications it keeps (those the list holds); without one, all.
    const bool all = BuildFilterCondition().trimmed().isEmpty();
    // The list of ids stays empty when there is no filter, but it can also be empty because the
    // filter keeps no rows. The all flag passed along is what separates the two cases, so it must
    // not be replaced by a test for an empty list.
    QList<qint64> ids;
    if (!all) {
        TbuDataContainer *c = Container();
        TbuField *id = c->FieldByName(u"notification_id"_qs);
        for (int i = 0; i < c->Records()->RecordCount(); ++i)
            ids << id->AsInt64(c->Records()->At(i));
    }
    RunStatements([&](TbuDBConnection *Db) { LastClearedHistoryRows = TNotificationGroupRoutines::ClearHistory(Db, before, all, ids); });
}

// A function-local static, so all frames share one picker. Until the program assigns it the picker
// is empty, and the transfer command returns without doing anything.
TframeNotifications::TTransferTargetPicker &TframeNotifications::TransferTargetPicker()
{
    static TTransferTargetPicker picker;
    return picker;
}

void TframeNotifications::acTransferExecute()
{
    const std::vector<TbuRecord> rows = Chosen();
    if (rows.empty() || !TransferTargetPicker())
        return;
    TbuField *object = Container()->FieldByName(u"notification_object"_qs);
    const int kind = int(object->AsInt64(rows.front()));
    // The picker works on a copy, so Cancel leaves the remembered choice as it was.
    QList<qint64> targets = FNotifClientsList;
    if (!TransferTargetPicker()(qobject_cast<QWidget *>(parent()), kind, targets))
        return;
    // Stored before the count is checked: a choice of two objects is refused below, but both are
    // still passed in as checked next time, so the user can untick one.
    FNotifClientsList = targets;
    if (targets.isEmpty())
        return;
    // One target: the notifications are not spread over several objects.
    if (targets.size() > 1) {
        WarningDlg(this, u"Оповещения переносятся на один объект. Отметьте только один."_qs, {bvx_mbOK});
        return;
    }
    // The first chosen row sets the kind. If five rows are chosen, the first is of kind 1 and two
    // are of kind 2, then three are moved and the message reports 3 of 5, with 2 left where they
    // were.
    std::vector<TbuRecord> same;
    for (TbuRecord r : rows)
        if (int(object->AsInt64(r)) == kind)
            same.push_back(r);
    const QList<qint64> ids = Ids(same);
    RunStatements([&](TbuDBConnection *Db) { TNotificationGroupRoutines::Transfer(Db, ids, kind, targets.front()); });
    if (same.size() < rows.size())
        InformationDlg(this,
                       u"Перенесено %1 из %2. Оповещения другого вида объекта не переносятся: %3."_qs.arg(same.size())
                           .arg(rows.size())
                           .arg(rows.size() - same.size()),
                       {bvx_mbOK});
}

// The current row is the source and the other chosen rows are the targets.
void TframeNotifications::acCopyScheduleExecute()
{
    TbuRecord current = CurrentRecord();
    if (!current)
        return;
    const qint64 from = Container()->FieldByName(u"notification_id"_qs)->AsInt64(current);
    QList<qint64> targets = Ids(Chosen());
    // The source must not be its own target. This also covers the case with no selection, where
    // Chosen returns just the current row: the list becomes empty and the user is asked to select
    // others.
    targets.removeAll(from);
    if (targets.isEmpty()) {
        InformationDlg(this, u"Выделите оповещения, которым нужно расписание текущего"_qs, {bvx_mbOK});
        return;
    }
    if (ConfirmationDlg(this, u"Скопировать расписание текущего оповещения в выделенные (%1)?"_qs.arg(targets.size()),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    RunStatements([&](TbuDBConnection *Db) { TNotificationGroupRoutines::CopySchedule(Db, from, targets); });
}

// Sets the check marks of the four flag actions from the current row. No current row, a missing
// column, a null or any value other than 1 leaves an action unchecked. The actions are
// dereferenced without a test, so they must exist before this is called.
void TframeNotifications::SyncFlagMarks()
{
    TbuRecord r = CurrentRecord();
    TbuDataContainer *c = Container();
    auto mark = [&](TbvxAction *A, const char *F) {
        TbuField *f = c->FindField(QString::fromLatin1(F));
        A->setChecked(r && f && !f->IsNull(r) && f->AsInt64(r) == 1);
    };
    mark(acIsEnabled, "is_enabled");
    mark(acIsEnabledForClNotify, "is_enabled_for_cl_notify");
    mark(acIsDetailed, "is_detailed");
    mark(acIsChecked, "is_checked");
}

// The strings are the names the classes are registered under, so a renamed class needs its string
// looked at as well. The template classes and the hooks are registered by their own functions,
// which makes this the one call for the whole set.
void RegisterNotificationClasses()
{
    TbvxClassRegistry::Register<TframeNotifications>(QStringLiteral("TframeNotifications"));
    TbvxClassRegistry::Register<TfrmNotification>(QStringLiteral("TfrmNotification"));
    TbvxClassRegistry::Register<TfrmNotificationSchedule>(QStringLiteral("TfrmNotificationSchedule"));
    RegisterNotificationTemplateClasses();
    RegisterNotificationHooks();
}
