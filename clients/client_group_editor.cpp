/*
 * Shows one client group in a form bound to the container's pending record and writes that record
 * when the dialog closes with OK. NewClientGroup and EditClientGroup open the user insert or edit
 * before they build the form, since the constructor takes its record from that open operation.
 * Field wrappers carry values between FRecord and the controls, while the parent links write
 * par_group_id straight into FRecord. DoClose then either hands SaveData to SaveOnClose or cancels
 * the user operation.
 */
#include "client_group_editor.h"
#include "card_save.h"

#include "client_groups_tree.h"
#include "contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QVBoxLayout>

namespace {

// Both strings must name the same savepoint. Rolling back to it undoes the group's write and keeps
// what the caller's transaction did earlier.
const char kSavepoint[] = "savepoint bvx_client_group";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_client_group";

TbuDBConnection *Conn() { return ClientObjectsConnection(); }

QLabel *LinkLabel(const QString &Name, const QString &Text, const QString &Hint, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    l->setToolTip(Hint);
    l->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// A label that runs its handler when clicked.
class TClickFilter : public QObject
{
public:
    // The label is the filter's parent, so Qt deletes the filter with it and the pointer that new
    // returns may be dropped.
    TClickFilter(QLabel *L, std::function<void()> F) : QObject(L), FProc(std::move(F)) { L->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::MouseButtonRelease)
            GuardedCall(FProc);
        return false;
    }
    std::function<void()> FProc;
};

// Reruns the accept function of a filtered lookup and renews the combo's list. The function reads
// state outside the records, such as FCompanyId, so a change of that state needs this call.
void Refilter(TComboBoxWrapper *W)
{
    if (!W)
        return;
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(W->Records()))
        f->FullReindex();
    W->UpdateLookupRecords();
}

} // namespace

// Needs a user insert or edit already open on the container. BuildUi must come before the
// wrappers, which take its controls, and LoadValues after both.
TfrmClientGroup::TfrmClientGroup(QWidget *AOwner, TbuDataContainer *AContainer)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer ? AContainer : ClientGroupsContainer())
{
    setObjectName(QStringLiteral("frmClientGroup"));
    setMinimumSize(501, 457);
    ChooseParent = [](QWidget *O, TSelectParentGroupData &D) { return SelectParentClientGroup(O, D); };
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    btnOk->setEnabled(TbvxPermissions::Allow(FContainer, avEdit, QString(), true));
    FContainer->SetFormCaption(QStringLiteral("Группа клиентов"));
    SetEditFormCaption(this, FContainer);
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Группа клиентов"));
    FRecord = FContainer->UserNewRecord();
    FEditSource = FContainer->UserEditMode() == uemEdit ? FContainer->UserOrigRecord() : nullptr;
    FContainer->SQLCheckUpLookup();
    BuildUi();
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    auto lbl = [this](const char *name) { return findChild<QLabel *>(QString::fromLatin1(name)); };
    FWrappers->CreateWrapper(u"name"_qs, edName, lbl("TntLabel1"))->SetIsRequired(true);
    FWrappers->CreateWrapper(u"code"_qs, edCode, lbl("lblCode"));
    FWrappers->CreateWrapper(u"$personal"_qs, lbPersonal, lbl("TntLabel3"));
    FWrappers->CreateWrapper(u"priority"_qs, edPriority, lbl("lblPriority"));
    FWrappers->CreateWrapper(u"remark"_qs, edRemark, lbl("TntLabel2"));
    FWrappers->CreateWrapper(u"$company"_qs, cbxCompany, lbl("lblCompany"));
    FwrCompanyInfo = FWrappers->CreateWrapperWithFilter(
        u"$company_info"_qs, cbxCompanyInfo, lbl("lblCompanyInfo"), [this](TbuRecord R, bool &Accept) {
            // With company 7 chosen, details with company_id 7 or null pass and those of company 8
            // do not; 0, no company, lets all of them through. FCompanyId is read at call time, so
            // the filter follows later choices.
            TbuDataContainer *ci = ClientObjectsDatabase()->FindContainer(u"company_info"_qs);
            TbuField *f = ci->FieldByName(u"company_id"_qs);
            Accept = FCompanyId == 0 || f->IsNull(R) || f->AsInt64(R) == FCompanyId;
        });
    TbuField *company = FContainer->FieldByName(u"company_id"_qs);
    FCompanyId = company->IsNull(FRecord) ? 0 : company->AsInt64(FRecord);
    // Connected before LoadValues, so an index change that loading makes runs the handler too. An
    // item without valid data gives 0, which lifts the filter.
    connect(cbxCompany, &QComboBox::currentIndexChanged, this, [this] {
        GuardedCall([this] {
            const QVariant id = cbxCompany->currentData();
            FCompanyId = id.isValid() ? id.toLongLong() : 0;
            Refilter(FwrCompanyInfo);
        });
    });
    connect(cbxCompanyInfo, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant id = cbxCompanyInfo->currentData();
        FCompanyInfoId = id.isValid() ? id.toLongLong() : 0;
    });
    FWrappers->LoadValues(FRecord);
    RebuildParents();
    // A new group has its id before it is posted.
    TbuField *id = FContainer->FieldByName(u"client_group_id"_qs);
    // A sequence number is not handed back on Cancel, so ids can have gaps.
    if (id->IsNull(FRecord))
        id->SetAsVariant(FRecord, Conn()->GetNextSequence(u"client_groups_seq"_qs));
    new TClickFilter(lbChangeParent, [this] { lbChangeParentClick(); });
    new TClickFilter(lbRootParent, [this] { lbRootParentClick(); });
    if (edName->isEnabled())
        edName->setFocus();
}

// Defined here because the header only forward-declares TWrapperList, and unique_ptr needs the
// complete type to delete it.
TfrmClientGroup::~TfrmClientGroup() = default;

// Only creates and places controls; values come later through the wrappers. The constructor finds
// the labels again by the object names given here, so renaming one on one side alone leaves its
// wrapper with a null label.
void TfrmClientGroup::BuildUi()
{
    tsMain->setWindowTitle(QStringLiteral("Основные"));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(grid);
    int row = 0;
    auto label = [&](const char *name, const QString &text = QString()) {
        auto *l = new QLabel(text, tsMain);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    edName = new QLineEdit(tsMain);
    edName->setObjectName(u"edName"_qs);
    grid->addWidget(label("TntLabel1"), row, 0);
    grid->addWidget(edName, row++, 1, 1, 2);
    edCode = new QLineEdit(tsMain);
    edCode->setObjectName(u"edCode"_qs);
    grid->addWidget(label("lblCode"), row, 0);
    grid->addWidget(edCode, row++, 1, 1, 2);

    grid->addWidget(label("lblParents", u"Родительская группа:"_qs), row, 0, Qt::AlignTop);
    lbParents = new QListWidget(tsMain);
    lbParents->setObjectName(u"lbParents"_qs);
    lbParents->setMaximumHeight(72);
    grid->addWidget(lbParents, row, 1);
    auto *links = new QVBoxLayout;
    lbChangeParent = LinkLabel(u"lbChangeParent"_qs, u"Изменить"_qs, u"Изменить родительскую зону"_qs, tsMain);
    lbRootParent = LinkLabel(u"lbRootParent"_qs, u"Сделать корневой"_qs, u"Сделать зону корневой"_qs, tsMain);
    links->addWidget(lbChangeParent);
    links->addWidget(lbRootParent);
    links->addStretch();
    grid->addLayout(links, row++, 2);

    cbxCompany = new QComboBox(tsMain);
    cbxCompany->setObjectName(u"cbxCompany"_qs);
    cbxCompany->setMaxVisibleItems(20);
    cbxCompanyInfo = new QComboBox(tsMain);
    cbxCompanyInfo->setObjectName(u"cbxCompanyInfo"_qs);
    cbxCompanyInfo->setMaxVisibleItems(16);
    grid->addWidget(label("lblCompany"), row, 0);
    grid->addWidget(cbxCompany, row++, 1, 1, 2);
    grid->addWidget(label("lblCompanyInfo"), row, 0);
    grid->addWidget(cbxCompanyInfo, row++, 1, 1, 2);

    lbPersonal = new QLabel(tsMain);
    lbPersonal->setObjectName(u"lbPersonal"_qs);
    QFont bold = lbPersonal->font();
    bold.setBold(true);
    lbPersonal->setFont(bold);
    edPriority = new QDoubleSpinBox(tsMain);
    edPriority->setDecimals(0);
    edPriority->setObjectName(u"edPriority"_qs);
    // With no decimals the box holds whole numbers from 1 to 5; Qt clamps a value outside that
    // range when it is set.
    edPriority->setRange(1, 5);
    auto *owner = new QHBoxLayout;
    owner->setSpacing(8);
    owner->addWidget(lbPersonal, 1);
    owner->addWidget(label("lblPriority"));
    owner->addWidget(edPriority);
    grid->addWidget(label("TntLabel3"), row, 0);
    grid->addLayout(owner, row++, 1, 1, 2);

    edRemark = new QPlainTextEdit(tsMain);
    edRemark->setObjectName(u"edRemark"_qs);
    grid->addWidget(label("TntLabel2"), row, 0, Qt::AlignTop);
    grid->addWidget(edRemark, row, 1, 1, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    if (PageControl)
        PageControl->setTabText(PageControl->indexOf(tsMain), QStringLiteral("Основные"));
}

void TfrmClientGroup::RebuildParents()
{
    lbParents->clear();
    QList<TbuRecord> chain = ClientGroupParents(FContainer, FRecord);
    TbuField *name = FContainer->FieldByName(u"name"_qs);
    // Walks the chain from its last element to its first, three spaces deeper each time. With
    // three records, chain[2] gets 0 spaces, chain[1] gets 3 and chain[0] gets 6, at the bottom,
    // where the selection is then put.
    for (qsizetype k = 0; k < chain.size(); ++k)
        lbParents->addItem(QString(int(3 * k), u' ') + QStringLiteral("• ") + name->AsString(chain[chain.size() - 1 - k]));
    if (lbParents->count() > 0)
        lbParents->setCurrentRow(lbParents->count() - 1);
    TbuField *par = FContainer->FieldByName(u"par_group_id"_qs);
    lbChangeParent->setText(par->IsNull(FRecord) ? QStringLiteral("Выбрать") : QStringLiteral("Изменить"));
}

// Passes the present ids to ChooseParent, which returns the choice in the same structure; 0 stands
// for a null parent both ways. The choice goes into FRecord and reaches the database when SaveData
// posts it.
void TfrmClientGroup::lbChangeParentClick()
{
    TbuField *id = FContainer->FieldByName(u"client_group_id"_qs), *par = FContainer->FieldByName(u"par_group_id"_qs);
    TSelectParentGroupData d;
    d.Container = FContainer;
    d.GroupID = id->IsNull(FRecord) ? 0 : id->AsInt64(FRecord);
    d.ParentGroupID = par->IsNull(FRecord) ? 0 : par->AsInt64(FRecord);
    if (!ChooseParent(this, d))
        return;
    // The chooser refuses the group and its descendants; a cycle is never written.
    if (d.ParentGroupID > 0 && !IsValidParentGroup(FContainer, d.GroupID, d.ParentGroupID, false))
        return;
    // No parent is stored as null, not 0; RebuildParents tests for null when it picks the link's
    // text.
    if (d.ParentGroupID > 0)
        par->SetAsVariant(FRecord, QVariant(d.ParentGroupID));
    else
        par->SetNull(FRecord);
    RebuildParents();
}

void TfrmClientGroup::lbRootParentClick()
{
    if (FContainer->UserEditMode() != uemInsert
        && MsgBox(this, QStringLiteral("Сделать эту группу корневой?"), swCaptionConfirm, MB_OKCANCEL | MB_ICONQUESTION)
               != IDOK)
        return;
    FContainer->FieldByName(u"par_group_id"_qs)->SetNull(FRecord);
    RebuildParents();
}

// Takes the values from the controls before the transaction opens, so a failure there leaves
// nothing to roll back. On success FRecord becomes the posted record, which Record() then hands to
// NewClientGroup.
void TfrmClientGroup::SaveData()
{
    FWrappers->SaveValues(FRecord, true);
    // One unit of work from here: a failure goes back to this point and the group stays under edit.
    TbuDBConnection *c = Conn();
    // Inside a transaction of the caller a savepoint takes the place of a new transaction, and the
    // final commit is left to that caller.
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    const TUserEditMode mode = FContainer->UserEditMode();
    // A copy of the entered values, made before UserPost, from which the failure path can set up
    // the edit again. freeTyped destroys it on success and on failure.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, FRecord, true);
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &R;
        ~TFree() { C->DestroyRecord(R); }
    } freeTyped{FContainer, typed};
    if (nested)
        c->Execute(QString::fromLatin1(kSavepoint), QVariantList{}, {});
    else
        c->StartTransaction();
    TbuRecord posted = nullptr;
    try {
        posted = FContainer->UserPost({});
        if (!nested)
            c->Commit();
    } catch (...) {
        // The database is undone before the pending edit is rebuilt. posted is still null if
        // UserPost threw, and set if the commit failed after it.
        UndoCardSave(c, nested, QString::fromLatin1(kRollbackSavepoint));
        RestartPendingEdit(FContainer, mode, posted, typed, FEditSource, FRecord);
        throw;
    }
    FRecord = posted;
}

void TfrmClientGroup::DoClose(TCloseAction &Action)
{
    // The base goes first because it may refuse to close with caNone; the user operation must then
    // stay open.
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    if (FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
}

// ---------------------------------------------------------------- the operations

TbuRecord NewClientGroup(QWidget *AOwner, qint64 AParentId)
{
    TbuDataContainer *c = ClientGroupsContainer();
    TbuRecord r = c->UserInsert();
    try {
        // Set on the pending record before the form exists, so the constructor loads the parent
        // and owner like stored values.
        if (AParentId > 0)
            c->FieldByName(u"par_group_id"_qs)->SetAsVariant(r, QVariant(AParentId));
        if (const qint32 me = RulesPersonalID(); me > 0)
            c->FieldByName(u"personal_id"_qs)->SetAsVariant(r, QVariant(qint64(me)));
        TfrmClientGroup form(AOwner, nullptr);
        // A cancelled dialog has already ended the insert in DoClose, so there is nothing to
        // cancel here.
        if (form.ShowModal() != mrOk)
            return nullptr;
        return form.Record();
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
}

bool EditClientGroup(QWidget *AOwner, TbuRecord ARecord)
{
    TbuDataContainer *c = ClientGroupsContainer();
    c->UserEdit(ARecord);
    try {
        TfrmClientGroup form(AOwner, nullptr);
        return form.ShowModal() == mrOk;
    } catch (...) {
        // The mode is tested first because DoClose may have ended the operation before the error
        // arose.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
}
