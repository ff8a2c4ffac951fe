#pragma once
// The wait window of the progress manager, and the plugging of the user-interface side of the
// manager and of the wait cursor.

#include "base/progress_manager.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>

class QLabel;
class QPushButton;

// A small tool window with the status, the elapsed time and the break button. The manager
// creates, shows, hides and frees it; while shown it keeps the program's other windows
// disabled and the normal cursor on screen.
class TfrmWaitProc : public QDialog, public IWaitProcWindow
{
    Q_OBJECT

public:
    explicit TfrmWaitProc(TPrgsMngr &Manager);
    ~TfrmWaitProc() override;

    void ShowWindow() override;
    void HideWindow() override;
    void SetWindowCaption(const QString &Caption) override;
    void SetStatusText(const QString &Text) override;
    const QString &StatusText() const { return FStatusText; }

    // Refresh of button, elapsed time and status, also run by the window's own 100 ms timer.
    void RefreshWindow();

    QLabel *lblProgress = nullptr;
    QPushButton *btnBreak = nullptr;
    QLabel *lblElapsedTime = nullptr;

protected:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Localize();
    void BreakClick();
    void PlaceWindow();

    TPrgsMngr &m_mngr;
    QPointer<QWidget> FLastActiveForm;
    QList<QPointer<QWidget>> FWindowList;
    bool m_windowsDisabled = false;
    bool m_waitSuspended = false;
    QString FStatusText;
    int FTimer = 0;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// Plugs the wait window and the screen cursor into the progress manager and the wait-cursor
// counters. Called once at start-up, after the application object exists.
void InstallProgressWindow(TPrgsMngr &Manager = PrgsMngr());

// Centres a window over the active window, else over the main window, else on the screen.
void CentreOverActiveWindow(QWidget *Window);
