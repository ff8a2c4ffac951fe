/*
 * Draws a bar between the widgets of a box layout and resizes the widget beside it by fixing that
 * widget's width or height. A press records the starting point and size, moves compute a new size
 * within limits, and the release applies it; Escape restores the starting size. The bar can also
 * collapse its control to zero and bring back the remembered size, through a button on the bar or
 * a linked action. The action is checked while the control shows. FDraging, FSnapped and
 * FSavedSize tie these paths together, and the order in which they are set matters.
 */
#include "ui/splitter.h"

#include "ui/actions.h"
#include "ui/application.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

bool IsSide(TAlign A)
{
    return A == alTop || A == alBottom || A == alLeft || A == alRight;
}

bool HorizontalLayout(const QBoxLayout *L)
{
    return L->direction() == QBoxLayout::LeftToRight || L->direction() == QBoxLayout::RightToLeft;
}

// Equal minimum and maximum mean a fixed size. Vertical describes the bar, so a vertical bar looks
// at widths.
bool FixedOnAxis(const QWidget *W, bool Vertical)
{
    return Vertical ? W->minimumWidth() == W->maximumWidth() : W->minimumHeight() == W->maximumHeight();
}

} // namespace

TdnSplitter::TdnSplitter(QWidget *Parent) : QWidget(Parent)
{
    // Without tracking, moves arrive only while a button is held, and the bar's button could not
    // light up under the pointer.
    setMouseTracking(true);
    // A click gives the bar the keyboard focus, which it needs to receive Escape during a drag.
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer clears the background, so paintEvent has to fill the whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ResetCursor();
}

// Releasing the action gives it back its own settings. The drag line is a child of the parent
// widget, not of the bar, so it has to be deleted here.
TdnSplitter::~TdnSplitter()
{
    SetAction(nullptr);
    if (FLine)
        delete FLine.data();
}

// ---- attaching ----

QBoxLayout *TdnSplitter::ParentLayout() const
{
    return parentWidget() ? qobject_cast<QBoxLayout *>(parentWidget()->layout()) : nullptr;
}

// Derives the side from the order in the layout: in a horizontal layout with the control at index
// 0 and the bar at 1, the control is alLeft. It gives alNone if either of them is not in the bar's
// parent layout.
TAlign TdnSplitter::AlignOf(QWidget *V) const
{
    QBoxLayout *layout = ParentLayout();
    if (!layout || !V)
        return alNone;
    const int v = layout->indexOf(V);
    const int me = layout->indexOf(const_cast<TdnSplitter *>(this));
    if (v < 0 || me < 0)
        return alNone;
    const bool before = v < me;
    return HorizontalLayout(layout) ? (before ? alLeft : alRight) : (before ? alTop : alBottom);
}

// Walks away from the bar and passes over spacers and nested layouts. The first widget met
// decides: if it is hidden or disabled the search ends with null instead of going on to the next
// one. A side that doesn't fit the layout's direction also gives null.
QWidget *TdnSplitter::FindControl(TAlign A) const
{
    QBoxLayout *layout = ParentLayout();
    if (!layout || !IsSide(A))
        return nullptr;
    const bool vertical = A == alLeft || A == alRight;
    if (vertical != HorizontalLayout(layout))
        return nullptr;
    const int me = layout->indexOf(const_cast<TdnSplitter *>(this));
    if (me < 0)
        return nullptr;
    const bool before = A == alLeft || A == alTop;
    for (int i = before ? me - 1 : me + 1; i >= 0 && i < layout->count(); i += before ? -1 : 1) {
        QWidget *w = layout->itemAt(i)->widget();
        if (!w)
            continue;
        if (!w->isHidden() && w->isEnabled())
            return w;
        return nullptr;
    }
    return nullptr;
}

// Attaches the bar to a control, moving the bar into the control's layout if they are not yet
// together. A null V means the neighbour on the current side. A control that can't be placed on
// the wanted side leaves the present attachment as it is.
void TdnSplitter::SetAlignControl(QWidget *V, TAlign A)
{
    if (V == this || (V && V == FAlignControl))
        return;
    if (V && A == alNone)
        A = AlignOf(V);
    if (V && IsSide(A) && AlignOf(V) == alNone) {
        // Put the bar on the control's inner side in the control's layout.
        auto *layout = V->parentWidget() ? qobject_cast<QBoxLayout *>(V->parentWidget()->layout()) : nullptr;
        const bool vertical = A == alLeft || A == alRight;
        if (!layout || vertical != HorizontalLayout(layout))
            return;
        if (parentWidget() != V->parentWidget())
            setParent(V->parentWidget());
        layout->removeWidget(this);
        // Taken after the bar has been removed, since removal can shift the control's index. A
        // left or top control gets the bar behind it at index + 1; otherwise the bar takes the
        // control's index and pushes it on.
        const int at = layout->indexOf(V);
        layout->insertWidget(A == alLeft || A == alTop ? at + 1 : at, this);
        show();
    }
    if (V && (!IsSide(A) || AlignOf(V) != A))
        return; // not aligned to a side beside the bar
    // Expands the old control while it is still attached, or it would be left behind at size zero.
    if (FAlignControl)
        SetIsSnapped(false);
    if (!V) {
        V = FindControl(FAlign);
        A = FAlign;
    }
    FAlignControl = V;
    if (!V)
        return;
    FAlign = A;
    UpdateThickness();
    ResetCursor();
    ControlSize(); // remembers the current size
    connect(V, &QObject::destroyed, this, [this] {
        FSnapped = false;
        FAlign = alNone;
    });
    update();
}

// The control is dropped first because SetAlignControl returns early for the control it already
// has, and the search may well find the same one again. alClient is refused.
void TdnSplitter::SetAlign(TAlign Value)
{
    if (Value == alClient)
        return;
    FAlignControl = nullptr;
    FSnapped = false;
    FAlign = Value;
    UpdateThickness();
    if (IsSide(Value))
        SetAlignControl(FindControl(Value), Value);
    ResetCursor();
}

// A value outside 1 to 36 is ignored, not clamped.
void TdnSplitter::SetSize(int Value)
{
    if (Value < 1 || Value > 36)
        return;
    FSize = Value;
    UpdateThickness();
}

// Frees the length before fixing the thickness, since the bar may have been fixed on that axis
// under its earlier side.
void TdnSplitter::UpdateThickness()
{
    if (Vertical()) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedWidth(FSize);
    } else if (FAlign == alTop || FAlign == alBottom) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(FSize);
    }
}

void TdnSplitter::ResetCursor()
{
    if (!FAllowDrag)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Vertical() || FAlign == alNone ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TdnSplitter::SetAllowDrag(bool Value)
{
    FAllowDrag = Value;
    ResetCursor();
}

// ---- sizes ----

int TdnSplitter::CurrentControlSize() const
{
    if (!FAlignControl)
        return 0;
    const QWidget *c = FAlignControl;
    if (Vertical())
        return FixedOnAxis(c, true) ? c->maximumWidth() : c->width();
    return FixedOnAxis(c, false) ? c->maximumHeight() : c->height();
}

void TdnSplitter::ApplyControlSize(int Value)
{
    if (!FAlignControl)
        return;
    if (Vertical())
        FAlignControl->setFixedWidth(qMax(0, Value));
    else
        FAlignControl->setFixedHeight(qMax(0, Value));
}

// While the control is collapsed this returns the size it will come back to, not zero. Otherwise
// it also stores the current size in FSavedSize, which is why SetAlignControl calls it and ignores
// the result.
int TdnSplitter::ControlSize()
{
    if (FSnapped || !FAlignControl)
        return FSavedSize;
    FSavedSize = CurrentControlSize();
    return FSavedSize;
}

// For a collapsed control the size is just remembered and takes effect when it expands.
void TdnSplitter::SetControlSize(int Value)
{
    FSavedSize = Value;
    if (!FSnapped && FAlignControl)
        ApplyControlSize(Value);
}

// Collapses or expands the control and brings the action and handlers into line. Without a
// control, or outside a drag without a side, the state falls back to expanded.
void TdnSplitter::SetIsSnapped(bool Value)
{
    if (!FAlignControl) {
        FSnapped = false;
        return;
    }
    if (Value == FSnapped)
        return;
    // During a drag the mouse code has already set the size, so only the state changes. Storing
    // the size here then would overwrite FSavedSize with 0.
    if (!FDraging) {
        if (!IsSide(FAlign)) {
            FSnapped = false;
            return;
        }
        if (Value) {
            FSavedSize = CurrentControlSize();
            UpdateControlSize(0);
        } else
            UpdateControlSize(FSavedSize);
    }
    // Set before the action is touched, so that ActionToggled finds both states in agreement and
    // does nothing.
    FSnapped = Value;
    // FClicksDisabled is set while the change comes from the action itself, which must not be
    // executed again in response.
    if (!FClicksDisabled)
        DoSnap();
    if (FAction) {
        FAction->setCheckable(true);
        FAction->setChecked(!FSnapped);
    }
    update();
}

// A handler set on the bar takes precedence over executing the action. One borrowed from the
// action doesn't count as such; in that case the action is executed instead.
void TdnSplitter::DoSnap()
{
    if (FOnSnap && FAction && !FOnSnapFromAction)
        FOnSnap(this);
    else if (FAction)
        FAction->Execute();
    else if (FOnSnap)
        FOnSnap(this);
}

// Applies a size that differs from the last one applied here and reports it through OnMoved.
// Painting of a visible parent is held back until the layout has settled, so the intermediate
// steps don't show.
void TdnSplitter::UpdateControlSize(int NewSize)
{
    if (NewSize == FOldSize)
        return;
    QWidget *parent = parentWidget();
    const bool suspend = parent && parent->isVisible();
    if (suspend)
        parent->setUpdatesEnabled(false);
    // The destructor turns painting on again on each way out, also if OnMoved throws.
    struct TResume
    {
        QWidget *P;
        bool On;
        ~TResume()
        {
            if (On && P) {
                P->setUpdatesEnabled(true);
                P->update();
            }
        }
    } resume{parent, suspend};
    ApplyControlSize(NewSize);
    // Lays out at once, so OnMoved sees the new geometry.
    if (parent && parent->layout())
        parent->layout()->activate();
    FOldSize = NewSize;
    if (OnMoved)
        OnMoved(this);
}

// The largest size the control may take while FMinSize is left for the rest. With a width of 800,
// no margins, FMinSize 30, a bar of 6, a fixed neighbour of 100, one free neighbour and a spacing
// of 4 between the four widgets, it is 800 - 30 - 6 - 100 - 12 = 652.
int TdnSplitter::ComputeMaxSize() const
{
    QWidget *parent = parentWidget();
    QBoxLayout *layout = ParentLayout();
    if (!parent)
        return 0;
    const QMargins m = layout ? layout->contentsMargins() : QMargins();
    int size = Vertical() ? parent->contentsRect().width() - m.left() - m.right()
                          : parent->contentsRect().height() - m.top() - m.bottom();
    size -= FMinSize;
    if (layout) {
        int widgets = 0;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *w = layout->itemAt(i)->widget();
            if (!w || w->isHidden())
                continue;
            ++widgets;
            if (w == FAlignControl)
                continue;
            if (w == this || FixedOnAxis(w, Vertical()))
                size -= Vertical() ? w->maximumWidth() : w->maximumHeight();
        }
        if (layout->spacing() > 0 && widgets > 1)
            size -= layout->spacing() * (widgets - 1);
    }
    return size;
}

// The handler may alter NewSize as well as refuse it; without a handler each size is accepted.
bool TdnSplitter::CanResize(int &NewSize)
{
    bool accept = true;
    if (OnCanResize)
        OnCanResize(this, NewSize, accept);
    return accept;
}

// Turns the mouse distance into a size and limits it. A control to the right or below grows when
// the mouse moves left or up, hence the minus sign. With FAutoSnap a size of at most half of
// FMinSize becomes 0; other sizes below FMinSize are raised to it.
void TdnSplitter::CalcSplitSize(const QPoint &Pos, int &NewSize)
{
    const int offset = Vertical() ? Pos.x() - FDownPos.x() : Pos.y() - FDownPos.y();
    const int base = FDownSize;
    int s = 0;
    switch (FAlign) {
    case alTop:
    case alLeft:
        s = base + offset;
        break;
    case alBottom:
    case alRight:
        s = base - offset;
        break;
    default:
        s = base;
    }
    if (FAutoSnap && s <= FMinSize / 2)
        NewSize = 0;
    else if (s < FMinSize)
        NewSize = FMinSize;
    else if (s > FMaxSize)
        NewSize = qMax(FMinSize, FMaxSize);
    else
        NewSize = s;
    // FSplit places the drag line where the limited size puts the edge, not under the mouse. For a
    // left control of 200 moved by -180 with FMinSize 30, s is 20 and NewSize 30, so FSplit is
    // -180 + 10 = -170.
    FSplit = offset;
    if (NewSize != s) {
        if (FAlign == alBottom || FAlign == alRight)
            FSplit += s - NewSize;
        else
            FSplit += NewSize - s;
    }
}

// ---- mouse ----

void TdnSplitter::mousePressEvent(QMouseEvent *Event)
{
    GuardedCall([&] {
        if (Event->button() != Qt::LeftButton || !isEnabled() || !FAlignControl)
            return;
        UpdateHighlight(Event->position().toPoint());
        // A collapsed control starts from 0, so it can be pulled open by dragging.
        FDownSize = FSnapped ? 0 : CurrentControlSize();
        if (FAllowDrag) {
            // Global coordinates, because the bar moves under the mouse when the size follows the
            // drag.
            FDownPos = Event->globalPosition().toPoint();
            FDraging = true;
            FMaxSize = ComputeMaxSize();
            FNewSize = FDownSize;
            FSplit = 0;
            if (FResizeStyle == rsLine || FResizeStyle == rsPattern)
                DrawLine();
        } else if (FIsHighlighted)
            SetIsSnapped(!FSnapped);
    });
}

void TdnSplitter::mouseMoveEvent(QMouseEvent *Event)
{
    GuardedCall([&] {
        const QPoint local = Event->position().toPoint();
        if (!FDraging) {
            UpdateHighlight(local);
            return;
        }
        const QPoint pos = Event->globalPosition().toPoint();
        // A press on the button stays a click while the mouse is near the starting point. From x =
        // 100 the positions 99 to 102 still count as the click; 98 or 103 begins the drag.
        if (FIsHighlighted) {
            const bool inSquare = FDownPos.x() >= pos.x() - 2 && FDownPos.x() < pos.x() + 2 &&
                                  FDownPos.y() >= pos.y() - 2 && FDownPos.y() < pos.y() + 2;
            if (inSquare)
                return;
            SetHighlighted(false);
        }
        int newSize = 0;
        CalcSplitSize(pos, newSize);
        // A refused size leaves FNewSize at the last accepted one, which is what the release will
        // apply.
        if (!CanResize(newSize))
            return;
        FNewSize = newSize;
        if (FResizeStyle == rsLine || FResizeStyle == rsPattern) {
            EraseLine();
            DrawLine();
        } else if (FResizeStyle == rsUpdate) {
            UpdateControlSize(FNewSize);
            // Follows the size during the drag: reaching 0 marks the control as collapsed, and
            // pulling it open again clears the mark.
            SetIsSnapped(FNewSize == 0);
        }
    });
}

void TdnSplitter::mouseReleaseEvent(QMouseEvent *Event)
{
    GuardedCall([&] {
        if (Event->button() != Qt::LeftButton)
            return;
        // The highlight has survived, so this was a click on the button. FDraging is cleared first
        // because SetIsSnapped changes the size only outside a drag.
        if (FDraging && FIsHighlighted) {
            FDraging = false;
            EraseLine();
            SetIsSnapped(!FSnapped);
        } else if (FDraging) {
            EraseLine();
            UpdateControlSize(FNewSize);
            // FDraging is still true here on purpose: the size is already applied, and
            // SetIsSnapped must leave FSavedSize alone so that the control can return to its
            // former size.
            SetIsSnapped(FNewSize == 0);
            StopSizing();
            FDraging = false;
        }
        UpdateHighlight(Event->position().toPoint());
    });
}

// Reports the end of a drag even if the size stayed the same, so an OnMoved handler may run twice
// for one release.
void TdnSplitter::StopSizing()
{
    EraseLine();
    if (OnMoved)
        OnMoved(this);
}

// Puts back the size from the start of the drag, where 0 means the control was collapsed. FDraging
// is cleared last for the same reason as in the release, and the later mouse release then finds no
// drag to finish.
void TdnSplitter::CancelDrag()
{
    if (!FDraging)
        return;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    EraseLine();
    UpdateControlSize(FDownSize);
    SetIsSnapped(FDownSize == 0);
    StopSizing();
    FDraging = false;
}

// Escape is consumed only during a drag; otherwise it goes on to the base class, so that a dialog
// can still close on it.
void TdnSplitter::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape && FDraging) {
        GuardedCall([&] { CancelDrag(); });
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TdnSplitter::leaveEvent(QEvent *Event)
{
    // During a drag the highlight must stay, because it tells the release that the press was a
    // click.
    if (!FDraging)
        SetHighlighted(false);
    QWidget::leaveEvent(Event);
}

void TdnSplitter::changeEvent(QEvent *Event)
{
    if (Event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(Event);
}

bool TdnSplitter::event(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent *>(Event)->pos();
        // With a visible button the tooltip belongs to the button alone; without one it covers the
        // whole bar. Returning true keeps the base class from showing it.
        if (FDraging || (FButtonVisible && !ButtonRect().contains(pos))) {
            QToolTip::hideText();
            Event->ignore();
            return true;
        }
    }
    return QWidget::event(Event);
}

// ---- highlight ----

void TdnSplitter::SetHighlighted(bool Value)
{
    if (Value == FIsHighlighted)
        return;
    FIsHighlighted = Value;
    if (Value)
        setCursor(FButtonCursor);
    else {
        QToolTip::hideText();
        ResetCursor();
    }
    update(ButtonRect());
}

void TdnSplitter::UpdateHighlight(const QPoint &Pos)
{
    SetHighlighted(FButtonVisible && ButtonRect().contains(Pos));
}

// ---- drag line ----

void TdnSplitter::DrawLine()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    if (!FLine) {
        FLine = new QWidget(parent);
        FLine->setAttribute(Qt::WA_TransparentForMouseEvents);
        FLine->setAutoFillBackground(true);
    }
    QPalette pal = FLine->palette();
    if (FResizeStyle == rsPattern)
        pal.setBrush(QPalette::Window, QBrush(Qt::gray, Qt::Dense4Pattern));
    else
        pal.setColor(QPalette::Window, palette().color(QPalette::WindowText));
    FLine->setPalette(pal);
    const QRect g = geometry();
    if (Vertical())
        FLine->setGeometry(g.x() + FSplit, g.y(), g.width(), g.height());
    else
        FLine->setGeometry(g.x(), g.y() + FSplit, g.width(), g.height());
    FLine->raise();
    FLine->show();
    FLineVisible = true;
}

void TdnSplitter::EraseLine()
{
    if (FLine)
        FLine->hide();
    FLineVisible = false;
}

// ---- button ----

void TdnSplitter::SetButtonVisible(bool Value)
{
    FButtonVisible = Value;
    update();
}

void TdnSplitter::SetButtonAlign(TdnButtonAlign Value)
{
    FButtonAlign = Value;
    update();
}

void TdnSplitter::SetButtonPosition(int Value)
{
    FButtonPosition = Value;
    update();
}

void TdnSplitter::SetButtonWidth(int Value)
{
    Value = qMax(0, Value);
    if (FButtonWidthType == btwPercentage)
        Value = qMin(100, Value);
    FButtonWidth = Value;
    update();
}

// Switching to percent caps the width at 100; switching back doesn't restore a larger value.
void TdnSplitter::SetButtonWidthType(TdnButtonWidthType Value)
{
    FButtonWidthType = Value;
    if (Value == btwPercentage)
        FButtonWidth = qMin(100, FButtonWidth);
    update();
}

// Index must lie within FButtonColors. While paintEvent runs no repaint is requested, as that
// would lead from one paint to the next.
void TdnSplitter::SetButtonColor(int Index, TColor Value)
{
    FButtonColors[Index] = Value;
    if (!FPainting)
        update();
}

void TdnSplitter::SetAutoHighlightColor(bool Value)
{
    if (Value)
        SetButtonColor(2, clAutoHighlight);
}

void TdnSplitter::SetBeveled(bool Value)
{
    FBeveled = Value;
    update();
}

void TdnSplitter::SetColor(TColor Value)
{
    FColor = Value;
    update();
}

// The button's place along the bar, across its full thickness. With a height of 400, a width of 25
// percent, baCenter and position 10, it is 100 long and starts at 150 + 10 = 160. For
// baRightBottom the position counts back from the far end. A hidden button gives an empty
// rectangle, which contains no point and so can't be highlighted.
QRect TdnSplitter::ButtonRect() const
{
    const int length = Vertical() ? height() : width();
    const int length2 = FButtonWidthType == btwPercentage ? int(qint64(length) * FButtonWidth / 100) : FButtonWidth;
    if (length2 <= 0 || !FButtonVisible)
        return QRect();
    int start = 0;
    switch (FButtonAlign) {
    case baLeftTop:
        start = FButtonPosition;
        break;
    case baCenter:
        start = (length - length2) / 2 + FButtonPosition;
        break;
    case baRightBottom:
        start = length - length2 - FButtonPosition;
        break;
    }
    return Vertical() ? QRect(0, start, width(), length2) : QRect(start, 0, length2, height());
}

QColor TdnSplitter::ToQColor(TColor C) const
{
    if (C == clAutoHighlight) {
        const QColor h = palette().color(QPalette::Highlight);
        const QColor t = palette().color(QPalette::HighlightedText);
        // One fifth highlight colour and four fifths highlighted text, rounded: 0 and 255 give
        // 20450 / 100 = 204.
        auto mix = [](int a, int b) { return int((a * 20 + b * 80 + 50) / 100); };
        return QColor(mix(h.red(), t.red()), mix(h.green(), t.green()), mix(h.blue(), t.blue()));
    }
    return ColorToQColor(C, palette());
}

void TdnSplitter::paintEvent(QPaintEvent *)
{
    FPainting = true;
    QPainter p(this);
    p.fillRect(rect(), ToQColor(FColor).isValid() ? ToQColor(FColor) : palette().color(QPalette::Button));
    if (FBeveled) {
        p.setPen(ToQColor(clBtnShadow));
        // The outline of drawRect reaches one pixel beyond its rectangle on the right and at the
        // bottom, so the rectangle is made smaller to keep it inside the bar.
        const QRect r = Vertical() ? rect().adjusted(0, 1, -1, -2) : rect().adjusted(1, 0, -2, -1);
        p.drawRect(r);
    }
    if (FButtonVisible && isEnabled())
        PaintButton(p);
    FPainting = false;
    if (OnPaint)
        OnPaint(this);
}

// Draws into a pixmap of the button's size and copies it over in one step, so the coordinates
// below start at 0 and nothing spills onto the bar. Arrows go at both ends if there is room, and
// the dotted texture fills what remains between them.
void TdnSplitter::PaintButton(QPainter &P)
{
    const QRect br = ButtonRect();
    if (br.isEmpty())
        return;
    QPixmap pix(br.size());
    QPainter p(&pix);
    const QColor face = ToQColor(FIsHighlighted ? ButtonHighlightColor() : ButtonColor());
    const QRect all(QPoint(0, 0), br.size());
    p.fillRect(all, face);
    p.setPen(ToQColor(clBtnShadow));
    p.drawRect(all.adjusted(0, 0, -1, -1));
    p.setPen(ToQColor(clWindow));
    p.drawLine(1, 1, all.width() - 2, 1);
    p.drawLine(1, 1, 1, all.height() - 2);
    p.fillRect(all.adjusted(2, 2, -1, -1), face);

    const bool vertical = Vertical();
    const int along = vertical ? all.height() : all.width();
    const int across = vertical ? all.width() : all.height();
    // The arrow's depth is odd before the limit by FButtonWidth applies, and at least 1. For a
    // thickness of 6 and an FButtonWidth of 100 it is 5, with a base of 2 * 5 - 1 = 9.
    int s = across % 2 == 0 ? across - 1 : across;
    s = qMax(1, qMin(s, FButtonWidth / 5 > 0 ? FButtonWidth / 5 : 1));
    const int arrowLen = 2 * s - 1;
    int from = 4;
    int to = along - 4;
    // Toward the control while it shows, away from it while it is collapsed.
    const bool towardStart = (FAlign == alLeft || FAlign == alTop) != FSnapped;
    const QColor arrow = ToQColor(ArrowColor());
    auto drawArrow = [&](int start) {
        if (!arrow.isValid())
            return;
        const int c0 = (across - s) / 2;
        QPainterPath path;
        QPolygon poly;
        if (vertical) {
            // base vertical (along), depth horizontal (across)
            if (towardStart)
                poly << QPoint(c0 + s, start) << QPoint(c0 + s, start + arrowLen) << QPoint(c0, start + s - 1);
            else
                poly << QPoint(c0, start) << QPoint(c0, start + arrowLen) << QPoint(c0 + s, start + s - 1);
        } else {
            if (towardStart)
                poly << QPoint(start, c0 + s) << QPoint(start + arrowLen, c0 + s) << QPoint(start + s - 1, c0);
            else
                poly << QPoint(start, c0) << QPoint(start + arrowLen, c0) << QPoint(start + s - 1, c0 + s);
        }
        p.setPen(arrow);
        p.setBrush(arrow);
        p.drawPolygon(poly);
    };
    // For a button 100 long and arrows of 9, the range 4 to 96 has room: the arrows start at 5 and
    // 86, and the texture keeps 17 to 83.
    if (to - from > 2 * arrowLen) {
        drawArrow(from + 1);
        drawArrow(to - arrowLen - 1);
        from += arrowLen + 4;
        to -= arrowLen + 4;
    }
    const QColor t1 = ToQColor(TextureColor1());
    const QColor t2 = ToQColor(TextureColor2());
    if (to - from > 2 && across - 4 > 2) {
        QPixmap tile(3, 3);
        tile.fill(face);
        {
            // The inner block ends this painter before the tile is used as a source. An invalid
            // colour leaves its dot out.
            QPainter tp(&tile);
            if (t1.isValid()) {
                tp.setPen(t1);
                tp.drawPoint(1, 1);
            }
            if (t2.isValid()) {
                tp.setPen(t2);
                tp.drawPoint(2, 2);
            }
        }
        const QRect area = vertical ? QRect(2, from, across - 4, to - from) : QRect(from, 2, to - from, across - 4);
        p.drawTiledPixmap(area, tile);
    }
    p.end();
    P.drawPixmap(br.topLeft(), pix);
}

// ---- action link ----

void TdnSplitter::SetAction(TbvxAction *Value)
{
    if (Value == FAction)
        return;
    if (FAction) {
        FAction->SetAutoCheck(FSavedAutoCheck);
        FAction->SetDisableIfNoHandler(FSavedDisableIfNoHandler);
        disconnect(FAction, nullptr, this, nullptr);
        if (FOnSnapFromAction) {
            FOnSnap = nullptr;
            FOnSnapFromAction = false;
        }
    }
    FAction = Value;
    if (!Value)
        return;
    // Saved before they are overwritten below, so that the next SetAction can restore them.
    FSavedAutoCheck = Value->AutoCheck();
    FSavedDisableIfNoHandler = Value->DisableIfNoHandler();
    Value->SetAutoCheck(true);
    Value->SetDisableIfNoHandler(false);
    connect(Value, &QAction::toggled, this, [this](bool checked) { GuardedCall([&] { ActionToggled(checked); }); });
    // Clears the pointer so that nothing is restored on a deleted action later.
    connect(Value, &QObject::destroyed, this, [this] { FAction = nullptr; });
    ActionChange();
}

// Brings bar and action into agreement when they are linked. A checkable action imposes its state
// on the bar; one that isn't checkable first receives the bar's state.
void TdnSplitter::ActionChange()
{
    if (!FAction)
        return;
    FClicksDisabled = true;
    struct TReset
    {
        bool &F;
        ~TReset() { F = false; }
    } reset{FClicksDisabled};
    if (!FAction->isCheckable())
        FAction->SetChecked(!FSnapped);
    SetIsSnapped(!FAction->isChecked());
    // The action's handler is borrowed only if the bar has none of its own or already uses a
    // borrowed one.
    if (!FOnSnap || FOnSnapFromAction) {
        if (FAction->OnExecute) {
            FOnSnap = [this](TdnSplitter *) {
                // Tested at call time, since the action or its handler may be gone by then.
                if (FAction && FAction->OnExecute)
                    FAction->OnExecute(FAction);
            };
            FOnSnapFromAction = true;
        }
    }
}

void TdnSplitter::ActionToggled(bool Checked)
{
    // Only a change made elsewhere acts; the splitter's own update of the action does not.
    if ((!Checked) == FSnapped)
        return;
    // The previous value is put back at the end, because this can run while ActionChange has the
    // flag set.
    const bool was = FClicksDisabled;
    FClicksDisabled = true;
    // A running drag has to end first: during one, SetIsSnapped would change the state but not the
    // size.
    CancelDrag();
    SetIsSnapped(!Checked);
    FClicksDisabled = was;
}
