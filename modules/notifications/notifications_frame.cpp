// The notifications list (see the header).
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

// Drives a grid of notifications: builds its toolbars, actions, filters and side panels, turns the
// filter controls into a query condition, and reloads the rows with whatever depends on the
// focused one. DoInit creates the controls, DoLoadState restores the saved choices, and DoRefresh
// hands BuildFilterCondition to the container, rebuilds the nodes and ends in FollowCurrentRow.
// ParentId sets the mode: zero is the list of all notifications with the client filters, any other
// value is the list of one parent object. FRefreshing keeps the panels off rows being freed, and
// FInHostTransaction keeps the frame from ending a transaction its host owns.
TbuDBConnection *Conn() { return CurrentDBConnection(); }

QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

TbuDataContainer *Notifications() { return NotificationContainer(u"notifications"_qs); }

// A null container, an absent field and an ignored one all count as not having the field, so the
// result of Notifications() can be passed in unchecked.
bool HasField(TbuDataContainer *C, const char *Name)
{
    TbuField *f = C ? C->FindField(QString::fromLatin1(Name)) : nullptr;
    return f && !f->IsIgnored();
}

// The label is added before the combo so that the caption stands in front of it. The bar owns
// both, and the size policy lets the width follow items that callers add after this returns.
QComboBox *FilterCombo(QToolBar *Bar, const char *Name, const QString &Caption)
{
    Bar->addWidget(new QLabel(Caption, Bar));
    auto *c = new QComboBox(Bar);
    c->setObjectName(QString::fromLatin1(Name));
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Bar->addWidget(c);
    return c;
}

} // namespace

TframeNotifications::TframeNotifications(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameNotifications"));
    SetToolsVisibleOnCreate(true);
    ShowCard = [](TfrmNotification *F) { return F->ShowModal() == mrOk; };
    GoToClient = [](qint64 ClientId) {
        // The cast gives null both when there is no main form and when the form does not take such
        // requests; the jump is then silently skipped.
        if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data())) {
            TGoToRec rec;
            rec.Obj = QStringLiteral("c");
            rec.Spec = QStringLiteral("i");
            rec.Id = QString::number(ClientId);
            main->GoToObj(rec);
        }
    };
}

TframeNotifications::~TframeNotifications()
{
    // The grid outlives this part of the frame: its last focus changes must not reach the panels.
    if (vstData)
        vstData->OnFocusChanged = nullptr;
    // FollowCurrentRow, DoSetCurrentRecord, DoLoadState and DoSaveState read a null history panel
    // as "there are no panels", so a call that still arrives during destruction leaves them alone.
    dckPnlHistory = nullptr;
}

// The null test comes first because the permission check is given the container. All of these must
// hold: the container exists, it is not ignored, viewing is permitted and the sending feature is
// on.
bool TframeNotifications::IsEnabled()
{
    TbuDataContainer *n = Notifications();
    return n && n->IsNotIgnored() && TbvxPermissions::Allow(n, avView, QString(), true)
           && NotificationFeature("SEND_NOTIFICATIONS");
}

// Narrows the general test to one kind of object by the columns the schema has: a contract needs
// contract_id and an account needs account_id besides notification_object, while a client needs
// only notification_object. A service group and noNull ask for nothing more than the general test.
bool TframeNotifications::IsEnabled(TNotificationObject AObject)
{
    if (!IsEnabled())
        return false;
    TbuDataContainer *n = Notifications();
    switch (AObject) {
    case noContract: return HasField(n, "notification_object") && HasField(n, "contract_id");
    case noClient: return HasField(n, "notification_object");
    case noAccount: return HasField(n, "notification_object") && HasField(n, "account_id");
    case noSrvGroup:
    case noNull: break;
    }
    return true;
}

TframeNotifications *TframeNotifications::CreateParented(QObject *AOwner, QWidget *AParent, TbuDataContainer *AParCont,
                                                         TbuRecord AParRec, qint64 AParID, TNotificationObject AParObj,
                                                         const QString &ASGServiceClass, bool AInHostTransaction)
{
    TWaitCursorGuard wait;
    auto *f = new TframeNotifications(AOwner);
    // A failure at any step deletes the frame and passes the error on, so no half-built frame
    // stays on the parent widget.
    try {
        f->hide();
        TswDataFrame::PlaceOn(f, AParent);
        f->SetAutoOptions(TAutoOptions(aoClose) | aoDone);
        f->SetCanRefresh(true);
        f->FInHostTransaction = AInHostTransaction;
        f->Init();
        // The parent is set before SetNotificationObject, which reads ParentId to decide which
        // filters show, whether the object can be changed and whether the New action is visible.
        f->ParentContainer = AParCont;
        f->ParentRecord = AParRec;
        f->ParentId = AParID;
        f->SetNotificationObject(AParObj);
        if (AParObj == noSrvGroup)
            f->SetServiceClass(ASGServiceClass);
        f->Open();
        // The object's notifications are shown at once, not after a refresh by hand.
        f->Refresh();
        f->show();
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

void TframeNotifications::DoInit()
{
    // A container assigned beforehand is kept; only a frame without one takes its own clone of the
    // notifications.
    if (!Container())
        if (TbuDataContainer *n = Notifications())
            SetContainerAsClone(n, QString(), u"_frame"_qs);
    TswDataFrameWrapper::DoInit();
    TbuDataContainer *c = Container();
    c->SQLCheckIgnored();
    // Asked once, here: the update handlers below capture the answer by value, so a right changed
    // later does not reach them while this frame lives. The settings action, by contrast, asks at
    // each update.
    const bool canEdit = TbvxPermissions::Allow(c, avEdit, QString(), true);
    AllowActions({acNew, acNewAsCopy, acRefresh}, true, false);
    AllowActions({acView}, true, false);
    const bool canDelete = TbvxPermissions::Allow(c, avDelete, QString(), true);
    AllowActions({acEdit}, canEdit, false);
    AllowActions({acDelete}, canDelete, false);
    AllowActions({acDelete}, canDelete, true);
    SetMultiSelect(true);
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acNewAsCopy->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewAsCopyExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    acView->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acViewExecute(); }); };
    acGoToNotification = new TbvxAction(u"acGoToNotification"_qs, u"Перейти к оповещению..."_qs, this);
    acGoToNotification->setToolTip(u"Перейти к текущему оповещению"_qs);
    // The action has two modes. With FGoToNotificationOf set it goes to the notification itself,
    // after the same test that enables the action, and beeps when no client with an id of at least
    // 1 is found. Without it, it goes to the notification's client through GoToClient and does
    // nothing when there is none.
    acGoToNotification->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            TbuRecord r = CurrentRecord();
            if (!r || FNotificationsViewMode != nvmDefault)
                return;
            const qint64 id = Container()->FieldByName(u"notification_id"_qs)->AsInt64(r);
            if (FGoToNotificationOf) {
                if (!GoToNotificationEnabled())
                    return;
                const QVariant client = TNotificationRoutines::ClientOf(Conn(), id);
                if (client.isNull() || client.toLongLong() < 1) {
                    QApplication::beep();
                    return;
                }
                FGoToNotificationOf(client.toLongLong(), id);
                return;
            }
            const QVariant client = TNotificationRoutines::ClientOf(Conn(), id);
            if (!client.isNull() && GoToClient)
                GoToClient(client.toLongLong());
        });
    };
    acGoToNotification->OnUpdate = [this](TbvxAction *A) {
        if (FGoToNotificationOf) {
            A->setVisible(ParentId == 0);
            A->setEnabled(GoToNotificationEnabled());
            return;
        }
        A->setEnabled(CurrentRecord() != nullptr && FNotificationsViewMode == nvmDefault);
    };
    if (pmData)
        pmData->addAction(acGoToNotification);
    // SetGoToNotificationOf can run before this action exists; it then only stores the function,
    // and the action becomes the default one here.
    if (FGoToNotificationOf)
        SetDefaultAction(acGoToNotification);
    acCopySchedule = new TbvxAction(u"acCopySchedule"_qs, u"Расписание в выделенные"_qs, this);
    acCopySchedule->setToolTip(u"Скопировать расписание текущего оповещения в остальные выделенные оповещения"_qs);
    acCopySchedule->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acCopyScheduleExecute(); }); };
    // At least two rows must be chosen, since the current one is the source of the schedule and
    // the others receive it.
    acCopySchedule->OnUpdate = [this, canEdit](TbvxAction *A) {
        A->setEnabled(canEdit && CurrentRecord() != nullptr && ChangesAllowed() && Chosen().size() > 1);
    };
    if (pmData)
        pmData->addAction(acCopySchedule);
    if (tbData)
        tbData->addAction(acCopySchedule);

    // Operations: manual sending, the marks and the flags.
    tbxOperations = new QToolBar(this);
    tbxOperations->setObjectName(u"tbxOperations"_qs);
    const bool canChange = canEdit;
    // The helper captures by reference and is called only inside DoInit. The handlers it stores
    // outlive that call, so they hold their own copies of Proc and Enabled; capturing those by
    // reference would leave them dangling.
    auto op = [&](TbvxAction *&A, const char *Name, const QString &Caption, const QString &Hint, bool Checkable,
                  std::function<void()> Proc, std::function<bool()> Enabled) {
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        A->setToolTip(Hint);
        A->setCheckable(Checkable);
        A->OnExecute = [Proc](TbvxAction *) { GuardedCall(Proc); };
        A->OnUpdate = [this, Enabled](TbvxAction *Self) {
            Self->setEnabled(Enabled());
            // SyncFlagMarks hangs on this one action, so a pass over the operations calls it once
            // and not once per action.
            if (Self == acIsEnabled)
                SyncFlagMarks();
        };
        tbxOperations->addAction(A);
    };
    // The shared condition of the operations that change the current row: the edit right, a
    // current row, and changes allowed in this frame. Most of the conditions below add their own
    // test to it.
    auto rowAndR = [this, canChange] { return canChange && CurrentRecord() != nullptr && ChangesAllowed(); };
    // Sending asks for no current row, because it works on the marked notifications or on the
    // chosen client groups, not on the focused one.
    op(acSendNotifications, "acSendNotifications", u"Отослать"_qs,
       u"Отослать отмеченные (или определяемые только выбором групп клиентов) оповещения"_qs, false,
       [this] { acSendNotificationsExecute(); }, [this, canChange] { return canChange && ChangesAllowed(); });
    // Marking is off while FOnlySelGroups is set: sending then goes by the client groups and does
    // not look at the marks, so setting them would have no effect on it.
    op(acIsChecked, "acIsChecked", u"Отметить"_qs, u"Отметить для оповещения вручную"_qs, false,
       [this] { acResetCheckedExecute(1); }, [this] { return CurrentRecord() != nullptr && ChangesAllowed() && !FOnlySelGroups; });
    op(acResetIsChecked, "acResetIsChecked", u"Сбросить отметку"_qs, u"Сбросить отметку для оповещения вручную"_qs, false,
       [this] { acResetCheckedExecute(0); }, [this] { return CurrentRecord() != nullptr && ChangesAllowed() && !FOnlySelGroups; });
    op(acIsEnabled, "acIsEnabled", u"Вкл./Выкл. для задания"_qs,
       u"включить/выключить для отправки по периодическому заданию"_qs, true,
       [this] { acSwitchFlagExecute(acIsEnabled, "is_enabled"); }, rowAndR);
    // The test reads the object chosen in the filter, not the row's own. With "all" chosen
    // (noNull) the action is therefore disabled even on a contract's or an account's row. The same
    // goes for the detail flag below, which wants noClient.
    op(acIsEnabledForClNotify, "acIsEnabledForClNotify", u"Детализация для других"_qs,
       u"Используется как детализация при рассылке других оповещений"_qs, true,
       [this] { acSwitchFlagExecute(acIsEnabledForClNotify, "is_enabled_for_cl_notify"); },
       [this, rowAndR] { return rowAndR() && (FNotificationObject == noContract || FNotificationObject == noAccount); });
    op(acIsDetailed, "acIsDetailed", u"Детализация"_qs, u"Детализация (для клиентов - по договорам)"_qs, true,
       [this] { acSwitchFlagExecute(acIsDetailed, "is_detailed"); },
       [this, rowAndR] { return rowAndR() && FNotificationObject == noClient; });
    op(acResetNotificationSentFlag, "acResetNotificationSentFlag", u"Сбросить флаг отсылки"_qs, u"Сбросить флаг отсылки"_qs,
       false, [this] { acResetNotificationSentFlagExecute(); }, [this, rowAndR] {
           TbuRecord r = CurrentRecord();
           return rowAndR() && Container()->FieldByName(u"notification_state"_qs)->AsString(r) == u"Sent";
       });
    // Shared by checking the last result and by stopping the tracking: both apply only to the
    // states "Process" and "Error". The row is fetched first but read only after rowAndR has
    // confirmed that it is not null.
    auto tracked = [this, rowAndR] {
        TbuRecord r = CurrentRecord();
        if (!rowAndR())
            return false;
        const QString state = Container()->FieldByName(u"notification_state"_qs)->AsString(r);
        return state == u"Process"_qs || state == u"Error"_qs;
    };
    op(acCheckLastResult, "acCheckLastResult", u"Проверить состояние последней отправки"_qs,
       u"проверить состояние последней отправки оповещения (если оно еще в процессе)"_qs, false,
       [this] { acTrackExecute(false); }, tracked);
    op(acStopTrackNotification, "acStopTrackNotification", u"Остановить отслеживание процесса оповещения"_qs,
       u"остановить отслеживание процесса оповещения (устанавливается состояние \"Создано\")"_qs, false,
       [this] { acTrackExecute(true); }, tracked);
    op(acClearHistory, "acClearHistory", u"Очистить историю оповещений"_qs, u"Очистить историю оповещений до заданной даты"_qs,
       false, [this] { acClearHistoryExecute(); }, [this] { return ChangesAllowed(); });
    // The choice of the target object comes from an installed picker function; while none is
    // installed the action stays disabled.
    op(acTransferNotifications, "acTransferNotifications", u"Перенести оповещения"_qs,
       u"Перенести выбранные оповещения на другой объект (того же типа)"_qs, false, [this] { acTransferExecute(); },
       [rowAndR] { return rowAndR() && bool(TransferTargetPicker()); });
    acTransferNotifications->setShortcut(QKeySequence(u"Ctrl+T"_qs));
    if (pmData)
        pmData->addAction(acTransferNotifications);
    acOptions = new TbvxAction(u"acOptions"_qs, u"Настройки"_qs, this);
    acOptions->setToolTip(u"Настройки отправки оповещений"_qs);
    acOptions->OnExecute = [this](TbvxAction *) { GuardedCall([this] { ShowNotificationOptions(qobject_cast<QWidget *>(parent())); }); };
    acOptions->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(ParentId == 0);
        A->setEnabled(TbvxPermissions::Allow(u"notification_process_options"_qs, avView, QString(), true));
    };
    tbxOperations->addAction(acOptions);
    acMonitor = new TbvxAction(u"acMonitor"_qs, u"Мониторинг"_qs, this);
    acMonitor->setToolTip(u"Отосланные, ожидающие и не отосланные оповещения"_qs);
    acMonitor->OnExecute = [this](TbvxAction *) { GuardedCall([this] { ShowNotificationMonitor(qobject_cast<QWidget *>(parent())); }); };
    tbxOperations->addAction(acMonitor);
    acClientGroups = new TbvxAction(u"acClientGroups"_qs, u"Группы клиентов для периодического задания..."_qs, this);
    acClientGroups->setToolTip(u"Группы клиентов, по которым происходят оповещения при отправке по периодическому заданию"_qs);
    acClientGroups->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] { ShowNotificationJobGroups(qobject_cast<QWidget *>(parent()), CurrentDBConnection()); });
    };
    tbxOperations->addAction(acClientGroups);
    tbxOperations->setVisible(NotificationFeature("SEND_NOTIFICATIONS"));
    // The send action is not offered where the frame picks rows for a dialog.
    acSendNotifications->setVisible(NotificationFeature("SEND_NOTIFICATIONS") && !IsHosted());
    if (TbuField *checked = c->FindField(u"is_checked"_qs))
        checked->SetVisible(NotificationFeature("SEND_NOTIFICATIONS"));
    for (const char *f : {"is_enabled_for_cl_notify", "is_sent"})
        if (TbuField *field = c->FindField(QString::fromLatin1(f)))
            field->SetVisible(false);
    // The balance column is hidden where the database has no notification_params container.
    if (!c->Database()->FindContainer(u"notification_params"_qs))
        if (TbuField *f = c->FindField(u"send_by_balance"_qs))
            f->SetVisible(false);

    // Filters: view mode, object, type and send-by-balance, and in "all" mode the client type.
    tbxParameters = new QToolBar(this);
    tbxParameters->setObjectName(u"tbxParameters"_qs);
    cbViewMode = FilterCombo(tbxParameters, "cbViewMode", u"Режим отображения: "_qs);
    // Each item carries its enum value as data. The setters find the item by that value, so the
    // order of items and the absence of some modes do not matter to them.
    cbViewMode->addItem(u"Обычный"_qs, int(nvmDefault));
    if (c->Database()->FindContainer(u"notifications_client_groups"_qs) && NotificationFeature("NOTIFICATION_SUBSCRIBING"))
        cbViewMode->addItem(u"Подписка на оповещения"_qs, int(nvmSubscribers));
    tbxParameters->setVisible(cbViewMode->count() > 1);
    tbxNotificationFilter = new QToolBar(this);
    tbxNotificationFilter->setObjectName(u"tbxNotificationFilter"_qs);
    cbNotificationObject = FilterCombo(tbxNotificationFilter, "cbNotificationObject", u"Объект:"_qs);
    // noNull stands for "all objects" here. FillTypes reads the same value as "do not narrow the
    // types".
    cbNotificationObject->addItem(u"( все )"_qs, int(noNull));
    if (TbuDataContainer *objs = c->Database()->FindContainer(u"_notification_objects"_qs))
        for (int i = 0; i < objs->Records()->RecordCount(); ++i) {
            TbuRecord r = objs->Records()->At(i);
            cbNotificationObject->addItem(objs->FieldByName(u"name"_qs)->AsString(r),
                                          int(objs->FieldByName(u"id"_qs)->AsInt64(r)));
        }
    cbNotificationType = FilterCombo(tbxNotificationFilter, "cbNotificationType", u"Тип оповещения:"_qs);
    cbSendByBalance = FilterCombo(tbxNotificationFilter, "cbSendByBalance", u"Условие отсылки по балансу:"_qs);
    cbSendByBalance->addItem(u"( все )"_qs, QVariant());
    if (TbuDataContainer *sbb = c->Database()->FindContainer(u"_send_by_balance_options"_qs))
        for (int i = 0; i < sbb->Records()->RecordCount(); ++i) {
            TbuRecord r = sbb->Records()->At(i);
            // Types 1 and 3 are left out when the feature each depends on is off. The "all" item
            // carries an empty variant, which goes into the filter as it is, while the others
            // carry their type number.
            const qint64 type = sbb->FieldByName(u"type"_qs)->AsInt64(r);
            if ((type == 1 && !NotificationFeature("CHECK_BALANCE_CHANGE")) || (type == 3 && !NotificationFeature("CHECK_ANY_ADJUNCTION")))
                continue;
            cbSendByBalance->addItem(sbb->FieldByName(u"name"_qs)->AsString(r), Id(type));
        }
    tbClientsFilter = new QToolBar(this);
    tbClientsFilter->setObjectName(u"tbClientsFilter"_qs);
    cmbClientType = FilterCombo(tbClientsFilter, "cmbClientType", u"Тип клиента:"_qs);
    // The data of "all" is -1, but BuildFilterCondition tells it by its position, the first item,
    // so it has to stay first.
    cmbClientType->addItem(u" ( все )"_qs, -1);
    cmbClientType->addItem(u"Физ. лица"_qs, 1);
    cmbClientType->addItem(u"Юр. лица"_qs, 0);
    // The client groups: they narrow the list and the manual sending, and can become the
    // periodic job's groups.
    auto *lbGroups = new QLabel(u"Группа клиентов:"_qs, tbClientsFilter);
    lbGroups->setToolTip(u"Выбор групп клиентов. Ограничивает исходящие оповещения при отправке вручную."_qs);
    tbClientsFilter->addWidget(lbGroups);
    btnClientGroupFilter = new QToolButton(tbClientsFilter);
    btnClientGroupFilter->setObjectName(u"btnClientGroupFilter"_qs);
    btnClientGroupFilter->setText(u"( все )"_qs);
    tbClientsFilter->addWidget(btnClientGroupFilter);
    if (TbuDataContainer *groups = c->Database()->FindContainer(u"client_groups"_qs);
        groups && groups->FindField(u"client_group_id"_qs) && groups->FindField(u"name"_qs)) {
        groups->SQLCheckUp(false, false);
        FwrClientGroup = std::make_unique<TfrmMultiselectWrapper>(this, groups->Records(), groups->FieldByName(u"name"_qs),
                                                                  u"( все )"_qs);
        FwrClientGroup->setObjectName(u"FwrClientGroup"_qs);
        FwrClientGroup->resize(260, 280);
        FwrClientGroup->SetIdField(groups->FieldByName(u"client_group_id"_qs));
        FwrClientGroup->SetButton(btnClientGroupFilter);
        // Before the data is loaded a change only alters the choice, and the first load picks it
        // up through BuildFilterCondition. The combo handlers below follow the same rule.
        FwrClientGroup->OnChange = [this](TfrmMultiselectWrapper *) {
            GuardedCall([this] { if (DataLoaded()) Refresh(); });
        };
        connect(btnClientGroupFilter, &QToolButton::clicked, this, [this] { FwrClientGroup->Show(btnClientGroupFilter); });
    } else {
        // FwrClientGroup stays null in this case, and the methods that read or set the checked
        // groups test for that and then do nothing.
        btnClientGroupFilter->setEnabled(false);
    }
    const QString onlyHint = u"Отсылка только по выбранным группам клиентов (не по отмеченным оповещениям) (только для отсылки вручную)"_qs;
    // Two boxes show one mode: this one can be clicked, the other is permanently checked and
    // disabled. UpdateOnlySelGroups decides which of them appears.
    chbOnlySelGroups = new QCheckBox(u"По выбранным группам"_qs, tbClientsFilter);
    chbOnlySelGroups->setObjectName(u"chbOnlySelGroups"_qs);
    chbOnlySelGroups->setToolTip(onlyHint);
    chbOnlySelGroups->setStyleSheet(u"QCheckBox { color: blue; }"_qs);
    chbOnlySelGroupsGrayed = new QCheckBox(u"По выбранным группам"_qs, tbClientsFilter);
    chbOnlySelGroupsGrayed->setObjectName(u"chbOnlySelGroupsGrayed"_qs);
    chbOnlySelGroupsGrayed->setToolTip(onlyHint);
    chbOnlySelGroupsGrayed->setChecked(true);
    chbOnlySelGroupsGrayed->setEnabled(false);
    // The actions returned by the toolbar are kept because a widget placed in a QToolBar is shown
    // and hidden through its action, not through its own setVisible.
    FchbOnlySelGroupsAction = tbClientsFilter->addWidget(chbOnlySelGroups);
    FchbOnlySelGroupsGrayedAction = tbClientsFilter->addWidget(chbOnlySelGroupsGrayed);
    FchbOnlySelGroupsGrayedAction->setVisible(false);
    // The clicked signal is sent for a user's click but not for setChecked, so when
    // UpdateOnlySelGroups sets the box from the stored mode it does not write the mode back.
    connect(chbOnlySelGroups, &QCheckBox::clicked, this, [this](bool On) { GuardedCall([this, On] { chbOnlySelGroupsChanged(On); }); });
    lbOnlySelGroups = new QLabel(u"Внимание! При отсылке не учитывается, отмечено ли оповещение. Отсылаются все оповещения выбранных групп клиентов."_qs, this);
    lbOnlySelGroups->setObjectName(u"lbOnlySelGroups"_qs);
    lbOnlySelGroups->setStyleSheet(u"QLabel { color: red; }"_qs);
    lbOnlySelGroups->setVisible(false);
    // Both group actions share one handler and differ in Tag: 0 saves the checked groups for the
    // periodic job, 1 clears them. They show only in the list of all notifications, the one place
    // where groups can be checked.
    auto saveGroups = [this](TbvxAction *&A, const char *Name, const QString &Caption, int Tag) {
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        A->OnExecute = [this, Tag](TbvxAction *) { GuardedCall([this, Tag] { acSaveNotificationClientGroupsExecute(Tag); }); };
        A->OnUpdate = [this](TbvxAction *Self) {
            Self->setVisible(ParentId == 0);
            Self->setEnabled(ParentId == 0 && TbvxPermissions::Allow(u"notification_client_groups"_qs, avEdit, QString(), true));
        };
        tbxOperations->addAction(A);
    };
    saveGroups(acSaveNotificationClientGroups, "acSaveNotificationClientGroups",
               u"Сохранить выбранные группы клиентов для периодического задания "_qs, 0);
    saveGroups(acClearNotificationClientGroups, "acClearNotificationClientGroups",
               u"Очистить выбранные группы клиентов для периодического задания "_qs, 1);
    // Each insertion at 0 pushes the earlier ones down, so the bars end up in reverse: parameters
    // at 0, notification filter at 1, operations at 2, client filter at 3. The warning label then
    // goes in at 4, right under the client filter. Adding or removing a bar here means changing
    // that 4.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) {
        v->insertWidget(0, tbClientsFilter);
        v->insertWidget(0, tbxOperations);
        v->insertWidget(0, tbxNotificationFilter);
        v->insertWidget(0, tbxParameters);
        v->insertWidget(4, lbOnlySelGroups);
        // The panel exists only when the layout is a vertical box; the other methods test
        // pnlBottom for null. It stays hidden until DoRefresh finds that the list belongs to a
        // service group.
        pnlBottom = new TNotificationTrafficPanel(this);
        pnlBottom->setVisible(false);
        v->addWidget(pnlBottom);
    }
    // Runs after the toolbars are made, because the panel toggles are added to tbxParameters.
    BuildPanels();
    FillTypes();
    // The activated signal comes only from the user's choice. The setters below call
    // setCurrentIndex on these same combos, which does not send it, so they cannot set off a
    // second reload.
    connect(cbViewMode, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            SetNotificationsViewMode(TNotificationsViewMode(cbViewMode->currentData().toInt()));
            if (DataLoaded())
                Refresh();
        });
    });
    connect(cbNotificationObject, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            SetNotificationObject(TNotificationObject(cbNotificationObject->currentData().toInt()));
            if (DataLoaded())
                Refresh();
        });
    });
    connect(cbNotificationType, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            FNotificationType = cbNotificationType->currentData().toString();
            // The type is stored first, because UpdateSendByBalance reads FNotificationType to
            // decide whether the balance filter applies.
            UpdateSendByBalance();
            if (DataLoaded())
                Refresh();
        });
    });
    connect(cbSendByBalance, &QComboBox::activated, this, [this] { GuardedCall([this] { if (DataLoaded()) Refresh(); }); });
    connect(cmbClientType, &QComboBox::activated, this, [this] { GuardedCall([this] { if (DataLoaded()) Refresh(); }); });
}

void TframeNotifications::BuildPanels()
{
    TbuDataContainer *c = Container();
    auto *v = qobject_cast<QVBoxLayout *>(layout());
    // Without a vertical layout that holds the grid no panels are built. Their pointers stay null,
    // and the callers test dckPnlHistory for this.
    if (!v || v->indexOf(vstData) < 0)
        return;
    // The grid and, beside it, the column of panels; the user drags the border between them.
    const int at = v->indexOf(vstData);
    // The grid is taken out of the layout and put into a splitter that goes back in at the same
    // index, so the toolbars above and the traffic panel below keep their places.
    v->removeWidget(vstData);
    spPanels = new QSplitter(Qt::Horizontal, this);
    spPanels->setObjectName(u"spPanels"_qs);
    spPanels->setChildrenCollapsible(false);
    spPanels->addWidget(vstData);
    auto *column = new QSplitter(Qt::Vertical, spPanels);
    column->setObjectName(u"spPanelColumn"_qs);
    spPanels->addWidget(column);
    spPanels->setStretchFactor(0, 3);
    spPanels->setStretchFactor(1, 2);
    v->insertWidget(at, spPanels, 1);
    // Puts a content page into a titled box in the column. Boxes start hidden, and so does the
    // column itself, so the grid has the whole width until SetPanelVisible shows one.
    auto panel = [&](QGroupBox *&Box, const char *Name, const QString &Caption, QWidget *Content) {
        Box = new QGroupBox(Caption, column);
        Box->setObjectName(QString::fromLatin1(Name));
        auto *l = new QVBoxLayout(Box);
        l->setContentsMargins(2, 2, 2, 2);
        Content->setParent(Box);
        l->addWidget(Content);
        Box->setVisible(false);
        column->addWidget(Box);
    };
    frameNotificationsHistory = new TNotificationHistoryPage(this);
    frameNotificationsHistory->setObjectName(u"frameNotificationsHistory"_qs);
    panel(dckPnlHistory, "dckPnlHistory", u"История по оповещению"_qs, frameNotificationsHistory);
    frameNotificationsClientGroups = new TframeNotificationsClientGroups(this);
    panel(dckPnlSubscribers, "dckPnlSubscribers", u"Подписчики"_qs, frameNotificationsClientGroups);
    frameNotificationFiles = new TNotificationFilesPage(this);
    frameNotificationFiles->setObjectName(u"frameNotificationFiles"_qs);
    // Files are added and changed in the notification's card; here they are looked at.
    frameNotificationFiles->SetReadOnly(true);
    panel(dckPnlFiles, "dckPnlFiles", u"Файлы"_qs, frameNotificationFiles);
    column->setVisible(false);

    auto toggle = [&](TbvxAction *&A, const char *Name, const QString &Caption, QGroupBox *Box, bool Available) {
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        A->setCheckable(true);
        A->setToolTip(Caption);
        // An unavailable panel still gets its box and its toggle. Only the toggle is invisible,
        // and DoLoadState relies on that to ignore a saved "shown" state.
        A->setVisible(Available);
        // The toggle's mark is the panel's: a click shows a hidden panel and hides a shown one.
        A->OnExecute = [this, Box](TbvxAction *) { GuardedCall([this, Box] { SetPanelVisible(Box, Box->isHidden()); }); };
        tbxParameters->addAction(A);
    };
    tbxParameters->addSeparator();
    TbuDatabase *db = c->Database();
    toggle(vtiHistory, "vtiHistory", u"История по оповещению"_qs, dckPnlHistory, true);
    toggle(vtiSubscribers, "vtiSubscribers", u"Подписчики оповещения"_qs, dckPnlSubscribers,
           db->FindContainer(u"notifications_client_groups"_qs) && NotificationFeature("NOTIFICATION_SUBSCRIBING"));
    toggle(vtiFiles, "vtiFiles", u"Файлы"_qs, dckPnlFiles, true);
    // Works on the first attached file that FollowCurrentRow remembered for the focused row, so
    // the update handler can run often without a query.
    acShowFile = new TbvxAction(u"acShowFile"_qs, u"Открыть файл"_qs, this);
    acShowFile->setToolTip(u"Просмотр прикрепленного файла (сохраненного в базе данных)"_qs);
    acShowFile->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acShowFileExecute(); }); };
    acShowFile->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(FHasFileRecord && !FFileRecord.Name.isEmpty() && FFileRecord.Generated);
    };
    tbxParameters->addAction(acShowFile);
    // The bar now holds the panel toggles, so it is shown even when a single view mode made DoInit
    // hide it.
    tbxParameters->setVisible(true);
    // The panels follow the focused row, but not while the list reloads.
    auto oldFocus = vstData->OnFocusChanged;
    // The handler already on the grid is kept and called first; assigning over it without this
    // would drop its work on a focus change.
    vstData->OnFocusChanged = [this, oldFocus](PVirtualNode N, TColumnIndex Col) {
        if (oldFocus)
            oldFocus(N, Col);
        GuardedCall([this] { FollowCurrentRow(); });
    };
}

void TframeNotifications::SetPanelVisible(QGroupBox *APanel, bool AVisible)
{
    if (!APanel)
        return;
    APanel->setVisible(AVisible);
    // A box that is neither the history nor the subscribers is taken to be the files one, so a
    // fourth panel would need its own case here and in the column test below.
    TbvxAction *toggle = APanel == dckPnlHistory ? vtiHistory : APanel == dckPnlSubscribers ? vtiSubscribers : vtiFiles;
    toggle->setChecked(AVisible);
    QWidget *column = APanel->parentWidget();
    // The column follows its boxes: it shows while at least one is not hidden. isHidden is used
    // because isVisible is false for any box whose column is hidden, and the column could then
    // never appear again.
    column->setVisible(!dckPnlHistory->isHidden() || !dckPnlSubscribers->isHidden() || !dckPnlFiles->isHidden());
    // A panel shown now shows the current notification.
    if (AVisible)
        FollowCurrentRow(true);
}

// Ends a transaction that was opened by reading. One that belongs to the host card or has writes
// in it is left alone, so calling this after any query of the frame does not commit someone else's
// work.
void TframeNotifications::EndReadTransaction()
{
    if (!FInHostTransaction && Conn()->InTransaction() && !Conn()->InWriteTransaction())
        Conn()->Commit();
}

// Brings the flag marks, the remembered first file and the shown panels in line with the focused
// row. Without AForce it returns when the row is the one already followed. Force is needed when
// the row stays but something around it changed: a panel has just been shown, or the list was
// reloaded.
void TframeNotifications::FollowCurrentRow(bool AForce)
{
    // While the list reloads, a node being freed may still point at a record the reload has
    // freed; the reload's end follows the row itself.
    if (FRefreshing)
        return;
    TbuRecord r = CurrentRecord();
    if (!AForce && r == FCurStandRecord)
        return;
    FCurStandRecord = r;
    // Done before the test for panels, because the flag actions need their marks even in a frame
    // that has none.
    if (acIsEnabled)
        SyncFlagMarks();
    if (!dckPnlHistory)
        return;
    TbuField *idField = Container() ? Container()->FindField(u"notification_id"_qs) : nullptr;
    // No row, no id field or a null id all give 0, and 0 is what empties the panels and the
    // remembered file.
    const qint64 id = r && idField && !idField->IsNull(r) ? idField->AsInt64(r) : 0;
    FPanelsNotification = id;
    TbuDBConnection *c = Conn();
    // The first attached file, for "Открыть файл" even with its panel hidden.
    const QList<TNotificationFileRow> files = id > 0 ? TNotificationFilesRoutines::List(c, id) : QList<TNotificationFileRow>();
    FHasFileRecord = !files.isEmpty();
    FFileRecord = FHasFileRecord ? files.front() : TNotificationFileRow{};
    // isHidden tells whether the box itself was hidden. isVisible would also be false while the
    // whole frame is not on screen yet, as in CreateParented, which refreshes before show(), and
    // the panels would come up empty.
    auto shown = [](QGroupBox *Box) { return !Box->isHidden(); };
    // A hidden panel is loaded with id 0, which spares its query at each move through the grid.
    // When it is shown, SetPanelVisible forces another pass with the real id.
    frameNotificationsHistory->Load(shown(dckPnlHistory) && id > 0 ? c : nullptr, shown(dckPnlHistory) ? id : 0);
    frameNotificationsClientGroups->Load(shown(dckPnlSubscribers) && id > 0 ? c : nullptr, shown(dckPnlSubscribers) ? id : 0);
    frameNotificationFiles->Load(c, shown(dckPnlFiles) ? id : 0);
    EndReadTransaction();
}

void TframeNotifications::acShowFileExecute()
{
    // The update handler's tests are repeated here, together with the notification's id, since a
    // handler can be called without a fresh update.
    if (!FHasFileRecord || FFileRecord.Name.isEmpty() || !FFileRecord.Generated || FPanelsNotification <= 0)
        return;
    // The files list over this notification, on its first (stored) file.
    frameNotificationFiles->Load(Conn(), FPanelsNotification);
    EndReadTransaction();
    // While the files panel is hidden its list was loaded for id 0, so it has just been filled for
    // this notification. The remembered file is then found by the id in the item's user data,
    // because ShowCurrent acts on the current item.
    for (int k = 0; k < frameNotificationFiles->lvFiles->topLevelItemCount(); ++k)
        if (frameNotificationFiles->lvFiles->topLevelItem(k)->data(0, Qt::UserRole).toLongLong() == FFileRecord.Id)
            frameNotificationFiles->lvFiles->setCurrentItem(frameNotificationFiles->lvFiles->topLevelItem(k));
    frameNotificationFiles->ShowCurrent();
    EndReadTransaction();
}

void TframeNotifications::FillTypes()
{
    cbNotificationType->clear();
    // The "all" item has an empty string as data, matching the empty FNotificationType that means
    // no type filter.
    cbNotificationType->addItem(u"( все )"_qs, QString());
    TbuDataContainer *types = Container() ? Container()->Database()->FindContainer(u"notification_types"_qs) : nullptr;
    if (!types)
        return;
    types->SQLCheckUp(false, false);
    for (int i = 0; i < types->Records()->RecordCount(); ++i) {
        TbuRecord r = types->Records()->At(i);
        TbuField *obj = types->FieldByName(u"notification_object"_qs);
        // Under a chosen object only its own types stay, and a type with no object at all is
        // skipped too. For example, with noClient chosen, a type whose object is null or noAccount
        // is left out; with noNull both are listed.
        if (FNotificationObject != noNull && (obj->IsNull(r) || obj->AsInt64(r) != FNotificationObject))
            continue;
        cbNotificationType->addItem(types->FieldByName(u"remark"_qs)->AsString(r),
                                    types->FieldByName(u"notification_type"_qs)->AsString(r));
    }
}

// The balance filter is usable for two types, or with no type chosen when the object is a client
// or an account. It depends on both the type and the object, so it has to be called after either
// changes.
void TframeNotifications::UpdateSendByBalance()
{
    const bool typeFits = FNotificationType == u"ACCOUNT_STATE" || FNotificationType == u"PERSONAL_ACCOUNT";
    cbSendByBalance->setEnabled(typeFits
                                || (FNotificationType.isEmpty() && (FNotificationObject == noClient || FNotificationObject == noAccount)));
}

void TframeNotifications::SetNotificationObject(TNotificationObject V)
{
    FNotificationObject = V;
    // Before DoInit there are no controls: the value is only remembered, and DoLoadState applies
    // it later through this same method.
    if (!cbNotificationObject)
        return;
    const bool all = ParentId == 0;
    tbClientsFilter->setVisible(all);
    cbNotificationObject->setEnabled(all && !FStrictObject);
    // findData gives -1 for an object that is not offered, and qMax turns that into 0, the "all"
    // item.
    cbNotificationObject->setCurrentIndex(qMax(0, cbNotificationObject->findData(int(V))));
    tbxNotificationFilter->setVisible(all || V == noClient || V == noAccount);
    // Another object: the type filter starts again over that object's types.
    FillTypes();
    // Since the chosen type is dropped here, a caller that wants to keep or restore one must set
    // it after this call, as DoLoadState does.
    cbNotificationType->setCurrentIndex(0);
    FNotificationType.clear();
    // A new notification needs a parent object, so the New action is hidden in the list of all.
    acNew->setVisible(ParentId != 0);
    UpdateSendByBalance();
}

void TframeNotifications::SetNotificationsViewMode(TNotificationsViewMode V)
{
    FNotificationsViewMode = V;
    if (cbViewMode)
        cbViewMode->setCurrentIndex(qMax(0, cbViewMode->findData(int(V))));
}

// Viewing depends on the base rules alone; every other verb also needs ChangesAllowed.
bool TframeNotifications::Allow(TAllowVerb Verb)
{
    return TswDataFrameWrapper::Allow(Verb) && (Verb == avView || ChangesAllowed());
}

// Both DoRefresh and GoToNotification take their condition from here, so a row fetched by its id
// has to pass the same filters as the list itself.
QString TframeNotifications::BuildFilterCondition()
{
    TNotificationsFilter f;
    f.Object = FNotificationObject;
    f.ParentId = ParentId;
    f.Subscribers = FNotificationsViewMode == nvmSubscribers;
    f.NotificationType = FNotificationType;
    if (cbSendByBalance)
        f.SendByBalance = cbSendByBalance->currentData();
    // The position and not the value tells "all" apart, since 0 is a real value: the third item,
    // legal persons, has index 2 and gives ClientPhysical = 0, while index 0 leaves the field
    // unset.
    if (cmbClientType && cmbClientType->currentIndex() > 0)
        f.ClientPhysical = cmbClientType->currentData().toInt();
    f.ClientGroups = CheckedClientGroups();
    return TNotificationRoutines::FilterCondition(Container(), f);
}

QList<qint64> TframeNotifications::CheckedClientGroups() const
{
    QList<qint64> ids;
    // Groups narrow only the list of all notifications; for a parent's list the result is empty
    // even if the wrapper has checked records.
    if (!FwrClientGroup || ParentId != 0)
        return ids;
    for (TbuRecord r : FwrClientGroup->CheckedList())
        if (r)
            ids << FwrClientGroup->IdField()->AsInt64(r);
    // Sorted so that the condition and the saved setting depend on which groups are checked and
    // not on the order the wrapper returns them in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void TframeNotifications::SetCheckedClientGroups(const QList<qint64> &AIds)
{
    if (!FwrClientGroup)
        return;
    // Gathers the records present now, so a saved id whose group is no longer among them drops out
    // without an error.
    std::vector<TbuRecord> checked;
    TbuRecordSet *rs = FwrClientGroup->Records();
    for (int i = 0; i < rs->Count(); ++i)
        if (AIds.contains(FwrClientGroup->IdField()->AsInt64(rs->At(i))))
            checked.push_back(rs->At(i));
    FwrClientGroup->SetCheckedList(checked);
    FwrClientGroup->DoCallBack();
}

bool TframeNotifications::IsOnlySelectedGroupsMode()
{
    return TNotificationSending::OnlySelectedGroups(Conn());
}

void TframeNotifications::UpdateOnlySelGroups()
{
    if (!chbOnlySelGroups)
        return;
    // The groups are chosen only in the list of all notifications: a card's list keeps its marks.
    FOnlySelGroups = ParentId == 0 && IsOnlySelectedGroupsMode();
    const bool mayChange = TbvxPermissions::Allow(u"notification_process_options"_qs, avEdit, QString(), true);
    const bool feature = NotificationFeature("SEND_NOTIFICATIONS");
    chbOnlySelGroups->setChecked(FOnlySelGroups);
    chbOnlySelGroups->setEnabled(mayChange);
    // A user who may not change the mode still sees that it is on.
    FchbOnlySelGroupsAction->setVisible(feature && mayChange);
    // At most one of the two boxes shows. With the right to change it is the clickable one,
    // whatever the mode; without the right it is the gray one, and only while the mode is on.
    FchbOnlySelGroupsGrayedAction->setVisible(feature && !mayChange && FOnlySelGroups);
    lbOnlySelGroups->setVisible(FOnlySelGroups && ParentId == 0);
}

void TframeNotifications::chbOnlySelGroupsChanged(bool AOn)
{
    if (!DataLoaded())
        return;
    // The click has already flipped the box. If storing the mode fails, the box is set again from
    // the stored value before the error goes on, so it does not show a mode that was not saved.
    try {
        RunOwnWork([AOn](TbuDBConnection *Db) { TNotificationSending::SetOnlySelectedGroups(Db, AOn); });
    } catch (...) {
        UpdateOnlySelGroups();
        throw;
    }
    UpdateOnlySelGroups();
}

void TframeNotifications::acSaveNotificationClientGroupsExecute(int Tag)
{
    if (ParentId != 0)
        return;
    // The job's groups are kept by object, and -1 is passed in place of noNull when the filter
    // stands at "all".
    const int object = FNotificationObject == noNull ? -1 : int(FNotificationObject);
    if (Tag == 0) {
        if (ConfirmationDlg(this, u"Сохранить текущие выбранные группы клиентов для ограничения исходящих оповещений при отработке задания?"_qs,
                            {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        const QList<qint64> groups = CheckedClientGroups();
        RunOwnWork([&](TbuDBConnection *Db) { TNotificationJobGroupRoutines::SaveFromFilter(Db, object, groups); });
    } else {
        if (ConfirmationDlg(this, u"Очистить выбранные группы клиентов для снятия ограничения исходящих оповещений при отработке задания?"_qs,
                            {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        RunOwnWork([&](TbuDBConnection *Db) { TNotificationJobGroupRoutines::ClearFromFilter(Db, object); });
    }
}

void TframeNotifications::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(!ReadOnly());
    // The flag makes sure the gray rule is added once; without it each further load would add
    // another copy of the same formatting.
    if (Wrapper() && !FFormatsAdded) {
        FFormatsAdded = true;
        // Notifications the periodic job skips are gray.
        TbuField *enabled = Container()->FieldByName(u"is_enabled"_qs);
        TFieldConditionalFormatting *f = Wrapper()->Formattings()->AddPrivate();
        f->OnCompare = [enabled](TFieldCondition *, TbuRecord R, bool &Result) { Result = !enabled->AsBool(R); };
        f->SetFontColor(TColor(0x808080));
    }
}

void TframeNotifications::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    FLoading = true;
    acRefresh->setVisible(true);
    acNew->setVisible(ParentId != 0);
    // The saved object and type belong to the list of all. A parent's list, or one with a strict
    // object, keeps the object it was given, and SetNotificationObject is then called only to
    // bring the controls in line with it.
    if (ParentId == 0 && !FStrictObject) {
        const int object = GlobalConfig()->ReadInteger(SectionName(), u"cbNotificationObject"_qs, int(noClient));
        // A stored number outside 0..noNull falls back to the client object, so a damaged or
        // outdated setting never becomes an enum value that does not exist.
        SetNotificationObject(object >= 0 && object <= noNull ? TNotificationObject(object) : noClient);
        const QString type = GlobalConfig()->ReadString(SectionName(), u"cbNotificationType"_qs, QString());
        // Looked up after SetNotificationObject, which has refilled the combo for the restored
        // object. A saved type that this object does not offer gives -1 and is ignored; index 0 is
        // "all" and needs no restoring.
        const int i = cbNotificationType->findData(type);
        if (!type.isEmpty() && i > 0) {
            cbNotificationType->setCurrentIndex(i);
            FNotificationType = type;
        }
    } else {
        SetNotificationObject(FNotificationObject);
    }
    const int mode = GlobalConfig()->ReadInteger(SectionName(), u"cbViewMode"_qs, cbViewMode->currentIndex());
    // The setting is a position in the combo, not an enum value. A saved 1 is ignored when the
    // subscription mode is not offered and the combo holds a single item.
    if (mode >= 0 && mode < cbViewMode->count())
        SetNotificationsViewMode(TNotificationsViewMode(cbViewMode->itemData(mode).toInt()));
    UpdateSendByBalance();
    if (ParentId == 0) {
        FSelClientGroups = GlobalConfig()->ReadString(SectionName(), u"SelClientGroups"_qs, QString());
        QList<qint64> groups;
        for (const QString &g : FSelClientGroups.split(u',', Qt::SkipEmptyParts))
            groups << g.toLongLong();
        SetCheckedClientGroups(groups);
    }
    UpdateOnlySelGroups();
    if (dckPnlHistory) {
        SetPanelVisible(dckPnlHistory, GlobalConfig()->ReadBoolean(SectionName(), u"vtiHistory"_qs, false));
        // The toggle's visibility records whether subscribers are available here, so a saved
        // "shown" state does not open the panel where they are not.
        SetPanelVisible(dckPnlSubscribers,
                        vtiSubscribers->isVisible() && GlobalConfig()->ReadBoolean(SectionName(), u"vtiSubscribers"_qs, false));
        SetPanelVisible(dckPnlFiles, GlobalConfig()->ReadBoolean(SectionName(), u"vtiFiles"_qs, false));
    }
    if (pnlBottom)
        pnlBottom->LoadSettings(SectionName());
    FLoading = false;
}

void TframeNotifications::DoSaveState()
{
    GlobalConfig()->WriteInteger(SectionName(), u"cbViewMode"_qs, cbViewMode->currentIndex());
    // The combo is enabled only in the list of all without a strict object. The test keeps a frame
    // opened for one client or contract from overwriting the object saved for the general list.
    if (cbNotificationObject->isEnabled())
        GlobalConfig()->WriteInteger(SectionName(), u"cbNotificationObject"_qs, int(FNotificationObject));
    GlobalConfig()->WriteString(SectionName(), u"cbNotificationType"_qs, FNotificationType);
    GlobalConfig()->WriteString(SectionName(), u"cbSendByBalance"_qs, cbSendByBalance->currentData().toString());
    // CheckedClientGroups is empty under a parent, so saving there would wipe the groups chosen in
    // the list of all.
    if (ParentId == 0 && FwrClientGroup) {
        QStringList ids;
        for (qint64 g : CheckedClientGroups())
            ids << QString::number(g);
        FSelClientGroups = ids.join(u',');
        GlobalConfig()->WriteString(SectionName(), u"SelClientGroups"_qs, FSelClientGroups);
    }
    if (dckPnlHistory) {
        GlobalConfig()->WriteBoolean(SectionName(), u"vtiHistory"_qs, !dckPnlHistory->isHidden());
        GlobalConfig()->WriteBoolean(SectionName(), u"vtiSubscribers"_qs, !dckPnlSubscribers->isHidden());
        GlobalConfig()->WriteBoolean(SectionName(), u"vtiFiles"_qs, !dckPnlFiles->isHidden());
    }
    if (pnlBottom)
        pnlBottom->SaveSettings(SectionName());
    TswDataFrameWrapper::DoSaveState();
}

void TframeNotifications::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // From here until the flag is cleared FollowCurrentRow returns at once. Each way out, by error
    // or not, has to clear it, or the panels would stop following the grid.
    FRefreshing = true;
    try {
        c->SQLCheckUp(true, true, BuildFilterCondition());
    } catch (...) {
        // The flag goes first, or the FollowCurrentRow call below would do nothing. The rows are
        // then cleared and the nodes rebuilt before the panels follow, so that they are refreshed
        // for the emptied list and not for a record of the old one.
        FRefreshing = false;
        c->Clear();
        if (!FInHostTransaction && Conn()->InTransaction())
            Conn()->Rollback();
        if (Wrapper() && Wrapper()->Records())
            Wrapper()->MakeNodes();
        FollowCurrentRow(true);
        throw;
    }
    // A reload leaves no transaction open, unless it is the host card's.
    if (!FInHostTransaction && Conn()->InTransaction() && !Conn()->InWriteTransaction())
        Conn()->Commit();
    // Building the nodes can fail as well; the flag is then cleared before the error goes on,
    // while the loaded rows stay.
    try {
        if (Wrapper() && Wrapper()->Records())
            Wrapper()->MakeNodes();
        TswDataFrameWrapper::DoRefresh();
    } catch (...) {
        FRefreshing = false;
        throw;
    }
    // Cleared before the forced pass below. That pass is forced because a reload can change a
    // row's data and its files without the record pointer telling so.
    FRefreshing = false;
    if (acIsEnabled)
        SyncFlagMarks();
    FollowCurrentRow(true);
    // A service group's list shows the group's traffic below.
    if (pnlBottom) {
        const bool group = FNotificationObject == noSrvGroup && ParentId != 0;
        pnlBottom->setVisible(group);
        // The class is set before the group, so that the figures of a newly shown group are worked
        // out with the units and the service type of its own class.
        if (group && pnlBottom->ServiceClass() != FServiceClass)
            pnlBottom->SetServiceClass(FServiceClass);
        // Every reload of a group's list recomputes the figures.
        if (group && pnlBottom->ServiceGroupId() != ParentId)
            pnlBottom->SetServiceGroup(ParentId);
        else if (group)
            pnlBottom->Recalc();
    }
}

// Catches a current row set from code as well as by the user. When the grid's focus handler also
// reports the same row, the second call finds it already followed and returns.
void TframeNotifications::DoSetCurrentRecord(TbuRecord ARecord)
{
    TswDataFrameWrapper::DoSetCurrentRecord(ARecord);
    if (dckPnlHistory)
        GuardedCall([this] { FollowCurrentRow(); });
}

// Counts the loaded rows only, so marked notifications that the filters keep out are not included.
// A null mark counts as unmarked, and a schema without the field gives 0.
int TframeNotifications::CountCheckedNotifications()
{
    TbuDataContainer *c = Container();
    TbuField *checked = c ? c->FindField(u"is_checked"_qs) : nullptr;
    if (!checked)
        return 0;
    int n = 0;
    for (int i = 0; i < c->Records()->RecordCount(); ++i)
        if (TbuRecord r = c->Records()->At(i); !checked->IsNull(r) && checked->AsInt64(r) == 1)
            ++n;
    return n;
}

void TframeNotifications::DoDone()
{
    // Only when the host dialog closes with OK. It warns but does not stop the closing, and it is
    // silent in the selected groups mode, where marks play no part. Reading that mode can open a
    // transaction, which is then ended.
    if (IsHosted() && ModalResult() == mrOk && Container())
        GuardedCall([this] {
            if (!IsOnlySelectedGroupsMode() && CountCheckedNotifications() == 0)
                WarningDlg(this, u"Вы не отметили для оповещения ни одной записи \n(Операции\\Отмечен)"_qs, {bvx_mbOK});
            EndReadTransaction();
        });
    TswDataFrameWrapper::DoDone();
}

// Follows a client chosen elsewhere. ParentId is set before SetNotificationObject, which reads it.
// FShownClient covers a frame already created for that client: the first UpdateClient(7) on a
// frame whose ParentId is 7 still reloads, while a second one does not.
void TframeNotifications::UpdateClient(qint64 AClientID)
{
    const bool changed = AClientID != ParentId;
    ParentId = AClientID;
    SetNotificationObject(noClient);
    if (changed || FShownClient != AClientID) {
        FShownClient = AClientID;
        if (DataLoaded())
            Refresh();
    }
}

void TframeNotifications::SetGoToNotificationOf(std::function<void(qint64 ClientId, qint64 NotificationId)> AGoTo)
{
    FGoToNotificationOf = std::move(AGoTo);
    // Passing an empty function takes the default action away again.
    if (acGoToNotification)
        SetDefaultAction(FGoToNotificationOf ? acGoToNotification : nullptr);
}

void TframeNotifications::DoSetOptions()
{
    TswDataFrameWrapper::DoSetOptions();
    // Set again after the base has applied its options, so that the jump remains the default
    // action of a list that has a host function.
    if (FGoToNotificationOf && acGoToNotification)
        SetDefaultAction(acGoToNotification);
}

// Used by both the update and the execution of the jump. Without a host function a row in the
// default view is enough; with one, the list must be that of all notifications and the row must
// carry a client id of at least 1 and a positive notification id.
bool TframeNotifications::GoToNotificationEnabled()
{
    TbuRecord r = CurrentRecord();
    if (!r || FNotificationsViewMode != nvmDefault)
        return false;
    if (!FGoToNotificationOf)
        return true;
    TbuDataContainer *c = Container();
    return ParentId == 0 && c->FieldByName(u"client_id"_qs)->AsInt64(r) >= 1
           && c->FieldByName(u"notification_id"_qs)->AsInt64(r) > 0;
}

void TframeNotifications::FocusList()
{
    vstData->setFocus();
}

void TframeNotifications::GoToNotification(qint64 NotificationID)
{
    TbuDataContainer *c = Container();
    TbuField *id = c->FieldByName(u"notification_id"_qs);
    TbuRecord r = nullptr;
    // The loaded rows are searched first, and the database is asked only when the notification is
    // not among them.
    if (!c->Locate(id, Id(NotificationID), r) || !r) {
        // Only a row the list's own filters keep: another client's notification stays out of a
        // client's list.
        const QString filter = BuildFilterCondition();
        const QString row = TNotificationRoutines::ListRow(NotificationID);
        // The parentheses keep a filter that contains "or" whole: "a or b" becomes "(a or b) and
        // row", whereas without them the row condition would bind to b alone. The found row is
        // appended, so the rows already loaded stay.
        c->SQLCheckUp(false, true, filter.trimmed().isEmpty() ? row : QStringLiteral("(%1) and %2").arg(filter, row),
                      TSQLQueryOptions(sqoAppend) | sqoCheckPrimary);
        // An appended record has no node yet, and the grid needs one before the record can be made
        // current below.
        if (Wrapper() && Wrapper()->Records())
            Wrapper()->MakeNodes();
        // Still not found means that the notification does not exist or that the filters keep it
        // out; the current row is then left where it was.
        if (!c->Locate(id, Id(NotificationID), r) || !r) {
            QApplication::beep();
            return;
        }
    }
    SetCurrentRecord(r);
}
