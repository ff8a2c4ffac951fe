#include "server_pages.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "ui/application.h"
#include "ui/message_dialog.h"
#include "ground/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QColor kOwnColor(0x00, 0x00, 0xFF), kMgateColor(0xFF, 0x80, 0x40), kSessionColor(0x80, 0x80, 0xFF),
    kBackgroundColor(0x80, 0x80, 0x80);

bool ReadBool(const QString &ASection, const QString &AName, bool ADefault)
{
    TGlobalConfig *c = GlobalConfig();
    return c ? c->ReadBoolean(ASection, AName, ADefault) : ADefault;
}

void WriteBool(const QString &ASection, const QString &AName, bool AValue)
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteBoolean(ASection, AName, AValue);
}

QString DateText(const QDateTime &ADt)
{
    return ADt.isValid() ? ADt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

QTreeWidget *NewGrid(QWidget *AParent, const QString &AName, const QStringList &AHeaders)
{
    auto *g = new QTreeWidget(AParent);
    g->setObjectName(AName);
    g->setHeaderLabels(AHeaders);
    g->setUniformRowHeights(true);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setAlternatingRowColors(true);
    return g;
}

// The hints of a grid's column titles, by column.
void SetHints(QTreeWidget *AGrid, const QList<QPair<int, QString>> &AHints)
{
    for (const auto &[column, hint] : AHints)
        AGrid->headerItem()->setToolTip(column, hint);
}

void Paint(QTreeWidgetItem *AItem, const QColor &AColor)
{
    for (int c = 0; c < AItem->columnCount(); ++c)
        AItem->setForeground(c, AColor);
}

} // namespace

bool ConfirmStop(QWidget *AOwner, const QString &AMessage, bool &AForced)
{
    return ShowMessageDlgCheck(AOwner, QStringLiteral("Подтверждение"), AMessage, {bvx_mbOK, bvx_mbCancel}, ptWarning,
                               QStringLiteral("Принудительно"), AForced)
           == mrOk;
}

// ---- processes

TframeProcesses::TframeProcesses(TbuDBConnection *ADB, QWidget *Parent) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameProcesses1"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acRefresh = tools->addAction(QIcon::fromTheme(QStringLiteral("view-refresh")), QStringLiteral("Обновить"));
    tools->addSeparator();
    acAsTree = tools->addAction(QStringLiteral("Построить дерево процессов"));
    acUsers = tools->addAction(QStringLiteral("Определить пользователей"));
    acUsers->setToolTip(QStringLiteral("Определить процессы зарегестрированные в БД"));
    acOnlySessions = tools->addAction(QStringLiteral("Только известные процессы"));
    acOnlySessions->setToolTip(QStringLiteral("Скрыть процессы неизвестные БД"));
    tools->addSeparator();
    acKillProcess = tools->addAction(QIcon::fromTheme(QStringLiteral("process-stop")), QStringLiteral("Остановить процесс"));
    acKillProcess->setShortcut(QKeySequence(Qt::Key_Delete));
    acKillProcess->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acGoToSession = tools->addAction(QStringLiteral("Перейти к сессии"));
    for (QAction *a : {acAsTree, acUsers, acOnlySessions})
        a->setCheckable(true);
    acAsTree->setChecked(ReadBool(QStringLiteral("frameProcesses"), QStringLiteral("acAsTree"), true));
    acUsers->setChecked(ReadBool(QStringLiteral("frameProcesses"), QStringLiteral("acUsers"), true));
    acOnlySessions->setChecked(ReadBool(QStringLiteral("frameProcesses"), QStringLiteral("acOnlySessions"), false));
    l->addWidget(tools);
    vstProcesses = NewGrid(this, QStringLiteral("vstProcesses"),
                           {QStringLiteral("Команда"), QStringLiteral("PID"), QStringLiteral("PPID"),
                            QStringLiteral("Пользователь"), QStringLiteral("S"), QStringLiteral("Время работы"),
                            QStringLiteral("Пользователь ОС"), QStringLiteral("Программа"), QStringLiteral("Сотрудник"),
                            QStringLiteral("Приложение")});
    SetHints(vstProcesses, {{1, QStringLiteral("ID процесса")}, {2, QStringLiteral("ID родительского процесса")}});
    vstProcesses->header()->resizeSection(0, 360);
    vstProcesses->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstProcesses->addActions({acGoToSession, acUsers, acOnlySessions, acKillProcess, acRefresh});
    l->addWidget(vstProcesses, 1);

    FCanBrowse = TServerTools::Allowed(FDB, QStringLiteral("$processes"), u'B');
    FCanDelete = TServerTools::Allowed(FDB, QStringLiteral("$processes"), u'D');
    FOwnPid = TServerTools::OwnPid(FDB);

    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { Refresh(); }));
    connect(acUsers, &QAction::triggered, this, Guarded([this](bool) {
                WriteBool(QStringLiteral("frameProcesses"), QStringLiteral("acUsers"), acUsers->isChecked());
                Refresh();
            }));
    for (QAction *a : {acAsTree, acOnlySessions})
        connect(a, &QAction::triggered, this, Guarded([this, a](bool) {
                    WriteBool(QStringLiteral("frameProcesses"), a == acAsTree ? QStringLiteral("acAsTree")
                                                                              : QStringLiteral("acOnlySessions"),
                              a->isChecked());
                    Fill();
                }));
    connect(acKillProcess, &QAction::triggered, this, Guarded([this](bool) { StopSelected(); }));
    connect(acGoToSession, &QAction::triggered, this, Guarded([this](bool) {
                const qint64 pid = CurrentPid();
                for (const TProcessRow &r : FRows)
                    if (r.Pid == pid && r.SessionId > 0 && OnGoToSession)
                        OnGoToSession(r.SessionId);
            }));
    connect(vstProcesses, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *, int) {
                if (acGoToSession->isEnabled())
                    acGoToSession->trigger();
            }));
    connect(vstProcesses, &QTreeWidget::itemSelectionChanged, this, Guarded([this] { UpdateActions(); }));
    UpdateActions();
}

void TframeProcesses::Refresh()
{
    FRows.clear();
    if (FCanBrowse) {
        // The host speaks UTF-8.
        FRows = ParseProcessList(QString::fromUtf8(TServerTools::ProcessList(FDB)));
        if (acUsers->isChecked()) {
            QHash<qint64, TServerSession> bySpid;
            for (const TServerSession &s : TServerTools::Sessions(FDB))
                if (s.SessionId > 0)
                    bySpid.insert(s.Spid, s);
            for (TProcessRow &r : FRows) {
                const auto it = bySpid.constFind(r.Pid);
                if (it == bySpid.cend())
                    continue;
                r.SessionId = it->SessionId;
                r.OsUser = it->OsUser;
                r.Program = it->Program;
                r.PersonalId = it->PersonalId;
                r.ApplicationId = it->ApplicationId;
                r.PersonName = it->PersonName;
                r.AppName = it->AppName;
            }
        }
    }
    Fill();
}

void TframeProcesses::Fill()
{
    const qint64 keep = CurrentPid();
    const bool only = acUsers->isChecked() && acOnlySessions->isChecked();
    acOnlySessions->setEnabled(acUsers->isChecked());
    acAsTree->setEnabled(!only);
    const bool tree = acAsTree->isEnabled() && acAsTree->isChecked();
    vstProcesses->clear();
    QHash<qint64, QTreeWidgetItem *> items;
    QList<QPair<qint64, QTreeWidgetItem *>> made;
    for (const TProcessRow &r : FRows) {
        if (only && r.SessionId <= 0)
            continue;
        auto *item = new QTreeWidgetItem;
        item->setText(0, r.Command);
        item->setText(1, QString::number(r.Pid));
        item->setText(2, QString::number(r.PPid));
        item->setText(3, r.User);
        item->setText(4, r.State);
        item->setText(5, FormatElapsed(r.Elapsed));
        item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(6, r.OsUser);
        item->setText(7, r.Program);
        item->setText(8, r.PersonName);
        item->setText(9, r.AppName);
        item->setData(0, Qt::UserRole, r.Pid);
        if (r.SessionId > 0)
            Paint(item, kSessionColor);
        if (r.Command.startsWith(QLatin1String("./mgate")))
            Paint(item, kMgateColor);
        if (r.Pid == FOwnPid)
            Paint(item, kOwnColor);
        items.insert(r.Pid, item);
        made.append({r.PPid, item});
    }
    for (const auto &[ppid, item] : made) {
        QTreeWidgetItem *parent = tree ? items.value(ppid) : nullptr;
        if (parent && parent != item)
            parent->addChild(item);
        else
            vstProcesses->addTopLevelItem(item);
    }
    vstProcesses->setRootIsDecorated(tree);
    if (tree)
        vstProcesses->expandAll();
    if (keep)
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (it.key() == keep)
                vstProcesses->setCurrentItem(it.value());
    UpdateActions();
}

void TframeProcesses::UpdateActions()
{
    acOnlySessions->setEnabled(acUsers->isChecked());
    acAsTree->setEnabled(!(acOnlySessions->isEnabled() && acOnlySessions->isChecked()));
    acKillProcess->setEnabled(FCanDelete && !FRows.isEmpty() && !vstProcesses->selectedItems().isEmpty());
    acGoToSession->setVisible(acUsers->isChecked());
    bool session = false;
    const qint64 pid = CurrentPid();
    for (const TProcessRow &r : FRows)
        if (r.Pid == pid)
            session = r.SessionId > 0;
    acGoToSession->setEnabled(acUsers->isChecked() && session);
}

qint64 TframeProcesses::CurrentPid() const
{
    QTreeWidgetItem *i = vstProcesses->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

bool TframeProcesses::GoToProcess(qint64 APid)
{
    for (QTreeWidgetItemIterator it(vstProcesses); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == APid) {
            vstProcesses->setCurrentItem(*it);
            vstProcesses->scrollToItem(*it);
            return true;
        }
    QApplication::beep();
    return false;
}

void TframeProcesses::StopSelected()
{
    bool forced = false;
    if (!ConfirmStop(this, QStringLiteral("Остановка процессов может привести к непредсказуемым последствиям.\r\n\r\n"
                                          "Продолжить?"),
                     forced))
        return;
    QList<qint64> plain, force;
    for (QTreeWidgetItem *i : vstProcesses->selectedItems()) {
        const qint64 pid = i->data(0, Qt::UserRole).toLongLong();
        for (const TProcessRow &r : FRows)
            if (r.Pid == pid)
                (forced || AlwaysForced(r) ? force : plain).append(pid);
    }
    QStringList failed;
    for (const auto &[pids, isForced] : {QPair<QList<qint64>, bool>{plain, false}, {force, true}}) {
        if (pids.isEmpty())
            continue;
        for (const TStopResult &r : TServerTools::StopProcesses(FDB, pids, isForced))
            if (r.Result.startsWith(u"Отказано") || r.Result.startsWith(u"Ошибка"))
                failed << QStringLiteral("%1: %2").arg(r.Pid).arg(r.Result);
    }
    Refresh();
    if (!failed.isEmpty())
        MsgWarning(this, failed.join(u'\n'), MB_OK);
}

// ---- sessions

TframeAllSessions::TframeAllSessions(TbuDBConnection *ADB, QWidget *Parent) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameAllSessions1"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    l->addWidget(PageControl);

    auto *active = new QWidget(PageControl);
    active->setObjectName(QStringLiteral("frameActiveSessions1"));
    auto *al = new QVBoxLayout(active);
    auto *tools = new QToolBar(active);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acRefresh = tools->addAction(QIcon::fromTheme(QStringLiteral("view-refresh")), QStringLiteral("Обновить"));
    acHideBGSessions = tools->addAction(QStringLiteral("Скрыть фоновые сессии"));
    acHideBGSessions->setCheckable(true);
    acHideBGSessions->setChecked(ReadBool(QStringLiteral("frameActiveSessions"), QStringLiteral("acHideBGSessions"), true));
    acKillSession = tools->addAction(QIcon::fromTheme(QStringLiteral("process-stop")), QStringLiteral("Остановить сессию"));
    acKillSession->setShortcut(QKeySequence(Qt::Key_Delete));
    acKillSession->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acGoToProcess = tools->addAction(QStringLiteral("Перейти к процессу"));
    al->addWidget(tools);
    vstActive = NewGrid(active, QStringLiteral("vstActiveSessions"),
                        {QStringLiteral("PID"), QStringLiteral("Status"), QStringLiteral("Logon Time"),
                         QStringLiteral("Login"), QStringLiteral("Сотрудник"), QStringLiteral("Приложение"),
                         QStringLiteral("Machine"), QStringLiteral("Program"), QStringLiteral("Module"),
                         QStringLiteral("Action"), QStringLiteral("Внешний IP-адрес"), QStringLiteral("Локальный IP-адрес")});
    SetHints(vstActive, {{0, QStringLiteral("ID процесса")}});
    vstActive->setRootIsDecorated(false);
    vstActive->header()->resizeSection(2, 140);
    al->addWidget(vstActive, 1);
    PageControl->addTab(active, QStringLiteral("Активные сессии"));

    auto *history = new QWidget(PageControl);
    history->setObjectName(QStringLiteral("frameSessions1"));
    auto *hl = new QVBoxLayout(history);
    auto *htools = new QToolBar(history);
    htools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acOnlyActive = htools->addAction(QStringLiteral("Только активные сессии"));
    acOnlyActive->setToolTip(QStringLiteral("Отображать только активные сессии"));
    acOnlyActive->setCheckable(true);
    acOnlyActive->setChecked(ReadBool(QStringLiteral("frameSessions"), QStringLiteral("acOnlyActive"), true));
    acHistoryGoToProcess = htools->addAction(QStringLiteral("Перейти к процессу"));
    htools->addSeparator();
    htools->addWidget(new QLabel(QStringLiteral(" Приложение: "), htools));
    cmbApplication = new QComboBox(htools);
    cmbApplication->setToolTip(QStringLiteral("Фильтр по приложению"));
    htools->addWidget(cmbApplication);
    htools->addWidget(new QLabel(QStringLiteral(" Сотрудник: "), htools));
    cmbPerson = new QComboBox(htools);
    cmbPerson->setToolTip(QStringLiteral("Фильтр по сотруднику"));
    htools->addWidget(cmbPerson);
    auto *lbPeriod = new QLabel(QStringLiteral(" За период "), htools);
    htools->addWidget(lbPeriod);
    const QDate today = QDate::currentDate();
    edFrom = new QDateTimeEdit(QDateTime(today, QTime(0, 0)), htools);
    edTo = new QDateTimeEdit(QDateTime(today, QTime(23, 59, 59)), htools);
    for (QDateTimeEdit *e : {edFrom, edTo}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
        e->setCalendarPopup(true);
        htools->addWidget(e);
    }
    hl->addWidget(htools);
    vstHistory = NewGrid(history, QStringLiteral("vstSessions"),
                         {QStringLiteral("Запущена"), QStringLiteral("Остановлена"), QStringLiteral("Сотрудник"),
                          QStringLiteral("Приложение"), QStringLiteral("Версия приложения"), QStringLiteral("Login"),
                          QStringLiteral("OS User"), QStringLiteral("Machine"), QStringLiteral("Program"),
                          QStringLiteral("Внешний IP-адрес"), QStringLiteral("PID"), QStringLiteral("Локальный IP-адрес")});
    SetHints(vstHistory, {{0, QStringLiteral("Дата запуска сессии")},
                          {1, QStringLiteral("Дата завершения сессии (указана, если сессия была завершена корректно)")},
                          {10, QStringLiteral("ID процесса")}});
    vstHistory->setRootIsDecorated(false);
    vstHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    vstHistory->header()->resizeSection(0, 140);
    vstHistory->header()->resizeSection(1, 140);
    hl->addWidget(vstHistory, 1);
    PageControl->addTab(history, QStringLiteral("История подключений"));

    cmbApplication->addItem(QStringLiteral("( все )"), qint64(0));
    for (const auto &[id, name] : TServerTools::Applications(FDB))
        cmbApplication->addItem(name, id);
    cmbPerson->addItem(QStringLiteral("( все )"), qint64(0));
    for (const auto &[id, name] : TServerTools::Staff(FDB))
        cmbPerson->addItem(name, id);
    for (QComboBox *c : {cmbApplication, cmbPerson})
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    FCanDelete = TServerTools::Allowed(FDB, QStringLiteral("user_sessions"), u'D');
    FOwnSessionId = TServerTools::OwnSessionId(FDB);
    auto periodState = [this, lbPeriod] {
        for (QWidget *w : {static_cast<QWidget *>(lbPeriod), static_cast<QWidget *>(edFrom), static_cast<QWidget *>(edTo)})
            w->setEnabled(!acOnlyActive->isChecked());
    };
    periodState();

    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { Refresh(); }));
    connect(acHideBGSessions, &QAction::triggered, this, Guarded([this](bool AOn) {
                WriteBool(QStringLiteral("frameActiveSessions"), QStringLiteral("acHideBGSessions"), AOn);
                FillActive();
            }));
    connect(acKillSession, &QAction::triggered, this, Guarded([this](bool) { StopSelected(); }));
    connect(acGoToProcess, &QAction::triggered, this, Guarded([this](bool) {
                if (QTreeWidgetItem *i = vstActive->currentItem(); i && OnGoToProcess)
                    OnGoToProcess(i->data(0, Qt::UserRole + 1).toLongLong());
            }));
    connect(vstActive, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *, int) {
                if (acGoToProcess->isEnabled())
                    acGoToProcess->trigger();
            }));
    connect(vstActive, &QTreeWidget::itemSelectionChanged, this, Guarded([this] { UpdateActions(); }));
    connect(vstHistory, &QTreeWidget::itemSelectionChanged, this, Guarded([this] { UpdateActions(); }));
    connect(acOnlyActive, &QAction::triggered, this, Guarded([this, periodState](bool AOn) {
                WriteBool(QStringLiteral("frameSessions"), QStringLiteral("acOnlyActive"), AOn);
                periodState();
                if (AOn)
                    RefreshHistory();
            }));
    connect(acHistoryGoToProcess, &QAction::triggered, this, Guarded([this](bool) {
                if (QTreeWidgetItem *i = vstHistory->currentItem(); i && OnGoToProcess)
                    OnGoToProcess(i->data(0, Qt::UserRole + 1).toLongLong());
            }));
    for (QComboBox *c : {cmbApplication, cmbPerson})
        connect(c, &QComboBox::activated, this, Guarded([this](int) { RefreshHistory(); }));
    connect(PageControl, &QTabWidget::currentChanged, this, Guarded([this](int AIndex) {
                if (AIndex == 1 && vstHistory->topLevelItemCount() == 0)
                    RefreshHistory();
            }));
    UpdateActions();
}

void TframeAllSessions::Refresh()
{
    if (PageControl->currentIndex() == 1) {
        RefreshHistory();
        return;
    }
    FSessions = TServerTools::Sessions(FDB);
    FillActive();
}

void TframeAllSessions::FillActive()
{
    const qint64 keep = vstActive->currentItem() ? vstActive->currentItem()->data(0, Qt::UserRole).toLongLong() : -1;
    vstActive->clear();
    for (int k = 0; k < FSessions.size(); ++k) {
        const TServerSession &s = FSessions[k];
        // Background sessions are the server's own processes, whatever role they run as.
        if (acHideBGSessions->isChecked() && (s.Type == u"BACKGROUND" || s.UserName.isEmpty()))
            continue;
        auto *i = new QTreeWidgetItem(vstActive);
        i->setText(0, QString::number(s.Spid));
        i->setText(1, s.Status);
        i->setText(2, DateText(s.LogonTime));
        i->setText(3, s.UserName);
        i->setText(4, s.PersonName);
        i->setText(5, s.AppName);
        i->setText(6, s.Machine);
        i->setText(7, s.Program);
        i->setText(8, s.Module);
        i->setText(9, s.Action.left(200).simplified());
        i->setText(10, s.ForeignIp);
        i->setText(11, s.LocalIp);
        i->setData(0, Qt::UserRole, k);
        i->setData(0, Qt::UserRole + 1, s.Spid);
        if (s.Type == u"BACKGROUND")
            Paint(i, kBackgroundColor);
        if (FOwnSessionId > 0 && s.SessionId == FOwnSessionId)
            Paint(i, kOwnColor);
        if (k == keep)
            vstActive->setCurrentItem(i);
    }
    UpdateActions();
}

void TframeAllSessions::RefreshHistory()
{
    FHistory = TServerTools::SessionHistory(FDB, acOnlyActive->isChecked(), edFrom->dateTime(), edTo->dateTime(),
                                            cmbApplication->currentData().toLongLong(),
                                            cmbPerson->currentData().toLongLong());
    vstHistory->clear();
    for (const TSessionHistoryRow &h : FHistory) {
        auto *i = new QTreeWidgetItem(vstHistory);
        i->setText(0, DateText(h.BeginDt));
        i->setText(1, DateText(h.EndDt));
        i->setText(2, h.PersonName);
        i->setText(3, h.AppName);
        i->setText(4, h.AppVer);
        i->setText(5, h.Login);
        i->setText(6, h.OsUser);
        i->setText(7, h.Machine);
        i->setText(8, h.Program);
        i->setText(9, h.ForeignIp);
        i->setText(10, QString::number(h.Pid));
        i->setText(11, h.LocalIp);
        i->setData(0, Qt::UserRole, h.SessionId);
        i->setData(0, Qt::UserRole + 1, h.EndDt.isValid() ? qint64(0) : h.Pid);
        if (FOwnSessionId > 0 && h.SessionId == FOwnSessionId)
            Paint(i, kOwnColor);
    }
    UpdateActions();
}

void TframeAllSessions::UpdateActions()
{
    const QTreeWidgetItem *cur = vstActive->currentItem();
    const TServerSession *s = cur ? &FSessions[cur->data(0, Qt::UserRole).toInt()] : nullptr;
    acKillSession->setEnabled(s && FCanDelete && !s->UserName.isEmpty() && s->SessionId != FOwnSessionId
                              && !(FOwnSessionId == 0 && false));
    acGoToProcess->setEnabled(s && OnGoToProcess && vstActive->selectedItems().size() == 1 && s->Spid > 0);
    const QTreeWidgetItem *h = vstHistory->currentItem();
    acHistoryGoToProcess->setEnabled(h && OnGoToProcess && h->data(0, Qt::UserRole + 1).toLongLong() > 0);
}

bool TframeAllSessions::GoToSession(qint64 ASessionId)
{
    QTreeWidget *grid = PageControl->currentIndex() == 0 ? vstActive : vstHistory;
    if (grid == vstActive && FSessions.isEmpty())
        Refresh();
    for (int k = 0; k < grid->topLevelItemCount(); ++k) {
        QTreeWidgetItem *i = grid->topLevelItem(k);
        const qint64 id = grid == vstActive ? FSessions[i->data(0, Qt::UserRole).toInt()].SessionId
                                            : i->data(0, Qt::UserRole).toLongLong();
        if (id == ASessionId) {
            grid->setCurrentItem(i);
            grid->scrollToItem(i);
            return true;
        }
    }
    return false;
}

bool TframeAllSessions::GoToSpid(qint64 ASpid)
{
    PageControl->setCurrentIndex(0);
    for (int k = 0; k < vstActive->topLevelItemCount(); ++k)
        if (vstActive->topLevelItem(k)->data(0, Qt::UserRole + 1).toLongLong() == ASpid) {
            vstActive->setCurrentItem(vstActive->topLevelItem(k));
            return true;
        }
    return false;
}

void TframeAllSessions::StopSelected()
{
    bool forced = ReadBool(QStringLiteral("frameActiveSessions"), QStringLiteral("immediate"), false);
    if (!ConfirmStop(this, QStringLiteral("Остановить выбранные сессии?"), forced))
        return;
    WriteBool(QStringLiteral("frameActiveSessions"), QStringLiteral("immediate"), forced);
    QList<QTreeWidgetItem *> chosen = vstActive->selectedItems();
    if (chosen.isEmpty() && vstActive->currentItem())
        chosen << vstActive->currentItem();
    QStringList notes;
    bool refused = false;
    for (QTreeWidgetItem *i : chosen) {
        const TServerSession &s = FSessions[i->data(0, Qt::UserRole).toInt()];
        if (s.UserName.isEmpty() || (FOwnSessionId > 0 && s.SessionId == FOwnSessionId))
            continue;
        // each on its own: a session that ended meanwhile does not keep the others running
        const QString result = TServerTools::StopSession(FDB, s.Spid, s.Audsid, forced);
        // what did not simply end is told: refused, already gone, or still ending
        if (result != QStringLiteral("Сеанс завершён"))
            notes << QStringLiteral("%1 %2: %3").arg(s.Spid).arg(s.UserName, result);
        refused = refused || result.startsWith(u"Отказано");
    }
    Refresh();
    if (refused)
        MsgWarning(this, notes.join(u'\n'), MB_OK);
    else if (!notes.isEmpty())
        MsgInfo(this, notes.join(u'\n'), MB_OK);
}

// ---- command console

TframeCommand::TframeCommand(TbuDBConnection *ADB, QWidget *Parent) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameCommand1"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("CMD:"), this));
    cmbCmd = new QComboBox(this);
    cmbCmd->setEditable(true);
    cmbCmd->setInsertPolicy(QComboBox::NoInsert);
    cmbCmd->setToolTip(QStringLiteral("Команда (из списка разрешённых, аргументы через пробел, в кавычках — "
                                      "с пробелами)"));
    top->addWidget(cmbCmd, 1);
    btnRun = new QPushButton(QStringLiteral(">"), this);
    btnRun->setToolTip(QStringLiteral("Выполнить"));
    btnRun->setDefault(true);
    top->addWidget(btnRun);
    chkGZ = new QCheckBox(QStringLiteral("GZ"), this);
    chkGZ->setToolTip(QStringLiteral("Паковать результат (ускоряет передачу данных от сервера)"));
    top->addWidget(chkGZ);
    top->addWidget(new QLabel(QStringLiteral("CP:"), this));
    cmbCodePage = new QComboBox(this);
    cmbCodePage->setEditable(true);
    cmbCodePage->setToolTip(QStringLiteral("Кодовая страница"));
    cmbCodePage->addItems({QStringLiteral("as-is"), QStringLiteral("utf8"), QStringLiteral("koi8-r"),
                           QStringLiteral("koi8-u"), QStringLiteral("shift_jis"), QStringLiteral("gb2312"),
                           QStringLiteral("big5")});
    top->addWidget(cmbCodePage);
    chkPS = new QCheckBox(QStringLiteral("PS"), this);
    chkPS->setToolTip(QStringLiteral("Обработка служебных символов"));
    top->addWidget(chkPS);
    l->addLayout(top);
    reResult = new QTextEdit(this);
    reResult->setObjectName(QStringLiteral("reResult"));
    reResult->setLineWrapMode(QTextEdit::NoWrap);
    reResult->setAcceptRichText(false);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    reResult->setFont(mono);
    l->addWidget(reResult, 1);

    QStringList history;
    if (TGlobalConfig *c = GlobalConfig()) {
        c->ReadStrings(QStringLiteral("frameCommand"), QStringLiteral("cmdlist"), history);
        cmbCodePage->setCurrentText(c->ReadString(QStringLiteral("frameCommand"), QStringLiteral("cp"), QStringLiteral("utf8")));
    } else {
        cmbCodePage->setCurrentText(QStringLiteral("utf8"));
    }
    cmbCmd->addItems(history);
    cmbCmd->setCurrentText(QString());
    chkGZ->setChecked(ReadBool(QStringLiteral("frameCommand"), QStringLiteral("gz"), true));
    chkPS->setChecked(ReadBool(QStringLiteral("frameCommand"), QStringLiteral("ps"), true));

    connect(btnRun, &QPushButton::clicked, this, Guarded([this](bool) { Run(); }));
    connect(cmbCmd->lineEdit(), &QLineEdit::returnPressed, this, Guarded([this] { Run(); }));
    connect(cmbCodePage, &QComboBox::currentTextChanged, this, Guarded([this](const QString &) { ShowResult(); }));
    connect(chkPS, &QCheckBox::toggled, this, Guarded([this](bool) { ShowResult(); }));
}

QStringList TframeCommand::History() const
{
    QStringList out;
    for (int i = 0; i < cmbCmd->count(); ++i)
        out << cmbCmd->itemText(i);
    return out;
}

void TframeCommand::Run()
{
    reResult->clear();
    FOutput.clear();
    const QString line = cmbCmd->currentText().trimmed();
    if (line.isEmpty())
        return;
    // The line is split into words here; the server runs no shell over it.
    QStringList words = QProcess::splitCommand(line);
    if (words.isEmpty())
        return;
    const QString command = words.takeFirst();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FOutput = TServerTools::RunCommand(FDB, command, words, chkGZ->isChecked());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!FOutput.isEmpty()) {
        const int selected = cmbCmd->currentIndex() >= 0 && cmbCmd->itemText(cmbCmd->currentIndex()) == line
                                 ? cmbCmd->currentIndex()
                                 : -1;
        QStringList h = History();
        PushHistory(h, line, selected);
        cmbCmd->clear();
        cmbCmd->addItems(h);
        cmbCmd->setCurrentIndex(0);
    }
    ShowResult();
}

void TframeCommand::ShowResult()
{
    const QString text = DecodeOutput(FOutput, cmbCodePage->currentText());
    QList<TAttrItem> items;
    const QString shown = chkPS->isChecked() ? ProcessOverstrike(text, items) : text;
    reResult->setPlainText(shown);
    QTextCursor cur(reResult->document());
    for (const TAttrItem &a : items) {
        cur.setPosition(a.Start);
        cur.setPosition(a.Start + a.Length, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        if (a.Bold)
            f.setFontWeight(QFont::Bold);
        else
            f.setFontUnderline(true);
        cur.mergeCharFormat(f);
    }
    if (FOutput.size() >= kCommandOutputLimit)
        reResult->append(QStringLiteral("\n[вывод обрезан: не более 16 МБ]"));
}

void TframeCommand::SaveState()
{
    QStringList h = History();
    while (h.size() > kMaxHistory)
        h.removeLast();
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteStrings(QStringLiteral("frameCommand"), QStringLiteral("cmdlist"), h);
        c->WriteString(QStringLiteral("frameCommand"), QStringLiteral("cp"), cmbCodePage->currentText());
        c->WriteBoolean(QStringLiteral("frameCommand"), QStringLiteral("gz"), chkGZ->isChecked());
        c->WriteBoolean(QStringLiteral("frameCommand"), QStringLiteral("ps"), chkPS->isChecked());
    }
}

// ---- sequences

TfrmSequences::TfrmSequences(TbuDBConnection *ADB, const QList<TSequencePair> &APairs, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FPairs(APairs)
{
    setObjectName(QStringLiteral("frmSequences"));
    setWindowTitle(QStringLiteral("Последовательности"));
    setMinimumSize(300, 300);
    resize(560, 460);
    auto *l = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    btCheck = new QPushButton(QStringLiteral("Проверить"), this);
    btStop = new QPushButton(QStringLiteral("Прервать"), this);
    btStop->setEnabled(false);
    top->addWidget(btCheck);
    top->addWidget(btStop);
    top->addStretch(1);
    lbClear = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">Очистить</a>"), this);
    lbClear->setCursor(Qt::PointingHandCursor);
    top->addWidget(lbClear);
    l->addLayout(top);
    TntCheckBox1 = new QCheckBox(QStringLiteral("Выравнивать последовательности"), this);
    TntCheckBox2 = new QCheckBox(QStringLiteral("Показывать только невыровненные"), this);
    l->addWidget(TntCheckBox1);
    l->addWidget(TntCheckBox2);
    mmLog = new QPlainTextEdit(this);
    mmLog->setReadOnly(true);
    l->addWidget(mmLog, 1);
    lbInfo = new QLabel(this);
    l->addWidget(lbInfo);
    OnConfirm = [this](const TSequencePair &P, const TSequenceState &S) {
        return MsgBox(this, QStringLiteral("Выровнять %1 (%2->%3)").arg(P.Sequence).arg(S.Next).arg(S.Max + 1),
                      QStringLiteral("Выравнивание"), MB_YESNO | MB_ICONQUESTION)
               == IDYES;
    };
    connect(btCheck, &QPushButton::clicked, this, Guarded([this](bool) { Check(); }));
    connect(btStop, &QPushButton::clicked, this, [this] { FStop = true; });
    connect(lbClear, &QLabel::linkActivated, this, [this](const QString &) { mmLog->clear(); });
}

void TfrmSequences::Check()
{
    btCheck->setEnabled(false);
    btStop->setEnabled(true);
    FStop = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto restore = [this] {
        QApplication::restoreOverrideCursor();
        btCheck->setEnabled(true);
        btStop->setEnabled(false);
        lbInfo->clear();
    };
    try {
        for (const TSequencePair &p : FPairs) {
            lbInfo->setText(p.Table + u'.' + p.Sequence);
            lbInfo->repaint();
            const TSequenceState s = TServerTools::SequenceState(FDB, p);
            if (!s.Error.isEmpty()) {
                mmLog->appendPlainText(QStringLiteral("Ошибка выполнения запроса: ") + s.Error);
            } else {
                if (!TntCheckBox2->isChecked() || s.NeedsAlign) {
                    mmLog->appendPlainText(QStringLiteral("%1.%2: %3").arg(p.Table, p.Sequence).arg(s.Next));
                    mmLog->appendPlainText(QStringLiteral("- %1: %2").arg(p.Column).arg(s.Max));
                }
                if (TntCheckBox1->isChecked() && s.NeedsAlign) {
                    mmLog->appendPlainText(QStringLiteral("--- adjust %1 -> %2").arg(s.Next).arg(s.Max + 1));
                    if (OnConfirm && OnConfirm(p, s)) {
                        const qint64 next = TServerTools::AlignSequence(FDB, p);
                        mmLog->appendPlainText(QStringLiteral("--- next %1").arg(next));
                    }
                }
            }
            QApplication::processEvents();
            if (FStop) {
                mmLog->appendPlainText(QStringLiteral("User canceled"));
                break;
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---- import tables

QList<TImportTableDef> ImportTables(const TbuDatabase *ADatabase)
{
    QList<TImportTableDef> out;
    for (int c = 0; c < ADatabase->Count(); ++c) {
        TbuDataContainer *cont = ADatabase->Items(c);
        if (!cont->Name().startsWith(QString::fromUtf16(kImportPrefix)))
            continue;
        TImportTableDef t{cont->Name(), cont->Caption(), {}, {}};
        TbuFieldList *fields = cont->Fields();
        for (int f = 0; f < fields->Count(); ++f) {
            TbuField *fld = fields->Items(f);
            if (fld->FieldKind() != fkData)
                continue;
            const QString column = fld->RefName().isEmpty() ? fld->Name() : fld->RefName();
            if (column.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                continue;
            QChar type;
            switch (fld->DataType()) {
            case ftuString:
            case ftuWideString: type = u'S'; break;
            case ftuCurrency:
            case ftuFloat: type = u'N'; break; // exact numbers, money among them
            case ftuInteger:
            case ftuInt64: type = u'I'; break;
            case ftuBoolean:
            case ftuChar: type = u'C'; break;
            case ftuDate:
            case ftuTime:
            case ftuDateTime: type = u'D'; break;
            default: type = u'?'; break; // refused by the server ("wrong field type")
            }
            t.Columns.append({column, type});
            if (fld->Visible() && !fld->Name().startsWith(QLatin1String("brovix_")))
                t.Offered << column;
        }
        out << t;
    }
    return out;
}

