#pragma once
// A splitter bar beside one panel of a box layout (its AlignControl): dragging the bar resizes
// the panel, the button on the bar collapses it to 0 (snaps it) and restores it, and the
// collapsed state can follow a checked action (the screens' show/hide commands).
//
// Qt has no aligned controls: a panel counts as aligned left (top) when it stands before the bar
// in a horizontal (vertical) QBoxLayout, right (bottom) when it stands after it. The panel's
// size is its fixed width or height in that layout.

#include "ui/actions.h"
#include "ui/colors.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TbvxAction;
class QBoxLayout;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
enum TdnButtonAlign { baLeftTop, baCenter, baRightBottom };
enum TdnButtonWidthType { btwPixels, btwPercentage };

// The automatic highlight colour: 20 % of the system highlight, 80 % of the highlight text.
inline constexpr TColor clAutoHighlight = 0x20000000;

class TdnSplitter : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TdnSplitter *Sender)>;
    using TSplitterCanResizeEvent = std::function<void(TdnSplitter *Sender, int &NewSize, bool &Accept)>;

    explicit TdnSplitter(QWidget *Parent = nullptr);
    ~TdnSplitter() override;

    // Attaching. V nil: the neighbour on the side of the current alignment. A widget that is not
    // beside the bar in a box layout of the bar's axis is refused. With A given and the bar not
    // yet in V's layout, the bar is put on V's inner side.
    void SetAlignControl(QWidget *V, TAlign A = alNone);
    QWidget *AlignControl() const { return FAlignControl; }
    TAlign Align() const { return FAlign; }
    // alClient is refused; a side attaches to the neighbour on that side.
    void SetAlign(TAlign Value);

    bool IsSnapped() const { return FSnapped; }
    void SetIsSnapped(bool Value);
    int ControlSize();
    void SetControlSize(int Value);

    bool AutoSnap() const { return FAutoSnap; }
    void SetAutoSnap(bool Value) { FAutoSnap = Value; }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool Value);
    int MinSize() const { return FMinSize; }
    void SetMinSize(int Value) { FMinSize = qMax(1, Value); }
    TResizeStyle ResizeStyle() const { return FResizeStyle; }
    void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }
    // Thickness of the bar; values outside 1..36 are ignored.
    int Size() const { return FSize; }
    void SetSize(int Value);
    bool AllowDrag() const { return FAllowDrag; }
    void SetAllowDrag(bool Value);
    bool Draging() const { return FDraging; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    bool ButtonVisible() const { return FButtonVisible; }
    void SetButtonVisible(bool Value);
    TdnButtonAlign ButtonAlign() const { return FButtonAlign; }
    void SetButtonAlign(TdnButtonAlign Value);
    int ButtonPosition() const { return FButtonPosition; }
    void SetButtonPosition(int Value);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int Value);
    TdnButtonWidthType ButtonWidthType() const { return FButtonWidthType; }
    void SetButtonWidthType(TdnButtonWidthType Value);
    Qt::CursorShape ButtonCursor() const { return FButtonCursor; }
    void SetButtonCursor(Qt::CursorShape Value) { FButtonCursor = Value; }
    TColor ArrowColor() const { return FButtonColors[0]; }
    void SetArrowColor(TColor Value) { SetButtonColor(0, Value); }
    TColor ButtonColor() const { return FButtonColors[1]; }
    void SetButtonColor(TColor Value) { SetButtonColor(1, Value); }
    TColor ButtonHighlightColor() const { return FButtonColors[2]; }
    void SetButtonHighlightColor(TColor Value) { SetButtonColor(2, Value); }
    TColor TextureColor1() const { return FButtonColors[3]; }
    void SetTextureColor1(TColor Value) { SetButtonColor(3, Value); }
    TColor TextureColor2() const { return FButtonColors[4]; }
    void SetTextureColor2(TColor Value) { SetButtonColor(4, Value); }
    bool AutoHighlightColor() const { return FButtonColors[2] == clAutoHighlight; }
    void SetAutoHighlightColor(bool Value);
    // The button in the bar's own coordinates.
    QRect ButtonRect() const;
    bool IsHighlighted() const { return FIsHighlighted; }

    // The checked action that follows the collapsed state (checked = shown).
    TbvxAction *Action() const { return FAction; }
    void SetAction(TbvxAction *Value);

    void CancelDrag();

    TSplitterCanResizeEvent OnCanResize;
    TNotifyEvent OnMoved;
    TNotifyEvent OnPaint;
    // Setting it by hand makes it the splitter's own handler, also with an action linked.
    void SetOnSnap(TNotifyEvent Value)
    {
        FOnSnap = std::move(Value);
        FOnSnapFromAction = false;
    }
    const TNotifyEvent &OnSnap() const { return FOnSnap; }

protected:
    virtual bool CanResize(int &NewSize);
    virtual void DoSnap();
    virtual void StopSizing();

    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    bool Vertical() const { return FAlign == alLeft || FAlign == alRight; }
    QBoxLayout *ParentLayout() const;
    QWidget *FindControl(TAlign A) const;
    TAlign AlignOf(QWidget *V) const;
    int CurrentControlSize() const;
    void ApplyControlSize(int Value);
    void UpdateThickness();
    void UpdateControlSize(int NewSize);
    void CalcSplitSize(const QPoint &Pos, int &NewSize);
    int ComputeMaxSize() const;
    void SetHighlighted(bool Value);
    void UpdateHighlight(const QPoint &Pos);
    void DrawLine();
    void EraseLine();
    void PaintButton(QPainter &P);
    QColor ToQColor(TColor C) const;
    void ActionChange();
    void ActionToggled(bool Checked);
    void SetButtonColor(int Index, TColor Value);
    void ResetCursor();

    bool FAutoSnap = true;
    bool FBeveled = false;
    QPoint FDownPos;
    bool FLineVisible = false;
    QPointer<QWidget> FLine;
    int FMinSize = 30;
    int FMaxSize = 0;
    int FNewSize = 0;
    int FOldSize = -1;
    TResizeStyle FResizeStyle = rsUpdate;
    int FSplit = 0;
    TNotifyEvent FOnSnap;
    bool FOnSnapFromAction = false;
    QPointer<QWidget> FAlignControl;
    TAlign FAlign = alNone;
    bool FClicksDisabled = false;
    int FDownSize = 0;
    int FSavedSize = -1;
    bool FSnapped = false;
    TdnButtonAlign FButtonAlign = baCenter;
    int FButtonPosition = 0;
    Qt::CursorShape FButtonCursor = Qt::PointingHandCursor;
    TdnButtonWidthType FButtonWidthType = btwPixels;
    int FButtonWidth = 100;
    bool FIsHighlighted = false;
    bool FButtonVisible = true;
    TColor FButtonColors[5] = {clHighlight, clBtnFace, clAutoHighlight, clBtnHighlight, clBtnShadow};
    TColor FColor = clBtnFace;
    bool FAllowDrag = true;
    bool FDraging = false;
    bool FPainting = false;
    int FSize = 8;
    QPointer<TbvxAction> FAction;
    bool FSavedAutoCheck = false;
    bool FSavedDisableIfNoHandler = true;
};

// The class placed on the suite's forms.
class TswSplitter : public TdnSplitter
{
    Q_OBJECT
public:
    using TdnSplitter::TdnSplitter;
};
