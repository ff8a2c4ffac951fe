#pragma once
// The flow-record pages of bxTrafora. "Записи NetFlow": the flow records of the collector's
// files for a period, filtered by senders, receivers, interfaces, autonomous systems and
// protocol; an address of the grid opens the address information. "Сессии RADIUS": the active or
// closed sessions by source and login, with the disconnect of a user and the end of a session.

#include "statistics/data/flow_search.h"
#include "statistics/data/rad_sessions.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

struct TSelectClientEntityCallBackExtraData;
class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class QToolButton;
class QTabWidget;
class TFlowRecordsModel;
class TframeCube;
class TframeGraph;
class TRadSessionsModel;

// A one-line list of addresses: typed with commas or edited one per line.
class TframeIPList : public QWidget
{
    Q_OBJECT
public:
    explicit TframeIPList(QWidget *AParent = nullptr);
    QString GetDelimited(const QString &AAddItems) const;
    QString GetAsWString() const { return GetDelimited(QString()); }
    void Clear();
    void SetServiceClass(QChar AClass);
    QChar ServiceClass() const { return FServiceClass; }
    QList<qint64> WireIds; // picked resources; emptied whenever the text is edited
    QString Caption;
    // Set by the host: the period that limits the resources selector (null: no dates) and an
    // extra condition of the selector.
    QDateTimeEdit *PeriodFrom = nullptr, *PeriodTo = nullptr;
    QString AndWhere;
    QLineEdit *edIPList = nullptr;
    QToolButton *btnPick = nullptr, *btnIPList = nullptr;
    // The lines dialog (the test drives it).
    bool EditAsLines();
    // The resources selector over the picked ids; the text becomes the checked resources on OK.
    bool Pick();
    // Replaces the selector's dialog (the tests answer it): true for OK, the list's text out.
    static std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> &PickHook();

private:
    QChar FServiceClass;
};

class TframeRADSessions;

class TfrmHostInfo : public QDialog
{
    Q_OBJECT
public:
    // AServers: the whois servers (null: the "whois_servers" section of the program's settings).
    TfrmHostInfo(const QString &AAddress, QWidget *AParent = nullptr, const QStringList *AServers = nullptr);
    ~TfrmHostInfo() override;
    void RunWhois(const QString &AServer);
    bool LookupPending() const { return FLookupPending; }
    bool WhoisPending() const { return FWhoisPending; }
    QLabel *lbIP = nullptr, *lbDomain = nullptr;
    QPlainTextEdit *mmWhois = nullptr;
    QPushButton *btWhois = nullptr;
    QMenu *tbxWhois = nullptr;

protected:
    void done(int ACode) override;

private:
    QString FAddress;
    bool FLookupPending = false, FWhoisPending = false;
    std::shared_ptr<std::atomic<bool>> FStop;
};

// The RADIUS session picker over the chosen sessions (their period and login shown again);
// true with the new choice on OK.
bool ShowRADSessionsPicker(QWidget *AOwner, QList<TRadSession> &ASessions, QString &ALogin);

// Shows the window modally for an address.
void ShowHostInfo(QWidget *AOwner, const QString &AAddress);

class TframeNetFlowRecords : public QWidget
{
    Q_OBJECT
public:
    explicit TframeNetFlowRecords(QWidget *AParent = nullptr);
    ~TframeNetFlowRecords() override;
    QString FrameId() const { return QStringLiteral("Trafora.Netflow"); }
    void LoadData();
    void LoadState();
    void SaveState() const;
    bool CanRefresh() const;
    bool Refresh();
    TFlowSearchParams ControlsToParams() const;

    // Search templates: the panel as a template and back, its description; saved under a name,
    // applied by id (false when gone or not applicable, with the message shown).
    TFlowTemplate ControlsToTemplate() const;
    void ApplyTemplate(const TFlowTemplate &T);
    QString TemplateDescription() const;
    // The remark: the search's description when null.
    qint64 SaveTemplate(const QString &AName, const QString &ARemark = QString());
    bool ApplySavedTemplate(qint64 ATemplateId);

    // Sources of protocol 'N' (none checked: all).
    QList<TFlowSource> Sources() const { return FSources; }
    QList<qint64> CheckedSources() const;
    void SetCheckedSources(const QList<qint64> &AIds);
    // Files chosen in the file picker (empty: all files of the period).
    QList<TFlowFile> SelectedFiles;
    void SetSelectedFiles(const QList<TFlowFile> &AFiles);
    bool PickFiles();
    bool FilesOutsidePeriod() const;
    const TFlowSearchResult &Result() const { return FResult; }
    // The address of the current cell when it is one (three dots, a valid IPv4 address).
    QString CurrentAddress() const;
    std::function<void(const QString &)> OnIpInfo; // default: ShowHostInfo

    QDateTimeEdit *edPeriodFrom = nullptr, *edPeriodTo = nullptr;
    QRadioButton *rbSuccess = nullptr, *rbUnknowns = nullptr, *rbIgnored = nullptr;
    TframeIPList *frameIPListSource = nullptr, *frameIPListDest = nullptr;
    QLineEdit *edSouIntf = nullptr, *edDestIntf = nullptr, *edSouAS = nullptr, *edDestAS = nullptr, *edProto = nullptr;
    QCheckBox *cbxAggregate = nullptr, *cbxDontFilterByTime = nullptr;
    // Logins and closed RADIUS sessions of each side (shown with the switches "radius_server"
    // and "rad_sessions_in_netflow").
    QLineEdit *edSrcLogin = nullptr, *edDstLogin = nullptr;
    QToolButton *btnRadSessionsSend = nullptr, *btnRadSessionsRec = nullptr;
    QList<TRadSession> SenderSessions, ReceiverSessions;
    void UpdateSessionButtons();
    QToolButton *btnSources = nullptr, *btnClearSources = nullptr, *btnFiles = nullptr, *btnClearFiles = nullptr;
    QLabel *lblFilesPeriod = nullptr;
    QAction *acAppendResult = nullptr, *acIpInfo = nullptr, *acRefresh = nullptr, *acAddTemplate = nullptr;
    QMenu *mnTemplates = nullptr;
    QTableView *frameTable = nullptr;
    QLabel *lblTotals = nullptr;
    QTabWidget *tcMain = nullptr;
    TframeGraph *frameGraph = nullptr;
    TframeCube *frameCube = nullptr;
    QTableWidget *vstUnreadFiles = nullptr; // the page "Не прочитанные файлы"
    // The grid's columns: captions, and whether a column is shown.
    static QStringList ColumnCaptions();
    bool ColumnShown(const QString &ACaption) const;
    void SetColumnShown(const QString &ACaption, bool AShown);

private:
    void UpdateActions();
    void UpdateSourcesButton();
    void UpdateFilesPeriodWarning();
    void ShowResult();
    void ShowUnreadFiles();
    void RefreshTemplatesMenu();
    void UpdateViews();
    TFlowSearchResult FResult;
    TStatTable FViewTable; // the chart's and the cube's copy, made when one of them is shown
    bool FViewStale = true, FCubeArranged = false;
    TFlowRecordsModel *FModel = nullptr;
    QList<TFlowSource> FSources;
    QDateTime FFileDt1, FFileDt2;
};

class TframeRADSessions : public QWidget
{
    Q_OBJECT
public:
    explicit TframeRADSessions(QWidget *AParent = nullptr);
    ~TframeRADSessions() override;
    void LoadData();
    void LoadState();
    void SaveState() const;
    bool Refresh();
    const QList<TRadSession> &Sessions() const { return FSessions; }
    // "Значение записи" of the current session, modal; the dialog is handed to AShown before it
    // runs (the tests close it).
    void ViewSession(const std::function<void(QDialog *)> &AShown = {});
    const TRadSession *Current() const;
    void SetCurrentRow(int ARow);
    bool DisconnectUser(bool AAsk = true);
    bool StopSession();
    QStringList LoginHistory() const;
    void SetChecked(const QList<qint64> &ASourceIds);
    // As a picker: closed sessions only, several rows selectable.
    void SetPickerMode();
    QList<TRadSession> SelectedSessions() const;
    void SelectKeys(const QList<qint64> &AKeys);

    QRadioButton *rbActive = nullptr, *rbClosed = nullptr;
    QDateTimeEdit *edPeriodFrom = nullptr, *edPeriodTo = nullptr;
    QLabel *lblPeriod = nullptr;
    QToolButton *btnSources = nullptr;
    QComboBox *cbUserLogin = nullptr;
    QAction *acView = nullptr, *acStop = nullptr, *acDisconnectUser = nullptr, *acRadiusLog = nullptr,
            *acRefresh = nullptr;
    QTableView *grid = nullptr;
    bool PickerMode = false; // a picker keeps nothing in the settings

private:
    void UpdateState();
    void UpdateSourcesButton();
    QList<TRadSession> FSessions;
    QList<QPair<qint64, QString>> FSources;
    QList<qint64> FChecked;
    TRadSessionsModel *FModel = nullptr;
};
