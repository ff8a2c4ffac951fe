/*
 * Two dialogs work on the classifier's buffer tables: one fills them from a folder of files for
 * chosen regions, the other shows them as six linked lists and starts their transfer into the
 * address directories. The import dialog gathers its options from its widgets, runs the import on
 * the session's connection and leaves the transaction open until done() commits it or rolls it
 * back. In the browser a new current row goes through DataChange, which hands it to the lower
 * lists and refreshes them, while FMemo stops a reload for the same row. OwnTransaction must be
 * set before the browser is shown, because showEvent passes it on to the lists.
 */
#include "addressdirs/kladr_screens.h"

#include "addressdirs/fias_search_dialog.h"
#include "addressdirs/kladr_buffer_frames.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/normalized_address_dialog.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Asked anew at each use, so neither dialog holds a connection pointer between calls.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kSection = QStringLiteral("frmKLADRImport");

// Indexed by the level number of the transfer counts, which starts at 1, hence the empty slot 0.
// The browser counts from 0, so streets are 5 here but list 4 there.
const QStringList &LevelNames()
{
    static const QStringList names{QString(), QStringLiteral("Регионы"), QStringLiteral("Районы"),
                                   QStringLiteral("Города"), QStringLiteral("Населённые пункты"),
                                   QStringLiteral("Улицы"), QStringLiteral("Дома")};
    return names;
}

// One line per level. A count with Level 5, Found 3, Inserted 2 and Failed 0 gives "Улицы: найдено
// 3, добавлено 2, ошибок 0".
QString TransferText(const QList<TKladrTransferCount> &ACounts)
{
    QStringList lines;
    // value() gives an empty name for a level outside the table, where at() would assert.
    for (const TKladrTransferCount &c : ACounts)
        lines << QStringLiteral("%1: найдено %2, добавлено %3, ошибок %4")
                     .arg(LevelNames().value(c.Level), QString::number(c.Found), QString::number(c.Inserted),
                          QString::number(c.Failed));
    return lines.join(u'\n');
}

// Override cursors form a stack, so the one set here must be taken off on the failing path too.
// The exception then goes on to the caller's GuardedCall.
void WithWaitCursor(const std::function<void()> &AWork)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        AWork();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

} // namespace

// ---- TfrmKLADRImport -------------------------------------------------------------------------

std::function<QString(QWidget *, const QString &)> &TfrmKLADRImport::BrowseFile()
{
    // One function object for the whole process, returned by reference: an assignment to it
    // changes the chooser of every import dialog from then on.
    static std::function<QString(QWidget *, const QString &)> browse = [](QWidget *AParent, const QString &AFrom) {
        // The user picks some file, but the caller keeps only its folder, so neither the file nor
        // the filter chosen here selects what is imported.
        return QFileDialog::getOpenFileName(
            AParent, QStringLiteral("Путь к файлам справочника"), AFrom,
            QStringLiteral("Все файлы (*.*);;Текстовые файлы с разделителем (*.csv *.CSV);;"
                           "Текстовые файлы выровненные пробелами (*.txt *.TXT);;Файлы dBASE (*.dbf *.DBF);;"
                           "Файлы Microsoft Excel (*.xls *.XLS)"));
    };
    return browse;
}

// The widgets and connections come first, then the regions, then the saved options. The folder and
// the chosen regions are not among those options, so the closing UpdateActions leaves the import
// button off.
TfrmKLADRImport::TfrmKLADRImport(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmKLADRImport"));
    setWindowTitle(QStringLiteral("Импорт КЛАДР"));
    resize(640, 460);
    auto *root = new QVBoxLayout(this);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Путь к файлам справочника:"), this));
    edKLADRFilesPath = new QLineEdit(this);
    edKLADRFilesPath->setObjectName(QStringLiteral("edKLADRFilesPath"));
    // The path changes only through SetFolder, which also updates the import button. Typing here
    // would bypass that, as no signal of the field is connected.
    edKLADRFilesPath->setReadOnly(true);
    QPalette info = edKLADRFilesPath->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    edKLADRFilesPath->setPalette(info);
    pathRow->addWidget(edKLADRFilesPath, 1);
    btnFindKLADRFilesPath = new QPushButton(QStringLiteral("Найти..."), this);
    btnFindKLADRFilesPath->setObjectName(QStringLiteral("btnFindKLADRFilesPath"));
    // Push buttons in a dialog are auto-default, and Enter could otherwise open the file chooser.
    btnFindKLADRFilesPath->setAutoDefault(false);
    pathRow->addWidget(btnFindKLADRFilesPath);
    root->addLayout(pathRow);

    auto *csRow = new QHBoxLayout;
    csRow->addWidget(new QLabel(QStringLiteral("Кодировка текста:"), this));
    cmbCharset = new QComboBox(this);
    cmbCharset->setObjectName(QStringLiteral("cmbCharset"));
    // Options() reads the code page from the index and the config stores that index, so the order
    // of these two entries must stay.
    cmbCharset->addItems({QStringLiteral("Windows"), QStringLiteral("OEM (DOS)")});
    csRow->addWidget(cmbCharset);
    csRow->addStretch(1);
    root->addLayout(csRow);

    auto *lists = new QGridLayout;
    auto *lblAll = new QLabel(QStringLiteral("Список регионов:"), this);
    auto *lblUsed = new QLabel(QStringLiteral("Список выбранных регионов:"), this);
    QFont bold = lblAll->font();
    bold.setBold(true);
    lblAll->setFont(bold);
    lblUsed->setFont(bold);
    lbAllRegions = new QListWidget(this);
    lbAllRegions->setObjectName(QStringLiteral("lbAllRegions"));
    lbUsedRegions = new QListWidget(this);
    lbUsedRegions->setObjectName(QStringLiteral("lbUsedRegions"));
    for (QListWidget *l : {lbAllRegions, lbUsedRegions}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A sorted list places a new item by its text, so a row number says nothing about the
        // region. The code is kept in Qt::UserRole for that reason.
        l->setSortingEnabled(true);
    }
    sbToSelected = new QToolButton(this);
    sbToSelected->setObjectName(QStringLiteral("sbToSelected"));
    sbToSelected->setText(QStringLiteral(">"));
    sbToSelected->setToolTip(QStringLiteral("Добавить в выбранные регионы"));
    sbFromSelected = new QToolButton(this);
    sbFromSelected->setObjectName(QStringLiteral("sbFromSelected"));
    sbFromSelected->setText(QStringLiteral("<"));
    sbFromSelected->setToolTip(QStringLiteral("Перенести из выбранных регионов"));
    auto *mid = new QVBoxLayout;
    mid->addStretch(1);
    mid->addWidget(sbToSelected);
    mid->addWidget(sbFromSelected);
    mid->addStretch(1);
    lists->addWidget(lblAll, 0, 0);
    lists->addWidget(lblUsed, 0, 2);
    lists->addWidget(lbAllRegions, 1, 0);
    lists->addLayout(mid, 1, 1);
    lists->addWidget(lbUsedRegions, 1, 2);
    root->addLayout(lists, 1);

    chbClearExistentData = new QCheckBox(
        QStringLiteral("Очищать предварительно импортированные данные в промежуточные таблицы"), this);
    chbClearExistentData->setObjectName(QStringLiteral("chbClearExistentData"));
    chbClearExistentData->setToolTip(QStringLiteral("по выбранным регионам в промежуточных таблицах"));
    chbImportToBrovix = new QCheckBox(QStringLiteral("Импортировать из промежуточных таблиц в brovix"), this);
    chbImportToBrovix->setObjectName(QStringLiteral("chbImportToBrovix"));
    chbImportToBrovix->setToolTip(QStringLiteral("по выбранным регионам"));
    root->addWidget(chbClearExistentData);
    root->addWidget(chbImportToBrovix);

    auto *runRow = new QHBoxLayout;
    sbKLADR = new QToolButton(this);
    sbKLADR->setObjectName(QStringLiteral("sbKLADR"));
    sbKLADR->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    sbKLADR->setToolTip(QStringLiteral("Показать импортированные данные в промежуточные таблицы"));
    runRow->addWidget(sbKLADR);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    runRow->addWidget(lblResult, 1);
    btnImport = new QPushButton(QStringLiteral("Импорт ->"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("Импорт данных КЛАДР по выбранным регионам"));
    btnImport->setAutoDefault(false);
    runRow->addWidget(btnImport);
    root->addLayout(runRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setToolTip(
        QStringLiteral("Все результаты импорта подтверждаются только по кнопке \"Ok\" ."));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    buttons->button(QDialogButtonBox::Cancel)->setToolTip(
        QStringLiteral("При нажатии \"Отмена\" все результаты импорта отменяются. "));
    root->addWidget(buttons);

    // Both buttons end in done(), where the transaction is committed or rolled back.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnFindKLADRFilesPath, &QPushButton::clicked, this, [this] {
        const QString file = BrowseFile()(this, edKLADRFilesPath->text());
        if (!file.isEmpty())
            SetFolder(QFileInfo(file).absolutePath());
    });
    // The regions are copied, not moved: the full list keeps them, and ChooseRegions drops the
    // ones chosen before.
    connect(sbToSelected, &QToolButton::clicked, this, [this] {
        QStringList codes;
        for (QListWidgetItem *i : lbAllRegions->selectedItems())
            codes << i->data(Qt::UserRole).toString();
        ChooseRegions(codes);
    });
    connect(sbFromSelected, &QToolButton::clicked, this, [this] {
        // Deleting an item also takes it out of its list widget. selectedItems() returns a list of
        // its own, so the deletion does not disturb the walk.
        qDeleteAll(lbUsedRegions->selectedItems());
        UpdateActions();
    });
    // The tool tip shows a name that the column may cut off. When no row is current the pointer is
    // null and the last tip stays.
    for (QListWidget *l : {lbAllRegions, lbUsedRegions})
        connect(l, &QListWidget::currentItemChanged, l, [l](QListWidgetItem *I) {
            if (I)
                l->setToolTip(I->text());
        });
    connect(btnImport, &QPushButton::clicked, this, [this] { RunImport(); });
    connect(sbKLADR, &QToolButton::clicked, this, [this] {
        TfrmKLADRHierarhy browser(this);
        // Set before exec(), since showEvent copies it to the lists. The browser's edits then wait
        // for this dialog's OK or Cancel.
        browser.OwnTransaction = false;
        browser.exec();
    });

    // Guarded, so a failed query still lets the dialog open. Its region list is then incomplete or
    // empty.
    GuardedCall([this] {
        for (const TKladrRegion &r : TKladrImport::Regions(DB())) {
            auto *item = new QListWidgetItem(r.Name, lbAllRegions);
            item->setData(Qt::UserRole, r.Code);
        }
    });
    LoadSaveOptions(true);
    UpdateActions();
}

// The path is shown with the platform's separators and Options() turns them back: on Windows
// "C:/kladr" is shown as "C:\kladr" and read as "C:/kladr".
void TfrmKLADRImport::SetFolder(const QString &AFolder)
{
    edKLADRFilesPath->setText(QDir::toNativeSeparators(AFolder));
    UpdateActions();
}

// A code that the full list lacks is passed over without a message.
void TfrmKLADRImport::ChooseRegions(const QStringList &ACodes)
{
    for (const QString &code : ACodes) {
        // Read again for each code, so a repeat within ACodes is caught as well: {"77", "77"} adds
        // one row.
        if (ChosenRegions().contains(code))
            continue;
        for (int i = 0; i < lbAllRegions->count(); ++i)
            if (lbAllRegions->item(i)->data(Qt::UserRole).toString() == code) {
                auto *item = new QListWidgetItem(lbAllRegions->item(i)->text(), lbUsedRegions);
                item->setData(Qt::UserRole, code);
            }
    }
    UpdateActions();
}

// The codes come in the list's order, sorted by region name, not in the order of choosing.
QStringList TfrmKLADRImport::ChosenRegions() const
{
    QStringList out;
    for (int i = 0; i < lbUsedRegions->count(); ++i)
        out << lbUsedRegions->item(i)->data(Qt::UserRole).toString();
    return out;
}

TKladrImportOptions TfrmKLADRImport::Options() const
{
    TKladrImportOptions o;
    o.Folder = QDir::fromNativeSeparators(edKLADRFilesPath->text());
    // Any index but 1 means Cp1251, including -1 for no choice.
    o.CodePage = cmbCharset->currentIndex() == 1 ? TCodePage::Cp866 : TCodePage::Cp1251;
    o.Regions = ChosenRegions();
    o.ClearExistent = chbClearExistentData->isChecked();
    o.ImportToBrovix = chbImportToBrovix->isChecked();
    return o;
}

// To be called after each change of the folder or of the chosen regions; no signal does it by
// itself.
void TfrmKLADRImport::UpdateActions()
{
    btnImport->setEnabled(!edKLADRFilesPath->text().isEmpty() && lbUsedRegions->count() > 0);
}

// Leaves the transaction open on success, so a second run before OK joins the same one. If the
// import throws, FResult and the result label keep the values of the run before.
bool TfrmKLADRImport::RunImport()
{
    // The method is also called without the button, so the button's state serves as the
    // precondition: a folder and at least one region.
    if (!btnImport->isEnabled())
        return false;
    bool done = false;
    GuardedCall([&] {
        // The wait cursor lies inside the guard, so it is gone by the time a failure is shown.
        WithWaitCursor([&] { FResult = TKladrImport::Run(DB(), Options()); });
        QString text = QStringLiteral("Прочитано строк: %1, пропущено повторов: %2, объектов: %3")
                           .arg(FResult.Read)
                           .arg(FResult.Skipped)
                           .arg(FResult.Objects);
        if (!FResult.Transfer.isEmpty())
            text += u'\n' + TransferText(FResult.Transfer);
        lblResult->setText(text);
        // Reached only if nothing above threw; otherwise the method returns false.
        done = true;
    });
    return done;
}

// The options are saved on Cancel too, as R decides only the fate of the database changes.
void TfrmKLADRImport::done(int R)
{
    LoadSaveOptions(false);
    GuardedCall([&] {
        TbuDBConnection *db = DB();
        // Without a run there may be no open transaction, and then there is nothing to end.
        // Otherwise this one call settles the import together with the edits and transfers made in
        // the browser opened from here.
        if (db && db->InTransaction()) {
            if (R == QDialog::Accepted)
                db->Commit();
            else
                db->Rollback();
        }
    });
    QDialog::done(R);
}

// Reading and writing stand side by side so that the keys stay the same. Without a config the
// widgets keep their initial state.
void TfrmKLADRImport::LoadSaveOptions(bool ALoad)
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    if (ALoad) {
        // The stored number is forced into the two entries of the box: 7 becomes 1 and -3 becomes
        // 0.
        cmbCharset->setCurrentIndex(qBound(0, c->ReadInteger(kSection, QStringLiteral("cmbCharset"), 0), 1));
        // The box's present state is the default, so a missing key changes nothing.
        chbClearExistentData->setChecked(
            c->ReadBoolean(kSection, QStringLiteral("chbClearExistentData"), chbClearExistentData->isChecked()));
        chbImportToBrovix->setChecked(
            c->ReadBoolean(kSection, QStringLiteral("chbImportToBrovix"), chbImportToBrovix->isChecked()));
    } else {
        c->WriteInteger(kSection, QStringLiteral("cmbCharset"), cmbCharset->currentIndex());
        c->WriteBoolean(kSection, QStringLiteral("chbClearExistentData"), chbClearExistentData->isChecked());
        c->WriteBoolean(kSection, QStringLiteral("chbImportToBrovix"), chbImportToBrovix->isChecked());
    }
}

// ---- TfrmKLADRHierarhy -----------------------------------------------------------------------

namespace {

const QString kHierSection = QStringLiteral("frmKLADRHierarhy");

// Gives the new list back through AFrame; the returned pane may be ignored, because its parent
// owns it.
QWidget *TitledPane(const QString &ATitle, TframeKLADRObjects *&AFrame, int ALevel, QWidget *AParent)
{
    // With a splitter as AParent this is enough to place the pane: a QSplitter takes in each child
    // widget made for it.
    auto *pane = new QWidget(AParent);
    auto *l = new QVBoxLayout(pane);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *title = new QLabel(ATitle, pane);
    title->setAlignment(Qt::AlignCenter);
    // A label does not paint its Window colour unless it fills its background.
    title->setAutoFillBackground(true);
    QPalette p = title->palette();
    p.setColor(QPalette::Window, QColor(0xC1, 0xCB, 0xD5)); // the Delphi colour 14011329 (BGR)
    title->setPalette(p);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    l->addWidget(title);
    AFrame = CreateKLADRLevelFrame(ALevel, pane);
    l->addWidget(AFrame, 1);
    return pane;
}

} // namespace

// Only builds the lists. Nothing is read from the database until showEvent, which leaves the
// caller time to set OwnTransaction.
TfrmKLADRHierarhy::TfrmKLADRHierarhy(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmKLADRHierarhy"));
    setWindowTitle(QStringLiteral("Иерархия КЛАДР"));
    resize(1100, 700);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btnFindObject = new QPushButton(QStringLiteral("Найти КЛАДР объект"), this);
    btnFindObject->setObjectName(QStringLiteral("acFindObject"));
    btnFindObject->setToolTip(QStringLiteral("по полному коду"));
    // None of this dialog's buttons is auto-default, so Enter in the search box runs the search
    // once, through returnPressed, and closes nothing.
    btnFindObject->setAutoDefault(false);
    edSearch = new QComboBox(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setEditable(true);
    // Otherwise the box would add the entered text by itself. acFindObjectExecute keeps the
    // history, with its order and its limit.
    edSearch->setInsertPolicy(QComboBox::NoInsert);
    edSearch->setMaxVisibleItems(32);
    edSearch->setToolTip(QStringLiteral("Строка поиска."));
    edSearch->setMinimumWidth(200);
    auto *lblMode = new QLabel(QStringLiteral("Режим"), this);
    lblMode->setToolTip(QStringLiteral("Режим отображения иерархии"));
    cbHierMode = new QComboBox(this);
    cbHierMode->setObjectName(QStringLiteral("cbHierMode"));
    cbHierMode->addItems({QStringLiteral("Древовидный"), QStringLiteral("Плоский (по региону)")});
    btnTransfer = new QPushButton(QStringLiteral("Перенести КЛАДР объекты в систему Brovix"), this);
    btnTransfer->setObjectName(QStringLiteral("acImportKLADRObjsToBrovix"));
    btnTransfer->setToolTip(QStringLiteral("Перенести все КЛАДР сущности (регионы, районы, города, населенные пункты, "
                                           "улицы, дома) по выбранным регионам в систему Brovix"));
    btnTransfer->setAutoDefault(false);
    bar->addWidget(btnFindObject);
    bar->addWidget(edSearch);
    bar->addSpacing(12);
    bar->addWidget(lblMode);
    bar->addWidget(cbHierMode);
    bar->addSpacing(12);
    bar->addWidget(btnTransfer);
    bar->addStretch(1);
    root->addLayout(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *columns = new QSplitter(Qt::Horizontal);
    auto *left = new QSplitter(Qt::Vertical, columns);
    auto *right = new QSplitter(Qt::Vertical, columns);
    static const QStringList titles{QStringLiteral("Регионы "), QStringLiteral("Районы"), QStringLiteral("Города"),
                                    QStringLiteral("Населенные пункты"), QStringLiteral("Улицы"), QStringLiteral("Дома")};
    static const char *names[] = {"frameKLADRRegions", "frameKLADRAreas", "frameKLADRCities",
                                  "frameKLADRTowns", "frameKLADRStreets", "frameKLADRHouses"};
    // The index is the level for the titles, the object names and FFrames alike. Levels 0 to 3 go
    // to the left column, streets and houses to the right.
    for (int l = 0; l < TKladrLevels::Count; ++l) {
        TframeKLADRObjects *f = nullptr;
        TitledPane(titles.at(l), f, l, l < 4 ? left : right);
        f->setObjectName(QString::fromLatin1(names[l]));
        f->SetLinked(true);
        FFrames << f;
        // Houses have no list below them, so their choice drives nothing.
        if (l < 5) {
            connect(f, &TframeKLADRObjects::DataChange, this, [this, l] { DataChange(l); });
            connect(f, &TframeKLADRObjects::DataDblClick, this, [this, l] { DblClick(l); });
        }
    }
    columns->setSizes({520, 560});
    scroll->setWidget(columns);
    root->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    lblTransfer = new QLabel(this);
    lblTransfer->setObjectName(QStringLiteral("lblTransfer"));
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setAutoDefault(false);
    bottom->addWidget(lblTransfer, 1);
    bottom->addWidget(close);
    root->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnFindObject, &QPushButton::clicked, this, [this] { acFindObjectExecute(); });
    connect(edSearch->lineEdit(), &QLineEdit::returnPressed, this, [this] { acFindObjectExecute(); });
    connect(cbHierMode, &QComboBox::currentIndexChanged, this, [this] { cbHierModeChange(); });
    connect(btnTransfer, &QPushButton::clicked, this, [this] { acImportKLADRObjsToBrovixExecute(); });
}

// The first load runs once: not again when the window system shows the window, as after
// minimising, nor on a later show().
void TfrmKLADRHierarhy::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    if (E->spontaneous() || FDataLoaded)
        return;
    LoadSaveSettings(true);
    GuardedCall([this] { FFrames.at(0)->Refresh(); });
    // Done here and not in the constructor, because OwnTransaction is set only after construction.
    for (TframeKLADRObjects *f : FFrames)
        f->SQLCommit = OwnTransaction;
    // The stored mode was set with signals blocked, so it is applied here by hand. FDataLoaded is
    // still false, and DataChange lets only level 0 through.
    cbHierModeChange();
    FDataLoaded = true;
}

void TfrmKLADRHierarhy::LoadSaveSettings(bool ALoad)
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    if (ALoad) {
        QStringList items;
        c->ReadStrings(kHierSection, QStringLiteral("search_items"), items);
        edSearch->clear();
        edSearch->addItems(items.mid(0, 100));
        // Items added to an empty box make the first one current, which would leave the last
        // search in the edit field.
        edSearch->setEditText(QString());
        // Without the blocker a stored mode would run cbHierModeChange before the regions are
        // loaded.
        const QSignalBlocker block(cbHierMode);
        cbHierMode->setCurrentIndex(
            qBound(0, c->ReadInteger(kHierSection, QStringLiteral("cbHierMode"), cbHierMode->currentIndex()), 1));
    } else {
        QStringList items;
        for (int i = 0; i < edSearch->count() && i < 100; ++i)
            items << edSearch->itemText(i);
        c->WriteStrings(kHierSection, QStringLiteral("search_items"), items);
        c->WriteInteger(kHierSection, QStringLiteral("cbHierMode"), cbHierMode->currentIndex());
    }
}

void TfrmKLADRHierarhy::done(int R)
{
    // Only the first close writes the settings, even if done() runs again.
    if (!FSettingsSaved) {
        FSettingsSaved = true;
        LoadSaveSettings(false);
    }
    QDialog::done(R);
}

void TfrmKLADRHierarhy::cbHierModeChange()
{
    FHierMode = cbHierMode->currentIndex() == 1 ? hmPlain : hmTree;
    for (TframeKLADRObjects *f : FFrames) {
        // All lists get the mode before DataChange refreshes one of them, as their conditions
        // depend on it.
        f->HierMode = FHierMode;
        f->UpdateActions();
    }
    // With the old key still there DataChange would take the region for unchanged and leave the
    // lists in the former mode.
    FMemo[0].clear();
    DataChange(0);
}

// Makes the current row of list ALevel the parent of all lists below it and reloads them. A city,
// level 2, clears the keys of levels 3 and 4 and reloads towns, streets and houses; regions and
// areas stay as they are.
void TfrmKLADRHierarhy::DataChange(int ALevel)
{
    TframeKLADRObjects *changed = FFrames.value(ALevel);
    if (!FDataLoaded && ALevel > 0)
        return;
    if (!changed || !changed->CurrentRecord() || ALevel >= 5)
        return;
    // In the plain mode the lists depend on the region alone.
    if (ALevel > 0 && FHierMode != hmTree)
        return;
    // Kept by key, not by record: a reload of the list makes new records of the same rows.
    const QString key = changed->CurrentRecord()->RowId;
    if (FMemo.at(ALevel) == key)
        return;
    // Stored before the refreshes, so a repeated signal for this row in the meantime ends at the
    // check above.
    FMemo[ALevel] = key;
    // The lower lists are about to change, so a row chosen there later must drive its own lists
    // even if its key is the same as before.
    for (int l = ALevel + 1; l < 5; ++l)
        FMemo[l].clear();
    // Every lower list gets its new parent before the first one is queried. The parent is the list
    // that changed, not the one directly above: after a region's choice the houses hang on the
    // region, with no street between.
    for (int l = ALevel + 1; l < TKladrLevels::Count; ++l) {
        TframeKLADRObjects *child = FFrames.at(l);
        child->ParentContainer = changed->Level();
        child->ParentRecord = *changed->CurrentRecord();
        child->ParentFrame = changed;
        child->ClearCurrent();
        child->SetLinked(true);
    }
    // Each refresh has its own guard, so a failure at one level does not keep the others from
    // loading.
    for (int l = ALevel + 1; l < TKladrLevels::Count; ++l)
        GuardedCall([&] { FFrames.at(l)->Refresh(); });
}

void TfrmKLADRHierarhy::DblClick(int ALevel)
{
    // The method is public, and FMemo has entries for levels 0 to 4 only.
    if (ALevel < 0 || ALevel >= 5)
        return;
    FMemo[ALevel].clear();
    DataChange(ALevel);
}

// Looks the code up in the buffer, then walks from the region down to the object. For
// 7700000000012880002 that is region 77, street 1288 and house 0002; the three levels between are
// "000" and are passed over.
bool TfrmKLADRHierarhy::acFindObjectExecute()
{
    const QString text = edSearch->currentText().trimmed();
    if (!text.isEmpty()) {
        // The text goes to the top of the history, which keeps its hundred latest.
        const int at = edSearch->findText(text);
        // The old entry goes first, so a repeated search moves up instead of standing twice.
        if (at >= 0)
            edSearch->removeItem(at);
        edSearch->insertItem(0, text);
        while (edSearch->count() > 100)
            edSearch->removeItem(edSearch->count() - 1);
        // Removing and inserting shift the current entry; this puts the searched text back into
        // the field.
        edSearch->setCurrentIndex(0);
    }
    bool found = false;
    GuardedCall([&] {
        const TKladrFound f = TKladrImport::FindObject(DB(), text);
        if (f.Type < 0 || f.Type >= TKladrLevels::Count)
            return;
        const TKladrLevelRow row = TKladrLevels::Row(DB(), f.Type, f.Code);
        if (row.RowId.isEmpty())
            return;
        // Set before the walk: the result tells that the buffer holds the object, even if a list
        // below fails to locate it.
        found = true;
        TframeKLADRObjects *last = nullptr;
        // From the top down, because each choice decides which rows the lists below will hold.
        for (int l = 0; l <= f.Type; ++l) {
            const QString code = l == f.Type ? row.Code : row.CodeOf(l);
            // A skipped level ("000") has no object to locate.
            if (code.isEmpty() || (l < f.Type && code == TKladrLevels::DefaultCode(l)))
                continue;
            TframeKLADRObjects *list = FFrames.at(l);
            if (!list->DataLoaded())
                list->Refresh();
            // Emptied so that a DataChange sent by Locate reloads the lower lists even for the
            // same row. That call fills the entry again, so an entry still empty after Locate
            // means no signal came.
            if (l < 5)
                FMemo[l].clear();
            // A level that cannot be located does not end the walk; the focus goes to the last
            // list that did find its code.
            if (!list->Locate(code))
                continue;
            // The same row again: its lower lists still reload for the path.
            if (l < 5 && FMemo.at(l).isEmpty())
                DataChange(l);
            last = list;
        }
        if (last)
            last->vst->setFocus();
    });
    if (!found)
        QApplication::beep();
    return found;
}

void TfrmKLADRHierarhy::acImportKLADRObjsToBrovixExecute()
{
    // Opened on its own the transfer is its own unit; under the import dialog it joins the
    // import's transaction, which that dialog's OK or Cancel ends.
    QList<TKladrTransferCount> counts;
    // A false result leaves the former text in place.
    if (RunBufferTransfer(this, OwnTransaction, &counts))
        lblTransfer->setText(TransferText(counts));
}

// Must run before the forms are created by class name.
void RegisterAddressDirsForms()
{
    TbvxClassRegistry::Register<TfrmKLADRImport>();
    TbvxClassRegistry::Register<TfrmKLADRHierarhy>();
    TbvxClassRegistry::Register<TframeKLADR>();
    // The address dialog offers the register's search where the schema keeps FIAS addresses.
    SelectFiasAddressHook = &SelectFiasAddress;
}
