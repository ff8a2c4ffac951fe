// The zones and destination codes manager and its dialogs (see the header).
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


namespace zpc_detail {

// The questions before codes are deleted: the codes selected, then the sub-codes that go with
// them (the whole subtrees, loaded or not). False when one was answered with Cancel.
bool AskDeleteCodes(TbuDBConnection *DB, const QList<qint64> &AIds, const std::function<bool(const QString &)> &AConfirm)
{
    const QSet<qint64> selected(AIds.begin(), AIds.end());
    if (!AConfirm(QStringLiteral("Удалить выделенные коды (%1 шт.)?").arg(selected.size())))
        return false;
    const qint64 children = TZoneRoutines::CodeSubtreeCount(DB, AIds) - selected.size();
    return children <= 0
           || AConfirm(QStringLiteral("Некоторые выделенные коды имеют дочерние коды.\r\nУдаление кодов приведёт к удалению "
                                      "и их дочерних кодов (%1 шт.).\r\nПродолжить удаление?")
                           .arg(children));
}

QString DateText(const QDate &D)
{
    return D.isValid() ? D.toString(u"dd.MM.yyyy"_qs) : QString();
}

QString PeriodText(const QDate &B, const QDate &E)
{
    if (!B.isValid() && !E.isValid())
        return u"бессрочно"_qs;
    QString t;
    if (B.isValid())
        t = u"с "_qs + DateText(B);
    if (E.isValid())
        t += (t.isEmpty() ? QString() : u" "_qs) + u"по "_qs + DateText(E);
    return t;
}

QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).trimmed();
}

// Fills a code tree: each row under its parent when the parent is listed; parents and children
// of the matches in grey.
void FillCodes(QTreeWidget *Tree, const QList<TCodeRow> &Codes, bool Checkable)
{
    Tree->clear();
    std::map<qint64, QTreeWidgetItem *> items;
    for (const TCodeRow &c : Codes) {
        auto *item = new QTreeWidgetItem({c.FullCode, c.Name});
        item->setData(0, kIdRole, c.Id);
        item->setData(0, kCodeBeginRole, c.Begin);
        item->setData(0, kCodeEndRole, c.End);
        if (c.Flag != 0)
            for (int col = 0; col < 2; ++col)
                item->setForeground(col, QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        if (!c.Linkable) {
            // Shown for the tree only: the zone it is chosen for has it in its scheme already.
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            for (int col = 0; col < 2; ++col) {
                item->setForeground(col, QApplication::palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(col, u"Код уже связан с зоной этой схемы"_qs);
            }
        } else if (Checkable) {
            item->setCheckState(0, Qt::Unchecked);
        }
        items[c.Id] = item;
    }
    // Parents come first in a full-code order only when the codes nest: place by the id map.
    for (const TCodeRow &c : Codes) {
        QTreeWidgetItem *item = items[c.Id];
        auto parent = items.find(c.ParentId);
        if (c.ParentId != 0 && parent != items.end() && parent->second != item)
            parent->second->addChild(item);
        else
            Tree->addTopLevelItem(item);
    }
    Tree->expandAll();
    Tree->resizeColumnToContents(0);
}

QTreeWidget *NewTree(QWidget *Parent, const QStringList &Headers, const char *Name)
{
    auto *t = new QTreeWidget(Parent);
    t->setObjectName(QString::fromLatin1(Name));
    t->setHeaderLabels(Headers);
    t->setAlternatingRowColors(true);
    t->setUniformRowHeights(true);
    return t;
}

// The code column of the selector: red for a code another one duplicates, grey for one not valid
// on the work date, and the parent's full code underlined where it stands in the code's own.
bool NotValidOnWorkDate(const QDate &B, const QDate &E)
{
    const QDate work = DateTimeToQDateTime(WorkDate()).date();
    return (B.isValid() && B > work) || (E.isValid() && E < work);
}

} // namespace zpc_detail

using namespace zpc_detail;


// ---------------------------------------------------------------- the manager

TfrmZPCMan::TfrmZPCMan(TZPCManMode AMode, TbuDBConnection *ADB, QWidget *AParent)
    : QWidget(AParent, Qt::Window), FMode(AMode), FDB(ADB)
{
    setObjectName(AMode == mmZones ? u"TframeZPCMan0"_qs : u"TframeZPCMan1"_qs);
    setWindowTitle(AMode == mmZones ? u"Тарифные зоны"_qs : u"Коды направлений"_qs);
    auto *top = new QVBoxLayout(this);
    auto *filter = new QHBoxLayout;
    top->addLayout(filter);
    // The schemes' grids and operators: the operators offered follow the grid in both modes.
    try {
        FSchemes = TZoneRoutines::Schemes(DB());
    } catch (const std::exception &e) {
        Failed(e);
    }
    // The classes the zones and codes use; telephony when there is only one.
    const auto classChoice = [this](QHBoxLayout *Row) {
        cmbServiceClass = new QComboBox(this);
        cmbServiceClass->setObjectName(u"cmbServiceClass"_qs);
        auto *lblClass = new QLabel(u"Класс услуг:"_qs, this);
        try {
            for (const TZoneChoice &c : TZoneCards::ServiceClassesInUse(DB()))
                cmbServiceClass->addItem(c.Name, c.Value);
        } catch (const std::exception &e) {
            Failed(e);
        }
        if (cmbServiceClass->findData(u"T"_qs) < 0)
            cmbServiceClass->insertItem(0, u"Телефония"_qs, u"T"_qs);
        cmbServiceClass->setCurrentIndex(cmbServiceClass->findData(u"T"_qs));
        // One class in use: nothing to choose.
        lblClass->setVisible(cmbServiceClass->count() > 1);
        cmbServiceClass->setVisible(cmbServiceClass->count() > 1);
        Row->addWidget(lblClass);
        Row->addWidget(cmbServiceClass);
    };
    if (FMode == mmZones) {
        // The class, the code grid and the operator narrow the schemes offered; the operators follow the grid.
        const auto choices = [this, filter](QComboBox *&C, const char *Name, const QString &Label) {
            C = new QComboBox(this);
            C->setObjectName(QString::fromLatin1(Name));
            auto *l = new QLabel(Label, this);
            FChoiceLabels.insert(C, l);
            filter->addWidget(l);
            filter->addWidget(C);
        };
        classChoice(filter);
        choices(cmbPhoneCodeGroup, "cmbPhoneCodeGroup", u"Сетка кодов:"_qs);
        choices(cmbOperator, "cmbOperator", u"Оператор:"_qs);
        filter->addWidget(new QLabel(u"Схема зон:"_qs, this));
        cmbZoneGroup = new QComboBox(this);
        cmbZoneGroup->setObjectName(u"cmbZoneGroup"_qs);
        cmbZoneGroup->setMinimumWidth(220);
        filter->addWidget(cmbZoneGroup);
        connect(cmbZoneGroup, &QComboBox::currentIndexChanged, this, [this] { RefreshMaster(); });
        filter->addWidget(new QLabel(u"Тарифная зона:"_qs, this));
        cmbZoneSearch = new QComboBox(this);
        cmbZoneSearch->setObjectName(u"cmbZone"_qs);
        cmbZoneSearch->setEditable(true);
        cmbZoneSearch->setInsertPolicy(QComboBox::NoInsert);
        cmbZoneSearch->setMaxVisibleItems(16);
        cmbZoneSearch->setMinimumWidth(180);
        edZoneSearch = cmbZoneSearch->lineEdit();
        edZoneSearch->setObjectName(u"edZoneSearch"_qs);
        edZoneSearch->setToolTip(u"Строка поиска.\r\n\r\nСтрока поиска может содержать символы подстановки:\r\n"
                                 "  ? - заменяет один любой символ;\r\n  * - заменяет произвольное кол-во символов.\r\n\r\n"
                                 "Для строго поиска укажите символ \\ в конце строки.\r\n\r\n"
                                 "Поиск осуществляется без учёта регистра."_qs);
        filter->addWidget(cmbZoneSearch, 1);
        auto *findZones = new QPushButton(u"Найти"_qs, this);
        findZones->setObjectName(u"btnFindZones"_qs);
        filter->addWidget(findZones);
        connect(findZones, &QPushButton::clicked, this, [this] { RefreshMaster(); });
        connect(edZoneSearch, &QLineEdit::returnPressed, this, [this] { RefreshMaster(); });
        // Picking a text of the history searches it.
        connect(cmbZoneSearch, &QComboBox::activated, this, [this] { RefreshMaster(); });
        // The filter row: the zones' call types and source.
        auto *more = new QHBoxLayout;
        top->addLayout(more);
        more->addWidget(new QLabel(u"Тип направления:"_qs, this));
        btnCodeCallTypes = new QToolButton(this);
        btnCodeCallTypes->setObjectName(u"btnCallTypes"_qs);
        btnCodeCallTypes->setPopupMode(QToolButton::InstantPopup);
        btnCodeCallTypes->setMenu(new QMenu(btnCodeCallTypes));
        btnCodeCallTypes->setMinimumWidth(120);
        more->addWidget(btnCodeCallTypes);
        cmbSource = new QComboBox(this);
        cmbSource->setObjectName(u"cmbSource"_qs);
        auto *lblSource = new QLabel(u"Источник:"_qs, this);
        FChoiceLabels.insert(cmbSource, lblSource);
        more->addWidget(lblSource);
        more->addWidget(cmbSource);
        more->addStretch();
        FillClassChoices();
        FillSchemes();
        btnCodeCallTypes->setText(u"( все )"_qs);
        connect(cmbSource, &QComboBox::currentIndexChanged, this, [this] { RefreshMaster(); });
        connect(cmbPhoneCodeGroup, &QComboBox::currentIndexChanged, this, [this] {
            FillSchemeOperators();
            FillSchemes();
        });
        connect(cmbOperator, &QComboBox::currentIndexChanged, this, [this] { FillSchemes(); });
        // A class change brings its grids, operators, sources, call types and schemes, then the
        // tree once.
        connect(cmbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
            const bool loading = FLoadingState;
            FLoadingState = true;
            FillClassChoices();
            CallTypesChanged();
            FillSchemes();
            FLoadingState = loading;
            if (!loading)
                RefreshMaster();
        });
    } else {
        filter->addWidget(new QLabel(u"Код направления:"_qs, this));
        // The text box of a combo box that keeps the texts searched for.
        cmbCodeSearch = new QComboBox(this);
        cmbCodeSearch->setObjectName(u"cmbPhoneCode"_qs);
        cmbCodeSearch->setEditable(true);
        cmbCodeSearch->setInsertPolicy(QComboBox::NoInsert);
        cmbCodeSearch->setMaxVisibleItems(16);
        edSearch = cmbCodeSearch->lineEdit();
        edSearch->setObjectName(u"edSearch"_qs);
        edSearch->setToolTip(u"Строка поиска.\r\n\r\nСтрока поиска может содержать символы подстановки:\r\n"
                             "  ? - заменяет один любой символ;\r\n  * - заменяет произвольное кол-во символов.\r\n\r\n"
                             "Для строго поиска укажите символ \\ в конце строки.\r\n\r\nПоиск осуществляется без учёта регистра."_qs);
        filter->addWidget(cmbCodeSearch, 1);
        chkParents = new QCheckBox(u"Родители"_qs, this);
        chkChildren = new QCheckBox(u"Потомки"_qs, this);
        chkParents->setChecked(true);
        chkChildren->setChecked(true);
        filter->addWidget(chkParents);
        filter->addWidget(chkChildren);
        acPCatMax = new QCheckBox(u"по макс. совпадению"_qs, this);
        acPCatMax->setObjectName(u"acPCatMax"_qs);
        filter->addWidget(acPCatMax);
        auto *find = new QPushButton(u"Найти"_qs, this);
        filter->addWidget(find);
        connect(find, &QPushButton::clicked, this, [this] { RefreshMaster(); });
        connect(edSearch, &QLineEdit::returnPressed, this, [this] { RefreshMaster(); });
        // The filter row: where the text is looked for, the code grid and the source.
        auto *more = new QHBoxLayout;
        top->addLayout(more);
        smiPCby = new QComboBox(this);
        smiPCby->setObjectName(u"smiPCby"_qs);
        // The data is the stored choice: 1 names, 2 own codes, 3 full codes, 4 ids.
        smiPCby->addItem(u"по наименованию"_qs, 1);
        smiPCby->addItem(u"по коду"_qs, 2);
        smiPCby->addItem(u"по полному коду"_qs, 3);
        smiPCby->addItem(u"по ID"_qs, 4);
        // The ids are offered while debugging only; a stored choice of them still holds.
        if (auto *list = qobject_cast<QListView *>(smiPCby->view()))
            list->setRowHidden(3, !(DM && DM->DebugEnabled()));
        smiPCby->setCurrentIndex(2);
        classChoice(more);
        more->addWidget(new QLabel(u"Искать:"_qs, this));
        more->addWidget(smiPCby);
        const auto choices = [this, more](QComboBox *&C, const char *Name, const QString &Label) {
            C = new QComboBox(this);
            C->setObjectName(QString::fromLatin1(Name));
            auto *l = new QLabel(Label, this);
            FChoiceLabels.insert(C, l);
            more->addWidget(l);
            more->addWidget(C);
        };
        choices(cmbPhoneCodeGroup, "cmbPhoneCodeGroup", u"Сетка кодов:"_qs);
        choices(cmbOperator, "cmbOperator", u"Оператор:"_qs);
        choices(cmbSource, "cmbSource", u"Источник:"_qs);
        // The call types: several may be checked; none checked is all.
        more->addWidget(new QLabel(u"Тип направления:"_qs, this));
        btnCodeCallTypes = new QToolButton(this);
        btnCodeCallTypes->setObjectName(u"btnCallTypes"_qs);
        btnCodeCallTypes->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(btnCodeCallTypes);
        btnCodeCallTypes->setMenu(menu);
        FillClassChoices();
        btnCodeCallTypes->setText(u"( все )"_qs);
        btnCodeCallTypes->setMinimumWidth(120);
        more->addWidget(btnCodeCallTypes);
        chkCCCT = new QCheckBox(u"Гибкий учет"_qs, this);
        chkCCCT->setObjectName(u"chkCCCT"_qs);
        chkCCCT->setToolTip(u"Гибкий учет привязки к типу направления"_qs);
        chkCCCT->setTristate(true);
        chkCCCT->setCheckState(Qt::PartiallyChecked);
        chkCCCT->setVisible(TbvxFeatures::ZPCSearchVersion() > 1);
        more->addWidget(chkCCCT);
        acAutoRefresh = new QCheckBox(u"Обновлять автоматически при смене фильтра"_qs, this);
        acAutoRefresh->setObjectName(u"acAutoRefresh"_qs);
        more->addWidget(acAutoRefresh);
        connect(chkCCCT, &QCheckBox::stateChanged, this, [this] {
            if (acAutoRefresh->isChecked())
                RefreshMaster();
        });
        more->addStretch();
        connect(cmbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
            FillClassChoices();
            CallTypesChanged();
        });
        connect(cmbPhoneCodeGroup, &QComboBox::currentIndexChanged, this, [this] { FillSchemeOperators(); });
        for (QComboBox *c : {smiPCby, cmbPhoneCodeGroup, cmbSource, cmbOperator})
            connect(c, &QComboBox::currentIndexChanged, this, [this] {
                if (acAutoRefresh->isChecked())
                    RefreshMaster();
            });
    }
    // Both modes: only the rows (and links) valid on the date, given to each read.
    chkActiveOnly = new QCheckBox(u"Активные на дату:"_qs, this);
    chkActiveOnly->setObjectName(u"acActiveOnly"_qs);
    chkActiveOnly->setToolTip(u"Отображать только активные на указанную дату"_qs);
    edActiveDate = new QDateEdit(QDate::currentDate(), this);
    edActiveDate->setObjectName(u"edActiveDate"_qs);
    edActiveDate->setCalendarPopup(true);
    edActiveDate->setDisplayFormat(u"dd.MM.yyyy"_qs);
    edActiveDate->setEnabled(false);
    filter->addWidget(chkActiveOnly);
    filter->addWidget(edActiveDate);
    connect(chkActiveOnly, &QCheckBox::toggled, this, [this](bool On) {
        edActiveDate->setEnabled(On);
        RefreshMaster();
    });
    connect(edActiveDate, &QDateEdit::dateChanged, this, [this] {
        if (chkActiveOnly->isChecked())
            RefreshMaster();
    });
    filter->addStretch();

    auto *split = new QSplitter(this);
    FSplit = split;
    top->addWidget(split, 1);
    auto *left = new QWidget(split);
    auto *leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    auto *right = new QWidget(split);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    const auto caption = [](const QString &T, QWidget *P) {
        auto *l = new QLabel(u"  "_qs + T, P);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    if (FMode == mmZones) {
        leftBox->addWidget(caption(u"Тарифные зоны"_qs, left));
        tvMaster = NewTree(left, {u"Наименование зоны"_qs, u"Номер зоны"_qs, u"Тип направления"_qs, u"Кодов"_qs}, "tvZones");
        rightBox->addWidget(caption(u"Связанные коды направлений"_qs, right));
        tvDetail = NewTree(right, {u"Код направления"_qs, u"Направление"_qs, u"Период связи"_qs}, "tvLinkedCodes");
        tvDetail->setRootIsDecorated(false);
    } else {
        leftBox->addWidget(caption(u"Коды направлений"_qs, left));
        tvMaster = NewTree(left, {u"Код направления"_qs, u"Направление"_qs}, "tvCodes");
        rightBox->addWidget(caption(u"Связанные тарифные зоны"_qs, right));
        tvDetail = NewTree(right, {u"Схема зон"_qs, u"Тарифная зона"_qs, u"Период связи"_qs}, "tvLinkedZones");
        tvDetail->setRootIsDecorated(false);
    }
    tvDetail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Zones and codes are deleted several at a time.
    tvMaster->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(tvDetail, &QTreeWidget::itemDoubleClicked, this, [this] { GoToLinked(); });
    leftBox->addWidget(tvMaster, 1);
    rightBox->addWidget(tvDetail, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *buttons = new QHBoxLayout;
    top->addLayout(buttons);
    const auto button = [&](QPushButton *&B, const QString &Text, void (TfrmZPCMan::*Run)()) {
        B = new QPushButton(Text, this);
        buttons->addWidget(B);
        connect(B, &QPushButton::clicked, this, [this, Run] { (this->*Run)(); });
    };
    if (FMode == mmZones) {
        button(btnAddZone, u"Добавить зону..."_qs, &TfrmZPCMan::AddZone);
        button(btnAddChildZone, u"Создать дочернюю зону..."_qs, &TfrmZPCMan::AddChildZone);
        btnAddChildZone->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
        button(btnEdit, u"Изменить..."_qs, &TfrmZPCMan::EditCurrent);
        button(btnDeleteZone, u"Удалить зону"_qs, &TfrmZPCMan::DeleteZone);
        button(btnCopyZones, u"Копировать зоны из другой схемы..."_qs, &TfrmZPCMan::CopyZonesFrom);
        button(btnLink, u"Добавить коды..."_qs, &TfrmZPCMan::LinkCodes);
        btnLink->setToolTip(u"Связать коды с выбранной зоной"_qs);
    } else {
        button(btnAddCode, u"Добавить код..."_qs, &TfrmZPCMan::AddCode);
        button(btnEdit, u"Изменить..."_qs, &TfrmZPCMan::EditCurrent);
        button(btnDeleteCode, u"Удалить код"_qs, &TfrmZPCMan::DeleteCode);
        button(btnLinkZones, u"Связать с зонами..."_qs, &TfrmZPCMan::LinkZones);
        btnLinkZones->setToolTip(u"Связать зоны с выбранным кодом"_qs);
        btnDuplicates = new QPushButton(u"Дубликаты..."_qs, this);
        buttons->addWidget(btnDuplicates);
        connect(btnDuplicates, &QPushButton::clicked, this, [this] { ShowDupPhoneCodes(this); });
    }
    button(btnPeriod, u"Период связи..."_qs, &TfrmZPCMan::EditLinkPeriod);
    button(btnMove, u"Перенести в зону..."_qs, &TfrmZPCMan::MoveCode);
    button(btnUnlink, u"Удалить связь"_qs, &TfrmZPCMan::Unlink);
    btnUnlink->setToolTip(FMode == mmZones ? u"Отвязать выделенные коды"_qs : u"Отвязать выделенные зоны"_qs);
    button(btnGoToLinked, FMode == mmZones ? u"Перейти к коду"_qs : u"Перейти к зоне"_qs, &TfrmZPCMan::GoToLinked);
    buttons->addStretch();
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_qs);
    top->addWidget(lblStatus);

    connect(tvMaster, &QTreeWidget::currentItemChanged, this, [this] { RefreshDetail(); });
    connect(tvMaster, &QTreeWidget::itemDoubleClicked, this, [this] { EditCurrent(); });
    connect(tvDetail, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    resize(900, 520);
    LoadState();
    if (FMode == mmZones)
        RefreshMaster();
    else
        UpdateActions();
}

namespace {

// The section both modes share: the frame's name without its mode number.
const QString kCommonSection = u"TframeZPCMan"_qs;

} // namespace

bool ShortenPhoneCodeSearch(QString &AText)
{
    qsizetype n = AText.size();
    while (n > 0 && (AText[n - 1] == u'*' || AText[n - 1] == u'?' || AText[n - 1] == u'\\'))
        --n;
    if (n <= 1)
        return false;
    QString shorter = AText;
    shorter.remove(n - 1, 1);
    if (!std::any_of(shorter.cbegin(), shorter.cend(), [](QChar C) { return C != u'*' && C != u'?' && C != u'\\'; }))
        return false;
    AText = shorter;
    return true;
}

void TfrmZPCMan::LoadState()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QSignalBlocker blockActive(chkActiveOnly);
    // Absent: all; an empty text: "not set"; else the id or code.
    const auto stored = [cfg](QComboBox *C, const QString &AKey, bool AByCode) {
        if (!cfg->ValueExists(kCommonSection, AKey))
            return 0;
        const QString v = cfg->ReadVariant(kCommonSection, AKey).toString();
        if (v.isEmpty())
            return 1;
        return std::max(AByCode ? C->findData(v) : C->findData(v.toLongLong()), 0);
    };
    if (FMode == mmZones) {
        // The class, the grid and the operator first: the schemes offered follow them. A stored
        // class no longer in use gives way to telephony.
        const QSignalBlocker b0(cmbServiceClass), b1(cmbPhoneCodeGroup), b2(cmbOperator), b3(cmbZoneGroup);
        const int sc = cfg->ReadInteger(kCommonSection, u"service_class"_qs, 'T') & 0xFF;
        const int at = cmbServiceClass->findData(QString(QChar(sc)));
        cmbServiceClass->setCurrentIndex(at >= 0 ? at : cmbServiceClass->findData(u"T"_qs));
        FillClassChoices();
        cmbPhoneCodeGroup->setCurrentIndex(stored(cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs, false));
        FillSchemeOperators();
        cmbOperator->setCurrentIndex(stored(cmbOperator, u"oper_code"_qs, true));
        FLoadingState = true;
        FillSchemes();
        FLoadingState = false;
    }
    if (cmbZoneGroup) {
        const QSignalBlocker block(cmbZoneGroup);
        // Absent: the first scheme; an id no longer there leaves the choice as it is.
        const QVariant scheme = cfg->ReadVariant(kCommonSection, u"zone_group_id"_qs);
        const int at = scheme.isValid() && !scheme.isNull() ? cmbZoneGroup->findData(scheme.toString().toLongLong()) : -1;
        if (at >= 0)
            cmbZoneGroup->setCurrentIndex(at);
    }
    chkActiveOnly->setChecked(cfg->ReadBoolean(objectName(), u"active_only"_qs, false));
    edActiveDate->setEnabled(chkActiveOnly->isChecked());
    if (acPCatMax)
        acPCatMax->setChecked(cfg->ReadBoolean(kCommonSection, u"pc_by_max"_qs, false));
    if (FMode == mmZones) {
        const QSignalBlocker block(cmbSource);
        if (cfg->ValueExists(kCommonSection, u"source_id"_qs)) {
            const QString v = cfg->ReadVariant(kCommonSection, u"source_id"_qs).toString();
            cmbSource->setCurrentIndex(v.isEmpty() ? 1 : std::max(cmbSource->findData(v.toLongLong()), 0));
        }
        QString types;
        const int single = cfg->ReadInteger(kCommonSection, u"call_type"_qs, 0) & 0xFF;
        if (single != 0)
            types = QString(QChar(single));
        if (cfg->ValueExists(kCommonSection, u"call_types"_qs))
            types = cfg->ReadString(kCommonSection, u"call_types"_qs, types);
        FLoadingState = true;
        SetCallTypes(types);
        FLoadingState = false;
    }
    if (cmbZoneSearch) {
        QStringList items;
        cfg->ReadStrings(kCommonSection, u"zones_search_items"_qs, items);
        const QSignalBlocker block(cmbZoneSearch);
        const QString text = edZoneSearch->text();
        cmbZoneSearch->clear();
        cmbZoneSearch->addItems(items.mid(0, kMaxSearchItems));
        edZoneSearch->setText(text);
    }
    if (cmbCodeSearch) {
        QStringList items;
        cfg->ReadStrings(kCommonSection, u"codes_search_items"_qs, items);
        const QString text = edSearch->text();
        cmbCodeSearch->clear();
        cmbCodeSearch->addItems(items.mid(0, kMaxSearchItems));
        edSearch->setText(text);
    }
    if (smiPCby) {
        // A stored choice this window has no item for leaves the full codes.
        const int by = smiPCby->findData(cfg->ReadInteger(kCommonSection, u"pc_by_field"_qs, 3));
        {
            // A stored class no longer in use gives way to telephony.
            const QSignalBlocker block(cmbServiceClass);
            const int sc = cfg->ReadInteger(kCommonSection, u"service_class"_qs, 'T') & 0xFF;
            const int at = cmbServiceClass->findData(QString(QChar(sc)));
            cmbServiceClass->setCurrentIndex(at >= 0 ? at : cmbServiceClass->findData(u"T"_qs));
            FillClassChoices();
        }
        const QSignalBlocker b1(smiPCby), b2(cmbPhoneCodeGroup), b3(cmbSource), b4(cmbOperator);
        smiPCby->setCurrentIndex(by >= 0 ? by : 2);
        cmbPhoneCodeGroup->setCurrentIndex(stored(cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs, false));
        FillSchemeOperators();
        cmbSource->setCurrentIndex(stored(cmbSource, u"source_id"_qs, false));
        cmbOperator->setCurrentIndex(stored(cmbOperator, u"oper_code"_qs, true));
        // The older single call type stands when the list is not stored.
        QString types;
        const int single = cfg->ReadInteger(kCommonSection, u"call_type"_qs, 0) & 0xFF;
        if (single != 0)
            types = QString(QChar(single));
        if (cfg->ValueExists(kCommonSection, u"call_types"_qs))
            types = cfg->ReadString(kCommonSection, u"call_types"_qs, types);
        FLoadingState = true;
        SetCallTypes(types);
        FLoadingState = false;
        acAutoRefresh->setChecked(cfg->ReadBoolean(objectName(), u"auto_refresh"_qs, false));
    }
    const int pos = cfg->ReadInteger(objectName(), u"splitter_pos"_qs, 0);
    if (pos > 0) {
        const QList<int> sizes = FSplit->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        FSplit->setSizes({pos, qMax(total - pos, 1)});
    }
}

void TfrmZPCMan::SaveState()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    if (cmbZoneGroup && cmbZoneGroup->currentIndex() >= 0)
        cfg->WriteString(kCommonSection, u"zone_group_id"_qs, QString::number(cmbZoneGroup->currentData().toLongLong()));
    cfg->WriteBoolean(objectName(), u"active_only"_qs, chkActiveOnly->isChecked());
    if (cmbServiceClass)
        cfg->WriteInteger(kCommonSection, u"service_class"_qs, ServiceClassChosen().at(0).unicode());
    if (acPCatMax)
        cfg->WriteBoolean(kCommonSection, u"pc_by_max"_qs, acPCatMax->isChecked());
    // The default choice and "all" are not stored; "not set" is an empty text.
    const auto storeChoice = [cfg](QComboBox *C, const QString &AKey) {
        if (C->currentIndex() <= 0)
            cfg->DeleteKey(kCommonSection, AKey);
        else if (C->currentIndex() == 1)
            cfg->WriteString(kCommonSection, AKey, QString());
        else
            cfg->WriteString(kCommonSection, AKey, C->currentData().toString());
    };
    if (FMode == mmZones) {
        storeChoice(cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs);
        storeChoice(cmbOperator, u"oper_code"_qs);
        if (cmbSource->currentIndex() <= 0)
            cfg->DeleteKey(kCommonSection, u"source_id"_qs);
        else if (cmbSource->currentIndex() == 1)
            cfg->WriteString(kCommonSection, u"source_id"_qs, QString());
        else
            cfg->WriteString(kCommonSection, u"source_id"_qs, cmbSource->currentData().toString());
        const QString types = CallTypesChosen();
        cfg->WriteInteger(kCommonSection, u"call_type"_qs, types.isEmpty() ? 0 : types.at(0).unicode());
        cfg->WriteString(kCommonSection, u"call_types"_qs, types);
    }
    if (cmbZoneSearch) {
        QStringList items;
        for (int i = 0; i < cmbZoneSearch->count() && i < kMaxSearchItems; ++i)
            items << cmbZoneSearch->itemText(i);
        cfg->WriteStrings(kCommonSection, u"zones_search_items"_qs, items);
    }
    if (cmbCodeSearch) {
        QStringList items;
        for (int i = 0; i < cmbCodeSearch->count() && i < kMaxSearchItems; ++i)
            items << cmbCodeSearch->itemText(i);
        cfg->WriteStrings(kCommonSection, u"codes_search_items"_qs, items);
    }
    if (smiPCby) {
        // The default choice and "all" are not stored.
        const int by = smiPCby->currentData().toInt();
        if (by == 3)
            cfg->DeleteKey(kCommonSection, u"pc_by_field"_qs);
        else
            cfg->WriteInteger(kCommonSection, u"pc_by_field"_qs, by);
        for (const auto &[combo, key] : {std::pair{cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs},
                                         std::pair{cmbSource, u"source_id"_qs}, std::pair{cmbOperator, u"oper_code"_qs}})
            storeChoice(combo, key);
        const QString types = CallTypesChosen();
        cfg->WriteInteger(kCommonSection, u"call_type"_qs, types.isEmpty() ? 0 : types.at(0).unicode());
        cfg->WriteString(kCommonSection, u"call_types"_qs, types);
        cfg->WriteBoolean(objectName(), u"auto_refresh"_qs, acAutoRefresh->isChecked());
    }
    if (FSplit->sizes().value(0) > 0)
        cfg->WriteInteger(objectName(), u"splitter_pos"_qs, FSplit->sizes().value(0));
}

// The text goes to the top of the history, once; the oldest beyond the limit are dropped.
void TfrmZPCMan::RememberText(QComboBox *ACombo, const QString &AText)
{
    if (!ACombo || AText.isEmpty())
        return;
    const QString text = ACombo->lineEdit()->text();
    const QSignalBlocker block(ACombo);
    const int at = ACombo->findText(AText);
    if (at >= 0)
        ACombo->removeItem(at);
    ACombo->insertItem(0, AText);
    while (ACombo->count() > kMaxSearchItems)
        ACombo->removeItem(ACombo->count() - 1);
    ACombo->lineEdit()->setText(text);
}

void TfrmZPCMan::RememberSearch(const QString &AText)
{
    if (!cmbCodeSearch || AText.isEmpty())
        return;
    const QString text = edSearch->text();
    const QSignalBlocker block(cmbCodeSearch);
    const int at = cmbCodeSearch->findText(AText);
    if (at >= 0)
        cmbCodeSearch->removeItem(at);
    cmbCodeSearch->insertItem(0, AText);
    while (cmbCodeSearch->count() > kMaxSearchItems)
        cmbCodeSearch->removeItem(cmbCodeSearch->count() - 1);
    edSearch->setText(text);
}

QString TfrmZPCMan::CallTypesChosen() const
{
    QString out;
    if (btnCodeCallTypes)
        for (QAction *a : btnCodeCallTypes->menu()->actions())
            if (a->isChecked())
                out += a->data().toString();
    return out;
}

void TfrmZPCMan::SetCallTypes(const QString &ATypes)
{
    if (!btnCodeCallTypes)
        return;
    const bool loading = FLoadingState;
    FLoadingState = true;
    for (QAction *a : btnCodeCallTypes->menu()->actions())
        a->setChecked(!a->data().toString().isEmpty() && ATypes.contains(a->data().toString()));
    FLoadingState = loading;
    CallTypesChanged();
}

void TfrmZPCMan::CallTypesChanged()
{
    QStringList names;
    for (QAction *a : btnCodeCallTypes->menu()->actions())
        if (a->isChecked())
            names << a->text();
    btnCodeCallTypes->setText(names.isEmpty() ? u"( все )"_qs : names.join(u", "_qs));
    // The zones follow their filters at once; the codes with automatic refresh only.
    if (!FLoadingState && (FMode == mmZones || (acAutoRefresh && acAutoRefresh->isChecked())))
        RefreshMaster();
}

QString TfrmZPCMan::ServiceClassChosen() const
{
    return cmbServiceClass && cmbServiceClass->currentIndex() >= 0 ? cmbServiceClass->currentData().toString() : u"T"_qs;
}

// The grids, operators, sources and call types of the chosen class; a choice the class still
// offers stays chosen.
void TfrmZPCMan::FillClassChoices()
{
    const QString sc = ServiceClassChosen();
    QList<TZoneChoice> grids, sources, operators, callTypes;
    try {
        if (cmbPhoneCodeGroup)
            grids = TZoneCards::Grids(DB(), sc);
        sources = TZoneCards::Sources(DB(), sc);
        if (cmbOperator)
            operators = TZoneCards::Operators(DB(), sc);
        callTypes = TZoneCards::CallTypes(DB(), sc);
    } catch (const std::exception &e) {
        Failed(e);
    }
    const auto refill = [this](QComboBox *C, const QString &All, const QString &NotSet, const QList<TZoneChoice> &Items,
                               bool AByCode) {
        if (!C)
            return;
        const QSignalBlocker block(C);
        const int was = C->currentIndex();
        const QVariant chosen = C->currentData();
        C->clear();
        C->addItem(All, AByCode ? QVariant() : QVariant(qint64(0)));
        C->addItem(NotSet, AByCode ? QVariant() : QVariant(TZoneRoutines::kNotSet));
        for (const TZoneChoice &i : Items)
            C->addItem(i.Name, AByCode ? QVariant(i.Value) : QVariant(i.Value.toLongLong()));
        const int at = was <= 1 ? was : C->findData(chosen);
        C->setCurrentIndex(std::max(at, 0));
        // Nothing to choose from: the filter is not shown.
        FChoiceLabels.value(C)->setVisible(!Items.isEmpty());
        C->setVisible(!Items.isEmpty());
    };
    refill(cmbPhoneCodeGroup, u"( все сетки )"_qs, u"< сетка не задана >"_qs, grids, false);
    refill(cmbOperator, u"( все операторы )"_qs, u"< оператор не задан >"_qs, operators, true);
    refill(cmbSource, u"( все источники )"_qs, u"< источник не задан >"_qs, sources, false);
    if (cmbOperator)
        FillSchemeOperators();
    QMenu *menu = btnCodeCallTypes->menu();
    const QString checked = CallTypesChosen();
    menu->clear();
    QAction *none = menu->addAction(u"< не задан >"_qs);
    none->setData(QString(QChar(0)));
    for (const TZoneChoice &t : callTypes)
        menu->addAction(t.Name)->setData(t.Value.left(1));
    for (QAction *a : menu->actions()) {
        a->setCheckable(true);
        a->setChecked(checked.contains(a->data().toString()));
        connect(a, &QAction::toggled, this, [this] { CallTypesChanged(); });
    }
}

// Only the operators owning a scheme of the chosen grid; a choice still offered stays.
void TfrmZPCMan::FillSchemeOperators()
{
    QSet<QString> owners;
    for (const TZoneScheme &s : std::as_const(FSchemes))
        if (!s.OperCode.isEmpty() && ClassPasses(s) && GridPasses(s))
            owners.insert(s.OperCode);
    QList<TZoneChoice> operators;
    try {
        for (const TZoneChoice &o : TZoneCards::Operators(DB(), ServiceClassChosen()))
            if (owners.contains(o.Value))
                operators << o;
    } catch (const std::exception &e) {
        Failed(e);
    }
    const QSignalBlocker block(cmbOperator);
    const int was = cmbOperator->currentIndex();
    const QVariant chosen = cmbOperator->currentData();
    while (cmbOperator->count() > 2)
        cmbOperator->removeItem(2);
    for (const TZoneChoice &o : operators)
        cmbOperator->addItem(o.Name, o.Value);
    cmbOperator->setCurrentIndex(std::max(was <= 1 ? was : cmbOperator->findData(chosen), 0));
    // No operator to choose: the filter counts as all operators.
    FChoiceLabels.value(cmbOperator)->setVisible(!operators.isEmpty());
    cmbOperator->setVisible(!operators.isEmpty());
}

// A scheme kept for no class stands in every class.
bool TfrmZPCMan::ClassPasses(const TZoneScheme &AScheme) const
{
    return AScheme.ServiceClass.isEmpty() || AScheme.ServiceClass == ServiceClassChosen();
}

bool TfrmZPCMan::GridPasses(const TZoneScheme &AScheme) const
{
    if (!cmbPhoneCodeGroup || !cmbPhoneCodeGroup->isVisibleTo(this) || cmbPhoneCodeGroup->currentIndex() <= 0)
        return true;
    if (cmbPhoneCodeGroup->currentIndex() == 1)
        return AScheme.GridId == 0;
    return AScheme.GridId == cmbPhoneCodeGroup->currentData().toLongLong();
}

// Zones mode: the schemes of the chosen class, grid and operator; the scheme chosen stays when it is
// still offered, else the first one is shown.
void TfrmZPCMan::FillSchemes()
{
    const QVariant op = OperatorChosen();
    const qint64 was = cmbZoneGroup->currentIndex() >= 0 ? cmbZoneGroup->currentData().toLongLong() : 0;
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->clear();
        for (const TZoneScheme &s : std::as_const(FSchemes))
            if (ClassPasses(s) && GridPasses(s)
                && (!op.isValid() || (op.isNull() ? s.OperCode.isEmpty() : s.OperCode == op.toString())))
                cmbZoneGroup->addItem(s.Name, s.Id);
        const int at = cmbZoneGroup->findData(was);
        cmbZoneGroup->setCurrentIndex(at >= 0 ? at : (cmbZoneGroup->count() > 0 ? 0 : -1));
    }
    const qint64 now = cmbZoneGroup->currentIndex() >= 0 ? cmbZoneGroup->currentData().toLongLong() : 0;
    if (tvMaster && !FLoadingState && now != was)
        RefreshMaster();
}

QVariant TfrmZPCMan::CCCTChosen() const
{
    if (!chkCCCT || chkCCCT->isHidden() || chkCCCT->checkState() == Qt::PartiallyChecked)
        return QVariant();
    return qint64(chkCCCT->checkState() == Qt::Checked ? 1 : 0);
}

QStringList TfrmZPCMan::CallTypeList() const
{
    QStringList out;
    for (QChar c : CallTypesChosen())
        out << (c.unicode() == 0 ? QString() : QString(c));
    return out;
}

QVariant TfrmZPCMan::OperatorChosen() const
{
    if (!cmbOperator || !cmbOperator->isVisibleTo(this) || cmbOperator->currentIndex() <= 0)
        return QVariant();
    if (cmbOperator->currentIndex() == 1)
        return QVariant(QMetaType::fromType<QString>());
    return cmbOperator->currentData();
}

void TfrmZPCMan::hideEvent(QHideEvent *E)
{
    SaveState();
    QWidget::hideEvent(E);
}

QDate TfrmZPCMan::ActiveDate() const
{
    return chkActiveOnly && chkActiveOnly->isChecked() ? edActiveDate->date() : QDate();
}

TbuDBConnection *TfrmZPCMan::DB() const
{
    return FDB ? FDB : CurrentDBConnection();
}

bool TfrmZPCMan::Exec(QDialog *D)
{
    if (OnDialog)
        return OnDialog(D);
    return D->exec() == QDialog::Accepted;
}

bool TfrmZPCMan::AskText(const QString &Label, QString &Text)
{
    if (OnText)
        return OnText(Label, Text);
    bool ok = false;
    Text = QInputDialog::getText(this, windowTitle(), Label, QLineEdit::Normal, Text, &ok);
    return ok;
}

void TfrmZPCMan::Report(const QString &Done, qint64 Marked)
{
    lblStatus->setText(Marked > 0 ? Done + QStringLiteral(". Помечено для повторной тарификации записей: %1").arg(Marked)
                                  : Done + u"."_qs);
}

bool TfrmZPCMan::Settle(const std::function<qint64()> &Change, const QString &Done, const QString &Message)
{
    TbuDBConnection *db = DB();
    db->StartTransaction();
    qint64 marked = 0;
    TRebillResult result = TRebillResult::NoData;
    try {
        marked = Change();
        result = StartAutoRebill(db, this, TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, true, QDate(), Message,
                                 [this](QDialog *D) { return Exec(D); });
    } catch (...) {
        db->Rollback();
        throw;
    }
    if (result == TRebillResult::Cancel || result == TRebillResult::Error) {
        db->Rollback();
        lblStatus->setText(u"Изменение отменено."_qs);
        return false;
    }
    db->Commit();
    Report(Done, result == TRebillResult::NoRebill ? 0 : marked);
    return true;
}

void TfrmZPCMan::Failed(const std::exception &E)
{
    lblStatus->setText(QString());
    if (OnError)
        OnError(ErrorText(E));
    else
        ErrorDlg(this, ErrorText(E), {bvx_mbOK});
}

qint64 TfrmZPCMan::CurrentMasterId() const
{
    QTreeWidgetItem *i = tvMaster->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

qint64 TfrmZPCMan::CurrentLinkId() const
{
    QTreeWidgetItem *i = tvDetail->currentItem();
    return i && i->isSelected() ? i->data(0, kIdRole).toLongLong() : 0;
}

qint64 TfrmZPCMan::CurrentLinkZone() const
{
    QTreeWidgetItem *i = tvDetail->currentItem();
    return i ? i->data(0, kZoneRole).toLongLong() : 0;
}

qint64 TfrmZPCMan::CurrentLinkCode() const
{
    QTreeWidgetItem *i = tvDetail->currentItem();
    return i ? i->data(0, kCodeRole).toLongLong() : 0;
}

void TfrmZPCMan::UpdateActions()
{
    const bool link = CurrentLinkId() > 0;
    const bool one = tvDetail->selectedItems().size() == 1;
    btnPeriod->setEnabled(!tvDetail->selectedItems().isEmpty());
    btnMove->setEnabled(link && one);
    btnGoToLinked->setEnabled(tvDetail->currentItem() != nullptr);
    if (btnCopyZones)
        btnCopyZones->setEnabled(cmbZoneGroup && cmbZoneGroup->currentData().toLongLong() > 0);
    btnUnlink->setEnabled(!tvDetail->selectedItems().isEmpty());
    if (btnDeleteZone)
        btnDeleteZone->setEnabled(CurrentMasterId() > 0);
    if (btnEdit)
        btnEdit->setEnabled(CurrentMasterId() > 0);
    if (btnLink)
        btnLink->setEnabled(CurrentMasterId() > 0);
    if (btnAddZone)
        btnAddZone->setEnabled(cmbZoneGroup && cmbZoneGroup->currentIndex() >= 0);
    if (btnAddChildZone)
        btnAddChildZone->setEnabled(CurrentMasterId() > 0);
    if (btnDeleteCode)
        btnDeleteCode->setEnabled(CurrentMasterId() > 0);
    if (btnLinkZones)
        btnLinkZones->setEnabled(CurrentMasterId() > 0);
    if (btnAddCode)
        btnAddCode->setEnabled(true);
}

void TfrmZPCMan::RefreshMaster()
{
    const qint64 keep = CurrentMasterId();
    tvMaster->clear();
    try {
        if (FMode == mmZones) {
            const qint64 scheme = cmbZoneGroup->currentData().toLongLong();
            const QString mask = edZoneSearch->text().trimmed();
            RememberText(cmbZoneSearch, mask);
            std::map<qint64, QTreeWidgetItem *> items;
            for (const TZoneRow &z : TZoneRoutines::Zones(DB(), scheme, ActiveDate(), mask, cmbSource->currentData().toLongLong(),
                                                          CallTypeList())) {
                auto *item = new QTreeWidgetItem({z.Name, z.Num, z.CallType, QString::number(z.Codes)});
                item->setData(0, kIdRole, z.Id);
                item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
                auto parent = items.find(z.ParentId);
                if (parent != items.end())
                    parent->second->addChild(item);
                else
                    tvMaster->addTopLevelItem(item);
                items[z.Id] = item;
            }
            tvMaster->expandAll();
            for (int c = 0; c < tvMaster->columnCount(); ++c)
                tvMaster->resizeColumnToContents(c);
        } else if (!edSearch->text().trimmed().isEmpty()) {
            // With maximum match a fruitless text is tried one digit shorter until something is
            // found or one significant character is left; the text shows what was found.
            QString text = edSearch->text().trimmed();
            RememberSearch(text);
            for (;;) {
                static const QChar kBy[] = {u'N', u'C', u'F', u'I'};
                const int by = std::clamp(smiPCby->currentData().toInt(), 1, 4);
                const QList<TCodeRow> found = TZoneRoutines::FindCodes(
                    DB(), text, chkParents->isChecked(), chkChildren->isChecked(), ActiveDate(), ServiceClassChosen(), kBy[by - 1],
                    cmbPhoneCodeGroup->currentData().toLongLong(), cmbSource->currentData().toLongLong(),
                    OperatorChosen(), CallTypeList(), CCCTChosen());
                if (!found.isEmpty() || !acPCatMax->isChecked() || !ShortenPhoneCodeSearch(text)) {
                    FillCodes(tvMaster, found, false);
                    break;
                }
                edSearch->setText(text);
            }
            if (tvMaster->topLevelItemCount() == 0)
                QApplication::beep();
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
    if (!(keep && GoToId(keep)) && tvMaster->topLevelItemCount() > 0)
        tvMaster->setCurrentItem(tvMaster->topLevelItem(0));
    RefreshDetail();
}

void TfrmZPCMan::RefreshDetail()
{
    tvDetail->clear();
    const qint64 id = CurrentMasterId();
    if (id > 0) {
        try {
            const QList<TZoneLink> links = FMode == mmZones ? TZoneRoutines::LinksOfZone(DB(), id, ActiveDate())
                                                            : TZoneRoutines::LinksOfCode(DB(), id, ActiveDate());
            for (const TZoneLink &l : links) {
                auto *item = FMode == mmZones
                                 ? new QTreeWidgetItem({l.FullCode, l.CodeName, PeriodText(l.Begin, l.End)})
                                 : new QTreeWidgetItem({l.SchemeName, l.ZoneName, PeriodText(l.Begin, l.End)});
                item->setData(0, kIdRole, l.Id);
                item->setData(0, kZoneRole, l.ZoneId);
                item->setData(0, kCodeRole, l.CodeId);
                item->setData(0, kBeginRole, l.Begin);
                item->setData(0, kEndRole, l.End);
                item->setData(0, kServiceGroupRole, l.ServiceGroupId);
                tvDetail->addTopLevelItem(item);
            }
            for (int c = 0; c < tvDetail->columnCount(); ++c)
                tvDetail->resizeColumnToContents(c);
        } catch (const std::exception &e) {
            Failed(e);
        }
    }
    UpdateActions();
}

bool TfrmZPCMan::GoToId(qint64 AId)
{
    for (QTreeWidgetItemIterator it(tvMaster); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AId) {
            tvMaster->setCurrentItem(*it);
            return true;
        }
    return false;
}

void TfrmZPCMan::ShowCodes(const QList<qint64> &AIds)
{
    if (FMode != mmPhoneCodes)
        return;
    edSearch->clear();
    try {
        FillCodes(tvMaster, TZoneRoutines::CodesByIds(DB(), AIds), false);
    } catch (const std::exception &e) {
        Failed(e);
    }
    if (tvMaster->topLevelItemCount() > 0)
        tvMaster->setCurrentItem(tvMaster->topLevelItem(0));
    RefreshDetail();
}

void TfrmZPCMan::AddZone()
{
    NewZone(0);
}

void TfrmZPCMan::AddChildZone()
{
    if (const qint64 parent = CurrentMasterId(); parent > 0)
        NewZone(parent);
}

void TfrmZPCMan::NewZone(qint64 AParentId)
{
    if (!cmbZoneGroup || cmbZoneGroup->currentIndex() < 0)
        return;
    // A new zone has no codes yet: its save marks nothing, the card commits it.
    TfrmZone card(DB(), 0, cmbZoneGroup->currentData().toLongLong(), AParentId, this);
    card.Hands = TZoneCardHands{OnDialog, nullptr, OnError};
    if (!Exec(&card))
        return;
    RefreshMaster();
    GoToId(card.Card().Id);
    Report(u"Зона добавлена"_qs, card.Marked());
}

QList<qint64> TfrmZPCMan::SelectedMasterIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : tvMaster->selectedItems())
        ids << i->data(0, kIdRole).toLongLong();
    if (ids.isEmpty() && CurrentMasterId() > 0)
        ids << CurrentMasterId();
    return ids;
}

void TfrmZPCMan::DeleteZone()
{
    const QList<qint64> selected = SelectedMasterIds();
    if (FMode != mmZones || selected.isEmpty())
        return;
    if (!ConfirmDeleteName(this, u"выделенные тарифные зоны"_qs))
        return;
    try {
        // The sub-zones go with their parents, shown or not.
        const QList<qint64> ids = TZoneRoutines::ZoneSubtree(DB(), selected);
        if (ids.size() > QSet<qint64>(selected.begin(), selected.end()).size()
            && MsgConfirm(this, u"Не все дочерние зоны выделены, но они тоже будут удалены.\r\nПродолжить?"_qs, MB_OKCANCEL)
                   != IDOK)
            return;
        // Zones that tariff tables use are not deleted: their rows would go or keep a dead zone,
        // and the calls rated by them would change. The plans are named (ten at most).
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QList<TZoneRoutines::TPlanUse> plans;
        try {
            plans = TZoneRoutines::PlansUsingZones(DB(), ids, 11);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (!plans.isEmpty()) {
            QString list;
            for (int i = 0; i < plans.size(); ++i)
                list += i < 10 ? QStringLiteral("\r\n  %1 (%2)").arg(plans[i].Name).arg(plans[i].Rows) : u"\r\n  ..."_qs;
            MsgError(this, u"Удаляемые тарифные зоны указана в таблицах тарификации следующих тарифных планов:"_qs + list
                               + u"\r\n\r\nУдаление таблиц тарификации может привести к неверному расчёту стоимости: "
                                 "зоны не удалены. Закройте их датой окончания действия или уберите из таблиц тарификации."_qs);
            lblStatus->setText(u"Зоны не удалены."_qs);
            return;
        }
        if (Settle([&] { return TZoneRoutines::DeleteZones(DB(), ids); }, u"Зоны удалены"_qs))
            for (qint64 id : ids)
                for (QTreeWidgetItemIterator it(tvMaster); *it; ++it)
                    if ((*it)->data(0, kIdRole).toLongLong() == id) {
                        delete *it;
                        break;
                    }
        RefreshDetail();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::CopyZonesFrom()
{
    const qint64 scheme = cmbZoneGroup ? cmbZoneGroup->currentData().toLongLong() : 0;
    if (FMode != mmZones || scheme <= 0) {
        QApplication::beep();
        return;
    }
    TfrmCopyZonesFrom d(DB(), this);
    d.OnError = OnError;
    d.Preload(scheme, ServiceClassChosen());
    // The copy and the re-billing start of what its links marked make one commit.
    d.Settle = [this](const std::function<qint64()> &Run) { return Settle(Run, u"Зоны скопированы"_qs); };
    if (Exec(&d))
        RefreshMaster();
}

bool TfrmZPCMan::GoToLinkOf(qint64 AZoneId, qint64 ACodeId)
{
    for (int i = 0; i < tvDetail->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tvDetail->topLevelItem(i);
        if ((AZoneId <= 0 || item->data(0, kZoneRole).toLongLong() == AZoneId)
            && (ACodeId <= 0 || item->data(0, kCodeRole).toLongLong() == ACodeId)) {
            tvDetail->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

bool TfrmZPCMan::GoToZone(qint64 AZoneId)
{
    if (FMode != mmZones)
        return false;
    if (GoToId(AZoneId))
        return true;
    // Another scheme, or a search that hides it: its own scheme, the whole tree.
    try {
        const qint64 scheme = TZoneRoutines::SchemeOfZone(DB(), AZoneId);
        edZoneSearch->clear();
        int at = cmbZoneGroup->findData(scheme);
        if (at < 0) {
            // A filter hides the scheme: the scheme's own class, all grids and operators.
            for (const TZoneScheme &z : FSchemes)
                if (z.Id == scheme && !z.ServiceClass.isEmpty() && cmbServiceClass->findData(z.ServiceClass) >= 0)
                    cmbServiceClass->setCurrentIndex(cmbServiceClass->findData(z.ServiceClass));
            for (QComboBox *c : {cmbPhoneCodeGroup, cmbOperator})
                if (c->count() > 0)
                    c->setCurrentIndex(0);
            at = cmbZoneGroup->findData(scheme);
        }
        if (at >= 0 && at != cmbZoneGroup->currentIndex())
            cmbZoneGroup->setCurrentIndex(at);
        else
            RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
    return GoToId(AZoneId);
}

void TfrmZPCMan::GoToLinked()
{
    const qint64 zone = CurrentLinkZone(), code = CurrentLinkCode();
    if (zone <= 0 || code <= 0)
        return;
    if (FMode == mmPhoneCodes)
        ShowZPCMan(parentWidget(), mmZones, zone, code);
    else
        ShowZPCMan(parentWidget(), mmPhoneCodes, code, zone);
}

void TfrmZPCMan::LinkCodes()
{
    const qint64 zone = CurrentMasterId();
    if (zone <= 0)
        return;
    TfrmCodeSelector selector(DB(), this);
    selector.SetLinkZoneId(zone);
    if (!Exec(&selector) || selector.SelectedIds().isEmpty())
        return;
    TfrmLinkPeriod period(this);
    period.SetPeriod(QDate::currentDate(), QDate());
    if (!Exec(&period))
        return;
    try {
        // All the codes or none: one transaction for the lot.
        Settle(
            [&] {
                qint64 marked = 0;
                for (qint64 code : selector.SelectedIds())
                    marked += TZoneRoutines::LinkCode(DB(), code, zone, period.Begin(), period.End());
                return marked;
            },
            u"Коды связаны с зоной"_qs);
        RefreshMaster();
    } catch (const std::exception &e) {
        RefreshDetail();
        Failed(e);
    }
}

void TfrmZPCMan::LinkZones()
{
    const qint64 code = CurrentMasterId();
    if (FMode != mmPhoneCodes || code <= 0)
        return;
    TfrmZonePicker picker(DB(), code, this);
    if (!Exec(&picker) || picker.SelectedIds().isEmpty())
        return;
    TfrmLinkPeriod period(this);
    period.SetPeriod(QDate::currentDate(), QDate());
    if (!Exec(&period))
        return;
    try {
        Settle(
            [&] {
                qint64 marked = 0;
                for (qint64 zone : picker.SelectedIds())
                    marked += TZoneRoutines::LinkCode(DB(), code, zone, period.Begin(), period.End());
                return marked;
            },
            u"Код связан с зонами"_qs);
        RefreshDetail();
    } catch (const std::exception &e) {
        RefreshDetail();
        Failed(e);
    }
}

void TfrmZPCMan::EditLinkPeriod()
{
    QList<TZoneLink> links;
    for (QTreeWidgetItem *i : tvDetail->selectedItems())
        if (i->data(0, kIdRole).toLongLong() > 0) {
            TZoneLink l;
            l.Id = i->data(0, kIdRole).toLongLong();
            l.ZoneId = i->data(0, kZoneRole).toLongLong();
            l.CodeId = i->data(0, kCodeRole).toLongLong();
            l.Begin = i->data(0, kBeginRole).toDate();
            l.End = i->data(0, kEndRole).toDate();
            links << l;
        }
    if (links.isEmpty())
        return;
    TfrmZPC period(links, this);
    if (!Exec(&period))
        return;
    const QList<TZoneLink> changed = period.ChangedLinks();
    if (changed.isEmpty())
        return;
    try {
        // All the links or none.
        Settle(
            [&] {
                qint64 marked = 0;
                for (const TZoneLink &l : changed)
                    marked += TZoneRoutines::SetLinkPeriod(DB(), l.Id, l.Begin, l.End);
                return marked;
            },
            u"Период связи изменён"_qs);
        RefreshDetail();
    } catch (const std::exception &e) {
        RefreshDetail();
        Failed(e);
    }
}

void TfrmZPCMan::MoveCode()
{
    const qint64 code = CurrentLinkCode(), zone = CurrentLinkZone();
    if (CurrentLinkId() <= 0 || code <= 0)
        return;
    TfrmMoveCode move(DB(), TZoneRoutines::SchemeOfZone(DB(), zone), zone, this);
    if (!Exec(&move))
        return;
    try {
        Settle(
            [&] {
                return TZoneRoutines::MoveCode(DB(), code, zone, move.SelectedZoneId(), move.edDate->date(),
                                               move.chkProcessTPs->isChecked());
            },
            u"Код перенесён"_qs);
        RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::Unlink()
{
    QList<qint64> ids;
    int bound = 0;
    for (QTreeWidgetItem *i : tvDetail->selectedItems())
        if (i->data(0, kIdRole).toLongLong() > 0) {
            ids << i->data(0, kIdRole).toLongLong();
            if (i->data(0, kServiceGroupRole).toLongLong() != 0)
                ++bound;
        }
    if (ids.isEmpty() || MsgConfirm(this, QStringLiteral("Удалить выделенные связи (%1 шт.)?").arg(ids.size()), MB_OKCANCEL) != IDOK)
        return;
    // A link of one service group rates that client's calls: asked once more.
    if (bound > 0
        && MsgConfirm(this,
                      QStringLiteral("Некоторые связи (%1 шт.) привязаны к определённой группе услуг. Продолжить?").arg(bound),
                      MB_OKCANCEL)
               != IDOK)
        return;
    try {
        Settle([&] { return TZoneRoutines::Unlink(DB(), ids); }, u"Связи удалены"_qs);
        RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::DeleteCode()
{
    const QList<qint64> ids = SelectedMasterIds();
    if (FMode != mmPhoneCodes || ids.isEmpty())
        return;
    try {
        if (!AskDeleteCodes(DB(), ids, [this](const QString &Q) { return MsgConfirm(this, Q, MB_OKCANCEL) == IDOK; }))
            return;
        if (Settle([&] { return TZoneRoutines::DeleteCodes(DB(), ids); }, u"Коды удалены"_qs, kDeleteCodesRebill))
            RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::EditCurrent()
{
    const qint64 id = CurrentMasterId();
    if (id <= 0)
        return;
    TZoneCardHands hands{OnDialog, nullptr, OnError};
    // The card's save and the re-billing start of what it marked make one commit.
    bool saved = false;
    try {
        if (FMode == mmZones) {
            TfrmZone card(DB(), id, 0, 0, this);
            card.Hands = hands;
            const bool kept = Settle(
                [&] {
                    saved = Exec(&card);
                    return saved ? card.Marked() : 0;
                },
                u"Зона сохранена"_qs);
            if (!saved)
                lblStatus->setText(QString());
            if (!saved || !kept)
                return;
            RefreshMaster();
            GoToId(id);
            return;
        }
        TfrmPhoneCode card(DB(), id, 0, this);
        card.Hands = hands;
        const bool kept = Settle(
            [&] {
                saved = Exec(&card);
                return saved ? card.Marked() : 0;
            },
            u"Код направления сохранён"_qs);
        if (!saved) {
            lblStatus->setText(QString());
            if (!card.DupPhoneCodeIDs().isEmpty())
                ShowCodes(QList<qint64>{id} + card.DupPhoneCodeIDs());
            return;
        }
        if (!kept)
            return;
        RefreshMaster();
        GoToId(id);
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::AddCode()
{
    const qint64 parent = CurrentMasterId();
    QString code, name;
    const QString under = parent > 0 ? u" (добавляется к коду "_qs + tvMaster->currentItem()->text(0) + u")"_qs : QString();
    if (!AskText(u"Код направления"_qs + under + u":"_qs, code) || code.trimmed().isEmpty())
        return;
    if (!AskText(u"Направление:"_qs, name) || name.trimmed().isEmpty())
        return;
    try {
        qint64 id = 0;
        const bool kept = Settle(
            [&] {
                qint64 marked = 0;
                id = TZoneRoutines::AddCode(DB(), parent, code.trimmed(), name.trimmed(), QString(), QString(), &marked);
                return marked;
            },
            u"Код добавлен"_qs);
        if (!kept)
            return;
        // The new code shows in the list by its own full code.
        edSearch->setText(TZoneRoutines::FullCode(DB(), id) + u"\\"_qs);
        RefreshMaster();
        GoToId(id);
    } catch (const std::exception &e) {
        Failed(e);
    }
}

TfrmZPCMan *ShowZPCMan(QWidget *AOwner, TZPCManMode AMode, qint64 AId, qint64 AChildId)
{
    static QPointer<TfrmZPCMan> open[2];
    if (!open[AMode]) {
        auto *w = new TfrmZPCMan(AMode, nullptr, AOwner);
        w->setAttribute(Qt::WA_DeleteOnClose);
        open[AMode] = w;
    }
    TfrmZPCMan *w = open[AMode];
    if (AId > 0) {
        // A zone is found in its scheme, a code not listed is shown alone.
        const bool found = AMode == mmZones ? w->GoToZone(AId) : w->GoToId(AId);
        if (!found && AMode == mmPhoneCodes) {
            w->ShowCodes({AId});
            w->GoToId(AId);
        }
        if (AChildId > 0)
            AMode == mmZones ? w->GoToLinkOf(0, AChildId) : w->GoToLinkOf(AChildId, 0);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TfrmZPCMan *ShowZPCManSearch(QWidget *AOwner, const TZPCSearchParams &AParams)
{
    TfrmZPCMan *w = ShowZPCMan(AOwner, AParams.Mode);
    w->ApplySearchParams(AParams);
    return w;
}

void TfrmZPCMan::ApplySearchParams(const TZPCSearchParams &AParams)
{
    const auto select = [](QComboBox *C, const QVariant &AValue, bool AGiven) {
        if (!C)
            return;
        const QSignalBlocker block(C);
        C->setCurrentIndex(AGiven ? std::max(C->findData(AValue), 0) : 0);
    };
    if (acAutoRefresh)
        acAutoRefresh->setChecked(false);
    if (cmbServiceClass && !AParams.ServiceClass.isNull() && AParams.ServiceClass.unicode() != 0) {
        const int at = cmbServiceClass->findData(QString(AParams.ServiceClass));
        if (at >= 0 && at != cmbServiceClass->currentIndex()) {
            const QSignalBlocker block(cmbServiceClass);
            cmbServiceClass->setCurrentIndex(at);
            FillClassChoices();
        }
    }
    select(cmbPhoneCodeGroup, AParams.PhoneCodeGroupID, AParams.PhoneCodeGroupID > 0);
    if (cmbOperator)
        FillSchemeOperators();
    select(cmbOperator, AParams.OperCode, !AParams.OperCode.isEmpty());
    if (FMode == mmZones) {
        // The schemes of the given grid and operator; the refresh below shows the one chosen.
        FLoadingState = true;
        FillSchemes();
        FLoadingState = false;
    }
    select(cmbSource, AParams.SourceId, AParams.SourceId > 0);
    if (cmbZoneGroup && AParams.ZoneGroupId > 0) {
        const QSignalBlocker block(cmbZoneGroup);
        const int at = cmbZoneGroup->findData(AParams.ZoneGroupId);
        if (at >= 0)
            cmbZoneGroup->setCurrentIndex(at);
    }
    SetCallTypes(AParams.CallTypes);
    if (edSearch)
        edSearch->setText(AParams.PhoneCodeLike);
    if (smiPCby) {
        const QSignalBlocker block(smiPCby);
        smiPCby->setCurrentIndex(smiPCby->findData(3));
    }
    if (acPCatMax)
        acPCatMax->setChecked(true);
    RefreshMaster();
    if (AParams.GoToId > 0)
        GoToId(AParams.GoToId);
    if (!AParams.GoToIds.isEmpty()) {
        QList<qint64> ids;
        for (const QString &part : AParams.GoToIds.split(u',', Qt::SkipEmptyParts))
            if (const qint64 id = part.trimmed().toLongLong(); id > 0)
                ids << id;
        if (FMode == mmPhoneCodes)
            ShowCodes(ids);
        else if (!ids.isEmpty())
            GoToId(ids.first());
    }
}

