#pragma once
// The generated record editor: a modal dialog that builds one row per visible field of a
// container from its metadata and edits the container's pending user record. OK saves the
// record in one transaction (a savepoint inside an open one); a failure undoes it, keeps the
// dialog open in edit mode with the message, and the container's user edit still pending.

#include "containers/data_container.h"
#include "ui/auto_edit_items.h"
#include "ui/data_form.h"
#include "ui/data_form_dialog.h"

#include <memory>
#include <vector>

class QScrollArea;
class QTabWidget;
class TfrmAutoEdit;

// The pages the record editor adds after its rows (classifiers, custom parameters, change
// history). They come from a layer above this one, which fills AutoEditPagesHook at start-up;
// without it the editor has none of them.
class IAutoEditPages
{
public:
    virtual ~IAutoEditPages() = default;
    // Some page was added to the editor's page control.
    virtual bool HasPages() const = 0;
    // Before the record is posted: raises for a missing required classifier or parameter.
    virtual void Check() = 0;
    // After the record was posted, inside the editor's transaction (nothing commits here).
    virtual void Save(TbuRecord APosted) = 0;
};
extern std::function<std::unique_ptr<IAutoEditPages>(TfrmAutoEdit *Form)> AutoEditPagesHook;

enum TAutoShowMode { asmEdit, asmView };
enum TAutoRecordType { artDefault, artTemp };

class TfrmAutoEdit : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmAutoEdit(QWidget *AOwner = nullptr);
    ~TfrmAutoEdit() override;

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr;
    QWidget *tsEntityParams = nullptr;
    QScrollArea *ScrollArea = nullptr;
    // Holds the generated rows, stacked from the top.
    QWidget *ScrollBox = nullptr;

    TbuDataContainer *_Container() const { return FContainer; }
    void Set_Container(TbuDataContainer *V) { FContainer = V; }
    TAutoShowMode ShowMode() const { return FShowMode; }
    void SetShowMode(TAutoShowMode V) { FShowMode = V; }
    TAutoRecordType RecordType() const { return FRecordType; }
    void SetRecordType(TAutoRecordType V) { FRecordType = V; }
    const QString &PrimaryKey() const { return FPrimaryKey; }
    void SetPrimaryKey(const QString &V) { FPrimaryKey = V; }
    TOnRecordAccept OnAcceptLookUpRecord;
    TWrapperList *WrapperList() const { return FWrappers.get(); }
    const std::vector<std::unique_ptr<TAutoEditItem>> &Items() const { return FItems; }
    TAutoEditItem *FindItemByFieldName(const QString &AName) const;

    TbuRecord _Record = nullptr;
    TSQLQueryOptions _SQLOptions;
    TProcessFieldCallback _OnProcessField = nullptr;
    void *_CallBackUserData = nullptr;

    // The record the container holds after a successful OK (the posted one), else nil.
    TbuRecord PostedRecord() const { return FPosted; }
    // Builds the rows now (the first show does it otherwise).
    void Prepare();
    // The classifier, parameters and history pages; nil until prepared or without the hook.
    IAutoEditPages *Pages() const { return FPages.get(); }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    QString GetFormCaption() override;

private:
    void PrepareEditor();
    void CreateItems();
    void DoProcessField(TProcessFieldEvnt AEvent, TbuField *AField, TEditOptions &AOptions, TAutoEditItem *&AItem);
    void ApplySizeConstraints();
    void SaveRecord();

    std::vector<std::unique_ptr<TAutoEditItem>> FItems;
    bool FIsNew = false;
    std::unique_ptr<TWrapperList> FWrappers;
    TbuDataContainer *FContainer = nullptr;
    TAutoShowMode FShowMode = asmEdit;
    TAutoRecordType FRecordType = artDefault;
    bool FNeedPrepare = true;
    QString FPrimaryKey;
    TbuRecord FPosted = nullptr;
    std::unique_ptr<IAutoEditPages> FPages;
};

// The form class the container's metadata names for its records (view:reference-form, else
// view:form "formclass"); nil when none; raises for an unregistered name.
const QMetaObject *FindRecordEditorClass(TbuDataContainer *AContainer);
// The container is in user insert or edit: the named form or the generated editor edits its
// pending record; false (and the user edit cancelled) unless OK posted it.
bool ShowRecordEditor(QWidget *AOwner, TbuDataContainer *AContainer, TSQLQueryOptions SQLOptions = {},
                      const TOnRecordAccept &OnAcceptLookUpRecord = {});
// Starts a user insert (ARecord nil, given back as the new record) or edit of ARecord first; after
// OK ARecord is the record the container holds.
bool EditContainerRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord &ARecord,
                         TSQLQueryOptions SQLOptions = {}, const TOnRecordAccept &OnAcceptLookUpRecord = {});
bool ShowAutoEdit(QWidget *AOwner, TbuDataContainer *AContainer, TProcessFieldCallback OnProcessField,
                  void *UserData, TSQLQueryOptions SQLOptions = {});
void ShowRecordReadOnly(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord,
                        TAutoRecordType ARecordType = artDefault, const QString &APrimaryKey = QString());
// Plugs ShowRecordEditor into the hook of the address dialog.
void InstallRecordEditorHooks();
