// The LCR file screens (see the header).
#include "imports/lcr_files_screens.h"
#include "imports/import_templates_editor.h"

#include "imports/code_imports_screens.h"
#include "imports/price_lists_screens.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Imports LCR files through a template-driven dialog and manages the imported ones in a frame of
// files and their lines. In the dialog a template can set currency and operator and turns the
// chosen file into FRecords, which both the preview and the final import use. An accepted import
// can open the frame on the new file. The frame reads the files of FPeriod into FFiles, finds them
// again by the id stored in each row, and reloads both trees after processing or a file operation.
// FKeepId holds a file from outside the period in the list.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");
// Text for the eye only: the row's data is an empty string, and that is what OperCode returns for
// it.
const QString kNoOperator = QStringLiteral("( без оператора - общий LCR )");

// The keys are the operation names that the frame's menu passes to FileOperation and on to
// TLCRFiles. A name missing here yields an empty text from value(), and the warning would then
// show just its closing question.
const QMap<QString, QString> &FileOperationTexts()
{
    static const QMap<QString, QString> texts{
        {QStringLiteral("cancel_process_file"),
         QStringLiteral("Обработка файла будет отменена.\r\nЭто означает, что данные, созданные при обработке файла, будут удалены.\r\n"
                        "Файл перейдёт в состояние \"Необработан\".")},
        {QStringLiteral("cancel_process_and_delete_file"),
         QStringLiteral("Будет удалён файл и связанные с ним данные.\r\nЭто означает, что данные, созданные при обработке файла, "
                        "будут удалены,\r\nа также будет удалён сам файл.")},
        {QStringLiteral("clear_file_links"),
         QStringLiteral("Будут удалены связи с данными, ссылающиеся на этот файл.\r\nЭто означает, что данные, созданные при "
                        "обработке файла, сохранятся,\r\nа сами связи с файлом будут удалены.\r\nФайл перейдёт в состояние "
                        "\"Необработан\".")},
        {QStringLiteral("clear_links_and_delete_file"),
         QStringLiteral("Будет удалён только файл.\r\nЭто означает, что данные, созданные при обработке файла, останутся,\r\n"
                        "а сам файл и связи с ним будут удалены.")}};
    return texts;
}

} // namespace

// ================================================================ import

TfrmImportLCR::TfrmImportLCR(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmImportLCR"));
    setWindowTitle(QStringLiteral("Импорт LCR файла"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cmbCurrencies = new QComboBox(this);
    cmbCurrencies->setObjectName(QStringLiteral("cmbCurrencies"));
    cmbCurrencies->setMaxVisibleItems(16);
    cmbOperCode = new QComboBox(this);
    cmbOperCode->setObjectName(QStringLiteral("cmbOperCode"));
    cmbOperCode->setMaxVisibleItems(16);
    form->addRow(QStringLiteral("Валюта:"), cmbCurrencies);
    form->addRow(QStringLiteral("Оператор:"), cmbOperCode);
    auto *file = new QHBoxLayout;
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setReadOnly(true);
    btnSelectFile = new QPushButton(QStringLiteral("..."), this);
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    file->addWidget(edFileName, 1);
    file->addWidget(btnSelectFile);
    form->addRow(QStringLiteral("Файл:"), file);
    cmbTemplate = new QComboBox(this);
    cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
    form->addRow(QStringLiteral("Шаблон:"), NewTemplateRow(cmbTemplate, btnTemplates, this));
    layout->addLayout(form);
    tvPreview = new QTreeWidget(this);
    tvPreview->setObjectName(QStringLiteral("tvPreview"));
    tvPreview->setRootIsDecorated(false);
    tvPreview->setAlternatingRowColors(true);
    layout->addWidget(tvPreview, 1);
    chkGoToFile = new QCheckBox(QStringLiteral("Перейти к управлению импортированных кодов"), this);
    chkGoToFile->setObjectName(QStringLiteral("chkGoToFile"));
    chkGoToFile->setChecked(true);
    layout->addWidget(chkGoToFile);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The order matters: ApplyTemplate looks codes up in the currency and operator boxes, so both
    // must be filled before it runs. A failure in here ends the filling, but the rest of the
    // dialog is still built.
    GuardedCall([this] {
        for (const TNamedRef &r : CurrencyRefs(DB()))
            cmbCurrencies->addItem(r.Code, r.Code);
        // Adding the first item to an empty combo box makes it current. Setting -1 undoes that, so
        // a currency has to come from the user or a template, and done refuses to import without
        // one.
        cmbCurrencies->setCurrentIndex(-1);
        cmbOperCode->addItem(kNoOperator, QString());
        for (const TNamedRef &r : OperatorRefs(DB()))
            cmbOperCode->addItem(r.Code, r.Code);
        cmbOperCode->setCurrentIndex(0);
        // The box index is used directly as an index into FTemplates, so the two must keep the
        // same order and length.
        FillTemplateBox(cmbTemplate, FTemplates, TLCRFiles::LinesTable());
        ApplyTemplate();
    });
    // Both callbacks read the dialog at the moment they run, so the target carries the currency
    // and operator chosen by then. The option keys given here are the same two that ApplyTemplate
    // reads back. The second callback applies the options first and then reads the file anew with
    // the template.
    ConnectTemplatesButton(
        btnTemplates, cmbTemplate, &FTemplates,
        [this] {
            return TImportTemplateTarget{TLCRFiles::LinesTable(), TLCRFiles::LineColumns(), QStringLiteral("code;p1;o1"),
                                         {{QStringLiteral("currency"), Currency()}, {QStringLiteral("oper_code"), OperCode()}},
                                         FFileName, QString()};
        },
        [this] {
            ApplyTemplate();
            RefreshPreview();
        });
    connect(btnSelectFile, &QPushButton::clicked, this, [this] {
        // An empty answer from the chooser keeps the former file and its preview.
        const QString f = ImportFileChooser()(this, FFileName);
        if (!f.isEmpty())
            GuardedCall([&] { LoadFile(f); });
    });
    resize(900, 520);
}

// Empty when no row is chosen, which is how done detects a missing currency.
QString TfrmImportLCR::Currency() const
{
    return cmbCurrencies->currentIndex() < 0 ? QString() : cmbCurrencies->currentData().toString();
}

// Empty both for no row and for the first row, whose data is an empty string; either way the file
// goes in without an operator.
QString TfrmImportLCR::OperCode() const
{
    return cmbOperCode->currentIndex() < 0 ? QString() : cmbOperCode->currentData().toString();
}

void TfrmImportLCR::SetCurrency(const QString &ACode)
{
    // For an unknown code findData gives -1, which clears the choice, and the import then asks for
    // a currency.
    cmbCurrencies->setCurrentIndex(cmbCurrencies->findData(ACode));
}

// findData returns -1 for an unknown code and std::max lifts it to 0, the first row. Unlike
// SetCurrency, this never leaves the box without a choice.
void TfrmImportLCR::SetOperCode(const QString &ACode)
{
    // An empty or unknown operator: the common LCR.
    cmbOperCode->setCurrentIndex(std::max(0, ACode.isEmpty() ? 0 : cmbOperCode->findData(ACode)));
}

// Changes just the boxes named in the template's options: a missing key leaves its box alone,
// while a key present with an empty value still acts. An empty oper_code, for example, moves the
// operator back to the first row.
void TfrmImportLCR::ApplyTemplate()
{
    const int t = cmbTemplate->currentIndex();
    if (t < 0 || t >= FTemplates.size())
        return;
    const auto options = ParseTemplateOptions(FTemplates[t].Options);
    if (options.contains(QStringLiteral("currency")))
        SetCurrency(options.value(QStringLiteral("currency")));
    if (options.contains(QStringLiteral("oper_code")))
        SetOperCode(options.value(QStringLiteral("oper_code")));
}

void TfrmImportLCR::LoadFile(const QString &AFileName)
{
    // Tested before anything is stored, so a bad path leaves the former file name and preview as
    // they were.
    if (!QFileInfo::exists(AFileName))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    FFileName = AFileName;
    edFileName->setText(AFileName);
    RefreshPreview();
}

void TfrmImportLCR::RefreshPreview()
{
    // Rows and records are dropped before the read. If no file or template is chosen, or the read
    // throws, nothing from an earlier file is left to be imported.
    tvPreview->clear();
    FRecords.clear();
    const auto fields = TLCRFiles::LineFields();
    SetFieldHeaders(tvPreview, TLCRFiles::LineColumns());
    const int t = cmbTemplate->currentIndex();
    if (FFileName.isEmpty() || t < 0 || t >= FTemplates.size())
        return;
    FRecords = ReadFileByTemplate(this, FFileName, FTemplates[t], TLCRFiles::LineColumns(), FAsked);
    // Cell c shows the field fields[c], while the headers come from LineColumns, so both lists
    // must keep the same order. The cells are for viewing; the import takes FRecords itself.
    for (const QVariantMap &r : FRecords) {
        auto *item = new QTreeWidgetItem(tvPreview);
        for (int c = 0; c < fields.size(); ++c)
            item->setText(c, r.value(fields[c].Name).toString());
    }
}

void TfrmImportLCR::done(int R)
{
    if (R == QDialog::Accepted) {
        // Becomes true only at the very end of the guarded block. An error in the checks or the
        // import leaves it false, and the dialog stays open with its input for another try.
        bool ok = false;
        GuardedCall([&] {
            // The file may have been removed since it was chosen, so its presence is tested again.
            // The records themselves are not read again: what goes in is what the preview read.
            if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
                throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
            if (Currency().isEmpty()) {
                // Focus moves before the throw, so the user lands on the box that needs filling.
                cmbCurrencies->setFocus();
                throw EbvxException(QStringLiteral("Укажите валюту"));
            }
            // Only the bare name is stored, cut to 256 characters: a path ending in
            // /in/lcr_march.csv gives lcr_march.csv. The returned id is kept for the jump to the
            // file below.
            FFileId = TLCRFiles::ImportFile(DB(), QFileInfo(FFileName).fileName().left(256), OperCode(), Currency(), FRecords);
            InformationDlg(this, QStringLiteral("Импортировано %1 записей").arg(FRecords.size()), {bvx_mbOK});
            ok = true;
        });
        if (!ok)
            return;
        // Reached only after a successful import, so FFileId is the new file. The parent is passed
        // as owner because the dialog itself is about to close.
        if (chkGoToFile->isChecked())
            GoToLCRFile(parentWidget(), FFileId);
    }
    QDialog::done(R);
}

// Looks for an open dialog among the application's top-level windows instead of keeping a pointer.
// If one is found it is raised and AOwner is not used; otherwise the new dialog frees itself on
// close.
void ShowImportLCR(QWidget *AOwner)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<TfrmImportLCR *>(w)) {
            d->raise();
            d->activateWindow();
            return;
        }
    auto *d = new TfrmImportLCR(AOwner);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowFlag(Qt::Window);
    d->show();
}

// ================================================================ files

TframeImportLCRFiles::TframeImportLCRFiles(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameImportLCRFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tbData->addAction(QStringLiteral("Импортировать"), this, [this] { GuardedCall([this] { Import(); }); });
    acProcess = tbData->addAction(QStringLiteral("Обработать"), this, [this] { GuardedCall([this] { Process(); }); });
    acProcessIntoOneLCR = tbData->addAction(QStringLiteral("Обработать в одну LCR таблицу"), this,
                                            [this] { GuardedCall([this] { ProcessIntoOne(); }); });
    auto *more = new QMenu(this);
    // Builds a menu action bound to one operation name. The name is copied into the inner lambda
    // by value, because that lambda runs long after this one has returned.
    const auto Op = [this, more](const QString &ACaption, const char *AOperation) {
        const QString op = QString::fromLatin1(AOperation);
        return more->addAction(ACaption, this, [this, op] { GuardedCall([this, op] { FileOperation(op); }); });
    };
    // These names must match the keys of FileOperationTexts exactly, since the warning text is
    // looked up by them.
    acCancelProcess = Op(QStringLiteral("Отменить обработку файла"), "cancel_process_file");
    acCancelProcess->setToolTip(QStringLiteral("Откатить изменения, созданные при обработке файла"));
    acDelete = Op(QStringLiteral("Удалить файл и данные"), "cancel_process_and_delete_file");
    acClearLinks = Op(QStringLiteral("Очистить связи с файлом"), "clear_file_links");
    acDeleteFileOnly = Op(QStringLiteral("Очистить связи и удалить файл"), "clear_links_and_delete_file");
    auto *moreButton = new QToolButton(tbData);
    moreButton->setText(QStringLiteral("Дополнительно"));
    moreButton->setMenu(more);
    moreButton->setPopupMode(QToolButton::InstantPopup);
    tbData->addWidget(moreButton);
    tbData->addSeparator();
    acShowLines = tbData->addAction(QStringLiteral("Строки файла"));
    acShowLines->setToolTip(QStringLiteral("Показать/скрыть строки файла"));
    acShowLines->setCheckable(true);
    acShowLines->setChecked(true);
    acHideSuccess = tbData->addAction(QStringLiteral("Скрыть успешные"));
    acHideSuccess->setToolTip(QStringLiteral("Показывать только строки с ошибками и необработанные"));
    acHideSuccess->setCheckable(true);
    // Not added to the toolbar; it is reached through the context menu of the files tree, where it
    // is listed below.
    acGoToLCRTableID = new QAction(QStringLiteral("Перейти к LCR таблице"), this);
    connect(acGoToLCRTableID, &QAction::triggered, this, [this] { GuardedCall([this] { GoToLCRTable(); }); });
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);

    // The bar gets FPeriod, and its callback reloads the list for the period chosen there.
    layout->addWidget(ListPeriodBar(this, QStringLiteral("Даты файлов "), false, FPeriod, [this] { Reload(); }));

    auto *split = new QSplitter(Qt::Vertical, this);
    tvFiles = new QTreeWidget(split);
    tvFiles->setObjectName(QStringLiteral("tvFiles"));
    tvFiles->setRootIsDecorated(false);
    tvFiles->setAlternatingRowColors(true);
    tvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvFiles->setHeaderLabels({QStringLiteral("~"), QStringLiteral("Дата заливки"), QStringLiteral("Имя файла"),
                              QStringLiteral("Валюта"), QStringLiteral("Оператор"), QStringLiteral("Таблица LCR"),
                              QStringLiteral("Кол-во выборов в файле"), QStringLiteral("Кол-во строк"),
                              QStringLiteral("Кол-во пропущенных"), QStringLiteral("Кол-во ошибок"),
                              QStringLiteral("Комментарий после обработки")});
    tvFiles->setToolTip(QStringLiteral("LCR Files (файлы маршрутизации)"));
    tvFiles->headerItem()->setToolTip(0, QStringLiteral("Состояние"));
    tvFiles->headerItem()->setToolTip(5, QStringLiteral("Таблица LCR, в которую следует загрузить файл"));
    tvFiles->headerItem()->setToolTip(6, QStringLiteral("Максимальное кол-во выборов в файле (от 1 до 9)"));
    tvFiles->header()->resizeSection(0, 170);
    tvFiles->header()->resizeSection(1, 120);
    tvFiles->header()->resizeSection(2, 200);
    tvFiles->header()->resizeSection(6, 170);
    tvFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The menu shows the same action objects as the toolbar and the drop-down menu, so
    // UpdateActions has to set each of them just once.
    tvFiles->addActions({acDelete, acProcess, acProcessIntoOneLCR, acCancelProcess, acClearLinks, acDeleteFileOnly,
                         acGoToLCRTableID});
    pnlLines = new QWidget(split);
    auto *ll = new QVBoxLayout(pnlLines);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(QStringLiteral(" Строки файла"), pnlLines));
    // Root decoration stays on here, unlike in tvFiles, because the lines hang under group rows
    // that can be folded.
    tvLines = new QTreeWidget(pnlLines);
    tvLines->setObjectName(QStringLiteral("tvLines"));
    tvLines->setAlternatingRowColors(true);
    QStringList heads{QStringLiteral("~"), QStringLiteral("Код направления"), QStringLiteral("Направление"),
                      QStringLiteral("Стоимость оператора (индивидуального)"), QStringLiteral("Оператор (индивидуальный)"),
                      QStringLiteral("Стоимость по 1му выбору"), QStringLiteral("Оператор по 1му выбору")};
    // Seven fixed headers plus eight pairs make 23 columns, 0 to 22. ReloadLines computes its
    // column numbers from this layout, so a header added in the middle shifts the prices and
    // operators.
    for (int i = 2; i <= 9; ++i)
        heads << QStringLiteral("Стоимость %1").arg(i) << QStringLiteral("Оператор %1").arg(i);
    tvLines->setHeaderLabels(heads);
    tvLines->setToolTip(QStringLiteral("LCR File Lines (строки файлов)"));
    tvLines->header()->setDefaultSectionSize(130);
    for (int c = 3; c < 7; ++c)
        tvLines->header()->resizeSection(c, 250);
    tvLines->header()->resizeSection(0, 170);
    ll->addWidget(tvLines, 1);
    split->addWidget(tvFiles);
    split->addWidget(pnlLines);
    layout->addWidget(split, 1);

    // The current row and the selection can change apart from each other, and the actions depend
    // on both, so both signals lead to the same refresh.
    connect(tvFiles, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        GuardedCall([this] { ReloadLines(); });
    });
    connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        GuardedCall([this] { ReloadLines(); });
    });
    connect(acHideSuccess, &QAction::toggled, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    // Hiding the panel also empties the lines, because ReloadLines stops after the clear when this
    // action is unchecked; showing it reads them again.
    connect(acShowLines, &QAction::toggled, this, [this](bool On) {
        pnlLines->setVisible(On);
        GuardedCall([this] { ReloadLines(); });
    });
    UpdateActions();
}

QString TframeImportLCRFiles::GetCaption()
{
    return QStringLiteral("Импортированные LCR файлы (управление)");
}

void TframeImportLCRFiles::DoLoadData()
{
    // The saved period must be loaded first, since Reload builds its query dates from it.
    LoadListPeriod(this, FPeriod);
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeImportLCRFiles::DoSaveState()
{
    // The counterpart of the load in DoLoadData: the period chosen last is there again when the
    // frame next loads.
    SaveListPeriod(this, FPeriod);
    TswDataFrame::DoSaveState();
}

void TframeImportLCRFiles::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// The pointer leads into FFiles and is valid until Reload replaces the list, so callers read what
// they need before reloading. Null when there is no current row or its id is not listed.
const TLCRFiles::TFile *TframeImportLCRFiles::Current() const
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

// Returns copies, not pointers, so the result survives a reload. A selected row whose id is not in
// FFiles is left out.
QList<TLCRFiles::TFile> TframeImportLCRFiles::SelectedFiles() const
{
    QList<TLCRFiles::TFile> r;
    for (const QTreeWidgetItem *i : tvFiles->selectedItems())
        for (const auto &f : FFiles)
            if (f.Id == i->data(0, Qt::UserRole).toLongLong())
                r << f;
    return r;
}

// Plain processing and the jump to the table look at the current file. Processing into one table
// asks MayProcessIntoOne about the selection as a whole, and the other four need just one selected
// file.
void TframeImportLCRFiles::UpdateActions()
{
    const auto *f = Current();
    const auto selected = SelectedFiles();
    acProcess->setEnabled(f && TLCRFiles::MayProcess(f->State));
    acProcessIntoOneLCR->setEnabled(TLCRFiles::MayProcessIntoOne(selected));
    for (auto *a : {acCancelProcess, acDelete, acClearLinks, acDeleteFileOnly})
        a->setEnabled(!selected.isEmpty());
    acGoToLCRTableID->setEnabled(f && f->LcrTableId > 0);
}

void TframeImportLCRFiles::Reload()
{
    // Remembered before the clear, which takes the current row away.
    const qint64 current = Current() ? Current()->Id : 0;
    {
        // Signals are held while rows and FFiles are out of step. The block ends before the
        // selection is restored, so SelectId below does emit the tree's signals.
        const QSignalBlocker block(tvFiles);
        tvFiles->clear();
        QDate from, to;
        ListPeriodDates(FPeriod, from, to);
        FFiles = TLCRFiles::Files(DB(), from, to);
        // A file gone to by id stays listed whatever its date.
        const qint64 keep = FKeepId;
        // Say file 42 was imported in January and the period covers March: the period query lacks
        // it, so one more query by id, without dates, appends it. If the period already holds it,
        // nothing is added and no row appears twice. If the file has since been deleted, that
        // query adds nothing.
        if (keep > 0 && std::none_of(FFiles.cbegin(), FFiles.cend(), [keep](const auto &f) { return f.Id == keep; }))
            FFiles << TLCRFiles::Files(DB(), {}, {}, keep);
        QFont bold = tvFiles->font();
        bold.setBold(true);
        for (const auto &f : FFiles) {
            auto *item = new QTreeWidgetItem(tvFiles);
            item->setData(0, Qt::UserRole, f.Id);
            const auto N = [](int V) { return V > 0 ? QString::number(V) : QString(); };
            // An unknown state is shown as its own character, so it can still be seen in the list.
            const QString state = f.State == u'X'   ? QStringLiteral("Обработан")
                                  : f.State == u'E' ? QStringLiteral("Есть ошибки")
                                  : f.State == u' ' ? QStringLiteral("Необработан")
                                                    : QString(f.State);
            // The texts stand in the order of the header labels, and the index is the column
            // number: errors are ninth counting from zero, the column coloured red below. A
            // message that is only blanks counts as none, and the state text takes its place in
            // column 0. The line count shows even 0, while the counts passed through N stay blank
            // at 0.
            const QStringList texts{f.ProcessMsg.trimmed().isEmpty() ? state : f.ProcessMsg,
                                    f.CreateDt.toString(kDt),
                                    f.FileName,
                                    f.Currency,
                                    f.OperCode.isEmpty()   ? QStringLiteral("(общий LCR)")
                                    : f.OperName.isEmpty() ? f.OperCode
                                                           : f.OperName,
                                    f.LcrTableId > 0 ? QString::number(f.LcrTableId) : QString(),
                                    N(f.ChoiceCnt),
                                    QString::number(f.Cnt),
                                    N(f.SkpCnt),
                                    N(f.ErrCnt),
                                    f.ProcessMsg.trimmed()};
            for (int c = 0; c < texts.size(); ++c)
                item->setText(c, texts[c]);
            item->setIcon(0, ImportStateIcon(f.State));
            if (f.ErrCnt > 0) {
                item->setForeground(9, Qt::red);
                item->setFont(9, bold);
            }
        }
    }
    // Falls to the last row if the former file is gone or nothing was current before.
    if (!SelectId(current) && tvFiles->topLevelItemCount() > 0)
        tvFiles->setCurrentItem(tvFiles->topLevelItem(tvFiles->topLevelItemCount() - 1));
    UpdateActions();
    // Called directly as well, because with an empty list no row becomes current and no signal
    // would clear the old lines.
    ReloadLines();
}

// The id test is part of the loop condition, so 0 or less returns false without looking at a row.
bool TframeImportLCRFiles::SelectId(qint64 AId)
{
    for (int i = 0; AId > 0 && i < tvFiles->topLevelItemCount(); ++i)
        if (tvFiles->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
            return true;
        }
    return false;
}

// Tries the rows at hand first and turns to the database only when the file is not among them.
// Returns false for an id of 0 or below and, with a beep, for one that no longer exists.
bool TframeImportLCRFiles::GoToLCRFile(qint64 AId)
{
    if (AId <= 0)
        return false;
    if (SelectId(AId))
        return true;
    // Outside the period: read by id and kept in the list.
    if (TLCRFiles::Files(DB(), {}, {}, AId).isEmpty()) {
        QApplication::beep();
        return false;
    }
    // Set only after the file is known to exist, and before Reload, which reads it. The id stays
    // set, so later refreshes go on listing the file until another one is gone to.
    FKeepId = AId;
    Reload();
    return SelectId(AId);
}

void TframeImportLCRFiles::ReloadLines()
{
    tvLines->clear();
    if (!acShowLines->isChecked())
        return;
    // With two or more files selected there is no single owner for the lines, so the tree stays
    // empty. With none selected, the current row still counts.
    const bool one = tvFiles->selectedItems().size() <= 1;
    const auto *f = one ? Current() : nullptr;
    if (!f)
        return;
    // Grouped by state: a group row shows the state's text, a line its message or that text.
    QMap<QString, QTreeWidgetItem *> groups;
    const bool hideSuccess = acHideSuccess->isChecked();
    for (const auto &l : TLCRFiles::Lines(DB(), f->Id)) {
        // The filter works here, after the lines are read: with it on, only the blank state and E
        // get through.
        if (hideSuccess && l.State != u' ' && l.State != u'E')
            continue;
        const QString state = TLCRFiles::LineStateText(l.State);
        // A reference into the map: the first line of a state finds null, and the new row assigned
        // to it is stored for the lines that follow. States with the same text share one group,
        // which takes the icon of the first.
        QTreeWidgetItem *&group = groups[state];
        if (!group) {
            group = new QTreeWidgetItem(tvLines);
            group->setText(0, state);
            group->setIcon(0, ImportStateIcon(l.State));
            group->setExpanded(true);
        }
        auto *item = new QTreeWidgetItem(group);
        item->setData(0, Qt::UserRole, l.Id);
        item->setText(0, l.ProcessMsg.isEmpty() ? state : l.ProcessMsg);
        item->setIcon(0, ImportStateIcon(l.State));
        if (l.State == u'E')
            item->setForeground(0, Qt::red);
        item->setText(1, l.Code);
        item->setText(2, l.Destination);
        // Pair i fills columns 3+2i and 4+2i: pair 0 goes to 3 and 4, the individual operator,
        // pair 1 to 5 and 6, pair 9 to 21 and 22, the last ones. P and O must therefore hold ten
        // entries each.
        for (int i = 0; i <= 9; ++i) {
            item->setText(3 + 2 * i, l.P[i]);
            item->setText(4 + 2 * i, l.O[i]);
        }
    }
    tvLines->expandAll();
}

void TframeImportLCRFiles::Import()
{
    ShowImportLCR(window());
}

void TframeImportLCRFiles::Process()
{
    const auto *f = Current();
    // The same test that enables the action, repeated for direct calls.
    if (!f || !TLCRFiles::MayProcess(f->State))
        return;
    // The id is read before Reload, after which f no longer points at a live entry.
    TLCRFiles::Process(DB(), f->Id);
    Reload();
}

void TframeImportLCRFiles::ProcessIntoOne()
{
    const auto files = SelectedFiles();
    // The rule covers the whole set: if it does not hold for the selection, none of the files is
    // processed.
    if (!TLCRFiles::MayProcessIntoOne(files))
        return;
    QList<qint64> ids;
    for (const auto &f : files)
        ids << f.Id;
    TLCRFiles::ProcessIntoOne(DB(), ids);
    Reload();
}

void TframeImportLCRFiles::FileOperation(const QString &AOperation)
{
    // Collected before the question, so the operation applies to the files that were selected when
    // it was chosen, whatever happens to the list while the dialog is open.
    QList<qint64> ids;
    for (const auto &f : SelectedFiles())
        ids << f.Id;
    if (ids.isEmpty())
        return;
    // An answer other than OK ends here, before the database is touched.
    if (WarningDlg(this, FileOperationTexts().value(AOperation) + QStringLiteral("\r\n\r\nПродолжить?"), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    TLCRFiles::FileOperation(DB(), AOperation, ids);
    Reload();
}

// A table id of 0 means there is no table to show, and the call does nothing.
void TframeImportLCRFiles::GoToLCRTable()
{
    const auto *f = Current();
    if (f && f->LcrTableId > 0)
        ShowLCRTable(window(), f->LcrTableId);
}

// Opens the files window, or gives up if no form comes back, and puts it on the given file.
void GoToLCRFile(QWidget *AOwner, qint64 AFileId)
{
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeImportLCRFiles>());
    if (!form)
        return;
    if (auto *frame = form->findChild<TframeImportLCRFiles *>()) {
        // A window that was already open does not list a file imported since, so the list is read
        // first. The second call then covers a file outside the chosen period.
        frame->Reload();
        frame->GoToLCRFile(AFileId);
    }
}

// The frame has to be registered before the registry is asked for it by this name.
void RegisterLCRFileClasses()
{
    TbvxClassRegistry::Register<TframeImportLCRFiles>(QStringLiteral("TframeImportLCRFiles"));
}
