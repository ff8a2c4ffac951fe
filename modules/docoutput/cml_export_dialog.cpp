// The exchange XML export on the screen (see the header).
#include "docoutput/cml_export_dialog.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "shell/html_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>

// Asks how to export documents as CommerceML, remembers the answers and writes the resulting
// files. TfrmCMLExport loads its fields from this configuration section in the constructor and
// stores them back in accept(). TCmlExporter::Run checks its preconditions, gets the options
// through AskOptions, builds all the files in memory with BuildCml and then writes them one by
// one. Mode 0 means one file and uses the file name; mode 1 means a file per document and uses the
// folder.
const QString TfrmCMLExport::SectionName = QStringLiteral("frmCMLExport");

// Builds the controls, connects them and only then loads the stored values, so the handlers are
// already active while the fields are being filled.
TfrmCMLExport::TfrmCMLExport(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Экпорт в CommerceML"));
    auto *main = new QVBoxLayout(this);
    auto *mode = new QGroupBox(QStringLiteral("Режим"), this);
    auto *ml = new QVBoxLayout(mode);
    rbOneFile = new QRadioButton(QStringLiteral("Все документы в одном файле"), mode);
    rbPerDocument = new QRadioButton(QStringLiteral("Каждый документ в отдельном файле"), mode);
    ml->addWidget(rbOneFile);
    ml->addWidget(rbPerDocument);
    main->addWidget(mode);

    Notebook1 = new QStackedWidget(this);
    auto *file = new QWidget(Notebook1);
    auto *fl = new QGridLayout(file);
    edFileName = new QLineEdit(file);
    edFileName->setMinimumWidth(320);
    btBrowse = new QPushButton(QStringLiteral("&Обзор..."), file);
    auto *fileLabel = new QLabel(QStringLiteral("&Имя XML-файла:"), file);
    fileLabel->setBuddy(edFileName);
    fl->addWidget(fileLabel, 0, 0, 1, 2);
    fl->addWidget(edFileName, 1, 0);
    fl->addWidget(btBrowse, 1, 1);
    fl->setRowStretch(2, 1);
    auto *folder = new QWidget(Notebook1);
    auto *dl = new QGridLayout(folder);
    edFolderName = new QLineEdit(folder);
    btFldBrowse = new QPushButton(QStringLiteral("&Обзор..."), folder);
    auto *folderLabel = new QLabel(QStringLiteral("&Папка для XML файлов:"), folder);
    folderLabel->setBuddy(edFolderName);
    dl->addWidget(folderLabel, 0, 0, 1, 2);
    dl->addWidget(edFolderName, 1, 0);
    dl->addWidget(btFldBrowse, 1, 1);
    dl->addWidget(new QLabel(QStringLiteral("В качестве имени файла используется номер документа."), folder), 2, 0, 1, 2);
    // The order of these two calls fixes the page numbers: 0 is the file page and 1 the folder
    // page, the same numbers as Mode().
    Notebook1->addWidget(file);
    Notebook1->addWidget(folder);
    main->addWidget(Notebook1);
    cbExportBankProps = new QCheckBox(QStringLiteral("Экспортировать банковские реквизиты контрагентов"), this);
    cbAdditionalInfo = new QCheckBox(QStringLiteral("Экспортировать доп. информацию (номера договоров, даты выставления...)"), this);
    main->addWidget(cbExportBankProps);
    main->addWidget(cbAdditionalInfo);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(box);
    // accept() is virtual, so this connection reaches the override below with its checks, although
    // it names the base class.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // One handler is enough: the two buttons share a parent and exclude each other, so switching
    // this one off means the other is on.
    connect(rbOneFile, &QRadioButton::toggled, this, [this](bool AOn) { Notebook1->setCurrentIndex(AOn ? 0 : 1); });
    connect(btBrowse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Файл экспорта"), edFileName->text(),
                                                       QStringLiteral("XML файлы (*.xml);;Все файлы (*.*)"));
        if (!f.isEmpty())
            edFileName->setText(QDir::toNativeSeparators(f));
    });
    connect(btFldBrowse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getExistingDirectory(this, QStringLiteral("Выбор папки"), edFolderName->text());
        if (!f.isEmpty())
            edFolderName->setText(QDir::toNativeSeparators(f));
    });
    Refuse = [this](const QString &AText) { QMessageBox::warning(this, windowTitle(), AText); };

    TGlobalConfig *cfg = GlobalConfig();
    edFileName->setText(cfg ? cfg->ReadString(SectionName, QStringLiteral("FileName"), QString()) : QString());
    edFolderName->setText(cfg ? cfg->ReadString(SectionName, QStringLiteral("FolderName"), QString()) : QString());
    // Only a stored 1 selects a file per document; a missing value or any other number, such as 2,
    // falls back to one file.
    const bool perDocument = cfg && cfg->ReadInteger(SectionName, QStringLiteral("Mode"), 0) == 1;
    rbOneFile->setChecked(!perDocument);
    rbPerDocument->setChecked(perDocument);
    // Set directly because toggled is emitted only on a change: in mode 1 rbOneFile was unchecked
    // already, so its handler does not run and the page would not follow it.
    Notebook1->setCurrentIndex(perDocument ? 1 : 0);
    cbExportBankProps->setChecked(cfg && cfg->ReadInteger(SectionName, QStringLiteral("ExportBankProps"), 0) != 0);
    // Additional information is on by default, also without a configuration, while bank details
    // are off by default.
    cbAdditionalInfo->setChecked(!cfg || cfg->ReadInteger(SectionName, QStringLiteral("AdditionalInfo"), 1) != 0);
}

int TfrmCMLExport::Mode() const { return rbPerDocument->isChecked() ? 1 : 0; }
QString TfrmCMLExport::FileName() const { return edFileName->text().trimmed(); }
QString TfrmCMLExport::FolderName() const { return edFolderName->text().trimmed(); }

// Carries the choices that shape the XML; the target names are fetched separately through
// FileName() and FolderName().
TCmlOptions TfrmCMLExport::Options() const
{
    TCmlOptions o;
    o.OneFilePerDocument = Mode() == 1;
    o.BankProps = cbExportBankProps->isChecked();
    o.AdditionalInfo = cbAdditionalInfo->isChecked();
    return o;
}

// Checks just the name that the current mode needs, then stores the values and closes. A refusal
// returns before anything is stored and leaves the dialog open; Cancel does not come through here,
// so it stores nothing either.
void TfrmCMLExport::accept()
{
    if (Mode() == 0 && FileName().isEmpty()) {
        Refuse(QStringLiteral("Укажите имя файла"));
        return;
    }
    if (Mode() == 1 && FolderName().isEmpty()) {
        Refuse(QStringLiteral("Укажите имя папки"));
        return;
    }
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteString(SectionName, QStringLiteral("FileName"), FileName());
        // Both names are stored whatever the mode, so the one not in use is still there when the
        // user switches back.
        cfg->WriteString(SectionName, QStringLiteral("FolderName"), FolderName());
        cfg->WriteInteger(SectionName, QStringLiteral("Mode"), Mode());
        cfg->WriteInteger(SectionName, QStringLiteral("ExportBankProps"), cbExportBankProps->isChecked() ? 1 : 0);
        cfg->WriteInteger(SectionName, QStringLiteral("AdditionalInfo"), cbAdditionalInfo->isChecked() ? 1 : 0);
    }
    QDialog::accept();
}

// The default callbacks hold the parent pointer by value, so they do not depend on the exporter
// object, but the parent must outlive them.
TCmlExporter::TCmlExporter(QWidget *AParent)
{
    AskOptions = [AParent](TCmlOptions &AOptions, QString &AFileName, QString &AFolderName) {
        TfrmCMLExport d(AParent);
        if (d.exec() != QDialog::Accepted)
            return false;
        // The outputs are set after OK alone; on cancel the caller's variables keep their values.
        AOptions = d.Options();
        AFileName = d.FileName();
        AFolderName = d.FolderName();
        return true;
    };
    ShowErrors = [AParent](const QString &AHtml) { ShowHTMLView(AParent, QStringLiteral("Ошибки экспорта"), AHtml); };
    Inform = [AParent](const QString &AText) { QMessageBox::information(AParent, QStringLiteral("Информация"), AText); };
}

bool TCmlExporter::Run(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        throw EbvxException(QStringLiteral("Нет выбранных документов"));
    // The catalogue code first: without it the dialog is not shown.
    if (CmlCatalogCode(ADB).isEmpty())
        throw EbvxException(QStringLiteral("В глобальных настройках системы не указан Код каталога услуг Brovix"));
    TCmlOptions options;
    QString fileName, folderName;
    if (!AskOptions(options, fileName, folderName))
        return false;
    TCmlResult result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The cursor is restored by hand on both ways out. Without the catch, a failed load or
        // write would leave the wait cursor on while the error is shown.
        try {
            // All the files are built before the first is opened, so a failure while loading or
            // building leaves the disk untouched.
            result = BuildCml(LoadCmlData(ADB, AIds), options);
            const QDir folder(folderName);
            for (const TCmlFile &f : result.Files) {
                // An empty Name stands for the single file the user typed; otherwise the name is
                // placed in the folder, as "12.xml" in "/tmp/out" gives "/tmp/out/12.xml".
                const QString path = f.Name.isEmpty() ? fileName : folder.filePath(f.Name);
                QSaveFile out(path);
                // The steps run in this order and stop at the first failure, so commit() is
                // reached only after a full write. Files committed in earlier rounds of the loop
                // stay on disk when a later one fails.
                if (!out.open(QIODevice::WriteOnly) || out.write(f.Bytes) != f.Bytes.size() || !out.commit())
                    throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, out.errorString()));
            }
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    }
    // Characters the code page lacks went into the files as "?": listed with the faults, if any.
    if (result.Errors.isEmpty()) {
        // Messages alone do not fail the run: they are shown, and success is reported after them.
        if (!result.Messages.isEmpty())
            ShowErrors(CmlErrorsPage(result.Messages));
        Inform(QStringLiteral("Экспорт выполнен успешно"));
        return true;
    }
    // Faults come first on the page, then the messages. The files in the result have been written
    // by now, so false does not mean that the disk is unchanged.
    ShowErrors(CmlErrorsPage(result.Errors + result.Messages));
    return false;
}
