// The grouped statistics and NetFlow pages (see the header).
#include "grouped_page.h"
#include "stat_templates.h"

#include "statistics/data/exact_sum.h"
#include "statistics/data/search_templates.h"
#include "tariffs/tariff_calc_window.h"
#include "stat_chart.h"
#include "stat_cube.h"
#include "zones/zpc_man.h"

#include "base/phisical_fields.h"
#include "ui/data_form.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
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

std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> &StatsEntityPickHook()
{
    static std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> hook;
    return hook;
}

namespace {

QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

QLabel *Caption(const QString &AText, QWidget *AParent)
{
    auto *l = new QLabel(AText, AParent);
    l->setStyleSheet(QStringLiteral("color: #000080"));
    return l;
}

QDateTimeEdit *DateEdit(const QString &AName, QWidget *AParent)
{
    auto *e = new QDateTimeEdit(AParent);
    e->setObjectName(AName);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    return e;
}

QList<int> RowsOf(const QTableView *AView)
{
    QList<int> rows;
    for (const QModelIndex &i : AView->selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty() && AView->currentIndex().isValid())
        rows << AView->currentIndex().row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Select(QTableView *AView, const QList<int> &ARows)
{
    AView->clearSelection();
    for (int r : ARows)
        AView->selectionModel()->select(AView->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!ARows.isEmpty())
        AView->selectionModel()->setCurrentIndex(AView->model()->index(ARows.first(), 0), QItemSelectionModel::NoUpdate);
}

QString TotalsText(const TStatTable &T, const QStringList &ASums,
                   const std::function<QString(int, const QVariant &)> &AShown = {})
{
    QStringList parts;
    parts << QStringLiteral("Записей: %1").arg(T.Rows.size());
    for (const QString &s : ASums) {
        const int c = T.ColumnIndex(s);
        if (c < 0)
            continue;
        TExactSum sum;
        for (const QVariantList &r : T.Rows)
            if (r[c].isValid())
                sum.Add(r[c].toString());
        const QString total = sum.ToString();
        parts << T.Columns[c].Caption + QStringLiteral(": ") + (AShown ? AShown(c, QVariant(total)) : ShownDecimalText(total));
    }
    return parts.join(QStringLiteral("   "));
}

} // namespace

class TStatGridModel : public QAbstractTableModel
{
public:
    explicit TStatGridModel(const TStatTable *ATable, QObject *AParent) : QAbstractTableModel(AParent), FTable(ATable) {}
    int rowCount(const QModelIndex &P) const override { return P.isValid() ? 0 : int(FTable->Rows.size()); }
    int columnCount(const QModelIndex &P) const override { return P.isValid() ? 0 : FTable->Columns.size(); }
    QVariant data(const QModelIndex &I, int ARole) const override
    {
        if (!I.isValid() || size_t(I.row()) >= FTable->Rows.size() || I.column() >= FTable->Columns.size())
            return QVariant();
        const TStatKind k = FTable->Columns[I.column()].Kind;
        if (ARole == Qt::DisplayRole) {
            const QVariant &v = FTable->Rows[size_t(I.row())][I.column()];
            return Shown && v.isValid() ? Shown(I.column(), v) : TStatTable::Text(v, k);
        }
        if (ARole == Qt::TextAlignmentRole && (k == TStatKind::Decimal || k == TStatKind::Integer))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    QVariant headerData(int S, Qt::Orientation O, int ARole) const override
    {
        if (O == Qt::Horizontal && ARole == Qt::DisplayRole && S < FTable->Columns.size())
            return FTable->Columns[S].Caption;
        return QAbstractTableModel::headerData(S, O, ARole);
    }
    void Reset(const TStatTable *ATable)
    {
        beginResetModel();
        FTable = ATable;
        endResetModel();
    }
    void Repaint()
    {
        if (rowCount(QModelIndex()) > 0 && columnCount(QModelIndex()) > 0)
            emit dataChanged(index(0, 0), index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1));
    }
    // The text of a value of a column as shown (unset: the value's own text).
    std::function<QString(int, const QVariant &)> Shown;

private:
    const TStatTable *FTable;
};

namespace {

QTableView *Grid(const QString &AName, QWidget *AParent)
{
    auto *v = new QTableView(AParent);
    v->setObjectName(AName);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setAlternatingRowColors(true);
    v->verticalHeader()->setDefaultSectionSize(20);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(false);
    return v;
}

const char *const kDayNames[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
const char *const kDayShort[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};

} // namespace

// Grouped statistics --------------------------------------------------------------------------

TframeStats::TframeStats(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameStats1"));
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(BuildSearchPanel());
    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(right);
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
    connect(acAddTemplate, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Шаблон"), QStringLiteral("Название шаблона:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (ok && !name.trimmed().isEmpty())
            SaveTemplate(name.trimmed());
    });
    connect(mnTemplates, &QMenu::aboutToShow, this, [this] {
        FillStatTemplatesMenu(mnTemplates, acAddTemplate, FrameId(), [this](qint64 Id) {
            if (ApplyTemplate(Id))
                Refresh();
        });
    });
    rv->addWidget(tb);
    frameTable = Grid(QStringLiteral("frameTable"), right);
    frameTable->horizontalHeader()->setSectionsMovable(true);
    FModel = new TStatGridModel(&FResult.Table, this);
    FModel->Shown = [this](int AColumn, const QVariant &AValue) { return ShownValue(AColumn, AValue); };
    frameTable->setModel(FModel);
    frameTable->setContextMenuPolicy(Qt::ActionsContextMenu);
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
    frameGraph->SetTable(&FViewTable);
    frameCube->SetTable(&FViewTable);
    connect(tcMain, &QTabWidget::currentChanged, this, [this] {
        if (tcMain->currentWidget() == frameCube)
            frameCube->Rebuild();
    });
    split->addWidget(tcMain);
    split->setStretchFactor(1, 1);
    split->setSizes({400, 900});
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(split);
    connect(acCalls, &QAction::triggered, this, [this] { ShowCalls(); });
    connect(acFindPhoneCode, &QAction::triggered, this, [this] { FindPhoneCode(); });
    connect(frameTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    UpdateTree();
    UpdateActions();
}

TframeStats::~TframeStats() = default;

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

    const QDate today = QDate::currentDate();
    auto *per = new QGroupBox(QStringLiteral("Период"), panel);
    auto *pl = new QHBoxLayout(per);
    pl->setContentsMargins(4, 2, 4, 2);
    edPeriodFrom = DateEdit(QStringLiteral("edPeriodFrom"), per);
    edPeriodTo = DateEdit(QStringLiteral("edPeriodTo"), per);
    edPeriodFrom->setDateTime(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    edPeriodTo->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    pl->addWidget(new QLabel(QStringLiteral("с:"), per));
    pl->addWidget(edPeriodFrom);
    pl->addWidget(new QLabel(QStringLiteral("по:"), per));
    pl->addWidget(edPeriodTo);
    lv->addWidget(per);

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
    cbxAccountType->addItem(QStringLiteral("По всем услугам"), int(atAll));
    cbxAccountType->addItem(QStringLiteral("По услугам тарификации"), int(atTariffPlan));
    cbxAccountType->setCurrentIndex(1);
    lv->addWidget(cbxAccountType);

    lv->addWidget(Caption(QStringLiteral("Группировать по полям:"), panel));
    vstGroupFields = new QTreeWidget(panel);
    vstGroupFields->setObjectName(QStringLiteral("vstGroupFields"));
    vstGroupFields->setHeaderHidden(true);
    vstGroupFields->setRootIsDecorated(false);
    for (const TGroupField &f : TGroupedStats::Fields()) {
        if (f.Name == u"curr_cost")
            continue;
        auto *it = new QTreeWidgetItem(vstGroupFields, QStringList{f.Caption});
        it->setData(0, Qt::UserRole, f.Name);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, f.Name == u"client_id" ? Qt::Checked : Qt::Unchecked);
        if (f.SeparatorAbove)
            it->setToolTip(0, QStringLiteral("Единица времени"));
    }
    lv->addWidget(vstGroupFields, 1);

    chkDiffMode = new QCheckBox(QStringLiteral("Разность за период"), panel);
    chkDiffMode->setObjectName(QStringLiteral("chkDiffMode"));
    lv->addWidget(chkDiffMode);
    auto *per2 = new QWidget(panel);
    per2->setObjectName(QStringLiteral("framePeriod2"));
    auto *p2 = new QHBoxLayout(per2);
    p2->setContentsMargins(0, 0, 0, 0);
    edPeriod2From = DateEdit(QStringLiteral("edPeriod2From"), per2);
    edPeriod2To = DateEdit(QStringLiteral("edPeriod2To"), per2);
    const QDate prev = QDate(today.year(), today.month(), 1).addMonths(-1);
    edPeriod2From->setDateTime(QDateTime(prev, QTime(0, 0)));
    edPeriod2To->setDateTime(QDateTime(prev.addDays(prev.daysInMonth() - 1), QTime(23, 59, 59)));
    p2->addWidget(new QLabel(QStringLiteral("с:"), per2));
    p2->addWidget(edPeriod2From);
    p2->addWidget(new QLabel(QStringLiteral("по:"), per2));
    p2->addWidget(edPeriod2To);
    per2->setEnabled(false);
    lv->addWidget(per2);

    btnRefresh = new QPushButton(QStringLiteral("Обновить"), panel);
    btnRefresh->setObjectName(QStringLiteral("acRefresh"));
    lv->addWidget(btnRefresh);
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    acRefresh->setShortcut(Qt::Key_F5);
    addAction(acRefresh);
    scroll->setWidget(panel);

    connect(chkDiffMode, &QCheckBox::toggled, per2, &QWidget::setEnabled);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(cbxAccountType, &QComboBox::currentIndexChanged, this, [this] {
        ServiceIds.clear();
        UpdateServicesCaption();
        UpdateTree();
        UpdateActions();
    });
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
            QList<int> days = CheckedDays();
            for (int d = AFrom; d <= ATo; ++d) {
                days.removeAll(d);
                if (AButton->isChecked())
                    days << d;
            }
            SetDays(days);
        });
    };
    quick(tbiWorkDays, 0, 4);
    quick(tbiDaysOff, 5, 6);
    connect(lstDays, &QListWidget::itemChanged, this, [this] {
        if (FUpdating)
            return;
        const QList<int> days = CheckedDays();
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
        const int i = cbxServiceClass->findData(keep.isEmpty() ? QStringLiteral("T") : keep);
        cbxServiceClass->setCurrentIndex(i >= 0 ? i : 0);
        FUpdating = false;
        LoadCallTypes();
    } catch (const std::exception &e) {
        FUpdating = false;
        MsgError(this, ErrorText(e));
    }
}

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

void TframeStats::SetAccountType(TAccountType AType) { cbxAccountType->setCurrentIndex(cbxAccountType->findData(int(AType))); }

void TframeStats::SetServiceClass(const QString &ALetter)
{
    const int i = cbxServiceClass->findData(ALetter);
    if (i >= 0)
        cbxServiceClass->setCurrentIndex(i);
}

void TframeStats::SetDays(const QList<int> &ADays)
{
    for (int i = 0; i < lstDays->count(); ++i)
        lstDays->item(i)->setCheckState(ADays.contains(i) ? Qt::Checked : Qt::Unchecked);
}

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
        if (!it->isHidden() && it->checkState(0) == Qt::Checked)
            out << it->data(0, Qt::UserRole).toString();
    }
    return out;
}

void TframeStats::SetGroupFields(const QStringList &ANames)
{
    FUpdating = true;
    for (int i = 0; i < vstGroupFields->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = vstGroupFields->topLevelItem(i);
        it->setCheckState(0, ANames.contains(it->data(0, Qt::UserRole).toString(), Qt::CaseInsensitive) ? Qt::Checked
                                                                                                          : Qt::Unchecked);
    }
    FUpdating = false;
    UpdateActions();
}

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

bool TframeStats::CanRefresh() const
{
    if (CheckedGroupFields().isEmpty())
        return false;
    return edPeriodFrom->dateTime().isValid() && edPeriodTo->dateTime().isValid()
           && (!chkDiffMode->isChecked() || (edPeriod2From->dateTime().isValid() && edPeriod2To->dateTime().isValid()));
}

void TframeStats::UpdateActions()
{
    btnRefresh->setEnabled(CanRefresh());
    acRefresh->setEnabled(CanRefresh());
    // Records stand behind the rows of rated usage of one period only.
    acCalls->setEnabled(FParams.AccountType == atTariffPlan && !FResult.Compared && !FResult.Table.Rows.empty()
                        && !SelectedRows().isEmpty());
    const bool code = FResult.Table.ColumnIndex(QStringLiteral("phone_code_id")) >= 0;
    acFindPhoneCode->setVisible(code);
    acFindPhoneCode->setEnabled(code && SelectedRows().size() == 1);
}

TGroupedParams TframeStats::ControlsToParams() const
{
    TGroupedParams p;
    p.AccountType = TAccountType(cbxAccountType->currentData().toInt());
    p.ServiceClass = cbxServiceClass->currentData().toString();
    p.PeriodFrom = edPeriodFrom->dateTime();
    p.PeriodTo = edPeriodTo->dateTime();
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
    if (!CanRefresh())
        return false;
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    const TGroupedParams p = ControlsToParams();
    if (!FResult.Table.Columns.isEmpty())
        FColumnLayout = ColumnLayout();
    try {
        TGroupedResult r = TGroupedStats::Load(db, p);
        FParams = p;
        FResult = std::move(r);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    ShowResult();
    return true;
}

void TframeStats::ShowResult()
{
    FModel->Reset(&FResult.Table);
    // The chart and the cube see what the grid shows: the names, not the ids behind them.
    FViewTable = TStatTable();
    QList<int> shown;
    for (int c = 0; c < FResult.Table.Columns.size(); ++c)
        if (!FResult.HiddenColumns.contains(FResult.Table.Columns[c].Name)) {
            shown << c;
            FViewTable.Columns << FResult.Table.Columns[c];
        }
    FViewTable.Rows.reserve(FResult.Table.Rows.size());
    for (const QVariantList &r : FResult.Table.Rows) {
        QVariantList row;
        row.reserve(shown.size());
        for (int c : shown)
            row << r[c];
        FViewTable.Rows.push_back(std::move(row));
    }
    frameGraph->SetTable(&FViewTable);
    frameCube->SetTable(&FViewTable);
    for (int c = 0; c < FResult.Table.Columns.size(); ++c)
        frameTable->setColumnHidden(c, FResult.HiddenColumns.contains(FResult.Table.Columns[c].Name));
    frameTable->resizeColumnsToContents();
    ApplyColumnLayout(FColumnLayout);
    lblTotals->setText(TotalsText(FResult.Table, FResult.SumColumns, FModel->Shown));
    if (tcMain->currentWidget() == frameCube)
        frameCube->Rebuild();
    UpdateActions();
}

QString TframeStats::ColumnLayout() const
{
    const QHeaderView *h = frameTable->horizontalHeader();
    QStringList parts;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (c >= 0 && c < FResult.Table.Columns.size() && !h->isSectionHidden(c))
            parts << FResult.Table.Columns[c].Name + u':' + QString::number(h->sectionSize(c));
    }
    return parts.join(u',');
}

void TframeStats::ApplyColumnLayout(const QString &ALayout)
{
    QHeaderView *h = frameTable->horizontalHeader();
    int place = 0;
    for (const QString &part : ALayout.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.section(u':', 0, 0);
        bool ok = false;
        const int width = part.section(u':', 1, 1).toInt(&ok);
        const int c = FResult.Table.ColumnIndex(name);
        if (c < 0 || h->isSectionHidden(c))
            continue;
        h->moveSection(h->visualIndex(c), place++);
        // A width out of all reason is a damaged setting: the content's width stays then.
        if (ok && width > 0 && width <= 2000)
            h->resizeSection(c, width);
    }
}

QString TframeStats::ShownValue(int AColumn, const QVariant &AValue) const
{
    if (AColumn < 0 || AColumn >= FResult.Table.Columns.size())
        return TStatTable::Text(AValue);
    const QChar f = FResult.Formats.value(FResult.Table.Columns[AColumn].Name);
    if (f == u'D')
        return FormatDuration(AValue.toString(), FDuration, FDurationText);
    if (f == u'V')
        return FormatVolume(AValue.toString(), FVolume);
    return TStatTable::Text(AValue, FResult.Table.Columns[AColumn].Kind);
}

void TframeStats::SetOutputFormat(TDurationOutputFormat ADuration, TVolumeOutputFormat AVolume,
                                  const QString &ADurationText)
{
    if (ADuration == FDuration && AVolume == FVolume && ADurationText == FDurationText)
        return;
    FDuration = ADuration;
    FVolume = AVolume;
    FDurationText = ADurationText;
    FModel->Repaint();
    lblTotals->setText(TotalsText(FResult.Table, FResult.SumColumns, FModel->Shown));
}

void TframeStats::UpdateServicesCaption()
{
    const int n = int(ServiceIds.size());
    const QString ending = n % 10 == 1 && n % 100 != 11                                     ? QStringLiteral("ь")
                           : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? QStringLiteral("и")
                                                                                            : QStringLiteral("ей");
    const QString text = n == 0 ? QStringLiteral("( все )") : QStringLiteral("( %1 запис%2 )").arg(n).arg(ending);
    btnServices->setText(text);
    btnServices->setToolTip(text);
}

bool TframeStats::PickServices()
{
    const QString cls = cbxServiceClass->currentData().toString();
    if (cls.isEmpty()) {
        MsgError(this, QStringLiteral("Укажите класс услуги"));
        return false;
    }
    const TGroupedParams p = ControlsToParams();
    std::vector<qint64> checked(ServiceIds.begin(), ServiceIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = TSelectClientEntity::sceServices;
    pick.ServiceClass = cls.at(0);
    pick.CheckedIDs = &checked;
    pick.DateFrom = QDateTimeToDateTime(p.PeriodFrom);
    pick.DateTo = QDateTimeToDateTime(p.PeriodTo);
    pick.AndWhere = TGroupedStats::ServicePickerCondition(p.AccountType, p.CallTypes);
    bool picked = false;
    try {
        if (StatsEntityPickHook())
            picked = StatsEntityPickHook()(this, pick);
        else
            picked = ShowFramerModal(this, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                                     &TframeSelectClientEntity::SelectClientEntityCallBack, &pick)
                     == mrOk;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    if (!picked)
        return false;
    ServiceIds = QList<qint64>(checked.begin(), checked.end());
    UpdateServicesCaption();
    return true;
}

QList<int> TframeStats::SelectedRows() const { return RowsOf(frameTable); }

void TframeStats::SelectRows(const QList<int> &ARows)
{
    Select(frameTable, ARows);
    UpdateActions();
}

QDialog *TframeStats::ShowCalls(bool AModal)
{
    if (!acCalls->isEnabled())
        return nullptr;
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return nullptr;
    TStatTable records;
    try {
        records = TGroupedStats::LoadDrillDown(db, FParams, FResult, SelectedRows());
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return nullptr;
    }
    auto *d = new TfrmStatRecords(records, FParams.ServiceClass, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    if (AModal) {
        d->exec();
        return nullptr;
    }
    d->show();
    return d;
}

QDialog *TframeStats::FindPhoneCode(bool AModal)
{
    const QList<int> rows = SelectedRows();
    const int c = FResult.Table.ColumnIndex(QStringLiteral("phone_code_id"));
    if (rows.size() != 1 || c < 0)
        return nullptr;
    const qint64 id = FResult.Table.Rows[size_t(rows.first())][c].toLongLong();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || id <= 0)
        return nullptr;
    auto *d = new TfrmCodeSelector(db, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->SetReadOnly(true);
    d->SetServiceClass(FParams.ServiceClass);
    // The row's code marked, shown under its ancestors and made the current one.
    d->SetPhoneCodeIds({id});
    d->SearchCodes(false, true, true);
    if (AModal) {
        d->exec();
        return nullptr;
    }
    d->show();
    return d;
}

void TframeStats::ApplyParams(const TGroupedParams &P)
{
    SetAccountType(P.AccountType);
    if (!P.ServiceClass.isEmpty() && P.ServiceClass != cbxServiceClass->currentData().toString())
        SetServiceClass(P.ServiceClass);
    if (P.PeriodFrom.isValid())
        edPeriodFrom->setDateTime(P.PeriodFrom);
    if (P.PeriodTo.isValid())
        edPeriodTo->setDateTime(P.PeriodTo);
    SetDays(P.Days);
    ServiceIds = P.ServiceIds;
    UpdateServicesCaption();
    SetGroupFields(P.GroupFields);
    chkDiffMode->setChecked(P.DiffMode);
    if (P.DiffMode) {
        edPeriod2From->setDateTime(P.Period2From);
        edPeriod2To->setDateTime(P.Period2To);
    }
    for (int i = 0; i < lstCallTypes->count(); ++i)
        lstCallTypes->item(i)->setCheckState(Qt::Unchecked);
    for (const QString &t : P.CallTypes) {
        bool found = false;
        for (int i = 0; i < lstCallTypes->count(); ++i)
            if (lstCallTypes->item(i)->data(Qt::UserRole).toString() == t) {
                lstCallTypes->item(i)->setCheckState(Qt::Checked);
                found = true;
            }
        if (!found)
            throw std::runtime_error(QStringLiteral("Тип направления с кодом %1 не найден.").arg(t).toStdString());
    }
    UpdateActions();
}

QString TframeStats::TemplateDescription() const
{
    const TGroupedParams p = ControlsToParams();
    const auto period = [](const QDateTime &F, const QDateTime &T) {
        return F.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" - ") + T.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    };
    QStringList l;
    l << (p.AccountType == atAll ? QStringLiteral("Статистика по всем услугам") : QStringLiteral("Статистика по услугам тарификации"));
    l << QStringLiteral("за ") + period(p.PeriodFrom, p.PeriodTo);
    if (p.DiffMode)
        l << QStringLiteral("с разницей за ") + period(p.Period2From, p.Period2To);
    if (!p.Days.isEmpty()) {
        QStringList d;
        for (int i : p.Days)
            d << QString::fromUtf8(kDayShort[i]);
        l << QStringLiteral("За дни: ") + d.join(u',');
    }
    l << QStringLiteral("Класс услуг: ") + cbxServiceClass->currentText();
    QStringList captions;
    for (const QString &f : p.GroupFields)
        if (const TGroupField *g = TGroupedStats::Field(f))
            captions << g->Caption;
    l << QStringLiteral("Группировка по полям: ") + captions.join(u',');
    return l.join(QStringLiteral("\r\n"));
}

qint64 TframeStats::SaveTemplate(const QString &AName)
{
    return SaveStatTemplate(this, FrameId(), AName, TemplateDescription(), TGroupedStats::TemplateText(ControlsToParams()));
}

bool TframeStats::ApplyTemplate(qint64 ATemplateId)
{
    const QString text = StatTemplateParams(this, ATemplateId);
    if (text.isEmpty())
        return false;
    try {
        ApplyParams(TGroupedStats::FromTemplate(text));
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

void TframeStats::SaveState() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    QString days;
    for (int d : CheckedDays())
        days += QChar(u'0' + d);
    cfg->WriteString(FrameId(), QStringLiteral("Days"), days);
    cfg->WriteInteger(FrameId(), QStringLiteral("AccountType"), cbxAccountType->currentIndex());
    cfg->WriteString(FrameId(), QStringLiteral("ServiceClass"), cbxServiceClass->currentData().toString());
    cfg->WriteString(FrameId(), QStringLiteral("GroupFields"), CheckedGroupFields().join(u','));
    cfg->WriteInteger(FrameId(), QStringLiteral("DiffMode"), chkDiffMode->isChecked() ? 1 : 0);
    cfg->WriteString(FrameId(), QStringLiteral("Columns"), FResult.Table.Columns.isEmpty() ? FColumnLayout : ColumnLayout());
}

void TframeStats::LoadState()
{
    // No days kept means every day.
    QString days = GlobalReadString(FrameId(), QStringLiteral("Days"), QString());
    if (days.isEmpty())
        days = QStringLiteral("0123456");
    QList<int> d;
    for (int i = 0; i < 7; ++i)
        if (days.contains(QChar(u'0' + i)))
            d << i;
    SetDays(d);
    cbxAccountType->setCurrentIndex(qBound(0, GlobalReadInteger(FrameId(), QStringLiteral("AccountType"), 1), 1));
    const QString cls = GlobalReadString(FrameId(), QStringLiteral("ServiceClass"), QString());
    if (!cls.isEmpty())
        SetServiceClass(cls.left(1));
    SetGroupFields(GlobalReadString(FrameId(), QStringLiteral("GroupFields"), QStringLiteral("client_id")).split(u',', Qt::SkipEmptyParts));
    chkDiffMode->setChecked(GlobalReadInteger(FrameId(), QStringLiteral("DiffMode"), 0) != 0);
    FColumnLayout = GlobalReadString(FrameId(), QStringLiteral("Columns"), QString());
    if (!FResult.Table.Columns.isEmpty())
        ApplyColumnLayout(FColumnLayout);
}

// Records viewer ------------------------------------------------------------------------------

TfrmStatRecords::TfrmStatRecords(const TStatTable &ARecords, const QString &AServiceClass, QWidget *AParent)
    : QDialog(AParent), FRecords(ARecords), FServiceClass(AServiceClass)
{
    setObjectName(QStringLiteral("frameViewRecordSetW"));
    setWindowTitle(QStringLiteral("Просмотр звонков/данных"));
    resize(1000, 520);
    auto *lv = new QVBoxLayout(this);
    auto *tb = new QToolBar(this);
    acPhoneCodeSearch = tb->addAction(QStringLiteral("&Поиск кода направления"));
    acPhoneCodeSearch->setObjectName(QStringLiteral("acPhoneCodeSearch"));
    acTariffCalc = tb->addAction(QStringLiteral("Просмотр в тарифном &калькуляторе"));
    acTariffCalc->setObjectName(QStringLiteral("acTariffCalc"));
    lv->addWidget(tb);
    vstData = Grid(QStringLiteral("vstData"), this);
    FModel = new TStatGridModel(&FRecords, this);
    vstData->setModel(FModel);
    vstData->resizeColumnsToContents();
    lv->addWidget(vstData, 1);
    auto *info = new QLabel(TotalsText(FRecords, {QStringLiteral("value"), QStringLiteral("cost")}), this);
    lv->addWidget(info);
    auto *bb = new QDialogButtonBox(this);
    bb->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lv->addWidget(bb);
    const auto update = [this] {
        const bool one = SelectedRows().size() == 1;
        acPhoneCodeSearch->setEnabled(one);
        acTariffCalc->setEnabled(one);
    };
    connect(vstData->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(vstData->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    connect(acPhoneCodeSearch, &QAction::triggered, this, [this] { PhoneCodeSearch(); });
    connect(acTariffCalc, &QAction::triggered, this, [this] { TariffCalc(); });
    update();
}

TfrmStatRecords::~TfrmStatRecords() = default;

QList<int> TfrmStatRecords::SelectedRows() const { return RowsOf(vstData); }

QDialog *TfrmStatRecords::PhoneCodeSearch(bool AModal)
{
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return nullptr;
    const QVariantList &r = FRecords.Rows[size_t(rows.first())];
    const QString number = r[dcPhone].toString().trimmed();
    TbuDBConnection *db = CurrentDBConnection();
    if (number.isEmpty() || !db)
        return nullptr;
    auto *d = new TfrmCodeSelector(db, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->SetReadOnly(true);
    d->SetServiceClass(FServiceClass);
    // The code that serves the number, under its ancestors, current.
    d->SetFindPhoneCode(number);
    d->Search();
    if (AModal) {
        d->exec();
        return nullptr;
    }
    d->show();
    return d;
}

QWidget *TfrmStatRecords::TariffCalc()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return nullptr;
    const QVariantList &row = FRecords.Rows[size_t(rows.first())];
    auto *calc = new TfrmTariffCalc(nullptr);
    calc->setAttribute(Qt::WA_DeleteOnClose);
    calc->CallDtEdit()->setDateTime(QDateTime::fromString(row[dcCallDt].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const int src = calc->SourceCombo()->findText(row[dcSource].toString());
    if (src >= 0)
        calc->SourceCombo()->setCurrentIndex(src);
    calc->WireInEdit()->setText(row[dcWire].toString());
    calc->PhoneEdit()->setText(row[dcPhone].toString());
    calc->ValueEdit()->setText(row[dcValue].toString());
    calc->show();
    return calc;
}

// NetFlow summaries ---------------------------------------------------------------------------

TframeStatNetFlow::TframeStatNetFlow(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameStatNetFlow1"));
    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *panel = new QWidget(split);
    panel->setObjectName(QStringLiteral("pnlLeft"));
    auto *lv = new QVBoxLayout(panel);
    lv->setContentsMargins(4, 4, 4, 4);
    const QDate today = QDate::currentDate();
    auto *per = new QGroupBox(QStringLiteral("Период"), panel);
    auto *pl = new QHBoxLayout(per);
    edPeriodFrom = DateEdit(QStringLiteral("edPeriodFrom"), per);
    edPeriodTo = DateEdit(QStringLiteral("edPeriodTo"), per);
    edPeriodFrom->setDateTime(QDateTime(today, QTime(0, 0)));
    edPeriodTo->setDateTime(QDateTime(today, QTime(23, 59)));
    pl->addWidget(new QLabel(QStringLiteral("с:"), per));
    pl->addWidget(edPeriodFrom);
    pl->addWidget(new QLabel(QStringLiteral("по:"), per));
    pl->addWidget(edPeriodTo);
    lv->addWidget(per);
    lv->addWidget(Caption(QStringLiteral("Тип статистики"), panel));
    cbxStatNetFlowMode = new QComboBox(panel);
    cbxStatNetFlowMode->setObjectName(QStringLiteral("cbxStatNetFlowMode"));
    cbxStatNetFlowMode->addItem(QStringLiteral("По часам"), int(snmHours));
    cbxStatNetFlowMode->addItem(QStringLiteral("По дням"), int(snmDays));
    cbxStatNetFlowMode->addItem(QStringLiteral("По месяцам"), int(snmMonths));
    lv->addWidget(cbxStatNetFlowMode);
    auto *by = new QGroupBox(QStringLiteral("По"), panel);
    by->setObjectName(QStringLiteral("rgByWhat"));
    auto *bl = new QHBoxLayout(by);
    rbByIp = new QRadioButton(QStringLiteral("ip"), by);
    rbByService = new QRadioButton(QStringLiteral("услуге"), by);
    rbByIp->setChecked(true);
    bl->addWidget(rbByIp);
    bl->addWidget(rbByService);
    lv->addWidget(by);
    lv->addWidget(Caption(QStringLiteral("Источники:"), panel));
    lstSources = new QListWidget(panel);
    lstSources->setObjectName(QStringLiteral("btnSources"));
    lstSources->setMaximumHeight(90);
    lv->addWidget(lstSources);
    btnClearSources = new QToolButton(panel);
    btnClearSources->setObjectName(QStringLiteral("btnClearSources"));
    btnClearSources->setText(QStringLiteral("Очистить список источников"));
    lv->addWidget(btnClearSources);
    lv->addWidget(Caption(QStringLiteral("Клиенты / Ресурсы:"), panel));
    auto *wh = new QHBoxLayout;
    btnWires = new QPushButton(QStringLiteral("( все )"), panel);
    btnWires->setObjectName(QStringLiteral("btnWires"));
    btnClearWires = new QToolButton(panel);
    btnClearWires->setObjectName(QStringLiteral("btnClearWires"));
    btnClearWires->setText(QStringLiteral("×"));
    btnClearWires->setToolTip(QStringLiteral("Очистить список ресурсов"));
    wh->addWidget(btnWires, 1);
    wh->addWidget(btnClearWires);
    lv->addLayout(wh);
    lv->addWidget(Caption(QStringLiteral("Искать IP в диапазоне:"), panel));
    auto *ip = new QHBoxLayout;
    edIpRangeFrom = new QLineEdit(panel);
    edIpRangeFrom->setObjectName(QStringLiteral("edIpRangeFrom"));
    edIpRangeTo = new QLineEdit(panel);
    edIpRangeTo->setObjectName(QStringLiteral("edIpRangeTo"));
    ip->addWidget(new QLabel(QStringLiteral("от"), panel));
    ip->addWidget(edIpRangeFrom);
    ip->addWidget(new QLabel(QStringLiteral("до"), panel));
    ip->addWidget(edIpRangeTo);
    lv->addLayout(ip);
    lv->addStretch(1);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), panel);
    btnRefresh->setObjectName(QStringLiteral("acRefresh"));
    lv->addWidget(btnRefresh);
    split->addWidget(panel);
    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(right);
    mnTemplates = new QMenu(QStringLiteral("Шаблоны"), this);
    mnTemplates->setObjectName(QStringLiteral("mnTemplates"));
    tb->addAction(mnTemplates->menuAction());
    auto *save = new QAction(QStringLiteral("Сохранить"), this);
    connect(save, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Шаблон"), QStringLiteral("Название шаблона:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (ok && !name.trimmed().isEmpty())
            SaveTemplate(name.trimmed());
    });
    connect(mnTemplates, &QMenu::aboutToShow, this, [this, save] {
        FillStatTemplatesMenu(mnTemplates, save, FrameId(), [this](qint64 Id) {
            if (ApplyTemplate(Id))
                Refresh();
        });
    });
    rv->addWidget(tb);
    frameTable = Grid(QStringLiteral("frameTable"), right);
    FResult.Columns = TNetflowStats::Columns(false);
    FModel = new TStatGridModel(&FResult, this);
    frameTable->setModel(FModel);
    rv->addWidget(frameTable, 1);
    lblTotals = new QLabel(right);
    lblTotals->setObjectName(QStringLiteral("pnlTotals"));
    rv->addWidget(lblTotals);
    tcMain = new QTabWidget(split);
    tcMain->setObjectName(QStringLiteral("tcMain"));
    tcMain->addTab(right, QStringLiteral("Таблица"));
    frameGraph = new TframeGraph(tcMain);
    tcMain->addTab(frameGraph, QStringLiteral("График"));
    frameCube = new TframeCube(tcMain);
    tcMain->addTab(frameCube, QStringLiteral("Fast Cube"));
    frameGraph->SetTable(&FResult);
    frameCube->SetTable(&FResult);
    connect(tcMain, &QTabWidget::currentChanged, this, [this] {
        if (tcMain->currentWidget() == frameCube)
            frameCube->Rebuild();
    });
    split->addWidget(tcMain);
    split->setStretchFactor(1, 1);
    split->setSizes({321, 900});
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(split);
    connect(cbxStatNetFlowMode, &QComboBox::currentIndexChanged, this, [this] { ModeChanged(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // Another choice of sources makes the chosen resources void.
    connect(lstSources, &QListWidget::itemChanged, this, [this] {
        WireIds.clear();
        UpdateWiresCaption();
    });
    connect(btnClearSources, &QToolButton::clicked, this, [this] {
        for (int i = 0; i < lstSources->count(); ++i)
            lstSources->item(i)->setCheckState(Qt::Unchecked);
    });
    connect(btnWires, &QPushButton::clicked, this, [this] { PickWires(); });
    connect(btnClearWires, &QToolButton::clicked, this, [this] {
        WireIds.clear();
        UpdateWiresCaption();
    });
    ModeChanged();
}

namespace {

QString RecordsCaption(qsizetype N)
{
    const QString ending = N % 10 == 1 && N % 100 != 11                                     ? QStringLiteral("ь")
                           : N % 10 >= 2 && N % 10 <= 4 && (N % 100 < 10 || N % 100 >= 20) ? QStringLiteral("и")
                                                                                            : QStringLiteral("ей");
    return N == 0 ? QStringLiteral("( все )") : QStringLiteral("( %1 запис%2 )").arg(N).arg(ending);
}

// "%d источник%s", "%d ресурс%s": endings "ов", none, "а".
QString CountOf(qsizetype N, const QString &AWord)
{
    const QString ending = N % 10 == 1 && N % 100 != 11                                     ? QString()
                           : N % 10 >= 2 && N % 10 <= 4 && (N % 100 < 10 || N % 100 >= 20) ? QStringLiteral("а")
                                                                                            : QStringLiteral("ов");
    return QStringLiteral("   %1 %2%3").arg(N).arg(AWord, ending);
}

} // namespace

void TframeStatNetFlow::UpdateWiresCaption()
{
    const QString text = RecordsCaption(WireIds.size());
    btnWires->setText(text);
    btnWires->setToolTip(text);
}

bool TframeStatNetFlow::PickWires()
{
    const TNetflowParams p = ControlsToParams();
    std::vector<qint64> checked(WireIds.begin(), WireIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = TSelectClientEntity::sceClientWires;
    pick.ServiceClass = u'I';
    pick.CheckedIDs = &checked;
    pick.DateFrom = QDateTimeToDateTime(p.PeriodFrom);
    pick.DateTo = QDateTimeToDateTime(p.PeriodTo);
    pick.AndWhere = TNetflowStats::WirePickerCondition(p.SourceIds);
    bool picked = false;
    try {
        if (StatsEntityPickHook())
            picked = StatsEntityPickHook()(this, pick);
        else
            picked = ShowFramerModal(this, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                                     &TframeSelectClientEntity::SelectClientEntityCallBack, &pick)
                     == mrOk;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    if (!picked)
        return false;
    WireIds = QList<qint64>(checked.begin(), checked.end());
    UpdateWiresCaption();
    return true;
}

void TframeStatNetFlow::ApplyParams(const TNetflowParams &P)
{
    cbxStatNetFlowMode->setCurrentIndex(qMax(0, cbxStatNetFlowMode->findData(int(P.Mode))));
    (P.ByService ? rbByService : rbByIp)->setChecked(true);
    if (P.PeriodFrom.isValid())
        edPeriodFrom->setDateTime(P.PeriodFrom);
    if (P.PeriodTo.isValid())
        edPeriodTo->setDateTime(P.PeriodTo);
    for (int i = 0; i < lstSources->count(); ++i)
        lstSources->item(i)->setCheckState(Qt::Unchecked);
    for (qint64 id : P.SourceIds) {
        bool found = false;
        for (int i = 0; i < lstSources->count(); ++i)
            if (lstSources->item(i)->data(Qt::UserRole).toLongLong() == id) {
                lstSources->item(i)->setCheckState(Qt::Checked);
                found = true;
            }
        if (!found)
            throw std::runtime_error(QStringLiteral("Источник с кодом %1 не найден.").arg(id).toStdString());
    }
    // The sources are set first: their change empties the resources.
    WireIds = P.WireIds;
    UpdateWiresCaption();
    edIpRangeFrom->setText(P.FromIP);
    edIpRangeTo->setText(P.ToIP);
}

QString TframeStatNetFlow::TemplateDescription() const
{
    const TNetflowParams p = ControlsToParams();
    static const char *const modes[] = {"Статистика по часам", "Статистика по дням", "Статистика по месяцам"};
    QStringList l{QString::fromUtf8(modes[int(p.Mode)])};
    const QString fmt = p.Mode == snmHours ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy");
    l << QStringLiteral("за ") + p.PeriodFrom.toString(fmt) + QStringLiteral(" - ") + p.PeriodTo.toString(fmt);
    QStringList chosen;
    if (!p.SourceIds.isEmpty())
        chosen << CountOf(p.SourceIds.size(), QStringLiteral("источник"));
    if (!p.WireIds.isEmpty())
        chosen << CountOf(p.WireIds.size(), QStringLiteral("ресурс"));
    if (!chosen.isEmpty())
        l << QStringLiteral("Выбрано:\r\n") + chosen.join(QStringLiteral("\r\n"));
    QStringList ip;
    if (!p.FromIP.trimmed().isEmpty())
        ip << QStringLiteral("от ") + p.FromIP.trimmed();
    if (!p.ToIP.trimmed().isEmpty())
        ip << QStringLiteral("до ") + p.ToIP.trimmed();
    if (!ip.isEmpty())
        l << QStringLiteral("Искать в диапазоне IP ") + ip.join(u' ');
    return l.join(QStringLiteral("\r\n"));
}

qint64 TframeStatNetFlow::SaveTemplate(const QString &AName)
{
    return SaveStatTemplate(this, FrameId(), AName, TemplateDescription(), TNetflowStats::TemplateText(ControlsToParams()));
}

bool TframeStatNetFlow::ApplyTemplate(qint64 ATemplateId)
{
    const QString text = StatTemplateParams(this, ATemplateId);
    if (text.isEmpty())
        return false;
    try {
        ApplyParams(TNetflowStats::FromTemplate(text));
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

void TframeStatNetFlow::SaveState() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    cfg->WriteInteger(FrameId(), QStringLiteral("StatNetFlowMode"), cbxStatNetFlowMode->currentIndex());
    cfg->WriteInteger(FrameId(), QStringLiteral("rgByWhat"), rbByService->isChecked() ? 1 : 0);
}

void TframeStatNetFlow::LoadState()
{
    cbxStatNetFlowMode->setCurrentIndex(qBound(0, GlobalReadInteger(FrameId(), QStringLiteral("StatNetFlowMode"), 0), 2));
    const int by = GlobalReadInteger(FrameId(), QStringLiteral("rgByWhat"), rbByService->isChecked() ? 1 : 0);
    (by == 1 ? rbByService : rbByIp)->setChecked(true);
    ModeChanged();
}

TframeStatNetFlow::~TframeStatNetFlow() = default;

void TframeStatNetFlow::ModeChanged()
{
    const bool hours = cbxStatNetFlowMode->currentData().toInt() == snmHours;
    for (QDateTimeEdit *e : {edPeriodFrom, edPeriodTo})
        e->setDisplayFormat(hours ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
}

void TframeStatNetFlow::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    try {
        lstSources->blockSignals(true);
        lstSources->clear();
        for (const TCallSearch::TChoice &c : TCallSearch::Sources(db, QStringLiteral("I"))) {
            auto *it = new QListWidgetItem(c.Name, lstSources);
            it->setData(Qt::UserRole, c.Id);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
        lstSources->blockSignals(false);
    } catch (const std::exception &e) {
        lstSources->blockSignals(false);
        MsgError(this, ErrorText(e));
    }
}

bool TframeStatNetFlow::CanRefresh() const { return edPeriodFrom->dateTime().isValid() && edPeriodTo->dateTime().isValid(); }

TNetflowParams TframeStatNetFlow::ControlsToParams() const
{
    TNetflowParams p;
    p.Mode = TStatNetflowMode(cbxStatNetFlowMode->currentData().toInt());
    p.ByService = rbByService->isChecked();
    p.PeriodFrom = edPeriodFrom->dateTime();
    p.PeriodTo = edPeriodTo->dateTime();
    QList<qint64> sources;
    for (int i = 0; i < lstSources->count(); ++i)
        if (lstSources->item(i)->checkState() == Qt::Checked)
            sources << lstSources->item(i)->data(Qt::UserRole).toLongLong();
    if (sources.size() < lstSources->count())
        p.SourceIds = sources;
    p.WireIds = WireIds;
    p.FromIP = edIpRangeFrom->text();
    p.ToIP = edIpRangeTo->text();
    return p;
}

bool TframeStatNetFlow::Refresh()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!CanRefresh() || !db)
        return false;
    try {
        TStatTable t = TNetflowStats::Load(db, ControlsToParams());
        FResult = std::move(t);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    FModel->Reset(&FResult);
    frameGraph->SetTable(&FResult);
    frameCube->SetTable(&FResult);
    if (tcMain->currentWidget() == frameCube)
        frameCube->Rebuild();
    frameTable->setColumnHidden(1, true);
    frameTable->resizeColumnsToContents();
    lblTotals->setText(TotalsText(FResult, {QStringLiteral("value"), QStringLiteral("qty")}));
    return true;
}
