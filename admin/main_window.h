#pragma once
// bxAdmin's main window: the staff page (category filter and staff list) and the applications
// page (applications, their rights, staff groups), chosen from the large-icon toolbar.

#include "data/admin_routines.h"
#include "history_pages.h"

#include "ui/base_forms.h"

#include <QDialog>
#include <QSet>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QSystemTrayIcon;
class QToolBar;
class QTabWidget;
class TEntityParamsEditor;
class QTreeWidget;
class TbuDBConnection;
class TframeAllSessions;
class TframeCommand;
class TframeProcesses;
class TframeEvents;

// The card of one staff group: name, CFT code, access level, the applications it may start, its
// database roles and custom parameters, and the change history of the group and its parameters.
// OK writes the group, its lists and its parameters in one transaction.
class TfrmPersonalGroup : public QDialog
{
    Q_OBJECT
public:
    TfrmPersonalGroup(TbuDBConnection *ADB, const TGroupRow &AGroup, QWidget *Parent = nullptr);
    ~TfrmPersonalGroup() override;
    QTabWidget *PageControl = nullptr;
    QWidget *tsApplications = nullptr, *tsRoles = nullptr, *tsEntityParams = nullptr;
    QLineEdit *ed_name = nullptr, *ed_cft_code = nullptr;
    QSpinBox *ed_access_level = nullptr;
    QListWidget *lbApplications = nullptr, *lbRoles = nullptr;
    bool Save();
    qint64 ResultId() const { return FGroup.Id; }
    // nil without the program's data module or without a parameter offered for groups
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TframeChangeInfo *History() const { return FHistory.History; }
    TframeChangeInfo *ParamsHistory() const { return FHistory.ParamsHistory; }

protected:
    void done(int AResult) override;

private:
    TbuDBConnection *FDB;
    TGroupRow FGroup;
    QStringList FRoles;
    // the group as the parameter editor knows its entity
    std::unique_ptr<TbuDataContainer> FEntity;
    TEntityParamsEditor *FEntityParams = nullptr;
    THistoryPages FHistory;
};

class TfrmMain : public TBaseForm
{
    Q_OBJECT
public:
    // The session's connection of the data module.
    explicit TfrmMain(QWidget *Parent = nullptr);
    explicit TfrmMain(TbuDBConnection *ADB, QWidget *Parent = nullptr);
    ~TfrmMain() override;

    // Category of the staff filter and its value: 0 every staff member, -1 the value not set.
    enum TCategory { ctGroups, ctDepartments, ctPosts, ctApplications, ctBranches };
    void SetCategory(TCategory ACategory, qint64 AValue);
    void SetShowFired(bool AShow);
    QList<qint64> ShownStaff() const;
    qint64 PersonalId() const;
    void GoToPerson(qint64 AId);
    // The send-mail dialog to the current person's address (nothing without one).
    void SendEmail();
    // The current person in the read-only record viewer of the staff container.
    void ViewPerson();
    void RefreshStaff();
    void RefreshApps();

    // Opens the staff card (0: new) and returns the saved id, 0 when cancelled.
    qint64 EditPerson(qint64 AId);
    QWidget *StaffPage() const { return FStaffPage; }
    // The server pages, made when first shown.
    TframeProcesses *ProcessesPage();
    TframeEvents *EventsPage();
    TframeAllSessions *SessionsPage();
    TframeCommand *CommandPage();
    // Shows the sessions page at a program session, the processes page at a process.
    bool GoToSession(qint64 ASessionId);
    bool GoToProcess(qint64 APid);
    void ShowSequences();
    void ShowImportTables();
    void ShowListTypes();
    QWidget *AppsPage() const { return FAppsPage; }

    QStackedWidget *Notebook1 = nullptr;
    QLabel *TBXLabelItem1 = nullptr;
    QAction *acmPersonal = nullptr, *acmApps = nullptr, *acRefresh = nullptr, *acNew = nullptr, *acEdit = nullptr,
            *acDelete = nullptr, *acShowFired = nullptr, *acLockAccount = nullptr, *acUnlockAccount = nullptr, *acSendEmail = nullptr, *acView = nullptr,
            *acSecurity = nullptr, *acCustomParamSec = nullptr, *acGlobalParamSec = nullptr, *acChangePassword = nullptr,
            *acExit = nullptr, *acmProcesses = nullptr, *acmSessions = nullptr, *acmCommand = nullptr,
            *acSequences = nullptr, *acImportTables = nullptr, *acListTypes = nullptr, *acmEvents = nullptr,
            *acSegmentUsageInfo = nullptr, *acDBASessions = nullptr, *acDBALocks = nullptr, *acGlobalParams = nullptr,
            *acLangObjValues = nullptr, *acCompanyInfo = nullptr, *acSetup = nullptr, *acCustomParams = nullptr,
            *acGlobalParamFilters = nullptr,
            *miAbout = nullptr, *acReconnect = nullptr, *acRefreshAll = nullptr, *acMinimizeToTray = nullptr,
            *acReferences = nullptr, *acAskSupport = nullptr, *acHelp = nullptr, *Database1 = nullptr;
    // acSequences is the menu item "Sequences..."; both debug tools show from debug level 1 and 2.
    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *mnThemes = nullptr;
    // The connection the window and its pages work on: the session's, followed after a reconnect.
    TbuDBConnection *DB() const { return FDB; }
    // After the session connected again: a new connection replaces the pages that hold the old
    // one; another database or user also reads the staff and the rights afresh.
    void Reconnected();
    // The support tracker's page for this program; empty when no site is set.
    static QString SupportPageURL();
    QMenu *tbiRun = nullptr;
    QComboBox *cmbCategory = nullptr;
    QListWidget *lbCategoryValues = nullptr, *lbGroups = nullptr;
    // the applications: name, remark, date of the version, revision
    QTreeWidget *lbApps = nullptr;
    // The applications list's register, edit and remove: debug mode only (apps_page.cpp).
    QAction *acAppNew = nullptr, *acAppEdit = nullptr, *acAppDelete = nullptr;
    QTreeWidget *vstPersonal = nullptr;

protected:
    void changeEvent(QEvent *AEvent) override;

private:
    void SetupUi();
    void ShowPage(QAction *AAction);
    void ShowPageOnce(QAction *AAction);
    void DropServerPages();
    void ApplyRights();
    void FillCategoryValues();
    void FillStaff();
    void UpdateActions();
    void DeletePerson();
    void ShowSecurity(qint64 AApplicationId);
    void EditGroup(bool ANew);
    void SetupAppActions(QToolBar *ATools);
    void EditApplication(bool ANew);
    void DeleteApplication();

    TbuDBConnection *FDB;
    qint64 FSelfId = 0;
    QWidget *FStaffPage = nullptr, *FAppsPage = nullptr;
    TframeProcesses *FProcesses = nullptr;
    TframeEvents *FEventsPage = nullptr;
    TframeAllSessions *FSessions = nullptr;
    TframeCommand *FCommand = nullptr;
    QList<TStaffRow> FStaff;
    QSet<QPair<qint64, qint64>> FMemberships, FAppLinks;
    TCategory FCategory = ctGroups;
    bool FShowFired = false;
};

void RegisterAdminClasses();
