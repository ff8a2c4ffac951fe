// The debtor screens of bxPos (see the header).
#include "debtor_windows.h"
#include "list_helpers.h"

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

QPushButton *NewButton(QWidget *AParent, const QString &ACaption, const char *AName)
{
    auto *b = new QPushButton(ACaption, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    return b;
}

QComboBox *NewCombo(QWidget *AParent, const QStringList &AItems, const char *AName)
{
    auto *c = new QComboBox(AParent);
    c->setObjectName(QString::fromLatin1(AName));
    c->addItems(AItems);
    return c;
}

QString DateText(const QDate &D)
{
    return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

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

const QString kSection = QStringLiteral("setup");

// "Значение записи": every column of the grid's row with its value, read-only.
QDialog *NewRecordViewer(QWidget *AParent, QTableWidget *AGrid, int ARow)
{
    auto *d = new QDialog(AParent);
    d->setObjectName(QStringLiteral("TfrmViewRecordW"));
    d->setWindowTitle(QStringLiteral("Значение записи"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(d);
    auto *t = NewGrid(d, {QStringLiteral("Поле"), QStringLiteral("Значение")}, "grid");
    t->setRowCount(AGrid->columnCount());
    for (int c = 0; c < AGrid->columnCount(); ++c) {
        SetCell(t, c, 0, AGrid->horizontalHeaderItem(c) ? AGrid->horizontalHeaderItem(c)->text() : QString());
        SetCell(t, c, 1, AGrid->item(ARow, c) ? AGrid->item(ARow, c)->text() : QString());
    }
    t->resizeColumnsToContents();
    l->addWidget(t, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, d);
    bb->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    QObject::connect(bb, &QDialogButtonBox::rejected, d, &QDialog::reject);
    l->addWidget(bb);
    d->resize(520, 360);
    return d;
}

// The processing state of a row: a mark on processed rows (the heading above names the state).
void SetStateCell(QTableWidget *AGrid, int ARow, const QString &AProcessType)
{
    SetCell(AGrid, ARow, 0, QStringLiteral(" "));
    AGrid->item(ARow, 0)->setToolTip(TDebtorRoutines::StateText(AProcessType));
    if (AProcessType == u"1")
        AGrid->item(ARow, 0)->setIcon(AGrid->style()->standardIcon(QStyle::SP_DialogApplyButton));
}

// Rows grouped by processing state, the unprocessed first, each group under a bold heading row
// that selects nothing. Returns per grid row the index of its item, -1 for a heading.
QList<int> GroupByState(QTableWidget *AGrid, const QStringList &AStates)
{
    QList<int> order(AStates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return AStates[a] < AStates[b]; });
    QList<int> rows;
    for (int k = 0; k < order.size(); ++k) {
        if (k == 0 || AStates[order[k]] != AStates[order[k - 1]])
            rows << -1;
        rows << order[k];
    }
    AGrid->clearSpans();
    AGrid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] >= 0)
            continue;
        const QString state = AStates[rows[i + 1]];
        const QString text = TDebtorRoutines::StateText(state);
        auto *heading = new QTableWidgetItem(!text.isEmpty() ? text : state.isEmpty() ? QStringLiteral("Не обработано") : state);
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        heading->setFlags(Qt::ItemIsEnabled);
        heading->setData(Qt::UserRole, state);
        AGrid->setItem(i, 0, heading);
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

QString DebtorsSpoolRoot()
{
    const QString def = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/debtors_spool");
    TGlobalConfig *g = GlobalConfig();
    const QString v = g ? g->ReadString(kSection, QStringLiteral("debts_notify_spool_root"), QString()) : QString();
    return v.trimmed().isEmpty() ? def : v;
}

// ---------------------------------------------------------------------------------------------

TfrmImportClientDebts::TfrmImportClientDebts(QWidget *AParent, TbuDBConnection *ADB) : TfrmImportData(AParent, ADB)
{
    setObjectName(QStringLiteral("TfrmImportClientDebts"));
    setWindowTitle(QStringLiteral("Импорт должников"));
    QList<TImportTargetField> fields;
    QStringList captions;
    for (const auto &lf : R::LineFields()) {
        fields << TImportTargetField{lf.Name,
                                     lf.Kind == 'N'   ? TImportFieldType::Decimal
                                     : lf.Kind == 'D' ? TImportFieldType::Date
                                     : lf.Kind == 'I' ? TImportFieldType::Integer
                                                      : TImportFieldType::String,
                                     lf.MaxSize};
        captions << lf.Caption;
    }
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
    if (TGlobalConfig *g = GlobalConfig()) {
        chkGoToFile->setChecked(g->ReadBoolean(objectName(), chkGoToFile->objectName(), false));
        chkAutoProcess->setChecked(g->ReadBoolean(objectName(), chkAutoProcess->objectName(), false));
    }
    // Nothing to go to or process until a file is imported.
    chkGoToFile->setEnabled(false);
    chkAutoProcess->setEnabled(false);
    // Above the dialog's buttons, which are the last row of the generic layout.
    if (auto *root = qobject_cast<QVBoxLayout *>(layout())) {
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
    FImportedNow = 0;
    if (!RunImport(false) || FImportedNow == 0)
        return 0;
    FFileId = FImportedNow;
    chkGoToFile->setEnabled(true);
    chkAutoProcess->setEnabled(true);
    // The settings of the last import are offered the next time.
    SaveTemplate(LastUsedTemplateName());
    return FFileId;
}

void TfrmImportClientDebts::DoImport(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    if (AIsPreview) {
        TfrmImportData::DoImport(ARecords, AIsPreview);
        return;
    }
    QFile f(FileName());
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    const QByteArray bytes = f.readAll();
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
            g->WriteBoolean(objectName(), chkGoToFile->objectName(), chkGoToFile->isChecked());
            g->WriteBoolean(objectName(), chkAutoProcess->objectName(), chkAutoProcess->isChecked());
        }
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
    const QDate today = QDate::currentDate();
    edFrom = NewDate(tbPeriod, QDate(today.year(), today.month(), 1), "edFrom");
    period->addWidget(edFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), tbPeriod));
    edTo = NewDate(tbPeriod, today, "edTo");
    period->addWidget(edTo);
    period->addStretch(1);
    tbPeriod->setVisible(false);
    root->addWidget(tbPeriod);
    auto *split = new QSplitter(Qt::Vertical, this);
    grid = NewGrid(split, {QStringLiteral("Состояние обработки"), QStringLiteral("File ID"), QStringLiteral("Имя файла"),
                           QStringLiteral("Дата загрузки"), QStringLiteral("Всего"), QStringLiteral("Обработано"),
                           QStringLiteral("ОК"), QStringLiteral("Актуально"), QStringLiteral("Дата создания файла")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *box = new QGroupBox(QStringLiteral("Данные о должниках"), split);
    box->setObjectName(QStringLiteral("dckPnlClientDebtsLines"));
    auto *bl = new QVBoxLayout(box);
    frameClientDebtsLines = new TframeClientDebtsLines(box, FDB);
    bl->addWidget(frameClientDebtsLines);
    split->addWidget(grid);
    split->addWidget(box);
    root->addWidget(split, 1);
    frameClientDebtsLines->OnProcessed = [this] {
        const qint64 id = CurrentFileId();
        Refresh();
        GoToFile(id);
    };
    connect(chbAllFiles, &QCheckBox::toggled, this, [this](bool on) {
        tbPeriod->setVisible(on);
        Refresh();
    });
    connect(edFrom, &QDateEdit::dateChanged, this, [this] { if (chbAllFiles->isChecked()) Refresh(); });
    connect(edTo, &QDateEdit::dateChanged, this, [this] { if (chbAllFiles->isChecked()) Refresh(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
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

void TframeClientDebtsFiles::Refresh()
{
    FFiles.clear();
    Guarded(this, [&] { FFiles = R::Files(FDB, chbAllFiles->isChecked(), edFrom->date(), edTo->date()); });
    const QSignalBlocker block(grid);
    QStringList states;
    for (const auto &f : FFiles)
        states << f.ProcessType;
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
        SetCell(grid, i, 5, f.ProcessedCount < 0 ? QString() : QString::number(f.ProcessedCount), true);
        SetCell(grid, i, 6, f.OkCount < 0 ? QString() : QString::number(f.OkCount), true);
        SetCell(grid, i, 7, f.Actual ? QStringLiteral("Да") : QStringLiteral("Нет"));
        SetCell(grid, i, 8, f.FileAge.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    }
    grid->resizeColumnsToContents();
    if (!FFiles.isEmpty())
        grid->selectRow(1);
    acProcess->setEnabled(!FFiles.isEmpty());
    acRecord->setEnabled(CurrentFileId() != 0);
    RefreshLines();
}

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
    if (OnRecordShown)
        OnRecordShown(d);
    d->open();
    return d;
}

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
    frameClientDebtsLines->SetParentId(id);
    frameClientDebtsLines->Refresh();
}

void TframeClientDebtsFiles::Process()
{
    const qint64 id = CurrentFileId();
    if (id == 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Обработать результаты операции импорта?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    Guarded(this, [&] { R::Process(FDB, 0, {id}); });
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
    grid = NewGrid(this, {QStringLiteral("Состояние обработки"), QStringLiteral("Имя клиента"), QStringLiteral("Клиент (ид.)"),
                          QStringLiteral("Сумма задолженности"), QStringLiteral("Дата, на которую есть задолженность"),
                          QStringLiteral("Список телефонов"), QStringLiteral("Список email"), QStringLiteral("Тип уведомления"),
                          QStringLiteral("Ошибка обработки")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    root->addWidget(grid, 1);
    connect(acProcess, &QPushButton::clicked, this, [this] { Process(); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool line = LineOfRow(grid->currentRow()) != nullptr;
        acProcess->setEnabled(line);
        acRecord->setEnabled(line);
        acEdit->setEnabled(line
                           && TbvxPermissions::Allow(QStringLiteral("client_debts_files"), avEdit, QString(), false));
    });
    connect(acEdit, &QPushButton::clicked, this, [this] { acEditExecute(); });
    acEdit->setEnabled(false);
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
        auto *date = NewDate(&d, L.DateOn.isValid() ? L.DateOn : QDate::currentDate(), "edDateOn");
        f->addRow(QStringLiteral("Дата, на которую есть задолженность"), date);
        auto *type = edit(QStringLiteral("Тип уведомления"), L.TypeName, 32);
        auto *text = edit(QStringLiteral("Текст уведомления"), L.Text, 512);
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        f->addRow(bb);
        connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        if (d.exec() != QDialog::Accepted)
            return false;
        L.ClientName = name->text().trimmed();
        L.Phones = phones->text().trimmed();
        L.Mails = mails->text().trimmed();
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
    R::TLine line = *current;
    if (!EditLine(line))
        return;
    if (!Guarded(this, [&] { R::EditLine(FDB, line); }))
        return;
    Refresh();
    for (int i = 0; i < FRowLine.size(); ++i)
        if (FRowLine[i] >= 0 && FLines[FRowLine[i]].LineId == line.LineId)
            grid->selectRow(i);
}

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
    FFileId = AFileId;
}

void TframeClientDebtsLines::Clear()
{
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
    if (!Guarded(this, [&] { FLines = R::Lines(FDB, FFileId); })) {
        Clear();
        return;
    }
    QStringList states;
    for (const auto &l : FLines)
        states << l.ProcessType;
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
    }
    grid->resizeColumnsToContents();
    acProcess->setEnabled(LineOfRow(grid->currentRow()) != nullptr);
}

void TframeClientDebtsLines::Process()
{
    QList<qint64> ids;
    for (const auto &r : grid->selectionModel()->selectedRows())
        if (const R::TLine *l = LineOfRow(r.row()))
            ids << l->LineId;
    if (const R::TLine *l = LineOfRow(grid->currentRow()); ids.isEmpty() && l)
        ids << l->LineId;
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Обработать выделенные строки?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The lines go in one call, so they are processed as a whole or not at all.
    Guarded(this, [&] { R::Process(FDB, 1, ids); });
    Refresh();
    if (OnProcessed)
        OnProcessed();
}

// ---------------------------------------------------------------------------------------------

TframeJtClientDebtsHistory::TframeJtClientDebtsHistory(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframeJtClientDebtsHistory"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    acNew = NewButton(this, QStringLiteral("Добавить"), "acNew");
    acEdit = NewButton(this, QStringLiteral("Изменить"), "acEdit");
    acDelete = NewButton(this, QStringLiteral("Удалить"), "acDelete");
    bar->addWidget(acNew);
    bar->addWidget(acEdit);
    bar->addWidget(acDelete);
    bar->addStretch(1);
    root->addLayout(bar);
    grid = NewGrid(this, {QStringLiteral("Дата/время изменения уведомления"), QStringLiteral("Дата задолженности"),
                          QStringLiteral("Состояние уведомления"), QStringLiteral("Описание действия"),
                          QStringLiteral("Тип уведомления"), QStringLiteral("Номер"), QStringLiteral("Результат уведомления"),
                          QStringLiteral("Длительность соединения (сек)"), QStringLiteral("Ошибка при уведомлении"),
                          QStringLiteral("Сумма задолженности"), QStringLiteral("Пользователь, внесший изменения"),
                          QStringLiteral("Добавлено вручную")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    root->addWidget(grid, 1);
    EditRow = [this](int &AState, QString &ADescription) {
        bool ok = false;
        QStringList states;
        for (int i = 0; i <= 8; ++i)
            states << R::NotificationStateName(i);
        const QString s = QInputDialog::getItem(this, QStringLiteral("Запись в истории"), QStringLiteral("Состояние уведомления:"),
                                                states, qBound(0, AState, 8), false, &ok);
        if (!ok)
            return false;
        AState = int(states.indexOf(s));
        ADescription = QInputDialog::getText(this, QStringLiteral("Запись в истории"), QStringLiteral("Описание действия:"),
                                             QLineEdit::Normal, ADescription, &ok);
        return ok;
    };
    connect(acNew, &QPushButton::clicked, this, [this] { acNewExecute(); });
    connect(acEdit, &QPushButton::clicked, this, [this] { acEditExecute(); });
    connect(acDelete, &QPushButton::clicked, this, [this] { acDeleteExecute(); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

void TframeJtClientDebtsHistory::SetParent(qint64 ADebtsId, qint64 AClientId)
{
    FDebtsId = ADebtsId;
    FClientId = AClientId;
    Refresh();
}

void TframeJtClientDebtsHistory::Refresh()
{
    FRows.clear();
    if (FClientId != 0 && !Guarded(this, [&] { FRows = R::History(FDB, FClientId); }))
        FRows.clear();
    // Following the current row must not leave a read's transaction open on the server.
    R::EndRead(FDB);
    grid->setRowCount(int(FRows.size()));
    for (int i = 0; i < FRows.size(); ++i) {
        const auto &h = FRows[i];
        // The result and the length belong to a notification only.
        const bool notice = h.State == 5;
        SetCell(grid, i, 0, h.NotificationDate.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        SetCell(grid, i, 1, DateText(h.DateOn));
        SetCell(grid, i, 2, R::NotificationStateName(h.State));
        SetCell(grid, i, 3, h.Description);
        SetCell(grid, i, 4, R::NotificationTypeName(h.Type));
        SetCell(grid, i, 5, h.Number);
        SetCell(grid, i, 6, notice ? R::NotifyResultName(h.Result) : QString());
        SetCell(grid, i, 7, notice ? h.Length : QString(), true);
        SetCell(grid, i, 8, h.Error);
        SetCell(grid, i, 9, Money(h.Debt), true);
        SetCell(grid, i, 10, h.ChangerName);
        SetCell(grid, i, 11, h.Manual ? QStringLiteral("Да") : QStringLiteral("Нет"));
    }
    grid->resizeColumnsToContents();
    UpdateActions();
}

void TframeJtClientDebtsHistory::UpdateActions()
{
    const int row = grid->currentRow();
    const bool manual = row >= 0 && row < FRows.size() && grid->selectionModel()->hasSelection() && FRows[row].Manual;
    acNew->setEnabled(FDebtsId != 0);
    acEdit->setEnabled(manual);
    acDelete->setEnabled(manual);
}

void TframeJtClientDebtsHistory::acNewExecute()
{
    if (FDebtsId == 0)
        return;
    int state = 5;
    QString text;
    if (!EditRow(state, text))
        return;
    qint64 id = 0;
    if (!Guarded(this, [&] { id = R::AddHistory(FDB, FDebtsId, state, text, QDateTime()); }))
        return;
    Refresh();
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == id)
            grid->selectRow(i);
}

void TframeJtClientDebtsHistory::acEditExecute()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= FRows.size() || !FRows[row].Manual)
        return;
    const qint64 id = FRows[row].Id;
    int state = FRows[row].State;
    QString text = FRows[row].Description;
    if (!EditRow(state, text))
        return;
    if (!Guarded(this, [&] { R::EditHistory(FDB, id, state, text, QDateTime()); }))
        return;
    Refresh();
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == id)
            grid->selectRow(i);
}

void TframeJtClientDebtsHistory::acDeleteExecute()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= FRows.size() || !FRows[row].Manual)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить запись в истории?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    if (!Guarded(this, [&] { R::DeleteHistory(FDB, FRows[row].Id); }))
        return;
    Refresh();
    if (grid->rowCount() > 0)
        grid->selectRow(qMin(row, grid->rowCount() - 1));
}

// ---------------------------------------------------------------------------------------------

TfrmJTClientDebtsGroupSettings::TfrmJTClientDebtsGroupSettings(QWidget *AParent, TbuDBConnection *ADB) : QDialog(AParent)
{
    setObjectName(QStringLiteral("TfrmJTClientDebtsGroupSettings"));
    setWindowTitle(QStringLiteral("Групповые установки свойств Уведомлений"));
    TbuDBConnection *db = ADB ? ADB : CurrentDBConnection();
    auto *root = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    const auto row = [&](int r, QCheckBox *&AChb, const char *AName, const QString &AHint, const QString &ACaption, QWidget *AEdit) {
        AChb = new QCheckBox(ACaption, this);
        AChb->setObjectName(QString::fromLatin1(AName));
        AChb->setToolTip(AHint);
        form->addWidget(AChb, r, 0);
        form->addWidget(AEdit, r, 1);
        AEdit->setEnabled(false);
        connect(AChb, &QCheckBox::toggled, AEdit, &QWidget::setEnabled);
    };
    cbType = NewCombo(this, {R::NotificationTypeName(0), R::NotificationTypeName(1)}, "cbType");
    // The type starts at the default type of the options.
    Guarded(this, [&] { cbType->setCurrentIndex(qBound(0, R::Options(db).Values.value(QStringLiteral("def_notific_type")).toInt(), 1)); });
    R::EndRead(db);
    edDateFrom = NewDate(this, QDate::currentDate(), "edDateFrom");
    edDateOn = NewDate(this, QDate::currentDate(), "edDateOn");
    edDateDisconnect = NewDate(this, QDate::currentDate(), "edDateDisconnect");
    row(0, chbType, "chbType", QStringLiteral("Изменить тип"), QStringLiteral("Тип"), cbType);
    row(1, chbDateFrom, "chbDateFrom", QStringLiteral("Изменить дату начала"), QStringLiteral("с"), edDateFrom);
    row(2, chbDateOn, "chbDateOn", QStringLiteral("Изменить дату конца"), QStringLiteral("по"), edDateOn);
    row(3, chbDateDisconnect, "chbDateDisconnect", QString(), QStringLiteral("Дата отключения"), edDateDisconnect);
    root->addLayout(form);
    pnlAdditional = new QGroupBox(this);
    pnlAdditional->setObjectName(QStringLiteral("pnlAdditional"));
    auto *add = new QVBoxLayout(pnlAdditional);
    chbResetPhones = new QCheckBox(QStringLiteral("Переинициализировать список телефонов"), pnlAdditional);
    chbResetPhones->setObjectName(QStringLiteral("chbResetPhones"));
    chbResetPhones->setToolTip(QStringLiteral("Вернуть список телефонов к начальному, собранному из всех контактных телефонов клиента"));
    chbResetMails = new QCheckBox(QStringLiteral("Переинициализировать список email"), pnlAdditional);
    chbResetMails->setObjectName(QStringLiteral("chbResetMails"));
    chbResetMails->setToolTip(QStringLiteral("Вернуть список email к начальному, собранному из всех контактных адресов почты клиента "));
    chbResetDebt = new QCheckBox(QStringLiteral("Переинициализировать сумму долга"), pnlAdditional);
    chbResetDebt->setObjectName(QStringLiteral("chbResetDebt"));
    chbResetDebt->setToolTip(QStringLiteral("Вычислить сумму долга за тек. период, указанный для данного клиента "));
    chbResetAddress = new QCheckBox(QStringLiteral("Переинициализировать адрес"), pnlAdditional);
    chbResetAddress->setObjectName(QStringLiteral("chbResetAddress"));
    chbResetAddress->setToolTip(QStringLiteral("Вернуть адрес клиента к начальному"));
    add->addWidget(chbResetPhones);
    add->addWidget(chbResetMails);
    add->addWidget(chbResetDebt);
    add->addWidget(chbResetAddress);
    // A recalculation that deletes the rows of clients who paid needs the delete right.
    Guarded(this, [&] { FDeletesOldRecords = R::DeletesOldRecords(db); });
    root->addWidget(pnlAdditional);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetSettingMode(cdgsmUpdate);
}

void TfrmJTClientDebtsGroupSettings::SetSettingMode(TMode AMode)
{
    FMode = AMode;
    pnlAdditional->setEnabled(AMode == cdgsmUpdate);
    chbResetDebt->setEnabled(!FDeletesOldRecords || TbvxPermissions::Allow(QStringLiteral("jt_client_debts"), avDelete, QString(), false));
}

TDebtorRoutines::TGroupChange TfrmJTClientDebtsGroupSettings::Change() const
{
    R::TGroupChange c;
    c.SetType = chbType->isChecked();
    c.Type = cbType->currentIndex();
    c.SetDateFrom = chbDateFrom->isChecked();
    c.DateFrom = edDateFrom->date();
    c.SetDateOn = chbDateOn->isChecked();
    c.DateOn = edDateOn->date();
    c.SetDisconnect = chbDateDisconnect->isChecked();
    c.DateDisconnect = edDateDisconnect->date();
    const bool more = pnlAdditional->isEnabled();
    c.ResetPhones = more && chbResetPhones->isChecked();
    c.ResetMails = more && chbResetMails->isChecked();
    c.ResetAddress = more && chbResetAddress->isChecked();
    c.ResetDebt = more && chbResetDebt->isEnabled() && chbResetDebt->isChecked();
    return c;
}

TDebtorRoutines::TCreate TfrmJTClientDebtsGroupSettings::Create() const
{
    R::TCreate c;
    c.SetType = chbType->isChecked();
    c.Type = cbType->currentIndex();
    c.SetDateOn = chbDateOn->isChecked();
    c.DateOn = edDateOn->date();
    c.SetDateFrom = chbDateFrom->isChecked();
    c.DateFrom = edDateFrom->date();
    return c;
}

// ---------------------------------------------------------------------------------------------

TfrmJTClientDebtsOptions::TfrmJTClientDebtsOptions(QWidget *AParent, TbuDBConnection *ADB)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TfrmJTClientDebtsOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    Guarded(this, [&] { FOptions = R::Options(FDB); });
    R::EndRead(FDB);
    qint64 known = 1;
    Guarded(this, [&] { known = R::KnownDebtModes(FDB); });
    R::EndRead(FDB);
    const QVariantMap &v = FOptions.Values;
    auto *root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(PageControl);

    auto *main = new QWidget(PageControl);
    main->setObjectName(QStringLiteral("tsMain"));
    auto *mf = new QFormLayout(main);
    auto *period = new QHBoxLayout;
    // An empty period date shows blank (the edit's lowest date stands for "none").
    const auto periodDate = [&](const char *AColumn, const char *AName) {
        auto *e = NewDate(main, QDate(), AName);
        e->setMinimumDate(QDate(1900, 1, 1));
        e->setSpecialValueText(QStringLiteral(" "));
        const QDate d = QDate::fromString(v.value(QString::fromLatin1(AColumn)).toString().left(10), Qt::ISODate);
        e->setDate(d.isValid() ? d : e->minimumDate());
        return e;
    };
    edDateFrom = periodDate("date_from", "edDateFrom");
    edDateOn = periodDate("date_on", "edDateOn");
    period->addWidget(new QLabel(QStringLiteral("с"), main));
    period->addWidget(edDateFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), main));
    period->addWidget(edDateOn);
    mf->addRow(QStringLiteral("Период долга:"), period);
    QStringList calcModes{QStringLiteral("По бил. счетам"), QStringLiteral("По балансу"), QStringLiteral("По балансу 2")};
    // Only the modes the server knows are offered.
    edCalcDebtMode = NewCombo(main, calcModes.mid(0, int(std::clamp<qint64>(known, 1, 2)) + 1), "edCalcDebtMode");
    const auto pick = [&v](QComboBox *C, const char *AColumn) {
        const QVariant x = v.value(QString::fromLatin1(AColumn));
        C->setCurrentIndex(x.isNull() || x.toInt() >= C->count() ? -1 : x.toInt());
    };
    pick(edCalcDebtMode, "calc_debt_mode");
    mf->addRow(QStringLiteral("Режим расчета:"), edCalcDebtMode);
    cbDefNotificType = NewCombo(main, {R::NotificationTypeName(0), R::NotificationTypeName(1)}, "cbDefNotificType");
    pick(cbDefNotificType, "def_notific_type");
    mf->addRow(QStringLiteral("Тип уведомления по умолчанию:"), cbDefNotificType);
    cbBillDateConsMode = NewCombo(main, {QStringLiteral("По датам Начала, Конца периода"), QStringLiteral("По дате выставления")},
                                  "cbBillDateConsMode");
    pick(cbBillDateConsMode, "bill_date_cons_mode");
    mf->addRow(QStringLiteral("Режим учета дат бил. счета:"), cbBillDateConsMode);
    cbStartBillDebtDateConsMode = NewCombo(main, {QStringLiteral("Cамый первый неоплаченный"), QStringLiteral("Самый последний неоплаченный")},
                                           "cbStartBillDebtDateConsMode");
    pick(cbStartBillDebtDateConsMode, "start_bill_debt_date_cons_mode");
    mf->addRow(QStringLiteral("Поиск даты начала задолженности:"), cbStartBillDebtDateConsMode);
    cbStartBillDebtDateMode = NewCombo(main, {QStringLiteral("Дата выставления счета"),
                                              QStringLiteral("Дата, следующая за датой окончания периода счета")},
                                       "cbStartBillDebtDateMode");
    pick(cbStartBillDebtDateMode, "start_bill_debt_date_mode");
    mf->addRow(QStringLiteral("Дата возникновения задолженности:"), cbStartBillDebtDateMode);
    cbStartBillDebtDateCnsDiap = NewCombo(main, {QStringLiteral("В указанном диапазоне расчета"),
                                                 QStringLiteral("В указанном диапазоне и вне диапазона расчета")},
                                          "cbStartBillDebtDateCnsDiap");
    pick(cbStartBillDebtDateCnsDiap, "start_bill_debt_date_cns_diap");
    mf->addRow(QStringLiteral("Диапазон:"), cbStartBillDebtDateCnsDiap);
    PageControl->addTab(main, QStringLiteral("Основные"));

    auto *more = new QWidget(PageControl);
    more->setObjectName(QStringLiteral("tsAdditional"));
    auto *af = new QFormLayout(more);
    edJobCallsMode = NewCombo(more, {QStringLiteral("По всем клиентам"), QStringLiteral("По клиенту")}, "edJobCallsMode");
    pick(edJobCallsMode, "job_calls_mode");
    af->addRow(QStringLiteral("Режим обзвона:"), edJobCallsMode);
    edJobMailsMode = NewCombo(more, {QStringLiteral("По клиенту"), QStringLiteral("По договорам"), QStringLiteral("По клиенту и договорам")},
                              "edJobMailsMode");
    pick(edJobMailsMode, "job_mails_mode");
    af->addRow(QStringLiteral("Режим рассылки:"), edJobMailsMode);
    edMailContrTextFrom = NewCombo(more, {QStringLiteral("Из оповещений по договорам"), QStringLiteral("Из текущего уведомления")},
                                   "edMailContrTextFrom");
    pick(edMailContrTextFrom, "mail_contract_text_from");
    af->addRow(QStringLiteral("Текст при рассылке по договорам:"), edMailContrTextFrom);
    edDebtConsMode = NewCombo(more, {QStringLiteral("Учитывать"), QStringLiteral("Не учитывать")}, "edDebtConsMode");
    edDebtConsMode->setToolTip(QStringLiteral("Режим учета суммы долга: учитывать - в уведомлении участвуют только записи с ненулевой суммой "
                                              "долга, не учитывать - в уведомлении участвуют все записи, отмеченные для уведомления"));
    pick(edDebtConsMode, "debt_cons_mode");
    af->addRow(QStringLiteral("Режим учета суммы долга:"), edDebtConsMode);
    auto *bits = new QGroupBox(QStringLiteral("Опции расчета "), more);
    auto *bl = new QVBoxLayout(bits);
    const int options = v.value(QStringLiteral("calc_debt_options"), 1).toInt();
    const QStringList bitCaptions{QStringLiteral("Учет баланса на сег. день"), QStringLiteral("Удалять старые записи"),
                                  QStringLiteral("Учет параметра \"Период отсрочки задолженности\""),
                                  QStringLiteral("Учитывать начисления на БСУ")};
    for (int b = 1; b <= 4; ++b) {
        auto *chb = new QCheckBox(bitCaptions[b - 1], bits);
        chb->setObjectName(QStringLiteral("chbOption%1").arg(b));
        chb->setChecked(options & (1 << b));
        bl->addWidget(chb);
        OptionBoxes << chb;
    }
    af->addRow(bits);
    PageControl->addTab(more, QStringLiteral("Дополнительно"));

    auto *calls = new QWidget(PageControl);
    calls->setObjectName(QStringLiteral("tsCallOptions"));
    auto *cf = new QGridLayout(calls);
    FNames = R::CallOptionNames();
    const QStringList captions{QStringLiteral("Путь к файлам"), QStringLiteral("Канал"), QStringLiteral("Ид. обзванивающего"),
                               QStringLiteral("Кол-во попыток"), QStringLiteral("Время повтора"), QStringLiteral("Время ожидания"),
                               QStringLiteral("Контекст"), QStringLiteral("Расширение"), QStringLiteral("Приоритет"),
                               QStringLiteral("IP адрес сервера"), QStringLiteral("Ограничение по времени"),
                               QStringLiteral("Кол-во одновременных соединений")};
    for (int i = 0; i < FNames.size(); ++i) {
        auto *label = new QLabel(captions[i] + u':', calls);
        auto *edit = new QLineEdit(calls);
        edit->setObjectName(QStringLiteral("ed_") + FNames[i]);
        auto *button = new QToolButton(calls);
        button->setObjectName(QStringLiteral("sbDefault_") + FNames[i]);
        button->setText(QStringLiteral("По умолчанию"));
        button->setToolTip(QStringLiteral("По умолчанию"));
        button->setCheckable(true);
        button->setAutoRaise(true);
        const QVariant stored = v.value(FNames[i]);
        const QString def = FOptions.Defaults.value(FNames[i]).toString();
        // A parameter without a value of its own follows its default, and shows it so.
        edit->setText(stored.isNull() ? def : stored.toString());
        button->setChecked(stored.isNull());
        edit->setReadOnly(stored.isNull());
        FTyped << (stored.isNull() ? QString() : stored.toString());
        cf->addWidget(label, i, 0);
        cf->addWidget(edit, i, 1);
        cf->addWidget(button, i, 2);
        FEdits << edit;
        FButtons << button;
        connect(button, &QToolButton::toggled, this, [this, i, def](bool down) {
            if (down) {
                FTyped[i] = FEdits[i]->text();
                FEdits[i]->setText(def);
            } else {
                FEdits[i]->setText(FTyped[i]);
            }
            FEdits[i]->setReadOnly(down);
        });
    }
    PageControl->addTab(calls, QStringLiteral("Настройки автообзвона"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edJobMailsMode, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(edCalcDebtMode, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    UpdateEnabled();
    resize(560, 480);
}

void TfrmJTClientDebtsOptions::UpdateEnabled()
{
    edMailContrTextFrom->setEnabled(edJobMailsMode->currentIndex() > 0);
    // With mailing "По клиенту и договорам" only the text of the contracts' notices is offered.
    const int m = edCalcDebtMode->currentIndex();
    for (QComboBox *c : {cbBillDateConsMode, cbStartBillDebtDateConsMode, cbStartBillDebtDateMode, cbStartBillDebtDateCnsDiap})
        c->setEnabled(m != 1);
    OptionBoxes[0]->setEnabled(m == 1);
    OptionBoxes[2]->setEnabled(m == 0);
    OptionBoxes[3]->setEnabled(m == 0);
}

QLineEdit *TfrmJTClientDebtsOptions::CallEdit(const QString &AName) const
{
    const qsizetype i = FNames.indexOf(AName);
    return i < 0 ? nullptr : FEdits[i];
}

QToolButton *TfrmJTClientDebtsOptions::DefaultButton(const QString &AName) const
{
    const qsizetype i = FNames.indexOf(AName);
    return i < 0 ? nullptr : FButtons[i];
}

QVariantMap TfrmJTClientDebtsOptions::Changes() const
{
    QVariantMap c;
    const auto date = [](QDateEdit *E) {
        return E->date().isValid() && E->date() != E->minimumDate() ? QVariant(E->date()) : QVariant(QMetaType(QMetaType::QDate));
    };
    c.insert(QStringLiteral("date_from"), date(edDateFrom));
    c.insert(QStringLiteral("date_on"), date(edDateOn));
    // A mode combo without a selection, or disabled, is no change: the stored value stays.
    const auto mode = [&c](QComboBox *C, const char *AColumn) {
        if (C->isEnabled() && C->currentIndex() >= 0)
            c.insert(QString::fromLatin1(AColumn), qint64(C->currentIndex()));
    };
    mode(edCalcDebtMode, "calc_debt_mode");
    mode(cbDefNotificType, "def_notific_type");
    mode(cbBillDateConsMode, "bill_date_cons_mode");
    mode(cbStartBillDebtDateConsMode, "start_bill_debt_date_cons_mode");
    mode(cbStartBillDebtDateMode, "start_bill_debt_date_mode");
    mode(cbStartBillDebtDateCnsDiap, "start_bill_debt_date_cns_diap");
    mode(edJobCallsMode, "job_calls_mode");
    mode(edJobMailsMode, "job_mails_mode");
    if (!(edJobMailsMode->currentIndex() == 2 && edMailContrTextFrom->currentIndex() != 0))
        mode(edMailContrTextFrom, "mail_contract_text_from");
    mode(edDebtConsMode, "debt_cons_mode");
    int options = 1;
    for (int b = 0; b < OptionBoxes.size(); ++b)
        if (OptionBoxes[b]->isChecked())
            options |= 1 << (b + 1);
    c.insert(QStringLiteral("calc_debt_options"), qint64(options));
    // A parameter whose "По умолчанию" is down keeps no value of its own: it follows the default.
    for (int i = 0; i < FNames.size(); ++i)
        c.insert(FNames[i], FButtons[i]->isChecked() || FEdits[i]->text().trimmed().isEmpty()
                                ? QVariant(QMetaType(QMetaType::QString))
                                : QVariant(FEdits[i]->text().trimmed()));
    return c;
}

bool TfrmJTClientDebtsOptions::Save()
{
    const QVariantMap c = Changes();
    for (const QString &n : FNames) {
        const QString error = R::CheckCallValue(n, c.value(n).toString());
        if (!c.value(n).isNull() && !error.isEmpty()) {
            PageControl->setCurrentIndex(2);
            CallEdit(n)->setFocus();
            ErrorDlg(this, error, {bvx_mbOK});
            return false;
        }
    }
    return Guarded(this, [&] { R::SaveOptions(FDB, c); });
}

// ---------------------------------------------------------------------------------------------

TframeJTClientDebts::TframeJTClientDebts(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframeJTClientDebts"));
    setWindowTitle(QStringLiteral("Должники"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Период задолженности:"), this));
    const QDate today = QDate::currentDate();
    edFrom = NewDate(this, today.addMonths(-1).addDays(1 - today.addMonths(-1).day()), "edFrom");
    edTo = NewDate(this, today, "edTo");
    bar->addWidget(edFrom);
    bar->addWidget(edTo);
    auto *refresh = NewButton(this, QStringLiteral("Обновить"), "acRefresh");
    bar->addWidget(refresh);
    acRecreate = NewButton(this, QStringLiteral("Пересчитать"), "acRecreate");
    bar->addWidget(acRecreate);
    acSendNotification = NewButton(this, QStringLiteral("Отослать"), "acSendNotification");
    acReadAnswers = NewButton(this, QStringLiteral("Получить ответы"), "acReadAnswers");
    acOptions = NewButton(this, QStringLiteral("Настройки"), "acOptions");
    bar->addWidget(acSendNotification);
    bar->addWidget(acReadAnswers);
    bar->addWidget(acOptions);
    acClear = NewButton(this, QStringLiteral("Очистить"), "acClear");
    bar->addWidget(acClear);
    bar->addStretch(1);
    root->addLayout(bar);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Группа клиентов:"), this));
    cbClientGroup = NewCombo(this, {QStringLiteral("( все )")}, "cbClientGroup");
    cbClientGroup->setItemData(0, qint64(0));
    filters->addWidget(cbClientGroup);
    filters->addWidget(new QLabel(QStringLiteral("Форма:"), this));
    cmbClientForm = NewCombo(this, {}, "cmbClientForm");
    cmbClientForm->setToolTip(QStringLiteral("Правовая форма"));
    cmbClientForm->addItem(QStringLiteral("( все )"), -1);
    cmbClientForm->addItem(QStringLiteral("Физ. лица"), 1);
    cmbClientForm->addItem(QStringLiteral("Юр. лица"), 0);
    filters->addWidget(cmbClientForm);
    filters->addWidget(new QLabel(QStringLiteral("Тип клиента:"), this));
    cbClientType = NewCombo(this, {QStringLiteral("( все )")}, "cbClientType");
    cbClientType->setItemData(0, qint64(0));
    filters->addWidget(cbClientType);
    auto *lblCompanyInfo = new QLabel(QStringLiteral("Филиал\\Реквизиты:"), this);
    filters->addWidget(lblCompanyInfo);
    btnCompanyInfoFilter = new QToolButton(this);
    btnCompanyInfoFilter->setObjectName(QStringLiteral("btnCompanyInfoFilter"));
    btnCompanyInfoFilter->setPopupMode(QToolButton::InstantPopup);
    btnCompanyInfoFilter->setMenu(new QMenu(btnCompanyInfoFilter));
    filters->addWidget(btnCompanyInfoFilter);
    Guarded(this, [&] {
        for (const auto &g : TJournalAllClients::ClientGroups(FDB))
            cbClientGroup->addItem(g.second, g.first);
        for (const auto &t : R::ClientTypes(FDB))
            cbClientType->addItem(t.second, t.first);
        for (const auto &ci : R::CompanyInfos(FDB)) {
            QAction *a = btnCompanyInfoFilter->menu()->addAction(ci.second);
            a->setCheckable(true);
            a->setData(ci.first);
            connect(a, &QAction::toggled, this, [this] {
                UpdateCompanyInfoCaption();
                QStringList ids;
                for (const qint64 id : ClientFilter().CompanyInfoIds)
                    ids << QString::number(id);
                if (TGlobalConfig *c = GlobalConfig())
                    c->WriteString(objectName(), QStringLiteral("SelCompanyInfos"), ids.join(u','));
                Refresh();
            });
        }
    });
    // Without branches there is nothing to choose.
    lblCompanyInfo->setVisible(!btnCompanyInfoFilter->menu()->actions().isEmpty());
    btnCompanyInfoFilter->setVisible(!btnCompanyInfoFilter->menu()->actions().isEmpty());
    {
        QList<qint64> chosen;
        if (TGlobalConfig *c = GlobalConfig())
            for (const QString &id : c->ReadString(objectName(), QStringLiteral("SelCompanyInfos"), QString()).split(u',', Qt::SkipEmptyParts))
                chosen << id.toLongLong();
        SetSelCompanyInfos(chosen);
    }
    R::EndRead(FDB);
    chbDetails = new QCheckBox(QStringLiteral("Детализировано"), this);
    chbDetails->setObjectName(QStringLiteral("chbDetails"));
    chbDetails->setToolTip(QStringLiteral("По балансовым, биллинговым счетам"));
    if (TGlobalConfig *c = GlobalConfig())
        chbDetails->setChecked(c->ReadBoolean(objectName(), QStringLiteral("chbDetails"), false));
    connect(chbDetails, &QCheckBox::toggled, this, [this](bool AOn) {
        SaveGridLayout(!AOn);
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(objectName(), QStringLiteral("chbDetails"), AOn);
        grid->clearSelection();
        Refresh();
    });
    filters->addWidget(chbDetails);
    filters->addStretch(1);
    root->addLayout(filters);
    auto *ops = new QHBoxLayout;
    acNew = NewButton(this, QStringLiteral("Добавить..."), "acNew");
    acEdit = NewButton(this, QStringLiteral("Изменить..."), "acEdit");
    acDelete = NewButton(this, QStringLiteral("Удалить"), "acDelete");
    ops->addWidget(acNew);
    ops->addWidget(acEdit);
    ops->addWidget(acDelete);
    acSetChecked = NewButton(this, QStringLiteral("Установить состояние \"Отмечен для уведомления\""), "acSetChecked");
    acResetChecked = NewButton(this, QStringLiteral("Сбросить состояние \"Отмечен для уведомления\""), "acResetChecked");
    acGroupSettings = NewButton(this, QStringLiteral("Групповая установка свойств"), "acGroupSettings");
    acSetState = NewButton(this, QStringLiteral("Установить состояние \"Уведомлен\""), "acSetState");
    acResetState = NewButton(this, QStringLiteral("Сбросить состояние \"Уведомлен\""), "acResetState");
    ops->addWidget(acSetChecked);
    ops->addWidget(acResetChecked);
    ops->addWidget(acSetState);
    ops->addWidget(acResetState);
    ops->addWidget(acGroupSettings);
    ops->addStretch(1);
    root->addLayout(ops);
    auto *split = new QSplitter(Qt::Vertical, this);
    grid = NewGrid(split, {QStringLiteral("Отмечен"), QStringLiteral("Состояние"), QStringLiteral("Имя клиента"),
                           QStringLiteral("Тип уведомления"), QStringLiteral("Сумма задолженности (в базовой валюте)"),
                           QStringLiteral("Дата задолженности"), QStringLiteral("Список телефонов"), QStringLiteral("Список email"),
                           QStringLiteral("Дата начала задолженности"), QStringLiteral("Дата отключения")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *box = new QGroupBox(QStringLiteral("История по уведомлению"), split);
    box->setObjectName(QStringLiteral("dckPnlHistory"));
    auto *bl = new QVBoxLayout(box);
    frameJtClientDebtsHistory = new TframeJtClientDebtsHistory(box, FDB);
    bl->addWidget(frameJtClientDebtsHistory);
    split->addWidget(grid);
    split->addWidget(box);
    root->addWidget(split, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = NewButton(this, QStringLiteral("OK"), "btnOk");
    btnCancel = NewButton(this, QStringLiteral("Отмена"), "btnCancel");
    btnApply = NewButton(this, QStringLiteral("Применить"), "btnApply");
    for (QPushButton *b : {btnOk, btnCancel, btnApply}) {
        buttons->addWidget(b);
        b->setVisible(false);
    }
    btnOk->setToolTip(QStringLiteral("Все изменения подтверждаются только по нажатию кнопки Ok"));
    btnCancel->setToolTip(btnOk->toolTip());
    root->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    RunGroupDialog = [](TfrmJTClientDebtsGroupSettings &D) { return D.exec() == QDialog::Accepted; };
    RunDetailEditor = [](TfrmDebtDetailEditor &D) { return D.exec() == QDialog::Accepted; };
    connect(acEdit, &QPushButton::clicked, this, [this] { EditDetail(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditDetail();
    });
    ChooseClients = [this](QList<qint64> &AIds) {
        TfrmChooseClients d(this, FDB);
        d.SetChecked(AIds);
        if (d.exec() != QDialog::Accepted)
            return false;
        AIds = d.Checked();
        return true;
    };
    AskClearDate = [this](QDateTime &AOnDate) {
        QDialog d(this);
        d.setObjectName(QStringLiteral("TfrmInputValue"));
        d.setWindowTitle(QStringLiteral("Очистить"));
        auto *l = new QVBoxLayout(&d);
        l->addWidget(new QLabel(QStringLiteral("Укажите дату, до которой очистить все данные по уведомлению"), &d));
        auto *date = NewDate(&d, edFrom->date(), "edValue");
        auto *today = new QCheckBox(QStringLiteral("Сегодня"), &d);
        l->addWidget(date);
        l->addWidget(today);
        connect(today, &QCheckBox::toggled, date, [date](bool on) { date->setEnabled(!on); });
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        l->addWidget(bb);
        connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        if (d.exec() != QDialog::Accepted)
            return false;
        // "Сегодня" is this moment, not the start of the day.
        AOnDate = today->isChecked() ? QDateTime::currentDateTime() : QDateTime(date->date(), QTime(0, 0));
        return true;
    };
    connect(acRecreate, &QPushButton::clicked, this, [this] { Recreate(); });
    connect(acClear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(acNew, &QPushButton::clicked, this, [this] { NewDebtors(); });
    connect(acDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(acSetState, &QPushButton::clicked, this, [this] { SetNotified(true); });
    connect(acResetState, &QPushButton::clicked, this, [this] { SetNotified(false); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { CurrentChanged(); });
    connect(acSetChecked, &QPushButton::clicked, this, [this] { SetChecked(true); });
    connect(acResetChecked, &QPushButton::clicked, this, [this] { SetChecked(false); });
    connect(acGroupSettings, &QPushButton::clicked, this, [this] { GroupSettings(); });
    connect(acOptions, &QPushButton::clicked, this, [this] {
        TfrmJTClientDebtsOptions d(this, FDB);
        d.exec();
    });
    connect(acSendNotification, &QPushButton::clicked, this, [this] {
        if (ConfirmationDlg(this, QStringLiteral("Отослать отмеченные уведомления?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        const QString s = SendNotification();
        if (!s.isEmpty())
            InformationDlg(this, s, {bvx_mbOK});
    });
    connect(acReadAnswers, &QPushButton::clicked, this, [this] {
        const QString s = ReadAnswers();
        if (!s.isEmpty())
            InformationDlg(this, s, {bvx_mbOK});
    });
    resize(1000, 620);
}

TfrmDebtDetailEditor::TfrmDebtDetailEditor(QWidget *AParent, const TDebtorRoutines::TDebtDetail &ADetail,
                                           const QList<TDebtorRoutines::TDetailChoice> &AChoices, const QString &ADefaultText)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("TfrmDebtDetailEditor"));
    setWindowTitle(QStringLiteral("Детали по задолженности клиента"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *client = new QLabel(ADetail.ClientCode, this);
    form->addRow(QStringLiteral("Клиент:"), client);
    cmbAccount = NewCombo(this, {}, "cmbAccount");
    cmbBill = NewCombo(this, {}, "cmbBill");
    cmbAccount->addItem(QStringLiteral("( нет )"), qint64(0));
    cmbBill->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const auto &c : AChoices) {
        QComboBox *into = c.IsBill ? cmbBill : cmbAccount;
        into->addItem(c.Currency.isEmpty() ? c.Name : QStringLiteral("%1 (%2)").arg(c.Name, c.Currency), c.Id);
    }
    cmbAccount->setCurrentIndex(std::max(0, cmbAccount->findData(ADetail.AccountId)));
    cmbBill->setCurrentIndex(std::max(0, cmbBill->findData(ADetail.BillId)));
    form->addRow(QStringLiteral("Балансовый счет:"), cmbAccount);
    form->addRow(QStringLiteral("Биллинговый счет:"), cmbBill);
    edDebt = new QLineEdit(ADetail.Debt, this);
    edDebt->setObjectName(QStringLiteral("edDebt"));
    // Kopecks at most; a credit of an account is a negative debt.
    edDebt->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,12}([.,]\\d{0,2})?")), edDebt));
    form->addRow(QStringLiteral("Сумма задолженности:"), edDebt);
    edText = new QPlainTextEdit(ADetail.Text, this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setPlaceholderText(ADefaultText);
    form->addRow(QStringLiteral("Текст уведомления:"), edText);
    root->addLayout(form);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(bb);
    resize(520, 320);
}

qint64 TfrmDebtDetailEditor::AccountId() const { return cmbAccount->currentData().toLongLong(); }
qint64 TfrmDebtDetailEditor::BillId() const { return cmbBill->currentData().toLongLong(); }
QString TfrmDebtDetailEditor::Debt() const { return edDebt->text().trimmed().replace(u',', u'.'); }
QString TfrmDebtDetailEditor::Text() const { return edText->toPlainText(); }

bool TframeJTClientDebts::Detailed() const
{
    return chbDetails && chbDetails->isChecked();
}

namespace {

// What keeps a row selected across a refresh: the debtor's id, or a detail's id (a debtor without
// details by its negated id).
QList<qint64> RowKeys(const QTableWidget *AGrid, const QList<TDebtorRoutines::TDebtor> &ARows,
                      const QList<TDebtorRoutines::TDebtDetail> &ADetails, bool ADetailed)
{
    QList<qint64> keys;
    for (const auto &r : AGrid->selectionModel()->selectedRows()) {
        if (ADetailed && r.row() < ADetails.size())
            keys << (ADetails[r.row()].DetailId ? ADetails[r.row()].DetailId : -ADetails[r.row()].DebtsId);
        else if (!ADetailed && r.row() < ARows.size())
            keys << ARows[r.row()].Id;
    }
    return keys;
}

} // namespace

void TframeJTClientDebts::Refresh()
{
    // The selection was made in the view shown before a toggle; it means nothing in the other.
    const bool wasDetailed = grid->property("detailed").toBool();
    const QList<qint64> keep = wasDetailed == Detailed() ? RowKeys(grid, FRows, FDetails, wasDetailed) : QList<qint64>();
    FRows.clear();
    FDetails.clear();
    Guarded(this, [&] {
        // The list only reads: through the read-only route when it is the session's connection.
        const auto read = [&](TbuDBConnection *DB) {
            if (Detailed())
                FDetails = R::Details(DB, edFrom->date(), edTo->date(), ClientFilter());
            else
                FRows = R::Debtors(DB, edFrom->date(), edTo->date(), ClientFilter());
        };
        if (FDB != CurrentDBConnection() || !RunReadOnly(read))
            read(FDB);
        FDeletesOldRecords = R::DeletesOldRecords(FDB);
    });
    R::EndRead(FDB);
    const QSignalBlocker block(grid);
    grid->clearSelection();
    grid->setProperty("detailed", Detailed());
    if (Detailed())
        FillDetailsGrid();
    else
        FillGrid();
    grid->resizeColumnsToContents();
    LoadGridLayout(Detailed());
    const int n = Detailed() ? int(FDetails.size()) : int(FRows.size());
    for (int i = 0; i < n; ++i) {
        const qint64 key = Detailed() ? (FDetails[i].DetailId ? FDetails[i].DetailId : -FDetails[i].DebtsId) : FRows[i].Id;
        if (keep.contains(key))
            grid->selectionModel()->select(grid->model()->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (!keep.isEmpty() && grid->selectionModel()->hasSelection())
        grid->setCurrentCell(grid->selectionModel()->selectedRows().first().row(), 0, QItemSelectionModel::NoUpdate);
    CurrentChanged();
}

void TframeJTClientDebts::FillGrid()
{
    grid->setColumnCount(10);
    grid->setHorizontalHeaderLabels({QStringLiteral("Отмечен"), QStringLiteral("Состояние"), QStringLiteral("Имя клиента"),
                                     QStringLiteral("Тип уведомления"), QStringLiteral("Сумма задолженности (в базовой валюте)"),
                                     QStringLiteral("Дата задолженности"), QStringLiteral("Список телефонов"),
                                     QStringLiteral("Список email"), QStringLiteral("Дата начала задолженности"),
                                     QStringLiteral("Дата отключения")});
    grid->setRowCount(int(FRows.size()));
    for (int i = 0; i < FRows.size(); ++i) {
        const auto &d = FRows[i];
        SetCell(grid, i, 0, d.Checked ? QStringLiteral("✓") : QString());
        SetCell(grid, i, 1, R::NotificationStateName(d.State));
        SetCell(grid, i, 2, d.ClientCode);
        SetCell(grid, i, 3, R::NotificationTypeName(d.Type));
        SetCell(grid, i, 4, Money(d.Debt), true);
        SetCell(grid, i, 5, DateText(d.DateOn));
        SetCell(grid, i, 6, d.Phones);
        SetCell(grid, i, 7, d.Mails);
        SetCell(grid, i, 8, DateText(d.DateFrom));
        SetCell(grid, i, 9, DateText(d.DateDisconnect));
    }
}

void TframeJTClientDebts::FillDetailsGrid()
{
    grid->setColumnCount(14);
    grid->setHorizontalHeaderLabels({QStringLiteral("Отмечен"), QStringLiteral("Состояние"), QStringLiteral("Имя клиента"),
                                     QStringLiteral("Балансовый счет"), QStringLiteral("Биллинговый счет"),
                                     QStringLiteral("Начало периода счета"), QStringLiteral("Конец периода счета"),
                                     QStringLiteral("Дата выставления счета"), QStringLiteral("Валюта"),
                                     QStringLiteral("Сумма задолженности"),
                                     QStringLiteral("Задолженность клиента (в базовой валюте)"),
                                     QStringLiteral("Дата задолженности"), QStringLiteral("Тип уведомления"),
                                     QStringLiteral("Текст уведомления")});
    grid->setRowCount(int(FDetails.size()));
    for (int i = 0; i < FDetails.size(); ++i) {
        const auto &d = FDetails[i];
        const bool own = d.DetailId != 0;
        SetCell(grid, i, 0, own && d.Checked ? QStringLiteral("✓") : QString());
        SetCell(grid, i, 1, own ? R::NotificationStateName(d.State) : QString());
        SetCell(grid, i, 2, d.ClientCode);
        SetCell(grid, i, 3, d.AccountName.isEmpty() && d.AccountId ? QString::number(d.AccountId) : d.AccountName);
        SetCell(grid, i, 4, d.BillName);
        SetCell(grid, i, 5, DateText(d.BillBegin));
        SetCell(grid, i, 6, DateText(d.BillEnd));
        SetCell(grid, i, 7, DateText(d.BillDate));
        SetCell(grid, i, 8, d.Currency);
        SetCell(grid, i, 9, d.Debt.isEmpty() ? QString() : Money(d.Debt), true);
        SetCell(grid, i, 10, Money(d.DebtorDebt), true);
        SetCell(grid, i, 11, DateText(d.DateOn));
        SetCell(grid, i, 12, R::NotificationTypeName(d.Type));
        SetCell(grid, i, 13, d.NotifyText);
        // The mode's text, not one of the detail's own, is shown greyed.
        if (own && d.Text.trimmed().isEmpty())
            grid->item(i, 13)->setForeground(grid->palette().color(QPalette::Disabled, QPalette::Text));
    }
}

void TframeJTClientDebts::SaveGridLayout(bool ADetailed)
{
    // Only a grid showing that view has its layout.
    if (grid->property("detailed").toBool() != ADetailed || grid->columnCount() == 0)
        return;
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(objectName(), QStringLiteral("grid%1").arg(ADetailed ? 1 : 0),
                       QString::fromLatin1(grid->horizontalHeader()->saveState().toBase64()));
}

void TframeJTClientDebts::LoadGridLayout(bool ADetailed)
{
    TGlobalConfig *c = GlobalConfig();
    const QString state = c ? c->ReadString(objectName(), QStringLiteral("grid%1").arg(ADetailed ? 1 : 0), QString()) : QString();
    if (!state.isEmpty())
        grid->horizontalHeader()->restoreState(QByteArray::fromBase64(state.toLatin1()));
}

void TframeJTClientDebts::EditDetail()
{
    UpdateActions();
    if (!acEdit->isEnabled())
        return;
    const QList<qint64> ids = SelectedDetailIds();
    const auto it = std::find_if(FDetails.cbegin(), FDetails.cend(), [&](const auto &D) { return D.DetailId == ids.value(0); });
    if (it == FDetails.cend())
        return;
    const TDebtorRoutines::TDebtDetail detail = *it;
    QList<TDebtorRoutines::TDetailChoice> choices;
    QString defaultText;
    if (!Guarded(this, [&] {
            choices = R::DetailChoices(FDB, detail.DetailId);
            // The text the detail would get without one of its own.
            defaultText = detail.Text.trimmed().isEmpty() ? detail.NotifyText : QString();
        }))
        return;
    R::EndRead(FDB);
    TfrmDebtDetailEditor d(this, detail, choices, defaultText);
    if (!RunDetailEditor(d))
        return;
    if (!Guarded(this, [&] { R::EditDetail(FDB, detail.DetailId, d.AccountId(), d.BillId(), d.Debt(), d.Text()); }))
        return;
    MarkModified();
    Refresh();
}

QList<qint64> TframeJTClientDebts::SelectedIds() const
{
    QList<qint64> ids;
    for (const auto &r : grid->selectionModel()->selectedRows()) {
        const qint64 id = Detailed() ? (r.row() < FDetails.size() ? FDetails[r.row()].DebtsId : 0)
                                     : (r.row() < FRows.size() ? FRows[r.row()].Id : 0);
        if (id && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QList<qint64> TframeJTClientDebts::SelectedDetailIds() const
{
    QList<qint64> ids;
    if (!Detailed())
        return ids;
    for (const auto &r : grid->selectionModel()->selectedRows())
        if (r.row() < FDetails.size() && FDetails[r.row()].DetailId)
            ids << FDetails[r.row()].DetailId;
    return ids;
}

TDebtorRoutines::TClientFilter TframeJTClientDebts::ClientFilter() const
{
    R::TClientFilter f;
    f.ClientGroupId = cbClientGroup->currentData().toLongLong();
    f.ClientTypeId = cbClientType->currentData().toLongLong();
    f.Physical = cmbClientForm->currentData().toInt();
    for (const QAction *a : btnCompanyInfoFilter->menu()->actions())
        if (a->isChecked())
            f.CompanyInfoIds << a->data().toLongLong();
    return f;
}

void TframeJTClientDebts::SetSelCompanyInfos(const QList<qint64> &AIds)
{
    for (QAction *a : btnCompanyInfoFilter->menu()->actions()) {
        const QSignalBlocker b(a);
        a->setChecked(AIds.contains(a->data().toLongLong()));
    }
    UpdateCompanyInfoCaption();
}

void TframeJTClientDebts::UpdateCompanyInfoCaption()
{
    QStringList names;
    for (const QAction *a : btnCompanyInfoFilter->menu()->actions())
        if (a->isChecked())
            names << a->text();
    btnCompanyInfoFilter->setText(names.isEmpty() ? QStringLiteral("( все )") : names.join(QStringLiteral(", ")));
}

void TframeJTClientDebts::UpdateActions()
{
    const bool any = !SelectedIds().isEmpty();
    // In the detailed view marks, states and deletions need details; the group change works on
    // their debtors.
    const bool own = Detailed() ? !SelectedDetailIds().isEmpty() : any;
    const auto allow = [](TAllowVerb V) { return TbvxPermissions::Allow(QStringLiteral("jt_client_debts"), V, QString(), false); };
    acRecreate->setEnabled(allow(FDeletesOldRecords ? avDelete : avEdit));
    acClear->setEnabled(allow(avDelete));
    acNew->setEnabled(allow(avNew));
    acDelete->setEnabled(own && allow(avDelete));
    acEdit->setEnabled(Detailed() && SelectedDetailIds().size() == 1 && allow(avEdit));
    for (auto *b : {acSetChecked, acResetChecked, acSetState, acResetState})
        b->setEnabled(own && allow(avEdit));
    acGroupSettings->setEnabled(any && allow(avEdit));
}

void TframeJTClientDebts::Recreate()
{
    if (ConfirmationDlg(this, QStringLiteral("Список должников на указанный период будет пересчитан. Продолжить?"),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    Guarded(this, [&] { R::Recreate(FDB, edTo->date(), edFrom->date(), ClientFilter()); });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::SetNotified(bool ANotified)
{
    const bool detailed = Detailed();
    const QList<qint64> ids = detailed ? SelectedDetailIds() : SelectedIds();
    if (ids.isEmpty())
        return;
    const QString q = ANotified ? QStringLiteral("Установить состояние \"Уведомлен\"?") : QStringLiteral("Сбросить состояние \"Уведомлен\"?");
    if (ConfirmationDlg(this, q, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    Guarded(this, [&] {
        if (detailed)
            R::SetDetailsNotified(FDB, ids, ANotified);
        else
            R::SetNotified(FDB, ids, ANotified);
    });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::DeleteSelected()
{
    const bool detailed = Detailed();
    const QList<qint64> ids = detailed ? SelectedDetailIds() : SelectedIds();
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить выбранные записи?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    Guarded(this, [&] {
        if (detailed)
            R::DeleteDetails(FDB, ids);
        else
            R::DeleteDebtors(FDB, ids);
    });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::Clear()
{
    QDateTime on;
    if (!AskClearDate(on))
        return;
    Guarded(this, [&] { R::ClearBefore(FDB, on); });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::NewDebtors()
{
    QList<qint64> clients = FClientsList;
    if (!ChooseClients(clients))
        return;
    FClientsList = clients;
    if (clients.isEmpty())
        return;
    TfrmJTClientDebtsGroupSettings d(this, FDB);
    d.setWindowTitle(QStringLiteral("Групповые установки свойств Уведомлений"));
    d.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmCreate);
    if (!RunGroupDialog(d))
        return;
    qint64 made = 0;
    if (!Guarded(this, [&] { made = R::CreateForClients(FDB, clients, d.Create()); }))
        return;
    InformationDlg(this, QStringLiteral("Было создано %1 из %2 уведомлений о задолженности").arg(made).arg(clients.size()),
                   {bvx_mbOK});
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::CurrentChanged()
{
    UpdateActions();
    const int row = grid->currentRow();
    const bool has = grid->selectionModel()->hasSelection();
    if (Detailed() && row >= 0 && row < FDetails.size() && has)
        frameJtClientDebtsHistory->SetParent(FDetails[row].DebtsId, FDetails[row].ClientId);
    else if (!Detailed() && row >= 0 && row < FRows.size() && has)
        frameJtClientDebtsHistory->SetParent(FRows[row].Id, FRows[row].ClientId);
    else
        frameJtClientDebtsHistory->SetParent(0, 0);
}

void TframeJTClientDebts::SetChecked(bool AChecked)
{
    const bool detailed = Detailed();
    const QList<qint64> ids = detailed ? SelectedDetailIds() : SelectedIds();
    if (ids.isEmpty())
        return;
    Guarded(this, [&] {
        if (detailed)
            R::SetDetailsChecked(FDB, ids, AChecked);
        else
            R::SetChecked(FDB, ids, AChecked);
    });
    MarkModified();
    Refresh();
}

void TframeJTClientDebts::GroupSettings()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    TfrmJTClientDebtsGroupSettings d(this, FDB);
    d.SetSettingMode(TfrmJTClientDebtsGroupSettings::cdgsmUpdate);
    if (!RunGroupDialog(d))
        return;
    const auto change = d.Change();
    if (!change.Any())
        return;
    Guarded(this, [&] { R::GroupUpdate(FDB, ids, change); });
    MarkModified();
    Refresh();
}

QString TframeJTClientDebts::SendNotification()
{
    QString summary;
    // Calls and letters leave the program at once: the changes made so far go first, and the
    // sending commits its own records.
    if (FDialog) {
        Apply();
        R::HoldTransaction(FDB, false);
    }
    Guarded(this, [&] {
        TDebtorNotifyJob::ReadAnswers(FDB, DebtorsSpoolRoot());
        const auto r = TDebtorNotifyJob::PlaceCalls(FDB, DebtorsSpoolRoot());
        summary = r.OutsideHours ? QStringLiteral("Звонки вне разрешённого времени: отложено %1").arg(r.Deferred)
                                 : QStringLiteral("Поставлено звонков: %1, отложено: %2, без номера: %3")
                                       .arg(r.Placed)
                                       .arg(r.Deferred)
                                       .arg(r.Refused);
        // Letters go whatever the call hours.
        summary += QStringLiteral("; писем в очереди: %1").arg(R::QueueMails(FDB));
    });
    if (FDialog)
        R::HoldTransaction(FDB, true);
    Refresh();
    return summary;
}

TframeJTClientDebts::~TframeJTClientDebts()
{
    SaveGridLayout(Detailed());
    if (FDialog)
        EndDialog(false);
}

void TframeJTClientDebts::SetDialog()
{
    if (FDialog)
        return;
    // Whatever the connection held before is not part of this dialog's work.
    if (FDB->InTransaction())
        FDB->Rollback();
    FDialog = true;
    R::HoldTransaction(FDB, true);
    for (QPushButton *b : {btnOk, btnCancel, btnApply})
        b->setVisible(true);
    btnApply->setEnabled(false);
}

void TframeJTClientDebts::MarkModified()
{
    FModified = true;
    if (btnApply)
        btnApply->setEnabled(FDialog);
}

void TframeJTClientDebts::Apply()
{
    if (!FDialog)
        return;
    if (FDB->InTransaction())
        Guarded(this, [&] { FDB->Commit(); });
    FModified = false;
    btnApply->setEnabled(false);
}

void TframeJTClientDebts::Ok()
{
    if (!FDialog)
        return;
    qint64 marked = 0;
    Guarded(this, [&] { marked = R::CheckedCount(FDB, edFrom->date(), edTo->date()); });
    if (marked == 0)
        WarningDlg(this,
                   QStringLiteral("Вы не отметили для уведомления ни одной записи \n(Операции\\Установить состояние "
                                  "\"Отмечен для уведомления\")"),
                   {bvx_mbOK});
    EndDialog(true);
    close();
}

void TframeJTClientDebts::Cancel()
{
    if (!FDialog)
        return;
    EndDialog(false);
    close();
}

void TframeJTClientDebts::EndDialog(bool ACommit)
{
    if (!FDialog)
        return;
    FDialog = false;
    R::HoldTransaction(FDB, false);
    if (FDB->InTransaction()) {
        if (ACommit)
            Guarded(this, [&] { FDB->Commit(); });
        else
            FDB->Rollback();
    }
    FModified = false;
}

void TframeJTClientDebts::closeEvent(QCloseEvent *AEvent)
{
    // Closing any other way than OK takes the changes back.
    EndDialog(false);
    QWidget::closeEvent(AEvent);
}

QString TframeJTClientDebts::ReadAnswers()
{
    QString summary;
    Guarded(this, [&] { summary = QStringLiteral("Получено ответов: %1").arg(TDebtorNotifyJob::ReadAnswers(FDB, DebtorsSpoolRoot())); });
    Refresh();
    return summary;
}

// ---------------------------------------------------------------------------------------------

TfrmChooseClients::TfrmChooseClients(QWidget *AParent, TbuDBConnection *ADB, bool AAccounts)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection()), FAccounts(AAccounts)
{
    setObjectName(QStringLiteral("TfrmChooseClients"));
    setWindowTitle(QStringLiteral("Выбор клиентов"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Код или имя:"), this));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    bar->addWidget(edSearch, 1);
    auto *find = NewButton(this, QStringLiteral("Найти"), "btnSearch");
    bar->addWidget(find);
    root->addLayout(bar);
    grid = NewGrid(this, {AAccounts ? QStringLiteral("Балансовый счёт (клиент)") : QStringLiteral("Клиент")}, "grid");
    root->addWidget(grid, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(bb);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(find, &QPushButton::clicked, this, [this] { Search(); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *AItem) {
        const qint64 id = AItem->data(Qt::UserRole).toLongLong();
        FChecked.removeAll(id);
        if (AItem->checkState() == Qt::Checked)
            FChecked << id;
    });
    resize(420, 480);
}

void TfrmChooseClients::Search()
{
    QList<QPair<qint64, QString>> found;
    Guarded(this, [&] { found = FAccounts ? R::FindAccounts(FDB, edSearch->text(), 500) : R::FindClients(FDB, edSearch->text(), 500); });
    R::EndRead(FDB);
    const QSignalBlocker block(grid);
    grid->setRowCount(int(found.size()));
    for (int i = 0; i < found.size(); ++i) {
        auto *it = new QTableWidgetItem(found[i].second);
        it->setData(Qt::UserRole, found[i].first);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(FChecked.contains(found[i].first) ? Qt::Checked : Qt::Unchecked);
        grid->setItem(i, 0, it);
    }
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
    cmbAccountType->addItem(QStringLiteral("( все )"), QString());
    cmbAccountType->addItem(QStringLiteral("< не задан >"), QString());
    bar->addWidget(cmbAccountType);
    bar->addWidget(new QLabel(QStringLiteral("Период:"), this));
    const QDate today = QDate::currentDate();
    edFrom = NewDate(this, QDate(today.year(), today.month(), 1), "edFrom");
    edTo = NewDate(this, QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1), "edTo");
    bar->addWidget(edFrom);
    bar->addWidget(edTo);
    auto *refresh = NewButton(this, QStringLiteral("Обновить"), "acRefresh");
    bar->addWidget(refresh);
    bar->addStretch(1);
    root->addLayout(bar);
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
    R::EndRead(FDB);
    TGlobalConfig *g = GlobalConfig();
    const qint64 group = g ? g->ReadInteger(objectName(), QStringLiteral("cmbClientGroup"), 0) : 0;
    const int gi = cmbClientGroup->findData(group);
    cmbClientGroup->setCurrentIndex(gi < 0 ? 0 : gi);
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
    const int t = cmbAccountType->isHidden() ? 0 : cmbAccountType->currentIndex();
    f.TypeMode = t <= 0 ? TJournalAllClients::tmAny : t == 1 ? TJournalAllClients::tmNotSet : TJournalAllClients::tmType;
    f.AccountType = t >= 2 ? cmbAccountType->currentData().toString() : QString();
    return f;
}

void TframeOpJopMan::Refresh()
{
    // The filters take effect here, at the refresh; a failing fill keeps the rows shown.
    QList<TJournalAllClients::TRow> rows;
    if (!Guarded(this, [&] {
            rows = TJournalAllClients::Rows(FDB, Filter(), QDateTime(edFrom->date(), QTime(0, 0)), QDateTime(edTo->date().addDays(1), QTime(0, 0)));
        })) {
        R::EndRead(FDB);
        return;
    }
    R::EndRead(FDB);
    grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        SetCell(grid, i, 0, r.OperDt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        SetCell(grid, i, 1, r.ClientCode);
        SetCell(grid, i, 2, r.AccountName);
        SetCell(grid, i, 3, r.OperTypeName.isEmpty() ? r.OperType : r.OperTypeName);
        SetCell(grid, i, 4, Money(r.Sum), true);
        SetCell(grid, i, 5, r.Currency);
        SetCell(grid, i, 6, r.Remark);
    }
    grid->resizeColumnsToContents();
    lblInfo->setText(QStringLiteral("Операций: %1").arg(rows.size()));
}

// ---------------------------------------------------------------------------------------------

namespace {

void ShowAppWindow(QWidget *AMainWindow, QWidget *w)
{
    w->setParent(AMainWindow, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->raise();
}

} // namespace

void BuildDebtorImportMenu(QMenu *AMenu, QWidget *AMainWindow)
{
    QAction *imp = AMenu->addAction(QStringLiteral("Импорт должников"));
    imp->setObjectName(QStringLiteral("acImportClientDebts"));
    QObject::connect(imp, &QAction::triggered, AMainWindow, [AMainWindow] {
        TfrmImportClientDebts dlg(AMainWindow);
        // Only an import gives something to process or go to.
        if (dlg.exec() != QDialog::Accepted || dlg.FileId() == 0)
            return;
        if (dlg.chkAutoProcess->isChecked())
            Guarded(AMainWindow, [&] { TDebtorRoutines::Process(CurrentDBConnection(), 0, {dlg.FileId()}); });
        if (dlg.chkGoToFile->isChecked()) {
            auto *files = new TframeClientDebtsFiles;
            ShowAppWindow(AMainWindow, files);
            files->Refresh();
            files->GoToFile(dlg.FileId());
        }
    });
    QAction *files = AMenu->addAction(QStringLiteral("Импортированные должники..."));
    files->setObjectName(QStringLiteral("acClientDebtsFiles"));
    QObject::connect(files, &QAction::triggered, AMainWindow, [AMainWindow] {
        auto *f = new TframeClientDebtsFiles;
        ShowAppWindow(AMainWindow, f);
        f->Refresh();
    });
}

QAction *AddDebtorListAction(QMenu *AMenu, QWidget *AMainWindow)
{
    QAction *list = AMenu->addAction(QStringLiteral("Список должников"));
    list->setObjectName(QStringLiteral("acJTClientDebts"));
    QObject::connect(list, &QAction::triggered, AMainWindow, [AMainWindow] {
        auto *f = new TframeJTClientDebts;
        // Its changes wait in the connection's transaction until OK: nothing else may use the
        // connection meanwhile.
        f->setWindowModality(Qt::ApplicationModal);
        f->SetDialog();
        ShowAppWindow(AMainWindow, f);
        f->Refresh();
    });
    return list;
}

QAction *AddJournalAction(QMenu *AMenu, QWidget *AMainWindow)
{
    QAction *journal = AMenu->addAction(QStringLiteral("Журнал балансовых счетов..."));
    journal->setObjectName(QStringLiteral("acJoper"));
    QObject::connect(journal, &QAction::triggered, AMainWindow, [AMainWindow] {
        // One journal window: an open one comes forward as it stands.
        if (auto *open = AMainWindow->findChild<TframeOpJopMan *>(QString(), Qt::FindDirectChildrenOnly)) {
            open->showNormal();
            open->raise();
            open->activateWindow();
            return;
        }
        auto *f = new TframeOpJopMan;
        ShowAppWindow(AMainWindow, f);
        f->Refresh();
    });
    return journal;
}
