// The tariff tables frame of a plan (see tariff_tables_frames.h).
#include "tariffs/tariff_tables_frames.h"
#include "tariffs/tariff_frames_p.h"
#include "tariffs/plan_card.h"
#include "tariffs/export_tt.h"
#include "tariffs/plan_dialogs.h"
#include "tariffs/tariff_calc_window.h"
#include "tariffs/plan_links.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/data/plan_group_routines.h"
#include "tariffs/data/tariff_plan_ops.h"
#include "parameters/change_info.h"
#include <cmath>
#include "zones/zpc_man.h"

#include "base/global_config.h"
#include "tariffs/data/plan_routines.h"

#include "session/permissions.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/class_registry.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QToolButton>
#include <QStyle>
#include <QSplitter>
#include <QKeyEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include <algorithm>
#include <exception>

using namespace TariffFrames;

// ---- TframeTariffTables ---------------------------------------------------------------------

namespace {

// The bound holds twice: the constructor takes at most this many saved entries, and RememberSearch
// drops the oldest ones past it.
constexpr int kMaxRecentSearches = 100;
// Text colour of rows inherited from a parent plan that are in force; rows out of force are grey
// whether inherited or not.
const QColor kParentRow(0, 128, 0);
// Node kinds of the tables tree: call types over zones (a zone under its parent zone) over rows.
constexpr int kKindRole = Qt::UserRole + 3;
// On a zone node this role holds the zone id, on a call-type node the call type. Row items leave
// it unset and carry their own id in kIdRole, so read kKindRole before trusting either.
constexpr int kZoneRole = Qt::UserRole + 4;
// Values start at 1 because data() of an item without a kind converts to 0, which then equals none
// of the kinds.
enum { nkRow = 1, nkZone = 2, nkCallType = 3 };
const QColor kCallTypeBand(238, 255, 238);
const QColor kZoneBand(255, 255, 225);

// The config section shared by the constructor, which reads the saved view, and SaveState, which
// writes it.
QString RowSection() { return QStringLiteral("frameTariffTables"); }
// The key of the tree's saved expanded nodes.
QString ExpandedKey() { return QStringLiteral("vstTariffTables.Expanded"); }
// Index of the codes text in the list built by RowColumns; the row height is worked out from that
// column, so the two must move together.
constexpr int kCodesColumn = 6;

// The key of a call-type or zone node, the same from one build of the tree to the next.
QString NodeKey(const QTreeWidgetItem *I)
{
    // The prefixes keep the two id spaces apart: call type 5 gives "c:5" and zone 5 gives "z:5".
    // Rows give an empty key, which ExpandedNodes takes as nothing to remember.
    switch (I->data(0, kKindRole).toInt()) {
    case nkCallType:
        return QStringLiteral("c:") + I->data(0, kZoneRole).toString();
    case nkZone:
        return QStringLiteral("z:%1").arg(I->data(0, kZoneRole).toLongLong());
    default:
        return QString();
    }
}

// A row is as high as its codes, one to a line, and 5 pixels more, never lower than a plain row.
class TRowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Codes stand one to a line, so the line count is the number of line breaks plus one. With a
    // line spacing of 15 pixels, three codes ask for 3 * 15 + 5 = 50 pixels, and the base height
    // wins if it is larger.
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(AOption, AIndex);
        // The node kind is stored on column 0 alone, so it is read through the sibling index
        // whichever column is being measured.
        if (AIndex.siblingAtColumn(0).data(kKindRole).toInt() != nkRow)
            return s;
        const QString codes = AIndex.siblingAtColumn(kCodesColumn).data(Qt::DisplayRole).toString();
        const int lines = int(codes.count(QLatin1Char('\n'))) + 1;
        if (lines > 1)
            s.setHeight(std::max(s.height(), lines * AOption.fontMetrics.lineSpacing() + 5));
        return s;
    }
};

// The texts of a row's grid columns, in column order.
QStringList RowColumns(const TTariffTableRowData &R)
{
    // Stays empty for a row without a value type. An upper bound of "-1" or an empty one reads as
    // no limit: from 10 to -1 gives "10 – ∞" followed by the type.
    QString values;
    if (!R.Rule.ValueType.isEmpty())
        values = R.ValueFrom + QStringLiteral(" – ")
                 + (R.ValueTo == QLatin1String("-1") || R.ValueTo.isEmpty() ? QStringLiteral("∞") : R.ValueTo)
                 + QStringLiteral(" ") + R.Rule.ValueType;
    // Under its zone a row is named by its days.
    const QString days = R.DayGroupName.isEmpty() ? TariffRows::WeekdaysText(R.Rule.Weekdays) : R.DayGroupName;
    // The order must match the header labels set in the constructor. Other code relies on fixed
    // positions too: 1 is hidden, 4 is the cost that is right-aligned and exported as a number, 6
    // holds the codes that set the row height, and 11 to 14 have header hints.
    return {days, R.DayGroupName, Period(R.Rule.StartDay, R.Rule.EndDay), Band(R.Rule), R.Cost,
            R.NoTariff ? QStringLiteral("Да") : QString(), R.CodeLines, R.Masks, values,
            R.Rule.Active ? QStringLiteral("Да") : QStringLiteral("Нет"), R.PlanName,
            R.Rule.StartDay.isValid() ? R.Rule.StartDay.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
            R.Rule.EndDay.isValid() ? R.Rule.EndDay.toString(QStringLiteral("dd.MM.yyyy")) : QString(), R.Rule.TimeStart,
            R.Rule.TimeEnd, R.CallTypeName};
}

// One matching column is enough. Find and Filter pass the user's text already wrapped in
// asterisks, so a cell matches when it contains the text anywhere.
bool ItemMatches(const QTreeWidgetItem *I, const QString &Mask)
{
    for (int c = 0; c < I->columnCount(); ++c)
        if (TariffRows::MatchesSearchMask(I->text(c), Mask))
            return true;
    return false;
}

} // namespace

// Builds the widgets, restores the saved view, connects the signals and loads the data, in that
// order. Restoring before connecting keeps setChecked from starting a Reload or ApplyView for each
// option, so the tree is built once, by the Reload at the end. After that Reload fills FRows and
// FZoneNodes from the database, ApplyView turns them into the tree, and the commands work on the
// tree's items and look the rows up again in FRows by id.
TframeTariffTables::TframeTariffTables(QWidget *AParent, qint64 APlanId) : QWidget(AParent), FPlanId(APlanId)
{
    setObjectName(QStringLiteral("frameTariffTables"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    QAction *add = bar->addAction(QStringLiteral("Добавить"));
    add->setToolTip(QStringLiteral("Создать запись тарификации"));
    QAction *edit = bar->addAction(QStringLiteral("Изменить"));
    edit->setToolTip(QStringLiteral("Редактировать запись тарификации"));
    QAction *del = bar->addAction(QStringLiteral("Удалить"));
    del->setToolTip(QStringLiteral("Удалить запись тарификации"));
    bar->addSeparator();
    QAction *group = bar->addAction(QStringLiteral("Групповое изменение"));
    group->setObjectName(QStringLiteral("acGroupChange"));
    group->setToolTip(QStringLiteral("Групповое изменение записей тарификации"));
    QAction *copyRows = bar->addAction(QStringLiteral("Копировать таблицу тарификации"));
    copyRows->setObjectName(QStringLiteral("acCopyTariffTable"));
    connect(group, &QAction::triggered, this, [this] { ChangeRows(); });
    connect(copyRows, &QAction::triggered, this, [this] { CopyRows(); });
    bar->addSeparator();
    QAction *refresh = bar->addAction(QStringLiteral("Обновить"));
    // The view checks, the code panel and the export in a second row.
    v->addWidget(bar);
    bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbView"));
    FParents = new QCheckBox(QStringLiteral("Родительские"), bar);
    // Object names of the view checks double as their config keys in the constructor and
    // SaveState; renaming one loses the user's saved choice.
    FParents->setObjectName(QStringLiteral("acShowParents"));
    FParents->setToolTip(QStringLiteral("Показывать родительские таблицы тарификации"));
    bar->addWidget(FParents);
    FActiveOnly = new QCheckBox(QStringLiteral("Только активные"), bar);
    FActiveOnly->setObjectName(QStringLiteral("acShowActiveOnly"));
    bar->addWidget(FActiveOnly);
    FAllZones = new QCheckBox(QStringLiteral("Все зоны"), bar);
    FAllZones->setObjectName(QStringLiteral("acShowAllZones"));
    FAllZones->setToolTip(QStringLiteral("Показывать все зоны"));
    bar->addWidget(FAllZones);
    FByCallTypes = new QCheckBox(QStringLiteral("По типам направлений"), bar);
    FByCallTypes->setObjectName(QStringLiteral("acGroupByCallTypes"));
    FByCallTypes->setToolTip(QStringLiteral("Группировать по типам направлений"));
    bar->addWidget(FByCallTypes);
    QAction *codes = bar->addAction(QStringLiteral("Коды направлений для зоны"));
    codes->setObjectName(QStringLiteral("acShowZoneCodes"));
    codes->setToolTip(QStringLiteral("Скрыть/показать коды направлений для выбранной зоны"));
    codes->setCheckable(true);
    QAction *xlsx = bar->addAction(QStringLiteral("Экспорт в Microsoft Excel"));
    xlsx->setObjectName(QStringLiteral("acExportToExcel"));
    xlsx->setToolTip(QStringLiteral("Экспорт данных (с учетом фильтров) в Excel"));
    v->addWidget(bar);

    // The search bar: Enter finds, Shift+Enter filters.
    auto *search = new QHBoxLayout;
    search->setContentsMargins(4, 0, 4, 0);
    search->addWidget(new QLabel(QStringLiteral("Строка поиска:"), this));
    FSearch = new QComboBox(this);
    FSearch->setObjectName(QStringLiteral("cbSearch"));
    FSearch->setEditable(true);
    FSearch->setMaxVisibleItems(16);
    // Without this the combo box would add the typed text itself on Enter. The list is kept by
    // RememberSearch alone, which handles duplicates, order and length.
    FSearch->setInsertPolicy(QComboBox::NoInsert);
    FSearch->setToolTip(QStringLiteral("Строка поиска (по всем видимым столбцам).\r\n\r\nСтрока поиска может содержать "
                                       "символы подстановки:\r\n? - заменяет один любой символ;\r\n* - заменяет "
                                       "произвольное кол-во символов.\r\n\r\nEnter = Поиск\r\nShift+Enter = Фильтрация"));
    FSearch->setMinimumWidth(240);
    // The key presses go to the inner line edit and not to the combo box, so the filter has to sit
    // there for eventFilter to see Enter.
    FSearch->lineEdit()->installEventFilter(this);
    search->addWidget(FSearch, 1);
    auto *searchBar = new QToolBar(this);
    QAction *clear = searchBar->addAction(QStringLiteral("Очистить строку поиска и фильтр"));
    clear->setObjectName(QStringLiteral("acClearSearch"));
    QAction *find = searchBar->addAction(QStringLiteral("Найти"));
    find->setObjectName(QStringLiteral("acFind"));
    FFilterAction = searchBar->addAction(QStringLiteral("Фильтровать"));
    FFilterAction->setObjectName(QStringLiteral("acFilter"));
    FFilterAction->setCheckable(true);
    search->addWidget(searchBar);
    v->addLayout(search);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("swSplitter1"));
    FGrid = new QTreeWidget(split);
    FGrid->setObjectName(QStringLiteral("vstTariffTables"));
    FGrid->setRootIsDecorated(true);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A Qt view does not take ownership of its delegate, so the grid is made its parent to have it
    // deleted with the grid.
    FGrid->setItemDelegate(new TRowHeightDelegate(FGrid));
    FGrid->setHeaderLabels({QStringLiteral("Название/Дни"), QStringLiteral("Группа дней"), QStringLiteral("Период действия"),
                            QStringLiteral("Время"), QStringLiteral("Стоимость"), QStringLiteral("Нет тарифа"),
                            QStringLiteral("Коды направлений"), QStringLiteral("Маски"), QStringLiteral("Значения"),
                            QStringLiteral("Активна"), QStringLiteral("Тар. план"), QStringLiteral("Начало действия"),
                            QStringLiteral("Конец действия"), QStringLiteral("Время начала"), QStringLiteral("Время конца"),
                            QStringLiteral("Тип направления")});
    // The row's own bounds as stored, beside the period and band the grid reads out.
    const std::pair<int, QString> hints[] = {{11, QStringLiteral("Начало действия тарифа")},
                                             {12, QStringLiteral("Конец действия тарифа")},
                                             {13, QStringLiteral("Время начала действия тарифа [hhmm]")},
                                             {14, QStringLiteral("Время конца действия тарифа [hhmm]")}};
    for (const auto &[column, hint] : hints)
        FGrid->headerItem()->setToolTip(column, hint);
    FGrid->setColumnWidth(0, 200);
    FGrid->setColumnWidth(2, 170);
    // The days read in the first column.
    FGrid->setColumnHidden(1, true);
    FGrid->setColumnWidth(6, 150);
    FCodes = new QListWidget(split);
    FCodes->setObjectName(QStringLiteral("lstZoneCodes"));
    split->setStretchFactor(0, 1);
    split->setSizes({700, 383});
    FCodes->setVisible(false);
    v->addWidget(split, 1);

    // The information panel of the focused row under its toggle.
    auto *info = new QToolButton(this);
    info->setObjectName(QStringLiteral("btnInfo"));
    info->setText(QStringLiteral("Информация о тарификации"));
    info->setCheckable(true);
    info->setToolButtonStyle(Qt::ToolButtonTextOnly);
    info->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; background: #4a6a8a; "
                                       "border: none; padding: 2px 6px; text-align: left; }"));
    info->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(info);
    FInfoPanel = new QWidget(this);
    FInfoPanel->setObjectName(QStringLiteral("pnlInfo"));
    auto *iv = new QVBoxLayout(FInfoPanel);
    iv->setContentsMargins(6, 2, 6, 2);
    FInfoValues = new QLabel(FInfoPanel);
    FInfoValues->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FInfoValues->setWordWrap(true);
    iv->addWidget(FInfoValues);
    FInfoPanel->setVisible(false);
    v->addWidget(FInfoPanel);
    FInfo = new QLabel(this);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    v->addWidget(FInfo);

    // The saved view: the checks, the recent searches, the panels.
    TGlobalConfig *cfg = GlobalConfig();
    const QString sec = RowSection();
    // Without a config the parents' rows start hidden, while the other three checks, read below,
    // start switched on.
    FParents->setChecked(cfg && cfg->ReadBoolean(sec, FParents->objectName(), false));
    // "Родительские" only for a plan that has a parent.
    if (TbuDBConnection *db = CurrentDBConnection())
        FParents->setEnabled(TTariffPlanOps::LoadPlan(db, FPlanId).ParentId > 0);
    FActiveOnly->setChecked(!cfg || cfg->ReadBoolean(sec, FActiveOnly->objectName(), true));
    FAllZones->setChecked(!cfg || cfg->ReadBoolean(sec, FAllZones->objectName(), true));
    FByCallTypes->setChecked(!cfg || cfg->ReadBoolean(sec, FByCallTypes->objectName(), true));
    // The stored flag is the opposite of visibility: snapped means the zone codes panel is closed.
    // It is closed by default, and SaveState inverts the value again when writing.
    const bool snapped = !cfg || cfg->ReadBoolean(sec, QStringLiteral("swSplitter1.IsSnapped"), true);
    codes->setChecked(!snapped);
    FCodes->setVisible(!snapped);
    info->setChecked(cfg && cfg->ReadBoolean(sec, info->objectName(), false));
    FInfoPanel->setVisible(info->isChecked());
    // The existence of the value matters and not just its content: a saved empty list means the
    // user closed every node, while a missing one makes ApplyView open the nodes that hold rows.
    if (cfg && cfg->ValueExists(sec, ExpandedKey())) {
        cfg->ReadStrings(sec, ExpandedKey(), FExpanded);
        FHaveExpanded = true;
    }
    if (cfg) {
        QStringList recent;
        cfg->ReadStrings(sec, FSearch->objectName(), recent);
        FSearch->addItems(recent.mid(0, kMaxRecentSearches));
        // Adding items to an empty combo box selects the first one, so the selection and the text
        // are cleared to open the frame with an empty search field.
        FSearch->setCurrentIndex(-1);
        FSearch->clearEditText();
    }

    connect(add, &QAction::triggered, this, [this] { AddRow(); });
    connect(edit, &QAction::triggered, this, [this] { EditRow(); });
    connect(del, &QAction::triggered, this, [this] { DeleteRow(); });
    connect(refresh, &QAction::triggered, this, [this] { Reload(); });
    // The parents' rows come from the database query, so this check needs a full Reload. The three
    // checks below just choose among rows and zones already loaded, and ApplyView is enough for
    // them.
    connect(FParents, &QCheckBox::toggled, this, [this] { Reload(); });
    connect(FActiveOnly, &QCheckBox::toggled, this, [this] { ApplyView(); });
    connect(FAllZones, &QCheckBox::toggled, this, [this] { ApplyView(); });
    connect(FByCallTypes, &QCheckBox::toggled, this, [this] { ApplyView(); });
    // The panel is shown first because ShowRowInfo skips a panel that is closed; in the other
    // order the list would stay unfilled until the focus moved.
    connect(codes, &QAction::toggled, this, [this](bool On) {
        FCodes->setVisible(On);
        ShowRowInfo();
    });
    connect(info, &QToolButton::toggled, this, [this](bool On) {
        FInfoPanel->setVisible(On);
        ShowRowInfo();
    });
    connect(find, &QAction::triggered, this, [this] { Find(FSearch->currentText()); });
    // Connected to triggered and not toggled, so the setChecked calls in ApplyView, Filter and
    // ClearFilter do not run this handler again.
    connect(FFilterAction, &QAction::triggered, this, [this] {
        if (FFiltered)
            ClearFilter();
        else
            Filter(FSearch->currentText());
        // The click has already flipped the button, but Filter may have failed or been given an
        // empty text. FFiltered holds what really happened, and the button is set from it.
        FFilterAction->setChecked(FFiltered);
    });
    connect(clear, &QAction::triggered, this, [this] {
        FSearch->clearEditText();
        ClearFilter();
    });
    connect(xlsx, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в Microsoft Excel"), QString(),
                                                          QStringLiteral("Книга Excel (*.xlsx)"));
        // An empty name means the dialog was cancelled. The extension is added only when absent in
        // any letter case: "plan" becomes "plan.xlsx" and "plan.XLSX" stays.
        if (!file.isEmpty())
            ExportXlsx(file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xlsx"));
    });
    // The grid's pop-up menu: the data actions, the view and the export.
    FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *sep = new QAction(FGrid);
    sep->setSeparator(true);
    auto *sep2 = new QAction(FGrid);
    sep2->setSeparator(true);
    // The view checks in the pop-up menu too.
    auto viewAction = [this](QCheckBox *ABox) {
        // The action and the check box are connected both ways. This does not loop, because
        // setChecked emits toggled only when the state changes.
        auto *a = new QAction(ABox->text(), FGrid);
        a->setCheckable(true);
        a->setChecked(ABox->isChecked());
        connect(a, &QAction::toggled, ABox, &QCheckBox::setChecked);
        connect(ABox, &QCheckBox::toggled, a, &QAction::setChecked);
        return a;
    };
    // The same action objects serve the tool bars and the pop-up menu, so a command has one
    // connection and one checked state in both places.
    FGrid->addActions({add, edit, group, copyRows, del, sep, viewAction(FAllZones), viewAction(FParents),
                       viewAction(FActiveOnly), viewAction(FByCallTypes), codes, sep2, xlsx});
    connect(FGrid, &QTreeWidget::currentItemChanged, this, [this] { ShowRowInfo(); });
    // A double click on a zone or call-type node also comes here; EditRow finds no current row id
    // for it and returns.
    connect(FGrid, &QTreeWidget::itemDoubleClicked, this, [this] { EditRow(); });
    Reload();
}

TframeTariffTables::~TframeTariffTables()
{
    // The child widgets still exist in the destructor's body, as QWidget deletes them afterwards,
    // so their state can still be read here.
    SaveState();
}

void TframeTariffTables::SaveState() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString sec = RowSection();
    cfg->WriteBoolean(sec, FParents->objectName(), FParents->isChecked());
    cfg->WriteBoolean(sec, FActiveOnly->objectName(), FActiveOnly->isChecked());
    cfg->WriteBoolean(sec, FAllZones->objectName(), FAllZones->isChecked());
    cfg->WriteBoolean(sec, FByCallTypes->objectName(), FByCallTypes->isChecked());
    // Visibility is asked relative to this frame. When the frame is being destroyed it may already
    // be hidden, and isVisible would then report an open panel as closed.
    cfg->WriteBoolean(sec, QStringLiteral("swSplitter1.IsSnapped"), !FCodes->isVisibleTo(this));
    cfg->WriteBoolean(sec, QStringLiteral("btnInfo"), FInfoPanel->isVisibleTo(this));
    cfg->WriteStrings(sec, FSearch->objectName(), RecentSearches());
    // With an empty tree there are no nodes to read, so the list known from before is written back
    // unchanged. When no state is known and there is no tree either, nothing is written and the
    // next start still opens the nodes with rows.
    if (FHaveExpanded || FGrid->topLevelItemCount() > 0)
        cfg->WriteStrings(sec, ExpandedKey(), FGrid->topLevelItemCount() > 0 ? ExpandedNodes() : FExpanded);
}

// The open nodes of the tree, and the open ones of earlier builds that this build does not show
// (call types while the zones stand at the top, zones left out by a view).
QStringList TframeTariffTables::ExpandedNodes() const
{
    QStringList out;
    QSet<QString> present;
    // A node that is in the tree is judged by its present state, open or closed. Keys are
    // collected in present even for closed nodes, so that the second pass does not bring a closed
    // node back from the old list.
    for (QTreeWidgetItemIterator it(FGrid); *it; ++it) {
        const QString key = NodeKey(*it);
        if (key.isEmpty())
            continue;
        present.insert(key);
        if ((*it)->isExpanded())
            out << key;
    }
    // Example: FExpanded holds "c:1" and "z:7", and the tree now shows zone 7 closed and no call
    // types. The result is "c:1" alone, so the call type opens again when grouping is switched
    // back on.
    if (FHaveExpanded)
        for (const QString &key : FExpanded)
            if (!present.contains(key))
                out << key;
    return out;
}

QStringList TframeTariffTables::RecentSearches() const
{
    QStringList out;
    for (int i = 0; i < FSearch->count(); ++i)
        out << FSearch->itemText(i);
    return out;
}

// Moves the text to the top of the list, so it holds each text once with the latest first:
// remembering b in a, b, c gives b, a, c.
void TframeTariffTables::RememberSearch(const QString &AText)
{
    const QString text = AText.trimmed();
    // By default findText compares whole texts with case, so entries that differ in letter case
    // are kept as separate searches.
    const int at = FSearch->findText(text);
    if (at >= 0)
        FSearch->removeItem(at);
    FSearch->insertItem(0, text);
    while (FSearch->count() > kMaxRecentSearches)
        FSearch->removeItem(FSearch->count() - 1);
    // Removing and inserting items can shift the current index; choosing the first one puts the
    // remembered text back into the edit field.
    FSearch->setCurrentIndex(0);
}

bool TframeTariffTables::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FSearch->lineEdit() && AEvent->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(AEvent);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter on the numeric keypad arrives with KeypadModifier set. It is masked out so
            // that both Enter keys compare equal to no modifier or to Shift alone.
            const Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
            if (m == Qt::NoModifier)
                Find(FSearch->currentText());
            else if (m == Qt::ShiftModifier) {
                Filter(FSearch->currentText());
                FFilterAction->setChecked(FFiltered);
            } else
                QApplication::beep();
            // Enter is consumed with any modifiers, even when it just beeps, so the line edit does
            // not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// The period is half-open: with StartDay 1 May and EndDay 10 May a row is shown from 1 May to 9
// May. An invalid date leaves that side unbounded. ApplyView repeats the same test to grey out
// rows, so a change here belongs there too.
bool TframeTariffTables::RowShown(const TTariffTableRowData &ARow) const
{
    if (!FActiveOnly->isChecked())
        return true;
    const QDate today = QDate::currentDate();
    return ARow.Rule.Active && (!ARow.Rule.StartDay.isValid() || ARow.Rule.StartDay <= today)
           && (!ARow.Rule.EndDay.isValid() || today < ARow.Rule.EndDay);
}

// Loads everything again and rebuilds the tree, which replaces FRows; pointers and iterators into
// it do not survive this call. Without a connection the old rows and tree stay as they are.
void TframeTariffTables::Reload()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    FRows = TTariffTableRoutines::Rows(db, FPlanId, FParents->isChecked());
    FZoneNodes = TTariffTableRoutines::ZoneTree(db, FPlanId);
    // The rules apply among the rows of each plan; the rows of the parents are shown for reading.
    QList<TTariffRow> rules;
    // The marking works on a plain list of rules, so they are copied out, marked, and the flags
    // copied back by index. That holds only while both lists keep the same order and length.
    for (const TTariffTableRowData &r : FRows)
        rules << r.Rule;
    // All loaded rows take part, before any view option is applied, so a shown row can be marked
    // because of one that "Только активные" leaves out.
    TariffRows::MarkIncorrectTariffRows(rules);
    for (qsizetype i = 0; i < FRows.size(); ++i)
        FRows[i].Rule.Incorrect = rules[i].Incorrect;
    ApplyView();
}

// Builds the tree from the loaded rows as the view options say; the filter is dropped. Zones
// hang under their parent zones and, with "По типам направлений", under their call types; without
// "Все зоны" only the zones holding shown rows (with their parents) are there.
void TframeTariffTables::ApplyView()
{
    // Clearing the grid loses the current item, so the focused row is remembered by its id and
    // looked for among the new items.
    const qint64 focused = CurrentRowId();
    FFiltered = false;
    if (FFilterAction)
        FFilterAction->setChecked(false);
    // The nodes the user opened stay open in the next build.
    if (FGrid->topLevelItemCount() > 0) {
        // Must be read before the grid is cleared, since the open state lives in the items
        // themselves. The result also carries over the open nodes that this build did not show.
        FExpanded = ExpandedNodes();
        FHaveExpanded = true;
    }
    FGrid->clear();
    // The pointers refer to elements of FRows, which this method does not change; a Reload in the
    // middle would leave them dangling.
    QList<const TTariffTableRowData *> rows;
    for (const TTariffTableRowData &r : FRows)
        if (RowShown(r))
            rows << &r;
    // A plan without shown rows shows every zone.
    if (rows.isEmpty() && !FAllZones->isChecked()) {
        // The block keeps the toggled signal from calling ApplyView again from inside itself.
        const QSignalBlocker block(FAllZones);
        FAllZones->setChecked(true);
    }
    QHash<qint64, TTariffZoneNode> zones;
    for (const TTariffZoneNode &z : FZoneNodes)
        zones.insert(z.Id, z);
    // A row's zone outside the scheme's list (a parent's row of another scheme) still gets a node.
    for (const TTariffTableRowData *r : rows)
        if (!zones.contains(r->Rule.ZoneId))
            zones.insert(r->Rule.ZoneId, {r->Rule.ZoneId, 0, r->ZoneName, r->ZoneCallType, r->CallTypeName});
    // With "Все зоны" off, each shown row's zone is added and then its parents up to the top. For
    // a row in zone 7 under zone 3 this gives 7 and 3; a later row in zone 3 adds nothing. The
    // climb stops at a zone that is already there, which also ends it if parent links form a loop.
    QSet<qint64> wanted;
    if (FAllZones->isChecked())
        for (auto it = zones.cbegin(); it != zones.cend(); ++it)
            wanted.insert(it.key());
    else
        for (const TTariffTableRowData *r : rows)
            for (qint64 z = r->Rule.ZoneId; z != 0 && zones.contains(z) && !wanted.contains(z); z = zones.value(z).ParentId)
                wanted.insert(z);
    QHash<QString, QTreeWidgetItem *> callTypes;
    QHash<qint64, QTreeWidgetItem *> zoneItems;
    const int columns = FGrid->columnCount();
    // Gives the node of a zone, making its parents first. Finished nodes are kept in zoneItems, so
    // zones may be asked for in any order and a parent made for a child is reused later. It is a
    // std::function because it calls itself.
    std::function<QTreeWidgetItem *(qint64, int)> zoneNode = [&](qint64 AZone, int ADepth) -> QTreeWidgetItem * {
        if (QTreeWidgetItem *done = zoneItems.value(AZone))
            return done;
        const TTariffZoneNode z = zones.value(AZone);
        QTreeWidgetItem *parent = nullptr;
        // A parent outside the wanted set is passed over and the zone goes one level up, to its
        // call type or the top. The depth limit ends the recursion when parent links run in a
        // circle.
        if (z.ParentId != 0 && wanted.contains(z.ParentId) && ADepth < 64)
            parent = zoneNode(z.ParentId, ADepth + 1);
        else if (FByCallTypes->isChecked()) {
            // A call-type node is made when the first zone without a shown parent needs it, so a
            // call type with no such zone does not appear. A zone under a parent zone follows that
            // parent, whatever its own call type.
            parent = callTypes.value(z.CallType);
            if (!parent) {
                parent = new QTreeWidgetItem(FGrid, {z.CallTypeName.isEmpty() ? QStringLiteral("(Без типа направления)")
                                                                              : z.CallTypeName});
                parent->setData(0, kKindRole, nkCallType);
                parent->setData(0, kZoneRole, z.CallType);
                parent->setFirstColumnSpanned(true);
                QFont f = parent->font(0);
                f.setBold(true);
                parent->setFont(0, f);
                for (int c = 0; c < columns; ++c)
                    parent->setBackground(c, kCallTypeBand);
                callTypes.insert(z.CallType, parent);
            }
        }
        auto *item = parent ? new QTreeWidgetItem(parent, {z.Name}) : new QTreeWidgetItem(FGrid, {z.Name});
        item->setData(0, kKindRole, nkZone);
        item->setData(0, kZoneRole, AZone);
        // The span can be set here because the item was created inside the tree; Qt ignores it for
        // an item that belongs to no view.
        item->setFirstColumnSpanned(true);
        for (int c = 0; c < columns; ++c)
            item->setBackground(c, kZoneBand);
        zoneItems.insert(AZone, item);
        return item;
    };
    // Zones in name order, so that the tree reads alphabetically at every level.
    QList<TTariffZoneNode> ordered;
    for (qint64 id : wanted)
        ordered << zones.value(id);
    // The ids settle equal names. The set is unordered, so without this two zones of the same name
    // could change places from one build to the next.
    std::sort(ordered.begin(), ordered.end(), [](const TTariffZoneNode &A, const TTariffZoneNode &B) {
        const int c = QString::localeAwareCompare(A.Name, B.Name);
        return c != 0 ? c < 0 : A.Id < B.Id;
    });
    for (const TTariffZoneNode &z : ordered)
        zoneNode(z.Id, 0);
    int marked = 0;
    const QDate today = QDate::currentDate();
    QTreeWidgetItem *current = nullptr;
    for (const TTariffTableRowData *r : rows) {
        // A row whose zone got no node, such as one with zone id 0 while "Все зоны" is off, is
        // placed at the top level and is not lost.
        QTreeWidgetItem *zone = zoneItems.value(r->Rule.ZoneId);
        auto *item = zone ? new QTreeWidgetItem(zone, RowColumns(*r)) : new QTreeWidgetItem(FGrid, RowColumns(*r));
        item->setData(0, kIdRole, r->Rule.Id);
        item->setData(0, kKindRole, nkRow);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        // The same test as in RowShown. It can fail only when "Только активные" is off, because
        // otherwise such rows were left out above.
        const bool inForce = r->Rule.Active && (!r->Rule.StartDay.isValid() || r->Rule.StartDay <= today)
                             && (!r->Rule.EndDay.isValid() || today < r->Rule.EndDay);
        if (r->Rule.Incorrect) {
            ++marked;
            for (int c = 0; c < columns; ++c)
                item->setBackground(c, kMarked);
            item->setToolTip(0, QStringLiteral("Неправильная строка или пересекается с другой строкой"));
            // The zones above a marked row are red.
            for (QTreeWidgetItem *p = zone; p && p->data(0, kKindRole).toInt() == nkZone; p = p->parent())
                p->setForeground(0, QColor(Qt::red));
        }
        // Being out of force outranks being inherited, so an expired row of a parent is grey and
        // not green. The background of a marked row is independent of both.
        if (!inForce)
            for (int c = 0; c < columns; ++c)
                item->setForeground(c, QColor(Qt::gray));
        else if (r->Inherited)
            for (int c = 0; c < columns; ++c)
                item->setForeground(c, kParentRow);
        // The icon is set apart from the colour, so an inherited row can still be told from the
        // plan's own ones when it is grey.
        if (r->Inherited)
            item->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
        if (r->Rule.Id == focused)
            current = item;
    }
    const QSet<QString> expanded(FExpanded.cbegin(), FExpanded.cend());
    // Each node tells how many rows it holds at any depth.
    std::function<int(QTreeWidgetItem *)> count = [&](QTreeWidgetItem *I) {
        if (I->data(0, kKindRole).toInt() == nkRow)
            return 1;
        int n = 0;
        for (int c = 0; c < I->childCount(); ++c)
            n += count(I->child(c));
        if (n > 0)
            I->setText(0, I->text(0) + QStringLiteral(" (%1)").arg(n));
        // Without a saved state the nodes holding rows are open.
        if (FHaveExpanded ? expanded.contains(NodeKey(I)) : n > 0)
            I->setExpanded(true);
        return n;
    };
    for (int i = 0; i < FGrid->topLevelItemCount(); ++i)
        count(FGrid->topLevelItem(i));
    // With the view narrowed to zones that hold rows the whole tree is opened, whatever the saved
    // open nodes say.
    if (!FAllZones->isChecked())
        FGrid->expandAll();
    // Stays null when the focused row was deleted or is left out by the view; the grid then opens
    // without a restored focus.
    if (current) {
        FGrid->setCurrentItem(current);
        FGrid->scrollToItem(current);
    }
    // The second part appears only when the view leaves rows out: 12 shown of 15 loaded with 2
    // marked gives "Строк: 12 из 15" and then the marked count. Callers with a message of their
    // own have to set it after this method.
    FInfo->setText(QStringLiteral("Строк: %1").arg(rows.size())
                   + (rows.size() != FRows.size() ? QStringLiteral(" из %1").arg(FRows.size()) : QString())
                   + (marked ? QStringLiteral(", неправильных или пересекающихся: %1").arg(marked) : QString()));
    // Called directly because no focus change is signalled for a row that could not be restored.
    // It comes after the count so that an error in reading the zone codes replaces it in the
    // information line.
    ShowRowInfo();
}

// Walks the tree from top to bottom, also through closed and filtered-out nodes. Find and
// ExportXlsx rely on this order and check for hidden items themselves.
QList<QTreeWidgetItem *> TframeTariffTables::RowItems() const
{
    QList<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(FGrid); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == nkRow)
            out << *it;
    return out;
}

// A node is out of sight when it or a node above it is filtered out.
static bool Hidden(const QTreeWidgetItem *I)
{
    // isHidden tells only about the item itself, so every node up to the top has to be asked.
    for (; I; I = I->parent())
        if (I->isHidden())
            return true;
    return false;
}

// Looks through the rows after the current one and wraps round to the start. Zone and call-type
// nodes are not searched. The text is remembered only when something was found.
bool TframeTariffTables::Find(const QString &AText)
{
    const QString text = AText.trimmed();
    const QList<QTreeWidgetItem *> items = RowItems();
    const int n = int(items.size());
    if (text.isEmpty() || n == 0)
        return false;
    const QString mask = QLatin1Char('*') + text + QLatin1Char('*');
    // Gives -1 when nothing or a zone node is current, and the search then starts at the first
    // row.
    const int from = FGrid->currentItem() ? int(items.indexOf(FGrid->currentItem())) : -1;
    for (int step = 1; step <= n; ++step) {
        QTreeWidgetItem *i = items.at((from + step) % n);
        // With 5 rows and the current one at 3, the order is 4, 0, 1, 2, and then 3 itself is
        // skipped. If the current row is the only match, the search therefore ends with a beep.
        if (Hidden(i) || (from >= 0 && (from + step) % n == from))
            continue;
        if (ItemMatches(i, mask)) {
            // Leaves the found row as the only selected one, so commands that work on the
            // selection take just this row.
            FGrid->clearSelection();
            FGrid->setCurrentItem(i);
            i->setSelected(true);
            // Scrolling also opens the closed nodes above the row, so a match inside a collapsed
            // zone comes into sight.
            FGrid->scrollToItem(i);
            RememberSearch(text);
            return true;
        }
    }
    QApplication::beep();
    return false;
}

bool TframeTariffTables::Filter(const QString &AText)
{
    const QString text = AText.trimmed();
    QString bare = text;
    // A text of nothing but asterisks and spaces would match every row, so it is treated like an
    // empty one: the filter is dropped and the call counts as successful.
    bare.remove(QLatin1Char('*'));
    if (bare.trimmed().isEmpty()) {
        ClearFilter();
        return true;
    }
    const QString mask = QLatin1Char('*') + text + QLatin1Char('*');
    QSet<qint64> zones;
    // A failure returns before any item is touched, so the tree and an earlier filter stay as they
    // were. The error is kept in FLastError and shown in the information line.
    FLastError.clear();
    try {
        if (TbuDBConnection *db = CurrentDBConnection())
            zones = TTariffTableRoutines::ZonesByCodeText(db, FPlanId, text);
    } catch (const std::exception &e) {
        FLastError = ErrorText(e);
        FInfo->setText(FLastError);
        return false;
    }
    // The row items hold their own id and not their zone, so this map leads from the row to the
    // zone that the code search may have found.
    QHash<qint64, qint64> zoneOf;
    for (const TTariffTableRowData &r : FRows)
        zoneOf.insert(r.Rule.Id, r.Rule.ZoneId);
    int found = 0;
    const QList<QTreeWidgetItem *> items = RowItems();
    // Each row is set hidden or shown anew, so a second filter replaces the first one and does not
    // narrow it further. A row passes by its own texts or through its zone.
    for (QTreeWidgetItem *item : items) {
        const bool match = ItemMatches(item, mask) || zones.contains(zoneOf.value(item->data(0, kIdRole).toLongLong()));
        item->setHidden(!match);
        found += match ? 1 : 0;
    }
    // A zone or call type stays in sight while it holds a shown row (or is itself a match).
    std::function<bool(QTreeWidgetItem *)> keep = [&](QTreeWidgetItem *I) {
        if (I->data(0, kKindRole).toInt() == nkRow)
            return !I->isHidden();
        bool any = ItemMatches(I, mask) || zones.contains(I->data(0, kZoneRole).toLongLong());
        // The recursive call stands before the "or" on purpose: the other way round, the first
        // kept child would cut off the evaluation and its later siblings would not be visited.
        for (int c = 0; c < I->childCount(); ++c)
            any = keep(I->child(c)) || any;
        I->setHidden(!any);
        return any;
    };
    for (int i = 0; i < FGrid->topLevelItemCount(); ++i)
        keep(FGrid->topLevelItem(i));
    // The filter counts as set even if no row matched; the rows are then hidden, the call returns
    // false, and ClearFilter brings them back.
    FFiltered = true;
    if (FFilterAction)
        FFilterAction->setChecked(true);
    if (found)
        FGrid->expandAll();
    FInfo->setText(QStringLiteral("Отобрано строк: %1 из %2").arg(found).arg(items.size()));
    if (found)
        RememberSearch(text);
    else
        QApplication::beep();
    return found > 0;
}

void TframeTariffTables::ClearFilter()
{
    // The iterator also visits hidden items, so all of them are shown again. Nodes that Filter
    // opened stay open.
    for (QTreeWidgetItemIterator it(FGrid); *it; ++it)
        (*it)->setHidden(false);
    FFiltered = false;
    if (FFilterAction)
        FFilterAction->setChecked(false);
}

bool TframeTariffTables::ExportXlsx(const QString &AFileName)
{
    // libxlsxwriter takes UTF-8 and makes its own copy of the name, so the temporary byte array
    // may go at the end of the statement. The same holds for the strings written below.
    lxw_workbook *book = workbook_new(AFileName.toUtf8().constData());
    if (!book) {
        FInfo->setText(QStringLiteral("Файл не записан: ") + AFileName);
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    QString title = QStringLiteral("Таблицы тарификации");
    // The plan's name is taken from its first own row, as inherited rows carry the name of a
    // parent plan. Without own rows the title stays general.
    for (const TTariffTableRowData &r : FRows)
        if (!r.Inherited) {
            title += QStringLiteral(": ") + r.PlanName;
            break;
        }
    worksheet_write_string(sheet, 0, 0, title.toUtf8().constData(), bold);
    // The sheet is flat: each row names its zone before the grid's columns.
    worksheet_write_string(sheet, 1, 0, "Зона", bold);
    worksheet_set_column(sheet, 0, 0, 25, nullptr);
    QHash<qint64, QString> zoneOf;
    for (const TTariffTableRowData &r : FRows)
        zoneOf.insert(r.Rule.Id, r.ZoneName);
    // Column 0 is taken by the zone, so the grid's columns start at 1. Their original indexes are
    // kept in columns, because skipping the hidden ones shifts the numbering.
    lxw_col_t col = 1;
    QList<int> columns;
    for (int c = 0; c < FGrid->columnCount(); ++c)
        if (!FGrid->isColumnHidden(c)) {
            columns << c;
            worksheet_write_string(sheet, 1, col, FGrid->headerItem()->text(c).toUtf8().constData(), bold);
            // Turns a width in pixels into one in characters at about 7 pixels each, with a
            // minimum of 8: the 200 pixels of the first column become 28.
            worksheet_set_column(sheet, col, col, std::max(8, FGrid->columnWidth(c) / 7), nullptr);
            ++col;
        }
    // Rows 0 and 1 hold the title and the headings. The number of exported rows is later worked
    // out as row - 2, so another heading line would have to change both places.
    lxw_row_t row = 2;
    for (QTreeWidgetItem *item : RowItems()) {
        // Filtered-out rows are left out, while rows in merely closed nodes are exported.
        if (Hidden(item))
            continue;
        worksheet_write_string(sheet, row, 0, zoneOf.value(item->data(0, kIdRole).toLongLong()).toUtf8().constData(),
                               nullptr);
        col = 1;
        for (int c : columns) {
            const QString text = item->text(c);
            bool number = false;
            // The cost goes as a number when it reads as one (the text is the exact value).
            const double value = c == 4 ? text.toDouble(&number) : 0;
            if (number)
                worksheet_write_number(sheet, row, col, value, nullptr);
            else if (!text.isEmpty())
                worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
            ++col;
        }
        ++row;
    }
    // libxlsxwriter writes the file in this call, so a locked or unwritable target shows up only
    // here. It also frees the book with its sheets and formats, which must not be used afterwards.
    const bool ok = workbook_close(book) == LXW_NO_ERROR;
    FInfo->setText(ok ? QStringLiteral("Выгружено строк: %1 в %2").arg(row - 2).arg(AFileName)
                      : QStringLiteral("Файл не записан: ") + AFileName);
    return ok;
}

// Without a current row every label is still listed with an empty value, so the panel keeps the
// same lines as the focus moves between rows and zones.
QString TframeTariffTables::RowInfoText() const
{
    const qint64 id = CurrentRowId();
    const auto it = std::find_if(FRows.cbegin(), FRows.cend(), [id](const TTariffTableRowData &R) { return R.Rule.Id == id; });
    // The id is checked first because 0 stands for no current row. The iterator is used only where
    // this flag is true.
    const bool row = id != 0 && it != FRows.cend();
    const auto date = [](const QDate &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    QStringList lines;
    lines << QStringLiteral("Действие тарифа с %1 по %2").arg(row ? date(it->Rule.StartDay) : QString(),
                                                              row ? date(it->Rule.EndDay) : QString());
    lines << QStringLiteral("Зона: ") + (row ? it->ZoneName : QString());
    lines << QStringLiteral("Коды направлений: ") + (row ? it->Codes : QString());
    lines << QStringLiteral("Группа дней: ")
                 + (row ? it->DayGroupName + QLatin1Char(' ') + TariffRows::WeekdaysText(it->Rule.Weekdays) : QString());
    lines << QStringLiteral("Время звонка: ") + (row ? Band(it->Rule) : QString());
    lines << QStringLiteral("Метод округления значения: ") + (row ? it->VMethodName : QString());
    lines << QStringLiteral("Метод расчета скидки на тариф: ") + (row ? it->QMethodName : QString());
    lines << QStringLiteral("Единиц: ") + (row ? it->Cost : QString());
    // A null limit gives an empty text, so that it is not mistaken for a limit of 0.
    const auto speed = [](const QVariant &V) {
        return V.isNull() ? QString() : QStringLiteral("%1 бит/сек").arg(V.toLongLong());
    };
    lines << QStringLiteral("ограничение скорости вх.: ") + (row ? speed(it->SpeedLimitIn) : QString());
    lines << QStringLiteral("ограничение скорости исх.: ") + (row ? speed(it->SpeedLimitOut) : QString());
    lines << QStringLiteral("Группа доступа: ")
                 + (row && !it->AccessGroup.isNull() ? QString::number(it->AccessGroup.toLongLong()) : QString());
    lines << QStringLiteral("Параметры Radius-сервера");
    lines << QStringLiteral("Доп. параметры: ") + (row ? it->RadAttrList : QString());
    return lines.join(QLatin1Char('\n'));
}

void TframeTariffTables::ShowRowInfo()
{
    // Visibility is asked relative to the frame, as this also runs from the constructor, when the
    // frame itself is not shown yet and isVisible would be false.
    if (FInfoPanel && FInfoPanel->isVisibleTo(this))
        FInfoValues->setText(RowInfoText());
    // The codes need a database query for every change of focus, so nothing is read while the
    // panel is closed; its toggle calls this method once it is open.
    if (!FCodes || !FCodes->isVisibleTo(this))
        return;
    FCodes->clear();
    // Works for a zone node and for a row, whose zone is taken. On a call-type node it is 0 and
    // the list, cleared just above, stays empty.
    const qint64 zone = CurrentZoneId();
    TbuDBConnection *db = CurrentDBConnection();
    if (zone == 0 || !db)
        return;
    try {
        for (const TTariffTableRoutines::TCodeChoice &c : TTariffTableRoutines::ZoneCodes(db, zone))
            FCodes->addItem(c.Code + QStringLiteral("  ") + c.Name);
    } catch (const std::exception &e) {
        FInfo->setText(ErrorText(e));
    }
}

// Starts the rebilling checks after changes to the plan's rows. It returns arrNoRebill at once,
// leaving any open transaction alone, when the checks already ran, the frame works in a host,
// nothing was changed, rebilling is switched off, or no handler is set.
int TframeTariffTables::Done()
{
    if (FDone || FInHost || !FModified || NoNeedAutoRebill || !TPlanRoutines::StartAutoRebill())
        return arrNoRebill;
    // Set before the handler is called, so a second call of Done, even one made while the checks
    // run, starts nothing.
    FDone = true;
    TStartAutoRebill &rebill = TPlanRoutines::StartAutoRebill();
    rebill(this, arTariffPlan, FPlanId, aroTraffic, false, TDateTime(), QString());
    rebill(this, arTariffPlan, FPlanId, aroUnknowns, false, TDateTime(),
           QStringLiteral("В пределах действия услуг найден трафик в неизвестных. Вы можете его обработать или запустить "
                          "обработку неизвестных позже (в приложении bxBilling)."));
    // The results of the first two calls are not used. Only this one decides what is returned and
    // whether the open transaction is committed.
    const TAutoRebillResult result =
        rebill(this, arAny, FPlanId, aroAny, true, TDateTime(),
               QStringLiteral("Найден трафик для перетарификации (или обработки в неизвестных). Вы можете его обработать "
                              "или запустить обработку позже (в приложении bxBilling)."));
    // The rows were written as they were edited; what the check marked is kept or taken back.
    if (TbuDBConnection *db = CurrentDBConnection(); db && db->InTransaction()) {
        // Cancelling or an error takes back what the open transaction holds, the edited rows
        // included; any other result commits it.
        if (result == arrCancel || result == arrError)
            db->Rollback();
        else
            db->Commit();
    }
    return result;
}

// Selected zone and call-type nodes are passed over, so an operation on the selection does not
// spread to the rows below them.
QList<qint64> TframeTariffTables::SelectedRowIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : FGrid->selectedItems())
        if (i->data(0, kKindRole).toInt() == nkRow)
            ids << i->data(0, kIdRole).toLongLong();
    return ids;
}

QString TframeTariffTables::InfoText() const
{
    return FInfo->text();
}

// Inherited rows belong to a parent plan and are dropped from the selection. If none of the plan's
// own rows are left, no dialog opens.
void TframeTariffTables::ChangeRows(const std::function<void(QDialog *)> &AOnDialog)
{
    QList<qint64> ids;
    for (qint64 id : SelectedRowIds())
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !r.Inherited)
                ids << id;
    TbuDBConnection *db = CurrentDBConnection();
    if (ids.isEmpty() || !db)
        return;
    TfrmTariffTablesOperParams dialog(this, ids, TTariffPlanOps::LoadPlan(db, FPlanId), FInHost);
    // Runs before exec blocks, so the caller can reach the dialog while it is being set up.
    if (AOnDialog)
        AOnDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The flag only ever goes up here: a dialog that changed no row must not wipe out earlier
    // edits, which Done still has to check.
    FModified = FModified || dialog.SuccessCount() > 0;
    Reload();
    // Set after Reload, because ApplyView writes its own row count into the same line.
    FInfo->setText(dialog.SuccessCount() == ids.size()
                       ? QStringLiteral("Изменено %1 таблиц тарификации.").arg(ids.size())
                       : QStringLiteral("Изменено %1 из %2 таблиц тарификации.").arg(dialog.SuccessCount()).arg(ids.size()));
}

void TframeTariffTables::CopyRows(const std::function<void(QDialog *)> &AOnDialog)
{
    // The same choice as in ChangeRows: selected rows of this plan, without the inherited ones.
    QList<qint64> ids;
    for (qint64 id : SelectedRowIds())
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !r.Inherited)
                ids << id;
    TbuDBConnection *db = CurrentDBConnection();
    if (ids.isEmpty() || !db)
        return;
    TfrmCopyToTariffPlan dialog(this, ids, TTariffPlanOps::LoadPlan(db, FPlanId), FInHost);
    if (AOnDialog)
        AOnDialog(&dialog);
    if (dialog.exec() == QDialog::Accepted) {
        FModified = true;
        Reload();
    }
}

// Returns 0 when nothing is current or the focus is on a zone or call-type node; callers take 0 as
// no row.
qint64 TframeTariffTables::CurrentRowId() const
{
    QTreeWidgetItem *i = FGrid ? FGrid->currentItem() : nullptr;
    return i && i->data(0, kKindRole).toInt() == nkRow ? i->data(0, kIdRole).toLongLong() : 0;
}

qint64 TframeTariffTables::CurrentZoneId() const
{
    QTreeWidgetItem *i = FGrid ? FGrid->currentItem() : nullptr;
    if (!i)
        return 0;
    // The zone node answers for itself. A row item does not know its zone, so it is looked up in
    // FRows by id below.
    if (i->data(0, kKindRole).toInt() == nkZone)
        return i->data(0, kZoneRole).toLongLong();
    const qint64 id = CurrentRowId();
    for (const TTariffTableRowData &r : FRows)
        if (r.Rule.Id == id)
            return r.Rule.ZoneId;
    return 0;
}

void TframeTariffTables::AddRow(const std::function<void(QDialog *)> &AOnCard)
{
    // A new row starts with this plan and today's date. The frame itself writes nothing; once the
    // card is accepted it just notes the change and loads the rows again.
    TTariffTableRowData row;
    row.Rule.PlanId = FPlanId;
    row.Rule.StartDay = QDate::currentDate();
    TfrmTariffTableRow card(this, row, FInHost);
    // The zones of the selected zone nodes, then those of the selected rows, come checked.
    QList<qint64> zones;
    // A zone can be selected together with its rows or through several of them, so each id is
    // added once.
    for (QTreeWidgetItem *i : FGrid->selectedItems())
        if (i->data(0, kKindRole).toInt() == nkZone && !zones.contains(i->data(0, kZoneRole).toLongLong()))
            zones << i->data(0, kZoneRole).toLongLong();
    for (qint64 id : SelectedRowIds())
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !zones.contains(r.Rule.ZoneId))
                zones << r.Rule.ZoneId;
    // Done before the callback, so a caller that takes over the card sees the zones already
    // checked.
    card.CheckZones(zones);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        FModified = true;
        Reload();
    }
}

void TframeTariffTables::EditRow(const std::function<void(QDialog *)> &AOnCard)
{
    const qint64 id = CurrentRowId();
    const auto it = std::find_if(FRows.cbegin(), FRows.cend(), [id](const TTariffTableRowData &R) { return R.Rule.Id == id; });
    // Rows of parent plans are shown for reading, so they cannot be opened for editing from here.
    if (id == 0 || it == FRows.cend() || it->Inherited)
        return;
    TbuDBConnection *db = CurrentDBConnection();
    FLastError.clear();
    try {
        // When the edit cannot begin, the rows are loaded again and no card opens. The iterator is
        // invalid after that Reload, hence the immediate return.
        if (!TTariffTableRoutines::BeginEdit(db, id, FInHost)) {
            Reload();
            return;
        }
    } catch (const std::exception &e) {
        FLastError = ErrorText(e);
        FInfo->setText(FLastError);
        return;
    }
    // The iterator still points into FRows here; a Reload between finding the row and this line
    // would break it.
    TfrmTariffTableRow card(this, *it, FInHost);
    if (AOnCard)
        AOnCard(&card);
    // Every edit begun above and not accepted is ended with CancelEdit. After an accepted card no
    // such call is made, and the frame notes the change for Done.
    if (card.exec() != QDialog::Accepted)
        TTariffTableRoutines::CancelEdit(db, FInHost);
    else
        FModified = true;
    Reload();
}

bool TframeTariffTables::DeleteRow()
{
    // The selected rows and the rows directly under a selected zone, each once.
    QList<qint64> picked;
    // A node can stay selected after a filter has hidden it; skipping it keeps rows the user does
    // not see from being deleted.
    for (QTreeWidgetItem *i : FGrid->selectedItems()) {
        if (Hidden(i))
            continue;
        if (i->data(0, kKindRole).toInt() == nkRow)
            picked << i->data(0, kIdRole).toLongLong();
        else if (i->data(0, kKindRole).toInt() == nkZone)
            for (int c = 0; c < i->childCount(); ++c)
                if (i->child(c)->data(0, kKindRole).toInt() == nkRow && !i->child(c)->isHidden())
                    picked << i->child(c)->data(0, kIdRole).toLongLong();
    }
    QList<qint64> ids;
    // Picking a zone and one of its rows gives that row twice: 5, 6, 5 becomes 5, 6. Rows of
    // parent plans are dropped here as well.
    for (qint64 id : picked)
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !r.Inherited && !ids.contains(id))
                ids << id;
    if (ids.isEmpty())
        return false;
    FLastQuestion = FGrid->selectedItems().size() > 1 ? TariffRows::DeleteRowsQuestion(int(ids.size()))
                                                      : QStringLiteral("Удалить таблицу тарификации?");
    // A Confirm handler, when set, answers in place of the message box. The question is kept in
    // FLastQuestion either way.
    const bool yes = Confirm ? Confirm(FLastQuestion)
                             : QMessageBox::question(this, QStringLiteral("Удаление"), FLastQuestion) == QMessageBox::Yes;
    if (!yes)
        return false;
    FLastError.clear();
    try {
        TTariffTableRoutines::DeleteRows(CurrentDBConnection(), ids, FInHost);
        FModified = true;
    } catch (const std::exception &e) {
        FLastError = ErrorText(e);
    }
    // The rows are loaded again even after a failure, so the tree shows what the database holds.
    Reload();
    // The error was stored and is shown only now, because the Reload above has put the row count
    // into the information line.
    if (!FLastError.isEmpty())
        FInfo->setText(FLastError);
    return FLastError.isEmpty();
}

