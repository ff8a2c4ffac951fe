// The tariff package manager, its chooser and the package card (see the header).
#include "packages/tar_pack_man.h"
#include "packages/tar_pack_man_p.h"

#include "containers/container_database.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "session/session.h"
#include "packages/tar_pack_chooser.h"

#include "shell/main_form_requests.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/search_types.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/data_module.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <exception>

namespace {

// Package, detail and user rows keep their ids under this role. Group rows leave it unset, so
// reading it gives 0 there, and the tests for "> 0" tell a real row from a heading or a hint. The
// composition grid is filled by its own frame but is searched here with the same role, so the two
// values must agree.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kGroupRole = Qt::UserRole + 2;
const QColor kGroupBand(239, 255, 239);
// The container name handed to the permission checks in UpdateActions.
const QString kContainer = QStringLiteral("tariff_packages");

// A filter combo: "all" (invalid), "not set" (null), then the values.
void FillFilter(QComboBox *C, const QString &All, const QString &None, const QList<TTarPackChoice> &Items, bool Text = false)
{
    // The choice is read before clear() wipes it. A position of 0 or -1 counts as "all" and needs
    // no lookup afterwards.
    const QVariant keep = C->currentIndex() >= 0 ? C->currentData() : QVariant();
    const bool keepAll = C->currentIndex() <= 0;
    // Without the blocker, clearing and refilling would fire currentIndexChanged several times and
    // could start a search for each.
    const QSignalBlocker block(C);
    C->clear();
    C->addItem(All);
    // The null carries the type of the column (text or 64-bit id). It is valid but null, which is
    // how the other helpers tell "not set" from the "all" item, whose data is invalid.
    C->addItem(None, Text ? QVariant(QMetaType::fromType<QString>()) : QVariant(QMetaType::fromType<qint64>()));
    for (const TTarPackChoice &i : Items)
        C->addItem(i.Name, i.Id);
    // The earlier choice is found again by its value, not by its position, since the new list may
    // be ordered differently. A value that is gone falls back to "all".
    if (!keepAll) {
        const int at = C->findData(keep);
        C->setCurrentIndex(at >= 0 ? at : 0);
    }
}

// Turns a filter value back into a combo position: invalid gives 0, null gives 1, anything else is
// looked up from position 2 on. This is the reverse of FilterValue, and both rely on the item
// order that FillFilter sets up.
void SetFilterValue(QComboBox *C, const QVariant &V)
{
    // This test must come before the null test, because an invalid QVariant also reports isNull()
    // and would otherwise select "not set".
    if (!V.isValid()) {
        C->setCurrentIndex(0);
        return;
    }
    if (V.isNull()) {
        C->setCurrentIndex(1);
        return;
    }
    // Values are compared as they are and then as text, so a key read from the settings as the
    // text "5" still finds the item holding the number 5. When nothing matches, the filter opens
    // up to "all" instead of keeping an unrelated choice.
    for (int i = 2; i < C->count(); ++i)
        if (C->itemData(i) == V || C->itemData(i).toString() == V.toString()) {
            C->setCurrentIndex(i);
            return;
        }
    C->setCurrentIndex(0);
}

// Position 0, or no position at all, gives an invalid value, meaning no restriction. Position 1
// gives the typed null, and later positions give the item's own key.
QVariant FilterValue(const QComboBox *C)
{
    return C->currentIndex() <= 0 ? QVariant() : C->currentData();
}

// The union flag is tested first, so a package with both flags set reads as a combined one.
// KindIcon uses the same order to keep the icon and the tooltip in step.
QString KindText(const TTarPack &P)
{
    return P.IsUnion ? QStringLiteral("Комбинированный пакет")
                     : P.IsOption ? QStringLiteral("Тарифная опция ресурсов") : QStringLiteral("Тарификационный пакет");
}

QIcon KindIcon(const TTarPack &P)
{
    QStyle *s = QApplication::style();
    return s->standardIcon(P.IsUnion ? QStyle::SP_FileDialogDetailedView
                                     : P.IsOption ? QStyle::SP_DialogApplyButton : QStyle::SP_FileIcon);
}

// The button works on both sorts of combo. On a filter combo, going to position 0 fires
// currentIndexChanged and so may search at once. On an editable one only the text is emptied, and
// the list waits for Enter or the find action.
QToolButton *ClearButton(QWidget *AParent, QComboBox *ACombo)
{
    auto *b = new QToolButton(AParent);
    b->setText(QStringLiteral("×"));
    b->setToolTip(QStringLiteral("Очистить"));
    b->setAutoRaise(true);
    QObject::connect(b, &QToolButton::clicked, ACombo, [ACombo] {
        if (ACombo->isEditable())
            ACombo->setEditText(QString());
        else
            ACombo->setCurrentIndex(0);
    });
    return b;
}

// An editable text combo keeps the texts searched for at the top, at most 100.
void AddToHistory(QComboBox *C)
{
    // The text is taken first, because removing the matching item below can change what the edit
    // line shows. The final setCurrentIndex(0) puts the trimmed text back into it.
    const QString t = C->currentText().trimmed();
    if (t.isEmpty())
        return;
    const QSignalBlocker block(C);
    // A text already in the history moves to the top instead of appearing twice. The match is
    // exact and case-sensitive, so "Base" and "base" are two entries.
    const int at = C->findText(t);
    if (at >= 0)
        C->removeItem(at);
    C->insertItem(0, t);
    // With 100 entries kept and a new one inserted there are 101, and the oldest one at the bottom
    // goes.
    while (C->count() > 100)
        C->removeItem(C->count() - 1);
    C->setCurrentIndex(0);
}

} // namespace

namespace TarPackManUi {

// The server's message without the routine's context lines.
QString ErrorText(const std::exception &E)
{
    // Only the text before the first line break is kept, so a message of several lines fits the
    // one-line status label.
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace TarPackManUi

using namespace TarPackManUi;

// ---- TframeTarPackMan -------------------------------------------------------------------------

TframeTarPackMan::TframeTarPackMan(QObject *AOwner) : TswDataFrame(AOwner)
{
    // Only builds the widgets and their connections; no packages are read here. DoInit fills the
    // filter combos, DoLoadData holds searching back, and DoLoadState restores the settings and
    // runs the first Find. The filter signals connected below go to FilterChanged, which ignores
    // them while FLoaded is false.
    setObjectName(QStringLiteral("frameTarPackMan"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);

    // The filter toolbar.
    auto *filters = new QToolBar(this);
    filters->setObjectName(QStringLiteral("tbFilter"));
    acAutoRefresh = filters->addAction(QStringLiteral("Обновлять автоматически при смене фильтра"));
    acAutoRefresh->setObjectName(QStringLiteral("acAutoRefresh"));
    acAutoRefresh->setCheckable(true);
    acAutoRefresh->setChecked(true);
    acAutoRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    filters->addSeparator();
    // AContainer, AKey: the reference the filter's go-to button opens (none without).
    const auto AddCombo = [&](const QString &Label, const char *Name, QList<QWidget *> *Controls,
                              const QString &AContainer = QString(), const QString &AKey = QString()) {
        auto *l = new QLabel(Label, filters);
        auto *c = new QComboBox(filters);
        c->setObjectName(QLatin1String(Name));
        c->setMaxVisibleItems(16);
        c->setMinimumWidth(140);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        auto *clear = ClearButton(filters, c);
        filters->addWidget(l);
        filters->addWidget(c);
        filters->addWidget(clear);
        // The label, combo and buttons are collected so that FillCombos can hide them and
        // ApplyLocks can disable them as one group.
        if (Controls)
            *Controls = {l, c, clear};
        if (!AContainer.isEmpty()) {
            QToolButton *go = TarPackManUi::GoToButton(this, c, AContainer, AKey);
            filters->addWidget(go);
            if (Controls)
                *Controls << go;
        }
        connect(c, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
        return c;
    };
    FClass = AddCombo(QStringLiteral(" Класс услуг: "), "cmbServiceClass", nullptr);
    FZone = AddCombo(QStringLiteral(" Схема зон: "), "cmbZoneGroup", &FZoneControls, QStringLiteral("zone_groups"),
                     QStringLiteral("zone_group_id"));
    FGroup = AddCombo(QStringLiteral(" Группа пакетов: "), "cmbTarPackGroup", &FGroupControls,
                      QStringLiteral("tariff_package_groups"), QStringLiteral("tariff_package_group_id"));
    FType = AddCombo(QStringLiteral(" Тип пакетов: "), "cmbTarPackType", &FTypeControls,
                     QStringLiteral("tariff_package_types"), QStringLiteral("tariff_package_type_id"));
    // Turning automatic refresh back on searches at once, since the filters may have changed while
    // it was off and the list would no longer match them.
    connect(acAutoRefresh, &QAction::toggled, this, [this](bool On) {
        if (On && FLoaded)
            Find();
    });
    v->addWidget(filters);

    // The search toolbar.
    auto *kinds = new QToolBar(this);
    kinds->setObjectName(QStringLiteral("tbKinds"));
    auto *search = new QToolBar(this);
    search->setObjectName(QStringLiteral("tbSearch"));
    const auto Check = [&](const QString &Text, const char *Name) {
        QAction *a = kinds->addAction(Text);
        a->setObjectName(QLatin1String(Name));
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this] { FilterChanged(); });
        return a;
    };
    acUnions = Check(QStringLiteral("Комбинированные пакеты"), "acUnions");
    acPackages = Check(QStringLiteral("Тарификационные пакеты"), "acPackages");
    acOptions = Check(QStringLiteral("Тарифные опции ресурсов"), "acOptions");
    acHideObsolete = Check(QStringLiteral("Скрыть устаревшие"), "acHideObsolete");
    acNotClearResult = search->addAction(QStringLiteral("Не очищать результат"));
    acNotClearResult->setObjectName(QStringLiteral("acNotClearResult"));
    acNotClearResult->setCheckable(true);
    acNotClearResult->setToolTip(QStringLiteral("Не очищать результат"));
    const auto TextCombo = [&](const QString &Label, const char *Name) {
        search->addWidget(new QLabel(Label, search));
        auto *c = new QComboBox(search);
        c->setObjectName(QLatin1String(Name));
        c->setEditable(true);
        // Qt must not add typed texts itself. AddToHistory does that when a search runs, with its
        // own order, duplicate check and limit.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(180);
        c->setToolTip(QStringLiteral("* - любые символы, ? - один символ"));
        connect(c->lineEdit(), &QLineEdit::returnPressed, this, [this] { Find(); });
        search->addWidget(c);
        search->addWidget(ClearButton(search, c));
        return c;
    };
    // The object names of these two combos are also the settings keys for their histories, so
    // renaming one loses the saved texts.
    FName = TextCombo(QStringLiteral(" Тарификационный пакет: "), "cmbTarPackName");
    FService = TextCombo(QStringLiteral(" Услуга: "), "cmbServiceName");
    acFind = search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Найти"));
    acFind->setObjectName(QStringLiteral("acFind"));
    acFind->setShortcut(QKeySequence(Qt::Key_F5));
    search->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(acFind, &QAction::triggered, this, [this] { Find(); });
    v->addWidget(kinds);
    v->addWidget(search);

    // The list on the left, the detail on the right.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("swSplitter"));
    FSplitter = split;
    auto *master = new QWidget(split);
    auto *mv = new QVBoxLayout(master);
    mv->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("  Тарификационные пакеты"), master);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    mv->addWidget(caption);
    auto *records = new QToolBar(master);
    records->setObjectName(QStringLiteral("tbData"));
    const auto Act = [&](const QString &Text, const char *Name, QStyle::StandardPixmap Icon) {
        QAction *a = records->addAction(style()->standardIcon(Icon), Text);
        a->setObjectName(QLatin1String(Name));
        return a;
    };
    acNew = Act(QStringLiteral("Новый"), "acNew", QStyle::SP_FileDialogNewFolder);
    acCopy = Act(QStringLiteral("Новый как копия"), "acNewAsCopy", QStyle::SP_DialogSaveButton);
    acEdit = Act(QStringLiteral("Изменить"), "acEdit", QStyle::SP_FileDialogDetailedView);
    acView = Act(QStringLiteral("Просмотр"), "acView", QStyle::SP_FileDialogInfoView);
    acDelete = Act(QStringLiteral("Удалить"), "acDelete", QStyle::SP_TrashIcon);
    acRefresh = Act(QStringLiteral("Обновить"), "acRefresh", QStyle::SP_BrowserReload);
    records->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    records->setIconSize(QSize(16, 16));
    connect(acNew, &QAction::triggered, this, [this] { NewPack(); });
    connect(acCopy, &QAction::triggered, this, [this] { NewAsCopy(); });
    connect(acEdit, &QAction::triggered, this, [this] { EditPack(); });
    connect(acView, &QAction::triggered, this, [this] { ViewPack(); });
    connect(acDelete, &QAction::triggered, this, [this] { DeletePack(); });
    connect(acRefresh, &QAction::triggered, this, [this] { Find(); });
    mv->addWidget(records);
    FList = new QTreeWidget(master);
    FList->setObjectName(QStringLiteral("vstTarPacks"));
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Тип пакета"), QStringLiteral("Схема зон"),
                            QStringLiteral("Класс услуг"), QStringLiteral("Следующий пакет"), QStringLiteral("Примечание")});
    FList->setColumnWidth(0, 280);
    FList->setColumnWidth(1, 110);
    FList->setColumnWidth(2, 130);
    FList->setColumnWidth(3, 90);
    FList->setColumnWidth(4, 130);
    mv->addWidget(FList, 1);
    FStatus = new QLabel(master);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    mv->addWidget(FStatus);
    // Current() depends on both the selection and the current item, and either can change without
    // the other, so both signals run the same refresh. RebuildList blocks these signals and does
    // the same three steps itself once at the end.
    connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] {
        RefreshDetail();
        UpdateActions();
        emit ChoiceChanged();
    });
    connect(FList, &QTreeWidget::currentItemChanged, this, [this] {
        RefreshDetail();
        UpdateActions();
        emit ChoiceChanged();
    });
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *I) {
        // A group heading has no package id and is ignored. In a chooser the double click opens no
        // card here.
        if (!I || I->data(0, kIdRole).toLongLong() <= 0 || IsChooser())
            return;
        // The enabled state of the edit action already combines rights and selection, so a user
        // without the right to edit gets the read-only card.
        if (acEdit->isEnabled())
            EditPack();
        else
            ViewPack();
    });

    auto *detail = new QWidget(split);
    auto *dv = new QVBoxLayout(detail);
    dv->setContentsMargins(0, 0, 0, 0);
    auto *switches = new QToolBar(detail);
    switches->setObjectName(QStringLiteral("tbDetails"));
    switches->setFont(bold);
    auto *group = new QActionGroup(switches);
    acDetails = switches->addAction(QStringLiteral("Состав"));
    acDetails->setObjectName(QStringLiteral("acShowDetails"));
    acDetails->setToolTip(QStringLiteral("Состав тарификационного пакета"));
    acUsers = switches->addAction(QStringLiteral("Пользователи"));
    acUsers->setObjectName(QStringLiteral("acShowUsers"));
    acUsers->setToolTip(QStringLiteral("Пользователи пакета/опции"));
    acConts = switches->addAction(QStringLiteral("Связи"));
    acConts->setObjectName(QStringLiteral("acShowContents"));
    acConts->setToolTip(QStringLiteral("Комбо-пакеты, включающие пакет"));
    acOpts = switches->addAction(QStringLiteral("Опции"));
    acOpts->setObjectName(QStringLiteral("acShowOptions"));
    acOpts->setToolTip(QStringLiteral("Подключаемые опции"));
    acAbons = switches->addAction(QStringLiteral("Абонементы"));
    acAbons->setObjectName(QStringLiteral("acShowAbons"));
    acAbons->setToolTip(QStringLiteral("Подключаемые абонементы"));
    for (QAction *a : {acDetails, acUsers, acConts, acOpts, acAbons}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Checked before the triggered connections exist. Later, ShowDetail can also call setChecked
    // without calling itself again, because setChecked emits toggled and not triggered.
    acDetails->setChecked(true);
    connect(acDetails, &QAction::triggered, this, [this] { ShowDetail(0); });
    connect(acUsers, &QAction::triggered, this, [this] { ShowDetail(1); });
    connect(acConts, &QAction::triggered, this, [this] { ShowDetail(2); });
    connect(acOpts, &QAction::triggered, this, [this] { ShowDetail(3); });
    connect(acAbons, &QAction::triggered, this, [this] { ShowDetail(4); });
    switches->addSeparator();
    acGoToUser = switches->addAction(style()->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("Перейти к пользователю"));
    acGoToUser->setObjectName(QStringLiteral("acGoToUser"));
    switches->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(acGoToUser, &QAction::triggered, this, [this] { GoToUser(); });
    dv->addWidget(switches);
    FDetailStack = new QStackedWidget(detail);
    FDets = new TframeTarPackDets(FDetailStack, &ContentHooks);
    FDetails = FDets->Grid();
    FUsers = new QTreeWidget(FDetailStack);
    FUsers->setObjectName(QStringLiteral("vstTarPackUsage"));
    FUsers->setRootIsDecorated(false);
    FUsers->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг"),
                             QStringLiteral("Ресурс")});
    connect(FUsers, &QTreeWidget::itemDoubleClicked, this, [this] { GoToUser(); });
    connect(FUsers, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // The order of addWidget calls sets the page numbers: 0 composition, 1 users, 2 contents, 3
    // options, 4 subscriptions. ShowDetail, RefreshDetail and UpdateActions use these numbers
    // directly, so a page added in between would shift them all.
    FDetailStack->addWidget(FDets);
    FDetailStack->addWidget(FUsers);
    FConts = new TframeTarPackLinks(FDetailStack, TframeTarPackLinks::lkContents, &ContentHooks);
    FOpts = new TframeTarPackLinks(FDetailStack, TframeTarPackLinks::lkOptions, &ContentHooks);
    FAbons = new TframeTarPackAbons(FDetailStack, &ContentHooks);
    for (TframeTarPackLinks *f : {FConts, FOpts}) {
        const int page = f == FConts ? 2 : 3;
        // Follows a link to the package on its other side. The target is made current first, then
        // the same page is shown for it, and the row that names the starting package is selected,
        // so the user can step back the same way. Nothing changes if the target can't be loaded.
        f->GoToPackage = [this, f, page](qint64 APackId, qint64 AFrom) {
            if (!GoToTarPackId(APackId, -1))
                return;
            ShowDetail(page);
            // There, the row that leads back to the package we came from.
            for (int i = 0; i < f->Grid()->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = f->Grid()->topLevelItem(i);
                for (const TTarPackLink &l : f->Rows())
                    if (l.Id == item->data(0, Qt::UserRole + 1).toLongLong() && (l.TarPackId == AFrom || l.OtherId == AFrom))
                        f->Grid()->setCurrentItem(item);
            }
        };
        FDetailStack->addWidget(f);
    }
    FDetailStack->addWidget(FAbons);
    dv->addWidget(FDetailStack, 1);
    FDetailStatus = new QLabel(detail);
    FDetailStatus->setObjectName(QStringLiteral("lblDetailStatus"));
    dv->addWidget(FDetailStatus);
    // Makes a callback that a detail page runs after each reload. A page that is not on top writes
    // nothing, because the status label is shared by all pages. The row count is fetched when the
    // callback runs, not when it is made, so it follows later edits.
    const auto Count = [this](QWidget *APage, const QString &AText, auto ARows) {
        return [this, APage, AText, ARows] {
            if (FDetailStack->currentWidget() != APage)
                return;
            if (TarPackId() > 0)
                FDetailStatus->setText(AText.arg(ARows()));
            else
                FDetailStatus->clear();
        };
    };
    FDets->OnReloaded = Count(FDets, QStringLiteral("Строк состава: %1"), [this] { return FDets->Rows().size(); });
    FConts->OnReloaded = Count(FConts, QStringLiteral("Строк: %1"), [this] { return FConts->Rows().size(); });
    FOpts->OnReloaded = Count(FOpts, QStringLiteral("Строк: %1"), [this] { return FOpts->Rows().size(); });
    FAbons->OnReloaded = Count(FAbons, QStringLiteral("Строк: %1"), [this] { return FAbons->Rows().size(); });
    split->addWidget(master);
    split->addWidget(detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({660, 500});
    v->addWidget(split, 1);
    resize(1180, 560);

    // Confirm, ErrorBox and OnGoTo are replaceable hooks; the delete and go-to code calls them and
    // never a message box directly. Cancel is the default button, so pressing Enter by reflex
    // deletes nothing.
    Confirm = [this](const QString &Text) {
        return QMessageBox::question(this, QStringLiteral("Удаление"), Text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel)
               == QMessageBox::Ok;
    };
    ErrorBox = [this](const QString &Text) { QMessageBox::critical(this, QStringLiteral("Ошибка"), Text); };
    OnGoTo = [](const TGoToRec &Rec) {
        // If there is no main form, or it does not offer this interface, the cast gives null and
        // the request is dropped without a message.
        if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
            main->GoToObj(Rec);
    };
    UpdateActions();
}

// The combos have to hold their items before DoLoadState runs, because the saved filter values are
// looked up among them.
void TframeTarPackMan::DoInit()
{
    TswDataFrame::DoInit();
    FillCombos();
}

void TframeTarPackMan::DoLoadData()
{
    TswDataFrame::DoLoadData();
    FLoaded = false; // the list is loaded once the state is back
}

namespace {

// The keys are matched by position with the combo arrays in DoLoadState and DoSaveState: class,
// zone scheme, group, type. All three lists must keep the same order, or a value would be restored
// into the wrong filter.
const char *const kFilterKeys[] = {"service_class", "zone_group_id", "tar_pack_group_id", "tar_pack_type_id"};
constexpr int kMaxHistory = 100;

} // namespace

// Restores the settings while FLoaded is still false, so the many changes made here cause one Find
// at the end and not one each. The locks of a chooser are applied after the saved filters, because
// they must win over them, and before the search, so that it already uses them.
void TframeTarPackMan::DoLoadState()
{
    if (TGlobalConfig *cfg = GlobalConfig()) {
        const QString s = SectionName();
        for (QComboBox *c : {FName, FService}) {
            QStringList items;
            cfg->ReadStrings(s, c->objectName(), items);
            const QSignalBlocker block(c);
            c->clear();
            c->addItems(items.mid(0, kMaxHistory));
            // Filling a combo can put its first item into the edit line. It is emptied so that the
            // first search is not narrowed by an old text.
            c->setEditText(QString());
        }
        QComboBox *const combos[] = {FClass, FZone, FGroup, FType};
        for (int i = 0; i < 4; ++i) {
            const QSignalBlocker block(combos[i]);
            SetFilterValue(combos[i], cfg->ReadVariant(s, QLatin1String(kFilterKeys[i])));
        }
        acAutoRefresh->setChecked(cfg->ReadBoolean(s, QStringLiteral("acAutoRefresh"), true));
        // The three kind switches start off each time; unlike the other two switches they are not
        // written by DoSaveState.
        for (QAction *a : {acUnions, acPackages, acOptions})
            a->setChecked(false);
        acHideObsolete->setChecked(cfg->ReadBoolean(s, QStringLiteral("acHideObsolete"), false));
        // The width is only remembered here when the frame is not visible yet; showEvent applies
        // it later.
        FSplitterLeft = std::max(0, cfg->ReadInteger(s, QStringLiteral("swSplitter"), 0));
        if (isVisible())
            ApplySplitter();
    }
    TswDataFrame::DoLoadState();
    ShowDetail(0);
    ApplyLocks();
    FLoaded = true;
    Find();
    // The package already chosen is shown even if the filters leave it out, as GoToTarPackId adds
    // it to the list. The -1 leaves the detail page as it is.
    if (FSel && FSel->ATarPackId > 0)
        GoToTarPackId(FSel->ATarPackId, -1);
}

// Gives the list its saved width and the detail the rest: with sizes 660 and 500 and a saved 700
// the result is 700 and 460. A saved width that leaves no room for the detail is ignored.
void TframeTarPackMan::ApplySplitter()
{
    const QList<int> sizes = FSplitter->sizes();
    if (FSplitterLeft > 0 && sizes.size() == 2 && sizes[0] + sizes[1] > FSplitterLeft)
        FSplitter->setSizes({FSplitterLeft, sizes[0] + sizes[1] - FSplitterLeft});
    // Cleared in either case, so the saved width is used once and showing the frame again does not
    // undo a width the user has dragged since.
    FSplitterLeft = 0;
}

void TframeTarPackMan::showEvent(QShowEvent *Event)
{
    TswDataFrame::showEvent(Event);
    FShown = true;
    if (FSplitterLeft > 0) {
        // The splitter has its width only after this frame is laid out.
        if (QLayout *l = layout())
            l->activate();
        ApplySplitter();
    }
}

void TframeTarPackMan::DoSaveState()
{
    if (TGlobalConfig *cfg = GlobalConfig()) {
        const QString s = SectionName();
        // What is saved is the item list, so a text that was typed but never searched for is not
        // kept.
        for (QComboBox *c : {FName, FService}) {
            QStringList items;
            for (int i = 0; i < c->count() && i < kMaxHistory; ++i)
                items << c->itemText(i);
            cfg->WriteStrings(s, c->objectName(), items);
        }
        const QComboBox *const combos[] = {FClass, FZone, FGroup, FType};
        for (int i = 0; i < 4; ++i) {
            const QVariant v = FilterValue(combos[i]);
            // A null is kept as an empty text, which reads back as null ("not set").
            if (v.isValid() && v.isNull())
                cfg->WriteString(s, QLatin1String(kFilterKeys[i]), QString());
            else
                cfg->WriteVariant(s, QLatin1String(kFilterKeys[i]), v);
        }
        cfg->WriteBoolean(s, QStringLiteral("acAutoRefresh"), acAutoRefresh->isChecked());
        cfg->WriteBoolean(s, QStringLiteral("acHideObsolete"), acHideObsolete->isChecked());
        const QList<int> sizes = FSplitter->sizes();
        // Before the frame has been shown, the splitter sizes are not ones the user has seen. The
        // width that was loaded but not applied is then written back unchanged.
        const int left = FShown && !sizes.isEmpty() ? sizes[0] : FSplitterLeft;
        // A width of 0 is not written, so the earlier saved width stays in the settings.
        if (left > 0)
            cfg->WriteInteger(s, QStringLiteral("swSplitter"), left);
    }
    TswDataFrame::DoSaveState();
}

// Reads the reference lists and decides which filters are visible. Without a connection the combos
// stay as they are.
void TframeTarPackMan::FillCombos()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    FillFilter(FClass, QStringLiteral("( все )"), QStringLiteral("< не определён >"),
               TTarPackRoutines::ServiceClasses(db, true), true);
    FillFilter(FZone, QStringLiteral("( все схемы )"), QStringLiteral("< схема не задана >"), TTarPackRoutines::ZoneGroups(db));
    FillFilter(FGroup, QStringLiteral("( все группы )"), QStringLiteral("< группа не задана >"),
               TTarPackRoutines::PackageGroups(db));
    const QList<TTarPackChoice> types = TTarPackRoutines::PackageTypes(db);
    FillFilter(FType, QStringLiteral("( все типы )"), QStringLiteral("< тип не задан >"), types);
    // The zone filter depends on a global parameter and the type filter on there being any types.
    // The flag is kept in FZonesShown, because Filter and ApplyLocks need it later.
    const bool zones = TbvxGlobalParams::GetBoolean(QStringLiteral("use_zone_groups_for_ph_codes"), false);
    FZonesShown = zones;
    // QToolBar hides the widget actions, not the widgets.
    for (QToolBar *bar : findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (auto *wa = qobject_cast<QWidgetAction *>(a))
                if (QWidget *w = bar->widgetForAction(a); w && (FZoneControls.contains(w) || FTypeControls.contains(w)))
                    wa->setVisible(FZoneControls.contains(w) ? zones : !types.isEmpty());
}

TTarPackFilter TframeTarPackMan::Filter() const
{
    TTarPackFilter f;
    f.ServiceClass = FilterValue(FClass);
    // A hidden zone filter can still hold a restored value, so it is left out of the search;
    // otherwise the list would be narrowed by something the user can't see.
    f.ZoneGroupId = FZonesShown ? FilterValue(FZone) : QVariant();
    f.TarPackGroupId = FilterValue(FGroup);
    f.TarPackTypeId = FilterValue(FType);
    f.HideObsolete = acHideObsolete->isChecked();
    f.Unions = acUnions->isChecked();
    f.Packages = acPackages->isChecked();
    f.Options = acOptions->isChecked();
    f.Name = FName->currentText();
    f.Service = FService->currentText();
    return f;
}

void TframeTarPackMan::FilterChanged()
{
    if (FLoaded && acAutoRefresh->isChecked())
        Find();
}

// Runs the search and rebuilds the list. The id of the current package is taken before anything
// changes, so that RebuildList can select the same package again if it is still listed.
void TframeTarPackMan::Find()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    AddToHistory(FName);
    AddToHistory(FService);
    const qint64 focus = TarPackId();
    FExtraPackId = 0;
    const bool append = acNotClearResult->isChecked();
    try {
        QList<TTarPack> found = TTarPackRoutines::List(db, Filter());
        if (append) {
            // The rows listed before stay, read again (a deleted one goes); the new ones follow once.
            QList<TTarPack> kept;
            // Old rows keep their order and take fresh data from the new result where they appear
            // in it, otherwise from a single load. With 1, 2, 3 listed and 2, 4 found, the list
            // becomes 1, 2, 3, 4. Taking 2 out of the found rows is what stops it from appearing
            // twice.
            for (const TTarPack &old : std::as_const(FPacks)) {
                const auto again = std::find_if(found.begin(), found.end(), [&](const TTarPack &P) { return P.Id == old.Id; });
                TTarPack row;
                if (again != found.end()) {
                    kept.append(*again);
                    found.erase(again);
                } else if (TTarPackRoutines::Load(db, old.Id, row)) {
                    kept.append(row);
                }
            }
            found = kept + found;
        }
        // Assigned only after all reading has succeeded, so an error halfway through the merge
        // leaves the earlier rows whole.
        FPacks = found;
        FLastMessage.clear();
    } catch (const std::exception &e) {
        // After an error a plain search shows an empty list, so that old rows are not taken for
        // its result. In the collecting mode the rows gathered so far are kept.
        if (!append)
            FPacks.clear();
        Report(ErrorText(e));
    }
    RebuildList(focus);
}

// Rebuilds the tree from FPacks and selects the package AFocus, or the first package when that one
// is not listed. It does not query packages, only their groups.
void TframeTarPackMan::RebuildList(qint64 AFocus)
{
    // The list's signals are blocked, because otherwise clearing and selecting would reload the
    // detail several times, partly for rows about to go. The detail, the actions and ChoiceChanged
    // are therefore handled by hand at the end.
    const QSignalBlocker block(FList);
    FList->clear();
    TbuDBConnection *db = CurrentDBConnection();
    // The package groups as a tree; only those that hold a listed package (and their parents).
    QHash<qint64, TTarPackChoice> groups;
    if (db)
        for (const TTarPackChoice &g : TTarPackRoutines::PackageGroups(db))
            groups.insert(g.Id.toLongLong(), g);
    QHash<qint64, QTreeWidgetItem *> nodes;
    // Returns the tree row of a group, creating it and its parents on first use; nodes makes
    // packages of one group share a row. An unknown group gives null, and the package then sits at
    // the top level. It is a std::function so that it can call itself.
    std::function<QTreeWidgetItem *(qint64, QSet<qint64> &)> node = [&](qint64 Id, QSet<qint64> &Seen) -> QTreeWidgetItem * {
        if (QTreeWidgetItem *done = nodes.value(Id))
            return done;
        const auto it = groups.constFind(Id);
        if (it == groups.cend())
            return nullptr;
        QTreeWidgetItem *parent = nullptr;
        Seen.insert(Id);
        // Seen holds the groups on the way up from one package. If A has parent B and B has parent
        // A, starting at A makes B a top-level row with A below it, instead of recursing without
        // end.
        if (it->ParentId > 0 && !Seen.contains(it->ParentId)) // a loop in the parents ends here
            parent = node(it->ParentId, Seen);
        // Only the last part of the name is shown, since the tree already gives the path: "A / B"
        // becomes "B".
        QString name = it->Name.section(QStringLiteral(" / "), -1);
        auto *item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(FList, {name});
        item->setData(0, kGroupRole, Id);
        item->setFirstColumnSpanned(true);
        QFont f = item->font(0);
        f.setBold(true);
        item->setFont(0, f);
        for (int c = 0; c < FList->columnCount(); ++c)
            item->setBackground(c, kGroupBand);
        // A heading can't be selected, so it never counts in the selection that Current() checks.
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        nodes.insert(Id, item);
        return item;
    };
    QTreeWidgetItem *focused = nullptr;
    int count = 0;
    for (const TTarPack &p : FPacks) {
        QSet<qint64> seen;
        QTreeWidgetItem *parent = p.GroupId.isNull() ? nullptr : node(p.GroupId.toLongLong(), seen);
        const QStringList cols{p.Name, p.TypeName, p.ZoneGroupName, p.ServiceClassName, p.NextName,
                               p.Remark.section(QLatin1Char('\n'), 0, 0)};
        auto *item = parent ? new QTreeWidgetItem(parent, cols) : new QTreeWidgetItem(FList, cols);
        item->setData(0, kIdRole, p.Id);
        item->setIcon(0, KindIcon(p));
        item->setToolTip(0, KindText(p));
        if (p.IsObsolete)
            for (int c = 0; c < FList->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::gray));
        if (p.Id == AFocus)
            focused = item;
        ++count;
    }
    FList->expandAll();
    // The tree is walked in display order, so the fallback is the topmost package, which need not
    // be the first one in FPacks. Headings are passed over because their id reads as 0.
    if (!focused) {
        for (QTreeWidgetItemIterator it(FList); *it; ++it)
            if ((*it)->data(0, kIdRole).toLongLong() > 0) {
                focused = *it;
                break;
            }
    }
    if (focused) {
        // Current() wants the row to be both current and selected, so both are set here.
        FList->setCurrentItem(focused);
        focused->setSelected(true);
    }
    FStatus->setText(FLastMessage.isEmpty() ? QStringLiteral("Пакетов: %1").arg(count) : FLastMessage);
    RefreshDetail();
    UpdateActions();
    emit ChoiceChanged();
}

// Returns the package only when exactly one row is selected and it is also the current one; with
// several rows selected there is no current package. The pointer goes into FPacks, so it must not
// be used after Find or GoToTarPackId has changed that list.
const TTarPack *TframeTarPackMan::Current() const
{
    QTreeWidgetItem *cur = FList->currentItem();
    if (!cur || FList->selectedItems().size() != 1 || !cur->isSelected())
        return nullptr;
    const qint64 id = cur->data(0, kIdRole).toLongLong();
    for (const TTarPack &p : FPacks)
        if (p.Id == id)
            return &p;
    return nullptr;
}

qint64 TframeTarPackMan::TarPackId() const
{
    const TTarPack *p = Current();
    return p ? p->Id : 0;
}

bool TframeTarPackMan::TarPackIsUnion() const
{
    const TTarPack *p = Current();
    return p && p->IsUnion;
}

bool TframeTarPackMan::TarPackIsOption() const
{
    const TTarPack *p = Current();
    return p && p->IsOption;
}

// Shows a package and, if asked, one of its composition rows. A negative ATarPackDetId leaves the
// detail page alone, 0 opens the composition but puts the focus on the list, and a positive one
// selects that row. The result tells only whether the package was found, not whether the row was.
bool TframeTarPackMan::GoToTarPackId(qint64 ATarPackId, qint64 ATarPackDetId)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (ATarPackId <= 0 || !db)
        return false;
    const auto shown = std::find_if(FPacks.cbegin(), FPacks.cend(), [&](const TTarPack &P) { return P.Id == ATarPackId; });
    // A package outside the current filter is loaded and added to the listed ones, so a jump works
    // whatever the filters say. The next plain search drops it again if it doesn't match.
    if (shown == FPacks.cend()) {
        TTarPack p;
        if (!TTarPackRoutines::Load(db, ATarPackId, p))
            return false;
        FPacks.append(p);
        FExtraPackId = ATarPackId;
    }
    RebuildList(ATarPackId);
    if (ATarPackDetId < 0)
        return true;
    // This must come before the search below, as the composition grid is refreshed only while its
    // page is on top.
    ShowDetail(0);
    if (ATarPackDetId == 0) {
        FList->setFocus();
    } else {
        for (QTreeWidgetItemIterator it(FDetails); *it; ++it)
            if ((*it)->data(0, kIdRole).toLongLong() == ATarPackDetId)
                FDetails->setCurrentItem(*it);
        FDetails->setFocus();
    }
    return true;
}

// Makes one page current, with anything outside 0 to 4 going to the composition. Since only the
// visible page is kept up to date, the page has to be refreshed on each switch.
void TframeTarPackMan::ShowDetail(int ADetail)
{
    const int page = ADetail >= 0 && ADetail <= 4 ? ADetail : 0;
    QAction *const switches[] = {acDetails, acUsers, acConts, acOpts, acAbons};
    switches[page]->setChecked(true);
    FDetailStack->setCurrentIndex(page);
    RefreshDetail();
    UpdateActions();
}

int TframeTarPackMan::CurrentDetail() const
{
    return FDetailStack->currentIndex();
}

// Reloads only the page on top for the current package. The users page is filled here; the others
// are frames that get a small description of the package and load themselves.
void TframeTarPackMan::RefreshDetail()
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = TarPackId();
    if (CurrentDetail() != 1) {
        // Without a single chosen package the description stays at its defaults, and the page is
        // still refreshed so that it does not keep showing the rows of the package before.
        TTarPackCurrent cur;
        if (const TTarPack *p = id > 0 ? Current() : nullptr) {
            cur.Id = p->Id;
            cur.IsUnion = p->IsUnion;
            cur.IsOption = p->IsOption;
            cur.ServiceClass = p->ServiceClass;
            cur.ZoneGroupId = p->ZoneGroupId.toLongLong();
        }
        try {
            // Each page counts its rows itself (OnReloaded), so the count follows its own changes too.
            switch (CurrentDetail()) {
            case 2: FConts->Refresh(cur); break;
            case 3: FOpts->Refresh(cur); break;
            case 4: FAbons->Refresh(cur); break;
            default: FDets->Refresh(cur);
            }
        } catch (const std::exception &e) {
            FDetailStatus->setText(ErrorText(e));
        }
        return;
    }
    QTreeWidget *grid = FUsers;
    grid->clear();
    // The hint row has no flags and no id, so it can be neither selected nor followed by GoToUser.
    if (id <= 0 || !db) {
        auto *hint = new QTreeWidgetItem(grid, {QStringLiteral("Выберите тарификационный пакет")});
        hint->setFirstColumnSpanned(true);
        hint->setForeground(0, QColor(Qt::gray));
        hint->setFlags(Qt::NoItemFlags);
        FDetailStatus->clear();
        return;
    }
    try {
        if (grid == FUsers) {
            const QList<TTarPackUser> users = TTarPackRoutines::Users(db, id);
            for (const TTarPackUser &u : users) {
                auto *item = new QTreeWidgetItem(FUsers, {u.ClientName, u.ContractName, u.SgName, u.WireName});
                // The four ids go into columns 0 to 3 in the order client, contract, service
                // group, resource. GoToUser reads them back by these column numbers.
                item->setData(0, kIdRole, u.ClientId);
                item->setData(1, kIdRole, u.ContractId);
                item->setData(2, kIdRole, u.ServiceGroupId);
                item->setData(3, kIdRole, u.WireId);
                if (!u.Active)
                    for (int c = 0; c < FUsers->columnCount(); ++c)
                        item->setForeground(c, QColor(Qt::gray));
            }
            for (int c = 0; c < FUsers->columnCount(); ++c)
                FUsers->resizeColumnToContents(c);
            if (FUsers->topLevelItemCount())
                FUsers->setCurrentItem(FUsers->topLevelItem(0));
            FDetailStatus->setText(QStringLiteral("Пользователей: %1").arg(users.size()));
        }
    } catch (const std::exception &e) {
        FDetailStatus->setText(ErrorText(e));
    }
}

// Sets what can be done from the selection, the user's rights and the chooser mode. It has to run
// after any change to one of these or to the detail page. In a chooser the actions that change
// data are hidden as well as disabled; viewing stays possible.
void TframeTarPackMan::UpdateActions()
{
    const bool one = TarPackId() > 0;
    const bool any = !FList->selectedItems().isEmpty();
    const bool ro = IsChooser();
    const auto Right = [](TAllowVerb Verb) { return TbvxPermissions::Allow(kContainer, Verb, QString(), true); };
    acNew->setEnabled(!ro && Right(avNew));
    acCopy->setEnabled(!ro && one && Right(avNew));
    acEdit->setEnabled(!ro && one && Right(avEdit));
    acView->setEnabled(one);
    acDelete->setEnabled(!ro && one && any && Right(avDelete));
    for (QAction *a : {acNew, acCopy, acEdit, acDelete})
        a->setVisible(!ro);
    acGoToUser->setVisible(CurrentDetail() == 1 && !ro);
    acGoToUser->setEnabled(CurrentDetail() == 1 && FUsers->currentItem()
                           && FUsers->currentItem()->data(0, kIdRole).toLongLong() > 0);
    // The link pages list the other side for an ordinary package or an option; their switches say which.
    const TTarPack *cur = one ? Current() : nullptr;
    const bool isUnion = cur && cur->IsUnion, isOption = cur && cur->IsOption;
    acConts->setText(isUnion ? QStringLiteral("Пакеты") : QStringLiteral("Связи"));
    acConts->setToolTip(isUnion ? QStringLiteral("Состав комбо-пакета") : QStringLiteral("Комбо-пакеты, включающие пакет"));
    acOpts->setText(isOption ? QStringLiteral("Пакеты") : QStringLiteral("Опции"));
    acOpts->setToolTip(isOption ? QStringLiteral("Пакеты, использующие опцию") : QStringLiteral("Подключаемые опции"));
}

// The text is also stored, because RebuildList writes the status label again and would otherwise
// replace an error with the package count.
void TframeTarPackMan::Report(const QString &AText)
{
    FLastMessage = AText;
    FStatus->setText(AText);
}

// The record is kept by pointer, not copied, so it must outlive its use here. If the state is not
// loaded yet, the locks wait for DoLoadState, which would overwrite them with the saved filters if
// they were set now.
void TframeTarPackMan::SetChooser(TSelTarPackRec *ARec)
{
    FSel = ARec;
    if (FLoaded)
        ApplyLocks();
    UpdateActions();
}

// Presets the zone and group filters for a chooser and disables those that are fixed. A strict
// value from the mode comes first, then the preset of the resource or service group, then the
// package already chosen. If none applies, the filter is set to "all".
void TframeTarPackMan::ApplyLocks()
{
    if (!FSel)
        return;
    TbuDBConnection *db = CurrentDBConnection();
    const TSelectTarPackModeRec &m = FSel->AModeRec;
    const bool zones = FZonesShown;
    QVariant zone = m.StrictZoneGroupId, group = m.StrictTarPackGroupId;
    bool zoneLocked = zone.isValid(), groupLocked = group.isValid();
    const QSignalBlocker b1(FZone), b2(FGroup);
    if (db && ((m.AMode == stpmTarOptForWire && m.AId > 0) || (m.AMode == stpmTarOptForSG && m.AId > 0))) {
        QVariant z, g;
        if (TTarPackRoutines::ChooserPreset(db, m.AMode == stpmTarOptForWire, m.AId, z, g)) {
            // A zone scheme from the preset replaces even a strict one and locks the filter. The
            // group is only a suggestion and never replaces a strict group.
            if (!z.isNull() && z.isValid()) {
                zone = z;
                zoneLocked = true;
            }
            if (!groupLocked)
                group = g;
        }
    }
    if (db && FSel->ATarPackId > 0) {
        TTarPack p;
        if (TTarPackRoutines::Load(db, FSel->ATarPackId, p)) {
            if (!zoneLocked) {
                // A chosen package without a scheme gives a typed null, which selects "not set". A
                // plain invalid value would select "all" instead.
                zone = p.ZoneGroupId.isNull() ? QVariant(QMetaType::fromType<qint64>()) : p.ZoneGroupId;
                zoneLocked = true;
            }
            if (!groupLocked)
                group = p.GroupId.isNull() ? QVariant(QMetaType::fromType<qint64>()) : p.GroupId;
        }
    }
    if (zones)
        SetFilterValue(FZone, zone);
    if (zones || !zoneLocked)
        for (QWidget *w : FZoneControls)
            w->setEnabled(!zoneLocked);
    SetFilterValue(FGroup, group);
    for (QWidget *w : FGroupControls)
        w->setEnabled(!m.StrictTarPackGroupId.isValid());
}

bool TframeTarPackMan::CanChoice() const
{
    const TTarPack *p = Current();
    return FSel && p && TTarPackRoutines::CanChoice(FSel->AModeRec, p->Id, p->IsOption, p->IsUnion);
}

// Shared by the new, copy, edit and view commands. The card is modal and lives on the stack, so
// AOnCard, which is called before it opens, must not keep the pointer beyond this call.
void TframeTarPackMan::OpenCard(int AMode, const TCardHook &AOnCard)
{
    TTarPack pack;
    if (AMode == TfrmTarPack::cmNew) {
        // A new package takes the filters' group, scheme and type, and the kind of the option check.
        const TTarPack *cur = Current();
        // A selected package decides the group and the scheme, even when it has none; the filters
        // are used only when nothing is selected. The type comes from the filter in both cases. A
        // null and an invalid value are both passed on as invalid, meaning no value.
        const QVariant group = cur ? cur->GroupId : FilterValue(FGroup);
        const QVariant zone = cur ? cur->ZoneGroupId : FilterValue(FZone);
        pack.GroupId = group.isValid() && !group.isNull() ? group : QVariant();
        pack.ZoneGroupId = zone.isValid() && !zone.isNull() ? zone : QVariant();
        const QVariant type = FilterValue(FType);
        pack.TypeId = type.isValid() && !type.isNull() ? type : QVariant();
        pack.IsOption = acOptions->isChecked();
    } else {
        const TTarPack *cur = Current();
        // The package is read again from the database, so the card starts from the stored data and
        // not from a list row that may be out of date. If it is gone, no card opens.
        if (!cur || !CurrentDBConnection() || !TTarPackRoutines::Load(CurrentDBConnection(), cur->Id, pack))
            return;
    }
    TfrmTarPack card(this, TfrmTarPack::TMode(AMode), pack);
    if (AOnCard)
        AOnCard(&card);
    // The search brings the list up to date, and the jump then makes the saved package current
    // even when the filters exclude it, as with a new package of another type. Closing a view card
    // changes nothing.
    if (card.exec() == QDialog::Accepted && AMode != TfrmTarPack::cmView) {
        Find();
        GoToTarPackId(card.SavedId(), -1);
    }
}

void TframeTarPackMan::NewPack(const TCardHook &AOnCard)
{
    OpenCard(TfrmTarPack::cmNew, AOnCard);
}

void TframeTarPackMan::NewAsCopy(const TCardHook &AOnCard)
{
    OpenCard(TfrmTarPack::cmCopy, AOnCard);
}

void TframeTarPackMan::EditPack(const TCardHook &AOnCard)
{
    OpenCard(TfrmTarPack::cmEdit, AOnCard);
}

void TframeTarPackMan::ViewPack(const TCardHook &AOnCard)
{
    OpenCard(TfrmTarPack::cmView, AOnCard);
}

// Asks first, then checks for users, then deletes. Errors from the check and from the deletion end
// up in the same handler, which leaves the list as it was.
void TframeTarPackMan::DeletePack()
{
    const TTarPack *cur = Current();
    TbuDBConnection *db = CurrentDBConnection();
    if (!cur || !db)
        return;
    // A copy, because Current() points into FPacks, and that list may change while the question is
    // open.
    const TTarPack pack = *cur;
    const QString what = (pack.IsOption ? QStringLiteral("опцию") : QStringLiteral("пакет")) + QStringLiteral(" \"")
                         + pack.Name + QLatin1Char('"');
    if (!Confirm(QStringLiteral("Вы действительно хотите удалить %1?").arg(what)))
        return;
    try {
        // A package in use is not deleted. After the message the users page opens, so the user
        // sees what stands in the way.
        if (TTarPackRoutines::UsageCount(db, pack.Id) > 0) {
            ErrorBox((pack.IsOption ? QStringLiteral("У этой опции") : QStringLiteral("У этого пакета"))
                     + QStringLiteral(" есть пользователи, удаление невозможно.\nНажмите [OK], чтобы просмотреть зависимости"));
            ShowDetail(1);
            return;
        }
        TTarPackRoutines::Delete(db, pack.Id);
        Report(QStringLiteral("Удалено: %1").arg(pack.Name));
    } catch (const std::exception &e) {
        ErrorBox(ErrorText(e));
        Report(ErrorText(e));
        return;
    }
    Find();
}

// Goes to the client first and then to the object under it. Rows without a client id, such as the
// hint, are ignored.
void TframeTarPackMan::GoToUser()
{
    QTreeWidgetItem *u = FUsers->currentItem();
    if (!u || !OnGoTo || u->data(0, kIdRole).toLongLong() <= 0)
        return;
    TGoToRec client;
    client.Obj = QStringLiteral("c");
    client.Spec = QStringLiteral("i");
    client.Id = QString::number(u->data(0, kIdRole).toLongLong());
    OnGoTo(client);
    TGoToRec rec;
    const qint64 wire = u->data(3, kIdRole).toLongLong();
    // The resource is preferred and the service group is used when there is none: resource 15 in
    // group 7 gives "w" with "15", while resource 0 in group 7 gives "sg" with "7". The kind and
    // the id have to follow the same test.
    rec.Obj = wire > 0 ? QStringLiteral("w") : QStringLiteral("sg");
    rec.Spec = QStringLiteral("i");
    rec.Flags = QStringLiteral("d");
    rec.Id = QString::number(wire > 0 ? wire : u->data(2, kIdRole).toLongLong());
    OnGoTo(rec);
}
