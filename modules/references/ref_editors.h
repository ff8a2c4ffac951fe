#pragma once
// What the class-specific editors of the references share: where an editor takes its container,
// the show steps (caption, debug key, bindings, values, page) and the close steps. OK writes the
// record and everything that depends on it (detail rows, links) in one transaction and commits
// once; when any of it fails, the transaction goes back to where OK began, the pending edit is
// made again from what was typed and the dialog stays open. Cancel cancels the user edit.

#include "ui/data_form_dialog.h"

#include <QString>

#include <memory>

class QFormLayout;
class QLabel;
class QScrollArea;
class TDataWrapper;
class TWrapperList;
class TswDataFrame;
class TframeChangeInfo;

// The container of an owner that must be a data frame; another owner is a programming error.
TbuDataContainer *OwnerFrameContainer(QObject *AOwner);
// The data module's container of that name; an owner frame showing that container gives its
// own (the same object when the browser opened the editor).
TbuDataContainer *DataModuleContainer(QObject *AOwner, const QString &AName);

class TRefEditorForm : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    ~TRefEditorForm() override;

    TbuDataContainer *Container() const { return FContainer; }
    TbuRecord Record() const { return FRecord; }
    TWrapperList *Wrappers() const { return FWrappers.get(); }
    // Runs the show steps now (the first show runs them otherwise); tests and hosts that need
    // the bindings before the window appears call it.
    void Prepare();

protected:
    TRefEditorForm(QWidget *AOwner, TbuDataContainer *AContainer, TSQLQueryOptions APostOptions);

    // ---- the steps a concrete editor fills in ----
    // Creates the bindings; values are loaded after it.
    virtual void BindFields() = 0;
    virtual void AfterLoad() {}
    // Checks before anything is written; raises to keep the dialog open.
    virtual void CheckBeforePost() {}
    // After the bound values are saved into the record, before the post.
    virtual void BeforePost() {}
    // An editor that writes the record in its own way (a batch of rows) does it here and
    // answers true; the transaction of the other editors is not used then.
    virtual bool PostByOwnMeans() { return false; }
    // Inside the transaction, after the record was posted: the writes that depend on it.
    virtual void WriteDependents(TbuRecord APosted) { Q_UNUSED(APosted); }
    // After the commit: memory follows what the database now holds.
    virtual void AfterCommit(TbuRecord APosted) { Q_UNUSED(APosted); }
    virtual void AfterCancel() {}
    virtual void ChoosePage();
    virtual void StorePage();

    // ---- building the main page ----
    // A form layout in a scroll box on tsMain.
    QFormLayout *MainRows();
    QFormLayout *RowsOn(QWidget *APage);
    // Adds the control with a caption label to the rows and binds it to the field; a field the
    // container does not have hides the row. Nil then.
    TDataWrapper *BindRow(QFormLayout *ARows, const QString &AField, QWidget *AControl);
    // A check box carries its caption itself.
    TDataWrapper *BindCheck(QFormLayout *ARows, const QString &AField, QWidget *ACheck);
    template <class T>
    T *Make(QWidget *AParent, const char *AName)
    {
        auto *w = new T(AParent);
        w->setObjectName(QString::fromLatin1(AName));
        return w;
    }
    bool IsInserting() const;
    // The change-history page of the edited record: a tab of its own (APage nil) or the frame on
    // APage; nothing while inserting or when the table keeps no history. The tab bar shows then.
    TframeChangeInfo *AddHistoryPage(QWidget *APage = nullptr);

    // The show steps run before the window appears, so that it opens laid out.
    void Loaded() override;
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    TSQLQueryOptions FPostOptions;

private:
    void Save();
    void FitToRows();
    QScrollArea *FMainScroll = nullptr;
    QFormLayout *FMainRows = nullptr;
    bool FPrepared = false;
};

void RegisterReferenceEditorClasses();
