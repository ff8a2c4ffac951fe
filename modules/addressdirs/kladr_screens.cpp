#include "addressdirs/kladr_screens.h"

#include "addressdirs/fias_search_dialog.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/address5_dialog.h"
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
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kSection = QStringLiteral("frmKLADRImport");

const QStringList &LevelNames()
{
    static const QStringList names{QString(), QStringLiteral("Регионы"), QStringLiteral("Районы"),
                                   QStringLiteral("Города"), QStringLiteral("Населённые пункты"),
                                   QStringLiteral("Улицы"), QStringLiteral("Дома")};
    return names;
}

QString TransferText(const QList<TKladrTransferCount> &ACounts)
{
    QStringList lines;
    for (const TKladrTransferCount &c : ACounts)
        lines << QStringLiteral("%1: найдено %2, добавлено %3, ошибок %4")
                     .arg(LevelNames().value(c.Level), QString::number(c.Found), QString::number(c.Inserted),
                          QString::number(c.Failed));
    return lines.join(u'\n');
}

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
    static std::function<QString(QWidget *, const QString &)> browse = [](QWidget *AParent, const QString &AFrom) {
        return QFileDialog::getOpenFileName(
            AParent, QStringLiteral("Путь к файлам справочника"), AFrom,
            QStringLiteral("Все файлы (*.*);;Текстовые файлы с разделителем (*.csv *.CSV);;"
                           "Текстовые файлы выровненные пробелами (*.txt *.TXT);;Файлы dBASE (*.dbf *.DBF);;"
                           "Файлы Microsoft Excel (*.xls *.XLS)"));
    };
    return browse;
}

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
    edKLADRFilesPath->setReadOnly(true);
    QPalette info = edKLADRFilesPath->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    edKLADRFilesPath->setPalette(info);
    pathRow->addWidget(edKLADRFilesPath, 1);
    btnFindKLADRFilesPath = new QPushButton(QStringLiteral("Найти..."), this);
    btnFindKLADRFilesPath->setObjectName(QStringLiteral("btnFindKLADRFilesPath"));
    btnFindKLADRFilesPath->setAutoDefault(false);
    pathRow->addWidget(btnFindKLADRFilesPath);
    root->addLayout(pathRow);

    auto *csRow = new QHBoxLayout;
    csRow->addWidget(new QLabel(QStringLiteral("Кодировка текста:"), this));
    cmbCharset = new QComboBox(this);
    cmbCharset->setObjectName(QStringLiteral("cmbCharset"));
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

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnFindKLADRFilesPath, &QPushButton::clicked, this, [this] {
        const QString file = BrowseFile()(this, edKLADRFilesPath->text());
        if (!file.isEmpty())
            SetFolder(QFileInfo(file).absolutePath());
    });
    connect(sbToSelected, &QToolButton::clicked, this, [this] {
        QStringList codes;
        for (QListWidgetItem *i : lbAllRegions->selectedItems())
            codes << i->data(Qt::UserRole).toString();
        ChooseRegions(codes);
    });
    connect(sbFromSelected, &QToolButton::clicked, this, [this] {
        qDeleteAll(lbUsedRegions->selectedItems());
        UpdateActions();
    });
    for (QListWidget *l : {lbAllRegions, lbUsedRegions})
        connect(l, &QListWidget::currentItemChanged, l, [l](QListWidgetItem *I) {
            if (I)
                l->setToolTip(I->text());
        });
    connect(btnImport, &QPushButton::clicked, this, [this] { RunImport(); });
    connect(sbKLADR, &QToolButton::clicked, this, [this] {
        TfrmKLADRHierarhy browser(this);
        browser.OwnTransaction = false;
        browser.exec();
    });

    GuardedCall([this] {
        for (const TKladrRegion &r : TKladrImport::Regions(DB())) {
            auto *item = new QListWidgetItem(r.Name, lbAllRegions);
            item->setData(Qt::UserRole, r.Code);
        }
    });
    LoadSaveOptions(true);
    UpdateActions();
}

void TfrmKLADRImport::SetFolder(const QString &AFolder)
{
    edKLADRFilesPath->setText(QDir::toNativeSeparators(AFolder));
    UpdateActions();
}

void TfrmKLADRImport::ChooseRegions(const QStringList &ACodes)
{
    for (const QString &code : ACodes) {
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
    o.CodePage = cmbCharset->currentIndex() == 1 ? TCodePage::Cp866 : TCodePage::Cp1251;
    o.Regions = ChosenRegions();
    o.ClearExistent = chbClearExistentData->isChecked();
    o.ImportToBrovix = chbImportToBrovix->isChecked();
    return o;
}

void TfrmKLADRImport::UpdateActions()
{
    btnImport->setEnabled(!edKLADRFilesPath->text().isEmpty() && lbUsedRegions->count() > 0);
}

bool TfrmKLADRImport::RunImport()
{
    if (!btnImport->isEnabled())
        return false;
    bool done = false;
    GuardedCall([&] {
        WithWaitCursor([&] { FResult = TKladrImport::Run(DB(), Options()); });
        QString text = QStringLiteral("Прочитано строк: %1, пропущено повторов: %2, объектов: %3")
                           .arg(FResult.Read)
                           .arg(FResult.Skipped)
                           .arg(FResult.Objects);
        if (!FResult.Transfer.isEmpty())
            text += u'\n' + TransferText(FResult.Transfer);
        lblResult->setText(text);
        done = true;
    });
    return done;
}

void TfrmKLADRImport::done(int R)
{
    LoadSaveOptions(false);
    GuardedCall([&] {
        TbuDBConnection *db = DB();
        if (db && db->InTransaction()) {
            if (R == QDialog::Accepted)
                db->Commit();
            else
                db->Rollback();
        }
    });
    QDialog::done(R);
}

void TfrmKLADRImport::LoadSaveOptions(bool ALoad)
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    if (ALoad) {
        cmbCharset->setCurrentIndex(qBound(0, c->ReadInteger(kSection, QStringLiteral("cmbCharset"), 0), 1));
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

TfrmKLADRHierarhy::TfrmKLADRHierarhy(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmKLADRHierarhy"));
    setWindowTitle(QStringLiteral("Иерархия КЛАДР"));
    resize(860, 520);
    auto *root = new QVBoxLayout(this);
    auto *findBar = new QHBoxLayout;
    btnFindObject = new QPushButton(QStringLiteral("Найти КЛАДР объект"), this);
    btnFindObject->setObjectName(QStringLiteral("acFindObject"));
    btnFindObject->setToolTip(QStringLiteral("по полному коду"));
    btnFindObject->setAutoDefault(false);
    edSearch = new QComboBox(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setEditable(true);
    edSearch->setInsertPolicy(QComboBox::NoInsert);
    edSearch->setMaxVisibleItems(32);
    edSearch->setToolTip(QStringLiteral("Строка поиска."));
    edSearch->setMinimumWidth(220);
    findBar->addWidget(btnFindObject);
    findBar->addWidget(edSearch);
    findBar->addStretch(1);
    root->addLayout(findBar);
    connect(btnFindObject, &QPushButton::clicked, this, [this] { acFindObjectExecute(); });
    connect(edSearch->lineEdit(), &QLineEdit::returnPressed, this, [this] { acFindObjectExecute(); });
    auto *split = new QSplitter(this);
    lbRegions = new QListWidget(split);
    lbRegions->setObjectName(QStringLiteral("lbRegions"));
    tree = new QTreeWidget(split);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Сокр."), QStringLiteral("Код КЛАДР"),
                           QStringLiteral("Индекс"), QStringLiteral("ОКАТО"), QStringLiteral("Перенос"),
                           QStringLiteral("Ошибка")});
    tree->header()->resizeSection(0, 220);
    tree->header()->resizeSection(1, 50);
    tree->header()->resizeSection(2, 175);
    tree->header()->resizeSection(3, 60);
    tree->header()->resizeSection(4, 100);
    tree->header()->resizeSection(5, 70);
    split->setStretchFactor(1, 1);
    split->setSizes({140, 720});
    root->addWidget(split, 1);
    auto *bar = new QHBoxLayout;
    lblTransfer = new QLabel(this);
    lblTransfer->setObjectName(QStringLiteral("lblTransfer"));
    btnTransfer = new QPushButton(QStringLiteral("Перенести регион в brovix"), this);
    btnTransfer->setObjectName(QStringLiteral("btnTransfer"));
    btnTransfer->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setAutoDefault(false);
    bar->addWidget(lblTransfer, 1);
    bar->addWidget(btnTransfer);
    bar->addWidget(close);
    root->addLayout(bar);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnTransfer, &QPushButton::clicked, this, [this] { TransferRegion(); });
    // A region is read when it is chosen; choosing the same one again reads nothing.
    connect(lbRegions, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *I) {
        if (I && I->data(Qt::UserRole).toString() != FRegion)
            ShowRegion(I->data(Qt::UserRole).toString());
    });
    connect(lbRegions, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *I) { ShowRegion(I->data(Qt::UserRole).toString()); });
    btnTransfer->setEnabled(false);
}

void TfrmKLADRHierarhy::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    if (!E->spontaneous() && lbRegions->count() == 0)
        LoadRegions();
}

void TfrmKLADRHierarhy::LoadRegions()
{
    GuardedCall([this] {
        lbRegions->clear();
        for (const TKladrRegion &r : TKladrImport::BufferRegions(DB())) {
            auto *item = new QListWidgetItem(QStringLiteral("%1 %2").arg(r.Code, r.Name), lbRegions);
            item->setData(Qt::UserRole, r.Code);
        }
        if (lbRegions->count() > 0)
            lbRegions->setCurrentRow(0);
    });
}

void TfrmKLADRHierarhy::ShowRegion(const QString &ACode)
{
    GuardedCall([&] {
        FRegion = ACode;
        tree->clear();
        QHash<QString, QTreeWidgetItem *> byCode;
        QHash<int, QTreeWidgetItem *> orphans;
        for (const TKladrObject &o : TKladrImport::BufferObjects(DB(), ACode)) {
            QTreeWidgetItem *parent = byCode.value(o.ParentCode);
            if (!parent && o.Level > 1) {
                // Objects whose parent is not in the buffer gather under their level.
                parent = orphans.value(o.Level);
                if (!parent) {
                    parent = new QTreeWidgetItem(tree, {QStringLiteral("(без вышестоящего: %1)").arg(LevelNames().value(o.Level))});
                    orphans.insert(o.Level, parent);
                }
            }
            const QString name = o.Korp.isEmpty() ? o.Name : QStringLiteral("%1 корп. %2").arg(o.Name, o.Korp);
            const QString res = o.Res == u"1" ? QStringLiteral("добавлен")
                                : o.Res == u"2" ? QStringLiteral("найден")
                                : o.Res == u"0" ? QStringLiteral("ошибка")
                                                : QString();
            const QStringList cells{name, o.Socr, o.Code, o.Ind, o.Ocatd, res, o.Error};
            auto *item = parent ? new QTreeWidgetItem(parent, cells) : new QTreeWidgetItem(tree, cells);
            if (o.Res == u"0")
                for (int c = 0; c < cells.size(); ++c)
                    item->setForeground(c, Qt::red);
            byCode.insert(o.Code, item);
        }
        tree->expandToDepth(1);
        btnTransfer->setEnabled(!FRegion.isEmpty());
    });
}

bool TfrmKLADRHierarhy::acFindObjectExecute()
{
    const QString text = edSearch->currentText().trimmed();
    if (!text.isEmpty()) {
        // The text goes to the top of the history, which keeps its hundred latest.
        const int at = edSearch->findText(text);
        if (at >= 0)
            edSearch->removeItem(at);
        edSearch->insertItem(0, text);
        while (edSearch->count() > 100)
            edSearch->removeItem(edSearch->count() - 1);
        edSearch->setCurrentIndex(0);
    }
    bool done = false;
    GuardedCall([&] {
        const TKladrFound f = TKladrImport::FindObject(DB(), text);
        if (f.Type < 0)
            return;
        const QString region = f.Code.left(2);
        for (int i = 0; i < lbRegions->count(); ++i)
            if (lbRegions->item(i)->data(Qt::UserRole).toString() == region) {
                lbRegions->setCurrentRow(i);
                break;
            }
        if (FRegion != region)
            return;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(2) == f.Code) {
                for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                    p->setExpanded(true);
                tree->setCurrentItem(*it);
                tree->scrollToItem(*it);
                tree->setFocus();
                done = true;
                return;
            }
    });
    if (!done)
        QApplication::beep();
    return done;
}

void TfrmKLADRHierarhy::TransferRegion()
{
    if (FRegion.isEmpty())
        return;
    GuardedCall([&] {
        TbuDBConnection *db = DB();
        QList<TKladrTransferCount> counts;
        try {
            WithWaitCursor([&] { counts = TKladrImport::Transfer(db, {FRegion}); });
            // Opened on its own, the browser's transfer is its own unit; under the import dialog it
            // joins the import's transaction, which the dialog's OK or Cancel ends.
            if (OwnTransaction)
                db->Commit();
        } catch (...) {
            if (OwnTransaction && db->InTransaction())
                db->Rollback();
            throw;
        }
        lblTransfer->setText(TransferText(counts));
        ShowRegion(FRegion);
    });
}

void RegisterAddressDirsForms()
{
    TbvxClassRegistry::Register<TfrmKLADRImport>();
    TbvxClassRegistry::Register<TfrmKLADRHierarhy>();
    // The address dialog offers the register's search where the schema keeps FIAS addresses.
    SelectFiasAddressHook = &SelectFiasAddress;
}
