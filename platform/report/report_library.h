#pragma once
// The general functions of template scripts: files and folders, start and end of years, months,
// weeks and days, and string search and replacement.
//
// A template is code that runs in every user's session, so the file functions work only inside
// the folder the run lends its script (its private temporary folder): a path is taken relative
// to it, and one that leaves it (by "..", an absolute path or a link) is refused through the
// function's result, as any other failure of a file function is. Scripts have no current folder
// of the process to change and do not see the program's command line.

#include <QString>

class TrBindingRegistry;
class TrScriptBindings;

// Adds the library to a registry (the global one does it on first use).
void RegisterReportLibrary(TrBindingRegistry &Registry);

// Lends a script its folder; without one every file function fails.
void SetScriptFolder(TrScriptBindings &Bindings, const QString &Folder);
// The absolute path of a script's path inside Folder, empty when it leaves the folder.
QString ConfinedPath(const QString &Folder, const QString &Path);
