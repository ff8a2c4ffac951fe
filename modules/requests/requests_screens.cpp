// Routed requests on screen (see the header).
#include "requests/requests_screens.h"

#include "requests/data/stored_files.h"

#include "clientcard/all_clients.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "session/permissions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "requests/requests_screens_p.h"

using namespace RequestScreens;

namespace {

// Holds the one window of all requests. QPointer turns null by itself when the window is
// destroyed, so ShowAllCmplnts can test it to decide between building a window and raising the old
// one. Returning a reference lets the caller store the new window here.
QPointer<QWidget> &AllCmplntsWindow()
{
    static QPointer<QWidget> w;
    return w;
}

} // namespace

// ================================================================ list

TframeCmplnts::TframeCmplnts(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameCmplnts"_qs);
    // The filters fill while the frame is built: nothing is loaded before it is opened.
    FLoading = true;
    // The vertical order of the toolbars on screen is the order of the addWidget calls on this
    // layout, whatever the order in which the bars are filled.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbData = new QToolBar(this);
    tbData->setObjectName(u"tbData"_qs);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Actions run through GuardedCall, as do the signal handlers below that load data or open a
    // card, so an exception from the database calls does not travel up into Qt's signal code.
    acNew = tbData->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { acNewExecute(); }); });
    // Same method as for a plain new request; the true argument makes the current row the parent
    // of the new one.
    acNewAsChild = tbData->addAction(u"Создать дочернюю заявку"_qs, this, [this] { GuardedCall([this] { acNewExecute(true); }); });
    acEdit = tbData->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(u"Обновить"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);

    acView = tbData->addAction(u"Просмотр"_qs, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    acGoToClient = tbData->addAction(u"Перейти к клиенту"_qs, this, [this] { GuardedCall([this] { acGoToClientExecute(); }); });

    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(u"tbPeriod"_qs);
    tbPeriod->addWidget(new QLabel(u" Период "_qs, tbPeriod));
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->setParent(this);
    // Setting the period from code fires this too, as in DoLoadState; the FLoading test keeps that
    // from running a query before the frame is ready.
    FPeriod->OnChange = [this](TswTBPeriod *) {
        if (!FLoading)
            GuardedCall([this] { Reload(); });
    };
    tbPeriod->addWidget(new QLabel(u" Объект: "_qs, tbPeriod));
    // Makes a filter combo whose change reloads the list and nothing more. cmbType and
    // cmbPersonalGroup are built by hand instead, because their change must first refill another
    // combo and only then reload.
    auto filterCombo = [this](QToolBar *Bar, const QString &Name) {
        auto *c = new QComboBox(Bar);
        c->setObjectName(Name);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // Clearing or refilling a combo emits this signal as well. Code that fills the filters
        // sets FLoading first, otherwise a single refill would run several list queries.
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!FLoading)
                GuardedCall([this] { Reload(); });
        });
        return c;
    };
    cmbKnownBuilding = filterCombo(tbPeriod, u"cmbKnownBuilding"_qs);
    tbPeriod->addWidget(cmbKnownBuilding);
    layout->addWidget(tbPeriod);

    tbFilter = new QToolBar(this);
    tbFilter->setObjectName(u"tbFilter"_qs);
    // A widget placed on a QToolBar is shown and hidden through the action that addWidget returns,
    // so the actions of the label and the combo are kept for DoLoadData.
    acKindLabel = tbFilter->addWidget(new QLabel(u" Вид заявки: "_qs, tbFilter));
    cmbKind = filterCombo(tbFilter, u"cmbKind"_qs);
    // The kind codes 0 to 3 are fixed here and go unchanged into the Kind field of the filter; 0
    // means no restriction. DoLoadData does not refill this combo.
    cmbKind->addItem(u"( все )"_qs, 0);
    cmbKind->addItem(u"Несвязанные"_qs, 1);
    cmbKind->addItem(u"Групповые"_qs, 2);
    cmbKind->addItem(u"Клиентские"_qs, 3);
    acKind = tbFilter->addWidget(cmbKind);
    tbFilter->addWidget(new QLabel(u" Тип: "_qs, tbFilter));
    cmbType = new QComboBox(tbFilter);
    cmbType->setObjectName(u"cmbType"_qs);
    cmbType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbFilter->addWidget(cmbType);
    tbFilter->addWidget(new QLabel(u" Состояние: "_qs, tbFilter));
    cmbState = filterCombo(tbFilter, u"cmbState"_qs);
    tbFilter->addWidget(cmbState);
    // The label and the combo are kept as actions so that FillStates can hide the pair when there
    // is no web state to choose.
    acWebStateLabel = tbFilter->addWidget(new QLabel(u" Web-состояние: "_qs, tbFilter));
    cmbWebState = filterCombo(tbFilter, u"cmbWebState"_qs);
    acWebState = tbFilter->addWidget(cmbWebState);
    layout->addWidget(tbFilter);
    // The staff filters on a row of their own: with the others they would not fit.
    auto *tbStaff = new QToolBar(this);
    tbStaff->setObjectName(u"tbFilterStaff"_qs);
    tbStaff->addWidget(new QLabel(u" Менеджер: "_qs, tbStaff));
    cmbManager = filterCombo(tbStaff, u"cmbManager"_qs);
    tbStaff->addWidget(cmbManager);
    tbStaff->addWidget(new QLabel(u" Подразделение: "_qs, tbStaff));
    cmbDepartment = filterCombo(tbStaff, u"cmbDepartment"_qs);
    tbStaff->addWidget(cmbDepartment);
    tbStaff->addWidget(new QLabel(u" Группа: "_qs, tbStaff));
    cmbPersonalGroup = new QComboBox(tbStaff);
    cmbPersonalGroup->setObjectName(u"cmbPersonalGroup"_qs);
    cmbPersonalGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbStaff->addWidget(cmbPersonalGroup);
    tbStaff->addWidget(new QLabel(u" Исполнитель: "_qs, tbStaff));
    cmbPersonal = filterCombo(tbStaff, u"cmbPersonal"_qs);
    tbStaff->addWidget(cmbPersonal);
    layout->addWidget(tbStaff);

    tbSearch = new QToolBar(this);
    tbSearch->setObjectName(u"tbSearch"_qs);
    tbSearch->addWidget(new QLabel(u" Перейти к: "_qs, tbSearch));
    cmbGoTo = new QLineEdit(tbSearch);
    cmbGoTo->setObjectName(u"cmbGoTo"_qs);
    cmbGoTo->setToolTip(u"Поиск по номеру заявки"_qs);
    cmbGoTo->setMaximumWidth(90);
    // Only digits can be typed, but an empty box still passes, and so does a number too long for
    // 64 bits. The handler of returnPressed therefore checks the conversion again.
    cmbGoTo->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_qs), cmbGoTo));
    tbSearch->addWidget(cmbGoTo);
    tbSearch->addWidget(new QLabel(u" Строка поиска: "_qs, tbSearch));
    cmbSearchString = new QLineEdit(tbSearch);
    cmbSearchString->setObjectName(u"cmbSearchString"_qs);
    cmbSearchString->setToolTip(u"Поиск по номеру заявки или номеру комментария"_qs);
    cmbSearchString->setMaximumWidth(90);
    tbSearch->addWidget(cmbSearchString);
    // Clearing only empties the box. The list keeps its rows until the next Reload, for instance
    // by the search action or by Enter.
    tbSearch->addAction(u"Очистить строку поиска"_qs, this, [this] { cmbSearchString->clear(); });
    tbSearch->addAction(u"Найти"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbSearch);

    // Stays empty here: CurrentChanged fills it with the routes open to the current request each
    // time the row changes.
    tbActions = new QToolBar(this);
    tbActions->setObjectName(u"tbActions"_qs);
    tbActions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tbActions);

    lblNoData = new QLabel(u"Выберите клиента"_qs, this);
    lblNoData->setAlignment(Qt::AlignCenter);
    lblNoData->hide();
    layout->addWidget(lblNoData);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"spInfoPanel"_qs);
    tvList = new QTreeWidget(split);
    tvList->setObjectName(u"tvList"_qs);
    // Reload builds its rows in this column order. Column 0 must stay the number, since ItemOf
    // searches it, and column 12 is the duration that Reload aligns to the right; moving a column
    // means changing those places too.
    tvList->setHeaderLabels({u"Номер"_qs, u"Создано"_qs, u"Изменено"_qs, u"Тип заявки"_qs, u"Состояние"_qs,
                             u"Web-состояние"_qs, u"Клиент"_qs, u"Суть"_qs, u"Исполнитель"_qs, u"Запланировано"_qs,
                             u"Закрыто"_qs, u"Открыто, дней"_qs, u"Открыто, чч:мм:сс"_qs, u"Связей"_qs});
    tvList->setRootIsDecorated(true);
    tvList->setAlternatingRowColors(false);
    tvList->header()->setStretchLastSection(false);
    tcInfoPanel = new QTabWidget(split);
    tcInfoPanel->setObjectName(u"tcInfoPanel"_qs);
    htInfo = new QTextBrowser(tcInfoPanel);
    // Keeps the browser from following a link itself, which would replace the request's
    // information with the link's target.
    htInfo->setOpenLinks(false);
    // The order of the tabs is a contract with the switch in CurrentChanged: 0 information, 1
    // comments, 2 history, 3 relations. A tab inserted in between would shift the cases.
    tcInfoPanel->addTab(htInfo, u"Инфо"_qs);
    lstRemarks = new QListWidget(tcInfoPanel);
    lstRemarks->setWordWrap(true);
    tcInfoPanel->addTab(lstRemarks, u"Комментарии"_qs);
    tvHistory = new QTreeWidget(tcInfoPanel);
    tvHistory->setHeaderLabels({u"Дата"_qs, u"Сотрудник"_qs, u"Поле"_qs, u"Старое значение"_qs, u"Новое значение"_qs});
    tvHistory->setRootIsDecorated(false);
    tcInfoPanel->addTab(tvHistory, u"История"_qs);
    auto *tsRels = new QWidget(tcInfoPanel);
    auto *rl = new QVBoxLayout(tsRels);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *relBar = new QToolBar(tsRels);
    relBar->addWidget(new QLabel(u" Заявка: "_qs, relBar));
    edRelateTo = new QLineEdit(relBar);
    edRelateTo->setObjectName(u"edRelateTo"_qs);
    edRelateTo->setMaximumWidth(90);
    relBar->addWidget(edRelateTo);
    relBar->addAction(u"Связать"_qs, this, [this] { GuardedCall([this] { AddRelation(); }); });
    rl->addWidget(relBar);
    lstRels = new QListWidget(tsRels);
    lstRels->setToolTip(u"Перейти к связанной заявке"_qs);
    rl->addWidget(lstRels, 1);
    tcInfoPanel->addTab(tsRels, u"Связи"_qs);
    // When the window is resized the list takes three parts of the extra width and the panel one.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { GuardedCall([this] { CurrentChanged(); }); });
    // Enter and double click edit, or only show the request to a user who may not edit.
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        GuardedCall([this] {
            if (EditAllowed())
                acEditExecute();
            else
                acViewExecute();
        });
    });
    // Tabs are filled only when they are in front, so switching to one has to load it for the
    // current request.
    connect(tcInfoPanel, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { CurrentChanged(); }); });
    // A type narrows both state lists; a group narrows the executors.
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading)
            return;
        GuardedCall([this] {
            // FillStates refills two combos that reload the list on change. With the flag set
            // those signals are ignored, and the single Reload below runs once with the type and
            // the states in agreement.
            FLoading = true;
            FillStates();
            FLoading = false;
            Reload();
        });
    });
    connect(cmbPersonalGroup, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading)
            return;
        GuardedCall([this] {
            // The executor combo would reload the list while it is being refilled, so it is
            // silenced until the new choice is settled.
            FLoading = true;
            FillExecutors();
            FLoading = false;
            Reload();
        });
    });
    connect(cmbGoTo, &QLineEdit::returnPressed, this, [this] {
        GuardedCall([this] {
            bool ok = false;
            const qint64 id = cmbGoTo->text().trimmed().toLongLong(&ok);
            // An empty box or an overflowing number fails the conversion and only beeps.
            if (!ok || id < 0) {
                QApplication::beep();
                return;
            }
            // The number is left in the box when the request was not found, so that the user can
            // correct it.
            if (GoToID(id))
                cmbGoTo->clear();
        });
    });
    connect(cmbSearchString, &QLineEdit::returnPressed, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(lstRels, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *I) {
        GuardedCall([this, I] { GoToID(I->data(Qt::UserRole).toLongLong()); });
    });
    // From here on a change of a filter reloads the list; the methods that fill filters raise the
    // flag again for their own time.
    FLoading = false;
}

void TframeCmplnts::PreLoad(TCmplntsMode AMode)
{
    // Only stores the mode. It has to be set before DoLoadData, which decides by it whether the
    // kind filter is visible, and before Reload, which reads it through Filter.
    FMode = AMode;
}

namespace {

// A filter's list: its special items (with their codes) at the top, then the rows; the
// previous choice is kept by its id when it is still there.
void FillFilter(QComboBox *C, const QList<QPair<QString, qint64>> &Specials, const QList<TRequestRef> &Refs)
{
    // An invalid QVariant stands for "nothing was chosen", as on the first fill, and leads to the
    // first item below.
    const QVariant keep = C->currentIndex() >= 0 ? C->currentData() : QVariant();
    // This emits currentIndexChanged, and so does the final setCurrentIndex; callers must have
    // FLoading set.
    C->clear();
    for (const auto &[text, code] : Specials)
        C->addItem(text, QVariant(code));
    for (const TRequestRef &r : Refs) {
        // Special codes and row ids share the item data as the same 64-bit type, so findData can
        // look for either of them and Filter can pass on whichever is chosen.
        C->addItem(r.Name, QVariant(r.Id));
        if (r.Flag)
            C->setItemData(C->count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
    }
    // Example: state 5 was chosen and the new type has no such state. findData gives -1, and the
    // filter falls back to item 0, which is "( все )" in the lists filled here.
    const int i = keep.isValid() ? C->findData(keep) : -1;
    C->setCurrentIndex(i >= 0 ? i : 0);
}

qint64 FilterCode(const QComboBox *C)
{
    // A hidden filter counts as "( все )".
    return C->isVisibleTo(C->parentWidget()) && C->currentIndex() >= 0 ? C->currentData().toLongLong() : qint64(rfAll);
}

} // namespace

void TframeCmplnts::DoLoadData()
{
    // The whole refill happens under the flag, because nearly all these combos would otherwise
    // reload the list as they change.
    FLoading = true;
    // The kind filter means nothing on a client's page.
    acKindLabel->setVisible(FMode == cmDefault);
    acKind->setVisible(FMode == cmDefault);
    const QList<QPair<QString, qint64>> all{{u"( все )"_qs, rfAll}};
    FillFilter(cmbKnownBuilding, {{u"( все )"_qs, rfAll}, {u"( не назначен )"_qs, rfNone}, {u"( назначен )"_qs, rfAny}},
               TRequestRoutines::Buildings(DB()));
    FillFilter(cmbType, all, TRequestRoutines::Types(DB()));
    // Must come after the types are filled, because it reads the chosen type to pick the states.
    FillStates();
    FillFilter(cmbManager,
               {{u"( все )"_qs, rfAll}, {u"( не назначен )"_qs, rfNone}, {u"( назначен )"_qs, rfAny}, {u"( я )"_qs, rfMe}},
               TRequestRoutines::StaffOfGroup(DB(), 0));
    FillFilter(cmbDepartment, {{u"( все )"_qs, rfAll}, {u"( не назначено )"_qs, rfNone}, {u"( назначено )"_qs, rfAny}},
               TRequestRoutines::Departments(DB()));
    FillFilter(cmbPersonalGroup, {{u"( все )"_qs, rfAll}, {u"( не назначена )"_qs, rfNone}, {u"( назначена )"_qs, rfAny}},
               TRequestRoutines::StaffGroups(DB()));
    // Must come after the staff groups are filled, because the chosen group decides which
    // executors are listed.
    FillExecutors();
    // Cleared before the base class is called, so that a reload started from there can update the
    // panel and the actions.
    FLoading = false;
    TswDataFrame::DoLoadData();
}

void TframeCmplnts::DoLoadState()
{
    TswDataFrame::DoLoadState();
    // Restoring the period calls its OnChange; the flag stops that from loading the list.
    FLoading = true;
    FPeriod->LoadState(SectionName(), u"period"_qs);
    FLoading = false;
}

void TframeCmplnts::DoSaveState()
{
    // Section and key have to match those in DoLoadState, or the saved period is not found again.
    FPeriod->SaveState(SectionName(), u"period"_qs);
    TswDataFrame::DoSaveState();
}

void TframeCmplnts::FillStates()
{
    // The states of the chosen type, or of every type.
    const qint64 type = cmbType->currentIndex() >= 0 ? cmbType->currentData().toLongLong() : 0;
    QList<TRequestRef> internal, web;
    // States are asked for type by type. With a type chosen only that type's states are read;
    // otherwise the states of all types are gathered into the two lists.
    for (const TRequestRef &t : TRequestRoutines::Types(DB()))
        if (type <= 0 || t.Id == type)
            for (const TRequestRef &s : TRequestRoutines::States(DB(), t.Id))
                (s.Flag ? web : internal) << TRequestRef{s.Id, s.Name, s.Code, false};
    FillFilter(cmbState, {{u"( все )"_qs, rfAll}}, internal);
    FillFilter(cmbWebState, {{u"( все )"_qs, rfAll}, {u"( не определено )"_qs, rfNone}}, web);
    // The web list has two special items of its own, so a count of 2 means no web states and the
    // filter is hidden; one state makes it 3 and shows it. Once hidden, the filter counts as "(
    // все )" in FilterCode, even if another item is selected in it.
    acWebStateLabel->setVisible(cmbWebState->count() > 2);
    acWebState->setVisible(cmbWebState->count() > 2);
}

void TframeCmplnts::FillExecutors()
{
    // "( я )" comes back as the user's own entry when the list is narrowed to a group.
    const qint64 group = cmbPersonalGroup->currentIndex() >= 0 ? cmbPersonalGroup->currentData().toLongLong() : 0;
    // Only a real group narrows the list. The special choices, such as "( не назначена )", pass 0,
    // the same argument that fills the manager filter.
    FillFilter(cmbPersonal,
               {{u"( все )"_qs, rfAll}, {u"( не назначен )"_qs, rfNone}, {u"( назначен )"_qs, rfAny}, {u"( я )"_qs, rfMe}},
               TRequestRoutines::StaffOfGroup(DB(), group > 0 ? group : 0));
}

// Collects the state of the screen into one value for the list query. It reads FMode, FClientID
// and the controls as they are now, so they must be up to date before Reload is called.
TRequestFilter TframeCmplnts::Filter() const
{
    TRequestFilter f;
    f.ByClient = FMode == cmByClient;
    f.ClientId = FClientID;
    // The kind is read without FilterCode, so the mode is tested here: on a client's page it is 0,
    // whatever the hidden combo holds.
    f.Kind = FMode == cmDefault ? cmbKind->currentData().toInt() : 0;
    f.BuildingId = FilterCode(cmbKnownBuilding);
    f.TypeId = FilterCode(cmbType);
    f.StateId = FilterCode(cmbState);
    f.WebStateId = FilterCode(cmbWebState);
    f.ManagerId = FilterCode(cmbManager);
    f.DepartmentId = FilterCode(cmbDepartment);
    f.PersonalGroupId = FilterCode(cmbPersonalGroup);
    f.PersonalId = FilterCode(cmbPersonal);
    // The period's end without a time is the whole of that day.
    if (const TDateTime from = FPeriod->DateFrom(); from != 0)
        f.From = DateTimeToQDateTime(from);
    // A TDateTime counts days, with the time as the fraction. An end of 45000.0 has no time and
    // becomes 45001.0, the next midnight; 45000.5 is noon and is kept as it is.
    if (const TDateTime to = FPeriod->DateTo(); to != 0)
        f.To = DateTimeToQDateTime(to == std::floor(to) ? to + 1 : to);
    // An empty box or text that is not a number gives 0, as toLongLong does on failure. GoToID
    // uses the same box to ask for one request.
    f.Number = cmbSearchString->text().trimmed().toLongLong();
    return f;
}

// The one place that decides on editing: the double click, the state of the edit action and
// acEditExecute all ask here, so they cannot disagree.
bool TframeCmplnts::EditAllowed() const
{
    return TbvxPermissions::Allow(u"iz36_cmplnts"_qs, avEdit, QString(), true);
}

// A hook shared by all frames of this class. It returns a reference so that other code can assign
// the function; until then it is empty, which acGoToClientExecute tests. The arguments are the
// client's id and then the request's id.
std::function<void(qint64, qint64)> &TframeCmplnts::GoToClientCmplnt()
{
    static std::function<void(qint64, qint64)> f;
    return f;
}

void TframeCmplnts::UpdateClient(qint64 AClientID)
{
    // Compared before the id is overwritten. Being told the same client again does not query the
    // database, though the "Выберите клиента" label is still brought up to date.
    const bool changed = AClientID != FClientID;
    FClientID = AClientID;
    lblNoData->setVisible(FMode == cmByClient && AClientID <= 0);
    if (changed)
        Reload();
}

void TframeCmplnts::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeCmplnts::Reload()
{
    // Taken before the list is cleared, since CurrentId reads the current row, which clear
    // destroys.
    const qint64 keep = CurrentId();
    // Clearing and refilling the tree can change the current row. With the flag set CurrentChanged
    // returns at once instead of querying details for rows that are about to go.
    FLoading = true;
    tvList->clear();
    const TRequestFilter f = Filter();
    // Client mode without a client runs no query.
    const QList<TRequestListRow> rows =
        f.ByClient && f.ClientId < 1 ? QList<TRequestListRow>() : TRequestRoutines::List(DB(), f);
    // The tree is built in two passes: first an item for each row, then the links. A child may
    // come before its parent in the query's result, so linking in a single pass could miss the
    // parent.
    QHash<qint64, QTreeWidgetItem *> items;
    QList<QPair<QTreeWidgetItem *, qint64>> children;
    for (const TRequestListRow &r : rows) {
        auto *item = new QTreeWidgetItem(QStringList{
            QString::number(r.Id), RequestListTime(r.CreateDt), RequestListTime(r.ChangeDt), r.TypeName, r.StateName, r.WebStateName,
            r.ClientName, r.Subject, r.Personal, RequestListTime(r.PlanDt), RequestListTime(r.ClosedDt), QString::number(r.OpenedDays),
            FormatRequestDuration(r.OpenedSecs), QString::number(r.RelsCount)});
        // The first role holds the request's id for CurrentId, the second the client's id for
        // acGoToClientExecute and for enabling its action.
        item->setData(0, Qt::UserRole, r.Id);
        item->setData(0, Qt::UserRole + 1, r.ClientId);
        item->setTextAlignment(12, Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < item->columnCount(); ++c) {
            // A negative colour means none is set, and the cell keeps the default one.
            if (r.StateColor >= 0)
                item->setForeground(c, FromColorRef(r.StateColor));
            if (r.StateBkColor >= 0)
                item->setBackground(c, FromColorRef(r.StateBkColor));
        }
        items.insert(r.Id, item);
        children.append({item, r.ParentId});
    }
    for (const auto &[item, parent] : children) {
        // A parent that is not among the rows is simply not found, and the child is listed at the
        // top level. Example: request 12 has parent 7; if the filters leave 7 out, 12 is still
        // visible.
        if (QTreeWidgetItem *p = parent > 0 ? items.value(parent) : nullptr)
            p->addChild(item);
        else
            tvList->addTopLevelItem(item);
    }
    tvList->expandAll();
    // Columns fit their contents but stop at 260 pixels, so that a long subject does not push the
    // others out of view.
    for (int c = 0; c < tvList->columnCount(); ++c) {
        tvList->resizeColumnToContents(c);
        tvList->setColumnWidth(c, std::min(tvList->columnWidth(c), 260));
    }
    FLoading = false;
    // The flag is down by now, so choosing the row also updates the panel. If the former request
    // is gone from the list, the first row takes its place.
    if (QTreeWidgetItem *i = ItemOf(keep))
        tvList->setCurrentItem(i);
    else if (tvList->topLevelItemCount() > 0)
        tvList->setCurrentItem(tvList->topLevelItem(0));
    // Needed for an empty list: no row becomes current there, and the old details and route
    // buttons would stay.
    CurrentChanged();
}

QTreeWidgetItem *TframeCmplnts::ItemOf(qint64 Id) const
{
    if (Id <= 0)
        return nullptr;
    // Compares the whole text of column 0, so Reload must write the id there as plain digits. The
    // recursive flag is needed to find child requests under their parents.
    const auto found = tvList->findItems(QString::number(Id), Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

qint64 TframeCmplnts::CurrentId() const
{
    QTreeWidgetItem *i = tvList->currentItem();
    // 0 stands for "no current row", and callers treat ids of 0 or less as nothing to act on.
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

bool TframeCmplnts::GoToID(qint64 Id)
{
    // A request already listed is selected without a query. Otherwise its number goes into the
    // search box and the list is loaded again; the number stays there and takes part in later
    // reloads until it is cleared.
    if (!ItemOf(Id)) {
        cmbSearchString->setText(QString::number(Id));
        Reload();
    }
    // Looked up anew, because Reload deletes the old items and creates others.
    if (QTreeWidgetItem *i = ItemOf(Id)) {
        tvList->setCurrentItem(i);
        return true;
    }
    QApplication::beep();
    return false;
}

void TframeCmplnts::CurrentChanged()
{
    if (FLoading)
        return;
    const qint64 id = CurrentId();
    // With no current row the id is 0, and the actions that need a request are switched off.
    acView->setEnabled(id > 0);
    acEdit->setEnabled(id > 0 && EditAllowed());
    acDelete->setEnabled(id > 0);
    // On a client's page the client is there already.
    QTreeWidgetItem *current = tvList->currentItem();
    acGoToClient->setVisible(FMode == cmDefault);
    acGoToClient->setEnabled(FMode == cmDefault && current && current->data(0, Qt::UserRole + 1).toLongLong() > 0);
    acNewAsChild->setEnabled(id > 0);
    // On a client's page a new request needs its client; acNewExecute makes the same test.
    acNew->setEnabled(FMode == cmDefault || FClientID > 0);
    // The route buttons of the current request.
    tbActions->clear();
    if (id > 0) {
        // Routes are read for each current request, as they depend on its state. The id of the
        // route is copied into the handler because the row is gone by the time the button is
        // pressed.
        for (const TRequestRoute &r : TRequestRoutines::Routes(DB(), id)) {
            QAction *a = tbActions->addAction(r.Name);
            a->setData(r.RouteId);
            a->setObjectName(u"route_"_qs + QString::number(r.RouteId));
            const qint64 route = r.RouteId;
            connect(a, &QAction::triggered, this, [this, route] { GuardedCall([this, route] { RunRoute(route); }); });
        }
    }
    // Only the tab in front is queried; the others keep old contents until they are opened and
    // this method runs again.
    switch (tcInfoPanel->currentIndex()) {
    case 0:
        htInfo->setHtml(RequestInfoHtml(TRequestRoutines::InfoRows(DB(), id)));
        break;
    case 1:
        lstRemarks->clear();
        if (id > 0)
            for (const TRequestRemark &r : TRequestRoutines::Remarks(DB(), id))
                lstRemarks->addItem(r.Info + u"\n"_qs + r.Message);
        break;
    case 2:
        tvHistory->clear();
        for (const TRequestHistoryRow &h : TRequestRoutines::History(DB(), id))
            tvHistory->addTopLevelItem(new QTreeWidgetItem(QStringList{DtText(h.ChangeDt), h.Changer, h.Field, h.OldValue, h.NewValue}));
        break;
    case 3:
        lstRels->clear();
        // Stores the request at the far end for the double click. On request 7, a relation 7 → 9
        // gives 9, 9 → 7 also gives 9, and 7 → 7 gives 7.
        for (const TRequestRelation &r : TRequestRoutines::Relations(DB(), id)) {
            // The other request of the relation; a relation to itself leads to itself.
            const qint64 other = r.A == id ? r.B : r.A;
            auto *item = new QListWidgetItem(r.TypeName + u": "_qs + QString::number(r.A) + u" → "_qs + QString::number(r.B), lstRels);
            item->setData(Qt::UserRole, other);
        }
        break;
    default:
        break;
    }
}

void TframeCmplnts::acNewExecute(bool AsChild)
{
    if (FMode == cmByClient && FClientID <= 0)
        return;
    // The 0 after the parent window stands for a request that does not exist yet. Then come the
    // client, 0 outside a client's page, and the parent request, 0 unless a child is wanted.
    TfrmCmplnt card(this, 0, FMode == cmByClient ? FClientID : 0, AsChild ? CurrentId() : 0);
    if (card.exec() == QDialog::Accepted) {
        Reload();
        // The number is asked from the card after it was accepted. If the present filters hide the
        // new request, GoToID looks for it by number.
        GoToID(card.Id());
    }
}

void TframeCmplnts::acEditExecute()
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    // Checked again here, so that a caller who did not ask about the right first still gets the
    // card, but only to view.
    if (!EditAllowed()) {
        acViewExecute();
        return;
    }
    TfrmCmplnt card(this, id);
    card.exec();
    // Reloaded however the card was closed; Reload then returns to the same request if it is still
    // listed.
    Reload();
}

void TframeCmplnts::acViewExecute()
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    // The last argument opens the card for viewing, so no reload follows.
    TfrmCmplnt card(this, id, 0, 0, true);
    card.exec();
}

void TframeCmplnts::acGoToClientExecute()
{
    QTreeWidgetItem *current = tvList->currentItem();
    const qint64 client = current ? current->data(0, Qt::UserRole + 1).toLongLong() : 0;
    // Beeps for a request without a client, and also when nobody has assigned the hook: calling an
    // empty std::function would throw.
    if (client <= 0 || !GoToClientCmplnt()) {
        QApplication::beep();
        return;
    }
    GoToClientCmplnt()(client, CurrentId());
}

void TframeCmplnts::acDeleteExecute()
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TRequestRoutines::Delete(DB(), id);
    // The deleted id can no longer be found, so Reload moves on to the first row, or clears the
    // panel if none is left.
    Reload();
}

void TframeCmplnts::AddRelation()
{
    bool ok = false;
    const qint64 other = edRelateTo->text().trimmed().toLongLong(&ok);
    const qint64 id = CurrentId();
    // This box has no validator, so letters, an empty text and numbers below 1 are turned away
    // here, as is the lack of a current request.
    if (!ok || other <= 0 || id <= 0) {
        QApplication::beep();
        return;
    }
    TRequestRoutines::AddRelation(DB(), id, other);
    // Reached only when the database accepted the relation; after an exception the typed number is
    // still there. The reload then renews the "Связей" column and the relations tab.
    edRelateTo->clear();
    Reload();
}

void TframeCmplnts::RunRoute(qint64 RouteId)
{
    const qint64 id = CurrentId();
    // Gives 0 when the dialog was cancelled. Otherwise it is the id that the route's execution
    // returned, and the list goes to that one rather than assuming it is the request the route
    // started from.
    const qint64 result = TfrmCmplntRouteExec::Execute(this, id, RouteId);
    if (result <= 0)
        return;
    Reload();
    GoToID(result);
}

// ================================================================ route dialog

TfrmCmplntRouteExec::TfrmCmplntRouteExec(QWidget *Parent, qint64 CmplntId, const TRequestRoute &Route)
    : QDialog(Parent), FCmplntId(CmplntId), FRoute(Route), FResultCmplntId(CmplntId)
{
    setObjectName(u"frmCmplntRouteExec"_qs);
    setWindowTitle(Route.Name.isEmpty() ? u"Смена состояния"_qs : Route.Name);
    resize(460, 320);
    auto *layout = new QVBoxLayout(this);
    const QVariantMap r = TRequestRoutines::Request(DB(), CmplntId);
    // Thrown from the constructor, so the dialog is not shown for a request that has been deleted
    // meanwhile.
    if (r.isEmpty())
        throw Exception(u"Заявка не найдена в БД"_qs);
    auto *info = new QFormLayout;
    lblNameValue = new QLabel(QString::number(CmplntId), this);
    info->addRow(u"Заявка номер:"_qs, lblNameValue);
    info->addRow(u"Текущее состояние:"_qs,
                 new QLabel(TRequestRoutines::StateName(DB(), r.value(u"cmplnt_state_id"_qs).toLongLong()), this));
    // A route without a new state only performs its action, and the label says so.
    lblNewState = new QLabel(
        Route.NewStateId > 0
            ? TRequestRoutines::StateName(DB(), Route.NewStateId)
            : u"( не переходить )"_qs,
        this);
    info->addRow(u"Новое состояние:"_qs, lblNewState);
    layout->addLayout(info);

    pnlPersonal = new QWidget(this);
    auto *pl = new QHBoxLayout(pnlPersonal);
    pl->setContentsMargins(0, 0, 0, 0);
    lblPersonal = new QLabel(u"Назначить сотрудника:"_qs, pnlPersonal);
    cmbPersonal = new QComboBox(pnlPersonal);
    pl->addWidget(lblPersonal);
    pl->addWidget(cmbPersonal, 1);
    layout->addWidget(pnlPersonal);
    pnlDate = new QWidget(this);
    auto *dl = new QHBoxLayout(pnlDate);
    dl->setContentsMargins(0, 0, 0, 0);
    lblDate = new QLabel(u"Дата выполнения:"_qs, pnlDate);
    dl->addWidget(lblDate);
    edPlanDt = new QDateTimeEdit(pnlDate);
    edPlanDt->setDisplayFormat(u"dd/MM/yyyy HH:mm"_qs);
    edPlanDt->setCalendarPopup(true);
    dl->addWidget(edPlanDt, 1);
    layout->addWidget(pnlDate);
    lblRemark = new QLabel(u"Комментарий:"_qs, this);
    layout->addWidget(lblRemark);
    memRemark = new QPlainTextEdit(this);
    layout->addWidget(memRemark, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Both panels start hidden, and the action code shows at most one of them. This is more than
    // looks: done reads a value only from a panel that is shown.
    pnlPersonal->hide();
    pnlDate->hide();
    const QString a = Route.ActionCode;
    if (a == u"reply"_qs) {
        lblRemark->setText(u"Ответ:"_qs);
    } else if (a == u"set_manager"_qs || a == u"set_personal"_qs) {
        pnlPersonal->show();
        lblPersonal->setText(a == u"set_manager"_qs ? u"Назначить менеджера:"_qs : u"Назначить исполнителя:"_qs);
        const qint64 current = r.value(a == u"set_manager"_qs ? u"manager_id"_qs : u"personal_id"_qs).toLongLong();
        // The list is asked for with the present manager or executor, who is also preselected.
        FillCombo(cmbPersonal, TRequestRoutines::Staff(DB(), current), current, u""_qs);
    } else if (a == u"set_personal_group"_qs) {
        pnlPersonal->show();
        lblPersonal->setText(u"Назначить группу:"_qs);
        const qint64 current = r.value(u"personal_group_id"_qs).toLongLong();
        FillCombo(cmbPersonal, TRequestRoutines::StaffGroups(DB()), current, u""_qs);
    } else if (a == u"set_plan_dt"_qs) {
        pnlDate->show();
        lblDate->setText(u"Запланировать на дату:"_qs);
        const QDateTime plan = QDateTime::fromString(r.value(u"plan_dt"_qs).toString(), Qt::ISODate);
        // Without a stored date that can be read, the editor starts at the current moment.
        edPlanDt->setDateTime(plan.isValid() ? plan : QDateTime::currentDateTime());
    } else if (a != u"add_comment"_qs) {
        // "reply" and "add_comment" need only the comment field. Any other code not handled above
        // stops the dialog, so a new action has to be added to this chain, and to Suggest if it
        // should propose a comment.
        throw Exception(u"Неизвестный код выполняемого действия: "_qs + a);
    }
    // Connected after the fields got their first values; otherwise merely opening the dialog would
    // already write a suggested comment.
    connect(cmbPersonal, &QComboBox::currentIndexChanged, this, [this] { Suggest(); });
    connect(edPlanDt, &QDateTimeEdit::dateTimeChanged, this, [this] { Suggest(); });
    connect(memRemark, &QPlainTextEdit::textChanged, this, [this] {
        // Suggest changes the text too and causes the same signal; FSuggesting tells its changes
        // from the user's.
        if (!FSuggesting)
            FIsUserRemark = true;
    });
    memRemark->setFocus();
}

// The comment follows the choice until the user types in it.
void TfrmCmplntRouteExec::Suggest()
{
    // Once set, the mark is not taken back, so even a comment the user has emptied by hand is not
    // filled again.
    if (FIsUserRemark)
        return;
    QString text;
    const QString a = FRoute.ActionCode;
    // Entry 0 is the one for no choice, so the name counts only from index 1 on.
    const QString name = cmbPersonal->currentIndex() > 0 ? cmbPersonal->currentText() : QString();
    if (a == u"set_manager"_qs)
        text = u"Назначен менеджер: "_qs + name;
    else if (a == u"set_personal_group"_qs)
        text = u"Назначена группа: "_qs + name;
    else if (a == u"set_personal"_qs)
        text = u"Назначен исполнитель: "_qs + name;
    else if (a == u"set_plan_dt"_qs)
        text = u"Спланировано: "_qs + edPlanDt->dateTime().toString(u"dd.MM.yyyy HH:mm"_qs);
    else
        return;
    // setPlainText emits textChanged before it returns. Without the flag the first suggestion
    // would pass for the user's own text and stop all later ones.
    FSuggesting = true;
    memRemark->setPlainText(text);
    FSuggesting = false;
}

qint64 TfrmCmplntRouteExec::Execute(QWidget *Parent, qint64 CmplntId, qint64 RouteId)
{
    TRequestRoute route;
    // The routes are read again instead of relying on the button: the request may have changed
    // state since the list was drawn.
    for (const TRequestRoute &r : TRequestRoutines::Routes(DB(), CmplntId))
        if (r.RouteId == RouteId)
            route = r;
    // No match leaves the route as it was created, with the id 0, and the dialog is not opened.
    if (route.RouteId == 0)
        throw Exception(u"Маршрут не применим к заявке в её текущем состоянии"_qs);
    TfrmCmplntRouteExec d(Parent, CmplntId, route);
    // The result is read while the dialog still exists; 0 tells the caller that nothing was done.
    return d.exec() == QDialog::Accepted ? d.Result() : 0;
}

// OK, Cancel and closing the dialog all end here, so the route can run before the dialog is
// allowed to close.
void TfrmCmplntRouteExec::done(int R)
{
    if (R != QDialog::Accepted) {
        // The constructor had set the result to the request's own id; a cancelled dialog must not
        // report it.
        FResultCmplntId = 0;
        QDialog::done(R);
        return;
    }
    bool ok = false;
    // The database runs the whole route as one unit; a refusal leaves nothing and the dialog open.
    GuardedCall([&] {
        // A hidden panel gives 0, or an invalid date on the next line, so leftovers in unused
        // fields do not reach the database.
        const qint64 value = pnlPersonal->isVisibleTo(this) ? ComboId(cmbPersonal) : 0;
        const QDateTime dt = pnlDate->isVisibleTo(this) ? edPlanDt->dateTime() : QDateTime();
        FResultCmplntId = TRequestRoutines::ExecRoute(DB(), FCmplntId, FRoute.RouteId, value, dt, memRemark->toPlainText());
        // Reached only if ExecRoute did not throw. Otherwise ok stays false, QDialog::done is
        // skipped, and the user can change the input and try again.
        ok = true;
    });
    if (ok)
        QDialog::done(R);
}

// ================================================================ window and registration

void ShowAllCmplnts(qint64 Id)
{
    QPointer<QWidget> &w = AllCmplntsWindow();
    // Null on the first call and again after the window was closed, since closing deletes it. A
    // window that is still open is reused with its filters and current row.
    if (!w) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(u"Заявки"_qs);
        window->resize(1200, 600);
        auto *frame = new TframeCmplnts(window);
        TswDataFrame::PlaceOn(frame, window);
        // The mode must be known before Init and Open start the frame, because the filters shown
        // depend on it.
        frame->PreLoad(cmDefault);
        frame->Init();
        frame->Open();
        frame->Reload();
        // Stored last, so only a fully built window is found by the next call.
        w = window;
    }
    w->show();
    w->raise();
    w->activateWindow();
    // With an Id of 0 the window is merely brought to the front. The frame is looked up by type
    // because a reused window has no local pointer to it here.
    if (Id > 0)
        if (auto *frame = w->findChild<TframeCmplnts *>())
            frame->GoToID(Id);
}

// Lets other code create the frame by its class name, without including this header. The factory
// hands the new frame over as a unique_ptr.
void RegisterRequestsClasses()
{
    // By name the frame is the client page's tab: the requests of one client.
    TbvxClassRegistry::RegisterClass(u"TframeCmplnts"_qs, &TframeCmplnts::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         auto frame = std::make_unique<TframeCmplnts>(Parent);
                                         // Sets the mode before anyone can load the frame. The
                                         // client comes later through UpdateClient, and without
                                         // one Reload leaves the list empty.
                                         frame->PreLoad(cmByClient);
                                         return frame;
                                     });
}
