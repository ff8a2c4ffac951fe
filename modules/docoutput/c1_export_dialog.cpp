// The accounting export's steps on the screen (see the header).
#include "docoutput/c1_export_dialog.h"

#include "docoutput/data/c1_export.h"

#include "base/global_config.h"
#include "ground/exceptions.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QVBoxLayout>

// Takes the chosen documents from the database to one accounting file, asking the user for its
// name on the way. TC1Exporter::Run reads the settings, loads either the standard documents or the
// rows of a custom view, calls ChooseFile, writes through QSaveFile, then reports through
// ShowErrors and Inform. The constructor fills these three callbacks, and a caller may replace
// them before Run. The static file name and kind are shared by all exporters, so one run's choice
// is the next run's proposal.
QString TC1Exporter::FLastFile;
bool TC1Exporter::FLastDbf = true;

namespace {

// Holds the wait cursor for one block. The destructor also runs on an early return or an
// exception, so the override is taken back on each way out; the blocks in Run end before a dialog
// opens.
struct TWait
{
    TWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWait() { QApplication::restoreOverrideCursor(); }
};

void ShowHtml(QWidget *AParent, const QString &ACaption, const QString &AHtml)
{
    QDialog d(AParent);
    d.setWindowTitle(ACaption);
    auto *l = new QVBoxLayout(&d);
    auto *view = new QTextBrowser(&d);
    // A click on a link must not make the view load another page in place of the report.
    view->setOpenLinks(false);
    view->setHtml(AHtml);
    l->addWidget(view);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    // Close has the reject role in a button box, so it arrives as rejected, not accepted.
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    d.resize(560, 320);
    d.exec();
}

} // namespace

TfrmC1ExportFile::TfrmC1ExportFile(const QString &AProposed, bool ADbf, QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Экспорт данных"));
    auto *main = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *fileRow = new QHBoxLayout;
    edFile = new QLineEdit(AProposed, this);
    edFile->setMinimumWidth(360);
    btBrowse = new QPushButton(QStringLiteral("..."), this);
    fileRow->addWidget(edFile, 1);
    fileRow->addWidget(btBrowse);
    form->addRow(QStringLiteral("Файл:"), fileRow);
    cbKind = new QComboBox(this);
    cbKind->addItem(QStringLiteral("Файлы dBase (*.dbf)"));
    cbKind->addItem(QStringLiteral("Файлы с разделителями (*.csv)"));
    // Index 0 is dBase and index 1 is text; Dbf() relies on this order of the items. The index is
    // set before the change handler is connected, so the proposed name stays as passed in.
    cbKind->setCurrentIndex(ADbf ? 0 : 1);
    form->addRow(QStringLiteral("Тип файла:"), cbKind);
    main->addLayout(form);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        // FileName() has already been fitted to the chosen kind, so the folder and overwrite
        // checks look at the name that is handed back, not at the raw text of the field.
        const QFileInfo fi(FileName());
        if (FileName().isEmpty() || !fi.absoluteDir().exists()) {
            QMessageBox::warning(this, windowTitle(), QStringLiteral("Папка файла не существует"));
            return;
        }
        if (fi.exists()
            && QMessageBox::question(this, windowTitle(), QStringLiteral("Файл %1 уже существует. Заменить?").arg(FileName()))
                   != QMessageBox::Yes)
            return;
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A change of kind refits the name in the field at once; an empty field stays empty.
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] {
        if (!edFile->text().isEmpty())
            edFile->setText(C1FileNameFor(edFile->text(), Dbf()));
    });
    connect(btBrowse, &QPushButton::clicked, this, [this] {
        // The file dialog does not ask about overwriting because the OK handler does. That way a
        // typed name gets the same question, and a browsed one is not asked about twice.
        const QString f = QFileDialog::getSaveFileName(this, windowTitle(), edFile->text(), cbKind->currentText(), nullptr,
                                                       QFileDialog::DontConfirmOverwrite);
        if (!f.isEmpty())
            edFile->setText(C1FileNameFor(f, Dbf()));
    });
}

QString TfrmC1ExportFile::FileName() const
{
    // Blank text gives an empty name without going through C1FileNameFor, which lets the OK
    // handler recognise it.
    return edFile->text().trimmed().isEmpty() ? QString() : C1FileNameFor(edFile->text().trimmed(), Dbf());
}

bool TfrmC1ExportFile::Dbf() const { return cbKind->currentIndex() == 0; }

TC1Exporter::TC1Exporter(QWidget *AParent) : FParent(AParent)
{
    // The arguments carry the proposal in and the choice out; on cancel they are left unchanged.
    // The lambda reads FParent through this, so it is bound to this exporter object.
    ChooseFile = [this](QString &AFileName, bool &ADbf) {
        TfrmC1ExportFile d(AFileName, ADbf, FParent);
        if (d.exec() != QDialog::Accepted)
            return false;
        AFileName = d.FileName();
        ADbf = d.Dbf();
        return true;
    };
    ShowErrors = [this](const QString &ACaption, const QString &AHtml) { ShowHtml(FParent, ACaption, AHtml); };
    Inform = [this](const QString &AText) { QMessageBox::information(FParent, QStringLiteral("Информация"), AText); };
}

bool TC1Exporter::Run(TbuDBConnection *ADB, const QList<qint64> &AIds, TTableCodePage ACodePage, bool AWithInn,
                      const QDate &ABegin, const QDate &AEnd)
{
    const TC1Settings settings = C1Settings(ADB);
    const QString view = settings.CustomView;
    // The standard table is written from the documents, the view's from its table.
    TTable table;
    QList<TC1Document> docs;
    TC1Options options;
    QString proposed;
    if (view.isEmpty()) {
        QStringList errors;
        {
            TWait wait;
            // Without a global configuration both switches for empty documents count as off.
            const bool emptyBills = GlobalConfig() && GlobalConfig()->ReadBoolean(QStringLiteral("setup"), QStringLiteral("export_empty_bills"), false);
            const bool emptyEntries =
                GlobalConfig() && GlobalConfig()->ReadBoolean(QStringLiteral("setup"), QStringLiteral("export_empty_entries"), false);
            docs = LoadC1Documents(ADB, AIds);
            options = C1Options(ADB, emptyBills, emptyEntries, AWithInn);
            errors = C1Errors(docs, options);
        }
        // Any error ends the run before a file name is asked for, so nothing is written and the
        // remembered file stays as it was.
        if (!errors.isEmpty()) {
            ShowErrors(QStringLiteral("Ошибки экспорта"), C1ErrorsPage(errors));
            return false;
        }
        proposed = FLastFile;
    } else {
        const QDate work = settings.WorkDate;
        {
            TWait wait;
            table = LoadC1ViewTable(ADB, view, AIds, ABegin, AEnd, work);
        }
        const QString name = C1ViewFileName(settings.FileNameFormat, ABegin, AEnd, work);
        // The view's name format decides the file name, and only the folder comes from the last
        // export: after "D:/out/a.dbf" a name "jan" is proposed as "D:/out/jan", then fitted to
        // the last kind.
        const QString folder = FLastFile.isEmpty() ? QString() : QFileInfo(FLastFile).absolutePath();
        proposed = C1FileNameFor(folder.isEmpty() ? name : folder + u'/' + name, FLastDbf);
    }
    QString file = proposed.isEmpty() ? QString() : C1FileNameFor(proposed, FLastDbf);
    bool dbf = FLastDbf;
    if (!ChooseFile(file, dbf) || file.isEmpty())
        return false;
    // ChooseFile can be replaced, so the name is fitted to the returned kind here whatever the
    // callback did.
    file = C1FileNameFor(file, dbf);
    // Remembered before writing, so a failed write still offers the same file next time.
    FLastFile = file;
    FLastDbf = dbf;
    // Characters the code page lacks go into the file as "?": the rows are listed, the file stands.
    QStringList warnings;
    {
        TWait wait;
        QSaveFile out(file);
        bool ok = out.open(QIODevice::WriteOnly);
        if (ok && dbf && view.isEmpty()) {
            WriteC1Dbf(out, docs, options, ACodePage, QDate::currentDate(), &warnings);
        } else if (ok && dbf) {
            WriteDbf(out, table, ACodePage, QDate::currentDate());
        } else if (ok && view.isEmpty()) {
            WriteC1Csv(out, docs, options, ACodePage, &warnings);
        } else if (ok) {
            // The whole text is built first, so a short write shows up as a difference in size.
            const QByteArray bytes = CsvBytes(table, ACodePage);
            ok = out.write(bytes) == bytes.size();
        }
        // commit() is what replaces the chosen file, and it is skipped when an earlier step
        // failed. The exception then destroys the uncommitted QSaveFile, which leaves an existing
        // file of that name as it was.
        if (!ok || !out.commit())
            throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(file, out.errorString()));
    }
    // The standard writers fill the warnings as they go; for a view they are worked out here from
    // the table. Either way the export counts as done and Run returns true.
    if (!view.isEmpty())
        warnings = CodePageWarnings(table, ACodePage, dbf);
    if (!warnings.isEmpty())
        ShowErrors(QStringLiteral("Предупреждения экспорта"), C1ErrorsPage(warnings));
    Inform(QStringLiteral("Экспорт в файл %1 успешно выполнен").arg(file));
    return true;
}
