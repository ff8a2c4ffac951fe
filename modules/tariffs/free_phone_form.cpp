/*
 * Builds the dialog for free phone masks and, for new rows, does the inserting itself. The
 * constructor creates the controls and binds those shared by both uses; BindFields then picks the
 * page: one bound edit for an existing row, or a free text list for new ones. The service group
 * has no bound control: its buttons write straight to the record and ShowServiceGroup redraws it.
 * On posting a new entry, PostByOwnMeans turns the pending record into a pattern, inserts one row
 * per mask within a transaction or savepoint, and brings the pending record back if something
 * fails.
 */
#include "tariffs/free_phone_form.h"
#include "tariffs/data/tariff_routines.h"

#include "clientcard/ref_editors_choosers.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "ui/application.h"
#include "ui/data_wrappers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Both hooks are copied into a form when it is constructed, so setting one later has no effect on
// a form already made.
std::function<bool(QWidget *AOwner, qint64 &AServiceGroupId)> FreePhoneSelectSrvGroupHook;
std::function<bool(QWidget *AOwner, QStringList &ALines)> FreePhoneTemplateInputHook;

TfrmFreePhone::TfrmFreePhone(QWidget *AOwner)
    : TRefEditorForm(AOwner, DataModuleContainer(AOwner, QStringLiteral("free_phones")), TSQLQueryOptions(sqoReselect) | sqoCommit)
{
    setObjectName(QStringLiteral("frmFreePhone"));
    setMinimumWidth(405);
    setFixedHeight(427);
    PageControl->tabBar()->hide();
    OnSelectSrvGroup = FreePhoneSelectSrvGroupHook;
    if (!OnSelectSrvGroup)
        // Telephony groups, sub-groups too, with the current one chosen on opening.
        OnSelectSrvGroup = [this](QWidget *AOwner, qint64 &AId) {
            TbuDataContainer *c = FContainer;
            // The connection of the container's database comes first; the container's own is the
            // fallback when there is no database or it has no connection.
            TbuDBConnection *db = c->Database() && c->Database()->DBConnection() ? c->Database()->DBConnection()
                                                                                 : c->DBConnection();
            // AId carries the current group in and the chosen one out.
            return SelectServiceGroup(AOwner, db, {QStringLiteral("T"), 0, AId, true}, AId);
        };
    OnTemplateInput = FreePhoneTemplateInputHook;
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    cbCallType = Make<QComboBox>(body, "cbCallType");
    cbCallType->setMaxVisibleItems(20);
    edBegin = Make<QDateEdit>(body, "edBegin");
    edEnd = Make<QDateEdit>(body, "edEnd");
    for (QDateEdit *e : {edBegin, edEnd})
        e->setCalendarPopup(true);
    chbIsExactSearch = Make<QCheckBox>(body, "chbIsExactSearch");

    auto *group = Make<QWidget>(body, "pnlSrvGroup");
    auto *gl = new QHBoxLayout(group);
    gl->setContentsMargins(0, 0, 0, 0);
    lbxSrvGroup = Make<QListWidget>(group, "lbxSrvGroup");
    lbxSrvGroup->setMaximumHeight(64);
    auto *buttons = new QVBoxLayout;
    btSelectSrvGroup = Make<QToolButton>(group, "btSelectSrvGroup");
    btSelectSrvGroup->setText(QStringLiteral("…"));
    btSelectSrvGroup->setToolTip(QStringLiteral("Выбрать группу услуг"));
    btDeleteSrvGroup = Make<QToolButton>(group, "btDeleteSrvGroup");
    btDeleteSrvGroup->setText(QStringLiteral("×"));
    btDeleteSrvGroup->setToolTip(QStringLiteral("Очистить группу услуг"));
    buttons->addWidget(btSelectSrvGroup);
    buttons->addWidget(btDeleteSrvGroup);
    buttons->addStretch(1);
    gl->addWidget(lbxSrvGroup, 1);
    gl->addLayout(buttons);

    Notebook1 = Make<QStackedWidget>(body, "Notebook1");
    auto *pageDefault = Make<QWidget>(Notebook1, "Default");
    auto *dl = new QFormLayout(pageDefault);
    dl->setContentsMargins(0, 0, 0, 0);
    edPhone = Make<QLineEdit>(pageDefault, "edPhone");
    // BindFields finds this label by its object name to pair it with the edit; renaming it here
    // alone would break that search.
    auto *lblPhone = Make<QLabel>(pageDefault, "lbl_phone_mask");
    dl->addRow(lblPhone, edPhone);
    auto *pageQuery = Make<QWidget>(Notebook1, "Query");
    auto *ql = new QVBoxLayout(pageQuery);
    ql->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Список номеров"), pageQuery);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    tbxTemplate = Make<QToolButton>(pageQuery, "tbxTemplate");
    tbxTemplate->setText(QStringLiteral("По шаблону"));
    tbxTemplate->setToolTip(QStringLiteral("Создать номера по шаблону"));
    tbxClear = Make<QToolButton>(pageQuery, "tbxClear");
    tbxClear->setText(QStringLiteral("Очистить"));
    tbxClear->setToolTip(QStringLiteral("Очистить список"));
    bar->addWidget(title);
    bar->addStretch(1);
    bar->addWidget(tbxTemplate);
    bar->addWidget(tbxClear);
    ql->addLayout(bar);
    mmNames = Make<QPlainTextEdit>(pageQuery, "mmNames");
    ql->addWidget(mmNames, 1);
    // The order fixes the indexes that BindFields uses: 0 is the single mask, 1 the list.
    Notebook1->addWidget(pageDefault);
    Notebook1->addWidget(pageQuery);

    // The mask edit is left out of these bindings, because a new entry takes its masks from the
    // list; BindFields binds it for an existing row.
    BindRow(rows, QStringLiteral("$call_type_name"), cbCallType);
    BindRow(rows, QStringLiteral("begin_dt"), edBegin);
    BindRow(rows, QStringLiteral("end_dt"), edEnd);
    BindCheck(rows, QStringLiteral("is_exact_search"), chbIsExactSearch);
    rows->addRow(new QLabel(QStringLiteral("Группа услуг"), body), group);
    rows->addRow(Notebook1);

    connect(btSelectSrvGroup, &QToolButton::clicked, this, Guarded([this](bool) { btSelectSrvGroupClick(); }));
    connect(btDeleteSrvGroup, &QToolButton::clicked, this, Guarded([this](bool) { btDeleteSrvGroupClick(); }));
    connect(tbxTemplate, &QToolButton::clicked, this, Guarded([this](bool) { tbxTemplateClick(); }));
    connect(tbxClear, &QToolButton::clicked, this, Guarded([this](bool) { tbxClearClick(); }));
}

// Chooses between the two uses of the form. With a new entry the mask field stays unbound and the
// list page shows; with an existing row the edit is bound to phone_mask and its page shows.
void TfrmFreePhone::BindFields()
{
    if (IsInserting()) {
        Notebook1->setCurrentIndex(1);
        // A new row starts today.
        if (TbuField *b = FContainer->FindField(u"begin_dt"); b && b->IsNull(FRecord))
            b->SetAsVariant(FRecord, QDateTime(QDate::currentDate(), QTime()));
    } else {
        auto *label = Notebook1->widget(0)->findChild<QLabel *>(QStringLiteral("lbl_phone_mask"));
        FWrappers->CreateWrapper(QStringLiteral("phone_mask"), edPhone, label);
        Notebook1->setCurrentIndex(0);
    }
    // Checked here and not in the constructor, so a function given to the form before binding
    // still brings up its button.
    btSelectSrvGroup->setVisible(bool(OnSelectSrvGroup));
    tbxTemplate->setVisible(bool(OnTemplateInput));
}

void TfrmFreePhone::AfterLoad()
{
    ShowServiceGroup();
}

// Redraws the group from the record, so whoever changes service_group_id must call it afterwards.
// Both null and 0 show as no group, and an id that is not found is shown by its number instead of
// leaving the list blank.
void TfrmFreePhone::ShowServiceGroup()
{
    lbxSrvGroup->clear();
    TbuField *f = FContainer->FieldByName(u"service_group_id");
    if (!FRecord || f->IsNull(FRecord) || f->GetAsInt64(FRecord) == 0) {
        lbxSrvGroup->addItem(QStringLiteral("( нет )"));
        return;
    }
    const qint64 id = f->GetAsInt64(FRecord);
    TServiceGroupLabel label;
    if (!TFreePhoneRoutines::ServiceGroupLabel(FContainer->Database()->DBConnection(), id, label)) {
        lbxSrvGroup->addItem(QStringLiteral("! Группа #%1 не найдена").arg(id));
        return;
    }
    // Three lines, each indented further: client code, contract, group name.
    lbxSrvGroup->addItem(QStringLiteral("• ") + label.ClientCode);
    lbxSrvGroup->addItem(QStringLiteral("  • ") + label.ContractIdent);
    lbxSrvGroup->addItem(QStringLiteral("    • ") + label.Name);
}

void TfrmFreePhone::btSelectSrvGroupClick()
{
    if (!OnSelectSrvGroup)
        return;
    TbuField *f = FContainer->FieldByName(u"service_group_id");
    // The chooser works on a local copy, so a cancelled choice leaves the record as it was. 0
    // stands for no current group.
    qint64 id = f->IsNull(FRecord) ? 0 : f->GetAsInt64(FRecord);
    if (!OnSelectSrvGroup(this, id))
        return;
    // Changes the record being edited; the database sees it when the form is posted.
    f->SetAsInt64(FRecord, id);
    ShowServiceGroup();
}

void TfrmFreePhone::btDeleteSrvGroupClick()
{
    FContainer->FieldByName(u"service_group_id")->SetNull(FRecord);
    ShowServiceGroup();
}

// Adds the made numbers after what the list already holds, so several templates can be used in
// turn. Cancelling adds nothing.
void TfrmFreePhone::tbxTemplateClick()
{
    QStringList lines;
    if (OnTemplateInput && OnTemplateInput(this, lines))
        for (const QString &l : lines)
            mmNames->appendPlainText(l);
}

void TfrmFreePhone::tbxClearClick()
{
    mmNames->clear();
}

// Returns false at once for an existing row, having done nothing, and true once the rows of a new
// entry are inserted. A failure leaves by exception, with a pending record in place again.
bool TfrmFreePhone::PostByOwnMeans()
{
    if (!IsInserting())
        return false;
    QStringList masks;
    // Lines are trimmed and blank ones dropped: "8800", a line of spaces and " 8804 " give two
    // masks. A mask typed twice stays twice and makes two rows.
    for (const QString &line : mmNames->toPlainText().split(u'\n'))
        if (const QString text = line.trimmed(); !text.isEmpty())
            masks << text;
    // Thrown before the pending record is given up, so the dialog simply goes on with it.
    if (masks.isEmpty())
        throw Exception(QStringLiteral("Укажите телефонные номера"));

    // One row per mask, all or none, in one transaction with one commit. What was typed is kept
    // so that a failure makes the pending insert again with it.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    // Must come before UserCancel below, which discards the record being copied.
    FContainer->CopyRecordFrom(typed, FRecord, false);
    // Destroys the pattern record on every way out, by return or by exception. It works on a
    // reference to typed, so it has to be declared after it.
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &R;
        ~TFree() { C->DestroyRecord(R); }
    } freeTyped{FContainer, typed};
    TbuField *mask = FContainer->FieldByName(u"phone_mask");
    TbuDBConnection *conn = FContainer->Database()->DBConnection();
    // Inside a transaction opened elsewhere a savepoint marks the start, so a failure undoes these
    // rows and keeps the caller's earlier work.
    const bool nested = conn->InTransaction() || conn->InWriteTransaction();
    QList<TbuRecord> posted;
    // Ends the form's pending insert, because the loop starts one of its own for each mask.
    // FRecord is cleared so that it does not point to the discarded record.
    FContainer->UserCancel();
    FRecord = nullptr;
    try {
        if (nested)
            conn->Execute(QStringLiteral("savepoint bvx_free_phones"), {}, static_cast<TbuBindVariables *>(nullptr));
        else
            conn->StartTransaction();
        // Each row takes the whole pattern first and its own mask second; the other way round the
        // copy would overwrite the mask. Posted records are remembered so that they can be taken
        // out of the container after a failure.
        for (const QString &text : masks) {
            TbuRecord r = FContainer->UserInsert();
            FContainer->CopyRecordFrom(r, typed, false);
            mask->SetAsString(r, text);
            posted << FContainer->UserPost({});
        }
        // In the nested case the commit is left to whoever opened the outer transaction.
        if (!nested)
            conn->Commit();
    } catch (...) {
        // A rollback that fails too is swallowed here, so that the rethrow below still carries the
        // error that started it.
        try {
            if (nested)
                conn->Execute(QStringLiteral("rollback to savepoint bvx_free_phones"), {},
                              static_cast<TbuBindVariables *>(nullptr));
            else if (conn->InTransaction() || conn->InWriteTransaction())
                conn->Rollback();
        } catch (const std::exception &) {
            // The first error is the one the user must see.
        }
        // No rolled-back row stays shown; the dialog goes on with what was typed.
        if (FContainer->UserEditMode() != uemNone)
            FContainer->UserCancel();
        // The database rows are already undone; this removes their records from the container.
        // Each is looked up first, so one no longer there is skipped, and the break leaves the
        // inner loop because the list it walks has just changed.
        for (TbuRecord r : posted)
            for (TbuRecord x : *FContainer->Records())
                if (x == r) {
                    FContainer->DeleteRecord(r);
                    break;
                }
        // A fresh pending record gets the typed values back, while the mask list in mmNames was
        // not touched, so the user can correct it and press OK again.
        FRecord = FContainer->UserInsert();
        FContainer->CopyRecordFrom(FRecord, typed, false);
        // Passes on the exception of the outer catch; the inner one has been dealt with by now.
        throw;
    }
    return true;
}
