// The comparison with the CommuniGate Pro server on screen (see the header).
#include "voip/cgp_screens.h"

#include "shell/main_form_requests.h"

#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/data_module.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fetched anew for each request, so the windows hold no connection of their own.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Shared by the accounts and trunks grids. The header takes its captions from the same column list
// that Fill later uses, so cell i and column i belong together. Selection is limited to one row,
// which fits the single-row Current methods.
void SetUpGrid(QTreeWidget *Tree, const QList<TCgpColumn> &Columns)
{
    Tree->setRootIsDecorated(false);
    Tree->setAlternatingRowColors(true);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList captions;
    for (const TCgpColumn &c : Columns)
        captions << c.Caption;
    Tree->setHeaderLabels(captions);
    // Columns without a hint are skipped and keep the header's default tooltip.
    for (int i = 0; i < Columns.size(); ++i)
        if (!Columns.at(i).Hint.isEmpty())
            Tree->headerItem()->setToolTip(i, Columns.at(i).Hint);
    Tree->header()->setDefaultSectionSize(140);
    Tree->header()->resizeSection(0, 260);
}

// The cells of the fields the code marks are red.
void Fill(QTreeWidgetItem *Item, const QStringList &Cells, const QList<TCgpColumn> &Columns, const QStringList &Red)
{
    // Stops at the shorter list: with 3 cells and 5 columns, just the first 3 are filled. Red is
    // matched by field name, not by index, so the order of the marked names does not matter.
    for (int i = 0; i < Cells.size() && i < Columns.size(); ++i) {
        Item->setText(i, Cells.at(i));
        if (Red.contains(Columns.at(i).Field))
            Item->setForeground(i, Qt::red);
    }
}

// Obj selects the kind of object to open: the callers here pass "c" with a client id and "w" with
// a resource id. Without a main form of the expected class nothing happens.
void GoToObj(const QString &Obj, qint64 Id)
{
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data())) {
        TGoToRec rec;
        rec.Obj = Obj;
        rec.Spec = QStringLiteral("i");
        rec.Flags = QStringLiteral("d");
        rec.Id = QString::number(Id);
        main->GoToObj(rec);
    }
}

} // namespace

// ================================================================ accounts grid

TframeZntrsCGPCmpr::TframeZntrsCGPCmpr(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameCompare"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tvCompare = new QTreeWidget(this);
    tvCompare->setObjectName(QStringLiteral("tvCompare"));
    SetUpGrid(tvCompare, TCgpRoutines::AccountColumns());
    layout->addWidget(tvCompare);
    acGoToWire = new QAction(QStringLiteral("Go To SIP"), this);
    acGoToPhone = new QAction(QStringLiteral("Go To Phone"), this);
    connect(acGoToWire, &QAction::triggered, this, [this] { GuardedCall([this] { acGoToWireExecute(); }); });
    connect(acGoToPhone, &QAction::triggered, this, [this] { GuardedCall([this] { acGoToPhoneExecute(); }); });
    auto *menu = new QMenu(this);
    menu->addSeparator();
    menu->addActions({acGoToWire, acGoToPhone});
    tvCompare->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvCompare, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &P) { menu->popup(tvCompare->viewport()->mapToGlobal(P)); });
    // Keeps the two menu actions in step with the current row, as each needs a different id from
    // it.
    connect(tvCompare, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Takes the list by value and moves it into FRows before rebuilding the tree, because a change of
// current item calls UpdateActions, which reads FRows. The red fields are worked out from each
// row's own error code.
void TframeZntrsCGPCmpr::SetRows(QList<TCgpAccountView> Rows)
{
    FRows = std::move(Rows);
    tvCompare->clear();
    const auto &cols = TCgpRoutines::AccountColumns();
    for (const TCgpAccountView &r : FRows)
        Fill(new QTreeWidgetItem(tvCompare), r.Cells, cols, cgp::AccountRedFields(r.Cmp.ErrCode));
    if (!FRows.isEmpty())
        tvCompare->setCurrentItem(tvCompare->topLevelItem(0));
    // Called explicitly for the empty list, where no first row becomes current and the actions
    // have to be disabled.
    UpdateActions();
}

// Relies on items standing in the order of FRows, so the grid must stay unsorted. The pointer goes
// into FRows and lasts until the next SetRows; without a current item the result is null.
const TCgpAccountView *TframeZntrsCGPCmpr::Current() const
{
    const int at = tvCompare->currentItem() ? tvCompare->indexOfTopLevelItem(tvCompare->currentItem()) : -1;
    return at >= 0 && at < FRows.size() ? &FRows.at(at) : nullptr;
}

// An account may lack either resource, so each action depends on its own id being above zero.
void TframeZntrsCGPCmpr::UpdateActions()
{
    const TCgpAccountView *r = Current();
    acGoToWire->setEnabled(r && r->SipWireId > 0);
    acGoToPhone->setEnabled(r && r->PhoneWireId > 0);
}

// Shared by both jumps: Row supplies the owner, while WireId says which of its two resources to
// open. If any of the three owner ids is missing, the resource is opened directly.
void TframeZntrsCGPCmpr::GoTo(const TCgpAccountView &Row, qint64 WireId)
{
    // With its owner known, the client first, then the resource inside it.
    if (Row.ClientId > 0 && Row.ContractId > 0 && Row.ServiceGroupId > 0)
        GoToObj(QStringLiteral("c"), Row.ClientId);
    GoToObj(QStringLiteral("w"), WireId);
}

// Tests the id again besides the action's enabled state, so a direct call with no suitable row
// does nothing.
void TframeZntrsCGPCmpr::acGoToWireExecute()
{
    if (const TCgpAccountView *r = Current(); r && r->SipWireId > 0)
        GoTo(*r, r->SipWireId);
}

void TframeZntrsCGPCmpr::acGoToPhoneExecute()
{
    if (const TCgpAccountView *r = Current(); r && r->PhoneWireId > 0)
        GoTo(*r, r->PhoneWireId);
}

// ================================================================ accounts window

TframeZntrsCGPAccounts::TframeZntrsCGPAccounts(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsCGPAccounts"));
    resize(682, 456);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(this);
    layout->addWidget(split);
    auto *panel = new QWidget(split);
    panel->setMinimumWidth(225);
    auto *pl = new QVBoxLayout(panel);
    pl->addWidget(new QLabel(QStringLiteral("Период с:"), panel));
    edFromDt = new QDateTimeEdit(panel);
    edFromDt->setObjectName(QStringLiteral("edFromDt"));
    edFromDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    edFromDt->setCalendarPopup(true);
    pl->addWidget(edFromDt);
    pl->addWidget(new QLabel(QStringLiteral("Период по:"), panel));
    edToDt = new QDateTimeEdit(panel);
    edToDt->setObjectName(QStringLiteral("edToDt"));
    edToDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    edToDt->setCalendarPopup(true);
    pl->addWidget(edToDt);
    // An empty editor is an open end of the period.
    for (QDateTimeEdit *e : {edFromDt, edToDt}) {
        // Qt shows the special text when the value equals the minimum, so this date marks an empty
        // editor. Filter, DoLoadState and DoSaveState all compare with it or fall back to it; a
        // new minimum must go through the same property.
        e->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
        // One space and not an empty string, since Qt takes an empty one as no special text and
        // would show the minimum date.
        e->setSpecialValueText(QStringLiteral(" "));
        e->setDateTime(e->minimumDateTime());
    }
    btnQuery = new QPushButton(QStringLiteral("Запросить информацию с CGP"), panel);
    pl->addWidget(btnQuery);
    lblStatus = new QLabel(panel);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    pl->addWidget(lblStatus);
    chkShowFree = new QCheckBox(QStringLiteral("Show Free"), panel);
    chkShowRejected = new QCheckBox(QStringLiteral("Show Rejected"), panel);
    pl->addWidget(chkShowFree);
    pl->addWidget(chkShowRejected);
    pl->addStretch();
    frameCompare = new TframeZntrsCGPCmpr(split);
    split->setStretchFactor(1, 1);
    split->setSizes({225, 457});
    connect(btnQuery, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnQueryClick(); }); });
    // The check boxes compare again without a new server request. They use clicked, not toggled,
    // so restoring their state in DoLoadState does not start a comparison.
    connect(chkShowFree, &QCheckBox::clicked, this, [this] { GuardedCall([this] { Compare(); }); });
    connect(chkShowRejected, &QCheckBox::clicked, this, [this] { GuardedCall([this] { Compare(); }); });
    // Opening never asks the server.
    SetRefreshAfterOpen(false);
}

QString TframeZntrsCGPAccounts::GetCaption()
{
    return QStringLiteral("Сравнение данных CGP и Brovix");
}

// Takes just the date from each editor and widens the period to whole days. Picking the 15th at
// 14:30 in both gives from the 15th 00:00:00 to the 15th 23:59:59. An editor at its minimum leaves
// that end at the filter's default.
TCgpAccountsFilter TframeZntrsCGPAccounts::Filter() const
{
    TCgpAccountsFilter f;
    if (edFromDt->dateTime() != edFromDt->minimumDateTime())
        f.From = QDateTime(edFromDt->date(), QTime(0, 0));
    if (edToDt->dateTime() != edToDt->minimumDateTime())
        f.To = QDateTime(edToDt->date(), QTime(23, 59, 59));
    f.ShowFree = chkShowFree->isChecked();
    f.ShowRejected = chkShowRejected->isChecked();
    return f;
}

void TframeZntrsCGPAccounts::Status(const QString &Text)
{
    lblStatus->setText(Text);
    // Paints at once, because the query then blocks the event loop and a normal update would not
    // appear until it had finished.
    lblStatus->repaint();
}

// Fetches accounts for the chosen period, then compares them. The button is disabled for the
// duration, so a second query cannot be started with it.
void TframeZntrsCGPAccounts::btnQueryClick()
{
    btnQuery->setEnabled(false);
    BeginWait();
    // Undoes the waiting state in its destructor, so the status text, cursor and button are
    // restored on an exception too. After a failed fetch Compare is not reached and the grid keeps
    // its earlier rows.
    struct TRestore
    {
        TframeZntrsCGPAccounts *F;
        ~TRestore()
        {
            F->Status(QString());
            EndWait();
            F->btnQuery->setEnabled(true);
        }
    } restore{this};
    Status(QStringLiteral("Выполняется запрос к CGP-серверу..."));
    const TCgpAccountsFilter f = Filter();
    // Gets just the period; the two check boxes take effect in Compare, which reads the filter
    // again.
    TCgpRoutines::FetchAccounts(DB(), f.From, f.To);
    Status(QStringLiteral("Сравнение..."));
    Compare();
}

// Works on what TCgpRoutines::Accounts returns and requests nothing from the server, so it can be
// repeated each time a check box is clicked.
void TframeZntrsCGPAccounts::Compare()
{
    frameCompare->SetRows(TCgpRoutines::Accounts(DB(), Filter()));
}

void TframeZntrsCGPAccounts::DoLoadState()
{
    TswDataFrame::DoLoadState();
    QSettings s;
    const QString sec = SectionName() + u'/';
    for (QDateTimeEdit *e : {edFromDt, edToDt}) {
        const QDateTime d = s.value(sec + e->objectName()).toDateTime();
        // A missing or unreadable setting gives an invalid date, which is turned into the minimum
        // and so into an empty editor.
        e->setDateTime(d.isValid() ? d : e->minimumDateTime());
    }
    chkShowFree->setChecked(s.value(sec + QStringLiteral("chkShowFree"), 0).toInt() != 0);
    chkShowRejected->setChecked(s.value(sec + QStringLiteral("chkShowRejected"), 0).toInt() != 0);
    // Set again after the base class has loaded its state, so that the constructor's choice holds
    // whatever was restored there.
    SetRefreshAfterOpen(false);
}

void TframeZntrsCGPAccounts::DoSaveState()
{
    QSettings s;
    const QString sec = SectionName() + u'/';
    // The editors' object names serve as the setting keys, here and in DoLoadState, so renaming an
    // editor loses its saved value.
    for (QDateTimeEdit *e : {edFromDt, edToDt}) {
        // An empty editor removes its key; otherwise a date saved earlier would come back at the
        // next opening.
        if (e->dateTime() == e->minimumDateTime())
            s.remove(sec + e->objectName());
        else
            s.setValue(sec + e->objectName(), e->dateTime());
    }
    s.setValue(sec + QStringLiteral("chkShowFree"), chkShowFree->isChecked() ? 1 : 0);
    s.setValue(sec + QStringLiteral("chkShowRejected"), chkShowRejected->isChecked() ? 1 : 0);
    TswDataFrame::DoSaveState();
}

// ================================================================ trunks window

TframeZntrsCGPTrunks::TframeZntrsCGPTrunks(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsCGPTrunks"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Reads the comparison again without a server request; the next action is the one that fetches
    // first.
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    acQuery = tbData->addAction(QStringLiteral("Запросить информацию с CGP"), this,
                                [this] { GuardedCall([this] { acQueryExecute(); }); });
    tbData->addSeparator();
    acGoToWire = tbData->addAction(QStringLiteral("Перейти к транку"), this,
                                   [this] { GuardedCall([this] { acGoToWireExecute(); }); });
    layout->addWidget(tbData);
    tvCompare = new QTreeWidget(this);
    tvCompare->setObjectName(QStringLiteral("tvCompare"));
    SetUpGrid(tvCompare, TCgpRoutines::TrunkColumns());
    layout->addWidget(tvCompare);
    // Compares the trunk's id as Reload does: both places must use the same test, or the button
    // would depend on how the row became current.
    connect(tvCompare, &QTreeWidget::currentItemChanged, this,
            [this] { acGoToWire->setEnabled(Current() && Current()->Cmp.TrunkWireId > 0); });
    acGoToWire->setEnabled(false);
}

QString TframeZntrsCGPTrunks::GetCaption()
{
    return QStringLiteral("Сравнение транков");
}

// Unlike the accounts window, this one fills its grid on loading, through Reload, which does not
// call FetchTrunks.
void TframeZntrsCGPTrunks::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeZntrsCGPTrunks::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Stores the new rows before clearing the tree, so that Current finds matching data when the first
// row is selected. An empty result leaves no current row, and the last line then disables the
// jump.
void TframeZntrsCGPTrunks::Reload()
{
    FRows = TCgpRoutines::Trunks(DB());
    tvCompare->clear();
    const auto &cols = TCgpRoutines::TrunkColumns();
    for (const TCgpTrunkView &r : FRows)
        Fill(new QTreeWidgetItem(tvCompare), r.Cells, cols, cgp::TrunkRedFields(r.Cmp.ErrCode));
    if (!FRows.isEmpty())
        tvCompare->setCurrentItem(tvCompare->topLevelItem(0));
    acGoToWire->setEnabled(Current() && Current()->Cmp.TrunkWireId > 0);
}

void TframeZntrsCGPTrunks::acQueryExecute()
{
    BeginWait();
    // Ends the waiting state on each way out, including an exception from the fetch.
    struct TEnd
    {
        ~TEnd() { EndWait(); }
    } end;
    // A failed fetch keeps the rows shown.
    TCgpRoutines::FetchTrunks(DB());
    Reload();
}

// Maps the current item to FRows by position, under the same conditions as in the accounts grid:
// no sorting, and no use of the pointer after Reload.
const TCgpTrunkView *TframeZntrsCGPTrunks::Current() const
{
    const int at = tvCompare->currentItem() ? tvCompare->indexOfTopLevelItem(tvCompare->currentItem()) : -1;
    return at >= 0 && at < FRows.size() ? &FRows.at(at) : nullptr;
}

// Opens the trunk directly, with no client step before it. A row whose trunk id is not above zero
// is ignored.
void TframeZntrsCGPTrunks::acGoToWireExecute()
{
    if (const TCgpTrunkView *r = Current(); r && r->Cmp.TrunkWireId > 0)
        GoToObj(QStringLiteral("w"), r->Cmp.TrunkWireId);
}

// Makes both windows available by class name, each through a factory that constructs it under the
// given parent. The comparison grid is not registered, since the accounts window creates it
// itself.
void RegisterCgpClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsCGPAccounts"), &TframeZntrsCGPAccounts::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsCGPAccounts>(Parent);
                                     });
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsCGPTrunks"), &TframeZntrsCGPTrunks::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsCGPTrunks>(Parent);
                                     });
}
