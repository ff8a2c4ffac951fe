#pragma once
// The contracts that the database marked in client_contracts_temp while contracts were written in
// the caller's transaction (not numbered, a start date before the client's, not unique): a dialog
// per problem that lets the user accept the write (OK) or refuse it (Cancel).

#include "ui/grid_frames.h"

class QCheckBox;
class QLabel;

enum TCCTViewMode { cctvmDefault, cctvmProblem };
enum TCCTAction { cctaNone, cctaViewProblem, cctaProcessProblem };
enum TCCTProblem { cctpNone, cctpNumeration, cctpBeginDt, cctpUnique };

// The cause code the database writes for a problem.
int CCTCauseCode(TCCTProblem Problem);
QString CCTCaption(TCCTProblem Problem);

class TframeClientContractsTemp : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClientContractsTemp(QObject *AOwner = nullptr);

    TCCTViewMode ViewMode() const { return FViewMode; }
    void SetViewMode(TCCTViewMode V);
    TCCTAction Action() const { return FAction; }
    void SetAction(TCCTAction V);
    TCCTProblem Problem() const { return FProblem; }
    void SetProblem(TCCTProblem V);

    QString GetCaption() override;

    QWidget *pnlConfirm = nullptr;
    QLabel *imgInfo = nullptr, *lbMsg = nullptr;
    QCheckBox *chbShowProblemAfter = nullptr, *chbProcess = nullptr;
    // After "Обработать": the contracts whose problem is still there (their marks hold the error).
    QList<qint64> UnresolvedIds() const { return FUnresolvedIds; }

protected:
    void DoInit() override;
    void DoLoadState() override;
    void DoRefresh() override;
    void DoSaveData() override;

private:
    void ApplyPresentation();

    TCCTViewMode FViewMode = cctvmDefault;
    TCCTAction FAction = cctaNone;
    TCCTProblem FProblem = cctpNone;
    QList<qint64> FUnresolvedIds;
};

// True when nothing had to be shown or the dialog was closed with OK.
bool ShowClientContractsTemp(QWidget *AOwner, TCCTViewMode AViewMode, TCCTAction AAction, TCCTProblem AProblem);
// The dialog's show, replaced by tests: the modal result for the prepared dialog.
std::function<int(class TswDataForm *Form)> &ClientContractsTempShowHook();

class TswContainerBuffer;

// The connection points of one entity (a contract or a service) on a page of its card: added from
// the list of all points and removed in an edit buffer, written when the card saves.
class TframeEntityConnPnts : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeEntityConnPnts(QObject *AOwner = nullptr);
    ~TframeEntityConnPnts() override;

    // The frame on the tab sheet, or nil (page hidden) when the view dictionary lacks the view or
    // "conn_pnts".
    static TframeEntityConnPnts *CreateOnTabSheet(QObject *AOwner, QWidget *ATabSheet, const QString &AViewName,
                                                  const QString &AKeyFieldName);
    void LoadValues(qint64 EntityId);
    void SaveValues(qint64 EntityId, bool AutoCommit);
    TswContainerBuffer *Buffer() const { return FBuffer.get(); }
    // The choice among the points not linked yet; replaced by tests.
    std::function<bool(QWidget *, TbuRecordSet *, TbuRecord &)> Chooser;

    void acNewExecute();
    void acDeleteExecute();

protected:
    void DoInit() override;

private:
    TswContainerBuffer *EnsureBuffer();

    TbuField *FFKField = nullptr;
    std::unique_ptr<TbuDataContainer> FView;
    std::unique_ptr<TswContainerBuffer> FBuffer;
    TbuDataContainer *FtbConnPnts = nullptr;
};
