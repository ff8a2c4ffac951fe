// Default print templates (see the header).
#include "clientcard/client_templates.h"
#include "clientcard/data/client_templates_routines.h"

#include "clientcard/contact_person.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/company_info_wrappers.h"
#include "ui/data_form.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDocs = QStringLiteral("client_docs");
const QString kLists = QStringLiteral("client_doc_lists");

TbuDBConnection *Conn(TbuDataContainer *C)
{
    // A container that is nil or has no connection of its own falls back to the current
    // connection.
    return C && C->DBConnection() ? C->DBConnection() : CurrentDBConnection();
}

TbuDataContainer *DMContainer(const QString &Name)
{
    TbuDatabase *db = CurrentDatabase();
    // Nil when there is no current database, so callers can test a single result for both cases.
    return db ? db->FindContainer(Name) : nullptr;
}

bool CanViewContainer(const QString &Container)
{
    return TbvxPermissions::Allow(Container, avView, QString(), true);
}

// The object name is more than a label for debugging: the dialogs below find their labels again by
// it through findChild, so a name changed here must be changed there too.
template <class T>
T *Make(QWidget *Parent, const char *Name)
{
    auto *w = new T(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// The default list of the stored report templates, for want of the report manager.
bool PickReportFromList(QWidget *AOwner, qint64 &AReportId, QString &AReportName)
{
    TfrmTNTDialog dlg(AOwner);
    dlg.setObjectName(u"frmSelectReportTemplate"_qs);
    dlg.setWindowTitle(u"Выбор шаблона FastReport"_qs);
    dlg.SetSizeable(true);
    auto *list = Make<QListWidget>(dlg.ClientArea(), "lbReports");
    dlg.ClientArea()->layout()->addWidget(list);
    for (const TClientTemplatesRoutines::TChoice &c : TClientTemplatesRoutines::Reports()) {
        auto *item = new QListWidgetItem(c.Name, list);
        item->setData(Qt::UserRole, c.Id);
        // The report already linked to the rule starts out selected.
        if (c.Id == AReportId)
            list->setCurrentItem(item);
    }
    // A double click goes through the OK button, so it ends the dialog the same way as a press on
    // OK.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, [&dlg] { dlg.btOK->click(); });
    dlg.resize(420, 360);
    // On cancel, or with no line selected, both reference arguments keep the values they came
    // with.
    if (dlg.ShowModal() != mrOk || !list->currentItem())
        return false;
    AReportId = list->currentItem()->data(Qt::UserRole).toLongLong();
    AReportName = list->currentItem()->text();
    return true;
}

// A user insert or edit is given up when the dialog did not end it.
void CancelPending(TbuDataContainer *C)
{
    // Does nothing while no insert or edit is open, so it can also be called after the dialog has
    // posted its record.
    if (C && C->UserEditMode() != uemNone)
        C->UserCancel();
}

QString CaptionOf(TbuDataContainer *C, const char *Field)
{
    TbuField *f = C->FindField(QString::fromLatin1(Field));
    // A missing field is shown under its own name instead of failing, as captions serve labels and
    // messages alone.
    return f ? f->Caption() : QString::fromLatin1(Field);
}

} // namespace

TSelectReportTemplate &SelectReportTemplate()
{
    // Returned by reference, so assigning to the result replaces the picker for both dialogs. It
    // may also be emptied, which is why the callers test it before the call.
    static TSelectReportTemplate select = PickReportFromList;
    return select;
}

// ======================================================================== documents

TframeClientDocsNew::TframeClientDocsNew(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientDocsNew"));
    // The editor is a replaceable callback; this default shows the modal dialog.
    // FInHostTransaction is read when the editor opens, not here, because the page frame sets it
    // after construction.
    ShowEditor = [this](TbuDataContainer *C, TbuRecord R) {
        TfrmSelectClientDocNew f(this);
        f.FInHostTransaction = FInHostTransaction;
        f.Preload(C, R);
        PrepareEditor(f);
        return f.ShowModal();
    };
}

namespace {

// The rules of one owner (Owner nil: the system-wide rules, AllWhere).
void LoadRules(TbuDataContainer *C, TbuField *Owner, qint64 Id, const QString &AllWhere)
{
    // Cleared first, so that the value bound for a previous owner does not stay behind when
    // BindEqual binds the new one.
    C->ClearBindVars();
    if (!Owner)
        C->SQLCheckUp(true, true, AllWhere);
    else
        C->SQLCheckUp(true, true, C->BindEqual(Owner, QVariant(Id)));
}

// Deletes the current rule after the question, in its own work or the host card's; true when
// deleted.
bool DeleteRule(QWidget *Owner, TbuDataContainer *C, TbuRecord Current, bool InHostTransaction, const char *Savepoint)
{
    if (ConfirmationDlg(Owner, u"Вы действительно хотите удалить запись?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return false;
    // If UserDelete throws, Commit is not reached. Inside a host card the deletion takes part in
    // the host's transaction under the given savepoint name.
    TPeopleWork work(Conn(C), InHostTransaction, Savepoint);
    C->UserDelete(Current, {});
    work.Commit();
    return true;
}

// The editor leaves no pending insert or edit behind, whatever it ends with.
int ShowThenCancelPending(TbuDataContainer *C, const std::function<int()> &Show)
{
    // The cancel runs on both ways out, by result and by exception, and the exception then goes on
    // to the caller. After a successful post it finds nothing open.
    int result = mrCancel;
    try {
        result = Show();
    } catch (...) {
        CancelPending(C);
        throw;
    }
    CancelPending(C);
    return result;
}

} // namespace

QString TframeClientDocsNew::OwnerField(TClientDocsMode AMode)
{
    // mdAll has no owner and yields an empty name, so the callers check the mode before they look
    // the field up.
    switch (AMode) {
    case mdClientGroup:
        return u"client_group_id"_qs;
    case mdClient:
        return u"client_id"_qs;
    case mdContract:
        return u"contract_id"_qs;
    case mdAll:
        break;
    }
    return QString();
}

void TframeClientDocsNew::Preload(TClientDocsMode AMode, qint64 AId)
{
    // Merely stored: the list changes at the next DoRefresh, which reads both values.
    FMode = AMode;
    FID = AId;
}

void TframeClientDocsNew::DoInit()
{
    // A container given beforehand is kept. If there is no source to clone either, the frame stays
    // without one, and the methods below return early on nil.
    if (!Container())
        if (TbuDataContainer *src = DMContainer(kDocs))
            SetContainerAsClone(src, QString(), u"_frame"_qs);
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acNewAsCopy, acEdit, acDelete, acRefresh}, true, false);
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acNewAsCopy->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewAsCopyExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
}

void TframeClientDocsNew::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(true);
    SetAllowForceRefresh(true);
    // The rules have to be loaded before the scan below can look at them.
    Refresh();
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // Without any rule on a text template this owner's dialog leaves the choice out. The field
    // itself stays: it is shared with every other owner's list.
    TbuField *tex = c->FieldByName(u"doc_template_id"_qs);
    // Starts as true and falls at the first rule that has a text template, which also ends the
    // loop. With templates in the second of three rules, the third is not looked at. An empty list
    // leaves it true.
    FNoDocTemplates = true;
    for (int i = 0; i < c->Records()->Count() && FNoDocTemplates; ++i)
        FNoDocTemplates = tex->IsNull(c->Records()->At(i));
}

void TframeClientDocsNew::PrepareEditor(TfrmSelectClientDocNew &AEditor)
{
    AEditor.FHideDocTemplates = FNoDocTemplates;
    // The hook is set just for a copy of an open-ended rule. For a new or edited rule
    // FCopySourceKey is invalid and the record is posted without it.
    AEditor.BeforePost = nullptr;
    if (!FCopySourceKey.isValid())
        return;
    // The copied-from rule, open-ended, ends the day before the copy begins: in the copy's own
    // unit of work, so that either both are written or neither.
    const QVariant sourceKey = FCopySourceKey;
    // The key is captured by value, so the hook does not depend on FCopySourceKey, which
    // acNewAsCopyExecute resets.
    AEditor.BeforePost = [sourceKey](TbuDataContainer *C, TbuRecord R) {
        TbuField *begin = C->FieldByName(u"begin_date"_qs);
        // A copy without a begin date gives no day to end the source on, so the source stays open.
        if (begin->IsNull(R))
            return;
        TbuRecord source = nullptr;
        // The source is found again by its key; if it is no longer in the container, there is
        // nothing to close.
        if (!C->Locate(C->FieldByName(u"client_doc_id"_qs), sourceKey, source) || !source)
            return;
        // Reduced to whole days, so that a time of day does not decide the comparison.
        const QDate newBegin = DateTimeToQDateTime(begin->GetAsDateTime(R)).date();
        const QDate sourceBegin = begin->IsNull(source) ? QDate() : DateTimeToQDateTime(begin->GetAsDateTime(source)).date();
        // The copy must begin at least one day later. For a source beginning on 01.03, a copy from
        // 01.03 would end it on the last day of February, before its own begin, and is refused; a
        // copy from 10.03 ends it on 09.03. A source without a begin date passes unchecked.
        if (sourceBegin.isValid() && newBegin <= sourceBegin)
            throw EbvxException(u"Копия должна начинаться позже правила, с которого она снята (%1)"_qs.arg(
                sourceBegin.toString(u"dd.MM.yyyy"_qs)));
        TClientTemplatesRoutines::CloseDocRule(Conn(C), sourceKey.toLongLong(), newBegin.addDays(-1));
    };
}

void TframeClientDocsNew::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // The where text counts in mdAll mode alone: rules that belong to no client, group or
    // contract. In the other modes the owner's field and FID select the rows.
    LoadRules(c, FMode == mdAll ? nullptr : c->FieldByName(OwnerField(FMode)), FID,
              u"cd.client_id is null and cd.client_group_id is null and cd.contract_id is null"_qs);
    // The nodes are made from the rows just read, so this has to follow LoadRules.
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

int TframeClientDocsNew::RunEditor(TbuRecord ARecord)
{
    TbuDataContainer *c = Container();
    return ShowThenCancelPending(c, [&] { return ShowEditor(c, ARecord); });
}

void TframeClientDocsNew::acNewExecute()
{
    TbuDataContainer *c = Container();
    // A rule with an owner needs the owner's id. Without one the command does nothing, while the
    // system-wide mode goes on.
    if (!c || (FMode != mdAll && FID <= 0))
        return;
    TbuRecord r = c->UserInsert();
    try {
        // The owner is written before the dialog opens, as the documents dialog itself does not
        // know it. If that fails, the insert is given up at once, since RunEditor with its own
        // cleanup has not started.
        if (FMode != mdAll)
            c->FieldByName(OwnerField(FMode))->SetAsVariant(r, FID);
    } catch (...) {
        CancelPending(c);
        throw;
    }
    if (RunEditor(r) == mrOk)
        Refresh();
}

void TframeClientDocsNew::acNewAsCopyExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord source = CurrentRecord();
    if (!c || !source)
        return;
    TbuField *key = c->FieldByName(u"client_doc_id"_qs);
    TbuField *end = c->FieldByName(u"end_date"_qs);
    // Read before the insert, since both the closing hook and the choice below refer to the source
    // by key.
    const QVariant sourceKey = key->GetAsVariant(source);
    TbuRecord r = c->UserInsert();
    try {
        c->CopyRecordFrom(r, source, false);
        // The copy takes over everything but the period. Both dates are emptied, so the source's
        // dates are not silently repeated.
        c->FieldByName(u"begin_date"_qs)->SetNull(r);
        end->SetNull(r);
    } catch (...) {
        CancelPending(c);
        throw;
    }
    // Only an open-ended source is closed by its copy.
    FCopySourceKey = end->IsNull(source) ? sourceKey : QVariant();
    int result = mrCancel;
    try {
        result = RunEditor(r);
    } catch (...) {
        // Reset on both ways out of the editor; otherwise the next new or edited rule would carry
        // the closing hook of this copy.
        FCopySourceKey = QVariant();
        throw;
    }
    FCopySourceKey = QVariant();
    if (result != mrOk)
        return;
    // The copy is the newest rule of the list (its key comes from a sequence).
    TbuRecord fresh = nullptr;
    // Finds the largest key by a plain scan: of the keys 14, 31 and 22 it keeps the row with 31.
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord x = c->Records()->At(i);
        if (!fresh || key->AsInt64(x) > key->AsInt64(fresh))
            fresh = x;
    }
    // Taken as a value before Refresh, because the reload may replace the records that fresh
    // points to.
    const QVariant freshKey = fresh ? key->GetAsVariant(fresh) : QVariant();
    Refresh();
    if (freshKey.isValid())
        Locate(key, freshKey);
}

void TframeClientDocsNew::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!c || !cur)
        return;
    // The editor gets the record returned by UserEdit and not the current one.
    TbuRecord r = c->UserEdit(cur);
    if (RunEditor(r) == mrOk)
        Refresh();
}

void TframeClientDocsNew::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!c || !cur)
        return;
    if (DeleteRule(this, c, cur, FInHostTransaction, "bvx_client_docs_del"))
        Refresh();
}

// ======================================================================== listings

TframeClientListTemplates::TframeClientListTemplates(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientListTemplates"));
    // Unlike the documents editor, this one is given the owner's field and id instead of a record:
    // the dialog takes the pending record from the container and writes the owner when it saves.
    ShowEditor = [this](TbuDataContainer *C, const QString &IdFieldName, qint64 Id) {
        TfrmClientListTemplate f(this);
        f.FInHostTransaction = FInHostTransaction;
        f.Preload(C, IdFieldName, Id);
        return f.ShowModal();
    };
}

QString TframeClientListTemplates::OwnerField(TClientListTemplatesMode AMode)
{
    // fmAll yields an empty name, which DoRefresh and the dialog's SaveData both take as "no
    // owner".
    switch (AMode) {
    case fmClientGroup:
        return u"client_group_id"_qs;
    case fmClient:
        return u"client_id"_qs;
    case fmServiceGroup:
        return u"sg_id"_qs;
    case fmAll:
        break;
    }
    return QString();
}

void TframeClientListTemplates::Preload(TClientListTemplatesMode AMode, qint64 AId)
{
    FMode = AMode;
    FId = AId;
}

void TframeClientListTemplates::DoInit()
{
    // As in the documents list, a container given beforehand is kept, and a missing source leaves
    // the frame without one.
    if (!Container())
        if (TbuDataContainer *src = DMContainer(kLists))
            SetContainerAsClone(src, QString(), u"_frame"_qs);
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acEdit, acDelete, acRefresh}, true, false);
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
}

void TframeClientListTemplates::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(true);
    Refresh();
}

void TframeClientListTemplates::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // Worked out anew on each refresh, since Preload may have changed the mode in between.
    FIdFieldName = OwnerField(FMode);
    FIdField = FIdFieldName.isEmpty() ? nullptr : c->FieldByName(FIdFieldName);
    // The last argument selects the system-wide listings and is used in fmAll mode alone.
    LoadRules(c, FMode == fmAll ? nullptr : FIdField, FId, u"client_group_id IS NULL AND client_id IS NULL AND sg_id IS NULL"_qs);
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

int TframeClientListTemplates::RunEditor()
{
    TbuDataContainer *c = Container();
    return ShowThenCancelPending(c, [&] { return ShowEditor(c, OwnerField(FMode), FId); });
}

void TframeClientListTemplates::acNewExecute()
{
    TbuDataContainer *c = Container();
    // As with documents, a rule with an owner is not begun without a valid owner id.
    if (!c || (FMode != fmAll && FId <= 0))
        return;
    // The new record is not passed on: the dialog fetches it with UserNewRecord. The insert
    // therefore has to be open before RunEditor.
    c->UserInsert();
    if (RunEditor() == mrOk)
        Refresh();
}

void TframeClientListTemplates::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!c || !cur)
        return;
    // The same order as for a new rule: the edit is opened first and the dialog then asks the
    // container for the pending record.
    c->UserEdit(cur);
    if (RunEditor() == mrOk)
        Refresh();
}

void TframeClientListTemplates::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!c || !cur)
        return;
    if (DeleteRule(this, c, cur, FInHostTransaction, "bvx_client_doc_lists_del"))
        Refresh();
}

// ======================================================================== the page frame

TframeClientTemplates *TframeClientTemplates::OpenOnPage(QObject *AOwner, QWidget *APage, TFrameTemplateMode AMode,
                                                         qint64 AId, TbuDataContainer *AParentContainer,
                                                         TbuRecord AParentRecord)
{
    // Creates the frame on a card's page and loads it. Mode, id and the host transaction flag are
    // set before Open because loading runs InitializeControls, which hands them to both lists once
    // and ignores later changes.
    auto *f = new TframeClientTemplates(AOwner);
    TswDataFrame::PlaceOn(f, APage);
    f->Init();
    f->SetMode(AMode);
    f->SetId(AId);
    f->ParentContainer = AParentContainer;
    f->ParentRecord = AParentRecord;
    f->FInHostTransaction = true;
    f->Open();
    return f;
}

TframeClientTemplates::TframeClientTemplates(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameClientTemplates"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(u"pcMain"_qs);
    v->addWidget(pcMain);
    tsDocs = new QWidget(pcMain);
    tsDocs->setObjectName(u"tsDocs"_qs);
    tsLists = new QWidget(pcMain);
    tsLists->setObjectName(u"tsLists"_qs);
    pcMain->addTab(tsDocs, u"Платёжные документы и распечатки tex"_qs);
    pcMain->addTab(tsLists, u"Распечатки fastreport"_qs);
    // Both lists get empty auto options; this frame calls their Init, Open, Close and Done itself,
    // so each can be opened when it is needed.
    frameDocs = new TframeClientDocsNew(this);
    TswDataFrame::PlaceOn(frameDocs, tsDocs);
    frameDocs->SetAutoOptions({});
    frameLists = new TframeClientListTemplates(this);
    TswDataFrame::PlaceOn(frameLists, tsLists);
    frameLists->SetAutoOptions({});
    // Connected after both tabs are in place, so adding them does not trigger it. Later tab
    // changes open the listings on demand.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int) { GuardedCall([this] { OpenListsOnShow(); }); });
}

TframeClientTemplates::~TframeClientTemplates() = default;

QString TframeClientTemplates::GetCaption()
{
    return u"Шаблоны по умолчанию"_qs;
}

void TframeClientTemplates::DoInit()
{
    TswDataFrame::DoInit();
    // Both lists are initialised before InitializeControls may preload them.
    frameDocs->Init();
    frameLists->Init();
    // Without an id, or in tmAll mode, the setup waits for DoLoadData.
    if (OpenOnShow() && FMode != tmAll && FId > 0 && !FInitializedControls)
        InitializeControls();
}

void TframeClientTemplates::InitializeControls()
{
    // Runs once, from DoInit or from DoLoadData, whichever comes first with its conditions met. A
    // second run would try to move the single page again.
    if (FInitializedControls)
        return;
    FInitializedControls = true;
    frameDocs->FInHostTransaction = FInHostTransaction;
    frameLists->FInHostTransaction = FInHostTransaction;
    // Service groups have no document rules and contracts have no listings. The switch below
    // leaves the unused list without a Preload accordingly.
    FDocsVisible = FMode != tmServiceGroup;
    FListsVisible = FMode != tmContract;
    switch (FMode) {
    case tmAll:
        frameDocs->Preload(mdAll, 0);
        frameLists->Preload(fmAll, 0);
        break;
    case tmClientGroup:
        frameDocs->Preload(mdClientGroup, FId);
        frameLists->Preload(fmClientGroup, FId);
        break;
    case tmClient:
        frameDocs->Preload(mdClient, FId);
        frameLists->Preload(fmClient, FId);
        break;
    case tmContract:
        frameDocs->Preload(mdContract, FId);
        break;
    case tmServiceGroup:
        frameLists->Preload(fmServiceGroup, FId);
        break;
    }
    // The view right can take a page away but cannot bring back one that the mode has ruled out.
    FListsVisible = FListsVisible && CanViewContainer(kLists);
    FDocsVisible = FDocsVisible && CanViewContainer(kDocs);
    pcMain->setTabVisible(pcMain->indexOf(tsDocs), FDocsVisible);
    pcMain->setTabVisible(pcMain->indexOf(tsLists), FListsVisible);
    // With one list left the tabs go and the list stands on the frame itself.
    if (FDocsVisible != FListsVisible) {
        // For a contract the listings are out, so tsDocs is the page that stays, provided the user
        // may view it.
        QWidget *page = FDocsVisible ? tsDocs : tsLists;
        // removeTab takes the page out of the tab widget without deleting it, so it can be given a
        // new parent.
        pcMain->removeTab(pcMain->indexOf(page));
        page->setParent(this);
        layout()->addWidget(page);
        // Changing the parent hides a widget, so the page has to be shown again explicitly.
        page->show();
        pcMain->setVisible(false);
        // From here on a set FSingle means that there are no tabs; opening the listings and the
        // saving and loading of the page state depend on it.
        FSingle = page;
    } else if (!FDocsVisible) {
        // With neither list available, the frame stays empty.
        pcMain->setVisible(false);
    }
}

void TframeClientTemplates::DoLoadData()
{
    TswDataFrame::DoLoadData();
    // Has no effect when DoInit has already done the setup. It must come before the visibility
    // flags are read below.
    InitializeControls();
    // The documents load at once, while the listings wait in OpenListsOnShow until their page is
    // in front.
    if (FDocsVisible && !frameDocs->DataLoaded())
        frameDocs->Open();
    OpenListsOnShow();
}

// The listings open when their page is first shown (or when they stand alone).
void TframeClientTemplates::OpenListsOnShow()
{
    // A tab signal may arrive before the setup, when the visibility flags and the list's mode are
    // not settled yet.
    if (!DataLoaded() && !FInitializedControls)
        return;
    // Once loaded, the listings are not opened again on later tab changes.
    if (!FListsVisible || frameLists->DataLoaded())
        return;
    if (FSingle == tsLists || pcMain->currentWidget() == tsLists)
        frameLists->Open();
}

void TframeClientTemplates::DoRefresh()
{
    // A list that has not been opened is skipped: it will read fresh rows when it opens.
    if (frameDocs->DataLoaded())
        frameDocs->Refresh();
    if (frameLists->DataLoaded())
        frameLists->Refresh();
    TswDataFrame::DoRefresh();
}

void TframeClientTemplates::DoSaveData()
{
    // Just the lists that were really opened are closed, and both before the base class does its
    // own part.
    if (frameDocs->DataLoaded())
        frameDocs->Close();
    if (frameLists->DataLoaded())
        frameLists->Close();
    TswDataFrame::DoSaveData();
}

void TframeClientTemplates::DoDone()
{
    if (frameDocs->Initialized())
        frameDocs->Done();
    if (frameLists->Initialized())
        frameLists->Done();
    TswDataFrame::DoDone();
}

void TframeClientTemplates::DoLoadState()
{
    TswDataFrame::DoLoadState();
    TGlobalConfig *cfg = GlobalConfig();
    // The saved page is used when the save_pages setting is positive and there are tabs to choose
    // from. Otherwise the current page stays.
    if (!cfg || cfg->ReadInteger(u"setup"_qs, u"save_pages"_qs, 0) <= 0 || FSingle)
        return;
    const QString name = cfg->ReadString(SectionName(), pcMain->objectName(), QString());
    // The saved name has to belong to a tab that is visible now. If "tsLists" was saved but that
    // tab is hidden for this mode or user, the search fails and the first visible page is shown
    // instead.
    for (int i = 0; i < pcMain->count(); ++i)
        if (pcMain->widget(i)->objectName() == name && pcMain->isTabVisible(i)) {
            pcMain->setCurrentIndex(i);
            return;
        }
    ShowPage(0);
}

void TframeClientTemplates::ShowPage(int Index)
{
    // Takes the first visible tab from Index onwards; if there is none, the current page does not
    // change.
    for (int i = Index; i < pcMain->count(); ++i)
        if (pcMain->isTabVisible(i)) {
            pcMain->setCurrentIndex(i);
            return;
        }
}

void TframeClientTemplates::DoSaveState()
{
    TswDataFrame::DoSaveState();
    // The page is written by object name, not by position, which is what DoLoadState compares. A
    // page standing alone is written under its own name too.
    if (TGlobalConfig *cfg = GlobalConfig(); cfg && pcMain->currentWidget())
        cfg->WriteString(SectionName(), pcMain->objectName(), FSingle ? FSingle->objectName()
                                                                      : pcMain->currentWidget()->objectName());
}

// ======================================================================== the documents dialog

TfrmSelectClientDocNew::TfrmSelectClientDocNew(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmSelectClientDocNew"));
    setWindowTitle(u"Шаблон печатного документа"_qs);
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    BuildUi();
}

TfrmSelectClientDocNew::~TfrmSelectClientDocNew() = default;

void TfrmSelectClientDocNew::Preload(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    // Just stored here. The controls are filled in showEvent, so this must be called before the
    // dialog is shown.
    FContainer = AContainer;
    FRecord = ARecord;
}

void TfrmSelectClientDocNew::BuildUi()
{
    auto *form = new QFormLayout;
    form->setContentsMargins(8, 8, 8, 8);
    form->setVerticalSpacing(4);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(form);
    // Adds a field with an empty label. The texts come later from the container's captions, for
    // which showEvent finds each label by the name given here.
    auto row = [&](QWidget *field, const char *labelName) {
        auto *l = Make<QLabel>(tsMain, labelName);
        l->setBuddy(field);
        form->addRow(l, field);
        return l;
    };
    cbDocPrintTypes = Make<QComboBox>(tsMain, "cbDocPrintTypes");
    row(cbDocPrintTypes, "lblDocPrintTypes");
    cbBillGroups = Make<QComboBox>(tsMain, "cbBillGroups");
    row(cbBillGroups, "lblBillGroups");
    cbOperators = Make<QComboBox>(tsMain, "cbOperators");
    row(cbOperators, "lblOperators");
    deBegin = Make<QDateEdit>(tsMain, "deBegin");
    row(deBegin, "lblBegin");
    deEnd = Make<QDateEdit>(tsMain, "deEnd");
    row(deEnd, "lblEnd");
    // The combo sits in a panel of its own, so that showEvent can hide the field together with its
    // label when text templates are not offered.
    pnlDocTemplates = Make<QWidget>(tsMain, "pnlDocTemplates");
    cbDocTemplates = Make<QComboBox>(pnlDocTemplates, "cbDocTemplates");
    {
        auto *h = new QHBoxLayout(pnlDocTemplates);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(cbDocTemplates);
    }
    row(pnlDocTemplates, "lblDocTemplates");
    auto *report = Make<QWidget>(tsMain, "pnlFRReport");
    edFRReport = Make<QLineEdit>(report, "edFRReport");
    // The name is for reading; it changes through the button, which sets the report id along with
    // it.
    edFRReport->setReadOnly(true);
    btnSelectFRReport = Make<QToolButton>(report, "btnSelectFRReport");
    btnSelectFRReport->setText(u"..."_qs);
    btnSelectFRReport->setToolTip(u"Связать с шаблоном FastReport"_qs);
    {
        auto *h = new QHBoxLayout(report);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edFRReport, 1);
        h->addWidget(btnSelectFRReport);
    }
    row(report, "lblFRReport");
    cbCompany = Make<QComboBox>(tsMain, "cbCompany");
    row(cbCompany, "lblCompany");
    cbCompanyInfo = Make<QComboBox>(tsMain, "cbCompanyInfo");
    row(cbCompanyInfo, "lblCompanyInfo");
    lblInfo = Make<QLabel>(tsMain, "lblInfo");
    lblInfo->setWordWrap(true);
    lblInfo->setVisible(false);
    form->addRow(lblInfo);
    connect(btnSelectFRReport, &QToolButton::clicked, this, [this] { GuardedCall([this] { btnSelectFRReportClick(); }); });
    resize(460, 300);
}

void TfrmSelectClientDocNew::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    // A show event can come again whenever the dialog is hidden and shown. FShown keeps a second
    // one from building the wrappers anew and overwriting what the user has entered.
    if (FShown || !FContainer || !FRecord)
        return;
    FShown = true;
    GuardedCall([this] {
        try {
            // The lookups are brought up to date before the combos are built on them. One missing
            // from the database is passed over.
            for (const char *lookup : {"doc_print_types", "operators", "companies", "company_info"})
                if (TbuDataContainer *l = DMContainer(QString::fromLatin1(lookup)))
                    l->SQLCheckUp(true, false);
            FWrappers = std::make_unique<TWrapperList>(FContainer);
            auto lbl = [this](const char *name) { return findChild<QLabel *>(QString::fromLatin1(name)); };
            FWrappers->CreateWrapper(u"$doc_print_name"_qs, cbDocPrintTypes, lbl("lblDocPrintTypes"));
            // The bill groups belong to every program's references; this dialog reads them itself.
            FBillGroups = std::make_unique<TbuDataContainer>(nullptr, u"_client_docs_bill_groups"_qs);
            // Held in a member, because the combo's wrapper is given its Records() and works on
            // them as long as the dialog lives.
            FBillGroups->CreateField(u"bill_group_id"_qs, fkData, ftuInt64, ffuPrimaryKey);
            FBillGroups->CreateField(u"name"_qs, fkData, ftuString);
            // The row with a null key stands for "any bill group" and comes first in the list.
            FBillGroups->AddRecord({QVariant(), u"( любая )"_qs});
            for (const TClientTemplatesRoutines::TChoice &c : TClientTemplatesRoutines::BillGroups(Conn(FContainer)))
                FBillGroups->AddRecord({c.Id, c.Name});
            new TComboBoxWrapper(FWrappers.get(), u"bill_group_id"_qs, cbBillGroups, FBillGroups->Records(),
                                 u"name"_qs, u"bill_group_id"_qs, lbl("lblBillGroups"), {});
            lbl("lblBillGroups")->setText(CaptionOf(FContainer, "$bill_group_name") + u":"_qs);
            auto *oper = static_cast<TComboBoxWrapper *>(
                FWrappers->CreateWrapper(u"$oper_name"_qs, cbOperators, lbl("lblOperators")));
            oper->SetNullCaption(u"( не выбран )"_qs);
            FWrappers->CreateWrapper(u"begin_date"_qs, deBegin, lbl("lblBegin"));
            FWrappers->CreateWrapper(u"end_date"_qs, deEnd, lbl("lblEnd"));
            TbuField *tex = FContainer->FieldByName(u"doc_template_id"_qs);
            // Three things can take the text template away: the owner's list uses none, the field
            // is ignored, or there are no templates to choose from. The last is checked only if
            // the first two have not decided.
            bool texShown = !FHideDocTemplates && !tex->IsIgnored();
            if (texShown) {
                TbuDataContainer *templates = DMContainer(u"doc_templates"_qs);
                if (templates)
                    templates->SQLCheckUp(true, false);
                // The nil check stands first, so a missing doc_templates container just hides the
                // field.
                texShown = templates && templates->Records()->Count() > 0;
            }
            // No wrapper is made for a hidden combo, so an empty, invisible control does not take
            // part in loading and saving the record.
            if (texShown)
                FWrappers->CreateWrapper(u"$doc_templ_name"_qs, cbDocTemplates, lbl("lblDocTemplates"));
            pnlDocTemplates->setVisible(texShown);
            lbl("lblDocTemplates")->setVisible(texShown);
            lbl("lblDocTemplates")->setText(CaptionOf(FContainer, "$doc_templ_name") + u":"_qs);
            lbl("lblFRReport")->setText(CaptionOf(FContainer, "report_id") + u":"_qs);
            FwrCompany = static_cast<TComboBoxWrapper *>(FWrappers->CreateWrapper(u"$company"_qs, cbCompany, lbl("lblCompany")));
            // Zero means "no company chosen" and switches the filter below off.
            FCompanyId = FContainer->FieldByName(u"company_id"_qs)->IsNull(FRecord)
                             ? 0
                             : FContainer->FieldByName(u"company_id"_qs)->AsInt64(FRecord);
            TbuDataContainer *infos = DMContainer(u"company_info"_qs);
            FwrCompanyInfo = FWrappers->CreateWrapperWithFilter(
                u"$company_info"_qs, cbCompanyInfo, lbl("lblCompanyInfo"), [this, infos](TbuRecord R, bool &Accept) {
                    TbuField *company = infos ? infos->FieldByName(u"company_id"_qs) : nullptr;
                    // With company 5 chosen, the entries of company 5 and those without a company
                    // are offered, and those of company 7 are not. With 0 all entries are
                    // accepted.
                    Accept = FCompanyId <= 0 || !company || company->IsNull(R) || company->AsInt64(R) == FCompanyId;
                });
            // A user bound to one company info (an id of 1 or more) cannot change it. The callback
            // itself may be unset, so it is tested before the call.
            FwrCompanyInfo->SetIsReadOnly(CurrentUserCompanyInfoId && CurrentUserCompanyInfoId() >= 1);
            connect(cbCompany, &QComboBox::currentIndexChanged, this, [this](int) {
                GuardedCall([this] {
                    // The filter reads FCompanyId when it runs, so the new value has to be stored
                    // before the lookup records are updated.
                    FCompanyId = FwrCompany->CurrentRec() ? FwrCompany->CurrentValue() : 0;
                    FwrCompanyInfo->UpdateLookupRecords();
                });
            });
            // Comes after all wrappers exist, since it fills the controls through them.
            FWrappers->LoadValues(FRecord);
            // The report name has no wrapper in this dialog, so LoadValues does not show it.
            ShowReportName();
            if (DM && DM->DebugEnabled()) {
                lblInfo->setText(QStringLiteral("%1: %2 записей").arg(FContainer->Name()).arg(FContainer->Records()->Count()));
                lblInfo->setVisible(true);
            }
            // Measured last, when it is settled which rows are hidden, so the fixed height fits
            // those that remain.
            setFixedHeight(sizeHint().height());
        } catch (...) {
            // A dialog that cannot be prepared gives the insert or edit up.
            CancelPending(FContainer);
            // The record is already cancelled, so the dialog must not end with OK. The exception
            // goes on to the surrounding GuardedCall.
            SetModalResult(mrCancel);
            throw;
        }
    });
}

void TfrmSelectClientDocNew::ShowReportName()
{
    TbuField *name = FContainer->FieldByName(u"fr_report_name"_qs);
    edFRReport->setText(name->IsNull(FRecord) ? QString() : name->AsString(FRecord));
}

void TfrmSelectClientDocNew::btnSelectFRReportClick()
{
    TbuField *id = FContainer->FieldByName(u"report_id"_qs);
    // A rule without a report starts the picker at 0. The picker changes reportId and name by
    // reference, and they are used only if it returns true.
    qint64 reportId = id->IsNull(FRecord) ? 0 : id->AsInt64(FRecord);
    QString name;
    if (!SelectReportTemplate() || !SelectReportTemplate()(this, reportId, name))
        return;
    // Id and name are written straight into the pending record, not by way of a wrapper. They are
    // posted with the other values, or dropped if the dialog is cancelled.
    id->SetAsVariant(FRecord, reportId);
    FContainer->FieldByName(u"fr_report_name"_qs)->SetAsString(FRecord, name);
    ShowReportName();
}

void TfrmSelectClientDocNew::SaveData()
{
    // The controls go into the record first, because the check below reads the record and not the
    // controls.
    FWrappers->SaveValues(FRecord, true);
    TbuField *report = FContainer->FieldByName(u"report_id"_qs);
    TbuField *tex = FContainer->FieldByName(u"doc_template_id"_qs);
    // Null and 0 both count as "not chosen".
    const bool noReport = report->IsNull(FRecord) || report->AsInt64(FRecord) == 0;
    const bool noTex = tex->IsNull(FRecord) || tex->AsInt64(FRecord) == 0;
    // One of the two templates is enough. With report_id null and doc_template_id 0 the save is
    // refused; with report_id 12 it passes whatever the other holds.
    if (noReport && noTex)
        throw EbvxException(u"Необходимо выбрать "_qs + CaptionOf(FContainer, "report_id") + u" либо "_qs
                            + CaptionOf(FContainer, "$doc_templ_name"));
    // The work begins after the check, so a refused record does not open one. If the hook or the
    // post throws, Commit is not reached.
    TPeopleWork work(Conn(FContainer), FInHostTransaction, "bvx_client_docs");
    // The hook runs before the post, while the new record is still pending and its dates can be
    // compared with the source.
    if (BeforePost)
        BeforePost(FContainer, FRecord);
    FContainer->UserPost(sqoReselect);
    work.Commit();
}

void TfrmSelectClientDocNew::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    // The base class may have refused to close; the dialog then stays open and the pending record
    // has to stay with it.
    if (Action == caNone)
        return;
    // The record is saved while the dialog is closing, not on the click itself.
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    // Any result other than OK gives the pending insert or edit up.
    CancelPending(FContainer);
}

// ======================================================================== the listings dialog

TfrmClientListTemplate::TfrmClientListTemplate(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmClientListTemplate"));
    setWindowTitle(u"Шаблон распечатки"_qs);
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    BuildUi();
}

TfrmClientListTemplate::~TfrmClientListTemplate() = default;

void TfrmClientListTemplate::Preload(TbuDataContainer *AContainer, const QString &AIdFieldName, qint64 AId)
{
    FContainer = AContainer;
    // The pending record is taken from the container, so UserInsert or UserEdit must have been
    // called before. With a nil container the record is nil too and showEvent fills nothing.
    FRecord = AContainer ? AContainer->UserNewRecord() : nullptr;
    FIdFieldName = AIdFieldName;
    FId = AId;
}

void TfrmClientListTemplate::BuildUi()
{
    auto *form = new QFormLayout;
    form->setContentsMargins(8, 8, 8, 8);
    form->setVerticalSpacing(4);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(form);
    // As in the documents dialog, the label's name is the link by which showEvent finds it.
    auto row = [&](QWidget *field, const char *labelName) {
        auto *l = Make<QLabel>(tsMain, labelName);
        l->setBuddy(field);
        form->addRow(l, field);
        return l;
    };
    auto *report = Make<QWidget>(tsMain, "pnlFRReport");
    edFRReport = Make<QLineEdit>(report, "edFRReport");
    edFRReport->setReadOnly(true);
    btnSelectFRReport = Make<QToolButton>(report, "btnSelectFRReport");
    btnSelectFRReport->setText(u"..."_qs);
    btnSelectFRReport->setToolTip(u"Связать с шаблоном FastReport"_qs);
    {
        auto *h = new QHBoxLayout(report);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edFRReport, 1);
        h->addWidget(btnSelectFRReport);
    }
    row(report, "lblFRReport");
    cmbServiceClass = Make<QComboBox>(tsMain, "cmbServiceClass");
    row(cmbServiceClass, "lblServiceClass");
    cmbDocPrintType = Make<QComboBox>(tsMain, "cmbDocPrintType");
    row(cmbDocPrintType, "lblDocPrintType");
    cmbSGType = Make<QComboBox>(tsMain, "cmbSGType");
    row(cmbSGType, "lblSGType");
    edBegDT = Make<QDateEdit>(tsMain, "edBegDT");
    row(edBegDT, "lblBegDT");
    edEndDT = Make<QDateEdit>(tsMain, "edEndDT");
    row(edEndDT, "lblEndDT");
    connect(btnSelectFRReport, &QToolButton::clicked, this, [this] { GuardedCall([this] { btnSelectFRReportClick(); }); });
    resize(460, 240);
}

void TfrmClientListTemplate::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    // The same guard as in the documents dialog: filled once, and not without a container and a
    // pending record.
    if (FShown || !FContainer || !FRecord)
        return;
    FShown = true;
    GuardedCall([this] {
        try {
            TbuDataContainer *classes = DMContainer(u"service_classes"_qs);
            TbuDataContainer *prints = DMContainer(u"doc_print_types"_qs);
            classes->SQLCheckUp(true, true);
            prints->SQLCheckUp(true, true);
            if (TbuDataContainer *types = DMContainer(u"service_group_types"_qs))
                types->SQLCheckUp(true, false);
            FrsSC = classes->Records();
            TbuField *sc = FContainer->FieldByName(u"service_class"_qs);
            // Set before the filter is indexed, because the filter compares against it. A rule
            // without a class gives a null character.
            FCurServiceClass = sc->IsNull(FRecord) ? QChar() : sc->AsChar(FRecord);
            auto filter = std::make_unique<TbuCustomRecordsFilter>(prints, true);
            TbuField *printClass = prints->FieldByName(u"service_class"_qs);
            filter->SetOnAccept([this, printClass](TbuRecord R, bool &Accept) {
                // Print types without a class are left out altogether. For a rule of class "A"
                // just the print types marked "A" are offered.
                Accept = !printClass->IsNull(R) && printClass->AsChar(R) == FCurServiceClass;
            });
            filter->FullReindex();
            // Moved into a member, because the print type combo is given a pointer to it below.
            FrsDPT = std::move(filter);
            FWrappers = std::make_unique<TWrapperList>(FContainer);
            auto lbl = [this](const char *name) { return findChild<QLabel *>(QString::fromLatin1(name)); };
            FWrappers->CreateWrapper(u"fr_report_name"_qs, edFRReport, lbl("lblFRReport"));
            // The class combo is created before the print type combo that depends on it. Both
            // store a code in the rule and show the name from their lookup.
            FwrSC = new TComboBoxWrapper(FWrappers.get(), u"service_class"_qs, cmbServiceClass, FrsSC, u"name"_qs,
                                         u"service_class"_qs, lbl("lblServiceClass"), {});
            lbl("lblServiceClass")->setText(CaptionOf(FContainer, "$service_class_name") + u":"_qs);
            FwrDPT = new TComboBoxWrapper(FWrappers.get(), u"doc_print_code"_qs, cmbDocPrintType, FrsDPT.get(),
                                          u"name"_qs, u"doc_print_code"_qs, lbl("lblDocPrintType"), {});
            lbl("lblDocPrintType")->setText(CaptionOf(FContainer, "$doc_print_name") + u":"_qs);
            FWrappers->CreateWrapper(u"$sg_type"_qs, cmbSGType, lbl("lblSGType"));
            FWrappers->CreateWrapper(u"begin_date"_qs, edBegDT, lbl("lblBegDT"));
            FWrappers->CreateWrapper(u"end_date"_qs, edEndDT, lbl("lblEndDT"));
            FWrappers->LoadValues(FRecord);
            edFRReport->setReadOnly(true);
            // Connected after LoadValues, so that filling in the record's own class does not start
            // a refilter.
            connect(cmbServiceClass, &QComboBox::currentIndexChanged, this,
                    [this](int) { GuardedCall([this] { ServiceClassChanged(); }); });
            setFixedHeight(sizeHint().height());
        } catch (...) {
            CancelPending(FContainer);
            SetModalResult(mrCancel);
            throw;
        }
    });
}

void TfrmClientListTemplate::ServiceClassChanged()
{
    TbuRecord r = FwrSC ? FwrSC->CurrentRec() : nullptr;
    // An empty choice becomes a null character, the same value showEvent uses for a rule without a
    // class, so the comparison below works for both.
    const QChar chosen = r ? FrsSC->Container()->FieldByName(u"service_class"_qs)->AsChar(r) : QChar();
    // If the class is the same as before, the print types need no new index and the chosen one is
    // not disturbed.
    if (chosen == FCurServiceClass)
        return;
    // Stored before the reindexing, since the filter's condition reads it.
    FCurServiceClass = chosen;
    FilterPrintTypes();
}

void TfrmClientListTemplate::FilterPrintTypes()
{
    // The order matters: the chosen print type is remembered while the old list stands, the filter
    // is indexed anew, the combo takes over the new rows, and the choice is then looked up among
    // them. A type that does not belong to the new class is not there to be found.
    const QVariant kept = FwrDPT->CurrentRec() ? FwrDPT->CurrentValueV() : QVariant();
    FrsDPT->FullReindex();
    FwrDPT->UpdateLookupRecords();
    if (kept.isValid())
        FwrDPT->Locate(kept);
}

void TfrmClientListTemplate::btnSelectFRReportClick()
{
    TbuField *id = FContainer->FieldByName(u"report_id"_qs);
    qint64 reportId = id->IsNull(FRecord) ? 0 : id->AsInt64(FRecord);
    QString name;
    // An unset picker and a cancelled one end alike: the record keeps its report.
    if (!SelectReportTemplate() || !SelectReportTemplate()(this, reportId, name))
        return;
    id->SetAsVariant(FRecord, reportId);
    FContainer->FieldByName(u"fr_report_name"_qs)->SetAsString(FRecord, name);
    // This edit is bound to fr_report_name, so its text has to match the record; otherwise
    // SaveValues would bring the old name back.
    edFRReport->setText(name);
}

void TfrmClientListTemplate::SaveData()
{
    TbuField *id = FContainer->FieldByName(u"report_id"_qs);
    // The id can be checked before SaveValues because no control is bound to it: the picker writes
    // it straight into the record. Null and 0 both mean that no report was chosen.
    if (id->IsNull(FRecord) || id->AsInt64(FRecord) == 0)
        throw EbvxException(u"Укажите шаблон"_qs);
    FWrappers->SaveValues(FRecord, true);
    // The owner is written here, at saving, for new and edited rules alike. In the system-wide
    // mode the field name is empty and the rule stays without an owner.
    if (FId > 0 && !FIdFieldName.isEmpty())
        FContainer->FieldByName(FIdFieldName)->SetAsVariant(FRecord, FId);
    // Commit follows the post, so a failed post leaves the work uncommitted.
    TPeopleWork work(Conn(FContainer), FInHostTransaction, "bvx_client_doc_lists");
    FContainer->UserPost(sqoReselect);
    work.Commit();
}

void TfrmClientListTemplate::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    // As in the documents dialog, a refused close keeps the pending record for further editing.
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    // Reached on any result other than OK, and the insert or edit is given up.
    CancelPending(FContainer);
}

// ======================================================================== entry points

QPointer<TswDataForm> ShowClientTemplates(QWidget *AOwner)
{
    auto callback = [](TswDataFrame *Sender, void *, TswFrameCallBackOperation Operation, bool &Accept) {
        auto *f = qobject_cast<TframeClientTemplates *>(Sender);
        // A frame of another class is left alone and Accept keeps its value.
        if (!f)
            return;
        // An open frame counts as the same one if it shows the system-wide rules, so a frame in
        // the mode of one client or contract is not taken for it.
        if (Operation == fcboCompare)
            Accept = f->Mode() == tmAll;
        else if (Operation == fcboPreInit || Operation == fcboPreLoad)
            f->SetMode(tmAll);
    };
    return ShowFramer(AOwner, TswDataFrameClass::Of<TframeClientTemplates>(), dtStatus, doAppWindow, {}, callback,
                      nullptr)
        .Form;
}

void RegisterClientTemplatesClasses()
{
    // The names are given as text and have to match the class names by which the registry is
    // asked.
    TbvxClassRegistry::Register<TframeClientTemplates>(QStringLiteral("TframeClientTemplates"));
    TbvxClassRegistry::Register<TframeClientDocsNew>(QStringLiteral("TframeClientDocsNew"));
    TbvxClassRegistry::Register<TframeClientListTemplates>(QStringLiteral("TframeClientListTemplates"));
}
