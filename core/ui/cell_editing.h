#pragma once
// In-place cell editing: the grid wrapper of screens that edit data directly in the grid.
//
// TGridVSTEditWrapper switches the tree's editing on, decides which cells may be edited, hands
// the tree an edit link per edit, writes a changed value back into the container as a user edit
// and posts it, binds one Boolean field to the rows' check boxes, and adds and deletes records.
// TswVSTEditLink places a field editor over the cell, takes the editor's navigation keys and
// its loss of focus, and hands the value to the wrapper when the edit ends.
//
// Moves to another cell are queued to run after the current key or mouse event. What is queued
// names a record by its key and finds it again on arrival: a record may be gone by then.

#include "containers/data_container.h"
#include "ui/field_editors.h"
#include "ui/vst_wrapper.h"

#include <QObject>

#include <functional>
#include <memory>

class TGridVSTEditWrapper;
class TswVSTEditLink;

using TswCanEditNode = std::function<void(TGridVSTEditWrapper *Sender, TbuField *AField, TbuRecord ARecord, bool &Allowed)>;
using TswAfterEditNode = std::function<void(TGridVSTEditWrapper *Sender, TbuField *AField, TbuRecord OldRecord,
                                            TbuRecord NewRecord, bool &ValueChanged)>;
using TswCreateEditorEvnt = std::function<void(TswVSTEditLink *Sender, QWidget *&AEditor, TswCEPropertyKind &AKind)>;
using TswSetBoundsEvnt = std::function<void(TswVSTEditLink *Sender, QRect &ABoundsRect)>;

// The private messages of the form library, kept as names of the queued moves.
inline constexpr int WM_EDIT_GOTOCELL = 0x0400 + 375;
inline constexpr int WM_EDIT_NEXTCELL = 0x0400 + 377;

class TGridVSTEditWrapper : public TswVSTWrapper
{
public:
    TGridVSTEditWrapper(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID = QString());
    ~TGridVSTEditWrapper() override;

    TswCanEditNode OnCanEdit;
    TswAfterEditNode OnAfterEdit;
    std::function<void(TGridVSTEditWrapper *Sender)> OnEndEdit;
    TswCreateEditorEvnt OnCreateEditor;

    const THitInfo &AutoEditHitInfo() const { return FLastHitInfo; }
    void ClearAutoEditHitInfo() { FLastHitInfo = THitInfo(); }
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool V) { FAutoEdit = V; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool V);
    TSQLQueryOptions SqlQueryOptions() const { return FSqlQueryOptions; }
    void SetSqlQueryOptions(TSQLQueryOptions V) { FSqlQueryOptions = V; }
    TbuField *CheckBoxField() const { return FCheckBoxField; }
    bool PostingRecord() const { return FPostingRecord; }
    TbuRecord OwnRecord() const { return FOwnRecord; }
    // Nil: every field is editable.
    const QList<TbuField *> *EditingFields() const { return FList.get(); }

    // Names split at ";" ("*" for all). An empty list makes every field editable again; a name
    // that is no field of the record set is refused (EFieldNotFound) and the list stays as it was.
    void SetEditingFields(const QString &FieldNames);
    void SetEditingFields(const TbuFieldArray &AFields);
    void SetCheckBoxField(const QString &FieldName);
    void RefreshChecks(PVirtualNode Node);
    PVirtualNode FindNextRecordNode(PVirtualNode Node, bool Prev);
    TbuRecord FindNextRecord(TbuRecord ARecord, bool Prev);
    void AddRecord();
    void DelRecord();
    bool CanHideColumn(TColumnIndex AIndex) override;

    // The tree's handlers.
    void Tree_OnEditing(PVirtualNode Node, TColumnIndex Column, bool &Allowed);
    void Tree_OnCreateEditor(PVirtualNode Node, TColumnIndex Column, std::unique_ptr<IVTEditLink> &EditLink);
    void Tree_OnChecked(PVirtualNode Node);

    // The queued moves: to a clicked cell, and to the next cell along the row (Tab) or down or up
    // the column (Enter, arrows).
    void EditGotoCell(const QVariant &RecordKey, TColumnIndex Column);
    void EditNextCell(bool AlongRow, bool Back);
    // Runs Proc after the current event, unless the wrapper is gone by then.
    void Post(std::function<void()> Proc);
    // The key a queued move names a record by, and the record it names now (nil when gone).
    QVariant RecordKey(TbuRecord ARecord);
    TbuRecord RecordByKey(const QVariant &AKey);

    void MakeNodes() override;
    void CreateColumns() override;

protected:
    void RecordsNotification(TbuRecordSet *RecordSet, TbuDataEvents Events, TbuRecord Rec,
                             TbuEventOption Options) override;
    bool RecordChanged(TbuRecord Rec, TbuEventOption Option, bool Before) override;

private:
    friend class TswVSTEditLink;
    void HookEditEvents();
    void UnhookEditEvents();
    // After the link's edit ended with a modified editor.
    void ApplyEdit(TswVSTEditLink *Link);
    void SetNodeCheck(PVirtualNode Node, TbuRecord Rec);
    void TreeMousePress(QMouseEvent *E);
    // The record added last sorts after its siblings while the user fills it in.
    void KeepOwnRecordLast();

    class TTreeHook;
    std::unique_ptr<QObject> FPostTarget;
    std::unique_ptr<TTreeHook> FTreeHook;
    THitInfo FLastHitInfo;
    std::unique_ptr<QList<TbuField *>> FList;
    bool FAutoEdit = false;
    bool FReadOnly = false;
    bool FHadEditOnClick = false;
    TbuField *FCheckBoxField = nullptr;
    bool FPostingRecord = false;
    TSQLQueryOptions FSqlQueryOptions = sqoCommit;
    TbuRecord FOwnRecord = nullptr;
    struct TOld
    {
        decltype(TVirtualStringTree::OnEditing) Editing, MyEditing;
        decltype(TVirtualStringTree::OnCreateEditor) CreateEditor, MyCreateEditor;
        decltype(TVirtualStringTree::OnChecked) Checked, MyChecked;
    } FOldEdit;
};

class TswVSTEditLink : public IVTEditLink
{
public:
    TswVSTEditLink(TGridVSTEditWrapper *AWrapper, TswCreateEditorEvnt AOnCreate);
    ~TswVSTEditLink() override;

    TGridVSTEditWrapper *Wrapper() const { return FWrapper; }
    TswFieldEditor *Editor() const { return FEditor.get(); }
    TbuRecord Record() const { return FRecord; }
    TbuField *Field() const { return FField; }
    PVirtualNode Node() const { return FNode; }
    TColumnIndex Column() const { return FColumn; }
    TswCreateEditorEvnt OnCreateEditor;
    TswSetBoundsEvnt OnSetBounds;

    bool PrepareEdit(TVirtualStringTree *Tree, PVirtualNode Node, TColumnIndex Column) override;
    void SetBounds(QRect R) override;
    bool BeginEdit() override;
    bool EndEdit() override;
    bool CancelEdit() override;
    QRect GetBounds() const override;

private:
    friend class TGridVSTEditWrapper;
    class TEditorHook;
    // The editor's keys, wheel and focus loss (the control's hooked window procedure).
    bool EditorEvent(QEvent *E);
    // Ends the edit (cancels it when ending is refused), after the current event.
    void PostEndOrCancel();
    void PostEndThenNext(bool AlongRow, bool Back);

    TGridVSTEditWrapper *FWrapper;
    QPointer<TVirtualStringTree> FTree;
    PVirtualNode FNode = nullptr;
    TColumnIndex FColumn = NoColumn;
    TbuRecord FRecord = nullptr;
    TbuField *FField = nullptr;
    std::unique_ptr<TswFieldEditor> FEditor;
    std::unique_ptr<TEditorHook> FHook;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    Qt::LayoutDirection FBiDiMode = Qt::LeftToRight;
    int FMargin = 0;
};
