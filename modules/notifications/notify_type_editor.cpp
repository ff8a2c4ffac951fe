/*
 * Implements two editor forms over a common base: a notification type with its handlers, and a
 * service with a password, attributes and history. The constructors only create widgets and pages;
 * BindFields() ties them to the record and opens the grids. Handlers are edited in a cloned
 * container loaded for one type, while attributes wait in a buffer until WriteDependents() writes
 * them with the posted service's id. Both destructors delete the grid by hand, since the rows it
 * shows are held by members of the form.
 */
#include "notifications/notify_type_editor.h"

#include "notifications/data/notification_routines.h"

#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/wrapper_edit_frame.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The page gets an empty layout without margins, so a frame placed on it later fills the whole
// tab.
QWidget *AddPage(QTabWidget *Pages, const char *Name, const QString &Caption)
{
    auto *page = new QWidget(Pages);
    page->setObjectName(QString::fromLatin1(Name));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    Pages->addTab(page, Caption);
    return page;
}

// Rows stays owned by the caller and must outlive the frame. The frame is returned unopened, so
// that the caller can set its handlers and switch off actions before calling Open().
TframeWrapperEdit *GridOn(QObject *Owner, QWidget *Page, const char *Name, TbuDataContainer *Rows)
{
    auto *frame = new TframeWrapperEdit(Owner);
    frame->setObjectName(QString::fromLatin1(Name));
    TswDataFrame::PlaceOn(frame, Page);
    frame->Init();
    frame->SetContainer(Rows);
    return frame;
}

} // namespace

// ---- notification type ----

TfrmNtfctnTypes::TfrmNtfctnTypes(QWidget *AOwner) : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner), sqoCommit)
{
    setObjectName(QStringLiteral("frmNtfctnTypes"));
    setMinimumSize(460, 420);
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edCode = Make<QLineEdit>(body, "edCode");
    edName = Make<QLineEdit>(body, "edName");
    memMessage = Make<QPlainTextEdit>(body, "memMessage");
    chbIsSubRequired = Make<QCheckBox>(body, "chbIsSubRequired");
    chbSmsCheckUserTime = Make<QCheckBox>(body, "chbSmsCheckUserTime");
    memRemark = Make<QPlainTextEdit>(body, "memRemark");
    edDisplayPosition = Make<QDoubleSpinBox>(body, "edDisplayPosition");
    edDisplayPosition->setDecimals(0);
    // The default range of a QDoubleSpinBox ends at 99.99, so a stored position such as 150 would
    // not fit without this.
    edDisplayPosition->setRange(-1e9, 1e9);
    edFlags = Make<QLineEdit>(body, "edFlags");
    for (QPlainTextEdit *m : {memMessage, memRemark})
        m->setMaximumHeight(72);
    tsHandlers = AddPage(PageControl, "tsHandlers", QStringLiteral("Обработчики"));
}

TfrmNtfctnTypes::~TfrmNtfctnTypes()
{
    // The grid goes before the rows it shows.
    if (FNtfctnsFrame) {
        // Members are destroyed after this body and child widgets only later, by the base class.
        // Left to its parent, the frame would outlive FHandlers and point at rows that are gone.
        FNtfctnsFrame->Done();
        delete FNtfctnsFrame;
    }
}

void TfrmNtfctnTypes::BindFields()
{
    QFormLayout *rows = MainRows();
    BindRow(rows, QStringLiteral("code"), edCode);
    BindRow(rows, QStringLiteral("name"), edName);
    BindRow(rows, QStringLiteral("message"), memMessage);
    BindCheck(rows, QStringLiteral("is_sub_required"), chbIsSubRequired);
    BindCheck(rows, QStringLiteral("sms_check_user_time"), chbSmsCheckUserTime);
    BindRow(rows, QStringLiteral("remark"), memRemark);
    BindRow(rows, QStringLiteral("display_position"), edDisplayPosition);
    BindRow(rows, QStringLiteral("flags"), edFlags);

    const bool existing = !IsInserting();
    // A new type has no stored id that handlers could refer to, so the page is hidden and the grid
    // is not built; HandlersFrame() then returns null.
    PageControl->setTabVisible(PageControl->indexOf(tsHandlers), existing);
    if (!existing)
        return;
    // The id is taken by value here and copied into both handlers below, so they do not read
    // FRecord again.
    const QVariant typeId = FContainer->FieldByName(u"ntfctn_type_id")->GetAsVariant(FRecord);
    TbuDataContainer *shared = FContainer->Database()->GetContainer(QStringLiteral("ntfctn_type_hndlrs"));
    // The rows of one type are loaded into a clone owned by this form, not into the container that
    // the database hands out under this name.
    FHandlers = shared->CreateClone(QString(), QStringLiteral("_edit"), {}, QString());
    if (TbuField *code = FHandlers->FindField(u"ntfctn_type_code"))
        code->SetNotVisible(true);
    FNtfctnsFrame = GridOn(this, tsHandlers, "frHandlers", FHandlers.get());
    TbuField *fk = FHandlers->FieldByName(u"ntfctn_type_id");
    // A row added while type 7 is edited gets 7 as its ntfctn_type_id, which links it to the type.
    // The captured field belongs to FHandlers and stays valid because the frame is deleted first.
    FNtfctnsFrame->OnCreateNewRecord = [fk, typeId](TframeWrapperEdit *, TbuRecord R) { fk->SetAsVariant(R, typeId); };
    TbuDataContainer *handlers = FHandlers.get();
    FNtfctnsFrame->OnRefresh = [handlers, fk, typeId](TswDataFrame *) { handlers->SQLCheckUpByFK(fk, typeId); };
    // Both handlers must be set by now: Refresh() is what loads the rows, through OnRefresh.
    FNtfctnsFrame->Open();
    FNtfctnsFrame->Refresh();
}

void TfrmNtfctnTypes::AfterLoad()
{
    edName->setFocus();
}

// ---- ISG service ----

TfrmISGService::TfrmISGService(QWidget *AOwner)
    : TRefEditorForm(AOwner, DataModuleContainer(AOwner, QStringLiteral("isg_services")), sqoCommit)
{
    setObjectName(QStringLiteral("frmISGService"));
    setMinimumSize(460, 320);
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edName = Make<QLineEdit>(body, "edName");
    edPass = Make<QLineEdit>(body, "edPass");
    // Typed characters are not shown, nor can they be copied out.
    edPass->setEchoMode(QLineEdit::Password);
    edPass->setContextMenuPolicy(Qt::NoContextMenu);
    memRemark = Make<QPlainTextEdit>(body, "memRemark");
    tsAttributes = AddPage(PageControl, "tsAttributes", QStringLiteral("Атрибуты"));
    tsHistory = AddPage(PageControl, "tsHistory", QStringLiteral("Протокол"));
}

TfrmISGService::~TfrmISGService()
{
    if (FAttributesFrame) {
        // Same order as in the other editor: the frame must be gone before the member
        // FAttributesBuffer is destroyed.
        FAttributesFrame->Done();
        delete FAttributesFrame;
    }
}

void TfrmISGService::BindFields()
{
    // A copy is renamed in the record before the rows are bound, so the name box works with the
    // new name from the start.
    if (FContainer->UserEditModeEx() == umeNewAsCopy)
        if (TbuField *name = FContainer->FindField(u"name"))
            name->SetAsString(FRecord, MakeCopyName(name->GetAsString(FRecord)));
    QFormLayout *rows = MainRows();
    BindRow(rows, QStringLiteral("name"), edName);
    BindRow(rows, QStringLiteral("passwd"), edPass);
    BindRow(rows, QStringLiteral("note"), memRemark);

    TbuDataContainer *dets = FContainer->Database()->GetContainer(QStringLiteral("isg_service_dets"));
    // Edits collect in this buffer and reach the database only in WriteDependents(), so leaving
    // the dialog without saving keeps the stored attributes as they were.
    FAttributesBuffer = TswContainerBuffer::CreateWithClone(dets, true);
    TbuDataContainer *clone = FAttributesBuffer->Source();
    TbuField *fk = clone->FieldByName(u"isg_service_id");
    TbuField *id = FContainer->FieldByName(u"isg_service_id");
    const TUserEditModeEx mode = FContainer->UserEditModeEx();
    // A copy of service 5 loads the attributes of 5, puts them in through InsertRecords and sets
    // FCopyOfId to 5. An edited service adds its own stored rows instead. A new service that is no
    // copy matches neither branch: the buffer starts empty and FCopyOfId stays 0.
    if (mode == umeNewAsCopy && FContainer->UserOrigRecord() && !id->IsNull(FContainer->UserOrigRecord())) {
        FCopyOfId = id->GetAsInt64(FContainer->UserOrigRecord());
        clone->SQLCheckUpByFK(fk, id->GetAsVariant(FContainer->UserOrigRecord()));
        FAttributesBuffer->InsertRecords(clone->Records(), false);
    } else if (mode == umeEdit && !id->IsNull(FRecord)) {
        clone->SQLCheckUpByFK(fk, id->GetAsVariant(FRecord));
        FAttributesBuffer->AddRecordsFromRecordSet(clone->Records());
    }
    FAttributesFrame = GridOn(this, tsAttributes, "frAttributes", FAttributesBuffer.get());
    FAttributesFrame->OnCreateNewRecord = [this](TframeWrapperEdit *, TbuRecord R) { NewAttributeRow(R); };
    // Refreshing is switched off because the buffer holds edits that are not in the database yet.
    FAttributesFrame->AllowAction(FAttributesFrame->acRefresh, false);
    FAttributesFrame->SetCanRefresh(false);
    FAttributesFrame->Open();
    // The history of an existing service only.
    const bool history = AddHistoryPage(tsHistory) != nullptr;
    PageControl->setTabVisible(PageControl->indexOf(tsHistory), history);
}

void TfrmISGService::NewAttributeRow(TbuRecord ARecord)
{
    TbuField *seq = FAttributesBuffer->FieldByName(u"seq");
    // The new number is the highest one plus 1: rows 1, 2 and 5 give 6, and an empty list gives 1.
    // The new row itself and rows without a number are left out.
    qint64 last = 0;
    for (TbuRecord r : *FAttributesBuffer->Records())
        if (r != ARecord && !seq->IsNull(r))
            last = qMax(last, seq->GetAsInt64(r));
    seq->SetAsInt64(ARecord, last + 1);
    // Without the data module there is no work date, and today is taken. The null QTime below
    // makes the value midnight of that day.
    const QDate day = DM ? DateTimeToQDateTime(DM->WorkDate()).date() : QDate::currentDate();
    FAttributesBuffer->FieldByName(u"begin_dt")->SetAsVariant(ARecord, QDateTime(day, QTime()));
}

void TfrmISGService::CheckBeforePost()
{
    // The stored password is never shown: an empty box keeps it, but a new service (not a
    // copy, which takes its source's) needs one.
    if (FContainer->UserEditMode() == uemInsert && FCopyOfId == 0 && edPass->text().isEmpty())
        RaiseFieldRequired(QStringLiteral("Пароль"), edPass);
}

void TfrmISGService::WriteDependents(TbuRecord APosted)
{
    // The password and the attributes go with the service: the same transaction, one commit.
    const QVariant id = FContainer->FieldByName(u"isg_service_id")->GetAsVariant(APosted);
    TbuDBConnection *conn = FContainer->Database()->DBConnection();
    // Typed text wins, also for a copy. With an empty box a copy takes the password of its source;
    // for an edited service FCopyOfId is 0, so neither call is made and the stored password stays.
    if (!edPass->text().isEmpty())
        TIsgServiceRoutines::SetPassword(conn, id.toLongLong(), edPass->text());
    else if (FCopyOfId != 0)
        TIsgServiceRoutines::CopyPassword(conn, id.toLongLong(), FCopyOfId);
    // Rows made by NewAttributeRow() carry no service id, and a new service has one only once it
    // is posted, so the id is set on all rows just before the write.
    FAttributesBuffer->SetFieldValueForAllRecs(QStringLiteral("isg_service_id"), id);
    FAttributesBuffer->ApplyBatchOnDBSide(false, rmNone, false, AllBatchOperations);
}

void TfrmISGService::DoClose(TCloseAction &Action)
{
    // The base class decides first and may set caNone to refuse closing; the grid must then stay
    // open, as the form remains in use.
    TRefEditorForm::DoClose(Action);
    if (Action != caNone && FAttributesFrame)
        FAttributesFrame->Close();
}
