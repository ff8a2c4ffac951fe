#pragma once
// The main window of bxPos: the client search on the left with the current client's balance per
// currency under it, and on the right the client's tabs (the balance accounts first).

#include "ui/data_form.h"

#include "payments/data/payment_links.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QLineEdit;
class QListWidget;
class QMenu;
class QTabWidget;
class TframeClientBalance;
class TframeClientBills;
class TframeClientClaims;
class TframeClientPayments;
class TframeClientInfoReport;
class TframeFinanceAccounts;
class TframeNotifications;
class QTableWidget;

// Chooses one of the client's payment documents for storno (or for its withdrawal).
class TfrmStornoChoice : public QDialog
{
    Q_OBJECT
public:
    TfrmStornoChoice(QWidget *AParent, const QString &ACaption, const QList<TPaymentLinks::TBill> &ABills);
    // The chosen document, 0 without one.
    qint64 BillId() const;
    const QList<TPaymentLinks::TBill> &Bills() const { return FBills; }
    bool SelectBill(qint64 ABillId);

    QTableWidget *grid = nullptr;

private:
    QList<TPaymentLinks::TBill> FBills;
};

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    // Finds the clients of the text; the first found becomes current. The number found.
    int Search(const QString &AText);
    // Makes the client current (0: none); the tabs and the balance follow.
    void SetClient(qint64 AClientId);
    // Shows the client tabs whose records the user may view.
    void PrepareTabs();
    // After the start and the settings dialog: the tab strip's pictures ("main_show_icons") and
    // every client tab's own settings.
    void ApplySettings();
    // Makes the tab active; a hidden one only beeps (false).
    bool ActivateTab(QWidget *ASheet);
    qint64 ClientID() const { return FClientID; }
    QString ClientName() const { return FClientName; }
    void RefreshCaption();
    // The wire names of the current client's contract ("-" without wires), read once per row.
    QString WireName();
    // Whether a report is offered: one linked to an object code needs the view right on it.
    static bool AllowReport(qint64 AReportId);

    // Jumps to the homes of objects: the client, then its object on its tab. A one-argument form
    // stays with the current client; what cannot be shown beeps and leaves the client as it was.
    bool GoToClient(qint64 AClientId);
    bool GoToAccount(qint64 AAccountId);
    bool GoToAccount(qint64 AClientId, qint64 AAccountId);
    bool GoToPayment(qint64 APaymentDocId);
    bool GoToPayment(qint64 AClientId, qint64 APaymentDocId);
    bool GoToBill(qint64 ABillId);
    bool GoToBill(qint64 AClientId, qint64 ABillId);
    // A double click on a found object row (not a client row): its client becomes current and
    // the go-to of the row's kind follows.
    void ClientListDblClick(class QListWidgetItem *AItem);
    // The found object of a kind: 'B' a payment document on its tab, 'a' a balance account on
    // its tab; any other kind (or an id that is not a number) beeps.
    bool GoToSearchRow(QChar ATbl, const QString &AId);
    // The data of the client list's rows besides the client id (Qt::UserRole).
    enum { RoleClientName = Qt::UserRole + 2, RoleTbl, RoleObjectId };
    bool GoToNotification(qint64 ANotificationId);
    bool GoToNotification(qint64 AClientId, qint64 ANotificationId);
    // The claim of the current client on "Обращения" (read by its key when not listed; a beep
    // when it is not the client's); the two-argument form makes the client current first, unless
    // the tab is hidden.
    bool GoToClaim(qint64 AClaimId);
    bool GoToClaim(qint64 AClientId, qint64 AClaimId);
    // "Оповещения клиентов...": the notifications of all clients in a window of their own (an
    // open one is reused); its go-to comes back here.
    TframeNotifications *ShowNotifications();
    // The "Инфо" tab is offered while the user may view the client report and one is linked.
    void RefreshInfoTab();

    QLineEdit *edSearch = nullptr;
    QListWidget *lstClients = nullptr;
    TframeClientBalance *frameClientBalance = nullptr;
    QTabWidget *tcFrames = nullptr;
    // The tab strip's scroll arrows: each shown while the strip overflows, enabled while it can go its way.
    QAction *acScrollLeft = nullptr, *acScrollRight = nullptr;
    void UpdateScrollActions();
    // Every client tab's frame is made on its sheet's first show and gets the current client only
    // while shown; null before.
    QWidget *tsClientAccounts = nullptr, *tsClientPayments = nullptr, *tsClientBills = nullptr,
            *tsClientClaims = nullptr;
    TframeFinanceAccounts *frameAccounts = nullptr;
    TframeClientPayments *framePayments = nullptr;
    TframeClientBills *frameBills = nullptr;
    TframeClientClaims *frameClaims = nullptr;
    QWidget *tsClientInfoReport = nullptr, *tsNotifications = nullptr;
    TframeClientInfoReport *frameClientInfoReport = nullptr;
    TframeNotifications *frameNotifications = nullptr;
    QAction *acNotifications = nullptr;
    // Shows and enables the commands of the menus by the feature switches, the installation code,
    // the rights and the current client; run before a menu opens and when the client changes.
    void UpdateActions();
    // Storno (1) or its withdrawal (0) of a payment document of the current client.
    void StornoExecute(int ATag);
    // The documents storno (1) or its withdrawal (0) may be applied to.
    static QList<TPaymentLinks::TBill> StornoCandidates(const QList<TPaymentLinks::TBill> &ABills, qint64 ADocTypeId,
                                                        int ATag);
    // The chooser of StornoExecute; the chosen document or 0. Replaceable for tests.
    std::function<qint64(const QString &ACaption, const QList<TPaymentLinks::TBill> &)> ChooseStornoBill;

    // "&Вид", "&Справочники", "Импорт" and "&?" with their commands.
    QMenu *smiView = nullptr, *smiReferences = nullptr, *tbxImport = nullptr, *smiHelp = nullptr,
          *smiExportPayments = nullptr, *tbxsiCreateClaimsOrNotiications = nullptr, *smiReports = nullptr, *smiThemes = nullptr;
    QAction *acSetup = nullptr, *acClientList = nullptr, *acRefresh = nullptr, *acRefreshAll = nullptr,
            *acMinimizeToTray = nullptr, *acReferences = nullptr, *TBXItem45 = nullptr, *acHelp = nullptr,
            *acAbout = nullptr, *acViewDataBase = nullptr;
    // The commands of "Дополнительно" not tied to one tab.
    QAction *acJoper = nullptr, *acContractInfo = nullptr, *acAllCharges = nullptr, *acClientClaim = nullptr,
            *acCreateClaimsForClients = nullptr, *acCreateAddressesForClients = nullptr,
            *acCreateNotificationsForClients = nullptr, *acAllClaims = nullptr, *acJTClientDebts = nullptr,
            *acImportClientDebts = nullptr, *acClientDebtsFiles = nullptr;
    // The command of a report kind in "Дополнительно" (null for a kind without one).
    QAction *ReportAction(int AKind) const { return FReportActions.value(AKind); }
    // Reloads the tabs and the balance (with AAll the references too).
    void RefreshAll(bool AAll);
    // The problem-report page of the installation's support site (empty without one).
    static QString SupportPageURL();

    QMenu *tbiRun = nullptr, *smiAdditional = nullptr, *smiReestrSB = nullptr, *smiReestrSB_4_5 = nullptr,
          *smiRegisterCity = nullptr;
    QAction *acBarCode = nullptr, *acStorno = nullptr, *acUnStorno = nullptr, *acR4_1 = nullptr, *acR4_3 = nullptr,
            *acR4_5_import = nullptr, *acR4_5_view = nullptr, *acSberbankReestr7 = nullptr, *acGorodReestr7 = nullptr,
            *acGorodReestr9 = nullptr, *acImportPayments = nullptr, *acPaymentFiles = nullptr,
            *acUnknownPaymentDocs = nullptr, *acFiscalDocs = nullptr;

    // "&Переподключение...": a new database closes the client's frames and leaves no client; another
    // user keeps them and the tabs and commands follow the new rights.
    void acReconnectExecute();
    // The work date in status panel 3: red when set by hand, with its time when it has one.
    void acIdleEventerUpdate();
    QAction *acReconnect = nullptr, *acChangePassword = nullptr;
    class TbvxAction *acIdleEventer = nullptr;

protected:
    void DoRefreshReports() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void BuildViewMenu();
    void BuildAdditionalMenu();
    void BuildClientTabs();
    void BuildFileCommands(QMenu *AFile);
    void BuildStatusBar();
    // After every connect: another database closes the frames made on demand.
    void DataModuleReconnected();
    void CloseFrames();
    // Every frame made so far drops its client, so each reloads when next shown.
    void DropClients();
    // Makes the frame of a sheet of the four finance tabs and connects it to the window.
    void MakeFinanceFrame(QWidget *ASheet);
    void BuildNotificationCommands();
    void UpdateNotificationCommands();
    // The frame of the active sheet when it is made on demand: made on its first show, then given
    // the current client and opened.
    void ShowActiveFrame();
    void ShowActiveFrameStep(bool AForce);
    // Whether the session is connected (true without a session).
    static bool Online();
    void BuildHelpMenu();
    class QSplitter *swSplitter1 = nullptr, *swSplitter2 = nullptr;
    QHash<int, QAction *> FReportActions;
    class QSystemTrayIcon *TrayIcon = nullptr;
    void BalancesFollow();
    qint64 FClientID = 0;
    int FFoundClients = 0;
    QString FClientName;
};
