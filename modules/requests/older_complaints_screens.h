#pragma once
// The older complaints (contacts with clients) on screen: the list of one client's complaints on
// the client page, or of all clients' in a window of its own, as a tree of threads.

#include "requests/data/older_complaints.h"
#include "shell/client_frame.h"
#include "ui/data_frame.h"

#include <functional>

class QAction;
class QComboBox;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TswTBPeriod;

enum class TComplaintsMode { cmDefault, cmByClient };

class TframeClientComplaints : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeClientComplaints(QObject *AOwner = nullptr);

    void PreLoad(TComplaintsMode AMode);
    TComplaintsMode Mode() const { return FMode; }
    qint64 ClientID() const { return FClientID; }

    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}

    // Loads the list again, keeping the current complaint when it is still listed.
    void Reload();
    // Makes the complaint current, reloading when it is not listed; false when there is none.
    bool GoToID(qint64 Id);
    qint64 CurrentId() const;
    TComplaintFilter Filter() const;
    // From the window of all complaints: the main window shows the complaint on its client's page.
    void acGoToClientExecute();
    // The main window's way to a client's complaint; set by the program that shows the list.
    static std::function<void(qint64 ClientId, qint64 ComplaintId)> &GoToClientComplaint();

    QToolBar *tbData = nullptr, *tbPeriod = nullptr;
    QAction *acRefresh = nullptr, *acGoToClient = nullptr;
    QComboBox *cmbManager = nullptr;
    QTreeWidget *tvList = nullptr;
    TswTBPeriod *Period() const { return FPeriod; }

    bool CanRefresh() override;

protected:
    void DoRefresh() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void UpdateActions();
    QTreeWidgetItem *ItemOf(qint64 Id) const;

    TComplaintsMode FMode = TComplaintsMode::cmDefault;
    qint64 FClientID = 0;
    bool FLoading = false;
    TswTBPeriod *FPeriod = nullptr;
};

// Registers the frames by the names the main windows look them up by.
void RegisterOlderComplaintsClasses();
