#pragma once
// Routed requests on screen: the list of requests (TframeCmplnts) of all clients in a window of
// its own or of one client on the client page, the request card (TfrmCmplnt) with its
// executors, details, comments, attachments and history, and the route dialog
// (TfrmCmplntRouteExec). All database work goes through the module's routines.

#include "requests/data/request_routines.h"
#include "requests/stored_files_frame.h"
#include "shell/client_frame.h"
#include "ui/data_frame.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QAction;
class TswTBPeriod;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

enum TCmplntsMode { cmDefault, cmByClient };

class TframeCmplnts : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeCmplnts(QObject *AOwner = nullptr);

    void PreLoad(TCmplntsMode AMode);
    TCmplntsMode Mode() const { return FMode; }
    qint64 ClientID() const { return FClientID; }

    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}

    // Loads the list again, keeping the current request when it is still listed.
    void Reload();
    // Makes the request current, reloading when it is not listed; false when there is none.
    bool GoToID(qint64 Id);
    qint64 CurrentId() const;

    void acNewExecute(bool AsChild = false);
    void acEditExecute();
    // Shows the current request in a read-only card.
    void acViewExecute();
    void acDeleteExecute();
    // From the window of all requests: the main window shows the request on its client's page.
    void acGoToClientExecute();
    // The main window's way to a client's request; set by the program that shows the list.
    static std::function<void(qint64 ClientId, qint64 CmplntId)> &GoToClientCmplnt();
    // The filter the toolbars describe.
    TRequestFilter Filter() const;
    // Runs a route button of the current request.
    void RunRoute(qint64 RouteId);

    QToolBar *tbData = nullptr, *tbPeriod = nullptr, *tbFilter = nullptr, *tbSearch = nullptr, *tbActions = nullptr;
    QAction *acNew = nullptr, *acNewAsChild = nullptr, *acView = nullptr, *acEdit = nullptr, *acDelete = nullptr,
            *acRefresh = nullptr, *acGoToClient = nullptr;
    QComboBox *cmbKnownBuilding = nullptr, *cmbKind = nullptr, *cmbType = nullptr, *cmbState = nullptr,
              *cmbWebState = nullptr, *cmbManager = nullptr, *cmbDepartment = nullptr, *cmbPersonalGroup = nullptr,
              *cmbPersonal = nullptr;
    TswTBPeriod *Period() const { return FPeriod; }
    QLineEdit *cmbGoTo = nullptr, *cmbSearchString = nullptr;
    QTreeWidget *tvList = nullptr;
    QLabel *lblNoData = nullptr;
    QTabWidget *tcInfoPanel = nullptr;
    QTextBrowser *htInfo = nullptr;
    QListWidget *lstRemarks = nullptr, *lstRels = nullptr;
    QTreeWidget *tvHistory = nullptr;
    QLineEdit *edRelateTo = nullptr;

    // Relates the current request to another by hand.
    void AddRelation();

protected:
    void DoRefresh() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void CurrentChanged();
    void FillStates();
    void FillExecutors();
    bool EditAllowed() const;
    QTreeWidgetItem *ItemOf(qint64 Id) const;

    TCmplntsMode FMode = cmDefault;
    qint64 FClientID = -1;
    bool FLoading = false;
    QAction *acKindLabel = nullptr, *acKind = nullptr, *acWebStateLabel = nullptr, *acWebState = nullptr;
    TswTBPeriod *FPeriod = nullptr;
};

class TfrmCmplnt : public QDialog
{
    Q_OBJECT
public:
    // Id 0: a new request, with the given client and parent. View: the request is only shown
    // (for users without the edit right); OK then closes without saving.
    TfrmCmplnt(QWidget *Parent, qint64 Id, qint64 ClientId = 0, qint64 ParentId = 0, bool View = false);

    qint64 Id() const { return FId; }
    // Saves the request with its executors and parent as one unit; throws when refused.
    void Save();
    void done(int R) override;

    // A new comment; Quote: the current one quoted into it.
    void AddRemark(bool Quote = false);
    void EditRemark();
    // The comment dialog; tests replace it. Gives false on Cancel.
    static std::function<bool(QWidget *, QString &)> &EditRemarkText();

    // The client chooser (the suite's one by default); tests replace it. False on Cancel.
    static std::function<bool(QWidget *, qint64 &Id, QString &Name)> &ChooseClientOf();
    // Chooses the client of a request that has none yet; its lists follow.
    void SelectClient();
    void SetClient(qint64 ClientId, const QString &Name);

    bool Viewing() const { return FView; }
    // The staff the executor lists accept for the chosen department and group.
    void FilterExecutors();
    // The client's representatives and method values, prepared once per client.
    void PrepareLists();
    // The additional executors' check list in its dialog: OK keeps the new ticks, anything else
    // puts the remembered ones back; the card shows how many are ticked.
    void ChoosePersonalN();
    // Shows the dialog of the check list; tests replace it. True on OK.
    static std::function<bool(QDialog *)> &ExecPersonalN();

    QTabWidget *PageControl = nullptr;
    QComboBox *cmbType = nullptr, *cmbState = nullptr, *cmbWebState = nullptr, *cmbMethod = nullptr,
              *cmbManager = nullptr, *cmbDepartment = nullptr, *cmbPGroup = nullptr, *cmbPersonal = nullptr,
              *cmbSubject = nullptr, *cmbValue = nullptr, *cmbPerson = nullptr, *cmbContract = nullptr,
              *cmbKnownBuilding = nullptr, *cmbClientGroup = nullptr;
    QLabel *lblValue = nullptr;
    QLineEdit *edClient = nullptr, *edPersonalN = nullptr;
    QToolButton *btnSelectClient = nullptr, *btnPersonalN = nullptr;
    QDialog *dlgPersonalN = nullptr;
    QWidget *pnlClientGroup = nullptr, *pnlClient = nullptr, *pnlContract = nullptr, *pnlPerson = nullptr, *tbRemarks = nullptr;
    // The request's attachments.
    TframeFiles *frameFiles = nullptr;
    QCheckBox *chkShowFired = nullptr;
    QDateTimeEdit *edPlanDt = nullptr;
    QListWidget *lstPersonalN = nullptr, *lstRemarks = nullptr;
    QPlainTextEdit *memMessage = nullptr;
    QTreeWidget *tvHistory = nullptr;
    QWidget *tsRemarks = nullptr, *tsFiles = nullptr, *tsHistory = nullptr;

private:
    void Load();
    void TypeChanged();
    void MethodChanged();
    void ContractChanged();
    void LoadPages();
    // The rows of the staff for the executor lists: all of them, fired ones flagged.
    QList<TRequestRef> FStaff;
    qint64 FMe = 0, FCurrentExecutor = 0;
    bool FPrepared = false;
    // The additional executors as last accepted.
    QList<qint64> FrsPersonalN;
    void RememberPersonalN();
    void ShowPersonalN();

    // The attachments' writes, each a unit with its link to the request.
    TStoredFilesOwner FilesOwner() const;
    qint64 FId = 0, FClientId = 0, FParentId = 0;
    bool FReadOnly = false, FView = false;
};

class TfrmCmplntRouteExec : public QDialog
{
    Q_OBJECT
public:
    TfrmCmplntRouteExec(QWidget *Parent, qint64 CmplntId, const TRequestRoute &Route);

    // Shows the dialog; 0 when cancelled, else the request's id or a reply's.
    static qint64 Execute(QWidget *Parent, qint64 CmplntId, qint64 RouteId);
    void done(int R) override;
    qint64 Result() const { return FResultCmplntId; }

    QLabel *lblNameValue = nullptr, *lblNewState = nullptr, *lblPersonal = nullptr, *lblRemark = nullptr,
           *lblDate = nullptr;
    QWidget *pnlPersonal = nullptr, *pnlDate = nullptr;
    QComboBox *cmbPersonal = nullptr;
    QDateTimeEdit *edPlanDt = nullptr;
    QPlainTextEdit *memRemark = nullptr;

private:
    void Suggest();

    qint64 FCmplntId = 0;
    TRequestRoute FRoute;
    bool FIsUserRemark = false, FSuggesting = false;
    qint64 FResultCmplntId = 0;
};

// Opens the window of all requests (one at a time), with Id current when given.
void ShowAllCmplnts(qint64 Id = 0);
void RegisterRequestsClasses();
