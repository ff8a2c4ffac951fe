// The marked contracts dialog (see the header).
#include "clientcard/marked_contracts.h"

#include "clientcard/contracts_list_routines.h"
#include "clientcard/data/marked_contract_data.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/container_buffer.h"
#include "containers/data_dictionary.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/data_form.h"
#include "ui/data_form_dialog.h"
#include "session/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Text of the confirm panel when the user only looks at the marks. The problem's own sentence
// comes first, then the shared tail saying that Ok confirms what was done and Cancel refuses it.
// cctpNone gives an empty string, so the label is blank until a problem has been set.
QString ViewMessage(TCCTProblem P)
{
    const QString tail = u" Детальное описание ошибки в соответствущем столбце \"Ошибка\". Вы можете отказаться от "
                         "произведенных операций над договорами, выбрав Отмена. Выбрав \"Ok\" вы подтверждаете "
                         "произведенные операции."_qs;
    switch (P) {
    case cctpNumeration:
        return u"Данные договора не были пронумерованы. Возможно нет подходящих нумераторов."_qs + tail;
    case cctpBeginDt:
        return u"Данные договора имеют дату начала действия, более раннюю, чем задана для соответствующего клиента."_qs + tail;
    case cctpUnique:
        return u"Данные договора не уникальны."_qs + tail;
    default:
        return QString();
    }
}

// Unlike ViewMessage, this text tells the user to tick "Обработать", so it belongs with
// cctaProcessProblem, the action under which ApplyPresentation shows that check box. Each case
// carries its whole text, because the wording differs between creating, numbering and changing.
QString ProcessMessage(TCCTProblem P)
{
    switch (P) {
    case cctpNumeration:
        return u"Данные договора не были пронумерованы. Возможно нет подходящих нумераторов. Вы можете попытаться "
               "снова пронумеровать выбранные (выделенные) договора, выбрав опцию \"Обработать\" и нажав \"Ок\". Либо "
               "вы можете отказаться от дальнейших операций над договорами, выбрав Отмена."_qs;
    case cctpBeginDt:
        return u"Данные договора имеют дату начала действия, более раннюю, чем задана для соответствующего клиента. Вы "
               "можете попытаться снова создать выбранные (выделенные) договора, выбрав опцию \"Обработать\" и нажав "
               "\"Ок\". Либо вы можете отказаться от дальнейших операций над договорами, выбрав Отмена."_qs;
    case cctpUnique:
        return u"Данные договора не уникальны. Вы можете попытаться снова создать или изменить выбранные (выделенные) "
               "договора, выбрав опцию \"Обработать\" и нажав \"Ок\". Либо вы можете отказаться от дальнейших операций "
               "над договорами, выбрав Отмена."_qs;
    default:
        return QString();
    }
}

// The container is asked for through the current database at each call. ShowClientContractsTemp
// tests the result for null before it counts anything.
TbuDataContainer *TempContainer()
{
    return TMarkedContractData::Container(CurrentDatabase());
}

} // namespace

// The same code feeds the count in ShowClientContractsTemp and the filter in DoRefresh, so the
// dialog opens for exactly the cause it then lists. A new problem needs a case here, in CCTCaption
// and in both message functions.
int CCTCauseCode(TCCTProblem Problem)
{
    switch (Problem) {
    case cctpNumeration: return 3;
    case cctpBeginDt: return 5;
    case cctpUnique: return 9;
    default: return 0;
    }
}

// The default case also serves cctpNone, so the plain list opened without a problem is titled as
// changed contracts.
QString CCTCaption(TCCTProblem Problem)
{
    switch (Problem) {
    case cctpNumeration: return u"Непронумерованные договора"_qs;
    case cctpBeginDt: return u"Договора с ошибочной датой начала"_qs;
    case cctpUnique: return u"Не уникальные договора"_qs;
    default: return u"Измененные договора"_qs;
    }
}

// Builds the confirm panel once and leaves it hidden. ApplyPresentation later decides what is
// visible, from the mode, action and problem.
TframeClientContractsTemp::TframeClientContractsTemp(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientContractsTemp"));
    pnlConfirm = new QWidget(this);
    pnlConfirm->setObjectName(u"pnlConfirm"_qs);
    pnlConfirm->setFixedHeight(129);
    auto *h = new QHBoxLayout(pnlConfirm);
    imgInfo = new QLabel(pnlConfirm);
    imgInfo->setObjectName(u"imgInfo"_qs);
    imgInfo->setFixedSize(32, 32);
    h->addWidget(imgInfo, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    lbMsg = new QLabel(pnlConfirm);
    lbMsg->setObjectName(u"lbMsg"_qs);
    lbMsg->setWordWrap(true);
    lbMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    v->addWidget(lbMsg, 1);
    chbShowProblemAfter = new QCheckBox(u"Вывести список после обработки"_qs, pnlConfirm);
    chbShowProblemAfter->setObjectName(u"chbShowProblemAfter"_qs);
    chbShowProblemAfter->setChecked(true);
    chbShowProblemAfter->hide();
    chbProcess = new QCheckBox(u"Обработать"_qs, pnlConfirm);
    chbProcess->setObjectName(u"chbProcess"_qs);
    chbProcess->setToolTip(u"Обработать все выделенные"_qs);
    chbProcess->hide();
    v->addWidget(chbShowProblemAfter);
    v->addWidget(chbProcess);
    h->addLayout(v, 1);
    // Index 0 puts the panel above whatever the base class has already laid out. This relies on
    // the frame's layout being a vertical box; with another layout the panel stays a child that no
    // layout places.
    if (auto *l = qobject_cast<QVBoxLayout *>(layout()))
        l->insertWidget(0, pnlConfirm);
    pnlConfirm->hide();
    // Several rows can be marked at once because DoSaveData works through the whole selection.
    SetMultiSelect(true);
}

// The three setters each store one value and reapply the whole presentation. They can therefore be
// called in any order, and the last call leaves the panel consistent.
void TframeClientContractsTemp::SetViewMode(TCCTViewMode V)
{
    FViewMode = V;
    ApplyPresentation();
}

void TframeClientContractsTemp::SetAction(TCCTAction V)
{
    FAction = V;
    ApplyPresentation();
}

void TframeClientContractsTemp::SetProblem(TCCTProblem V)
{
    FProblem = V;
    ApplyPresentation();
}

// The caption depends on the problem alone, not on the view mode or the action.
QString TframeClientContractsTemp::GetCaption()
{
    return CCTCaption(FProblem);
}

// Can be run repeatedly: it derives the panel, caption and buttons from the three stored values
// each time. It must follow every change of them.
void TframeClientContractsTemp::ApplyPresentation()
{
    pnlConfirm->setVisible(FViewMode == cctvmProblem);
    RefreshFramerCaption();
    // There may be no surrounding form yet, so the button setup below is guarded while the rest of
    // the panel is still updated.
    TswDataForm *form = Framer();
    if (FViewMode != cctvmProblem) {
        // Without a problem there is nothing to accept or refuse, so OK is the only button.
        if (form)
            form->SetDialogButtons(TswDlgButtons(dbOk), QString(), QString(), QString());
        return;
    }
    // With cctaNone neither branch runs and the label keeps its previous text.
    if (FAction == cctaViewProblem)
        lbMsg->setText(ViewMessage(FProblem));
    else if (FAction == cctaProcessProblem)
        lbMsg->setText(ProcessMessage(FProblem));
    chbProcess->setEnabled(FAction == cctaProcessProblem);
    // Process mode is offered only where a caller asks for it.
    chbProcess->setVisible(FAction == cctaProcessProblem);
    chbShowProblemAfter->setEnabled(FAction == cctaViewProblem);
    chbShowProblemAfter->setChecked(FAction == cctaViewProblem);
    // Cancel is the user's refusal: ShowClientContractsTemp then returns false to its caller.
    if (form)
        form->SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
}

void TframeClientContractsTemp::DoInit()
{
    imgInfo->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // A container set by the caller beforehand is kept; otherwise the session's marked contracts
    // are used. It is in place before the base class initialises.
    if (!Container())
        SetContainer(TempContainer());
    TswDataFrameWrapper::DoInit();
    AllowActions({acView}, true);
    SetDefaultAction(acView);
    // Viewing opens the current row read-only, and does nothing when the list has no current row.
    acView->OnExecute = [this](TbvxAction *) {
        if (TbuRecord r = CurrentRecord())
            ShowRecordReadOnly(this, Container(), r, artTemp);
    };
}

// The toolbars are hidden after the base call, so that a state loaded there does not have the last
// word on them.
void TframeClientContractsTemp::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    tbData->hide();
    if (dckTools)
        dckTools->hide();
}

void TframeClientContractsTemp::DoRefresh()
{
    TbuDataContainer *c = Container();
    try {
        // In problem mode only the rows marked with this problem's cause are read; the default
        // mode reads them all.
        if (FViewMode == cctvmProblem)
            c->SQLCheckUp(true, true, TMarkedContractData::CauseCondition(CCTCauseCode(FProblem)));
        else
            c->SQLCheckUp(true, true);
    } catch (...) {
        // A failed read empties the container, so rows of an earlier load cannot pass for the
        // current result. The exception goes on to the caller and the base refresh is skipped.
        c->Clear();
        throw;
    }
    TswDataFrameWrapper::DoRefresh();
}

// Reprocessing needs three things at once: the dialog closed with OK, problem mode, and the
// "Обработать" box ticked. In all other cases only the base class's saving takes place.
void TframeClientContractsTemp::DoSaveData()
{
    TswDataFrameWrapper::DoSaveData();
    if (ModalResult() != mrOk || FViewMode != cctvmProblem || !chbProcess->isChecked())
        return;
    const std::vector<TbuRecord> &sel = SelectedRecords();
    if (sel.empty())
        return;
    // One bound call per contract, in the order of the selection; the caller's transaction
    // commits or rolls back what they did.
    TbuField *id = Container()->FieldByName(u"contract_id"_qs);
    // Both fields are looked up once before the loop, then read from each selected row.
    TbuField *cause = Container()->FieldByName(u"cause"_qs);
    // The list describes the latest run only. If contracts 11, 12 and 13 are selected and Process
    // returns false for 12, it ends up holding just 12.
    FUnresolvedIds.clear();
    for (TbuRecord r : sel) {
        const qint64 contract = id->AsInt64(r);
        // The row's own mark: the contract's other marks wait for their own pages.
        if (!TMarkedContractData::Process(CurrentDBConnection(), contract, cause->AsInt64(r)))
            FUnresolvedIds << contract;
    }
}

// The function-local static is created on first use and returned by reference, so assigning to the
// result installs a hook. It starts empty, which means the real modal dialog is shown.
std::function<int(TswDataForm *Form)> &ClientContractsTempShowHook()
{
    static std::function<int(TswDataForm *)> hook;
    return hook;
}

// Counts the marks first and builds the dialog only if there is something to show. The return
// value is the caller's go-ahead: false means that the user did not close the dialog with OK.
bool ShowClientContractsTemp(QWidget *AOwner, TCCTViewMode AViewMode, TCCTAction AAction, TCCTProblem AProblem)
{
    qint64 count = 0;
    TbuDataContainer *c = TempContainer();
    // The count matters in problem mode only; in default mode it stays 0 and the test below
    // ignores it.
    if (AViewMode == cctvmProblem && c) {
        // The table is the session's own (made at connect); without its cause column there is
        // nothing to confirm.
        if (TMarkedContractData::HasCauses(CurrentDBConnection()))
            count = TMarkedContractData::CountByCause(CurrentDBConnection(), CCTCauseCode(AProblem));
    }
    // No marks means no objection, so the caller gets true without a dialog. The default mode
    // opens the list even when it is empty.
    if (count <= 0 && AViewMode != cctvmDefault)
        return true;
    SuspendWait();
    // The destructor resumes the wait state on every way out, including an exception. As resume is
    // declared before form, the form is destroyed first.
    struct TResume
    {
        ~TResume() { ResumeWait(); }
    } resume;
    std::unique_ptr<TswDataForm> form(
        CreateFramer(AOwner, TswDataFrameClass::Of<TframeClientContractsTemp>(), dtDialog, {}));
    // The cast holds because CreateFramer was given this very frame class.
    auto *f = static_cast<TframeClientContractsTemp *>(form->Frame());
    // Mode and problem must be set before the dialog is shown, since DoRefresh builds its
    // condition from them.
    f->SetViewMode(AViewMode);
    f->SetAction(AAction);
    f->SetProblem(AProblem);
    f->SetRefreshAfterOpen(true);
    const int result = ClientContractsTempShowHook() ? ClientContractsTempShowHook()(form.get()) : form->ShowModal();
    return result == mrOk;
}

// ---------------------------------------------------------------- connection points

TframeEntityConnPnts::TframeEntityConnPnts(QObject *AOwner) : TswDataFrameWrapper(AOwner), Chooser(&ChooseRecord)
{
    setObjectName(QStringLiteral("frameEntityConnPnts"));
    SetAutoOptions(TAutoOptions(aoClose) | aoDone);
}

// After this body the members go in reverse order of declaration: first FBuffer, then the FView it
// was built on. Keep that order in the class.
TframeEntityConnPnts::~TframeEntityConnPnts()
{
    // The grid lets go of the buffer's records before the buffer goes.
    SetRecords(nullptr);
}

TframeEntityConnPnts *TframeEntityConnPnts::CreateOnTabSheet(QObject *AOwner, QWidget *ATabSheet,
                                                             const QString &AViewName, const QString &AKeyFieldName)
{
    TbuRecord view = nullptr, points = nullptr;
    // The dictionary reads the data module's containers.
    if (!TbvxDataDictionary::DataBase())
        TbvxDataDictionary::SetDataBase(CurrentDatabase());
    // Both views are checked before the tab or any frame is touched, so a null result leaves the
    // page as it was. The named view holds the links, "conn_pnts" the points to choose from.
    if (!TbvxDataDictionary::FindView(AViewName, view) || !TbvxDataDictionary::FindView(u"conn_pnts"_qs, points))
        return nullptr;
    const QString caption = TbvxDataDictionary::ViewText(points, "caption");
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent. A sheet placed elsewhere simply gets no tab text.
    if (auto *tabs = qobject_cast<QTabWidget *>(ATabSheet->parentWidget() ? ATabSheet->parentWidget()->parentWidget() : nullptr))
        tabs->setTabText(tabs->indexOf(ATabSheet), caption.isEmpty() ? u"Точки подключения"_qs : caption);
    auto *f = new TframeEntityConnPnts(AOwner);
    try {
        TswDataFrame::PlaceOn(f, ATabSheet);
        f->FView = TbvxDataDictionary::CreateViewContainer(AViewName, true);
        // These views carry no per-row rights columns: the dictionary's rights fields stay
        // out of the statements.
        for (const char *name : {"can_chng", "can_del", "access_lvl"})
            if (TbuField *r = f->FView->FindField(QString::fromLatin1(name)))
                r->SetOptions(r->Options() | ffuSQLSkipInsert | ffuSQLSkipUpdate | ffuSQLSkipSelect);
        // The frame only borrows the container; FView keeps the ownership.
        f->SetContainer(f->FView.get());
        // This field belongs to FView. LoadValues selects by it, and SaveValues uses its name to
        // find the buffer's own field.
        f->FFKField = f->FView->FieldByName(AKeyFieldName);
        f->Init();
        f->Open();
    } catch (...) {
        // Deleting the frame also releases FView, so a failure in any step after creation leaves
        // nothing behind.
        delete f;
        throw;
    }
    return f;
}

void TframeEntityConnPnts::DoInit()
{
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acDelete}, true);
    acNew->setText(u"Добавить"_qs);
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acNew->OnUpdate = [this](TbvxAction *A) { A->setEnabled(!ReadOnly()); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    acDelete->OnUpdate = [this](TbvxAction *A) { A->setEnabled(!ReadOnly() && CurrentRecord()); };
    // The toolbar is emptied and given just these two actions, since points are only added or
    // removed here.
    tbData->clear();
    tbData->addAction(acNew);
    tbData->addAction(acDelete);
}

// The buffer is made on first need, by LoadValues or acNewExecute, and then lives as long as the
// frame. FView must exist by then, which CreateOnTabSheet sees to.
TswContainerBuffer *TframeEntityConnPnts::EnsureBuffer()
{
    if (!FBuffer)
        FBuffer = std::make_unique<TswContainerBuffer>(FView.get());
    return FBuffer.get();
}

// Replaces the buffer's contents with the links of one entity. Edits made since the last load are
// dropped, and an uninitialised frame ignores the call.
void TframeEntityConnPnts::LoadValues(qint64 EntityId)
{
    if (!Initialized())
        return;
    // An id of 0 or less stands for a card not saved yet: it has no links to read, so the view is
    // emptied.
    if (EntityId > 0)
        FView->SQLCheckUpByFK(FFKField, QVariant(EntityId));
    else
        FView->Clear();
    TswContainerBuffer *b = EnsureBuffer();
    // The grid is detached before the buffer is cleared; otherwise it would still point at records
    // that are going away.
    SetRecords(nullptr);
    b->Clear();
    b->AddRecordsFromRecordSet(FView->Records());
    SetRecords(b->Records());
    // The grid shows the buffer's records, not the view's.
    if (Wrapper())
        Wrapper()->SetRecords(b->Records());
    TswDataFrameWrapper::DoRefresh();
}

// Writes the buffer's changes under the given entity. AutoCommit is handed on, so the caller
// decides whether this step commits or stays in its transaction.
void TframeEntityConnPnts::SaveValues(qint64 EntityId, bool AutoCommit)
{
    if (!Initialized() || !FBuffer)
        return;
    // The key is stamped on every row just before writing, because points added to a new card had
    // no id to carry. Example: LoadValues(0), two points added, the card saved as 57;
    // SaveValues(57) puts 57 into both rows.
    TbuField *key = FBuffer->FieldByName(FFKField->Name());
    for (int i = 0; i < FBuffer->Records()->RecordCount(); ++i)
        key->SetAsVariant(FBuffer->Records()->At(i), EntityId);
    FBuffer->ApplyBatchOnDBSide(AutoCommit, rmNone, false, AllBatchOperations);
}

// Reads all points, offers those not linked yet and copies the chosen one into the buffer. The
// link itself reaches the database only with SaveValues.
void TframeEntityConnPnts::acNewExecute()
{
    std::unique_ptr<TbuDataContainer> all = TbvxDataDictionary::CreateViewContainer(u"conn_pnts"_qs, true);
    for (const char *name : {"can_chng", "can_del", "access_lvl"})
        if (TbuField *r = all->FindField(QString::fromLatin1(name)))
            r->SetOptions(r->Options() | ffuSQLSkipInsert | ffuSQLSkipUpdate | ffuSQLSkipSelect);
    FtbConnPnts = all.get();
    // Clears the member on every exit, because the container it points at dies with this call.
    struct TForget
    {
        TbuDataContainer *&P;
        ~TForget() { P = nullptr; }
    } forget{FtbConnPnts};
    all->SQLCheckUp(true, true);
    TswContainerBuffer *b = EnsureBuffer();
    TbuField *pointId = all->FieldByName(u"conn_pnt_id"_qs);
    TbuField *linked = b->FieldByName(u"conn_pnt_id"_qs);
    TbuCustomRecordsFilter filter(all.get(), false);
    // A point is offered only if its id is not found in the buffer. With points 1, 2 and 3 and
    // point 2 already linked, the list shows 1 and 3. Links added but not saved yet count too.
    filter.SetOnAccept([&](TbuRecord R, bool &Accept) {
        TbuRecord found = nullptr;
        Accept = !b->Records()->Locate(linked, pointId->GetAsVariant(R), found);
    });
    // The index is built after the handler is set, so that the rows are tested by it.
    filter.FullReindex();
    TbuRecord chosen = nullptr;
    // A cancelled choice leaves the buffer untouched, as the insert starts only below.
    if (!Chooser || !Chooser(this, &filter, chosen) || !chosen)
        return;
    TbuRecord r = b->UserInsert();
    try {
        // Values are matched by field name. Fields that the link view lacks and nulls in the
        // source are skipped, so those keep what the insert gave them.
        for (int i = 0; i < all->Fields()->Count(); ++i) {
            TbuField *src = all->Fields()->At(i);
            if (TbuField *dst = b->FindField(src->Name()); dst && !src->IsNull(chosen))
                dst->SetAsVariant(r, src->GetAsVariant(chosen));
        }
        b->UserPost();
    } catch (...) {
        // The edit may already have ended when the exception arrives, so it is cancelled only if
        // still open. A half-filled row thus does not stay in the buffer.
        if (b->UserEditMode() != uemNone)
            b->UserCancel();
        throw;
    }
    TswDataFrameWrapper::DoRefresh();
}

void TframeEntityConnPnts::acDeleteExecute()
{
    TbuRecord r = CurrentRecord();
    if (!r)
        return;
    TbuRecordSet *rs = FBuffer->Records();
    TbuRecord next = nullptr;
    for (int i = 0; i < rs->RecordCount(); ++i)
        if (rs->At(i) == r) {
            // The neighbour is picked before the delete, while the positions still hold: the
            // following row, or the previous one for the last row. Of A, B, C, deleting B selects
            // C and deleting C selects B; a sole row leaves null.
            next = i + 1 < rs->RecordCount() ? rs->At(i + 1) : (i > 0 ? rs->At(i - 1) : nullptr);
            break;
        }
    FBuffer->UserDelete(r);
    TswDataFrameWrapper::DoRefresh();
    if (next)
        SetCurrentRecord(next);
}
