/*
 * Holds the columns and settings of a tree grid's header, plus the small records that carry header
 * hits and header painting. TVTHeader owns TVirtualTreeColumns by value, which in turn owns the
 * columns through unique_ptr; FOwner and FHeader are plain pointers back up that chain, so a
 * column can reach its header and the tree. A column carries two numbers, its Index into FColumns
 * and its Position in display order, and the lookups by coordinate, position or neighbour answer
 * with a TColumnIndex. Options are bit masks, and the inline setters that affect painting end in
 * Invalidate.
 */
#pragma once
// Columns and header of the tree grid.
//
// Columns stay in creation order (their Index never changes, owners keep it in Tag-like tables);
// the user moves them by Position only.

#include "tree_nodes.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

#include <QMenu>

class QPainter;
class TVirtualStringTree;
class TVirtualTreeColumns;

// Bits to be or-ed into TVTColumnOptions. The enum is unscoped with quint32 beneath it, so a mask
// such as coVisible | coFixed (0x0080 | 0x0200 = 0x0280) converts without a cast.
enum TVTColumnOption : quint32 {
    coAllowClick = 0x0001,
    coDraggable = 0x0002,
    coEnabled = 0x0004,
    coParentBidiMode = 0x0008,
    coParentColor = 0x0010,
    coResizable = 0x0020,
    coShowDropMark = 0x0040,
    coVisible = 0x0080,
    coAutoSpring = 0x0100,
    coFixed = 0x0200,
    coSmartResize = 0x0400,
    coAllowFocus = 0x0800,
    coDisableAnimatedResize = 0x1000,
    coWrapCaption = 0x2000,
    coUseCaptionAlignment = 0x4000,
    coEditable = 0x8000,
};
using TVTColumnOptions = quint32;
// Adds up to 0x88FF. Fixed, springing, smart-resize, caption wrapping, caption alignment and the
// switch against animated resizing have to be asked for.
constexpr TVTColumnOptions DefaultColumnOptions = coAllowClick | coDraggable | coEnabled | coParentColor |
                                                  coParentBidiMode | coResizable | coShowDropMark |
                                                  coVisible | coAllowFocus | coEditable;

enum TVTHeaderOption : quint32 {
    hoAutoResize = 0x0001,
    hoColumnResize = 0x0002,
    hoDblClickResize = 0x0004,
    hoDrag = 0x0008,
    hoHotTrack = 0x0010,
    hoOwnerDraw = 0x0020,
    hoRestrictDrag = 0x0040,
    hoShowHint = 0x0080,
    hoShowImages = 0x0100,
    hoShowSortGlyphs = 0x0200,
    hoVisible = 0x0400,
    hoAutoSpring = 0x0800,
    hoFullRepaintOnResize = 0x1000,
    hoDisableAnimatedResize = 0x2000,
    hoHeightResize = 0x4000,
    hoHeightDblClickResize = 0x8000,
};
using TVTHeaderOptions = quint32;

enum TVTHeaderStyle : quint8 { hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle };

class TVirtualTreeColumn
{
public:
    QString Text;
    QString Hint;
    qint64 Tag = 0;
    int MinWidth = 10;
    int MaxWidth = 10000;
    int Margin = 4;
    int Spacing = 3;
    Qt::Alignment Alignment = Qt::AlignLeft;
    Qt::Alignment CaptionAlignment = Qt::AlignLeft;
    QColor Color; // invalid: the tree's
    int ImageIndex = -1;

    // Index and Position part as soon as the user drags: the third column created, moved to the
    // front, has Index 2 and Position 0. Anything stored per column has to go by Index.
    int Index() const { return FIndex; }
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TVTColumnOptions Options() const { return FOptions; }
    void SetOptions(TVTColumnOptions Value);
    // Visibility is a bit of FOptions, not a field of its own, so a mask stored without coVisible
    // hides the column.
    bool Visible() const { return FOptions & coVisible; }
    void SetVisible(bool Value);
    void SetText(const QString &Value);
    int Left() const; // in content coordinates, -1 when hidden

private:
    friend class TVirtualTreeColumns;
    // Null in a column that belongs to no list. The list is a friend because Index and owner have
    // no public setter.
    TVirtualTreeColumns *FOwner = nullptr;
    int FIndex = 0;
    int FPosition = 0;
    int FWidth = 100;
    TVTColumnOptions FOptions = DefaultColumnOptions;
};

class TVirtualTreeColumns
{
public:
    // The word class in the parameter also declares TVTHeader for the rest of the header, and the
    // members below depend on that, so it has to stay ahead of them.
    explicit TVirtualTreeColumns(class TVTHeader *Header) : FHeader(Header) {}
    int Count() const { return int(FColumns.size()); }
    // No range check: a caller with a column from outside tests IsValidColumn first, and NoColumn
    // must not get here.
    TVirtualTreeColumn &operator[](int Index) { return *FColumns[size_t(Index)]; }
    const TVirtualTreeColumn &operator[](int Index) const { return *FColumns[size_t(Index)]; }
    TVirtualTreeColumn &Items(int Index) { return (*this)[Index]; }
    bool IsValidColumn(TColumnIndex Column) const { return Column >= 0 && Column < Count(); }
    TVirtualTreeColumn &Add();
    void Delete(int Index);
    void Clear();

    TColumnIndex ColumnFromPosition(int Position) const;
    TColumnIndex GetFirstVisibleColumn() const;
    TColumnIndex GetLastVisibleColumn() const;
    TColumnIndex GetNextVisibleColumn(TColumnIndex Column) const;
    TColumnIndex GetPreviousVisibleColumn(TColumnIndex Column) const;
    std::vector<TColumnIndex> GetVisibleColumns() const; // in display order
    int TotalWidth() const;
    TColumnIndex ColumnAt(int X) const; // X in content coordinates; NoColumn outside
    void GetColumnBounds(TColumnIndex Column, int &Left, int &Right) const;

    TVTHeader *Header() const { return FHeader; }
    void Changed();

private:
    friend class TVirtualTreeColumn;
    void MovePosition(TVirtualTreeColumn *C, int NewPosition);
    TVTHeader *FHeader;
    // Columns live on the heap one by one, so a reference returned by Add stays good when the
    // vector grows; it ends when that column is deleted.
    std::vector<std::unique_ptr<TVirtualTreeColumn>> FColumns;
};

class TVTHeader
{
public:
    explicit TVTHeader(TVirtualStringTree *Tree);
    TVirtualTreeColumns &Columns() { return FColumns; }
    const TVirtualTreeColumns &Columns() const { return FColumns; }
    TVirtualStringTree *Treeview() const { return FTree; }

    int Height() const { return FHeight; }
    void SetHeight(int Value);
    QFont Font() const { return FFont; }
    void SetFont(const QFont &Value);
    TVTHeaderOptions Options() const { return FOptions; }
    void SetOptions(TVTHeaderOptions Value);
    TVTHeaderStyle Style() const { return FStyle; }
    // There is no comparison with the old value, so setting the same style again still asks for a
    // repaint.
    void SetStyle(TVTHeaderStyle Value) { FStyle = Value; Invalidate(); }
    const std::vector<QIcon> *Images() const { return FImages; }
    // The list is borrowed: it must outlive the header or be replaced with null first. Icons
    // changed inside it go unnoticed here, so the owner calls Invalidate after such a change.
    void SetImages(const std::vector<QIcon> *Value) { FImages = Value; Invalidate(); }
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *Value) { FPopupMenu = Value; }
    TColumnIndex SortColumn() const { return FSortColumn; }
    void SetSortColumn(TColumnIndex Value);
    TSortDirection SortDirection() const { return FSortDirection; }
    void SetSortDirection(TSortDirection Value);
    TColumnIndex AutoSizeIndex() const { return FAutoSizeIndex; }
    void SetAutoSizeIndex(TColumnIndex Value);
    TColumnIndex MainColumn() const;
    void SetMainColumn(TColumnIndex Value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &Value) { FFontColor = Value; Invalidate(); }
    void Invalidate();

private:
    friend class TVirtualTreeColumns;
    TVirtualStringTree *FTree;
    TVirtualTreeColumns FColumns;
    int FHeight = 20;
    QFont FFont;
    QColor FFontColor;
    // The mask is 0x070A; automatic resizing and hot tracking are off until set.
    TVTHeaderOptions FOptions = hoColumnResize | hoDrag | hoShowSortGlyphs | hoVisible | hoShowImages;
    TVTHeaderStyle FStyle = hsXPStyle;
    const std::vector<QIcon> *FImages = nullptr;
    // Turns null by itself when the menu is destroyed, so the menu's owner may delete it without
    // telling the header.
    QPointer<QMenu> FPopupMenu;
    TColumnIndex FSortColumn = NoColumn;
    TSortDirection FSortDirection = sdAscending;
    TColumnIndex FAutoSizeIndex = NoColumn;
    // Starts at the first column, unlike the sort and auto-size columns, which start as NoColumn.
    TColumnIndex FMainColumn = 0;
};

enum TVTHeaderHitPosition : quint8 { hhiNoWhere, hhiOnColumn, hhiOnIcon, hhiOnCheckbox };
// A default record means a hit on nothing: NoColumn together with hhiNoWhere.
struct TVTHeaderHitInfo
{
    TColumnIndex Column = NoColumn;
    Qt::MouseButton Button = Qt::LeftButton;
    Qt::KeyboardModifiers Shift;
    int X = 0, Y = 0;
    TVTHeaderHitPosition HitPosition = hhiNoWhere;
};

// One bit per part of a header cell, so parts combine in a quint8: hpeText | hpeSortGlyph is 0x18.
enum THeaderPaintElement : quint8 {
    hpeBackground = 0x01,
    hpeDropMark = 0x02,
    hpeHeaderGlyph = 0x04,
    hpeSortGlyph = 0x08,
    hpeText = 0x10,
};
using THeaderPaintElements = quint8;

struct THeaderPaintInfo
{
    // Borrowed for the time of the paint call; the record does not own the painter.
    QPainter *TargetCanvas = nullptr;
    TColumnIndex Column = NoColumn; // NoColumn: the part right of the last column
    QRect PaintRectangle;
    QRect TextRectangle;
    bool IsHoverIndex = false;
    bool IsDownIndex = false;
    bool ShowSortGlyph = false;
    TSortDirection SortDirection = sdAscending;
};
