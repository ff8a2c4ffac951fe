// The grid commands of the tools: the two action lists, the template toolbar, the tools popup
// menu and the shared submenus, their enabling, and the commands that are more than a forward.

#include "ui/tools_panel.h"

#include "ui/data_form.h"
#include "ui/grid_frames.h"
#include "ui/vst_wrapper.h"
#include "ui/wrapper_tools.h"

#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QApplication>
#include <QRegularExpression>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the grid commands in two families and wires them to menus and toolbars. PMActions serve
// the popup menus and act on CurrentWrapper, while TBActions are a template whose per-toolbar
// copies find their own grid through ActionWrapper. Handlers shared by both families pass the
// sender to CheckCurrentWrapperByAction before they read CurrentWrapper, so the grid is settled
// first. CreateActions has to run before CreateMenus, which puts the action pointers into menus,
// and before BuildToolBar, which asks for the copies by name. The enabling handlers set here run
// through UpdateAllActions, which the popups call once the grid under the mouse is prepared.
TbvxAction *Make(QObject *Owner, std::vector<TbvxAction *> &List, const char *Name, const QString &Caption,
                 const QString &Hint, int Image, const QString &Category = QString(), int Shortcut = 0)
{
    auto *A = new TbvxAction(QString::fromLatin1(Name), Caption, Owner);
    // Without a hint the tooltip is the caption cut at the tab, so "Печать...\tCtrl+P" gives
    // "Печать...". The temporary QString matters because remove() edits the string it is called
    // on.
    A->setToolTip(Hint.isEmpty() ? QString(Caption).remove(QRegularExpression(QStringLiteral("\\t.*"))) : Hint);
    A->SetCategory(Category);
    // The key goes into Tag as a plain number and is not active there; 0 means the command has no
    // key.
    A->SetTag(Shortcut);
    List.push_back(A);
    // A negative Image means no picture, and then the image list is not attached either.
    if (Image >= 0) {
        if (auto *T = qobject_cast<TfrmWrapperTools *>(Owner))
            A->SetImages(T->ImageList);
        A->SetImageIndex(Image);
    }
    return A;
}

// Packs modifiers and key into one int so that the pair fits into Tag: Ctrl+F is 0x04000000 | 0x46
// = 0x04000046.
int Key(QKeyCombination C)
{
    return C.toCombined();
}

} // namespace

// Finds the grid of the toolbar that holds the action. The result is null when there is no
// GlobalWrapperTools or no toolbar item is found for the action, so callers have to test it before
// use.
TswVSTWrapper *TfrmWrapperTools::ActionWrapper(TbvxAction *A) const
{
    if (GlobalWrapperTools)
        if (TToolBarsListItem *I = GlobalWrapperTools->FindToolBarsListItem(A))
            return I->CurrentWrapper();
    return nullptr;
}

void TfrmWrapperTools::CreateActions()
{
    auto &P = PMActions;
    // The category decides the enabling rule in OnUpdate below: "TW" follows Prepared, "Fields"
    // and "Filter" are always enabled. A new action with a wrong category silently gets the wrong
    // rule.
    const QString TW = QStringLiteral("TW"), Fl = QStringLiteral("Fields"), Fi = QStringLiteral("Filter");
    acTools = Make(this, P, "acTools", QStringLiteral("Инструменты"), QString(), -1, TW);
    acGroupByField = Make(this, P, "acGroupByField", QStringLiteral("Группировать"), QString(), -1);
    acExpand = Make(this, P, "acExpand", QStringLiteral("Развернуть группы"), QStringLiteral("Развернуть группы (Ctrl+Shift+=)"), -1);
    // Expand and collapse receive a real shortcut here. Other captions in this list merely show
    // their keys as text after the tab.
    acExpand->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal));
    acCollapse = Make(this, P, "acCollapse", QStringLiteral("Свернуть группы"), QStringLiteral("Свернуть группы (Ctrl+Shift+-)"), -1);
    acCollapse->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus));
    acCancelGroup = Make(this, P, "acCancelGroup", QStringLiteral("Отменить группировку"), QString(), -1);
    acResetGroup = Make(this, P, "acResetGroup", QStringLiteral("Группировать по умолчанию"), QString(), -1);
    acCancelSort = Make(this, P, "acCancelSort", QStringLiteral("Отменить сортировку"), QString(), -1);
    acFields = Make(this, P, "acFields", QStringLiteral("Столбцы\tAlt+L"), QStringLiteral("Столбцы (Alt+L)"), 8, TW);
    acFilterOnOff = Make(this, P, "acFilterOnOff", QStringLiteral("Включить фильтр"), QString(), 7);
    acFilterSetup = Make(this, P, "acFilterSetup", QStringLiteral("Настроить фильтр\tAlt+F"), QStringLiteral("Настроить фильтр (Alt+F)"), -1);
    acFilterByCurVal = Make(this, P, "acFilterByCurVal", QStringLiteral("Фильтр по текущему значению"), QString(), -1);
    acFormatOnOff = Make(this, P, "acFormatOnOff", QStringLiteral("Включить усл. форматирование"), QString(), 11);
    acFormatSetup = Make(this, P, "acFormatSetup", QStringLiteral("Настроить усл. форматирование\tAlt+C"),
                         QStringLiteral("Настроить условное форматирование (Alt+C)"), -1);
    acTotalsOnOff = Make(this, P, "acTotalsOnOff", QStringLiteral("Включить итоги"), QString(), 12);
    acTotalsSetup = Make(this, P, "acTotalsSetup", QStringLiteral("Настроить итоги\tAlt+T"), QStringLiteral("Настроить итоги (Alt+T)"), -1);
    acTotalsCalc = Make(this, P, "acTotalsCalc", QStringLiteral("Посчитать итоги..."), QString(), -1);
    acPrint = Make(this, P, "acPrint", QStringLiteral("Печать...\tCtrl+P"), QStringLiteral("Печать... (Ctrl+P)"), 9);
    acExportToRTF = Make(this, P, "acExportToRTF", QStringLiteral("acExportToRTF"), QString(), 10);
    // Visibility also controls enabling: the last branch of OnUpdate enables only a visible
    // action, so this one stays disabled for as long as it is hidden.
    acExportToRTF->setVisible(false);
    acFResetPos = Make(this, P, "acFResetPos", QStringLiteral("Сбросить порядок"), QString(), -1, Fl);
    acFResetWidth = Make(this, P, "acFResetWidth", QStringLiteral("Сбросить ширину"), QString(), -1, Fl);
    acFResetVisible = Make(this, P, "acFResetVisible", QStringLiteral("Сбросить видимость"), QString(), -1, Fl);
    acFResetAll = Make(this, P, "acFResetAll", QStringLiteral("Сбросить всё"), QString(), -1, Fl);
    acSort = Make(this, P, "acSort", QStringLiteral("Сортировка\tAlt+S"), QStringLiteral("Сортировка (Alt+S)"), 5, TW);
    acGroup = Make(this, P, "acGroup", QStringLiteral("Группировка\tAlt+G"), QStringLiteral("Группировка (Alt+G)"), 6, TW);
    acFilter = Make(this, P, "acFilter", QStringLiteral("Фильтры\tAlt+F"), QStringLiteral("Фильтры (Alt+F)"), 7, TW);
    acExportToExcel = Make(this, P, "acExportToExcel", QStringLiteral("Экспорт в Microsoft Excel"), QString(), 1);
    acExport = Make(this, P, "acExport", QStringLiteral("Экспорт..."), QString(), 3);
    acToolBar = Make(this, P, "acToolBar", QStringLiteral("Панель инструментов\tCtrl+T"), QStringLiteral("Панель инструментов (Ctrl+T)"), -1);
    acFormat = Make(this, P, "acFormat", QStringLiteral("Усл. форматирование\tAlt+C"), QStringLiteral("Условное форматирование (Alt+C)"), 11, TW);
    acTotals = Make(this, P, "acTotals", QStringLiteral("Итоги\tAlt+T"), QStringLiteral("Итоги (Alt+T)"), 12, TW);
    acSearch = Make(this, P, "acSearch", QStringLiteral("Поиск\tCtrl+F"), QStringLiteral("Поиск (Ctrl+F)"), 4, TW);
    acFSAll = Make(this, P, "acFSAll", QStringLiteral("Выделить всё"), QString(), -1, Fi);
    acFSClear = Make(this, P, "acFSClear", QStringLiteral("Очистить"), QString(), -1, Fi);
    acFSInvert = Make(this, P, "acFSInvert", QStringLiteral("Инвертировать"), QString(), -1, Fi);
    acFAutoFit = Make(this, P, "acFAutoFit", QStringLiteral("Подогнать ширину\tCtrl+NUM_Plus"), QStringLiteral("Подогнать ширину (Ctrl+NUM_Plus)"), -1, Fl);
    acCopy = Make(this, P, "acCopy", QStringLiteral("Копировать\tCtrl+C"), QStringLiteral("Копировать (Ctrl+C)"), 0);
    acCopyCell = Make(this, P, "acCopyCell", QStringLiteral("Копировать значение"), QString(), -1);
    acCopyRow = Make(this, P, "acCopyRow", QStringLiteral("Копировать строку"), QString(), -1);
    acCopyColumn = Make(this, P, "acCopyColumn", QStringLiteral("Копировать столбец"), QString(), -1);
    acCopyAll = Make(this, P, "acCopyAll", QStringLiteral("Копировать всё"), QString(), -1);
    acFAutoVisible = Make(this, P, "acFAutoVisible", QStringLiteral("Видимость по содержимому"), QString(), -1, Fl);
    acFSortPos = Make(this, P, "acFSortPos", QStringLiteral("Порядок по алфавиту"), QString(), -1, Fl);
    // OnUpdate reports an open page, an active list or a shown toolbar through setChecked, which
    // is displayed only by a checkable action.
    for (TbvxAction *A : {acFields, acSort, acGroup, acFilter, acFormat, acTotals, acSearch, acFilterOnOff,
                          acFormatOnOff, acTotalsOnOff, acToolBar})
        A->setCheckable(true);

    auto &T = TBActions;
    // The last argument is the key kept in Tag. Qt treats a key held by two enabled actions in the
    // same scope as ambiguous and triggers neither, which is why the template's own shortcuts are
    // cleared at the end of this method.
    tbacFields = Make(this, T, "tbacFields", QStringLiteral("Столбцы"), QString(), 8, QString(), Key(Qt::ALT | Qt::Key_L));
    tbacSort = Make(this, T, "tbacSort", QStringLiteral("Сортировка"), QString(), 5, QString(), Key(Qt::ALT | Qt::Key_S));
    tbacGroup = Make(this, T, "tbacGroup", QStringLiteral("Группировка"), QString(), 6, QString(), Key(Qt::ALT | Qt::Key_G));
    // For filter, formatting and totals, Alt+Shift plus the letter switches the list and Alt plus
    // the letter opens its setup. Keep the pairs apart when adding keys.
    tbacFilterOnOff = Make(this, T, "tbacFilterOnOff", QStringLiteral("Фильтр"), QString(), 7, QString(), Key(Qt::ALT | Qt::SHIFT | Qt::Key_F));
    tbacFilterSetup = Make(this, T, "tbacFilterSetup", QStringLiteral("Настроить фильтр"), QString(), -1, QString(), Key(Qt::ALT | Qt::Key_F));
    tbacFilterByCurVal = Make(this, T, "tbacFilterByCurVal", QStringLiteral("Фильтр по текущему значению"), QString(), -1);
    tbacFormatOnOff = Make(this, T, "tbacFormatOnOff", QStringLiteral("Усл. форматирование"), QStringLiteral("Условное форматирование"), 11, QString(), Key(Qt::ALT | Qt::SHIFT | Qt::Key_C));
    tbacFormatSetup = Make(this, T, "tbacFormatSetup", QStringLiteral("Настроить усл. форматирование"), QStringLiteral("Настроить условное форматирование"), -1, QString(), Key(Qt::ALT | Qt::Key_C));
    tbacTotalsOnOff = Make(this, T, "tbacTotalsOnOff", QStringLiteral("Итоги"), QString(), 12, QString(), Key(Qt::ALT | Qt::SHIFT | Qt::Key_T));
    tbacTotalsSetup = Make(this, T, "tbacTotalsSetup", QStringLiteral("Настроить итоги"), QString(), -1, QString(), Key(Qt::ALT | Qt::Key_T));
    tbacTotalsCalc = Make(this, T, "tbacTotalsCalc", QStringLiteral("Посчитать итоги..."), QString(), -1);
    tbacSearch = Make(this, T, "tbacSearch", QStringLiteral("Поиск"), QString(), 4, QString(), Key(Qt::CTRL | Qt::Key_F));
    tbacCopy = Make(this, T, "tbacCopy", QStringLiteral("Копировать"), QString(), 0, QString(), Key(Qt::CTRL | Qt::Key_C));
    tbacExportToRTF = Make(this, T, "tbacExportToRTF", QStringLiteral("acExportToRTF"), QString(), 10);
    tbacExportToRTF->setVisible(false);
    tbacExportToExcel = Make(this, T, "tbacExportToExcel", QStringLiteral("Экспорт в Microsoft Excel"), QString(), 1);
    tbacExport = Make(this, T, "tbacExport", QStringLiteral("Экспорт..."), QString(), 3);
    tbacPrint = Make(this, T, "tbacPrint", QStringLiteral("Печать..."), QString(), 9, QString(), Key(Qt::CTRL | Qt::Key_P));
    // BuildToolBar adds no button for the three "Hidden" commands, so their keys are the way to
    // reach them.
    tbacSearchNext = Make(this, T, "tbacSearchNext", QStringLiteral("tbacSearchNext"), QString(), -1, QStringLiteral("Hidden"), Key(QKeyCombination(Qt::Key_F3)));
    tbacSearchPrev = Make(this, T, "tbacSearchPrev", QStringLiteral("tbacSearchPrev"), QString(), -1, QStringLiteral("Hidden"), Key(Qt::SHIFT | Qt::Key_F3));
    tbacToolbar = Make(this, T, "tbacToolbar", QStringLiteral("Панель инструментов"), QString(), -1, QStringLiteral("Hidden"), Key(Qt::CTRL | Qt::Key_T));
    for (TbvxAction *A : {tbacFilterOnOff, tbacFormatOnOff, tbacTotalsOnOff, tbacSearch})
        A->setCheckable(true);

    // ---- execution (pages are looked up when run: they are made after the actions)
    const auto Page = [this](QWidget *TfrmWrapperTools::*Pg) {
        // Captures the pointer to the member, not the page itself, so the page is read at the
        // moment of the click. Capturing its value here would freeze whatever the field held
        // before the page was made.
        return [this, Pg](TbvxAction *S) {
            CheckCurrentWrapperByAction(S);
            ShowPage(this->*Pg, true);
        };
    };
    acFields->OnExecute = tbacFields->OnExecute = Page(&TfrmWrapperTools::twFields);
    acSort->OnExecute = tbacSort->OnExecute = Page(&TfrmWrapperTools::twSort);
    acGroup->OnExecute = tbacGroup->OnExecute = Page(&TfrmWrapperTools::twGroup);
    acFilter->OnExecute = Page(&TfrmWrapperTools::twFilter);
    acFormat->OnExecute = Page(&TfrmWrapperTools::twFormat);
    acTotals->OnExecute = Page(&TfrmWrapperTools::twTotals);
    acSearch->OnExecute = tbacSearch->OnExecute = Page(&TfrmWrapperTools::twSearch);
    // A setup command first selects the sender's grid and then runs the popup family's page
    // action, so both families open the page by the same path.
    acFilterSetup->OnExecute = tbacFilterSetup->OnExecute = [this](TbvxAction *S) { CheckCurrentWrapperByAction(S); acFilter->Execute(); };
    acFormatSetup->OnExecute = tbacFormatSetup->OnExecute = [this](TbvxAction *S) { CheckCurrentWrapperByAction(S); acFormat->Execute(); };
    acTotalsSetup->OnExecute = tbacTotalsSetup->OnExecute = [this](TbvxAction *S) { CheckCurrentWrapperByAction(S); acTotals->Execute(); };
    acTools->OnExecute = [](TbvxAction *) {};
    // The popup's acFilter is passed for both senders, because ToggleList uses it only to open the
    // page. The null test is needed after the sender check, since there may still be no current
    // grid.
    acFilterOnOff->OnExecute = tbacFilterOnOff->OnExecute = [this](TbvxAction *S) {
        CheckCurrentWrapperByAction(S);
        if (CurrentWrapper)
            ToggleList(twFilter, acFilter, CurrentWrapper->LocalFilters());
    };
    acFormatOnOff->OnExecute = tbacFormatOnOff->OnExecute = [this](TbvxAction *S) {
        CheckCurrentWrapperByAction(S);
        if (CurrentWrapper)
            ToggleList(twFormat, acFormat, CurrentWrapper->Formattings());
    };
    acTotalsOnOff->OnExecute = tbacTotalsOnOff->OnExecute = [this](TbvxAction *S) {
        CheckCurrentWrapperByAction(S);
        if (CurrentWrapper)
            ToggleList(twTotals, acTotals, CurrentWrapper->AggrList());
    };
    acGroupByField->OnExecute = [this](TbvxAction *S) { acGroupByFieldExecute(S); };
    acFilterByCurVal->OnExecute = tbacFilterByCurVal->OnExecute = [this](TbvxAction *S) { acFilterByCurValExecute(S); };
    acTotalsCalc->OnExecute = tbacTotalsCalc->OnExecute = [this](TbvxAction *S) { acTotalsCalcExecute(S); };
    // One handler serves both commands, and the sender tells which way to go. It visits only the
    // top-level nodes, so the expanded state of deeper levels is not set here.
    acExpand->OnExecute = acCollapse->OnExecute = [this](TbvxAction *S) {
        if (!CurrentVST)
            return;
        for (PVirtualNode N = CurrentVST->GetFirstChildNoInit(nullptr); N; N = CurrentVST->GetNextSibling(N))
            CurrentVST->SetExpanded(N, S == acExpand);
    };
    // Cancelling is a grouping request with an empty field name.
    acCancelGroup->OnExecute = [this](TbvxAction *) {
        if (CurrentWrapper)
            CurrentWrapper->GroupByField(QString(), true);
    };
    acResetGroup->OnExecute = [this](TbvxAction *) {
        if (CurrentWrapper)
            CurrentWrapper->ResetGroups();
    };
    acCancelSort->OnExecute = [this](TbvxAction *) {
        if (CurrentWrapper)
            CurrentWrapper->CancelSort(true);
    };
    acToolBar->OnExecute = tbacToolbar->OnExecute = [this](TbvxAction *S) {
        CheckCurrentWrapperByAction(S);
        TswVSTWrapper *W = CurrentWrapper;
        // The toolbars live in GlobalWrapperTools, so without it there is nothing to show or hide
        // and the command fails with a message.
        if (!GlobalWrapperTools)
            throw EbvxException(QStringLiteral("Can't find a toolbar"));
        QToolBar *TB = GlobalWrapperTools->GetToolBarsListItem(W)->ToolBar();
        TB->setVisible(!TB->isVisible());
    };
    acPrint->OnExecute = tbacPrint->OnExecute = [this](TbvxAction *S) { acPrintExecute(S); };
    acExport->OnExecute = tbacExport->OnExecute = [this](TbvxAction *S) { acExportExecute(S); };
    acExportToExcel->OnExecute = tbacExportToExcel->OnExecute = [this](TbvxAction *S) { acExportToExcelExecute(S); };
    acExportToRTF->OnExecute = tbacExportToRTF->OnExecute = [this](TbvxAction *S) { CheckCurrentWrapperByAction(S); };
    acCopy->OnExecute = acCopyCell->OnExecute = tbacCopy->OnExecute = [this](TbvxAction *S) { acCopyCellExecute(S); };
    acCopyRow->OnExecute = [this](TbvxAction *S) { acCopyRowExecute(S); };
    acCopyColumn->OnExecute = [this](TbvxAction *S) { acCopyColumnExecute(S); };
    acCopyAll->OnExecute = [this](TbvxAction *S) { acCopyAllExecute(S); };
    tbacSearchNext->OnExecute = [this](TbvxAction *S) { CheckCurrentWrapperByAction(S); btnSearchNextClick(false); };
    tbacSearchPrev->OnExecute = [this](TbvxAction *S) { CheckCurrentWrapperByAction(S); btnSearchNextClick(true); };
    // Wraps the column commands with the null test and hands them the wrapper current at the time
    // of the click. They don't look at the sender, so the grid must have been chosen before, as
    // the popup and the submenus do when they open.
    const auto Fields = [this](auto F) {
        return [this, F](TbvxAction *) {
            if (!CurrentWrapper)
                return;
            F(CurrentWrapper);
        };
    };
    // The three flags of ResetColumns are order, visibility and width, in that sequence; the next
    // commands differ only in which are set. The fields page is refreshed afterwards because it
    // shows the same columns.
    acFResetPos->OnExecute = Fields([this](TswVSTWrapper *W) { W->ResetColumns(true, false, false); RefreshFieldsPage(false); });
    acFResetWidth->OnExecute = Fields([this](TswVSTWrapper *W) { W->ResetColumns(false, false, true); RefreshFieldsPage(false); });
    acFResetVisible->OnExecute = Fields([this](TswVSTWrapper *W) { W->ResetColumns(false, true, false); RefreshFieldsPage(false); });
    acFResetAll->OnExecute = Fields([this](TswVSTWrapper *W) { W->ResetColumns(true, true, true); RefreshFieldsPage(false); });
    acFAutoVisible->OnExecute = Fields([](TswVSTWrapper *W) { W->SetColumnsVisibilityByData(); });
    acFSortPos->OnExecute = Fields([](TswVSTWrapper *W) { W->SortColumnsByName(); });
    acFAutoFit->OnExecute = Fields([](TswVSTWrapper *W) {
        TVirtualStringTree *T = W->Tree();
        // Groups the width changes of all columns into one update; EndUpdate below must balance
        // it.
        T->BeginUpdate();
        for (int c = 0; c < T->Header().Columns().Count(); ++c) {
            // The header text plus 16 pixels is the lower limit of the width. With a header of 60
            // the start is 76; a cell text of 90 with a text margin of 4 needs 90 + 8 + 4 = 102,
            // so the column becomes 102.
            int Width = T->fontMetrics().horizontalAdvance(T->Header().Columns()[c].Text) + 16;
            int Rows = 0;
            // Measures at most 2000 rows per column, which bounds the time on large grids; a wider
            // text further down does not count. The NoInit walk avoids initialising nodes merely
            // to measure them.
            for (PVirtualNode N = T->GetFirstVisibleNoInit(); N && Rows < 2000; N = T->GetNextVisibleNoInit(N), ++Rows)
                Width = std::max(Width, T->fontMetrics().horizontalAdvance(T->Text(N, c)) + 2 * T->TextMargin() + 4);
            T->Header().Columns()[c].SetWidth(Width);
        }
        T->EndUpdate();
    });
    // Mode 0 checks all values, 1 unchecks all, 2 inverts. In mode 2 a checked node fails both
    // conditions below and becomes unchecked.
    const auto Values = [this](int Mode) {
        return [this, Mode](TbvxAction *) {
            for (PVirtualNode N = vstFilterValues->GetFirstNoInit(); N; N = vstFilterValues->GetNextNoInit(N)) {
                // The old state has to be read before SetCheckState overwrites it, otherwise
                // inverting would have nothing to invert.
                const bool C = IsChecked(vstFilterValues->CheckState(N));
                vstFilterValues->SetCheckState(N, (Mode == 0 || (Mode == 2 && !C)) ? csCheckedNormal : csUncheckedNormal);
            }
            vstFilterValues->Invalidate();
        };
    };
    acFSAll->OnExecute = Values(0);
    acFSClear->OnExecute = Values(1);
    acFSInvert->OnExecute = Values(2);

    // ---- enabling
    for (TbvxAction *A : PMActions)
        A->OnUpdate = [this](TbvxAction *A) {
            // The inner A hides the loop variable: one handler body is shared and chooses its rule
            // by comparing A with the member pointers. The branches use W on the strength of
            // Prepared, so Prepared must not be true while CurrentWrapper is null.
            TswVSTWrapper *W = CurrentWrapper;
            TbuRecordSet *R = Prepared ? W->Records() : nullptr;
            const int RC = R ? R->RecordCount() : 0;
            const bool Output = A->isVisible() && Prepared && RC >= 1;
            // These stay enabled without a grid. The column handlers test CurrentWrapper
            // themselves, and acTools does nothing when executed. This test must come before the
            // "TW" one, because acTools has that category too.
            if (A == acTools || A->Category() == QLatin1String("Fields") || A->Category() == QLatin1String("Filter")) {
                A->setEnabled(true);
            } else if (A->Category() == QLatin1String("TW") || A == acFilterSetup || A == acFormatSetup || A == acTotalsSetup) {
                A->setEnabled(Prepared);
                // The setup actions and any other action without a page here give null and keep
                // their check state. A page action is checked only while its page is current and
                // the tools window is visible, so closing the window unchecks it.
                if (QWidget *Pg = A == acFields ? twFields : A == acSort ? twSort : A == acGroup ? twGroup
                                  : A == acFilter ? twFilter : A == acFormat ? twFormat : A == acTotals ? twTotals
                                  : A == acSearch ? twSearch : nullptr)
                    A->setChecked(FCurrentTW == Pg && twTools->isVisible());
            } else if (A == acGroupByField) {
                A->setEnabled(Prepared2 && W->UserCanGroup());
            } else if (A == acExpand || A == acCollapse) {
                A->setEnabled(Prepared && RC >= 1);
            } else if (A == acCancelGroup || A == acResetGroup) {
                // Cancel and reset share one place in the menu, and each one's update sets both,
                // so they can't disagree. With OnResetGroups set and grouping off, reset is shown;
                // once grouping is on, cancel replaces it. Without OnResetGroups cancel is shown
                // all the time and merely disabled while there is no grouping. Without a wrapper
                // both are hidden.
                const bool On = Prepared && W->UserCanGroup() && W->GroupList()->Enabled();
                const bool CancelVisible = W && (!W->OnResetGroups || On);
                acCancelGroup->setEnabled(On);
                acCancelGroup->setVisible(CancelVisible);
                acResetGroup->setEnabled(W && W->UserCanGroup() && W->OnResetGroups);
                acResetGroup->setVisible(W && !CancelVisible);
            } else if (A == acCancelSort) {
                A->setEnabled(Prepared && W->UserCanSort() && W->SortList()->Enabled());
            } else if (A == acFilterOnOff || A == acFormatOnOff || A == acTotalsOnOff) {
                // The casts give the branches of the conditional a common pointer type. L stays
                // null when nothing is prepared, which leaves the action disabled and unchecked.
                TFieldListItemsList *L = !Prepared ? nullptr : A == acFilterOnOff ? static_cast<TFieldListItemsList *>(W->LocalFilters())
                                         : A == acFormatOnOff ? static_cast<TFieldListItemsList *>(W->Formattings()) : W->AggrList();
                const bool On = L && L->Enabled();
                A->setEnabled(Prepared);
                A->setChecked(On);
                // The text names what the next click will do: an enabled list shows the "Off"
                // caption and hint, a disabled one the "On" pair.
                const TOnOffTexts &T = A == acFilterOnOff ? FFilterTexts : A == acFormatOnOff ? FFormatTexts : FTotalsTexts;
                A->setText(On ? T.OffC : T.OnC);
                A->setToolTip(On ? T.OffH : T.OnH);
            } else if (A == acFilterByCurVal) {
                A->setEnabled(Prepared && W->CurrentField() && W->CurrentRecord());
            } else if (A == acTotalsCalc) {
                // Totals need more than one record, whereas the output commands are content with
                // one.
                A->setEnabled(Prepared && RC > 1);
            } else if (A == acToolBar) {
                QToolBar *TB = Prepared ? FindWrapperToolsToolBar(W) : nullptr;
                A->setEnabled(Prepared);
                A->setChecked(TB && TB->isVisible());
            } else if (A == acCopyCell) {
                // A focused node is enough when there is no current record, so a cell can be
                // copied from a row that has no record behind it.
                A->setEnabled(Prepared && W->CurrentField() && (W->CurrentRecord() || CurrentVST->FocusedNode()));
            } else if (A == acCopyRow) {
                A->setEnabled(Prepared && W->CurrentRecord());
            } else if (A == acCopyColumn) {
                A->setEnabled(Prepared && W->CurrentField());
            } else {
                // What remains, such as copying, printing and export, needs a visible action and
                // at least one record.
                if (A == acExport)
                    A->setVisible(true);
                A->setEnabled(Output && A->isVisible());
            }
        };
    for (TbvxAction *A : TBActions)
        A->OnUpdate = [this](TbvxAction *A) {
            // Several toolbars can exist at once, so each copy asks for its own grid and not for
            // CurrentWrapper, which may belong to another one.
            TswVSTWrapper *T = ActionWrapper(A);
            TbuRecordSet *RT = T ? T->Records() : nullptr;
            const int RC = RT ? RT->RecordCount() : 0;
            // Matching goes by object name because a toolbar's copy is a different object from the
            // template, and comparing with the tbac members would miss it. Renaming an action in
            // the list above therefore means changing it here and in BuildToolBar as well.
            const QString N = A->objectName();
            if (N == QLatin1String("tbacToolbar")) {
                A->setEnabled(true);
            } else if (N == QLatin1String("tbacFilterByCurVal")) {
                A->setEnabled(T && T->CurrentField() && T->CurrentRecord());
            } else if (N == QLatin1String("tbacTotalsCalc")) {
                A->setEnabled(T && RC > 1);
            } else if (N == QLatin1String("tbacSearch")) {
                A->setEnabled(A->isVisible() && T && RC >= 1);
            } else if (N == QLatin1String("tbacCopy")) {
                std::unique_ptr<TbuRecordSet> Dummy;
                // Either a current record or a current field will do for copying, unlike the
                // filter by current value, which needs both.
                A->setEnabled(T && RC >= 1 && (T->CurrentRecord() || T->CurrentField()));
            } else if (N.startsWith(QLatin1String("tbacExport")) || N == QLatin1String("tbacPrint") ||
                       N == QLatin1String("tbacSearchNext") || N == QLatin1String("tbacSearchPrev")) {
                if (N == QLatin1String("tbacExport"))
                    A->setVisible(true);
                A->setEnabled(A->isVisible() && T && RC >= 1);
            } else {
                // For the three switches below, isEnabled stands for T and its records being
                // present. It must stay first in each condition, since the right side dereferences
                // T.
                A->setEnabled(T && RT);
                if (N == QLatin1String("tbacFilterOnOff"))
                    A->setChecked(A->isEnabled() && T->LocalFilters()->Enabled());
                else if (N == QLatin1String("tbacFormatOnOff"))
                    A->setChecked(A->isEnabled() && T->Formattings()->Enabled());
                else if (N == QLatin1String("tbacTotalsOnOff"))
                    A->setChecked(A->isEnabled() && T->AggrList()->Enabled());
            }
        };
    // The template keeps its shortcuts in Tag; the toolbars' copies switch them on.
    for (TbvxAction *A : TBActions)
        A->setShortcut(QKeySequence());
}

// Refreshes the popup actions and then the copies on all toolbars. The copies are held by
// QPointer, which turns null when an action is destroyed, hence the test before each update.
void TfrmWrapperTools::UpdateAllActions()
{
    for (TbvxAction *A : PMActions)
        A->Update();
    if (GlobalWrapperTools)
        for (auto &I : GlobalWrapperTools->ToolBars())
            for (const QPointer<TbvxAction> &A : I->Actions())
                if (A)
                    A->Update();
}

void TfrmWrapperTools::CreateMenus()
{
    // The commands put into the column, sort and group submenus here form a fixed head, to which
    // FillColumnsSubmenu appends one item per column. It recognises the head by its length, so
    // adding or removing an entry here requires the matching number there.
    smiColumns = new QMenu(QStringLiteral("Столбцы"), this);
    smiColumns->setObjectName(QStringLiteral("smiColumns"));
    QMenu *Reset = smiColumns->addMenu(QStringLiteral("Сбросить"));
    Reset->addActions({acFResetPos, acFResetVisible, acFResetWidth});
    Reset->addSeparator();
    Reset->addAction(acFResetAll);
    smiColumns->addActions({acFSortPos, acFAutoVisible, acFAutoFit});
    smiColumns->addSeparator();
    smiSort = new QMenu(QStringLiteral("Сортировка"), this);
    smiSort->setObjectName(QStringLiteral("smiSort"));
    smiSort->addAction(acCancelSort);
    smiSort->addSeparator();
    smiGroup = new QMenu(QStringLiteral("Группировка"), this);
    smiGroup->setObjectName(QStringLiteral("smiGroup"));
    smiGroup->addActions({acCancelGroup, acResetGroup, acExpand, acCollapse});
    smiGroup->addSeparator();
    smiTotals = new QMenu(QStringLiteral("Итоги"), this);
    smiTotals->addActions({acTotalsSetup, acTotalsCalc});
    smiTotals->addSeparator();
    smiCopy = new QMenu(QStringLiteral("Копировать"), this);
    smiCopy->addActions({acCopyCell, acCopyRow, acCopyColumn, acCopyAll});
    // Only these three submenus list columns and are rebuilt each time they open. The same menu
    // objects also hang on the toolbar buttons, so the grid has to be determined at opening time.
    for (QMenu *M : {smiColumns, smiSort, smiGroup})
        connect(M, &QMenu::aboutToShow, this, [this, M] {
            // A submenu opened from a toolbar prepares for that toolbar's grid.
            if (GlobalWrapperTools)
                if (auto *B = qobject_cast<QToolButton *>(QApplication::widgetAt(QCursor::pos())))
                    if (auto *TB = qobject_cast<QToolBar *>(B->parentWidget()))
                        try {
                            // A failure to find or prepare the toolbar's grid is swallowed, so the
                            // submenu still opens and is filled from whatever state is current.
                            Prepare(GlobalWrapperTools->GetToolBarsListItem(TB)->CurrentWrapper());
                        } catch (...) {
                        }
            // Has to follow Prepare, because the column list is read from the current wrapper and
            // tree.
            FillColumnsSubmenu(M);
        });

    pmItems = new QMenu(QStringLiteral("Инструменты"), this);
    pmItems->setObjectName(QStringLiteral("pmItems"));
    pmItems->addActions({acGroupByField, acResetGroup, acCancelGroup, acFilterOnOff, acFilterByCurVal});
    // With a menu attached, the action appears in the popup as an entry that opens the submenu.
    acCopy->setMenu(smiCopy);
    pmItems->addAction(acCopy);
    pmItems->addSeparator();
    acFields->setMenu(smiColumns);
    acSort->setMenu(smiSort);
    acGroup->setMenu(smiGroup);
    pmItems->addActions({acFields, acSort, acGroup, acFilter, acFormat});
    acTotals->setMenu(smiTotals);
    pmItems->addActions({acTotals, acSearch});
    pmItems->addSeparator();
    pmItems->addActions({acExportToExcel, acExport, acPrint});
    pmItems->addSeparator();
    pmItems->addAction(acToolBar);
    pmManager = new QMenu(this);
    pmManager->setObjectName(QStringLiteral("pmManager"));
    // Both menus hold the same action objects, so enabling, text and attached submenus agree in
    // them. The list is taken once: an action added to pmItems later would not appear in
    // pmManager.
    pmManager->addActions(pmItems->actions());
    const auto Popup = [this] {
        // The grid under the mouse opened the menu.
        QWidget *W = QApplication::widgetAt(QCursor::pos());
        // widgetAt returns the innermost widget, which may be a child inside the tree, so the
        // search climbs the parents until it meets a tree or runs out. If none is found, the
        // previously prepared grid stays current.
        while (W && !qobject_cast<TVirtualStringTree *>(W))
            W = W->parentWidget();
        if (auto *T = qobject_cast<TVirtualStringTree *>(W))
            PrepareByPopup(T, QCursor::pos());
        // Must come after the grid is prepared, because the enabling rules read Prepared and
        // CurrentWrapper.
        UpdateAllActions();
    };
    connect(pmManager, &QMenu::aboutToShow, this, Popup);
    connect(pmItems, &QMenu::aboutToShow, this, Popup);
}

void TfrmWrapperTools::BuildToolBar(TToolBarsListItem *AItem)
{
    QToolBar *TB = AItem->ToolBar();
    // Adds one button by template name. Its drop-down is either a shared submenu of this form or,
    // when names are given, a new menu made of this toolbar's own actions; with neither it is a
    // plain button.
    const auto Add = [&](const char *Name, QMenu *Sub, std::initializer_list<const char *> Items) {
        TbvxAction *A = AItem->Action(QString::fromLatin1(Name));
        TB->addAction(A);
        if (Sub || Items.size()) {
            // The button exists only after addAction has put the action on the toolbar, so the
            // order of these steps can't be changed.
            auto *B = qobject_cast<QToolButton *>(TB->widgetForAction(A));
            QMenu *M = Sub;
            if (!M) {
                // The new menu is a child of the toolbar and is deleted with it, while a shared
                // submenu stays with the form.
                M = new QMenu(TB);
                for (const char *I : Items)
                    M->addAction(AItem->Action(QString::fromLatin1(I)));
            }
            if (B) {
                B->setMenu(M);
                // The button keeps its own command, and only the arrow beside it opens the menu.
                B->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    };
    // These submenus are shared by all toolbars and contain popup actions, which work on the
    // current grid; their aboutToShow handler switches it to the grid of the button under the
    // mouse.
    Add("tbacFields", smiColumns, {});
    Add("tbacSort", smiSort, {});
    Add("tbacGroup", smiGroup, {});
    Add("tbacFilterOnOff", nullptr, {"tbacFilterByCurVal", "tbacFilterSetup"});
    Add("tbacFormatOnOff", nullptr, {"tbacFormatSetup"});
    // Uses the toolbar's own copies and not smiTotals, so the entries are enabled by this
    // toolbar's grid.
    Add("tbacTotalsOnOff", nullptr, {"tbacTotalsSetup", "tbacTotalsCalc"});
    Add("tbacSearch", nullptr, {});
    TB->addSeparator();
    Add("tbacCopy", smiCopy, {});
    Add("tbacExportToRTF", nullptr, {});
    Add("tbacExportToExcel", nullptr, {});
    Add("tbacExport", nullptr, {});
    Add("tbacPrint", nullptr, {});
}

void TfrmWrapperTools::FillColumnsSubmenu(QMenu *ASubmenu)
{
    // K is the length of the fixed head, counting separators: columns have the reset submenu,
    // three commands and a separator, 5; sort has 1 + 1 = 2; group has 4 + 1 = 5. Any other menu
    // gets 0 and would lose all its entries, so pass only these three.
    const int K = ASubmenu == smiColumns ? 5 : ASubmenu == smiSort ? 2 : ASubmenu == smiGroup ? 5 : 0;
    const QList<QAction *> Acts = ASubmenu->actions();
    // Deletes the column items of the previous opening. With a sort menu of 2 fixed entries and 3
    // columns, i runs 4, 3, 2 and stops before the head.
    for (int i = int(Acts.size()) - 1; i >= K; --i) {
        ASubmenu->removeAction(Acts[i]);
        delete Acts[i];
    }
    // Tested only after the clean-up, so that without a grid the menu shows just its fixed
    // commands and no columns of an earlier one.
    if (!Prepared)
        return;
    // Field names come joined by semicolons: "A;B" gives two names, and an empty string gives none
    // because empty parts are skipped.
    QStringList Names;
    if (ASubmenu == smiSort)
        Names = CurrentWrapper->SortList()->GetSortFields().split(u';', Qt::SkipEmptyParts);
    else if (ASubmenu == smiGroup)
        Names = CurrentWrapper->GroupList()->GetGroupFields().split(u';', Qt::SkipEmptyParts);
    TVirtualTreeColumns &Cols = CurrentVST->Header().Columns();
    for (int p = 0; p < Cols.Count(); ++p) {
        // p is the place on screen and Col the column's index, so the menu follows the order the
        // user sees. If column 2 has been dragged to the front, it is the first item.
        const TColumnIndex Col = Cols.ColumnFromPosition(p);
        auto *A = new QAction(ColumnCaption(Col), ASubmenu);
        A->setToolTip(ColumnHint(Col));
        A->setData(Col);
        // Can be null for a column without a data field. Its sort or group item is then unchecked,
        // and its empty name makes the click do nothing.
        TbuField *F = CurrentWrapper->GetDataField(Col);
        A->setCheckable(true);
        if (ASubmenu == smiColumns) {
            A->setChecked(Cols[Col].Visible());
            A->setEnabled(CurrentWrapper->CanHideColumn(Col));
            connect(A, &QAction::triggered, this, [this, Col, ASubmenu](bool) {
                // Checked again at the click, since the grid may have gone since the menu was
                // filled. Col is an index into the current tree's columns, which is why the list
                // is rebuilt at each opening.
                if (!Prepared)
                    return;
                TVirtualTreeColumn &C = CurrentVST->Header().Columns()[Col];
                // Switches from the column's real visibility and ignores the flag passed by the
                // action, so a stale check mark can't turn the result around.
                C.SetVisible(!C.Visible());
                // Runs after the visibility change because the choice of main column may depend on
                // it; the fields page is refreshed last and shows the outcome.
                CurrentWrapper->UpdateMainColumn();
                RefreshFieldsPage(true);
                // The menu stays open so that several columns can be switched at once.
                QMetaObject::invokeMethod(ASubmenu, [ASubmenu] {
                    if (!ASubmenu->isVisible() && ASubmenu->parentWidget())
                        return;
                }, Qt::QueuedConnection);
            });
        } else {
            A->setChecked(F && Names.contains(F->Name(), Qt::CaseInsensitive));
            // The name is copied into the handler in place of the field pointer, so the click
            // doesn't depend on the field object still existing.
            const QString Name = F ? F->Name() : QString();
            const bool Sort = ASubmenu == smiSort;
            connect(A, &QAction::triggered, this, [this, Name, Sort](bool) {
                if (!Prepared || Name.isEmpty())
                    return;
                if (Sort)
                    CurrentWrapper->SortByFields(Name, TbuAutoSortMode::asAscending, true);
                else
                    CurrentWrapper->GroupByField(Name, true);
            });
        }
        ASubmenu->addAction(A);
    }
}

void TfrmWrapperTools::ToggleList(QWidget *APage, TbvxAction *AAction, TFieldListItemsList *AList)
{
    // With the tools window hidden, the list is switched at once, and the page opens only if the
    // list is now on: off becomes on with the page shown, on becomes off with no window.
    if (!twTools->isVisible()) {
        AList->SetEnabled(!AList->Enabled());
        if (AList->Enabled())
            AAction->Execute();
    } else if (FCurrentTW == APage) {
        AList->SetEnabled(!AList->Enabled());
    } else {
        // Another page is showing, so the click only brings this list's page forward and leaves
        // the list's state as it was; a second click then switches it.
        AAction->Execute();
    }
}

void TfrmWrapperTools::acGroupByFieldExecute(TbvxAction *)
{
    if (!Prepared || !CurrentField)
        return;
    TGroupList *G = CurrentWrapper->GroupList();
    // With no active grouping the field starts a new one. Otherwise the code below changes the
    // existing list, so fields already grouped by remain.
    if (!G->IsActive()) {
        G->GroupByFields(CurrentField->Name(), false);
        return;
    }
    // Holds back notifications until the list is consistent. EndUpdate is called on both the
    // normal and the exception path; an early return added in between would leave the list locked.
    G->BeginUpdate();
    try {
        TFieldGroupItem *Found = nullptr;
        // An item matches by field object or, failing that, by name without regard to case. The
        // loop stops at the first match.
        for (int i = 0; i < G->Count() && !Found; ++i)
            if (G->Items(i)->Field() == CurrentField ||
                G->Items(i)->FieldName().compare(CurrentField->Name(), Qt::CaseInsensitive) == 0)
                Found = G->Items(i);
        if (Found) {
            // An existing item is switched and not removed, so it keeps its settings, such as its
            // sort direction, for the next time.
            Found->SetEnabled(!Found->Enabled());
        } else {
            TFieldGroupItem *I = G->AddItem();
            I->SetEnabled(true);
            I->SetFieldName(CurrentField->Name());
            I->SetSortDirection(sdAscending);
        }
    } catch (...) {
        G->EndUpdate();
        throw;
    }
    G->EndUpdate();
}

void TfrmWrapperTools::acFilterByCurValExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    // Tested after the sender's grid has been selected, since that selection can change Prepared.
    if (!Prepared)
        return;
    TbuField *F = CurrentWrapper->CurrentField();
    TbuRecord C = CurrentWrapper->CurrentRecord();
    if (!F || !C)
        return;
    TLocalFilters *L = CurrentWrapper->LocalFilters();
    // The item and the list change in several steps; the pair of calls lets them take effect as
    // one, and the handler below closes it when a step throws.
    L->BeginUpdate();
    try {
        TFieldLocalFilter *Item = nullptr;
        for (int i = 0; i < L->Count() && !Item; ++i)
            if (L->Items(i)->FieldName().compare(F->Name(), Qt::CaseInsensitive) == 0)
                Item = static_cast<TFieldLocalFilter *>(L->Items(i));
        // One item per field is reused, so a second use replaces the condition: with City = "A"
        // set, running the command on a row with "B" leaves City = "B", not two conditions that
        // exclude each other. Filters on other fields are kept.
        if (!Item) {
            Item = static_cast<TFieldLocalFilter *>(L->AddItem());
            Item->SetFieldName(F->Name());
        }
        Item->SetOperation(coEq);
        // A lookup field is compared by its displayed text, any other by its stored value:
        // the value taken here is of the kind the filter compares, so the row matches itself.
        Item->SetValueA(F->FieldKind() == fkDataLookup ? F->AsDisplay(C) : F->AsString(C));
        // Both levels have to be on: the item may have been disabled earlier, and so may the whole
        // list.
        Item->SetEnabled(true);
        L->SetEnabled(true);
    } catch (...) {
        L->EndUpdate();
        throw;
    }
    L->EndUpdate();
}

namespace {

// The totals window's data: the container has one owner at every moment, this record until
// the frame takes it.
struct TDataSCT
{
    // Turns null if the grid is destroyed while the callback still holds this record, so the
    // comparison never reads a dangling pointer.
    QPointer<TVirtualStringTree> Owner;
    std::unique_ptr<TbuDataContainer> DC;
    // The totals settings as text, taken when the command runs, so later changes in the source
    // grid don't reach the totals window.
    QString Aggr;
};

} // namespace

void TfrmWrapperTools::acTotalsCalcExecute(TbvxAction *Sender)
{
    CheckCurrentWrapperByAction(Sender);
    if (!Prepared)
        return;
    std::unique_ptr<TbuDataContainer> Totals = CurrentWrapper->CalcTotals();
    // Covers no container, no record set and an empty result alike: the user hears a beep and no
    // window opens.
    if (!Totals || !Totals->Records() || Totals->Records()->RecordCount() == 0) {
        QApplication::beep();
        return;
    }
    // Gives for example "Итоги: Orders". The toolbar template's text is used because acTotalsOnOff
    // changes its caption with its state. Passing both values in one arg() call keeps a percent
    // sign in the caption from being taken for a placeholder.
    Totals->SetCaption(QStringLiteral("%1: %2").arg(tbacTotalsOnOff->text(), Totals->Caption()));
    // Shared because the record must outlive this method, and because its unique_ptr could not be
    // copied with a callback. All copies of the callback see the same DC, so once it is moved out,
    // it is gone for each of them.
    auto D = std::make_shared<TDataSCT>();
    D->Owner = CurrentVST;
    D->DC = std::move(Totals);
    D->Aggr = CurrentWrapper->AggrList()->AsText();
    HideToolsWindow();
    QWidget *Owner = CurrentVST;
    ShowFramer(Owner, TswDataFrameClass::Of<TswDataFrameWrapper>(), dtStatus, doAppWindow, {},
               [D](TswDataFrame *Frame, void *, TswFrameCallBackOperation Op, bool &Accept) {
                   auto *F = qobject_cast<TswDataFrameWrapper *>(Frame);
                   if (!F)
                       return;
                   switch (Op) {
                   case fcboCompare:
                       // Accepts only a frame whose window has this grid as parent, so the totals
                       // of another grid are not overwritten.
                       Accept = F->window()->parentWidget() == D->Owner.data();
                       if (Accept && D->DC) {
                           // The old totals are cleared before the container is exchanged, so that
                           // they aren't applied to the new records, and the saved settings are
                           // set once the new data is in place.
                           F->Wrapper()->AggrList()->Clear();
                           F->SetOwnContainer(std::move(D->DC));
                           F->Wrapper()->AggrList()->SetAsText(D->Aggr);
                       }
                       break;
                   case fcboPreInit:
                       // DC is null if an accepted frame has already taken it. This test and the
                       // one above let the container be handed over at most once.
                       if (D->DC) {
                           F->vstData->SetPopupMenu(nullptr);
                           F->SetOwnContainer(std::move(D->DC)); // the frame owns it from here
                       }
                       break;
                   case fcboPreLoad:
                       // The records were calculated here and handed over ready, so the frame's
                       // load, save and refresh options are all cleared.
                       F->SetLoadOptions(0);
                       F->SetSaveOptions(0);
                       F->SetRefreshOptions(0);
                       break;
                   // For a newly opened frame the totals settings are applied only now, after the
                   // container was given to it in fcboPreInit.
                   case fcboAfterOpen: F->Wrapper()->AggrList()->SetAsText(D->Aggr); break;
                   default: break;
                   }
               });
}
