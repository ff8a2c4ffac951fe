#pragma once
// The older complaints (contacts with clients) on screen: the list of one client's complaints on
// the client page, or of all clients' in a window of its own, as a tree of threads.

#include "requests/stored_files_frame.h"
#include "requests/data/older_complaints.h"
#include "shell/client_frame.h"
#include "ui/data_frame.h"

#include <QHash>

#include <functional>

#include <QDialog>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TswTBPeriod;

// The remarks of one complaint: add, edit, delete (several at once, all or none).
class TframeChangeInfo;
class TframeComplaintRemarks : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeComplaintRemarks(QObject *AOwner = nullptr);

    void Preload(qint64 ComplaintID) { FComplaintID = ComplaintID; }
    qint64 ComplaintID() const { return FComplaintID; }
    bool Allow(TAllowVerb Verb) override;
    void Reload();
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    // The remark's text dialog; tests replace it. False on Cancel.
    static std::function<bool(QWidget *, QString &Text)> &EditRemarkText();

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override { Reload(); }
    void DoLoadData() override;

private:
    void UpdateActions();
    qint64 FComplaintID = 0;
};

// The card of one older complaint: view, new, edit and reply.
class TfrmComplaint : public QDialog
{
    Q_OBJECT
public:
    // The record to show; for a new complaint or a reply it holds what the list filled in.
    TfrmComplaint(QWidget *Parent, TComplaintCardMode Mode, const TComplaintRow &Record);
    ~TfrmComplaint() override;

    TComplaintCardMode Mode() const { return FMode; }
    const TComplaintAccess &Access() const { return FAccess; }
    // The complaint as the controls show it.
    TComplaintRow Values() const;
    // The saved complaint's id (a new one's after OK).
    qint64 Id() const { return FRecord.Id; }
    void done(int R) override;

    // Chooses the client of a complaint that has none yet; its suggestions follow.
    void SelectClient();
    void SetClient(qint64 ClientId, const QString &Name);
    void SelectClientPerson();
    // The client chooser and the representative chooser; tests replace them. False on Cancel.
    static std::function<bool(QWidget *, qint64 &Id, QString &Name)> &ChooseClientOf();
    static std::function<bool(QWidget *, qint64 ClientId, QString &Name)> &ChoosePerson();
    // The rights the card's decision reads (the session's by default); tests replace them.
    static std::function<TComplaintRights()> &Rights();
    // The setting "save_pages" of the section "setup" and where the card keeps its page.
    static bool SavePages();
    static QString PagesSection();

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr, *tsSubj = nullptr, *tsRemarks = nullptr, *tsFiles = nullptr;
    QComboBox *cmbState = nullptr, *cmbPerson = nullptr, *cmbDirection = nullptr, *cmbMethod = nullptr,
              *cmbValue = nullptr, *cmbManager = nullptr, *cmbSubject = nullptr;
    QDateTimeEdit *edDate = nullptr;
    QLabel *lblClient = nullptr, *lblClientName = nullptr, *lblValue = nullptr;
    QToolButton *btnSelectClient = nullptr, *btnSelectClientPerson = nullptr;
    QPlainTextEdit *memMessage = nullptr;
    TframeComplaintRemarks *frameComplaintRemarks1 = nullptr;
    // The complaint's files, loaded when their page opens.
    TframeFiles *frameFiles = nullptr;
    // "Протокол": the complaint's logged changes; nil while inserting or without a log.
    TframeChangeInfo *frameHistory = nullptr;

private:
    void AddHistoryPage();
    void MethodChanged();
    void PrepareLists();
    void PageChanged();
    void LoadFiles();
    TComplaintCardMode FMode;
    TComplaintRow FRecord;
    TComplaintAccess FAccess;
    QList<TComplaintMethod> FMethods;
    bool FPrepared = false, FRemarksOpened = false, FFilesOpened = false;
};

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
    // The name of the client selected in the hosting main window; set by the program.
    static std::function<QString(qint64 ClientId)> &SelectedClientName();
    // Shows the card modally; tests replace it to work the card. Gives the dialog's result.
    static std::function<int(TfrmComplaint &)> &ShowCard();

    // The framework's rule, refused without a client on a client's page, for a read-only state's
    // delete, and for another employee's complaint without the "nonowned" right.
    bool Allow(TAllowVerb Verb) override;
    static bool AllowNonowned(TAllowVerb Verb);
    void acNewExecute();
    void acViewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acReplyExecute();
    // The grid's default action: edit when allowed, else view.
    void DefaultAction();
    // Reads the current complaint again and puts it in place of the row shown.
    void ReselectCurrent();
    const TComplaintRow *CurrentRow() const;

    QToolBar *tbData = nullptr, *tbPeriod = nullptr;
    QAction *acNew = nullptr, *acView = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acReply = nullptr,
            *acRefresh = nullptr, *acGoToClient = nullptr;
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
    QTreeWidgetItem *MakeItem(const TComplaintRow &R) const;
    void FillItem(QTreeWidgetItem *I, const TComplaintRow &R) const;
    // Opens the card over a new complaint (a reply when Parent is given) and shows it on OK.
    void NewComplaint(const TComplaintRow &R);

    QHash<qint64, TComplaintRow> FRows;
    qint64 FMe = -1;
    TComplaintsMode FMode = TComplaintsMode::cmDefault;
    qint64 FClientID = 0;
    bool FLoading = false;
    TswTBPeriod *FPeriod = nullptr;
};

// The window of all clients' complaints, one only: brought back when open, at the complaint when
// one is given.
void ShowAllComplaints(qint64 Id = 0);

// Registers the frames by the names the main windows look them up by.
void RegisterOlderComplaintsClasses();
