#pragma once
// The "run" submenu of every main window: the programs of the suite installed beside the running
// executable, each started already logged in to the same database. The started program gets the
// connection string without its password on its command line; the password reaches it through
// an inherited pipe ("-pwfd", session/connection_sources.h): no desktop secret store is needed.

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

// The staff programs of the suite by their executables' names (not the mail and SMS services).
const QStringList &StaffProgramNames();

// The suite's staff programs in Folder (executable files "bx*" whose name without its extension
// is one of StaffProgramNames, in any case), sorted by name without regard to case.
QStringList ProgramFiles(const QString &Folder);

// Fills the submenu once (the programs beside ExecutablePath; empty: the running executable).
// The submenu's own item is hidden when there is no program.
void BuildProgramsMenu(QMenu *AItem, const QString &ExecutablePath = QString());

// The arguments a started program gets: "-lp0" unless KeepLoginPrompt, then "-cs" and the
// connection string with its password left out.
QStringList LauncherArguments(const QString &ConnectionString, bool KeepLoginPrompt);

class TC : public QObject
{
    Q_OBJECT
public:
    // Starts the entry's program (its file name is the entry's tool tip) beside the running
    // executable; Shift or Ctrl keeps the started program's own login prompt.
    static void PrItemClick(QAction *Sender);
    // Starts the program logged in with the connection string: its command line carries the
    // string without the password, which (unless KeepLoginPrompt) goes through an inherited pipe.
    static bool StartLoggedIn(const QString &Path, const QString &Folder, const QString &ConnectionString,
                              bool KeepLoginPrompt, QString &Error);
    // The folder the programs start from; empty: the running executable's.
    static inline QString ProgramFolder;
    // Starts the program; QProcess::startDetached unless replaced (tests).
    static bool StartProgram(const QString &Path, const QStringList &Arguments, const QString &Folder,
                             QString &Error);
    static inline bool (*StartHook)(const QString &Path, const QStringList &Arguments, const QString &Folder,
                                    QString &Error) = nullptr;
};
