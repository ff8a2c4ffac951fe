// The locks and sessions windows (see the header).
#include "dbtools/dba_locks.h"

#include "base/message_sink.h"

#include <QAction>
#include <QColor>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both pointers turn null by themselves when their window is deleted on close, and this is how the
// Show functions know that a new window must be built.
QPointer<TfrmDBALocks> g_locks;
QPointer<TframeDBASessions> g_sessions;

// Makes a flat table out of a tree widget: every record is a top-level item. Sorting is not turned
// on, because the rest of the code takes a row's position as the index of its record.
QTreeWidget *Grid(QWidget *AParent, const QStringList &AHeaders)
{
    auto *g = new QTreeWidget(AParent);
    g->setRootIsDecorated(false);
    g->setAlternatingRowColors(true);
    g->setHeaderLabels(AHeaders);
    return g;
}

// Gives the position of the current row, or -1 when there is none. The grids are filled in the
// order of their lists, so the result can index FLocks, FPairs, FSessions or FSqlStat directly;
// sorting a grid or skipping a record while filling it would break that link.
int Row(const QTreeWidget *T)
{
    return T->currentItem() ? T->indexOfTopLevelItem(T->currentItem()) : -1;
}

// Runs the work and turns a std::exception into a message box over W. The signal handlers below
// read the database through it, since an exception must not escape into Qt's event loop. The
// caller isn't told about the failure and simply goes on; anything not derived from std::exception
// still passes through.
template <class F>
void Guarded(QWidget *W, F &&AWork)
{
    try {
        AWork();
    } catch (const std::exception &e) {
        MsgError(W, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

// Builds the window and its connections without reading any data. FDB is set in Setup, which has
// to run before the actions are of use.
TfrmDBALocks::TfrmDBALocks(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmDBALocks"));
    setWindowTitle(QStringLiteral("Блокировки на сервере"));
    resize(1100, 560);
    auto *l = new QVBoxLayout(this);
    auto *tb = new QToolBar(this);
    acRefresh = tb->addAction(QStringLiteral("Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acShowSession = tb->addAction(QStringLiteral("Показать текущую сессию"));
    acGoToBlocker = tb->addAction(QStringLiteral("Перейти к блокирующей записи"));
    acView = tb->addAction(QStringLiteral("&Просмотр записи..."));
    l->addWidget(tb);
    pcPages = new QTabWidget(this);
    // The 15 headers must stay in the same order as the values FillLocks puts into a row, since
    // the two are matched by position only.
    frameDBALocks = Grid(pcPages, {QStringLiteral("ID сессии"), QStringLiteral("SERIAL#"), QStringLiteral("Пользователь"),
                                   QStringLiteral("Компьютер"), QStringLiteral("Приложение"), QStringLiteral("Действие"),
                                   QStringLiteral("Тип блокировки"), QStringLiteral("Id1 транзакции"),
                                   QStringLiteral("Seq транзакции"), QStringLiteral("Имя объекта"), QStringLiteral("Режим блокировки"),
                                   QStringLiteral("Запрос блокировки"), QStringLiteral("Блокировка"),
                                   QStringLiteral("ID ожидающей сессии"), QStringLiteral("Текст SQL-запроса")});
    pcPages->addTab(frameDBALocks, QStringLiteral("Все"));
    auto *pairs = new QSplitter(Qt::Vertical, pcPages);
    // These 14 headers are matched by position with the values in FillPairs: six for the blocker,
    // six for the blocked session, then the lock request and the object.
    frameDBASelfLocks = Grid(pairs, {QStringLiteral("Блокировщик"), QStringLiteral("ID сессии блокировщика"),
                                     QStringLiteral("SERIAL# блокировщика"), QStringLiteral("Компьютер блокировщика"),
                                     QStringLiteral("Приложение блокировщика"), QStringLiteral("Действие блокировщика"),
                                     QStringLiteral("Блокируемый"), QStringLiteral("ID сессии блокируемого"),
                                     QStringLiteral("SERIAL# блокируемого"), QStringLiteral("Компьютер блокируемого"),
                                     QStringLiteral("Приложение блокируемого"), QStringLiteral("Действие блокируемого"),
                                     QStringLiteral("Запрос блокировки блокируемого"), QStringLiteral("Имя объекта")});
    auto *texts = new QSplitter(Qt::Horizontal, pairs);
    reSqlBlocker = new QPlainTextEdit(texts);
    reSqlBlocked = new QPlainTextEdit(texts);
    for (QPlainTextEdit *e : {reSqlBlocker, reSqlBlocked})
        e->setReadOnly(true);
    reSqlBlocker->setPlaceholderText(QStringLiteral("Текст SQL-запроса блокировщика"));
    reSqlBlocked->setPlaceholderText(QStringLiteral("Текст SQL-запроса блокируемого"));
    pcPages->addTab(pairs, QStringLiteral("Взаимные"));
    l->addWidget(pcPages, 1);

    connect(acRefresh, &QAction::triggered, this, [this] { Guarded(this, [this] { Refresh(); }); });
    // The pairs are queried only when their page is first opened, so a user who looks just at the
    // first page doesn't wait for that query.
    connect(pcPages, &QTabWidget::currentChanged, this, [this](int I) {
        if (I == 1 && !FPairsRead)
            Guarded(this, [this] {
                // Set before the query, so that a failing read is reported once and not again at
                // each switch to the page. Refresh is then the way to try again.
                FPairsRead = true;
                FPairs = DbBlockPairs(FDB);
                FillPairs();
            });
        UpdateActions();
    });
    connect(frameDBALocks, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // The panes show the statements as they were read, with their line breaks. Without a current
    // row both are emptied, so no text of an earlier pair is left behind.
    connect(frameDBASelfLocks, &QTreeWidget::currentItemChanged, this, [this] {
        const int r = CurrentPair();
        reSqlBlocker->setPlainText(r >= 0 ? FPairs[r].SqlBlocker : QString());
        reSqlBlocked->setPlainText(r >= 0 ? FPairs[r].SqlBlocked : QString());
        UpdateActions();
    });
    connect(acShowSession, &QAction::triggered, this, [this] { Guarded(this, [this] { ShowCurrentSession(); }); });
    connect(acView, &QAction::triggered, this, [this] { ShowRecord(); });
    for (QTreeWidget *t : {frameDBALocks, frameDBASelfLocks})
        connect(t, &QTreeWidget::itemDoubleClicked, this, [this] { ShowRecord(); });
    connect(acGoToBlocker, &QAction::triggered, this, [this] {
        const int r = CurrentPair();
        if (r >= 0)
            GoToCurrentLock(FPairs[r]);
    });
    UpdateActions();
}

// Lets an exception of the first read out to the caller; ShowDBALocks catches it with Guarded.
void TfrmDBALocks::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    Refresh();
}

// Reads the locks again, and the pairs too if they are in use. On failure both pages are emptied
// and the exception goes on to the caller, so that old locks are never taken for the present
// state.
void TfrmDBALocks::Refresh()
{
    try {
        FLocks = DbLocks(FDB);
        FillLocks();
        // Once the pairs have been read they are renewed on every refresh, even from the first
        // page. Otherwise the two pages would show different moments, and going from a pair to its
        // lock would search a newer list.
        if (pcPages->currentIndex() == 1 || FPairsRead) {
            FPairsRead = true;
            FPairs = DbBlockPairs(FDB);
            FillPairs();
        }
    } catch (...) {
        // The lists are emptied before the grids are refilled, so the Fill methods leave no rows
        // and no row index can point into an old list.
        FLocks.clear();
        FPairs.clear();
        FillLocks();
        FillPairs();
        throw;
    }
}

void TfrmDBALocks::FillLocks()
{
    frameDBALocks->clear();
    for (const TDbLock &k : FLocks) {
        // A zero WaitSid is shown as an empty cell, not as "0". The statement is squeezed into one
        // line to keep the row at normal height.
        auto *it = new QTreeWidgetItem({QString::number(k.Sid), QString::number(k.Serial), k.UserName, k.Machine, k.Module,
                                        k.Action, k.Type, k.Id1, QString::number(k.Seq), k.ObjectName, k.LMode, k.Request,
                                        QString::number(k.Block), k.WaitSid ? QString::number(k.WaitSid) : QString(),
                                        k.SqlText.simplified()});
        // Sessions that block others are marked in pink. A tree item has a background per column,
        // so the whole row needs the loop.
        if (k.Block == 1)
            for (int c = 0; c < it->columnCount(); ++c)
                it->setBackground(c, QColor(0xFF, 0xB0, 0xB0));
        frameDBALocks->addTopLevelItem(it);
    }
    // Columns 0 to 13 are fitted to their content; the last one, 14, holds the SQL text and would
    // become far too wide.
    for (int c = 0; c < 14; ++c)
        frameDBALocks->resizeColumnToContents(c);
    UpdateActions();
}

// Rebuilds the pairs grid from FPairs, one row per pair in list order.
void TfrmDBALocks::FillPairs()
{
    frameDBASelfLocks->clear();
    for (const TDbBlockPair &p : FPairs)
        frameDBASelfLocks->addTopLevelItem(new QTreeWidgetItem(
            {p.Blocker, QString::number(p.SidBlocker), QString::number(p.SerialBlocker), p.MachineBlocker,
             p.ModuleBlocker, p.ActionBlocker, p.Blocked, QString::number(p.SidBlocked), QString::number(p.SerialBlocked),
             p.MachineBlocked, p.ModuleBlocked, p.ActionBlocked, p.RequestBlocked, p.ObjectBlocked}));
    for (int c = 0; c < 14; ++c)
        frameDBASelfLocks->resizeColumnToContents(c);
    // Making the first row current fires currentItemChanged, which fills the two SQL panes without
    // a click from the user.
    if (!FPairs.isEmpty())
        frameDBASelfLocks->setCurrentItem(frameDBASelfLocks->topLevelItem(0));
    UpdateActions();
}

// Each action depends on the open page and on a current row there. With a lock selected on page 0,
// for example, the session and view actions are on and the jump to the blocker is off. It has to
// be called after each change of page, row or content.
void TfrmDBALocks::UpdateActions()
{
    const bool all = pcPages->currentIndex() == 0;
    acShowSession->setEnabled(all && CurrentLock() >= 0);
    acGoToBlocker->setEnabled(!all && CurrentPair() >= 0);
    acView->setEnabled(all ? CurrentLock() >= 0 : CurrentPair() >= 0);
}

// Shows the current row of the open page as a list of field and value, or returns null when no row
// is current. The values are copied from the grid cells, so a later refresh doesn't alter them,
// and the SQL text appears in its one-line form. The call doesn't wait for the dialog, which
// deletes itself on closing; the returned pointer is good only until then.
QDialog *TfrmDBALocks::ShowRecord()
{
    QTreeWidget *t = pcPages->currentIndex() == 0 ? frameDBALocks : frameDBASelfLocks;
    QTreeWidgetItem *row = t->currentItem();
    if (!row)
        return nullptr;
    // "Значение записи": each column of the row with its value, read-only.
    auto *d = new QDialog(this);
    d->setObjectName(QStringLiteral("TfrmViewRecordW"));
    d->setWindowTitle(QStringLiteral("Значение записи"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(d);
    auto *fields = Grid(d, {QStringLiteral("Поле"), QStringLiteral("Значение")});
    fields->setObjectName(QStringLiteral("grid"));
    for (int c = 0; c < t->columnCount(); ++c)
        fields->addTopLevelItem(new QTreeWidgetItem({t->headerItem()->text(c), row->text(c)}));
    fields->resizeColumnToContents(0);
    l->addWidget(fields, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, d);
    bb->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The Close button has the reject role, so it arrives as rejected. reject also triggers the
    // deletion asked for by WA_DeleteOnClose.
    connect(bb, &QDialogButtonBox::rejected, d, &QDialog::reject);
    l->addWidget(bb);
    d->resize(560, 420);
    // Modality has to be set before show, as it has no effect on a window already visible.
    d->setWindowModality(Qt::WindowModal);
    d->show();
    return d;
}

int TfrmDBALocks::CurrentLock() const { return Row(frameDBALocks); }
int TfrmDBALocks::CurrentPair() const { return Row(frameDBASelfLocks); }

// Selects the first pair in which the given session is the blocked one; further pairs of the same
// session are passed over. It searches only what FPairs holds, so it returns false while the pairs
// have not been read. The open page is not changed.
bool TfrmDBALocks::SelectPair(qint64 ABlockedSid)
{
    for (int i = 0; i < FPairs.size(); ++i)
        if (FPairs[i].SidBlocked == ABlockedSid) {
            frameDBASelfLocks->setCurrentItem(frameDBASelfLocks->topLevelItem(i));
            return true;
        }
    return false;
}

// Opens the first page and selects the blocker's lock there. If FLocks has no matching entry, the
// page still changes but the selection stays as it was. APair may refer into FPairs: switching to
// page 0 doesn't reread that list, so the reference stays valid.
void TfrmDBALocks::GoToCurrentLock(const TDbBlockPair &APair)
{
    pcPages->setCurrentIndex(0);
    const int at = FindBlockerLock(FLocks, APair);
    if (at >= 0)
        frameDBALocks->setCurrentItem(frameDBALocks->topLevelItem(at));
}

TframeDBASessions *TfrmDBALocks::ShowCurrentSession()
{
    const int r = CurrentLock();
    if (r < 0)
        return nullptr;
    // The sessions window gets this window's parent as its owner, not this window, which would
    // otherwise destroy it on closing.
    TframeDBASessions *s = ShowDBASessions(parentWidget(), FDB);
    s->GoToActiveSession(FLocks[r].Sid, FLocks[r].Serial);
    return s;
}

// Shows the single locks window, building it when there is none. A window already open is only
// brought to the front: it keeps its connection and rows, and ADB is not used. If the first read
// fails, the window still opens, empty, and can be refreshed.
TfrmDBALocks *ShowDBALocks(QWidget *AOwner, TbuDBConnection *ADB)
{
    if (!g_locks) {
        g_locks = new TfrmDBALocks(AOwner);
        g_locks->setAttribute(Qt::WA_DeleteOnClose);
        g_locks->setWindowFlag(Qt::Window);
        Guarded(AOwner, [&] { g_locks->Setup(ADB); });
    }
    g_locks->show();
    g_locks->raise();
    return g_locks;
}

// ---------------------------------------------------------------------------------------------

TframeDBASessions::TframeDBASessions(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frameDBASesAndDetails"));
    setWindowTitle(QStringLiteral("Активные сессии и статистика SQL"));
    resize(1000, 560);
    auto *l = new QVBoxLayout(this);
    auto *tb = new QToolBar(this);
    acRefresh = tb->addAction(QStringLiteral("Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acActiveOnly = tb->addAction(QStringLiteral("Только активные сессии"));
    acActiveOnly->setCheckable(true);
    // Both filters are checked before their toggled signals are connected; connected earlier, they
    // would start a read before FDB is set.
    acActiveOnly->setChecked(true);
    acHideBGSessions = tb->addAction(QStringLiteral("Скрыть фоновые сессии"));
    acHideBGSessions->setCheckable(true);
    acHideBGSessions->setChecked(true);
    acKillSession = tb->addAction(QStringLiteral("Остановить сессию"));
    l->addWidget(tb);
    pcPages = new QTabWidget(this);
    auto *split = new QSplitter(Qt::Vertical, pcPages);
    // The nine headers follow the order of the values in Refresh.
    vstSessions = Grid(split, {QStringLiteral("SID"), QStringLiteral("SERIAL#"), QStringLiteral("Тип"),
                               QStringLiteral("Status"), QStringLiteral("Вход"), QStringLiteral("Пользователь"),
                               QStringLiteral("Компьютер"), QStringLiteral("Приложение"), QStringLiteral("SQL text")});
    reFullText = new QPlainTextEdit(split);
    reFullText->setReadOnly(true);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    pcPages->addTab(split, QStringLiteral("Активные сессии"));
    auto *statSplit = new QSplitter(Qt::Vertical, pcPages);
    vstSqlStat = Grid(statSplit, {QStringLiteral("SID"), QStringLiteral("Status"), QStringLiteral("SQL text"),
                                  QStringLiteral("Command"), QStringLiteral("Executions"), QStringLiteral("Rows processed"),
                                  QStringLiteral("Buffer gets"), QStringLiteral("Disk reads"), QStringLiteral("Elapsed, ms"),
                                  QStringLiteral("Parsing user"), QStringLiteral("Module"), QStringLiteral("First load time")});
    reSqlFullText = new QPlainTextEdit(statSplit);
    reSqlFullText->setReadOnly(true);
    statSplit->setStretchFactor(0, 3);
    statSplit->setStretchFactor(1, 1);
    pcPages->addTab(statSplit, QStringLiteral("Статистика SQL"));
    l->addWidget(pcPages, 1);
    // Reads only the open page again; the other keeps the rows of its last read. The active-only
    // filter uses it too, since both queries take that flag.
    const auto refresh = [this] {
        Guarded(this, [this] {
            if (pcPages->currentIndex() == 1)
                RefreshSqlStat();
            else
                Refresh();
        });
    };
    connect(acRefresh, &QAction::triggered, this, refresh);
    connect(acActiveOnly, &QAction::toggled, this, refresh);
    // The background filter affects the session list alone, so it rereads that list whichever page
    // is open.
    connect(acHideBGSessions, &QAction::toggled, this, [this] { Guarded(this, [this] { Refresh(); }); });
    connect(acKillSession, &QAction::triggered, this, [this] { StopCurrentSession(); });
    connect(pcPages, &QTabWidget::currentChanged, this, [this](int Index) {
        if (Index == 1 && !FSqlStatRead)
            Guarded(this, [this] { RefreshSqlStat(); });
    });
    connect(vstSessions, &QTreeWidget::currentItemChanged, this, [this] {
        const int r = Current();
        reFullText->setPlainText(r >= 0 ? FSessions[r].Query : QString());
        UpdateActions();
    });
    connect(pcPages, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    UpdateActions();
    connect(vstSqlStat, &QTreeWidget::currentItemChanged, this, [this] {
        const int r = Row(vstSqlStat);
        reSqlFullText->setPlainText(r >= 0 && r < FSqlStat.size() ? FSqlStat[r].SqlText : QString());
    });
}

// Empties the grid and the list before the query, so a failure leaves an empty page. The flag is
// also set beforehand: a failed read is not repeated when the page is opened again, only by a
// refresh.
void TframeDBASessions::RefreshSqlStat()
{
    vstSqlStat->clear();
    FSqlStat.clear();
    FSqlStatRead = true;
    FSqlStat = SqlStatistics(FDB, acActiveOnly->isChecked());
    // A negative counter means there is no value and gives an empty cell, while a real zero is
    // shown: -1 becomes "", 0 becomes "0".
    const auto count = [](qint64 V) { return V < 0 ? QString() : QString::number(V); };
    // The program's own session in blue, as the statements it runs itself.
    const qint64 own = FDB ? OwnBackendPid(FDB) : 0;
    for (const TSqlStatRow &s : FSqlStat) {
        // Whitespace is collapsed first, so the 200 characters kept are not spent on indentation.
        // The pane below shows the whole statement from FSqlStat.
        auto *item = new QTreeWidgetItem({s.Sid ? QString::number(s.Sid) : QString(), s.Status, s.SqlText.simplified().left(200),
                                          s.Command, count(s.Executions), count(s.RowsProcessed), count(s.BufferGets),
                                          count(s.DiskReads), s.ElapsedMs, s.ParsingUser, s.Module,
                                          s.FirstLoadTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))});
        // The check for a nonzero own keeps rows without a session, whose Sid is 0, from turning
        // blue when there is no connection.
        if (own && s.Sid == own)
            for (int c = 0; c < item->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::blue));
        vstSqlStat->addTopLevelItem(item);
    }
    for (int c = 0; c < 11; ++c)
        vstSqlStat->resizeColumnToContents(c);
}

// The right to stop sessions is looked up once, before the first read, and kept for the life of
// the window. Without a connection it is false.
void TframeDBASessions::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    FCanStop = FDB && DbRightAllowed(FDB, QStringLiteral("user_sessions"), u'D');
    Refresh();
}

// Reads the sessions under the current filters. The old rows go first, so after a failed query the
// page is empty, and the exception reaches the caller.
void TframeDBASessions::Refresh()
{
    vstSessions->clear();
    FSessions.clear();
    FSessions = DbSessions(FDB, acActiveOnly->isChecked());
    // The server's own processes are of no use here unless asked for.
    if (acHideBGSessions->isChecked())
        FSessions.removeIf([](const TDbSession &S) { return S.Type != u"USER"; });
    // The filter has already removed entries from FSessions itself, so rows and list still agree:
    // of three sessions with the middle one dropped, rows 0 and 1 are entries 0 and 1.
    for (const TDbSession &s : FSessions)
        vstSessions->addTopLevelItem(new QTreeWidgetItem(
            {QString::number(s.Sid), QString::number(s.Serial), s.Type, s.Status,
             s.LogonTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), s.UserName, s.Machine, s.Program,
             s.Query.simplified().left(200)}));
    for (int c = 0; c < 8; ++c)
        vstSessions->resizeColumnToContents(c);
}

int TframeDBASessions::Current() const { return Row(vstSessions); }

void TframeDBASessions::UpdateActions()
{
    acKillSession->setEnabled(pcPages->currentIndex() == 0 && Current() >= 0 && FCanStop);
}

void TframeDBASessions::StopCurrentSession()
{
    const int r = Current();
    if (r < 0 || !acKillSession->isEnabled())
        return;
    // A copy, because the confirmation box runs its own event loop and the refresh below replaces
    // FSessions.
    const TDbSession s = FSessions[r];
    if (MsgConfirm(this, QStringLiteral("Остановить сессию %1 (%2)?").arg(s.Sid).arg(s.UserName), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    // Stays empty if the call throws. Guarded has then shown the error, and the checks at the end
    // add no second message.
    QString answer;
    Guarded(this, [&] { answer = StopDbSession(FDB, s.Sid, s.Serial); });
    // The list is reread whatever the answer, so it shows the server's state before the answer is
    // reported.
    Guarded(this, [this] { Refresh(); });
    // A text beginning with the refusal word is a warning, the plain success text is not shown at
    // all, and any other answer is passed on as information.
    if (answer.startsWith(u"Отказано"))
        MsgWarning(this, answer, MB_OK);
    else if (!answer.isEmpty() && answer != u"Сеанс завершён")
        MsgInfo(this, answer, MB_OK);
}

// Selects the session that matches both numbers, and returns false if it is not in the list. The
// background filter is left as the user set it, so a session hidden by it is not found.
bool TframeDBASessions::GoToActiveSession(qint64 ASid, qint64 ASerial)
{
    // At most two passes. With the sessions page open, clearing the active-only filter fires
    // toggled, whose handler rereads the list before setChecked returns, so the second pass
    // searches the longer list. If the filter was already off, a second pass would find nothing
    // new and the loop ends.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < FSessions.size(); ++i)
            if (FSessions[i].Sid == ASid && FSessions[i].Serial == ASerial) {
                vstSessions->setCurrentItem(vstSessions->topLevelItem(i));
                return true;
            }
        // a waiting or idle session is among all sessions only
        if (pass == 0 && acActiveOnly->isChecked())
            acActiveOnly->setChecked(false);
        else
            break;
    }
    return false;
}

// Works like ShowDBALocks: one window at a time, with ADB used only when the window is built. Its
// result can be used at once, as the first read is finished or has failed by then.
TframeDBASessions *ShowDBASessions(QWidget *AOwner, TbuDBConnection *ADB)
{
    if (!g_sessions) {
        g_sessions = new TframeDBASessions(AOwner);
        g_sessions->setAttribute(Qt::WA_DeleteOnClose);
        g_sessions->setWindowFlag(Qt::Window);
        Guarded(AOwner, [&] { g_sessions->Setup(ADB); });
    }
    g_sessions->show();
    g_sessions->raise();
    return g_sessions;
}
