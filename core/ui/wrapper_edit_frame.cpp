#include "ui/wrapper_edit_frame.h"

#include "containers/data_container.h"
#include "ui/auto_edit.h"
#include "ui/base_forms.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>
#include <QWidget>

#include <vector>

namespace {

struct TTreeEntry
{
    QObject *ActionList;
    QPointer<QWidget> Tree;
};

std::vector<TTreeEntry> &TreeRegistry()
{
    static std::vector<TTreeEntry> r;
    return r;
}

} // namespace

void RegisterTreeActionList(QObject *ActionList, QWidget *Tree)
{
    TreeRegistry().push_back({ActionList, Tree});
    // The actions live on the tree: their shortcuts then fire only while it has the focus.
    for (QAction *a : ActionList->findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (Tree)
            Tree->addAction(a);
    }
}

void UnregisterTreeActionList(QObject *ActionList)
{
    auto &r = TreeRegistry();
    for (auto it = r.begin(); it != r.end(); ++it)
        if (it->ActionList == ActionList) {
            if (it->Tree)
                for (QAction *a : ActionList->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
                    it->Tree->removeAction(a);
            r.erase(it);
            return;
        }
}

bool FindTreeOfActionList(QObject *ActionList, QWidget *&Tree)
{
    for (const TTreeEntry &e : TreeRegistry())
        if (e.ActionList == ActionList) {
            Tree = e.Tree;
            return true;
        }
    Tree = nullptr;
    return false;
}

TframeWrapperEdit::TframeWrapperEdit(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameWrapperEdit"));
    // New and New as copy share one handler.
    acNew->OnExecute = [this](TbvxAction *A) { acNewExecute(A); };
    acNewAsCopy->OnExecute = [this](TbvxAction *A) { acNewExecute(A); };
    acView->OnExecute = [this](TbvxAction *) { acViewExecute(); };
    acEdit->OnExecute = [this](TbvxAction *) { acEditExecute(); };
    acDelete->OnExecute = [this](TbvxAction *) { acDeleteExecute(); };
    for (TbvxAction *A : {acNew, acNewAsCopy, acView, acEdit, acDelete, acRefresh}) {
        A->setVisible(true);
        AllowAction(A, true);
    }
    tbData->setVisible(true);
    SetCanRefresh(true);
    OnRefresh = [this](TswDataFrame *) { swDataFrameRefresh(); };
}

void TframeWrapperEdit::RepaintFocusedRow()
{
    if (PVirtualNode N = vstData->FocusedNode())
        vstData->InvalidateNode(N);
}

void TframeWrapperEdit::EditRecordByForm(TbuRecord, bool &Handled, bool &Confirmed)
{
    std::unique_ptr<TBaseForm> form;
    if (EditFormClass)
        form = EditFormClass(qobject_cast<QWidget *>(Owner()));
    else if (FindRecordEditorClass(Container()))
        return; // ShowRecordEditor opens the named form itself
    if (!form)
        return;
    Handled = true;
    Confirmed = form->ShowModal() == mrOk;
}

void TframeWrapperEdit::DeleteRecordHook(TbuRecord, bool &, bool &) {}

void TframeWrapperEdit::acNewExecute(QAction *Sender)
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    TbuRecord current = CurrentRecord();
    TbuRecord rec = c->UserInsert();
    bool confirmed = false;
    try {
        if (Sender == acNewAsCopy && current) {
            c->CopyRecordFrom(rec, current, false);
            c->SetUserOrigRecord(current);
        }
        if (OnCreateNewRecord)
            OnCreateNewRecord(this, rec);
        bool handled = false;
        EditRecordByForm(rec, handled, confirmed);
        if (!handled)
            confirmed = ShowRecordEditor(qobject_cast<QWidget *>(Owner()), c, sqoCommit);
        else if (!confirmed)
            c->UserCancel(); // the named form left the pending insert behind
    } catch (...) {
        c->UserCancel();
        throw;
    }
    if (confirmed) {
        SetCurrentRecord(rec);
        if (OnChangeRecord)
            OnChangeRecord(this);
    }
}

void TframeWrapperEdit::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord current = CurrentRecord();
    if (!c || !current)
        return;
    TbuRecord rec = c->UserEdit(current);
    bool confirmed = false;
    try {
        bool handled = false;
        EditRecordByForm(rec, handled, confirmed);
        if (!handled)
            confirmed = ShowRecordEditor(qobject_cast<QWidget *>(Owner()), c, sqoCommit);
        else if (!confirmed)
            c->UserCancel();
    } catch (...) {
        c->UserCancel();
        throw;
    }
    if (confirmed && OnChangeRecord)
        OnChangeRecord(this);
    RepaintFocusedRow();
}

void TframeWrapperEdit::acViewExecute()
{
    TbuRecord current = CurrentRecord();
    if (Container() && current)
        ShowRecordReadOnly(qobject_cast<QWidget *>(Owner()) ? qobject_cast<QWidget *>(Owner()) : this, Container(), current);
}

void TframeWrapperEdit::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord current = CurrentRecord();
    // Nothing to delete: no question, no change event.
    if (!c || !current)
        return;
    bool handled = false, deleted = false;
    DeleteRecordHook(current, handled, deleted);
    if (!handled) {
        deleted = ConfirmDeleteRecord(this);
        if (deleted)
            c->UserDelete(current, sqoCommit);
    }
    if (deleted && OnChangeRecord)
        OnChangeRecord(this);
}

void TframeWrapperEdit::swDataFrameRefresh()
{
    if (TbuDataContainer *c = Container())
        c->SQLCheckUp(true, true, QString(), {}, QString(), QString());
}
