// Outer parent groups of a service group (see the header).
#include "contracts/outer_srv_groups.h"

#include "clientcard/contracts_list_routines.h"
#include "contracts/srv_group_dialogs.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/data_wrappers.h"
#include "session/session.h"

#include <QAction>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Keeps a service group's outer parent links in an in-memory list, shows them in a tree, edits
// single links through a modal dialog and writes them out on request. The static editor methods
// drive the frame: the page is created with a group id, loaded once, checked, then saved. Adding,
// editing and deleting change the frame's FLinks and FDeleted, and the database is written when
// DoSave hands both lists to the routines object. The dialog works on its own copy of a link,
// which returns to the list through PutLink after OK. A date value of 0 stands for an empty date
// throughout, and an empty end date means an open period.
QString DateText(TDateTime D)
{
    return D <= 0 ? QString() : DateTimeToQDateTime(D).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// ---------------------------------------------------------------- frame

TframeOuterSGroups::TframeOuterSGroups(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameOuterSGroups"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(this);
    tb->setObjectName(QStringLiteral("tbData"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Builds one toolbar action. The connected lambda takes fn by value, since it runs long after
    // this helper and its arguments have gone out of scope.
    auto act = [&](const char *name, const QString &text, auto fn) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { GuardedCall([&] { fn(); }); });
        tb->addAction(a);
        return a;
    };
    acNew = act("acNew", QStringLiteral("Добавить"), [this] { NewLink(false); });
    acNewAsCopy = act("acNewAsCopy", QStringLiteral("Добавить как копию"), [this] { NewLink(true); });
    acEdit = act("acEdit", QStringLiteral("Изменить"), [this] { EditLink(); });
    acDelete = act("acDelete", QStringLiteral("Удалить"), [this] { DeleteLink(); });
    v->addWidget(tb);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setRootIsDecorated(false);
    vstData->setHeaderLabels({QStringLiteral("Группа услуг"), QStringLiteral("Период с"), QStringLiteral("Период по")});
    vstData->header()->setStretchLastSection(false);
    vstData->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(vstData, 1);
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { EditLink(); }); });
    connect(vstData, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // UpdateActions reads the tree and all four actions, so the first call has to come after they
    // are created.
    UpdateActions();
}

// Combines rights with selection: adding needs the edit right, copying and editing also need a
// current row, and deleting needs the separate delete right plus a current row. It runs on each
// change of the current item and after every reload.
void TframeOuterSGroups::UpdateActions()
{
    const bool may = TbvxPermissions::Allow(u"outer_sgroups"_qs, avEdit, QString(), true);
    const bool cur = CurrentIndex() >= 0;
    acNew->setEnabled(may);
    acNewAsCopy->setEnabled(may && cur);
    acEdit->setEnabled(may && cur);
    acDelete->setEnabled(TbvxPermissions::Allow(u"outer_sgroups"_qs, avDelete, QString(), true) && cur);
}

// Replaces the in-memory state with the stored links, so unsaved edits and queued deletions are
// dropped. The group id must be set beforehand. With id 0 nothing is read, yet the frame still
// counts as loaded, which lets links added to a new group pass through Check and Save.
void TframeOuterSGroups::Init()
{
    FLinks.clear();
    FDeleted.clear();
    if (FServiceGroupId > 0) {
        FLinks = TOuterSGroupRoutines(CurrentDBConnection()).Links(FServiceGroupId);
    }
    FLoaded = true;
    LoadData();
}

// Rebuilds the tree from FLinks. The current index has to be read before clear(), because
// afterwards there is no current item.
void TframeOuterSGroups::LoadData()
{
    const int keep = CurrentIndex();
    vstData->clear();
    const TDateTime work = WorkDateTime();
    const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
    for (const TOuterSGLink &l : FLinks) {
        auto *it = new QTreeWidgetItem(vstData, {l.ParName, DateText(l.BeginDt), DateText(l.EndDt)});
        // Gray: the link row is not valid now; green: starts later; red: already ended.
        QColor colour;
        // The validity of the link row itself (FromDt to TillDt, against the work date) is tested
        // first, so gray wins over green and red. A bound of 0 is open and skips its test. The
        // other two colours compare the link's period with the current clock time.
        if ((l.FromDt > 0 && work < l.FromDt) || (l.TillDt > 0 && work > l.TillDt))
            colour = Qt::gray;
        else if (l.BeginDt > 0 && l.BeginDt > now)
            colour = QColor(0, 128, 0);
        else if (l.EndDt > 0 && l.EndDt < now)
            colour = Qt::red;
        if (colour.isValid())
            it->setForeground(0, colour);
    }
    vstData->resizeColumnToContents(1);
    vstData->resizeColumnToContents(2);
    // Clamps the remembered index to the shortened list: after deleting index 2 of three links,
    // index 1 becomes current. An empty list gives -1, which SetCurrentIndex ignores.
    SetCurrentIndex(qMin(keep, int(FLinks.size()) - 1));
    UpdateActions();
}

// The tree is filled in FLinks order and is not sorted, so a top-level position is also the index
// into FLinks. Turning on sorting would break this, and with it editing and deletion.
int TframeOuterSGroups::CurrentIndex() const
{
    QTreeWidgetItem *it = vstData->currentItem();
    return it ? vstData->indexOfTopLevelItem(it) : -1;
}

// An index outside the tree is ignored and the current item stays as it is.
void TframeOuterSGroups::SetCurrentIndex(int Index)
{
    if (Index >= 0 && Index < vstData->topLevelItemCount())
        vstData->setCurrentItem(vstData->topLevelItem(Index));
}

// Stores a link and marks it modified. A negative Index appends it with Id 0, whatever Id came in,
// so a copy cannot carry the stored id of its source. Any other Index must be valid for FLinks.
void TframeOuterSGroups::PutLink(int Index, const TOuterSGLink &Link)
{
    TOuterSGLink l = Link;
    l.Modified = true;
    if (Index < 0) {
        l.Id = 0;
        FLinks << l;
        Index = int(FLinks.size()) - 1;
    } else {
        FLinks[Index] = l;
    }
    LoadData();
    // LoadData restores the earlier position, so the added or edited link has to be made current
    // afterwards.
    SetCurrentIndex(Index);
}

// A copy takes over the parent and the period of the current link but not its id. Otherwise the
// link starts today at midnight with no parent and no end. Nothing enters FLinks unless the dialog
// ends with OK.
void TframeOuterSGroups::NewLink(bool AsCopy)
{
    TOuterSGLink l;
    if (AsCopy && CurrentIndex() >= 0) {
        l = FLinks[CurrentIndex()];
        l.Id = 0;
    } else {
        l.BeginDt = QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    }
    TfrmOuterSGroup dlg(this, l, AsCopy ? 1 : 0);
    if (dlg.ShowModal() == mrOk)
        PutLink(-1, dlg.Link());
}

void TframeOuterSGroups::EditLink()
{
    const int i = CurrentIndex();
    if (i < 0)
        return;
    // The dialog receives a copy of the link, so cancelling leaves the list entry untouched. The
    // index stays valid because the dialog is modal.
    TfrmOuterSGroup dlg(this, FLinks[i], 2);
    if (dlg.ShowModal() == mrOk)
        PutLink(i, dlg.Link());
}

void TframeOuterSGroups::DeleteLink()
{
    const int i = CurrentIndex();
    if (i < 0)
        return;
    // Only a link with a stored id is queued for deletion at the next DoSave. One that was added
    // and dropped before saving has Id 0 and simply disappears from the list.
    if (FLinks[i].Id > 0)
        FDeleted << FLinks[i].Id;
    FLinks.removeAt(i);
    LoadData();
}

// Throws at the first violation, with the offending row made current so that the user sees which
// one the message means.
void TframeOuterSGroups::Check()
{
    auto fail = [this](int Index, const QString &Message) {
        // The page is brought forward before the row is selected, if a handler is set.
        if (OnShowPage)
            OnShowPage();
        SetCurrentIndex(Index);
        throw EbvxException(Message);
    };
    // All ranges are tested before any pair is compared, because the overlap test below assumes
    // that an end does not precede its start. A one-day period, with equal start and end, passes.
    for (int i = 0; i < FLinks.size(); ++i)
        if (FLinks[i].EndDt > 0 && FLinks[i].EndDt < FLinks[i].BeginDt)
            fail(i, QStringLiteral("Диапазон дат выделенной записи указан неверно"));
    for (int i = 0; i < FLinks.size(); ++i)
        for (int j = i + 1; j < FLinks.size(); ++j) {
            const TOuterSGLink &a = FLinks[i], &b = FLinks[j];
            // Two periods are apart when one has an end that lies strictly before the other's
            // start. A period ending 31.01 and one starting 01.02 are apart; if the second starts
            // on 31.01 they overlap, as both ends are inclusive. Two open-ended periods can never
            // be apart.
            const bool apart = (a.EndDt > 0 && a.EndDt < b.BeginDt) || (b.EndDt > 0 && b.EndDt < a.BeginDt);
            // The earlier row of the pair is selected, while the message quotes the period of the
            // later one.
            if (!apart)
                fail(i, QStringLiteral("Период действия выделенной записи пересекается с периодом [%1-%2]")
                            .arg(DateText(b.BeginDt), DateText(b.EndDt)));
        }
}

// Passes the whole list and the queued ids to the routines object. The flags and the deletion
// queue are reset after that call, so if it throws they remain for another attempt.
void TframeOuterSGroups::DoSave(qint64 AServiceGroupId, bool AAutoCommit)
{
    TOuterSGroupRoutines(CurrentDBConnection()).Save(AServiceGroupId, FLinks, FDeleted, AAutoCommit);
    for (TOuterSGLink &l : FLinks)
        l.Modified = false;
    FDeleted.clear();
    // A new group has its id from here on, which the dialog needs to refuse the group as its own
    // parent.
    FServiceGroupId = AServiceGroupId;
}

// ---------------------------------------------------------------- dialog

TfrmOuterSGroup::TfrmOuterSGroup(TframeOuterSGroups *AOwner, const TOuterSGLink &ALink, int AMode)
    : TswDataFormDialog(AOwner), FOwner(AOwner), FRecord(ALink)
{
    setObjectName(QStringLiteral("frmOuterSGroup"));
    const QString base = QStringLiteral("Родительская группа агента (оператора)");
    setWindowTitle(base + (AMode == 0   ? QStringLiteral(" (создать)")
                           : AMode == 1 ? QStringLiteral(" (создать как копию)")
                                        : QStringLiteral(" (редактировать)")));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    auto *body = new QWidget(FClient);
    auto *g = new QGridLayout(body);
    g->setContentsMargins(10, 10, 10, 6);
    lblSGGroup = new QLabel(QStringLiteral("Группа услуг: *"), body);
    lblSGGroup->setObjectName(QStringLiteral("lblSGGroup"));
    lblBeginDt = new QLabel(QStringLiteral("Период с: *"), body);
    lblBeginDt->setObjectName(QStringLiteral("lblBeginDt"));
    lblEndDt = new QLabel(QStringLiteral("Период по:"), body);
    lblEndDt->setObjectName(QStringLiteral("lblEndDt"));
    edSGGroup = new QLineEdit(body);
    edSGGroup->setObjectName(QStringLiteral("edSGGroup"));
    // The name cannot be typed; it changes through the picker, which sets the parent id and the
    // name together.
    edSGGroup->setReadOnly(true);
    edSGGroup->setMinimumWidth(320);
    btnSGGroup = new QToolButton(body);
    btnSGGroup->setObjectName(QStringLiteral("btnSGGroup"));
    btnSGGroup->setText(QStringLiteral("..."));
    edBeginDt = new QDateEdit(body);
    edBeginDt->setObjectName(QStringLiteral("edBeginDt"));
    edEndDt = new QDateEdit(body);
    edEndDt->setObjectName(QStringLiteral("edEndDt"));
    PrepareNullableDateEdit(edBeginDt);
    PrepareNullableDateEdit(edEndDt);
    auto *h = new QHBoxLayout;
    h->addWidget(edSGGroup, 1);
    h->addWidget(btnSGGroup);
    g->addWidget(lblSGGroup, 0, 0);
    g->addLayout(h, 0, 1);
    g->addWidget(lblBeginDt, 1, 0);
    g->addWidget(edBeginDt, 1, 1, Qt::AlignLeft);
    g->addWidget(lblEndDt, 2, 0);
    g->addWidget(edEndDt, 2, 1, Qt::AlignLeft);
    g->setColumnStretch(1, 1);
    g->setRowStretch(3, 1);
    // Puts the form in place of the first item of the client area's layout. takeAt hands over
    // ownership of the item, hence the delete. The cast relies on that layout being a QVBoxLayout.
    auto *v = static_cast<QVBoxLayout *>(FClient->layout());
    delete v->takeAt(0);
    v->insertWidget(0, body, 1);
    resize(480, 170);
    edSGGroup->setText(FRecord.ParName);
    SetDateEditValue(edBeginDt, FRecord.BeginDt);
    SetDateEditValue(edEndDt, FRecord.EndDt);
    // A link row the user may no longer change keeps its parent.
    const bool parReadOnly = AMode == 2 && !TbvxPermissions::Allow(u"outer_sgroups"_qs, avEdit, u"par_service_group_id"_qs, true);
    // Disabling the field also blocks the double click, since eventFilter tests isEnabled. The
    // dates stay editable.
    edSGGroup->setEnabled(!parReadOnly);
    btnSGGroup->setEnabled(!parReadOnly);
    connect(btnSGGroup, &QToolButton::clicked, this, [this] { GuardedCall([this] { edSGGroupButtonClick(); }); });
    edSGGroup->installEventFilter(this);
}

// Opens the entity picker for one group of the owner's service class, with the present parent
// already ticked. Cancelling or choosing nothing leaves the record as it was.
void TfrmOuterSGroup::edSGGroupButtonClick()
{
    TEntitySelectRequest r;
    r.Target = sceServiceGroups;
    r.ServiceClass = FOwner->ServiceClass();
    r.MultiSelect = false;
    if (FRecord.ParServiceGroupId > 0)
        r.Checked << FRecord.ParServiceGroupId;
    if (!SelectClientEntities(this, r) || r.Checked.isEmpty())
        return;
    const qint64 id = r.Checked.first();
    // Tested before the record is touched, so a refused choice keeps the previous parent. A new
    // group still has id 0 and has nothing to compare with.
    if (id == FOwner->ServiceGroupId() && id > 0)
        throw EbvxException(QStringLiteral("Родительская группа не может ссылаться сама на себя"));
    FRecord.ParServiceGroupId = id;
    FRecord.ParName = TOuterSGroupRoutines(CurrentDBConnection()).GroupName(id);
    edSGGroup->setText(FRecord.ParName);
}

// A read-only line edit has no click signal for this, so the double click is caught here.
// Returning true stops the event from also selecting text in the field.
bool TfrmOuterSGroup::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edSGGroup && Event->type() == QEvent::MouseButtonDblClick && edSGGroup->isEnabled()) {
        GuardedCall([this] { edSGGroupButtonClick(); });
        return true;
    }
    return TswDataFormDialog::eventFilter(Watched, Event);
}

// Requires a parent and a start date, then copies both dates into the record. The parent was
// already stored by the picker. An empty end date arrives as 0 and means no end.
void TfrmOuterSGroup::Save()
{
    if (FRecord.ParServiceGroupId <= 0)
        RaiseFieldRequired(QStringLiteral("Группа услуг"), edSGGroup);
    const TDateTime b = DateEditValue(edBeginDt);
    if (b == 0)
        RaiseFieldRequired(QStringLiteral("Период с"), edBeginDt);
    FRecord.BeginDt = b;
    FRecord.EndDt = DateEditValue(edEndDt);
}

// The base class decides first: if it sets Action to caNone, or the dialog was not confirmed with
// OK, the fields are not read. Link() therefore carries the edited dates only after a confirmed
// close.
void TfrmOuterSGroup::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action != caNone && ModalResult() == mrOk)
        SaveOnClose([this] { Save(); }, Action);
}

// ---------------------------------------------------------------- editor object

std::unique_ptr<TOuterSGGroupsEditor> TOuterSGGroupsEditor::CreateOnTabSheet(QWidget *AOwner, QWidget *ATabSheet,
                                                                             qint64 AServiceGroupId)
{
    Q_UNUSED(AOwner);
    // Without a current database there is no container to look up, and the page is then treated
    // like one whose table is absent.
    TbuDataContainer *c = CurrentDatabase() ? CurrentDatabase()->FindContainer(u"outer_sgroups"_qs) : nullptr;
    if (!c || c->IsIgnored() || !TbvxPermissions::Allow(u"outer_sgroups"_qs, avView, QString(), true))
        return nullptr;
    auto e = std::make_unique<TOuterSGGroupsEditor>();
    e->FFrame = new TframeOuterSGroups(ATabSheet);
    if (!ATabSheet->layout())
        new QVBoxLayout(ATabSheet);
    // The id is only stored here; the links are read later by Load, so a page nobody opens costs
    // no query.
    ATabSheet->layout()->addWidget(e->FFrame);
    e->FFrame->SetServiceGroupId(AServiceGroupId);
    return e;
}

// This and the methods below accept a null editor, because CreateOnTabSheet returns null for a
// hidden page. The QPointer also becomes null once the tab page has destroyed the frame.
void TOuterSGGroupsEditor::SetServiceClass(TOuterSGGroupsEditor *E, QChar AServiceClass)
{
    if (E && E->FFrame)
        E->FFrame->SetServiceClass(AServiceClass);
}

bool TOuterSGGroupsEditor::Loaded(TOuterSGGroupsEditor *E)
{
    return E && E->FFrame && E->FFrame->Loaded();
}

// Reads the links the first time only. Showing the page again must not run Init, which would
// discard unsaved edits.
void TOuterSGGroupsEditor::Load(TOuterSGGroupsEditor *E)
{
    if (E && E->FFrame && !E->FFrame->Loaded())
        E->FFrame->Init();
}

void TOuterSGGroupsEditor::Check(TOuterSGGroupsEditor *E)
{
    if (Loaded(E))
        E->FFrame->Check();
}

// A page that was never loaded is skipped: its empty list says nothing about the links that are
// stored.
void TOuterSGGroupsEditor::Save(TOuterSGGroupsEditor *E, qint64 AServiceGroupId, bool AAutoCommit)
{
    if (Loaded(E))
        E->FFrame->DoSave(AServiceGroupId, AAutoCommit);
}

#include "moc_outer_srv_groups.cpp"
