#pragma once
// bxAdmin's main window: the staff page (category filter and staff list) and the applications
// page (applications, their rights, staff groups), chosen from the large-icon toolbar.

#include "data/admin_routines.h"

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
class QTreeWidget;
class TbuDBConnection;
class TframeAllSessions;
class TframeCommand;
class TframeProcesses;
class TframeEvents;

// The card of one staff group: name, CFT code, access level and the applications it may start.
class TfrmPersonalGroup : public QDialog
{
    Q_OBJECT
public:
    TfrmPersonalGroup(TbuDBConnection *ADB, const TGroupRow &AGroup, QWidget *Parent = nullptr);
    QLineEdit *ed_name = nullptr, *ed_cft_code = nullptr;
    QSpinBox *ed_access_level = nullptr;
    QListWidget *lbApplications = nullptr, *lbRoles = nullptr;
    bool Save();
    qint64 ResultId() const { return FGroup.Id; }

protected:
    void done(int AResult) override;

private:
    TbuDBConnection *FDB;
    TGroupRow FGroup;
    QStringList FRoles;
};

class TfrmMain : public TBaseForm
{
    Q_OBJECT
public:
    // The session's connection of the data module.
    explicit TfrmMain(QWidget *Parent = nullptr);
    explicit TfrmMain(TbuDBConnection *ADB, QWidget *Parent = nullptr);

    // Category of the staff filter and its value: 0 every staff member, -1 the value not set.
    enum TCategory { ctGroups, ctDepartments, ctPosts, ctApplications };
    void SetCategory(TCategory ACategory, qint64 AValue);
    void SetShowFired(bool AShow);
    QList<qint64> ShownStaff() const;
    qint64 PersonalId() const;
    void GoToPerson(qint64 AId);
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
            *acDelete = nullptr, *acShowFired = nullptr, *acLockAccount = nullptr, *acUnlockAccount = nullptr,
            *acSecurity = nullptr, *acCustomParamSec = nullptr, *acGlobalParamSec = nullptr, *acChangePassword = nullptr,
            *acExit = nullptr, *acmProcesses = nullptr, *acmSessions = nullptr, *acmCommand = nullptr,
            *acSequences = nullptr, *acImportTables = nullptr, *acListTypes = nullptr, *acmEvents = nullptr,
            *acSegmentUsageInfo = nullptr, *acDBASessions = nullptr, *acDBALocks = nullptr, *acGlobalParams = nullptr,
            *acLangObjValues = nullptr, *acCompanyInfo = nullptr, *acSetup = nullptr,
            *miAbout = nullptr;
    QMenu *tbiRun = nullptr;
    QComboBox *cmbCategory = nullptr;
    QListWidget *lbCategoryValues = nullptr, *lbApps = nullptr, *lbGroups = nullptr;
    QTreeWidget *vstPersonal = nullptr;

private:
    void SetupUi();
    void ShowPage(QAction *AAction);
    void FillCategoryValues();
    void FillStaff();
    void UpdateActions();
    void DeletePerson();
    void ShowSecurity(qint64 AApplicationId);
    void EditGroup(bool ANew);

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
