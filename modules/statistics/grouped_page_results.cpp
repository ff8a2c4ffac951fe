// The grouped statistics page's results, templates and state, and the records viewer.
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

// Carries a grouped statistics result from loading to display, and from selected rows to their
// records. LoadResult stores parameters and result together, then ShowResult hands the result to
// the grid and a copy without the id columns to the chart and the cube. Some columns may be
// unfilled; FillWantedColumns loads the result again once one of them is wanted. The drill-down
// methods work from the stored FParams and FResult, not from the controls, which may have changed
// since. Templates and saved state do go through the controls. TfrmStatRecords lists the records
// and leads on to the code selector and the tariff calculator.
void TframeStats::FillColumnsMenu(QMenu *AMenu)
{
    AMenu->clear();
    const QList<TStatColumn> &cols = FResult.Table.Columns;
    for (int c = 0; c < cols.size(); ++c) {
        // Columns in HiddenColumns are ids behind the names, so the user is not offered them at
        // all.
        if (FResult.HiddenColumns.contains(cols[c].Name))
            continue;
        QAction *a = AMenu->addAction(cols[c].Caption);
        a->setCheckable(true);
        // The tick is set before the signal is connected, so filling the menu does not toggle
        // columns or start a load.
        a->setChecked(!frameTable->isColumnHidden(c));
        // The captured number is the column's logical index, which stays right when the user drags
        // columns to other places. It belongs to the present result, so the menu has to be filled
        // again after a load that changes the columns.
        connect(a, &QAction::toggled, this, [this, c](bool AOn) {
            frameTable->setColumnHidden(c, !AOn);
            // A column shown for the first time may have come without values, and then the result
            // is loaded again. Hiding one needs no data.
            if (AOn)
                FillWantedColumns();
        });
    }
}

// Collects the names of columns whose values are needed: those shown at first, those in the kept
// layout and those used by the cube and the chart. Names may repeat or be empty on the way and are
// tidied at the end.
QStringList TframeStats::WantedColumns(const TGroupedParams &AParams) const
{
    QStringList out = TGroupedStats::ShownAtFirst(AParams);
    // Each part has the form name:width, and here the width is dropped: "value:80" gives "value".
    for (const QString &part : FColumnLayout.split(u',', Qt::SkipEmptyParts))
        out << part.section(u':', 0, 0);
    out << SheetFields(*frameCube, *frameGraph);
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

// Loads the result again when a wanted column is among the unfilled ones. It returns true only if
// a new result was loaded and shown; false covers both "nothing to do" and a failed load.
bool TframeStats::FillWantedColumns()
{
    // A sheet built while the result is loaded again takes what it holds.
    if (FFilling || FResult.Table.Rows.empty() || FResult.Table.Unfilled.isEmpty())
        return false;
    // The layout is read from the grid first, so a column the user has just shown counts as
    // wanted. ShowResult later restores order and widths from the same text.
    FColumnLayout = ColumnLayout();
    bool missing = false;
    for (const QString &n : WantedColumns(FParams))
        missing = missing || FResult.Table.Unfilled.contains(n);
    // The same parameters as the result shown, with the names now asked.
    if (!missing)
        return false;
    // Showing the result can rebuild the cube, which may ask for columns again; the flag ends such
    // a nested call at the top. LoadResult turns its exceptions into false, so a failed load still
    // reaches the reset below.
    FFilling = true;
    const bool loaded = LoadResult(FParams);
    if (loaded)
        ShowResult();
    FFilling = false;
    return loaded;
}

// Takes the parameters by value, because the caller may pass FParams itself and the column list is
// changed before it is known whether the load succeeds.
bool TframeStats::LoadResult(TGroupedParams AParams)
{
    try {
        AParams.Columns = WantedColumns(AParams);
        TGroupedResult r;
        RunReadOnly([&](TbuDBConnection *R) { r = TGroupedStats::Load(R, AParams); });
        // Parameters and result are replaced together and only after a successful load. The
        // drill-down relies on FParams describing exactly the rows in FResult.
        FParams = AParams;
        FResult = std::move(r);
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

// Brings the grid, chart, cube, totals and actions in line with FResult. The order matters: the
// model is reset first, then columns are hidden, sized and at last arranged by the kept layout.
void TframeStats::ShowResult()
{
    FModel->Reset(&FResult.Table);
    // The chart and the cube see what the grid shows: the names, not the ids behind them.
    FViewTable = TStatTable();
    FViewTable.Unfilled = FResult.Table.Unfilled;
    // Holds the positions of the columns that go into the copy. With columns id, name, value and
    // id hidden it is {1, 2}, so each copied row becomes {r[1], r[2]}.
    QList<int> shown;
    for (int c = 0; c < FResult.Table.Columns.size(); ++c)
        if (!FResult.HiddenColumns.contains(FResult.Table.Columns[c].Name)) {
            shown << c;
            FViewTable.Columns << FResult.Table.Columns[c];
        }
    FViewTable.Rows.reserve(FResult.Table.Rows.size());
    // Each row must have a cell for every column, as the cells are taken by position without a
    // check.
    for (const QVariantList &r : FResult.Table.Rows) {
        QVariantList row;
        row.reserve(shown.size());
        for (int c : shown)
            row << r[c];
        FViewTable.Rows.push_back(std::move(row));
    }
    frameGraph->SetTable(&FViewTable);
    frameCube->SetTable(&FViewTable);
    // Visibility is set for every column, shown ones included, because the header may still hide a
    // position from the previous result.
    for (int c = 0; c < FResult.Table.Columns.size(); ++c)
        frameTable->setColumnHidden(c, FResult.HiddenColumns.contains(FResult.Table.Columns[c].Name)
                                           || FResult.Table.Columns[c].Hidden);
    // Sizing by content comes before the layout, so that widths kept from the user win over it.
    frameTable->resizeColumnsToContents();
    ApplyColumnLayout(FColumnLayout);
    lblTotals->setText(TotalsText(FResult.Table, FResult.SumColumns, FModel->Shown));
    // A cube that is not on screen is not rebuilt here; it has been given the new table already.
    if (tcMain->currentWidget() == frameCube)
        frameCube->Rebuild();
    UpdateActions();
}

// Writes the visible columns from left to right as name:width pairs, such as
// "client:140,value:80". Hidden columns are left out. Since comma and colon separate the parts,
// column names must not contain them.
QString TframeStats::ColumnLayout() const
{
    const QHeaderView *h = frameTable->horizontalHeader();
    QStringList parts;
    for (int v = 0; v < h->count(); ++v) {
        // The loop runs over places on screen, while names and widths go by logical index, hence
        // the translation.
        const int c = h->logicalIndex(v);
        if (c >= 0 && c < FResult.Table.Columns.size() && !h->isSectionHidden(c))
            parts << FResult.Table.Columns[c].Name + u':' + QString::number(h->sectionSize(c));
    }
    return parts.join(u',');
}

// Puts the listed columns at the left in the listed order. With columns a, b, c and the layout
// "c:80,a:60", c moves to place 0 and a to place 1, which leaves b last. Columns missing from the
// layout keep their visibility and end up to the right.
void TframeStats::ApplyColumnLayout(const QString &ALayout)
{
    QHeaderView *h = frameTable->horizontalHeader();
    int place = 0;
    for (const QString &part : ALayout.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.section(u':', 0, 0);
        bool ok = false;
        const int width = part.section(u':', 1, 1).toInt(&ok);
        const int c = FResult.Table.ColumnIndex(name);
        // A name the present result lacks is skipped and takes no place, so a layout kept from
        // another grouping still applies in part. The id columns stay hidden even if they are
        // named.
        if (c < 0 || FResult.HiddenColumns.contains(name))
            continue;
        // A column hidden at first that the user had shown is shown again.
        if (h->isSectionHidden(c)) {
            // A hidden column that is not hidden at first was switched off by the user, so the
            // layout must not bring it back.
            if (!FResult.Table.Columns[c].Hidden)
                continue;
            h->showSection(c);
        }
        // The place advances only for columns really moved, which keeps the arranged ones next to
        // each other from the left edge.
        h->moveSection(h->visualIndex(c), place++);
        // A width out of all reason is a damaged setting: the content's width stays then.
        if (ok && width > 0 && width <= 2000)
            h->resizeSection(c, width);
    }
}

// Turns a raw cell into the text to show. The format letter is looked up by column name: D gives a
// duration, V a volume in the chosen units, and a column without a letter is written by its kind.
// A column number out of range gives plain text instead of an error.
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

// Changes how durations and volumes are written without loading again: the stored values stay raw
// and are formatted when shown. Equal settings return at once and cause no repaint.
void TframeStats::SetOutputFormat(TDurationOutputFormat ADuration, TVolumeOutputFormat AVolume,
                                  const QString &ADurationText)
{
    if (ADuration == FDuration && AVolume == FVolume && ADurationText == FDurationText)
        return;
    FDuration = ADuration;
    FVolume = AVolume;
    FDurationText = ADurationText;
    FModel->Repaint();
    // The totals are finished text in a label, so a repaint of the grid does not reach them and
    // they have to be composed again.
    lblTotals->setText(TotalsText(FResult.Table, FResult.SumColumns, FModel->Shown));
}

// Has to be called after ServiceIds changes. The ending depends on the last digits: 1 and 31 give
// "ь", 24 gives "и", 5 and 13 give "ей". An empty list is shown as "all".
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

// Lets the user choose services of the current class. Without a class it shows a message and
// returns false; cancelling or an error also returns false and leaves ServiceIds as it was.
bool TframeStats::PickServices()
{
    const QString cls = cbxServiceClass->currentData().toString();
    if (cls.isEmpty()) {
        MsgError(this, QStringLiteral("Укажите класс услуги"));
        return false;
    }
    const TGroupedParams p = ControlsToParams();
    // A working copy for the dialog, which writes through the pointer in the request. ServiceIds
    // takes it over only after confirmation.
    std::vector<qint64> checked(ServiceIds.begin(), ServiceIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = TSelectClientEntity::sceServices;
    // Taking the first character is valid because an empty class has returned above.
    pick.ServiceClass = cls.at(0);
    pick.CheckedIDs = &checked;
    pick.DateFrom = QDateTimeToDateTime(p.PeriodFrom);
    pick.DateTo = QDateTimeToDateTime(p.PeriodTo);
    // Limits the picker to services that fit the chosen account type and call types.
    pick.AndWhere = TGroupedStats::ServicePickerCondition(p.AccountType, p.CallTypes);
    bool picked = false;
    try {
        // A hook, if set, stands in for the dialog and must answer as it does: true for a
        // confirmed choice, with the ids in the vector.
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

// The actions depend on the selected rows, so they are brought up to date after a selection made
// by code.
void TframeStats::SelectRows(const QList<int> &ARows)
{
    Select(frameTable, ARows);
    UpdateActions();
}

// Opens the records behind the selected rows. The return value is the open window, or null when
// the action is disabled, there is no connection, loading failed or the modal dialog has already
// closed.
QDialog *TframeStats::ShowCalls(bool AModal)
{
    if (!acCalls->isEnabled())
        return nullptr;
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return nullptr;
    TStatTable records;
    try {
        // FParams are the parameters the shown rows were loaded with. Taking the controls instead
        // could fetch records for another period or grouping than the one selected.
        RunReadOnly([&](TbuDBConnection *R) { records = TGroupedStats::LoadDrillDown(R, FParams, FResult, SelectedRows()); });
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return nullptr;
    }
    auto *d = new TfrmStatRecords(records, FParams.ServiceClass, this);
    // The dialog deletes itself when closed, and exec does that before it returns. That is why the
    // modal branch must return null and not touch the pointer again.
    d->setAttribute(Qt::WA_DeleteOnClose);
    if (AModal) {
        d->exec();
        return nullptr;
    }
    d->show();
    return d;
}

// Shows the phone code of the one selected row in a read-only selector. It needs a single row, a
// phone_code_id column in the result, a connection and a positive id; otherwise it returns null
// without a message.
QDialog *TframeStats::FindPhoneCode(bool AModal)
{
    const QList<int> rows = SelectedRows();
    const int c = FResult.Table.ColumnIndex(QStringLiteral("phone_code_id"));
    if (rows.size() != 1 || c < 0)
        return nullptr;
    // The cell is read by the result's own column number, so this works although the grid may hide
    // the column or show it elsewhere.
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

// Moves a parameter set into the controls and does not load. An unknown call type throws, and
// ApplyTemplate makes that a message.
void TframeStats::ApplyParams(const TGroupedParams &P)
{
    SetAccountType(P.AccountType);
    // An empty class, or the one already chosen, leaves the combo untouched.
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
    // The second period has a meaning only in difference mode, so otherwise its controls keep
    // their dates.
    if (P.DiffMode) {
        edPeriod2From->setDateTime(P.Period2From);
        edPeriod2To->setDateTime(P.Period2To);
    }
    // Ticks left from before are cleared first, so that only the types named in P remain.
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

// Describes the controls in words for a template's remark, one fact per line. The second period
// and the days appear only when they are set.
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
        // The day number indexes the table of short names directly, so it has to stay in the range
        // used by LoadState, 0 to 6.
        for (int i : p.Days)
            d << QString::fromUtf8(kDayShort[i]);
        l << QStringLiteral("За дни: ") + d.join(u',');
    }
    l << QStringLiteral("Класс услуг: ") + cbxServiceClass->currentText();
    QStringList captions;
    // A field name that is not known gives a null pointer and is left out of the text.
    for (const QString &f : p.GroupFields)
        if (const TGroupField *g = TGroupedStats::Field(f))
            captions << g->Caption;
    l << QStringLiteral("Группировка по полям: ") + captions.join(u',');
    return l.join(QStringLiteral("\r\n"));
}

// Null and empty remarks differ: null is replaced by the generated description, an empty string is
// kept as the user's own.
qint64 TframeStats::SaveTemplate(const QString &AName, const QString &ARemark)
{
    return SaveStatTemplate(this, FrameId(), AName, ARemark.isNull() ? TemplateDescription() : ARemark, TGroupedStats::TemplateText(ControlsToParams()));
}

// Returns true once the controls hold the template; loading is left to the caller. An empty text
// gives false without a message from here.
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
    // The days are kept as a string of digits: days 0, 2 and 5 become "025". LoadState reads them
    // back by looking for each digit.
    QString days;
    for (int d : CheckedDays())
        days += QChar(u'0' + d);
    cfg->WriteString(FrameId(), QStringLiteral("Days"), days);
    cfg->WriteInteger(FrameId(), QStringLiteral("AccountType"), cbxAccountType->currentIndex());
    cfg->WriteString(FrameId(), QStringLiteral("ServiceClass"), cbxServiceClass->currentData().toString());
    cfg->WriteString(FrameId(), QStringLiteral("GroupFields"), CheckedGroupFields().join(u','));
    cfg->WriteInteger(FrameId(), QStringLiteral("DiffMode"), chkDiffMode->isChecked() ? 1 : 0);
    // With no result loaded the grid has no columns to describe, and writing its layout would wipe
    // the kept one. The text read by LoadState is written back in that case.
    cfg->WriteString(FrameId(), QStringLiteral("Columns"), FResult.Table.Columns.isEmpty() ? FColumnLayout : ColumnLayout());
}

void TframeStats::LoadState()
{
    // No days kept means every day.
    QString days = GlobalReadString(FrameId(), QStringLiteral("Days"), QString());
    if (days.isEmpty())
        days = QStringLiteral("0123456");
    // Testing the seven digits in turn gives a sorted list without duplicates and ignores other
    // characters: "5x25" becomes 2, 5.
    QList<int> d;
    for (int i = 0; i < 7; ++i)
        if (days.contains(QChar(u'0' + i)))
            d << i;
    SetDays(d);
    // The index is limited to the two values 0 and 1, with 1 as the default; a stored 4 becomes 1.
    cbxAccountType->setCurrentIndex(qBound(0, GlobalReadInteger(FrameId(), QStringLiteral("AccountType"), 1), 1));
    const QString cls = GlobalReadString(FrameId(), QStringLiteral("ServiceClass"), QString());
    if (!cls.isEmpty())
        SetServiceClass(cls.left(1));
    SetGroupFields(GlobalReadString(FrameId(), QStringLiteral("GroupFields"), QStringLiteral("client_id")).split(u',', Qt::SkipEmptyParts));
    chkDiffMode->setChecked(GlobalReadInteger(FrameId(), QStringLiteral("DiffMode"), 0) != 0);
    // Without a result the layout just waits in this field until ShowResult applies it. If the
    // grid already has columns, it is applied at once.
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
    // What the records are: the calls of telephony or the traffic of Internet.
    auto *caption = new QLabel(AServiceClass == u"I" ? QStringLiteral("Интернет-статистика") : QStringLiteral("Звонки"), this);
    caption->setObjectName(QStringLiteral("lblRecordsCaption"));
    lv->addWidget(caption);
    vstData = Grid(QStringLiteral("vstData"), this);
    FModel = new TStatGridModel(&FRecords, this);
    // The view gets its selection model from setModel, so the connections to it further down must
    // come after this line.
    vstData->setModel(FModel);
    vstData->resizeColumnsToContents();
    lv->addWidget(vstData, 1);
    auto *info = new QLabel(TotalsText(FRecords, {QStringLiteral("value"), QStringLiteral("cost")}), this);
    lv->addWidget(info);
    auto *bb = new QDialogButtonBox(this);
    bb->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lv->addWidget(bb);
    // Both actions work on a single record, so they are enabled only while exactly one row is
    // selected.
    const auto update = [this] {
        const bool one = SelectedRows().size() == 1;
        acPhoneCodeSearch->setEnabled(one);
        acTariffCalc->setEnabled(one);
    };
    connect(vstData->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(vstData->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    connect(acPhoneCodeSearch, &QAction::triggered, this, [this] { PhoneCodeSearch(); });
    connect(acTariffCalc, &QAction::triggered, this, [this] { TariffCalc(); });
    // Sets the first state of the actions, as no selection signal has come yet.
    update();
}

TfrmStatRecords::~TfrmStatRecords() = default;

QList<int> TfrmStatRecords::SelectedRows() const { return RowsOf(vstData); }

// Looks up the code that serves the selected record's number and shows it in a read-only selector.
// It returns null if not exactly one row is selected, the number is empty or there is no
// connection, and also after a modal run.
QDialog *TfrmStatRecords::PhoneCodeSearch(bool AModal)
{
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return nullptr;
    const QVariantList &r = FRecords.Rows[size_t(rows.first())];
    // An Internet record is sought by its hardware address when that column has the focus, else
    // by its destination address.
    int at = FRecords.ColumnIndex(QStringLiteral("dest_address"));
    if (at < 0)
        at = FRecords.ColumnIndex(QStringLiteral("phone"));
    // With no current cell this is -1, and the range check below then keeps the column chosen so
    // far.
    const int focused = vstData->currentIndex().isValid() ? vstData->currentIndex().column() : -1;
    if (FServiceClass == u"I" && focused >= 0 && focused < int(FRecords.Columns.size())
        && FRecords.Columns[focused].Name == u"hwa")
        at = focused;
    // If neither address column exists, at is still -1 and the number stays empty, which ends the
    // search just below.
    const QString number = at >= 0 ? r[at].toString().trimmed() : QString();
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

// Opens the tariff calculator filled in from the one selected record and returns its window, or
// null unless exactly one row is selected. Columns the records lack give empty fields.
QWidget *TfrmStatRecords::TariffCalc()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return nullptr;
    const QVariantList &row = FRecords.Rows[size_t(rows.first())];
    // Made without a parent, the calculator is a window of its own that stays open after this
    // dialog closes. It is deleted on its own close, so the returned pointer is valid only until
    // then.
    auto *calc = new TfrmTariffCalc(nullptr);
    calc->setAttribute(Qt::WA_DeleteOnClose);
    // A cell by its name; Internet records name some columns their own way.
    const auto cell = [&](const char *AName, const char *AInternetName = nullptr) {
        // The Internet name is tried first and the common name second: cell("phone",
        // "dest_address") reads dest_address if there is such a column and phone otherwise. With
        // neither, an invalid value comes back, whose text is empty.
        int i = AInternetName ? FRecords.ColumnIndex(QLatin1String(AInternetName)) : -1;
        if (i < 0)
            i = FRecords.ColumnIndex(QLatin1String(AName));
        return i >= 0 ? row[i] : QVariant();
    };
    // The text must match this format exactly; otherwise the parsed time is invalid and the edit
    // keeps its own value.
    calc->CallDtEdit()->setDateTime(QDateTime::fromString(cell("call_dt").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // A source that the calculator does not list gives -1, and its present choice is left alone.
    const int src = calc->SourceCombo()->findText(cell("source").toString());
    if (src >= 0)
        calc->SourceCombo()->setCurrentIndex(src);
    // Internet traffic without a line of its own comes in on its hardware address.
    const int hwa = FRecords.ColumnIndex(QStringLiteral("hwa"));
    // The hardware address replaces the line only when three things hold: class "I", an empty line
    // and an hwa column. In other cases the line is written as it is, even when empty.
    const QVariant wire = cell("wire");
    const bool noWire = wire.isNull() || wire.toString().isEmpty();
    calc->WireInEdit()->setText(FServiceClass == u"I" && noWire && hwa >= 0 ? row[hwa].toString() : wire.toString());
    calc->PhoneEdit()->setText(cell("phone", "dest_address").toString());
    calc->ValueEdit()->setText(cell("value").toString());
    calc->show();
    return calc;
}
