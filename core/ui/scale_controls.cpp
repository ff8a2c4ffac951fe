/*
 * Walks a widget tree from the top down, rescaling each widget's geometry, limits and margins,
 * then lets registered callbacks adjust what is specific to its kind. The public Scale picks one
 * of three routes: a plain widget, a container with its layout, or a window, which is resized
 * without being moved. A container's layout stays off until all its descendants are done, so it
 * can't rearrange children halfway through. The callbacks sit in one process-wide list that is
 * read without locking, as suits code that runs on the GUI thread.
 */
#include "ui/scale_controls.h"

#include "ui/base_forms.h"
#include "ui/splitter.h"
#include "ui/status_bar.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>
#include <QWidget>

#include <forward_list>

namespace {

// A std::function can't be compared, so the two pointers give the entry its identity for removal.
// A plain function has a null Code and its own address in Data; a bound method fills both from its
// TScaleCallbackMethod.
struct TEntry
{
    const void *Code = nullptr;
    const void *Data = nullptr;
    std::function<void(QWidget *, const TIntScaler &, bool &)> Proc;
};

std::forward_list<TEntry> &Registry()
{
    // Built on first use, so a registration made during static initialisation in another source
    // file still finds a constructed list.
    static std::forward_list<TEntry> registry;
    return registry;
}

void RemoveFirst(const void *Code, const void *Data)
{
    auto &r = Registry();
    auto prev = r.before_begin();
    // A singly linked list erases the element after a given one, so prev trails one step behind:
    // it++ hands over the old position before advancing. The loop must end after the erase,
    // because the iterator is then invalid.
    for (auto it = r.begin(); it != r.end(); prev = it++)
        if (it->Code == Code && it->Data == Data) {
            r.erase_after(prev);
            return;
        }
}

int ScaleConstraint(const TIntScaler &S, int Value)
{
    // 0 means no minimum and QWIDGETSIZE_MAX no maximum. Scaling the latter down would turn
    // "unlimited" into a real limit.
    if (Value == 0 || Value >= QWIDGETSIZE_MAX)
        return Value;
    return S.Scale(Value);
}

QMargins ScaleMargins(const TIntScaler &S, const QMargins &M)
{
    return QMargins(S.Scale(M.left()), S.Scale(M.top()), S.Scale(M.right()), S.Scale(M.bottom()));
}

void ScaleConstraints(QWidget *W, const TIntScaler &S)
{
    W->setMaximumSize(ScaleConstraint(S, W->maximumWidth()), ScaleConstraint(S, W->maximumHeight()));
    W->setMinimumSize(ScaleConstraint(S, W->minimumWidth()), ScaleConstraint(S, W->minimumHeight()));
}

void RunCallbacks(QWidget *W, const TIntScaler &S)
{
    // One flag is shared by the whole pass: the first callback that sets it keeps the older
    // registrations from seeing this widget.
    bool handled = false;
    for (const TEntry &e : Registry()) {
        e.Proc(W, S, handled);
        if (handled)
            break;
    }
}

void PlainScale(QWidget *W, const TIntScaler &S)
{
    const QRect g = W->geometry();
    const int left = S.Scale(g.x());
    const int top = S.Scale(g.y());
    // The width is the distance between the two scaled edges. From 96 to 120, x = 3 and width = 5
    // give a left edge of 3 and a right edge of 10, so the width is 7, and a neighbour starting at
    // 8 also lands on 10. Scaling the width alone would give 6 and open a gap of one pixel.
    const int width = S.Scale(g.x() + g.width()) - left;
    const int height = S.Scale(g.y() + g.height()) - top;
    ScaleConstraints(W, S);
    W->setContentsMargins(ScaleMargins(S, W->contentsMargins()));
    RunCallbacks(W, S);
    // Applied last: setGeometry clamps to the size limits, so the old ones would cut the new size.
    // The frame comes from the geometry read at the start, so it also overrides a resize caused by
    // the new limits or by a callback.
    W->setGeometry(left, top, width, height);
}

void ContainerScale(QWidget *W, const TIntScaler &S)
{
    PlainScale(W, S);
    if (QLayout *layout = W->layout()) {
        layout->setContentsMargins(ScaleMargins(S, layout->contentsMargins()));
        // Zero needs no scaling, and a negative value is how Qt reports that there is no single
        // spacing, so both are left alone.
        if (layout->spacing() > 0)
            layout->setSpacing(S.Scale(layout->spacing()));
        // Drops the layout's cached size hints, which were computed with the old margins and
        // spacing.
        layout->invalidate();
    }
}

void ScrollRangeScale(QWidget *W)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(W)) {
        // A scroll area shifts its content by the scroll position. Going back to the origin first
        // keeps that offset out of the child coordinates that are scaled next.
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
    }
}

void FormScale(QWidget *W, const TIntScaler &S)
{
    // Read before the limits change, since new limits can resize the window at once. Only the size
    // is used; the window's position on the screen stays as it is.
    const QRect g = W->geometry();
    int newWidth = S.Scale(g.width());
    int newHeight = S.Scale(g.height());
    ScrollRangeScale(W);
    // Qt keeps a window's constraints as client sizes: the non-client part does not enter them.
    ScaleConstraints(W, S);
    // Shrinking adds one pixel to make up for truncation: a width of 318 going from 120 to 96 is
    // 254.4, cut to 254 and then set to 255.
    if (S.Downscaling()) {
        ++newWidth;
        ++newHeight;
    }
    W->resize(newWidth, newHeight);
}

// The children the scaling walks: our widgets, not the parts that Qt's own composite widgets
// build and lay out themselves.
QList<QWidget *> ScaledChildren(QWidget *W)
{
    QList<QWidget *> out;
    if (auto *area = qobject_cast<QScrollArea *>(W)) {
        // Only the content widget is walked; the viewport and the scroll bars are placed by the
        // area itself.
        if (area->widget())
            out << area->widget();
        return out;
    }
    if (qobject_cast<QAbstractScrollArea *>(W))
        return out;
    // Direct children only, as the recursion in Scale reaches the deeper ones. A child that is a
    // window, such as an owned dialog, is left out and needs its own call.
    for (QWidget *c : W->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && !c->objectName().startsWith(QLatin1String("qt_")))
            out << c;
    return out;
}

// Alignment is suspended while children move, and resumed also when scaling fails.
class TLayoutSuspend
{
public:
    explicit TLayoutSuspend(QWidget *W) : FLayout(W->layout())
    {
        if (FLayout) {
            // The earlier state is remembered so that a layout someone else had already disabled
            // isn't switched on by the destructor.
            FWasEnabled = FLayout->isEnabled();
            FLayout->setEnabled(false);
        }
    }
    ~TLayoutSuspend()
    {
        if (FLayout) {
            FLayout->setEnabled(FWasEnabled);
            FLayout->activate();
        }
    }

private:
    QLayout *FLayout;
    bool FWasEnabled = true;
};

} // namespace

void TScaleControls::RegisterScaleCallback(TScaleCallbackProc AProc)
{
    Registry().push_front(TEntry{nullptr, reinterpret_cast<const void *>(AProc),
                                 [AProc](QWidget *w, const TIntScaler &s, bool &h) { AProc(w, s, h); }});
}

void TScaleControls::RegisterScaleCallback(const TScaleCallbackMethod &AMethod)
{
    Registry().push_front(TEntry{AMethod.Code, AMethod.Object, AMethod.Proc});
}

void TScaleControls::UnregisterScaleCallback(TScaleCallbackProc AProc)
{
    RemoveFirst(nullptr, reinterpret_cast<const void *>(AProc));
}

void TScaleControls::UnregisterScaleCallback(const TScaleCallbackMethod &AMethod)
{
    RemoveFirst(AMethod.Code, AMethod.Object);
}

int TScaleControls::CallbackCount()
{
    return int(std::distance(Registry().begin(), Registry().end()));
}

void TScaleControls::Scale(QWidget *AControl, qint32 ANewPPI, qint32 AOldPPI)
{
    TIntScaler s;
    s.Init(ANewPPI, AOldPPI);
    Scale(AControl, s);
}

void TScaleControls::Scale(QWidget *AControl, const TIntScaler &AScaler)
{
    if (!AControl)
        return;
    // The pointers are collected here but used after the callbacks for AControl have run, so a
    // callback must not delete the children of its widget.
    const QList<QWidget *> children = ScaledChildren(AControl);
    // An empty window or a widget with an empty layout still counts as a container, because its
    // size or its margins need the longer route.
    const bool container = !children.isEmpty() || AControl->layout() || AControl->isWindow();
    if (!container) {
        PlainScale(AControl, AScaler);
        return;
    }
    TLayoutSuspend suspend(AControl);
    if (AControl->isWindow())
        FormScale(AControl, AScaler);
    else {
        if (qobject_cast<QAbstractScrollArea *>(AControl))
            ScrollRangeScale(AControl);
        ContainerScale(AControl, AScaler);
    }
    // Child coordinates are relative to the parent, so each level is scaled once by the same
    // ratio. The suspended layout is re-enabled and activated when this function returns.
    for (QWidget *child : children)
        Scale(child, AScaler);
}

namespace {

// This callback and the two below leave the handled flag unset, so other registrations still run
// for the same widget.
void ScaleSplitter(QWidget *W, const TIntScaler &S, bool &)
{
    auto *splitter = qobject_cast<TdnSplitter *>(W);
    if (!splitter)
        return;
    // Only a width given in pixels depends on the density; other width types keep their number.
    if (splitter->ButtonWidthType() == btwPixels)
        splitter->SetButtonWidth(S.Scale(splitter->ButtonWidth()));
    splitter->SetMinSize(S.Scale(splitter->MinSize()));
    splitter->SetSize(S.Scale(splitter->Size()));
}

void ScaleStatusBar(QWidget *W, const TIntScaler &S, bool &)
{
    auto *bar = qobject_cast<TbvxStatusBar *>(W);
    if (!bar || bar->PanelCount() == 0)
        return;
    bar->setUpdatesEnabled(false);
    for (int i = 0; i < bar->PanelCount(); ++i)
        bar->Panel(i)->SetWidth(S.Scale(bar->Panel(i)->Width()));
    bar->setUpdatesEnabled(true);
}

// ScaledChildren returns nothing for a tree view, so its indentation and header are reached from
// here, not by the recursion.
void ScaleTreeView(QWidget *W, const TIntScaler &S, bool &)
{
    auto *tree = qobject_cast<QTreeView *>(W);
    if (!tree)
        return;
    tree->setUpdatesEnabled(false);
    tree->setIndentation(S.Scale(tree->indentation()));
    QHeaderView *header = tree->header();
    header->setMinimumSectionSize(S.Scale(header->minimumSectionSize()));
    header->setDefaultSectionSize(S.Scale(header->defaultSectionSize()));
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, S.Scale(header->sectionSize(i)));
    tree->setUpdatesEnabled(true);
}

} // namespace

void RegisterStandardScaleCallbacks()
{
    // The registry accepts duplicates, so a second round would scale twice: from 96 to 120, a
    // panel of 100 would become 125 and then 156.
    static bool done = false;
    if (done)
        return;
    done = true;
    TScaleControls::RegisterScaleCallback(&ScaleSplitter);
    TScaleControls::RegisterScaleCallback(&ScaleStatusBar);
    TScaleControls::RegisterScaleCallback(&ScaleTreeView);
}
