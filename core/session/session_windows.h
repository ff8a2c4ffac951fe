#pragma once
// What the session needs of the program's windows: the caption of the active one for error
// logs, the program's display name for message captions, and closing the main windows when the
// program must end. The session layer holds no widgets; the user-interface layer plugs in its
// implementation at start-up (InstallAppWindows in ui/app_windows.h). Without one a program
// has no windows: no caption, nothing to close, and the application name as display name.

#include <QString>

#include <memory>

class ISessionWindows
{
public:
    virtual ~ISessionWindows() = default;
    virtual QString ActiveFormCaption() const = 0;
    virtual QString DisplayName() const = 0;
    virtual void CloseMainWindows() = 0;
};

// The installed windows, or the window-less stand-in.
ISessionWindows &SessionWindows();
// Installs Windows (null: the stand-in again) and returns the previous one.
std::unique_ptr<ISessionWindows> SetSessionWindows(std::unique_ptr<ISessionWindows> Windows);
