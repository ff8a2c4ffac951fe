/*
 * Shows lists with check boxes in a virtual tree, once as a resizable popup of strings and once as
 * a dialog over records. For the popup, Show computes the geometry and the pinned sides, and those
 * anchors then decide which border strips are visible and which edges resize. Ticks live in the
 * tree nodes; the popup notes them when shown so that cancelling can restore them. Closing it
 * leads through hideEvent, which runs the callback unless the list was cancelled. The dialog fills
 * its tree once, on first showing, and rewrites the caller's selection only after OK.
 */
#include "ui/pickers.h"

#include "base/global_config.h"
#include "base/obj_list.h"
#include "base/wait_cursor.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/tree_grid_helpers.h"

#include <QCollator>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

// ---- placement and hit zones

TCustomListPlacement PlaceCustomList(const QRect &WorkArea, QPoint ControlBottom, int ControlHeight, QSize FormSize)
{
    TCustomListPlacement P;
    // The list may take at most half the work area each way. With a 1920x1040 area at the origin,
    // a 200x300 list and a 20-pixel-high control whose bottom-left is (1800, 1000), the result is
    // (1720, 680) with akRight and akBottom: 1800 + 200 passes 1920, and 1000 + 300 passes 1040,
    // while 1000 - 20 - 300 = 680 fits above.
    P.MaximumSize = QSize(WorkArea.width() / 2, WorkArea.height() / 2);
    const int W = std::min(FormSize.width(), P.MaximumSize.width());
    int H = std::min(FormSize.height(), P.MaximumSize.height());
    int Left = ControlBottom.x();
    int Top = ControlBottom.y();
    const int WALeft = WorkArea.x(), WATop = WorkArea.y();
    const int WARight = WorkArea.x() + WorkArea.width(), WABottom = WorkArea.y() + WorkArea.height();
    // A side gets an anchor only when the list is pushed against it. If the list fits where it is,
    // neither akLeft nor akRight is set and both sides stay free for resizing.
    if (Left < WALeft) {
        Left = WALeft;
        P.Anchors |= akLeft;
    } else if (Left + W > WARight) {
        Left = WARight - W;
        P.Anchors |= akRight;
    }
    const int T = Top, C = ControlHeight;
    if (T + H <= WABottom) {
        P.Anchors |= akTop;
    } else if (T - C - H > 0) {
        Top = T - C - H;
        P.Anchors |= akBottom;
    } else {
        // Reached when the full height fits neither below nor above, so the roomier side wins and
        // the height is cut to it. In an area 1000 high from 0, with a list 500 high, a control 30
        // high and its bottom at 520, there are 480 pixels below and 490 above, so the height
        // becomes 490. MaximumSize follows, because Show applies it to the window before the
        // geometry.
        const int Below = WABottom - T, Above = (T - C) - WATop;
        if (Above > Below) {
            H = Above;
            P.MaximumSize.setHeight(Above);
            Top = 0;
            P.Anchors |= akTop;
        } else {
            H = Below;
            P.MaximumSize.setHeight(Below);
            P.Anchors |= akBottom;
        }
    }
    P.Geometry = QRect(Left, Top, W, H);
    return P;
}

TNCHitTest CustomListHitTest(QPoint ClientPoint, QSize FormSize, TAnchors Anchors)
{
    // Corners are tested before plain sides, and left before right, so a very narrow list answers
    // with its left edge. For a 200x300 list with only akTop set, the point (190, 295) gives
    // htBottomRight, but (190, 5) gives htRight, since the pinned top cannot take part in a
    // corner.
    const int X = ClientPoint.x(), Y = ClientPoint.y();
    const bool L = X < 15 && !Anchors.testFlag(akLeft);
    const bool R = X > FormSize.width() - 15 && !Anchors.testFlag(akRight);
    const bool T = Y < 15 && !Anchors.testFlag(akTop);
    const bool B = Y > FormSize.height() - 15 && !Anchors.testFlag(akBottom);
    if (L)
        return T ? htTopLeft : B ? htBottomLeft : htLeft;
    if (R)
        return T ? htTopRight : B ? htBottomRight : htRight;
    if (T)
        return htTop;
    if (B)
        return htBottom;
    return htClient;
}

namespace {

Qt::Edges EdgesOf(TNCHitTest H)
{
    switch (H) {
    case htLeft: return Qt::LeftEdge;
    case htRight: return Qt::RightEdge;
    case htTop: return Qt::TopEdge;
    case htBottom: return Qt::BottomEdge;
    case htTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case htTopRight: return Qt::TopEdge | Qt::RightEdge;
    case htBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case htBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    // No edges for the client area; mousePressEvent relies on this empty value to treat the press
    // as an ordinary one.
    default: return {};
    }
}

Qt::CursorShape CursorOf(TNCHitTest H)
{
    switch (H) {
    case htLeft:
    case htRight: return Qt::SizeHorCursor;
    case htTop:
    case htBottom: return Qt::SizeVerCursor;
    case htTopLeft:
    case htBottomRight: return Qt::SizeFDiagCursor;
    case htTopRight:
    case htBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

QFrame *Spacer(QWidget *Parent, const char *Name, bool Horizontal)
{
    auto *F = new QFrame(Parent);
    F->setObjectName(QString::fromLatin1(Name));
    F->setFrameShape(QFrame::NoFrame);
    // Only the thickness is fixed; the layout stretches the strip along its side.
    if (Horizontal)
        F->setFixedHeight(3);
    else
        F->setFixedWidth(3);
    return F;
}

} // namespace

// ---- TfrmCustomList

TfrmCustomList::TfrmCustomList(QWidget *AOwner) : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmCustomList"));
    // Without tracking, move events arrive only while a button is down, and the resize cursor
    // would not appear on hovering.
    setMouseTracking(true);
    auto *Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    Outer->setSpacing(0);
    bvlTop = Spacer(this, "bvlTop", true);
    bvlBottom = Spacer(this, "bvlBottom", true);
    bvlLeft = Spacer(this, "bvlLeft", false);
    bvlRight = Spacer(this, "bvlRight", false);
    auto *Mid = new QHBoxLayout;
    Mid->setSpacing(0);
    vstData = new TVirtualStringTree(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->Header().SetOptions(vstData->Header().Options() & ~TVTHeaderOptions(hoVisible));
    vstData->SetMiscOptions(vstData->MiscOptions() | toCheckSupport);
    vstData->SetSelectionOptions(toFullRowSelect | toMultiSelect);
    vstData->SetPaintOptions(vstData->PaintOptions() & ~TVTOptions(toShowRoot | toShowTreeLines | toShowButtons));
    // Each node stores the index of its string, not the text, so sorting can move nodes without
    // losing the link to FStrings.
    vstData->SetNodeDataSize(int(sizeof(qint32)));
    Mid->addWidget(bvlLeft);
    Mid->addWidget(vstData, 1);
    Mid->addWidget(bvlRight);
    Outer->addWidget(bvlTop);
    Outer->addLayout(Mid, 1);
    Outer->addWidget(bvlBottom);
    setStyleSheet(QStringLiteral("TfrmCustomList { border: 1px outset palette(mid); }"));
    resize(200, 300);
    vstData->OnGetText = [this](PVirtualNode N, TColumnIndex, TVSTTextType, QString &S) {
        const qint32 I = *vstData->GetNodeData<qint32>(N);
        if (I >= 0 && I < FStrings.size())
            S = FStrings[I];
    };
    vstData->OnCompareNodes = [this](PVirtualNode A, PVirtualNode B, TColumnIndex, int &R) {
        // The braces matter: with parentheses this line would declare a function instead of a
        // collator. Comparison follows the default locale and ignores case, on the same text the
        // tree displays.
        QCollator C{QLocale()};
        C.setCaseSensitivity(Qt::CaseInsensitive);
        R = C.compare(vstData->Text(A, NoColumn), vstData->Text(B, NoColumn));
    };
    vstData->OnKeyDown = [this](int &Key, Qt::KeyboardModifiers S) { vstDataKeyDown(Key, S); };
}

TfrmCustomList::~TfrmCustomList() = default;

// Maps a string's index to its node, whatever the display order; null when the index is out of
// range. The sign is tested before the cast to size_t, where a negative index would turn into a
// huge one.
PVirtualNode TfrmCustomList::NodeOf(int Index) const
{
    return Index >= 0 && size_t(Index) < FNodes.size() ? FNodes[size_t(Index)] : nullptr;
}

void TfrmCustomList::SetStrings(const QStringList &Value)
{
    vstData->BeginUpdate();
    vstData->Clear();
    FStrings = Value;
    // The old node pointers died with Clear, so the index is rebuilt together with the tree.
    // FNodes[i] must stay the node of FStrings[i], as Checked, SetChecked and CancelList address
    // nodes by string index. Equal strings get separate nodes and separate ticks.
    FNodes.clear();
    for (int i = 0; i < FStrings.size(); ++i) {
        PVirtualNode N = vstData->AddChild(nullptr);
        *vstData->GetNodeData<qint32>(N) = i;
        vstData->SetCheckType(N, ctCheckBox);
        FNodes.push_back(N);
    }
    // Sorting once after the loop reorders the tree only; FNodes keeps the order of the strings.
    if (FSorted)
        vstData->Sort(nullptr, NoColumn, sdAscending, false);
    vstData->EndUpdate();
}

void TfrmCustomList::SetSorted(bool Value)
{
    // Switching sorting off leaves the rows as they are; the order of the strings returns with the
    // next SetStrings.
    FSorted = Value;
    vstData->SetAutoOptions(Value ? vstData->AutoOptions() | toAutoSort
                                  : vstData->AutoOptions() & ~TVTOptions(toAutoSort));
    if (Value)
        vstData->Sort(nullptr, NoColumn, sdAscending, false);
}

bool TfrmCustomList::Checked(int Index) const
{
    // An index out of range reads as not ticked, and SetChecked ignores it.
    PVirtualNode N = NodeOf(Index);
    return N && vstData->CheckState(N) == csCheckedNormal;
}

void TfrmCustomList::SetChecked(int Index, bool Value)
{
    if (PVirtualNode N = NodeOf(Index))
        vstData->SetCheckState(N, Value ? csCheckedNormal : csUncheckedNormal);
}

int TfrmCustomList::CheckedCount() const
{
    int C = 0;
    for (PVirtualNode N : FNodes)
        C += IsChecked(vstData->CheckState(N)) ? 1 : 0;
    return C;
}

void TfrmCustomList::SetAnchors(TAnchors Value)
{
    // FAnchors starts out empty, so comparing values alone would skip a first call with an empty
    // set; FAnchorsSet lets that call through to set up the strips.
    if (FAnchorsSet && Value == FAnchors)
        return;
    FAnchorsSet = true;
    FAnchors = Value;
    // A strip is shown only on a side that is free to resize.
    bvlLeft->setVisible(!Value.testFlag(akLeft));
    bvlBottom->setVisible(!Value.testFlag(akBottom));
    bvlRight->setVisible(!Value.testFlag(akRight));
    bvlTop->setVisible(!Value.testFlag(akTop));
}

void TfrmCustomList::Show(QWidget *AlignControl)
{
    SetAnchors({});
    QScreen *S = AlignControl && AlignControl->screen() ? AlignControl->screen() : QGuiApplication::primaryScreen();
    // The fallbacks cover a missing screen; without a control the list is placed from the point
    // (0, 0) with a control height of 0.
    const QRect WA = S ? S->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint Bottom = AlignControl ? AlignControl->mapToGlobal(QPoint(0, AlignControl->height())) : QPoint();
    // The current size goes in, so a size the user dragged carries over to the next opening,
    // within the new limits.
    const TCustomListPlacement P = PlaceCustomList(WA, Bottom, AlignControl ? AlignControl->height() : 0, size());
    // The maximum must come first: the limit left from the previous opening could otherwise clip
    // the new geometry.
    setMaximumSize(P.MaximumSize);
    setGeometry(P.Geometry);
    SetAnchors(P.Anchors);
    FModalResult = 0;
    show();
}

void TfrmCustomList::showEvent(QShowEvent *E)
{
    // Remembers the ticked rows by string index for CancelList. The walk follows the display
    // order, so the row scrolled into view is the topmost ticked one.
    FOldCheckedList.clear();
    bool First = true;
    for (PVirtualNode N = vstData->GetFirstNoInit(); N; N = vstData->GetNextSibling(N))
        if (IsChecked(vstData->CheckState(N))) {
            if (First)
                vstData->ScrollIntoView(N, false);
            First = false;
            FOldCheckedList.push_back(*vstData->GetNodeData<qint32>(N));
        }
    FClosing = false;
    // Return, Escape and Space are handled by the tree's key handler, so the tree needs the focus.
    vstData->setFocus();
    QWidget::showEvent(E);
}

void TfrmCustomList::AcceptList()
{
    // Both fields are set before hide(), because hide() runs hideEvent at once and that reads
    // them. FClosing also keeps event() from accepting a second time if the window is deactivated
    // meanwhile.
    FModalResult = 1;
    FClosing = true;
    hide();
}

void TfrmCustomList::CancelList()
{
    // Clears all ticks, then sets the remembered ones. If 0 and 2 were ticked on opening and the
    // user changed that to 1 and 2, the list returns to 0 and 2. Result 2 makes hideEvent skip the
    // callback.
    for (PVirtualNode N : FNodes)
        vstData->SetCheckState(N, csUncheckedNormal);
    for (int I : FOldCheckedList)
        SetChecked(I, true);
    FModalResult = 2;
    FClosing = true;
    hide();
}

void TfrmCustomList::hideEvent(QHideEvent *E)
{
    // A popup hidden by a click elsewhere counts as accepted.
    if (!FClosing)
        FModalResult = 1;
    // Reset here so that the next hide is judged afresh; the callback already sees the final
    // ModalResult.
    FClosing = false;
    if (FModalResult == 1)
        DoCallBack();
    QWidget::hideEvent(E);
}

void TfrmCustomList::DoCallBack()
{
    if (CallBack)
        CallBack(this);
}

bool TfrmCustomList::event(QEvent *E)
{
    // Losing activation accepts the ticks, as a click elsewhere does. The other two tests ignore a
    // deactivation that comes during or after the list's own closing.
    if (E->type() == QEvent::WindowDeactivate && isVisible() && !FClosing)
        AcceptList();
    return QWidget::event(E);
}

void TfrmCustomList::mousePressEvent(QMouseEvent *E)
{
    const Qt::Edges Edges = EdgesOf(CustomListHitTest(E->position().toPoint(), size(), FAnchors));
    // The window system does the resizing. If there is no native window yet, or the platform
    // refuses, the press is handled as usual.
    if (Edges && windowHandle() && windowHandle()->startSystemResize(Edges))
        return;
    QWidget::mousePressEvent(E);
}

void TfrmCustomList::mouseMoveEvent(QMouseEvent *E)
{
    setCursor(CursorOf(CustomListHitTest(E->position().toPoint(), size(), FAnchors)));
    QWidget::mouseMoveEvent(E);
}

void TfrmCustomList::vstDataKeyDown(int &Key, Qt::KeyboardModifiers)
{
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Key = 0; AcceptList(); break;
    case Qt::Key_Escape: Key = 0; CancelList(); break;
    case Qt::Key_Space: {
        // Cleared even when nothing is selected, so Space has no further effect in either case.
        Key = 0;
        std::vector<PVirtualNode> Sel = vstData->GetSortedSelection();
        if (Sel.empty())
            break;
        // The first selected row in display order decides for all, so a mixed selection becomes
        // uniform: with the first ticked and two others not, all three end up unticked.
        const TCheckState S = IsChecked(vstData->CheckState(Sel.front())) ? csUncheckedNormal : csCheckedNormal;
        for (PVirtualNode N : Sel)
            vstData->SetCheckState(N, S);
        break;
    }
    default: break;
    }
}

void TfrmCustomList::LoadState(const QString &SectionName, const QString &Prefix)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    // The defaults equal the constructor's size. Only the size is stored, not the strings or
    // ticks; without a configuration the current size stays.
    resize(Cfg->ReadInteger(SectionName, Prefix + QStringLiteral(".Width"), 200),
           Cfg->ReadInteger(SectionName, Prefix + QStringLiteral(".Height"), 300));
}

void TfrmCustomList::SaveState(const QString &SectionName, const QString &Prefix)
{
    if (TGlobalConfig *Cfg = GlobalConfig()) {
        Cfg->WriteInteger(SectionName, Prefix + QStringLiteral(".Width"), width());
        Cfg->WriteInteger(SectionName, Prefix + QStringLiteral(".Height"), height());
    }
}

// ---- TfrmSelectMulti

namespace {

QLabel *Link(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setCursor(Qt::PointingHandCursor);
    L->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QFont F = L->font();
    F.setUnderline(true);
    L->setFont(F);
    QPalette P = L->palette();
    P.setColor(QPalette::WindowText, Qt::blue);
    L->setPalette(P);
    return L;
}

// Turns a mouse release on a label into a call, since a plain QLabel has no click signal. The
// release is consumed; other events, and objects that are not labels, pass through.
class TClickFilter : public QObject
{
public:
    TClickFilter(QObject *Parent, std::function<void(QLabel *)> F) : QObject(Parent), FOn(std::move(F)) {}
    bool eventFilter(QObject *O, QEvent *E) override
    {
        if (E->type() == QEvent::MouseButtonRelease)
            if (auto *L = qobject_cast<QLabel *>(O)) {
                FOn(L);
                return true;
            }
        return false;
    }

private:
    std::function<void(QLabel *)> FOn;
};

} // namespace

TfrmSelectMulti::TfrmSelectMulti(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frSelectMulti"));
    setWindowTitle(QStringLiteral("Выбор объектов"));
    setMinimumSize(298, 240);
    resize(420, 380);
    // The list takes the place of the stretch above the button strip.
    auto *Outer = static_cast<QVBoxLayout *>(FClient->layout());
    delete Outer->takeAt(0);
    auto *Client = new QWidget(FClient);
    Outer->insertWidget(0, Client, 1);
    auto *V = new QVBoxLayout(Client);
    // The text doubles as a marker: if the caller has not replaced it by the first showing,
    // swDataFormShow hides the label.
    lbCaption = new QLabel(QStringLiteral("lbCaption"), Client);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    vstData = new TVirtualStringTree(Client);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->Header().SetOptions(vstData->Header().Options() & ~TVTHeaderOptions(hoVisible));
    vstData->SetMiscOptions(vstData->MiscOptions() | toCheckSupport);
    vstData->SetPaintOptions(vstData->PaintOptions() & ~TVTOptions(toShowRoot | toShowTreeLines | toShowButtons));
    SetTreeDefaultFont(vstData);
    // A node holds just the record handle; the records stay with the caller's set and must outlive
    // the dialog's use of them.
    vstData->SetNodeDataSize(int(sizeof(TbuRecord)));
    auto *Links = new QHBoxLayout;
    Links->addStretch(1);
    lbSelectAll = Link(Client, "lbSelectAll", QStringLiteral("Выделить всё"));
    lbInvert = Link(Client, "lbInvert", QStringLiteral("Инвертировать выделение"));
    lbClear = Link(Client, "lbClear", QStringLiteral("Очистить"));
    auto *Click = new TClickFilter(this, [this](QLabel *L) { lbXXXClick(L); });
    for (QLabel *L : {lbSelectAll, lbInvert, lbClear}) {
        L->installEventFilter(Click);
        Links->addWidget(L);
    }
    V->addWidget(lbCaption);
    V->addWidget(vstData, 1);
    V->addLayout(Links);
    vstData->OnGetText = [this](PVirtualNode N, TColumnIndex C, TVSTTextType T, QString &S) {
        vstDataGetText(N, C, T, S);
    };
    vstData->OnCompareNodes = [this](PVirtualNode A, PVirtualNode B, TColumnIndex C, int &R) {
        vstDataCompareNodes(A, B, C, R);
    };
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
}

TfrmSelectMulti::~TfrmSelectMulti()
{
    // Done here while the members used by the tree's handlers still exist; the tree itself is a
    // child widget and is deleted later by its Qt parent.
    ClearTreeView(vstData);
}

void TfrmSelectMulti::LoadFormState()
{
    // The container's name becomes part of the state name, so dialogs over different containers
    // keep separate states. It has to be set before the inherited loader runs.
    if (_Records && _Records->Container())
        SetRegName(QStringLiteral("frSelectMulti\\") + _Records->Container()->RefName());
    TswDataFormDialog::LoadFormState();
}

TbuRecord TfrmSelectMulti::NodeRecord(PVirtualNode Node) const
{
    return Node ? *vstData->GetNodeData<TbuRecord>(Node) : nullptr;
}

void TfrmSelectMulti::showEvent(QShowEvent *E)
{
    // Filled on the first showing only, so ticks survive hiding and showing again, but a record
    // set assigned later is not picked up.
    if (!FFilled)
        swDataFormShow();
    TswDataFormDialog::showEvent(E);
}

void TfrmSelectMulti::swDataFormShow()
{
    FFilled = true;
    TWaitCursorGuard Wait;
    if (lbCaption->text() == QStringLiteral("lbCaption"))
        lbCaption->hide();
    QFont F = lbCaption->font();
    F.setBold(true);
    lbCaption->setFont(F);
    vstData->BeginUpdate();
    vstData->Clear();
    if (_Records)
        for (TbuRecord R : *_Records) {
            PVirtualNode N = vstData->AddChild(nullptr);
            *vstData->GetNodeData<TbuRecord>(N) = R;
            // The node is filled by hand, so it is flagged as initialised instead of being left to
            // the tree's initialisation on demand.
            N->States |= vsInitialized;
            vstData->SetCheckType(N, ctCheckBox);
            // Records already in the caller's selection start out ticked.
            if (_SelRecords && _SelRecords->IndexOf(R) >= 0)
                N->CheckState = csCheckedNormal;
        }
    vstData->Sort(nullptr, 0, sdAscending, false);
    vstData->EndUpdate();
}

void TfrmSelectMulti::vstDataGetText(PVirtualNode Node, TColumnIndex, TVSTTextType, QString &CellText)
{
    // Without a record or a display field the cell text is left untouched.
    if (TbuRecord R = NodeRecord(Node); R && _DisplayField)
        CellText = _DisplayField->GetDisplayText(R, QString());
}

void TfrmSelectMulti::vstDataCompareNodes(PVirtualNode Node1, PVirtualNode Node2, TColumnIndex, int &Result)
{
    // Without a display field all rows count as equal. Otherwise the field compares the records
    // themselves, not their displayed texts.
    Result = 0;
    TbuRecord A = NodeRecord(Node1), B = NodeRecord(Node2);
    if (_DisplayField && A && B)
        Result = _DisplayField->Compare(A, B);
}

void TfrmSelectMulti::lbXXXClick(QLabel *Sender)
{
    vstData->BeginUpdate();
    for (PVirtualNode N = vstData->GetFirstNoInit(); N; N = vstData->GetNextSibling(N)) {
        if (Sender == lbSelectAll)
            vstData->SetCheckState(N, csCheckedNormal);
        else if (Sender == lbClear)
            vstData->SetCheckState(N, csUncheckedNormal);
        else if (Sender == lbInvert)
            vstData->SetCheckState(N, vstData->CheckState(N) != csUncheckedNormal ? csUncheckedNormal
                                                                                   : csCheckedNormal);
    }
    vstData->EndUpdate();
}

void TfrmSelectMulti::DoClose(TCloseAction &Action)
{
    // The selection is collected before the inherited close handling gets its turn.
    swDataFormClose();
    TswDataFormDialog::DoClose(Action);
}

void TfrmSelectMulti::swDataFormClose()
{
    // After Cancel, or any result but OK, the caller's list stays exactly as it was.
    if (ModalResult() != mrOk || !_SelRecords)
        return;
    // The list is rebuilt, not merged: it ends up in the display order, and an entry that was
    // selected before but is not among the listed records drops out.
    _SelRecords->Clear();
    for (PVirtualNode N = vstData->GetFirstNoInit(); N; N = vstData->GetNextSibling(N))
        if (IsChecked(vstData->CheckState(N)))
            _SelRecords->Add(NodeRecord(N));
}
