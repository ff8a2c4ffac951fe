#pragma once
// The list of notifications: those of one service group, contract, client or balance account
// (embedded on that object's card) or all of them ("all" mode, parent id 0) with filters by
// object, type, send-by-balance condition and client type. It creates, copies, edits, views and
// deletes notifications through the notification card. Cards ask IsEnabled before they create
// their notifications tab and create it with CreateParented.

#include "shell/client_frame.h"
#include "shell/notification_panes.h"
#include "notifications/data/notification_model.h"
#include "notifications/data/notification_sending.h"
#include "notifications/data/notification_files_routines.h"

#include "ui/grid_frames.h"

#include <QDateTime>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QAction;
class QToolBar;
class QToolButton;
class QCheckBox;
class TfrmMultiselectWrapper;
class TfrmNotification;
class TNotificationTrafficPanel;
class TNotificationHistoryPage;
class TframeNotificationsClientGroups;
class TNotificationFilesPage;
class QGroupBox;
class QSplitter;

enum TNotificationsViewMode { nvmDefault = 0, nvmSubscribers = 1 };

class TframeNotifications : public TswDataFrameWrapper, public IClientFrame, public INotificationPane
{
    Q_OBJECT
public:
    explicit TframeNotifications(QObject *AOwner = nullptr);
    ~TframeNotifications() override;

    // Notifications are usable: the container is there, the user may view it and the sending
    // is switched on; for an object kind also the columns that kind needs are there.
    static bool IsEnabled();
    static bool IsEnabled(TNotificationObject AObject);
    // Creates the frame of one object on AParent, opens and shows it; raises (and frees the
    // frame) when a step fails.
    static TframeNotifications *CreateParented(QObject *AOwner, QWidget *AParent, TbuDataContainer *AParCont,
                                               TbuRecord AParRec, qint64 AParID, TNotificationObject AParObj,
                                               const QString &ASGServiceClass = QString(),
                                               bool AInHostTransaction = false);

    TNotificationObject NotificationObject() const { return FNotificationObject; }
    void SetNotificationObject(TNotificationObject V);
    TNotificationsViewMode NotificationsViewMode() const { return FNotificationsViewMode; }
    void SetNotificationsViewMode(TNotificationsViewMode V);
    const QString &ServiceClass() const { return FServiceClass; }
    void SetServiceClass(const QString &V) { FServiceClass = V; }
    TbuDataContainer *ParentContainer = nullptr;
    TbuRecord ParentRecord = nullptr;
    qint64 ParentId = 0;
    // The billing job's dialog fixes the object kind.
    bool FStrictObject = false;
    // On a card's page: the frame's writes wait for the card's commit (or go with its Cancel).
    bool FInHostTransaction = false;

    // IClientFrame
    void AfterInit() override { SetNotificationObject(noClient); }
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}

    // INotificationPane: the page of a card's object.
    qint64 PaneObjectId() const override { return ParentId; }
    void RefreshPane() override { Refresh(); }
    void SetPaneServiceClass(const QString &AClass) override { SetServiceClass(AClass); }

    bool Allow(TAllowVerb Verb) override;
    // The row of that notification becomes current (loaded from the database when missing).
    void GoToNotification(qint64 NotificationID);
    // The list takes the focus (after a jump to one of its notifications).
    void FocusList();
    // The conditions of the filters; their values go into the container's bind variables.
    QString BuildFilterCondition();
    // Rule R: the subscription view of one object is read-only.
    bool ChangesAllowed() const { return !(FNotificationsViewMode == nvmSubscribers && ParentId != 0); }

    void acNewExecute();
    void acNewAsCopyExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acViewExecute();
    // Manual sending and the flags of the selected rows.
    void acSendNotificationsExecute();
    // Tag 1 marks the selected rows for manual sending, tag 0 takes the mark off.
    void acResetCheckedExecute(int Tag);
    // AField: is_enabled, is_enabled_for_cl_notify or is_detailed; the action's mark is toggled.
    void acSwitchFlagExecute(TbvxAction *Action, const char *AField);
    void acResetNotificationSentFlagExecute();
    // The last sending of the chosen notifications checked against the queue, or (AStop) its
    // tracking stopped.
    void acTrackExecute(bool AStop);
    // The sending history before a date, of the notifications the list's filters keep (all of
    // them without a filter); protected rows stay.
    void acClearHistoryExecute();
    qint64 LastClearedHistoryRows = 0;
    // Moves the chosen notifications of the first one's object kind to one object of that kind;
    // rows of another kind stay and are named.
    void acTransferExecute();
    // The picker of the transfer's target, given by the program that has the clients' tree: the
    // object kind (0 to 3) and the ids checked before in, the checked ids out; false on Cancel.
    using TTransferTargetPicker = std::function<bool(QWidget *AParent, int AObject, QList<qint64> &AIds)>;
    static TTransferTargetPicker &TransferTargetPicker();
    // The target chosen last, checked again at the next choice.
    QList<qint64> FNotifClientsList;
    // The date question of the history clearing, replaced by tests; false on Cancel.
    std::function<bool(const QString &APrompt, QDateTime &ABefore)> AskHistoryDate;
    // The client groups checked in the list of all notifications (none: every client).
    QList<qint64> CheckedClientGroups() const;
    void SetCheckedClientGroups(const QList<qint64> &AIds);
    // Manual sending goes by the chosen client groups only, marks aside (the processing options).
    bool IsOnlySelectedGroupsMode();
    // Shows the mode: the switch, or its disabled copy for a user who may not change it.
    void UpdateOnlySelGroups();
    void chbOnlySelGroupsChanged(bool AOn);
    // Tag 0: the checked groups become the periodic job's groups of the list's object kind; tag 1
    // clears that kind's groups.
    void acSaveNotificationClientGroupsExecute(int Tag);
    // The schedule of the current notification for the other selected ones.
    void acCopyScheduleExecute();
    // The card in group mode over the chosen rows; each notification is changed whole or not at
    // all, and nothing is written when the card is cancelled.
    void GroupEdit(const std::vector<TbuRecord> &ARows);
    TNotificationGroupEditResult LastGroupEditResult;
    QList<TNotificationSendResult> LastSendResults;

    // The card's show, replaced by tests; true on OK.
    std::function<bool(TfrmNotification *)> ShowCard;

    QToolBar *tbClientsFilter = nullptr, *tbxParameters = nullptr, *tbxNotificationFilter = nullptr;
    QComboBox *cbViewMode = nullptr, *cbNotificationObject = nullptr, *cbNotificationType = nullptr,
              *cbSendByBalance = nullptr, *cmbClientType = nullptr;
    TbvxAction *acGoToNotification = nullptr, *acSendNotifications = nullptr, *acIsChecked = nullptr,
               *acResetIsChecked = nullptr, *acIsEnabled = nullptr, *acIsEnabledForClNotify = nullptr,
               *acIsDetailed = nullptr, *acResetNotificationSentFlag = nullptr, *acCopySchedule = nullptr,
               *acCheckLastResult = nullptr, *acStopTrackNotification = nullptr, *acClearHistory = nullptr,
               *acTransferNotifications = nullptr;
    QToolBar *tbxOperations = nullptr;
    QToolButton *btnClientGroupFilter = nullptr;
    QCheckBox *chbOnlySelGroups = nullptr, *chbOnlySelGroupsGrayed = nullptr;
    QLabel *lbOnlySelGroups = nullptr;
    std::unique_ptr<TfrmMultiselectWrapper> FwrClientGroup;
    QString FSelClientGroups;
    TbvxAction *acSaveNotificationClientGroups = nullptr, *acClearNotificationClientGroups = nullptr;
    TbvxAction *acOptions = nullptr, *acMonitor = nullptr, *acClientGroups = nullptr;
    // The traffic figures of a service group (its list only).
    TNotificationTrafficPanel *pnlBottom = nullptr;
    // The side panels beside the list: the sending history, the subscribed client groups and
    // the attached files of the current notification; each toggle shows or hides its panel.
    TbvxAction *vtiHistory = nullptr, *vtiSubscribers = nullptr, *vtiFiles = nullptr, *acShowFile = nullptr;
    QSplitter *spPanels = nullptr;
    QGroupBox *dckPnlHistory = nullptr, *dckPnlSubscribers = nullptr, *dckPnlFiles = nullptr;
    TNotificationHistoryPage *frameNotificationsHistory = nullptr;
    TframeNotificationsClientGroups *frameNotificationsClientGroups = nullptr;
    TNotificationFilesPage *frameNotificationFiles = nullptr;
    // Shows or hides a panel (its toggle follows); a shown panel follows the current row.
    void SetPanelVisible(QGroupBox *APanel, bool AVisible);
    // The panels (and the first attached file) follow the current row; AForce also when the row
    // is the one followed last (after a reload).
    void FollowCurrentRow(bool AForce = false);
    // The notification whose panels are shown (0: none).
    qint64 PanelsNotificationId() const { return FPanelsNotification; }
    // The first attached file of the current notification (lowest id), or none.
    const TNotificationFileRow *FirstFile() const { return FHasFileRecord ? &FFileRecord : nullptr; }
    // "Открыть файл": the first attached file, written into a folder of this session's own.
    void acShowFileExecute();
    // Where the go-to action sends the client id (default: the main window).
    std::function<void(qint64 ClientId)> GoToClient;
    // A program whose main window shows the notification itself (the cash desk) sets this: the
    // go-to then hands it the client and the notification, is offered in the list of all
    // notifications only, and is the grid's default action.
    void SetGoToNotificationOf(std::function<void(qint64 ClientId, qint64 NotificationId)> AGoTo);
    bool GoToNotificationEnabled();

protected:
    void DoInit() override;
    // The go-to stays the default action whatever the options make the default.
    void DoSetOptions() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;
    // Closing as the billing console's dialog: OK with nothing marked (and not sending by the
    // chosen groups) warns; every write of the frame was committed on its own, so neither OK nor
    // Cancel touches the host's transaction.
    void DoDone() override;
    // A row made current by the program (go-to, locate) moves the panels as a click does.
    void DoSetCurrentRecord(TbuRecord ARecord) override;

public:
    // This user's marks among the rows the list's filters keep.
    int CountCheckedNotifications();

private:
    bool RunCard(TbuDataContainer *C, TbuRecord R);
    std::vector<TbuRecord> Chosen();
    // Runs the statements in one transaction and commits; the list reloads.
    void RunStatements(const std::function<void(TbuDBConnection *)> &Statements);
    QList<qint64> Ids(const std::vector<TbuRecord> &ARows);
    // Runs writes of the frame: committed alone, or inside the host card's work.
    void RunOwnWork(const std::function<void(TbuDBConnection *)> &Work);
    void SyncFlagMarks();
    void FillTypes();
    void UpdateSendByBalance();

    TNotificationsViewMode FNotificationsViewMode = nvmDefault;
    TNotificationObject FNotificationObject = noNull;
    QString FNotificationType;
    QString FServiceClass;
    bool FFormatsAdded = false;
    bool FLoading = false;
    bool FOnlySelGroups = false;
    QAction *FchbOnlySelGroupsAction = nullptr, *FchbOnlySelGroupsGrayedAction = nullptr;
    qint64 FShownClient = -1;
    bool FRefreshing = false;
    TbuRecord FCurStandRecord = nullptr;
    qint64 FPanelsNotification = -1;
    TNotificationFileRow FFileRecord;
    bool FHasFileRecord = false;
    std::function<void(qint64 ClientId, qint64 NotificationId)> FGoToNotificationOf;
    void BuildPanels();
    void EndReadTransaction();
};

void RegisterNotificationClasses();
