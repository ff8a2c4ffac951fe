// A call statistics page (see the header).
#include "calls_page.h"
#include "stat_templates.h"

#include "stat_chart.h"
#include "stat_cube.h"

#include "statistics/data/stat_totals.h"
#include "grouped_page.h"
#include "statistics/data/grouped_stats.h"
#include "tariffs/tariff_calc_window.h"
#include "zones/zpc_man.h"

#include "parameters/entity_selector_frame.h"
#include "base/phisical_fields.h"
#include "ui/data_form.h"
#include "ui/select_lines.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QStyle>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

QString Plural(qint64 N, const QString &AOne, const QString &AFew, const QString &AMany)
{
    qint64 b = N % 100;
    if (b > 20)
        b %= 10;
    return b == 1 ? AOne : (b >= 2 && b <= 4 ? AFew : AMany);
}

QStringList Checked(const QListWidget *AList)
{
    QStringList out;
    for (int i = 0; i < AList->count(); ++i)
        if (AList->item(i)->checkState() == Qt::Checked)
            out << AList->item(i)->data(Qt::UserRole).toString();
    return out;
}

void SetChecked(QListWidget *AList, const QStringList &AIds)
{
    for (int i = 0; i < AList->count(); ++i)
        AList->item(i)->setCheckState(AIds.contains(AList->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
}

// Enter in a mask field clicks its list button, Escape clears the field; both keys are taken.
class TMaskEditKeys : public QObject
{
public:
    TMaskEditKeys(QLineEdit *AEdit, QToolButton *AButton) : QObject(AEdit), FEdit(AEdit), FButton(AButton)
    {
        AEdit->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() != QEvent::KeyPress && E->type() != QEvent::ShortcutOverride)
            return false;
        const int key = static_cast<QKeyEvent *>(E)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
            return false;
        // Taken before a dialog's or window's shortcut sees it.
        E->accept();
        if (E->type() == QEvent::KeyPress) {
            if (key == Qt::Key_Escape)
                FEdit->clear();
            else
                FButton->click();
        }
        return true;
    }

private:
    QLineEdit *FEdit;
    QToolButton *FButton;
};

} // namespace

// The records of the result for the grid; rows are read from the table as they are painted.
class TStatTableModel : public QAbstractTableModel
{
public:
    TStatTableModel(const TStatTable *ATable, const TframeCalls *APage)
        : QAbstractTableModel(const_cast<TframeCalls *>(APage)), FTable(ATable), FPage(APage)
    {
    }
    int rowCount(const QModelIndex &AParent) const override
    {
        return AParent.isValid() ? 0 : int(FTable->Rows.size());
    }
    int columnCount(const QModelIndex &AParent) const override { return AParent.isValid() ? 0 : FTable->Columns.size(); }
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        if (!AIndex.isValid())
            return QVariant();
        const QVariant &v = FTable->Rows[size_t(AIndex.row())][AIndex.column()];
        const TStatKind k = FTable->Columns[AIndex.column()].Kind;
        if (ARole == Qt::DisplayRole) {
            if (AIndex.column() == ccKind) {
                const QString s = v.toString();
                return s == u"B" ? QStringLiteral("Тарифицирован") : s == u"U" ? QStringLiteral("Неизвестный")
                                                                   : QStringLiteral("Транзитный");
            }
            if (AIndex.column() == ccValue && v.isValid())
                return FPage->ShownValue(v.toString());
            return TStatTable::Text(v);
        }
        if (ARole == Qt::TextAlignmentRole && (k == TStatKind::Decimal || k == TStatKind::Integer))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole && ASection < FTable->Columns.size())
            return FTable->Columns[ASection].Caption;
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    }
    void Begin() { beginResetModel(); }
    void End() { endResetModel(); }

    void Repaint()
    {
        if (rowCount(QModelIndex()) > 0)
            emit dataChanged(index(0, ccValue), index(rowCount(QModelIndex()) - 1, ccValue));
    }

private:
    const TStatTable *FTable;
    const TframeCalls *FPage;
};

TframeCalls::TframeCalls(const QString &AServiceClass, QWidget *AParent) : QWidget(AParent), FServiceClass(AServiceClass)
{
    setObjectName(FServiceClass == u"I" ? QStringLiteral("frameTraffic") : QStringLiteral("frameCalls1"));
    FResult.Columns = TCallSearch::Columns();
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splLeft"));
    split->addWidget(BuildSearchPanel());
    tcMain = new QTabWidget(split);
    tcMain->setObjectName(QStringLiteral("tcMain"));
    tcMain->addTab(BuildTable(), QStringLiteral("Таблица"));
    frameGraph = new TframeGraph(tcMain);
    tcMain->addTab(frameGraph, QStringLiteral("График"));
    frameCube = new TframeCube(tcMain);
    tcMain->addTab(frameCube, QStringLiteral("Fast Cube"));
    split->addWidget(tcMain);
    split->setStretchFactor(1, 1);
    split->setSizes({380, 900});
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(split);
    frameGraph->SetTable(&FResult);
    frameCube->SetTable(&FResult);
    frameCube->SetLayout(TPivotLayout{{QStringLiteral("zone")}, QStringLiteral("call_type"), QStringLiteral("cost")});
    connect(tcMain, &QTabWidget::currentChanged, this, [this] { UpdateViews(); });
}

TframeCalls::~TframeCalls() = default;

QString TframeCalls::FrameId() const
{
    return FServiceClass == u"I" ? QStringLiteral("Trafora.Traffic") : QStringLiteral("Trafora.Calls");
}

QWidget *TframeCalls::BuildSearchPanel()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pnlLeft"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *panel = new QWidget;
    auto *lv = new QVBoxLayout(panel);
    lv->setContentsMargins(4, 4, 4, 4);
    const auto caption = [&](const QString &AText) {
        auto *l = new QLabel(AText, panel);
        l->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
        lv->addWidget(l);
    };
    caption(QStringLiteral("Период"));
    auto *period = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    edFrom = new QDateEdit(QDate(today.year(), today.month(), 1), panel);
    edFrom->setObjectName(QStringLiteral("edPeriodFrom"));
    edTo = new QDateEdit(today, panel);
    edTo->setObjectName(QStringLiteral("edPeriodTo"));
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    period->addWidget(new QLabel(QStringLiteral("с"), panel));
    period->addWidget(edFrom, 1);
    period->addWidget(new QLabel(QStringLiteral("по"), panel));
    period->addWidget(edTo, 1);
    lv->addLayout(period);

    auto *tod = new QHBoxLayout;
    chkTimeOfDay = new QCheckBox(QStringLiteral("Время суток"), panel);
    chkTimeOfDay->setObjectName(QStringLiteral("chkTimeOfDay"));
    edTimeOfDayFrom = new QTimeEdit(QTime(0, 0), panel);
    edTimeOfDayFrom->setObjectName(QStringLiteral("edTimeOfDayFrom"));
    edTimeOfDayTo = new QTimeEdit(QTime(23, 59, 59), panel);
    edTimeOfDayTo->setObjectName(QStringLiteral("edTimeOfDayTo"));
    for (QTimeEdit *e : {edTimeOfDayFrom, edTimeOfDayTo})
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    tod->addWidget(chkTimeOfDay);
    tod->addWidget(edTimeOfDayFrom, 1);
    tod->addWidget(edTimeOfDayTo, 1);
    lv->addLayout(tod);

    auto *len = new QHBoxLayout;
    len->addWidget(new QLabel(FServiceClass == u"I" ? QStringLiteral("Объём от") : QStringLiteral("Длительность от"), panel));
    edCallLengthFrom = new QSpinBox(panel);
    edCallLengthFrom->setObjectName(QStringLiteral("edCallLengthFrom"));
    edCallLengthTo = new QSpinBox(panel);
    edCallLengthTo->setObjectName(QStringLiteral("edCallLengthTo"));
    for (QSpinBox *s : {edCallLengthFrom, edCallLengthTo}) {
        s->setRange(0, 2000000000);
        s->setSpecialValueText(QStringLiteral("—"));
    }
    len->addWidget(edCallLengthFrom, 1);
    len->addWidget(new QLabel(QStringLiteral("до"), panel));
    len->addWidget(edCallLengthTo, 1);
    lv->addLayout(len);

    auto *form = new QFormLayout;
    edClient = new QLineEdit(panel);
    edClient->setObjectName(QStringLiteral("edClient"));
    edClient->setPlaceholderText(QStringLiteral("код или название"));
    form->addRow(QStringLiteral("Клиент:"), edClient);
    // The six mask fields: a list button beside each edits the text one item per line; Enter in
    // the field opens it too, Escape clears the field.
    const auto maskEdit = [&](QLineEdit *&AEdit, const char *AName, QToolButton *&AButton, const char *AButtonName,
                              const QString &ALabel) {
        AEdit = new QLineEdit(panel);
        AEdit->setObjectName(QLatin1String(AName));
        AButton = new QToolButton(panel);
        AButton->setObjectName(QLatin1String(AButtonName));
        AButton->setText(QStringLiteral("..."));
        QLineEdit *e = AEdit;
        connect(AButton, &QToolButton::clicked, this, [this, e, ALabel] { EditTextAsLines(this, ALabel, e); });
        new TMaskEditKeys(AEdit, AButton);
        auto *row = new QHBoxLayout;
        row->addWidget(AEdit, 1);
        row->addWidget(AButton);
        return row;
    };
    chkNotPhones = new QCheckBox(QStringLiteral("Исключить"), panel);
    chkNotPhones->setObjectName(QStringLiteral("chkNotPhones"));
    chkNotPhones->setToolTip(QStringLiteral("Исключить указанные номера"));
    form->addRow(QString(), chkNotPhones);
    form->addRow(QStringLiteral("Набранные номера:"),
                 maskEdit(edPhones, "edPhones", btnPhones, "btnPhones", QStringLiteral("Набранные номера:")));
    edPhones->setPlaceholderText(QStringLiteral("7495*, 7916???????"));
    form->addRow(QStringLiteral("Ресурсы клиентов:"),
                 maskEdit(edLines, "edLines", btnLines, "btnLines", QStringLiteral("Ресурсы клиентов:")));
    for (auto [edit, name, button, buttonName, label] :
         {std::tuple{&edExtIn, "edExtIn", &btnExtIn, "btnExtIn", "Вх. CDR-линии:"},
          std::tuple{&edExtOut, "edExtOut", &btnExtOut, "btnExtOut", "Исх. CDR-линии:"},
          std::tuple{&edHWA, "edHWA", &btnHWA, "btnHWA", "HWA:"},
          std::tuple{&edFlags, "edFlags", &btnFlags, "btnFlags", "Флаги:"}})
        form->addRow(QString::fromUtf8(label), maskEdit(*edit, name, *button, buttonName, QString::fromUtf8(label)));
    lv->addLayout(form);
    // Enter in the client field searches.
    edClient->setClearButtonEnabled(true);
    connect(edClient, &QLineEdit::returnPressed, this, [this] { Search(); });

    caption(QStringLiteral("Источники:"));
    lstSources = new QListWidget(panel);
    lstSources->setObjectName(QStringLiteral("lstSources"));
    lstSources->setMaximumHeight(90);
    lv->addWidget(lstSources);
    caption(QStringLiteral("Типы направлений:"));
    lstCallTypes = new QListWidget(panel);
    lstCallTypes->setObjectName(QStringLiteral("lstCallTypes"));
    lstCallTypes->setMaximumHeight(90);
    lv->addWidget(lstCallTypes);

    // The destination codes and the services: a selector each, with its clear button.
    const auto selector = [&](const QString &ACaption, QPushButton *&AButton, const char *AName, QToolButton *&AClear,
                              const char *AClearName, const QString &AClearHint) {
        caption(ACaption);
        auto *row = new QHBoxLayout;
        AButton = new QPushButton(QStringLiteral("( все )"), panel);
        AButton->setObjectName(QLatin1String(AName));
        AClear = new QToolButton(panel);
        AClear->setObjectName(QLatin1String(AClearName));
        AClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
        AClear->setToolTip(AClearHint);
        row->addWidget(AButton, 1);
        row->addWidget(AClear);
        lv->addLayout(row);
    };
    selector(QStringLiteral("Коды направлений:"), btnPhoneCodes, "btnPhoneCodes", btnClearPhoneCodes, "btnClearPhoneCodes",
             QStringLiteral("Очистить список кодов направлений"));
    selector(QStringLiteral("Клиенты / Услуги:"), btnServices, "btnServices", btnClearServices, "btnClearServices",
             QStringLiteral("Очистить список услуг"));
    connect(btnPhoneCodes, &QPushButton::clicked, this, [this] { PickPhoneCodes(); });
    connect(btnServices, &QPushButton::clicked, this, [this] { PickServices(); });
    connect(btnClearPhoneCodes, &QToolButton::clicked, this, [this] { SetPhoneCodeIds({}); });
    connect(btnClearServices, &QToolButton::clicked, this, [this] { SetServiceIds({}); });
    // The codes were chosen under the call types: another choice of types drops them.
    connect(lstCallTypes, &QListWidget::itemChanged, this, [this] {
        if (!FPhoneCodeIds.isEmpty())
            SetPhoneCodeIds({});
    });

    caption(QStringLiteral("Искать звонки:"));
    chkSearchInTariff = new QCheckBox(QStringLiteral("среди протарифицированных"), panel);
    chkSearchInTariff->setObjectName(QStringLiteral("chkSearchInTariff"));
    chkSearchInTariff->setChecked(true);
    chkSearchInTransit = new QCheckBox(QStringLiteral("среди транзитных"), panel);
    chkSearchInTransit->setObjectName(QStringLiteral("chkSearchInTransit"));
    chkSearchInTransit->setToolTip(QStringLiteral("Отображать транзитные, т.е. обработанные, но не протарифицированные звонки"));
    chkSearchInUnknowns = new QCheckBox(QStringLiteral("в неизвестных"), panel);
    chkSearchInUnknowns->setObjectName(QStringLiteral("chkSearchInUnknowns"));
    cbxGroupResult = new QCheckBox(QStringLiteral("Группировать результат"), panel);
    cbxGroupResult->setObjectName(QStringLiteral("cbxGroupResult"));
    for (QCheckBox *c : {chkSearchInTariff, chkSearchInTransit, chkSearchInUnknowns, cbxGroupResult})
        lv->addWidget(c);
    lv->addStretch(1);

    auto *bottom = new QHBoxLayout;
    chkAppendResult = new QCheckBox(QStringLiteral("Не очищать результат"), panel);
    chkAppendResult->setObjectName(QStringLiteral("chkAppendResult"));
    auto *btnRefresh = new QPushButton(QStringLiteral("Обновить"), panel);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    bottom->addWidget(chkAppendResult, 1);
    // Groups are not added to another result.
    connect(cbxGroupResult, &QCheckBox::toggled, chkAppendResult, [this](bool On) {
        if (On)
            chkAppendResult->setChecked(false);
        chkAppendResult->setEnabled(!On);
    });
    bottom->addWidget(btnRefresh);
    lv->addLayout(bottom);
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    connect(acRefresh, &QAction::triggered, this, [this] { Search(); });
    connect(btnRefresh, &QPushButton::clicked, acRefresh, &QAction::trigger);
    scroll->setWidget(panel);
    // The panel is as wide as its fields need; it scrolls only down.
    scroll->setMinimumWidth(std::max(321, panel->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 4));
    return scroll;
}

QWidget *TframeCalls::BuildTable()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tsTable"));
    auto *lv = new QVBoxLayout(sheet);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(sheet);
    tb->setObjectName(QStringLiteral("tbData"));
    acSum = new QAction(QStringLiteral("Показывать сумму по записям"), this);
    acSum->setObjectName(QStringLiteral("acSum"));
    acSum->setCheckable(true);
    acSum->setChecked(true);
    acSum->setShortcut(Qt::Key_F3);
    acSumSelOnly = new QAction(QStringLiteral("Только для выделенных"), this);
    acSumSelOnly->setObjectName(QStringLiteral("acSumSelOnly"));
    acSumSelOnly->setCheckable(true);
    tb->addAction(acSum);
    tb->addAction(acSumSelOnly);
    tb->addSeparator();
    tb->addWidget(new QLabel(QStringLiteral(" Итоги по: "), tb));
    cbTotalsGroup = new QComboBox(tb);
    cbTotalsGroup->setObjectName(QStringLiteral("cbTotalsGroup"));
    for (const TStatColumn &c : FResult.Columns)
        if (c.Kind == TStatKind::Text && c.Name != u"reason")
            cbTotalsGroup->addItem(c.Caption, c.Name);
    cbTotalsGroup->setCurrentIndex(cbTotalsGroup->findData(QStringLiteral("zone")));
    tb->addWidget(cbTotalsGroup);
    lv->addWidget(tb);

    auto *split = new QSplitter(Qt::Vertical, sheet);
    split->setObjectName(QStringLiteral("splTotals"));
    vstData = new QTableView(split);
    vstData->setObjectName(QStringLiteral("vstData"));
    FModel = new TStatTableModel(&FResult, this);
    vstData->setModel(FModel);
    vstData->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstData->verticalHeader()->setDefaultSectionSize(20);
    vstData->verticalHeader()->hide();
    vstData->setAlternatingRowColors(true);
    vstData->horizontalHeader()->setStretchLastSection(true);
    vstData->setContextMenuPolicy(Qt::CustomContextMenu);
    vstTotals = new QTableWidget(split);
    vstTotals->setObjectName(QStringLiteral("vstTotals"));
    vstTotals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstTotals->verticalHeader()->hide();
    vstTotals->verticalHeader()->setDefaultSectionSize(20);
    vstTotals->horizontalHeader()->setStretchLastSection(true);
    split->addWidget(vstData);
    split->addWidget(vstTotals);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    lv->addWidget(split, 1);

    pmData = new QMenu(this);
    pmData->setObjectName(QStringLiteral("pmData"));
    QAction *selectAll = pmData->addAction(QStringLiteral("Выделить все"));
    connect(selectAll, &QAction::triggered, vstData, &QTableView::selectAll);
    acMarkTraffic = pmData->addAction(QStringLiteral("Отметить на повторную тарификацию"));
    acMarkTraffic->setObjectName(QStringLiteral("acMarkTraffic"));
    acMarkTraffic->setToolTip(QStringLiteral("Отметить выделенные записи для повторной тарификации"));
    acMarkUnknowns = pmData->addAction(QStringLiteral("Отметить на обработку неизвестных"));
    acMarkUnknowns->setObjectName(QStringLiteral("acMarkUnknowns"));
    acMarkUnknowns->setToolTip(QStringLiteral("Отметить выделенные записи для обработки в неизвестных"));
    acTariffCalc = pmData->addAction(QStringLiteral("Тарифный калькулятор..."));
    acTariffCalc->setObjectName(QStringLiteral("acTariffCalc"));
    acTariffCalc->setShortcut(QKeySequence(Qt::Key_F9));
    acFindPhoneCode = pmData->addAction(QStringLiteral("Поиск телефонного кода"));
    acFindPhoneCode->setObjectName(QStringLiteral("acFindPhoneCode"));
    acFindPhoneCode->setShortcut(QKeySequence(Qt::Key_F10));
    acView = pmData->addAction(QStringLiteral("Просмотр записи"));
    acView->setObjectName(QStringLiteral("acView"));
    for (QAction *a : {acTariffCalc, acFindPhoneCode})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acTariffCalc);
    addAction(acFindPhoneCode);
    connect(acFindPhoneCode, &QAction::triggered, this, [this] { FindPhoneCode(); });
    connect(acView, &QAction::triggered, this, [this] { ViewRecord(); });
    connect(vstData, &QAbstractItemView::doubleClicked, this, [this] { ViewRecord(); });
    pmData->addSeparator();
    mnTemplates = pmData->addMenu(QStringLiteral("Шаблоны поиска"));
    mnTemplates->setObjectName(QStringLiteral("tbsiSearchTemplates"));
    acAddTemplate = new QAction(QStringLiteral("Сохранить"), this);
    acAddTemplate->setObjectName(QStringLiteral("acAddTemplate"));
    acViewTemplates = new QAction(QStringLiteral("Все шаблоны"), this);
    acViewTemplates->setObjectName(QStringLiteral("tbiViewTemplates"));
    connect(acViewTemplates, &QAction::triggered, this, [this] { ShowTemplates(); });
    connect(vstData, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        RefreshTemplatesMenu();
        pmData->popup(vstData->viewport()->mapToGlobal(P));
    });
    connect(acMarkTraffic, &QAction::triggered, this, [this] {
        const qint64 n = MarkSelectedForRebill();
        if (n >= 0)
            MsgInfo(this, QStringLiteral("Отмечено на повторную тарификацию: %1").arg(n));
    });
    connect(acMarkUnknowns, &QAction::triggered, this, [this] {
        const qint64 n = MarkSelectedUnknowns();
        if (n >= 0)
            MsgInfo(this, QStringLiteral("Отмечено на обработку неизвестных: %1").arg(n));
    });
    connect(acTariffCalc, &QAction::triggered, this, [this] { OpenInCalculator(); });
    connect(acAddTemplate, &QAction::triggered, this, [this] { SaveTemplate(); });
    connect(acSum, &QAction::toggled, this, [this](bool On) {
        vstTotals->setVisible(On);
        UpdateTotals();
    });
    connect(acSumSelOnly, &QAction::toggled, this, [this] { UpdateTotals(); });
    connect(cbTotalsGroup, &QComboBox::currentIndexChanged, this, [this] { UpdateTotals(); });
    connect(vstData->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (acSumSelOnly->isChecked())
            UpdateTotals();
    });
    return sheet;
}

void TframeCalls::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    const auto fill = [](QListWidget *AList, const QList<TCallSearch::TChoice> &AChoices) {
        const QStringList keep = Checked(AList);
        AList->clear();
        for (const TCallSearch::TChoice &c : AChoices) {
            auto *it = new QListWidgetItem(c.Name, AList);
            it->setData(Qt::UserRole, c.Id);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(keep.contains(c.Id) ? Qt::Checked : Qt::Unchecked);
        }
    };
    fill(lstSources, TCallSearch::Sources(db, FServiceClass));
    fill(lstCallTypes, TCallSearch::CallTypes(db, FServiceClass));
}

TCallSearchParams TframeCalls::ControlsToParams()
{
    TCallSearchParams p;
    p.ServiceClass = FServiceClass;
    // No table chosen searches the rated calls, and the panel shows it.
    if (!chkSearchInTariff->isChecked() && !chkSearchInTransit->isChecked() && !chkSearchInUnknowns->isChecked())
        chkSearchInTariff->setChecked(true);
    p.PeriodFrom = QDateTime(edFrom->date(), QTime(0, 0));
    p.PeriodTo = QDateTime(edTo->date().addDays(1), QTime(0, 0));
    if (chkTimeOfDay->isChecked()) {
        p.TimeOfDayFrom = edTimeOfDayFrom->time();
        p.TimeOfDayTo = edTimeOfDayTo->time();
    }
    p.CallLengthFrom = edCallLengthFrom->value();
    p.CallLengthTo = edCallLengthTo->value();
    for (const QString &id : Checked(lstSources))
        p.SourceIds << id.toLongLong();
    p.CallTypes = Checked(lstCallTypes);
    p.Phones = TCallSearch::SplitMasks(edPhones->text());
    p.NotPhones = chkNotPhones->isChecked();
    p.Wires = TCallSearch::SplitMasks(edLines->text());
    p.ExtIn = TCallSearch::SplitMasks(edExtIn->text());
    p.ExtOut = TCallSearch::SplitMasks(edExtOut->text());
    p.HWA = TCallSearch::SplitMasks(edHWA->text());
    p.Flags = TCallSearch::SplitMasks(edFlags->text());
    p.PhoneCodeIds = FPhoneCodeIds;
    p.ServiceIds = FServiceIds;
    p.UseBillingCalls = chkSearchInTariff->isChecked();
    p.UseTransitCalls = chkSearchInTransit->isChecked();
    p.UseUnknownCalls = chkSearchInUnknowns->isChecked();
    p.GroupResult = cbxGroupResult->isChecked();
    return p;
}

bool TframeCalls::Search()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    try {
        TCallSearchParams p = ControlsToParams();
        FClientName.clear();
        if (!edClient->text().trimmed().isEmpty()) {
            const TCallSearch::TClientPick c = TCallSearch::FindClient(db, edClient->text());
            if (c.ClientId <= 0) {
                MsgWarning(this, QStringLiteral("Клиент «%1» не найден").arg(edClient->text().trimmed()));
                return false;
            }
            p.ClientId = c.ClientId;
            FClientName = c.Name;
        }
        TStatTable next = FResult;
        TCallSearch::Load(db, p, next, chkAppendResult->isChecked());
        // The plain list keeps its own column layout; the grouped one shows what it was grouped by.
        if (!FGroupedShown)
            FPlainLayout = vstData->horizontalHeader()->saveState();
        FModel->Begin();
        FResult = std::move(next);
        FModel->End();
        FGroupedShown = p.GroupResult;
        if (p.GroupResult) {
            const QList<int> shown = TCallSearch::GroupedColumns(p);
            for (int c = 0; c < FResult.Columns.size(); ++c)
                vstData->setColumnHidden(c, !shown.contains(c));
        } else if (!FPlainLayout.isEmpty()) {
            vstData->horizontalHeader()->restoreState(FPlainLayout);
        }
    } catch (const std::exception &e) {
        // A search writes nothing: the old result stays as it was.
        MsgError(this, ErrorText(e));
        return false;
    }
    vstData->resizeColumnsToContents();
    UpdateTotals();
    frameGraph->Invalidate();
    UpdateViews();
    return true;
}

void TframeCalls::UpdateViews()
{
    if (tcMain->currentWidget() == frameGraph)
        frameGraph->Rebuild();
    else if (tcMain->currentWidget() == frameCube)
        frameCube->Rebuild();
}

void TframeCalls::SetTotalsGroup(const QString &AField)
{
    const int i = cbTotalsGroup->findData(AField);
    if (i >= 0)
        cbTotalsGroup->setCurrentIndex(i);
}

QList<int> TframeCalls::SelectedRows() const
{
    QList<int> out;
    for (const QModelIndex &i : vstData->selectionModel()->selectedRows())
        out << i.row();
    std::sort(out.begin(), out.end());
    return out;
}

void TframeCalls::SelectRows(const QList<int> &ARows)
{
    vstData->clearSelection();
    QItemSelection sel;
    for (int r : ARows)
        sel.select(FModel->index(r, 0), FModel->index(r, FModel->columnCount(QModelIndex()) - 1));
    vstData->selectionModel()->select(sel, QItemSelectionModel::Select);
    if (!ARows.isEmpty())
        vstData->selectionModel()->setCurrentIndex(FModel->index(ARows.first(), 0), QItemSelectionModel::NoUpdate);
}

void TframeCalls::UpdateTotals()
{
    vstTotals->clear();
    const QStringList heads{QStringLiteral("Группа"), QStringLiteral("Количество"),
                            FServiceClass == u"I" ? QStringLiteral("Объём") : QStringLiteral("Длительность"),
                            QStringLiteral("Стоимость")};
    vstTotals->setColumnCount(heads.size());
    vstTotals->setHorizontalHeaderLabels(heads);
    vstTotals->setRowCount(0);
    if (!acSum->isChecked() || FResult.Rows.empty())
        return;
    const int group = FResult.ColumnIndex(cbTotalsGroup->currentData().toString());
    std::vector<int> rows;
    const bool all = !acSumSelOnly->isChecked();
    if (!all)
        for (int r : SelectedRows())
            rows.push_back(r);
    // A grouped row stands for its calls.
    const bool grouped = IsGrouped();
    QList<int> sums{ccValue, ccCost};
    if (grouped)
        sums << ccCallsCount;
    std::vector<TStatGroupTotal> groups = StatGroupTotals(FResult, {group}, sums, rows, all);
    if (grouped)
        for (TStatGroupTotal &g : groups)
            g.Count = g.Sums[2].ToString().toLongLong();
    TStatGroupTotal total;
    total.Caption = QStringLiteral("Итого");
    total.Sums = {TExactSum(), TExactSum()};
    for (const TStatGroupTotal &g : groups) {
        total.Count += g.Count;
        total.Sums[0].Add(g.Sums[0]);
        total.Sums[1].Add(g.Sums[1]);
    }
    groups.push_back(total);
    vstTotals->setRowCount(int(groups.size()));
    for (int i = 0; i < int(groups.size()); ++i) {
        const TStatGroupTotal &g = groups[size_t(i)];
        const QStringList cells{g.Caption, QString::number(g.Count), ShownValue(g.Sums[0].ToString()),
                                g.Sums[1].ToString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto *it = new QTableWidgetItem(cells[c]);
            if (c > 0)
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (i == int(groups.size()) - 1) {
                QFont f = it->font();
                f.setBold(true);
                it->setFont(f);
            } else {
                it->setBackground(QColor(0xff, 0xff, 0xe1));
            }
            vstTotals->setItem(i, c, it);
        }
    }
    vstTotals->resizeColumnsToContents();
}

void TframeCalls::SetOutputFormat(TDurationOutputFormat ADuration, TVolumeOutputFormat AVolume,
                                  const QString &ADurationText)
{
    if (ADuration == FDuration && AVolume == FVolume && ADurationText == FDurationText)
        return;
    FDuration = ADuration;
    FVolume = AVolume;
    FDurationText = ADurationText;
    FModel->Repaint();
    UpdateTotals();
}

QString TframeCalls::ShownValue(const QString &AValue) const
{
    return FServiceClass == u"I" ? FormatVolume(AValue, FVolume) : FormatDuration(AValue, FDuration, FDurationText);
}

qint64 TframeCalls::MarkSelectedForRebill()
{
    if (IsGrouped()) {
        MsgWarning(this, QStringLiteral("В сгруппированном результате нет отдельных звонков"));
        return -1;
    }
    QList<QPair<QDateTime, qint64>> calls;
    for (int r : SelectedRows()) {
        const QVariantList &row = FResult.Rows[size_t(r)];
        if (row[ccKind].toString() == u"B")
            calls << qMakePair(QDateTime::fromString(row[ccCallDt].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               row[ccCallId].toLongLong());
    }
    if (calls.isEmpty()) {
        MsgWarning(this, QStringLiteral("Среди выделенных записей нет протарифицированных звонков"));
        return -1;
    }
    try {
        const qint64 n = TCallSearch::MarkForRebill(CurrentDBConnection(), calls);
        FMarkedRebill = FMarkedRebill || n > 0 || !calls.isEmpty();
        return n;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return -1;
    }
}

qint64 TframeCalls::MarkSelectedUnknowns()
{
    if (IsGrouped()) {
        MsgWarning(this, QStringLiteral("В сгруппированном результате нет отдельных звонков"));
        return -1;
    }
    QList<qint64> ids;
    for (int r : SelectedRows()) {
        const QVariantList &row = FResult.Rows[size_t(r)];
        if (row[ccKind].toString() == u"U")
            ids << row[ccCallId].toLongLong();
    }
    if (ids.isEmpty()) {
        MsgWarning(this, QStringLiteral("Среди выделенных записей нет неизвестных"));
        return -1;
    }
    try {
        const qint64 n = TCallSearch::MarkUnknowns(CurrentDBConnection(), FServiceClass, ids);
        FMarkedUnknowns = true;
        return n;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return -1;
    }
}

QWidget *TframeCalls::OpenInCalculator()
{
    const QModelIndex cur = vstData->currentIndex();
    if (!cur.isValid() || size_t(cur.row()) >= FResult.Rows.size() || IsGrouped())
        return nullptr;
    const QVariantList &row = FResult.Rows[size_t(cur.row())];
    auto *calc = new TfrmTariffCalc(nullptr);
    calc->setAttribute(Qt::WA_DeleteOnClose);
    calc->CallDtEdit()->setDateTime(QDateTime::fromString(row[ccCallDt].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const int src = calc->SourceCombo()->findData(row[ccSource].toString());
    if (src >= 0)
        calc->SourceCombo()->setCurrentIndex(src);
    calc->WireInEdit()->setText(row[ccWire].toString());
    calc->PhoneEdit()->setText(row[ccPhone].toString());
    calc->ValueEdit()->setText(row[ccValue].toString());
    // What the source told of the call beside its number rates it as it was rated.
    calc->HwaEdit()->setText(row[ccHwa].toString());
    calc->FlagsEdit()->setText(row[ccFlags].toString());
    calc->show();
    return calc;
}

std::function<bool(TfrmCodeSelector &)> &CallsCodePickHook()
{
    static std::function<bool(TfrmCodeSelector &)> hook;
    return hook;
}

void TframeCalls::UpdateSelectorCaptions()
{
    const auto caption = [](QPushButton *AButton, qint64 N, const QString &AOne) {
        const QString text = N == 0   ? QStringLiteral("( все )")
                             : N == 1 && !AOne.isEmpty()
                                 ? AOne
                                 : QStringLiteral("( %1 запис%2 )").arg(N).arg(Plural(N, QStringLiteral("ь"), QStringLiteral("и"), QStringLiteral("ей")));
        AButton->setText(text);
        AButton->setToolTip(text);
        AButton->setStyleSheet(N == 1 && !AOne.isEmpty() ? QStringLiteral("text-align: left; padding-left: 4px") : QString());
    };
    QString code;
    if (FPhoneCodeIds.size() == 1)
        if (TbuDBConnection *db = CurrentDBConnection())
            try {
                code = TCallSearch::PhoneCodeName(db, FPhoneCodeIds.first());
            } catch (const std::exception &) {
                // A code that cannot be read is counted instead of named.
            }
    caption(btnPhoneCodes, FPhoneCodeIds.size(), code);
    caption(btnServices, FServiceIds.size(), QString());
}

void TframeCalls::SetPhoneCodeIds(const QList<qint64> &AIds)
{
    FPhoneCodeIds = AIds;
    UpdateSelectorCaptions();
}

void TframeCalls::SetServiceIds(const QList<qint64> &AIds)
{
    FServiceIds = AIds;
    UpdateSelectorCaptions();
}

bool TframeCalls::PickPhoneCodes()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    try {
        TfrmCodeSelector d(db, this);
        d.SetServiceClass(FServiceClass);
        d.SetCallTypeIds(Checked(lstCallTypes));
        d.SetAddCanChangeCallType(true);
        d.SetAutoCheckChildren(true);
        d.SetPhoneCodeIds(FPhoneCodeIds);
        if (!FPhoneCodeIds.isEmpty())
            d.SearchCodes(false, true, true);
        const bool ok = CallsCodePickHook() ? CallsCodePickHook()(d) : d.exec() == QDialog::Accepted;
        if (!ok)
            return false;
        SetPhoneCodeIds(d.SelectedIds());
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

bool TframeCalls::PickServices()
{
    std::vector<qint64> checked(FServiceIds.begin(), FServiceIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = TSelectClientEntity::sceServices;
    pick.ServiceClass = FServiceClass.at(0);
    pick.CheckedIDs = &checked;
    pick.DateFrom = QDateTimeToDateTime(QDateTime(edFrom->date(), QTime(0, 0)));
    pick.DateTo = QDateTimeToDateTime(QDateTime(edTo->date(), QTime(23, 59, 59)));
    bool picked = false;
    try {
        // Services of the rated kind, and of the chosen call types when only some are chosen.
        const QStringList types = Checked(lstCallTypes);
        pick.AndWhere = TGroupedStats::ServicePickerCondition(
            atTariffPlan, types.size() == lstCallTypes->count() ? QStringList() : types);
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
    SetServiceIds(QList<qint64>(checked.begin(), checked.end()));
    return true;
}

QWidget *TframeCalls::FindPhoneCode()
{
    const QModelIndex cur = vstData->currentIndex();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || !cur.isValid() || size_t(cur.row()) >= FResult.Rows.size())
        return nullptr;
    // On a line's column the line is looked up, else the dialled number.
    const QVariantList &rec = FResult.Rows[size_t(cur.row())];
    QString number = (cur.column() == ccExtIn || cur.column() == ccExtOut) ? rec[cur.column()].toString().trimmed() : QString();
    if (number.isEmpty())
        number = rec[ccPhone].toString().trimmed();
    if (number.isEmpty())
        return nullptr;
    auto *d = new TfrmCodeSelector(db, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->SetReadOnly(true);
    d->SetServiceClass(FServiceClass);
    // The code that serves the number, under its ancestors, current.
    d->SetFindPhoneCode(number);
    d->Search();
    d->show();
    return d;
}

QWidget *TframeCalls::ViewRecord(bool AModal)
{
    const QModelIndex cur = vstData->currentIndex();
    if (!cur.isValid() || size_t(cur.row()) >= FResult.Rows.size())
        return nullptr;
    auto *d = new QDialog(this);
    d->setObjectName(QStringLiteral("frmViewRecord"));
    d->setWindowTitle(QStringLiteral("Просмотр записи"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(d);
    auto *grid = new QTableWidget(d);
    grid->setObjectName(QStringLiteral("vstRecord"));
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The fields as the grid shows them: captions and the values in the chosen formats.
    const int row = cur.row();
    for (int c = 0; c < FModel->columnCount(QModelIndex()); ++c) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        grid->setItem(r, 0, new QTableWidgetItem(FModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
        grid->setItem(r, 1, new QTableWidgetItem(FModel->index(row, c).data().toString()));
    }
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(grid);
    auto *buttons = new QDialogButtonBox(d);
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    l->addWidget(buttons);
    d->resize(460, 420);
    if (AModal) {
        d->exec();
        return nullptr;
    }
    d->show();
    return d;
}

// Templates.

QString TframeCalls::GetSearchParams()
{
    QString out;
    const auto line = [&](const QString &N, const QString &V) { out += TSearchTemplates::Line(N, V); };
    const auto ids = [](const QList<qint64> &AIds) {
        QStringList t;
        for (qint64 id : AIds)
            t << QString::number(id);
        return t.join(u',');
    };
    // The period is always one of the user's own dates.
    line(QStringLiteral("Period.Type"), QStringLiteral("-13"));
    line(QStringLiteral("Period.From"), edFrom->date().toString(QStringLiteral("dd.MM.yyyy")));
    line(QStringLiteral("Period.To"), edTo->date().toString(QStringLiteral("dd.MM.yyyy")));
    if (chkTimeOfDay->isChecked()) {
        line(QStringLiteral("TimeOfDay.From"), edTimeOfDayFrom->time().toString(QStringLiteral("HH:mm:ss")));
        line(QStringLiteral("TimeOfDay.To"), edTimeOfDayTo->time().toString(QStringLiteral("HH:mm:ss")));
    }
    if (edCallLengthFrom->value() > 0)
        line(QStringLiteral("CallLength.From"), QString::number(edCallLengthFrom->value()));
    if (edCallLengthTo->value() > 0)
        line(QStringLiteral("CallLength.To"), QString::number(edCallLengthTo->value()));
    line(QStringLiteral("Sources"), Checked(lstSources).join(u','));
    line(QStringLiteral("CallTypes"), Checked(lstCallTypes).join(u','));
    line(QStringLiteral("PhoneCodes"), ids(FPhoneCodeIds));
    line(QStringLiteral("Services"), ids(FServiceIds));
    line(QStringLiteral("Phones"), edPhones->text().trimmed());
    line(QStringLiteral("Lines"), edLines->text().trimmed());
    line(QStringLiteral("ExtIn"), edExtIn->text().trimmed());
    line(QStringLiteral("ExtOut"), edExtOut->text().trimmed());
    line(QStringLiteral("HWA"), edHWA->text().trimmed());
    line(QStringLiteral("Flags"), edFlags->text().trimmed());
    line(QStringLiteral("Client"), edClient->text().trimmed());
    if (chkSearchInTariff->isChecked())
        line(QStringLiteral("UseBillingCalls"), QStringLiteral("1"));
    if (chkSearchInTransit->isChecked())
        line(QStringLiteral("UseTransitCalls"), QStringLiteral("1"));
    if (chkSearchInUnknowns->isChecked())
        line(QStringLiteral("UseUnknownCalls"), QStringLiteral("1"));
    if (cbxGroupResult->isChecked())
        line(QStringLiteral("Group"), QStringLiteral("1"));
    if (chkNotPhones->isChecked())
        line(QStringLiteral("NotPhones"), QStringLiteral("1"));
    line(QStringLiteral("TotalsGroup"), cbTotalsGroup->currentData().toString());
    return out;
}

QString TframeCalls::GetSearchDescription()
{
    QStringList lines;
    lines << QStringLiteral("Звонки за %1 - %2")
                 .arg(edFrom->date().toString(QStringLiteral("dd.MM.yyyy")), edTo->date().toString(QStringLiteral("dd.MM.yyyy")));
    if (!edClient->text().trimmed().isEmpty())
        lines << QStringLiteral("Клиент: ") + edClient->text().trimmed();
    const qint64 s = Checked(lstSources).size(), t = Checked(lstCallTypes).size();
    if (s > 0)
        lines << QStringLiteral("   %1 источник%2").arg(s).arg(Plural(s, QString(), QStringLiteral("а"), QStringLiteral("ов")));
    if (t > 0)
        lines << QStringLiteral("   %1 тип%2 направлений").arg(t).arg(Plural(t, QString(), QStringLiteral("а"), QStringLiteral("ов")));
    if (const qint64 n = FPhoneCodeIds.size(); n > 0)
        lines << QStringLiteral("   %1 код%2 направлений").arg(n).arg(Plural(n, QString(), QStringLiteral("а"), QStringLiteral("ов")));
    if (const qint64 n = FServiceIds.size(); n > 0)
        lines << QStringLiteral("   %1 услуг%2").arg(n).arg(Plural(n, QStringLiteral("а"), QStringLiteral("и"), QString()));
    // Each mask field given, its text cut to 40 characters.
    for (auto [label, edit] : {std::pair{chkNotPhones->isChecked() ? "Исключить номера" : "Набранные номера", edPhones},
                               std::pair{"Ресурсы", edLines}, std::pair{"Вх. CDR", edExtIn},
                               std::pair{"Исх. CDR", edExtOut}, std::pair{"HWA", edHWA}, std::pair{"Флаги", edFlags}}) {
        const QString t = edit->text().trimmed();
        if (!t.isEmpty())
            lines << QString::fromUtf8(label) + QStringLiteral(": ") + (t.size() > 40 ? t.left(40) + QStringLiteral("...") : t);
    }
    if (cbxGroupResult->isChecked())
        lines << QStringLiteral("Группировать");
    return lines.join(QStringLiteral("\r\n"));
}

void TframeCalls::ApplySearchParams(const QString &AParams)
{
    const auto v = [&](const char *N) { return TSearchTemplates::Value(AParams, QLatin1String(N)); };
    // Only the user's own dates are kept here; another period choice leaves the editors alone.
    if (v("Period.Type").toInt() == -13) {
        const QDate from = QDate::fromString(v("Period.From"), QStringLiteral("dd.MM.yyyy"));
        const QDate to = QDate::fromString(v("Period.To"), QStringLiteral("dd.MM.yyyy"));
        if (from.isValid())
            edFrom->setDate(from);
        if (to.isValid())
            edTo->setDate(to);
    }
    const QTime todFrom = QTime::fromString(v("TimeOfDay.From"), QStringLiteral("HH:mm:ss"));
    const QTime todTo = QTime::fromString(v("TimeOfDay.To"), QStringLiteral("HH:mm:ss"));
    chkTimeOfDay->setChecked(todFrom.isValid() || todTo.isValid());
    edTimeOfDayFrom->setTime(todFrom.isValid() ? todFrom : QTime(0, 0));
    edTimeOfDayTo->setTime(todTo.isValid() ? todTo : QTime(23, 59, 59));
    edCallLengthFrom->setValue(v("CallLength.From").toInt());
    edCallLengthTo->setValue(v("CallLength.To").toInt());
    const auto items = [](const QString &AText) {
        QStringList out;
        for (QString s : AText.split(u',')) {
            s = s.trimmed();
            if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
                s = s.mid(1, s.size() - 2).trimmed();
            if (!s.isEmpty())
                out << s;
        }
        return out;
    };
    const auto ids = [&](const QString &AText) {
        QList<qint64> out;
        for (const QString &t : items(AText)) {
            bool ok = false;
            const qint64 id = t.toLongLong(&ok);
            if (!ok)
                throw std::runtime_error(QStringLiteral("«%1» не является числом").arg(t).toStdString());
            out << id;
        }
        return out;
    };
    const auto check = [&](QListWidget *AList, const QStringList &AIds, const QString &AMessage) {
        for (const QString &id : AIds) {
            bool found = false;
            for (int i = 0; i < AList->count() && !found; ++i)
                found = AList->item(i)->data(Qt::UserRole).toString() == id;
            if (!found)
                throw std::runtime_error(AMessage.arg(id).toStdString());
        }
        SetChecked(AList, AIds);
    };
    check(lstSources, items(v("Sources")), QStringLiteral("Источник с кодом %1 не найден."));
    check(lstCallTypes, items(v("CallTypes")), QStringLiteral("Тип направления с кодом %1 не найден."));
    // After the call types: their change drops the codes.
    SetPhoneCodeIds(ids(v("PhoneCodes")));
    SetServiceIds(ids(v("Services")));
    edPhones->setText(v("Phones"));
    edLines->setText(v("Lines"));
    edExtIn->setText(v("ExtIn"));
    edExtOut->setText(v("ExtOut"));
    edHWA->setText(v("HWA"));
    edFlags->setText(v("Flags"));
    edClient->setText(v("Client"));
    chkNotPhones->setChecked(!v("NotPhones").isEmpty());
    cbxGroupResult->setChecked(!v("Group").isEmpty());
    chkSearchInTariff->setChecked(v("UseBillingCalls") == u"1");
    chkSearchInTransit->setChecked(v("UseTransitCalls") == u"1");
    chkSearchInUnknowns->setChecked(v("UseUnknownCalls") == u"1");
    if (!v("TotalsGroup").isEmpty())
        SetTotalsGroup(v("TotalsGroup"));
}

qint64 TframeCalls::SaveTemplate(const QString &AName)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return 0;
    QString name = AName.trimmed();
    try {
        while (name.isEmpty()) {
            bool ok = false;
            name = QInputDialog::getText(this, QStringLiteral("Шаблон поиска"), QStringLiteral("Название шаблона:"),
                                         QLineEdit::Normal, TSearchTemplates::DefaultName(TSearchTemplates::List(db, FrameId())),
                                         &ok)
                       .trimmed();
            if (!ok)
                return 0;
        }
        const qint64 id = TSearchTemplates::Save(db, FrameId(), name, GetSearchDescription().trimmed(), GetSearchParams());
        if (FTemplates)
            FTemplates->Refresh();
        return id;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return 0;
    }
}

bool TframeCalls::ApplyTemplate(qint64 ATemplateId)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    try {
        const QString params = TSearchTemplates::Params(db, ATemplateId);
        if (params.isEmpty()) {
            MsgWarning(this, QStringLiteral("Шаблон не найден: возможно, он удалён"));
            RefreshTemplatesMenu();
            return false;
        }
        ApplySearchParams(params);
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

void TframeCalls::RefreshTemplatesMenu()
{
    FillStatTemplatesMenu(
        mnTemplates, acAddTemplate, FrameId(),
        [this](qint64 Id) {
            if (ApplyTemplate(Id))
                Search();
        },
        acViewTemplates);
}

TfrmSearchTemplates *TframeCalls::ShowTemplates()
{
    const auto apply = [this](qint64 Id) {
        if (ApplyTemplate(Id))
            Search();
    };
    if (!FTemplates)
        FTemplates = new TfrmSearchTemplates(FrameId(), apply, this);
    else
        FTemplates->SetPage(FrameId(), apply);
    FTemplates->show();
    FTemplates->raise();
    FTemplates->activateWindow();
    return FTemplates;
}
