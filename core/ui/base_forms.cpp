/*
 * Runs the life of a base window: scaling and placement on first show, wheel routing, closing, and
 * release of attached objects. A modal window stays in the local loop of ShowModal until
 * SetModalResult ends it, and CloseModal then decides whether it really closes. closeEvent turns a
 * close request on a modal window into a modal result, while other windows go through DoClose
 * directly. Both paths let the OnClose handler change the proposed action.
 */
#include "ui/base_forms.h"

#include "ui/font_text.h"
#include "ui/scale_controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Hands the wheel events of every base form's widgets to the form's routing.
class TWheelRouter : public QObject
{
public:
    static void Install()
    {
        // One filter serves the whole application. While no application object exists nothing is
        // installed, and the next form constructed tries again.
        static TWheelRouter *router = nullptr;
        if (!router && qApp) {
            router = new TWheelRouter(qApp);
            qApp->installEventFilter(router);
        }
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() != QEvent::Wheel || !Watched->isWidgetType())
            return false;
        auto *target = static_cast<QWidget *>(Watched);
        // An open combo list is a popup window of its own, so window() yields no base form there
        // and the list handles its wheel itself.
        auto *form = qobject_cast<TBaseForm *>(target->window());
        return form && form->UseAdvancedWheelHandler() && form->MouseWheelHandler(target, static_cast<QWheelEvent *>(Event));
    }
};

} // namespace

// ---- TBaseForm ----

TBaseForm::TBaseForm(QWidget *Parent) : QMainWindow(Parent)
{
    TWheelRouter::Install();
}

// Returning true makes the filter swallow the event; false lets it reach the target as usual.
bool TBaseForm::MouseWheelHandler(QWidget *Target, QWheelEvent *Event)
{
    if (FInMouseWheelHandler || QWidget::mouseGrabber())
        return false;
    FInMouseWheelHandler = true;
    // Lowers the guard on each return path below.
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{FInMouseWheelHandler};
    // A focused control that is no scroll area handles the wheel itself (a combo, a spin box).
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus == Target && !qobject_cast<QAbstractScrollArea *>(Target))
        return false;
    const QPoint angle = Event->angleDelta();
    const bool horizontal = (Event->modifiers() & Qt::ShiftModifier) || qAbs(angle.x()) > qAbs(angle.y());
    // With Shift and a plain wheel, (0, -120) has no x part, so y drives the horizontal bar with
    // -120. A sideways move such as (-30, 10) uses x. Only the sign of the result matters later.
    const int delta = horizontal ? (angle.x() != 0 ? angle.x() : angle.y()) : angle.y();
    if (delta == 0)
        return false;
    const bool page = Event->modifiers() & Qt::ControlModifier;
    const int times = page ? 1 : qMax(1, QApplication::wheelScrollLines());
    for (QWidget *w = Target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (!area)
            continue;
        QScrollBar *bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
        // A hidden bar cannot scroll for the user, so the search goes on to the enclosing area.
        if (!bar->isVisible())
            continue;
        const int before = bar->value();
        const QAbstractSlider::SliderAction action =
            page ? (delta > 0 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd)
                 : (delta > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
        for (int i = 0; i < times; ++i)
            bar->triggerAction(action);
        // An unchanged value means the bar was already at its end, for example still at 100 of 100
        // when scrolling down, so the next area up gets its chance.
        if (bar->value() != before) {
            Event->accept();
            return true;
        }
    }
    return false;
}

// The attached objects go while the form's own members and child widgets still exist; the parts of
// a derived class are already gone by then.
TBaseForm::~TBaseForm()
{
    FAutoFreeOnDestroy.clear();
    FAutoFreeOnHide.clear();
}

void TBaseForm::Loaded()
{
    if (FLoaded)
        return;
    // Set before scaling, so a nested call during the scaling returns at once.
    FLoaded = true;
    const int screen = ScreenPixelsPerInch();
    // A density of zero or less turns scaling off. A stored non-client size triggers the scaling
    // step even when the densities match.
    if (FPixelsPerInch > 0 && (FPixelsPerInch != screen || FNCHeight != 0 || FNCWidth != 0)) {
        TScaleControls::Scale(this, screen, FPixelsPerInch);
        FPixelsPerInch = screen;
    }
}

void TBaseForm::AddAutoFree(std::shared_ptr<void> Object, TAutoFreeOnEvent OnEvent)
{
    // FInShow is up during showEvent, including the OnShow handler, so objects attached there by
    // default go at the next hide.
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
    // IsModal is derived from this pointer, so it is still false while show() and the OnShow
    // handler run.
    FModalLoop = &loop;
    QPointer<TBaseForm> self(this);
    for (;;) {
        // A result set during OnShow, before the loop existed, skips the loop and goes straight to
        // the close step.
        if (FModalResult == mrNone)
            loop.exec(QEventLoop::DialogExec);
        // The form may be destroyed while the loop runs; no member may be touched after that.
        if (!self)
            return mrCancel;
        // The close step may keep the window open: the loop then runs on.
        if (CloseModal())
            break;
        // Without this reset a refused close would repeat the close step endlessly and never wait
        // for input again.
        FModalResult = mrNone;
    }
    FModalLoop = nullptr;
    // Still readable after caFree, because deleteLater takes effect only once control is back in
    // an event loop.
    const int result = FModalResult;
    setWindowModality(Qt::NonModal);
    return result;
}

bool TBaseForm::CloseModal()
{
    // Already hidden by other means, so the close step and its handler are skipped.
    if (!isVisible())
        return true;
    TCloseAction action = FFreeOnClose ? caFree : caHide;
    DoClose(action);
    // The handler can refuse in two ways: by caNone, or by resetting the modal result.
    if (action == caNone || FModalResult == mrNone)
        return false;
    FClosingModal = true;
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{FClosingModal};
    // Sends hideEvent, so OnHide runs and the afHide objects are released before ShowModal
    // returns.
    hide();
    if (action == caFree)
        deleteLater();
    return true;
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
    // A modal window closes through its loop, which runs the close step with the modal result.
    if (IsModal() && !FClosingModal) {
        Event->ignore();
        // A result already stored is kept; closing by the title bar with none set gives mrCancel.
        SetModalResult(FModalResult == mrNone ? int(mrCancel) : FModalResult);
        return;
    }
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
}

// Runs once, so later shows keep the place the user gave the window. It follows Loaded, so
// centring uses the scaled size: 800 x 600 on an available area of 1920 x 1040 at the origin goes
// to (560, 220).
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
    // Cleared last, so the OnHide handler can still use these objects.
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
    // Storing the screen density afterwards makes a second call do nothing, so no separate loaded
    // flag is needed.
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
    // A null receiver means the posted events of these types are dropped for all objects; other
    // types, such as paint and timer events, stay queued.
    for (QEvent::Type t : kInput)
        QCoreApplication::removePostedEvents(nullptr, int(t));
}
