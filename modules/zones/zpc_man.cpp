// The zones and destination codes manager and its dialogs (see the header).
#include "zones/zpc_man.h"

#include "zones/zone_rebill.h"
#include "zones/data/zone_routines.h"
#include "zones/zone_cards.h"
#include "zones/zpc_dialogs.h"
#include "zones/zpc_man_shared.h"

#include "shell/main_form_requests.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/data_module.h"
#include "ui/flow_layout.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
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
    // The set drops repeated ids, so the number in the question counts each code once.
    const QSet<qint64> selected(AIds.begin(), AIds.end());
    if (!AConfirm(QStringLiteral("Удалить выделенные коды (%1 шт.)?").arg(selected.size())))
        return false;
    // The subtree count is taken to include the selected codes, so the difference is what would go
    // in addition: 5 codes in the subtrees of 2 selected ones leave 3 to ask about. With none left
    // the second question is skipped.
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

// An open side is left out: "с 01.02.2024", "по 31.03.2024" or "с 01.02.2024 по 31.03.2024". The
// space goes in only when a begin stands before the end.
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
    // Works in two passes: the first creates an item for each row, the second hangs the items into
    // the tree. A child may therefore come before its parent in the list.
    Tree->clear();
    // Holds one item for an id, so the ids in the list must be unique.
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
            // Qt draws a check box only for an item that has a check state. Rows that cannot be
            // linked get none, so they show no box at all.
            item->setCheckState(0, Qt::Unchecked);
        }
        items[c.Id] = item;
    }
    // Parents come first in a full-code order only when the codes nest: place by the id map.
    for (const TCodeRow &c : Codes) {
        // A row goes to the top level when it has no parent (id 0), when the parent is not in the
        // list, or when it names itself as parent, since an item cannot be its own child.
        QTreeWidgetItem *item = items[c.Id];
        auto parent = items.find(c.ParentId);
        if (c.ParentId != 0 && parent != items.end() && parent->second != item)
            parent->second->addChild(item);
        else
            Tree->addTopLevelItem(item);
    }
    // Done after the nesting, as an item without children or outside the tree has nothing to
    // expand.
    Tree->expandAll();
    Tree->resizeColumnToContents(0);
}

QTreeWidget *NewTree(QWidget *Parent, const QStringList &Headers, const char *Name)
{
    auto *t = new QTreeWidget(Parent);
    t->setObjectName(QString::fromLatin1(Name));
    t->setHeaderLabels(Headers);
    t->setAlternatingRowColors(true);
    // Lets the view measure one row instead of each, which matters for long lists; rows must
    // therefore stay one line high.
    t->setUniformRowHeights(true);
    return t;
}

// The code column of the selector: red for a code another one duplicates, grey for one not valid
// on the work date, and the parent's full code underlined where it stands in the code's own.
bool NotValidOnWorkDate(const QDate &B, const QDate &E)
{
    // Both bounds count as valid days: on the work date 10.05 a row that begins or ends on 10.05
    // is valid, one that begins on 11.05 or ended on 09.05 is not. An invalid bound sets no limit.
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
    // The filter rows wrap on a narrow screen.
    auto *filter = new TFlowLayout;
    top->addLayout(filter);
    // The schemes' grids and operators: the operators offered follow the grid in both modes.
    try {
        // Read once here; FillSchemeOperators and FillSchemes later filter this list in memory, so
        // it has to be there before the first fill below.
        FSchemes = TZoneRoutines::Schemes(DB());
    } catch (const std::exception &e) {
        Failed(e);
    }
    // The classes the zones and codes use; telephony when there is only one.
    const auto classChoice = [this](QLayout *Row) {
        // Shared by both modes, which put the class into different filter rows. The caller must
        // run it before FillClassChoices, which reads the class chosen here.
        cmbServiceClass = new QComboBox(this);
        cmbServiceClass->setObjectName(u"cmbServiceClass"_qs);
        auto *lblClass = new QLabel(u"Класс услуг:"_qs, this);
        try {
            for (const TZoneChoice &c : TZoneCards::ServiceClassesInUse(DB()))
                cmbServiceClass->addItem(c.Name, c.Value);
        } catch (const std::exception &e) {
            Failed(e);
        }
        // "T" is added when the classes in use lack it, as it is the default everywhere in this
        // window. With one other class in use the list then has two entries and is shown.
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
            // Creates the combo box through the reference to the member and records its label, so
            // that FillClassChoices can hide the two together.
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
        // The history is kept by RememberText in RefreshMaster; without NoInsert the combo box
        // would add the text on Enter as well.
        cmbZoneSearch->setInsertPolicy(QComboBox::NoInsert);
        cmbZoneSearch->setMaxVisibleItems(16);
        cmbZoneSearch->setMinimumWidth(180);
        // The editor belongs to the combo box and exists only once that is editable, so it is
        // taken after setEditable.
        edZoneSearch = cmbZoneSearch->lineEdit();
        edZoneSearch->setObjectName(u"edZoneSearch"_qs);
        edZoneSearch->setToolTip(u"Строка поиска.\r\n\r\nСтрока поиска может содержать символы подстановки:\r\n"
                                 "  ? - заменяет один любой символ;\r\n  * - заменяет произвольное кол-во символов.\r\n\r\n"
                                 "Для строго поиска укажите символ \\ в конце строки.\r\n\r\n"
                                 "Поиск осуществляется без учёта регистра."_qs);
        filter->addWidget(cmbZoneSearch);
        auto *findZones = new QPushButton(u"Найти"_qs, this);
        findZones->setObjectName(u"btnFindZones"_qs);
        filter->addWidget(findZones);
        connect(findZones, &QPushButton::clicked, this, [this] { RefreshMaster(); });
        connect(edZoneSearch, &QLineEdit::returnPressed, this, [this] { RefreshMaster(); });
        // Picking a text of the history searches it.
        connect(cmbZoneSearch, &QComboBox::activated, this, [this] { RefreshMaster(); });
        // The filter row: the zones' call types and source.
        auto *more = new TFlowLayout;
        top->addLayout(more);
        more->addWidget(new QLabel(u"Тип направления:"_qs, this));
        btnCodeCallTypes = new QToolButton(this);
        btnCodeCallTypes->setObjectName(u"btnCallTypes"_qs);
        btnCodeCallTypes->setPopupMode(QToolButton::InstantPopup);
        // The menu must exist before FillClassChoices, which fills it, and is refilled in place
        // when the class changes.
        btnCodeCallTypes->setMenu(new QMenu(btnCodeCallTypes));
        btnCodeCallTypes->setMinimumWidth(120);
        more->addWidget(btnCodeCallTypes);
        cmbSource = new QComboBox(this);
        cmbSource->setObjectName(u"cmbSource"_qs);
        auto *lblSource = new QLabel(u"Источник:"_qs, this);
        FChoiceLabels.insert(cmbSource, lblSource);
        more->addWidget(lblSource);
        more->addWidget(cmbSource);
        // The order matters: this fills grids and operators, and FillSchemes then filters by the
        // operator chosen. The filter signals below are connected afterwards, because
        // RefreshMaster needs the trees, which are created further down.
        FillClassChoices();
        FillSchemes();
        btnCodeCallTypes->setText(u"( все )"_qs);
        connect(cmbSource, &QComboBox::currentIndexChanged, this, [this] { RefreshMaster(); });
        // The operators come first, as FillSchemes reads the operator choice. FillSchemeOperators
        // blocks the operator box's signals, so FillSchemes has to be called explicitly.
        connect(cmbPhoneCodeGroup, &QComboBox::currentIndexChanged, this, [this] {
            FillSchemeOperators();
            FillSchemes();
        });
        connect(cmbOperator, &QComboBox::currentIndexChanged, this, [this] { FillSchemes(); });
        // A class change brings its grids, operators, sources, call types and schemes, then the
        // tree once.
        connect(cmbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
            // The old value is kept and put back, so that a change made while a state is being
            // loaded does not end that loading early. While the flag is set, CallTypesChanged and
            // FillSchemes do not refresh; one refresh follows at the end.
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
        // Taken after setEditable, since a combo box that is not editable has no line edit.
        edSearch = cmbCodeSearch->lineEdit();
        edSearch->setObjectName(u"edSearch"_qs);
        edSearch->setToolTip(u"Строка поиска.\r\n\r\nСтрока поиска может содержать символы подстановки:\r\n"
                             "  ? - заменяет один любой символ;\r\n  * - заменяет произвольное кол-во символов.\r\n\r\n"
                             "Для строго поиска укажите символ \\ в конце строки.\r\n\r\nПоиск осуществляется без учёта регистра."_qs);
        filter->addWidget(cmbCodeSearch);
        chkParents = new QCheckBox(u"Отображать родительские"_qs, this);
        chkParents->setToolTip(u"Отображать родительские (от найденных)"_qs);
        chkChildren = new QCheckBox(u"Отображать дочерние"_qs, this);
        chkChildren->setToolTip(u"Отображать дочерние (от найденных)"_qs);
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
        auto *more = new TFlowLayout;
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
        // Index 2 is the entry with data 3, the search by full code. It is set before the signals
        // are connected and so starts no search.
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
        // Needs the class, the three combo boxes and the menu created above. The signals that
        // refresh are connected after it.
        FillClassChoices();
        btnCodeCallTypes->setText(u"( все )"_qs);
        btnCodeCallTypes->setMinimumWidth(120);
        more->addWidget(btnCodeCallTypes);
        chkCCCT = new QCheckBox(u"Гибкий учет"_qs, this);
        chkCCCT->setObjectName(u"chkCCCT"_qs);
        chkCCCT->setToolTip(u"Гибкий учет привязки к типу направления"_qs);
        chkCCCT->setTristate(true);
        // The middle state means that no choice is made; CCCTChosen turns it into an invalid
        // value.
        chkCCCT->setCheckState(Qt::PartiallyChecked);
        chkCCCT->setVisible(ZPCSearchVersion() > 1);
        more->addWidget(chkCCCT);
        acAutoRefresh = new QCheckBox(u"Обновлять автоматически при смене фильтра"_qs, this);
        acAutoRefresh->setObjectName(u"acAutoRefresh"_qs);
        more->addWidget(acAutoRefresh);
        connect(chkCCCT, &QCheckBox::stateChanged, this, [this] {
            if (acAutoRefresh->isChecked())
                RefreshMaster();
        });
        // The class box is not in the loop below: refilling blocks the signals of the other boxes,
        // and CallTypesChanged then refreshes at most once, under automatic refresh.
        connect(cmbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
            FillClassChoices();
            CallTypesChanged();
        });
        // Connected before the loop below on purpose. Qt calls slots in the order of connection,
        // so the operators are narrowed to the new grid before the refresh reads the operator.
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
    // Switching the box either way changes the rows, so both cases refresh. A date changed while
    // the box is off has no effect on the rows, hence the test in the slot below.
    connect(chkActiveOnly, &QCheckBox::toggled, this, [this](bool On) {
        edActiveDate->setEnabled(On);
        RefreshMaster();
    });
    connect(edActiveDate, &QDateEdit::dateChanged, this, [this] {
        if (chkActiveOnly->isChecked())
            RefreshMaster();
    });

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
        tvDetail = NewTree(right, {u"Код направления"_qs, u"Направление"_qs, u"Период связи"_qs, u"Клиент / Договор / ГУ"_qs,
                                   u"Дата связи с"_qs, u"Дата связи по"_qs}, "tvLinkedCodes");
        // The links form a flat list; without this each row would keep an empty indent for an
        // expander.
        tvDetail->setRootIsDecorated(false);
    } else {
        leftBox->addWidget(caption(u"Коды направлений"_qs, left));
        tvMaster = NewTree(left, {u"Код направления"_qs, u"Направление"_qs}, "tvCodes");
        rightBox->addWidget(caption(u"Связанные тарифные зоны"_qs, right));
        tvDetail = NewTree(right, {u"Схема зон"_qs, u"Тарифная зона"_qs, u"Период связи"_qs, u"Клиент / Договор / ГУ"_qs,
                                   u"Дата связи с"_qs, u"Дата связи по"_qs}, "tvLinkedZones");
        tvDetail->setRootIsDecorated(false);
    }
    tvDetail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The bound links' column stands first while there are such links; the dates where links have them.
    tvDetail->header()->moveSection(kColLinkSG, 0);
    tvDetail->setColumnHidden(kColLinkSG, true);
    // The separate dates need a search version above 2; below that the text in the period column
    // is what shows them.
    for (int c : {kColLinkBegin, kColLinkEnd})
        tvDetail->setColumnHidden(c, ZPCSearchVersion() <= 2);
    // Zones and codes are deleted several at a time.
    tvMaster->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(tvDetail, &QTreeWidget::itemDoubleClicked, this, [this] { GoToLinked(); });
    leftBox->addWidget(tvMaster, 1);
    acShowAll = new QCheckBox(u"Показать все"_qs, right);
    acShowAll->setObjectName(u"acShowAll"_qs);
    acShowAll->setToolTip(u"Показать все связанные записи, игнорируя параметры поиска"_qs);
    acAllowLookUp = new QCheckBox(u"Отображать родительские"_qs, right);
    acAllowLookUp->setObjectName(u"acAllowLookUp"_qs);
    acAllowLookUp->setToolTip(u"Отображать родительские (от найденных)"_qs);
    acAllowLookDown = new QCheckBox(u"Отображать дочерние"_qs, right);
    acAllowLookDown->setObjectName(u"acAllowLookDown"_qs);
    acAllowLookDown->setToolTip(u"Отображать дочерние (от найденных)"_qs);
    auto *detailSwitches = new QHBoxLayout;
    for (QCheckBox *c : {acShowAll, acAllowLookUp, acAllowLookDown}) {
        // These switches affect the linked rows alone, so the master tree is not read again.
        connect(c, &QCheckBox::toggled, this, [this] { RefreshDetail(); });
        detailSwitches->addWidget(c);
    }
    detailSwitches->addStretch(1);
    rightBox->addLayout(detailSwitches);
    rightBox->addWidget(tvDetail, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *buttons = new TFlowLayout;
    top->addLayout(buttons);
    // Creates a button in the member given by reference and runs a parameterless method on a
    // click. Buttons of the other mode are not created, so UpdateActions tests them before use.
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
        button(btnSchemes, u"Схемы зон..."_qs, &TfrmZPCMan::EditSchemes);
        btnSchemes->setToolTip(u"Схемы тарифных зон"_qs);
        button(btnLink, u"Добавить коды..."_qs, &TfrmZPCMan::LinkCodes);
        btnLink->setToolTip(u"Связать коды с выбранной зоной"_qs);
    } else {
        button(btnAddCode, u"Добавить код..."_qs, &TfrmZPCMan::AddCode);
        button(btnAddChildCode, u"Создать дочерний код..."_qs, &TfrmZPCMan::AddChildCode);
        btnAddChildCode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
        button(btnEdit, u"Изменить..."_qs, &TfrmZPCMan::EditCurrent);
        button(btnDeleteCode, u"Удалить код"_qs, &TfrmZPCMan::DeleteCode);
        button(btnLinkZones, u"Связать с зонами..."_qs, &TfrmZPCMan::LinkZones);
        btnLinkZones->setToolTip(u"Связать зоны с выбранным кодом"_qs);
        btnDuplicates = new QPushButton(u"Дубликаты..."_qs, this);
        btnDuplicates->setToolTip(u"Проверка на наличие дубликатов в кодах направлениях"_qs);
        buttons->addWidget(btnDuplicates);
        // Connected by hand because ShowDupPhoneCodes is a free function and does not fit the
        // method pointer taken by the helper.
        connect(btnDuplicates, &QPushButton::clicked, this, [this] { ShowDupPhoneCodes(this); });
    }
    button(btnPeriod, u"Период связи..."_qs, &TfrmZPCMan::EditLinkPeriod);
    btnPeriod->setToolTip(u"Редактировать связи"_qs);
    button(btnMove, u"Перенести в зону..."_qs, &TfrmZPCMan::MoveCode);
    btnMove->setToolTip(u"Перенести код в другую зону"_qs);
    button(btnUnlink, u"Удалить связь"_qs, &TfrmZPCMan::Unlink);
    btnUnlink->setToolTip(FMode == mmZones ? u"Отвязать выделенные коды"_qs : u"Отвязать выделенные зоны"_qs);
    button(btnGoToLinked, FMode == mmZones ? u"Перейти к коду"_qs : u"Перейти к зоне"_qs, &TfrmZPCMan::GoToLinked);
    button(btnGoToClient, u"Перейти к клиенту"_qs, &TfrmZPCMan::GoToClient);
    // Stays hidden until RefreshDetail finds a link bound to a service group.
    btnGoToClient->setVisible(false);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_qs);
    top->addWidget(lblStatus);

    // Connected after the buttons and the status label are made, since a change of the current row
    // ends in UpdateActions, which touches them.
    connect(tvMaster, &QTreeWidget::currentItemChanged, this, [this] { RefreshDetail(); });
    connect(tvMaster, &QTreeWidget::itemDoubleClicked, this, [this] { EditCurrent(); });
    connect(tvDetail, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    resize(900, 520);
    // Comes after the controls are built and before the first read, so that the first list already
    // follows the restored filters.
    LoadState();
    // The zones can be listed without a search text. The codes cannot, so that mode starts with an
    // empty tree and only sets the buttons.
    if (FMode == mmZones)
        RefreshMaster();
    else
        UpdateActions();
}

// Returns one character for each checked type, in menu order. The entry for "not set" gives the
// character U+0000, so with it and a type X checked the result is two characters long. An empty
// text means all types.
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
    // Each setChecked emits toggled and would refresh. The flag holds that back, and the call
    // after the loop then updates the caption and refreshes once at most.
    const bool loading = FLoadingState;
    FLoadingState = true;
    // An entry without data is skipped explicitly, because every text contains the empty one and
    // it would otherwise become checked.
    for (QAction *a : btnCodeCallTypes->menu()->actions())
        a->setChecked(!a->data().toString().isEmpty() && ATypes.contains(a->data().toString()));
    FLoadingState = loading;
    CallTypesChanged();
}

void TfrmZPCMan::CallTypesChanged()
{
    // The caption lists the checked names, or "( все )" when there are none, the same reading that
    // the search gives to an empty choice.
    QStringList names;
    for (QAction *a : btnCodeCallTypes->menu()->actions())
        if (a->isChecked())
            names << a->text();
    btnCodeCallTypes->setText(names.isEmpty() ? u"( все )"_qs : names.join(u", "_qs));
    // The zones follow their filters at once; the codes with automatic refresh only.
    if (!FLoadingState && (FMode == mmZones || (acAutoRefresh && acAutoRefresh->isChecked())))
        RefreshMaster();
}

// Falls back to "T" when there is no class box yet or nothing is selected in it, so callers get a
// class in any case.
QString TfrmZPCMan::ServiceClassChosen() const
{
    return cmbServiceClass && cmbServiceClass->currentIndex() >= 0 ? cmbServiceClass->currentData().toString() : u"T"_qs;
}

// The grids, operators, sources and call types of the chosen class; a choice the class still
// offers stays chosen.
void TfrmZPCMan::FillClassChoices()
{
    const QString sc = ServiceClassChosen();
    // The lists are declared outside the try block: those not read when an error occurs stay
    // empty, and their filters are then hidden.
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
        // Clearing and filling move the current index; unblocked, each move would start the slots
        // that refill or refresh.
        const QSignalBlocker block(C);
        // The first two entries are kept by position, as with codes both carry no data and could
        // not be told apart by it. A real choice is looked up again: one at index 4 may return at
        // 3, and one no longer offered gives -1, which becomes 0, "all".
        const int was = C->currentIndex();
        const QVariant chosen = C->currentData();
        C->clear();
        // For ids, 0 means no filter and kNotSet asks for rows without a value. Operators have no
        // such numbers; OperatorChosen derives the two cases from the index.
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
    // Runs after the grid box is refilled, since the operators are narrowed by the grid chosen
    // there.
    if (cmbOperator)
        FillSchemeOperators();
    QMenu *menu = btnCodeCallTypes->menu();
    // Read before clear, which deletes the actions and their check marks with them.
    const QString checked = CallTypesChosen();
    menu->clear();
    QAction *none = menu->addAction(u"< не задан >"_qs);
    // A text of one zero character, not an empty one, so that this choice can be told from
    // "nothing checked" in the joined text of CallTypesChosen.
    none->setData(QString(QChar(0)));
    // One character per type, as CallTypesChosen joins them without a separator and CallTypeList
    // splits them by character.
    for (const TZoneChoice &t : callTypes)
        menu->addAction(t.Name)->setData(t.Value.left(1));
    // The marks are set before the signal is connected, so the refill itself calls nothing. The
    // caption is therefore not updated here; the callers see to that.
    for (QAction *a : menu->actions()) {
        a->setCheckable(true);
        a->setChecked(checked.contains(a->data().toString()));
        connect(a, &QAction::toggled, this, [this] { CallTypesChanged(); });
    }
}

// Only the operators owning a scheme of the chosen grid; a choice still offered stays.
void TfrmZPCMan::FillSchemeOperators()
{
    // Collected from the schemes in memory, so an operator that owns no scheme of this class and
    // grid is not offered. Schemes without an operator add nothing; the fixed "not set" entry
    // covers them.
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
    // Blocked, so that the refill does not trigger the operator's own slots; whoever calls this
    // refreshes the schemes or rows if needed.
    const QSignalBlocker block(cmbOperator);
    // The same rule as in FillClassChoices: positions 0 and 1 stay, a real operator is found by
    // its code or gives way to "all".
    const int was = cmbOperator->currentIndex();
    const QVariant chosen = cmbOperator->currentData();
    // Entries 0 and 1, "all" and "not set", stay in place; the rest is removed from the same
    // position until two are left.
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
    // A hidden grid box does not filter, even if an index is left in it. isVisibleTo is used
    // instead of isVisible because it also answers correctly before the window is shown, as during
    // the constructor.
    if (!cmbPhoneCodeGroup || !cmbPhoneCodeGroup->isVisibleTo(this) || cmbPhoneCodeGroup->currentIndex() <= 0)
        return true;
    // Index 1 is "not set"; a scheme without a grid has the grid id 0.
    if (cmbPhoneCodeGroup->currentIndex() == 1)
        return AScheme.GridId == 0;
    return AScheme.GridId == cmbPhoneCodeGroup->currentData().toLongLong();
}

// Zones mode: the schemes of the chosen class, grid and operator; the scheme chosen stays when it is
// still offered, else the first one is shown.
void TfrmZPCMan::FillSchemes()
{
    // Three cases are told apart below: an invalid value lets every operator pass, a valid but
    // null one takes the schemes without an operator, and any other must equal the scheme's
    // operator code.
    const QVariant op = OperatorChosen();
    const qint64 was = cmbZoneGroup->currentIndex() >= 0 ? cmbZoneGroup->currentData().toLongLong() : 0;
    {
        // The blocker lives in its own block. Filling the list would otherwise refresh for
        // intermediate selections; the comparison after the block decides on a single refresh.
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
    // Nothing is read when the same scheme stays selected. The test of tvMaster covers the call
    // from the constructor, which comes before the trees are created.
    if (tvMaster && !FLoadingState && now != was)
        RefreshMaster();
}

// Gives an invalid value for "no choice", else 1 or 0. A box hidden for the search version counts
// as no choice, whatever its state.
QVariant TfrmZPCMan::CCCTChosen() const
{
    if (!chkCCCT || chkCCCT->isHidden() || chkCCCT->checkState() == Qt::PartiallyChecked)
        return QVariant();
    return qint64(chkCCCT->checkState() == Qt::Checked ? 1 : 0);
}

// Splits the text of CallTypesChosen into one entry per type and turns U+0000 into an empty text:
// the characters U+0000 and X become an empty entry and "X". No entries at all means no filter.
QStringList TfrmZPCMan::CallTypeList() const
{
    QStringList out;
    for (QChar c : CallTypesChosen())
        out << (c.unicode() == 0 ? QString() : QString(c));
    return out;
}

// Has three answers: invalid for all operators, valid but null for "not set", else the operator's
// code. Callers must test isValid before isNull, because an invalid value is null as well.
QVariant TfrmZPCMan::OperatorChosen() const
{
    if (!cmbOperator || !cmbOperator->isVisibleTo(this) || cmbOperator->currentIndex() <= 0)
        return QVariant();
    // A variant made from a type alone is valid and null in Qt, which is what marks "not set"
    // apart from the plain QVariant above.
    if (cmbOperator->currentIndex() == 1)
        return QVariant(QMetaType::fromType<QString>());
    return cmbOperator->currentData();
}

void TfrmZPCMan::hideEvent(QHideEvent *E)
{
    // The state is stored whenever the window is hidden, which includes closing it, so no separate
    // step on close is needed.
    SaveState();
    QWidget::hideEvent(E);
}

// An invalid date tells the reads not to filter by date.
QDate TfrmZPCMan::ActiveDate() const
{
    return chkActiveOnly && chkActiveOnly->isChecked() ? edActiveDate->date() : QDate();
}

// Resolved at each call, so a window without a connection of its own follows the session's current
// one.
TbuDBConnection *TfrmZPCMan::DB() const
{
    return FDB ? FDB : CurrentDBConnection();
}

// The one place where this window's dialogs are run; a handler in OnDialog replaces exec and its
// answer counts as the user's.
bool TfrmZPCMan::Exec(QDialog *D)
{
    if (OnDialog)
        return OnDialog(D);
    return D->exec() == QDialog::Accepted;
}

// Text goes in as the proposed value and comes out as the one entered. After Cancel it is empty,
// so it may be used only when the result is true.
bool TfrmZPCMan::AskText(const QString &Label, QString &Text)
{
    if (OnText)
        return OnText(Label, Text);
    bool ok = false;
    Text = QInputDialog::getText(this, windowTitle(), Label, QLineEdit::Normal, Text, &ok);
    return ok;
}

// Done is passed without its full stop, which both branches add. The number of marked records
// appears only when it is above 0.
void TfrmZPCMan::Report(const QString &Done, qint64 Marked)
{
    lblStatus->setText(Marked > 0 ? Done + QStringLiteral(". Помечено для повторной тарификации записей: %1").arg(Marked)
                                  : Done + u"."_qs);
}

// Runs a change and the re-billing question as one unit. Change makes its changes on the
// connection and returns how many records it marked. The result is true once committed and false
// when the user cancelled or the re-billing start failed; an exception from either step is passed
// on after the rollback.
bool TfrmZPCMan::Settle(const std::function<qint64()> &Change, const QString &Done, const QString &Message)
{
    TbuDBConnection *db = DB();
    db->StartTransaction();
    qint64 marked = 0;
    TRebillResult result = TRebillResult::NoData;
    try {
        marked = Change();
        // Asked while the transaction is still open, so that Cancel can take back the change
        // already made. Committing first would leave nothing to undo.
        result = StartZoneRebill(db, this, TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, true, QDate(), Message,
                                 [this](QDialog *D) { return Exec(D); });
    } catch (...) {
        db->Rollback();
        throw;
    }
    // Both outcomes undo the change and return false, so a caller must not refresh or report as if
    // it had been made.
    if (result == TRebillResult::Cancel || result == TRebillResult::Error) {
        db->Rollback();
        lblStatus->setText(u"Изменение отменено."_qs);
        return false;
    }
    db->Commit();
    // The change is committed without re-billing too, but then no marked records are reported.
    Report(Done, result == TRebillResult::NoRebill ? 0 : marked);
    return true;
}

void TfrmZPCMan::Failed(const std::exception &E)
{
    // Clears the text of an earlier action, so that a success message does not stay beside the
    // error.
    lblStatus->setText(QString());
    if (OnError)
        OnError(ErrorText(E));
    else
        ErrorDlg(this, ErrorText(E), {bvx_mbOK});
}

// Returns 0 when no row is current, and callers take ids above 0 as real ones.
qint64 TfrmZPCMan::CurrentMasterId() const
{
    QTreeWidgetItem *i = tvMaster->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

// With extended selection the current row can be deselected, by Ctrl and a click for example. The
// link then counts as none, so an action does not hit a row that is not highlighted.
qint64 TfrmZPCMan::CurrentLinkId() const
{
    QTreeWidgetItem *i = tvDetail->currentItem();
    return i && i->isSelected() ? i->data(0, kIdRole).toLongLong() : 0;
}

// Unlike CurrentLinkId this does not ask for selection: the zone and the code serve for going to a
// row, where being current is enough.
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

// Recomputes the state of the buttons from the two trees. It must run after each change of rows or
// selection; RefreshDetail ends with it for that reason.
void TfrmZPCMan::UpdateActions()
{
    const bool link = CurrentLinkId() > 0;
    const bool one = tvDetail->selectedItems().size() == 1;
    for (QCheckBox *c : {acShowAll, acAllowLookUp, acAllowLookDown})
        c->setEnabled(CurrentMasterId() > 0);
    // Period and unlinking accept several rows, so any selection enables them, while moving below
    // needs exactly one row that is a real link.
    btnPeriod->setEnabled(!tvDetail->selectedItems().isEmpty());
    btnMove->setEnabled(link && one);
    btnGoToLinked->setEnabled(tvDetail->currentItem() != nullptr);
    btnGoToClient->setEnabled(tvDetail->currentItem()
                              && tvDetail->currentItem()->data(0, kServiceGroupRole).toLongLong() != 0);
    // Copying needs a target scheme with an id above 0. Adding a zone below only needs a scheme
    // selected, so with id 0 selected zones can be added but not copied in.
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
    if (btnAddChildCode)
        btnAddChildCode->setEnabled(CurrentMasterId() > 0);
}

void TfrmZPCMan::RefreshMaster()
{
    // Taken before the tree is cleared, to return to the same row after the read.
    const qint64 keep = CurrentMasterId();
    tvMaster->clear();
    // Reset first, so that after a failed read or an empty search text the links are not filtered
    // by the previous search.
    FLinkFilter = {};
    try {
        if (FMode == mmZones) {
            // In this mode only the source and the call types limit the linked codes; the other
            // filters have already chosen the scheme.
            FLinkFilter.SourceId = cmbSource->currentData().toLongLong();
            FLinkFilter.CallTypes = CallTypeList();
            const qint64 scheme = cmbZoneGroup->currentData().toLongLong();
            const QString mask = edZoneSearch->text().trimmed();
            RememberText(cmbZoneSearch, mask);
            // Built in a single pass, so a zone hangs under its parent only if the parent came
            // earlier in the result. Otherwise it stands at the top level and is still shown.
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
            // Remembered before the loop, so the history keeps the text as typed and not the
            // shortened one.
            RememberSearch(text);
            // The same choices go to the code search and to the links, so the right side shows
            // links that match what was searched for. "Показать все" lifts them there.
            FLinkFilter = {ServiceClassChosen(), cmbPhoneCodeGroup->currentData().toLongLong(),
                           cmbSource->currentData().toLongLong(), OperatorChosen(), CallTypeList()};
            for (;;) {
                static const QChar kBy[] = {u'N', u'C', u'F', u'I'};
                // Data 1 to 4 selects N, C, F or I. The clamp keeps the index within the array: a
                // missing value converts to 0 and is read as 1, the search by name.
                const int by = std::clamp(smiPCby->currentData().toInt(), 1, 4);
                const QList<TCodeRow> found = TZoneRoutines::FindCodes(
                    DB(), text, chkParents->isChecked(), chkChildren->isChecked(), ActiveDate(), ServiceClassChosen(), kBy[by - 1],
                    cmbPhoneCodeGroup->currentData().toLongLong(), cmbSource->currentData().toLongLong(),
                    OperatorChosen(), CallTypeList(), CCCTChosen());
                // The order of the tests matters, because ShortenPhoneCodeSearch changes the text
                // and may run only when nothing was found and the box is on. If 74951 finds
                // nothing, 7495 is tried next; when it cannot be shortened further, the empty
                // result is shown and the loop ends.
                if (!found.isEmpty() || !acPCatMax->isChecked() || !ShortenPhoneCodeSearch(text)) {
                    FillCodes(tvMaster, found, false);
                    break;
                }
                edSearch->setText(text);
            }
            // An empty result is signalled by sound alone; no message interrupts the typing.
            if (tvMaster->topLevelItemCount() == 0)
                QApplication::beep();
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
    // If the former row is gone or there was none, the first row becomes current, so the right
    // side has something to show.
    if (!(keep && GoToId(keep)) && tvMaster->topLevelItemCount() > 0)
        tvMaster->setCurrentItem(tvMaster->topLevelItem(0));
    // Called directly because currentItemChanged does not come when the tree stays empty; old
    // links and enabled buttons would remain otherwise.
    RefreshDetail();
}

void TfrmZPCMan::RefreshDetail()
{
    tvDetail->clear();
    bool bound = false;
    // Without a current row the read is skipped, but the lines after it still run and hide the
    // client column and button.
    const qint64 id = CurrentMasterId();
    if (id > 0) {
        try {
            // An empty filter shows links of any source, type or operator. The date is passed
            // separately and still applies.
            const TLinkFilter filter = acShowAll->isChecked() ? TLinkFilter{} : FLinkFilter;
            QList<TZoneLink> links = FMode == mmZones ? TZoneRoutines::LinksOfZone(DB(), id, ActiveDate(), filter)
                                                      : TZoneRoutines::LinksOfCode(DB(), id, ActiveDate(), filter);
            // The rows above and below the linked ones, grey and with no link of their own; the
            // master row stands in for the other side so that they can still be gone to.
            QList<TZoneLink> kin = TZoneRoutines::KinOfLinked(DB(), links, FMode == mmZones, acAllowLookUp->isChecked(),
                                                              acAllowLookDown->isChecked(), ActiveDate(), filter);
            for (TZoneLink &k : kin)
                (FMode == mmZones ? k.ZoneId : k.CodeId) = id;
            // Added after the real links, since KinOfLinked needs those alone as its starting
            // point.
            links += kin;
            for (const TZoneLink &l : links) {
                // A row that is no link has no period.
                const QStringList tail = l.Flag != 0 ? QStringList{QString(), QString(), QString(), QString()}
                                                     : QStringList{PeriodText(l.Begin, l.End), l.ServiceGroupName,
                                                                   DateText(l.Begin), DateText(l.End)};
                // The two leading columns and the four of the tail must keep the order of the
                // headers set in the constructor.
                auto *item = FMode == mmZones ? new QTreeWidgetItem(QStringList{l.FullCode, l.CodeName} + tail)
                                              : new QTreeWidgetItem(QStringList{l.SchemeName, l.ZoneName} + tail);
                bound = bound || l.ServiceGroupId != 0;
                // The ids and dates are kept in column 0 of the row. The CurrentLink methods and
                // GoToClient read them from there, so they do not depend on which columns are
                // shown or how they are ordered.
                item->setData(0, kIdRole, l.Id);
                item->setData(0, kZoneRole, l.ZoneId);
                item->setData(0, kCodeRole, l.CodeId);
                item->setData(0, kBeginRole, l.Begin);
                item->setData(0, kEndRole, l.End);
                item->setData(0, kServiceGroupRole, l.ServiceGroupId);
                if (l.Flag != 0)
                    for (int c = 0; c < item->columnCount(); ++c)
                        item->setForeground(c, QColor(Qt::gray));
                tvDetail->addTopLevelItem(item);
            }
            for (int c = 0; c < tvDetail->columnCount(); ++c)
                tvDetail->resizeColumnToContents(c);
        } catch (const std::exception &e) {
            Failed(e);
        }
    }
    // Placed after the try block, so the column and the button also go away when nothing was read
    // or the read failed.
    tvDetail->setColumnHidden(kColLinkSG, !bound);
    btnGoToClient->setVisible(bound);
    // Last, because it judges by the new rows; clearing the tree has dropped the earlier
    // selection.
    UpdateActions();
}

// A handler set by the owner comes first, then the main window if it can go to clients. A null
// main window fails the cast like one of another kind, and both end in a beep.
void TfrmZPCMan::GoToClient()
{
    QTreeWidgetItem *i = tvDetail->currentItem();
    const qint64 group = i ? i->data(0, kServiceGroupRole).toLongLong() : 0;
    if (group == 0) {
        QApplication::beep();
        return;
    }
    if (OnGoToServiceGroup) {
        OnGoToServiceGroup(group);
        return;
    }
    // Only the clients program goes to a client; elsewhere there is nowhere to go.
    if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
        main->GoToObj(TGoToRec{u"sg"_qs, u"i"_qs, u"d"_qs, QString::number(group)});
    else
        QApplication::beep();
}

// Walks the whole tree, nested rows included, and stops at the first match. False means that the
// id is not among the rows loaded now; nothing is read from the database.
bool TfrmZPCMan::GoToId(qint64 AId)
{
    for (QTreeWidgetItemIterator it(tvMaster); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AId) {
            // When the row was not current before, this also loads its links through
            // currentItemChanged.
            tvMaster->setCurrentItem(*it);
            return true;
        }
    return false;
}

// Shows given codes in place of a search result.
void TfrmZPCMan::ShowCodes(const QList<qint64> &AIds)
{
    // The search box used below exists only in the codes mode.
    if (FMode != mmPhoneCodes)
        return;
    // These rows come from no search, so the text and the link filter of the last one are dropped;
    // otherwise the links of the codes would be cut by choices unrelated to them.
    edSearch->clear();
    FLinkFilter = {};
    try {
        // The list is read before FillCodes clears the tree, so a failed read leaves the rows
        // shown so far.
        FillCodes(tvMaster, TZoneRoutines::CodesByIds(DB(), AIds), false);
    } catch (const std::exception &e) {
        Failed(e);
    }
    if (tvMaster->topLevelItemCount() > 0)
        tvMaster->setCurrentItem(tvMaster->topLevelItem(0));
    // Needed even if the first row was set above, as an empty list sends no signal and the old
    // links would stay.
    RefreshDetail();
}
