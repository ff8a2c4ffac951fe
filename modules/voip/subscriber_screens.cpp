// The subscriber life cycle on screen (see the header).
#include "voip/subscriber_screens.h"

#include "voip/actual_wires_screens.h"
#include "voip/data/web_login_routines.h"

#include "shell/main_form_requests.h"

#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/data_module.h"
#include "ui/input_value.h"
#include "ui/ui_texts.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Asks the session at each call instead of keeping a pointer, so the frames work on the connection
// that is current at that moment.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Finds a column's position by its field name. The client list is built from SubscriberColumns in
// the same order, so this is also the column in the tree. An unknown field gives 0, the first
// column, so a misspelt name shows up in the wrong place and not as an error.
int ColumnOf(const QString &Field)
{
    const auto &columns = SubscriberColumns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).Field == Field)
            return i;
    return 0;
}

// The "off" columns start hidden; the header's menu adds or removes any column.
void AddableColumns(QTreeWidget *List, const std::function<bool(int)> &Off)
{
    // Off is asked once for each column here and is not kept. Afterwards the header itself holds
    // which columns are hidden, so refilling the list leaves them as the user set them.
    QHeaderView *h = List->header();
    for (int i = 0; i < List->columnCount(); ++i)
        h->setSectionHidden(i, Off(i));
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(h, &QWidget::customContextMenuRequested, List, [List, h](const QPoint &P) {
        QMenu menu(List);
        for (int i = 0; i < List->columnCount(); ++i) {
            QAction *a = menu.addAction(List->headerItem()->text(i));
            a->setCheckable(true);
            // Set before toggled is connected, so building the menu does not itself hide or show a
            // column.
            a->setChecked(!h->isSectionHidden(i));
            QObject::connect(a, &QAction::toggled, List, [h, i](bool On) { h->setSectionHidden(i, !On); });
        }
        // exec returns only when the menu is closed, so the menu may live on the stack.
        menu.exec(h->mapToGlobal(P));
    });
}

// Any result other than mrOk counts as a refusal, so callers go on only after an explicit OK.
bool Confirm(QObject *Owner, const QString &Text)
{
    return ConfirmationDlg(Owner, Text, {bvx_mbOK, bvx_mbCancel}) == mrOk;
}

// Does nothing when there is no main form or it does not implement TClientsMainFormRequests: the
// cast then yields null.
void GoToClient(qint64 Id)
{
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
        main->GoToObj(TGoToRec{QStringLiteral("c"), QStringLiteral("i"), QString(), QString::number(Id)});
}

void GoToServiceGroup(qint64 Id)
{
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
        main->GoToObj(TGoToRec{QStringLiteral("sg"), QStringLiteral("i"), QStringLiteral("d"), QString::number(Id)});
}

} // namespace

// Builds the toolbar, the client list and the bottom panel. FRows holds the data, and item i of
// tvList shows FRows[i], so the tree must not be sorted or refilled on its own. Reload fetches the
// rows and refills the tree, UpdateActions derives the buttons from the mode, the selection and
// the ticks, and ShowPageOfSelection passes the selected service groups to the open bottom page.
// The signals that reload are connected near the end, after the initial values are set, so
// construction runs no query.
TframeZntrsClients::TframeZntrsClients(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsClients"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmbViewMode = new QComboBox(tbData);
    cmbViewMode->setObjectName(QStringLiteral("cmbViewMode"));
    // Each item carries its mode as data, and ViewMode reads that and not the position. The
    // starting index and the saved state do use the position, so reordering or inserting entries
    // changes which mode they bring up.
    const QList<QPair<QString, int>> modes = {{QStringLiteral("Все клиенты"), smAll},
                                              {QStringLiteral("Все абоненты"), smAbonents},
                                              {QStringLiteral("Неактивированные абоненты"), smNotActivated},
                                              {QStringLiteral("Должники"), smDebtors},
                                              {QStringLiteral("Абоненты с заблокированными услугами"), smLocked},
                                              {QStringLiteral("Абоненты к предупреждению"), smToWarn},
                                              {QStringLiteral("Абоненты к удалению"), smToDelete},
                                              {QStringLiteral("Удалённые клиенты (в карантине)"), smQuarantine},
                                              {QStringLiteral("Удалённые клиенты (все)"), smDeleted}};
    for (const auto &m : modes)
        cmbViewMode->addItem(m.first, m.second);
    cmbViewMode->setCurrentIndex(2);
    cmbViewMode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbData->addWidget(cmbViewMode);
    liOnDate = new QLabel(QStringLiteral(" на дату "), tbData);
    // A widget on a toolbar is shown and hidden through the action that addWidget returns, so
    // these actions are kept for Reload.
    acLabelShown = tbData->addWidget(liOnDate);
    edOnDate = new QDateEdit(QDate::currentDate(), tbData);
    edOnDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edOnDate->setCalendarPopup(true);
    acOnDateShown = tbData->addWidget(edOnDate);
    chkIgnoreLimit = new QCheckBox(QStringLiteral("Без учёта лимита"), tbData);
    chkIgnoreLimit->setToolTip(QStringLiteral("Без учёта кредитного лимита"));
    acLimitShown = tbData->addWidget(chkIgnoreLimit);
    tbData->addSeparator();
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    tbData->addSeparator();
    acActivateAbonent = tbData->addAction(QStringLiteral("Активировать"), this,
                                          [this] { GuardedCall([this] { acActivateAbonentExecute(); }); });
    acRestoreClient = tbData->addAction(QStringLiteral("Восстановить клиента"), this,
                                        [this] { GuardedCall([this] { acRestoreClientExecute(); }); });
    acSwitchPaymentType = tbData->addAction(QStringLiteral("Сменить схему оплаты..."), this,
                                            [this] { GuardedCall([this] { acSwitchPaymentTypeExecute(); }); });
    acAddPhone = tbData->addAction(QStringLiteral("Добавить городской/8800 номер..."), this,
                                   [this] { GuardedCall([this] { acAddPhoneExecute(); }); });
    acWBD = tbData->addAction(QStringLiteral("Отослать предупреждения"), this, [this] { GuardedCall([this] { acWBDExecute(); }); });
    acDel = tbData->addAction(QStringLiteral("Уведомить и удалить"), this, [this] { GuardedCall([this] { acDelExecute(); }); });
    tbData->addSeparator();
    acServices = tbData->addAction(QStringLiteral("Услуги"), this, [this] { GuardedCall([this] { acServicesExecute(); }); });
    acWires = tbData->addAction(QStringLiteral("Ресурсы"), this, [this] { GuardedCall([this] { acWiresExecute(); }); });
    acCloseBottomPanel = new QAction(QStringLiteral("Закрыть"), this);
    connect(acCloseBottomPanel, &QAction::triggered, this, [this] { GuardedCall([this] { SetBottomPanel(-1); }); });
    // A checkable action flips its own tick when it is clicked; SetBottomPanel then brings the
    // ticks back in line with the state of the panel.
    for (QAction *a : {acServices, acWires, acCloseBottomPanel})
        a->setCheckable(true);
    layout->addWidget(tbData);

    SplitterBottom = new QSplitter(Qt::Vertical, this);
    SplitterBottom->setHandleWidth(4);
    tvList = new QTreeWidget(SplitterBottom);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setRootIsDecorated(false);
    tvList->setAlternatingRowColors(true);
    tvList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    {
        QStringList captions;
        for (const TSubscriberColumn &c : SubscriberColumns())
            captions << c.Caption;
        tvList->setHeaderLabels(captions);
    }
    tvList->header()->setDefaultSectionSize(110);
    AddableColumns(tvList, [](int I) { return SubscriberColumns().at(I).Off; });
    tvList->header()->resizeSection(ColumnOf(u"client_name"_qs), 190);
    tvList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The bottom panel: a tab per page and "Закрыть" on the right; closed until a page is chosen.
    BottomPanel = new QWidget(SplitterBottom);
    auto *bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto *tabs = new QHBoxLayout;
    tabBottom = new QTabBar(BottomPanel);
    tabBottom->addTab(QStringLiteral("Услуги"));
    tabBottom->addTab(QStringLiteral("Ресурсы"));
    tabBottom->setDrawBase(false);
    tabs->addWidget(tabBottom);
    tabs->addStretch(1);
    auto *close = new QToolButton(BottomPanel);
    close->setDefaultAction(acCloseBottomPanel);
    close->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tabs->addWidget(close);
    bottom->addLayout(tabs);
    pgBottom = new QStackedWidget(BottomPanel);
    // Two empty pages, 0 for services and 1 for resources, the same numbers as the tabs and
    // FBottomPanelIndex. SetBottomPanel puts the real frames into them at first use, so a page
    // that is never opened costs no query.
    pgBottom->addWidget(new QWidget(pgBottom));
    pgBottom->addWidget(new QWidget(pgBottom));
    bottom->addWidget(pgBottom, 1);
    for (int i = 0; i < 2; ++i) {
        auto *l = new QVBoxLayout(pgBottom->widget(i));
        l->setContentsMargins(0, 0, 0, 0);
    }
    // tabBarClicked also comes for the tab that is already current, which currentChanged does not,
    // so a second click reaches SetBottomPanel and closes the panel. The index is -1 for a click
    // beside the tabs.
    connect(tabBottom, &QTabBar::tabBarClicked, this, [this](int Index) {
        if (Index >= 0)
            GuardedCall([this, Index] { SetBottomPanel(Index); });
    });
    BottomPanel->hide();
    // The splitter handle can make the list small but cannot collapse it to nothing.
    SplitterBottom->setCollapsible(0, false);
    layout->addWidget(SplitterBottom);

    acGoToSG = new QAction(QStringLiteral("Перейти к клиенту..."), this);
    connect(acGoToSG, &QAction::triggered, this, [this] { GuardedCall([this] { acGoToClientExecute(); }); });
    // Makes one marking action. Its code is used twice: the click passes it to Mark, and
    // UpdateActions reads it back from data() to decide whether the action is enabled.
    auto mark = [this](const char *Caption, const char *Action) {
        auto *a = new QAction(QString::fromUtf8(Caption), this);
        const QString action = QString::fromLatin1(Action);
        a->setData(action);
        connect(a, &QAction::triggered, this, [this, action] { GuardedCall([this, action] { Mark(action); }); });
        return a;
    };
    acMarkForWBD = mark("Отметить для предупрежедения", "mark_wbd");
    acCancelMarkWBD = mark("Снять отметку для предупреждения", "unmark_wbd");
    acMarkForDel = mark("Отметить для удаления", "mark_hbd");
    acCancelMarkForDel = mark("Снять отметку для удаления", "unmark_hbd");
    acForceDeleteClient = new QAction(QStringLiteral("Удалить окончательно"), this);
    connect(acForceDeleteClient, &QAction::triggered, this, [this] { GuardedCall([this] { acForceDeleteClientExecute(); }); });
    auto *menu = new QMenu(this);
    menu->addAction(acRefresh);
    menu->addSeparator();
    menu->addAction(acGoToSG);
    menu->addSeparator();
    menu->addActions({acMarkForWBD, acCancelMarkWBD, acMarkForDel, acCancelMarkForDel, acForceDeleteClient});
    // The position is relative to the viewport, not to the tree with its header, so the viewport
    // has to map it to the screen.
    connect(tvList, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &P) { menu->popup(tvList->viewport()->mapToGlobal(P)); });
    // The buttons follow each change of the selection; the bottom page is queried only while it is
    // open.
    connect(tvList, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        if (FBottomPanelIndex >= 0)
            GuardedCall([this] { ShowPageOfSelection(); });
    });
    // Ticking a box changes the item and not the selection, so the warning and deleting buttons
    // need this signal to become enabled.
    connect(tvList, &QTreeWidget::itemChanged, this, [this] { UpdateActions(); });
    // acGoToSG is enabled only while Current() gives a row, so the pointer used below is not null.
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acGoToSG->isEnabled())
            GuardedCall([this] { GoToServiceGroup(Current()->ServiceGroupId); });
    });
    connect(cmbViewMode, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(edOnDate, &QDateEdit::dateChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    // setChecked does not emit clicked, so DoLoadState can set this box without blocking its
    // signals.
    connect(chkIgnoreLimit, &QCheckBox::clicked, this, [this] { GuardedCall([this] { Reload(); }); });
    UpdateActions();
}

// The same column also carries the tick boxes, so FillRows and Ticked both have to ask for it
// here.
int TframeZntrsClients::NameColumn()
{
    return ColumnOf(u"client_name"_qs);
}

QString TframeZntrsClients::GetCaption()
{
    return QStringLiteral("Работа с клиентами");
}

int TframeZntrsClients::ViewMode() const
{
    return cmbViewMode->currentData().toInt();
}

void TframeZntrsClients::DoLoadData()
{
    // The rows are in place before the base class does its part, here and in DoRefresh.
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeZntrsClients::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeZntrsClients::DoLoadState()
{
    TswDataFrame::DoLoadState();
    QSettings s;
    const QString sec = SectionName() + u'/';
    // Restoring the mode and the date must not start a query for each; loading the rows is the
    // work of DoLoadData.
    const QSignalBlocker quietCombo(cmbViewMode), quietDate(edOnDate);
    // A stored position beyond the list takes the last one.
    cmbViewMode->setCurrentIndex(std::min(s.value(sec + QStringLiteral("cmbViewMode"), cmbViewMode->currentIndex()).toInt(),
                                          cmbViewMode->count() - 1));
    edOnDate->setDate(s.value(sec + QStringLiteral("edOnDate"), QDate::currentDate()).toDate());
    chkIgnoreLimit->setChecked(s.value(sec + QStringLiteral("chkIgnoreLimit"), 0).toInt() != 0);
    // SetBottomPanel closes a page that is asked for while it is open, so the panel is closed
    // first; otherwise restoring the page already shown would hide it.
    SetBottomPanel(-1);
    const int page = s.value(sec + QStringLiteral("BottomPanelIndex"), -1).toInt();
    // Only the two existing pages are accepted; the default -1 and any other stored number leave
    // the panel closed.
    if (page == 0 || page == 1)
        SetBottomPanel(page);
    const int height = s.value(sec + QStringLiteral("SplitterBottom"), -1).toInt();
    // The list gets what the saved panel height leaves, but at least 1. In a splitter 600 high a
    // saved 200 gives 400 and 200; a saved 700 gives 1 and 700, which the splitter fits into its
    // real height.
    if (height > 0)
        SplitterBottom->setSizes({std::max(1, SplitterBottom->height() - height), height});
}

void TframeZntrsClients::DoSaveState()
{
    QSettings s;
    const QString sec = SectionName() + u'/';
    s.setValue(sec + QStringLiteral("cmbViewMode"), cmbViewMode->currentIndex());
    // Today's date is not stored, so a frame left on today opens later with the day it is opened
    // on. Another date is kept as chosen.
    if (edOnDate->date() == QDate::currentDate())
        s.remove(sec + QStringLiteral("edOnDate"));
    else
        s.setValue(sec + QStringLiteral("edOnDate"), edOnDate->date());
    if (chkIgnoreLimit->isChecked())
        s.setValue(sec + QStringLiteral("chkIgnoreLimit"), 1);
    else
        s.remove(sec + QStringLiteral("chkIgnoreLimit"));
    if (FBottomPanelIndex < 0)
        s.remove(sec + QStringLiteral("BottomPanelIndex"));
    else
        s.setValue(sec + QStringLiteral("BottomPanelIndex"), FBottomPanelIndex);
    // QSplitter reports 0 for a hidden widget, so for a closed panel the widget's own height is
    // stored. DoLoadState ignores a height that is not above 0.
    s.setValue(sec + QStringLiteral("SplitterBottom"),
               BottomPanel->isVisible() ? SplitterBottom->sizes().value(1) : BottomPanel->height());
    TswDataFrame::DoSaveState();
}

// Fetches the rows of the chosen mode and rebuilds the list. It replaces FRows, so row pointers
// from Selected, Ticked or Current are invalid afterwards and callers must copy the ids they need
// first. The query runs before the tree is touched: when it throws, the old rows and the old tree
// still match.
void TframeZntrsClients::Reload()
{
    const int mode = ViewMode();
    // The date and the limit box are shown only for debtors, although SubscriberQuery receives
    // their values in every mode.
    acLabelShown->setVisible(mode == smDebtors);
    acOnDateShown->setVisible(mode == smDebtors);
    acLimitShown->setVisible(mode == smDebtors);
    FChecks = mode == smToWarn || mode == smToDelete;
    FRows = TSubscriberRoutines::Rows(DB(), SubscriberQuery(mode, edOnDate->date(), chkIgnoreLimit->isChecked()));
    FillRows();
    // Selecting the first row already fires itemSelectionChanged. With an empty result nothing
    // gets selected and FillRows has run silently, so it is the calls below that update the
    // buttons and the bottom page.
    if (!FRows.isEmpty())
        tvList->setCurrentItem(tvList->topLevelItem(0));
    UpdateActions();
    if (FBottomPanelIndex >= 0)
        ShowPageOfSelection();
}

// Makes one item for each row of FRows in the same order; Selected and Ticked rely on this to find
// an item's row by its index. The caller has to restore the selection and call UpdateActions.
void TframeZntrsClients::FillRows()
{
    // Without this, clearing the tree and setting alignments and tick boxes would fire signals
    // that run UpdateActions on a half-filled list.
    const QSignalBlocker quiet(tvList);
    tvList->clear();
    for (const TSubscriberRow &r : FRows) {
        QStringList cells;
        for (const TSubscriberColumn &c : SubscriberColumns())
            cells << SubscriberCellText(c, r.Values.value(c.Field));
        auto *item = new QTreeWidgetItem(tvList, cells);
        for (int i = 0; i < SubscriberColumns().size(); ++i)
            if (SubscriberColumns().at(i).Kind == 'm')
                item->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
        // Tick marks only in the modes that act on them, cleared at every refresh.
        if (FChecks)
            item->setCheckState(NameColumn(), Qt::Unchecked);
    }
}

// Returns pointers into FRows in list order. They hold only until FRows is assigned or shortened.
// The second loop condition keeps the index inside FRows should the tree be longer.
QList<const TSubscriberRow *> TframeZntrsClients::Selected() const
{
    QList<const TSubscriberRow *> list;
    for (int i = 0; i < tvList->topLevelItemCount() && i < FRows.size(); ++i)
        if (tvList->topLevelItem(i)->isSelected())
            list << &FRows.at(i);
    return list;
}

// Independent of the selection: a ticked row need not be selected. In the modes without tick boxes
// the result is empty, which keeps the warning and deleting actions disabled.
QList<const TSubscriberRow *> TframeZntrsClients::Ticked() const
{
    QList<const TSubscriberRow *> list;
    if (!FChecks)
        return list;
    for (int i = 0; i < tvList->topLevelItemCount() && i < FRows.size(); ++i)
        if (tvList->topLevelItem(i)->checkState(NameColumn()) == Qt::Checked)
            list << &FRows.at(i);
    return list;
}

// Null both for no selection and for several rows, so with two rows selected the actions on a
// single client are disabled or do nothing.
const TSubscriberRow *TframeZntrsClients::Current() const
{
    const auto sel = Selected();
    return sel.size() == 1 ? sel.first() : nullptr;
}

// Visibility follows the mode, enabling follows the selection and the ticks. Everything is worked
// out anew on each call, so it can be run at any time once the constructor has made the actions.
void TframeZntrsClients::UpdateActions()
{
    const int mode = ViewMode();
    const TSubscriberRow *r = Current();
    acWBD->setVisible(mode == smToWarn);
    acDel->setVisible(mode == smToDelete);
    acWBD->setEnabled(!Ticked().isEmpty());
    acDel->setEnabled(!Ticked().isEmpty());
    acRestoreClient->setVisible(mode == smQuarantine || mode == smDeleted);
    // A valid DeleteDt marks a deleted client: restoring needs it, while changing the payment
    // scheme or adding a phone is ruled out by it.
    acRestoreClient->setEnabled(r && r->DeleteDt.isValid());
    acActivateAbonent->setVisible(mode == smNotActivated);
    acActivateAbonent->setEnabled(r && r->IsAbonent && !r->IsActivated);
    acGoToSG->setEnabled(r);
    acSwitchPaymentType->setVisible(mode != smToWarn && mode != smToDelete);
    acSwitchPaymentType->setEnabled(r && r->IsAbonent && !r->DeleteDt.isValid());
    acAddPhone->setVisible(mode != smToWarn && mode != smToDelete);
    acAddPhone->setEnabled(r && r->IsAbonent && !r->DeleteDt.isValid());
    acForceDeleteClient->setVisible(mode == smQuarantine || mode == smDeleted);
    // Deleting for good is a right of its own; the database checks it again.
    acForceDeleteClient->setEnabled(r && r->DeleteDt.isValid()
                                    && TbvxPermissions::Allow(QStringLiteral("zntrs_clients"), avDelete, QString(), false));
    // One qualifying row is enough to enable a marking action. When one of three selected rows
    // qualifies, the action is enabled and Mark sends only that row's client.
    for (QAction *a : {acMarkForWBD, acCancelMarkWBD, acMarkForDel, acCancelMarkForDel}) {
        bool any = false;
        for (const TSubscriberRow *s : Selected())
            any = any || QualifiesForMark(*s, a->data().toString());
        a->setEnabled(any);
    }
}

// Applies Action to the selected rows that qualify and silently leaves out the others. A client is
// sent once even when several of its rows are selected: rows of clients 5, 7 and 5 give the ids 5
// and 7.
void TframeZntrsClients::Mark(const QString &Action)
{
    QList<qint64> ids;
    for (const TSubscriberRow *s : Selected())
        if (QualifiesForMark(*s, Action) && !ids.contains(s->ClientId))
            ids << s->ClientId;
    if (ids.isEmpty())
        return;
    BeginWait();
    // The destructor ends the wait state on every way out, also when the marking or the reload
    // throws.
    struct TEnd
    {
        ~TEnd() { EndWait(); }
    } end;
    TSubscriberRoutines::Mark(DB(), ids, Action);
    Reload();
}

// Works on the ticked rows, not the selected ones. The ids are copied before the question is
// asked, and without ticks the method returns without asking.
void TframeZntrsClients::acWBDExecute()
{
    QList<qint64> ids;
    for (const TSubscriberRow *s : Ticked())
        if (!ids.contains(s->ClientId))
            ids << s->ClientId;
    if (ids.isEmpty() || !Confirm(this, QStringLiteral("Отослать предупреждения отмеченным абонентам?")))
        return;
    TSubscriberRoutines::Warn(DB(), ids);
    Reload();
}

// Takes the ticked rows in the same way as acWBDExecute. The reload afterwards also clears the
// ticks, so repeating the command needs new ones.
void TframeZntrsClients::acDelExecute()
{
    QList<qint64> ids;
    for (const TSubscriberRow *s : Ticked())
        if (!ids.contains(s->ClientId))
            ids << s->ClientId;
    if (ids.isEmpty() || !Confirm(this, QStringLiteral("Удалить отмеченных абонентов?")))
        return;
    TSubscriberRoutines::NotifyAndDelete(DB(), ids);
    Reload();
}

void TframeZntrsClients::acActivateAbonentExecute()
{
    const TSubscriberRow *r = Current();
    if (!r || !Confirm(this, QStringLiteral("Активировать абонента?")))
        return;
    // Reload replaces FRows and leaves r dangling, so the id is copied for the jump that follows.
    const qint64 id = r->ClientId;
    TSubscriberRoutines::Activate(DB(), id);
    Reload();
    GoToClient(id);
}

// RestoreClient throws on failure, so the reload and the jump to the client happen only after a
// call that went through.
void TframeZntrsClients::acRestoreClientExecute()
{
    const TSubscriberRow *r = Current();
    if (!r || !Confirm(this, QStringLiteral("Восстановить выбранного клиента?")))
        return;
    const qint64 id = r->ClientId;
    TWebLoginRoutines::RestoreClient(DB(), id);
    Reload();
    GoToClient(id);
}

// Opens the service group of the single selected row, the same target as a double click in the
// list.
void TframeZntrsClients::acGoToClientExecute()
{
    if (const TSubscriberRow *r = Current())
        GoToServiceGroup(r->ServiceGroupId);
}

// Returns a reference to one static function object, so assigning to it replaces the question for
// all frames of this class. Date comes in as the proposal and is overwritten only when the result
// is true; an empty date, 0, counts as a refusal.
std::function<bool(QWidget *, const QString &, QDate &)> &TframeZntrsClients::AskSwitchDate()
{
    static std::function<bool(QWidget *, const QString &, QDate &)> ask = [](QWidget *Owner, const QString &Prompt,
                                                                             QDate &Date) {
        TfrmInputValue dlg(Owner);
        dlg.SetInputType(itDate);
        dlg.SetPromptType(ptQuestion);
        dlg.SetVisiblePanels(TVisiblePanels(vpPrompt) | vpMain);
        dlg.SetPrompt(Prompt);
        TDateTime d = QDateTimeToDateTime(Date.startOfDay());
        if (!dlg.ExecuteDate(d, QStringLiteral("Смена типа оплаты клиента")) || d == 0)
            return false;
        Date = DateTimeToQDateTime(d).date();
        return true;
    };
    return ask;
}

// Has two branches. When a switch is already planned, the only offer is to cancel it. Otherwise
// the user is asked for the date of a switch to the scheme that SwitchTarget gives. Nothing is
// written before the questions of the branch are agreed to.
void TframeZntrsClients::acSwitchPaymentTypeExecute()
{
    const TSubscriberRow *r = Current();
    if (!r || !r->IsAbonent || r->DeleteDt.isValid())
        return;
    const qint64 id = r->ClientId;
    // A planned switch is offered for cancellation instead.
    if (r->NextPaymentSchemeId != 0) {
        const QString text = r->NextPaymentSchemeDt.toString(QStringLiteral("dd.MM.yyyy"))
                             + QStringLiteral(" уже запланирована смена схемы оплаты на \"")
                             + PaymentSchemeName(r->NextPaymentSchemeId)
                             + QStringLiteral("\"\r\nХотите отменить смену схемы оплаты?");
        if (!Confirm(this, text))
            return;
        TSubscriberRoutines::CancelSwitchPaymentScheme(DB(), id);
        Reload();
        return;
    }
    const qint64 target = SwitchTarget(r->PaymentSchemeId);
    const QString prompt = QStringLiteral("Текущий тип оплаты клиента: \"") + PaymentSchemeName(r->PaymentSchemeId)
                           + QStringLiteral("\"\r\nУкажите дату для смены типа оплаты на \"")
                           + PaymentSchemeName(target) + u'"';
    QDate date = ProposedSwitchDate(r->IsActivated, QDate::currentDate());
    // The conditions run in order and stop at the first refusal: the date dialog, a valid date,
    // the final confirmation. AskSwitchDate() only fetches the function; the second pair of
    // brackets calls it.
    if (!AskSwitchDate()(this, prompt, date) || !date.isValid() || !ConfirmAbsolutely(this))
        return;
    TSubscriberRoutines::SwitchPaymentScheme(DB(), id, target, date);
    Reload();
}

void TframeZntrsClients::acWiresExecute()
{
    SetBottomPanel(1);
}

void TframeZntrsClients::acServicesExecute()
{
    SetBottomPanel(0);
}

// Opens page ATag of the bottom panel, or closes the panel for -1. Asking for the page that is
// open closes it: with page 1 open, SetBottomPanel(1) turns ATag into -1 and hides the panel. A
// caller that needs the page to be open must test FBottomPanelIndex first, as acAddPhoneExecute
// does.
void TframeZntrsClients::SetBottomPanel(int ATag)
{
    if (ATag == FBottomPanelIndex && ATag >= 0)
        ATag = -1;
    // After the toggle above this holds only for -1 on a panel already closed. The click has
    // flipped the closing action's own tick, so it is set back.
    if (ATag == FBottomPanelIndex) {
        acCloseBottomPanel->setChecked(ATag < 0);
        return;
    }
    FBottomPanelIndex = ATag;
    acServices->setChecked(ATag == 0);
    acWires->setChecked(ATag == 1);
    acCloseBottomPanel->setChecked(ATag < 0);
    if (ATag < 0) {
        BottomPanel->hide();
        return;
    }
    // Each frame is made once, when its page is first opened, and then kept; later switches only
    // pass it a new filter.
    if (ATag == 0 && !FServicesFrame) {
        FServicesFrame = new TframeZntrsClientServices(pgBottom->widget(0));
        pgBottom->widget(0)->layout()->addWidget(FServicesFrame);
    }
    if (ATag == 1 && !FWiresFrame) {
        FWiresFrame = new TframeZntrsActualWires(pgBottom->widget(1));
        FWiresFrame->cmbViewMode->setCurrentIndex(0);
        pgBottom->widget(1)->layout()->addWidget(FWiresFrame);
    }
    {
        const QSignalBlocker quiet(tabBottom);
        tabBottom->setCurrentIndex(ATag);
    }
    pgBottom->setCurrentIndex(ATag);
    // isVisibleTo does not depend on the frame itself being on screen yet, which matters while a
    // saved state is restored. Only a panel that was hidden gets the standard height; switching
    // between pages keeps the user's.
    if (!BottomPanel->isVisibleTo(this)) {
        BottomPanel->show();
        // A splitter 600 high is divided into 423 and 177. Before the first layout its height may
        // be very small, and the lower bound of 480 keeps the list's share positive: 303 and 177.
        const int total = std::max(SplitterBottom->height(), 480);
        SplitterBottom->setSizes({total - 177, 177});
    }
    ShowPageOfSelection();
}

// Selected rows may share a service group; each group is listed once, in the order of the rows.
QList<qint64> TframeZntrsClients::SelectedGroups() const
{
    QList<qint64> groups;
    for (const TSubscriberRow *s : Selected())
        if (!groups.contains(s->ServiceGroupId))
            groups << s->ServiceGroupId;
    return groups;
}

// Only the open page is refreshed; the other one catches up when SetBottomPanel switches to it.
// With nothing selected an empty list is passed on, not the previous selection.
void TframeZntrsClients::ShowPageOfSelection()
{
    if (FBottomPanelIndex == 0 && FServicesFrame)
        FServicesFrame->SetServiceGroupIds(SelectedGroups());
    else if (FBottomPanelIndex == 1 && FWiresFrame)
        FWiresFrame->SetServiceGroupIds(SelectedGroups());
}

// Can be replaced in the same way as AskSwitchDate. The result is the WireId kept in the first
// cell of the current item, or 0 when the dialog is cancelled or no item is current, for instance
// because Wires is empty.
std::function<qint64(QWidget *, const QList<TAvailWire> &)> &TframeZntrsClients::ChooseWire()
{
    static std::function<qint64(QWidget *, const QList<TAvailWire> &)> choose = [](QWidget *Owner,
                                                                                   const QList<TAvailWire> &Wires) {
        QDialog dlg(Owner);
        dlg.setWindowTitle(QStringLiteral("Номера, доступные для подключения"));
        auto *l = new QVBoxLayout(&dlg);
        auto *list = new QTreeWidget(&dlg);
        list->setRootIsDecorated(false);
        list->setHeaderLabels({QStringLiteral("Ресурс"), QStringLiteral("Тип ресурса"), QStringLiteral("Подтип ресурса"),
                               QStringLiteral("Период с"), QStringLiteral("Период по")});
        for (const TAvailWire &w : Wires) {
            auto *it = new QTreeWidgetItem(list, {w.WireName, w.WireTypeName, w.WireSubtypeName,
                                                  w.BeginDt.toString(QStringLiteral("dd.MM.yyyy")),
                                                  w.EndDt.toString(QStringLiteral("dd.MM.yyyy"))});
            it->setData(0, Qt::UserRole, w.WireId);
        }
        for (int i = 0; i < list->columnCount(); ++i)
            list->resizeColumnToContents(i);
        l->addWidget(list);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        // A double click accepts like the button; the clicked item is current by then, so it is
        // the one returned.
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dlg, &QDialog::accept);
        l->addWidget(buttons);
        dlg.resize(560, 320);
        // Both returns must have the same type for the lambda's result to be deduced, hence
        // qint64(0) and not a plain 0.
        if (dlg.exec() != QDialog::Accepted || !list->currentItem())
            return qint64(0);
        return list->currentItem()->data(0, Qt::UserRole).toLongLong();
    };
    return choose;
}

// Connects an available number to the service group of the selected row and then shows it on the
// resources page. The group is copied before the dialogs open, so r is not needed after them.
void TframeZntrsClients::acAddPhoneExecute()
{
    const TSubscriberRow *r = Current();
    if (!r || !r->IsAbonent || r->DeleteDt.isValid())
        return;
    const qint64 group = r->ServiceGroupId;
    const QList<TAvailWire> wires = TSubscriberRoutines::AvailWires(DB());
    const qint64 chosen = ChooseWire()(this, wires);
    // The name is looked up in the list that was offered. This confirms that the chosen id is one
    // of the list, and the name finds the new row on the resources page at the end.
    QString name;
    for (const TAvailWire &w : wires)
        if (w.WireId == chosen)
            name = w.WireName;
    if (chosen == 0 || name.isEmpty())
        return;
    // Yes and No both go on and differ only in the last argument of AddClientWire, which is true
    // for No. Any other result stops before anything is written.
    const int answer = ConfirmationDlg(this, QStringLiteral("Начислить плату за подключение?"),
                                       {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
    if (answer != mrYes && answer != mrNo)
        return;
    TSubscriberRoutines::AddClientWire(DB(), group, chosen, answer == mrNo);
    // Calling SetBottomPanel(1) while page 1 is open would close it. Past this point FWiresFrame
    // exists, because opening page 1 makes it.
    if (FBottomPanelIndex != 1)
        SetBottomPanel(1);
    FWiresFrame->cmbViewMode->setCurrentIndex(0);
    ShowPageOfSelection();
    // Column 1 of the resources list is compared with the name. If several rows carry it, the last
    // one ends up current; if none does, the current row stays.
    for (int i = 0; i < FWiresFrame->tvList->topLevelItemCount(); ++i)
        if (FWiresFrame->tvList->topLevelItem(i)->text(1) == name)
            FWiresFrame->tvList->setCurrentItem(FWiresFrame->tvList->topLevelItem(i));
}

// Deletes for good a client that is already marked as deleted. DeleteDt is tested here again, and
// not only in UpdateActions, before the question is asked.
void TframeZntrsClients::acForceDeleteClientExecute()
{
    const TSubscriberRow *r = Current();
    if (!r || !r->DeleteDt.isValid()
        || !Confirm(this, QStringLiteral("Вы действительно хотите удалить клиента окончательно?\r\n"
                                         "Это действие нельзя будет отменить")))
        return;
    // Copied because r points into FRows, from which the loop below removes rows. That loop runs
    // from the end, so a removal shifts only rows already looked at: with clients 5, 5 and 7, row
    // 1 goes and then row 0.
    const qint64 id = r->ClientId;
    TSubscriberRoutines::DeleteClient(DB(), id, true);
    // The client's rows leave the list without a reselect.
    for (int i = FRows.size() - 1; i >= 0; --i)
        if (FRows.at(i).ClientId == id)
            FRows.removeAt(i);
    // FRows was shortened directly, so the tree must be rebuilt at once; until then an item's
    // index no longer leads to its row.
    FillRows();
    if (!FRows.isEmpty())
        tvList->setCurrentItem(tvList->topLevelItem(0));
    UpdateActions();
    if (FBottomPanelIndex >= 0)
        ShowPageOfSelection();
}

// ---- the services page ----

TframeZntrsClientServices::TframeZntrsClientServices(QObject *AOwner) : TswDataFrame(AOwner)
{
    // The page has a list and a refresh button but no choice of clients of its own; the client
    // frame feeds it through SetServiceGroupIds.
    setObjectName(QStringLiteral("frameZntrsClientServices"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    tvList = new QTreeWidget(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setRootIsDecorated(false);
    tvList->setAlternatingRowColors(true);
    tvList->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг"),
                             QStringLiteral("Услуга"), QStringLiteral("Период с"), QStringLiteral("Период по"),
                             QStringLiteral("Примечание"), QStringLiteral("Баланс"), QStringLiteral("Валюта"),
                             QStringLiteral("Множитель к тар. плану"), QStringLiteral("Коэффициент к стоимости"),
                             QStringLiteral("План"), QStringLiteral("Дата блокировки"), QStringLiteral("Ресурсов"),
                             QStringLiteral("Стоимость"), QStringLiteral("Сумма")});
    tvList->header()->setDefaultSectionSize(100);
    // Columns 1, 2, 9, 10 and 13 to 15 start hidden. The numbers refer to the header labels above
    // and must change along with them, as must the cells and alignments in Reload.
    AddableColumns(tvList, [](int I) { return I == 1 || I == 2 || I == 9 || I == 10 || I >= 13; });
    tvList->header()->resizeSection(0, 180);
    tvList->header()->resizeSection(3, 250);
    layout->addWidget(tvList);
}

QString TframeZntrsClientServices::GetCaption()
{
    return QStringLiteral("Услуги клиентов");
}

void TframeZntrsClientServices::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// The flag is kept apart from the list so that an empty selection can be told from no filter at
// all.
void TframeZntrsClientServices::SetServiceGroupIds(const QList<qint64> &AServiceGroupIds)
{
    FFilterBySG = true;
    FServiceGroupIds = AServiceGroupIds;
    Reload();
}

// Queries first and clears the tree only afterwards, so a failed query leaves the old content on
// the screen.
void TframeZntrsClientServices::Reload()
{
    FRows = TSubscriberRoutines::Services(DB(), FFilterBySG, FServiceGroupIds);
    const auto day = [](const QDateTime &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    const QSignalBlocker quiet(tvList);
    tvList->clear();
    for (const TClientService &v : FRows) {
        // Zero multipliers and sums are shown empty.
        const auto nonZero = [](const QString &V, int Min, int Max) {
            const QString t = FormatDecimal(V, Min, Max);
            // Looks for a digit from 1 to 9 in the formatted text, so sign and separator do not
            // matter: "0.00" becomes empty, "-0.50" stays because of its 5. A value whose shown
            // digits are all zero is hidden too.
            for (QChar c : t)
                if (c >= u'1' && c <= u'9')
                    return t;
            return QString();
        };
        // The cells stand in the order of the header labels. Balance and cost, columns 7 and 14,
        // go through FormatDecimal directly, so a zero stays visible there, unlike in columns 9,
        // 10 and 15.
        auto *it = new QTreeWidgetItem(tvList, {v.ClientName, v.ContractName, v.ServiceGroupName, v.ServiceTypeName,
                                                day(v.BeginDt), day(v.EndDt), v.Remark, FormatDecimal(v.Balance, 2, 4),
                                                v.Currency, nonZero(v.Qty, 0, 4), nonZero(v.PriceCft, 0, 4),
                                                v.TariffPlanName, day(v.LockedFromDt), QString::number(v.WiresCount),
                                                FormatDecimal(v.SCost, 2, 4), nonZero(v.WCost, 2, 4)});
        // The numeric columns: balance, multipliers, resource count, cost and sum.
        for (int c : {7, 9, 10, 13, 14, 15})
            it->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Ties the class name to a factory, so the frame can be made by its name through the registry;
// this must run before any such lookup. The services page is not registered here, since
// SetBottomPanel makes it directly.
void RegisterSubscriberClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsClients"), &TframeZntrsClients::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsClients>(Parent);
                                     });
}
