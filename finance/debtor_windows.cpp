// The debtor screens of bxPos (see the header).
#include "debtor_windows.h"
#include "list_helpers.h"
#include "import_target_fields.h"

#include "imports/data/debtor_files.h"
#include "payments/data/payment_files.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/read_route.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

using R = TDebtorRoutines;

using namespace poslists;

// Picks the Russian form of "record" for a number. The last two digits are tested before the last
// one, because 11 to 14 are exceptions: 21 gives "запись", 22 gives "записи", but 112 has n100 =
// 12 and gives "записей".
QString Words(int N)
{
    const int n100 = N % 100, n10 = N % 10;
    if (n100 >= 11 && n100 <= 14)
        return QStringLiteral("записей");
    if (n10 == 1)
        return QStringLiteral("запись");
    if (n10 >= 2 && n10 <= 4)
        return QStringLiteral("записи");
    return QStringLiteral("записей");
}

// The processing state of a row: a mark on processed rows (the heading above names the state).
void SetStateCell(QTableWidget *AGrid, int ARow, const QString &AProcessType)
{
    // The item must exist before the tooltip and the icon are set on it, hence the cell with a
    // single space. The state itself is readable only in the tooltip and in the group's heading.
    SetCell(AGrid, ARow, 0, QStringLiteral(" "));
    AGrid->item(ARow, 0)->setToolTip(TDebtorRoutines::StateText(AProcessType));
    if (AProcessType == u"1")
        AGrid->item(ARow, 0)->setIcon(AGrid->style()->standardIcon(QStyle::SP_DialogApplyButton));
}

// Rows grouped by processing state, the unprocessed first, each group under a bold heading row
// that selects nothing. Returns per grid row the index of its item, -1 for a heading.
QList<int> GroupByState(QTableWidget *AGrid, const QStringList &AStates)
{
    // The indexes are sorted, not the items, so the caller's list keeps its order. An empty state
    // compares less than any other text, which puts the unprocessed rows first, and the stable
    // sort keeps the loaded order inside a group.
    QList<int> order(AStates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return AStates[a] < AStates[b]; });
    QList<int> rows;
    // For the states "1", "", "1" the order becomes 1, 0, 2 and the result is -1, 1, -1, 0, 2: a
    // heading, the unprocessed item, a second heading and the two processed items.
    for (int k = 0; k < order.size(); ++k) {
        // The test for k == 0 gives the first group its heading and also keeps order[k - 1] from
        // being read before the start of the list.
        if (k == 0 || AStates[order[k]] != AStates[order[k - 1]])
            rows << -1;
        rows << order[k];
    }
    // Spans belong to row numbers and outlive a refill. Left in place, a heading's span from the
    // previous grouping would cover the cells of an ordinary row.
    AGrid->clearSpans();
    AGrid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] >= 0)
            continue;
        // A heading is added only together with the item after it, so rows[i + 1] exists and is an
        // item of this group.
        const QString state = AStates[rows[i + 1]];
        const QString text = TDebtorRoutines::StateText(state);
        // The caption is the state's text if it has one, "Не обработано" for an empty state, and
        // otherwise the bare state code, so an unknown state still gets a heading that can be
        // read.
        auto *heading = new QTableWidgetItem(!text.isEmpty() ? text : state.isEmpty() ? QStringLiteral("Не обработано") : state);
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        // Enabled but without the selectable flag: a click on the heading leaves it unselected,
        // while it isn't drawn greyed out.
        heading->setFlags(Qt::ItemIsEnabled);
        heading->setData(Qt::UserRole, state);
        AGrid->setItem(i, 0, heading);
        // The cells hidden under the span need unselectable items as well. Setting them also
        // replaces whatever items an earlier fill left in this row.
        for (int c = 1; c < AGrid->columnCount(); ++c) {
            auto *blank = new QTableWidgetItem;
            blank->setFlags(Qt::ItemIsEnabled);
            AGrid->setItem(i, c, blank);
        }
        AGrid->setSpan(i, 0, 1, AGrid->columnCount());
    }
    return rows;
}

} // namespace
// ---------------------------------------------------------------------------------------------

TfrmImportClientDebts::TfrmImportClientDebts(QWidget *AParent, TbuDBConnection *ADB) : TfrmImportData(AParent, ADB)
{
    setObjectName(QStringLiteral("TfrmImportClientDebts"));
    setWindowTitle(QStringLiteral("Импорт должников"));
    // The target fields and the captions are both built from LineFields() in the same order, so
    // the two lists match by index.
    const QList<TImportTargetField> fields = ImportTargetFields(R::LineFields());
    QStringList captions;
    for (const auto &lf : R::LineFields())
        captions << lf.Caption;
    SetImportTarget(R::LinesTable(), fields, captions);
    SetFileLineNoField(R::FileLineNoField());
    // Debtor lists mostly come as workbooks; a template may say otherwise.
    cmbFileFormat->setCurrentIndex(int(TFileFormat::ffXLS));

    auto *pnlImmediate = new QWidget(this);
    pnlImmediate->setObjectName(QStringLiteral("pnlImmediate"));
    auto *immediate = new QHBoxLayout(pnlImmediate);
    immediate->setContentsMargins(0, 0, 0, 0);
    btnImport = NewButton(pnlImmediate, QStringLiteral("Импорт"), "btnImport");
    btnImport->setToolTip(QStringLiteral("Осуществить импорт файла без закрытия окна"));
    immediate->addWidget(btnImport);
    immediate->addStretch(1);
    auto *pnlConfirm = new QWidget(this);
    pnlConfirm->setObjectName(QStringLiteral("pnlConfirm"));
    auto *confirm = new QVBoxLayout(pnlConfirm);
    confirm->setContentsMargins(0, 0, 0, 0);
    chkGoToFile = new QCheckBox(QStringLiteral("Перейти к управлению импортированными должниками после закрытия"), pnlConfirm);
    chkGoToFile->setObjectName(QStringLiteral("chkGoToFile"));
    chkAutoProcess = new QCheckBox(QStringLiteral("Запустить обработку должников после закрытия формы"), pnlConfirm);
    chkAutoProcess->setObjectName(QStringLiteral("chkAutoProcess"));
    confirm->addWidget(chkGoToFile);
    confirm->addWidget(chkAutoProcess);
    // The form's object name is the section and the box's object name the key, for reading here
    // and for writing in done(). Changing either name loses the saved choice. Without a
    // configuration the boxes stay unchecked.
    if (TGlobalConfig *g = GlobalConfig()) {
        chkGoToFile->setChecked(g->ReadBoolean(objectName(), chkGoToFile->objectName(), false));
        chkAutoProcess->setChecked(g->ReadBoolean(objectName(), chkAutoProcess->objectName(), false));
    }
    // Nothing to go to or process until a file is imported.
    chkGoToFile->setEnabled(false);
    chkAutoProcess->setEnabled(false);
    // Above the dialog's buttons, which are the last row of the generic layout.
    if (auto *root = qobject_cast<QVBoxLayout *>(layout())) {
        // The position is taken anew for the second panel. With 5 rows the first goes in at 4, the
        // count becomes 6 and the second goes in at 5, which gives the import button, the boxes,
        // then the dialog's buttons.
        root->insertWidget(root->count() - 1, pnlImmediate);
        root->insertWidget(root->count() - 1, pnlConfirm);
    }
    connect(btnImport, &QPushButton::clicked, this, [this] { Import(); });
    resize(820, 600);
}

qint64 TfrmImportClientDebts::Import()
{
    if (FileName().isEmpty() || !QFileInfo::exists(FileName())) {
        ErrorDlg(this, QStringLiteral("Укажите импортируемый файл"), {bvx_mbOK});
        return 0;
    }
    // Cleared before each run so that the id of an earlier import can't pass for the result of
    // this one; DoImport sets it once the file has been written. A result of 0 from Import() means
    // that nothing was imported.
    FImportedNow = 0;
    if (!RunImport(false) || FImportedNow == 0)
        return 0;
    // FFileId changes only after a successful import. If a second attempt in the same window
    // fails, it still holds the file imported before.
    FFileId = FImportedNow;
    chkGoToFile->setEnabled(true);
    chkAutoProcess->setEnabled(true);
    // The settings of the last import are offered the next time.
    SaveTemplate(LastUsedTemplateName());
    return FFileId;
}

void TfrmImportClientDebts::DoImport(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    // A preview is left wholly to the base form; the file record and its lines are written only by
    // the branch below.
    if (AIsPreview) {
        TfrmImportData::DoImport(ARecords, AIsPreview);
        return;
    }
    // The records come already parsed, but the raw content is passed on with them, so the file is
    // read once more here. It may have gone since Import() checked it, hence the exception.
    QFile f(FileName());
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    const QByteArray bytes = f.readAll();
    // Only the name without its folder and the time of the last change are taken from the file's
    // description.
    const QFileInfo info(FileName());
    // The file record and its lines in one piece of work: a failed re-import keeps the old lines.
    FImportedNow = R::ImportFile(FDB, info.fileName(), info.lastModified(), bytes, ARecords);
    InformationDlg(this, QStringLiteral("Импортировано %1 %2").arg(ARecords.size()).arg(Words(int(ARecords.size()))),
                   {bvx_mbOK});
}

void TfrmImportClientDebts::done(int AResult)
{
    // OK closes without importing: only "Импорт" imports.
    if (AResult == QDialog::Accepted)
        if (TGlobalConfig *g = GlobalConfig()) {
            // The boxes are remembered on OK only, so closing by Cancel leaves the saved choices
            // as they were.
            g->WriteBoolean(objectName(), chkGoToFile->objectName(), chkGoToFile->isChecked());
            g->WriteBoolean(objectName(), chkAutoProcess->objectName(), chkAutoProcess->isChecked());
        }
    // This calls QDialog's version directly, not that of TfrmImportData, so closing runs no
    // further step of the generic import form.
    QDialog::done(AResult);
}

// ---------------------------------------------------------------------------------------------

TframeClientDebtsFiles::TframeClientDebtsFiles(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframeClientDebtsFiles"));
    setWindowTitle(QStringLiteral("Файлы должников для импорта в систему"));
    setMinimumSize(560, 390);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    chbAllFiles = new QCheckBox(QStringLiteral("Все файлы"), this);
    chbAllFiles->setObjectName(QStringLiteral("chbAllFiles"));
    bar->addWidget(chbAllFiles);
    acProcess = NewButton(this, QStringLiteral("Обработать"), "acProcess");
    acProcess->setToolTip(QStringLiteral("Обработать текущие данные (для переноса из промежуточной таблицы в систему)"));
    bar->addWidget(acProcess);
    acDelete = NewButton(this, QStringLiteral("Удалить"), "acDelete");
    bar->addWidget(acDelete);
    acRecord = NewButton(this, QStringLiteral("&Просмотр записи..."), "acRecord");
    bar->addWidget(acRecord);
    auto *refresh = NewButton(this, QStringLiteral("Обновить"), "acRefresh");
    bar->addWidget(refresh);
    bar->addStretch(1);
    root->addLayout(bar);
    tbPeriod = new QWidget(this);
    tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
    auto *period = new QHBoxLayout(tbPeriod);
    period->setContentsMargins(0, 0, 0, 0);
    period->addWidget(new QLabel(QStringLiteral("Даты файлов с"), tbPeriod));
    // Unless a saved period replaces them, the dates run from the first of the current month to
    // today.
    const QDate today = QDate::currentDate();
    edFrom = NewDate(tbPeriod, QDate(today.year(), today.month(), 1), "edFrom");
    period->addWidget(edFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), tbPeriod));
    edTo = NewDate(tbPeriod, today, "edTo");
    period->addWidget(edTo);
    period->addStretch(1);
    // The presets, and the period and "Все файлы" of the last session.
    FPeriod = AttachPeriod(period, period->indexOf(edTo) + 1, edFrom, edTo, pdMonth, true);
    // The saved period and the "Все файлы" box are restored before the signals are connected
    // further down, so restoring them doesn't run this frame's Refresh(). Whoever opens the frame
    // calls Refresh() for the first fill.
    FPeriod->LoadState(objectName(), QStringLiteral("period"));
    if (TGlobalConfig *g = GlobalConfig())
        chbAllFiles->setChecked(g->ReadBoolean(objectName(), QStringLiteral("chbAllFiles"), false));
    tbPeriod->setVisible(chbAllFiles->isChecked());
    root->addWidget(tbPeriod);
    auto *split = new QSplitter(Qt::Vertical, this);
    // The order of these captions fixes the column numbers used by the tooltips below and by
    // Refresh(); a new column in the middle shifts both.
    grid = NewGrid(split, {QStringLiteral("Состояние обработки"), QStringLiteral("File ID"), QStringLiteral("Имя файла"),
                           QStringLiteral("Дата загрузки"), QStringLiteral("Всего"), QStringLiteral("Обработано"),
                           QStringLiteral("ОК"), QStringLiteral("Актуально"), QStringLiteral("Дата создания файла")},
                   "grid");
    grid->horizontalHeaderItem(4)->setToolTip(QStringLiteral("К-во записей"));
    grid->horizontalHeaderItem(5)->setToolTip(QStringLiteral("К-во обработанных (за последнее обращение)"));
    grid->horizontalHeaderItem(6)->setToolTip(QStringLiteral("К-во успешно обработанных записей"));
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *box = new QGroupBox(QStringLiteral("Данные о должниках"), split);
    box->setObjectName(QStringLiteral("dckPnlClientDebtsLines"));
    auto *bl = new QVBoxLayout(box);
    frameClientDebtsLines = new TframeClientDebtsLines(box, FDB);
    bl->addWidget(frameClientDebtsLines);
    split->addWidget(grid);
    split->addWidget(box);
    root->addWidget(split, 1);
    // Processing lines can change the state and the counts of their file, so the file list is read
    // again. The id is taken first, because Refresh() moves the selection to the first file.
    frameClientDebtsLines->OnProcessed = [this] {
        const qint64 id = CurrentFileId();
        Refresh();
        GoToFile(id);
    };
    connect(chbAllFiles, &QCheckBox::toggled, this, [this](bool on) {
        tbPeriod->setVisible(on);
        Refresh();
    });
    // The period is only on show with "Все файлы" checked, so a change of a date without it
    // reloads nothing.
    connect(edFrom, &QDateEdit::dateChanged, this, [this] { if (chbAllFiles->isChecked()) Refresh(); });
    connect(edTo, &QDateEdit::dateChanged, this, [this] { if (chbAllFiles->isChecked()) Refresh(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // The lines below follow the selected file. Selecting a row from code takes this path too, as
    // long as the grid's signals aren't blocked.
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] {
        acRecord->setEnabled(CurrentFileId() != 0);
        RefreshLines();
    });
    connect(acRecord, &QPushButton::clicked, this, [this] { ShowRecord(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { ShowRecord(); });
    acRecord->setEnabled(false);
    connect(acProcess, &QPushButton::clicked, this, [this] { Process(); });
    connect(acDelete, &QPushButton::clicked, this, [this] {
        const qint64 id = CurrentFileId();
        if (id == 0 || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить файл импорта?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        // The row is noted before the delete, since Refresh() selects the first file. If the
        // delete fails, neither the list nor the selection changes.
        const int row = grid->currentRow();
        if (Guarded(this, [&] { R::DeleteFile(FDB, id); })) {
            Refresh();
            // The nearest file row; a heading selects nothing.
            for (int r = qMin(row, grid->rowCount() - 1); r >= 0; --r)
                if (FRowFile[r] >= 0) {
                    grid->selectRow(r);
                    break;
                }
        }
    });
    resize(900, 560);
}

TframeClientDebtsFiles::~TframeClientDebtsFiles()
{
    // The check box can still be read here, because QWidget deletes its children only after this
    // body has finished.
    FPeriod->SaveState(objectName(), QStringLiteral("period"));
    if (TGlobalConfig *g = GlobalConfig())
        g->WriteBoolean(objectName(), QStringLiteral("chbAllFiles"), chbAllFiles->isChecked());
}

void TframeClientDebtsFiles::Refresh()
{
    // The list is emptied before the read, so a failed read leaves an empty grid and disabled
    // buttons, not the files of the previous period.
    FFiles.clear();
    Guarded(this, [&] { FFiles = R::Files(FDB, chbAllFiles->isChecked(), edFrom->date(), edTo->date()); });
    // While the grid is rebuilt, its rows and FRowFile don't match, so the selection handler must
    // not run. For the same reason the end of this method sets acRecord and loads the lines
    // itself.
    const QSignalBlocker block(grid);
    QStringList states;
    for (const auto &f : FFiles)
        states << f.ProcessType;
    // FRowFile translates a grid row into an index of FFiles, with -1 for a heading. Code that
    // starts from a grid row has to go through it, as the grouping changes the order and adds
    // rows.
    FRowFile = GroupByState(grid, states);
    for (int i = 0; i < FRowFile.size(); ++i) {
        if (FRowFile[i] < 0)
            continue;
        const auto &f = FFiles[FRowFile[i]];
        SetStateCell(grid, i, f.ProcessType);
        SetCell(grid, i, 1, QString::number(f.FileId), true);
        SetCell(grid, i, 2, f.Name);
        SetCell(grid, i, 3, f.CreateDt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        SetCell(grid, i, 4, QString::number(f.RecCount), true);
        // A negative count is shown as an empty cell, which keeps it apart from a real 0. The next
        // column does the same.
        SetCell(grid, i, 5, f.ProcessedCount < 0 ? QString() : QString::number(f.ProcessedCount), true);
        SetCell(grid, i, 6, f.OkCount < 0 ? QString() : QString::number(f.OkCount), true);
        SetCell(grid, i, 7, f.Actual ? QStringLiteral("Да") : QStringLiteral("Нет"));
        SetCell(grid, i, 8, f.FileAge.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    }
    grid->resizeColumnsToContents();
    // Row 0 is a heading whenever there is a file at all, so the first file is in row 1.
    if (!FFiles.isEmpty())
        grid->selectRow(1);
    // With no files nothing is selected, CurrentFileId() gives 0 and RefreshLines() empties the
    // lower grid.
    acProcess->setEnabled(!FFiles.isEmpty());
    acRecord->setEnabled(CurrentFileId() != 0);
    RefreshLines();
}

// Selects the row of the given file, or with an id of 0 the first one marked as actual. False
// means that it isn't in the loaded list, for example because of the period, and the selection
// stays. The list must have been loaded by Refresh() first.
bool TframeClientDebtsFiles::GoToFile(qint64 AFileId)
{
    for (int i = 0; i < FRowFile.size(); ++i) {
        const int k = FRowFile[i];
        if (k >= 0 && (AFileId != 0 ? FFiles[k].FileId == AFileId : FFiles[k].Actual)) {
            grid->selectRow(i);
            return true;
        }
    }
    return false;
}

QDialog *TframeClientDebtsFiles::ShowRecord()
{
    if (CurrentFileId() == 0)
        return nullptr;
    QDialog *d = NewRecordViewer(this, grid, grid->currentRow());
    // The hook gets the viewer before it opens. As open() returns at once, unlike exec(), the
    // caller receives a dialog that is still on the screen.
    if (OnRecordShown)
        OnRecordShown(d);
    d->open();
    return d;
}

// Gives 0 for no row, a heading or a cleared selection. The selection is tested apart from the row
// because a grid can keep its current cell after the selection has gone.
qint64 TframeClientDebtsFiles::CurrentFileId() const
{
    const int row = grid->currentRow();
    return row >= 0 && row < FRowFile.size() && FRowFile[row] >= 0 && grid->selectionModel()->hasSelection()
               ? FFiles[FRowFile[row]].FileId
               : 0;
}

void TframeClientDebtsFiles::RefreshLines()
{
    const qint64 id = CurrentFileId();
    if (id == 0) {
        frameClientDebtsLines->Clear();
        return;
    }
    // Setting the id only stores it; the lines are read by the Refresh() that follows, so the
    // order matters.
    frameClientDebtsLines->SetParentId(id);
    frameClientDebtsLines->Refresh();
}

void TframeClientDebtsFiles::Process()
{
    // The id is kept over the confirmation and the reload, because Refresh() selects the first
    // file and GoToFile() must return to this one.
    const qint64 id = CurrentFileId();
    if (id == 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Обработать результаты операции импорта?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // Here the second argument is 0 and the list holds a file id; the lines frame passes 1 with
    // the ids of lines. The list is read again even if the call fails.
    Guarded(this, [&] { TDebtorFiles::Process(FDB, 0, {id}); });
    Refresh();
    GoToFile(id);
}

// ---------------------------------------------------------------------------------------------

TframeClientDebtsLines::TframeClientDebtsLines(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframeClientDebtsLines"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    acProcess = NewButton(this, QStringLiteral("Обработать..."), "acProcess");
    acProcess->setToolTip(QStringLiteral("Обработать выделенные строки"));
    bar->addWidget(acProcess);
    acRecord = NewButton(this, QStringLiteral("&Просмотр записи..."), "acRecord");
    bar->addWidget(acRecord);
    acEdit = NewButton(this, QStringLiteral("Изменить..."), "acEdit");
    bar->addWidget(acEdit);
    bar->addStretch(1);
    root->addLayout(bar);
    // Refresh() fills these columns by number from 0 to 10, and the tooltip and the column menu
    // below refer to 9 and 10.
    grid = NewGrid(this, {QStringLiteral("Состояние обработки"), QStringLiteral("Имя клиента"), QStringLiteral("Клиент (ид.)"),
                          QStringLiteral("Сумма задолженности"), QStringLiteral("Дата, на которую есть задолженность"),
                          QStringLiteral("Список телефонов"), QStringLiteral("Список email"), QStringLiteral("Тип уведомления"),
                          QStringLiteral("Ошибка обработки"), QStringLiteral("Состояние"),
                          QStringLiteral("Тип уведомления (код)")},
                   "grid");
    grid->horizontalHeaderItem(9)->setToolTip(QStringLiteral("0 - добавлен в список; 1- был проинформирован"));
    AttachColumnMenu(grid, {9, 10});
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    root->addWidget(grid, 1);
    connect(acProcess, &QPushButton::clicked, this, [this] { Process(); });
    // The buttons follow the current row: on a heading LineOfRow() gives null and all three go
    // off. Editing also needs the edit permission on client_debts_files.
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool line = LineOfRow(grid->currentRow()) != nullptr;
        acProcess->setEnabled(line);
        acRecord->setEnabled(line);
        acEdit->setEnabled(line
                           && TbvxPermissions::Allow(QStringLiteral("client_debts_files"), avEdit, QString(), false));
    });
    connect(acEdit, &QPushButton::clicked, this, [this] { acEditExecute(); });
    acEdit->setEnabled(false);
    // The editor is a function held in a member, so it can be replaced without touching
    // acEditExecute(). Its contract is to change the line in place and return true, or to return
    // false when the user cancels.
    EditLine = [this](R::TLine &L) {
        QDialog d(this);
        d.setObjectName(QStringLiteral("frmClientDebtsLine"));
        d.setWindowTitle(QStringLiteral("Должники для импорта в систему"));
        auto *f = new QFormLayout(&d);
        const auto edit = [&](const QString &ACaption, const QString &AValue, int AMax) {
            auto *e = new QLineEdit(AValue, &d);
            e->setMaxLength(AMax);
            f->addRow(ACaption, e);
            return e;
        };
        auto *name = edit(QStringLiteral("Имя клиента"), L.ClientName, 512);
        auto *phones = edit(QStringLiteral("Список телефонов"), L.Phones, 512);
        auto *mails = edit(QStringLiteral("Список email"), L.Mails, 512);
        auto *debt = edit(QStringLiteral("Сумма задолженности"), L.Debt, 32);
        // A date field can't be empty, so a line without a valid date starts from today.
        auto *date = NewDate(&d, L.DateOn.isValid() ? L.DateOn : QDate::currentDate(), "edDateOn");
        f->addRow(QStringLiteral("Дата, на которую есть задолженность"), date);
        auto *type = edit(QStringLiteral("Тип уведомления"), L.TypeName, 32);
        auto *text = edit(QStringLiteral("Текст уведомления"), L.Text, 512);
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        f->addRow(bb);
        connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        // The line is changed only after OK; a cancelled dialog leaves it as it came. The fields
        // belong to the dialog on the stack and have to be read before this function returns.
        if (d.exec() != QDialog::Accepted)
            return false;
        L.ClientName = name->text().trimmed();
        L.Phones = phones->text().trimmed();
        L.Mails = mails->text().trimmed();
        // The amount stays a text and a decimal comma becomes a point: 1250,50 is stored as
        // 1250.50. Whether it is a number isn't checked here.
        L.Debt = debt->text().trimmed().replace(u',', u'.');
        L.DateOn = date->date();
        L.TypeName = type->text().trimmed();
        L.Text = text->text();
        return true;
    };
    connect(acRecord, &QPushButton::clicked, this, [this] { ShowRecord(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { ShowRecord(); });
    acProcess->setEnabled(false);
    acRecord->setEnabled(false);
}

void TframeClientDebtsLines::acEditExecute()
{
    const R::TLine *current = LineOfRow(grid->currentRow());
    if (!current)
        return;
    // A copy is edited, not the line in FLines. A cancelled edit or a failed write then leaves the
    // shown data alone, and the id is still at hand after Refresh() has replaced FLines and made
    // the pointer invalid.
    R::TLine line = *current;
    if (!EditLine(line))
        return;
    if (!Guarded(this, [&] { R::EditLine(FDB, line); }))
        return;
    Refresh();
    // The line is looked up by its id, because the reload can put it into another row or another
    // group.
    for (int i = 0; i < FRowLine.size(); ++i)
        if (FRowLine[i] >= 0 && FLines[FRowLine[i]].LineId == line.LineId)
            grid->selectRow(i);
}

// Null stands for no row, a heading or a row past the end. The pointer leads into FLines, so it
// holds only until the next Refresh() or Clear().
const TDebtorRoutines::TLine *TframeClientDebtsLines::LineOfRow(int ARow) const
{
    return ARow >= 0 && ARow < FRowLine.size() && FRowLine[ARow] >= 0 ? &FLines[FRowLine[ARow]] : nullptr;
}

QDialog *TframeClientDebtsLines::ShowRecord()
{
    const int row = grid->currentRow();
    if (!LineOfRow(row))
        return nullptr;
    QDialog *d = NewRecordViewer(this, grid, row);
    if (OnRecordShown)
        OnRecordShown(d);
    d->open();
    return d;
}

void TframeClientDebtsLines::SetParentId(qint64 AFileId)
{
    // Only the id is stored, and the grid shows the former file's lines until Refresh() is called.
    FFileId = AFileId;
}

void TframeClientDebtsLines::Clear()
{
    // The lists are emptied before the rows are removed: if the removal changes the selection, the
    // handler finds an empty map and gets null from LineOfRow(). FFileId is kept, so a later
    // Refresh() loads the same file again.
    FLines.clear();
    FRowLine.clear();
    grid->clearSpans();
    grid->setRowCount(0);
    acProcess->setEnabled(false);
    acRecord->setEnabled(false);
    acEdit->setEnabled(false);
}

void TframeClientDebtsLines::Refresh()
{
    if (FFileId == 0)
        return;
    FLines.clear();
    // After a failed read the grid is emptied and the buttons go off, so the lines of another file
    // don't stay under the newly selected one.
    if (!Guarded(this, [&] { FLines = R::Lines(FDB, FFileId); })) {
        Clear();
        return;
    }
    QStringList states;
    for (const auto &l : FLines)
        states << l.ProcessType;
    // FRowLine does for the lines what FRowFile does for the files: a grid row gives an index of
    // FLines, or -1 for a heading.
    FRowLine = GroupByState(grid, states);
    for (int i = 0; i < FRowLine.size(); ++i) {
        if (FRowLine[i] < 0)
            continue;
        const auto &l = FLines[FRowLine[i]];
        SetStateCell(grid, i, l.ProcessType);
        SetCell(grid, i, 1, l.ClientName);
        SetCell(grid, i, 2, l.ClientId ? QString::number(l.ClientId) : QString(), true);
        SetCell(grid, i, 3, Money(l.Debt), true);
        SetCell(grid, i, 4, DateText(l.DateOn));
        SetCell(grid, i, 5, l.Phones);
        SetCell(grid, i, 6, l.Mails);
        SetCell(grid, i, 7, l.TypeName);
        SetCell(grid, i, 8, l.Error);
        // A negative code is shown as an empty cell, while 0 is a real state and is printed. The
        // notification type in the next column is treated alike.
        SetCell(grid, i, 9, l.State < 0 ? QString() : QString::number(l.State), true);
        SetCell(grid, i, 10, l.Type < 0 ? QString() : QString::number(l.Type), true);
    }
    grid->resizeColumnsToContents();
    // The current row can survive the refill without a selection signal, so the button is set
    // again from the new content.
    acProcess->setEnabled(LineOfRow(grid->currentRow()) != nullptr);
}

void TframeClientDebtsLines::Process()
{
    QList<qint64> ids;
    // Headings caught in the selected range give null and are left out, so only real lines are
    // collected.
    for (const auto &r : grid->selectionModel()->selectedRows())
        if (const R::TLine *l = LineOfRow(r.row()))
            ids << l->LineId;
    // The current line is used only when no selected row gave an id, so it isn't added to a
    // selection that leaves it out.
    if (const R::TLine *l = LineOfRow(grid->currentRow()); ids.isEmpty() && l)
        ids << l->LineId;
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Обработать выделенные строки?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The lines go in one call, so they are processed as a whole or not at all.
    Guarded(this, [&] { TDebtorFiles::Process(FDB, 1, ids); });
    // The lines are read again whether or not the processing succeeded. Then the owner is told, if
    // it has set OnProcessed, so that it can bring its file list up to date.
    Refresh();
    if (OnProcessed)
        OnProcessed();
}
// ---------------------------------------------------------------------------------------------

TframeOpJopMan::TframeOpJopMan(QWidget *AParent, TbuDBConnection *ADB) : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframeOpJopMan"));
    setWindowTitle(GetCaption());
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Группа клиентов:"), this));
    cmbClientGroup = new QComboBox(this);
    cmbClientGroup->setObjectName(QStringLiteral("cmbClientGroup"));
    cmbClientGroup->addItem(QStringLiteral("( все группы )"), qint64(0));
    bar->addWidget(cmbClientGroup);
    bar->addWidget(new QLabel(QStringLiteral("Вид счёта:"), this));
    cmbAccountCat = new QComboBox(this);
    cmbAccountCat->setObjectName(QStringLiteral("cmbAccountCat"));
    cmbAccountCat->addItem(QStringLiteral("( все )"), QString());
    bar->addWidget(cmbAccountCat);
    lblAccountType = new QLabel(QStringLiteral("Тип счёта:"), this);
    bar->addWidget(lblAccountType);
    cmbAccountType = new QComboBox(this);
    cmbAccountType->setObjectName(QStringLiteral("cmbAccountType"));
    // Both fixed entries carry an empty value, so Filter() tells them apart by position: 0 is any
    // type, 1 is no type set, and the real types start at 2. Another fixed entry would shift these
    // numbers.
    cmbAccountType->addItem(QStringLiteral("( все )"), QString());
    cmbAccountType->addItem(QStringLiteral("< не задан >"), QString());
    bar->addWidget(cmbAccountType);
    bar->addWidget(new QLabel(QStringLiteral("Период:"), this));
    const QDate today = QDate::currentDate();
    edFrom = NewDate(this, QDate(today.year(), today.month(), 1), "edFrom");
    // The last day is found from the first: one month on and one day back. For February 2024 that
    // is 1 March less a day, 29 February, with no table of month lengths.
    edTo = NewDate(this, QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1), "edTo");
    bar->addWidget(edFrom);
    bar->addWidget(edTo);
    auto *refresh = NewButton(this, QStringLiteral("Обновить"), "acRefresh");
    bar->addWidget(refresh);
    bar->addStretch(1);
    root->addLayout(bar);
    // The three reads share one guard, so a failure in one skips those after it. The lists not yet
    // filled keep their fixed entries and the window still opens.
    Guarded(this, [&] {
        for (const auto &g : TJournalAllClients::ClientGroups(FDB))
            cmbClientGroup->addItem(g.second, g.first);
        for (const auto &c : TJournalAllClients::AccountCats(FDB))
            cmbAccountCat->addItem(c.second, c.first);
        const auto types = TJournalAllClients::AccountTypes(FDB);
        for (const auto &t : types)
            cmbAccountType->addItem(t.second, t.first);
        // Without account types there is nothing to choose by type.
        lblAccountType->setVisible(!types.isEmpty());
        cmbAccountType->setVisible(!types.isEmpty());
    });
    // This stands outside the guarded block so that the read is ended after a failed lookup too.
    R::EndRead(FDB);
    TGlobalConfig *g = GlobalConfig();
    const qint64 group = g ? g->ReadInteger(objectName(), QStringLiteral("cmbClientGroup"), 0) : 0;
    // If the saved group no longer exists, findData() gives -1 and the first entry, all groups, is
    // chosen.
    const int gi = cmbClientGroup->findData(group);
    cmbClientGroup->setCurrentIndex(gi < 0 ? 0 : gi);
    // Connected only after the saved group is restored, so falling back to all groups doesn't
    // overwrite the saved value; only a later change of the choice does.
    connect(cmbClientGroup, &QComboBox::currentIndexChanged, this, [this] {
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteInteger(objectName(), QStringLiteral("cmbClientGroup"), int(cmbClientGroup->currentData().toLongLong()));
    });
    grid = NewGrid(this, {QStringLiteral("Дата операции"), QStringLiteral("Клиент"), QStringLiteral("Балансовый счёт"),
                          QStringLiteral("Операция"), QStringLiteral("Сумма"), QStringLiteral("Валюта"), QStringLiteral("Примечание")},
                   "grid");
    root->addWidget(grid, 1);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    root->addWidget(lblInfo);
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    resize(1000, 600);
}

TJournalAllClients::TFilter TframeOpJopMan::Filter() const
{
    TJournalAllClients::TFilter f;
    f.ClientGroupId = cmbClientGroup->currentData().toLongLong();
    f.AccountCat = cmbAccountCat->currentData().toString();
    // isHidden() is true only if the box itself was hidden, as happens when there are no account
    // types. isVisible() would also be false while the window isn't shown yet, and the choice
    // would be lost.
    const int t = cmbAccountType->isHidden() ? 0 : cmbAccountType->currentIndex();
    // Position 0, or no position at all, means any type, and 1 means accounts without a type. From
    // 2 on the entry's own value is used: the third entry gives tmType with the first type read
    // from the database.
    f.TypeMode = t <= 0 ? TJournalAllClients::tmAny : t == 1 ? TJournalAllClients::tmNotSet : TJournalAllClients::tmType;
    f.AccountType = t >= 2 ? cmbAccountType->currentData().toString() : QString();
    return f;
}

void TframeOpJopMan::Refresh()
{
    // The filters take effect here, at the refresh; a failing fill keeps the rows shown.
    QList<TJournalAllClients::TRow> rows;
    if (!Guarded(this, [&] {
            // The upper bound is the midnight after the last day, so operations late on that day
            // fall before it: 31 March gives 1 April 00:00.
            rows = TJournalAllClients::Rows(FDB, Filter(), QDateTime(edFrom->date(), QTime(0, 0)), QDateTime(edTo->date().addDays(1), QTime(0, 0)));
        })) {
        // The read is ended on this path as well as after a success, and the grid and the counter
        // keep what they showed before.
        R::EndRead(FDB);
        return;
    }
    R::EndRead(FDB);
    // There are no headings in this grid, so row i is simply rows[i] and no map is needed.
    grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        SetCell(grid, i, 0, r.OperDt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        SetCell(grid, i, 1, r.ClientCode);
        SetCell(grid, i, 2, r.AccountName);
        // An operation type without a name is shown by its code, so the cell isn't empty as long
        // as there is a code.
        SetCell(grid, i, 3, r.OperTypeName.isEmpty() ? r.OperType : r.OperTypeName);
        SetCell(grid, i, 4, Money(r.Sum), true);
        SetCell(grid, i, 5, r.Currency);
        SetCell(grid, i, 6, r.Remark);
    }
    grid->resizeColumnsToContents();
    lblInfo->setText(QStringLiteral("Операций: %1").arg(rows.size()));
}

// ---------------------------------------------------------------------------------------------

void BuildDebtorImportMenu(QMenu *AMenu, QWidget *AMainWindow)
{
    QAction *imp = AMenu->addAction(QStringLiteral("Импорт должников"));
    imp->setObjectName(QStringLiteral("acImportClientDebts"));
    QObject::connect(imp, &QAction::triggered, AMainWindow, [AMainWindow] {
        // The dialog lives on the stack until the end of this handler, which is why its check
        // boxes and file id can still be read after it has closed.
        TfrmImportClientDebts dlg(AMainWindow);
        // Only an import gives something to process or go to.
        if (dlg.exec() != QDialog::Accepted || dlg.FileId() == 0)
            return;
        // Processing comes before the list is opened, so the list already shows its outcome. An
        // error caught by the guard doesn't prevent going to the file.
        if (dlg.chkAutoProcess->isChecked())
            Guarded(AMainWindow, [&] { TDebtorFiles::Process(CurrentDBConnection(), 0, {dlg.FileId()}); });
        if (dlg.chkGoToFile->isChecked()) {
            auto *files = new TframeClientDebtsFiles;
            ShowAppWindow(AMainWindow, files);
            // GoToFile() searches the loaded list, so Refresh() has to run first. If the restored
            // filter leaves the file out, the first file stays selected.
            files->Refresh();
            files->GoToFile(dlg.FileId());
        }
    });
    QAction *files = AMenu->addAction(QStringLiteral("Импортированные должники..."));
    files->setObjectName(QStringLiteral("acClientDebtsFiles"));
    QObject::connect(files, &QAction::triggered, AMainWindow, [AMainWindow] {
        // Unlike the journal, each use of this menu item creates another window.
        auto *f = new TframeClientDebtsFiles;
        ShowAppWindow(AMainWindow, f);
        f->Refresh();
    });
}

QAction *AddJournalAction(QMenu *AMenu, QWidget *AMainWindow)
{
    QAction *journal = AMenu->addAction(QStringLiteral("Журнал балансовых счетов..."));
    journal->setObjectName(QStringLiteral("acJoper"));
    QObject::connect(journal, &QAction::triggered, AMainWindow, [AMainWindow] {
        // One journal window: an open one comes forward as it stands.
        if (auto *open = AMainWindow->findChild<TframeOpJopMan *>(QString(), Qt::FindDirectChildrenOnly)) {
            // A minimised window is restored first, then raised and given the focus. Refresh()
            // isn't called, so its filters and rows stay as the user left them.
            open->showNormal();
            open->raise();
            open->activateWindow();
            return;
        }
        // The search above looks only among the direct children of the main window, so "one
        // window" holds as long as ShowAppWindow() makes the new frame such a child.
        auto *f = new TframeOpJopMan;
        ShowAppWindow(AMainWindow, f);
        f->Refresh();
    });
    // The action belongs to the menu that created it; the caller gets a pointer to use, not to
    // delete.
    return journal;
}
