// The older complaints on screen (see the header).
#include "requests/older_complaints_screens.h"

#include "requests/data/stored_files.h"
#include "requests/requests_screens.h"
#include "clientcard/all_clients.h"

#include "base/in_words.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/change_info.h"
#include "parameters/custom_params.h"
#include "ground/exceptions.h"
#include "session/features.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/form_layout.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Lists the older complaints as a tree of threads and opens TfrmComplaint to view, add, edit or
// answer one. PreLoad() sets the mode before loading, and FLoading holds off queries until
// DoLoadData() has filled the manager filter. Reload() reads the rows that match Filter(); they
// live in FRows by id and the tree items carry the same id, which is how CurrentRow() joins the
// two. UpdateActions() and the add, view, edit, delete and reply handlers ask Allow(). After a
// card closes, the row or the list is read again.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// The order must match the labels given to setHeaderLabels(), and colCount, being last, is the
// number of columns. A column added here needs its label at the same position.
enum TColumn { colId, colDt, colState, colClient, colPerson, colDirection, colMethod, colValue, colSubject, colManager,
               colComments, colFiles, colCount };

// 0 reads as nothing.
QString Count(int N)
{
    return N ? QString::number(N) : QString();
}

} // namespace

TframeClientComplaints::TframeClientComplaints(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameClientComplaints"_qs);
    // Raised before any control exists: a change signalled while the period and manager controls
    // are being set up would otherwise start a Reload() on a tree that is not there yet.
    FLoading = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbData = new QToolBar(this);
    tbData->setObjectName(u"tbData"_qs);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tbData->addAction(u"Зарегистрировать контакт"_qs, this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acView = tbData->addAction(u"Просмотр"_qs, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    acEdit = tbData->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acReply = tbData->addAction(u"Ответить"_qs, this, [this] { GuardedCall([this] { acReplyExecute(); }); });
    acRefresh = tbData->addAction(u"Обновить"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    acGoToClient = tbData->addAction(u"Перейти к клиенту"_qs, this, [this] { GuardedCall([this] { acGoToClientExecute(); }); });
    layout->addWidget(tbData);

    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(u"tbPeriod"_qs);
    tbPeriod->addWidget(new QLabel(u" Период "_qs, tbPeriod));
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->setParent(this);
    FPeriod->OnChange = [this](TswTBPeriod *) {
        if (!FLoading)
            GuardedCall([this] { Reload(); });
    };
    tbPeriod->addWidget(new QLabel(u" Менеджер "_qs, tbPeriod));
    cmbManager = new QComboBox(tbPeriod);
    cmbManager->setObjectName(u"cmbManager"_qs);
    cmbManager->setMaxVisibleItems(24);
    tbPeriod->addWidget(cmbManager);
    connect(cmbManager, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            GuardedCall([this] { Reload(); });
    });
    layout->addWidget(tbPeriod);

    tvList = new QTreeWidget(this);
    tvList->setObjectName(u"tvList"_qs);
    tvList->setColumnCount(colCount);
    tvList->setHeaderLabels({u"Номер"_qs, u"Дата/время"_qs, u"Состояние"_qs, u"Клиент"_qs, u"Представитель"_qs,
                             u"Направление"_qs, u"Способ"_qs, u"Значение"_qs, u"Тема"_qs, u"Менеджер"_qs,
                             u"Комментариев"_qs, u"Файлов"_qs});
    tvList->headerItem()->setToolTip(colComments, u"Количество комментариев"_qs);
    tvList->headerItem()->setToolTip(colFiles, u"Количество файлов"_qs);
    tvList->setRootIsDecorated(true);
    tvList->setUniformRowHeights(true);
    tvList->header()->setStretchLastSection(false);
    layout->addWidget(tvList, 1);
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(tvList, &QTreeWidget::itemActivated, this, [this] { GuardedCall([this] { DefaultAction(); }); });
    tvList->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvList->addActions({acNew, acView, acEdit, acDelete, acReply, acRefresh, acGoToClient});
    // Comes last because it reads the current item of tvList. With FLoading still set it switches
    // off the actions that work on complaints.
    UpdateActions();
}

// Chooses between the complaints of one client and those of all. It has to come before loading,
// since Filter(), CanRefresh() and Allow() depend on FMode.
void TframeClientComplaints::PreLoad(TComplaintsMode AMode)
{
    FMode = AMode;
    // The client's name is the page's own; in the window of all complaints the way to the client.
    tvList->setColumnHidden(colClient, FMode == TComplaintsMode::cmByClient);
    acGoToClient->setVisible(FMode == TComplaintsMode::cmDefault);
    UpdateActions();
}

void TframeClientComplaints::DoLoadData()
{
    TswDataFrame::DoLoadData();
    // The manager filter: the special entries first, then the staff by short name.
    {
        // On a repeated load FLoading is already false, and without the block clearing and filling
        // the combo could start a Reload() with a half-built filter.
        QSignalBlocker block(cmbManager);
        const qint64 keep = cmbManager->count() ? cmbManager->currentData().toLongLong() : cmfAll;
        cmbManager->clear();
        cmbManager->addItem(u"( все )"_qs, qint64(cmfAll));
        cmbManager->addItem(u"( я )"_qs, qint64(cmfMe));
        cmbManager->addItem(u"( не назначен )"_qs, qint64(cmfNone));
        for (const TComplaintStaff &s : TOlderComplaints::Staff(DB()))
            cmbManager->addItem(s.ShortName, s.Id);
        // The former choice is found again by id. If that person is no longer listed, findData()
        // gives -1 and max() turns it into 0, the entry for everyone.
        cmbManager->setCurrentIndex(std::max(0, cmbManager->findData(keep)));
        const int width = cmbManager->sizeHint().width();
        // The width follows the names within limits: a hint of 120 becomes 145, 180 stays as it
        // is, and 260 becomes 201.
        cmbManager->setFixedWidth(std::clamp(width, 145, 201));
    }
    // Cleared before Reload(), whose UpdateActions() would otherwise still keep the actions off.
    FLoading = false;
    Reload();
}

void TframeClientComplaints::DoLoadState()
{
    TswDataFrame::DoLoadState();
    // Restoring the period may report a change, which must not run a query here. The former value
    // is put back instead of false, because the state may be restored before the data is loaded.
    const bool loading = FLoading;
    FLoading = true;
    FPeriod->LoadState(SectionName(), u"period"_qs);
    FLoading = loading;
}

void TframeClientComplaints::DoSaveState()
{
    FPeriod->SaveState(SectionName(), u"period"_qs);
    TswDataFrame::DoSaveState();
}

// The page of one client has nothing to read until UpdateClient() has named the client.
bool TframeClientComplaints::CanRefresh()
{
    return FMode == TComplaintsMode::cmDefault || FClientID > 0;
}

void TframeClientComplaints::DoRefresh()
{
    Reload();
}

void TframeClientComplaints::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID)
        return;
    FClientID = AClientID;
    // Before the first load the id is just stored; DoLoadData() then uses it in its own Reload().
    if (!FLoading)
        Reload();
}

// A combo that is not filled yet counts as everyone. OwnOnly is the reverse of the right to view
// other people's complaints; ReselectCurrent() takes it from here too, so a single row is read
// under the same restriction as the list.
TComplaintFilter TframeClientComplaints::Filter() const
{
    TComplaintFilter f;
    f.ByClient = FMode == TComplaintsMode::cmByClient;
    f.ClientId = FClientID;
    f.Manager = cmbManager->count() ? cmbManager->currentData().toLongLong() : qint64(cmfAll);
    f.OwnOnly = !TbvxPermissions::Allow(u"complaints"_qs, avView, u"nonowned"_qs, true);
    // The period's end without a time is the whole of that day.
    if (const TDateTime from = FPeriod->DateFrom(); from != 0)
        f.From = DateTimeToQDateTime(from);
    // Dates are day numbers with the time as the fraction, and 0 means no bound. A whole number is
    // midnight, so 46388.0 (01.01.2027) becomes 46389.0, the start of the next day, while 46388.5
    // stays at noon.
    if (const TDateTime to = FPeriod->DateTo(); to != 0)
        f.To = DateTimeToQDateTime(to == std::floor(to) ? to + 1 : to);
    return f;
}

// Rebuilds the tree and returns to the complaint that was current, or to the first row if it is
// gone. Pointers taken earlier from CurrentRow() or ItemOf() must not be used after this call.
void TframeClientComplaints::Reload()
{
    const qint64 keep = CurrentId();
    // Read before anything is cleared, so a query that throws leaves the old list on the screen.
    const QList<TComplaintRow> rows = TOlderComplaints::List(DB(), Filter());
    // Clearing and selecting would run UpdateActions() on a half-built tree; it is called once
    // after unblock() instead.
    QSignalBlocker block(tvList);
    tvList->clear();
    FRows.clear();
    // Items for all rows are made before any is placed, because in a newest-first list a reply
    // comes ahead of its first message and must still find it.
    QHash<qint64, QTreeWidgetItem *> items;
    auto make = [&](const TComplaintRow &r) {
        FRows.insert(r.Id, r);
        QTreeWidgetItem *i = MakeItem(r);
        items.insert(r.Id, i);
        return i;
    };
    // Threads newest first; a thread's replies under its first message, oldest first. A reply
    // whose first message the filter leaves out stands on its own.
    for (const TComplaintRow &r : rows)
        make(r);
    // This loop and the next have opposite conditions, so a row is placed in one of them and not
    // in both. With 11 and 12 answering 10, the rows 12, 11, 10 put 10 at the top, and the
    // backward walk then adds 11 and 12 beneath it.
    for (const TComplaintRow &r : rows)
        if (r.ParentId <= 0 || !items.contains(r.ParentId))
            tvList->addTopLevelItem(items.value(r.Id));
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (it->ParentId > 0 && items.contains(it->ParentId))
            items.value(it->ParentId)->addChild(items.value(it->Id));
    // Expanded before measuring, since replies in a collapsed thread do not count towards the
    // width of a column.
    tvList->expandAll();
    for (int c = 0; c < colCount; ++c)
        tvList->resizeColumnToContents(c);
    if (QTreeWidgetItem *i = ItemOf(keep))
        tvList->setCurrentItem(i);
    else if (tvList->topLevelItemCount())
        tvList->setCurrentItem(tvList->topLevelItem(0));
    block.unblock();
    UpdateActions();
}

QTreeWidgetItem *TframeClientComplaints::MakeItem(const TComplaintRow &R) const
{
    auto *i = new QTreeWidgetItem;
    FillItem(i, R);
    return i;
}

void TframeClientComplaints::FillItem(QTreeWidgetItem *I, const TComplaintRow &R) const
{
    // The first column carries the complaint id, the client id and the method code as data.
    // ItemOf(), CurrentId() and acGoToClientExecute() read the ids from there and not from the
    // displayed text.
    I->setData(colId, Qt::UserRole, R.Id);
    I->setData(colId, Qt::UserRole + 1, R.ClientId);
    I->setData(colId, Qt::UserRole + 2, R.MethodCode);
    I->setText(colId, QString::number(R.Id));
    I->setTextAlignment(colId, Qt::AlignRight | Qt::AlignVCenter);
    I->setText(colDt, QLocale().toString(R.Dt, u"dd.MM.yyyy HH:mm"_qs));
    I->setText(colState, R.StateName);
    I->setText(colClient, R.ClientName);
    I->setText(colPerson, R.PersonName);
    I->setText(colDirection, R.DirectionName);
    I->setText(colMethod, R.MethodName);
    I->setText(colValue, R.Value);
    I->setText(colSubject, R.Subject);
    I->setToolTip(colSubject, R.Message);
    I->setText(colManager, R.ManagerName);
    I->setText(colComments, Count(R.CommentsCount));
    I->setText(colFiles, Count(R.FilesCount));
    // The same item is filled again by ReselectCurrent(), so a row without a colour gets an empty
    // brush, which removes the colour it may have had before.
    for (int c = 0; c < colCount; ++c)
        I->setForeground(c, R.Color.isValid() ? QBrush(R.Color) : QBrush());
}

QTreeWidgetItem *TframeClientComplaints::ItemOf(qint64 Id) const
{
    // Covers the 0 that CurrentId() gives when nothing is selected. The walk below visits replies
    // as well as top-level rows.
    if (Id <= 0)
        return nullptr;
    for (QTreeWidgetItemIterator it(tvList); *it; ++it)
        if ((*it)->data(colId, Qt::UserRole).toLongLong() == Id)
            return *it;
    return nullptr;
}

qint64 TframeClientComplaints::CurrentId() const
{
    const QTreeWidgetItem *i = tvList->currentItem();
    return i ? i->data(colId, Qt::UserRole).toLongLong() : 0;
}

// A complaint missing from the tree may have been added since the last read, so one reload is
// tried. It can still be absent, for example when the filter leaves it out; the answer is then a
// beep and false.
bool TframeClientComplaints::GoToID(qint64 Id)
{
    if (!ItemOf(Id))
        Reload();
    if (QTreeWidgetItem *i = ItemOf(Id)) {
        tvList->setCurrentItem(i);
        tvList->scrollToItem(i);
        return true;
    }
    QApplication::beep();
    return false;
}

void TframeClientComplaints::UpdateActions()
{
    acGoToClient->setEnabled(FMode == TComplaintsMode::cmDefault && CurrentId() > 0);
    // While loading, the actions are switched off without asking Allow(), which may have to query
    // the database for the user's id.
    if (FLoading) {
        for (QAction *a : {acNew, acView, acEdit, acDelete, acReply})
            a->setEnabled(false);
        acReply->setVisible(false);
        return;
    }
    const bool current = CurrentRow() != nullptr;
    acNew->setEnabled(Allow(avNew));
    acView->setEnabled(current && Allow(avView));
    acEdit->setEnabled(current && Allow(avEdit));
    acDelete->setEnabled(current && Allow(avDelete));
    // For other methods the reply action disappears instead of turning grey.
    const bool web = current && CurrentRow()->MethodCode == u"web"_qs;
    acReply->setVisible(web);
    acReply->setEnabled(web && Allow(avNew));
}

// The pointer leads into FRows, which Reload() and ReselectCurrent() change, so it has to be taken
// again after either of them.
const TComplaintRow *TframeClientComplaints::CurrentRow() const
{
    const auto it = FRows.constFind(CurrentId());
    return it == FRows.constEnd() ? nullptr : &*it;
}

bool TframeClientComplaints::AllowNonowned(TAllowVerb Verb)
{
    return TbvxPermissions::Allow(u"complaints"_qs, Verb, u"nonowned"_qs, true);
}

// Tells whether Verb may be used on the current row. Without a row it can still say yes, so
// callers test CurrentRow() themselves, and adding does not depend on the row at all. A read-only
// state forbids deletion here, while for editing the card works out its own limits. Somebody
// else's complaint needs the nonowned right on top of the general one.
bool TframeClientComplaints::Allow(TAllowVerb Verb)
{
    if (FMode == TComplaintsMode::cmByClient && FClientID <= 0)
        return false;
    if (!TbvxPermissions::Allow(u"complaints"_qs, Verb, QString(), true))
        return false;
    if (ReadOnly() && Verb != avView)
        return false;
    const TComplaintRow *row = CurrentRow();
    if (!row || Verb == avNew)
        return true;
    if (Verb == avDelete && row->ReadOnlyState)
        return false;
    // A negative FMe means the id has not been read; once read, it is kept for the life of the
    // frame.
    if (FMe < 0)
        FMe = TOlderComplaints::Me(DB());
    if (row->Owner != FMe)
        return AllowNonowned(Verb);
    return true;
}

// Activating a row prefers editing and falls back to viewing, going by the enabled state that
// UpdateActions() left.
void TframeClientComplaints::DefaultAction()
{
    if (acEdit->isEnabled())
        acEditExecute();
    else if (acView->isEnabled())
        acViewExecute();
}

// Empty unless the program assigns it, so it has to be tested before the call, as acNewExecute()
// does. Without it the card looks the name up by the client id.
std::function<QString(qint64)> &TframeClientComplaints::SelectedClientName()
{
    static std::function<QString(qint64)> f;
    return f;
}

// The default runs the card modally. A replacement must return QDialog::Accepted for
// NewComplaint() to go to the saved complaint.
std::function<int(TfrmComplaint &)> &TframeClientComplaints::ShowCard()
{
    static std::function<int(TfrmComplaint &)> f = [](TfrmComplaint &Card) { return Card.exec(); };
    return f;
}

// Reads the current complaint again and updates its item in place, which spares the rebuild of the
// tree that Reload() does.
void TframeClientComplaints::ReselectCurrent()
{
    const qint64 id = CurrentId();
    QTreeWidgetItem *item = ItemOf(id);
    if (!item)
        return;
    const TComplaintRow row = TOlderComplaints::Row(DB(), id, Filter().OwnOnly);
    if (row.Id <= 0) {
        // Gone (or no longer visible to this user): the whole list tells what is left.
        Reload();
        return;
    }
    // The row read replaces the one held, whatever of it changed.
    FRows.insert(id, row);
    FillItem(item, row);
    UpdateActions();
}

// The card is on the stack and still holds the id after it closes. The whole list is read again
// because the new row may start a thread or belong inside one.
void TframeClientComplaints::NewComplaint(const TComplaintRow &R)
{
    TfrmComplaint card(this, TComplaintCardMode::Insert, R);
    if (ShowCard()(card) == QDialog::Accepted && card.Id() > 0) {
        Reload();
        GoToID(card.Id());
    }
}

void TframeClientComplaints::acNewExecute()
{
    if (!Allow(avNew))
        return;
    TComplaintRow r;
    if (FMode == TComplaintsMode::cmByClient) {
        r.ClientId = FClientID;
        r.ClientName = SelectedClientName() ? SelectedClientName()(FClientID) : QString();
    }
    NewComplaint(r);
}

void TframeClientComplaints::acViewExecute()
{
    if (!CurrentRow() || !Allow(avView))
        return;
    // The complaint may have been changed elsewhere since the list was read, so the card gets a
    // fresh row. This can end in a reload that leaves the list empty, hence the second check.
    ReselectCurrent();
    if (!CurrentRow())
        return;
    TfrmComplaint card(this, TComplaintCardMode::View, *CurrentRow());
    ShowCard()(card);
    ReselectCurrent();
}

void TframeClientComplaints::acEditExecute()
{
    if (!CurrentRow() || !Allow(avEdit))
        return;
    ReselectCurrent();
    if (!CurrentRow())
        return;
    TfrmComplaint card(this, TComplaintCardMode::Edit, *CurrentRow());
    ShowCard()(card);
    // Done whatever the card returned, since files and remarks can change the counts shown in the
    // list even if the card was cancelled.
    ReselectCurrent();
}

void TframeClientComplaints::acDeleteExecute()
{
    if (!CurrentRow() || !Allow(avDelete))
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The row to show next: the one below, else the one above.
    QTreeWidgetItem *item = tvList->currentItem();
    QTreeWidgetItem *next = tvList->itemBelow(item);
    // Replies under the deleted message are stepped over: deleting 10 with replies 11 and 12 moves
    // on to the next thread, while deleting 11 moves to 12.
    while (next && next->parent() == item)
        next = tvList->itemBelow(next);
    if (!next)
        next = tvList->itemAbove(item);
    // The id is kept instead of the item, because Reload() destroys the items. With 0 nothing is
    // found, and the row chosen by Reload() stays current.
    const qint64 nextId = next ? next->data(colId, Qt::UserRole).toLongLong() : 0;
    TOlderComplaints::Delete(DB(), CurrentId());
    Reload();
    if (QTreeWidgetItem *i = ItemOf(nextId))
        tvList->setCurrentItem(i);
}

void TframeClientComplaints::acReplyExecute()
{
    const TComplaintRow *cur = CurrentRow();
    if (!cur || cur->MethodCode != u"web"_qs || !Allow(avNew))
        return;
    // Filled from cur before NewComplaint() runs, since the reload there makes cur invalid. If 12
    // is a reply to 10, answering either of them gives a ParentId of 10.
    TComplaintRow r;
    // A thread is one level deep: a reply to a reply goes under the thread's first message.
    r.ParentId = cur->ParentId > 0 ? cur->ParentId : cur->Id;
    r.ClientId = cur->ClientId;
    r.ClientName = cur->ClientName;
    r.MethodCode = cur->MethodCode;
    r.Value = cur->Value;
    // Together with the web method, this makes the new card open on its text page.
    r.Direction = u"O"_qs;
    r.Subject = TOlderComplaints::ReplySubject(cur->Subject);
    NewComplaint(r);
}

// Empty unless the program assigns it. It takes the client id first and the complaint id second.
std::function<void(qint64, qint64)> &TframeClientComplaints::GoToClientComplaint()
{
    static std::function<void(qint64, qint64)> f;
    return f;
}

void TframeClientComplaints::acGoToClientExecute()
{
    const QTreeWidgetItem *i = tvList->currentItem();
    if (!i || !GoToClientComplaint())
        return;
    GoToClientComplaint()(i->data(colId, Qt::UserRole + 1).toLongLong(), i->data(colId, Qt::UserRole).toLongLong());
}

// Keeps a single window. Closing deletes it, which turns the QPointer null, and the next call
// builds a new one; a window that is still open is raised with its filter as the user left it. A
// positive Id is then looked up in the list, while 0 just shows the window.
void ShowAllComplaints(qint64 Id)
{
    static QPointer<QWidget> w;
    if (!w) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(u"Все контакты с клиентами"_qs);
        window->resize(1200, 600);
        auto *frame = new TframeClientComplaints(window);
        TswDataFrame::PlaceOn(frame, window);
        frame->PreLoad(TComplaintsMode::cmDefault);
        frame->Init();
        frame->Open();
        w = window;
    }
    w->show();
    w->raise();
    w->activateWindow();
    if (Id > 0)
        if (auto *frame = w->findChild<TframeClientComplaints *>())
            frame->GoToID(Id);
}

// Registers one frame class under two names that differ in the mode given to PreLoad(): the
// complaints of one client and those of all. The creators do no loading; that is left to whoever
// asked for the frame.
void RegisterOlderComplaintsClasses()
{
    TbvxClassRegistry::RegisterClass(u"TframeClientComplaints"_qs, &TframeClientComplaints::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         auto frame = std::make_unique<TframeClientComplaints>(Parent);
                                         frame->PreLoad(TComplaintsMode::cmByClient);
                                         return frame;
                                     });
    TbvxClassRegistry::RegisterClass(u"TframeComplaints"_qs, &TframeClientComplaints::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         auto frame = std::make_unique<TframeClientComplaints>(Parent);
                                         frame->PreLoad(TComplaintsMode::cmDefault);
                                         return frame;
                                     });
}
