/*
 * Builds the user settings dialog, fills it from the global configuration and writes it back on
 * OK. The constructor creates the pages and settles what depends on the client states and the
 * wizard feature; the values are read on the first show. Closing runs through DoClose, which
 * checks the input, lets the base class decide, stores the page position and then saves. Loading
 * and saving meet only in the key names and defaults, which have to agree on both sides. Some keys
 * are stored only when they differ from their default, others on each OK.
 */
#include "user_settings.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/rules_source.h"
#include "ui/combo_proxy.h"
#include "ui/data_module.h"
#include "ui/form_layout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

const QString TfrmSetup::Section = QStringLiteral("setup");
// A subsection of the one above, holding the duration templates under the keys 0, 1 and 2.
const QString TfrmSetup::DurSection = QStringLiteral("setup\\dur_output_format");

namespace {

// The limits, both ends included, shared by the field's validator, the check on OK and its
// message, so the three cannot drift apart.
constexpr int kMaxSheetMin = 3;
constexpr int kMaxSheetMax = 1048576;
// The index is also the key under DurSection and the row on the formatting page: seconds, minutes,
// hours. Changing the order would attach stored templates to the wrong rows.
const char *const kDurDefaults[3] = {"SS", "MM:SS", "HH:MM:SS"};

QString DurDefault(int I) { return QString::fromLatin1(kDurDefaults[I]); }

// The pane arrangements of the contracts workspace (contracts, service groups, services).
QIcon LayoutIcon(int Layout)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QColor(40, 40, 120));
    const QColor fills[3] = {QColor(170, 200, 240), QColor(200, 230, 190), QColor(245, 220, 170)};
    QRect r[3];
    switch (Layout) {
    case 0: // three columns
        // drawRect puts its right and bottom lines one pixel past the rectangle. The first column
        // fills x 1 to 9 and is outlined at 10, so the next starts at 11, and the last ends at 30
        // inside the 32-pixel picture.
        r[0] = QRect(1, 1, 9, 29), r[1] = QRect(11, 1, 9, 29), r[2] = QRect(21, 1, 9, 29);
        break;
    case 1: // contracts on top, the two others below side by side
        r[0] = QRect(1, 1, 29, 13), r[1] = QRect(1, 16, 14, 14), r[2] = QRect(16, 16, 14, 14);
        break;
    case 2: // contracts on the left, the two others stacked on the right
        r[0] = QRect(1, 1, 13, 29), r[1] = QRect(16, 1, 14, 14), r[2] = QRect(16, 16, 14, 14);
        break;
    // Takes layout 3 and other numbers alike, so the three rectangles are set on each path before
    // they are drawn.
    default: // three rows
        r[0] = QRect(1, 1, 29, 9), r[1] = QRect(1, 11, 29, 9), r[2] = QRect(1, 21, 29, 9);
        break;
    }
    // Filled first and outlined second, because the fill would cover the top and left lines.
    for (int i = 0; i < 3; ++i) {
        p.fillRect(r[i], fills[i]);
        p.drawRect(r[i]);
    }
    return QIcon(pm);
}

// Parent owns the box and the layout only places it, so the caller may keep the plain pointer as
// long as the page lives.
QCheckBox *Check(QWidget *Parent, const char *Name, const QString &Text, QLayout *L)
{
    auto *c = new QCheckBox(Text, Parent);
    c->setObjectName(QString::fromLatin1(Name));
    L->addWidget(c);
    return c;
}

// Adds the page as the last tab. The order of the calls thus fixes the tab indexes, and those are
// what the stored page position refers to: a page put in the middle shifts the meaning of
// positions already saved.
QWidget *Page(QTabWidget *PC, const char *Name, const QString &Caption)
{
    auto *w = new QWidget(PC);
    w->setObjectName(QString::fromLatin1(Name));
    PC->addTab(w, Caption);
    return w;
}

// Answers false when no rules database is set or the lookup throws, so trouble with the features
// hides one page instead of keeping the dialog from opening.
bool WizardFeatureOn()
{
    if (!FindRulesDatabase())
        return false;
    try {
        return TbvxFeatures::IsFeatureEnabled(QStringLiteral("CREATE_CLIENT_WIZARD"));
    } catch (const Exception &) {
        return false;
    }
}

} // namespace

TfrmSetup::TfrmSetup(QWidget *AOwner, TbuDatabase *ADatabase) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Настройки"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    SetBorderStyleRaw(bsDialog);
    // Comes before the rest of the constructor, which works on the pages and controls created
    // here.
    BuildPages();
    // Hidden but not removed, so it still takes index 0 and the pages built here count from 1.
    PageControl->setTabVisible(PageControl->indexOf(tsMain), false);

    // The database passed in has priority over the data module's. With neither, states stays null
    // and the list is switched off below.
    TbuDatabase *db = ADatabase ? ADatabase : (DM ? DM->Database() : nullptr);
    TbuDataContainer *states = db ? db->FindContainer(QStringLiteral("client_state_types")) : nullptr;
    // FprStates is created only when the container is found. Loading and saving both test the
    // pointer, so without the states a stored state id is neither shown nor overwritten.
    if (states) {
        cbState->setMaxVisibleItems(20);
        FprStates = std::make_unique<TComboBoxProxy>(
            cbState, states->Records(), QStringLiteral("name"), QStringLiteral("client_state_id"), true,
            QVariant(QStringLiteral("(показывать всех)")), QString(), [](TComboBoxProxy *P) {
                // A sorted list; the first entry stays first.
                P->ComboBox()->model()->sort(0);
            });
    } else
        cbState->setEnabled(false);

    // Decided once per dialog. Hiding affects the tab alone: the boxes on the page exist and take
    // part in loading and saving.
    PageControl->setTabVisible(PageControl->indexOf(tsCreateClientWizard), WizardFeatureOn());
    // The full caption as a tooltip helps where a long tab title is cut short.
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->setTabToolTip(i, PageControl->tabText(i));
    adjustSize();
    // The size is fixed at what the contents need but no less than 800 by 380: contents of 640 by
    // 420 would give 800 by 420.
    setFixedSize(qMax(width(), 800), qMax(height(), 380));
}

// Defined in this file, where TComboBoxProxy is a complete type, as deleting it through the
// unique_ptr requires.
TfrmSetup::~TfrmSetup() = default;

// Creates the controls without reading the configuration. The object names are part of the
// contract: pages are recognised by them in the tests, so they should stay stable.
void TfrmSetup::BuildPages()
{
    // Client search.
    tsSearch = Page(PageControl, "tsSearch", QStringLiteral("Поиск клиентов"));
    {
        auto *L = new QVBoxLayout(tsSearch);
        chbSrchShowActDt = Check(tsSearch, "chbSrchShowActDt",
                                 QStringLiteral("Показывать период действия для активных ресурсов"), L);
        chbSrchShowInactDt = Check(tsSearch, "chbSrchShowInactDt",
                                   QStringLiteral("Показывать период действия для неактивных ресурсов"), L);
        chbSrchShowInact = Check(tsSearch, "chbSrchShowInact", QStringLiteral("Показывать неактивные ресурсы"), L);
        chbSrchUseDelay = Check(tsSearch, "chbSrchUseDelay", QStringLiteral("Задержка при смене текущего клиента"), L);
        auto *lbl = new QLabel(QStringLiteral("НЕ показывать клиентов, у которых установлено состояние:"), tsSearch);
        lbl->setObjectName(QStringLiteral("lblState"));
        L->addWidget(lbl);
        cbState = new QComboBox(tsSearch);
        cbState->setObjectName(QStringLiteral("cbState"));
        lbl->setBuddy(cbState);
        L->addWidget(cbState);
        auto *grp = new QGroupBox(QStringLiteral("Показывать только клиентов"), tsSearch);
        grp->setObjectName(QStringLiteral("rgZQVClientsOnly"));
        auto *G = new QHBoxLayout(grp);
        // Radio buttons with the same parent exclude each other. Loading therefore checks just one
        // of the pair, and saving reads just one.
        rbBrovixClients = new QRadioButton(QStringLiteral("Brovix"), grp);
        rbBrovixClients->setObjectName(QStringLiteral("rbBrovixClients"));
        rbZQVClients = new QRadioButton(QStringLiteral("ZQV"), grp);
        rbZQVClients->setObjectName(QStringLiteral("rbZQVClients"));
        G->addWidget(rbBrovixClients);
        G->addWidget(rbZQVClients);
        G->addStretch(1);
        L->addWidget(grp);
        L->addStretch(1);
    }
    // Interface.
    tsInterface = Page(PageControl, "tsInterface", QStringLiteral("Интерфейс"));
    {
        auto *L = new QVBoxLayout(tsInterface);
        chbSavePages = Check(tsInterface, "chbSavePages", QStringLiteral("Сохранять позиции вкладок в диалоговых окнах"), L);
        chbMainShowIcons = Check(tsInterface, "chbMainShowIcons", QStringLiteral("Показать иконки вкладок в главном окне"), L);
        auto *row = new QHBoxLayout();
        auto *lbl = new QLabel(QStringLiteral("Макс. число записей при просмотре"), tsInterface);
        lbl->setObjectName(QStringLiteral("lblMaxRecords"));
        edMaxRecords = new QSpinBox(tsInterface);
        edMaxRecords->setObjectName(QStringLiteral("edMaxRecords"));
        // The range has to be set before loading: a spin box stops at 99 by default and would cut
        // the default of 1000 down.
        edMaxRecords->setRange(0, std::numeric_limits<int>::max());
        edMaxRecords->setMinimumWidth(100);
        lbl->setBuddy(edMaxRecords);
        row->addWidget(lbl);
        row->addWidget(edMaxRecords);
        row->addStretch(1);
        L->addLayout(row);
        L->addStretch(1);
    }
    // Contracts workspace.
    tsClientContractsSetup = Page(PageControl, "tsClientContractsSetup", QStringLiteral("Договоры"));
    {
        auto *L = new QVBoxLayout(tsClientContractsSetup);
        auto *grp = new QGroupBox(QStringLiteral("Расположение окон:"), tsClientContractsSetup);
        grp->setObjectName(QStringLiteral("gbFramesLayout"));
        auto *G = new QHBoxLayout(grp);
        grpLayout = new QButtonGroup(this);
        grpLayout->setObjectName(QStringLiteral("grpLayout"));
        for (int i = 0; i < 4; ++i) {
            btnLayout[i] = new QToolButton(grp);
            btnLayout[i]->setObjectName(QStringLiteral("btnLayout%1").arg(i));
            btnLayout[i]->setCheckable(true);
            btnLayout[i]->setIcon(LayoutIcon(i));
            btnLayout[i]->setIconSize(QSize(32, 32));
            // The button's id is the layout number. It selects the icon and is the value stored
            // under FramesLayout, so the ids must not be renumbered.
            grpLayout->addButton(btnLayout[i], i);
            G->addWidget(btnLayout[i]);
        }
        G->addStretch(1);
        L->addWidget(grp);
        auto *menu = new QGroupBox(QStringLiteral("Расположение меню"), tsClientContractsSetup);
        menu->setObjectName(QStringLiteral("gbToolbars"));
        auto *M = new QVBoxLayout(menu);
        rbToolbarsInOwnWindow = new QRadioButton(QStringLiteral("Каждое в своём окне"), menu);
        rbToolbarsInOwnWindow->setObjectName(QStringLiteral("rbToolbarsInOwnWindow"));
        chbForceShowToolbars = new QCheckBox(QStringLiteral("Скрывать, если окно неактивно"), menu);
        chbForceShowToolbars->setObjectName(QStringLiteral("chbForceShowToolbars"));
        rbToolbarsOnTop = new QRadioButton(QStringLiteral("Все наверху"), menu);
        rbToolbarsOnTop->setObjectName(QStringLiteral("rbToolbarsOnTop"));
        M->addWidget(rbToolbarsInOwnWindow);
        auto *indent = new QHBoxLayout();
        indent->addSpacing(20);
        indent->addWidget(chbForceShowToolbars);
        M->addLayout(indent);
        M->addWidget(rbToolbarsOnTop);
        L->addWidget(menu);
        chbNeedContract = Check(tsClientContractsSetup, "chbNeedContract",
                                QStringLiteral("Требовать выбор договора для отображения групп услуг"), L);
        chbNeedSrvGroup = Check(tsClientContractsSetup, "chbNeedSrvGroup",
                                QStringLiteral("Требовать выбор группы услуг для отображения услуг/ресурсов"), L);
        L->addStretch(1);
        // clicked comes from a click and not from setChecked, so code that checks these buttons
        // itself has to call UpdateToolbarsEnabled afterwards, as LoadSettings does.
        connect(rbToolbarsInOwnWindow, &QRadioButton::clicked, this, [this] { UpdateToolbarsEnabled(); });
        connect(rbToolbarsOnTop, &QRadioButton::clicked, this, [this] { UpdateToolbarsEnabled(); });
    }
    // Copying.
    tsCopySetup = Page(PageControl, "tsCopySetup", QStringLiteral("Копирование"));
    {
        auto *L = new QVBoxLayout(tsCopySetup);
        chbSaveWwwUsersCopyOptions = Check(tsCopySetup, "chbSaveWwwUsersCopyOptions",
                                           QStringLiteral("Сохранять настройки копирования www-пользователей"), L);
        chbSaveOtherCopyOptions = Check(tsCopySetup, "chbSaveOtherCopyOptions",
                                        QStringLiteral("Сохранять другие настройки копирования"), L);
        chbSaveOtherCopyOptions->setToolTip(QStringLiteral("Копировать закрытые ресурсы, блокировки услуг"));
        L->addStretch(1);
    }
    // Re-rating.
    tsSearchForRebill = Page(PageControl, "tsSearchForRebill", QStringLiteral("Поиск записей на повторную тарификацию"));
    {
        auto *L = new QVBoxLayout(tsSearchForRebill);
        chbRebillWithBillEntry = Check(tsSearchForRebill, "chbRebillWithBillEntry",
                                       QStringLiteral("Перетарифицировать со ссылками на статьи счета"), L);
        chbRebillWithBillEntry->setToolTip(
            QStringLiteral("Ставить на повторную тарификацию операции со ссылками на статьи счета"));
        auto *grp = new QGroupBox(QStringLiteral("Постановка на повторную тарификацию по умолчанию"), tsSearchForRebill);
        grp->setObjectName(QStringLiteral("rgSetOnRebillByDefault"));
        grp->setToolTip(QStringLiteral("Данный выбор будет установлен по умолчанию при выводе формы запроса на "
                                       "повторную тарификацию"));
        auto *G = new QVBoxLayout(grp);
        // The position in this array is the stored value: 0 at once, 1 into the queue, 2 not at
        // all. Reordering the texts would change what saved settings mean.
        const QString items[3] = {QStringLiteral("Выполнить немедленно"), QStringLiteral("Поставить в очередь"),
                                  QStringLiteral("Не ставить ")};
        for (int i = 0; i < 3; ++i) {
            rbRebill[i] = new QRadioButton(items[i], grp);
            rbRebill[i]->setObjectName(QStringLiteral("rbRebill%1").arg(i));
            G->addWidget(rbRebill[i]);
        }
        // Gives the group a choice before loading; it stays in force when the stored number lies
        // outside 0 to 2.
        rbRebill[0]->setChecked(true);
        L->addWidget(grp);
        L->addStretch(1);
    }
    // Formatting.
    tsFormating = Page(PageControl, "tsFormating", QStringLiteral("Форматирование"));
    {
        auto *L = new QVBoxLayout(tsFormating);
        auto *F = new QFormLayout();
        edVolumeFormat = new QComboBox(tsFormating);
        edVolumeFormat->setObjectName(QStringLiteral("edVolumeFormat"));
        // The stored value is the index in this list, so a new unit can be added at the end
        // without disturbing saved settings. The same holds for the duration list below.
        edVolumeFormat->addItems({QStringLiteral("Кб"), QStringLiteral("Мб"), QStringLiteral("Гб")});
        F->addRow(QStringLiteral("Объем трафика (интернет) в: "), edVolumeFormat);
        edDurationFormat = new QComboBox(tsFormating);
        edDurationFormat->setObjectName(QStringLiteral("edDurationFormat"));
        edDurationFormat->addItems(
            {QStringLiteral("сек"), QStringLiteral("мин"), QStringLiteral("часы"), QStringLiteral("мин (дес.)")});
        F->addRow(QStringLiteral("Длительность звонка (телефония) в: "), edDurationFormat);
        L->addLayout(F);
        auto *grp = new QGroupBox(QStringLiteral("Форматы длительностей:"), tsFormating);
        grp->setObjectName(QStringLiteral("gbDurFormats"));
        auto *G = new QGridLayout(grp);
        const QString labels[3] = {QStringLiteral("В секундах:"), QStringLiteral("В минутах:"),
                                   QStringLiteral("В часах:")};
        for (int i = 0; i < 3; ++i) {
            auto *lbl = new QLabel(labels[i], grp);
            edDurFmt[i] = new QLineEdit(grp);
            edDurFmt[i]->setObjectName(QStringLiteral("edDurFmt%1").arg(i));
            lbl->setBuddy(edDurFmt[i]);
            btnDurFmtReset[i] = new QToolButton(grp);
            btnDurFmtReset[i]->setObjectName(QStringLiteral("btnDurFmtReset%1").arg(i));
            btnDurFmtReset[i]->setText(QStringLiteral("×"));
            btnDurFmtReset[i]->setToolTip(QStringLiteral("Сбросить"));
            G->addWidget(lbl, i, 0);
            G->addWidget(edDurFmt[i], i, 1);
            G->addWidget(btnDurFmtReset[i], i, 2);
            // i is captured by value, so each button resets its own row. The click changes only
            // the text; the store follows on OK.
            connect(btnDurFmtReset[i], &QToolButton::clicked, this, [this, i] { edDurFmt[i]->setText(DurDefault(i)); });
        }
        L->addWidget(grp);
        L->addStretch(1);
    }
    // Client wizard.
    tsCreateClientWizard =
        Page(PageControl, "tsCreateClientWizard", QStringLiteral("Мастер создания клиента (и услуг\\ресурсов)"));
    {
        // The page is built whether or not the feature is on, which lets LoadSettings and
        // SaveSettings use its boxes without testing for null.
        auto *L = new QVBoxLayout(tsCreateClientWizard);
        chbWizardCreateAccounts = Check(tsCreateClientWizard, "chbWizardCreateAccounts",
                                        QStringLiteral("Создавать балансовые счета к новым договорам"), L);
        chbWizardCreateAccounts->setToolTip(
            QStringLiteral("при создании каждого договора создавать также привязанный к нему балансовый счет"));
        chbWizardShowClientContacts = Check(tsCreateClientWizard, "chbWizardShowClientContacts",
                                            QStringLiteral("Выводить для физ. лиц контакты самого клиента"), L);
        chbWizardCanCreateWires = Check(tsCreateClientWizard, "chbWizardCanCreateWires",
                                        QStringLiteral("Возможно создавать новые ресурсы"), L);
        chbWizardCanCreateWires->setToolTip(
            QStringLiteral("При неустановленной опции можно только выбирать из свободных ресурсов при создании группы "
                           "услуг и принадлежащих ей ресурсов"));
        L->addStretch(1);
    }
    // Spreadsheet export.
    tsExportToExcel = Page(PageControl, "tsExportToExcel", QStringLiteral("Экспорт в Microsoft Excel"));
    {
        auto *L = new QVBoxLayout(tsExportToExcel);
        auto *row = new QHBoxLayout();
        auto *lbl = new QLabel(QStringLiteral("Максимальное число записей на лист"), tsExportToExcel);
        edExcelMaxRecOnSheet = new QLineEdit(tsExportToExcel);
        edExcelMaxRecOnSheet->setObjectName(QStringLiteral("edExcelMaxRecOnSheet"));
        edExcelMaxRecOnSheet->setMaximumWidth(120);
        edExcelMaxRecOnSheet->setToolTip(
            QStringLiteral("Предел числа строк на листе зависит от версии Microsoft Excel; новые версии уже не "
                           "ограничены прежними 65536 строками"));
        lbl->setBuddy(edExcelMaxRecOnSheet);
        row->addWidget(lbl);
        row->addWidget(edExcelMaxRecOnSheet);
        row->addStretch(1);
        L->addLayout(row);
        L->addStretch(1);
    }
}

// Only the enabled state changes here. The box keeps its check mark while disabled, and
// SaveSettings stores that mark all the same.
void TfrmSetup::UpdateToolbarsEnabled()
{
    chbForceShowToolbars->setEnabled(rbToolbarsInOwnWindow->isChecked());
}

void TfrmSetup::showEvent(QShowEvent *Event)
{
    // Loading happens on the first show alone, so a dialog hidden and shown again keeps what the
    // user has entered. It precedes the base call, so the values are in place when the window
    // appears.
    if (!FSettingsLoaded)
        LoadSettings();
    TswDataFormDialogPC::showEvent(Event);
}

void TfrmSetup::LoadSettings()
{
    // Set before the configuration is looked for, so a missing one is not tried again on the next
    // show; the controls then keep the state given by BuildPages.
    FSettingsLoaded = true;
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    const auto B = [c](const char *Key, bool Def) { return c->ReadBoolean(Section, QString::fromLatin1(Key), Def); };
    const auto I = [c](const char *Key, int Def) { return c->ReadInteger(Section, QString::fromLatin1(Key), Def); };

    // The interface page is the starting point and also the fallback handed to LoadPageIndex. With
    // save_pages off a stored position is ignored, even if one exists.
    PageControl->setCurrentWidget(tsInterface);
    if (B("save_pages", false))
        LoadPageIndex(SectionName(), PageControl, PageControl->indexOf(tsInterface));

    chbSrchShowActDt->setChecked(B("srch_show_act_dt", true));
    chbSrchShowInactDt->setChecked(B("srch_show_inact_dt", true));
    chbSrchShowInact->setChecked(B("srch_show_inact", true));
    chbSrchUseDelay->setChecked(B("srch_use_delay", true));
    (B("zqv_clients_only", false) ? rbZQVClients : rbBrovixClients)->setChecked(true);
    chbSavePages->setChecked(B("save_pages", false));
    chbMainShowIcons->setChecked(B("main_show_icons", true));
    if (FprStates) {
        // The list is refreshed before an entry is chosen, so the choice is made among the current
        // records.
        FprStates->Refresh();
        const int state = I("inv_client_state_id", 0);
        // Zero and negative numbers mean that no state is hidden, which is the first entry of the
        // list.
        if (state > 0)
            FprStates->SetValue(QVariant(qint64(state)));
        else
            cbState->setCurrentIndex(0);
    }
    edMaxRecords->setValue(I("max_records", 1000));
    const int rebill = I("set_on_rebill_by_default", 0);
    // An array index read from the store: it is checked before use, and a number such as 5 leaves
    // the first button chosen.
    if (rebill >= 0 && rebill < 3)
        rbRebill[rebill]->setChecked(true);
    // A missing key shows as an empty field and not as 0. SaveSettings mirrors this by deleting
    // the key for an empty field.
    if (c->ValueExists(Section, QStringLiteral("exp_excel_max_rec_on_sheet")))
        edExcelMaxRecOnSheet->setText(QString::number(I("exp_excel_max_rec_on_sheet", 0)));
    else
        edExcelMaxRecOnSheet->clear();
    // The field owns the validator. It restrains typing but not text set by code, such as the
    // value loaded just above, so CheckValues tests the range again.
    edExcelMaxRecOnSheet->setValidator(new QIntValidator(kMaxSheetMin, kMaxSheetMax, edExcelMaxRecOnSheet));

    const int layout = I("FramesLayout", 1);
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted while the
    // four are set. A stored number outside 0 to 3 leaves none checked; checkedId is then -1, and
    // SaveSettings leaves the key alone unless the user picks a layout.
    grpLayout->setExclusive(false);
    for (int i = 0; i < 4; ++i)
        btnLayout[i]->setChecked(i == layout);
    grpLayout->setExclusive(true);
    (B("ShowToolbarsInCommonWindow", false) ? rbToolbarsOnTop : rbToolbarsInOwnWindow)->setChecked(true);
    chbForceShowToolbars->setChecked(B("ForceShowToolbars", false));
    // setChecked sends no clicked signal, so the dependent box is brought into line by hand once
    // both buttons are set.
    UpdateToolbarsEnabled();
    chbNeedContract->setChecked(B("NeedContract", false));
    chbNeedSrvGroup->setChecked(B("NeedSrvGroup", false));

    chbSaveWwwUsersCopyOptions->setChecked(B("save_www_users_copy_options", false));
    chbSaveOtherCopyOptions->setChecked(B("save_other_copy_options", false));
    chbRebillWithBillEntry->setChecked(B("rebill_with_bill_entry", false));
    // Keeps the stored index within the list, where -1 means no selection. With three units a
    // stored 9 becomes 2 and a stored -4 becomes -1.
    edVolumeFormat->setCurrentIndex(qBound(-1, I("edVolumeFormat", 0), edVolumeFormat->count() - 1));
    edDurationFormat->setCurrentIndex(qBound(-1, I("edDurationFormat", 0), edDurationFormat->count() - 1));
    chbWizardCreateAccounts->setChecked(B("wizard_create_accounts_to_contract", true));
    chbWizardShowClientContacts->setChecked(B("wizard_show_client_contacts", true));
    chbWizardCanCreateWires->setChecked(B("wizard_can_create_wires", false));
    // The default stands in for a missing key only. A template saved as empty text is read back
    // empty.
    for (int i = 0; i < 3; ++i)
        edDurFmt[i]->setText(c->ReadString(DurSection, QString::number(i), DurDefault(i)));
}

// Tests the sheet limit, the one value that can be refused on OK. An empty field passes and means
// that no limit is stored.
bool TfrmSetup::CheckValues()
{
    const QString text = edExcelMaxRecOnSheet->text().trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int v = text.toInt(&ok);
    // Text that is not a number, or too large for an int, leaves ok false. So 3 and 1048576 pass,
    // while 2 and 1048577 are refused.
    if (ok && v >= kMaxSheetMin && v <= kMaxSheetMax)
        return true;
    // The page is switched first, because a field on a hidden page cannot take the focus. The
    // message comes last, with the faulty field already in view behind it.
    PageControl->setCurrentWidget(tsExportToExcel);
    edExcelMaxRecOnSheet->setFocus();
    MsgError(this, QStringLiteral("Максимальное число записей на лист должно быть от %1 до %2")
                       .arg(kMaxSheetMin)
                       .arg(kMaxSheetMax));
    return false;
}

// Writes the controls back under the keys LoadSettings reads. It relies on CheckValues having
// passed, since the sheet limit is converted here without a second test.
void TfrmSetup::SaveSettings()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    // Two families of writers. WB and WI pass the default along, and a value equal to it is not
    // kept in the store; WBA and WIA write the value whatever it is.
    const auto WB = [c](const char *Key, bool V, bool Def) { c->WriteBoolean(Section, QString::fromLatin1(Key), V, Def); };
    const auto WBA = [c](const char *Key, bool V) { c->WriteBoolean(Section, QString::fromLatin1(Key), V); };
    const auto WI = [c](const char *Key, int V, int Def) { c->WriteInteger(Section, QString::fromLatin1(Key), V, Def); };
    const auto WIA = [c](const char *Key, int V) { c->WriteInteger(Section, QString::fromLatin1(Key), V); };

    // Client search.
    WB("srch_show_act_dt", chbSrchShowActDt->isChecked(), true);
    WB("srch_show_inact_dt", chbSrchShowInactDt->isChecked(), true);
    WB("srch_show_inact", chbSrchShowInact->isChecked(), true);
    WB("srch_use_delay", chbSrchUseDelay->isChecked(), true);
    if (FprStates) {
        // The first entry of the list carries no state id, so its empty value is stored as 0,
        // which LoadSettings turns back into that entry.
        const QVariant v = FprStates->Value();
        WIA("inv_client_state_id", v.isValid() && !v.isNull() ? v.toInt() : 0);
    }
    WB("zqv_clients_only", rbZQVClients->isChecked(), false);
    // Interface.
    WB("save_pages", chbSavePages->isChecked(), false);
    WB("main_show_icons", chbMainShowIcons->isChecked(), true);
    // This default and the one in LoadSettings must be the same number. If only one were changed,
    // a value left out as the default here would be read back as something else.
    WI("max_records", edMaxRecords->value(), 1000);
    // Contracts workspace.
    if (grpLayout->checkedId() >= 0)
        WI("FramesLayout", grpLayout->checkedId(), 1);
    WB("ShowToolbarsInCommonWindow", rbToolbarsOnTop->isChecked(), false);
    WB("ForceShowToolbars", chbForceShowToolbars->isChecked(), false);
    WB("NeedContract", chbNeedContract->isChecked(), false);
    WB("NeedSrvGroup", chbNeedSrvGroup->isChecked(), false);
    // Copying.
    WBA("save_www_users_copy_options", chbSaveWwwUsersCopyOptions->isChecked());
    WBA("save_other_copy_options", chbSaveOtherCopyOptions->isChecked());
    // Re-rating.
    WBA("rebill_with_bill_entry", chbRebillWithBillEntry->isChecked());
    // The buttons share one group box and exclude each other, so a single index is written.
    for (int i = 0; i < 3; ++i)
        if (rbRebill[i]->isChecked())
            WIA("set_on_rebill_by_default", i);
    // Formatting.
    WIA("edVolumeFormat", edVolumeFormat->currentIndex());
    WIA("edDurationFormat", edDurationFormat->currentIndex());
    // Client wizard: written from the loaded boxes even while its page is hidden.
    WBA("wizard_create_accounts_to_contract", chbWizardCreateAccounts->isChecked());
    WBA("wizard_show_client_contacts", chbWizardShowClientContacts->isChecked());
    WBA("wizard_can_create_wires", chbWizardCanCreateWires->isChecked());
    // Spreadsheet export.
    const QString sheet = edExcelMaxRecOnSheet->text().trimmed();
    // Emptying the field removes the key, which takes the dialog back to showing no limit. The
    // text is trimmed here just as in the check, so both judge the same characters.
    if (sheet.isEmpty())
        c->DeleteKey(Section, QStringLiteral("exp_excel_max_rec_on_sheet"));
    else
        WIA("exp_excel_max_rec_on_sheet", sheet.toInt());
    // Putting a template back to its default removes its key, whereas an empty text differs from
    // the default and is stored.
    for (int i = 0; i < 3; ++i)
        c->WriteString(DurSection, QString::number(i), edDurFmt[i]->text(), DurDefault(i));
}

// Both buttons end here. The order is check, base class, page position, settings, and a step that
// keeps the dialog open returns before anything is written.
void TfrmSetup::DoClose(TCloseAction &Action)
{
    if (ModalResult() == mrOk && !CheckValues()) {
        // The result is cleared along with the refusal, so the dialog stays open and a later close
        // is not mistaken for this OK.
        SetModalResultRaw(mrNone);
        Action = caNone;
        return;
    }
    TswDataFormDialogPC::DoClose(Action);
    // The base class may refuse the close as well; nothing is stored in that case.
    if (Action == caNone)
        return;
    TGlobalConfig *c = GlobalConfig();
    // The page is kept only when the setting was already on before this OK.
    if (c && c->ReadBoolean(Section, QStringLiteral("save_pages"), false))
        SavePageIndex(SectionName(), PageControl);
    // Follows the page position on purpose: SaveSettings overwrites save_pages, and run earlier it
    // would make the test above see the new choice. Cancel skips this step but may still have
    // stored the page.
    if (ModalResult() == mrOk)
        SaveSettings();
}
