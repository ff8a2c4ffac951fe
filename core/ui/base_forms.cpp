#include "ui/base_forms.h"

#include "ui/font_text.h"
#include "ui/scale_controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

// ---- TBaseForm ----

TBaseForm::TBaseForm(QWidget *Parent) : QMainWindow(Parent) {}

TBaseForm::~TBaseForm()
{
    FAutoFreeOnDestroy.clear();
    FAutoFreeOnHide.clear();
}

void TBaseForm::Loaded()
{
    if (FLoaded)
        return;
    FLoaded = true;
    const int screen = ScreenPixelsPerInch();
    if (FPixelsPerInch > 0 && (FPixelsPerInch != screen || FNCHeight != 0 || FNCWidth != 0)) {
        TScaleControls::Scale(this, screen, FPixelsPerInch);
        FPixelsPerInch = screen;
    }
}

void TBaseForm::AddAutoFree(std::shared_ptr<void> Object, TAutoFreeOnEvent OnEvent)
{
    if (OnEvent == afDefault)
        OnEvent = FInShow ? afHide : afDestroy;
    (OnEvent == afHide ? FAutoFreeOnHide : FAutoFreeOnDestroy).push_back(std::move(Object));
}

int TBaseForm::AutoFreeCount(TAutoFreeOnEvent OnEvent) const
{
    return int(OnEvent == afHide ? FAutoFreeOnHide.size() : FAutoFreeOnDestroy.size());
}

int TBaseForm::ShowModal()
{
    Loaded();
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    FModalLoop = &loop;
    QPointer<TBaseForm> self(this);
    if (FModalResult == mrNone)
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return mrCancel;
    FModalLoop = nullptr;
    const int result = FModalResult;
    if (isVisible())
        close();
    setWindowModality(Qt::NonModal);
    return result;
}

void TBaseForm::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value != mrNone && FModalLoop)
        FModalLoop->quit();
}

void TBaseForm::keyPressEvent(QKeyEvent *Event)
{
    // Only a key that no child claimed arrives here (an open drop-down keeps its Escape).
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && FCloseByEscape) {
        if (IsModal())
            SetModalResult(mrCancel);
        else
            QTimer::singleShot(0, this, [self = QPointer<TBaseForm>(this)] {
                if (self)
                    self->close();
            });
        Event->accept();
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

void TBaseForm::DoClose(TCloseAction &Action)
{
    if (OnClose)
        OnClose(this, Action);
}

void TBaseForm::closeEvent(QCloseEvent *Event)
{
    TCloseAction action = FFreeOnClose ? caFree : caHide;
    DoClose(action);
    switch (action) {
    case caNone:
        Event->ignore();
        return;
    case caMinimize:
        Event->ignore();
        showMinimized();
        return;
    case caFree:
        Event->accept();
        deleteLater();
        break;
    case caHide:
        Event->accept();
        break;
    }
    if (IsModal() && FModalResult == mrNone)
        SetModalResult(mrCancel);
}

void TBaseForm::ApplyRawState()
{
    if (FRawApplied)
        return;
    FRawApplied = true;
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter) {
        if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            QRect r = geometry();
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
    if (FWindowStateRaw == wsMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TBaseForm::showEvent(QShowEvent *Event)
{
    Loaded();
    ApplyRawState();
    FInShow = true;
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{FInShow};
    QMainWindow::showEvent(Event);
    if (OnShow)
        OnShow(this);
}

void TBaseForm::hideEvent(QHideEvent *Event)
{
    QMainWindow::hideEvent(Event);
    if (OnHide)
        OnHide(this);
    FAutoFreeOnHide.clear();
}

void TBaseForm::changeEvent(QEvent *Event)
{
    QMainWindow::changeEvent(Event);
    // Minimizing a modal window minimizes the whole program instead.
    if (Event->type() == QEvent::WindowStateChange && IsModal() && (windowState() & Qt::WindowMinimized)) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != this)
                w->showMinimized();
    }
}

// ---- TBaseFrame ----

TBaseFrame::TBaseFrame(QWidget *Parent) : QWidget(Parent) {}

void TBaseFrame::Loaded()
{
    const int screen = ScreenPixelsPerInch();
    if (FPixelsPerInch > 0 && FPixelsPerInch != screen && !parentWidget()) {
        TScaleControls::Scale(this, screen, FPixelsPerInch);
        FPixelsPerInch = screen;
    }
}

void FlushInputMessages()
{
    static const QEvent::Type kInput[] = {
        QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseMove,
        QEvent::Wheel,            QEvent::KeyPress,           QEvent::KeyRelease,          QEvent::ShortcutOverride,
    };
    for (QEvent::Type t : kInput)
        QCoreApplication::removePostedEvents(nullptr, int(t));
}
