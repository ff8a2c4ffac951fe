// The imported document file screens (see the header).
#include "docoutput/bill_imports_screens.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows imported document files and their lines, and imports new ones. The import dialog stores a
// file through TBillImports and passes its id to ShowFile, which brings the file window to that
// file. The window keeps the records it read in FFiles and FLines, and each tree row stands for
// one record. Reload fills the files and then calls ReloadLines, which fills the lines of the
// selected file and ends in UpdateActions. Actions gather ids, run in the database through
// Waiting, build their error text, and only then read the lists again.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");
const QString kDate = QStringLiteral("dd.MM.yyyy");

} // namespace

QMenu *ColumnMenu(QTreeWidget *ATree)
{
    auto *menu = new QMenu(ATree);
    // The header handler builds a new menu for every request, so each one frees itself on closing
    // instead of piling up under the tree.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The first column says what a row is; it always stays.
    for (int c = 1; c < ATree->columnCount(); ++c) {
        QAction *a = menu->addAction(ATree->headerItem()->text(c));
        a->setCheckable(true);
        a->setChecked(!ATree->isColumnHidden(c));
        // The check means "shown" while the tree stores "hidden", hence the negation. The tree is
        // the connection's context object, and the column index is captured by value because the
        // loop variable is gone by the time the user clicks.
        QObject::connect(a, &QAction::toggled, ATree, [ATree, c](bool On) { ATree->setColumnHidden(c, !On); });
    }
    return menu;
}

namespace {

// Both lists are built here so that they select and offer columns alike. Setting the header labels
// also fixes the column count, so callers hide or resize columns only after this returns. Sorting
// is left off, which SelectedLines and LineAction depend on.
QTreeWidget *NewTree(QWidget *AParent, const char *AName, const QStringList &AHeaders)
{
    auto *t = new QTreeWidget(AParent);
    t->setObjectName(QString::fromLatin1(AName));
    t->setRootIsDecorated(false);
    t->setAlternatingRowColors(true);
    t->setHeaderLabels(AHeaders);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The columns hidden by default are offered by the header's menu.
    t->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the header's own coordinates, so it is the header, not the tree,
    // that maps it to the screen.
    QObject::connect(t->header(), &QWidget::customContextMenuRequested, t, [t](const QPoint &APos) {
        ColumnMenu(t)->exec(t->header()->mapToGlobal(APos));
    });
    return t;
}

// Zero becomes an empty cell, so that the rows with something skipped, failed or deleted stand
// out: 3 gives "3", 0 gives "".
QString Count(int N)
{
    return N > 0 ? QString::number(N) : QString();
}

void Mark(QTreeWidgetItem *AItem, int AColumn, bool AFault)
{
    if (!AFault)
        return;
    QFont f = AItem->font(AColumn);
    f.setBold(true);
    AItem->setFont(AColumn, f);
    AItem->setForeground(AColumn, Qt::red);
}

// Runs the work under the wait cursor. Override cursors form a stack, so each set needs exactly
// one restore, both on return and on an exception, or the application would keep the wait cursor.
// The exception goes on to the caller. Messages are shown after this returns, when the normal
// cursor is back.
template <typename F>
void Waiting(F AWork)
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

bool ImportBillFilesAllowed()
{
    return TbvxPermissions::Allow(QStringLiteral("imp_bill_files"), avView, QString(), true);
}

// ================================================================ import dialog

TfrmImportBillFile::TfrmImportBillFile(QWidget *AParent, TbuDBConnection *ADB) : TfrmImportData(AParent, ADB)
{
    setObjectName(QStringLiteral("frmImportBillFile"));
    setWindowTitle(QStringLiteral("Импорт документов (счетов)"));
    TrimStringsOnImport = true;
    SetImportTarget(QStringLiteral("imp_bill_file_lines"), TBillImports::LineFields(), TBillImports::LineCaptions());
    SetFileLineNoField(QStringLiteral("file_line_no"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlCode"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    lbCode = new QLabel(QStringLiteral("Метод:"), panel);
    lbCode->setToolTip(QStringLiteral("Определяет алгоритм обработки и привязка документов"));
    QFont f = lbCode->font();
    f.setBold(true); // required
    lbCode->setFont(f);
    cbCode = new QComboBox(panel);
    cbCode->setObjectName(QStringLiteral("cbCode"));
    cbCode->setToolTip(lbCode->toolTip());
    cbCode->setMaxVisibleItems(16);
    lbCode->setBuddy(cbCode);
    h->addWidget(lbCode);
    h->addWidget(cbCode, 1);
    // Entry 0 is the "no method" choice with id 0. SetMethod falls back to this index and DoImport
    // refuses its id, so it has to stay first.
    cbCode->addItem(QString(), QVariant(qint64(0)));
    for (const TBillImports::TMethod &m : TBillImports::Methods(FDB ? FDB : DB()))
        cbCode->addItem(m.Name, QVariant(m.Id));
    // Only a box layout can insert at a position; index 0 puts the method above the widgets laid
    // out by the base dialog.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(0, panel);
    // The default opens the file window with the dialog's parent as owner, not the dialog, which
    // is freed when closed.
    ShowFile = [this](qint64 AId) {
        ShowImportBillFiles(parentWidget(), AId);
        QApplication::processEvents();
    };
}

// An unknown id clears the choice instead of keeping the previous one. With entries of ids 0, 12
// and 15, id 15 selects index 2, while 99 is not found (-1) and selects the blank entry 0.
void TfrmImportBillFile::SetMethod(qint64 AId)
{
    const int k = cbCode->findData(QVariant(AId));
    cbCode->setCurrentIndex(k > 0 ? k : 0);
}

qint64 TfrmImportBillFile::Method() const
{
    return cbCode->currentData().toLongLong();
}

// Reads back what WriteTemplateOptions stored. The base class sees every option first; this one is
// then matched by key in any letter case. An empty or non-numeric value converts to 0, so a
// template saved without a method clears the choice.
void TfrmImportBillFile::ApplyTemplateOption(const QString &AKey, const QString &AValue)
{
    TfrmImportData::ApplyTemplateOption(AKey, AValue);
    if (AKey.compare(QLatin1String("imp_bill_code_id"), Qt::CaseInsensitive) == 0)
        SetMethod(AValue.trimmed().toLongLong());
}

void TfrmImportBillFile::WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions)
{
    TfrmImportData::WriteTemplateOptions(AOptions);
    AOptions << qMakePair(QStringLiteral("imp_bill_code_id"), Method() > 0 ? QString::number(Method()) : QString());
}

// A preview goes to the base class and needs no method, as nothing is recorded for it here. A real
// import doesn't call the base version: TBillImports::AddFile takes the records together with the
// method, the file name and the file's modification time.
void TfrmImportBillFile::DoImport(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    if (AIsPreview) {
        TfrmImportData::DoImport(ARecords, AIsPreview);
        return;
    }
    // Checked before anything is written, so a refused import leaves no file row behind. The focus
    // moves to the list, so the user can choose at once.
    if (Method() <= 0) {
        cbCode->setFocus();
        throw EbvxException(QStringLiteral("Укажите \"Метод\""));
    }
    // The file row and its lines go in one piece of work.
    FFileId = TBillImports::AddFile(FDB ? FDB : DB(), Method(), FileName(), QFileInfo(FileName()).lastModified(), ARecords);
    InformationDlg(this,
                   FormatPlural(QStringLiteral("Импортировано %d %s"), ARecords.size(), QStringLiteral("записей"),
                                QStringLiteral("запись"), QStringLiteral("записи")),
                   {bvx_mbOK});
    // Comes last, so the file window is opened only for a file already stored. If AddFile throws,
    // neither the message nor this call is reached and FFileId keeps its former value.
    if (ShowFile)
        ShowFile(FFileId);
}

TfrmImportBillFile *ShowImportBillFileDialog(QWidget *AOwner)
{
    // QPointer turns null when the dialog is deleted on closing, so the static never dangles. The
    // visibility test covers a dialog that is closed but not yet deleted: it is not reused, and a
    // new one takes its place in the pointer.
    static QPointer<TfrmImportBillFile> open;
    if (open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    open = new TfrmImportBillFile(AOwner);
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->setWindowFlag(Qt::Window);
    open->show();
    return open;
}

// ================================================================ files and lines

TframeImportBillFiles::TframeImportBillFiles(QObject *AOwner) : TswDataFrame(AOwner)
{
    // The order of construction matters: the handlers reach both trees, the line panel and the
    // actions, so nothing may fire them until all of these exist. Column numbers used below and in
    // FillFile and FillLine are positions in the header lists, so adding a column means shifting
    // them in all these places.
    setObjectName(QStringLiteral("frameImportBillFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
    tbPeriod->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPeriod->addWidget(new QLabel(QStringLiteral(" Даты файлов "), tbPeriod));
    tbPeriod->addSeparator();
    edFrom = new QDateEdit(QDate::currentDate().addMonths(-1), tbPeriod);
    edTo = new QDateEdit(QDate::currentDate(), tbPeriod);
    for (auto *e : {edFrom, edTo}) {
        e->setDisplayFormat(kDate);
        e->setCalendarPopup(true);
        tbPeriod->addWidget(e);
        // Connected after the starting dates are set, so that construction doesn't call Reload
        // before tvFiles exists. From then on any date change reads the files anew, including one
        // made by code, as in ShowImportBillFiles.
        connect(e, &QDateEdit::dateChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    }
    tbPeriod->addSeparator();
    acNew = tbPeriod->addAction(QStringLiteral("Импортировать"), this, [this] { ShowImportBillFileDialog(window()); });
    acNew->setShortcut(QKeySequence(Qt::Key_Insert));
    acRefresh = tbPeriod->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    acProcess = tbPeriod->addAction(QStringLiteral("Обработать"), this, [this] { GuardedCall([this] { ProcessFile(); }); });
    acProcess->setToolTip(QStringLiteral("Обработать файл"));
    acCancelProcess = tbPeriod->addAction(QStringLiteral("Отменить обработку"), this,
                                          [this] { GuardedCall([this] { FileAction(TBillImports::TFileAction::CancelProcess); }); });
    acCancelProcess->setToolTip(QStringLiteral("Отменить обработку файла"));
    acDelete = tbPeriod->addAction(QStringLiteral("Удалить"), this,
                                   [this] { GuardedCall([this] { FileAction(TBillImports::TFileAction::Delete); }); });
    acDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    tbPeriod->addSeparator();
    acShowLines = tbPeriod->addAction(QStringLiteral("Строки файла"));
    acShowLines->setCheckable(true);
    acShowLines->setChecked(false);
    layout->addWidget(tbPeriod);

    auto *split = new QSplitter(Qt::Vertical, this);
    tvFiles = NewTree(split, "tvFiles",
                      {QStringLiteral("Состояние"), QStringLiteral("File ID"), QStringLiteral("Дата заливки"),
                       QStringLiteral("Метод"), QStringLiteral("Имя файла"), QStringLiteral("Дата файла"),
                       QStringLiteral("Кол-во строк"), QStringLiteral("Кол-во пропущенных строк"), QStringLiteral("Кол-во ошибок"),
                       QStringLiteral("Кол-во документов, удалённых вручную после обработки"), QStringLiteral("Дата обработки")});
    tvFiles->setColumnHidden(9, true);
    tvFiles->setColumnHidden(10, true);
    tvFiles->header()->resizeSection(0, 300);
    tvFiles->header()->resizeSection(3, 200);
    tvFiles->header()->resizeSection(4, 180);
    pnLines = new QWidget(split);
    pnLines->setObjectName(QStringLiteral("dckPnlLines"));
    auto *ll = new QVBoxLayout(pnLines);
    ll->setContentsMargins(0, 0, 0, 0);
    tbLines = new QToolBar(pnLines);
    tbLines->setObjectName(QStringLiteral("tbLines"));
    tbLines->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The handler hangs on triggered, which comes from the user and not from setChecked, so
    // restoring the saved check in DoLoadState doesn't read the lines.
    acHideProcessed = tbLines->addAction(QStringLiteral("Скрыть успешные"), this, [this] { GuardedCall([this] { ReloadLines(); }); });
    acHideProcessed->setToolTip(QStringLiteral("Скрыть успешно обработанные"));
    acHideProcessed->setCheckable(true);
    tbLines->addSeparator();
    // Fills the action member through the reference, while the action kind is copied into the
    // handler, which outlives this call. An empty hint falls back to the caption.
    const auto lineAction = [this](QAction *&AAction, const QString &ACaption, const QString &AHint, TBillImports::TLineAction A) {
        AAction = tbLines->addAction(ACaption, this, [this, A] { GuardedCall([this, A] { LineAction(A); }); });
        AAction->setToolTip(AHint.isEmpty() ? ACaption : AHint);
    };
    lineAction(acMarkToSkip, QStringLiteral("Пометить как не относящийся к обработке"), QString(),
               TBillImports::TLineAction::MarkToSkip);
    lineAction(acUnmarkToSkip, QStringLiteral("Снять метку"), QString(), TBillImports::TLineAction::UnmarkToSkip);
    tbLines->addSeparator();
    lineAction(acProcessLine, QStringLiteral("Обработать"), QStringLiteral("Обработать строку"), TBillImports::TLineAction::Process);
    lineAction(acCancelProcessLine, QStringLiteral("Отменить обработку"), QStringLiteral("Отменить обработку строки"),
               TBillImports::TLineAction::CancelProcess);
    ll->addWidget(tbLines);
    tvLines = NewTree(pnLines, "tvLines",
                      {QStringLiteral("~"), QStringLiteral("Номер строки исходного файла"), QStringLiteral("Клиент"),
                       QStringLiteral("Договор"), QStringLiteral("Балансовый счёт"), QStringLiteral("Клиент: код"),
                       QStringLiteral("Договор: номер"), QStringLiteral("Номер счёта"), QStringLiteral("Дата выставления"),
                       QStringLiteral("Услуга"), QStringLiteral("Валюта"), QStringLiteral("Сумма без НДС"),
                       QStringLiteral("Сумма НДС"), QStringLiteral("Сумма с НДС"), QStringLiteral("Период с"),
                       QStringLiteral("Период по"), QStringLiteral("Кол-во документов, удалённых вручную после обработки")});
    tvLines->headerItem()->setToolTip(0, QStringLiteral("Состояние"));
    tvLines->headerItem()->setToolTip(2, QStringLiteral("Найденный клиент в Brovix"));
    tvLines->setColumnHidden(16, true);
    tvLines->header()->resizeSection(0, 300);
    ll->addWidget(tvLines);
    split->addWidget(tvFiles);
    split->addWidget(pnLines);
    // Hidden explicitly to match the unchecked acShowLines; ReloadLines reads no lines until the
    // panel is switched on.
    pnLines->hide();
    layout->addWidget(split, 1);

    connect(acShowLines, &QAction::toggled, this, [this](bool AOn) {
        // Visibility changes first because ReloadLines looks at it: switching on then reads the
        // lines, switching off empties the list.
        pnLines->setVisible(AOn);
        GuardedCall([this] { ReloadLines(); });
    });
    connect(tvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    connect(tvLines, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Default answers through message boxes. Both are replaceable members, so FileAction and the
    // error reports can run without a dialog.
    Confirm = [this](const QString &AText) { return WarningDlg(this, AText, {bvx_mbOK, bvx_mbCancel}) == mrOk; };
    ShowErrors = [this](const QString &AText) { ErrorDlg(this, AText, {bvx_mbOK}); };
    // Needs every action and both trees. With nothing loaded yet it disables all actions that work
    // on a file or a line.
    UpdateActions();
}

QString TframeImportBillFiles::GetCaption()
{
    return QStringLiteral("Импортированные документы (файлы)");
}

void TframeImportBillFiles::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeImportBillFiles::DoLoadState()
{
    TswDataFrame::DoLoadState();
    const QSignalBlocker b(acHideProcessed);
    // The present check is handed over as the default, so without a saved value the action stays
    // as it is.
    acHideProcessed->setChecked(GlobalReadBoolean(SectionName(), QStringLiteral("acHideProcessed"), acHideProcessed->isChecked()));
}

void TframeImportBillFiles::DoSaveState()
{
    TswDataFrame::DoSaveState();
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteBoolean(SectionName(), QStringLiteral("acHideProcessed"), acHideProcessed->isChecked());
}

void TframeImportBillFiles::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Finds the record by the id kept in the row's first column. The pointer leads into FFiles and is
// good only until Reload replaces that list, so callers copy the id before reloading. Null when
// there is no current row or its id is not in the list. The current row is not the same as the
// selection, which can be empty or hold several rows.
const TBillImports::TFile *TframeImportBillFiles::Current() const
{
    const QTreeWidgetItem *item = tvFiles->currentItem();
    if (!item)
        return nullptr;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const auto &f : FFiles)
        if (f.Id == id)
            return &f;
    return nullptr;
}

QList<qint64> TframeImportBillFiles::SelectedFiles() const
{
    QList<qint64> r;
    for (const QTreeWidgetItem *item : tvFiles->selectedItems())
        r << item->data(0, Qt::UserRole).toLongLong();
    return r;
}

// Row k of the tree is FLines[k], as ReloadLines adds rows in list order and nothing sorts them.
// Sorting the tree alone would return the wrong lines. The records are copies, so they stay usable
// after FLines is reloaded.
QList<TBillImports::TLine> TframeImportBillFiles::SelectedLines() const
{
    QList<TBillImports::TLine> r;
    for (QTreeWidgetItem *item : tvLines->selectedItems()) {
        const int k = tvLines->indexOfTopLevelItem(item);
        if (k >= 0 && k < FLines.size())
            r << FLines[k];
    }
    return r;
}

// Fills a new row in Reload and rewrites an existing one in ReselectHeader. The id in the first
// column's user data is what Current, SelectedFiles and GoToFile go by, so it must be set for
// every row.
void TframeImportBillFiles::FillFile(QTreeWidgetItem *AItem, const TBillImports::TFile &AFile)
{
    AItem->setData(0, Qt::UserRole, AFile.Id);
    AItem->setText(0, AFile.ProcessMsg);
    // The state letters are case-sensitive: 'x' is marked as a fault, whereas 'X' is not and
    // instead blocks processing in UpdateActions and ProcessFile.
    Mark(AItem, 0, AFile.State == u'x' || AFile.State == u'E' || AFile.State == u'e' || AFile.State == u'z');
    AItem->setText(1, QString::number(AFile.Id));
    AItem->setText(2, AFile.CreateDt.toString(kDt));
    AItem->setText(3, AFile.MethodName);
    AItem->setText(4, AFile.FileName);
    AItem->setText(5, AFile.FileDt.toString(kDt));
    AItem->setText(6, QString::number(AFile.Cnt));
    AItem->setText(7, Count(AFile.SkpCnt));
    AItem->setText(8, Count(AFile.ErrCnt));
    Mark(AItem, 8, AFile.ErrCnt > 0);
    AItem->setText(9, Count(AFile.DelCnt));
    AItem->setText(10, AFile.ProcessDt.isValid() ? AFile.ProcessDt.toString(kDt) : QString());
}

void TframeImportBillFiles::FillLine(QTreeWidgetItem *AItem, const TBillImports::TLine &ALine)
{
    AItem->setData(0, Qt::UserRole, ALine.Id);
    // The line's own message takes precedence; the general text for its state is used only when
    // there is none.
    AItem->setText(0, ALine.ProcessMsg.isEmpty() ? TBillImports::LineStateText(ALine.State) : ALine.ProcessMsg);
    Mark(AItem, 0, TBillImports::IsLineFault(ALine.State));
    AItem->setText(1, QString::number(ALine.LineNo));
    AItem->setText(2, ALine.Client);
    AItem->setText(3, ALine.Contract);
    AItem->setText(4, ALine.Account);
    AItem->setText(5, ALine.ClientCode);
    AItem->setText(6, ALine.ContractName);
    AItem->setText(7, ALine.BillNumber);
    AItem->setText(8, ALine.BillDt.toString(kDate));
    AItem->setText(9, ALine.ServiceName);
    AItem->setText(10, ALine.Currency);
    AItem->setText(11, ALine.SumWoVat);
    AItem->setText(12, ALine.VatSum);
    AItem->setText(13, ALine.TotalSum);
    AItem->setText(14, ALine.BeginDt.isValid() ? ALine.BeginDt.toString(kDate) : QString());
    AItem->setText(15, ALine.EndDt.isValid() ? ALine.EndDt.toString(kDate) : QString());
    AItem->setText(16, Count(ALine.DelCnt));
}

// Reads the files of the chosen period and tries to stay on the same file. A selection of several
// files is reduced to one, since making a row current selects it alone.
void TframeImportBillFiles::Reload()
{
    // Taken before the tree is cleared, as Current needs both the row and its record. Zero stands
    // for no current file, and GoToFile rejects it.
    const qint64 current = Current() ? Current()->Id : 0;
    {
        // Clearing and selecting would each announce a changed selection and read lines for a
        // half-filled list. With the tree's signals blocked, the lines are read once, by the call
        // after this block.
        const QSignalBlocker block(tvFiles);
        tvFiles->clear();
        FFiles = TBillImports::Files(DB(), edFrom->date(), edTo->date());
        for (const auto &f : FFiles)
            FillFile(new QTreeWidgetItem(tvFiles), f);
        // On the first load, or when the former file has left the period or was deleted, the last
        // row becomes current. An empty list has no row to choose.
        if (!GoToFile(current) && tvFiles->topLevelItemCount() > 0)
            tvFiles->setCurrentItem(tvFiles->topLevelItem(tvFiles->topLevelItemCount() - 1));
    }
    ReloadLines();
}

// Searches only the rows already loaded and reads nothing from the database; false tells the
// caller that a reload may be needed. Ids of 0 or less never match. Outside Reload, a changed
// selection also refreshes the lines.
bool TframeImportBillFiles::GoToFile(qint64 AId)
{
    for (int i = 0; AId > 0 && i < tvFiles->topLevelItemCount(); ++i)
        if (tvFiles->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
            return true;
        }
    return false;
}

// Updates one row in place, so the file stays selected and its lines are not read again, as a full
// Reload would do. If the id read back matches no loaded file, nothing changes.
void TframeImportBillFiles::ReselectHeader()
{
    const TBillImports::TFile *f = Current();
    if (!f)
        return;
    const TBillImports::TFile fresh = TBillImports::File(DB(), f->Id);
    for (int i = 0; i < FFiles.size(); ++i)
        if (FFiles[i].Id == fresh.Id) {
            FFiles[i] = fresh;
            FillFile(tvFiles->currentItem(), fresh);
        }
}

// Both the tree and FLines are emptied first and filled in the same order, which keeps row and
// record indexes equal. With no file or several files selected the list stays empty. isVisibleTo
// asks whether the panel is hidden within this frame, so lines can also be loaded before the
// window itself is on screen.
void TframeImportBillFiles::ReloadLines()
{
    tvLines->clear();
    FLines.clear();
    // The lines follow one selected file, and only while they are shown.
    const TBillImports::TFile *f = Current();
    if (pnLines->isVisibleTo(this) && f && tvFiles->selectedItems().size() == 1)
        FLines = TBillImports::Lines(DB(), f->Id, acHideProcessed->isChecked());
    for (const auto &l : FLines)
        FillLine(new QTreeWidgetItem(tvLines), l);
    UpdateActions();
}

// Processing looks at the current file, cancelling and deleting at the whole selection. Call it
// after any change of selection or of a line's state.
void TframeImportBillFiles::UpdateActions()
{
    const TBillImports::TFile *f = Current();
    const bool selected = !tvFiles->selectedItems().isEmpty();
    acProcess->setEnabled(f != nullptr && f->State != u'X');
    acCancelProcess->setEnabled(selected);
    acDelete->setEnabled(selected);
    const QList<TBillImports::TLine> lines = SelectedLines();
    for (auto [a, k] : {std::pair{acMarkToSkip, TBillImports::TLineAction::MarkToSkip},
                        {acUnmarkToSkip, TBillImports::TLineAction::UnmarkToSkip},
                        {acProcessLine, TBillImports::TLineAction::Process},
                        {acCancelProcessLine, TBillImports::TLineAction::CancelProcess}}) {
        // One suitable line is enough to enable an action. With five lines selected of which two
        // allow processing, the action is on, and LineAction later passes on just those two.
        bool any = false;
        for (const TBillImports::TLine &l : lines)
            any = any || TBillImports::LineAllows(l.State, k);
        a->setEnabled(any);
    }
}

// Works on the current file alone, however many are selected. The state is tested again here, so a
// direct call obeys the same rule as the action.
void TframeImportBillFiles::ProcessFile()
{
    const TBillImports::TFile *f = Current();
    if (!f || f->State == u'X')
        return;
    // Copied because the record belongs to FFiles, which Reload replaces.
    const qint64 id = f->Id;
    QList<TBillImports::TItemError> errors;
    Waiting([&] { errors = TBillImports::FileAction(DB(), TBillImports::TFileAction::Process, {id}); });
    // Built before Reload, while FFiles still holds the file's name; afterwards the file may be
    // outside the list.
    const QString text = ErrorsText(errors, 1, true);
    Reload();
    if (!text.isEmpty() && ShowErrors)
        ShowErrors(text);
}

// The items named as the user sees them (the file's name, the line's number in its file).
QString TframeImportBillFiles::ErrorsText(const QList<TBillImports::TItemError> &AErrors, int ACount, bool AFiles) const
{
    // An empty result means that everything succeeded, and callers then show nothing.
    if (AErrors.isEmpty())
        return QString();
    QStringList lines;
    for (const TBillImports::TItemError &e : AErrors) {
        QString item;
        if (AFiles) {
            const auto f = std::find_if(FFiles.cbegin(), FFiles.cend(), [&](const auto &AFile) { return AFile.Id == e.Id; });
            // An item no longer in the loaded list is named by its database id, so its message is
            // still reported.
            item = f != FFiles.cend() ? QStringLiteral("Файл \"%1\"").arg(f->FileName) : QStringLiteral("Файл %1").arg(e.Id);
        } else {
            const auto l = std::find_if(FLines.cbegin(), FLines.cend(), [&](const auto &ALine) { return ALine.Id == e.Id; });
            item = l != FLines.cend() ? QStringLiteral("Строка %1").arg(l->LineNo) : QStringLiteral("Строка %1").arg(e.Id);
        }
        lines << item + QStringLiteral(": ") + e.Message;
    }
    // ACount is the number of items sent, not selected: one failure among three gives "Не
    // выполнено: 1 из 3". The messages are appended after the numbers are filled in, so a "%1"
    // inside a message stays plain text.
    return QStringLiteral("Не выполнено: %1 из %2\n\n").arg(AErrors.size()).arg(ACount) + lines.join(u'\n');
}

// Cancels or deletes all selected files after a single question; refusing leaves everything
// untouched. The ids are collected first, so the run doesn't depend on the selection afterwards.
void TframeImportBillFiles::FileAction(TBillImports::TFileAction AAction)
{
    const QList<qint64> ids = SelectedFiles();
    if (ids.isEmpty())
        return;
    const QString text = AAction == TBillImports::TFileAction::Delete
                             ? QStringLiteral("Обработка файла будет отменена и файл будет удалён.")
                             : QStringLiteral("Обработка файла будет отменена.");
    if (!Confirm(text + QStringLiteral("\n\nПродолжить?")))
        return;
    QList<TBillImports::TItemError> errors;
    Waiting([&] { errors = TBillImports::FileAction(DB(), AAction, ids); });
    // Has to precede Reload: a file deleted in a partly failed run or a changed list would
    // otherwise lose the names used in the text.
    const QString failed = ErrorsText(errors, int(ids.size()), true);
    Reload();
    if (!failed.isEmpty() && ShowErrors)
        ShowErrors(failed);
}

// Lines whose state doesn't allow the action are dropped silently and not counted in the error
// text. With none left, the database is not called.
void TframeImportBillFiles::LineAction(TBillImports::TLineAction AAction)
{
    QList<qint64> ids;
    for (const TBillImports::TLine &l : SelectedLines())
        if (TBillImports::LineAllows(l.State, AAction))
            ids << l.Id;
    if (ids.isEmpty())
        return;
    QList<TBillImports::TItemError> errors;
    Waiting([&] { errors = TBillImports::LineAction(DB(), AAction, ids); });
    // Uses the line numbers in FLines, so it comes before the lists are refreshed.
    const QString failed = ErrorsText(errors, int(ids.size()), false);
    // The file's counters and state follow its lines.
    ReselectHeader();
    // A single line is re-read in place, which keeps the selection and leaves the line on view
    // even if "Скрыть успешные" would now filter it out. Index i serves both FLines and the tree.
    // No selection changes here, so the actions are updated by hand; several lines go through
    // ReloadLines, which does that itself.
    if (ids.size() == 1) {
        for (int i = 0; i < FLines.size(); ++i)
            if (FLines[i].Id == ids.first()) {
                FLines[i] = TBillImports::Line(DB(), ids.first());
                FillLine(tvLines->topLevelItem(i), FLines[i]);
            }
        UpdateActions();
    } else {
        ReloadLines();
    }
    if (!failed.isEmpty() && ShowErrors)
        ShowErrors(failed);
}

// With the default AFileId of -1 the window is just opened. Otherwise the loaded rows are tried
// first, and the database is asked only if the file is not among them.
void ShowImportBillFiles(QWidget *AOwner, qint64 AFileId)
{
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeImportBillFiles>());
    if (!form)
        return;
    if (auto *frame = form->findChild<TframeImportBillFiles *>())
        if (AFileId > 0 && !frame->GoToFile(AFileId)) {
            // A file loaded since the window opened, or outside its period, is read anew.
            const TBillImports::TFile f = TBillImports::File(DB(), AFileId);
            // The period is only ever widened, by the loading date and not the file's own date.
            // With 01.05 to 31.05 shown and a file loaded on 03.06, the end moves to 03.06 and the
            // start stays.
            if (f.Id > 0 && f.CreateDt.date() < frame->edFrom->date())
                frame->edFrom->setDate(f.CreateDt.date());
            if (f.Id > 0 && f.CreateDt.date() > frame->edTo->date())
                frame->edTo->setDate(f.CreateDt.date());
            // Needed even if neither date moved: a file loaded today may lie within the period and
            // still be absent from the rows read earlier.
            frame->Reload();
            frame->GoToFile(AFileId);
        }
    QApplication::processEvents();
}

void RegisterBillImportClasses()
{
    TbvxClassRegistry::Register<TframeImportBillFiles>(QStringLiteral("TframeImportBillFiles"));
}
