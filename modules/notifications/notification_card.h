#pragma once
// The card of one notification, or of many at once. It edits the record of a pending user
// insert or edit of a notifications container, shows per notification type only the fields the
// type uses, offers the database's defaults for the template and the addresses, shows the
// substitution variables and the filled message, and edits the schedule, the destination codes
// and the custom parameters.
//
// In the single mode (view mode 0) OK saves the notification and everything that depends on it
// in one unit of work: a savepoint inside a transaction the caller holds open, else a
// transaction of its own committed once. A failure goes back to where the OK began and keeps
// the card open with what was typed. In group mode (view mode 2) the card only collects values
// and the caller applies them per target through the public save operations.

#include "notifications/data/notification_model.h"

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;
class TbvxAction;
class TComboBoxWrapper;
class TDataWrapper;
class TEntityParamsEditor;
class TNotificationFilesPage;
class TNotificationHistoryPage;
class TWrapperList;

class TfrmNotification : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // AContainer nil: the data module's notifications; its user insert or edit is pending.
    TfrmNotification(QWidget *AOwner, TbuDataContainer *AContainer = nullptr);
    ~TfrmNotification() override;

    void preload(const TParentData &AParentData, TSQLQueryOptions ASQLOptions);
    TNotificationGroupOperationsMode GroupOperationsMode() const { return FGroupOperationsMode; }
    void SetGroupOperationsMode(TNotificationGroupOperationsMode V) { FGroupOperationsMode = V; }
    bool ScheduleCreated() const { return FScheduleCreated; }
    bool ScheduleCleared() const { return FScheduleCleared; }
    bool LastRepeatTimeCleared() const { return FLastRepeatTimeCleared; }
    bool PhoneCodesFilled() const;
    TEntityParamsEditor *NotificationParams() const { return FEntityParams; }
    TbuDataContainer *Container() const { return FContainer; }
    TbuRecord Record() const { return FRecord; }

    // The save operations for a target notification (group mode) or the card's own (single mode).
    void SaveSchedule(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions, bool ATemp);
    void SaveParams(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions, bool ATemp);
    void SavePhoneCodes(TbuDataContainer *AContainer, TbuRecord ARecord, bool AutoCommit);
    // The card's schedule and codes written to many target notifications at once (group mode).
    void SaveScheduleOf(const QList<qint64> &AIds);
    void AddPhoneCodesTo(const QList<qint64> &AIds);
    void SaveFiles(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions);
    // A group edit's parameters and files for all its targets at once.
    void SaveParamsOf(const QList<qint64> &AIds);
    void SaveFilesOf(const QList<qint64> &AIds);
    // The ticked client groups become the target's subscriptions (right avEdit on
    // notifications_client_groups; a notification without a subscribe type keeps none).
    void SaveSubscribers(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions, bool ATemp);
    // The subscription page shows: a subscribe type and feature NOTIFICATION_SUBSCRIBING.
    bool SubscriptionShown() const;

    // ---- controls (named as the layout settings and rights know them)
    QComboBox *cbNotificationObject = nullptr, *cbNotificationCallType = nullptr, *cmbNotificationType = nullptr,
              *cmbSeverity = nullptr, *cbServiceType = nullptr, *cbValueTypes = nullptr, *cbCurrency = nullptr,
              *cmb_bw_group_type_name = nullptr, *cmbTrafficExpenseMode = nullptr, *cmbDayGroup = nullptr,
              *cbThresMode = nullptr, *cbQntType = nullptr, *cbNotificationState = nullptr;
    QPlainTextEdit *memAddresses = nullptr, *memMsgTemplate = nullptr, *memPhoneCodes = nullptr,
                   *memPhoneCodeMask = nullptr, *memVars = nullptr;
    QLineEdit *edThreshold = nullptr, *ed_bw_above_cnt = nullptr, *ed_bw_above_cnt_sum = nullptr,
              *edPrcExpense = nullptr, *edBalance = nullptr, *edSchedule = nullptr;
    QDoubleSpinBox *edDays = nullptr, *edQuantUnits = nullptr;
    QDateTimeEdit *edSent = nullptr, *edLastRepeatTime = nullptr;
    QCheckBox *chbAutoThresCalc = nullptr, *chbIsPrevQnt = nullptr, *chbIsDetailed = nullptr,
              *chbCheckBalanceOnBeginDt = nullptr, *chbChangeBalanceSum = nullptr, *chbMask = nullptr,
              *chbCreateByDefault = nullptr, *chbAutoFillAddressAfterCreate = nullptr, *chbPhoneCodes = nullptr,
              *chbParameters = nullptr, *chbNotificationFiles = nullptr, *chbClearPhoneCodes = nullptr,
              *chbClearNotificationParams = nullptr, *chbClearNotificationFiles = nullptr;
    QToolButton *sbDefaultAddress = nullptr, *sbDefaultTemplate = nullptr, *sbHelp = nullptr,
                *sbGetResultMessage = nullptr, *sbDefaultBalance = nullptr, *sbSchedule = nullptr,
                *sbClearSchedule = nullptr, *sbClearLastRepeatTime = nullptr, *btPhoneSelect = nullptr,
                *btPhoneClear = nullptr;
    QLabel *lblCur = nullptr, *lblThreshold = nullptr, *stbInfo = nullptr;
    QWidget *pnlServiceType = nullptr, *pnlThreshold = nullptr, *pnlCurrency = nullptr, *pnlBWParams = nullptr,
            *pnlActivity = nullptr, *pnlThresMode = nullptr, *pnlQntType = nullptr, *pnlAddresses = nullptr,
            *pnlTemplate = nullptr, *pnlCreateOptions = nullptr;
    QWidget *tsAdditional = nullptr, *tsPhoneCodes = nullptr, *tsEntityParams = nullptr;
    // "Файлы оповещений" and "История отсылок".
    TNotificationFilesPage *tsNotificationFiles = nullptr;
    TNotificationHistoryPage *tsHistory = nullptr;
    // "Подписка групп клиентов".
    class TNotificationSubscriptionPage *frameClientGroups = nullptr;
    // The group-change boxes by their Tag (1 to 23).
    std::map<int, QCheckBox *> ChangeBoxes;
    TbvxAction *acNotificationSchedule = nullptr, *acClearSchedule = nullptr, *acClearLastRepeatTime = nullptr,
               *acGetResultMessage = nullptr;

    // The schedule dialog and the destination-code selector, replaced by tests. The selector
    // gets the chosen ids and the service class and gives true with the new choice.
    std::function<bool(class TfrmNotificationSchedule *)> ShowScheduleDialog;
    std::function<bool(QWidget *, QList<qint64> &, const QString &)> SelectPhoneCodes;
    // Where the filled message goes (default: the text viewer).
    std::function<void(const QString &Caption, const QString &Text)> ShowResultMessage;

    // ---- handlers
    void acNotificationScheduleExecute();
    void acClearScheduleExecute();
    void acClearLastRepeatTimeExecute();
    void acGetResultMessageExecute();
    void btPhoneSelectClick();
    void btPhoneClearClick();
    void sbDefaultTemplateClick();
    void sbDefaultAddressClick();
    void sbDefaultBalanceClick();
    void sbHelpClick();
    // A change of a control (nil: none); see the type layout.
    void UpdateView(QObject *Sender);
    // The code of the type chosen in the list ("" when none).
    QString CurrentType() const;
    // The code of the sending method chosen ("Mail", "SMS"; "" when none).
    QString CurrentCallType() const;
    int NotificationObject() const;
    int SendByBalanceValue() const;
    // The client of the notification (0 when unknown) and its service class as one character.
    qint64 ClientId();
    QString ServiceClassText() const;
    // What OK does in the single mode; raises after undoing on failure.
    void SaveData();
    bool IsGroupEdit() const { return FParentData.ViewMode == 2 && FGroupOperationsMode == ngopmEdit; }
    bool IsGroupSubscribe() const { return FParentData.ViewMode == 2 && FGroupOperationsMode == ngopmSubscribe; }
    QList<qint64> PhoneCodeIds() const { return FPhoneCodeIdList; }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void CreateWrappers();
    void LoadPhoneCodes();
    void RefreshPhoneCodesMemo();
    void RefreshScheduleText();
    void TypeLayout(bool TypeChanged);
    void FillVars();
    void RefilterCombo(TComboBoxWrapper *W);
    TbuRecord ScheduleRecord(bool AEdit, bool ACreate);
    qint64 NotificationId();
    bool Allowed(const char *AContainer, int AVerb) const;
    void ApplyChangeBox(int Tag);
    // The schedule, reset and preview actions follow the rights, the mode and the change boxes.
    void UpdateActions();

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    TbuRecord FEditSource = nullptr;
    TParentData FParentData;
    TSQLQueryOptions FSQLOptions;
    TNotificationGroupOperationsMode FGroupOperationsMode = ngopmCreate;
    std::unique_ptr<TWrapperList> FWrappers;
    TComboBoxWrapper *FwrNotificationType = nullptr, *FwrNotificationCallType = nullptr,
                     *FwrNotificationObject = nullptr, *FwrValueType = nullptr, *FwrServiceType = nullptr,
                     *FwrThresMode = nullptr;
    TEntityParamsEditor *FEntityParams = nullptr;
    int FPrevMode = -1;
    qint64 FClientId = 0;
    std::unique_ptr<TbuDataContainer> FtbNotificationSchedule;
    TbuRecord FScheduleRecord = nullptr;
    bool FScheduleCreated = false, FScheduleEdited = false, FScheduleCleared = false, FLastRepeatTimeCleared = false;
    int FSendByBalance = -1;
    bool FIsLoaded = false;
    // A transaction of the caller was open when the card opened: OK works in a savepoint of it.
    bool FHostTransaction = false;
    QList<qint64> FPhoneCodeIdList;
    std::unique_ptr<TbuDataContainer> FtbPhoneCodes;
    int FDebug = 0;
    int FMaxThresMode = 1;
    QString FSavedTemplate, FSavedAddress, FSavedBalance;
    // Governed controls by the Tag of their change box.
    std::multimap<int, QWidget *> FGoverned;
};
