/*
 * Keeps one process-wide owner for the installed implementation and falls back to a static object
 * without windows, so callers get a valid reference even when nothing is installed.
 */
#include "session/session_windows.h"

#include <QCoreApplication>

namespace {

class TNoWindows : public ISessionWindows
{
public:
    QString ActiveFormCaption() const override { return QString(); }
    QString DisplayName() const override { return QCoreApplication::applicationName(); }
    void CloseMainWindows() override {}
};

std::unique_ptr<ISessionWindows> &installed()
{
    static std::unique_ptr<ISessionWindows> windows;
    return windows;
}

} // namespace

ISessionWindows &SessionWindows()
{
    static TNoWindows none;
    ISessionWindows *w = installed().get();
    return w ? *w : none;
}

std::unique_ptr<ISessionWindows> SetSessionWindows(std::unique_ptr<ISessionWindows> Windows)
{
    // Moved out first, because assigning over the owner would destroy the old object.
    std::unique_ptr<ISessionWindows> previous = std::move(installed());
    installed() = std::move(Windows);
    return previous;
}
