// The web registrations and the quarantined logins on screen (see the header).
#include "voip/web_login_screens.h"

#include "shell/main_form_requests.h"

#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The connection is asked for at each use, so neither frame keeps a pointer to it.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// An invalid date gives an empty cell; 5 March 2024, 14:07:09 gives "05.03.2024 14:07:09".
QString Shown(const QDateTime &D)
{
    return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
}

// Both frames get their tree from here. Sorting is not switched on, because At takes the position
// of an item in the tree as the index of its row in the list.
QTreeWidget *List(QWidget *Parent, const QStringList &Captions)
{
    auto *tv = new QTreeWidget(Parent);
    tv->setObjectName(QStringLiteral("tvList"));
    tv->setRootIsDecorated(false);
    tv->setAlternatingRowColors(true);
    tv->setHeaderLabels(Captions);
    tv->header()->setDefaultSectionSize(130);
    // Without this policy the tree does not emit customContextMenuRequested, and the menu made by
    // PopUp would not open.
    tv->setContextMenuPolicy(Qt::CustomContextMenu);
    return tv;
}

// The menu holds the same QAction objects as the toolbar, so enabling or disabling an action once
// changes both places. Owner is the parent of the menu and the context of the connection, which
// ends with it.
void PopUp(QWidget *Owner, QTreeWidget *Tree, const QList<QAction *> &Actions)
{
    auto *menu = new QMenu(Owner);
    menu->addActions(Actions);
    // A scroll area gives this point in viewport coordinates, so the viewport maps it to the
    // screen; the tree's own mapping would be off by the height of the header.
    QObject::connect(Tree, &QWidget::customContextMenuRequested, Owner,
                     [Tree, menu](const QPoint &P) { menu->popup(Tree->viewport()->mapToGlobal(P)); });
}

// Finds the record of the current item by position: the third item has index 2 and gives
// Rows.at(2). The result is null without a current item or when the position is outside the list.
// It points into Rows itself, so it must not be used after that list is replaced.
template <class T>
const T *At(QTreeWidget *Tree, const QList<T> &Rows)
{
    const int at = Tree && Tree->currentItem() ? Tree->indexOfTopLevelItem(Tree->currentItem()) : -1;
    return at >= 0 && at < Rows.size() ? &Rows.at(at) : nullptr;
}

} // namespace

// ================================================================ pending registrations

TframeZntrsAutoregInProcess::TframeZntrsAutoregInProcess(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsAutoregInProcess"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    tvList = List(this, {QStringLiteral("Login"), QStringLiteral("E-mail"), QStringLiteral("Дата регистрации"),
                         QStringLiteral("Ожидание регистрации до"), QStringLiteral("Состояние")});
    layout->addWidget(tvList);
    PopUp(this, tvList, {acDelete, acRefresh});
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { acDelete->setEnabled(Current()); });
    acDelete->setEnabled(false);
}

QString TframeZntrsAutoregInProcess::GetCaption()
{
    return QStringLiteral("Неподтверждённые регистрации");
}

void TframeZntrsAutoregInProcess::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeZntrsAutoregInProcess::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// The rows are fetched before the tree is cleared, so an exception from the query leaves the old
// rows and the old items in place and matching. Items are added in list order, which At depends
// on. The first row becomes current afterwards, so the earlier selection is not kept.
void TframeZntrsAutoregInProcess::Reload()
{
    FRows = TWebLoginRoutines::PendingRegs(DB());
    tvList->clear();
    for (const TPendingReg &r : FRows)
        new QTreeWidgetItem(tvList, {r.Login, r.Email, Shown(r.FromDt), Shown(r.TillDt), r.State});
    if (!FRows.isEmpty())
        tvList->setCurrentItem(tvList->topLevelItem(0));
    // Needed for an empty result too, where no item is made current and the action has to be
    // disabled.
    acDelete->setEnabled(Current());
}

const TPendingReg *TframeZntrsAutoregInProcess::Current() const
{
    return At(tvList, FRows);
}

void TframeZntrsAutoregInProcess::acDeleteExecute()
{
    // Without a current row the method ends before the question is asked. r points into FRows, so
    // its id is read before Reload replaces the list.
    const TPendingReg *r = Current();
    if (!r || !ConfirmDeleteRecord(this))
        return;
    TWebLoginRoutines::DeletePendingReg(DB(), r->WwwUserId);
    Reload();
}

// ================================================================ quarantine

TframeZntrsLoginQuarantine::TframeZntrsLoginQuarantine(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsLoginQuarantine"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    acRestoreClient = tbData->addAction(QStringLiteral("Восстановить"), this,
                                        [this] { GuardedCall([this] { acRestoreClientExecute(); }); });
    layout->addWidget(tbData);
    tvList = List(this, {QStringLiteral("Клиент"), QStringLiteral("Ф.И.О."), QStringLiteral("Login"), QStringLiteral("E-mail"),
                         QStringLiteral("В карантине до")});
    layout->addWidget(tvList);
    PopUp(this, tvList, {acDelete, acRefresh, acRestoreClient});
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] {
        acDelete->setEnabled(Current());
        acRestoreClient->setEnabled(Current());
    });
    acDelete->setEnabled(false);
    acRestoreClient->setEnabled(false);
}

QString TframeZntrsLoginQuarantine::GetCaption()
{
    return QStringLiteral("Логины в карантине");
}

void TframeZntrsLoginQuarantine::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeZntrsLoginQuarantine::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Fetches first, then clears and refills in the same order, as the registrations frame does. Two
// actions depend on the current row here, and both are set again at the end, also for an empty
// list.
void TframeZntrsLoginQuarantine::Reload()
{
    FRows = TWebLoginRoutines::Quarantine(DB());
    tvList->clear();
    for (const TQuarantineLogin &r : FRows)
        new QTreeWidgetItem(tvList, {r.ClientName, r.Fio, r.Login, r.Mail, Shown(r.DeleteMarkDt)});
    if (!FRows.isEmpty())
        tvList->setCurrentItem(tvList->topLevelItem(0));
    acDelete->setEnabled(Current());
    acRestoreClient->setEnabled(Current());
}

const TQuarantineLogin *TframeZntrsLoginQuarantine::Current() const
{
    return At(tvList, FRows);
}

void TframeZntrsLoginQuarantine::acDeleteExecute()
{
    const TQuarantineLogin *r = Current();
    if (!r || !ConfirmDeleteRecord(this))
        return;
    TWebLoginRoutines::DeleteQuarantineLogin(DB(), r->WwwUserId);
    Reload();
}

void TframeZntrsLoginQuarantine::acRestoreClientExecute()
{
    const TQuarantineLogin *r = Current();
    if (!r || ConfirmationDlg(this, QStringLiteral("Восстановить выбранного клиента?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The id is copied because Reload replaces FRows, after which r would dangle, and the id is
    // needed once more for GoToObj.
    const qint64 client = r->ClientId;
    TWebLoginRoutines::RestoreClient(DB(), client);
    Reload();
    // The jump is made when the main form implements TClientsMainFormRequests; otherwise, or with
    // no main form, the cast gives null and the method ends after the reload.
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
        main->GoToObj(TGoToRec{QStringLiteral("c"), QStringLiteral("i"), QString(), QString::number(client)});
}

void RegisterWebLoginClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsAutoregInProcess"),
                                     &TframeZntrsAutoregInProcess::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsAutoregInProcess>(Parent);
                                     });
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsLoginQuarantine"),
                                     &TframeZntrsLoginQuarantine::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsLoginQuarantine>(Parent);
                                     });
}
