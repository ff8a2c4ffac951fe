/*
 * Carries a reference record from a pending user edit to the screen and back to the database.
 * Prepare runs once, from Loaded or from the first show, and binds the fields, loads the values
 * and picks the page. DoClose either runs Save or cancels the edit. Save posts the record and its
 * dependent rows in one transaction, and after a failure it restores both the database and the
 * pending edit. Concrete editors supply controls and bindings and hook into these steps through
 * virtual methods.
 */
#include "references/ref_editors.h"
#include "references/wire_state_editor.h"

#include "parameters/change_info.h"
#include "ui/card_save.h"

#include "references/doc_type_editor.h"
#include "references/building_editor.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_frame.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QTabBar>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Both statements must name the same savepoint, or the rollback would not find it.
const char kSavepoint[] = "savepoint bvx_ref_editor";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_ref_editor";

// The database's connection goes before the container's own. The result may be null, and Save then
// posts without a transaction.
TbuDBConnection *ConnOf(TbuDataContainer *C)
{
    if (C->Database() && C->Database()->DBConnection())
        return C->Database()->DBConnection();
    return C->DBConnection();
}

void Run(TbuDBConnection *C, const char *Sql)
{
    C->Execute(QString::fromLatin1(Sql), {}, static_cast<TbuBindVariables *>(nullptr));
}

} // namespace

TbuDataContainer *OwnerFrameContainer(QObject *AOwner)
{
    auto *frame = qobject_cast<TswDataFrame *>(AOwner);
    if (!frame)
        throw Exception(QStringLiteral("Invalid class typecast"));
    if (!frame->Container())
        throw Exception(QStringLiteral("Нет набора данных"));
    return frame->Container();
}

// The owner frame's container wins when its root name matches, ignoring case; the data module
// comes second. Throws rather than returning null.
TbuDataContainer *DataModuleContainer(QObject *AOwner, const QString &AName)
{
    if (auto *frame = qobject_cast<TswDataFrame *>(AOwner);
        frame && frame->Container() && frame->Container()->RootName().compare(AName, Qt::CaseInsensitive) == 0)
        return frame->Container();
    if (DM && DM->Database())
        if (TbuDataContainer *c = DM->Database()->FindContainer(AName))
            return c;
    throw Exception(QStringLiteral("Нет набора данных %1").arg(AName));
}

TRefEditorForm::TRefEditorForm(QWidget *AOwner, TbuDataContainer *AContainer, TSQLQueryOptions APostOptions)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer), FPostOptions(APostOptions)
{
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    FWrappers = std::make_unique<TWrapperList>(FContainer);
}

TRefEditorForm::~TRefEditorForm() = default;

bool TRefEditorForm::IsInserting() const
{
    return FContainer && FContainer->UserEditMode() == uemInsert;
}

// A page with a box layout takes the rows as a nested layout; a page without a layout takes them
// as its own.
QFormLayout *TRefEditorForm::RowsOn(QWidget *APage)
{
    auto *rows = new QFormLayout;
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->setLabelAlignment(Qt::AlignRight);
    if (auto *box = qobject_cast<QBoxLayout *>(APage->layout()))
        box->addLayout(rows);
    else if (!APage->layout())
        APage->setLayout(rows);
    return rows;
}

QFormLayout *TRefEditorForm::MainRows()
{
    // Built on the first call, so an editor's constructor and its BindFields work on the same
    // rows.
    if (FMainRows)
        return FMainRows;
    FMainScroll = Make<QScrollArea>(tsMain, "sbMain");
    FMainScroll->setWidgetResizable(true);
    FMainScroll->setFrameShape(QFrame::NoFrame);
    FMainScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(FMainScroll);
    body->setObjectName(QStringLiteral("pnlRows"));
    FMainRows = new QFormLayout(body);
    FMainRows->setContentsMargins(6, 6, 6, 6);
    FMainRows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    FMainRows->setLabelAlignment(Qt::AlignRight);
    FMainScroll->setWidget(body);
    if (!tsMain->layout())
        new QVBoxLayout(tsMain);
    tsMain->layout()->setContentsMargins(0, 0, 0, 0);
    tsMain->layout()->addWidget(FMainScroll);
    return FMainRows;
}

TDataWrapper *TRefEditorForm::BindRow(QFormLayout *ARows, const QString &AField, QWidget *AControl)
{
    auto *label = new QLabel(AControl->parentWidget());
    // The '$' is dropped from the object name: "$company" gives "lbl_company".
    label->setObjectName(QStringLiteral("lbl_") + QString(AField).remove(u'$'));
    ARows->addRow(label, AControl);
    if (!FContainer->FindField(AField)) {
        label->hide();
        AControl->hide();
        return nullptr;
    }
    return FWrappers->CreateWrapper(AField, AControl, label);
}

TDataWrapper *TRefEditorForm::BindCheck(QFormLayout *ARows, const QString &AField, QWidget *ACheck)
{
    // The empty label keeps the box in line with the controls of the other rows.
    ARows->addRow(QString(), ACheck);
    if (!FContainer->FindField(AField)) {
        ACheck->hide();
        return nullptr;
    }
    return FWrappers->CreateWrapper(AField, ACheck, nullptr);
}

void TRefEditorForm::Prepare()
{
    if (FPrepared)
        return;
    // Set before the work, so a step that throws is not run again by the next show.
    FPrepared = true;
    FRecord = FContainer->UserNewRecord();
    if (!FRecord)
        throw Exception(QStringLiteral("Запись не редактируется"));
    SetEditFormCaption(this, FContainer);
    if (DM && DM->DebugEnabled())
        SetSimpleInfo(FContainer, FRecord);
    // The order matters: LoadValues fills the wrappers BindFields made, AfterLoad may rely on the
    // loaded values, and ChoosePage comes after pages were added or shown.
    BindFields();
    FWrappers->LoadValues(FRecord);
    AfterLoad();
    ChoosePage();
    FitToRows();
}

void TRefEditorForm::FitToRows()
{
    if (!FMainRows)
        return;
    // The rows show without a scroll bar where the screen allows.
    QWidget *body = FMainRows->parentWidget();
    body->adjustSize();
    const QSize rows = body->sizeHint();
    const QSize frame = sizeHint();
    const int w = qMax(qMax(width(), minimumWidth()), rows.width() + 48);
    // Extra is the height of everything around the scroll box. Rows of 400 with an extra of 50 ask
    // for 458; rows of 900 would ask for 958 and are held at 720.
    const int extra = qMax(0, frame.height() - FMainScroll->sizeHint().height());
    const int h = qBound(minimumHeight(), rows.height() + extra + 8, 720);
    // A dialog of fixed height changes only its width; others may grow here but do not shrink.
    if (minimumHeight() == maximumHeight())
        resize(w, height());
    else
        resize(w, qMax(height(), h));
}

void TRefEditorForm::Loaded()
{
    TswDataFormDialogPC::Loaded();
    if (!FPrepared)
        GuardedCall([this] { Prepare(); });
}

void TRefEditorForm::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (!FPrepared)
        GuardedCall([this] { Prepare(); });
}

TframeChangeInfo *TRefEditorForm::AddHistoryPage(QWidget *APage)
{
    // A record being inserted has no history yet.
    if (!FContainer || !FRecord || IsInserting() || !PageControl)
        return nullptr;
    TframeChangeInfo *f = CreateChangeInfoFrame(this, APage ? APage : static_cast<QWidget *>(PageControl), FContainer,
                                                FRecord, {}, QString(), true);
    if (f)
        PageControl->tabBar()->show();
    return f;
}

void TRefEditorForm::ChoosePage()
{
    if (PageControl)
        LoadActivePage(PageControl, FContainer, 0);
}

void TRefEditorForm::StorePage()
{
    if (PageControl)
        SaveActivePage(PageControl, 0);
}

void TRefEditorForm::DoClose(TCloseAction &Action)
{
    // The base class may refuse the close by setting caNone; nothing is saved or cancelled then.
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        // When the save does not go through, the method ends here and the active page is not
        // stored.
        if (!SaveOnClose([this] { Save(); }, Action))
            return;
    } else {
        if (FContainer->UserEditMode() != uemNone)
            FContainer->UserCancel();
        // The cancelled edit's record must not be used any more.
        FRecord = nullptr;
        AfterCancel();
    }
    StorePage();
}

// Checks come first, then the controls are copied into the record, then the post. Any exception
// leaves through the caller, SaveOnClose.
void TRefEditorForm::Save()
{
    if (FContainer->UserEditMode() == uemNone || !FRecord)
        throw Exception(QStringLiteral("Запись не редактируется"));
    CheckBeforePost();
    FWrappers->SaveValues(FRecord, true);
    BeforePost();
    if (PostByOwnMeans())
        return;

    // Mode and original are read before the post, because the catch block needs them after the
    // edit may have ended.
    const TUserEditMode mode = FContainer->UserEditMode();
    TbuRecord orig = FContainer->UserOrigRecord();
    TbuDBConnection *conn = ConnOf(FContainer);
    // Inside a transaction someone else began, a savepoint marks where this save started, and the
    // commit is left to the owner of that transaction.
    const bool nested = conn && (conn->InTransaction() || conn->InWriteTransaction());
    // What the user typed and the row as it was: a failed save makes the pending edit again.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, FRecord, true);
    TbuRecord origWas = nullptr;
    if (mode == uemEdit && orig) {
        origWas = FContainer->CreateRecord(rimNone);
        FContainer->CopyRecordFrom(origWas, orig, true);
    }
    // Frees both copies on every way out. It is declared outside the try block, so the copies are
    // still there when the catch block restores from them.
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &A, &B;
        ~TFree()
        {
            if (A)
                C->DestroyRecord(A);
            if (B)
                C->DestroyRecord(B);
        }
    } freeCopies{FContainer, typed, origWas};

    TSQLQueryOptions options = FPostOptions;
    // A commit inside UserPost would make the row permanent before WriteDependents has run.
    options.setFlag(sqoCommit, false);
    TbuRecord posted = nullptr;
    BeginWait();
    struct TEnd
    {
        ~TEnd() { EndWait(); }
    } endWait;
    try {
        if (conn) {
            if (nested)
                Run(conn, kSavepoint);
            else
                conn->StartTransaction();
        }
        posted = FContainer->UserPost(options);
        WriteDependents(posted);
        if (conn && !nested)
            conn->Commit();
    } catch (...) {
        UndoCardSave(conn, nested, QString::fromLatin1(kRollbackSavepoint));
        // Memory follows the database: the rolled-back row leaves the container and the
        // pending edit is made again from what was typed.
        if (posted || FContainer->UserEditMode() == uemNone) {
            if (mode == uemInsert) {
                // The new row is deleted only if the container still holds it; then a fresh insert
                // receives what was typed.
                if (posted && ContainerHolds(FContainer, posted))
                    FContainer->DeleteRecord(posted);
                FRecord = FContainer->UserInsert();
                FContainer->CopyRecordFrom(FRecord, typed, false);
            } else {
                // The original gets its old values back before the edit is reopened, so the new
                // edit starts from the row as it was before the save.
                if (orig && origWas) {
                    FContainer->CopyRecordFrom(orig, origWas, true);
                    FContainer->UpdateRecord(orig);
                }
                FRecord = FContainer->UserEdit(orig);
                FContainer->CopyRecordFrom(FRecord, typed, true);
            }
        }
        // Rethrown so that the close steps learn of the failure.
        throw;
    }
    FRecord = posted;
    AfterCommit(posted);
}

// The building and wire state editors are registered through functions of their own.
void RegisterReferenceEditorClasses()
{
    TbvxClassRegistry::Register<TfrmBillEntryType>();
    TbvxClassRegistry::Register<TfrmDocTypes>();
    RegisterBuildingEditor();
    RegisterWireStateEditor();
}
