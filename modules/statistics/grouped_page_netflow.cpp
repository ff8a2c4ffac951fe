// The NetFlow summaries page (see grouped_page.h).
#include "grouped_page.h"
#include "grouped_page_helpers.h"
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

// NetFlow summaries ---------------------------------------------------------------------------

TframeStatNetFlow::TframeStatNetFlow(QWidget *AParent) : QWidget(AParent)
{
    // The whole page is put together in code: a filter panel on the left, and tabs for the table,
    // the chart and the cube on the right. The mode combo and the sources list are connected near
    // the end, so the values set while building do not reach their handlers.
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
    // The starting period is the whole of today, from 00:00 to 23:59, the last minute that the
    // HH:mm format can show.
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
    // The mode travels as item data, which ControlsToParams and ApplyParams use. SaveState keeps
    // the item's index instead, so a new order of these items would change what a saved setting
    // means.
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
    // Nothing is stored when the name dialog is cancelled. The generated description goes in as an
    // argument, so it reflects the controls at the moment of the click.
    connect(save, &QAction::triggered, this, [this] {
        QString name, remark;
        if (AskStatTemplateName(this, FrameId(), TemplateDescription(), name, remark))
            SaveTemplate(name, remark);
    });
    // Filling the menu as it opens lets it list templates stored since the last time. A picked
    // template starts a load only after ApplyTemplate has accepted it; when that fails, the result
    // on screen stays.
    connect(mnTemplates, &QMenu::aboutToShow, this, [this, save] {
        FillStatTemplatesMenu(mnTemplates, save, FrameId(), [this](qint64 Id) {
            if (ApplyTemplate(Id))
                Refresh();
        });
    });
    rv->addWidget(tb);
    frameTable = Grid(QStringLiteral("frameTable"), right);
    // The model, the chart and the cube are all given the address of this one member. Refresh
    // therefore replaces its contents in place and then tells all three to read it again.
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
    // The cube is rebuilt when its tab comes to the front. Refresh does the same when that tab is
    // already current, because no tab change is signalled then.
    connect(tcMain, &QTabWidget::currentChanged, this, [this] {
        if (tcMain->currentWidget() == frameCube)
            frameCube->Rebuild();
    });
    split->addWidget(tcMain);
    // Pane 1, the tabs, takes the extra width when the window grows.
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
    // Unticking a ticked source emits itemChanged, so this also empties WireIds through the
    // handler above. With nothing ticked no item changes, and the chosen resources stay.
    connect(btnClearSources, &QToolButton::clicked, this, [this] {
        for (int i = 0; i < lstSources->count(); ++i)
            lstSources->item(i)->setCheckState(Qt::Unchecked);
    });
    connect(btnWires, &QPushButton::clicked, this, [this] { PickWires(); });
    connect(btnClearWires, &QToolButton::clicked, this, [this] {
        WireIds.clear();
        UpdateWiresCaption();
    });
    // The first addItem made a mode current before the handler was connected, so the date format
    // has to be set once by hand.
    ModeChanged();
}

namespace {

// Picks the Russian plural ending from the last one and two digits. 1 and 21 give "ь", 22 gives
// "и", and 12 gives "ей", because its last two digits lie between 10 and 19. Zero is not counted
// but shown as "all".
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
    // The same digit test as in RecordsCaption with other endings: 21 takes none, 3 takes "а",
    // while 5 and 12 take "ов".
    const QString ending = N % 10 == 1 && N % 100 != 11                                     ? QString()
                           : N % 10 >= 2 && N % 10 <= 4 && (N % 100 < 10 || N % 100 >= 20) ? QStringLiteral("а")
                                                                                            : QStringLiteral("ов");
    return QStringLiteral("   %1 %2%3").arg(N).arg(AWord, ending);
}

} // namespace

// Must follow any change of WireIds, since the button does not watch the list. An empty list reads
// as "all", not as zero records.
void TframeStatNetFlow::UpdateWiresCaption()
{
    const QString text = RecordsCaption(WireIds.size());
    btnWires->setText(text);
    btnWires->setToolTip(text);
}

// Lets the user choose resources for the current period and sources. WireIds changes only on
// confirmation; cancelling or an error returns false and leaves both the list and the caption
// alone.
bool TframeStatNetFlow::PickWires()
{
    const TNetflowParams p = ControlsToParams();
    // The dialog works on this copy, so a cancelled choice cannot touch WireIds. The request holds
    // a pointer to it, which is valid because the vector outlives the modal call.
    std::vector<qint64> checked(WireIds.begin(), WireIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = TSelectClientEntity::sceClientWires;
    pick.ServiceClass = u'I';
    pick.CheckedIDs = &checked;
    pick.DateFrom = QDateTimeToDateTime(p.PeriodFrom);
    pick.DateTo = QDateTimeToDateTime(p.PeriodTo);
    // The picker is narrowed by the ticked sources. ControlsToParams leaves SourceIds empty when
    // all of them are ticked, just as when none is.
    pick.AndWhere = TNetflowStats::WirePickerCondition(p.SourceIds);
    bool picked = false;
    try {
        // A hook, when one is set, answers in place of the modal dialog. It gets the same request
        // and must put its choice into the vector behind CheckedIDs.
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
    // Confirming with nothing ticked gives an empty list, which the caption then shows as "all".
    WireIds = QList<qint64>(checked.begin(), checked.end());
    UpdateWiresCaption();
    return true;
}

// Puts a parameter set into the controls without loading anything. The sources list must have been
// filled by LoadData before, since an id it does not hold ends the call with an exception.
void TframeStatNetFlow::ApplyParams(const TNetflowParams &P)
{
    // findData gives -1 for an unknown mode, and qMax turns that into the first item rather than
    // an empty combo.
    cbxStatNetFlowMode->setCurrentIndex(qMax(0, cbxStatNetFlowMode->findData(int(P.Mode))));
    (P.ByService ? rbByService : rbByIp)->setChecked(true);
    // An invalid date leaves the control at its present value, so a parameter set without a period
    // keeps the one on screen.
    if (P.PeriodFrom.isValid())
        edPeriodFrom->setDateTime(P.PeriodFrom);
    if (P.PeriodTo.isValid())
        edPeriodTo->setDateTime(P.PeriodTo);
    // Old ticks are removed first, so that the list ends up with just the sources named in P.
    for (int i = 0; i < lstSources->count(); ++i)
        lstSources->item(i)->setCheckState(Qt::Unchecked);
    for (qint64 id : P.SourceIds) {
        bool found = false;
        for (int i = 0; i < lstSources->count(); ++i)
            if (lstSources->item(i)->data(Qt::UserRole).toLongLong() == id) {
                lstSources->item(i)->setCheckState(Qt::Checked);
                found = true;
            }
        // ApplyTemplate catches this, shows the text as a message and returns false, so the caller
        // does not go on to Refresh.
        if (!found)
            throw std::runtime_error(QStringLiteral("Источник с кодом %1 не найден.").arg(id).toStdString());
    }
    // The sources are set first: their change empties the resources.
    WireIds = P.WireIds;
    UpdateWiresCaption();
    edIpRangeFrom->setText(P.FromIP);
    edIpRangeTo->setText(P.ToIP);
}

// Builds the default remark of a template from the controls, one fact per line. Sources, resources
// and the address range are mentioned only when they restrict something.
QString TframeStatNetFlow::TemplateDescription() const
{
    const TNetflowParams p = ControlsToParams();
    // Indexed by the number of the mode, so the order must match the values of TStatNetflowMode:
    // hours, days, months. A new mode needs a new entry here.
    static const char *const modes[] = {"Статистика по часам", "Статистика по дням", "Статистика по месяцам"};
    QStringList l{QString::fromUtf8(modes[int(p.Mode)])};
    // The same choice of format as in ModeChanged, so the description shows the period as the
    // controls do.
    const QString fmt = p.Mode == snmHours ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy");
    l << QStringLiteral("за ") + p.PeriodFrom.toString(fmt) + QStringLiteral(" - ") + p.PeriodTo.toString(fmt);
    QStringList chosen;
    if (!p.SourceIds.isEmpty())
        chosen << CountOf(p.SourceIds.size(), QStringLiteral("источник"));
    if (!p.WireIds.isEmpty())
        chosen << CountOf(p.WireIds.size(), QStringLiteral("ресурс"));
    if (!chosen.isEmpty())
        l << QStringLiteral("Выбрано:\r\n") + chosen.join(QStringLiteral("\r\n"));
    // One bound is enough for the line: with just the upper one filled in, it names "до" and that
    // address.
    QStringList ip;
    if (!p.FromIP.trimmed().isEmpty())
        ip << QStringLiteral("от ") + p.FromIP.trimmed();
    if (!p.ToIP.trimmed().isEmpty())
        ip << QStringLiteral("до ") + p.ToIP.trimmed();
    if (!ip.isEmpty())
        l << QStringLiteral("Искать в диапазоне IP ") + ip.join(u' ');
    return l.join(QStringLiteral("\r\n"));
}

// A null remark asks for the generated description, while an empty but non-null one is stored as
// it is. The two must not be confused by testing with isEmpty.
qint64 TframeStatNetFlow::SaveTemplate(const QString &AName, const QString &ARemark)
{
    return SaveStatTemplate(this, FrameId(), AName, ARemark.isNull() ? TemplateDescription() : ARemark, TNetflowStats::TemplateText(ControlsToParams()));
}

// Changes the controls only; the caller runs Refresh after true. An empty template text returns
// false here without a message, a text that cannot be parsed or applied returns false with one.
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

// Keeps the mode and the ip or service choice. The period, sources, resources and address range
// are not written. Without a configuration object nothing happens.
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
    // The stored index is forced into 0 to 2, the three items of the combo: a stored 7 selects
    // months, a stored -1 selects hours.
    cbxStatNetFlowMode->setCurrentIndex(qBound(0, GlobalReadInteger(FrameId(), QStringLiteral("StatNetFlowMode"), 0), 2));
    // Without a stored value the present choice is written back unchanged. A stored number other
    // than 1 selects ip.
    const int by = GlobalReadInteger(FrameId(), QStringLiteral("rgByWhat"), rbByService->isChecked() ? 1 : 0);
    (by == 1 ? rbByService : rbByIp)->setChecked(true);
    // The combo signals only a real change of index, so the date format is set here for the case
    // where the loaded index equals the current one.
    ModeChanged();
}

TframeStatNetFlow::~TframeStatNetFlow() = default;

// Hours need the time of day in the period, days and months show dates alone. The test uses the
// item data, not the index.
void TframeStatNetFlow::ModeChanged()
{
    const bool hours = cbxStatNetFlowMode->currentData().toInt() == snmHours;
    for (QDateTimeEdit *e : {edPeriodFrom, edPeriodTo})
        e->setDisplayFormat(hours ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
}

// Fills the sources list for service class "I" with nothing ticked. Without a connection the old
// list stays.
void TframeStatNetFlow::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    try {
        // Each item is in the list from its construction, so setting its data and tick would emit
        // itemChanged and empty WireIds. The signals stay blocked until the list is complete.
        lstSources->blockSignals(true);
        lstSources->clear();
        for (const TCallSearch::TChoice &c : TCallSearch::Sources(db, QStringLiteral("I"))) {
            auto *it = new QListWidgetItem(c.Name, lstSources);
            // The id kept here is what ControlsToParams collects and ApplyParams looks for.
            it->setData(Qt::UserRole, c.Id);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
        lstSources->blockSignals(false);
    } catch (const std::exception &e) {
        // The block must be lifted on the error path too, or later ticks by the user would no
        // longer clear the chosen resources.
        lstSources->blockSignals(false);
        MsgError(this, ErrorText(e));
    }
}

bool TframeStatNetFlow::CanRefresh() const { return edPeriodFrom->dateTime().isValid() && edPeriodTo->dateTime().isValid(); }

// The one place where the controls become parameters; Refresh, the resource picker and the
// templates all go through it.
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
    // With all sources ticked the list stays empty, the same as with none ticked. Of three
    // sources, two ticked give two ids and three ticked give none.
    if (sources.size() < lstSources->count())
        p.SourceIds = sources;
    p.WireIds = WireIds;
    p.FromIP = edIpRangeFrom->text();
    p.ToIP = edIpRangeTo->text();
    return p;
}

// Loads by the present controls and shows the result in all three tabs. It returns false without a
// message when a date is invalid or there is no connection, and with one when loading fails.
bool TframeStatNetFlow::Refresh()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!CanRefresh() || !db)
        return false;
    try {
        // Loading goes into a local table, so an exception leaves FResult, and with it the grid,
        // chart and cube, as they were.
        TStatTable t;
        const auto params = ControlsToParams();
        RunReadOnly([&](TbuDBConnection *R) { t = TNetflowStats::Load(R, params); });
        FResult = std::move(t);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    // The address is unchanged but the contents are new, so each view has to be told. This must
    // come before the column and width calls below, which work on the new columns.
    FModel->Reset(&FResult);
    frameGraph->SetTable(&FResult);
    frameCube->SetTable(&FResult);
    if (tcMain->currentWidget() == frameCube)
        frameCube->Rebuild();
    // Column 1 is hidden again after every load, whichever grouping was chosen.
    frameTable->setColumnHidden(1, true);
    frameTable->resizeColumnsToContents();
    lblTotals->setText(TotalsText(FResult, {QStringLiteral("value"), QStringLiteral("qty")}));
    // The note is added after the totals were set, since setText replaces the whole label.
    if (const QString note = ReadOnlyNote(); !note.isEmpty())
        lblTotals->setText(lblTotals->text() + QStringLiteral("   ") + note);
    return true;
}
