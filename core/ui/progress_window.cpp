#include "ui/progress_window.h"

#include "base/wait_cursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

// The data form's localised-text lookup; the base form answers the default.
QString ResGet(const char *StringID, const QString &DefaultValue)
{
    Q_UNUSED(StringID);
    return DefaultValue;
}

QWidget *MainForm()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return nullptr;
}

void ApplyScreenCursor(TWaitCursorKind Kind)
{
    // One entry of our own on the override stack: popping it brings back whatever cursor was
    // in force when the first count went up.
    static bool pushed = false;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (Kind == TWaitCursorKind::Normal) {
        if (pushed) {
            QGuiApplication::restoreOverrideCursor();
            pushed = false;
        }
        return;
    }
    const Qt::CursorShape shape = Kind == TWaitCursorKind::Busy ? Qt::WaitCursor : Qt::BusyCursor;
    if (pushed) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        pushed = true;
    }
}

} // namespace

void CentreOverActiveWindow(QWidget *Window)
{
    QWidget *anchor = QApplication::activeWindow();
    if (anchor == Window)
        anchor = nullptr;
    if (!anchor)
        anchor = MainForm();
    QRect area;
    if (anchor) {
        area = anchor->frameGeometry();
    } else if (QScreen *screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    const QSize size = Window->frameGeometry().size();
    Window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

TfrmWaitProc::TfrmWaitProc(TPrgsMngr &Manager)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_mngr(Manager)
{
    setObjectName(QStringLiteral("frmWaitProc"));
    setFixedSize(239, 70);
    // No modal loop of its own, but the top of the modal stack while shown: otherwise a modal
    // dialog that started the operation would keep the user's clicks from the button.
    setWindowModality(Qt::ApplicationModal);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setGeometry(12, 12, 145, 16);

    lblElapsedTime = new QLabel(this);
    lblElapsedTime->setObjectName(QStringLiteral("lblElapsedTime"));
    lblElapsedTime->setGeometry(159, 12, 68, 16);
    lblElapsedTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblElapsedTime->setEnabled(false);

    btnBreak = new QPushButton(this);
    btnBreak->setObjectName(QStringLiteral("btnBreak"));
    btnBreak->setGeometry(64, 40, 111, 23);
    btnBreak->setText(PrgsBreakCaption());
    btnBreak->setEnabled(false);
    btnBreak->setAutoDefault(false);
    connect(btnBreak, &QPushButton::clicked, this, [this] { BreakClick(); });

    installEventFilter(this);
    lblProgress->installEventFilter(this);
    lblElapsedTime->installEventFilter(this);

    Localize();
    FTimer = startTimer(100);
}

TfrmWaitProc::~TfrmWaitProc()
{
    if (FTimer)
        killTimer(FTimer);
    // Freed while shown: give the program its windows and its cursor back.
    if (m_windowsDisabled || m_waitSuspended)
        HideWindow();
}

void TfrmWaitProc::Localize()
{
    SetDefProcFormCaption(ResGet("DefProcFormCaption", QStringLiteral("Выполняется операция")));
    SetDefProcFormStatus(ResGet("DefProcFormStatus", QStringLiteral("Пожалуйста ждите")));
    SetUserCancelProcess(ResGet("UserCancelProcess", QStringLiteral("Прервано пользователем")));
}

void TfrmWaitProc::ShowWindow()
{
    btnBreak->setEnabled(false);
    btnBreak->setDefault(false);
    if (!FLastActiveForm) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != this)
            FLastActiveForm = modal;
    }
    QWidget *anchor = QApplication::activeWindow();
    if (!anchor || anchor == this)
        anchor = MainForm();
    if (!m_windowsDisabled) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == this || !w->isVisible() || !w->isEnabled())
                continue;
            w->setEnabled(false);
            FWindowList.append(w);
        }
        m_windowsDisabled = true;
    }
    // Kept above the window it waits for, without becoming its child.
    winId();
    if (windowHandle() && anchor && anchor->windowHandle())
        windowHandle()->setTransientParent(anchor->windowHandle());
    PlaceWindow();
    show();
    raise();
    activateWindow();
    RefreshWindow();
    if (!m_waitSuspended) {
        SuspendWaitCursor();
        m_waitSuspended = true;
    }
}

void TfrmWaitProc::HideWindow()
{
    hide();
    if (m_windowsDisabled) {
        for (const QPointer<QWidget> &w : FWindowList)
            if (w)
                w->setEnabled(true);
        FWindowList.clear();
        m_windowsDisabled = false;
    }
    if (FLastActiveForm) {
        FLastActiveForm->activateWindow();
        FLastActiveForm.clear();
    }
    if (m_waitSuspended) {
        m_waitSuspended = false;
        ResumeWaitCursor();
    }
}

void TfrmWaitProc::PlaceWindow()
{
    CentreOverActiveWindow(this);
}

void TfrmWaitProc::SetWindowCaption(const QString &Caption)
{
    setWindowTitle(Caption);
}

void TfrmWaitProc::SetStatusText(const QString &Text)
{
    FStatusText = Text;
    lblProgress->setText(Text);
    RefreshWindow();
}

void TfrmWaitProc::RefreshWindow()
{
    const TPrgsMngr::TWaitProcView view = m_mngr.RefreshWaitWindow();
    btnBreak->setEnabled(view.BreakEnabled);
    if (!view.BreakCaption.isEmpty())
        btnBreak->setText(view.BreakCaption);
    btnBreak->setDefault(view.BreakEnabled);
    lblElapsedTime->setText(view.ElapsedText);
    lblElapsedTime->repaint();
    lblProgress->setText(FStatusText);
    lblProgress->setToolTip(FStatusText);
    lblProgress->repaint();
}

void TfrmWaitProc::BreakClick()
{
    m_mngr.BreakPressed();
    btnBreak->setEnabled(false);
    btnBreak->setDefault(false);
    PrgsDebugLine(QStringLiteral("[") + btnBreak->text() + QStringLiteral("]"));
}

void TfrmWaitProc::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == FTimer)
        RefreshWindow();
    else
        QDialog::timerEvent(event);
}

void TfrmWaitProc::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the button while it is enabled, and never closes the window.
    if (event->key() == Qt::Key_Escape) {
        if (btnBreak->isEnabled())
            btnBreak->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmWaitProc::closeEvent(QCloseEvent *event)
{
    // Only the manager hides the window.
    event->ignore();
}

void TfrmWaitProc::reject()
{
}

bool TfrmWaitProc::eventFilter(QObject *watched, QEvent *event)
{
    // A left press on the window or a label drags the window.
    if (watched == this || watched == lblProgress || watched == lblElapsedTime) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (m_dragging && (me->buttons() & Qt::LeftButton)) {
                move(me->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void InstallProgressWindow(TPrgsMngr &Manager)
{
    Manager.SetWaitWindowFactory(
        [](TPrgsMngr &mngr) -> std::unique_ptr<IWaitProcWindow> { return std::make_unique<TfrmWaitProc>(mngr); });
    SetWaitCursorApplier(ApplyScreenCursor);
}
