// The payment-file screens of bxPos (see the header).
#include "payment_files_window.h"
#include "list_helpers.h"
#include "import_target_fields.h"
#include "accounts_tab.h"
#include "main_window.h"

#include "base/global_config.h"
#include "base/in_words.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

using R = TPaymentFileRoutines;

using namespace poslists;

// The bank statement's columns of a file, after the file's own ones.
constexpr int colStatement = 7;
// Entry k is shown in grid column colStatement + k, so that constant must match the number of
// fixed captions in the TframePaymentFiles constructor. The names do more than label the values:
// their endings choose the format in StatementText and Fill, and StatementEdited finds its cells
// by them.
const QList<QPair<QString, QString>> &StatementColumns()
{
    static const QList<QPair<QString, QString>> cols = {
        {QStringLiteral("zntrs_upload_dt"), QStringLiteral("Дата загрузки")},
        {QStringLiteral("zntrs_num"), QStringLiteral("Номер загрузки")},
        {QStringLiteral("zntrs_file_dt"), QStringLiteral("Дата выписки")},
        {QStringLiteral("zntrs_currency"), QStringLiteral("Валюта выписки")},
        {QStringLiteral("zntrs_lines_cnt"), QStringLiteral("Кол-во строк всего")},
        {QStringLiteral("zntrs_entries_cnt"), QStringLiteral("Кол-во строк опер.")},
        {QStringLiteral("zntrs_debit_sum"), QStringLiteral("Сумма Debit")},
        {QStringLiteral("zntrs_credit_sum"), QStringLiteral("Сумма Credit")},
        {QStringLiteral("zntrs_processed_cnt"), QStringLiteral("Кол-во строк загр.")},
        {QStringLiteral("zntrs_processed_sum"), QStringLiteral("Сумма загрузки")},
        {QStringLiteral("zntrs_rate"), QStringLiteral("Курс")},
        {QStringLiteral("zntrs_processed_sum_chf"), QStringLiteral("Сумма в СНF")},
        {QStringLiteral("zntrs_personal_name"), QStringLiteral("Оператор")},
        {QStringLiteral("zntrs_is_closed"), QStringLiteral("Закрытие")},
        {QStringLiteral("zntrs_balance"), QStringLiteral("Баланс по выписке")},
    };
    return cols;
}

// A statement value as the grid shows it: times to the minute, sums with two decimals at least
// (exact), flags as "+".
QString StatementText(const QString &AName, const QString &AValue)
{
    if (AValue.isEmpty())
        return AValue;
    // The ending of the name picks the format: "2024-03-05T14:07:30" in a _dt field becomes
    // "05.03.2024 14:07". A time that cannot be read gives an empty cell.
    if (AName.endsWith(u"_dt"))
        return QDateTime::fromString(AValue, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (AName == u"zntrs_is_closed")
        return AValue == u'1' ? QStringLiteral("+") : QString();
    if (AName.endsWith(u"_sum") || AName.endsWith(u"_chf") || AName == u"zntrs_balance")
        return Money(AValue);
    return AValue;
}

} // namespace

// ---------------------------------------------------------------------------------------------
TfrmImportPayments::TfrmImportPayments(QWidget *AParent, TbuDBConnection *ADB) : TfrmImportData(AParent, ADB)
{
    // The object name is also the section under which showEvent and done keep the two check boxes,
    // so changing it loses the saved choices.
    setObjectName(QStringLiteral("TfrmImportPayments"));
    setWindowTitle(QStringLiteral("Импорт платежей"));
    const QList<TImportTargetField> fields = ImportTargetFields(R::LineFields());
    QStringList captions;
    for (const auto &f : R::LineFields())
        captions << f.Caption;
    SetImportTarget(QStringLiteral("payment_file_lines"), fields, captions);
    SetFileLineNoField(R::FileLineNoField());

    auto *root = qobject_cast<QVBoxLayout *>(layout());
    // ACombo is a reference to the member pointer, so the helper returns the panel and at the same
    // time stores its combo box in cmbPaymentCode or cmbCurrency.
    auto panel = [this](const char *AName, const QString &ALabel, QComboBox *&ACombo, const char *AComboName) {
        auto *p = new QWidget(this);
        p->setObjectName(QString::fromLatin1(AName));
        auto *l = new QHBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(ALabel, p);
        label->setMinimumWidth(130);
        l->addWidget(label);
        ACombo = new QComboBox(p);
        ACombo->setObjectName(QString::fromLatin1(AComboName));
        ACombo->setMaxVisibleItems(16);
        l->addWidget(ACombo, 1);
        return p;
    };
    pnlPaymentCode = panel("pnlPaymentCode", QStringLiteral("Платёжная система:"), cmbPaymentCode, "cmbPaymentCode");
    pnlCurrency = panel("pnlCurrency", QStringLiteral("Валюта:"), cmbCurrency, "cmbCurrency");
    pnlConfirm = new QWidget(this);
    pnlConfirm->setObjectName(QStringLiteral("pnlConfirm"));
    auto *confirm = new QVBoxLayout(pnlConfirm);
    confirm->setContentsMargins(0, 0, 0, 0);
    chkAutoProcess = new QCheckBox(QStringLiteral("Запустить обработку платежей после импорта"), pnlConfirm);
    chkAutoProcess->setObjectName(QStringLiteral("chkAutoProcess"));
    chkGoToFile = new QCheckBox(QStringLiteral("Перейти к управлению импортированными платежами"), pnlConfirm);
    chkGoToFile->setObjectName(QStringLiteral("chkGoToFile"));
    confirm->addWidget(chkAutoProcess);
    confirm->addWidget(chkGoToFile);
    if (root) {
        // Under the file, and the two choices above the buttons.
        root->insertWidget(1, pnlPaymentCode);
        root->insertWidget(2, pnlCurrency);
        root->insertWidget(root->count() - 1, pnlConfirm);
    }
    resize(760, 620);

    Guarded(this, [&] {
        for (const auto &pc : R::ImportPaymentCodes(FDB))
            cmbPaymentCode->addItem(pc.second, pc.first);
        cmbPaymentCode->model()->sort(0);
        // Adding to an empty combo box selects an entry by itself. Setting -1 takes that back, so
        // the user starts with no system chosen, a state that CustomImport tests for.
        cmbPaymentCode->setCurrentIndex(-1);
        // The empty first entry stands for no currency, and SetCurrencyCode returns to it for an
        // unknown code.
        cmbCurrency->addItem(QString(), QString());
        for (const QString &c : R::Currencies(FDB))
            cmbCurrency->addItem(c, c);
        cmbCurrency->setCurrentIndex(0);
    });
}

// With no system chosen the answer is "U", so a caller cannot tell the default from a choice.
// Where that matters, as in CustomImport, the index of the combo box is tested instead.
QString TfrmImportPayments::PaymentCode() const
{
    const QString c = cmbPaymentCode->currentData().toString();
    return c.isEmpty() ? QStringLiteral("U") : c;
}

// An unknown code falls back to the entry for "U". If the list has no such entry either, findData
// gives -1 and the box is left without a choice.
void TfrmImportPayments::SetPaymentCode(const QString &ACode)
{
    int k = cmbPaymentCode->findData(ACode);
    if (k < 0)
        k = cmbPaymentCode->findData(QStringLiteral("U"));
    cmbPaymentCode->setCurrentIndex(k);
}

QString TfrmImportPayments::CurrencyCode() const
{
    return cmbCurrency->currentData().toString();
}

// findData gives -1 for an unknown code, and std::max turns that into 0, the empty entry. A
// template naming a currency that is not listed therefore clears the choice.
void TfrmImportPayments::SetCurrencyCode(const QString &ACode)
{
    cmbCurrency->setCurrentIndex(std::max(0, cmbCurrency->findData(ACode)));
}

// The saved check boxes are read on the first show and not again, so hiding and showing the dialog
// keeps what the user has ticked since. The current state is passed as the default, so a missing
// setting changes nothing.
void TfrmImportPayments::showEvent(QShowEvent *AEvent)
{
    // The engine applies the last-used template first (it may choose the system and currency).
    TfrmImportData::showEvent(AEvent);
    if (FSettingsRead)
        return;
    FSettingsRead = true;
    if (TGlobalConfig *config = GlobalConfig()) {
        chkAutoProcess->setChecked(config->ReadBoolean(objectName(), QStringLiteral("chkAutoProcess"), chkAutoProcess->isChecked()));
        chkGoToFile->setChecked(config->ReadBoolean(objectName(), QStringLiteral("chkGoToFile"), chkGoToFile->isChecked()));
    }
}

// The result is set to Rejected first so that result() tells afterwards whether the base class
// really finished with Accepted. If its done returns without closing the dialog, Rejected is still
// there, and no choice is saved and no file opened.
void TfrmImportPayments::done(int AResult)
{
    setResult(QDialog::Rejected);
    TfrmImportData::done(AResult);
    // The two choices are kept only after a completed import.
    if (AResult != QDialog::Accepted || result() != QDialog::Accepted)
        return;
    if (TGlobalConfig *config = GlobalConfig()) {
        config->WriteBoolean(objectName(), QStringLiteral("chkAutoProcess"), chkAutoProcess->isChecked());
        config->WriteBoolean(objectName(), QStringLiteral("chkGoToFile"), chkGoToFile->isChecked());
    }
    // An uploaded file is opened whatever the check box says, an imported one if chkGoToFile is
    // ticked. FFileId is 0 when this dialog wrote no file, for instance when a handler took the
    // lines itself.
    if (FFileId > 0 && (FUploaded || chkGoToFile->isChecked()) && OnGoToFile)
        OnGoToFile(FFileId);
}

// Keeps one import dialog at a time: a visible one is brought forward and AOwner is then ignored.
// The window deletes itself on close, and the QPointer turns null with it, so the next call makes
// a new one. A finished import leads to ShowPaymentFiles unless the caller replaces OnGoToFile, as
// TframePaymentFiles does.
TfrmImportPayments *ShowImportPayments(QWidget *AOwner)
{
    static QPointer<TfrmImportPayments> open;
    if (open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    open = new TfrmImportPayments(AOwner);
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->setWindowFlag(Qt::Window);
    QWidget *owner = AOwner;
    open->OnGoToFile = [owner](qint64 AFileId) { ShowPaymentFiles(owner, AFileId); };
    open->show();
    return open;
}

// Keeps one window, made on the first call and reused until it is closed. AOwner counts when the
// window is made: it becomes the parent, and if it is the main window it supplies the jumps to a
// client and to a payment. Each call reloads the list, and a positive AFileId is then made current
// even if it lies outside the chosen period.
TframePaymentFiles *ShowPaymentFiles(QWidget *AOwner, qint64 AFileId)
{
    static QPointer<TframePaymentFiles> open;
    if (!open) {
        open = new TframePaymentFiles;
        open->setParent(AOwner, Qt::Window);
        open->setAttribute(Qt::WA_DeleteOnClose);
        if (auto *main = qobject_cast<TfrmMain *>(AOwner)) {
            // The callbacks hold a QPointer, so once the main window has gone they return false
            // and do not touch it.
            QPointer<TfrmMain> m(main);
            auto *lines = open->framePaymentFileLines;
            lines->OnGoToClient = [m](qint64 AClientId) { return m && m->GoToClient(AClientId); };
            // The payments of a line: the one it made, on its client's payments tab.
            lines->OnGoToPayment = [m](qint64 AClientId, qint64, qint64 APaymentDocId) {
                return m && m->GoToPayment(AClientId, APaymentDocId);
            };
        }
        open->show();
    }
    open->raise();
    open->activateWindow();
    open->Refresh();
    if (AFileId > 0)
        open->GoToPaymentFile(AFileId);
    return open;
}

// The base class gets each option first; then this dialog's two keys are picked out, in upper or
// lower case alike. Values that are not in the lists go through the fallbacks of SetPaymentCode
// and SetCurrencyCode.
void TfrmImportPayments::ApplyTemplateOption(const QString &AKey, const QString &AValue)
{
    TfrmImportData::ApplyTemplateOption(AKey, AValue);
    if (AKey.compare(QStringLiteral("payment_code"), Qt::CaseInsensitive) == 0)
        SetPaymentCode(AValue);
    else if (AKey.compare(QStringLiteral("currency"), Qt::CaseInsensitive) == 0)
        SetCurrencyCode(AValue);
}

// Writes the options that ApplyTemplateOption reads back, so the keys must match there.
// isVisibleTo asks whether the currency panel itself is hidden, not whether the dialog is on
// screen; a hidden panel leaves the currency out of the template. With no system chosen, "U" is
// saved.
void TfrmImportPayments::WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions)
{
    TfrmImportData::WriteTemplateOptions(AOptions);
    AOptions << qMakePair(QStringLiteral("payment_code"), PaymentCode());
    if (pnlCurrency->isVisibleTo(this))
        AOptions << qMakePair(QStringLiteral("currency"), CurrencyCode());
}

// Converts the text of a file's cell by the kind of its target field: flags go through FlagValue,
// three number fields are reduced to digits, and the rest is left to the base class.
bool TfrmImportPayments::SetFieldValue(const TImportTargetField &AField, const QString &AText, QVariant &AValue)
{
    if (AField.Type == TImportFieldType::Boolean) {
        AValue = R::FlagValue(AText);
        return true;
    }
    // INN, settlement account and BIK keep their digits only.
    if (AField.Name != u"inn" && AField.Name != u"rs" && AField.Name != u"bik")
        return TfrmImportData::SetFieldValue(AField, AText, AValue);
    // "77-01 23" becomes "770123", and leading zeros survive because the value stays text. A
    // positive MaxSize then keeps the first characters: with 4 the result is "7701". Text without
    // a digit gives a null value and not an empty string.
    QString d;
    for (const QChar c : AText)
        if (c >= u'0' && c <= u'9')
            d += c;
    AValue = d.isEmpty() ? QVariant() : QVariant(AField.MaxSize > 0 ? d.left(AField.MaxSize) : d);
    return true;
}

// Returning false leaves the file to the usual import by lines; true means that the whole file
// went to the payment system's upload, unparsed. Failures to find or open the file are thrown. The
// two members are reset first, so that done does not act on the file of an earlier run.
bool TfrmImportPayments::CustomImport()
{
    FFileId = 0;
    FUploaded = false;
    // A system with an upload procedure takes the whole file; the others import as usual.
    if (cmbPaymentCode->currentIndex() < 0 || !R::HasUploadMethod(FDB, PaymentCode()))
        return false;
    QFile f(FileName());
    if (FileName().isEmpty() || !f.exists())
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\"").arg(FileName()));
    FFileId = R::UploadFile(FDB, PaymentCode(), QFileInfo(FileName()).fileName(), f.readAll());
    FUploaded = true;
    return true;
}

// Writes the records as one payment file; a preview is left to the base class. A real run offers
// the records to the handler, reads the file's bytes, adds the refused rows, writes everything,
// reports, and then processes the file if asked to. A failure up to and including ImportFile is
// thrown and leaves FFileId at 0, so done opens nothing.
void TfrmImportPayments::DoImport(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    if (AIsPreview) {
        TfrmImportData::DoImport(ARecords, AIsPreview);
        return;
    }
    FFileId = 0;
    // The handler may change the lines before they are written, or take them itself: then
    // neither the file nor its lines are written here.
    if (ImportHandled(ARecords, AIsPreview))
        return;
    // The bytes let the database recognise a file imported before.
    QFile f(FileName());
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\"").arg(FileName()));
    const QByteArray bytes = f.readAll();
    // A line that could not be read stays among the file's lines as refused, with its reason.
    QList<QVariantMap> lines = ARecords;
    // Each refused row becomes a record with its line number, process type R and the reason, after
    // the rows that were read. With 10 rows read and 2 refused, 12 lines are passed on, while the
    // message below counts 10, the size of ARecords.
    for (const TImportRefusedRow &r : RefusedRows())
        lines << QVariantMap{{QStringLiteral("file_line_no"), r.LineNo},
                             {QStringLiteral("process_type"), QStringLiteral("R")},
                             {QStringLiteral("err_msg"), QStringLiteral("Строка файла не прочитана: ") + RefusedRowReason(r)}};
    // The header and its lines in one piece of work.
    FFileId = R::ImportFile(FDB, PaymentCode(), QFileInfo(FileName()).fileName(), CurrencyCode(), bytes, lines, false);
    const QString done = FormatPlural(QStringLiteral("Импортировано %d %s"), ARecords.size(), QStringLiteral("записей"),
                                      QStringLiteral("запись"), QStringLiteral("записи"));
    SetRefusedReported();
    if (RefusedRows().isEmpty())
        InformationDlg(this, done, {bvx_mbOK});
    else
        WarningDlg(this, done + QStringLiteral("\n") + RefusedRowsText(), {bvx_mbOK});
    if (!chkAutoProcess->isChecked())
        return;
    // A failed processing leaves the imported file, to be processed again from its window.
    try {
        // The file is already written and its id kept, so an error is shown here and not passed
        // on, and the import still counts as done. The program's own exceptions and the standard
        // ones are caught apart, because their texts are read in different ways.
        R::ProcessFile(FDB, FFileId);
    } catch (const Exception &e) {
        ErrorDlg(this, e.Message(), {bvx_mbOK});
    } catch (const std::exception &e) {
        ErrorDlg(this, QString::fromLocal8Bit(e.what()), {bvx_mbOK});
    }
}

// ---------------------------------------------------------------------------------------------
TframePaymentFiles::TframePaymentFiles(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframePaymentFiles"));
    setWindowTitle(QStringLiteral("Управление импортированными платежами"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Даты файлов"), this));
    const QDate today = QDate::currentDate();
    // The period starts as the current month. Its last day is found by going one month on and one
    // day back: for February 2024 that is 1 March less a day, 29 February.
    edFrom = NewDate(this, QDate(today.year(), today.month(), 1), "edFrom");
    edTo = NewDate(this, QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1), "edTo");
    bar->addWidget(edFrom);
    bar->addWidget(edTo);
    bar->addWidget(new QLabel(QStringLiteral("Платёжная система: "), this));
    cmbPaymentCode = new QComboBox(this);
    cmbPaymentCode->setObjectName(QStringLiteral("cmbPaymentCode"));
    cmbPaymentCode->addItem(QStringLiteral("( все )"), QString());
    bar->addWidget(cmbPaymentCode);
    acHideProcessed = new QCheckBox(QStringLiteral("Скрыть обработанные"), this);
    acHideProcessed->setObjectName(QStringLiteral("acHideProcessed"));
    bar->addWidget(acHideProcessed);
    bar->addStretch(1);
    root->addLayout(bar);
    auto *actions = new QHBoxLayout;
    acNew = new QPushButton(QStringLiteral("Импортировать"), this);
    acNew->setObjectName(QStringLiteral("acNew"));
    acEdit = new QPushButton(QStringLiteral("Принудительная обработка"), this);
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acAnalize = new QPushButton(QStringLiteral("Проанализировать"), this);
    acAnalize->setObjectName(QStringLiteral("acAnalize"));
    acDelete = new QPushButton(QStringLiteral("Удалить"), this);
    acDelete->setObjectName(QStringLiteral("acDelete"));
    for (auto *b : {acNew, acEdit, acAnalize, acDelete})
        actions->addWidget(b);
    actions->addStretch(1);
    root->addLayout(actions);
    auto *split = new QSplitter(Qt::Vertical, this);
    QStringList headers{QStringLiteral("File ID"), QStringLiteral("Дата загрузки"), QStringLiteral("Имя файла"),
                        QStringLiteral("Валюта"), QStringLiteral("Всего"), QStringLiteral("!"),
                        QStringLiteral("Платежная система")};
    for (const auto &c : StatementColumns())
        headers << c.second;
    grid = NewGrid(split, headers, "grid");
    grid->horizontalHeaderItem(4)->setToolTip(QStringLiteral("Кол-во записей"));
    grid->horizontalHeaderItem(5)->setToolTip(QStringLiteral("Кол-во необработанных записей"));
    grid->horizontalHeaderItem(6)->setToolTip(QStringLiteral("Код платежной системы"));
    // The statement's own columns are the Zentaris edition's; elsewhere the user adds them.
    QList<int> hidden;
    FEditStatement = TbvxFeatures::ClientIsZentaris();
    if (!FEditStatement)
        for (int c = colStatement; c < grid->columnCount(); ++c)
            hidden << c;
    AttachColumnMenu(grid, hidden);
    if (FEditStatement) {
        grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        connect(grid, &QTableWidget::itemChanged, this, &TframePaymentFiles::StatementEdited);
    }
    framePaymentFileLines = new TframePaymentFileLines(split, FDB);
    framePaymentFileLines->OnReselectHeader = [this] {
        // The id is taken before Refresh refills the list. GoToPaymentFile then selects the file
        // by id, adding it back if it no longer passes the period or the filters.
        const qint64 id = CurrentFileId();
        Refresh();
        GoToPaymentFile(id);
    };
    split->addWidget(grid);
    split->addWidget(framePaymentFileLines);
    root->addWidget(split, 1);

    Guarded(this, [&] {
        for (const auto &pc : R::ImportPaymentCodes(FDB))
            cmbPaymentCode->addItem(pc.second, pc.first);
    });
    // The current month, or the period of the last session.
    FPeriod = AttachPeriod(bar, bar->indexOf(edTo) + 1, edFrom, edTo, pdMonth, true);
    // The saved period is loaded before the signals below are connected, so restoring the dates
    // does not reload the list for each change. The constructor itself loads no files: the first
    // Refresh is up to the caller, such as ShowPaymentFiles.
    FPeriod->LoadState(objectName(), QStringLiteral("period"));
    for (auto *d : {edFrom, edTo})
        connect(d, &QDateEdit::dateChanged, this, [this] { Refresh(); });
    connect(cmbPaymentCode, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(acHideProcessed, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { RefreshLines(); });
    connect(acNew, &QPushButton::clicked, this, [this] {
        // A new file joins the list; the file goes current here when the user asked to go to it.
        TfrmImportPayments *w = ShowImportPayments(window());
        // The callback holds a QPointer and does nothing once this frame has gone. It replaces the
        // one set by ShowImportPayments, so the new file is selected in this frame.
        QPointer<TframePaymentFiles> self(this);
        w->OnGoToFile = [self](qint64 AFileId) {
            if (self)
                self->GoToPaymentFile(AFileId);
        };
        connect(w, &QDialog::accepted, this, [this] { Refresh(); });
    });
    connect(acEdit, &QPushButton::clicked, this, [this] {
        // The ids are collected before any processing, and one Guarded spans the loop, so the
        // first file that fails stops the rest. The list is reloaded in either case, since the
        // files before it may have changed.
        QList<qint64> ids;
        for (const auto &r : grid->selectionModel()->selectedRows())
            ids << FFiles.value(r.row()).FileId;
        Guarded(this, [&] {
            for (qint64 id : ids)
                R::ProcessFile(FDB, id);
        });
        const qint64 id = CurrentFileId();
        Refresh();
        GoToPaymentFile(id);
    });
    connect(acAnalize, &QPushButton::clicked, this, [this] {
        if (CurrentFileId() > 0)
            Guarded(this, [&] { R::Analyse(FDB, CurrentFileId(), 0); });
        RefreshLines();
    });
    connect(acDelete, &QPushButton::clicked, this, [this] {
        if (grid->selectionModel()->selectedRows().isEmpty())
            return;
        if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить выделенные записи?"), {bvx_mbOK, bvx_mbCancel})
            != mrOk)
            return;
        // Each file has its own Guarded, and a failure ends the loop with the later rows untried.
        // The row numbers stay valid throughout, because FFiles and the grid do not change until
        // Refresh.
        for (const auto &r : grid->selectionModel()->selectedRows())
            if (!Guarded(this, [&] { R::DeleteFile(FDB, FFiles.value(r.row()).FileId); }))
                break;
        Refresh();
    });
    resize(980, 640);
}

void TframePaymentFiles::ShowError(const QString &AText)
{
    ErrorDlg(this, AText, {bvx_mbOK});
}

// Replaces FFiles and redraws the grid so that row i shows FFiles[i]; the handlers that turn a row
// into a file depend on this. Signals are blocked, or setting the cells would emit itemChanged and
// run StatementEdited. That silences the selection signal too, so the caller has to see to
// RefreshLines itself.
void TframePaymentFiles::Fill(const QList<TPaymentFileRoutines::TFile> &AFiles)
{
    FFiles = AFiles;
    const QSignalBlocker b(grid);
    grid->setRowCount(int(FFiles.size()));
    for (int i = 0; i < FFiles.size(); ++i) {
        const auto &f = FFiles[i];
        SetCell(grid, i, 0, QString::number(f.FileId), true);
        SetCell(grid, i, 1, f.CreateDt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        SetCell(grid, i, 2, f.Name);
        SetCell(grid, i, 3, f.Currency);
        SetCell(grid, i, 4, QString::number(f.RecCount), true);
        SetCell(grid, i, 5, f.ErrCount < 0 ? QString() : QString::number(f.ErrCount), true);
        if (f.ErrCount > 0) {
            QFont bold = grid->font();
            bold.setBold(true);
            grid->item(i, 5)->setFont(bold);
            grid->item(i, 5)->setForeground(Qt::red);
        }
        SetCell(grid, i, 6, f.PaymentCodeName);
        const auto cols = StatementColumns();
        for (int k = 0; k < cols.size(); ++k)
            SetCell(grid, i, colStatement + k, StatementText(cols[k].first, f.Statement.value(cols[k].first)),
                    cols[k].first.endsWith(u"_cnt") || cols[k].first.endsWith(u"_sum") || cols[k].first.endsWith(u"_chf")
                        || cols[k].first.endsWith(u"_rate") || cols[k].first.endsWith(u"_balance")
                        || cols[k].first.endsWith(u"_num"));
        // Of a closed file only the closing mark may change; of the others also the upload's
        // time, number and rate.
        for (int c = 0; c < grid->columnCount(); ++c) {
            // The fixed columns get an empty name, which matches no editable field. Column 8, for
            // example, is entry 1, zntrs_num: it can be edited in the statement edition while the
            // file is not closed.
            const QString name = c >= colStatement ? cols.value(c - colStatement).first : QString();
            const bool editable = FEditStatement
                                  && (name == u"zntrs_is_closed"
                                      || (!f.Closed && (name == u"zntrs_upload_dt" || name == u"zntrs_num" || name == u"zntrs_rate")));
            QTableWidgetItem *it = grid->item(i, c);
            it->setFlags(editable ? it->flags() | Qt::ItemIsEditable : it->flags() & ~Qt::ItemIsEditable);
        }
    }
    grid->resizeColumnsToContents();
}

// Saves the four editable figures of a row together, whichever of them changed, because
// SetFileStatement takes them all; the others are read back from their cells. The values are
// checked first, and with a fault nothing is written. Either way the row is then loaded again.
void TframePaymentFiles::StatementEdited(QTableWidgetItem *AItem)
{
    const int row = AItem->row();
    if (row < 0 || row >= FFiles.size())
        return;
    const auto cols = StatementColumns();
    auto text = [&](const char *AName) {
        for (int k = 0; k < cols.size(); ++k)
            if (cols[k].first == QLatin1String(AName))
                return grid->item(row, colStatement + k)->text().trimmed();
        return QString();
    };
    const qint64 id = FFiles[row].FileId;
    const QString dtText = text("zntrs_upload_dt"), numText = text("zntrs_num");
    QString rate = text("zntrs_rate");
    rate.replace(u',', u'.');
    // The full form is tried first, then a bare date, so "05.03.2024" is taken as midnight of that
    // day. Empty text leaves dt invalid without counting as a fault, and the invalid time is
    // passed on.
    QDateTime dt = QDateTime::fromString(dtText, QStringLiteral("dd.MM.yyyy HH:mm"));
    if (!dt.isValid())
        dt = QDate::fromString(dtText, QStringLiteral("dd.MM.yyyy")).startOfDay();
    bool numOk = true;
    // Empty text counts as 0. Text that is no whole number, or one too large for 64 bits, sets
    // numOk to false; a negative number is refused below.
    const qint64 num = numText.isEmpty() ? 0 : numText.toLongLong(&numOk);
    bool rateOk = true;
    if (!rate.isEmpty())
        rate.toDouble(&rateOk); // only whether it reads as a number: the text itself is written
    const QVariant closed = R::FlagValue(text("zntrs_is_closed"));
    QString fault;
    if (!dtText.isEmpty() && !dt.isValid())
        fault = QStringLiteral("Дата загрузки должна быть в виде ДД.ММ.ГГГГ ЧЧ:ММ");
    else if (!numOk || num < 0)
        fault = QStringLiteral("Номер загрузки должен быть целым числом");
    else if (!rateOk)
        fault = QStringLiteral("Курс должен быть числом");
    if (!fault.isEmpty())
        ShowError(fault);
    else
        Guarded(this, [&] { R::SetFileStatement(FDB, id, dt, num, rate, closed.toBool()); });
    // The row shows what the database holds, written or not.
    QTimer::singleShot(0, this, [this, id] {
        // Put off until the event loop runs again, so the grid is not refilled inside its own
        // itemChanged. The file is found by id, as its row may differ after the reload.
        Refresh();
        GoToPaymentFile(id);
    });
}

// If the query fails, Fill is not reached and the previous files stay in view. RefreshLines runs
// in either case, because Fill blocks the selection signal that would otherwise lead to it. The
// period runs to the end of its last day, so files of that day are included.
void TframePaymentFiles::Refresh()
{
    Guarded(this, [&] {
        Fill(R::Files(FDB, PeriodDate(edFrom).startOfDay(), PeriodDate(edTo).endOfDay(), cmbPaymentCode->currentData().toString(),
                      acHideProcessed->isChecked()));
    });
    RefreshLines();
}

// Selects a file by id and loads it if it is not in the list. A row added this way lasts until the
// next Refresh, so handlers that reload call this again afterwards. An id that cannot be found
// gives a beep and false; 0 is not looked up in the database.
bool TframePaymentFiles::GoToPaymentFile(qint64 AFileId)
{
    auto find = [&] {
        for (int i = 0; i < FFiles.size(); ++i)
            if (FFiles[i].FileId == AFileId)
                return i;
        return -1;
    };
    int row = find();
    if (row < 0 && AFileId > 0) {
        // Outside the period: the file joins the list.
        Guarded(this, [&] {
            auto files = FFiles;
            // Asks by id alone, without dates, system or filter, so the controls above do not
            // matter. The copy is extended and not FFiles itself, so a failed query leaves the
            // list as it was.
            files << R::Files(FDB, {}, {}, {}, false, AFileId);
            Fill(files);
        });
        row = find();
    }
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    grid->selectRow(row);
    // selectRow emits nothing when the row is already selected, so the lines are reloaded
    // explicitly.
    RefreshLines();
    return true;
}

// Exactly one selected row makes a current file. None or several give 0, which empties the lines
// frame.
qint64 TframePaymentFiles::CurrentFileId() const
{
    const auto rows = grid->selectionModel()->selectedRows();
    return rows.size() == 1 ? FFiles.value(rows.first().row()).FileId : 0;
}

// Brings the commands and the lines frame in step with the selection. Without a single selected
// file the search ends at cend, so each use of the iterator tests for that first. Processing and
// deletion accept several files, while analysis needs one file that has it and is not closed.
// Preload must come before the frame's Refresh, which reads what it stored.
void TframePaymentFiles::RefreshLines()
{
    const qint64 id = CurrentFileId();
    const auto it = std::find_if(FFiles.cbegin(), FFiles.cend(), [&](const auto &f) { return f.FileId == id; });
    acAnalize->setEnabled(it != FFiles.cend() && it->HasAnalysis && !it->Closed);
    acEdit->setEnabled(!grid->selectionModel()->selectedRows().isEmpty());
    acDelete->setEnabled(!grid->selectionModel()->selectedRows().isEmpty());
    framePaymentFileLines->Preload(id, it != FFiles.cend() && it->HasAnalysis, it != FFiles.cend() && it->Closed);
    framePaymentFileLines->Refresh();
}

// The constructor loads the period under the same object name and key, so the two calls must
// agree.
TframePaymentFiles::~TframePaymentFiles()
{
    FPeriod->SaveState(objectName(), QStringLiteral("period"));
}

// Finds a line by its id alone: the query with file 0 returns the line and so its file, the file
// is made current, and then the line is selected in the lines frame. If the line or its file
// cannot be found, the result is a beep and false.
bool TframePaymentFiles::GoToPaymentFileLine(qint64 ALineId)
{
    QList<TPaymentFileRoutines::TLine> found;
    Guarded(this, [&] { found = R::Lines(FDB, 0, false, ALineId); });
    if (found.isEmpty() || !GoToPaymentFile(found.first().FileId)) {
        QApplication::beep();
        return false;
    }
    // A processed line hidden by the lines' filter is shown with the others.
    if (framePaymentFileLines->RowOfLine(ALineId) < 0)
        framePaymentFileLines->acHideProcessed->setChecked(false);
    return framePaymentFileLines->GoToPaymentFileLine(ALineId);
}

// ---------------------------------------------------------------------------------------------
TframeUnknownPaymentDocs::TframeUnknownPaymentDocs(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframeUnknownPaymentDocs"));
    setWindowTitle(QStringLiteral("Необработанные терминальные платежи"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *lblPeriod = new QLabel(QStringLiteral("Период "), this);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
    bar->addWidget(lblPeriod);
    const QDate today = QDate::currentDate();
    edFrom = NewDate(this, QDate(today.year(), today.month(), 1), "edFrom");
    edTo = NewDate(this, QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1), "edTo");
    bar->addWidget(edFrom);
    bar->addWidget(edTo);
    FPeriod = AttachPeriod(bar, -1, edFrom, edTo, pdMonth, true);
    acRegUnknownPayment = new QPushButton(QStringLiteral("Регистрация"), this);
    acRegUnknownPayment->setObjectName(QStringLiteral("acRegUnknownPayment"));
    acRegUnknownPayment->setToolTip(QStringLiteral("Регистрация ошибочного платежа на выбранный бал. счет"));
    bar->addWidget(acRegUnknownPayment);
    bar->addStretch(1);
    root->addLayout(bar);
    grid = NewGrid(this, {QStringLiteral("Дата платежа"), QStringLiteral("Сумма с НДС"), QStringLiteral("Валюта"),
                          QStringLiteral("Основание"), QStringLiteral("Платёжная система"), QStringLiteral("Номер транзакции"),
                          QStringLiteral("Дата создания"), QStringLiteral("Валюта (код)"),
                          QStringLiteral("Код платёжной системы")},
                   "grid");
    grid->horizontalHeaderItem(7)->setToolTip(QStringLiteral("Код валюты платежа"));
    AttachColumnMenu(grid, {7, 8});
    root->addWidget(grid, 1);
    for (auto *d : {edFrom, edTo})
        connect(d, &QDateEdit::dateChanged, this, [this] { Refresh(); });
    const bool allowed = [&] {
        // The right is asked for once, at construction. A failed query counts as no right, so the
        // frame still opens and the button stays off.
        try {
            return R::CanRegUnknownPayment(FDB);
        } catch (...) {
            return false;
        }
    }();
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this, allowed] {
        acRegUnknownPayment->setEnabled(allowed && !grid->selectionModel()->selectedRows().isEmpty());
    });
    acRegUnknownPayment->setEnabled(false);
    // The choice is a function member, so it can be replaced from outside. It answers with an
    // account id, or with -1 when no account suits the payment; acRegUnknownPaymentExecute does
    // nothing on 0.
    ChooseAccount = [this](const TPaymentFileRoutines::TUnknown &P) -> qint64 {
        // The accounts tab as the chooser: every client's accounts in the payment's currency.
        TframeFinanceAccounts chooser(nullptr, FDB);
        // The mode and the currency are set before ListedAccounts is read, so the test for an
        // empty list concerns the accounts for this payment. The chooser has no parent and lives
        // until ShowAccountChooser has returned.
        chooser.PreInit(amSelectToLink);
        chooser.SetParentUnknownPayment(P.Currency);
        if (chooser.ListedAccounts().isEmpty())
            return -1;
        return ShowAccountChooser(this, &chooser,
                                  QStringLiteral("Балансовый счёт для платежа от %1 на %2 %3")
                                      .arg(P.PaymentDt.toString(QStringLiteral("dd.MM.yyyy")), FinanceMoneyText(P.Sum), P.Currency));
    };
    connect(acRegUnknownPayment, &QPushButton::clicked, this, &TframeUnknownPaymentDocs::acRegUnknownPaymentExecute);
    resize(860, 420);
}

// The button's state carries the test of the right, so a direct call obeys it too. With several
// rows selected, the first one given by selectedRows is registered.
void TframeUnknownPaymentDocs::acRegUnknownPaymentExecute()
{
    const auto rows = grid->selectionModel()->selectedRows();
    if (rows.isEmpty() || !acRegUnknownPayment->isEnabled())
        return;
    const qint64 account = ChooseAccount(FPayments.value(rows.first().row()));
    if (account < 0)
        InformationDlg(this, QStringLiteral("Для выбранного счета нет подходящих балансовых счетов"), {bvx_mbOK});
    else if (account > 0)
        RegUnknownPayment(account);
}

// A failed query leaves FPayments as it was, and the grid is rebuilt from those entries. Row i
// must match FPayments[i], because the payments are looked up by row number.
void TframeUnknownPaymentDocs::Refresh()
{
    Guarded(this, [&] { FPayments = R::UnknownPayments(FDB, PeriodDate(edFrom).startOfDay(), PeriodDate(edTo).endOfDay()); });
    grid->setRowCount(int(FPayments.size()));
    for (int i = 0; i < FPayments.size(); ++i) {
        const auto &p = FPayments[i];
        SetCell(grid, i, 0, p.PaymentDt.toString(QStringLiteral("dd.MM.yyyy")));
        SetCell(grid, i, 1, Money(p.Sum), true);
        SetCell(grid, i, 2, p.CurrencyName.isEmpty() ? p.Currency : p.CurrencyName);
        SetCell(grid, i, 3, p.Name);
        SetCell(grid, i, 4, p.PaymentCodeName);
        SetCell(grid, i, 5, p.TransactionNo ? QString::number(p.TransactionNo) : QString(), true);
        SetCell(grid, i, 6, p.CreateDt.toString(QStringLiteral("dd.MM.yyyy")));
        SetCell(grid, i, 7, p.Currency);
        SetCell(grid, i, 8, p.PaymentCode);
    }
    grid->resizeColumnsToContents();
}

// Registers the first selected payment on the account and reloads the list. False means that
// nothing was selected or the registration failed, and the list is then not reloaded.
bool TframeUnknownPaymentDocs::RegUnknownPayment(qint64 AAccountId)
{
    const auto rows = grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    const qint64 id = FPayments.value(rows.first().row()).Id;
    if (!Guarded(this, [&] { R::RegUnknownPayment(FDB, id, AAccountId); }))
        return false;
    Refresh();
    return true;
}

// ---------------------------------------------------------------------------------------------
TfrmExportReestr::TfrmExportReestr(QWidget *AParent, TbuDBConnection *ADB, TBankRegistries::TKind AKind)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection()), FKind(AKind)
{
    setObjectName(QStringLiteral("TfrmExportReestr"));
    setWindowTitle(TBankRegistries::Caption(AKind));
    auto *form = new QFormLayout(this);
    dtBegin = NewDate(this, QDate(2000, 1, 1), "dtBegin");
    form->addRow(QStringLiteral("c"), dtBegin);
    eFilePath = new QLineEdit(this);
    eFilePath->setObjectName(QStringLiteral("eFilePath"));
    eFilePath->setMinimumWidth(320);
    form->addRow(QStringLiteral("Файл"), eFilePath);
    auto *buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("Экспортировать"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    form->addRow(buttons);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btOk, &QPushButton::clicked, this, [this] {
        // A failed export gives -1 and the dialog stays open for another try. An export of 0 rows
        // is a success and closes it.
        if (Export() >= 0)
            accept();
    });
    const QString code = AKind == TBankRegistries::TKind::Reestr41 ? QStringLiteral("4_1") : QStringLiteral("4_3");
    // For Reestr41 the suggested file is r4_1.txt in the user's documents folder; the other branch
    // gives r4_3.txt.
    eFilePath->setText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/r") + code +
                       QStringLiteral(".txt"));
    Guarded(this, [&] { dtBegin->setDate(TBankRegistries::DefaultStart(FDB, AKind).date()); });
}

// The exception for an empty path is thrown inside Guarded, so it is handled like a failed export.
// rows is assigned once the export has returned, so -1 survives a failure.
int TfrmExportReestr::Export()
{
    int rows = -1;
    Guarded(this, [&] {
        if (eFilePath->text().trimmed().isEmpty())
            throw EbvxException(QStringLiteral("Укажите файл"));
        rows = TBankRegistries::Export(FDB, FKind, dtBegin->date(), eFilePath->text().trimmed(), TBankRegistries::Sberbank());
    });
    return rows;
}

// ---------------------------------------------------------------------------------------------
TfrmExportPeriodReestr::TfrmExportPeriodReestr(QWidget *AParent, TbuDBConnection *ADB, TBankRegistries::TPeriodKind AKind)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection()), FKind(AKind)
{
    // The name is the section of the dialog's saved settings.
    setObjectName(QStringLiteral("TfrmExportReestr2"));
    setWindowTitle(TBankRegistries::Caption(AKind));
    auto *form = new QFormLayout(this);
    auto *period = new QHBoxLayout;
    edDtFrom = NewDate(this, QDate(2000, 1, 1), "edDtFrom");
    edDtTo = NewDate(this, QDate::currentDate(), "edDtTo");
    period->addWidget(new QLabel(QStringLiteral("с"), this));
    period->addWidget(edDtFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(edDtTo);
    form->addRow(period);
    eFilePath = new QLineEdit(this);
    eFilePath->setObjectName(QStringLiteral("eFilePath"));
    eFilePath->setMinimumWidth(320);
    form->addRow(QStringLiteral("Файл"), eFilePath);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btOk = buttons->button(QDialogButtonBox::Ok);
    btOk->setText(QStringLiteral("Экспорт"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Export() >= 0)
            accept();
    });
    // FReady records whether all the lookups succeeded. The results of the first two are not kept:
    // what counts here is that an exception from either ends the block and leaves FReady false,
    // with the dates at their starting values. The parent is passed when there is one, as this
    // dialog is not on screen yet.
    FReady = Guarded(AParent ? AParent : this, [&] {
        if (AKind == TBankRegistries::TPeriodKind::Sberbank7)
            TBankRegistries::SberbankService(FDB);
        TBankRegistries::ExportEventTypeId(FDB);
        const QDateTime last = TBankRegistries::DefaultStart(FDB, AKind);
        // Without a valid start the field keeps 1 January 2000. The end date comes from the
        // server, so a wrong clock on the workstation does not shift the period.
        if (last.isValid())
            edDtFrom->setDate(last.date());
        edDtTo->setDate(R::ServerDate(FDB));
    });
    // The presets over the dates found, without "( все )": a registry covers a bounded period.
    AttachPeriod(period, 0, edDtFrom, edDtTo, pdMonth, false);
    eFilePath->setText(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/' +
                       TBankRegistries::FileName(AKind, edDtTo->date()));
}

// Returns the number of rows or -1, as TfrmExportReestr::Export does, and also reports the count.
// arg applies to the literal alone, before the caption is joined on, so a percent sign in the
// caption cannot be taken for a placeholder.
int TfrmExportPeriodReestr::Export()
{
    int rows = -1;
    Guarded(this, [&] {
        if (eFilePath->text().trimmed().isEmpty())
            throw EbvxException(QStringLiteral("Укажите файл"));
        rows = TBankRegistries::Export(FDB, FKind, edDtFrom->date(), edDtTo->date(), eFilePath->text().trimmed());
        InformationDlg(this,
                       TBankRegistries::Caption(FKind) + QStringLiteral(" экспортирован. Экспортировано строк: %1").arg(rows),
                       {bvx_mbOK});
    });
    return rows;
}

// ---------------------------------------------------------------------------------------------
TfrmReestr45Lines::TfrmReestr45Lines(QWidget *AParent, TbuDBConnection *ADB, qint64 AReestrNum) : QDialog(AParent)
{
    setObjectName(QStringLiteral("TfrmReestr45Lines"));
    setWindowTitle(QStringLiteral("Реестр принятых платежей №") + QString::number(AReestrNum));
    auto *root = new QVBoxLayout(this);
    grid = NewGrid(this, {QStringLiteral("Номер реестра"), QStringLiteral("Номер счета"), QStringLiteral("Сумма платежа"),
                          QStringLiteral("Дата платежа"), QStringLiteral("Идентификатор платежа в Brovix"),
                          QStringLiteral("Сообщение об ошибке"), QStringLiteral("ФИО в реесте"), QStringLiteral("ФИО в Brovix")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setWordWrap(false);
    root->addWidget(grid, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    // The lines are read in the constructor and outside Guarded, so an exception leaves the
    // constructor. TfrmReestr45List creates the dialog inside its own Guarded, which covers this.
    const auto lines = TPaymentRegistries::Reestr45Lines(ADB ? ADB : CurrentDBConnection(), AReestrNum);
    grid->setRowCount(int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const auto &l = lines[i];
        SetCell(grid, i, 0, QString::number(AReestrNum), true);
        SetCell(grid, i, 1, l.AccountId);
        SetCell(grid, i, 2, Money(l.Qty), true);
        SetCell(grid, i, 3, l.CreateDt.toString(QStringLiteral("dd.MM.yyyy")));
        SetCell(grid, i, 4, l.PaymentDocId ? QString::number(l.PaymentDocId) : QString(), true);
        SetCell(grid, i, 5, l.ErrMsg);
        SetCell(grid, i, 6, l.Fio);
        SetCell(grid, i, 7, l.ClientFio);
    }
    grid->resizeColumnsToContents();
    resize(1200, 420);
}

TfrmReestr45List::TfrmReestr45List(QWidget *AParent, TbuDBConnection *ADB)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TfrmReestr45List"));
    setWindowTitle(QStringLiteral("4.5 Реестры принятых платежей"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    acView = new QPushButton(QStringLiteral("Просмотр"), this);
    acView->setObjectName(QStringLiteral("acView"));
    acDelete = new QPushButton(QStringLiteral("Удалить"), this);
    acDelete->setObjectName(QStringLiteral("acDelete"));
    bar->addWidget(acView);
    bar->addWidget(acDelete);
    bar->addStretch(1);
    root->addLayout(bar);
    grid = NewGrid(this, {QStringLiteral("Номер реестра"), QStringLiteral("Сумма реестра"), QStringLiteral("Число записей"),
                          QStringLiteral("Код агента"), QStringLiteral("Дата формирования реестра"), QStringLiteral("Имя файла"),
                          QStringLiteral("Дата создания записи")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    root->addWidget(grid, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    // Both commands need exactly one selected registry. The lambda serves the selection signal and
    // is also run once at the end of the constructor, when the grid is still empty: the registries
    // come with Refresh, which the constructor does not call.
    auto enable = [this] {
        acView->setEnabled(Current() != 0);
        acDelete->setEnabled(Current() != 0);
    };
    connect(grid, &QTableWidget::itemSelectionChanged, this, enable);
    connect(acView, &QPushButton::clicked, this, [this] {
        if (const qint64 num = Current()) {
            Guarded(this, [&] {
                TfrmReestr45Lines dlg(this, FDB, num);
                dlg.exec();
            });
        }
    });
    connect(acDelete, &QPushButton::clicked, this, [this] {
        // The number is kept in a local because Delete reloads the list and clears the selection
        // before the message is shown. The conditions run in order: a selection, the confirmation,
        // then the deletion.
        const qint64 num = Current();
        if (num && ConfirmDeleteName(this, QStringLiteral("выделенные записи")) && Delete(num))
            InformationDlg(this, QStringLiteral("Реестр №%1 удалён").arg(num), {bvx_mbOK});
    });
    enable();
    resize(900, 400);
}

// A failed query keeps the old FHeaders. The selection is cleared before the rows are filled,
// since a row number kept across the reload could point to a different registry.
void TfrmReestr45List::Refresh()
{
    Guarded(this, [&] { FHeaders = TPaymentRegistries::Reestr45Headers(FDB); });
    grid->clearSelection();
    grid->setRowCount(int(FHeaders.size()));
    for (int i = 0; i < FHeaders.size(); ++i) {
        const auto &h = FHeaders[i];
        SetCell(grid, i, 0, QString::number(h.ReestrNum), true);
        SetCell(grid, i, 1, Money(h.Qty), true);
        SetCell(grid, i, 2, h.RecCount, true);
        SetCell(grid, i, 3, h.AgentCode);
        SetCell(grid, i, 4, h.ReestrDt);
        SetCell(grid, i, 5, h.FileName);
        SetCell(grid, i, 6, h.CreateDt);
    }
    grid->resizeColumnsToContents();
    acView->setEnabled(false);
    acDelete->setEnabled(false);
}

// Gives 0 when no single row is selected, and callers use that as the test for a selection. The
// row is checked against FHeaders because Refresh replaces the list before it resizes the grid.
qint64 TfrmReestr45List::Current() const
{
    const auto rows = grid->selectionModel()->selectedRows();
    if (rows.size() != 1 || rows[0].row() >= FHeaders.size())
        return 0;
    return FHeaders[rows[0].row()].ReestrNum;
}

// Deletes without asking, as the confirmation belongs to the handler of acDelete. After a failure
// the result is false and the list is not reloaded.
bool TfrmReestr45List::Delete(qint64 AReestrNum)
{
    if (!Guarded(this, [&] { TPaymentRegistries::DeleteReestr45(FDB, AReestrNum); }))
        return false;
    Refresh();
    return true;
}
