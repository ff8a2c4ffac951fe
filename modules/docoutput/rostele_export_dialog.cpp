// The operator export's dialog (see the header).
#include "docoutput/rostele_export_dialog.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Runs the operator export from one window: a new export is created or an earlier one picked in
// cbExp, a file name is asked for, and the data is written there. RunExport and DeleteExport take
// the id from ChosenExport, and RefillExports rebuilds the list after either of them changes it.
// Questions and results go through ChooseFile, AskYes and ShowResult, which the constructor fills
// with real dialogs and a caller may replace. The folder comes from the config into FFolder at
// opening and goes back from FLastFile in SaveFolder.
const QString kSection = QStringLiteral("frmRosteleExport");

// Ties the wait cursor to a scope, so it is restored on a return or an exception too. Qt stacks
// override cursors, hence each set needs exactly one restore.
struct TWait
{
    TWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWait() { QApplication::restoreOverrideCursor(); }
};

void ShowHtmlPage(QWidget *AParent, const QString &ACaption, const QString &AHtml)
{
    QDialog d(AParent);
    d.setWindowTitle(ACaption);
    auto *l = new QVBoxLayout(&d);
    auto *view = new QTextBrowser(&d);
    // A clicked link must not make the browser replace the page with the link's target.
    view->setOpenLinks(false);
    view->setHtml(AHtml);
    l->addWidget(view);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    // Close carries the reject role, so the box emits rejected and not accepted.
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    d.resize(520, 300);
    d.exec();
}

} // namespace

TfrmRosteleExport::TfrmRosteleExport(TbuDBConnection *ADB, QWidget *AParent) : QDialog(AParent), FDB(ADB)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Экпорт в Ростелеком"));
    auto *main = new QVBoxLayout(this);
    auto *mode = new QGroupBox(QStringLiteral("Режим"), this);
    auto *ml = new QVBoxLayout(mode);
    rbNew = new QRadioButton(QStringLiteral("Новая выгрузка"), mode);
    rbPrevious = new QRadioButton(QStringLiteral("Предыдущая выгрузка"), mode);
    rbNew->setChecked(true);
    ml->addWidget(rbNew);
    ml->addWidget(rbPrevious);
    auto *row = new QHBoxLayout;
    cbExp = new QComboBox(mode);
    cbExp->setObjectName(QStringLiteral("cbExp"));
    cbExp->setMinimumWidth(220);
    btDelExp = new QPushButton(QStringLiteral("Удалить"), mode);
    row->addWidget(cbExp, 1);
    row->addWidget(btDelExp);
    ml->addLayout(row);
    main->addWidget(mode);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btExp = new QPushButton(QStringLiteral("Выгрузить"), this);
    btCancel = new QPushButton(QStringLiteral("Выход"), this);
    buttons->addWidget(btExp);
    buttons->addWidget(btCancel);
    main->addLayout(buttons);

    FFolder = GlobalConfig() ? GlobalConfig()->ReadString(kSection, QStringLiteral("FolderName"), QString()) : QString();
    ChooseFile = [this](const QString &AProposed) {
        QFileDialog sd(this, QStringLiteral("Файл экспорта"), FFolder.isEmpty() ? AProposed : FFolder + u'/' + AProposed,
                       QStringLiteral("Файл выгрузки РосТелеком (*.dat)"));
        sd.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets .dat.
        sd.setDefaultSuffix(QStringLiteral("dat"));
        sd.selectFile(AProposed);
        return sd.exec() == QDialog::Accepted && !sd.selectedFiles().isEmpty() ? sd.selectedFiles().first() : QString();
    };
    AskYes = [this](const QString &AText) {
        // No is the default button, so a stray Enter keeps the export.
        return QMessageBox::warning(this, windowTitle(), AText, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    ShowResult = [this](const QString &ACaption, const QString &AHtml) { ShowHtmlPage(this, ACaption, AHtml); };

    // The two radio buttons exclude each other, so rbPrevious toggles on a change in either
    // direction and one connection is enough.
    connect(rbPrevious, &QRadioButton::toggled, this, [this] { ModeChanged(); });
    connect(btExp, &QPushButton::clicked, this, [this] { DeliverCatchingExceptions([this] { RunExport(); return true; }); });
    connect(btDelExp, &QPushButton::clicked, this,
            [this] { DeliverCatchingExceptions([this] { DeleteExport(); return true; }); });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        SaveFolder();
        reject();
    });
    RefillExports();
    ModeChanged();
}

// Rebuilds the list and keeps the chosen export by its id, since its position may shift when
// exports are added or removed.
void TfrmRosteleExport::RefillExports()
{
    const qint64 chosen = ChosenExport();
    cbExp->clear();
    for (const TRosteleExport &e : RosteleExports(FDB))
        cbExp->addItem(e.Display(), e.ExpId);
    const int at = cbExp->findData(chosen);
    // A combo box selects its first item by itself while it is filled. An id that is not found
    // gives -1 here, which clears that and leaves the choice to the user.
    cbExp->setCurrentIndex(at);
}

void TfrmRosteleExport::ModeChanged()
{
    cbExp->setEnabled(rbPrevious->isChecked());
    btDelExp->setEnabled(cbExp->isEnabled());
}

// 0 stands for no choice; RunExport, for an earlier export, and DeleteExport turn it into an
// error.
qint64 TfrmRosteleExport::ChosenExport() const
{
    return cbExp->currentIndex() < 0 ? 0 : cbExp->currentData().toLongLong();
}

void TfrmRosteleExport::RunExport()
{
    const bool previous = rbPrevious->isChecked();
    if (previous && ChosenExport() <= 0) {
        cbExp->setFocus();
        throw EbvxException(QStringLiteral("Выберите выгрузку"));
    }
    TRosteleSettings settings;
    TRosteleExport exp;
    {
        TWait wait;
        settings = ReadRosteleSettings(FDB);
        if (previous) {
            exp = RosteleExportRow(FDB, ChosenExport());
        } else {
            // The export is created before the file is asked for because its id goes into the
            // proposed name. Cancelling the file dialog below does not remove it.
            exp = NewRosteleExport(FDB);
            RefillExports();
        }
    }
    const qint64 baseline = RosteleBaseline(FDB, exp.ExpId);
    const QString file = ChooseFile(RosteleFileName(settings.Prefix, exp.ExpId));
    if (file.isEmpty())
        return;
    // Remembered before writing, so SaveFolder keeps this folder even when the write throws.
    FLastFile = file;
    QStringList messages;
    {
        TWait wait;
        messages = WriteExportFile(FDB, exp, baseline, settings, file);
    }
    ShowResult(QStringLiteral("Экспорт в ростелеком"), RosteleResultPage(QFileInfo(file).absoluteFilePath(), messages));
}

void TfrmRosteleExport::DeleteExport()
{
    const qint64 id = ChosenExport();
    if (id <= 0) {
        cbExp->setFocus();
        throw EbvxException(QStringLiteral("Выберите выгрузку"));
    }
    if (!AskYes(QStringLiteral("Удалить выбранную выгрузку?")))
        return;
    {
        TWait wait;
        DeleteRosteleExport(FDB, id);
    }
    RefillExports();
}

void TfrmRosteleExport::SaveFolder()
{
    const QString folder = FLastFile.isEmpty() ? QString() : QFileInfo(FLastFile).absolutePath();
    if (GlobalConfig())
        GlobalConfig()->WriteString(kSection, QStringLiteral("FolderName"), folder);
}

void ShowRosteleExport(QWidget *AParent)
{
    TfrmRosteleExport d(CurrentDBConnection(), AParent);
    d.exec();
}
