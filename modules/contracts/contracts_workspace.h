#pragma once
// The contracts workspace of a client: the contracts list over the service groups, services and
// resources panes, in one of four layouts chosen in the user settings. Each pane shows what is
// selected in the pane above it (or everything, unless the settings ask for a selection).

#include "shell/client_frame.h"
#include "contracts/contracts_child.h"

#include "ui/data_frame.h"

class QSplitter;
class QTabWidget;
class TframeContracts;
class TframeSrvGroups;
class TframeGroupServices;

enum TFramesLayout { flThreeTabs = 0, flTwoTabs = 1, flSquare = 2, flTable = 3 };

class TframeClientContracts : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeClientContracts(QObject *AOwner = nullptr);
    ~TframeClientContracts() override;

    // The panes, made by the workspace (null before its init).
    TframeContracts *ContractsPane() const { return frameContracts; }
    TframeSrvGroups *ServiceGroupsPane() const { return frameServiceGroups; }
    TframeGroupServices *ServicesPane() const { return frameServices; }
    // The resources pane (TframeGroupWires of the resources), made by class name.
    TframeContractsChild *WiresPane() const { return frameWires; }

    TFramesLayout FramesLayout() const { return FFramesLayout; }
    void SetFramesLayout(TFramesLayout AValue);
    // The common toolbar dock above the panes.
    QWidget *dckMain = nullptr;
    // Every pane's toolbars in dckMain (true) or in the pane itself.
    bool ShowToolbarsInCommonWindow() const { return FShowToolbarsInCommonWindow; }
    void SetShowToolbarsInCommonWindow(bool AValue);
    // Only the last active pane shows its toolbars (always so in the common dock).
    bool ShowTBWhenFocusedOnly() const { return FShowTBWhenFocusedOnly; }
    void SetShowTBWhenFocusedOnly(bool AValue);
    // The pane that held the focus last (the contracts pane until another one had it).
    TswDataFrame *LastActiveFrame() const;
    // The idle step: the pane of the focused control becomes the last active one, and the
    // panes' toolbars follow the rule; only while the workspace can take the focus.
    void UpdateToolbars();
    qint64 ClientId() const { return FClientID; }
    // Brings the pane into view (its tab or splitter part) and focuses its grid.
    void ActivateFrame(TswDataFrame *AFrame);

    // IClientFrame
    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override;

    int GetFrameVersion() override { return TswDataFrame::GetFrameVersion() + 7; }

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoSaveData() override;
    void DoDone() override;

private:
    TframeContracts *frameContracts = nullptr;
    TframeSrvGroups *frameServiceGroups = nullptr;
    TframeGroupServices *frameServices = nullptr;
    TframeContractsChild *frameWires = nullptr;

    bool AllLoaded() const;
    void LoadForClient();
    void BuildLayout();
    void ContractsChanged();
    void SrvGroupsChanged();
    void RefreshRequested(QObject *Sender);
    // The contracts list's two wizard actions through the wizard's hook: on the client, on the
    // current contract.
    void WireWizardActions();
    void WizardOnClient();
    void WizardOnContract();
    // The lower panes' parent rows as the scope rules give them.
    void ApplyContractScope();
    void ApplySrvGroupScope();
    void RefreshLower(bool WithGroups);
    QList<QSplitter *> Splitters() const;
    void SaveSplitters();
    void RestoreSplitters();
    QString LayoutSection(TFramesLayout L) const;
    void ApplyToolbarRule();

    qint64 FClientID = 0;
    TFramesLayout FFramesLayout = flTwoTabs;
    bool FLayoutBuilt = false;
    QList<qint64> FContrIdList, FSrvGrIdList;
    QWidget *FRoot = nullptr;
    QSplitter *splMain = nullptr, *splContrSrvGr = nullptr, *splSrvWires = nullptr;
    QTabWidget *tcFrames = nullptr;
    bool FShowToolbarsInCommonWindow = false, FShowTBWhenFocusedOnly = false;
    QPointer<TswDataFrame> FLastActiveFrame;
    std::unique_ptr<TToolbarPlace> FContractsToolbar;
};

// Registers the workspace and its service groups, services and resources panes by class name.
void RegisterContractsWorkspaceClasses();
