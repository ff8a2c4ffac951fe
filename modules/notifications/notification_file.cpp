// The dialog of one attached file (see the header).
#include "notifications/notification_file.h"

#include "shell/html_view.h"
#include "reports/report_module.h"
#include "notifications/data/notification_model.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/html_utils.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/change_info.h"
#include "report/report_render.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The object name is the plain identifier of the member the button is stored in. The parent owns
// the button, so callers keep the pointer without deleting it.
QToolButton *Tool(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    return b;
}

// The engine's filters the dialog offers, with their places in the engine's list.
QList<int> OfferedFilters()
{
    // The result holds indexes into ExportFilters(), not positions among the offered entries. If
    // the engine's entry 2 is left out, the list runs 0, 1, 3, and the third offered format still
    // leads back to engine entry 3.
    QList<int> offered;
    const QList<TrExportFilter> &all = ExportFilters();
    for (int i = 0; i < all.size(); ++i) {
        // Class name and aliases are joined into one string, so an exclusion word found in either
        // of them drops the filter, whatever its case.
        const QString names = all[i].ClassName + u' ' + all[i].Aliases.join(u' ');
        if (!names.contains(u"DotMatrix"_qs, Qt::CaseInsensitive) && !names.contains(u"MailExport"_qs, Qt::CaseInsensitive))
            offered << i;
    }
    return offered;
}

// A report of the catalogue, chosen in a tree of its folders.
bool SelectCatalogueReport(QWidget *Owner, qint64 &AId, QString &AName)
{
    // AId works both ways: on entry it names the report to preselect, on success it receives the
    // chosen one. When the user cancels or no report is current, false is returned and both
    // arguments keep their old values.
    TDR *dr = TDR::Instance();
    if (!dr)
        throw Exception(u"Отчетные формы недоступны в этой программе"_qs);
    QDialog d(Owner);
    d.setWindowTitle(u"Выбор формы"_qs);
    auto *v = new QVBoxLayout(&d);
    auto *tree = new QTreeWidget(&d);
    tree->setHeaderLabels({u"Форма"_qs, u"Примечание"_qs});
    QHash<qint64, QTreeWidgetItem *> folders;
    for (const TReportFolder &f : dr->Folders()) {
        auto *i = new QTreeWidgetItem;
        i->setText(0, f.Name);
        // Folders are enabled but not selectable, so they can be expanded but not picked. They
        // also carry no UserRole data, which is how the checks below tell a folder from a report.
        i->setFlags(Qt::ItemIsEnabled);
        folders.insert(f.GroupID, i);
    }
    // A second pass is needed because a folder may be listed before its parent: the nodes must all
    // exist before they are linked. A folder with parent 0, with itself as parent or with an
    // unknown parent goes to the top level, so it stays visible.
    for (const TReportFolder &f : dr->Folders()) {
        QTreeWidgetItem *parent = f.ParentID && f.ParentID != f.GroupID ? folders.value(f.ParentID) : nullptr;
        if (parent)
            parent->addChild(folders.value(f.GroupID));
        else
            tree->addTopLevelItem(folders.value(f.GroupID));
    }
    for (const TReportRow &r : dr->Reports()) {
        auto *i = new QTreeWidgetItem;
        i->setText(0, r.Name);
        i->setText(1, r.Remark);
        i->setData(0, Qt::UserRole, r.ReportID);
        // A report whose folder is not in the list is put at the top level instead of being lost.
        if (QTreeWidgetItem *f = folders.value(r.GroupID))
            f->addChild(i);
        else
            tree->addTopLevelItem(i);
        if (r.ReportID == AId)
            tree->setCurrentItem(i);
    }
    tree->expandAll();
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    v->addWidget(tree);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_qs);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // A double click on a report counts as OK. On a folder it does nothing here, since the folder
    // has no id to return.
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &d, [&d](QTreeWidgetItem *I) {
        if (I->data(0, Qt::UserRole).isValid())
            d.accept();
    });
    v->addWidget(buttons);
    d.resize(520, 480);
    // OK can be pressed with nothing current or with a folder current, so the item is tested again
    // and such an answer is treated like a cancel.
    if (d.exec() != QDialog::Accepted || !tree->currentItem() || !tree->currentItem()->data(0, Qt::UserRole).isValid())
        return false;
    AId = tree->currentItem()->data(0, Qt::UserRole).toLongLong();
    AName = tree->currentItem()->text(0);
    return true;
}

} // namespace

// The order of the names is a priority: the first one with a non-zero value wins. A notification
// with client_id 0, contract_id 15 and account_id 7 gives 15. Absent or non-numeric values convert
// to 0 and are passed over, and 0 comes back when none is set.
qint64 TfrmNotificationFile::NotificationObjectId(const QVariantMap &ANotification)
{
    for (const char *f : {"client_id", "contract_id", "account_id", "service_group_id"})
        if (const qint64 id = ANotification.value(QString::fromLatin1(f)).toLongLong(); id != 0)
            return id;
    return 0;
}

// Builds the controls, fills the format list, sets the default callbacks and connects the signals
// last, so filling the controls here triggers no handler. The dialog shows no row yet: Load must
// follow, because the source buttons are ignored until FLoaded is set.
TfrmNotificationFile::TfrmNotificationFile(QWidget *AOwner, const QString &AFolder, const QVariantMap &ANotification)
    : QDialog(AOwner), FFolder(AFolder), FNotification(ANotification)
{
    setObjectName(u"frmNotificationFile"_qs);
    setWindowTitle(u"Файл оповещения"_qs);
    // The starting format of a report, which Load keeps when the row has no format of its own. The
    // slot for a file on disk starts with an empty format and keeps it.
    FSlots[nfsReportForm].Format = u"pdf"_qs;
    auto *outer = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(u"PageControl"_qs);
    auto *tsMain = new QWidget(PageControl);
    tsMain->setObjectName(u"tsMain"_qs);
    PageControl->addTab(tsMain, u"Файл"_qs);
    outer->addWidget(PageControl, 1);
    auto *v = new QVBoxLayout(tsMain);

    auto *source = new QGroupBox(u"Источник:"_qs, this);
    auto *sl = new QHBoxLayout(source);
    rbReportForm = new QRadioButton(u"Отчетная форма"_qs, source);
    rbReportForm->setObjectName(u"rbReportForm"_qs);
    rbFileOnDisc = new QRadioButton(u"Файл на диске"_qs, source);
    rbFileOnDisc->setObjectName(u"rbFileOnDisc"_qs);
    sl->addWidget(rbReportForm);
    sl->addWidget(rbFileOnDisc);
    sl->addStretch();
    v->addWidget(source);

    // The pages are added with the report first and the file second, because UpdateControls uses
    // the numeric value of TbvxFileSource as the page index. Reordering them would show the wrong
    // page.
    pcFileSource = new QStackedWidget(this);
    pcFileSource->setObjectName(u"pcFileSource"_qs);
    // Report form.
    auto *tsReportForm = new QWidget(pcFileSource);
    tsReportForm->setObjectName(u"tsReportForm"_qs);
    auto *rf = new QFormLayout(tsReportForm);
    auto *reportLine = new QHBoxLayout;
    edReportName = new QLineEdit(tsReportForm);
    edReportName->setObjectName(u"edReportName"_qs);
    edReportName->setReadOnly(true);
    edReportName->setToolTip(u"Выбор формы файла для прикрепления к письму"_qs);
    btSelectReport = Tool(tsReportForm, "btSelectReport", u"..."_qs, u"Выбрать форму"_qs);
    btClearReport = Tool(tsReportForm, "btClearReport", u"×"_qs, u"Очистить ссылку на форму"_qs);
    btGenerateReport = Tool(tsReportForm, "btGenerateReport", u"Генерировать"_qs,
                            u"Генерировать форму: если не выбран действующий режим Авто генерации, или опция "
                            u"Архивировать, то только сгенерированные формы отправляются с письмом"_qs);
    btShowFile = Tool(tsReportForm, "btShowFile", u"Просмотр"_qs, u"Просмотр файла (сохраненного в базе данных)"_qs);
    imReportGenerated = new QLabel(tsReportForm);
    imReportGenerated->setObjectName(u"imReportGenerated"_qs);
    imReportGenerated->setToolTip(u"Форма сгенерирована"_qs);
    reportLine->addWidget(edReportName, 1);
    reportLine->addWidget(btSelectReport);
    reportLine->addWidget(btClearReport);
    reportLine->addWidget(btGenerateReport);
    reportLine->addWidget(btShowFile);
    reportLine->addWidget(imReportGenerated);
    rf->addRow(u"Форма:"_qs, reportLine);
    cbFileFormat = new QComboBox(tsReportForm);
    cbFileFormat->setObjectName(u"cbFileFormat"_qs);
    cbFileFormat->setMaxVisibleItems(24);
    rf->addRow(u"Формат файла:"_qs, cbFileFormat);
    cbAutoGenerateOptions = new QComboBox(tsReportForm);
    cbAutoGenerateOptions->setObjectName(u"cbAutoGenerateOptions"_qs);
    cbAutoGenerateOptions->setToolTip(u"Автоматически перегенерировать при отработке специальной службы"_qs);
    // The item data is the value stored in the row's AutoGenerate field. Load finds the item by
    // this data and ApplyFile writes it back, so the captions may change but the numbers must
    // stay.
    cbAutoGenerateOptions->addItem(u"(нет)"_qs, 0);
    cbAutoGenerateOptions->addItem(u"при изменении баланса"_qs, 1);
    cbAutoGenerateOptions->addItem(u"по требованию оповещения"_qs, 2);
    cbAutoGenerateOptions->addItem(u"всегда"_qs, 3);
    rf->addRow(u"Авто генерация:"_qs, cbAutoGenerateOptions);
    pcFileSource->addWidget(tsReportForm);
    // File on disk.
    auto *tsFileOnDisc = new QWidget(pcFileSource);
    tsFileOnDisc->setObjectName(u"tsFileOnDisc"_qs);
    auto *ff = new QFormLayout(tsFileOnDisc);
    auto *fileLine = new QHBoxLayout;
    edFileName = new QLineEdit(tsFileOnDisc);
    edFileName->setObjectName(u"edFileName"_qs);
    edFileName->setReadOnly(true);
    edFileName->setToolTip(u"Выбор файла для прикрепления к письму"_qs);
    btSelectFile = Tool(tsFileOnDisc, "btSelectFile", u"..."_qs, u"Выбрать файл"_qs);
    btClearFile = Tool(tsFileOnDisc, "btClearFile", u"×"_qs, u"Очистить ссылку на файл"_qs);
    btGenerateFile = Tool(tsFileOnDisc, "btGenerateFile", u"Открыть"_qs,
                          u"Открыть файл: только предварительно открытые файлы отправляются с письмом"_qs);
    imFileGenerated = new QLabel(tsFileOnDisc);
    imFileGenerated->setObjectName(u"imFileGenerated"_qs);
    imFileGenerated->setToolTip(u"Файл удачно добавлен"_qs);
    fileLine->addWidget(edFileName, 1);
    fileLine->addWidget(btSelectFile);
    fileLine->addWidget(btClearFile);
    fileLine->addWidget(btGenerateFile);
    fileLine->addWidget(imFileGenerated);
    ff->addRow(u"Файл:"_qs, fileLine);
    pcFileSource->addWidget(tsFileOnDisc);
    v->addWidget(pcFileSource);

    pnlArchive = new QWidget(this);
    pnlArchive->setObjectName(u"pnlArchive"_qs);
    auto *al = new QVBoxLayout(pnlArchive);
    al->setContentsMargins(0, 0, 0, 0);
    chbNeedToZip = new QCheckBox(u"Архивировать"_qs, pnlArchive);
    chbNeedToZip->setObjectName(u"chbNeedToZip"_qs);
    al->addWidget(chbNeedToZip);
    gbArchive = new QGroupBox(pnlArchive);
    gbArchive->setObjectName(u"gbArchive"_qs);
    auto *gl = new QHBoxLayout(gbArchive);
    chbToCommonZip = new QCheckBox(u"В общий архив:"_qs, gbArchive);
    chbToCommonZip->setObjectName(u"chbToCommonZip"_qs);
    edZipCommonName = new QLineEdit(gbArchive);
    edZipCommonName->setObjectName(u"edZipCommonName"_qs);
    // The limit also applies to text set from code: a longer name passed to setText by Load is cut
    // to 256 characters.
    edZipCommonName->setMaxLength(256);
    gl->addWidget(chbToCommonZip);
    gl->addWidget(edZipCommonName, 1);
    al->addWidget(gbArchive);
    v->addWidget(pnlArchive);
    v->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_qs);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    lblKey = new QLabel(this);
    lblKey->setObjectName(u"lblKey"_qs);
    lblKey->hide();
    bottom->addWidget(lblKey);
    bottom->addWidget(buttons, 1);
    outer->addLayout(bottom);
    resize(560, 330);

    const QList<TrExportFilter> &all = ExportFilters();
    // Filters and the combo box are filled in step, so position i means the same format in both;
    // SetFileFormat depends on that. The item data carries the index in the engine's full list,
    // which is what the export needs, and the two numbers differ after a skipped filter.
    for (int i : OfferedFilters()) {
        Filters << qMakePair(all[i].Extension, all[i].Description);
        cbFileFormat->addItem(all[i].Description, i);
    }
    // Adding the first item to a combo box makes it current. Clearing that leaves no format chosen
    // until a value is matched or the user picks one, and generation refuses to run without one.
    cbFileFormat->setCurrentIndex(-1);

    // The steps that leave the dialog (choosing, generating, showing, opening) are held as
    // callable members, and the actions go through them. The actions test the others for being
    // empty before use, but GenerateReport is called directly and must stay set.
    SelectReport = SelectCatalogueReport;
    ChooseFile = [](QWidget *Owner) {
        QFileDialog d(Owner, u"Файл оповещения"_qs);
        d.setFileMode(QFileDialog::ExistingFile);
        d.setNameFilters({u"Все файлы (*.*)"_qs, u"Текстовые файлы с разделителем (*.csv *.CSV)"_qs,
                          u"Текстовые файлы выровненные пробелами (*.txt *.TXT)"_qs, u"Файлы dBASE (*.dbf *.DBF)"_qs,
                          u"Файлы Microsoft Excel (*.xls *.XLS)"_qs, u"Файлы Microsoft Word (*.doc *.DOC)"_qs});
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().constFirst() : QString();
    };
    // Prepares the report and exports it to AFileName. ngrNotPrepared means no pages were made,
    // ngrExportFailed means the pages were made but writing them failed. AError may stay empty
    // with ngrNotPrepared, when PrepareReport returns false without throwing.
    GenerateReport = [this](qint64 AReportId, const QString &AParams, int AFilter, const QString &AFileName,
                            QString &AParamsOut, QString &AError) {
        TDR *dr = TDR::Instance();
        if (!dr) {
            AError = u"Отчетные формы недоступны в этой программе"_qs;
            return ngrNotPrepared;
        }
        // This is a reference to the parameters held by the shared TDR instance, not a copy. The
        // run mode is therefore remembered before anything is changed and put back after
        // preparation.
        TbvxReportParams &p = dr->Params();
        const TRunMode mode = p.RunMode;
        p.Reset();
        p.ContextName = u"notification"_qs;
        p.CurrentRecord = FNotification;
        if (FNotification.contains(u"account_id"_qs))
            p.SetAsInteger(u"account_id"_qs, FNotification.value(u"account_id"_qs).toLongLong());
        // The date of the run as a date, not an SQL word spliced into the report's queries.
        p.SetAsDate(u"date_l"_qs, QDateTime::currentDateTime());
        // Without saved parameters the report runs in context mode, on the notification's record.
        // With them it runs in task mode and the saved string is applied on top of the context
        // values, so SetParamsAsString has to come after the reset and the values set above.
        p.RunMode = AParams.isEmpty() ? TRunMode::rmContext : TRunMode::rmTaskPrepare;
        if (!AParams.isEmpty())
            p.SetParamsAsString(AParams);
        TrPreparedPages pages;
        bool prepared = false;
        // The exception is held here so that the lines after it still run: the parameters are read
        // back and the run mode is restored even when preparation fails.
        try {
            prepared = dr->PrepareReport(AReportId, pages);
        } catch (const std::exception &e) {
            AError = QString::fromUtf8(e.what());
        }
        AParamsOut = p.ParamsAsString();
        p.RunMode = mode;
        if (!prepared)
            return ngrNotPrepared;
        try {
            TrExportOptions options;
            options.SeparateFiles = false;
            // AFilter is an index in the engine's full list, taken from the item data of the combo
            // box and not from its row number.
            ExportFilters().at(AFilter).Export(pages, AFileName, options, {});
        } catch (const std::exception &e) {
            AError = QString::fromUtf8(e.what()).trimmed();
            return ngrExportFailed;
        }
        return ngrOk;
    };
    ShowResult = [this](const QString &AHtml) { ShowHTMLView(this, u"Результат генерации"_qs, AHtml); };
    OpenFile = [](const QString &APath) { QDesktopServices::openUrl(QUrl::fromLocalFile(APath)); };

    // Switching the source toggles both buttons, one off and one on, so only the "on" signal is
    // handled. FLoaded keeps the setChecked call in Load from acting as a user's choice.
    connect(rbReportForm, &QRadioButton::toggled, this, [this](bool On) {
        if (On && FLoaded)
            SetFileSource(nfsReportForm);
    });
    connect(rbFileOnDisc, &QRadioButton::toggled, this, [this](bool On) {
        if (On && FLoaded)
            SetFileSource(nfsFileOnDisc);
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so a stored
    // format text is not overwritten while SetFileFormat positions the list. The slot then holds
    // the displayed description, for which SetFileFormat searches Filters on the next load.
    connect(cbFileFormat, &QComboBox::activated, this, [this] {
        if (FFileSource == nfsReportForm && cbFileFormat->currentIndex() >= 0)
            FSlots[nfsReportForm].Format = cbFileFormat->currentText();
    });
    // Each tool button runs its action through GuardedCall, so an exception from a report, a file
    // or the database is handled there and does not travel through Qt's signal delivery. The
    // function is captured by value because F is gone by the time of the click.
    const auto guarded = [this](QToolButton *B, std::function<void()> F) {
        connect(B, &QToolButton::clicked, this, [F] { GuardedCall(F); });
    };
    guarded(btSelectReport, [this] { acSelectExecute(nfsReportForm); });
    guarded(btSelectFile, [this] { acSelectExecute(nfsFileOnDisc); });
    guarded(btClearReport, [this] { acClearExecute(nfsReportForm); });
    guarded(btClearFile, [this] { acClearExecute(nfsFileOnDisc); });
    guarded(btGenerateReport, [this] { acGenerateExecute(nfsReportForm); });
    guarded(btGenerateFile, [this] { acGenerateExecute(nfsFileOnDisc); });
    guarded(btShowFile, [this] { acShowFileExecute(); });
    connect(chbNeedToZip, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(chbToCommonZip, &QCheckBox::toggled, this, [this] { UpdateControls(); });
}

// Left to itself, the order would be the reverse: members, FHistoryContainer among them, are
// destroyed before the QWidget base deletes its child widgets. Deleting the frame by hand also
// takes it out of its parent, so it is not deleted twice.
TfrmNotificationFile::~TfrmNotificationFile()
{
    // The history frame reads the row's container: it goes first.
    delete FHistory;
}

// Fills the dialog from a row; an Id of 0 means a new one. FBefore keeps the row as it came, both
// as the base of the result and for the comparison in ApplyFile. FLoaded is off while the controls
// are set, and the closing UpdateControls brings everything in line with the final state.
void TfrmNotificationFile::Load(const TNotificationFileRow &ARow)
{
    FBefore = ARow;
    FInserting = ARow.Id == 0;
    FLoaded = false;
    if (ARow.ReportId)
        SetReportId(ARow.ReportId);
    FReportParams = ARow.ReportParams;
    // Source 1 means a file on disk; any other value is treated as a report form.
    FFileSource = ARow.Source == 1 ? nfsFileOnDisc : nfsReportForm;
    if (FFileSource == nfsFileOnDisc)
        SetFileFormat(nfsFileOnDisc, QString());
    else
        SetFileFormat(nfsReportForm, ARow.FileFormat.isEmpty() ? FSlots[nfsReportForm].Format : ARow.FileFormat);
    FSlots[FFileSource].Generated = ARow.Generated;
    // A stored file is known by its name only: its folder is never taken from the database.
    FSlots[FFileSource].Name = ARow.Name;
    // findData gives -1 for a value the list doesn't have, and the maximum turns that into item 0,
    // "(нет)". A stored 2 selects the third item, a stored 9 selects the first.
    cbAutoGenerateOptions->setCurrentIndex(std::max(0, cbAutoGenerateOptions->findData(ARow.AutoGenerate)));
    const bool autoGen = NotificationFeature("NOTIFICATION_AUTO_GEN_FILES");
    cbAutoGenerateOptions->setEnabled(autoGen);
    // The archive panel is only hidden, not cleared. Its boxes are still filled below and read by
    // ApplyFile, so the row's archive settings survive an edit with the feature switched off.
    pnlArchive->setVisible(autoGen);
    if (FFileSource == nfsFileOnDisc)
        edFileName->setText(ARow.Name);
    chbNeedToZip->setChecked(ARow.NeedToZip);
    edZipCommonName->setText(ARow.ZipCommonName);
    // The tick has no column of its own: it follows from the name being non-empty. A box ticked
    // beside a blank name is therefore saved as an empty name and comes back unticked.
    chbToCommonZip->setChecked(!ARow.ZipCommonName.isEmpty());
    (FFileSource == nfsReportForm ? rbReportForm : rbFileOnDisc)->setChecked(true);
    AddHistoryTab(ARow);
    // With a debug level the key of a stored row shows.
    lblKey->setVisible(ARow.Id > 0 && GlobalReadInteger(u"debug"_qs, u"debug"_qs, 0) > 0);
    lblKey->setText(QString::number(ARow.Id));
    lblKey->setToolTip(u"notification_files.notification_file_id"_qs);
    // The page last shown comes back for a stored row when the user keeps pages ("save_pages").
    PageControl->setCurrentIndex(0);
    // This must follow AddHistoryTab, because the saved page may be the history one. The range
    // check covers a page that is absent now: a stored 1 with a single tab leaves page 0 shown.
    if (TGlobalConfig *cfg = GlobalConfig(); cfg && !FInserting && cfg->ReadBoolean(u"setup"_qs, u"save_pages"_qs, false)) {
        const int stored = cfg->ReadInteger(objectName(), PageControl->objectName(), 0);
        if (stored > 0 && stored < PageControl->count())
            PageControl->setCurrentIndex(stored);
    }
    FLoaded = true;
    UpdateControls();
}

void TfrmNotificationFile::AddHistoryTab(const TNotificationFileRow &ARow)
{
    // A row not yet stored has no history. The second test keeps a repeated Load from adding
    // another tab, so the tab stays with the row it was first built for.
    if (ARow.Id <= 0 || FHistoryContainer)
        return;
    // The stored row as the change history reads it: its key, its logged columns (their
    // captions name the changes) and its stamps.
    FHistoryContainer = std::make_unique<TbuDataContainer>(nullptr, u"notification_files"_qs);
    TbuDataContainer *c = FHistoryContainer.get();
    struct TColumn
    {
        const char16_t *Name, *Caption;
        TbuDataType Type;
        QVariant Value;
    };
    // One record is built by hand from the row, without a query. Fields are created and values
    // collected in the same loop because AddRecord takes the values by position. A missing report
    // or an invalid date is passed as an empty QVariant instead of 0 or a bogus date.
    const QList<TColumn> columns{
        {u"notification_file_id", u"Код", ftuInt64, ARow.Id},
        {u"file_name", u"Имя файла", ftuWideString, ARow.Name},
        {u"file_source", u"Источник", ftuInteger, ARow.Source},
        {u"is_generated", u"Форма сгенерирована", ftuInteger, int(ARow.Generated)},
        {u"file_format", u"Формат файла (xls, pdf, ...)", ftuWideString, ARow.FileFormat},
        {u"report_id", u"Форма файла (ид.)", ftuInt64, ARow.ReportId ? QVariant(ARow.ReportId) : QVariant()},
        {u"auto_generate_options", u"Авто генерация", ftuInteger, ARow.AutoGenerate},
        {u"need_to_zip", u"Нужно архивировать", ftuInteger, int(ARow.NeedToZip)},
        {u"zip_common_name", u"Имя общего файла архива для многих файлов", ftuWideString, ARow.ZipCommonName},
        {u"create_dt", u"Создано", ftuDateTime, ARow.Created.isValid() ? QVariant(ARow.Created) : QVariant()},
        {u"$owner", u"Создал", ftuWideString, ARow.OwnerName},
        {u"changed", u"Изменено", ftuDateTime, ARow.Changed.isValid() ? QVariant(ARow.Changed) : QVariant()},
        {u"$changer", u"Изменил", ftuWideString, ARow.ChangerName},
    };
    QVariantList values;
    for (const TColumn &k : columns) {
        const QString name = QString::fromUtf16(k.Name);
        // The key column is marked as primary key. Names starting with "$" hold readable user
        // names, and they get an empty string as the last argument where the other columns pass
        // their own name.
        TbuField *f = c->CreateField(name, fkData, k.Type, name == u"notification_file_id" ? TbuFieldOptions(ffuPrimaryKey)
                                                                                           : TbuFieldOptions(),
                                     name.startsWith(u'$') ? QString() : name);
        f->SetCaption(QString::fromUtf16(k.Caption));
        values << k.Value;
    }
    TbuRecord r = c->AddRecord(TbuValues(values.constData(), size_t(values.size())));
    FHistory = CreateChangeInfoFrame(this, PageControl, c, r, {}, QString(), true);
}

void TfrmNotificationFile::SetFileSource(TbvxFileSource ASource)
{
    // Only the current source changes. Both slots keep their contents, so going to the other
    // source and back loses nothing chosen there.
    FFileSource = ASource;
    UpdateControls();
}

// The name is looked up in the report catalogue and stays empty when the id is 0 or no catalogue
// is available. The slot's file and flags are not touched.
void TfrmNotificationFile::SetReportId(qint64 AId)
{
    FReportId = AId;
    FReportName.clear();
    if (AId)
        if (TDR *dr = TDR::Instance())
            FReportName = dr->GetReportName(AId);
    edReportName->setText(FReportName);
}

void TfrmNotificationFile::SetFileFormat(TbvxFileSource AIndex, const QString &AValue)
{
    // The slot takes the text even when no offered format matches it. The list then keeps its
    // current item, while ApplyFile writes the slot's text back as it was.
    FSlots[AIndex].Format = AValue;
    const int i = TNotificationFilesRoutines::MatchFileFormat(Filters, AValue);
    if (i >= 0)
        cbFileFormat->setCurrentIndex(i);
}

// Derives the visible page, icons and enabled states from the slots, the report id and the check
// boxes. It changes no data, so it may be called at any time and has to be called after each
// change of that state.
void TfrmNotificationFile::UpdateControls()
{
    pcFileSource->setCurrentIndex(int(FFileSource));
    const auto picture = [this](QLabel *L, const TSlot &S) {
        const QStyle::StandardPixmap icon = S.Generated ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton;
        L->setPixmap(style()->standardIcon(icon).pixmap(16, 16));
        L->setProperty("generated", S.Generated);
    };
    picture(imReportGenerated, FSlots[nfsReportForm]);
    picture(imFileGenerated, FSlots[nfsFileOnDisc]);
    const bool report = FReportId != 0, file = !FSlots[nfsFileOnDisc].Name.isEmpty();
    btClearReport->setEnabled(report);
    btGenerateReport->setEnabled(report);
    btClearFile->setEnabled(file);
    btGenerateFile->setEnabled(file);
    const TSlot &cur = FSlots[FFileSource];
    // Viewing shows the content stored in the database, so it needs a stored row with a generated
    // file. NeedWrite means a newer file is waiting to be saved: after loading a generated row the
    // button is enabled, and after generating it again it is disabled, since the database still
    // has the old content.
    btShowFile->setEnabled(FBefore.Id > 0 && !cur.Name.isEmpty() && cur.Generated && !cur.NeedWrite);
    gbArchive->setEnabled(chbNeedToZip->isChecked());
    edZipCommonName->setEnabled(chbToCommonZip->isChecked());
}

// What was generated belonged to the previous choice, so both flags are dropped. With Generated
// false, ApplyFile reads no content until the file is generated or opened again.
void TfrmNotificationFile::SlotChanged(TbvxFileSource AIndex)
{
    FSlots[AIndex].Generated = false;
    FSlots[AIndex].NeedWrite = false;
    UpdateControls();
}

void TfrmNotificationFile::acSelectExecute(TbvxFileSource AIndex)
{
    if (AIndex == nfsReportForm) {
        // The current id goes in so that the tree can preselect it. Locals are used, so a
        // cancelled choice leaves the dialog's report as it was.
        qint64 id = FReportId;
        QString name;
        if (!SelectReport || !SelectReport(this, id, name))
            return;
        FReportId = id;
        FReportName = name;
        edReportName->setText(name);
        // The old file name belongs to the form chosen before, and the auto generation returns to
        // "(нет)", so it has to be chosen again for the new form.
        FSlots[nfsReportForm].Name.clear();
        cbAutoGenerateOptions->setCurrentIndex(0);
    } else {
        const QString path = ChooseFile ? ChooseFile(this) : QString();
        if (path.isEmpty())
            return;
        // The full path is kept because both the opening check and ApplyFile read the file from
        // it. Only its last part is written to the row.
        FSlots[nfsFileOnDisc].Name = path;
        FSlots[nfsFileOnDisc].Path = QFileInfo(path).absolutePath();
        edFileName->setText(path);
    }
    SlotChanged(AIndex);
}

// After clearing, the source has neither a report nor a file. If the dialog is then accepted with
// this source current, ApplyFile returns false and the result is an empty row.
void TfrmNotificationFile::acClearExecute(TbvxFileSource AIndex)
{
    if (AIndex == nfsReportForm) {
        FReportId = 0;
        FReportName.clear();
        edReportName->clear();
    } else {
        edFileName->clear();
    }
    FSlots[AIndex].Name.clear();
    FSlots[AIndex].Path.clear();
    SlotChanged(AIndex);
}

bool TfrmNotificationFile::FileFree(const QString &APath, QString &AError) const
{
    // Opened for writing by us means nobody holds it; a file that is not there yet is free.
    QFile f(APath);
    if (!f.exists())
        return true;
    if (f.open(QIODevice::ReadWrite))
        return true;
    AError = u"Ошибка при генерации %1: %2"_qs.arg(QFileInfo(APath).fileName(), f.errorString().trimmed());
    return false;
}

void TfrmNotificationFile::acGenerateExecute(TbvxFileSource AIndex)
{
    TSlot &slot = FSlots[AIndex];
    // The flags are dropped before anything can fail, so an unsuccessful run cannot leave an
    // earlier file marked as ready.
    slot.Generated = false;
    slot.NeedWrite = false;
    // The two lists run in parallel: errors[i] tells whether lines[i] is an error, so each line
    // needs exactly one flag. ShowMessages reads them by the same index.
    QStringList lines;
    QList<bool> errors;
    const auto error = [&](const QString &Text) {
        lines << Text;
        errors << true;
    };
    if (AIndex == nfsReportForm) {
        if (FReportId == 0)
            return;
        const int filter = cbFileFormat->currentIndex() >= 0 ? cbFileFormat->currentData().toInt() : -1;
        if (filter < 0) {
            ErrorDlg(this, u"Не определен формат файла"_qs, {bvx_mbOK});
            UpdateControls();
            return;
        }
        const QString name = TNotificationFilesRoutines::SafeTitleFileName(FReportName + ExportFilters().at(filter).Extension);
        slot.Path = FFolder;
        slot.Name = QDir(FFolder).filePath(name);
        // The context of the notification and its object is set on the connection before the
        // report runs. The step is skipped without a live connection.
        if (TbuDBConnection *c = CurrentDBConnection(); c && c->Connected())
            TNotificationFilesRoutines::SetReportContext(c, FNotification.value(u"notification_id"_qs).toLongLong(),
                                                         NotificationObjectId(FNotification));
        QString busy;
        // The target is tested before the report is prepared, so a file still open in another
        // program from an earlier look is reported at once rather than after a full run.
        if (!FileFree(slot.Name, busy)) {
            error(busy);
        } else {
            QString params, why;
            const TNotificationGenerateResult r = GenerateReport(FReportId, FReportParams, filter, slot.Name, params, why);
            if (r == ngrNotPrepared) {
                error(u"Не удалось подготовить форму %1"_qs.arg(FReportName) + (why.isEmpty() ? QString() : u": "_qs + why));
            } else {
                // The parameters are kept once the pages were prepared, even if the export then
                // fails. The next run gets them and, when they are not empty, uses task mode
                // instead of context mode.
                FReportParams = params;
                if (r == ngrExportFailed)
                    error(u"Ошибка при генерации %1: %2"_qs.arg(FReportName, why));
                else if (!QFileInfo::exists(slot.Name))
                    error(u"Ошибка при генерации %1: %2"_qs.arg(FReportName, u"файл не создан"_qs));
                else
                    slot.Generated = true; // only a complete export goes with the letter
            }
        }
    } else {
        QString busy;
        // FileFree counts a missing file as free, which suits an export target but not a chosen
        // file, so existence is tested first. When it fails, busy is still empty and the message
        // becomes "файл не найден".
        if (QFileInfo::exists(slot.Name) && FileFree(slot.Name, busy))
            slot.Generated = true;
        else
            error(busy.isEmpty() ? u"Ошибка при генерации %1: %2"_qs.arg(QFileInfo(slot.Name).fileName(), u"файл не найден"_qs)
                                 : busy);
    }
    if (slot.Generated) {
        lines << QFileInfo(slot.Name).fileName();
        errors << false;
        // Opened for the user to look at once the run is over; only documents are handed out.
        QTimer::singleShot(0, this, [this, AIndex] {
            GuardedCall([this, AIndex] {
                TSlot &s = FSlots[AIndex];
                try {
                    if (OpenFile && TNotificationFilesRoutines::IsOpenableType(s.Name))
                        OpenFile(s.Name);
                    // NeedWrite is set only after the opening step went through, and also for
                    // types that are not opened. It is passed to ContentChanged in ApplyFile. If
                    // opening throws, both flags are taken back before the exception goes on to
                    // GuardedCall.
                    s.NeedWrite = true;
                    UpdateControls();
                } catch (...) {
                    s.Generated = false;
                    s.NeedWrite = false;
                    UpdateControls();
                    throw;
                }
            });
        });
    }
    UpdateControls();
    // A file from disk that was accepted is opened without a report window. A report run shows its
    // result in any case, and an error shows for either source.
    if (!errors.contains(true) && AIndex == nfsFileOnDisc)
        return;
    ShowMessages(lines, errors);
}

void TfrmNotificationFile::acShowFileExecute()
{
    // The button's enabled state serves as the precondition, so it is refreshed first. That keeps
    // the conditions for viewing in one place, in UpdateControls.
    UpdateControls();
    TbuDBConnection *c = CurrentDBConnection();
    if (!btShowFile->isEnabled() || !c)
        return;
    // The slot may hold a full path or a bare name; only the last part is used, and it is cleaned
    // before it becomes a name in FFolder. The type is checked before the content is written out,
    // so a refused file is not extracted at all.
    const QString name = TNotificationFilesRoutines::SafeFileName(QFileInfo(FSlots[FFileSource].Name).fileName());
    if (!TNotificationFilesRoutines::IsOpenableType(name)) {
        InformationDlg(this, u"Файлы такого типа не открываются: %1"_qs.arg(name), {bvx_mbOK});
        return;
    }
    const QString path = TNotificationFilesRoutines::ExportContent(c, FBefore.Id, FFolder, name);
    if (OpenFile)
        OpenFile(path);
}

void TfrmNotificationFile::ShowMessages(const QStringList &ALines, const QList<bool> &AErrors)
{
    if (ALines.isEmpty() || !ShowResult)
        return;
    QString html = u"<html><head><title>Результат генерации</title></head><body><ul>"_qs;
    // Names and error texts are escaped because they may contain characters such as < or &, which
    // would otherwise be read as markup. A line without a flag counts as no error, since value(i)
    // gives false beyond the end of the list.
    for (int i = 0; i < ALines.size(); ++i)
        html += AErrors.value(i) ? u"<li> <i><font color=\"Fuchsia\">%1</font></i></li>"_qs.arg(HTMLEscape(ALines[i]))
                                 : u"<li>%1</li>"_qs.arg(HTMLEscape(ALines[i]));
    html += u"</ul></body></html>"_qs;
    ShowResult(html);
}

// Builds Result from the controls and the current slot. It returns false when the current source
// has no report or file, and throws when the content can't be read. Result is assigned last, so a
// failure leaves the earlier one in place.
bool TfrmNotificationFile::ApplyFile()
{
    const TSlot &slot = FSlots[FFileSource];
    if ((FFileSource == nfsReportForm && FReportId == 0) || (FFileSource == nfsFileOnDisc && slot.Name.isEmpty()))
        return false;
    // Starting from a copy of the loaded row keeps what this dialog doesn't edit, such as the id
    // and the stamps. The report id is written for both sources, while the report parameters
    // change only for a report.
    TNotificationFileRow r = FBefore;
    r.ReportId = FReportId;
    r.Source = int(FFileSource);
    if (FFileSource == nfsReportForm) {
        // A generated report takes the name of its file, extension included. One that has not been
        // generated has no file yet and is named after the form's title, without an extension.
        r.Name = slot.Generated && !slot.Name.isEmpty() ? QFileInfo(slot.Name).fileName()
                                                        : TNotificationFilesRoutines::SafeTitleFileName(FReportName);
        r.AutoGenerate = cbAutoGenerateOptions->currentData().toInt();
        r.ReportParams = FReportParams;
    } else {
        r.Name = QFileInfo(slot.Name).fileName();
        r.AutoGenerate = 0;
    }
    r.Name = TNotificationFilesRoutines::SafeFileName(r.Name);
    r.NeedToZip = chbNeedToZip->isChecked();
    r.ZipCommonName = chbToCommonZip->isChecked() ? edZipCommonName->text().trimmed() : QString();
    r.FileFormat = slot.Format;
    r.Generated = slot.Generated;
    ContentChanged = TNotificationFilesRoutines::ContentChanged(FInserting, FBefore, r, slot.NeedWrite);
    // Cleared first, so content read by an earlier attempt is not left over when this one needs
    // none. It is then filled only for a generated file whose content has changed.
    Content.clear();
    // The content is read from the file made or chosen in this dialog, never from a stored path.
    if (r.Generated && ContentChanged) {
        QFile f(slot.Name);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(u"Не удалось открыть файл %1: %2"_qs.arg(QFileInfo(slot.Name).fileName(), f.errorString()));
        Content = f.readAll();
    }
    Result = r;
    return true;
}

// OK and Cancel both end here, as does closing the window, since accept and reject call done.
// Returning without the base call keeps the dialog open.
void TfrmNotificationFile::done(int AResult)
{
    if (AResult == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            if (!ApplyFile())
                Result = TNotificationFileRow{}; // dropped: no report or file chosen
            // Set only when nothing was thrown. A missing report or file still counts as success
            // and closes the dialog with an empty Result; a failed read leaves ok false, and the
            // user can try again.
            ok = true;
        });
        if (!ok)
            return; // stays open with what was chosen
    }
    // The page is remembered on Cancel too, and whether or not "save_pages" is on: that setting is
    // looked at only when Load reads the value back.
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteInteger(objectName(), PageControl->objectName(), PageControl->currentIndex());
    QDialog::done(AResult);
}
