#pragma once
// Routed requests on screen: the list of requests (TframeCmplnts) of all clients in a window of
// its own or of one client on the client page, the request card (TfrmCmplnt) with its
// executors, details, comments, attachments and history, and the route dialog
// (TfrmCmplntRouteExec). All database work goes through the module's routines.

#include "requests/data/request_routines.h"
#include "requests/data/stored_files.h"
#include "shell/client_frame.h"
#include "ui/data_frame.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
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
    void acDeleteExecute();
    // Runs a route button of the current request.
    void RunRoute(qint64 RouteId);

    QToolBar *tbData = nullptr, *tbFilter = nullptr, *tbActions = nullptr;
    QAction *acNew = nullptr, *acNewAsChild = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr;
    QComboBox *cmbKind = nullptr, *cmbState = nullptr;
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

private:
    void CurrentChanged();
    void FillStates();
    QTreeWidgetItem *ItemOf(qint64 Id) const;

    TCmplntsMode FMode = cmDefault;
    qint64 FClientID = -1;
    bool FLoading = false;
    QAction *acKindLabel = nullptr, *acKind = nullptr;
};

class TfrmCmplnt : public QDialog
{
    Q_OBJECT
public:
    // Id 0: a new request, with the given client and parent.
    TfrmCmplnt(QWidget *Parent, qint64 Id, qint64 ClientId = 0, qint64 ParentId = 0);

    qint64 Id() const { return FId; }
    // Saves the request with its executors and parent as one unit; throws when refused.
    void Save();
    void done(int R) override;

    // Attachments: add a file (the chooser gives its path), open a copy, delete.
    void AttachFile();
    void OpenFile();
    void DetachFile();
    // Saves the current file into a folder (the chooser gives it), asking before replacing.
    void SaveFileTo();
    // Opens a copy of the current file to edit; StoreEdited puts it back when it changed.
    void EditFile();
    void StoreEdited();
    // A new comment; Quote: the current one quoted into it.
    void AddRemark(bool Quote = false);
    void EditRemark();
    // The comment dialog; tests replace it. Gives false on Cancel.
    static std::function<bool(QWidget *, QString &)> &EditRemarkText();

    // The file chooser and the desktop opener; tests replace them.
    static std::function<QString(QWidget *)> &ChooseFile();
    static std::function<bool(const QString &)> &OpenLocalFile();
    static std::function<QString(QWidget *)> &ChooseFolder();

    QTabWidget *PageControl = nullptr;
    QComboBox *cmbType = nullptr, *cmbState = nullptr, *cmbWebState = nullptr, *cmbMethod = nullptr,
              *cmbManager = nullptr, *cmbPersonal = nullptr, *cmbSubject = nullptr;
    QLineEdit *cmbValue = nullptr, *edClient = nullptr, *edPersonName = nullptr;
    QDateTimeEdit *edPlanDt = nullptr;
    QListWidget *lstPersonalN = nullptr, *lstRemarks = nullptr, *lstFiles = nullptr;
    QPlainTextEdit *memMessage = nullptr;
    QTreeWidget *tvHistory = nullptr;
    QWidget *tsRemarks = nullptr, *tsFiles = nullptr, *tsHistory = nullptr;

private:
    void Load();
    void TypeChanged();
    void LoadPages();

    struct TEditedCopy
    {
        QString Path, Name, Remark;
        TStoredCopyState State;
    };
    QHash<qint64, TEditedCopy> FEdited;
    qint64 FId = 0, FClientId = 0, FParentId = 0;
    bool FReadOnly = false;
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

    QLabel *lblNameValue = nullptr, *lblNewState = nullptr, *lblPersonal = nullptr, *lblRemark = nullptr;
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
