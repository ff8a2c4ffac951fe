#pragma once
// The application data module from which every program derives its own TDM. The program's main
// creates only the data module and calls DataModuleCreate; that runs the one start-up sequence
// of the suite, in a fixed order of overridable steps: settings, fonts and theme, splash, help,
// session, metadata and bindings, login, secondary data modules, main window, then the URL
// commands of the command line. A program's TDM overrides exactly the steps it needs.
//
// The data module owns the session (and through it the connection and the container database),
// the metadata document, the bindings root, the main window and the secondary data modules. Its
// classes TfrmMain, TDI and TDR come from the class registry (ui/class_registry.h), registered by
// the program before start-up; TfrmSplash too when the program has its own splash.

#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "base/url_command.h"
#include "base/xml_document.h"
#include "ui/base_forms.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TBrovixConnection;
class TBrovix3Connection;
class TbuDatabase;
class TbuDBMetainfo;
class TDataBaseDefinition;
class TURLCommandReceiver;
class QKeyEvent;
class QLabel;

// The splash window of the start-up: title, stage texts and the login asked inside it. The
// program's TfrmSplash derives from it; this default one shows the title, the stage and a plain
// login dialog.
class TbvxSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TbvxSplash(QWidget *Parent = nullptr);
    virtual void SetTitle(const QString &Title);
    // Shows the stage text and lets pending events run.
    virtual void Progress(const QString &Text);
    // Asks for database, login and password for the connection string; false when cancelled.
    virtual bool QueryPassword(QString &ConnectionString, QStringList &Params);

private:
    QLabel *FTitle;
    QLabel *FStatus;
};

class TbvxDataModule : public QObject
{
    Q_OBJECT
public:
    enum TEventLevel { elError, elWarning, elInfo };

    explicit TbvxDataModule(QObject *Parent = nullptr);
    ~TbvxDataModule() override;

    // The create and destroy handlers. The destructor runs DataModuleDestroy when it did not run.
    void DataModuleCreate();
    void DataModuleDestroy();

    const QString &AppTitle() const { return FAppTitle; }
    TbuXMLDocument *XMLDocument() const { return FXMLDocument.get(); }
    TDataBaseDefinition *DD() const { return FDD.get(); }
    TBrovix3Connection *Connection() const { return FConnection.get(); }
    TbuDBConnection *DBConnection() const;
    TbuDBMetainfo *DBMetainfo();
    TbuDatabase *Database() const;
    int Debug() const;
    bool DebugEnabled() const { return Debug() > 0; }
    int SQLLog() const;
    bool SQLLogEnabled() const { return SQLLog() > 0; }
    const QString &HelpFile() const { return FHelpFile; }
    TbvxSplash *SplashForm() const { return FSplashForm; }
    bool Reconnecting() const { return FReconnecting; }

    std::function<void(TbvxDataModule *Sender)> OnReconnect;
    // Ctrl+F12 with debugging on: the debug viewer of containers, plugged in by the program.
    std::function<void()> OnViewDatabase;

    // Steps, in the order of the form library's slots.
    virtual void ShowProgress(const QString &Text);
    virtual QString GetRegistryKey() = 0;
    virtual QString GetAppName() = 0;
    virtual QString GetCommonRegistryKey();
    virtual void InitConfig();
    virtual void CreateSplash();
    virtual void SetSplashTitle();
    virtual void FreeSplash();
    virtual bool ConnectToDatabase();
    virtual void InitHelpFile();
    // The session class (GetConnectionClass): the object CreateConnection sets up.
    virtual std::unique_ptr<TBrovix3Connection> NewConnection();
    virtual void CreateConnection();
    virtual void FreeConnection();
    virtual QString GetMetadataResourceName();
    virtual void LoadDictionary();
    virtual void FreeDictionary();
    virtual void AfterConnect();
    virtual void CreateDataModules();
    virtual void CreateMainForm();
    virtual bool SupportsURLCommands();
    virtual void ProcessURLCommand(const TURLCommand &Command);
    virtual void Reconnect(QObject *Sender = nullptr);

    // The bindings root over the container database (the program's generated TDBDefinition);
    // its construction binds every object by name and raises the not-found errors.
    virtual std::unique_ptr<TDataBaseDefinition> NewBindings(TbuDatabase *ADatabase);
    // The program's name as URL commands address it: the executable's name without extension.
    virtual QString ProgramName() const;
    // The command line the URL commands are read from (the process's arguments).
    virtual QStringList CommandLineArguments() const;
    // The ini file: "brovix.ini" beside the executable, else in the user's config folder
    // ($XDG_CONFIG_HOME/Korvald/Brovix3); never the current folder or PATH.
    virtual QString FindConfigFile() const;

    void RefreshMainFormCaption();
    void RefreshMainFormStatus();
    void DebugMessage(const QString &Text);
    // Qt offers no switching of keyboard layouts: these keep their places and do nothing, as
    // the form library's own code did where it found no layout list.
    static void SaveKLAndSelectEnglish() {}
    static void RestoreKL() {}

    // ---- password ----
    // The session is connected and its user may change the password (system logins may not).
    bool CanChangePassword();
    // The change for ADB's user (null: the session's); true when changed. It is also the
    // change-password hook of the account helper (an expired password at login).
    bool ChangePassword(TbuDBConnection *ADB = nullptr);

    // ---- event log and server output (over the session) ----
    void WriteEventLog(const QString &AModuleName, TEventLevel AEventLevel, const QString &AEventCode,
                       const QString &ADescription, bool AAutoCommit);
    void WriteEventLog(const QString &AEventCode, const QString &ADescription, TEventLevel AEventLevel,
                       bool AAutoCommit);
    void WriteEventLogAT(const QString &AModuleName, TEventLevel AEventLevel, const QString &AEventCode,
                         const QString &ADescription);
    void WriteEventLogAT(const QString &AEventCode, const QString &ADescription, TEventLevel AEventLevel);
    bool IsEventCodeExists(const QString &AEventCode);
    void RegEventCodeAT(const QString &AEventCode, const QString &ADescription);
    void InvalidateEventLog();
    static int ELevelToImgIdx(QChar AEventLevel);
    bool CanUseDbmsOutput();
    void EnableDbmsOutput();
    void DisableDbmsOutput();
    void GetDbmsOutput(QStringList &AStrings);

    // ---- database locks ----
    void AllocateDbmsLock(const QString &ALockName, QString &ALockHandle);
    void RequestDbmsLock(const QString &ALockHandle, int ATimeOutSecs, bool CanBeOwned);
    void ReleaseDbmsLock(const QString &ALockHandle, bool MustBeOwned);
    bool DbmsLockRequest(QString &ALockHandle, const QString &ALockName, int ATimeOutSecs);
    bool DbmsLockRelease(QString &ALockHandle);

    // ---- work date ----
    TDateTime WorkDate() const;
    TDateTime WorkDateTime() const;
    QVariant GetVarDateTime() const;
    bool IsCustomWorkDate() const;
    void SetCustomWorkDate(TDateTime ACustomWorkDateTime);
    bool IsNowInRange(TDateTime Date1, TDateTime Date2) const;
    // The work-date dialog; true when the user confirmed (an empty value clears it).
    bool InputWorkDate();

    // F12 and Ctrl+F12; true when handled.
    bool AppEventsShortCut(QKeyEvent *Key);
    // The URL commands of the command line (the message the start-up posts to itself).
    void ProcessCommandLineURLCommands();
    // Whether a command from another process may be taken now: no modal window, a main window,
    // not terminating.
    bool CanTakeURLCommand() const;
    // Parses the text and tells whether it is for this program.
    bool IsCommandForMe(const QString &Text, TURLCommand &Command) const;
    // Closes every window but the splash and the main window, the last first.
    void CloseOtherWindows();
    TURLCommandReceiver *URLCommandReceiver() const { return FURLReceiver.get(); }
    // The secondary data modules made by CreateDataModules, by class name.
    QObject *DataModule(const QString &ClassName) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // Creates the registered class into the owned list; nothing (a debug line) when the program
    // registered none.
    QObject *CreateRegistered(const QString &ClassName);
    void ConnectionEvent(TbuDBConnection *Sender, const TEventInfo &Info);
    void BeforeConnect(QString &ConnectionString, QStringList &Params, bool &Abort);
    void AfterConnectEvent();
    void RegSession();
    void ListenForURLCommands();

    QString FAppTitle;
    std::unique_ptr<TbuXMLDocument> FXMLDocument;
    std::unique_ptr<TDataBaseDefinition> FDD;
    std::unique_ptr<TBrovix3Connection> FConnection;
    bool FReconnecting = false;
    QPointer<TbvxSplash> FSplashForm;
    TEventInfo FLastEventInfo;
    QString FHelpFile;
    QString FTheme;

private:
    std::unique_ptr<TbuDBMetainfo> FDBMetainfo;
    std::unique_ptr<TBaseForm> FMainForm;
    std::vector<std::pair<QString, std::unique_ptr<QObject>>> FDataModules;
    std::unique_ptr<TURLCommandReceiver> FURLReceiver;
    bool FCreated = false;
    bool FDestroyed = false;
    bool FHooksInstalled = false;
    bool FTerminating = false;
};

// The program-wide globals: the data module, the main window, the secondary data modules.
extern QPointer<TbvxDataModule> DM;
extern QPointer<TBaseForm> frmMain;
extern QPointer<QObject> DI;
extern QPointer<QObject> DR;
