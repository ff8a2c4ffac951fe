// The destination-code selector of the zones manager: its filters, search, marks and choice.
#include "zones/zpc_man.h"

#include "zones/zone_rebill.h"
#include "zones/data/zone_routines.h"
#include "zones/zone_cards.h"
#include "zones/zpc_dialogs.h"
#include "zones/zpc_man_shared.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <map>

using namespace zpc_detail;

// ---------------------------------------------------------------- the code selector

TfrmCodeSelector::TfrmCodeSelector(TbuDBConnection *ADB, QWidget *AParent) : QDialog(AParent), FDB(ADB)
{
    setWindowTitle(u"Выбор кодов направлений"_qs);
    auto *top = new QVBoxLayout(this);
    // The filters: service classes, zone schemes, call types, each a check list under its button.
    pnlFilters = new QWidget(this);
    pnlFilters->setObjectName(u"pnlFilters"_qs);
    auto *filters = new QHBoxLayout(pnlFilters);
    filters->setContentsMargins(0, 0, 0, 0);
    top->addWidget(pnlFilters);
    acAutoRefresh = new QAction(u"Обновлять автоматически при смене фильтра"_qs, this);
    acAutoRefresh->setCheckable(true);
    acAutoRefresh->setIconText(u"Авто"_qs);
    auto *auto_ = new QToolButton(pnlFilters);
    auto_->setDefaultAction(acAutoRefresh);
    filters->addWidget(auto_);
    // Builds one filter: a label, a button and a check list placed in the button's menu through a
    // widget action, so that ticking a row does not close the popup. B and L are references to the
    // members being filled in. The label is remembered as a property of the button, which lets
    // LoadFilters show or hide the two together.
    const auto filter = [&](QToolButton *&B, QListWidget *&L, const QString &Label, const char *Name) {
        auto *label = new QLabel(Label, pnlFilters);
        filters->addWidget(label);
        B = new QToolButton(pnlFilters);
        B->setObjectName(QString::fromLatin1(Name));
        B->setText(u"( все )"_qs);
        B->setToolTip(u"( все )"_qs);
        B->setPopupMode(QToolButton::InstantPopup);
        B->setMinimumWidth(120);
        B->setProperty("label", QVariant::fromValue<QObject *>(label));
        auto *menu = new QMenu(B);
        L = new QListWidget(menu);
        L->setMinimumSize(240, 160);
        auto *wa = new QWidgetAction(menu);
        wa->setDefaultWidget(L);
        menu->addAction(wa);
        B->setMenu(menu);
        filters->addWidget(B);
        QListWidget *list = L;
        // The list is passed along so that FilterChanged knows which of the three filters was
        // touched.
        connect(L, &QListWidget::itemChanged, this, [this, list](QListWidgetItem *I) {
            if (!FRestoring)
                FilterChanged(list, I);
        });
    };
    filter(btnServiceClass, lstServiceClasses, u"Класс услуг: "_qs, "btnServiceClass");
    filter(btnZoneGroups, lstZoneGroups, u"Схемы зон: "_qs, "btnZoneGroups");
    filter(btnCallTypes, lstCallTypes, u"Типы направлений: "_qs, "btnCallTypes");
    filters->addStretch(1);
    // The search line with its history, the id switch and the switches of the result.
    auto *row = new QHBoxLayout;
    top->addLayout(row);
    row->addWidget(new QLabel(u"Строка поиска: "_qs, this));
    cbxFilter = new QComboBox(this);
    cbxFilter->setObjectName(u"cbxFilter"_qs);
    cbxFilter->setEditable(true);
    // The combo box must not add entries by itself: RememberSearchText alone decides what enters
    // the history and in which order. The limit of 100 is repeated there and in LoadState, so the
    // three have to be changed together.
    cbxFilter->setInsertPolicy(QComboBox::NoInsert);
    cbxFilter->setMaxCount(100);
    cbxFilter->setToolTip(u"Строка поиска.\n\nСтрока поиска может содержать символы подстановки:\n"
                          "? - заменяет один любой символ;\n* - заменяет произвольное кол-во символов.\n\n"
                          "Для строго поиска укажите символ \\ в конце строки.\nПоиск осуществляется без учёта регистра."_qs);
    edMask = cbxFilter->lineEdit();
    edMask->setObjectName(u"edMask"_qs);
    row->addWidget(cbxFilter, 1);
    chbById = new QCheckBox(u"по ид."_qs, this);
    chbById->setToolTip(u"Поиск также по идентификатору кода\n(в дополнение к поиску по имени или полному коду)"_qs);
    row->addWidget(chbById);
    chkParents = new QCheckBox(u"Родители"_qs, this);
    chkParents->setChecked(true);
    chkChildren = new QCheckBox(u"Потомки"_qs, this);
    chkChildren->setChecked(true);
    row->addWidget(chkParents);
    row->addWidget(chkChildren);
    auto *find = new QPushButton(u"Найти"_qs, this);
    row->addWidget(find);
    acAppend = new QAction(u"Не очищать результат"_qs, this);
    acAppend->setCheckable(true);
    auto *append = new QToolButton(this);
    append->setDefaultAction(acAppend);
    row->addWidget(append);
    auto *show = new QToolButton(this);
    row->addWidget(show);
    // A history entry picked from the list searches at once when the filters do.
    connect(cbxFilter, &QComboBox::activated, this, [this] {
        if (acAutoRefresh->isChecked())
            Search();
    });
    // The upkeep of codes.
    pnlEdit = new QWidget(this);
    pnlEdit->setObjectName(u"pnlEdit"_qs);
    auto *edits = new QHBoxLayout(pnlEdit);
    edits->setContentsMargins(0, 0, 0, 0);
    top->addWidget(pnlEdit);
    // Creates an action and adds it to the dialog, which makes its shortcut work while the focus
    // is anywhere in the window. A null Slot leaves the action unconnected; the duplicate check
    // uses that because it listens to toggled, not triggered.
    const auto action = [&](QAction *&A, const QString &Caption, void (TfrmCodeSelector::*Slot)()) {
        A = new QAction(Caption, this);
        if (Slot)
            connect(A, &QAction::triggered, this, [this, Slot] { (this->*Slot)(); });
        addAction(A);
    };
    action(acNewRoot, u"Создать корневой код"_qs, &TfrmCodeSelector::NewRootCode);
    acNewRoot->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    action(acNew, u"Создать подкод"_qs, &TfrmCodeSelector::NewSubCode);
    action(acEdit, u"Редактировать"_qs, &TfrmCodeSelector::EditCode);
    action(acDelete, u"Удалить"_qs, &TfrmCodeSelector::DeleteCodes);
    action(acView, u"Просмотреть"_qs, &TfrmCodeSelector::ViewCode);
    action(acDelDups, u"Удалить вхождения в подчинённых кодах"_qs, &TfrmCodeSelector::DelDups);
    action(acCopyCodes, u"Копировать в другую схему зон"_qs, &TfrmCodeSelector::CopyCodes);
    action(acCheckDuplicate, u"Проверять дубликаты"_qs, nullptr);
    acCheckDuplicate->setCheckable(true);
    connect(acCheckDuplicate, &QAction::toggled, this, [this] { CheckDuplicates(); });
    auto *create = new QToolButton(pnlEdit);
    create->setText(u"Создать"_qs);
    create->setPopupMode(QToolButton::InstantPopup);
    create->addAction(acNewRoot);
    create->addAction(acNew);
    edits->addWidget(create);
    for (QAction *a : {acEdit, acDelete, acView, acDelDups, acCopyCodes, acCheckDuplicate}) {
        auto *b = new QToolButton(pnlEdit);
        b->setDefaultAction(a);
        edits->addWidget(b);
    }
    edits->addStretch(1);
    splZones = new QSplitter(Qt::Horizontal, this);
    splZones->setObjectName(u"splZones"_qs);
    top->addWidget(splZones, 1);
    tvCodes = NewTree(splZones, {u"Код направления"_qs, u"Направление"_qs}, "tvCodes");
    tvCodes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvCodes->setItemDelegateForColumn(0, new TCodeDelegate(tvCodes));
    tvCodes->setContextMenuPolicy(Qt::ActionsContextMenu);
    splZones->addWidget(tvCodes);
    pnlZones = new QWidget(splZones);
    pnlZones->setObjectName(u"pnlZones"_qs);
    auto *zbox = new QVBoxLayout(pnlZones);
    zbox->setContentsMargins(0, 0, 0, 0);
    auto *zcaption = new QLabel(u" Тарифные зоны, в которые попадает код"_qs, pnlZones);
    QFont bold = zcaption->font();
    bold.setBold(true);
    zcaption->setFont(bold);
    zbox->addWidget(zcaption);
    lblSelectPhoneCode = new QLabel(u"Выберите код направления"_qs, pnlZones);
    lblSelectPhoneCode->setObjectName(u"lblSelectPhoneCode"_qs);
    lblSelectPhoneCode->setAlignment(Qt::AlignCenter);
    zbox->addWidget(lblSelectPhoneCode, 1);
    vstZones = NewTree(pnlZones, {u"Тарифная зона"_qs, u"Схема зон"_qs}, "vstZones");
    vstZones->setSelectionMode(QAbstractItemView::NoSelection);
    vstZones->hide();
    zbox->addWidget(vstZones, 1);
    splZones->addWidget(pnlZones);
    splZones->setCollapsible(0, false);
    splZones->setStretchFactor(0, 3);
    splZones->setStretchFactor(1, 2);
    acShowZones = new QAction(u"Тарифные зоны"_qs, this);
    acShowZones->setCheckable(true);
    // Checked before the toggled handler is connected, so building the window does not resize the
    // splitter.
    acShowZones->setChecked(true);
    show->setDefaultAction(acShowZones);
    auto *bottom = new QHBoxLayout;
    top->addLayout(bottom);
    // "Выделение": the marks of the selected codes, or of all when none is selected.
    btnSelection = new QToolButton(this);
    btnSelection->setObjectName(u"btnSelection"_qs);
    btnSelection->setText(u"Выделение"_qs);
    btnSelection->setPopupMode(QToolButton::InstantPopup);
    auto *selection = new QMenu(btnSelection);
    acCheckNodes = selection->addAction(u"Отметить все"_qs, this, [this] { CheckNodes(true); });
    acClearChecked = selection->addAction(u"Снять отметку со всех"_qs, this, [this] { CheckNodes(false); });
    acInvertChecked = selection->addAction(u"Инвертировать"_qs, this, [this] { InvertChecked(); });
    selection->addSeparator();
    acSelectAll = selection->addAction(u"Выделить все"_qs, this, [this] { tvCodes->selectAll(); });
    acOnlyChecked = selection->addAction(u"Только отмеченные"_qs, this, [this] { SearchCodes(false, true, true); });
    btnSelection->setMenu(selection);
    bottom->addWidget(btnSelection);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_qs);
    bottom->addWidget(lblStatus, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    bottom->addWidget(box);
    // The action and the splitter say the same: the panel is there or collapsed away.
    connect(acShowZones, &QAction::toggled, this, [this](bool On) {
        // Nothing to do when the panel already is as asked. Otherwise the width is split 3 to 2,
        // the second part by subtraction so that rounding loses nothing: a total of 901 gives 540
        // and 361.
        if (On == !ZonesCollapsed())
            return;
        const int total = splZones->sizes().value(0) + splZones->sizes().value(1);
        splZones->setSizes(On ? QList<int>{total * 3 / 5, total - total * 3 / 5} : QList<int>{total, 0});
        RefreshZones();
    });
    connect(splZones, &QSplitter::splitterMoved, this, [this] {
        // Signals are blocked because the toggled handler would answer the user's drag by setting
        // its own sizes.
        const QSignalBlocker block(acShowZones);
        acShowZones->setChecked(!ZonesCollapsed());
        RefreshZones();
    });
    connect(tvCodes, &QTreeWidget::itemSelectionChanged, this, [this] {
        RefreshZones();
        UpdateActions();
        // The captions follow what CheckNodes will do: it acts on the selected rows, or on all
        // rows when none is selected.
        const bool some = !tvCodes->selectedItems().isEmpty();
        acCheckNodes->setText(some ? u"Отметить выделенные"_qs : u"Отметить все"_qs);
        acClearChecked->setText(some ? u"Снять отметку с выделенных"_qs : u"Снять отметку со всех"_qs);
        UpdateOk();
    });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(find, &QPushButton::clicked, this, [this] { Search(); });
    connect(edMask, &QLineEdit::returnPressed, this, [this] { Search(); });
    // The current row matters to the OK button even without a mark, because SelectedIds falls back
    // to it when nothing is checked.
    connect(tvCodes, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    connect(tvCodes, &QTreeWidget::itemChanged, this, [this] {
        if (!FRestoring)
            UpdateOk();
    });
    btnOk->setEnabled(false);
    // The filters and the saved state are loaded after all the connections, and the action states
    // are set last. No search is started here, so the tree stays empty until the caller or the
    // user asks for one.
    LoadFilters();
    LoadState();
    UpdateActions();
    resize(900, 480);
}

TfrmCodeSelector::~TfrmCodeSelector()
{
    // The state is saved on destruction, whether the dialog was accepted, cancelled or never
    // shown.
    SaveState();
}

void TfrmCodeSelector::LoadState()
{
    const QString s = u"PhoneCodes1"_qs;
    // The history is one string with a line per entry. Empty parts are skipped, so a missing
    // setting gives an empty list and not one blank entry.
    const QStringList history = GlobalReadString(s, u"NameFilter"_qs, QString()).split(u'\n', Qt::SkipEmptyParts);
    // Clearing and refilling the combo box overwrites its edit line, so the text already there,
    // for instance from SetSearchText, is kept aside and put back at the end.
    const QString text = edMask->text();
    cbxFilter->clear();
    cbxFilter->addItems(history.mid(0, 100));
    cbxFilter->setCurrentIndex(-1);
    edMask->setText(text);
    acAutoRefresh->setChecked(GlobalReadBoolean(s, u"AutoRefresh"_qs, false));
    acAppend->setChecked(GlobalReadBoolean(s, u"Append"_qs, false));
}

void TfrmCodeSelector::SaveState() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    QStringList history;
    for (int i = 0; i < cbxFilter->count(); ++i)
        history << cbxFilter->itemText(i);
    const QString s = u"PhoneCodes1"_qs;
    cfg->WriteString(s, u"NameFilter"_qs, history.join(u'\n'));
    cfg->WriteBoolean(s, u"AutoRefresh"_qs, acAutoRefresh->isChecked());
    cfg->WriteBoolean(s, u"Append"_qs, acAppend->isChecked());
}

QString TfrmCodeSelector::SearchText() const { return edMask->text(); }
void TfrmCodeSelector::SetSearchText(const QString &AText) { edMask->setText(AText); }
void TfrmCodeSelector::SetLookOnly() { btnOk->hide(); }
// Asks isHidden and not isVisible, because a button of a window not yet shown is not visible even
// though nobody hid it.
bool TfrmCodeSelector::LookOnly() const { return btnOk->isHidden(); }
bool TfrmCodeSelector::OkEnabled() const { return btnOk->isEnabled(); }

// Rebuilds the three lists from the database. The setters that fix a class, schemes or call types
// call this after storing their value, and ticks made before such a call are lost because each
// list starts empty with unchecked rows.
void TfrmCodeSelector::LoadFilters()
{
    // Without the blockers the check states set below would reach FilterChanged and, with
    // automatic refresh on, start searches on half-filled lists.
    const QSignalBlocker b1(lstServiceClasses), b2(lstZoneGroups), b3(lstCallTypes);
    lstServiceClasses->clear();
    lstZoneGroups->clear();
    lstCallTypes->clear();
    const auto add = [](QListWidget *L, const QString &Name, const QVariant &Value, const QString &Class = QString()) {
        auto *i = new QListWidgetItem(Name, L);
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(Qt::Unchecked);
        i->setData(kValueRole, Value);
        i->setData(kClassRole, Class);
    };
    try {
        TbuDBConnection *db = DB();
        // Without a connection the lists stay empty and the method ends here, before the buttons
        // and captions are touched.
        if (!db)
            return;
        FUseZoneGroups = TbvxGlobalParams::GetBoolean(u"use_zone_groups_for_ph_codes"_qs, false);
        for (const TZoneChoice &c : TZoneRoutines::ServiceClassChoices(db))
            add(lstServiceClasses, c.Name, c.Value);
        // The caller's schemes only, when it gave some; the codes of no scheme unless it left them out.
        if (FZoneGroupIds.isEmpty() || FCommonCodes)
            add(lstZoneGroups, u"(Общие коды направлений)"_qs, kCommonCodes);
        for (const TZoneScheme &z : TZoneRoutines::Schemes(db))
            if (FZoneGroupIds.isEmpty() || FZoneGroupIds.contains(z.Id))
                add(lstZoneGroups, z.Name, z.Id);
        for (const TZoneChoice &c : TZoneRoutines::CallTypeChoices(db)) {
            // The value holds the class and the letter separated by a space: "1 A" is split into
            // class "1" and letter "A". The letter becomes the row's value and the class goes to
            // kClassRole, where FilterCallTypes looks for it.
            const QString cls = c.Value.section(u' ', 0, 0), letter = c.Value.section(u' ', 1, 1);
            if (FCallTypeIds.isEmpty() || FCallTypeIds.contains(letter))
                add(lstCallTypes, c.Name, letter, cls);
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
    // Fixed by the caller: hidden, or shown disabled when asked.
    const auto shown = [this](QToolButton *B, bool AFree, bool AFixed) {
        // A free filter is visible and enabled, a fixed one is visible but disabled when
        // FDisableWrappers is on, and anything else is hidden. Hiding has an effect beyond looks:
        // FilterSearch and NewRootPreset ignore the ticks of a hidden scheme or call type filter.
        const bool visible = AFree || (AFixed && FDisableWrappers);
        B->setVisible(visible);
        B->setEnabled(AFree);
        if (auto *label = qobject_cast<QWidget *>(B->property("label").value<QObject *>()))
            label->setVisible(visible);
    };
    shown(btnServiceClass, FServiceClass.isEmpty(), true);
    // One row is no choice, so the scheme filter is free only from two rows up. With the parameter
    // for schemes off it is hidden in every case.
    shown(btnZoneGroups, FUseZoneGroups && lstZoneGroups->count() > 1, FUseZoneGroups && !FZoneGroupIds.isEmpty());
    shown(btnCallTypes, FCallTypeIds.size() != 1, true);
    FilterCallTypes();
    for (QListWidget *l : {lstServiceClasses, lstZoneGroups, lstCallTypes})
        UpdateFilterButton(l);
}

void TfrmCodeSelector::FilterCallTypes()
{
    // Only call types of the class fixed or of the classes marked remain.
    QStringList classes;
    if (!FServiceClass.isEmpty())
        classes << FServiceClass;
    else
        for (QListWidgetItem *i : Chosen(lstServiceClasses))
            classes << i->data(kValueRole).toString();
    const QSignalBlocker block(lstCallTypes);
    // Every call type is unchecked, the visible ones too, so a hidden row cannot go on narrowing
    // the search unseen. With no class fixed or marked, all rows are shown.
    for (QListWidgetItem *i : ListItems(lstCallTypes, false)) {
        i->setHidden(!classes.isEmpty() && !classes.contains(i->data(kClassRole).toString()));
        i->setCheckState(Qt::Unchecked);
    }
}

void TfrmCodeSelector::UpdateFilterButton(QListWidget *AList)
{
    QToolButton *b = AList == lstServiceClasses ? btnServiceClass : AList == lstZoneGroups ? btnZoneGroups : btnCallTypes;
    const QList<QListWidgetItem *> on = Chosen(AList);
    // An empty choice means no restriction by this list, hence the caption for all. One tick shows
    // the row's name, more show a count.
    const QString caption = on.isEmpty() ? u"( все )"_qs : on.size() == 1 ? on.first()->text() : CountCaption(int(on.size()));
    b->setText(caption);
    b->setToolTip(caption);
}

void TfrmCodeSelector::SetDisableWrappers(bool AOn)
{
    FDisableWrappers = AOn;
    LoadFilters();
}

void TfrmCodeSelector::FilterChanged(QListWidget *AList, QListWidgetItem *AItem)
{
    // A single scheme: the one marked last stays.
    if (AList == lstZoneGroups && FSingleZoneGroup && AItem && AItem->checkState() == Qt::Checked) {
        // Unchecking the others would raise itemChanged for each of them and enter this method
        // again, so the list's signals are blocked meanwhile.
        const QSignalBlocker block(AList);
        for (QListWidgetItem *i : ListItems(AList, false))
            if (i != AItem)
                i->setCheckState(Qt::Unchecked);
    }
    if (AList == lstServiceClasses) {
        // A change of class resets the call types with their signals blocked, so no handler
        // updates the caption of that button; it is done by hand.
        FilterCallTypes();
        UpdateFilterButton(lstCallTypes);
    }
    UpdateFilterButton(AList);
    if (acAutoRefresh->isChecked())
        Search();
}

void TfrmCodeSelector::SetServiceClass(const QString &AClass)
{
    // Only the first character is kept, as the class is a single one. An empty string lifts the
    // restriction and frees the filter again.
    FServiceClass = AClass.left(1);
    LoadFilters();
}

// An empty AIds means no restriction, and ACommon then has no effect. With ids given, ACommon
// decides whether the codes of no scheme are offered too: ids {3} with ACommon false leave one
// row, so the filter is no longer free.
void TfrmCodeSelector::SetZoneGroupIds(const QList<qint64> &AIds, bool ACommon)
{
    FZoneGroupIds = AIds;
    FCommonCodes = ACommon;
    LoadFilters();
}

// Zones have no filter list, so nothing is reloaded and the next search picks the values up. With
// AAnyZone set, FilterSearch leaves the ids out.
void TfrmCodeSelector::SetZoneIds(const QList<qint64> &AIds, bool AAnyZone)
{
    FZoneIds = AIds;
    FAnyZone = AAnyZone;
}

void TfrmCodeSelector::SetCallTypeIds(const QStringList &ALetters)
{
    FCallTypeIds = ALetters;
    LoadFilters();
}

// The number serves one search: SearchCodes passes it on and clears it after a successful query. A
// blank number leaves the search line as it was.
void TfrmCodeSelector::SetFindPhoneCode(const QString &ANumber)
{
    FFindPhoneCode = ANumber.trimmed();
    if (!FFindPhoneCode.isEmpty())
        edMask->setText(FFindPhoneCode);
}

void TfrmCodeSelector::SetPhoneCodeIds(const QList<qint64> &AIds)
{
    // Keeps the given order and drops repeats: 5, 5, 7 become 5, 7. FInitialIds holds the list as
    // it came in, for the check in UpdateOk, while FMarks changes with every tick. Ids without a
    // row in the tree stay in FMarks.
    FMarks.clear();
    for (qint64 id : AIds)
        if (!FMarks.contains(id))
            FMarks << id;
    FInitialIds = FMarks;
    RestoreMarks();
}

void TfrmCodeSelector::SetCanNotSelectChild(bool AOn)
{
    FCanNotSelectChild = AOn;
    UpdateOk();
}

void TfrmCodeSelector::SetAutoCheckChildren(bool AOn)
{
    FAutoCheckChildren = AOn;
    Refill();
}

void TfrmCodeSelector::SetCheckMarks(bool AOn)
{
    TakeMarks();
    FCheckMarks = AOn;
    btnSelection->setVisible(AOn);
    Refill();
}

// Rebuilds the rows from FShown without a new query. TakeMarks has to come before FRestoring is
// set, since it returns at once under that flag. The flag then keeps the fresh, unmarked rows from
// being read as the user having cleared everything.
void TfrmCodeSelector::Refill()
{
    TakeMarks();
    FRestoring = true;
    FillCodes(tvCodes, FShown, FCheckMarks);
    ApplyTristate();
    FRestoring = false;
    RestoreMarks();
}

void TfrmCodeSelector::ApplyTristate()
{
    // Only rows with children get the automatic state, by which Qt derives a parent's check from
    // its children and passes a parent's tick down. Leaves lose the flag, and with the rule off
    // all rows do.
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        (*it)->setFlags(FAutoCheckChildren && (*it)->childCount() > 0 ? (*it)->flags() | Qt::ItemIsAutoTristate
                                                                        : (*it)->flags() & ~Qt::ItemIsAutoTristate);
}

// Turns the state of the window into a search request and changes nothing. SearchCodes has to call
// it before it clears FFindPhoneCode, which is passed on from here.
TCodeSearch TfrmCodeSelector::FilterSearch() const
{
    TCodeSearch s;
    s.Text = edMask->text();
    s.ById = chbById->isChecked();
    s.FindNumber = FFindPhoneCode;
    s.ServiceClass = FServiceClass;
    if (FServiceClass.isEmpty())
        for (QListWidgetItem *i : Chosen(lstServiceClasses))
            s.ServiceClasses << i->data(kValueRole).toString();
    if (!btnCallTypes->isHidden())
        for (QListWidgetItem *i : Chosen(lstCallTypes))
            if (!s.CallTypes.contains(i->data(kValueRole).toString()))
                s.CallTypes << i->data(kValueRole).toString();
    s.PresetCallTypes = FCallTypeIds;
    s.AddCanChangeCallType = FAddCanChangeCallType;
    if (FUseZoneGroups) {
        const QList<QListWidgetItem *> on = btnZoneGroups->isHidden() ? QList<QListWidgetItem *>() : Chosen(lstZoneGroups);
        if (!on.isEmpty()) {
            for (QListWidgetItem *i : on)
                if (i->data(kValueRole).toLongLong() == kCommonCodes)
                    s.CommonCodes = true;
                else
                    s.ZoneGroupIds << i->data(kValueRole).toLongLong();
        } else {
            // With no scheme ticked the search is held to the caller's schemes, not opened to all.
            // If the caller gave none, the list stays empty and CommonCodes is false.
            s.ZoneGroupIds = FZoneGroupIds;
            s.CommonCodes = !FZoneGroupIds.isEmpty() && FCommonCodes;
        }
    }
    if (!FAnyZone)
        s.ZoneIds = FZoneIds;
    s.ExcludeIds = FExcludeIds;
    s.LinkZoneId = FLinkZoneId;
    s.WithParents = chkParents->isChecked();
    s.WithChildren = chkChildren->isChecked();
    return s;
}

void TfrmCodeSelector::RememberSearchText()
{
    // The newest first, each once, at most a hundred.
    const QString text = edMask->text();
    if (text.trimmed().isEmpty())
        return;
    const QSignalBlocker block(cbxFilter);
    // The match is exact and case sensitive, so "Abc" and "abc" are two entries. With the history
    // "495", "7*" a search for "7*" finds it at 1, removes it and puts it first; an entry already
    // first needs nothing.
    const int at = cbxFilter->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at == 0)
        return;
    if (at > 0)
        cbxFilter->removeItem(at);
    cbxFilter->insertItem(0, text);
    while (cbxFilter->count() > 100)
        cbxFilter->removeItem(cbxFilter->count() - 1);
    cbxFilter->setCurrentIndex(0);
    // Moving the index rewrites the edit line, so the text is set once more to stay just as typed.
    edMask->setText(text);
}

// Decides whether a row belongs to the choice; TakeMarks and SelectedIds both rest on it. Without
// check marks the selection is the choice. With the subtree rule a parent's tick only sums up its
// children, so leaves alone count: a parent with three ticked leaves gives 3 ids, not 4.
bool TfrmCodeSelector::CountsAsMark(QTreeWidgetItem *AItem) const
{
    if (!(AItem->flags() & Qt::ItemIsUserCheckable))
        return false;
    if (!FCheckMarks)
        return AItem->isSelected();
    return AItem->checkState(0) == Qt::Checked && (!FAutoCheckChildren || AItem->childCount() == 0);
}

// Brings FMarks in line with the tree. Rows shown are judged by their present state, and marks of
// codes not shown are carried over, so the choice survives a new search. With FMarks {5, 7, 9} and
// a tree of 5 and 7 where only 7 is ticked, the result is {7, 9}.
void TfrmCodeSelector::TakeMarks()
{
    if (FRestoring)
        return;
    QList<qint64> shown;
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        shown << (*it)->data(0, kIdRole).toLongLong();
    QList<qint64> marks;
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if (CountsAsMark(*it) && !marks.contains((*it)->data(0, kIdRole).toLongLong()))
            marks << (*it)->data(0, kIdRole).toLongLong();
    for (qint64 id : FMarks)
        if (!shown.contains(id) && !marks.contains(id))
            marks << id;
    FMarks = marks;
}

// The reverse of TakeMarks: puts FMarks on the rows of the tree. It has to run after every refill,
// before anything reads the marks from the new rows.
void TfrmCodeSelector::RestoreMarks()
{
    FRestoring = true;
    if (!FCheckMarks) {
        tvCodes->clearSelection();
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            if (FMarks.contains((*it)->data(0, kIdRole).toLongLong()))
                (*it)->setSelected(true);
    } else {
        const QSignalBlocker block(tvCodes);
        // Clearing is a pass of its own. With the subtree rule a marked parent ticks its children;
        // were both done in one pass, a child visited later and absent from FMarks would be
        // unticked again.
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            (*it)->setCheckState(0, Qt::Unchecked);
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            if (FMarks.contains((*it)->data(0, kIdRole).toLongLong()))
                (*it)->setCheckState(0, Qt::Checked);
    }
    // The flag is dropped before UpdateOk, which does nothing while it is set.
    FRestoring = false;
    tvCodes->viewport()->update();
    UpdateOk();
}

void TfrmCodeSelector::CheckNodes(bool ACheck)
{
    QList<QTreeWidgetItem *> items = tvCodes->selectedItems();
    const bool all = items.isEmpty();
    // No selection means all rows shown. Ticking everything therefore adds only the rows in the
    // tree, and marks of codes outside it stay as they are.
    if (all)
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            items << *it;
    FRestoring = true;
    {
        const QSignalBlocker block(tvCodes);
        for (QTreeWidgetItem *i : items)
            i->setCheckState(0, ACheck ? Qt::Checked : Qt::Unchecked);
    }
    FRestoring = false;
    // "Снять отметку со всех" leaves no mark at all, shown or not.
    if (all && !ACheck)
        FMarks.clear();
    tvCodes->viewport()->update();
    UpdateOk();
}

void TfrmCodeSelector::InvertChecked()
{
    // Works on all rows shown, whatever is selected. The rows are collected before any is flipped,
    // because flipping a leaf can change the state of its parents during the walk.
    QList<QTreeWidgetItem *> items;
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if ((*it)->checkState(0) != Qt::PartiallyChecked)
            items << *it;
    FRestoring = true;
    {
        const QSignalBlocker block(tvCodes);
        // With the subtree rule a parent would drag its children along: the leaves decide then.
        for (QTreeWidgetItem *i : items)
            if (!FAutoCheckChildren || i->childCount() == 0)
                i->setCheckState(0, i->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    FRestoring = false;
    tvCodes->viewport()->update();
    UpdateOk();
}

TbuDBConnection *TfrmCodeSelector::DB() const
{
    // A connection given to the constructor wins; otherwise the current one is looked up at each
    // call, so it is not kept from one call to the next.
    return FDB ? FDB : CurrentDBConnection();
}

bool TfrmCodeSelector::Exec(QDialog *D)
{
    // A hook set by the caller takes the place of the modal loop, and its result counts as
    // accepted or not. Confirm and Failed follow the same pattern, so dialogs opened past these
    // three would escape the hooks.
    if (OnDialog)
        return OnDialog(D);
    return D->exec() == QDialog::Accepted;
}

bool TfrmCodeSelector::Confirm(const QString &Question)
{
    if (OnConfirm)
        return OnConfirm(Question);
    return ConfirmationDlg(this, Question, {bvx_mbOK, bvx_mbCancel}) == mrOk;
}

void TfrmCodeSelector::Failed(const std::exception &E)
{
    if (OnError)
        OnError(ErrorText(E));
    else
        ErrorDlg(this, ErrorText(E), {bvx_mbOK});
}

void TfrmCodeSelector::SetReadOnly(bool AReadOnly)
{
    FReadOnly = AReadOnly;
    pnlEdit->setVisible(!AReadOnly);
    UpdateActions();
}

void TfrmCodeSelector::UpdateActions()
{
    // The server checks every write again; here the rights only keep what cannot work away.
    const auto allow = [](TAllowVerb V) { return TbvxPermissions::Allow(u"phone_codes"_qs, V, QString(), true); };
    const QList<QTreeWidgetItem *> sel = tvCodes->selectedItems();
    // Creating a subcode, editing, viewing and removing occurrences need exactly one selected row,
    // while deleting and copying take any number from one up. Viewing is the one action here that
    // read-only mode leaves available.
    const bool one = CurrentCodeId() > 0;
    const bool edit = !FReadOnly;
    acNewRoot->setEnabled(edit && allow(avNew));
    acNew->setEnabled(edit && one && allow(avNew));
    acEdit->setEnabled(edit && one && allow(avEdit));
    acDelete->setEnabled(edit && !sel.isEmpty() && allow(avDelete));
    acView->setEnabled(one);
    acDelDups->setEnabled(edit && one && allow(avEdit));
    acCopyCodes->setEnabled(edit && !sel.isEmpty() && allow(avNew));
    // The actions also belong to the dialog, so hiding the edit panel is not enough: a hidden
    // action's shortcut does not fire either.
    for (QAction *a : {acNewRoot, acNew, acEdit, acDelete, acDelDups, acCopyCodes})
        a->setVisible(edit);
}

bool TfrmCodeSelector::GoToCode(qint64 AId)
{
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AId) {
            // Making the row current also selects it and drops the earlier selection, so a caller
            // that wants more rows selected has to add them after this call, as RunCard does.
            // False means the code is not in the tree.
            tvCodes->setCurrentItem(*it);
            return true;
        }
    return false;
}

// Repeats what CheckDuplicates last stored and queries nothing, so false also comes back for a
// code without a row or when the check is off.
bool TfrmCodeSelector::MarkedDuplicate(qint64 AId) const
{
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AId)
            return (*it)->data(0, kDupRole).toBool();
    return false;
}

bool TfrmCodeSelector::MarkedNotValid(qint64 AId) const
{
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AId)
            return NotValidOnWorkDate((*it)->data(0, kCodeBeginRole).toDate(), (*it)->data(0, kCodeEndRole).toDate());
    return false;
}

// Gives the offsets at which the parent's code starts inside the full code: at the very beginning,
// right after the first dash, or both. "7-7495" with parent "7" gives 0 and 2. "7-495" with parent
// "95" gives none, as a match elsewhere does not count.
QList<int> ParentCodeSpans(const QString &AFullCode, const QString &AParentFullCode)
{
    QList<int> spans;
    if (AFullCode.isEmpty() || AParentFullCode.isEmpty() || !AFullCode.contains(AParentFullCode))
        return spans;
    if (AFullCode.startsWith(AParentFullCode))
        spans << 0;
    const int dash = AFullCode.indexOf(u'-');
    if (dash >= 0 && dash < AFullCode.size() - 1 && AFullCode.mid(dash + 1).startsWith(AParentFullCode))
        spans << dash + 1;
    return spans;
}

qint64 TfrmCodeSelector::CurrentCodeId() const
{
    // Goes by the selection and not by the tree's current item. With no row or several rows
    // selected the answer is 0, which callers take as no code.
    const QList<QTreeWidgetItem *> sel = tvCodes->selectedItems();
    return sel.size() == 1 ? sel.first()->data(0, kIdRole).toLongLong() : 0;
}

bool TfrmCodeSelector::ZonesCollapsed() const
{
    return splZones->sizes().value(1) == 0;
}

void TfrmCodeSelector::SetZonesVisible(bool AVisible)
{
    // The flag is set before RefreshZones, which returns at once when the panel is switched off,
    // so no zones are loaded for a panel nobody sees.
    FZonesVisible = AVisible;
    pnlZones->setVisible(AVisible);
    acShowZones->setVisible(AVisible);
    RefreshZones();
}

void TfrmCodeSelector::RefreshZones()
{
    // A hidden sizes() is all zeros: ask the panel's own flag then.
    if (!FZonesVisible || (splZones->isVisible() && ZonesCollapsed()))
        return;
    const qint64 code = CurrentCodeId();
    vstZones->clear();
    // Without a single selected code the hint takes the place of the list.
    if (code <= 0) {
        vstZones->hide();
        lblSelectPhoneCode->show();
        return;
    }
    try {
        const QList<TCodeZoneRow> zones = TZoneRoutines::ZonesOfCode(FDB, code);
        std::map<qint64, QTreeWidgetItem *> items;
        // Two passes are used because a zone may come before its parent in the result: first an
        // item is made for each row and filed by its id, then the items are linked.
        for (const TCodeZoneRow &z : zones) {
            auto *item = new QTreeWidgetItem({z.Name, z.SchemeName});
            item->setData(0, kIdRole, z.Id);
            if (z.Level == 1) {
                QFont f = item->font(0);
                f.setBold(true);
                item->setFont(0, f);
                item->setFont(1, f);
            }
            items[z.Id] = item;
        }
        for (const TCodeZoneRow &z : zones) {
            QTreeWidgetItem *item = items[z.Id];
            auto parent = items.find(z.ParentId);
            // A zone goes to the top level when it has no parent, when its parent is not among the
            // rows, or when it names itself as parent. With rows 4 (parent 2) and 2 (parent 0),
            // zone 2 is at the top and 4 under it.
            if (z.ParentId > 0 && parent != items.end() && parent->second != item)
                parent->second->addChild(item);
            else
                vstZones->addTopLevelItem(item);
        }
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorText(e), {bvx_mbOK});
    }
    vstZones->expandAll();
    vstZones->resizeColumnToContents(0);
    lblSelectPhoneCode->hide();
    vstZones->show();
}

void TfrmCodeSelector::Search()
{
    SearchCodes(acAppend->isChecked(), false, false);
}

void TfrmCodeSelector::SearchCodes(bool Append, bool CheckedOnly, bool PositionFirst)
{
    // The marks are read before the tree is refilled, since the old rows are their only source. An
    // empty choice has nothing to narrow to, so CheckedOnly then returns with the tree unchanged.
    TakeMarks();
    if (CheckedOnly && FMarks.isEmpty())
        return;
    TCodeSearch s = FilterSearch();
    s.CheckedOnly = CheckedOnly;
    s.CheckedIds = FMarks;
    // True only for a search by the typed text. A search for a number or for the marked codes
    // neither enters the history nor shows matches in bold.
    const bool text = !CheckedOnly && FFindPhoneCode.isEmpty() && !edMask->text().trimmed().isEmpty();
    if (text)
        RememberSearchText();
    QList<TCodeRow> found;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        found = TZoneRoutines::SearchCodes(DB(), s);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // On a failure the tree, FShown and the number to find stay as they were, so the next
        // search tries the same number again.
        QApplication::restoreOverrideCursor();
        Failed(e);
        return;
    }
    // Noted before the number is cleared, because the positioning further down still needs to know
    // what kind of search this was.
    const bool byNumber = !CheckedOnly && !FFindPhoneCode.isEmpty();
    FFindPhoneCode.clear();
    // Appending keeps the order and adds only new ids: 1, 2 shown and 2, 3 found give 1, 2, 3.
    if (Append) {
        QList<qint64> have;
        for (const TCodeRow &r : FShown)
            have << r.Id;
        for (const TCodeRow &r : found)
            if (!have.contains(r.Id))
                FShown << r;
    } else {
        FShown = found;
    }
    // Until the marks are back the tree's unmarked rows say nothing of the choice.
    FRestoring = true;
    FillCodes(tvCodes, FShown, FCheckMarks);
    ApplyTristate();
    // The matches of a search text in bold.
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it) {
        const qint64 id = (*it)->data(0, kIdRole).toLongLong();
        // Rows with Flag 0 are the matches themselves; others in the result stay plain. Only the
        // latest result is consulted, so with appending on, the matches of earlier searches lose
        // their bold.
        const bool hit = text && std::any_of(found.cbegin(), found.cend(), [id](const TCodeRow &r) { return r.Id == id && r.Flag == 0; });
        QFont f = (*it)->font(0);
        f.setBold(hit);
        (*it)->setFont(0, f);
        (*it)->setFont(1, f);
    }
    tvCodes->resizeColumnToContents(0);
    FRestoring = false;
    // Comes after FRestoring is dropped and before the positioning, which would otherwise change a
    // selection that does not yet show the marks.
    RestoreMarks();
    // The code that serves the number becomes the current one.
    if (byNumber)
        for (const TCodeRow &r : found)
            if (r.Flag == 0 && GoToCode(r.Id))
                break;
    if (PositionFirst)
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            if (FMarks.contains((*it)->data(0, kIdRole).toLongLong())) {
                // Without check marks the selection is the choice, so the current row is moved
                // with NoUpdate to leave it intact. With check marks the two are separate and the
                // row may be selected as usual.
                if (FCheckMarks)
                    tvCodes->setCurrentItem(*it);
                else
                    tvCodes->setCurrentItem(*it, 0, QItemSelectionModel::NoUpdate);
                tvCodes->scrollToItem(*it, QAbstractItemView::PositionAtCenter);
                break;
            }
    // The rows are new and carry no duplicate verdict yet, so it is worked out again before the
    // actions and the OK button are brought up to date.
    CheckDuplicates();
    UpdateActions();
    UpdateOk();
}

void TfrmCodeSelector::SetMaxPhoneCodes(int AMax)
{
    // 0 means no limit, and a negative number is taken as 0.
    FMaxPhoneCodes = qMax(0, AMax);
    UpdateOk();
}

bool TfrmCodeSelector::OverLimit() const
{
    return FMaxPhoneCodes > 0 && SelectedIds().size() > FMaxPhoneCodes;
}

// Everything that alters the choice ends here: FMarks is brought up to date, then the OK button
// and the status line. During a refill it does nothing, as the rows do not show the choice then.
void TfrmCodeSelector::UpdateOk()
{
    if (FRestoring)
        return;
    TakeMarks();
    // Past the limit the choice is refused as a whole: the caller never gets a cut list.
    const QList<qint64> ids = SelectedIds();
    const bool over = FMaxPhoneCodes > 0 && ids.size() > FMaxPhoneCodes;
    // A code given at the start, or one under it, may not be the choice.
    bool child = false;
    if (FCanNotSelectChild && !FInitialIds.isEmpty()) {
        for (qint64 id : ids)
            child = child || FInitialIds.contains(id);
        for (QTreeWidgetItemIterator it(tvCodes); *it && !child; ++it) {
            if (!ids.contains((*it)->data(0, kIdRole).toLongLong()))
                continue;
            // Climbs from each chosen row to its root. With 10 given at the start and a branch 10,
            // 11, 12, choosing 12 passes 11, meets 10 and is refused.
            for (QTreeWidgetItem *p = (*it)->parent(); p && !child; p = p->parent())
                child = FInitialIds.contains(p->data(0, kIdRole).toLongLong());
        }
    }
    btnOk->setEnabled(!ids.isEmpty() && !over && !child);
    QString text = u"Выбрано: %1"_qs.arg(ids.size());
    // When both rules are broken, only the limit is named in the status line.
    if (over)
        text += u".  Максимальное количество выбранных записей: %1"_qs.arg(FMaxPhoneCodes);
    else if (child)
        text += u".  Нельзя выбрать исходный код или код под ним"_qs;
    lblStatus->setText(text);
    lblStatus->setStyleSheet(over || child ? u"color: #c00000"_qs : QString());
}

void TfrmCodeSelector::accept()
{
    // The state is computed afresh, so an accept called from code or by a key passes the same
    // conditions as a click on OK. A refused choice leaves the dialog open.
    UpdateOk();
    if (!btnOk->isEnabled())
        return;
    QDialog::accept();
}

// Computes the choice as TakeMarks does, with the rows shown first and marks outside the tree
// after them, but leaves FMarks alone.
QList<qint64> TfrmCodeSelector::SelectedIds() const
{
    QList<qint64> ids, shown;
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it) {
        const qint64 id = (*it)->data(0, kIdRole).toLongLong();
        shown << id;
        if (CountsAsMark(*it) && !ids.contains(id))
            ids << id;
    }
    for (qint64 id : FMarks)
        if (!shown.contains(id) && !ids.contains(id))
            ids << id;
    // With check marks on and nothing ticked at all, the current row counts as the choice, so one
    // code can be picked without ticking it. It does not enter FMarks, and one tick anywhere, even
    // on a code not shown, switches this off.
    if (FCheckMarks && ids.isEmpty() && tvCodes->currentItem()
        && (tvCodes->currentItem()->flags() & Qt::ItemIsUserCheckable))
        ids << tvCodes->currentItem()->data(0, kIdRole).toLongLong();
    return ids;
}
