/*
 * Edits one client group in a tabbed dialog with its custom parameters, templates, access list and
 * linked sources, and holds the calls that open it. The caller first puts the container into
 * insert or edit mode; the dialog takes over that pending record, fills its controls from it and
 * posts it on OK. Access rows go to the database while the dialog is open, source links only on
 * OK. Inside a caller's transaction, savepoints stand in for start and rollback, and the final
 * commit is left to the caller.
 */
#include "clientcard/client_group_editor.h"
#include "clientcard/client_templates.h"
#include "ui/card_save.h"

#include "clientcard/client_groups_tree.h"
#include "clientcard/contact_person.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/staff_picker.h"

#include "parameters/entity_params.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/field_conditions.h"
#include "ui/field_marks.h"
#include "ui/message_dialog.h"
#include "ui/vst_wrapper.h"
#include "session/session.h"

#include <QCheckBox>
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

// Taken at the start of an OK when a transaction is already open. A failed save returns to it and
// so keeps what was written earlier in that transaction, such as the access rows.
const char kSavepoint[] = "savepoint bvx_client_group";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_client_group";
// Taken when the dialog opens inside a caller's transaction: Cancel goes back to it.
const char kOpenSavepoint[] = "savepoint bvx_client_group_open";
const char kRollbackOpenSavepoint[] = "rollback to savepoint bvx_client_group_open";

bool Allow(const QString &Object, TAllowVerb Verb)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

TbuDBConnection *Conn() { return CurrentDBConnection(); }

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
    // The filter is a child of its label and is deleted with it, so callers create it with new and
    // keep no pointer.
    TClickFilter(QLabel *L, std::function<void()> F) : QObject(L), FProc(std::move(F)) { L->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::MouseButtonRelease)
            GuardedCall(FProc);
        return false;
    }
    std::function<void()> FProc;
};

void Refilter(TComboBoxWrapper *W)
{
    if (!W)
        return;
    // Only a filtered record set has a test to run again; other wrappers just get their list
    // refilled. The filter comes first, as the box is filled from its result.
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(W->Records()))
        f->FullReindex();
    W->UpdateLookupRecords();
}

} // namespace

TfrmClientGroup::TfrmClientGroup(QWidget *AOwner, TbuDataContainer *AContainer)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer ? AContainer : ClientGroupsContainer())
{
    setObjectName(QStringLiteral("frmClientGroup"));
    setMinimumSize(501, 457);
    // Wide enough at first for the access page's check box and the page tabs.
    resize(600, 457);
    ChooseParent = [](QWidget *O, TSelectParentGroupData &D) { return SelectParentClientGroup(O, D); };
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    // Without the edit right the dialog can still be read, but OK is disabled. The same right is
    // asked for a new group.
    btnOk->setEnabled(TbvxPermissions::Allow(FContainer, avEdit, QString(), true));
    FContainer->SetFormCaption(QStringLiteral("Группа клиентов"));
    SetEditFormCaption(this, FContainer);
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Группа клиентов"));
    // The container must already be under a user insert or edit: this takes the pending record and
    // does not start one.
    FRecord = FContainer->UserNewRecord();
    // The original record is known only in edit mode. SaveData needs it to take up the edit again
    // after a failed save.
    FEditSource = FContainer->UserEditMode() == uemEdit ? FContainer->UserOrigRecord() : nullptr;
    FContainer->SQLCheckUpLookup();
    // Asked before the dialog writes anything. Later a transaction begun by the access page could
    // not be told from the caller's, and OK would then leave it without a commit.
    FCallerTransaction = Conn()->InTransaction() || Conn()->InWriteTransaction();
    if (FCallerTransaction)
        Conn()->Execute(QString::fromLatin1(kOpenSavepoint), QVariantList{}, {});
    BuildUi();
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    // Labels are found by object name, so the names here must match those given in BuildUi; a
    // misspelt one yields a null label.
    auto lbl = [this](const char *name) { return findChild<QLabel *>(QString::fromLatin1(name)); };
    FWrappers->CreateWrapper(u"name"_qs, edName, lbl("TntLabel1"))->SetIsRequired(true);
    FWrappers->CreateWrapper(u"code"_qs, edCode, lbl("lblCode"));
    // The check box shows the field's caption.
    if (TbuField *priv = FContainer->FieldByName(u"private"_qs); priv->Caption().isEmpty() || priv->Caption() == priv->Name())
        priv->SetCaption(u"Разрешить доступ к группе клиентов только следующим сотрудникам:"_qs);
    FWrappers->CreateWrapper(u"private"_qs, cbPrivate, nullptr);
    FWrappers->CreateWrapper(u"$personal"_qs, lbPersonal, lbl("TntLabel3"));
    FWrappers->CreateWrapper(u"priority"_qs, edPriority, lbl("lblPriority"));
    FWrappers->CreateWrapper(u"remark"_qs, edRemark, lbl("TntLabel2"));
    FWrappers->CreateWrapper(u"$company"_qs, cbxCompany, lbl("lblCompany"));
    // The list follows the chosen company: with FCompanyId 5 it takes rows of company 5 and rows
    // without a company, and refuses those of company 7. With 0 it takes them all.
    FwrCompanyInfo = FWrappers->CreateWrapperWithFilter(
        u"$company_info"_qs, cbxCompanyInfo, lbl("lblCompanyInfo"), [this](TbuRecord R, bool &Accept) {
            TbuDataContainer *ci = CurrentDatabase()->FindContainer(u"company_info"_qs);
            TbuField *f = ci->FieldByName(u"company_id"_qs);
            Accept = FCompanyId == 0 || f->IsNull(R) || f->AsInt64(R) == FCompanyId;
        });
    // The filter above reads FCompanyId whenever it runs, so the record's own company is put there
    // before LoadValues fills the boxes.
    TbuField *company = FContainer->FieldByName(u"company_id"_qs);
    FCompanyId = company->IsNull(FRecord) ? 0 : company->AsInt64(FRecord);
    connect(cbxCompany, &QComboBox::currentIndexChanged, this, [this] {
        GuardedCall([this] {
            // An entry without data counts as no company, which opens the second list to all rows.
            // The id must be stored before Refilter, which runs the test again.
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
    // BuildPages hands the id to the parameter editor and the sources frame, so it has to be drawn
    // before that call. An existing group keeps its own id.
    if (id->IsNull(FRecord))
        id->SetAsVariant(FRecord, Conn()->GetNextSequence(u"client_groups_seq"_qs));
    BuildPages();
    new TClickFilter(lbChangeParent, [this] { lbChangeParentClick(); });
    new TClickFilter(lbRootParent, [this] { lbRootParentClick(); });
    if (edName->isEnabled())
        edName->setFocus();
}

TfrmClientGroup::~TfrmClientGroup() = default;

void TfrmClientGroup::BuildUi()
{
    tsMain->setWindowTitle(QStringLiteral("Основные"));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(grid);
    int row = 0;
    // The object name given here is what the constructor uses to join a label to its field; the
    // label itself starts without text unless one is passed.
    auto label = [&](const char *name, const QString &text = QString()) {
        auto *l = new QLabel(text, tsMain);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    edName = new QLineEdit(tsMain);
    edName->setObjectName(u"edName"_qs);
    // The row counter moves on with the last item of a line, so a label and its field share one
    // row number.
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
    // Priority is a whole number from 1 to 5, hence no decimals. The spin box clamps values
    // outside its range: 0 becomes 1 and 9 becomes 5.
    edPriority->setDecimals(0);
    edPriority->setObjectName(u"edPriority"_qs);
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
    // The remark takes the spare height when the dialog grows; the rows above keep theirs.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    if (PageControl)
        PageControl->setTabText(PageControl->indexOf(tsMain), QStringLiteral("Основные"));

    // The other pages in their order; each shown by BuildPages when it applies.
    auto page = [this](QWidget *&W, const char *Name, const QString &Caption) {
        W = new QWidget(PageControl);
        W->setObjectName(QString::fromLatin1(Name));
        // A page that does not apply stays in the control as a hidden tab. Page indexes are
        // therefore the same for every group, which the stored page number relies on.
        PageControl->setTabVisible(PageControl->addTab(W, Caption), false);
    };
    page(tsTemplates, "tsTemplates", u"Шаблоны"_qs);
    page(tsEntityParams, "tsEntityParams", u"Доп. параметры"_qs);
    page(tsPrivacy, "tsPrivacy", u"Доступ"_qs);
    page(tsClientGroupsSources, "tsClientGroupsSources", u"Связь источников с группой клиентов "_qs);
    auto *v = new QVBoxLayout(tsPrivacy);
    cbPrivate = new QCheckBox(u"Разрешить доступ к группе клиентов только следующим сотрудникам:"_qs, tsPrivacy);
    cbPrivate->setObjectName(u"cbPrivate"_qs);
    v->addWidget(cbPrivate);
    auto *host = new QWidget(tsPrivacy);
    v->addWidget(host, 1);
    // The frame is owned by the dialog and only placed on the host widget. It is created whether
    // or not its page applies; BuildPages decides if it gets initialized.
    framePersonal1 = new TframePersonal(this);
    framePersonal1->setObjectName(u"framePersonal1"_qs);
    TswDataFrame::PlaceOn(framePersonal1, host);
    framePersonal1->SetAutoOptions({});
    auto *sv = new QVBoxLayout(tsClientGroupsSources);
    sv->setContentsMargins(0, 0, 0, 0);
    auto *shost = new QWidget(tsClientGroupsSources);
    sv->addWidget(shost, 1);
    frameSources = new TframeClientGroupsSources(this);
    TswDataFrame::PlaceOn(frameSources, shost);
    frameSources->SetAutoOptions({});
}

qint64 TfrmClientGroup::GroupId() const
{
    TbuField *id = FContainer->FieldByName(u"client_group_id"_qs);
    // A record without an id gives 0, which the sources frame takes as no group.
    return id->IsNull(FRecord) ? 0 : id->AsInt64(FRecord);
}

void TfrmClientGroup::BuildPages()
{
    const bool inserting = FContainer->UserEditMode() == uemInsert;
    // Custom parameters: the editor sets the page's caption and whether it shows.
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
    TEntityParamsEditor::Load(FEntityParams, GroupId());
    // The group's print templates, written in the editor's unit of work; a new group has none yet.
    const bool templates = !inserting && Allow(u"client_docs"_qs, avView);
    PageControl->setTabVisible(PageControl->indexOf(tsTemplates), templates);
    if (templates) {
        frameClientTemplates =
            TframeClientTemplates::OpenOnPage(this, tsTemplates, tmClientGroup, GroupId(), FContainer, FRecord);
    }

    // The links need both their table in the database and the right to view them. The frame gets
    // the group's id before Init, but its rows are read only when the page is first shown.
    const bool sources =
        TClientGroupRoutines::HasSourcesTable() && Allow(u"client_groups_sources"_qs, avView);
    PageControl->setTabVisible(PageControl->indexOf(tsClientGroupsSources), sources);
    if (sources) {
        frameSources->SetParentId(GroupId());
        frameSources->Init();
    }

    // Access rows are written to the database at once, while a new group has no row there before
    // OK. The page is therefore offered only for an existing group.
    const bool privacy = !inserting && Allow(u"personal_client_groups"_qs, avView);
    PageControl->setTabVisible(PageControl->indexOf(tsPrivacy), privacy);
    if (privacy) {
        // Both hooks are set before Init, so they are in place for the first load.
        framePersonal1->OnRefresh = [this](TswDataFrame *) { framePersonal1Refresh(); };
        framePersonal1->OnLoadData = [this](TswDataFrame *) {
            framePersonal1->SetMultiSelect(true);
            if (!framePersonal1->Wrapper())
                return;
            // The owner always sees the group: bold.
            TbuDataContainer *c = framePersonal1->Container();
            TbuField *id = c->FieldByName(u"personal_id"_qs);
            TFieldConditionalFormatting *fcf = framePersonal1->Wrapper()->Formattings()->AddPrivate();
            fcf->SetFieldName(id->Name());
            fcf->OnCompare = [this, id](TFieldCondition *, TbuRecord R, bool &Result) {
                TbuField *owner = FContainer->FieldByName(u"personal_id"_qs);
                // The owner is read from the record under edit at each comparison, and a group
                // without an owner marks nobody.
                Result = !owner->IsNull(FRecord) && id->AsInt64(R) == owner->AsInt64(FRecord);
            };
            fcf->SetFontStyle(FontStyles(fsBold));
            // The check box got its value before its signal was connected, so the list's enabled
            // state has to be set here once the data is loaded.
            cbPrivateClick();
        };
        framePersonal1->Init();
        connect(cbPrivate, &QCheckBox::toggled, this, [this] { GuardedCall([this] { cbPrivateClick(); }); });
    }
    // Connected only now, so that showing and hiding tabs above does not start a load.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { PageControlChange(); }); });
    // Restoring the page last shown (setting "save_pages") is for existing groups only.
    TGlobalConfig *cfg = GlobalConfig();
    if (!inserting && cfg && cfg->ReadBoolean(u"setup"_qs, u"save_pages"_qs, false)) {
        // The stored number is checked again, since the page may be hidden for this group or this
        // user. For example, a stored 3 is ignored when the access page does not apply, and the
        // first page stays. 0 needs no move.
        const int stored = cfg->ReadInteger(SectionName(), PageControl->objectName(), 0);
        if (stored > 0 && stored < PageControl->count() && PageControl->isTabVisible(stored))
            PageControl->setCurrentIndex(stored);
    }
    // If no page was restored, no change signal has come, so the current page is handled here. A
    // second call costs nothing, as both loads in PageControlChange are guarded.
    PageControlChange();
}

bool TfrmClientGroup::MayEditAccess() const
{
    return Allow(u"personal_client_groups"_qs, avEdit);
}

void TfrmClientGroup::PageControlChange()
{
    QWidget *page = PageControl->currentWidget();
    // The sources are read on the first visit to their page. A page never opened stays unloaded,
    // and SaveData then leaves the links alone.
    if (page == tsClientGroupsSources && frameSources->Initialized() && !frameSources->DataLoaded())
        frameSources->Open();
    if (page != tsPrivacy || FAccessLoaded || !PageControl->isTabVisible(PageControl->indexOf(tsPrivacy)))
        return;
    // Set before the loading starts, so the set-up below runs once and a page change raised
    // meanwhile does not repeat it.
    FAccessLoaded = true;
    TframePersonal *f = framePersonal1;
    f->AllowActions({f->acNew, f->acDelete}, MayEditAccess(), true);
    f->AllowAction(f->acEdit, false);
    f->acEdit->setVisible(false);
    f->acSendEmail->setVisible(false);
    f->acNew->setText(u"Добавить"_qs);
    f->acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { framePersonal1acNewExecute(); }); };
    // The frame is disabled while the private box is unticked, and the button follows it. The
    // right is asked again at each update.
    f->acNew->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && framePersonal1->isEnabled() && MayEditAccess());
    };
    f->acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { framePersonal1acDeleteExecute(); }); };
    f->acDelete->OnUpdate = [this](TbvxAction *A) {
        A->setEnabled(A->isVisible() && framePersonal1->isEnabled() && MayEditAccess()
                      && !framePersonal1->SelectedIDs().isEmpty());
    };
    f->acShowFired->OnUpdate = [this](TbvxAction *A) { A->setEnabled(framePersonal1->isEnabled()); };
    f->Open();
    f->Refresh();
}

void TfrmClientGroup::cbPrivateClick()
{
    // The list can be used only while access is restricted. Unticking the box disables it but
    // deletes no access row, so ticking it again brings back the same people.
    framePersonal1->setEnabled(cbPrivate->isChecked());
    framePersonal1->vstData->setEnabled(cbPrivate->isChecked());
}

void TfrmClientGroup::framePersonal1Refresh()
{
    TbuDataContainer *c = framePersonal1->Container();
    if (!c)
        return;
    // Bind variables of the previous refresh are dropped first; otherwise each refresh would add
    // another pid and gid to the same container.
    c->ClearBindVars();
    c->SubstVariables()->Clear();
    TbuField *owner = FContainer->FieldByName(u"personal_id"_qs);
    auto bind = [c](const char *Name, qint64 V) {
        TbuBindVariable *b = c->BindVariables()->Add(ftuInt64, QString::fromLatin1(Name), btIn);
        // 0 is bound as null, and in SQL a comparison with null matches no row. A group without an
        // owner thus lists only the people with an access row.
        b->SetAsVariant(V != 0 ? QVariant(V) : QVariant());
    };
    bind("pid", owner->IsNull(FRecord) ? 0 : owner->AsInt64(FRecord));
    bind("gid", GroupId());
    const QString pid = c->FieldByName(u"personal_id"_qs)->SQLName();
    // Lists the owner together with everyone who has an access row for the group. The subquery
    // sits in a condition and not in a join, so nobody appears twice: owner 7 with rows for 7 and
    // 12 gives 7 and 12.
    c->SQLCheckUp(true, true,
                  pid + u" = :pid or "_qs + pid
                      + u" in (select p.personal_id from personal_client_groups pcg, personal p "
                        "where pcg.client_group_id = :gid and p.personal_id = pcg.personal_id)"_qs);
}

QList<qint64> TfrmClientGroup::AccessList() const
{
    // An empty list can mean that nobody is listed or that the access page has not been loaded
    // yet.
    return FAccessLoaded && framePersonal1->DataLoaded() ? framePersonal1->ListedIDs() : QList<qint64>();
}

void TfrmClientGroup::framePersonal1acNewExecute()
{
    if (!MayEditAccess())
        return;
    // The chooser starts from the people already listed. Whatever it returns is only granted;
    // dropping someone there revokes nothing, which is the work of the delete action.
    QList<qint64> ids = AccessList();
    if (SelectPersonal(this, ids, true) != mrOk || ids.isEmpty())
        return;
    AddPersonal(ids);
}

void TfrmClientGroup::AddPersonal(const QList<qint64> &AIds)
{
    TbuDBConnection *db = Conn();
    {
        // Written at once, made permanent only by the commit of OK.
        TPeopleWork work(db, true, "bvx_group_access");
        TClientGroupRoutines::GrantAccess(db, GroupId(), AIds);
        work.Commit();
    }
    // The list is read again after the block, once the unit of work object has been destroyed, and
    // so shows the stored rows.
    framePersonal1->Refresh();
}

void TfrmClientGroup::framePersonal1acDeleteExecute()
{
    if (!MayEditAccess())
        return;
    if (ConfirmationDlg(this, u"Запретить выделенным пользователям просматривать текущую группу клиентов?"_qs,
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // The selection is read after the question has been answered, and goes straight on to
    // RemovePersonal.
    RemovePersonal(framePersonal1->SelectedIDs());
}

void TfrmClientGroup::RemovePersonal(const QList<qint64> &AIds)
{
    TbuField *owner = FContainer->FieldByName(u"personal_id"_qs);
    const qint64 ownerId = owner->IsNull(FRecord) ? 0 : owner->AsInt64(FRecord);
    // This only informs; the removal goes on for the whole selection. The owner stays in the list
    // even without an access row, because the query in framePersonal1Refresh names the owner
    // separately.
    if (ownerId != 0 && AIds.contains(ownerId))
        MsgBox(this, u"Владелец группы клиентов всегда имеет к ней доступ"_qs, swCaptionInfo, MB_OK | MB_ICONINFORMATION);
    TbuDBConnection *db = Conn();
    {
        TPeopleWork work(db, true, "bvx_group_access");
        TClientGroupRoutines::RevokeAccess(db, GroupId(), AIds);
        work.Commit();
    }
    // Read again from the database, so the list shows what the revoke really left.
    framePersonal1->Refresh();
}

void TfrmClientGroup::RebuildParents()
{
    lbParents->clear();
    QList<TbuRecord> chain = ClientGroupParents(FContainer, FRecord);
    TbuField *name = FContainer->FieldByName(u"name"_qs);
    // The chain is walked from its last element, so its far end stands at the top and each step is
    // indented by three more spaces. A chain of B, A shows A without indent and B below it with
    // three spaces.
    for (qsizetype k = 0; k < chain.size(); ++k)
        lbParents->addItem(QString(int(3 * k), u' ') + QStringLiteral("• ") + name->AsString(chain[chain.size() - 1 - k]));
    // The lowest line, the direct parent, is made current so that it is in view when the chain is
    // longer than the box.
    if (lbParents->count() > 0)
        lbParents->setCurrentRow(lbParents->count() - 1);
    TbuField *par = FContainer->FieldByName(u"par_group_id"_qs);
    lbChangeParent->setText(par->IsNull(FRecord) ? QStringLiteral("Выбрать") : QStringLiteral("Изменить"));
}

void TfrmClientGroup::lbChangeParentClick()
{
    TbuField *id = FContainer->FieldByName(u"client_group_id"_qs), *par = FContainer->FieldByName(u"par_group_id"_qs);
    // The structure carries the present ids to the chooser and brings the chosen parent back in
    // ParentGroupID, where 0 stands for no parent.
    TSelectParentGroupData d;
    d.Container = FContainer;
    d.GroupID = id->IsNull(FRecord) ? 0 : id->AsInt64(FRecord);
    d.ParentGroupID = par->IsNull(FRecord) ? 0 : par->AsInt64(FRecord);
    // A cancelled choice leaves the record as it was.
    if (!ChooseParent(this, d))
        return;
    // The chooser refuses the group and its descendants; a cycle is never written.
    if (d.ParentGroupID > 0 && !IsValidParentGroup(FContainer, d.GroupID, d.ParentGroupID, false))
        return;
    // Only the pending record changes here; the new parent reaches the database with the post on
    // OK.
    if (d.ParentGroupID > 0)
        par->SetAsVariant(FRecord, QVariant(d.ParentGroupID));
    else
        par->SetNull(FRecord);
    RebuildParents();
}

void TfrmClientGroup::lbRootParentClick()
{
    // The question is asked only for an existing group; a new one has no stored place in the tree
    // to lose.
    if (FContainer->UserEditMode() != uemInsert
        && MsgBox(this, QStringLiteral("Сделать эту группу корневой?"), swCaptionConfirm, MB_OKCANCEL | MB_ICONQUESTION)
               != IDOK)
        return;
    FContainer->FieldByName(u"par_group_id"_qs)->SetNull(FRecord);
    RebuildParents();
}

void TfrmClientGroup::SaveData()
{
    // Control values and parameters are checked before any transaction work, so a missing value
    // ends the save with nothing to undo in the database.
    FWrappers->SaveValues(FRecord, true);
    TEntityParamsEditor::Check(FEntityParams);
    // One unit of work from here: a failure goes back to this point and the group stays under edit.
    TbuDBConnection *c = Conn();
    // Tells how to undo, while FCallerTransaction tells who commits; the two can differ. If the
    // access page has opened a transaction in a dialog started without one, nested is true and
    // FCallerTransaction false: a savepoint is set, and OK still commits.
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    // Read before the post, which ends the edit; the catch block needs the mode to start it again.
    const TUserEditMode mode = FContainer->UserEditMode();
    // A copy of the typed values is kept apart, because the pending record is given up to the
    // post. After a failure the edit is restarted from this copy, so the user does not have to
    // type again.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, FRecord, true);
    // Destroys the copy on every way out, the rethrow included. It holds a reference to the
    // pointer, so it acts on the value typed has at that moment.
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
    // Declared outside the try so that the catch block can tell a failed post, where it is still
    // null, from a failure after it.
    TbuRecord posted = nullptr;
    try {
        // The group is posted first, as the parameters and source links saved after it refer to
        // its id.
        posted = FContainer->UserPost({});
        const qint64 id = FContainer->FieldByName(u"client_group_id"_qs)->AsInt64(posted);
        TEntityParamsEditor::Save(FEntityParams, id, false);
        // Only a sources page that was opened has ticks to save. The false tells the frame not to
        // commit, since that is decided below for the whole group.
        if (frameSources->DataLoaded()) {
            frameSources->SetParentId(id);
            frameSources->SaveValues(false);
        }
        // The access rows written while the dialog was open are committed with the group.
        if (!FCallerTransaction)
            c->Commit();
    } catch (...) {
        // Back to the start of the OK: the access rows written before it stay, and the list
        // shows what the database holds, so that a retried OK saves them.
        UndoCardSave(c, nested, QString::fromLatin1(kRollbackSavepoint));
        // The database has been taken back, so the container must follow: the group is put under
        // edit again in its former mode with the typed values.
        RestartPendingEdit(FContainer, mode, posted, typed, FEditSource, FRecord);
        // An error while refreshing the lists is swallowed so that it cannot take the place of the
        // one that made the save fail; that one is thrown on below.
        try {
            if (FAccessLoaded && framePersonal1->DataLoaded())
                framePersonal1->Refresh();
            if (frameClientTemplates)
                frameClientTemplates->Refresh();
        } catch (const std::exception &) {
        }
        throw;
    }
    // From here Record() gives the posted record, which NewClientGroup returns to its caller.
    FRecord = posted;
}

void TfrmClientGroup::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    // The base class has refused to close, so nothing may be saved or undone yet.
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        // A failed save turns the action into caNone. The pages then stay open, so the user can
        // correct the values and press OK again.
        if (Action != caNone)
            ClosePages();
        return;
    }
    // The container's edit is dropped before the database is taken back. The mode is tested
    // because the edit may already have ended.
    if (FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
    // Cancel drops what the dialog wrote (the access rows among it).
    TbuDBConnection *c = Conn();
    // An error in the rollback is swallowed so that Cancel still closes the dialog and the pages
    // are wound down below.
    try {
        // Inside a caller's transaction only the dialog's own writes are taken back, and the
        // caller's earlier ones survive. Otherwise the whole transaction belongs to this dialog
        // and is rolled back, if one was opened at all.
        if (FCallerTransaction)
            c->Execute(QString::fromLatin1(kRollbackOpenSavepoint), QVariantList{}, {});
        else if (c->InTransaction() || c->InWriteTransaction())
            c->Rollback();
    } catch (const std::exception &) {
    }
    ClosePages();
}

void TfrmClientGroup::ClosePages()
{
    for (TswDataFrame *f : {static_cast<TswDataFrame *>(framePersonal1), static_cast<TswDataFrame *>(frameSources),
                            static_cast<TswDataFrame *>(frameClientTemplates)}) {
        // The templates frame is created only when its page applies, so its pointer can be null
        // here.
        if (!f)
            continue;
        f->Close();
        f->Done();
    }
    // The page is stored under the same section and name that BuildPages reads. It is written
    // whether or not "save_pages" is on; the setting is asked only when restoring.
    if (TGlobalConfig *cfg = GlobalConfig(); cfg && PageControl)
        cfg->WriteInteger(SectionName(), PageControl->objectName(), PageControl->currentIndex(), 0);
}

// ---------------------------------------------------------------- the sources of a group

TframeClientGroupsSources::TframeClientGroupsSources(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientGroupsSources"));
}

TframeClientGroupsSources::~TframeClientGroupsSources() = default;

void TframeClientGroupsSources::DoInit()
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *sources = db->FindContainer(u"sources"_qs);
    // The frame works on a clone, so the field visibility and captions set below are not imposed
    // on the sources container used elsewhere.
    SetContainerAsClone(sources, QString(), u"_cgs"_qs);
    static const QStringList shown = {u"name"_qs,       u"$service_class_name"_qs, u"$class_wire_types"_qs,
                                      u"source"_qs,     u"$protocol"_qs,           u"$prot_wire_types"_qs,
                                      u"begin_date"_qs, u"is_virtual"_qs};
    for (int i = 0; i < Container()->Fields()->Count(); ++i) {
        TbuField *f = Container()->Fields()->At(i);
        // Works as a list of what to show: a field not named above is hidden, including one added
        // to the container later.
        f->SetVisible(shown.contains(f->Name()));
    }
    // The caption is set only where none was given, that is when it is empty or just repeats the
    // field's name.
    if (TbuField *f = Container()->FindField(u"name"_qs); f && (f->Caption().isEmpty() || f->Caption() == f->Name()))
        f->SetCaption(u"Наименование"_qs);
    // The base class is initialized after the container and its fields are ready, as it builds on
    // them.
    TswDataFrameWrapper::DoInit();
    SetReadOnly(true);
    // The order counts: the whole default set is switched off first, then refresh alone is
    // switched back on.
    AllowActions(QStringLiteral("Default"), false);
    AllowAction(acRefresh, true);
    // The buffer collects inserted and deleted links in memory; they reach the database when
    // SaveValues applies the batch.
    FBuffer = TswContainerBuffer::CreateWithClone(ClientGroupLinksContainer(u"client_groups_sources"_qs), true);
    // A tick is a link to create or drop: only with the right to create links.
    FMayLink = ::Allow(u"client_groups_sources"_qs, avNew);
    // The earlier handler still runs first. The missing right can only turn a permission into a
    // refusal, never the other way round, and it is not applied before the data has been loaded.
    auto old = vstData->OnChecking;
    vstData->OnChecking = [this, old](PVirtualNode N, TCheckState &S, bool &Allowed) {
        if (old)
            old(N, S, Allowed);
        if (DataLoaded() && !FMayLink)
            Allowed = false;
    };
}

void TframeClientGroupsSources::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    SetCheckSupport(true);
    if (auto *w = Wrapper()) {
        TbuField *name = Container()->FieldByName(u"name"_qs);
        TFieldConditionalFormatting *grey = w->Formattings()->AddPrivate();
        grey->SetFieldName(name->Name());
        // The two conditions are opposites, so a name is either grey or bold. Both ask for the
        // current tick and not the stored link, so a change not yet saved shows as well.
        grey->OnCompare = [this](TFieldCondition *, TbuRecord R, bool &Result) { Result = !Wrapper()->IsRecordChecked(R); };
        grey->SetFontColor(clGray);
        TFieldConditionalFormatting *bold = w->Formattings()->AddPrivate();
        bold->SetFieldName(name->Name());
        bold->OnCompare = [this](TFieldCondition *, TbuRecord R, bool &Result) { Result = Wrapper()->IsRecordChecked(R); };
        bold->SetFontStyle(FontStyles(fsBold));
    }
    // Comes after the formats and check boxes are set up, because the refresh is what puts the
    // ticks on the linked sources.
    Refresh();
}

void TframeClientGroupsSources::ReloadLinks()
{
    TbuDataContainer *links = FBuffer->Source();
    // Without a group id there is nothing to ask the database for, so links left from an earlier
    // group are cleared instead.
    if (FParentId != 0)
        links->SQLCheckUpByFK(links->FieldByName(u"client_group_id"_qs), QVariant(FParentId));
    else
        links->Clear();
    // Clearing also drops changes collected earlier, so the buffer starts again from the rows just
    // read.
    FBuffer->Clear();
    FBuffer->AddAllRecordsFromSourceContainer();
}

void TframeClientGroupsSources::DoRefresh()
{
    // The order matters: sources and links are read first, then the base class refreshes the tree,
    // and only then can ticks be set on its nodes.
    Container()->SQLCheckUp(true, true);
    ReloadLinks();
    TswDataFrameWrapper::DoRefresh();
    vstData->FullExpand();
    TbuField *id = Container()->FieldByName(u"source_id"_qs);
    TbuRecordArray linked;
    for (TbuRecord r : *Container()->Records())
        if (IsLinked(id->AsInt64(r)))
            linked.push_back(r);
    Wrapper()->CheckRecords(linked);
    vstData->viewport()->update();
}

bool TframeClientGroupsSources::IsLinked(qint64 ASourceId) const
{
    TbuField *src = FBuffer->FieldByName(u"source_id"_qs);
    TbuRecord found = nullptr;
    // Looks in the buffer and not at the ticks: it tells whether a link is held there, whatever
    // the user has ticked since.
    return FBuffer->Records()->Locate(src, QVariant(ASourceId), found);
}

QList<qint64> TframeClientGroupsSources::CheckedSourceIds()
{
    QList<qint64> ids;
    // Before the frame has loaded there is no wrapper, and the answer is an empty list.
    if (!Wrapper())
        return ids;
    TbuRecordArray checked;
    Wrapper()->CheckedRecords(checked);
    TbuField *id = Container()->FieldByName(u"source_id"_qs);
    for (TbuRecord r : checked)
        ids << id->AsInt64(r);
    return ids;
}

void TframeClientGroupsSources::SetSourceChecked(qint64 ASourceId, bool AOn)
{
    TbuRecord r = nullptr;
    // A source that is not in the list is passed over without an error, as is a call made before
    // the frame has loaded.
    if (!Wrapper() || !Container()->Locate(Container()->FieldByName(u"source_id"_qs), QVariant(ASourceId), r))
        return;
    if (PVirtualNode n = Wrapper()->NodeOfRecord(r))
        vstData->SetCheckState(n, AOn ? csCheckedNormal : csUncheckedNormal);
}

void TframeClientGroupsSources::SaveValues(bool AutoCommit)
{
    // A page that was never opened has no ticks, and taking that for "nothing ticked" would delete
    // every link. It therefore leaves the links untouched.
    if (!DataLoaded() || !FBuffer)
        return;
    // The links as the database holds them now (a failed OK before this one rolled its writes
    // back); the ticks say what they become.
    ReloadLinks();
    const QList<qint64> ticked = CheckedSourceIds();
    TbuField *srcId = Container()->FieldByName(u"source_id"_qs);
    TbuField *bSrc = FBuffer->FieldByName(u"source_id"_qs), *bGroup = FBuffer->FieldByName(u"client_group_id"_qs);
    // Compares ticks with stored links source by source. With 3 and 5 linked and 5 and 8 ticked, 3
    // is deleted, 5 stays and 8 is inserted. A link to a source that is not in this list is
    // neither compared nor removed.
    for (TbuRecord r : *Container()->Records()) {
        const qint64 id = srcId->AsInt64(r);
        TbuRecord row = nullptr;
        const bool linked = FBuffer->Records()->Locate(bSrc, QVariant(id), row);
        if (ticked.contains(id)) {
            if (linked)
                continue; // the link stands as it is
            TbuRecord n = FBuffer->UserInsert();
            try {
                bGroup->SetAsVariant(n, QVariant(FParentId));
                bSrc->SetAsVariant(n, QVariant(id));
                FBuffer->UserPost();
            } catch (...) {
                // A failed insert must not leave the buffer in edit mode, or the next attempt
                // would start on top of a half-made row.
                if (FBuffer->UserEditMode() != uemNone)
                    FBuffer->UserCancel();
                throw;
            }
        } else if (linked) {
            FBuffer->UserDelete(row);
        }
    }
    // All collected changes go out in one batch. SaveData passes false for AutoCommit, so they
    // become permanent or are undone together with the group.
    FBuffer->ApplyBatchOnDBSide(AutoCommit, rmNone, false, TBatchOperations(bobDelete | bobUpdate | bobInsert));
}

void TframeClientGroupsSources::DoDone()
{
    TswDataFrameWrapper::DoDone();
    // The buffer goes after the base class has finished. SaveValues tests for it and does nothing
    // from then on.
    FBuffer.reset();
}

// ---------------------------------------------------------------- the operations

TbuRecord NewClientGroup(QWidget *AOwner, qint64 AParentId)
{
    TbuDataContainer *c = ClientGroupsContainer();
    // The insert must be started before the dialog is created, because its constructor takes over
    // the pending record. The fields set here thus appear in it as initial values.
    TbuRecord r = c->UserInsert();
    try {
        if (AParentId > 0)
            c->FieldByName(u"par_group_id"_qs)->SetAsVariant(r, QVariant(AParentId));
        // The current person becomes the owner of the new group; when no such id is known the
        // field is left as the insert made it.
        if (const qint32 me = RulesPersonalID(); me > 0)
            c->FieldByName(u"personal_id"_qs)->SetAsVariant(r, QVariant(qint64(me)));
        TfrmClientGroup form(AOwner, nullptr);
        // No clean-up is needed after Cancel, since DoClose has already cancelled the insert.
        if (form.ShowModal() != mrOk)
            return nullptr;
        return form.Record();
    } catch (...) {
        // Reached when creating or showing the dialog throws. The insert is cancelled only if
        // still pending, as the dialog may have ended it itself.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
}

bool EditClientGroup(QWidget *AOwner, TbuRecord ARecord)
{
    TbuDataContainer *c = ClientGroupsContainer();
    // As with a new group, the edit has to be open before the dialog is created. DoClose ends it
    // on both OK and Cancel, and the catch block covers a throw in between.
    c->UserEdit(ARecord);
    try {
        TfrmClientGroup form(AOwner, nullptr);
        return form.ShowModal() == mrOk;
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
}

void RegisterClientGroupClasses()
{
    TbvxClassRegistry::Register<TframeClientGroups>(QStringLiteral("TframeClientGroups"));
    TbvxClassRegistry::Register<TfrmClientGroup>(QStringLiteral("TfrmClientGroup"));
}
