// The grouped statistics and NetFlow pages (see the header).
#include "grouped_page.h"
#include "stat_period.h"
#include "grouped_page_helpers.h"
#include "stat_templates.h"

#include "statistics/data/exact_sum.h"
#include "statistics/data/search_templates.h"
#include "tariffs/tariff_calc_window.h"
#include "stat_chart.h"
#include "stat_cube.h"
#include "stat_grid_tools.h"
#include "zones/zpc_man.h"

#include "base/phisical_fields.h"
#include "ui/data_form.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/read_route.h"
#include "session/session.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QTabWidget>

#include <functional>
#include <stdexcept>

using namespace GroupedPage;

// Hands out a reference to one function-local static, so a caller sets the hook by assigning to
// the result, and later calls see that same object. It is created empty on the first call, so test
// it before calling it.
std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> &StatsEntityPickHook()
{
    static std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> hook;
    return hook;
}

// Grouped statistics --------------------------------------------------------------------------

TframeStats::TframeStats(QWidget *AParent) : QWidget(AParent)
{
    // The name has to be set before BuildSearchPanel() runs: the period frames load their saved
    // choice there, and PeriodSection() builds the section from objectName().
    setObjectName(QStringLiteral("frameStats1"));
    auto *split = new QSplitter(Qt::Horizontal, this);
    // The panel comes back without a parent; adding it to the splitter gives it one. Its handlers
    // call UpdateActions(), which uses acCalls and acFindPhoneCode, so no control of the panel may
    // be changed before those actions exist.
    QWidget *panel = BuildSearchPanel();
    split->addWidget(panel);
    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(right);
    acLeftMenu = AddSearchPanelAction(this, panel, tb);
    tb->addSeparator();
    acCalls = tb->addAction(QStringLiteral("Просмотр звонков/данных"));
    acCalls->setObjectName(QStringLiteral("acCalls"));
    acFindPhoneCode = tb->addAction(QStringLiteral("Поиск телефонного кода..."));
    acFindPhoneCode->setObjectName(QStringLiteral("acFindPhoneCode"));
    tb->addSeparator();
    mnTemplates = new QMenu(QStringLiteral("Шаблоны"), this);
    mnTemplates->setObjectName(QStringLiteral("mnTemplates"));
    acAddTemplate = new QAction(QStringLiteral("Сохранить"), this);
    acAddTemplate->setObjectName(QStringLiteral("acAddTemplate"));
    tb->addAction(mnTemplates->menuAction());
    // The description of the current search is offered to the dialog, and nothing is saved unless
    // the dialog returns true.
    connect(acAddTemplate, &QAction::triggered, this, [this] {
        QString name, remark;
        if (AskStatTemplateName(this, FrameId(), TemplateDescription(), name, remark))
            SaveTemplate(name, remark);
    });
    // The menu is filled each time it is about to open, so it follows templates saved or removed
    // in the meantime. Statistics run after a choice if the template was applied; otherwise the
    // old result stays.
    connect(mnTemplates, &QMenu::aboutToShow, this, [this] {
        FillStatTemplatesMenu(mnTemplates, acAddTemplate, FrameId(), [this](qint64 Id) {
            if (ApplyTemplate(Id))
                Refresh();
        });
    });
    rv->addWidget(tb);
    frameTable = Grid(QStringLiteral("frameTable"), right);
    frameTable->horizontalHeader()->setSectionsMovable(true);
    // The model gets the address of FResult.Table, not a copy. New contents of the table reach the
    // view after the model is told of them.
    FModel = new TStatGridModel(&FResult.Table, this);
    FModel->Shown = [this](int AColumn, const QVariant &AValue) { return ShownValue(AColumn, AValue); };
    frameTable->setModel(FModel);
    // With this policy the view builds its context menu from its own actions. The two added below
    // are the toolbar's own objects, so one enabled state serves both places.
    frameTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Columns offered but not shown at first (the hierarchies, the full name) are added here.
    frameTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives on the stack and exec() blocks until it closes, so its entries are made anew
    // for each request and match the columns of the current result.
    connect(frameTable->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint &APos) {
        QMenu m(this);
        FillColumnsMenu(&m);
        m.exec(frameTable->horizontalHeader()->mapToGlobal(APos));
    });
    frameTable->addAction(acCalls);
    frameTable->addAction(acFindPhoneCode);
    rv->addWidget(frameTable, 1);
    lblTotals = new QLabel(right);
    lblTotals->setObjectName(QStringLiteral("pnlTotals"));
    lblTotals->setWordWrap(true);
    rv->addWidget(lblTotals);
    tcMain = new QTabWidget(split);
    tcMain->setObjectName(QStringLiteral("tcMain"));
    tcMain->addTab(right, QStringLiteral("Таблица"));
    frameGraph = new TframeGraph(tcMain);
    tcMain->addTab(frameGraph, QStringLiteral("График"));
    frameCube = new TframeCube(tcMain);
    tcMain->addTab(frameCube, QStringLiteral("Fast Cube"));
    // The chart and the cube share this one table by address. It is a member, so the pointer holds
    // for as long as the page does, whatever result is put into it.
    frameGraph->SetTable(&FViewTable);
    frameCube->SetTable(&FViewTable);
    // A field of the chart or the cube that the result left unfilled (picked, or kept from the
    // layout before) is filled before the sheet is built with it.
    frameGraph->FillUnfilled = [this] { return FillWantedColumns(); };
    frameCube->FillUnfilled = [this] { return FillWantedColumns(); };
    // The cube is rebuilt when its tab comes to the front.
    connect(tcMain, &QTabWidget::currentChanged, this, [this] {
        if (tcMain->currentWidget() == frameCube)
            frameCube->Rebuild();
    });
    split->addWidget(tcMain);
    // Extra width goes to the tabs at index 1; the search panel at index 0 has no stretch and
    // keeps its width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({400, 900});
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(split);
    connect(acCalls, &QAction::triggered, this, [this] { ShowCalls(); });
    connect(acFindPhoneCode, &QAction::triggered, this, [this] { FindPhoneCode(); });
    // The selection model exists once setModel() has run, so this must come after it. Another
    // setModel() on the view would bring a new selection model and leave this connection behind.
    connect(frameTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    // The tree goes first: it hides the fields that the account type lacks, and UpdateActions()
    // counts checked fields among the visible ones.
    UpdateTree();
    UpdateActions();
}

// The period frames are still alive here, since Qt deletes child widgets in the base class
// destructor, after this body. They are saved under the sections they were loaded from.
TframeStats::~TframeStats()
{
    framePeriod1->SavePeriod(PeriodSection(1));
    framePeriod2->SavePeriod(PeriodSection(2));
}

// For the page named frameStats1 and AWhich 1 this gives "frameStats1\framePeriod1". Renaming the
// page between load and save would put the two in different sections.
QString TframeStats::PeriodSection(int AWhich) const
{
    return objectName() + QStringLiteral("\\framePeriod") + QString::number(AWhich);
}

// Builds the controls with their first values and connects the signals last, so filling the lists
// and setting the defaults runs none of the handlers below. The caller must give the returned
// widget a parent.
QWidget *TframeStats::BuildSearchPanel()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pnlLeft"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(380);
    auto *panel = new QWidget;
    auto *lv = new QVBoxLayout(panel);
    lv->setContentsMargins(4, 4, 4, 4);

    // Both periods start as today, then take the choice saved with the page.
    framePeriod1 = new TframeTraforaPeriod(panel);
    framePeriod1->setObjectName(QStringLiteral("framePeriod1"));
    framePeriod1->LoadPeriod(PeriodSection(1));
    // These are shortcuts to editors that belong to the frame, so the rest of the page can read
    // the dates without going through it.
    edPeriodFrom = framePeriod1->edPeriodFrom;
    edPeriodTo = framePeriod1->edPeriodTo;
    lv->addWidget(framePeriod1);

    lv->addWidget(Caption(QStringLiteral("Класс услуг:"), panel));
    cbxServiceClass = new QComboBox(panel);
    cbxServiceClass->setObjectName(QStringLiteral("cbxServiceClass"));
    lv->addWidget(cbxServiceClass);

    lv->addWidget(Caption(QStringLiteral("Типы направлений:"), panel));
    lstCallTypes = new QListWidget(panel);
    lstCallTypes->setObjectName(QStringLiteral("btnCallTypes"));
    lstCallTypes->setMaximumHeight(70);
    lv->addWidget(lstCallTypes);

    lv->addWidget(Caption(QStringLiteral("Клиенты / Услуги:"), panel));
    auto *sh = new QHBoxLayout;
    btnServices = new QPushButton(QStringLiteral("( все )"), panel);
    btnServices->setObjectName(QStringLiteral("btnServices"));
    btnClearServices = new QToolButton(panel);
    btnClearServices->setObjectName(QStringLiteral("btnClearServices"));
    btnClearServices->setText(QStringLiteral("×"));
    btnClearServices->setToolTip(QStringLiteral("Очистить список услуг"));
    sh->addWidget(btnServices, 1);
    sh->addWidget(btnClearServices);
    lv->addLayout(sh);

    auto *dh = new QHBoxLayout;
    dh->addWidget(Caption(QStringLiteral("Дни недели:"), panel));
    dh->addStretch(1);
    tbiWorkDays = new QToolButton(panel);
    tbiWorkDays->setObjectName(QStringLiteral("tbiWorkDays"));
    tbiWorkDays->setText(QStringLiteral("Пн–Пт"));
    tbiWorkDays->setToolTip(QStringLiteral("Рабочие дни"));
    tbiDaysOff = new QToolButton(panel);
    tbiDaysOff->setObjectName(QStringLiteral("tbiDaysOff"));
    tbiDaysOff->setText(QStringLiteral("Сб–Вс"));
    tbiDaysOff->setToolTip(QStringLiteral("Выходные дни"));
    for (QToolButton *b : {tbiWorkDays, tbiDaysOff}) {
        b->setCheckable(true);
        dh->addWidget(b);
    }
    lv->addLayout(dh);
    lstDays = new QListWidget(panel);
    lstDays->setObjectName(QStringLiteral("btnDays"));
    lstDays->setMaximumHeight(28);
    lstDays->setFlow(QListView::LeftToRight);
    lstDays->setWrapping(true);
    // Days are numbered from 0 for Monday to 6 for Sunday, and the row equals the day number.
    // SetDays() and CheckedDays() rely on that, so the list must not be sorted or given other
    // rows.
    for (int i = 0; i < 7; ++i) {
        auto *it = new QListWidgetItem(QString::fromUtf8(kDayShort[i]), lstDays);
        it->setToolTip(QString::fromUtf8(kDayNames[i]));
        it->setData(Qt::UserRole, i);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    lv->addWidget(lstDays);

    lv->addWidget(Caption(QStringLiteral("Тип отчета:"), panel));
    cbxAccountType = new QComboBox(panel);
    cbxAccountType->setObjectName(QStringLiteral("cbxAccountType"));
    // The account type is kept as item data and is read and looked up by that value, so the order
    // of the items matters just to the default index below.
    cbxAccountType->addItem(QStringLiteral("По всем услугам"), int(atAll));
    cbxAccountType->addItem(QStringLiteral("По услугам тарификации"), int(atTariffPlan));
    cbxAccountType->setCurrentIndex(1);
    lv->addWidget(cbxAccountType);

    lv->addWidget(Caption(QStringLiteral("Группировать по полям:"), panel));
    vstGroupFields = new QTreeWidget(panel);
    vstGroupFields->setObjectName(QStringLiteral("vstGroupFields"));
    vstGroupFields->setHeaderHidden(true);
    vstGroupFields->setRootIsDecorated(false);
    // The tree follows the order of Fields(), and CheckedGroupFields() returns names in that
    // order. The field name is kept as item data, because the visible text is a caption.
    for (const TGroupField &f : TGroupedStats::Fields()) {
        if (f.Name == u"curr_cost")
            continue;
        auto *it = new QTreeWidgetItem(vstGroupFields, QStringList{f.Caption});
        it->setData(0, Qt::UserRole, f.Name);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // One field starts checked, so a grouping is already chosen when the page opens;
        // CanRefresh() refuses a run without one.
        it->setCheckState(0, f.Name == u"client_id" ? Qt::Checked : Qt::Unchecked);
        if (f.SeparatorAbove)
            it->setToolTip(0, QStringLiteral("Единица времени"));
    }
    lv->addWidget(vstGroupFields, 1);

    chkDiffMode = new QCheckBox(QStringLiteral("Разность за период"), panel);
    chkDiffMode->setObjectName(QStringLiteral("chkDiffMode"));
    lv->addWidget(chkDiffMode);
    framePeriod2 = new TframeTraforaPeriod(panel);
    framePeriod2->setObjectName(QStringLiteral("framePeriod2"));
    framePeriod2->LoadPeriod(PeriodSection(2));
    edPeriod2From = framePeriod2->edPeriodFrom;
    edPeriod2To = framePeriod2->edPeriodTo;
    // Both frames are of the same class, so the second one's editors get names of their own to be
    // told apart by object name.
    edPeriod2From->setObjectName(QStringLiteral("edPeriod2From"));
    edPeriod2To->setObjectName(QStringLiteral("edPeriod2To"));
    // Matches the unchecked chkDiffMode; from here on its toggled signal switches the frame.
    framePeriod2->SetEnabled(false);
    lv->addWidget(framePeriod2);

    btnRefresh = new QPushButton(QStringLiteral("Обновить"), panel);
    btnRefresh->setObjectName(QStringLiteral("acRefresh"));
    lv->addWidget(btnRefresh);
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    acRefresh->setShortcut(Qt::Key_F5);
    // A shortcut works once its action belongs to a widget; acRefresh is in no menu or toolbar, so
    // without this F5 would do nothing.
    addAction(acRefresh);
    scroll->setWidget(panel);

    connect(chkDiffMode, &QCheckBox::toggled, this, [this](bool On) { framePeriod2->SetEnabled(On); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    // Services picked under the other account type are dropped. The tree is updated before the
    // actions, because hiding a field can leave no checked one, and the refresh button must then
    // go off.
    connect(cbxAccountType, &QComboBox::currentIndexChanged, this, [this] {
        ServiceIds.clear();
        UpdateServicesCaption();
        UpdateTree();
        UpdateActions();
    });
    // LoadData() sets FUpdating while it refills this box. Without the test, clearing it and
    // adding the first item would each drop the picked services and query the call types.
    connect(cbxServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating)
            return;
        ServiceIds.clear();
        UpdateServicesCaption();
        LoadCallTypes();
    });
    connect(btnServices, &QPushButton::clicked, this, [this] { PickServices(); });
    connect(btnClearServices, &QToolButton::clicked, this, [this] {
        ServiceIds.clear();
        UpdateServicesCaption();
    });
    // This signal also comes from setCheckState(), so SetGroupFields() raises FUpdating to keep
    // the handler from calling itself. The list passed to Check() already holds the new field, and
    // its name is passed too, so that the rule can tell the newest choice. Unchecking skips the
    // rule.
    connect(vstGroupFields, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *AItem) {
        if (FUpdating)
            return;
        if (AItem->checkState(0) == Qt::Checked)
            SetGroupFields(TGroupedStats::Check(CheckedGroupFields(), AItem->data(0, Qt::UserRole).toString()));
        UpdateActions();
    });
    // The quick items add or remove their days; a day change sets an item by its whole group.
    const auto quick = [this](QToolButton *AButton, int AFrom, int ATo) {
        connect(AButton, &QToolButton::clicked, this, [this, AButton, AFrom, ATo] {
            // Days outside the button's range keep their state. With Wednesday and Saturday
            // checked (2 and 5), pressing Пн–Пт gives 5, 0, 1, 2, 3, 4; releasing it leaves 5.
            QList<int> days = CheckedDays();
            for (int d = AFrom; d <= ATo; ++d) {
                // Removing the day before adding it keeps the list free of duplicates, whichever
                // way the button went.
                days.removeAll(d);
                if (AButton->isChecked())
                    days << d;
            }
            SetDays(days);
        });
    };
    quick(tbiWorkDays, 0, 4);
    quick(tbiDaysOff, 5, 6);
    // Setting a button here emits toggled but not clicked, so the quick handler does not run again
    // and the two cannot loop.
    connect(lstDays, &QListWidget::itemChanged, this, [this] {
        if (FUpdating)
            return;
        const QList<int> days = CheckedDays();
        // A partly checked group leaves its button as it was. With Пн–Пт down, unchecking
        // Wednesday gives n = 4 of 5 and it stays down; it comes up when n reaches 0.
        const auto group = [&days](QToolButton *B, int AFrom, int ATo) {
            int n = 0;
            for (int d = AFrom; d <= ATo; ++d)
                n += days.contains(d);
            if (n == ATo - AFrom + 1)
                B->setChecked(true);
            else if (n == 0)
                B->setChecked(false);
        };
        group(tbiWorkDays, 0, 4);
        group(tbiDaysOff, 5, 6);
    });
    return scroll;
}

// Can be called again to reload the lists: the class chosen is read before the box is cleared and
// is selected again by its letter. Without a connection nothing changes.
void TframeStats::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    try {
        const QString keep = cbxServiceClass->currentData().toString();
        FUpdating = true;
        cbxServiceClass->clear();
        for (const TCallSearch::TChoice &c : TGroupedStats::ServiceClasses(db))
            cbxServiceClass->addItem(c.Name, c.Id);
        // An empty box, as on the first load, asks for "T". If the wanted letter is not among the
        // classes, findData() gives -1 and the first class is taken.
        const int i = cbxServiceClass->findData(keep.isEmpty() ? QStringLiteral("T") : keep);
        cbxServiceClass->setCurrentIndex(i >= 0 ? i : 0);
        FUpdating = false;
        // The box's handler was silenced during the refill, so the call types are loaded here,
        // once, for the class finally selected.
        LoadCallTypes();
    } catch (const std::exception &e) {
        // The flag must fall on failure too, or the handlers of the classes, group fields and days
        // would go on ignoring the user.
        FUpdating = false;
        MsgError(this, ErrorText(e));
    }
}

// Replaces the list with the types of the current class, all unchecked, so earlier checks are
// lost. The old ones are cleared before the connection is tested, so without a connection the list
// is empty.
void TframeStats::LoadCallTypes()
{
    lstCallTypes->clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    for (const TCallSearch::TChoice &c : TCallSearch::CallTypes(db, cbxServiceClass->currentData().toString())) {
        auto *it = new QListWidgetItem(c.Name, lstCallTypes);
        it->setData(Qt::UserRole, c.Id);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

// A real change of type runs the box's handler, which clears ServiceIds, so set the services after
// this call. Setting the type already chosen emits nothing and keeps them.
void TframeStats::SetAccountType(TAccountType AType) { cbxAccountType->setCurrentIndex(cbxAccountType->findData(int(AType))); }

void TframeStats::SetServiceClass(const QString &ALetter)
{
    // An unknown letter leaves the class as it is, without a message. A change clears ServiceIds
    // and reloads the call types, so both must be chosen afterwards.
    const int i = cbxServiceClass->findData(ALetter);
    if (i >= 0)
        cbxServiceClass->setCurrentIndex(i);
}

// Replaces the whole choice; numbers outside 0 to 6 match no row and have no effect. FUpdating is
// left alone so that the item changes bring the quick buttons into step.
void TframeStats::SetDays(const QList<int> &ADays)
{
    for (int i = 0; i < lstDays->count(); ++i)
        lstDays->item(i)->setCheckState(ADays.contains(i) ? Qt::Checked : Qt::Unchecked);
}

// Walks the rows, so the days come out ascending and without duplicates, in whatever order they
// were checked.
QList<int> TframeStats::CheckedDays() const
{
    QList<int> out;
    for (int i = 0; i < lstDays->count(); ++i)
        if (lstDays->item(i)->checkState() == Qt::Checked)
            out << i;
    return out;
}

QStringList TframeStats::CheckedGroupFields() const
{
    QStringList out;
    for (int i = 0; i < vstGroupFields->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = vstGroupFields->topLevelItem(i);
        // A hidden field keeps its check mark but does not count. It counts again when the account
        // type that offers it returns, unless SetGroupFields() has cleared it meanwhile.
        if (!it->isHidden() && it->checkState(0) == Qt::Checked)
            out << it->data(0, Qt::UserRole).toString();
    }
    return out;
}

// Sets each field, hidden ones included: a name in the list is checked whatever its case, the
// others are unchecked, and unknown names are ignored. Check() is not run here, so the caller
// passes a list that already keeps the date-group rule.
void TframeStats::SetGroupFields(const QStringList &ANames)
{
    FUpdating = true;
    for (int i = 0; i < vstGroupFields->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = vstGroupFields->topLevelItem(i);
        it->setCheckState(0, ANames.contains(it->data(0, Qt::UserRole).toString(), Qt::CaseInsensitive) ? Qt::Checked
                                                                                                          : Qt::Unchecked);
    }
    FUpdating = false;
    // The tree's handler returned early while the flag was up, so the buttons are brought up to
    // date here, once for the whole change.
    UpdateActions();
}

// Fields are hidden rather than removed, so their check marks outlast a switch of account type. A
// name that Field() does not know is hidden as well.
void TframeStats::UpdateTree()
{
    const auto type = TAccountType(cbxAccountType->currentData().toInt());
    for (int i = 0; i < vstGroupFields->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = vstGroupFields->topLevelItem(i);
        const TGroupField *f = TGroupedStats::Field(it->data(0, Qt::UserRole).toString());
        it->setHidden(!f || !f->ForAccount(type));
    }
    // Operations are counted by days; rated usage by hours.
    const QString fmt = type == atAll ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm");
    for (QDateTimeEdit *e : {edPeriodFrom, edPeriodTo, edPeriod2From, edPeriod2To})
        e->setDisplayFormat(fmt);
}

// Needs a visible checked field and valid dates; the second period's dates count while the
// comparison is on.
bool TframeStats::CanRefresh() const
{
    if (CheckedGroupFields().isEmpty())
        return false;
    return edPeriodFrom->dateTime().isValid() && edPeriodTo->dateTime().isValid()
           && (!chkDiffMode->isChecked() || (edPeriod2From->dateTime().isValid() && edPeriod2To->dateTime().isValid()));
}

// The refresh controls follow the panel, while the record and code actions follow FParams and
// FResult, the result on screen. Changing the account type in the panel therefore does not by
// itself take away the records of the rows still shown.
void TframeStats::UpdateActions()
{
    btnRefresh->setEnabled(CanRefresh());
    acRefresh->setEnabled(CanRefresh());
    // Records stand behind the rows of rated usage of one period only.
    acCalls->setEnabled(FParams.AccountType == atTariffPlan && !FResult.Compared && !FResult.Table.Rows.empty()
                        && !SelectedRows().isEmpty());
    // ColumnIndex() is below 0 when the result has no such column; the action is then hidden, not
    // just greyed. One row must be selected, as the search starts from a single code.
    const bool code = FResult.Table.ColumnIndex(QStringLiteral("phone_code_id")) >= 0;
    acFindPhoneCode->setVisible(code);
    acFindPhoneCode->setEnabled(code && SelectedRows().size() == 1);
}

// Reads the panel and changes nothing. The second period is copied even when the comparison is
// off; DiffMode tells whether it applies.
TGroupedParams TframeStats::ControlsToParams() const
{
    TGroupedParams p;
    p.AccountType = TAccountType(cbxAccountType->currentData().toInt());
    p.ServiceClass = cbxServiceClass->currentData().toString();
    p.PeriodFrom = edPeriodFrom->dateTime();
    p.PeriodTo = edPeriodTo->dateTime();
    // With four types listed, two checked give a list of two. None checked gives an empty list,
    // and four checked leave CallTypes as a new TGroupedParams has it.
    QStringList types;
    for (int i = 0; i < lstCallTypes->count(); ++i)
        if (lstCallTypes->item(i)->checkState() == Qt::Checked)
            types << lstCallTypes->item(i)->data(Qt::UserRole).toString();
    // All of them checked is no choice.
    if (types.size() < lstCallTypes->count())
        p.CallTypes = types;
    p.Days = CheckedDays();
    p.ServiceIds = ServiceIds;
    p.GroupFields = CheckedGroupFields();
    p.DiffMode = chkDiffMode->isChecked();
    p.Period2From = edPeriod2From->dateTime();
    p.Period2To = edPeriod2To->dateTime();
    return p;
}

bool TframeStats::Refresh()
{
    // Tested again here because a template from the menu leads to this call without passing
    // through the buttons.
    if (!CanRefresh())
        return false;
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    // The layout is read from the grid while it still shows the old result. Before the first
    // result there are no columns, and reading then would overwrite a layout already waiting in
    // FColumnLayout.
    if (!FResult.Table.Columns.isEmpty())
        FColumnLayout = ColumnLayout();
    // A failed load returns before ShowResult().
    if (!LoadResult(ControlsToParams()))
        return false;
    ShowResult();
    // The note is appended to the label's text, so it has to come after ShowResult().
    if (const QString note = ReadOnlyNote(); !note.isEmpty())
        lblTotals->setText(lblTotals->text() + QStringLiteral("   ") + note);
    return true;
}
