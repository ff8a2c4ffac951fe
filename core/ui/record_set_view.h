#pragma once
// The record-set view frame: a generic list over a given container or record set. The caller
// chooses through one options record which record actions it offers (create, edit, delete, view),
// adds actions of its own, asks for a period selector and an active-only switch, and may supply
// the query of a refresh. Every record action asks the caller's callback first.
//
// The caller's own actions learn the frame's selection through an explicit context that exists
// only while they run (ActionContext), and the refresh query comes back as a statement with bind
// values, never as text with values spliced in.

#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include <QFlags>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QToolBar;
class TbuBindVariables;
class TswTBPeriod;

// Scoped: raDelete is taken by the container engine's record actions.
enum class TRecordAction { raCreate = 0x1, raEdit = 0x2, raDelete = 0x4, raView = 0x8 };
Q_DECLARE_FLAGS(TRecordActions, TRecordAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRecordActions)

class TframeViewRecordSetW;
// ARecords: the records concerned (the frame's, valid during the call); a delete's handler may
// remove some. Allow is true on entry; false cancels the action.
using TOnRecordAction = std::function<void(TframeViewRecordSetW *Sender, TbuRecordSet *ARecordSet,
                                           std::vector<TbuRecord> &ARecords, TRecordAction Action, bool &Allow)>;

struct TQueryParams
{
    TDateTime BeginDate = 0;
    TDateTime EndDate = 0;
    bool IsActive = false;
};
// Query is empty on entry and receives the statement; its values go into Binds (the container's
// bind variables, emptied before the call) under the names the statement uses.
using TOnQueryAction = std::function<void(QString &Query, TbuBindVariables *Binds, const TQueryParams &QueryParams)>;

// What the caller's own actions see of the frame.
struct TMenuActionData
{
    TbuRecordSet *ARecordSet = nullptr;
    const std::vector<TbuRecord> *ARecords = nullptr;
    TbuField *AField = nullptr;
};

struct TViewRecordSetExtraData
{
    QString Caption;
    TbuRecordSet *Records = nullptr;
    TRecordActions AllowedActions;
    TOnRecordAction OnRecordAction;
    bool MultiSelect = false;
    bool CanAutoRefresh = false;
    bool ShowPeriod = false;
    QString PeriodHint;
    bool ShowActive = false;
    QString ActiveHint;
    bool RefreshAfterOpen = false;
    TbuDataContainer *Container = nullptr;
    std::vector<QAction *> CustomActions;
    bool AddActionsToToolbar = false;
    TOnQueryAction OnQueryAction;
    void *CustomData = nullptr;
    std::vector<TbuRecord> *SelectedRecords = nullptr;
    TRecordActions ViewResult;
};

class TframeViewRecordSetW : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeViewRecordSetW(QObject *AOwner = nullptr);
    ~TframeViewRecordSetW() override;

    // ---- design
    QWidget *dckData = nullptr;
    QToolBar *tbPeriod = nullptr, *tbActive = nullptr;
    QLabel *liPeriod = nullptr;
    QCheckBox *chbIsActive = nullptr;
    TswTBPeriod *Period() const { return FPeriod.get(); }
    const std::vector<TbvxAction *> &CustomActionCopies() const { return FCustomActions; }

    QString CustomCaption() const { return FCustomCaption; }
    void SetCustomCaption(const QString &V) { FCustomCaption = V; }
    TRecordActions AllowedActions() const { return FAllowedActions2; }
    void SetAllowedActions(TRecordActions V) { FAllowedActions2 = V; }
    TOnRecordAction OnRecordAction;
    TOnQueryAction OnQueryAction;
    TRecordActions ViewResult() const { return FViewResult; }
    bool AddActionsToToolbar() const { return FAddActionsToToolbar; }
    void SetAddActionsToToolbar(bool V) { FAddActionsToToolbar = V; }
    void *CustomData() const { return FCustomData; }
    void SetCustomData(void *V) { FCustomData = V; }
    QString PeriodHint() const { return FPeriodHint; }
    void SetPeriodHint(const QString &V) { FPeriodHint = V; }
    QString ActiveHint() const { return FActiveHint; }
    void SetActiveHint(const QString &V) { FActiveHint = V; }
    bool ShowPeriod() const { return FShowPeriod; }
    void SetShowPeriod(bool V);
    bool ShowActive() const { return FShowActive; }
    void SetShowActive(bool V);
    void SetCanAutoRefresh(bool V);
    // Copies the caller's actions: each copy runs its source with the frame's context.
    void SetCustomActions(const std::vector<QAction *> &Actions);
    QString GetCaption() override;

    // The context of the frame whose copy of Source is running (nil outside such a call).
    static const TMenuActionData *ActionContext(const QAction *Source);

    // The frame callback for ShowFramer / ShowFramerModal with a TViewRecordSetExtraData.
    static void ViewRecordSetCallBack(TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation,
                                      bool &Accept);

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acViewExecute();
    void RefreshFromQuery();
    void UpdateRecordCountInfo();
    void pmDataPopup();

protected:
    void swDataFrameInit();
    void swDataFrameLoadData();
    void swDataFrameLoadState();
    void swDataFrameSaveState();

private:
    void CustomActionExecute(TbvxAction *Copy);
    void CustomActionUpdate(TbvxAction *Copy);
    QAction *SourceOf(TbvxAction *Copy) const;
    bool AskRecordAction(std::vector<TbuRecord> &ARecords, TRecordAction Action);
    std::vector<TbuRecord> SelectionNow();

    std::vector<TbuRecord> FSelectedRecords;
    QString FCustomCaption;
    TRecordActions FAllowedActions2;
    TRecordActions FViewResult;
    bool FAddActionsToToolbar = false;
    TMenuActionData FData;
    void *FCustomData = nullptr;
    std::unique_ptr<TswTBPeriod> FPeriod;
    bool FShowPeriod = false;
    QString FPeriodHint;
    bool FShowActive = false;
    QString FActiveHint;
    std::vector<TbvxAction *> FCustomActions;
    std::vector<QPointer<QAction>> FCustomSources;
};
