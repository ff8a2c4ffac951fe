#pragma once
// Client groups as a tree: the groups window of the main window, the choice of a parent group and
// the drop-down tree of the group selector; the group operations that the client list calls too.

#include "clientcard/data/client_group_routines.h"

#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include <QPointer>

#include <memory>

class TbuDataContainer;
class TswContainerBuffer;

enum TframeClientGroupMode { fmDefault, fmSelectParentGroup, fmCheckClientBelongs, fmPopup, fmCheckNotificationBelongs };

struct TSelectParentGroupData
{
    TbuDataContainer *Container = nullptr;
    qint64 GroupID = 0;
    qint64 ParentGroupID = 0;
};
using PSelectParentGroupData = TSelectParentGroupData *;

// The ticked groups of one client (its additional groups) or of one notification: the links
// loaded into a buffer over a clone of the link table, written by the check step.
struct TCheckClientBelongsData
{
    qint64 ClientID = 0;
    bool CanChangeChecks = false;
    TbuDataContainer *Container = nullptr;
    std::unique_ptr<TswContainerBuffer> Buffer;
};
struct TCheckNotificationBelongsData
{
    qint64 NotificationID = 0;
    bool CanChangeChecks = false;
    TbuDataContainer *Container = nullptr;
    std::unique_ptr<TswContainerBuffer> Buffer;
};

class TframeClientGroups : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClientGroups(QObject *AOwner = nullptr);
    ~TframeClientGroups() override;

    TframeClientGroupMode Mode() const { return FMode; }
    void PreInitForSelectParentGroup(PSelectParentGroupData AData);
    void PreInitForClientBelongs(qint64 AClientID);
    void PreInitForNotificationBelongs(qint64 ANotificationID);
    void PreInitForPopup();

    qint64 CurrentGroupId();
    void SetCurrentGroupId(qint64 Value);
    // Only in the two check modes; false (and ignored) in the others.
    bool CanChangeChecks() const;
    void SetCanChangeChecks(bool Value);
    void CheckGroupId(qint64 AGroupId);
    void UncheckGroupId(qint64 AGroupId);
    // The groups ticked now.
    QList<qint64> CheckedGroupIds();
    TCheckClientBelongsData *CheckClientBelongsData() const { return FCheckClientBelongsData.get(); }
    TCheckNotificationBelongsData *CheckNotificationBelongsData() const { return FCheckNotificationBelongsData.get(); }
    QString NullCaption() const { return FNullCaption; }
    void SetNullCaption(const QString &V) { FNullCaption = V; }
    // Goes to a group of the shown records; false when it is not among them.
    bool GotoGroup(qint64 AGroupId);

    // The look of the drop-down: the name column alone, no header, collapsed.
    void ApplyPopupLayout();
    // Fired by the select action in the pop-up mode: the choice is confirmed.
    std::function<void()> OnPopupSelect;

    TbvxAction *acNewAsChild = nullptr, *acPaymentPlans = nullptr, *acDocEntries = nullptr;
    void acNewExecute(qint64 AParentId);
    void acEditExecute();
    void acDeleteExecute();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveData() override;
    void DoCheckData() override;
    void DoRefresh() override;
    void DoDone() override;
    void acSelectUpdate(TbvxAction *A) override;

private:
    bool IsCheckMode() const { return FMode == fmCheckClientBelongs || FMode == fmCheckNotificationBelongs; }
    TswContainerBuffer *CheckBuffer() const;
    void SetGroupTick(qint64 AGroupId, bool AOn);

    TframeClientGroupMode FMode = fmDefault;
    PSelectParentGroupData FSelectParentGroupData = nullptr;
    std::unique_ptr<TCheckClientBelongsData> FCheckClientBelongsData;
    std::unique_ptr<TCheckNotificationBelongsData> FCheckNotificationBelongsData;
    QString FNullCaption;
};

// Asks, then deletes the group: refused while it has child groups or is the main group of a
// client; its links as an additional group go with it in one transaction.
// Starts a user insert (owner: the logged-in user; under AParentId when above 0) and shows the
// editor (client_group_editor.cpp); the posted record, or nil when cancelled.
TbuRecord NewClientGroup(QWidget *AOwner, qint64 AParentId);
bool EditClientGroup(QWidget *AOwner, TbuRecord ARecord);
bool DeleteClientGroup(QWidget *AFrame, TbuDataContainer *AContainer, TbuRecord ARecord);
bool SelectParentClientGroup(QWidget *AOwner, TSelectParentGroupData &AData);
QPointer<TswDataForm> ShowClientGroups(QWidget *AOwner, qint64 AGroupId);

void RegisterClientGroupClasses();
