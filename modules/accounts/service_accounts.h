#pragma once
// The balance accounts that pay for one service (TframeServiceAccounts): the service-category
// accounts of the service's client (without a contract or bound to the service's contract), the
// linked ones ticked and first in the order of their priority. The user ticks, unticks and
// moves them; SaveAccounts writes the difference, priorities 1, 2, 3 ... in list order, inside
// the caller's transaction. A page of the service card.
//
// A plain frame: the host sets ClientID, ContractID and ServiceID, then activates it (it loads
// once); the node states hold the pending changes until SaveAccounts. SaveAccounts leaves the
// nodes and the frame's rows as they were, so that a save the card rolls back can run again.

#include <QWidget>

#include <memory>

class QLabel;
class QTabWidget;
class QToolButton;
class TbuDataContainer;
class TbuField;
class TVirtualStringTree;
struct TVirtualNode;
using PVirtualNode = TVirtualNode *;
using TbuRecord = unsigned char *;

// The messages the frame answers (Perform).
inline constexpr int WM_SRVACC_REFRESH = 1792, WM_SRVACC_ACTIVATE = 1793, WM_SRVACC_DEACTIVATE = 1794,
                     WM_SRVACC_REPAINT = 1797;

class TframeServiceAccounts : public QWidget
{
    Q_OBJECT
public:
    // A node's state: linked, not linked, linked and unticked, not linked and ticked.
    enum TState { stLinked = 1, stNotLinked = 2, stUnlinked = -1, stNewLink = -2 };
    struct TNodeData
    {
        TbuRecord Account = nullptr;
        TbuRecord Link = nullptr;
        int State = stNotLinked;
    };

    explicit TframeServiceAccounts(QWidget *AOwner = nullptr);
    ~TframeServiceAccounts() override;

    qint64 ClientID = 0;
    qint64 ContractID = 0;
    qint64 ServiceID = 0;

    qintptr Perform(int Msg);
    void Activate() { Perform(WM_SRVACC_ACTIVATE); }
    // Sets the three ids, activates and disables the list when the host is read-only.
    void ActivateFor(qint64 AClientID, qint64 AContractID, qint64 AServiceID, bool ReadOnly);
    // Writes inserts, deletes and priority changes through the links container; no commit.
    void SaveAccounts();
    bool Initialized() const { return FInitialized; }

    // The list, for the host and its tests: the nodes in order, a node's data and texts.
    PVirtualNode FindAccount(qint64 AccountID) const;
    TNodeData *NodeData(PVirtualNode Node) const;
    qint64 AccountIdOf(PVirtualNode Node) const;
    QString AccountText(PVirtualNode Node) const;
    // Ticking or unticking a node as a click on its box does.
    void SetTicked(PVirtualNode Node, bool Ticked);
    // The buttons: the focused node one place up or down.
    void btUpClick();
    void btDownClick();
    void MoveFocused(bool Up);

    TVirtualStringTree *vstAcc = nullptr;
    QLabel *lblCaption = nullptr;
    QToolButton *btUp = nullptr, *btDown = nullptr;

private:
    void DoActivate();
    void Fill();
    void UpdateButtons();
    QString CellText(PVirtualNode Node, int Column) const;

    bool FInitialized = false;
    std::unique_ptr<TbuDataContainer> FAccounts, FLinks;
    TbuField *FflPriority = nullptr, *FflRemark = nullptr, *FflName = nullptr, *FflAccountID = nullptr;
};

// The service card's "Бал. счета" page, inserted into Pages at index At: the heading and the frame.
TframeServiceAccounts *CreateServiceAccountsPage(QTabWidget *Pages, int At);

// Registers the frame and the account chooser by class name.
void RegisterAccountLinkClasses();
