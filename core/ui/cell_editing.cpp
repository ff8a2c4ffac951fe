/*
 * Adds in-place cell editing, check boxes and adding or deleting rows to the grid wrapper. The
 * wrapper replaces the tree's editing handlers and decides which cells open; each edit gets a
 * TswVSTEditLink, which builds the field editor, places it over the cell and watches its keys and
 * focus. Ending an edit leads through the link's EndEdit to ApplyEdit, which posts the record
 * through the container. Moves and closings started by an event are queued with Post, so that the
 * editor is not destroyed inside its own event handler.
 */
#include "ui/cell_editing.h"

#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/font_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Shows an error the way every event handler's escaping error is shown.
void ShowError(std::exception_ptr E)
{
    // Rethrowing inside GuardedCall sends a stored exception down the same path as one that
    // escapes a handler.
    GuardedCall([&] { std::rethrow_exception(E); });
}

} // namespace

// The tree's mouse presses, seen before the tree handles them (its hooked window procedure).
class TGridVSTEditWrapper::TTreeHook : public QObject
{
public:
    explicit TTreeHook(TGridVSTEditWrapper *W) : FW(W) {}
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::MouseButtonPress)
            FW->TreeMousePress(static_cast<QMouseEvent *>(E));
        // The press is only observed; the tree still handles it itself.
        return false;
    }

private:
    TGridVSTEditWrapper *FW;
};

// ---- TGridVSTEditWrapper

TGridVSTEditWrapper::TGridVSTEditWrapper(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID)
    : TswVSTWrapper(AForm, ATree, DOMGridID), FPostTarget(std::make_unique<QObject>())
{
    // These options go with each UserPost and UserDelete of this class.
    FSqlQueryOptions = sqoCommit;
    HookEditEvents();
}

TGridVSTEditWrapper::~TGridVSTEditWrapper()
{
    UnhookEditEvents();
}

void TGridVSTEditWrapper::HookEditEvents()
{
    if (!FTree)
        return;
    // The previous handler and a copy of the new one are both kept, since RestoreIfMine needs the
    // pair when unhooking. While hooked, the new handlers replace the old ones and do not call
    // them.
    FOldEdit.Editing = FTree->OnEditing;
    FOldEdit.MyEditing = [this](PVirtualNode N, TColumnIndex C, bool &A) { Tree_OnEditing(N, C, A); };
    FTree->OnEditing = FOldEdit.MyEditing;
    FOldEdit.CreateEditor = FTree->OnCreateEditor;
    FOldEdit.MyCreateEditor = [this](PVirtualNode N, TColumnIndex C, std::unique_ptr<IVTEditLink> &L) {
        Tree_OnCreateEditor(N, C, L);
    };
    FTree->OnCreateEditor = FOldEdit.MyCreateEditor;
    FOldEdit.Checked = FTree->OnChecked;
    FOldEdit.MyChecked = [this](PVirtualNode N) { Tree_OnChecked(N); };
    FTree->OnChecked = FOldEdit.MyChecked;
    // Clicks start an edit only through AutoEdit (the queued move to the clicked cell).
    FHadEditOnClick = FTree->MiscOptions() & toEditOnClick;
    FTree->SetMiscOptions((FTree->MiscOptions() | toEditable) & ~TVTOptions(toEditOnClick));
    FTree->SetPaintOptions(FTree->PaintOptions() & ~TVTOptions(toHideFocusRect));
    FReadOnly = false;
    FTreeHook = std::make_unique<TTreeHook>(this);
    // Qt delivers the mouse events of a scroll area to its viewport, so the filter goes there and
    // not on the tree.
    FTree->viewport()->installEventFilter(FTreeHook.get());
}

void TGridVSTEditWrapper::UnhookEditEvents()
{
    if (!FTree)
        return;
    // The edit goes first: its link calls back into this wrapper, even from its destructor, so it
    // must not outlive the hooks.
    FTree->CancelEditNode();
    FTree->viewport()->removeEventFilter(FTreeHook.get());
    FTree->SetMiscOptions((FTree->MiscOptions() & ~TVTOptions(toEditable)) | (FHadEditOnClick ? TVTOptions(toEditOnClick) : 0u));
    FTree->OnEditing.RestoreIfMine(FOldEdit.MyEditing, FOldEdit.Editing);
    FTree->OnCreateEditor.RestoreIfMine(FOldEdit.MyCreateEditor, FOldEdit.CreateEditor);
    FTree->OnChecked.RestoreIfMine(FOldEdit.MyChecked, FOldEdit.Checked);
}

// Runs Proc from the event loop, after the current handler has returned. GuardedCall shows what
// Proc raises, because an exception must not escape into the event loop.
void TGridVSTEditWrapper::Post(std::function<void()> Proc)
{
    // The context object goes with the wrapper, and with it what is still queued.
    QMetaObject::invokeMethod(
        FPostTarget.get(), [Proc = std::move(Proc)] { GuardedCall(Proc); }, Qt::QueuedConnection);
}

// Names a record in a form that survives the wait in the queue, during which a post may replace
// the record object. A primary key of two fields holding 7 and "A" becomes the list [7, "A"];
// without a key fields list the address itself is the key.
QVariant TGridVSTEditWrapper::RecordKey(TbuRecord ARecord)
{
    if (!ARecord || !FRecords || !FRecords->Container())
        return QVariant();
    const TInternalFieldList &PK = FRecords->Container()->PKFields();
    if (PK.Count() == 0) {
        // No key: the record's address, checked against the shown records on arrival.
        return QVariant::fromValue(quintptr(ARecord));
    }
    QVariantList Key;
    for (TbuField *F : PK)
        Key << F->GetAsVariant(ARecord);
    return Key;
}

TbuRecord TGridVSTEditWrapper::RecordByKey(const QVariant &AKey)
{
    if (!AKey.isValid() || !FRecords || !FRecords->Container())
        return nullptr;
    // The variant's type tells the two forms of RecordKey apart: a list is a primary key, anything
    // else an address.
    if (AKey.metaType().id() != QMetaType::QVariantList) {
        auto *R = reinterpret_cast<TbuRecord>(AKey.value<quintptr>());
        // The address may be stale by now, so it is returned only if a shown node still carries
        // that record.
        return NodeOfRecord(R) ? R : nullptr;
    }
    const QVariantList Key = AKey.toList();
    const TInternalFieldList &PK = FRecords->Container()->PKFields();
    if (Key.size() != PK.Count())
        return nullptr;
    TbuRecord Found = nullptr;
    if (!FRecords->Locate(PK, TbuValues(Key.data(), size_t(Key.size())), Found))
        return nullptr;
    return Found;
}

void TGridVSTEditWrapper::SetReadOnly(bool V)
{
    FReadOnly = V;
    // An edit already open is dropped without saving when the grid becomes read-only.
    if (V && FTree)
        FTree->CancelEditNode();
}

// An empty string removes the restriction, so FList is null and each field may be edited; "*"
// lists all the current fields. Otherwise names are split at semicolons and trimmed: "A; B;;"
// gives A and B.
void TGridVSTEditWrapper::SetEditingFields(const QString &FieldNames)
{
    if (FieldNames.trimmed().isEmpty() || !FRecords) {
        FList.reset();
        return;
    }
    // The new list is built aside and swapped in at the end, so an exception halfway leaves the
    // earlier FList in force.
    auto L = std::make_unique<QList<TbuField *>>();
    if (FieldNames.trimmed() == QStringLiteral("*")) {
        for (int i = 0; i < FRecords->Fields()->Count(); ++i)
            L->append(FRecords->Fields()->At(i));
    } else {
        for (const QString &N : FieldNames.split(u';', Qt::SkipEmptyParts)) {
            if (N.trimmed().isEmpty())
                continue;
            // An unknown name is a mistake of the screen: refused, never "everything editable".
            L->append(FRecords->Fields()->FieldByName(N.trimmed()));
        }
    }
    FList = std::move(L);
}

void TGridVSTEditWrapper::SetEditingFields(const TbuFieldArray &AFields)
{
    // Unlike an empty string, an empty array gives an empty list, not a null one, and FList then
    // admits no field.
    FList = std::make_unique<QList<TbuField *>>(AFields);
}

void TGridVSTEditWrapper::SetCheckBoxField(const QString &FieldName)
{
    // A null FCheckBoxField means the grid has no check boxes; the refresh then takes them off the
    // nodes.
    FCheckBoxField = FRecords && !FieldName.isEmpty() ? FRecords->Fields()->FindField(FieldName) : nullptr;
    RefreshChecks(nullptr);
}

// A null field value, or a missing record, shows as unchecked.
void TGridVSTEditWrapper::SetNodeCheck(PVirtualNode Node, TbuRecord Rec)
{
    // Set in the node itself: the tree's check handler must not see it as the user's change.
    Node->CheckState = FCheckBoxField && Rec && !FCheckBoxField->IsNull(Rec) && FCheckBoxField->GetAsBool(Rec)
                           ? csCheckedNormal
                           : csUncheckedNormal;
    FTree->InvalidateNode(Node);
}

void TGridVSTEditWrapper::RefreshChecks(PVirtualNode Node)
{
    if (!FTree)
        return;
    FTree->BeginUpdate();
    if (FCheckBoxField)
        FTree->SetMiscOptions(FTree->MiscOptions() | toCheckSupport);
    // Only record nodes get a box; other nodes, such as groups, are left alone.
    auto One = [&](PVirtualNode N) {
        if (GetNodeType(N) != ntRecord)
            return;
        if (FCheckBoxField) {
            FTree->SetCheckType(N, ctCheckBox);
            SetNodeCheck(N, GetNodeRecord(N));
        } else {
            FTree->SetCheckType(N, ctNone);
        }
    };
    // A given node is refreshed alone; null means the whole tree.
    if (Node)
        One(Node);
    else
        for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
            One(N);
    FTree->EndUpdate();
}

PVirtualNode TGridVSTEditWrapper::FindNextRecordNode(PVirtualNode Node, bool Prev)
{
    // Without a start node the search begins at the edge it moves away from: the first visible
    // node going forward, the last going back. Nodes that are not records are skipped, and null
    // means there is none further on.
    PVirtualNode N = Node ? (Prev ? FTree->GetPreviousVisible(Node) : FTree->GetNextVisible(Node))
                          : (Prev ? FTree->GetLastVisible() : FTree->GetFirstVisible());
    while (N && GetNodeType(N) != ntRecord)
        N = Prev ? FTree->GetPreviousVisible(N) : FTree->GetNextVisible(N);
    return N;
}

TbuRecord TGridVSTEditWrapper::FindNextRecord(TbuRecord ARecord, bool Prev)
{
    // A record that has no node is treated like a null one: the search starts at the edge.
    return GetNodeRecord(FindNextRecordNode(ARecord ? NodeOfRecord(ARecord) : nullptr, Prev));
}

bool TGridVSTEditWrapper::CanHideColumn(TColumnIndex AIndex)
{
    // Columns of the fields named as editable must stay visible; without a list any column may be
    // hidden.
    if (!FList)
        return true;
    return !FList->contains(GetDataField(AIndex));
}

void TGridVSTEditWrapper::MakeNodes()
{
    // The open editor holds a node pointer, which rebuilding the nodes would leave dangling, so
    // the edit is cancelled first.
    if (FTree)
        FTree->CancelEditNode();
    TswVSTWrapper::MakeNodes();
    // Rebuilt nodes have no check type or state yet.
    RefreshChecks(nullptr);
}

void TGridVSTEditWrapper::CreateColumns()
{
    // The open editor also remembers its column index, which may mean another column after the
    // rebuild.
    if (FTree)
        FTree->CancelEditNode();
    TswVSTWrapper::CreateColumns();
    // Whether a cell may be edited is the wrapper's question (Tree_OnEditing), not the column's.
    if (FTree) {
        TVirtualTreeColumns &Cols = FTree->Header().Columns();
        for (int i = 0; i < Cols.Count(); ++i)
            Cols[i].SetOptions(Cols[i].Options() | coEditable);
    }
}

void TGridVSTEditWrapper::RecordsNotification(TbuRecordSet *RecordSet, TbuDataEvents Events, TbuRecord Rec,
                                              TbuEventOption Options)
{
    // Set around the wrapper's own posts. Passing these events to the base class could move or
    // rebuild the row while its edit is still closing. Deletion of the record set still goes
    // through, as the base class must let go of it.
    if (FPostingRecord && RecordSet == FRecords && !(Events & devRecordSetDeleted)) {
        // The row being edited keeps its place; only the totals follow the new value.
        if (Events & devAfterDataChange)
            FiltersApplied();
        return;
    }
    TswVSTWrapper::RecordsNotification(RecordSet, Events, Rec, Options);
}

bool TGridVSTEditWrapper::RecordChanged(TbuRecord Rec, TbuEventOption Option, bool Before)
{
    // The base class updates the node first; only after a completed insert or update does the box
    // follow the new value.
    const bool Done = TswVSTWrapper::RecordChanged(Rec, Option, Before);
    if (Done && !Before && (Option == evoInsert || Option == evoUpdate))
        if (PVirtualNode N = NodeOfRecord(Rec))
            RefreshChecks(N);
    return Done;
}

void TGridVSTEditWrapper::Tree_OnEditing(PVirtualNode Node, TColumnIndex Column, bool &Allowed)
{
    // Read-only state and node type are final. After them FList decides by field, and OnCanEdit
    // has the last word: it may refuse a listed field or allow an unlisted one.
    Allowed = !FReadOnly && GetNodeType(Node) == ntRecord;
    if (!Allowed)
        return;
    TbuField *F = GetDataField(Column);
    if (FList)
        Allowed = FList->contains(F);
    if (OnCanEdit)
        OnCanEdit(this, F, GetNodeRecord(Node), Allowed);
}

void TGridVSTEditWrapper::Tree_OnCreateEditor(PVirtualNode, TColumnIndex, std::unique_ptr<IVTEditLink> &EditLink)
{
    // The tree owns the link from here on; each edit gets a new one.
    EditLink = std::make_unique<TswVSTEditLink>(this, OnCreateEditor);
}

// Writes one finished edit. UserEdit supplies a working record, the editor stores its value there,
// and comparing it with the original tells whether to post or cancel. Errors are shown here and
// not passed on, so EndEdit can still report the editor as closed.
void TGridVSTEditWrapper::ApplyEdit(TswVSTEditLink *Link)
{
    TbuDataContainer *C = FRecords->Container();
    bool Posted = false;
    try {
        TbuRecord NewRec = C->UserEdit(Link->FRecord);
        Link->FEditor->SaveValue(NewRec);
        bool Changed = !C->IsEqualRecords(Link->FRecord, NewRec);
        // Runs before the post, so a handler can still adjust the working record, for instance to
        // fill a field that depends on the edited one.
        if (OnAfterEdit)
            OnAfterEdit(this, Link->FField, Link->FRecord, NewRec, Changed);
        if (Changed) {
            // Covers only UserPost, so that RecordsNotification holds back the events this post
            // raises. It is reset on both ways out, or later changes from elsewhere would be held
            // back too.
            FPostingRecord = true;
            try {
                // The post returns the record that now stands for the row; the node lookups below
                // need this one, not the one the edit started from.
                Link->FRecord = C->UserPost(FSqlQueryOptions);
            } catch (...) {
                FPostingRecord = false;
                throw;
            }
            FPostingRecord = false;
            // From here on an error no longer cancels anything, because the change is already
            // written.
            Posted = true;
        } else {
            C->UserCancel();
        }
        // The edited field may be the check box field, or a handler may have changed that one, so
        // the tick is brought in line with the record.
        if (FCheckBoxField && FTree)
            if (PVirtualNode N = NodeOfRecord(Link->FRecord))
                SetNodeCheck(N, Link->FRecord);
        if (OnEndEdit)
            OnEndEdit(this);
    } catch (...) {
        // Nothing written: the pending edit goes and the record keeps its values. Written: the
        // row shows what the database now holds, whatever failed after the post.
        if (!Posted && C->UserEditMode() != uemNone)
            C->UserCancel();
        if (FTree)
            if (PVirtualNode N = NodeOfRecord(Link->FRecord))
                FTree->InvalidateNode(N);
        ShowError(std::current_exception());
    }
}

// Called after the tree has already flipped the box, so the node holds the new state and the
// record has to follow it.
void TGridVSTEditWrapper::Tree_OnChecked(PVirtualNode Node)
{
    // An open cell edit is finished first, because the container is about to start an edit of its
    // own for the tick.
    if (FTree && FTree->IsEditing())
        FTree->EndEditNode();
    TbuRecord Rec = GetNodeRecord(Node);
    if (!Rec || !FCheckBoxField)
        return;
    TbuDataContainer *C = FRecords->Container();
    TbuRecord NewRec = C->UserEdit(Rec);
    try {
        FCheckBoxField->SetAsBool(NewRec, FTree->CheckState(Node) == csCheckedNormal);
        // A click on the box counts as a change without comparing the records.
        bool Changed = true;
        if (OnAfterEdit)
            OnAfterEdit(this, FCheckBoxField, Rec, NewRec, Changed);
        if (Changed) {
            FPostingRecord = true;
            C->UserPost(FSqlQueryOptions);
            FPostingRecord = false;
        } else {
            C->UserCancel();
            // Nothing was posted, so the tick returns to the record's value.
            SetNodeCheck(Node, Rec);
        }
    } catch (...) {
        // The tick goes back to what the record holds and no edit stays pending.
        FPostingRecord = false;
        if (C->UserEditMode() != uemNone)
            C->UserCancel();
        if (PVirtualNode N = NodeOfRecord(Rec))
            SetNodeCheck(N, Rec);
        // Passed on to the caller, unlike in ApplyEdit, which shows the error itself.
        throw;
    }
    if (OnEndEdit)
        OnEndEdit(this);
}

void TGridVSTEditWrapper::TreeMousePress(QMouseEvent *E)
{
    // Presses with Shift or Ctrl are left to the tree, since they normally extend the selection.
    if (E->button() != Qt::LeftButton || (E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) || !FTree)
        return;
    const QPoint P = E->position().toPoint();
    FTree->GetHitTestInfoAt(P.x(), P.y(), true, FLastHitInfo);
    PVirtualNode N = FLastHitInfo.HitNode;
    const TColumnIndex Col = FLastHitInfo.HitColumn;
    if (!N || !FTree->Header().Columns().IsValidColumn(Col) || GetNodeType(N) != ntRecord)
        return;
    // The key is taken now and not the node, because ending the open edit may post and rebuild the
    // nodes before the move runs.
    const QVariant Key = RecordKey(GetNodeRecord(N));
    // Two queued steps. The first runs once the tree has handled the press and ends the open edit;
    // if that edit refuses to end, the move is dropped and the user stays in it. The second moves
    // to the clicked cell after whatever the ending left in the queue.
    Post([this, Key, Col] {
        if (FTree->IsEditing() && !FTree->EndEditNode())
            return;
        Post([this, Key, Col] { EditGotoCell(Key, Col); });
    });
}

void TGridVSTEditWrapper::EditGotoCell(const QVariant &RecordKey, TColumnIndex Column)
{
    // The record may have gone while the call was queued; then nothing moves.
    TbuRecord Rec = RecordByKey(RecordKey);
    if (!Rec || !FTree)
        return;
    FTree->SetFocusedColumn(Column);
    SetCurrentRecord(Rec);
    // Without FAutoEdit a click only moves the focus.
    if (FAutoEdit && FTree->FocusedNode())
        FTree->EditNode(FTree->FocusedNode(), FTree->FocusedColumn());
}

// Moves on after an edit has ended: along the row by columns, otherwise to the same column of the
// next or previous record.
void TGridVSTEditWrapper::EditNextCell(bool AlongRow, bool Back)
{
    if (!FTree)
        return;
    TbuRecord Rec = CurrentRecord();
    const TColumnIndex StartCol = FTree->FocusedColumn();
    const TVirtualTreeColumns &Cols = FTree->Header().Columns();
    if (AlongRow) {
        TbuRecord StartRec = Rec;
        TColumnIndex Col = StartCol;
        // Past the last column the walk goes on at the first column of the next record. With
        // columns 0 to 2, starting at column 1 of row A, it tries A2, B0 and B1. It ends at the
        // first cell that opens, or after it has tried the starting column again, so a grid
        // without editable cells cannot loop forever.
        do {
            Col = Back ? Cols.GetPreviousVisibleColumn(Col) : Cols.GetNextVisibleColumn(Col);
            if (!Cols.IsValidColumn(Col)) {
                Col = Back ? Cols.GetLastVisibleColumn() : Cols.GetFirstVisibleColumn();
                Rec = FindNextRecord(Rec, Back);
            }
            if (!Rec) {
                // No editable cell further on: the focus stays where the edit was.
                SetCurrentRecord(StartRec);
                FTree->SetFocusedColumn(StartCol);
                return;
            }
            // The record is made current first, because EditNode below works on the focused node.
            SetCurrentRecord(Rec);
            FTree->SetFocusedColumn(Col);
        } while (!FTree->EditNode(FTree->FocusedNode(), Col) && Col != StartCol);
        return;
    }
    Rec = FindNextRecord(Rec, Back);
    if (!Rec)
        return;
    SetCurrentRecord(Rec);
    // The focus moves even if the cell there refuses to open.
    FTree->SetFocusedColumn(StartCol);
    FTree->EditNode(FTree->FocusedNode(), StartCol);
}

void TGridVSTEditWrapper::KeepOwnRecordLast()
{
    // Moves the added row behind its siblings, wherever sorting put it. The parent is the row's
    // own, so in a grouped tree it becomes the last of its group.
    PVirtualNode N = NodeOfRecord(FOwnRecord);
    if (!N || !FTree)
        return;
    if (PVirtualNode Last = FTree->GetLastChildNoInit(FTree->NodeParent(N)); Last && Last != N)
        FTree->MoveTo(N, Last, amInsertAfter);
}

void TGridVSTEditWrapper::AddRecord()
{
    if (!FRecords || !FTree)
        return;
    if (FTree->IsEditing())
        FTree->EndEditNode();
    TbuDataContainer *C = FRecords->Container();
    // The new record is posted at once, before anything is typed. The cell opened below is then an
    // ordinary edit of an existing row.
    FOwnRecord = C->UserInsert();
    try {
        C->UserPost(FSqlQueryOptions);
    } catch (...) {
        // A failed insert must not stay pending, and FOwnRecord must not keep pointing at the
        // dropped record.
        if (C->UserEditMode() != uemNone)
            C->UserCancel();
        FOwnRecord = nullptr;
        throw;
    }
    KeepOwnRecordLast();
    SetCurrentRecord(FOwnRecord);
    if (PVirtualNode N = NodeOfRecord(FOwnRecord)) {
        FTree->SetFocusedNode(N);
        FTree->SetFocusedColumn(FTree->Header().Columns().GetFirstVisibleColumn());
        FTree->EditNode(N, FTree->FocusedColumn());
    }
}

void TGridVSTEditWrapper::DelRecord()
{
    if (!FRecords || !FTree)
        return;
    if (FTree->IsEditing())
        FTree->EndEditNode();
    TbuRecord Rec = CurrentRecord();
    if (!Rec) {
        QApplication::beep();
        return;
    }
    // The neighbour is found before the delete, while the row still has its place in the tree.
    TbuRecord Near = GetNearestRecord();
    // Forgotten beforehand, since the pointer would be dangling once the record is deleted.
    if (Rec == FOwnRecord)
        FOwnRecord = nullptr;
    FRecords->Container()->UserDelete(Rec, FSqlQueryOptions);
    if (Near)
        SetCurrentRecord(Near);
}

// ---- TswVSTEditLink

class TswVSTEditLink::TEditorHook : public QObject
{
public:
    explicit TEditorHook(TswVSTEditLink *L) : FL(L) {}
    bool eventFilter(QObject *, QEvent *E) override { return FL->EditorEvent(E); }

private:
    TswVSTEditLink *FL;
};

TswVSTEditLink::TswVSTEditLink(TGridVSTEditWrapper *AWrapper, TswCreateEditorEvnt AOnCreate)
    : OnCreateEditor(std::move(AOnCreate)), FWrapper(AWrapper)
{
}

TswVSTEditLink::~TswVSTEditLink()
{
    // The filter comes off while both hook and control exist; only then is the editor destroyed.
    if (FEditor && FEditor->Editor() && FHook)
        FEditor->Editor()->removeEventFilter(FHook.get());
    FEditor.reset();
    FWrapper->ClearAutoEditHitInfo();
}

// Collects what the edit needs and builds a hidden editor. SetBounds places it later, and
// BeginEdit loads the value and shows it.
bool TswVSTEditLink::PrepareEdit(TVirtualStringTree *Tree, PVirtualNode Node, TColumnIndex Column)
{
    if (!Tree)
        return false;
    FTree = Tree;
    FNode = Node;
    FColumn = Column;
    FRecord = FWrapper->GetNodeRecord(Node);
    FField = FWrapper->GetDataField(Column);
    // Without a valid column the tree's own margin and left alignment are used.
    if (Column < 0 || !Tree->Header().Columns().IsValidColumn(Column)) {
        FBiDiMode = Tree->layoutDirection();
        FAlignment = Qt::AlignLeft;
        FMargin = Tree->TextMargin();
    } else {
        const TVirtualTreeColumn &C = Tree->Header().Columns()[Column];
        FBiDiMode = Tree->layoutDirection();
        FAlignment = C.Alignment & Qt::AlignHorizontal_Mask;
        FMargin = C.Margin;
    }
    // In a right-to-left layout left and right change places; centred text is unaffected.
    if (FBiDiMode != Qt::LeftToRight) {
        if (FAlignment & Qt::AlignLeft)
            FAlignment = Qt::AlignRight;
        else if (FAlignment & Qt::AlignRight)
            FAlignment = Qt::AlignLeft;
    }
    try {
        FEditor.reset();
        FEditor = std::make_unique<TswFieldEditor>(nullptr, FField, false, true, true);
        QWidget *Control = FEditor->Editor();
        TswCEPropertyKind Kind = FEditor->Kind();
        if (Control)
            Control->setLayoutDirection(FBiDiMode);
        if (OnCreateEditor) {
            QWidget *Before = Control;
            // The handler may supply another control or kind. The editor is told only when one of
            // the two really differs, so an unchanged control is not replaced by itself.
            OnCreateEditor(this, Control, Kind);
            if (Control != Before || Kind != FEditor->Kind())
                FEditor->ReplaceEditor(Control, Kind);
        }
        if (!Control)
            throw EbvxException(CantCreateEditorText(FField));
        FHook = std::make_unique<TEditorHook>(this);
        Control->installEventFilter(FHook.get());
        Control->hide();
        // As a child of the viewport the control shares the coordinates of the cells, which
        // SetBounds relies on.
        Control->setParent(Tree->viewport());
        if (auto *B = qobject_cast<TVTDBCheckBoxEh *>(Control))
            B->SetVirtualTree(Tree);
    } catch (...) {
        // A half-built editor is dropped, so that the later methods see a null FEditor.
        FEditor.reset();
        throw;
    }
    return true;
}

void TswVSTEditLink::SetBounds(QRect R)
{
    QWidget *Control = FEditor ? FEditor->Editor() : nullptr;
    if (!Control || !FTree)
        return;
    const QRect Old = Control->geometry();
    int L = 0, Rt = 0;
    if (FTree->Header().Columns().IsValidColumn(FColumn)) {
        // Column bounds ignore the horizontal scroll, so its offset is taken off: 100 to 200
        // scrolled by 30 becomes 70 to 170. For right-aligned text the left edge also moves to the
        // column's start plus the margin, so that the editor covers the cell and not just the
        // text.
        FTree->Header().Columns().GetColumnBounds(FColumn, L, Rt);
        const int Off = FTree->horizontalScrollBar()->value();
        L -= Off;
        Rt -= Off;
        if (FAlignment & Qt::AlignRight)
            R.setLeft(L + FMargin);
        R.setRight(Rt);
    }
    // Shrinks the rectangle to leave the grid lines visible. With S equal to 2, left 74, top 10,
    // right 170 and bottom 30 become 73, 11, 169 and 29.
    const int S = ScaleByScreenPPI(2);
    // The text rectangle already starts after the cell's margin.
    R.setLeft(std::max(R.left(), 0) - 1);
    R.setTop(R.top() + S - 1);
    R.setRight(R.right() - S + 1);
    R.setBottom(R.bottom() - S + 1);
    // A narrow column still gets a usable editor. The cut at the viewport's edge comes afterwards
    // and wins over this minimum.
    if (R.width() < 30)
        R.setRight(R.left() + 30);
    if (R.right() > FTree->viewport()->width())
        R.setRight(FTree->viewport()->width());
    // The handler sees the final rectangle, and nothing below corrects what it sets.
    if (OnSetBounds)
        OnSetBounds(this, R);
    Control->setUpdatesEnabled(false);
    Control->setGeometry(R);
    Control->setUpdatesEnabled(true);
    // Only the area the editor has left needs repainting.
    FTree->viewport()->update(QRegion(Old).subtracted(QRegion(R)));
}

bool TswVSTEditLink::BeginEdit()
{
    if (!FEditor || !FEditor->CanBeginEdit())
        return false;
    // Loaded before it is shown, so the editor never appears with an empty or old value.
    FEditor->LoadValue(FRecord);
    FEditor->ShowEditor();
    if (QWidget *C = FEditor->Editor(); C && C->focusPolicy() != Qt::NoFocus)
        C->setFocus();
    return true;
}

// False means the editor refuses to close and the edit goes on. ApplyEdit runs only for a modified
// value, after the editor is hidden, and deals with its own errors; the result is therefore true
// even when the post failed.
bool TswVSTEditLink::EndEdit()
{
    if (!FEditor || !FEditor->CanEndEdit())
        return false;
    FTree->InvalidateNode(FNode);
    FEditor->HideEditor(FTree);
    if (FEditor->Modified())
        FWrapper->ApplyEdit(this);
    return true;
}

// Nothing has to be undone in the record, because the editor's value reaches it only through
// ApplyEdit.
bool TswVSTEditLink::CancelEdit()
{
    if (!FEditor || !FEditor->CanCancelEdit())
        return false;
    if (FTree)
        FTree->InvalidateNode(FNode);
    FEditor->HideEditor(FTree);
    return true;
}

QRect TswVSTEditLink::GetBounds() const
{
    QWidget *C = FEditor ? FEditor->Editor() : nullptr;
    return C ? C->geometry() : QRect();
}

void TswVSTEditLink::PostEndOrCancel()
{
    QPointer<TVirtualStringTree> T = FTree;
    // Compared with the current link and never dereferenced, as this object may be gone by then.
    const IVTEditLink *Self = this;
    // Only this edit: another may have started by the time the call runs.
    FWrapper->Post([T, Self] {
        // An edit that refuses to end is cancelled, so the editor cannot stay open after it has
        // lost the focus.
        if (T && T->IsEditing() && T->EditLink() == Self && !T->EndEditNode())
            T->CancelEditNode();
    });
}

// First ends the edit, then moves in a second queued call. If the editor refuses to end, a beep is
// all that happens and the focus stays. Only the tree, the wrapper and the flags are captured,
// because ending the edit destroys this link.
void TswVSTEditLink::PostEndThenNext(bool AlongRow, bool Back)
{
    QPointer<TVirtualStringTree> T = FTree;
    TGridVSTEditWrapper *W = FWrapper;
    W->Post([T, W, AlongRow, Back] {
        if (!T)
            return;
        if (!T->EndEditNode()) {
            QApplication::beep();
            return;
        }
        W->Post([W, AlongRow, Back] { W->EditNextCell(AlongRow, Back); });
    });
}

// Returning true keeps the event from the control; false lets the control handle it as usual.
bool TswVSTEditLink::EditorEvent(QEvent *E)
{
    if (!FEditor || !FTree)
        return false;
    QWidget *Control = FEditor->Editor();
    switch (E->type()) {
    case QEvent::ShortcutOverride: {
        // The editor keeps its navigation keys from the window's shortcuts.
        auto *K = static_cast<QKeyEvent *>(E);
        if (K->key() == Qt::Key_Escape || K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter ||
            K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab) {
            // An accepted override makes Qt deliver the key to the editor as a normal press, which
            // the next case handles.
            E->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto *K = static_cast<QKeyEvent *>(E);
        // Alt+F4 reaches the control as it would, and the edit ends (or, refused, is cancelled)
        // before the window may go.
        if (K->key() == Qt::Key_F4 && (K->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
            if (FEditor->Editing())
                PostEndOrCancel();
            return false;
        }
        // With a clipboard handler set, the three standard shortcuts go to it and the control does
        // not see them.
        if (FEditor->OnClipboard && (K->matches(QKeySequence::Copy) || K->matches(QKeySequence::Cut) ||
                                     K->matches(QKeySequence::Paste))) {
            TswClipboardOp Op = K->matches(QKeySequence::Copy) ? cboCopy
                                : K->matches(QKeySequence::Cut) ? cboCut
                                                                 : cboPaste;
            FEditor->OnClipboard(FEditor.get(), FRecord, Op);
            return true;
        }
        const TswCEPropertyKind Kind = FEditor->Kind();
        // For an unknown kind of editor the keys stay with the control.
        if (Kind == pkUnknown)
            return false;
        // While the drop-down list is open, the arrows, Enter and Escape belong to it.
        if (auto *Combo = qobject_cast<QComboBox *>(Control); Combo && Combo->view() && Combo->view()->isVisible())
            return false;
        // The keypad flag is ignored, so that Enter on the keypad counts as an unmodified Enter.
        const Qt::KeyboardModifiers M = K->modifiers() & ~Qt::KeypadModifier;
        const bool None = M == Qt::NoModifier, Shift = M == Qt::ShiftModifier;
        switch (K->key()) {
        case Qt::Key_Escape: {
            QPointer<TVirtualStringTree> T = FTree;
            FWrapper->Post([T] {
                if (T)
                    T->CancelEditNode();
            });
            return true;
        }
        case Qt::Key_Tab:
            if (None)
                PostEndThenNext(true, false);
            // Swallowed even with a modifier, so that Qt does not move the focus out of the grid.
            return true;
        case Qt::Key_Backtab:
            // Qt reports Shift+Tab as Backtab with the Shift modifier still set.
            if (Shift)
                PostEndThenNext(true, true);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter goes to the record below, Shift+Enter to the one above.
            if (None || Shift)
                PostEndThenNext(false, Shift);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The arrows save and move too, so a multi-line or numeric editor does not get them
            // for its own use.
            if (None)
                PostEndThenNext(false, K->key() == Qt::Key_Up);
            return true;
        default: return false;
        }
    }
    case QEvent::Wheel:
        if (FEditor->Editing()) {
            // The tree scrolls, not the editor's value.
            auto *W = static_cast<QWheelEvent *>(E);
            // The event is rebuilt with the same data and sent to the viewport, while the original
            // is consumed here.
            QWheelEvent Copy(W->position(), W->globalPosition(), W->pixelDelta(), W->angleDelta(), W->buttons(),
                             W->modifiers(), W->phase(), W->inverted());
            QApplication::sendEvent(FTree->viewport(), &Copy);
            return true;
        }
        return false;
    case QEvent::FocusOut: {
        auto *F = static_cast<QFocusEvent *>(E);
        // A drop-down of the editor itself takes the focus for a while.
        if (F->reason() == Qt::PopupFocusReason)
            return false;
        // Leaving the editor ends the edit and saves it. The call is queued because the editor is
        // still handling its loss of focus.
        if (FEditor->Editing())
            PostEndOrCancel();
        return false;
    }
    default: return false;
    }
}
