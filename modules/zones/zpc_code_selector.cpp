// The duplicate codes frame and the destination-code selector of the zones manager.
#include "zones/zpc_man.h"

#include "zones/auto_rebill.h"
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
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <map>


using namespace zpc_detail;

// ---------------------------------------------------------------- the duplicates

TframeDupPhoneCodes::TframeDupPhoneCodes(TbuDBConnection *ADB, QWidget *AParent)
    : QWidget(AParent, Qt::Window), FDB(ADB)
{
    setObjectName(u"TframeDupPhoneCodes"_qs);
    setWindowTitle(u"Дубликаты в кодах направлений"_qs);
    auto *top = new QVBoxLayout(this);
    tvDups = NewTree(this, {u"Сетка кодов направлений"_qs, u"Схема зон"_qs, u"Класс услуг"_qs, u"Код направления"_qs,
                            u"Период"_qs, u"Кол-во дублей"_qs},
                     "tvDups");
    tvDups->setRootIsDecorated(false);
    top->addWidget(tvDups, 1);
    auto *row = new QHBoxLayout;
    top->addLayout(row);
    btnGoTo = new QPushButton(u"Перейти к кодам"_qs, this);
    row->addWidget(btnGoTo);
    auto *refresh = new QPushButton(u"Обновить"_qs, this);
    row->addWidget(refresh);
    row->addStretch();
    connect(btnGoTo, &QPushButton::clicked, this, [this] { GoToPhoneCodes(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(tvDups, &QTreeWidget::itemDoubleClicked, this, [this] { GoToPhoneCodes(); });
    connect(tvDups, &QTreeWidget::currentItemChanged, this, [this] { btnGoTo->setEnabled(tvDups->currentItem()); });
    resize(860, 400);
    Refresh();
}

TbuDBConnection *TframeDupPhoneCodes::DB() const
{
    return FDB ? FDB : CurrentDBConnection();
}

void TframeDupPhoneCodes::Refresh()
{
    tvDups->clear();
    try {
        for (const TDuplicateRow &d : TZoneRoutines::Duplicates(DB())) {
            auto *item = new QTreeWidgetItem(
                {d.Grid, d.Scheme, d.ServiceClass, d.FullCode, PeriodText(d.Begin, d.End), QString::number(d.Count)});
            QVariantList ids;
            for (qint64 id : d.CodeIds)
                ids << id;
            item->setData(0, kIdRole, ids);
            item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
            tvDups->addTopLevelItem(item);
        }
        for (int c = 0; c < tvDups->columnCount(); ++c)
            tvDups->resizeColumnToContents(c);
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorText(e), {bvx_mbOK});
    }
    if (tvDups->topLevelItemCount() > 0)
        tvDups->setCurrentItem(tvDups->topLevelItem(0));
    btnGoTo->setEnabled(tvDups->currentItem());
}

void TframeDupPhoneCodes::GoToPhoneCodes()
{
    QTreeWidgetItem *item = tvDups->currentItem();
    if (!item)
        return;
    QList<qint64> ids;
    for (const QVariant &v : item->data(0, kIdRole).toList())
        ids << v.toLongLong();
    ShowZPCMan(parentWidget(), mmPhoneCodes)->ShowCodes(ids);
}

TframeDupPhoneCodes *ShowDupPhoneCodes(QWidget *AOwner)
{
    static QPointer<TframeDupPhoneCodes> open;
    if (!open) {
        open = new TframeDupPhoneCodes(nullptr, AOwner);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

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
        if (On == !ZonesCollapsed())
            return;
        const int total = splZones->sizes().value(0) + splZones->sizes().value(1);
        splZones->setSizes(On ? QList<int>{total * 3 / 5, total - total * 3 / 5} : QList<int>{total, 0});
        RefreshZones();
    });
    connect(splZones, &QSplitter::splitterMoved, this, [this] {
        const QSignalBlocker block(acShowZones);
        acShowZones->setChecked(!ZonesCollapsed());
        RefreshZones();
    });
    connect(tvCodes, &QTreeWidget::itemSelectionChanged, this, [this] {
        RefreshZones();
        UpdateActions();
        const bool some = !tvCodes->selectedItems().isEmpty();
        acCheckNodes->setText(some ? u"Отметить выделенные"_qs : u"Отметить все"_qs);
        acClearChecked->setText(some ? u"Снять отметку с выделенных"_qs : u"Снять отметку со всех"_qs);
        UpdateOk();
    });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(find, &QPushButton::clicked, this, [this] { Search(); });
    connect(edMask, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(tvCodes, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    connect(tvCodes, &QTreeWidget::itemChanged, this, [this] {
        if (!FRestoring)
            UpdateOk();
    });
    btnOk->setEnabled(false);
    LoadFilters();
    LoadState();
    UpdateActions();
    resize(900, 480);
}

TfrmCodeSelector::~TfrmCodeSelector()
{
    SaveState();
}

void TfrmCodeSelector::LoadState()
{
    const QString s = u"PhoneCodes1"_qs;
    const QStringList history = GlobalReadString(s, u"NameFilter"_qs, QString()).split(u'\n', Qt::SkipEmptyParts);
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

namespace {

// "( все )" for none or all, the one name, or the count with the noun's ending.
QString CountCaption(int ACount)
{
    const int n = ACount % 100, d = ACount % 10;
    const QString end = (n >= 11 && n <= 14) ? u"ей"_qs : d == 1 ? u"ь"_qs : (d >= 2 && d <= 4) ? u"и"_qs : u"ей"_qs;
    return u"( %1 запис%2 )"_qs.arg(ACount).arg(end);
}

QList<QListWidgetItem *> ListItems(QListWidget *L, bool AVisibleOnly)
{
    QList<QListWidgetItem *> out;
    for (int i = 0; i < L->count(); ++i)
        if (!AVisibleOnly || !L->item(i)->isHidden())
            out << L->item(i);
    return out;
}

// The items marked when some but not all are: a choice; none or all: no choice at all.
QList<QListWidgetItem *> Chosen(QListWidget *L)
{
    const QList<QListWidgetItem *> all = ListItems(L, true);
    QList<QListWidgetItem *> on;
    for (QListWidgetItem *i : all)
        if (i->checkState() == Qt::Checked)
            on << i;
    return on.size() == all.size() ? QList<QListWidgetItem *>() : on;
}

constexpr int kValueRole = Qt::UserRole;
constexpr int kClassRole = Qt::UserRole + 1;
// The zone-scheme item of the codes of no scheme.
constexpr qint64 kCommonCodes = -1;

} // namespace

void TfrmCodeSelector::LoadFilters()
{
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
            const QString cls = c.Value.section(u' ', 0, 0), letter = c.Value.section(u' ', 1, 1);
            if (FCallTypeIds.isEmpty() || FCallTypeIds.contains(letter))
                add(lstCallTypes, c.Name, letter, cls);
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
    // Fixed by the caller: hidden, or shown disabled when asked.
    const auto shown = [this](QToolButton *B, bool AFree, bool AFixed) {
        const bool visible = AFree || (AFixed && FDisableWrappers);
        B->setVisible(visible);
        B->setEnabled(AFree);
        if (auto *label = qobject_cast<QWidget *>(B->property("label").value<QObject *>()))
            label->setVisible(visible);
    };
    shown(btnServiceClass, FServiceClass.isEmpty(), true);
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
    for (QListWidgetItem *i : ListItems(lstCallTypes, false)) {
        i->setHidden(!classes.isEmpty() && !classes.contains(i->data(kClassRole).toString()));
        i->setCheckState(Qt::Unchecked);
    }
}

void TfrmCodeSelector::UpdateFilterButton(QListWidget *AList)
{
    QToolButton *b = AList == lstServiceClasses ? btnServiceClass : AList == lstZoneGroups ? btnZoneGroups : btnCallTypes;
    const QList<QListWidgetItem *> on = Chosen(AList);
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
        const QSignalBlocker block(AList);
        for (QListWidgetItem *i : ListItems(AList, false))
            if (i != AItem)
                i->setCheckState(Qt::Unchecked);
    }
    if (AList == lstServiceClasses) {
        FilterCallTypes();
        UpdateFilterButton(lstCallTypes);
    }
    UpdateFilterButton(AList);
    if (acAutoRefresh->isChecked())
        Search();
}

void TfrmCodeSelector::SetServiceClass(const QString &AClass)
{
    FServiceClass = AClass.left(1);
    LoadFilters();
}

void TfrmCodeSelector::SetZoneGroupIds(const QList<qint64> &AIds, bool ACommon)
{
    FZoneGroupIds = AIds;
    FCommonCodes = ACommon;
    LoadFilters();
}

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

void TfrmCodeSelector::SetFindPhoneCode(const QString &ANumber)
{
    FFindPhoneCode = ANumber.trimmed();
    if (!FFindPhoneCode.isEmpty())
        edMask->setText(FFindPhoneCode);
}

void TfrmCodeSelector::SetPhoneCodeIds(const QList<qint64> &AIds)
{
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
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        (*it)->setFlags(FAutoCheckChildren && (*it)->childCount() > 0 ? (*it)->flags() | Qt::ItemIsAutoTristate
                                                                        : (*it)->flags() & ~Qt::ItemIsAutoTristate);
}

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
    const int at = cbxFilter->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at == 0)
        return;
    if (at > 0)
        cbxFilter->removeItem(at);
    cbxFilter->insertItem(0, text);
    while (cbxFilter->count() > 100)
        cbxFilter->removeItem(cbxFilter->count() - 1);
    cbxFilter->setCurrentIndex(0);
    edMask->setText(text);
}

bool TfrmCodeSelector::CountsAsMark(QTreeWidgetItem *AItem) const
{
    if (!(AItem->flags() & Qt::ItemIsUserCheckable))
        return false;
    if (!FCheckMarks)
        return AItem->isSelected();
    return AItem->checkState(0) == Qt::Checked && (!FAutoCheckChildren || AItem->childCount() == 0);
}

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
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            (*it)->setCheckState(0, Qt::Unchecked);
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            if (FMarks.contains((*it)->data(0, kIdRole).toLongLong()))
                (*it)->setCheckState(0, Qt::Checked);
    }
    FRestoring = false;
    tvCodes->viewport()->update();
    UpdateOk();
}

void TfrmCodeSelector::CheckNodes(bool ACheck)
{
    QList<QTreeWidgetItem *> items = tvCodes->selectedItems();
    const bool all = items.isEmpty();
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
    return FDB ? FDB : CurrentDBConnection();
}

bool TfrmCodeSelector::Exec(QDialog *D)
{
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
    const bool one = CurrentCodeId() > 0;
    const bool edit = !FReadOnly;
    acNewRoot->setEnabled(edit && allow(avNew));
    acNew->setEnabled(edit && one && allow(avNew));
    acEdit->setEnabled(edit && one && allow(avEdit));
    acDelete->setEnabled(edit && !sel.isEmpty() && allow(avDelete));
    acView->setEnabled(one);
    acDelDups->setEnabled(edit && one && allow(avEdit));
    acCopyCodes->setEnabled(edit && !sel.isEmpty() && allow(avNew));
    for (QAction *a : {acNewRoot, acNew, acEdit, acDelete, acDelDups, acCopyCodes})
        a->setVisible(edit);
}

bool TfrmCodeSelector::GoToCode(qint64 AId)
{
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AId) {
            tvCodes->setCurrentItem(*it);
            return true;
        }
    return false;
}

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

void TfrmCodeSelector::CheckDuplicates()
{
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        ids << (*it)->data(0, kIdRole).toLongLong();
    QList<qint64> dups;
    if (acCheckDuplicate->isChecked() && !ids.isEmpty()) {
        try {
            dups = TZoneRoutines::DuplicatedCodes(DB(), ids);
        } catch (const std::exception &e) {
            Failed(e);
        }
    }
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        (*it)->setData(0, kDupRole, dups.contains((*it)->data(0, kIdRole).toLongLong()));
    tvCodes->viewport()->update();
}

static bool SettleCodes(TbuDBConnection *DB, QWidget *Owner, const std::function<bool(QDialog *)> &AExec,
                        const std::function<bool()> &Change, const QString &AMessage = QString());

bool TfrmCodeSelector::RunCard(qint64 ACodeId, qint64 AParentId, bool AReadOnly, const TCodeCard &ANewRoot)
{
    TfrmPhoneCode card(DB(), ACodeId, AParentId, this, ANewRoot);
    card.Hands = TZoneCardHands{OnDialog, OnConfirm, OnError};
    if (AReadOnly) {
        card.setWindowTitle(card.windowTitle() + u" (просмотр)"_qs);
        for (QWidget *w : card.findChildren<QWidget *>())
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                || qobject_cast<QCheckBox *>(w) || w == card.lbChangeParent || w == card.lbRootParent)
                w->setEnabled(false);
        card.btnOk->setEnabled(false);
        card.btnOk->hide();
        Exec(&card);
        return false;
    }
    // The card's save and the re-billing start of what it marked make one commit.
    bool saved = false;
    try {
        if (!SettleCodes(DB(), this, [this](QDialog *D) { return Exec(D); }, [&] { return saved = Exec(&card); }))
            saved = false;
    } catch (const std::exception &e) {
        Failed(e);
        return false;
    }
    const QList<qint64> dups = card.DupPhoneCodeIDs();
    if (saved || !dups.isEmpty()) {
        Search();
        const qint64 id = saved ? card.Card().Id : ACodeId;
        GoToCode(id);
        // The codes the saved one would duplicate are shown selected with it.
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            if (dups.contains((*it)->data(0, kIdRole).toLongLong()))
                (*it)->setSelected(true);
    }
    return saved;
}

// A new root code takes what the choices name: the call type the caller allows alone, else the
// one call type checked, else the current code's; the class set or first checked; the one zone
// scheme checked.
TCodeCard TfrmCodeSelector::NewRootPreset() const
{
    TCodeCard c;
    if (FCallTypeIds.size() == 1) {
        c.CallType = FCallTypeIds.first();
    } else if (const QList<QListWidgetItem *> types = btnCallTypes->isHidden() ? QList<QListWidgetItem *>() : Chosen(lstCallTypes);
               types.size() == 1) {
        c.CallType = types.first()->data(kValueRole).toString();
    } else if (const qint64 id = CurrentCodeId()) {
        try {
            c.CallType = TZoneCards::LoadCode(DB(), id).CallType;
        } catch (const std::exception &) {
        }
    }
    c.ServiceClass = FServiceClass;
    if (c.ServiceClass.isEmpty())
        if (const QList<QListWidgetItem *> classes = Chosen(lstServiceClasses); !classes.isEmpty())
            c.ServiceClass = classes.first()->data(kValueRole).toString();
    if (const QList<QListWidgetItem *> schemes =
            FUseZoneGroups && !btnZoneGroups->isHidden() ? Chosen(lstZoneGroups) : QList<QListWidgetItem *>();
        schemes.size() == 1)
        if (const qint64 id = schemes.first()->data(kValueRole).toLongLong(); id > 0)
            c.SchemeId = id;
    return c;
}

void TfrmCodeSelector::NewRootCode()
{
    RunCard(0, 0, false, NewRootPreset());
}

void TfrmCodeSelector::NewSubCode()
{
    if (const qint64 id = CurrentCodeId())
        RunCard(0, id, false);
}

void TfrmCodeSelector::EditCode()
{
    if (const qint64 id = CurrentCodeId())
        RunCard(id, 0, false);
}

void TfrmCodeSelector::ViewCode()
{
    if (const qint64 id = CurrentCodeId())
        RunCard(id, 0, true);
}

// Runs a change of codes and the re-billing start in one transaction: committed unless the start
// is cancelled or fails; a failure of the change rolls it back and goes on.
static bool SettleCodes(TbuDBConnection *DB, QWidget *Owner, const std::function<bool(QDialog *)> &AExec,
                        const std::function<bool()> &Change, const QString &AMessage)
{
    DB->StartTransaction();
    try {
        if (!Change()) {
            DB->Rollback();
            return false;
        }
        const TRebillResult r = StartAutoRebill(DB, Owner, TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, true, QDate(),
                                                AMessage, AExec);
        if (r == TRebillResult::Cancel || r == TRebillResult::Error) {
            DB->Rollback();
            return false;
        }
        DB->Commit();
        return true;
    } catch (...) {
        DB->Rollback();
        throw;
    }
}

void TfrmCodeSelector::DeleteCodes()
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : tvCodes->selectedItems())
        ids << i->data(0, kIdRole).toLongLong();
    if (ids.isEmpty())
        return;
    try {
        if (!AskDeleteCodes(DB(), ids, [this](const QString &Q) { return Confirm(Q); }))
            return;
        const int scroll = tvCodes->verticalScrollBar() ? tvCodes->verticalScrollBar()->value() : 0;
        if (SettleCodes(
                DB(), this, [this](QDialog *D) { return Exec(D); },
                [&] {
                    TZoneRoutines::DeleteCodes(DB(), ids);
                    return true;
                },
                kDeleteCodesRebill))
            Search();
        if (tvCodes->verticalScrollBar())
            tvCodes->verticalScrollBar()->setValue(scroll);
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmCodeSelector::DelDups()
{
    const qint64 id = CurrentCodeId();
    if (id <= 0
        || !Confirm(u"Будут удалены все вхождения данного кода направления во всех дочерних. \nПродолжить?"_qs))
        return;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool changed = false;
        try {
            changed = SettleCodes(DB(), this, [this](QDialog *D) { return Exec(D); }, [&] {
                const QList<qint64> ids = TZoneRoutines::DelParentCodeFromChildren(DB(), id);
                if (ids.isEmpty())
                    return false;
                // The shorter codes may now equal others: said before anything is kept.
                const QList<qint64> dups = TZoneRoutines::DuplicatedCodes(DB(), ids);
                QApplication::restoreOverrideCursor();
                const bool keep = dups.isEmpty()
                                  || Confirm(QStringLiteral("Изменённые коды направлений дублируют другие коды (%1). "
                                                            "Сохранить изменения?")
                                                 .arg(dups.size()));
                QApplication::setOverrideCursor(Qt::WaitCursor);
                return keep;
            });
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (changed) {
            Search();
            GoToCode(id);
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmCodeSelector::CopyCodes()
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : tvCodes->selectedItems())
        ids << i->data(0, kIdRole).toLongLong();
    if (ids.isEmpty())
        return;
    QDialog pick(this);
    pick.setObjectName(u"dlgCopyCodes"_qs);
    pick.setWindowTitle(u"Копировать в другую схему зон"_qs);
    auto *form = new QFormLayout(&pick);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto *schemes = new QComboBox(&pick);
    schemes->setObjectName(u"cmbZoneGroup"_qs);
    try {
        // Codes of one scheme are copied into another one: the common codes ("( основная )")
        // first, the codes' own scheme left out.
        const QList<qint64> from = TZoneRoutines::SchemesOfCodes(DB(), ids);
        if (from.size() != 1) {
            if (OnError)
                OnError(u"Выделены коды разных схем зон"_qs);
            else
                QApplication::beep();
            return;
        }
        if (from.first() != 0)
            schemes->addItem(u"( основная )"_qs, qint64(0));
        for (const TZoneChoice &c : TZoneCards::AllSchemes(DB()))
            if (c.Value.toLongLong() != from.first())
                schemes->addItem(c.Name, c.Value.toLongLong());
    } catch (const std::exception &e) {
        Failed(e);
        return;
    }
    form->addRow(u"Выберите схему, в которую копировать коды направлений:"_qs, schemes);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &pick);
    connect(box, &QDialogButtonBox::accepted, &pick, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &pick, &QDialog::reject);
    form->addRow(box);
    if (!Exec(&pick) || schemes->currentIndex() < 0)
        return;
    const qint64 scheme = schemes->currentData().toLongLong();
    try {
        // The copies may serve calls another code served: offered for re-billing before the commit.
        if (SettleCodes(DB(), this, [this](QDialog *D) { return Exec(D); }, [&] {
                for (qint64 id : ids)
                    TZoneRoutines::CopyCodeToScheme(DB(), id, scheme);
                return true;
            }))
            Search();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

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
    const QList<QTreeWidgetItem *> sel = tvCodes->selectedItems();
    return sel.size() == 1 ? sel.first()->data(0, kIdRole).toLongLong() : 0;
}

bool TfrmCodeSelector::ZonesCollapsed() const
{
    return splZones->sizes().value(1) == 0;
}

void TfrmCodeSelector::SetZonesVisible(bool AVisible)
{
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
    if (code <= 0) {
        vstZones->hide();
        lblSelectPhoneCode->show();
        return;
    }
    try {
        const QList<TCodeZoneRow> zones = TZoneRoutines::ZonesOfCode(FDB, code);
        std::map<qint64, QTreeWidgetItem *> items;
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
    TakeMarks();
    if (CheckedOnly && FMarks.isEmpty())
        return;
    TCodeSearch s = FilterSearch();
    s.CheckedOnly = CheckedOnly;
    s.CheckedIds = FMarks;
    const bool text = !CheckedOnly && FFindPhoneCode.isEmpty() && !edMask->text().trimmed().isEmpty();
    if (text)
        RememberSearchText();
    QList<TCodeRow> found;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        found = TZoneRoutines::SearchCodes(DB(), s);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        Failed(e);
        return;
    }
    const bool byNumber = !CheckedOnly && !FFindPhoneCode.isEmpty();
    FFindPhoneCode.clear();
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
        const bool hit = text && std::any_of(found.cbegin(), found.cend(), [id](const TCodeRow &r) { return r.Id == id && r.Flag == 0; });
        QFont f = (*it)->font(0);
        f.setBold(hit);
        (*it)->setFont(0, f);
        (*it)->setFont(1, f);
    }
    tvCodes->resizeColumnToContents(0);
    FRestoring = false;
    RestoreMarks();
    // The code that serves the number becomes the current one.
    if (byNumber)
        for (const TCodeRow &r : found)
            if (r.Flag == 0 && GoToCode(r.Id))
                break;
    if (PositionFirst)
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            if (FMarks.contains((*it)->data(0, kIdRole).toLongLong())) {
                if (FCheckMarks)
                    tvCodes->setCurrentItem(*it);
                else
                    tvCodes->setCurrentItem(*it, 0, QItemSelectionModel::NoUpdate);
                tvCodes->scrollToItem(*it, QAbstractItemView::PositionAtCenter);
                break;
            }
    CheckDuplicates();
    UpdateActions();
    UpdateOk();
}

void TfrmCodeSelector::SetMaxPhoneCodes(int AMax)
{
    FMaxPhoneCodes = qMax(0, AMax);
    UpdateOk();
}

bool TfrmCodeSelector::OverLimit() const
{
    return FMaxPhoneCodes > 0 && SelectedIds().size() > FMaxPhoneCodes;
}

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
            for (QTreeWidgetItem *p = (*it)->parent(); p && !child; p = p->parent())
                child = FInitialIds.contains(p->data(0, kIdRole).toLongLong());
        }
    }
    btnOk->setEnabled(!ids.isEmpty() && !over && !child);
    QString text = u"Выбрано: %1"_qs.arg(ids.size());
    if (over)
        text += u".  Максимальное количество выбранных записей: %1"_qs.arg(FMaxPhoneCodes);
    else if (child)
        text += u".  Нельзя выбрать исходный код или код под ним"_qs;
    lblStatus->setText(text);
    lblStatus->setStyleSheet(over || child ? u"color: #c00000"_qs : QString());
}

void TfrmCodeSelector::accept()
{
    UpdateOk();
    if (!btnOk->isEnabled())
        return;
    QDialog::accept();
}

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
    if (FCheckMarks && ids.isEmpty() && tvCodes->currentItem()
        && (tvCodes->currentItem()->flags() & Qt::ItemIsUserCheckable))
        ids << tvCodes->currentItem()->data(0, kIdRole).toLongLong();
    return ids;
}

// ---------------------------------------------------------------- the zone picker

TfrmZonePicker::TfrmZonePicker(TbuDBConnection *ADB, qint64 ACodeId, QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(u"Связать с зонами"_qs);
    auto *top = new QVBoxLayout(this);
    tvZones = NewTree(this, {u"Тарифная зона"_qs}, "tvZones");
    top->addWidget(tvZones, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    top->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    try {
        // A scheme per top row; each zone under its parent when that is offered too.
        const QList<TCodeZoneRow> zones = TZoneRoutines::ZonesForAdd(ADB, ACodeId);
        std::map<QString, QTreeWidgetItem *> schemes;
        std::map<qint64, QTreeWidgetItem *> items;
        for (const TCodeZoneRow &z : zones) {
            auto *item = new QTreeWidgetItem({z.Name});
            item->setData(0, kIdRole, z.Id);
            item->setCheckState(0, Qt::Unchecked);
            items[z.Id] = item;
        }
        for (const TCodeZoneRow &z : zones) {
            QTreeWidgetItem *item = items[z.Id];
            auto parent = items.find(z.ParentId);
            if (z.ParentId > 0 && parent != items.end() && parent->second != item) {
                parent->second->addChild(item);
                continue;
            }
            QTreeWidgetItem *&scheme = schemes[z.SchemeName];
            if (!scheme) {
                scheme = new QTreeWidgetItem({z.SchemeName});
                QFont f = scheme->font(0);
                f.setBold(true);
                scheme->setFont(0, f);
                tvZones->addTopLevelItem(scheme);
            }
            scheme->addChild(item);
        }
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorText(e), {bvx_mbOK});
    }
    tvZones->expandAll();
    connect(tvZones, &QTreeWidget::itemChanged, this, [this] { btnOk->setEnabled(!SelectedIds().isEmpty()); });
    btnOk->setEnabled(false);
    resize(420, 460);
}

QList<qint64> TfrmZonePicker::SelectedIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(tvZones); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() > 0 && (*it)->checkState(0) == Qt::Checked)
            ids << (*it)->data(0, kIdRole).toLongLong();
    return ids;
}

// ---------------------------------------------------------------- the link period

TfrmLinkPeriod::TfrmLinkPeriod(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(u"Период связи"_qs);
    auto *form = new QFormLayout(this);
    const auto row = [&](QCheckBox *&Box, QDateEdit *&Edit, const QString &Caption) {
        Box = new QCheckBox(Caption, this);
        Edit = new QDateEdit(this);
        Edit->setCalendarPopup(true);
        Edit->setDisplayFormat(u"dd.MM.yyyy"_qs);
        form->addRow(Box, Edit);
        connect(Box, &QCheckBox::toggled, Edit, &QWidget::setEnabled);
        connect(Box, &QCheckBox::toggled, this, [this] { Check(); });
        connect(Edit, &QDateEdit::dateChanged, this, [this] { Check(); });
    };
    row(chkBegin, edBegin, u"Начало действия:"_qs);
    row(chkEnd, edEnd, u"Окончание действия:"_qs);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetPeriod(QDate(), QDate());
}

void TfrmLinkPeriod::SetPeriod(const QDate &ABegin, const QDate &AEnd)
{
    chkBegin->setChecked(ABegin.isValid());
    edBegin->setDate(ABegin.isValid() ? ABegin : QDate::currentDate());
    edBegin->setEnabled(ABegin.isValid());
    chkEnd->setChecked(AEnd.isValid());
    edEnd->setDate(AEnd.isValid() ? AEnd : QDate::currentDate());
    edEnd->setEnabled(AEnd.isValid());
    Check();
}

QDate TfrmLinkPeriod::Begin() const
{
    return chkBegin->isChecked() ? edBegin->date() : QDate();
}

QDate TfrmLinkPeriod::End() const
{
    return chkEnd->isChecked() ? edEnd->date() : QDate();
}

void TfrmLinkPeriod::Check()
{
    // An end before the start is no period.
    btnOk->setEnabled(!Begin().isValid() || !End().isValid() || Begin() <= End());
}

// ---------------------------------------------------------------- the move

TfrmMoveCode::TfrmMoveCode(TbuDBConnection *ADB, qint64 ASchemeId, qint64 AFromZoneId, QWidget *AParent)
    : QDialog(AParent)
{
    setWindowTitle(u"Переместить код в зону"_qs);
    auto *form = new QFormLayout(this);
    cmbZone = new QComboBox(this);
    for (const TZoneRow &z : TZoneRoutines::Zones(ADB, ASchemeId))
        if (z.Id != AFromZoneId)
            cmbZone->addItem(z.Name, z.Id);
    cmbZone->setCurrentIndex(-1);
    form->addRow(u"Зона, куда переместить выбранные коды:"_qs, cmbZone);
    edDate = new QDateEdit(QDate::currentDate(), this);
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(u"dd.MM.yyyy"_qs);
    form->addRow(u"При перемещении будут созданы новые коды с указанной датой действия:"_qs, edDate);
    edDatePrev = new QDateEdit(QDate::currentDate().addDays(-1), this);
    edDatePrev->setDisplayFormat(u"dd.MM.yyyy"_qs);
    edDatePrev->setEnabled(false);
    form->addRow(u"Выбранные же коды будут закрыты датой:"_qs, edDatePrev);
    connect(edDate, &QDateEdit::dateChanged, edDatePrev, [this](const QDate &D) { edDatePrev->setDate(D.addDays(-1)); });
    chkProcessTPs = new QCheckBox(u"Переместить коды в тарифных планах"_qs, this);
    form->addRow(chkProcessTPs);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No target, no move.
    btnOk->setEnabled(false);
    connect(cmbZone, &QComboBox::currentIndexChanged, this, [this] { btnOk->setEnabled(SelectedZoneId() > 0); });
}

qint64 TfrmMoveCode::SelectedZoneId() const
{
    return cmbZone->currentIndex() >= 0 ? cmbZone->currentData().toLongLong() : 0;
}
