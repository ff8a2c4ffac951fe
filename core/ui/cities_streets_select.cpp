// The address-object tree (see the header).
#include "ui/cities_streets_select.h"

#include "base/db_connection.h"
#include "base/text_collation.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/permissions.h"
#include "ui/address_dialog.h"
#include "ui/auto_edit.h"
#include "ui/application.h"
#include "ui/cities_streets_data.h"
#include "ui/class_registry.h"
#include "ui/houses_frame.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSplitter>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Runs the address tree dialog: typed criteria or the ids of a given address become a query, whose
// rows are merged into a tree where hits are coloured, stepped through, edited and finally copied
// into an address. A tree row carries its key, level and found mark in data roles of column 0, and
// the search, edit and save steps work from these. Refresh loads rows, SearchInLoaded marks rows
// already there, and vstDataChange follows the current row to update the path, the actions and the
// houses panel. FGoTo selects loading by id and is dropped once the first load begins.
enum { kLevel = Qt::UserRole, kId, kZip, kFound, kTreeId, kName };
const QColor kFoundColor(0xDB, 0xF2, 0xE6);
const QString kSection = QStringLiteral("frmCitiesStreetsSelect");
constexpr int kHistoryLimit = 100;

// Asks the hook again on each call and throws when the hook, the database or its connection is
// absent. The constructor already calls it for the countries, so the dialog cannot be built
// without a database.
TbuDatabase *Db()
{
    TbuDatabase *db = AddressDialogDatabase ? AddressDialogDatabase() : nullptr;
    if (!db || !db->DBConnection())
        throw Exception(QStringLiteral("Адрес: справочники адресов недоступны"));
    return db;
}

QComboBox *HistoryCombo(QWidget *AParent, const char *AName)
{
    auto *c = new QComboBox(AParent);
    c->setObjectName(QString::fromLatin1(AName));
    c->setEditable(true);
    // New items are left to PushSearchHistory; with the default policy, Enter in the box would add
    // items by itself.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    c->setMaxVisibleItems(20);
    return c;
}

// The box's trimmed text goes to the top of its history.
void PushSearchHistory(QComboBox *C)
{
    // Copied before the list changes, since removing the current item also changes the text of the
    // box.
    const QString text = C->currentText().trimmed();
    if (text.isEmpty())
        return;
    const QSignalBlocker block(C);
    // The match is exact, case included: with the items "Тверь", "Орёл" and the text "Орёл" the
    // list becomes "Орёл", "Тверь" instead of growing, while "орёл" would be a new entry.
    const int at = C->findText(text);
    if (at >= 0)
        C->removeItem(at);
    C->insertItem(0, text);
    C->setCurrentIndex(0);
}

// Reads from the top down to the limit. PushSearchHistory puts the latest text first, so the
// oldest entries are the ones left out; the box itself may hold more while the dialog is open.
QStringList HistoryOf(QComboBox *C)
{
    QStringList items;
    for (int i = 0; i < C->count() && items.size() < kHistoryLimit; ++i)
        items << C->itemText(i);
    return items;
}

// The result may be null; LoadState and SaveState then do nothing, and the dialog works without
// remembered settings.
IAddressExchange *Store()
{
    return TbvxAddress::Services().Exchange;
}

// Tree order over every row, expanded or not.
void MarkTreeItem(QTreeWidget *ATree, QTreeWidgetItem *AItem, bool AFound)
{
    // The role and the colour are set together, because acFindNextExecute goes by the role and the
    // user by the colour.
    AItem->setData(0, kFound, AFound);
    for (int c = 0; c < ATree->columnCount(); ++c)
        AItem->setBackground(c, AFound ? QBrush(kFoundColor) : QBrush());
}

// Flattens the tree in display order, parents before their children, collapsed branches included.
// The list stays usable while rows are marked or expanded, but not after a row is deleted.
QList<QTreeWidgetItem *> AllItems(QTreeWidget *T)
{
    QList<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        out << *it;
    return out;
}

} // namespace

TfrmCitiesStreetsSelect::TfrmCitiesStreetsSelect(QWidget *Parent, bool AGoTo) : QDialog(Parent), FGoTo(AGoTo)
{
    setObjectName(QStringLiteral("frmCitiesStreetsSelect"));
    setWindowTitle(QStringLiteral("Структура адресов"));
    resize(660, 680);
    auto *root = new QVBoxLayout(this);

    tbTools = new QToolBar(this);
    tbTools->setObjectName(QStringLiteral("tbTools"));
    acCopyPath = tbTools->addAction(QStringLiteral("Скопировать адресный путь"));
    acCopyPath->setObjectName(QStringLiteral("acCopyPath"));
    acCopyPath->setToolTip(QStringLiteral("Скопировать адресный путь в буфер"));
    vtiHouses = tbTools->addAction(QStringLiteral("Дома"));
    vtiHouses->setObjectName(QStringLiteral("vtiHouses"));
    vtiHouses->setCheckable(true);
    auto *newMenu = new QMenu(QStringLiteral("Создать"), this);
    acNewSameLevel = newMenu->addAction(QStringLiteral("Создать на этом уровне"));
    acNewSameLevel->setObjectName(QStringLiteral("acNewSameLevel"));
    acNewLowerLevel = newMenu->addAction(QStringLiteral("Создать на дочернем уровне"));
    acNewLowerLevel->setObjectName(QStringLiteral("acNewLowerLevel"));
    acNewStreet = newMenu->addAction(QStringLiteral("Создать улицу"));
    acNewStreet->setObjectName(QStringLiteral("acNewStreet"));
    auto *newButton = new QToolButton(tbTools);
    newButton->setText(QStringLiteral("Создать"));
    newButton->setMenu(newMenu);
    newButton->setPopupMode(QToolButton::InstantPopup);
    // Inserting before acCopyPath, here and below, gives the order create, edit, delete,
    // separator, copy path, houses, although the last two were added first.
    tbTools->insertWidget(acCopyPath, newButton);
    acEdit = new QAction(QStringLiteral("Изменить"), this);
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acDelete = new QAction(QStringLiteral("Удалить"), this);
    acDelete->setObjectName(QStringLiteral("acDelete"));
    tbTools->insertAction(acCopyPath, acEdit);
    tbTools->insertAction(acCopyPath, acDelete);
    tbTools->insertSeparator(acCopyPath);
    root->addWidget(tbTools);

    auto *search = new QGridLayout;
    auto bold = [this](const QString &AText) {
        auto *l = new QLabel(AText, this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    cbCountry = new QComboBox(this);
    cbCountry->setObjectName(QStringLiteral("cbCountry"));
    cbZipCode = HistoryCombo(this, "cbZipCode");
    cbSearchCity = HistoryCombo(this, "cbSearchCity");
    cbSearchStreet = HistoryCombo(this, "cbSearchStreet");
    search->addWidget(bold(QStringLiteral("Страна:")), 0, 0);
    search->addWidget(cbCountry, 0, 1);
    search->addWidget(bold(QStringLiteral("Индекс:")), 0, 2);
    search->addWidget(cbZipCode, 0, 3);
    search->addWidget(bold(QStringLiteral("Город:")), 1, 0);
    search->addWidget(cbSearchCity, 1, 1, 1, 3);
    search->addWidget(bold(QStringLiteral("Улица:")), 2, 0);
    search->addWidget(cbSearchStreet, 2, 1, 1, 3);
    search->setColumnStretch(1, 2);
    search->setColumnStretch(3, 1);

    auto *gbOptions = new QGroupBox(this);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    gbOptions->setToolTip(QStringLiteral("Опции поиска"));
    auto *opts = new QVBoxLayout(gbOptions);
    auto check = [gbOptions, opts](const char *AName, const QString &AText, const QString &AHint) {
        auto *c = new QCheckBox(AText, gbOptions);
        c->setObjectName(QString::fromLatin1(AName));
        c->setToolTip(AHint);
        opts->addWidget(c);
        return c;
    };
    chbShowEmptyCities = check("chbShowEmptyCities", QStringLiteral("Выводить города без улиц"),
                               QStringLiteral("Показывать в результате города, не имеющие улиц"));
    chbSearchInFounded = check("chbSearchInFounded", QStringLiteral("Искать в найденном"),
                               QStringLiteral("Не перезапрашивать  результаты поиска,  а искать в текуще представленном результате"));
    chbAppendResult = check("chbAppendResult", QStringLiteral("Не очищать результат"),
                            QStringLiteral("Добавлять данные к уже имеющемуся результату поиска"));
    auto *finds = new QVBoxLayout;
    auto button = [this, finds](const char *AName, const QString &AText, const QString &AHint, int AKey) {
        auto *b = new QPushButton(AText, this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setToolTip(AHint);
        b->setShortcut(QKeySequence(AKey));
        // A push button in a dialog is auto-default, so Enter could press it; the search buttons
        // are meant for a click or their own key.
        b->setAutoDefault(false);
        finds->addWidget(b);
        return b;
    };
    btFind = button("btFind", QStringLiteral("Найти"), QStringLiteral("Поиск объекта адреса по введенным критериям"), Qt::Key_F6);
    btFindNext = button("btFindNext", QStringLiteral("Далее"), QStringLiteral("Найти следующий объект"), Qt::Key_F3);
    btFindPrev = button("btFindPrev", QStringLiteral("Назад"), QStringLiteral("Найти предыдущий объект"), Qt::Key_F2);
    finds->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(search, 1);
    top->addWidget(gbOptions);
    top->addLayout(finds);
    root->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splTree"));
    vstData = new QTreeWidget(split);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Тип"), QStringLiteral("Индекс")});
    vstData->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    vstData->header()->setStretchLastSection(false);
    // The context menu is built from the tree's own actions. They are the same objects as in the
    // tool bar, so UpdateEditActions enables or disables both places at once.
    vstData->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstData->addAction(newMenu->menuAction());
    vstData->addAction(acEdit);
    vstData->addAction(acDelete);
    vstData->addAction(acCopyPath);
    pnlHouses = new QWidget(split);
    pnlHouses->setObjectName(QStringLiteral("pnlHouses"));
    auto *hv = new QVBoxLayout(pnlHouses);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->addWidget(new QLabel(QStringLiteral("Дома"), pnlHouses));
    // The host has a smart pointer and a Qt parent. The pointer, being a member, is destroyed
    // before the QDialog base deletes its children, and a destroyed widget leaves its parent, so
    // it is freed once.
    FHousesHost = std::make_unique<QWidget>(pnlHouses);
    FHousesHost->setObjectName(QStringLiteral("dckHouses"));
    hv->addWidget(FHousesHost.get(), 1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({300, 220});
    root->addWidget(split, 1);
    pnlHouses->hide();

    lblPath = new QLabel(this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setToolTip(QStringLiteral("Адресный путь"));
    root->addWidget(lblPath);

    auto *buttons = new QHBoxLayout;
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(FGoTo ? QStringLiteral("Отмена") : QStringLiteral("Закрыть"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    btOK->setVisible(FGoTo);
    root->addLayout(buttons);

    for (const auto &[id, name] : CitiesStreetsData::Countries(Db()->DBConnection()))
        cbCountry->addItem(name, id);
    cbCountry->model()->sort(0);
    // Inserted after the sort so that it stays on top. Its id 0 means no particular country:
    // ChosenCountry gives 0 and the query gets a null.
    cbCountry->insertItem(0, QString(), 0);
    cbCountry->setCurrentIndex(0);

    connect(btFind, &QPushButton::clicked, this, Guarded([this](bool) { acFindExecute(); }));
    connect(btFindNext, &QPushButton::clicked, this, Guarded([this](bool) { acFindNextExecute(false); }));
    connect(btFindPrev, &QPushButton::clicked, this, Guarded([this](bool) { acFindNextExecute(true); }));
    connect(acCopyPath, &QAction::triggered, this, Guarded([this](bool) { acCopyPathExecute(); }));
    connect(acNewSameLevel, &QAction::triggered, this, Guarded([this](bool) { acNewExecute(0); }));
    connect(acNewLowerLevel, &QAction::triggered, this, Guarded([this](bool) { acNewExecute(1); }));
    connect(acNewStreet, &QAction::triggered, this, Guarded([this](bool) { acNewExecute(2); }));
    // While the tree is empty, the chosen country decides whether a top city can be created, so
    // the actions follow this box too.
    connect(cbCountry, &QComboBox::currentIndexChanged, this, [this](int) { UpdateEditActions(); });
    connect(acEdit, &QAction::triggered, this, Guarded([this](bool) { acEditExecute(); }));
    connect(acDelete, &QAction::triggered, this, Guarded([this](bool) { acDeleteExecute(); }));
    // acNewExecute and acEditExecute both open the editor through this one callable, handing it
    // the container, the query options and the filter for lookup records.
    ShowEditor = [this](TbuDataContainer *C, TSQLQueryOptions O, const TOnRecordAccept &A) {
        return ShowRecordEditor(this, C, O, A);
    };
    connect(vtiHouses, &QAction::toggled, this, Guarded([this](bool on) { SetHousesVisible(on); }));
    // Enter in a search box searches instead of closing the dialog.
    for (QComboBox *c : {cbZipCode, cbSearchCity, cbSearchStreet})
        c->lineEdit()->installEventFilter(this);
    connect(vstData, &QTreeWidget::currentItemChanged, this,
            Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) { vstDataChange(); }));
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *I, int) {
                if (FGoTo && I && I->data(0, kLevel).toInt() == 1)
                    accept();
            }));
    // OK needs a current row. The row itself is read only after exec returns, by SaveSelection,
    // while the dialog object still exists.
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (vstData->currentItem())
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow the connections: restoring a checked vtiHouses fires toggled, and through it
    // SetHousesVisible builds the houses frame. Loaded earlier, the action would be checked with
    // the panel still hidden.
    LoadState();
    UpdateEditActions();
}

TfrmCitiesStreetsSelect::~TfrmCitiesStreetsSelect()
{
    // The frame goes here, while its host widget still lives; members such as FHousesHost are
    // destroyed only after this body.
    if (frameHouses) {
        frameHouses->Done();
        delete frameHouses;
    }
}

bool TfrmCitiesStreetsSelect::eventFilter(QObject *O, QEvent *E)
{
    // Watches the edit lines of the three search boxes. Returning true stops Enter here; passed
    // on, it would reach the dialog and could press its default button.
    if (E->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(E);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            GuardedCall([this] { acFindExecute(); });
            return true;
        }
    }
    return QDialog::eventFilter(O, E);
}

void TfrmCitiesStreetsSelect::done(int r)
{
    // Both accept and reject of a QDialog lead here, so the histories and options are kept after a
    // cancel too.
    GuardedCall([this] { SaveState(); });
    QDialog::done(r);
}

void TfrmCitiesStreetsSelect::LoadState()
{
    IAddressExchange *s = Store();
    if (!s)
        return;
    // Splits on the line break that SaveState joins with. The empty case is separate because
    // splitting an empty string gives one empty entry, which would show as a blank history line.
    auto list = [s](const char *AName) {
        const QString v = s->ReadString(kSection, QString::fromLatin1(AName), QString());
        return v.isEmpty() ? QStringList() : v.split(u'\n');
    };
    // Only "1" counts as set. The default handed to the store is the state the control has now.
    auto flag = [s](const QString &AName, bool ADefault) {
        return s->ReadString(kSection, AName, ADefault ? QStringLiteral("1") : QStringLiteral("0")) == u"1";
    };
    for (auto [c, name] : {std::pair{cbZipCode, "zip_code_items"}, std::pair{cbSearchCity, "search_city_items"},
                           std::pair{cbSearchStreet, "search_street_items"}}) {
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(list(name));
        // Filling an empty box makes its first item current, which would turn the latest history
        // entry into a search text; the boxes start blank instead.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    for (QCheckBox *c : {chbShowEmptyCities, chbSearchInFounded, chbAppendResult})
        c->setChecked(flag(c->objectName(), c->isChecked()));
    vtiHouses->setChecked(flag(QStringLiteral("vtiHouses"), vtiHouses->isChecked()));
    // The default -1 is ignored by SelectCountry, so the empty first entry then stays chosen.
    SelectCountry(s->ReadString(kSection, QStringLiteral("cbCountry"), QStringLiteral("-1")).toLongLong());
    // Raised only after a load from a real store. If the store is null at opening but there at
    // closing, SaveState still writes nothing, and the empty boxes do not replace the stored
    // histories.
    FStateLoaded = true;
}

void TfrmCitiesStreetsSelect::SaveState()
{
    IAddressExchange *s = Store();
    if (!s || !FStateLoaded)
        return;
    s->WriteString(kSection, QStringLiteral("zip_code_items"), HistoryOf(cbZipCode).join(u'\n'));
    s->WriteString(kSection, QStringLiteral("search_city_items"), HistoryOf(cbSearchCity).join(u'\n'));
    s->WriteString(kSection, QStringLiteral("search_street_items"), HistoryOf(cbSearchStreet).join(u'\n'));
    // The object names double as storage keys here and in LoadState, so renaming one of these
    // boxes loses its remembered state.
    for (QCheckBox *c : {chbShowEmptyCities, chbSearchInFounded, chbAppendResult})
        s->WriteString(kSection, c->objectName(), c->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    s->WriteString(kSection, QStringLiteral("vtiHouses"), vtiHouses->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    s->WriteString(kSection, QStringLiteral("cbCountry"), QString::number(ChosenCountry()));
}

void TfrmCitiesStreetsSelect::SelectCountry(qint64 AId)
{
    // An id that is 0, negative or not in the list leaves the current choice as it is rather than
    // clearing it.
    const int at = AId > 0 ? cbCountry->findData(AId) : -1;
    if (at >= 0)
        cbCountry->setCurrentIndex(at);
}

qint64 TfrmCitiesStreetsSelect::ChosenCountry() const
{
    return cbCountry->currentData().toLongLong();
}

void TfrmCitiesStreetsSelect::PrepareSearch()
{
    for (QComboBox *c : {cbZipCode, cbSearchCity, cbSearchStreet})
        PushSearchHistory(c);
    // Decided before the query, since it asks whether rows are already loaded. With both options
    // checked and a city or street text given, Refresh first adds the new rows, and SearchInLoaded
    // then marks matches among old and new rows together.
    FNeedSearchInFoundedAfterRefresh = chbSearchInFounded->isChecked() && vstData->topLevelItemCount() > 0
                                       && chbAppendResult->isChecked()
                                       && !(cbSearchCity->currentText().isEmpty() && cbSearchStreet->currentText().isEmpty());
}

void TfrmCitiesStreetsSelect::acFindExecute()
{
    PrepareSearch();
    // Without appending, a search in the found rows runs no tree query and only marks what is
    // loaded. An empty tree has nothing to search, so the query runs even with the option checked.
    if (chbSearchInFounded->isChecked() && vstData->topLevelItemCount() > 0 && !chbAppendResult->isChecked()) {
        SearchInLoaded();
        return;
    }
    // A typed search goes by the texts, not by the ids of the address the dialog was opened with.
    FGoTo = false;
    Refresh();
    // Only an empty tree beeps here: when appending, earlier rows keep the tree filled, and a
    // query that adds nothing gives no sound at this point.
    if (vstData->topLevelItemCount() == 0)
        QApplication::beep();
}

void TfrmCitiesStreetsSelect::Refresh()
{
    // While this is set, vstDataChange leaves the houses panel alone. The current row can change
    // more than once during a load, and the panel is then updated once at the end.
    FRefreshing = true;
    const bool goTo = FGoTo;
    FGoTo = false; // go-to applies to the opening only
    try {
        TCitiesStreetsQuery q;
        q.ShowEmptyCities = chbShowEmptyCities->isChecked();
        q.CountryId = ChosenCountry();
        if (goTo) {
            q.ById = true;
            // The address's own country comes first, and the chosen one serves only when the
            // address has none. The text boxes are not read on this path, even though
            // SetSelectedAddress has filled them.
            q.CountryId = FSelectedAddress.CountryID > 0 ? FSelectedAddress.CountryID : q.CountryId;
            q.CityId = FSelectedAddress.CityID;
            q.StreetId = FSelectedAddress.StreetID;
        } else {
            q.City = cbSearchCity->currentText();
            q.Street = cbSearchStreet->currentText();
            q.ZipCode = cbZipCode->currentText();
        }
        Fill(CitiesStreetsData::Select(Db()->DBConnection(), q), chbAppendResult->isChecked());
        if (goTo || chbAppendResult->isChecked())
            MarkSelectedAddress();
        if (goTo) {
            // The street row is preferred and the city row is the fallback: with StreetID 0 and
            // CityID 7 the key S0 is dropped and C7 is looked up. If that row was not loaded
            // either, no row is selected here.
            QTreeWidgetItem *at = ItemOf(u'S' + QString::number(FSelectedAddress.StreetID));
            if (!at || FSelectedAddress.StreetID <= 0)
                at = ItemOf(u'C' + QString::number(FSelectedAddress.CityID));
            if (at) {
                vstData->setCurrentItem(at);
                vstData->scrollToItem(at);
                vstData->setFocus();
            }
        }
        if (FNeedSearchInFoundedAfterRefresh)
            SearchInLoaded();
        FRefreshing = false;
        UpdateHousesPanel();
        // Has to follow UpdateHousesPanel, which refreshes the houses for the selected row; only
        // then can the house with the address's index be located and made current.
        if (goTo && vtiHouses->isChecked() && frameHouses && !FSelectedAddress.ZipCode.isEmpty()) {
            TbuDataContainer *h = frameHouses->Container();
            TbuRecord r = nullptr;
            if (h && h->Locate(h->FieldByName(u"zip_code"), QVariant(FSelectedAddress.ZipCode), r) && r)
                frameHouses->SetCurrentRecord(r);
        }
    } catch (...) {
        // A failed load leaves an empty tree rather than a mixture of old and new rows. The flag
        // is lowered first, or the houses panel would ignore row changes from then on.
        FRefreshing = false;
        vstData->clear();
        throw;
    }
}

QTreeWidgetItem *TfrmCitiesStreetsSelect::ItemOf(const QString &ATreeId) const
{
    // A linear walk, collapsed branches included; null when no row has the key.
    // FillCitiesStreetsTree uses a hash instead, because it looks keys up for each incoming row.
    for (QTreeWidgetItemIterator it(vstData); *it; ++it)
        if ((*it)->data(0, kTreeId).toString() == ATreeId)
            return *it;
    return nullptr;
}

void TfrmCitiesStreetsSelect::Mark(QTreeWidgetItem *AItem, bool AFound)
{
    MarkTreeItem(vstData, AItem, AFound);
}

// Works in two passes: the first creates the items and files them by key, the second links them to
// their parents. A street S5 under C2 may therefore come before C2 in ARows and still find it.
void FillCitiesStreetsTree(QTreeWidget *ATree, const QList<TCitiesStreetsRow> &ARows, bool AAppend)
{
    if (!AAppend)
        ATree->clear();
    // Built after the clearing, so it holds only living items. New items join it in the loop, so
    // it also catches a key repeated within ARows.
    QHash<QString, QTreeWidgetItem *> byId;
    for (QTreeWidgetItemIterator it(ATree); *it; ++it)
        byId.insert((*it)->data(0, kTreeId).toString(), *it);
    const QIcon cityIcon = ATree->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon streetIcon = ATree->style()->standardIcon(QStyle::SP_FileIcon);
    QList<std::pair<QString, QTreeWidgetItem *>> added;
    added.reserve(ARows.size());
    QList<QTreeWidgetItem *> found;
    for (const TCitiesStreetsRow &r : ARows) {
        if (QTreeWidgetItem *old = byId.value(r.TreeId)) {
            // Merged by key: a row found again keeps its place and takes the new mark.
            if (r.Found) {
                MarkTreeItem(ATree, old, true);
                found << old;
            }
            // The old row keeps its texts, and a row not found this time does not lose an earlier
            // mark.
            continue;
        }
        auto *item = new QTreeWidgetItem(QStringList{r.FullName, r.ObjType, r.ZipCode});
        item->setData(0, kLevel, r.Level);
        item->setData(0, kId, r.Id);
        item->setData(0, kZip, r.ZipCode);
        item->setData(0, kTreeId, r.TreeId);
        item->setData(0, kName, r.Name);
        item->setIcon(0, r.Level == 0 ? cityIcon : streetIcon);
        MarkTreeItem(ATree, item, r.Found);
        if (r.Found)
            found << item;
        byId.insert(r.TreeId, item);
        added.append({r.TreePid, item});
    }
    // The new rows are hung under their parents while still outside the view, and the new top
    // rows go in at once: one insertion into the view instead of one a row.
    QList<QTreeWidgetItem *> tops;
    for (auto &[parent, item] : added) {
        // A top city has the bare parent key "C", which matches no row, so it goes to the top. So
        // does a row whose parent is neither in the tree nor in ARows.
        QTreeWidgetItem *p = byId.value(parent);
        // A parent link that loops back would hang the item under itself.
        for (QTreeWidgetItem *up = p; up; up = up->parent())
            if (up == item) {
                // Say A names B as its parent and B names A. A is hung under B first; for B, the
                // walk up from A meets B itself, so B becomes a top row with A below it.
                p = nullptr;
                break;
            }
        if (p)
            p->addChild(item);
        else
            tops << item;
    }
    // The items must be in the view before the next step, because setExpanded has no effect on an
    // item outside a tree widget.
    ATree->addTopLevelItems(tops);
    // The found rows are shown: their ancestors are opened, each once.
    QSet<QTreeWidgetItem *> opened;
    // Stopping at an ancestor already opened is enough, since the walk that opened it dealt with
    // everything above it. A hundred found streets of one city climb its chain only once.
    for (QTreeWidgetItem *item : std::as_const(found))
        for (QTreeWidgetItem *p = item->parent(); p && !opened.contains(p); p = p->parent()) {
            opened.insert(p);
            p->setExpanded(true);
        }
}

void TfrmCitiesStreetsSelect::Fill(const QList<TCitiesStreetsRow> &ARows, bool AAppend)
{
    FillCitiesStreetsTree(vstData, ARows, AAppend);
}

void TfrmCitiesStreetsSelect::MarkSelectedAddress()
{
    // Ids of 0 and rows that are not loaded are skipped, so an address with only a city marks one
    // row at most.
    for (auto [prefix, id] : {std::pair{u'C', FSelectedAddress.CityID}, std::pair{u'S', FSelectedAddress.StreetID}})
        if (id > 0)
            if (QTreeWidgetItem *i = ItemOf(QChar(prefix) + QString::number(id)))
                Mark(i, true);
}

// Tries the text as a plain part of the name, then as a mask. For the name "Москва", "скв" matches
// as a part and "мос*" as a mask, while "кв?" fails because a mask has to cover all six letters.
// An empty text matches nothing, so an unfilled box marks no rows.
bool TfrmCitiesStreetsSelect::MatchesSearchText(const QString &AName, const QString &AText)
{
    if (AText.isEmpty())
        return false;
    // Upper case letter by letter, as the server's upper() of the tree's own query does, so that
    // a name the query finds is found among the loaded rows too.
    const QString name = UpperLetterwise(AName), text = UpperLetterwise(AText);
    if (name.contains(text))
        return true;
    // The mask covers the whole name: "*" any run of characters, "?" one character.
    QString pattern;
    // Characters other than the two wildcards are escaped, so a dot or bracket in the text stands
    // for itself. The text is already in upper case, so the case change cannot touch the syntax of
    // the pattern.
    for (QChar c : text)
        pattern += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(name)
        .hasMatch();
}

void TfrmCitiesStreetsSelect::SearchInLoaded()
{
    const QString city = cbSearchCity->currentText().trimmed(), street = cbSearchStreet->currentText().trimmed();
    // City rows are compared with the city text and street rows with the street text, by the bare
    // name rather than the full one shown. Marks are only added, so rows marked earlier stay among
    // the hits that are stepped through.
    for (QTreeWidgetItem *item : AllItems(vstData)) {
        const QString &text = item->data(0, kLevel).toInt() == 0 ? city : street;
        if (MatchesSearchText(item->data(0, kName).toString(), text))
            Mark(item, true);
    }
    vstData->viewport()->update();
    acFindNextExecute(false);
    FNeedSearchInFoundedAfterRefresh = false;
}

// Walks the flattened tree from the current row, wraps round at the ends and stops at the first
// row with the found mark; a beep tells that no row has it.
void TfrmCitiesStreetsSelect::acFindNextExecute(bool ABackwards)
{
    const QList<QTreeWidgetItem *> items = AllItems(vstData);
    const int n = int(items.size());
    const int from = items.indexOf(vstData->currentItem());
    for (int step = 1; step <= n; ++step) {
        int i;
        // Without a current row the walk starts at the near end: with 5 rows, backwards visits 4
        // down to 0. Otherwise the added n keeps the index in range: one step back from row 0
        // gives (-1 % 5 + 5) % 5 = 4.
        if (from < 0)
            i = ABackwards ? n - step : step - 1;
        else
            i = ((from + (ABackwards ? -step : step)) % n + n) % n;
        // The last step comes back to the current row itself, so a sole found row is selected
        // again instead of ending in a beep.
        if (items[i]->data(0, kFound).toBool() && (from < 0 || i != from || step == n)) {
            for (QTreeWidgetItem *p = items[i]->parent(); p; p = p->parent())
                vstData->expandItem(p);
            vstData->setCurrentItem(items[i]);
            vstData->scrollToItem(items[i]);
            return;
        }
    }
    QApplication::beep();
}

// Outside the go-to mode this only remembers the address, whose rows MarkSelectedAddress may mark
// later. In go-to mode it also fills the search boxes and loads the tree by id, so
// SelectCityStreet calls it before exec.
void TfrmCitiesStreetsSelect::SetSelectedAddress(const TAddress &Addr)
{
    TbvxAddress::Copy(FSelectedAddress, Addr);
    // An address with a city but no country takes the country of that city, so that the country
    // box and the query by id agree with it.
    if (FSelectedAddress.CountryID == 0 && FSelectedAddress.CityID > 0)
        FSelectedAddress.CountryID = CitiesStreetsData::CountryByCity(Db()->DBConnection(), FSelectedAddress.CityID);
    if (!FGoTo)
        return;
    SelectCountry(FSelectedAddress.CountryID);
    // Set before Refresh, because UpdateHousesPanel hands the text of this box to the houses
    // frame.
    cbZipCode->setEditText(FSelectedAddress.ZipCode);
    TbuDatabase *db = Db();
    TbuRecord r = nullptr;
    if (FSelectedAddress.CityID > 0) {
        TbuDataContainer *cities = db->GetContainer(QStringLiteral("cities"));
        if (cities->SQLFindRecord(cities->FieldByName(u"city_id"), QVariant(FSelectedAddress.CityID), r) && r)
            cbSearchCity->setEditText(cities->FieldByName(u"name")->AsString(r));
    }
    if (FSelectedAddress.StreetID > 0) {
        TbuDataContainer *streets = db->GetContainer(QStringLiteral("streets"));
        if (streets->SQLFindRecord(streets->FieldByName(u"street_id"), QVariant(FSelectedAddress.StreetID), r) && r)
            cbSearchStreet->setEditText(streets->FieldByName(u"name")->AsString(r));
    }
    // With neither a city nor a street there is nothing to load by id; leaving the mode gives an
    // empty tree ready for a typed search.
    if (FSelectedAddress.CityID > 0 || FSelectedAddress.StreetID > 0)
        Refresh();
    else
        FGoTo = false;
}

// Finds the directory record behind the current row, with the container and key field chosen by
// the row's level. Both outputs stay null unless the record is found, so acNewExecute can ignore
// the result and test the record alone.
bool TfrmCitiesStreetsSelect::GetSelectedObject(TbuDataContainer *&AContainer, TbuRecord &ARecord)
{
    QTreeWidgetItem *item = vstData->currentItem();
    AContainer = nullptr;
    ARecord = nullptr;
    if (!item)
        return false;
    const bool city = item->data(0, kLevel).toInt() == 0;
    TbuDataContainer *c = Db()->GetContainer(city ? QStringLiteral("cities") : QStringLiteral("streets"));
    TbuRecord r = nullptr;
    if (!c->SQLFindRecord(c->FieldByName(city ? u"city_id" : u"street_id"), QVariant(item->data(0, kId).toLongLong()), r)
        || !r)
        return false;
    AContainer = c;
    ARecord = r;
    return true;
}

bool TfrmCitiesStreetsSelect::SaveSelection(TAddress &Addr)
{
    if (!vstData->currentItem())
        return false;
    // Addr is written step by step, so the country may already be changed when false is returned
    // further down; SelectCityStreet passes a copy for this reason.
    if (const qint64 country = ChosenCountry(); country > 0)
        Addr.CountryID = country;
    TbuDataContainer *c = nullptr;
    TbuRecord r = nullptr;
    // A directory row deleted meanwhile is not saved into the address.
    if (!GetSelectedObject(c, r))
        return false;
    if (c->Name() == u"cities") {
        Addr.CityID = c->FieldByName(u"city_id")->AsInt64(r);
        // The choice is a city alone, so a street left from the earlier address must not survive
        // beside it.
        Addr.StreetID = 0;
        Addr.ZipCode = c->FieldByName(u"zip_code")->AsString(r);
    } else {
        Addr.StreetID = c->FieldByName(u"street_id")->AsInt64(r);
        Addr.ZipCode = c->FieldByName(u"zip_code")->AsString(r);
        const qint64 cityId = c->FieldByName(u"city_id")->AsInt64(r);
        TbuDataContainer *cities = Db()->GetContainer(QStringLiteral("cities"));
        TbuRecord cr = nullptr;
        if (cities->SQLFindRecord(cities->FieldByName(u"city_id"), QVariant(cityId), cr) && cr)
            Addr.CityID = cityId;
    }
    // Only a country that is still missing is derived from the city; one chosen in the box or
    // already in the address stays.
    if (Addr.CountryID == 0 && Addr.CityID > 0)
        Addr.CountryID = CitiesStreetsData::CountryByCity(Db()->DBConnection(), Addr.CityID);
    // A house chosen beside the street gives its own index.
    if (vtiHouses->isChecked() && frameHouses)
        if (const QString zip = frameHouses->ZipCode(); !zip.isEmpty())
            Addr.ZipCode = zip;
    return true;
}

QString TfrmCitiesStreetsSelect::AddressPath() const
{
    // Climbs from the current row and puts each name in front, so a street in a top city gives
    // "City\Street". Without a current row the path is empty.
    QStringList parts;
    for (QTreeWidgetItem *i = vstData->currentItem(); i; i = i->parent())
        parts.prepend(i->text(0));
    return parts.join(u'\\');
}

void TfrmCitiesStreetsSelect::acCopyPathExecute()
{
    if (vstData->currentItem())
        QApplication::clipboard()->setText(AddressPath());
}

// Runs on the tree's signal, and is called directly where the signal may not come, as after an
// edit of the row that is already current.
void TfrmCitiesStreetsSelect::vstDataChange()
{
    lblPath->setText(AddressPath());
    acCopyPath->setEnabled(vstData->currentItem() != nullptr);
    UpdateEditActions();
    if (vstData->currentItem() && !FRefreshing)
        UpdateHousesPanel();
}

bool TfrmCitiesStreetsSelect::HousesVisible() const
{
    return vtiHouses->isChecked();
}

void TfrmCitiesStreetsSelect::SetHousesVisible(bool AVisible)
{
    // The check mark of the action holds the state. When it differs from AVisible only the mark is
    // changed; the toggled signal then calls this method again with both equal, so the code below
    // runs once.
    if (vtiHouses->isChecked() != AVisible) {
        vtiHouses->setChecked(AVisible); // comes back here through the toggle
        return;
    }
    pnlHouses->setVisible(AVisible);
    if (AVisible && !frameHouses) {
        // Created at the first showing and kept for later ones, so a dialog whose houses stay
        // hidden never opens the frame.
        frameHouses = new TframeHouses(FHousesHost.get());
        TswDataFrame::PlaceOn(frameHouses, FHousesHost.get());
        frameHouses->Init();
        frameHouses->Open();
    }
    if (AVisible)
        UpdateHousesPanel();
}

void TfrmCitiesStreetsSelect::UpdateHousesPanel()
{
    // Nothing needs to be kept up to date while the panel is off, since SetHousesVisible calls
    // this again when it is shown.
    if (!vtiHouses->isChecked() || !frameHouses)
        return;
    TbuDataContainer *c = nullptr;
    TbuRecord r = nullptr;
    if (GetSelectedObject(c, r)) {
        // The parent object and the index are both set before the refresh, so that one refresh
        // covers both.
        frameHouses->SetParentObject(c, r);
        frameHouses->SetZipCode(cbZipCode->currentText().trimmed());
        frameHouses->Refresh();
    } else {
        // Without a record behind the row, the houses of the previous one would stay on show, so
        // the container is emptied as well.
        frameHouses->SetParentObject(nullptr, nullptr);
        if (frameHouses->Container())
            frameHouses->Container()->Clear();
        frameHouses->Refresh();
    }
}

namespace {
// A top row has depth 0 and a row under it 1; acNewExecute and acEditExecute derive the level of a
// city from this.
int Depth(const QTreeWidgetItem *AItem)
{
    int d = 0;
    for (const QTreeWidgetItem *p = AItem->parent(); p; p = p->parent())
        ++d;
    return d;
}

// A missing row counts as no city, so callers can pass the current item without a null test.
bool IsCity(const QTreeWidgetItem *AItem)
{
    return AItem && AItem->data(0, kLevel).toInt() == 0;
}

// The pending user insert or edit is never left behind, whatever the editor did.
void CancelPending(TbuDataContainer *C)
{
    // After a completed edit nothing is pending and the call does nothing, so callers make it on
    // each way out of the editor.
    if (C->UserEditMode() != uemNone)
        C->UserCancel();
}
} // namespace

// Sets the five edit actions from the current row, the record behind it and the user's rights. It
// must run again whenever the row, the country or the content of the tree changes.
void TfrmCitiesStreetsSelect::UpdateEditActions()
{
    QTreeWidgetItem *item = vstData->currentItem();
    TbuDataContainer *c = nullptr;
    TbuRecord r = nullptr;
    const bool found = item && GetSelectedObject(c, r);
    auto allow = [](const QString &AName, TAllowVerb AVerb) {
        return TbvxPermissions::Allow(AName, AVerb, QString(), true);
    };
    // Without a row, creating at this level means a first top city: the tree has to be empty and a
    // country chosen, because the new record takes its country from the box.
    bool same = item ? true : ChosenCountry() > 0 && vstData->topLevelItemCount() == 0;
    bool lower = IsCity(item);
    bool street = IsCity(item);
    if (found) {
        // The right is asked for the directory that would receive the record: beside a street that
        // is streets, beside or below a city it is cities.
        same = same && allow(IsCity(item) ? QStringLiteral("cities") : QStringLiteral("streets"), avNew);
        lower = lower && allow(QStringLiteral("cities"), avNew);
        street = street && allow(QStringLiteral("streets"), avNew);
    } else if (!item) {
        same = same && allow(QStringLiteral("cities"), avNew);
    }
    acNewSameLevel->setEnabled(same);
    acNewLowerLevel->setEnabled(lower);
    acNewStreet->setEnabled(street);
    // The found test has to come first, because c is still null without it.
    acEdit->setEnabled(found && TbvxPermissions::Allow(c, avEdit, QString(), true));
    acDelete->setEnabled(found && TbvxPermissions::Allow(c, avDelete, QString(), true));
}

void TfrmCitiesStreetsSelect::AcceptCityType(TbuRecord ARecord, bool &Accept)
{
    TbuDataContainer *types = Db()->GetContainer(QStringLiteral("city_types"));
    TbuField *levels = types->FindField(QStringLiteral("levels"));
    // Only records of the city types are filtered; other lookups offer everything.
    if (!levels || !types->Records() || types->Records()->FindRecordIndex(ARecord) < 0)
        return;
    // The field lists the allowed levels, separated by commas. With "1, 2" and FTreeLevel 2 the
    // pieces are "1" and " 2", and trimming makes the second one match. An empty list accepts no
    // level.
    const QStringList items = levels->AsString(ARecord).split(u',', Qt::SkipEmptyParts);
    Accept = false;
    for (const QString &i : items)
        if (i.trimmed() == QString::number(FTreeLevel))
            Accept = true;
}

// ATag 0 creates beside the current row, 1 below it and 2 a street. The new record is prefilled
// from the current one, shown in the editor and put into the tree only when posted. Without a row,
// only a top city of the chosen country is possible.
void TfrmCitiesStreetsSelect::acNewExecute(int ATag)
{
    QTreeWidgetItem *item = vstData->currentItem();
    if (!item && (ATag != 0 || ChosenCountry() <= 0))
        return;
    TbuDataContainer *cities = Db()->GetContainer(QStringLiteral("cities"));
    TbuDataContainer *streets = Db()->GetContainer(QStringLiteral("streets"));
    TbuDataContainer *cur = nullptr;
    TbuRecord curRec = nullptr;
    if (item)
        GetSelectedObject(cur, curRec); // a row deleted meanwhile gives what can be found
    const bool city = IsCity(item);
    // A street has no lower level, so with a street row current the result is a street whatever
    // the tag.
    const bool makeStreet = ATag == 2 || (item && !city);
    if (makeStreet && !item)
        return;
    TbuDataContainer *c = makeStreet ? streets : cities;
    QTreeWidgetItem *parentItem = nullptr;
    // AcceptCityType compares the city types with this level, so it is set before the editor
    // opens. For a top city, depth 0, a sibling gets level 1 and a child level 2; a street gets
    // the fixed 5.
    if (!item)
        FTreeLevel = 1;
    else if (makeStreet)
        FTreeLevel = 5;
    else
        FTreeLevel = Depth(item) + (ATag == 1 ? 2 : 1);
    // Offers the codes of the current object as starting values. The source may be a city while
    // the target is a street, so a code field that the source lacks is skipped.
    auto copyCodes = [&](TbuRecord ATo) {
        if (!curRec)
            return;
        for (const QString &name : {QStringLiteral("kladr_code"), QStringLiteral("okato_code"), QStringLiteral("zip_code")})
            if (TbuField *f = cur->FindField(name))
                c->FieldByName(name)->SetAsVariant(ATo, f->AsVariant(curRec));
    };
    // From here on an insert is pending in the container; each way out of the editor, by error,
    // cancel or post, passes through CancelPending.
    TbuRecord r = c->UserInsert();
    bool posted = false;
    try {
        if (!item) {
            c->FieldByName(u"country_id")->SetAsVariant(r, QVariant(ChosenCountry()));
        } else if (makeStreet) {
            // A new street hangs under the selected city or, beside a selected street, under that
            // street's parent row.
            parentItem = city ? item : item->parent();
            const qint64 cityId = city ? item->data(0, kId).toLongLong()
                                       : (parentItem ? parentItem->data(0, kId).toLongLong() : 0);
            // Beside a street, the city comes from that street's record; if the record is gone,
            // the id kept in the parent row serves instead.
            if (!city && curRec)
                c->FieldByName(u"city_id")->SetAsVariant(r, cur->FieldByName(u"city_id")->AsVariant(curRec));
            else if (cityId > 0)
                c->FieldByName(u"city_id")->SetAsVariant(r, QVariant(cityId));
            copyCodes(r);
        } else {
            TbuRecord parentRec = nullptr;
            if (ATag == 1) {
                parentItem = item;
                parentRec = curRec;
            } else {
                parentItem = item->parent();
                // The parent's record is needed, not just its row, because the id and country are
                // copied from it. A top city has no parent id, so parentRec stays null and only
                // the country is taken over from the sibling.
                if (curRec && !cur->FieldByName(u"parent_city_id")->IsNull(curRec))
                    cities->SQLFindRecord(cities->FieldByName(u"city_id"),
                                          cur->FieldByName(u"parent_city_id")->AsVariant(curRec), parentRec);
            }
            if (parentRec) {
                c->FieldByName(u"parent_city_id")->SetAsVariant(r, cities->FieldByName(u"city_id")->AsVariant(parentRec));
                if (parentItem)
                    c->FieldByName(u"parent_city_name")->SetAsVariant(r, parentItem->text(0));
                c->FieldByName(u"country_id")->SetAsVariant(r, cities->FieldByName(u"country_id")->AsVariant(parentRec));
            } else if (curRec) {
                c->FieldByName(u"country_id")->SetAsVariant(r, cur->FieldByName(u"country_id")->AsVariant(curRec));
            }
            copyCodes(r);
        }
        posted = ShowEditor(c, SQLOptions, [this](TbuRecord R, bool &A) { AcceptCityType(R, A); });
    } catch (...) {
        CancelPending(c);
        throw;
    }
    CancelPending(c);
    if (posted)
        PutObjectIntoTree(nullptr, c, r, true, parentItem);
    UpdateEditActions();
}

void TfrmCitiesStreetsSelect::acEditExecute()
{
    QTreeWidgetItem *item = vstData->currentItem();
    TbuDataContainer *c = nullptr;
    TbuRecord r = nullptr;
    if (!GetSelectedObject(c, r))
        return;
    // The same level that acNewExecute gives a sibling, so the editor offers the types that fit
    // the row's present place.
    FTreeLevel = IsCity(item) ? Depth(item) + 1 : 5;
    c->UserEdit(r);
    bool posted = false;
    try {
        posted = ShowEditor(c, SQLOptions, [this](TbuRecord R, bool &A) { AcceptCityType(R, A); });
    } catch (...) {
        CancelPending(c);
        throw;
    }
    CancelPending(c);
    if (posted)
        PutObjectIntoTree(item, c, r, false, nullptr);
}

void TfrmCitiesStreetsSelect::acDeleteExecute()
{
    QTreeWidgetItem *item = vstData->currentItem();
    TbuDataContainer *c = nullptr;
    TbuRecord r = nullptr;
    if (!GetSelectedObject(c, r))
        return;
    if (!ConfirmDeleteName(this, item->text(0)))
        return;
    // The database refuses a used object and names its users; the row then stays.
    c->UserDelete(r, SQLOptions);
    // Reached only when the delete raised no error. Deleting the item takes its child rows out of
    // the view with it.
    delete item;
    vstDataChange();
}

// Shows a posted record in the tree: an insert gets a new row under AParent or at the top, an edit
// reuses AItem. The record is reselected first, before its id is read.
void TfrmCitiesStreetsSelect::PutObjectIntoTree(QTreeWidgetItem *AItem, TbuDataContainer *AContainer, TbuRecord ARecord,
                                                bool AInsert, QTreeWidgetItem *AParent)
{
    AContainer->SQLReselectRecord(ARecord, {});
    const bool city = AContainer->Name() == u"cities";
    const qint64 id = AContainer->FieldByName(city ? u"city_id" : u"street_id")->AsInt64(ARecord);
    QTreeWidgetItem *item = AItem;
    if (AInsert) {
        item = new QTreeWidgetItem;
        if (AParent)
            AParent->addChild(item);
        else
            vstData->addTopLevelItem(item);
    }
    // The row's texts as the tree's own search makes them, for this object alone.
    const QString treeId = (city ? u"C"_qs : u"S"_qs) + QString::number(id);
    TCitiesStreetsQuery q;
    q.ById = true;
    // A city just created has no streets yet and could otherwise be missing from the answer.
    q.ShowEmptyCities = true;
    (city ? q.CityId : q.StreetId) = id;
    TCitiesStreetsRow row;
    // Only the row with this object's key is taken. If the answer lacks it, the texts are empty,
    // while the id and key set below still come from the record.
    for (const TCitiesStreetsRow &r : CitiesStreetsData::Select(Db()->DBConnection(), q))
        if (r.TreeId == treeId)
            row = r;
    item->setText(0, row.FullName);
    item->setText(1, row.ObjType);
    item->setText(2, row.ZipCode);
    item->setData(0, kLevel, city ? 0 : 1);
    item->setData(0, kId, id);
    item->setData(0, kZip, row.ZipCode);
    item->setData(0, kTreeId, treeId);
    item->setData(0, kName, row.Name);
    item->setIcon(0, style()->standardIcon(city ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    if (AParent)
        vstData->expandItem(AParent);
    vstData->setCurrentItem(item);
    // After an edit the row is usually current already, so setCurrentItem sends no signal and the
    // path label would keep the old name.
    vstDataChange();
}

bool SelectCityStreet(QWidget *AOwner, TAddress &Addr)
{
    TfrmCitiesStreetsSelect dlg(AOwner, true);
    dlg.SetSelectedAddress(Addr);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The choice is built in a copy, so Addr changes only when the dialog was accepted and the
    // row's record could still be read.
    TAddress chosen = Addr;
    if (!dlg.SaveSelection(chosen))
        return false;
    TbvxAddress::Copy(Addr, chosen);
    return true;
}

TframeCitiesStreets::TframeCitiesStreets(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameCitiesStreets"));
}

void TframeCitiesStreets::DoInit()
{
    TswDataFrame::DoInit();
    // The tree is built once; a repeated DoInit keeps the existing one.
    if (FTree)
        return;
    FTree = new TfrmCitiesStreetsSelect(this, false);
    // A dialog is a window of its own by default; as a plain widget it sits inside the frame.
    FTree->setWindowFlags(Qt::Widget);
    auto *box = qobject_cast<QVBoxLayout *>(layout());
    if (!box && !layout()) {
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }
    if (box)
        box->addWidget(FTree);
    // Closing the tree's own button closes the window.
    connect(FTree, &QDialog::finished, this, [this](int) {
        // Finishing only hides the embedded dialog, so the window around it has to be closed
        // separately.
        if (QWidget *w = window(); w && w != FTree)
            w->close();
    });
    // Changing the window flags leaves a widget hidden, so it has to be shown explicitly.
    FTree->show();
}

void RegisterCitiesStreetsClasses()
{
    TbvxClassRegistry::Register<TframeCitiesStreets>(QStringLiteral("TframeCitiesStreets"));
}
