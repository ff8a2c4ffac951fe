// The debtor screens of bxPos (see the header).
#include "debtor_windows.h"
#include "list_helpers.h"

#include "payments/data/payment_files.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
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
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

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

} // namespace

QString DebtorsSpoolRoot()
{
    const QString def = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/debtors_spool");
    TGlobalConfig *g = GlobalConfig();
    const QString v = g ? g->ReadString(kSection, QStringLiteral("debts_notify_spool_root"), QString()) : QString();
    return v.trimmed().isEmpty() ? def : v;
}

// ---------------------------------------------------------------------------------------------

TfrmImportClientDebts::TfrmImportClientDebts(QWidget *AParent, TbuDBConnection *ADB)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TfrmImportClientDebts"));
    setWindowTitle(QStringLiteral("Импорт должников"));
    auto *root = new QVBoxLayout(this);
    auto *file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Импортируемый файл:"), this));
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    file->addWidget(edFileName, 1);
    btnSelectFile = NewButton(this, QStringLiteral("Открыть..."), "btnSelectFile");
    file->addWidget(btnSelectFile);
    root->addLayout(file);
    auto *tpl = new QHBoxLayout;
    tpl->addWidget(new QLabel(QStringLiteral("Шаблон:"), this));
    cmbTemplate = new QComboBox(this);
    cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
    Guarded(this, [&] {
        for (const auto &t : TPaymentFileRoutines::Templates(FDB, R::LinesTable()))
            cmbTemplate->addItem(t.Name);
    });
    tpl->addWidget(cmbTemplate, 1);
    root->addLayout(tpl);
    QStringList headers;
    for (const auto &f : R::LineFields())
        headers << f.Caption;
    framePreview = NewGrid(this, headers, "framePreview");
    root->addWidget(framePreview, 1);
    auto *immediate = new QHBoxLayout;
    btnImport = NewButton(this, QStringLiteral("Импорт"), "btnImport");
    btnImport->setToolTip(QStringLiteral("Осуществить импорт файла без закрытия окна"));
    immediate->addWidget(btnImport);
    immediate->addStretch(1);
    root->addLayout(immediate);
    chkGoToFile = new QCheckBox(QStringLiteral("Перейти к управлению импортированными должниками после закрытия"), this);
    chkGoToFile->setObjectName(QStringLiteral("chkGoToFile"));
    chkAutoProcess = new QCheckBox(QStringLiteral("Запустить обработку должников после закрытия формы"), this);
    chkAutoProcess->setObjectName(QStringLiteral("chkAutoProcess"));
    // Nothing to go to or process until a file is imported.
    chkGoToFile->setEnabled(false);
    chkAutoProcess->setEnabled(false);
    root->addWidget(chkGoToFile);
    root->addWidget(chkAutoProcess);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnImport, &QPushButton::clicked, this, [this] { Import(); });
    connect(btnSelectFile, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Импортируемый файл"), QFileInfo(FileName()).path(),
                                                       QStringLiteral("Все файлы (*.*)"));
        if (!f.isEmpty())
            SetFileName(f);
    });
    connect(cmbTemplate, &QComboBox::currentIndexChanged, this, [this] {
        if (QFileInfo::exists(FileName()))
            Preview();
    });
    resize(820, 480);
}

void TfrmImportClientDebts::SetFileName(const QString &AFileName)
{
    edFileName->setText(AFileName);
    if (QFileInfo::exists(AFileName))
        Preview();
}

QString TfrmImportClientDebts::FileName() const
{
    return edFileName->text().trimmed();
}

QList<QVariantMap> TfrmImportClientDebts::ReadLines(QByteArray &ABytes)
{
    QFile f(FileName());
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    ABytes = f.readAll();
    TPaymentFileRoutines::TTemplate t;
    for (const auto &x : TPaymentFileRoutines::Templates(FDB, R::LinesTable()))
        if (x.Name == cmbTemplate->currentText())
            t = x;
    if (t.Id == 0)
        throw EbvxException(QStringLiteral("Выберите шаблон импорта"));
    const TImportTable table = ReadImportBytes(ABytes, ReadOptionsFromTemplate(ParseTemplateOptions(t.Options)));
    QList<TImportMapping> map;
    for (const auto &m : t.Fields)
        map << TImportMapping{m.FieldName, m.FileField, m.Format, m.DefaultValue, m.Checked};
    QList<TImportTargetField> fields;
    for (const auto &lf : R::LineFields())
        fields << TImportTargetField{lf.Name,
                                     lf.Kind == 'N'   ? TImportFieldType::Decimal
                                     : lf.Kind == 'D' ? TImportFieldType::Date
                                     : lf.Kind == 'I' ? TImportFieldType::Integer
                                                      : TImportFieldType::String,
                                     lf.MaxSize};
    return MapImportRows(table, map, fields, R::FileLineNoField()).Records;
}

bool TfrmImportClientDebts::Preview()
{
    return Guarded(this, [&] {
        QByteArray bytes;
        const QList<QVariantMap> lines = ReadLines(bytes);
        const auto &fields = R::LineFields();
        framePreview->setRowCount(int(lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            for (int j = 0; j < fields.size(); ++j) {
                const QVariant v = lines[i].value(fields[j].Name);
                SetCell(framePreview, i, j,
                        v.metaType().id() == QMetaType::QDate       ? DateText(v.toDate())
                        : v.metaType().id() == QMetaType::QDateTime ? DateText(v.toDateTime().date())
                                                                    : v.toString(),
                        fields[j].Kind == 'N');
            }
        framePreview->resizeColumnsToContents();
    });
}

qint64 TfrmImportClientDebts::Import()
{
    qint64 id = 0;
    if (!QFileInfo::exists(FileName())) {
        ErrorDlg(this, QStringLiteral("Укажите импортируемый файл"), {bvx_mbOK});
        return 0;
    }
    int count = 0;
    if (!Guarded(this, [&] {
            QByteArray bytes;
            const QList<QVariantMap> lines = ReadLines(bytes);
            id = R::ImportFile(FDB, QFileInfo(FileName()).fileName(), QFileInfo(FileName()).lastModified(), bytes, lines);
            count = int(lines.size());
        }))
        return 0;
    FFileId = id;
    chkGoToFile->setEnabled(true);
    chkAutoProcess->setEnabled(true);
    InformationDlg(this, QStringLiteral("Импортировано %1 %2").arg(count).arg(Words(count)), {bvx_mbOK});
    return id;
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
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { RefreshLines(); });
    connect(acProcess, &QPushButton::clicked, this, [this] { Process(); });
    connect(acDelete, &QPushButton::clicked, this, [this] {
        const qint64 id = CurrentFileId();
        if (id == 0 || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить файл импорта?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return;
        const int row = grid->currentRow();
        if (Guarded(this, [&] { R::DeleteFile(FDB, id); })) {
            Refresh();
            if (grid->rowCount() > 0)
                grid->selectRow(qMin(row, grid->rowCount() - 1));
        }
    });
    resize(900, 560);
}

void TframeClientDebtsFiles::Refresh()
{
    FFiles.clear();
    Guarded(this, [&] { FFiles = R::Files(FDB, chbAllFiles->isChecked(), edFrom->date(), edTo->date()); });
    const QSignalBlocker block(grid);
    grid->setRowCount(int(FFiles.size()));
    for (int i = 0; i < FFiles.size(); ++i) {
        const auto &f = FFiles[i];
        SetCell(grid, i, 0, R::StateText(f.ProcessType));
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
        grid->selectRow(0);
    acProcess->setEnabled(!FFiles.isEmpty());
    RefreshLines();
}

bool TframeClientDebtsFiles::GoToFile(qint64 AFileId)
{
    for (int i = 0; i < FFiles.size(); ++i)
        if (AFileId != 0 ? FFiles[i].FileId == AFileId : FFiles[i].Actual) {
            grid->selectRow(i);
            return true;
        }
    return false;
}

qint64 TframeClientDebtsFiles::CurrentFileId() const
{
    const int row = grid->currentRow();
    return row >= 0 && row < FFiles.size() && grid->selectionModel()->hasSelection() ? FFiles[row].FileId : 0;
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
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { acProcess->setEnabled(grid->currentRow() >= 0); });
    acProcess->setEnabled(false);
}

void TframeClientDebtsLines::SetParentId(qint64 AFileId)
{
    FFileId = AFileId;
}

void TframeClientDebtsLines::Clear()
{
    FLines.clear();
    grid->setRowCount(0);
    acProcess->setEnabled(false);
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
    grid->setRowCount(int(FLines.size()));
    for (int i = 0; i < FLines.size(); ++i) {
        const auto &l = FLines[i];
        SetCell(grid, i, 0, R::StateText(l.ProcessType));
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
    acProcess->setEnabled(grid->currentRow() >= 0);
}

void TframeClientDebtsLines::Process()
{
    QList<qint64> ids;
    for (const auto &r : grid->selectionModel()->selectedRows())
        if (r.row() < FLines.size())
            ids << FLines[r.row()].LineId;
    if (ids.isEmpty() && grid->currentRow() >= 0 && grid->currentRow() < FLines.size())
        ids << FLines[grid->currentRow()].LineId;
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
    if (db && db->InTransaction())
        db->Rollback();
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
    chbResetAddress = new QCheckBox(QStringLiteral("Переинициализировать адрес"), pnlAdditional);
    chbResetAddress->setObjectName(QStringLiteral("chbResetAddress"));
    chbResetAddress->setToolTip(QStringLiteral("Вернуть адрес клиента к начальному"));
    add->addWidget(chbResetPhones);
    add->addWidget(chbResetMails);
    add->addWidget(chbResetAddress);
    root->addWidget(pnlAdditional);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetSettingMode(cdgsmUpdate);
}

void TfrmJTClientDebtsGroupSettings::SetSettingMode(TMode AMode)
{
    pnlAdditional->setEnabled(AMode == cdgsmUpdate);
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
    return c;
}

// ---------------------------------------------------------------------------------------------

TfrmJTClientDebtsOptions::TfrmJTClientDebtsOptions(QWidget *AParent, TbuDBConnection *ADB)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TfrmJTClientDebtsOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    Guarded(this, [&] { FOptions = R::Options(FDB); });
    if (FDB && FDB->InTransaction())
        FDB->Rollback();
    qint64 known = 1;
    Guarded(this, [&] { known = R::KnownDebtModes(FDB); });
    if (FDB && FDB->InTransaction())
        FDB->Rollback();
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
    acSendNotification = NewButton(this, QStringLiteral("Отослать"), "acSendNotification");
    acReadAnswers = NewButton(this, QStringLiteral("Получить ответы"), "acReadAnswers");
    acOptions = NewButton(this, QStringLiteral("Настройки"), "acOptions");
    bar->addWidget(acSendNotification);
    bar->addWidget(acReadAnswers);
    bar->addWidget(acOptions);
    bar->addStretch(1);
    root->addLayout(bar);
    auto *ops = new QHBoxLayout;
    acSetChecked = NewButton(this, QStringLiteral("Установить состояние \"Отмечен для уведомления\""), "acSetChecked");
    acResetChecked = NewButton(this, QStringLiteral("Сбросить состояние \"Отмечен для уведомления\""), "acResetChecked");
    acGroupSettings = NewButton(this, QStringLiteral("Групповая установка свойств"), "acGroupSettings");
    ops->addWidget(acSetChecked);
    ops->addWidget(acResetChecked);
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
    RunGroupDialog = [](TfrmJTClientDebtsGroupSettings &D) { return D.exec() == QDialog::Accepted; };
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

void TframeJTClientDebts::Refresh()
{
    const QList<qint64> keep = SelectedIds();
    FRows.clear();
    Guarded(this, [&] { FRows = R::Debtors(FDB, edFrom->date(), edTo->date()); });
    const QSignalBlocker block(grid);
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
    grid->resizeColumnsToContents();
    grid->clearSelection();
    for (int i = 0; i < FRows.size(); ++i)
        if (keep.contains(FRows[i].Id))
            grid->selectionModel()->select(grid->model()->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!keep.isEmpty() && grid->selectionModel()->hasSelection())
        grid->setCurrentCell(grid->selectionModel()->selectedRows().first().row(), 0, QItemSelectionModel::NoUpdate);
    CurrentChanged();
}

QList<qint64> TframeJTClientDebts::SelectedIds() const
{
    QList<qint64> ids;
    for (const auto &r : grid->selectionModel()->selectedRows())
        if (r.row() < FRows.size())
            ids << FRows[r.row()].Id;
    return ids;
}

void TframeJTClientDebts::CurrentChanged()
{
    const int row = grid->currentRow();
    if (row >= 0 && row < FRows.size() && grid->selectionModel()->hasSelection())
        frameJtClientDebtsHistory->SetParent(FRows[row].Id, FRows[row].ClientId);
    else
        frameJtClientDebtsHistory->SetParent(0, 0);
}

void TframeJTClientDebts::SetChecked(bool AChecked)
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    Guarded(this, [&] { R::SetChecked(FDB, ids, AChecked); });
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
    Refresh();
}

QString TframeJTClientDebts::SendNotification()
{
    QString summary;
    Guarded(this, [&] {
        TDebtorNotifyJob::ReadAnswers(FDB, DebtorsSpoolRoot());
        const auto r = TDebtorNotifyJob::PlaceCalls(FDB, DebtorsSpoolRoot());
        summary = r.OutsideHours ? QStringLiteral("Звонки вне разрешённого времени: отложено %1").arg(r.Deferred)
                                 : QStringLiteral("Поставлено звонков: %1, отложено: %2, без номера: %3")
                                       .arg(r.Placed)
                                       .arg(r.Deferred)
                                       .arg(r.Refused);
    });
    Refresh();
    return summary;
}

QString TframeJTClientDebts::ReadAnswers()
{
    QString summary;
    Guarded(this, [&] { summary = QStringLiteral("Получено ответов: %1").arg(TDebtorNotifyJob::ReadAnswers(FDB, DebtorsSpoolRoot())); });
    Refresh();
    return summary;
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
    if (FDB && FDB->InTransaction())
        FDB->Rollback();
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
            TJournalAllClients::FillAccounts(FDB, Filter());
            rows = TJournalAllClients::Rows(FDB, QDateTime(edFrom->date(), QTime(0, 0)), QDateTime(edTo->date().addDays(1), QTime(0, 0)));
        })) {
        if (FDB->InTransaction())
            FDB->Rollback();
        return;
    }
    if (FDB->InTransaction())
        FDB->Rollback();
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

void BuildDebtorsMenu(QMenu *AMenu, QWidget *AMainWindow)
{
    auto show = [AMainWindow](QWidget *w) {
        w->setParent(AMainWindow, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->raise();
    };
    QAction *imp = AMenu->addAction(QStringLiteral("Импорт должников"));
    imp->setObjectName(QStringLiteral("acImportClientDebts"));
    QObject::connect(imp, &QAction::triggered, AMainWindow, [AMainWindow, show] {
        TfrmImportClientDebts dlg(AMainWindow);
        // Only an import gives something to process or go to.
        if (dlg.exec() != QDialog::Accepted || dlg.FileId() == 0)
            return;
        if (dlg.chkAutoProcess->isChecked())
            Guarded(AMainWindow, [&] { TDebtorRoutines::Process(CurrentDBConnection(), 0, {dlg.FileId()}); });
        if (dlg.chkGoToFile->isChecked()) {
            auto *files = new TframeClientDebtsFiles;
            show(files);
            files->Refresh();
            files->GoToFile(dlg.FileId());
        }
    });
    QAction *files = AMenu->addAction(QStringLiteral("Импортированные должники..."));
    files->setObjectName(QStringLiteral("acClientDebtsFiles"));
    QObject::connect(files, &QAction::triggered, AMainWindow, [show] {
        auto *f = new TframeClientDebtsFiles;
        show(f);
        f->Refresh();
    });
    QAction *list = AMenu->addAction(QStringLiteral("Должники..."));
    list->setObjectName(QStringLiteral("acJTClientDebts"));
    QObject::connect(list, &QAction::triggered, AMainWindow, [show] {
        auto *f = new TframeJTClientDebts;
        show(f);
        f->Refresh();
    });
    QAction *journal = AMenu->addAction(QStringLiteral("Журнал балансовых счетов..."));
    journal->setObjectName(QStringLiteral("acOpJopMan"));
    QObject::connect(journal, &QAction::triggered, AMainWindow, [show] {
        auto *f = new TframeOpJopMan;
        show(f);
        f->Refresh();
    });
}
