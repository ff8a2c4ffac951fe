// The destination-code and tariff file screens (see the header).
#include "imports/code_imports_screens.h"
#include "imports/import_templates_editor.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lets an operator load destination codes or tariffs from a file through a template, and then
// review, change, process or delete what was loaded. The import dialog reads the file into
// FRecords, shows them as a preview and hands the same records to TCodeImports::ImportFile. The
// frame lists the imported files and, for the current one, its code lines and tariff lines; rows
// carry their database id under Qt::UserRole, and actions work from those ids. Changes go through
// TCodeImports and are followed by a fresh read. Slots run their work inside GuardedCall, so
// methods here can throw EbvxException to stop an operation with a message.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");

// Turns a process state into its label: 1 means processed, 0 means there are errors, and other
// values count as merely created. So -1 reads the same as 2. Files and lines share this mapping.
QString StateText(int AProcessType)
{
    return AProcessType == 1 ? QStringLiteral("Обработан успешно") : AProcessType == 0 ? QStringLiteral("Есть ошибки")
                                                                                       : QStringLiteral("Создано");
}

// Builds a flat list with the common look. AParent owns the tree. The order of AHeaders fixes the
// column numbers that the filling code and the tooltips rely on. Several rows can be selected at
// once unless the caller changes the mode, as the frame does for its file list.
QTreeWidget *NewTree(QWidget *AParent, const char *AName, const QStringList &AHeaders)
{
    auto *t = new QTreeWidget(AParent);
    t->setObjectName(QString::fromLatin1(AName));
    t->setRootIsDecorated(false);
    t->setAlternatingRowColors(true);
    t->setHeaderLabels(AHeaders);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return t;
}

// Collects the row ids from top to bottom. When nothing is selected, the current row stands in, so
// an action still has a target after a selection was cleared. The result is empty only when there
// is also no current row, which is why callers test for that before asking the operator to
// confirm.
QList<qint64> SelectedIds(QTreeWidget *ATree)
{
    QList<qint64> r;
    for (int i = 0; i < ATree->topLevelItemCount(); ++i)
        if (ATree->topLevelItem(i)->isSelected())
            r << ATree->topLevelItem(i)->data(0, Qt::UserRole).toLongLong();
    if (r.isEmpty() && ATree->currentItem())
        r << ATree->currentItem()->data(0, Qt::UserRole).toLongLong();
    return r;
}

} // namespace

// Labels the columns in the order of AColumns, using the field name where a caption is empty. The
// hint of column c goes to header section c, so cells have to be filled in the same order.
void SetFieldHeaders(QTreeWidget *ATree, const QList<TImportColumn> &AColumns)
{
    QStringList headers;
    for (const auto &c : AColumns)
        headers << (c.Caption.isEmpty() ? c.Field.Name : c.Caption);
    ATree->setHeaderLabels(headers);
    for (int c = 0; c < AColumns.size(); ++c)
        ATree->headerItem()->setToolTip(c, AColumns[c].Hint);
}

// Returns a reference to the function itself, not its result, so the file dialog can be replaced
// by another chooser. The static is set up on the first call and then shared by the whole process.
// An empty string returned by the chooser means that no file was picked.
std::function<QString(QWidget *, const QString &)> &ImportFileChooser()
{
    static std::function<QString(QWidget *, const QString &)> chooser = [](QWidget *AParent, const QString &ACurrent) {
        return QFileDialog::getOpenFileName(AParent, QStringLiteral("Импортируемый файл"), ACurrent,
                                            QStringLiteral("Файлы импорта (*.csv *.txt *.dbf *.xls *.xlsx);;Все файлы (*)"));
    };
    return chooser;
}

// ================================================================ import dialog

TfrmImportTariffCodes::TfrmImportTariffCodes(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmImportTariffCodes"));
    setWindowTitle(QStringLiteral("Импорт кодов направлений и тарифов"));
    auto *layout = new QVBoxLayout(this);

    auto *kind = new QFormLayout;
    cmbImportKind = new QComboBox(this);
    cmbImportKind->setObjectName(QStringLiteral("cmbImportKind"));
    cmbImportKind->addItems({QStringLiteral("Коды направлений"), QStringLiteral("Тарифы")});
    kind->addRow(QStringLiteral("Коды направлений\\тарифы:"), cmbImportKind);

    auto *zg = new QHBoxLayout;
    cbZoneGroup = new QComboBox(this);
    cbZoneGroup->setObjectName(QStringLiteral("cbZoneGroup"));
    cbZoneGroup->setMinimumWidth(260);
    sbNewZoneGroup = new QToolButton(this);
    sbNewZoneGroup->setObjectName(QStringLiteral("sbNewZoneGroup"));
    sbNewZoneGroup->setText(QStringLiteral("Новая"));
    sbNewZoneGroup->setToolTip(QStringLiteral("Создать новую схему зон"));
    sbNewZoneGroup->setCheckable(true);
    zg->addWidget(cbZoneGroup, 1);
    zg->addWidget(sbNewZoneGroup);
    kind->addRow(QStringLiteral("Схема зон:"), zg);

    auto *tp = new QHBoxLayout;
    cbTariffPlan = new QComboBox(this);
    cbTariffPlan->setObjectName(QStringLiteral("cbTariffPlan"));
    sbNewTariffPlan = new QToolButton(this);
    sbNewTariffPlan->setObjectName(QStringLiteral("sbNewTariffPlan"));
    sbNewTariffPlan->setText(QStringLiteral("Новый"));
    sbNewTariffPlan->setToolTip(QStringLiteral("Создать новый тар. план"));
    sbNewTariffPlan->setCheckable(true);
    cbTariffPlan->setToolTip(QStringLiteral("Выбрать тар. план"));
    sbClearTariffPlan = new QToolButton(this);
    sbClearTariffPlan->setObjectName(QStringLiteral("sbClearTariffPlan"));
    sbClearTariffPlan->setText(QStringLiteral("Отвязать"));
    sbClearTariffPlan->setToolTip(QStringLiteral("Отвязать от тар. плана"));
    tp->addWidget(cbTariffPlan, 1);
    tp->addWidget(sbClearTariffPlan);
    tp->addWidget(sbNewTariffPlan);
    kind->addRow(QStringLiteral("Тарифный план:"), tp);

    auto *file = new QHBoxLayout;
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setReadOnly(true);
    btnSelectFile = new QPushButton(QStringLiteral("..."), this);
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    file->addWidget(edFileName, 1);
    file->addWidget(btnSelectFile);
    kind->addRow(QStringLiteral("Файл:"), file);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    // The limit matches the cut in ActualFileName(), which also covers a name taken from the path.
    edName->setMaxLength(64);
    edName->setPlaceholderText(QStringLiteral("имя файла без папки"));
    kind->addRow(QStringLiteral("Имя файла:"), edName);
    cmbTemplate = new QComboBox(this);
    cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
    // The row is made before ConnectTemplatesButton is called, because btnTemplates is handed over
    // here and used there.
    kind->addRow(QStringLiteral("Шаблон:"), NewTemplateRow(cmbTemplate, btnTemplates, this));
    layout->addLayout(kind);

    tvPreview = new QTreeWidget(this);
    tvPreview->setObjectName(QStringLiteral("tvPreview"));
    tvPreview->setRootIsDecorated(false);
    tvPreview->setAlternatingRowColors(true);
    layout->addWidget(tvPreview, 1);

    auto *imm = new QHBoxLayout;
    btnImport = new QPushButton(QStringLiteral("Импорт"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("Осуществить импорт файла без закрытия окна"));
    btnOptions = new QPushButton(QStringLiteral("Настройки"), this);
    btnOptions->setObjectName(QStringLiteral("btnOptions"));
    btnOptions->setToolTip(QStringLiteral("Настройки импорта"));
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    imm->addWidget(btnImport);
    imm->addWidget(btnOptions);
    imm->addWidget(lblResult, 1);
    layout->addLayout(imm);

    chkAutoProcess = new QCheckBox(QStringLiteral("Запустить обработку кодов направлений и тарифов после закрытия формы"), this);
    chkAutoProcess->setObjectName(QStringLiteral("chkAutoProcess"));
    chkGoToFile = new QCheckBox(QStringLiteral("Перейти к управлению импортированными кодами направлений и тарифами после закрытия"), this);
    chkGoToFile->setObjectName(QStringLiteral("chkGoToFile"));
    layout->addWidget(chkAutoProcess);
    layout->addWidget(chkGoToFile);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Both lists come from the database, with the id kept as item data. A failure is dealt with by
    // GuardedCall, so the constructor goes on with whatever items were added by then.
    GuardedCall([this] {
        for (const auto &z : TCodeImports::ZoneGroups(DB()))
            cbZoneGroup->addItem(z.Name, z.Id);
        // The blank first entry with id 0 stands for no tariff plan. The zone scheme box gets no
        // such entry.
        cbTariffPlan->addItem(QString(), qint64(0));
        for (const auto &p : TCodeImports::TariffPlans(DB()))
            cbTariffPlan->addItem(p.Name, p.Id);
    });
    // Fires for the operator and for SetImportKind() alike, though not when the index stays the
    // same. ReadSettings() and FollowTemplateKind() block it, since they refill the templates
    // themselves.
    connect(cmbImportKind, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { KindChanged(); }); });
    ConnectTemplatesButton(
        btnTemplates, cmbTemplate, &FTemplates,
        [this] {
            // Built when it is asked for, so it reflects the kind and file chosen at that moment.
            // The import_kind entry uses the same key that FollowTemplateKind() looks up in a
            // template's options.
            return TImportTemplateTarget{TCodeImports::LinesTable(ImportKind()), TCodeImports::LineColumns(ImportKind()),
                                         QString(),
                                         {{QStringLiteral("import_kind"), QString::number(int(ImportKind()))}},
                                         FFileName, QString()};
        },
        [this] {
            // The kind has to be settled first, as RefreshPreview() takes its columns from
            // ImportKind(). In the other order the file would be read with the fields of the
            // previous kind.
            FollowTemplateKind();
            RefreshPreview();
        });
    connect(sbNewZoneGroup, &QToolButton::toggled, this, [this] { UpdatePlanAndScheme(); });
    connect(sbNewTariffPlan, &QToolButton::toggled, this, [this] { UpdatePlanAndScheme(); });
    // The lines then belong to no plan: neither a chosen one nor a new one.
    connect(sbClearTariffPlan, &QToolButton::clicked, this, [this] {
        // Releasing the button makes the box a plain list again through UpdatePlanAndScheme(). The
        // entry with id 0 is then chosen, so RunImport() passes id 0 together with an empty plan
        // name.
        sbNewTariffPlan->setChecked(false);
        cbTariffPlan->setCurrentIndex(cbTariffPlan->findData(qint64(0)));
    });
    connect(btnSelectFile, &QPushButton::clicked, this, [this] {
        // The current path is offered as the starting point. A cancelled choice gives an empty
        // string and leaves the loaded file and its preview as they were.
        const QString f = ImportFileChooser()(this, FFileName);
        if (!f.isEmpty())
            GuardedCall([&] { LoadFile(f); });
    });
    connect(btnImport, &QPushButton::clicked, this, [this] { GuardedCall([this] { RunImport(); }); });
    connect(btnOptions, &QPushButton::clicked, this, [this] {
        TfrmImportTariffsCodesOptions d(this);
        d.exec();
    });
    // Runs after the connections are in place, so buttons checked from the settings already pass
    // through their toggled handlers.
    ReadSettings();
    UpdatePlanAndScheme();
    resize(760, 560);
}

namespace {
const QString kSection = QStringLiteral("frmImportTariffCodes");

// Selects the item with this id. When the id is no longer in the list, the present choice stays,
// which lets a default set earlier survive a deleted scheme.
void SelectData(QComboBox *ABox, qint64 AId)
{
    if (const int i = ABox->findData(AId); i >= 0)
        ABox->setCurrentIndex(i);
}
} // namespace

// The kind, the scheme and plan (chosen or new) and the two boxes of the last OK.
void TfrmImportTariffCodes::ReadSettings()
{
    {
        // The block keeps KindChanged() from running here; the templates are filled once by the
        // call below. Stored values other than 1 lead to the first kind, so a damaged setting
        // cannot select a missing index.
        const QSignalBlocker block(cmbImportKind);
        cmbImportKind->setCurrentIndex(GlobalReadInteger(kSection, QStringLiteral("cmbImportKind"), 0) == 1 ? 1 : 0);
    }
    FillTemplates();
    chkAutoProcess->setChecked(GlobalReadBoolean(kSection, QStringLiteral("chkAutoProcess"), false));
    chkGoToFile->setChecked(GlobalReadBoolean(kSection, QStringLiteral("chkGoToFile"), false));
    // The operator's usual scheme comes first; its name is the installation's setting.
    const QString usual = GlobalReadString(kSection, QStringLiteral("default_zone_group"), QStringLiteral("Совинтел"));
    // Chosen before the saved scheme is looked at, so it remains as the fallback when nothing
    // usable was saved.
    if (const int i = cbZoneGroup->findText(usual); i >= 0)
        cbZoneGroup->setCurrentIndex(i);
    // Three cases meet in this number. Above 0 it is the id of a listed scheme; 0 with a saved
    // name means a new scheme was being entered; -1 means nothing was saved yet. With 0 and an
    // empty name, or with -1, the usual scheme stays selected.
    const qint64 zg = GlobalReadInteger(kSection, QStringLiteral("cbZoneGroup"), -1);
    const QString zgNew = GlobalReadString(kSection, QStringLiteral("zone_group_new"), QString());
    if (zg > 0)
        SelectData(cbZoneGroup, zg);
    else if (zg == 0 && !zgNew.isEmpty()) {
        sbNewZoneGroup->setChecked(true);
        // The box must be editable before setEditText(), because a combo box without a line edit
        // ignores that call and the saved name would be lost.
        UpdatePlanAndScheme();
        cbZoneGroup->setEditText(zgNew);
    }
    const qint64 tp = GlobalReadInteger(kSection, QStringLiteral("tariff_plan_id"), 0);
    const QString tpNew = GlobalReadString(kSection, QStringLiteral("tariff_plan_new"), QString());
    // Zero or a negative number selects the blank entry, that is, no plan. If a new plan's name
    // was saved too, the block below replaces that choice with the typed name, in the same way as
    // for the scheme.
    SelectData(cbTariffPlan, tp > 0 ? tp : 0);
    if (tp <= 0 && !tpNew.isEmpty()) {
        sbNewTariffPlan->setChecked(true);
        UpdatePlanAndScheme();
        cbTariffPlan->setEditText(tpNew);
    }
}

// Stores the dialog's choices in the form that ReadSettings() expects. A new scheme or plan is
// written as id 0 plus its name, an existing one as its id plus an empty name. For example, plan
// 17 gives 17 and an empty string, while a new plan "A" gives 0 and "A". Clearing the name
// matters: a leftover one could bring back the new-plan mode when the id is 0.
void TfrmImportTariffCodes::WriteSettings()
{
    // Without a configuration object nothing is stored, and the dialog closes as usual.
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    const bool newZg = sbNewZoneGroup->isChecked(), newTp = sbNewTariffPlan->isChecked();
    c->WriteInteger(kSection, QStringLiteral("cmbImportKind"), cmbImportKind->currentIndex());
    c->WriteBoolean(kSection, QStringLiteral("chkAutoProcess"), chkAutoProcess->isChecked());
    c->WriteBoolean(kSection, QStringLiteral("chkGoToFile"), chkGoToFile->isChecked());
    c->WriteInteger(kSection, QStringLiteral("cbZoneGroup"), newZg ? 0 : int(cbZoneGroup->currentData().toLongLong()));
    c->WriteString(kSection, QStringLiteral("zone_group_new"), newZg ? cbZoneGroup->currentText() : QString());
    c->WriteInteger(kSection, QStringLiteral("tariff_plan_id"), newTp ? 0 : int(cbTariffPlan->currentData().toLongLong()));
    c->WriteString(kSection, QStringLiteral("tariff_plan_new"), newTp ? cbTariffPlan->currentText() : QString());
}

// A template names the kind of lines it reads: chosen, it brings its kind, and with it the
// kind's table and templates, where the template of the same name stays chosen.
void TfrmImportTariffCodes::FollowTemplateKind()
{
    const int t = cmbTemplate->currentIndex();
    // The index can be -1 when the box is empty, and it must also fit the list that the box was
    // filled from.
    if (t < 0 || t >= FTemplates.size())
        return;
    const QString kind = ParseTemplateOptions(FTemplates[t].Options).value(QStringLiteral("import_kind"));
    bool ok = false;
    const int k = kind.trimmed().toInt(&ok);
    // Leaves the kind alone when the option is absent, is not a number, is neither 0 nor 1, or
    // names the kind already chosen. With the first kind selected, an option of "1" passes this
    // test and switches to tariffs, while "2" or "x" changes nothing.
    if (!ok || (k != 0 && k != 1) || k == cmbImportKind->currentIndex())
        return;
    // Copied out now because FTemplates is refilled below, after which index t may point to
    // another template.
    const QString name = FTemplates[t].Name;
    {
        // Unblocked, this change would run KindChanged(), which refills the box without the wanted
        // name and reads the file again. The caller refreshes the preview itself afterwards.
        const QSignalBlocker block(cmbImportKind);
        cmbImportKind->setCurrentIndex(k);
    }
    // Refilling moves the current index, and those intermediate changes must not count as the
    // operator picking a template.
    const QSignalBlocker block(cmbTemplate);
    FillTemplateBox(cmbTemplate, FTemplates, TCodeImports::LinesTable(ImportKind()), name);
}

// The box index is the one source of the kind: index 1 is tariffs, and everything else, including
// -1 for no selection, is codes.
TCodeImportKind TfrmImportTariffCodes::ImportKind() const
{
    return cmbImportKind->currentIndex() == 1 ? TCodeImportKind::Tariffs : TCodeImportKind::Codes;
}

void TfrmImportTariffCodes::SetImportKind(TCodeImportKind AKind)
{
    cmbImportKind->setCurrentIndex(AKind == TCodeImportKind::Tariffs ? 1 : 0);
}

// Another kind has its own table, templates and fields, so the template list is refilled first and
// the file is then read again with the template that ends up selected.
void TfrmImportTariffCodes::KindChanged()
{
    FillTemplates();
    RefreshPreview();
}

void TfrmImportTariffCodes::FillTemplates()
{
    // The last used one first when there is one.
    FillTemplateBox(cmbTemplate, FTemplates, TCodeImports::LinesTable(ImportKind()));
}

// A pressed "new" button turns its box into a text field for the new name. With the button
// released, the box again accepts listed items only.
void TfrmImportTariffCodes::UpdatePlanAndScheme()
{
    cbZoneGroup->setEditable(sbNewZoneGroup->isChecked());
    cbTariffPlan->setEditable(sbNewTariffPlan->isChecked());
}

// Takes over a file and shows its contents. The existence check comes before any member changes,
// so a wrong path leaves the previous file loaded.
void TfrmImportTariffCodes::LoadFile(const QString &AFileName)
{
    if (!QFileInfo::exists(AFileName))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    FFileName = AFileName;
    // The file's age is noted at loading and passed on by RunImport(). It is not read again when
    // the template or the kind changes.
    FAge = QFileInfo(AFileName).lastModified();
    edFileName->setText(AFileName);
    RefreshPreview();
}

// Reads the chosen file through the chosen template into FRecords and shows the result. What is
// displayed is also what RunImport() sends, so a change of file, kind or template has to come
// through here.
void TfrmImportTariffCodes::RefreshPreview()
{
    tvPreview->clear();
    // Emptied before anything can return or throw. If there is no file or template, or reading
    // fails, RunImport() finds no records and refuses, rather than importing those of an earlier
    // choice.
    FRecords.clear();
    // Cells are placed by the index in this list, while the headers come from LineColumns(). Both
    // must give the fields of a kind in the same order.
    const auto fields = TCodeImports::LineFields(ImportKind());
    SetFieldHeaders(tvPreview, TCodeImports::LineColumns(ImportKind()));
    const int t = cmbTemplate->currentIndex();
    // The headers are already set at this point, so even without a file the operator sees the
    // fields of the chosen kind.
    if (FFileName.isEmpty() || t < 0 || t >= FTemplates.size())
        return;
    FRecords = ReadFileByTemplate(this, FFileName, FTemplates[t], TCodeImports::LineColumns(ImportKind()), FAsked);
    for (const QVariantMap &r : FRecords) {
        auto *item = new QTreeWidgetItem(tvPreview);
        for (int c = 0; c < fields.size(); ++c) {
            const QVariant v = r.value(fields[c].Name);
            // Real dates are shown as day, month and year, and other values in their own text
            // form. This touches the display only; FRecords keeps the typed values.
            item->setText(c, v.metaType().id() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : v.toString());
        }
    }
    lblResult->setText(QStringLiteral("Строк в файле: %1").arg(FRecords.size()));
}

// The name the import is stored under. A typed name wins; otherwise it is the file's own name
// without the folder, so "/in/codes.csv" gives "codes.csv". A field holding just spaces counts as
// empty. Either way the result is cut to 64 characters.
QString TfrmImportTariffCodes::ActualFileName() const
{
    const QString typed = edName->text().trimmed();
    return (typed.isEmpty() ? QFileInfo(FFileName).fileName() : typed).left(64);
}

// Sends the previewed records to the database and reports the outcome, leaving the dialog open so
// that another file can follow. It returns true or throws; a missing file or an empty preview
// stops it before the database is touched.
bool TfrmImportTariffCodes::RunImport()
{
    if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    if (FRecords.isEmpty())
        throw EbvxException(QStringLiteral("Не импортировано ни одной записи"));
    // While a new name is being typed, the box can still hold the data of the item picked before.
    // The id is therefore forced to 0, and the typed text goes along as the name. For a listed
    // entry the id and its caption are both passed.
    const qint64 zg = sbNewZoneGroup->isChecked() ? 0 : cbZoneGroup->currentData().toLongLong();
    const qint64 tp = sbNewTariffPlan->isChecked() ? 0 : cbTariffPlan->currentData().toLongLong();
    const auto r = TCodeImports::ImportFile(DB(), ImportKind(), ActualFileName(), FAge, zg, cbZoneGroup->currentText(), tp,
                                            cbTariffPlan->currentText(), FRecords);
    // Kept for the caller, which reads it through FileId() after the dialog closes. A later import
    // in the same dialog overwrites it, so the last imported file is the one that gets shown.
    FFileId = r.FileId;
    QString text = QStringLiteral("Импортировано %1 записей").arg(r.Count);
    // Both remarks can follow the count in one message: that lines under this name were replaced,
    // and that the current file of this name is newer than the imported one.
    if (r.Replaced)
        text += QStringLiteral("; строки файла «%1» заменены").arg(ActualFileName());
    if (r.Stale)
        text += QStringLiteral("; внимание: текущий файл с этим именем новее импортированного");
    lblResult->setText(text);
    InformationDlg(this, text, {bvx_mbOK});
    return true;
}

bool TfrmImportTariffCodes::AutoProcess() const
{
    return chkAutoProcess->isChecked();
}

bool TfrmImportTariffCodes::GoToFile() const
{
    return chkGoToFile->isChecked();
}

// QDialog brings accept() and reject() here, so this one place covers the ways of closing through
// the buttons. Cancel keeps the settings of the last OK. OK itself imports nothing; that is the
// work of RunImport().
void TfrmImportTariffCodes::done(int R)
{
    if (R == QDialog::Accepted)
        WriteSettings();
    QDialog::done(R);
}

// Runs the dialog apart from the frame. The follow-up steps are taken only after OK, and
// processing comes before the file is shown so that the screen can display its outcome.
void ShowImportTariffCodes(QWidget *AOwner)
{
    TfrmImportTariffCodes d(AOwner);
    if (d.exec() != QDialog::Accepted)
        return;
    GuardedCall([&] {
        if (d.AutoProcess())
            TCodeImports::Process(DB(), 0);
        if (d.GoToFile())
            ShowTariffCodesFile(AOwner, d.FileId());
    });
}

// ================================================================ group change

TfrmTariffCodesLinesOperParams::TfrmTariffCodesLinesOperParams(QWidget *AParent, TCodeImportKind AKind,
                                                               const QList<qint64> &ALineIds)
    : QDialog(AParent), FLinesType(AKind), FSelObjList(ALineIds)
{
    setObjectName(QStringLiteral("frmTariffCodesLinesOperParams"));
    setWindowTitle(QStringLiteral("Групповое изменение строк кодов направлений или тарифов"));
    setMinimumWidth(543);
    auto *root = new QVBoxLayout(this);
    // Adds a titled-box panel with a grid whose middle column takes the spare width, and returns
    // the grid for pair() to fill.
    const auto panel = [&](QGroupBox *&APanel, const char *AName) {
        APanel = new QGroupBox(this);
        APanel->setObjectName(QString::fromLatin1(AName));
        auto *grid = new QGridLayout(APanel);
        grid->setColumnStretch(1, 1);
        root->addWidget(APanel);
        return grid;
    };
    // Each edit starts disabled; its box enables it.
    const auto pair = [&](QGridLayout *AGrid, const QString &AField, const QString &ALabel, QWidget *AEdit, QCheckBox *&ABox,
                          const char *ABoxName, const QString &AHint) {
        // Taken before the widgets are added, so each new pair lands below the previous one.
        const int row = AGrid->rowCount();
        AGrid->addWidget(new QLabel(ALabel, AEdit->parentWidget()), row, 0, Qt::AlignTop);
        AGrid->addWidget(AEdit, row, 1);
        // The box shares the edit's parent, which is the panel. Values() depends on this when it
        // asks whether the box's parent is visible.
        ABox = new QCheckBox(QStringLiteral("Изменить"), AEdit->parentWidget());
        ABox->setObjectName(QString::fromLatin1(ABoxName));
        ABox->setToolTip(AHint);
        AGrid->addWidget(ABox, row, 2, Qt::AlignTop);
        AEdit->setEnabled(false);
        connect(ABox, &QCheckBox::toggled, AEdit, &QWidget::setEnabled);
        // Registers the edit for Values(). AField becomes the key handed to ChangeLines(), so it
        // has to be the field's name and not its caption.
        FPairs << TPair{AField, ABox, AEdit};
    };
    // Creates the edit, stores it in the member and returns it, so that the call can stand
    // directly as an argument of pair().
    const auto line = [](QWidget *AParent, QLineEdit *&AEdit, const char *AName) {
        AEdit = new QLineEdit(AParent);
        AEdit->setObjectName(QString::fromLatin1(AName));
        return AEdit;
    };
    const auto memo = [](QWidget *AParent, QPlainTextEdit *&AEdit, const char *AName) {
        AEdit = new QPlainTextEdit(AParent);
        AEdit->setObjectName(QString::fromLatin1(AName));
        AEdit->setFixedHeight(60);
        return AEdit;
    };

    QGridLayout *g = panel(pnlMain, "pnlMain");
    edDateOn = new QDateEdit(QDate::currentDate(), pnlMain);
    edDateOn->setObjectName(QStringLiteral("edDateOn"));
    edDateOn->setCalendarPopup(true);
    edDateOn->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    pair(g, QStringLiteral("date_on"), QStringLiteral("Дата начала:"), edDateOn, chbDateOn, "chbDateOn",
         QStringLiteral("Изменить дату начала"));
    pair(g, QStringLiteral("call_type"), QStringLiteral("Тип направления:"), line(pnlMain, edCallType, "edCallType"), chbCallType,
         "chbCallType", QStringLiteral("Изменить тип направления"));
    pair(g, QStringLiteral("zone"), QStringLiteral("Зона:"), line(pnlMain, edZone, "edZone"), chbZone, "chbZone",
         QStringLiteral("Изменить зону"));
    pair(g, QStringLiteral("phone_code"), QStringLiteral("Направление:"), line(pnlMain, edPhoneCode, "edPhoneCode"), chbPhoneCode,
         "chbPhoneCode", QStringLiteral("Изменить направление"));

    g = panel(pnlCodes, "pnlCodes");
    pair(g, QStringLiteral("country_code"), QStringLiteral("Код страны:"), line(pnlCodes, edCountryCode, "edCountryCode"),
         chbCountryCode, "chbCountryCode", QStringLiteral("Изменить код страны"));
    pair(g, QStringLiteral("new_codes"), QStringLiteral("Новые коды:"), memo(pnlCodes, edNewCodes, "edNewCodes"), chbNewCodes,
         "chbNewCodes", QStringLiteral("Изменить новые коды"));
    pair(g, QStringLiteral("old_codes"), QStringLiteral("Старые коды:"), memo(pnlCodes, edOldCodes, "edOldCodes"), chbOldCodes,
         "chbOldCodes", QStringLiteral("Изменить старые коды"));
    pair(g, QStringLiteral("par_phone_code"), QStringLiteral("Родительский код:"),
         line(pnlCodes, edParPhoneCode, "edParPhoneCode"), chbParPhoneCode, "chbParPhoneCode",
         QStringLiteral("Изменить родительский код"));

    g = panel(pnlTariffs, "pnlTariffs");
    pair(g, QStringLiteral("currency"), QStringLiteral("Валюта:"), line(pnlTariffs, edCurrency, "edCurrency"), chbCurrency,
         "chbCurrency", QStringLiteral("Изменить валюту"));
    edTariff = new QDoubleSpinBox(pnlTariffs);
    edTariff->setObjectName(QStringLiteral("edTariff"));
    edTariff->setDecimals(4);
    // The spin box keeps the tariff from 0 up to 99999999.9999, with four decimals, and Values()
    // writes it out with the same number of decimals.
    edTariff->setRange(0, 99999999.9999);
    edTariff->setSingleStep(0.01);
    pair(g, QStringLiteral("tariff"), QStringLiteral("Тариф:"), edTariff, chbTariff, "chbTariff", QStringLiteral("Изменить тариф"));
    pair(g, QStringLiteral("day_group_name"), QStringLiteral("Группа дней:"), line(pnlTariffs, edDayGroupName, "edDayGroupName"),
         TntCheckBox1, "TntCheckBox1", QStringLiteral("Изменить группу дней"));
    pair(g, QStringLiteral("time_start"), QStringLiteral("Время начала:"), line(pnlTariffs, edTimeStart, "edTimeStart"),
         TntCheckBox2, "TntCheckBox2", QStringLiteral("Изменить время начала"));
    pair(g, QStringLiteral("time_end"), QStringLiteral("Время конца:"), line(pnlTariffs, edTimeEnd, "edTimeEnd"), TntCheckBox3,
         "TntCheckBox3", QStringLiteral("Изменить время конца"));
    // The same field name is registered in the codes panel as well. This works because one of the
    // two panels is hidden, and Values() skips hidden ones.
    pair(g, QStringLiteral("par_phone_code"), QStringLiteral("Родительский код:"),
         line(pnlTariffs, edTariffParPhoneCode, "edTariffParPhoneCode"), ccbTariffParPhoneCode, "ccbTariffParPhoneCode",
         QStringLiteral("Изменить родительский код"));
    edTimeStart->setToolTip(QStringLiteral("формат: hhmm (например 0000) "));
    edTimeEnd->setToolTip(QStringLiteral("формат: hhmm (например 2359) "));
    // The times are four digits, hours and minutes.
    for (QLineEdit *e : {edTimeStart, edTimeEnd})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("([01][0-9]|2[0-3])[0-5][0-9]")), e));
    edCurrency->setMaxLength(3);

    // One of these panels fits the kind and the other is hidden; the main panel serves both kinds.
    // Hiding also takes the panel's fields out of the result.
    pnlCodes->setVisible(AKind == TCodeImportKind::Codes);
    pnlTariffs->setVisible(AKind == TCodeImportKind::Tariffs);
    root->addStretch(1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    root->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Gathers the fields to change, keyed by field name. A field is present only if its box is ticked
// and its panel belongs to the kind. A ticked box with a blank text edit still yields an entry
// holding an empty string, which differs from an absent field.
QVariantMap TfrmTariffCodesLinesOperParams::Values() const
{
    QVariantMap r;
    for (const TPair &p : FPairs) {
        // isVisibleTo(this) asks whether the panel would show once the dialog does. It therefore
        // gives the right answer even while the dialog itself is not on screen, where isVisible()
        // would be false.
        if (!p.Box->isChecked() || !p.Box->parentWidget()->isVisibleTo(this))
            continue;
        if (auto *d = qobject_cast<QDateEdit *>(p.Edit))
            r.insert(p.Field, d->date());
        else if (auto *n = qobject_cast<QDoubleSpinBox *>(p.Edit))
            r.insert(p.Field, QString::number(n->value(), 'f', n->decimals()));
        else if (auto *m = qobject_cast<QPlainTextEdit *>(p.Edit))
            r.insert(p.Field, m->toPlainText().trimmed());
        else if (auto *l = qobject_cast<QLineEdit *>(p.Edit))
            r.insert(p.Field, l->text().trimmed());
    }
    return r;
}

// Applies the change before closing. Returning without calling QDialog::done() keeps the dialog
// open, so after an error the operator can correct the input and press OK again.
void TfrmTariffCodesLinesOperParams::done(int R)
{
    if (R != QDialog::Accepted) {
        QDialog::done(R);
        return;
    }
    const QVariantMap values = Values();
    if (values.isEmpty()) {
        ErrorDlg(this, QStringLiteral("Не выбрано ни одного изменяемого поля"), {bvx_mbOK});
        return;
    }
    for (QLineEdit *e : {edTimeStart, edTimeEnd}) {
        const QString f = e == edTimeStart ? QStringLiteral("time_start") : QStringLiteral("time_end");
        // The validator lets an unfinished entry stand while typing, so "12" has to be caught
        // here, whereas "1230" passes. A blank time is accepted on purpose as a value. For code
        // lines the key is absent and the check does not apply.
        if (values.contains(f) && !values.value(f).toString().isEmpty() && !e->hasAcceptableInput()) {
            ErrorDlg(this, QStringLiteral("Время задаётся в формате hhmm"), {bvx_mbOK});
            e->setFocus();
            return;
        }
    }
    // Set as the last step inside the guarded call. If ChangeLines() throws, it stays false and
    // the dialog remains open with the entered values.
    bool ok = false;
    GuardedCall([&] {
        TWaitCursorGuard wait;
        FSuccessCount = TCodeImports::ChangeLines(DB(), FLinesType, FSelObjList, values);
        ok = true;
    });
    if (ok)
        QDialog::done(R);
}

// ================================================================ files

TframeTariffCodesFiles::TframeTariffCodesFiles(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameTariffCodesFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    chbAllFiles = new QCheckBox(QStringLiteral("Все файлы"), tbData);
    chbAllFiles->setObjectName(QStringLiteral("chbAllFiles"));
    tbData->addWidget(chbAllFiles);
    auto *period = new QLabel(QStringLiteral(" Даты файлов: "), tbData);
    edFrom = new QDateEdit(QDate::currentDate().addMonths(-1), tbData);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edFrom->setCalendarPopup(true);
    edTo = new QDateEdit(QDate::currentDate(), tbData);
    edTo->setObjectName(QStringLiteral("edTo"));
    edTo->setCalendarPopup(true);
    for (auto *e : {edFrom, edTo})
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // A widget placed in a toolbar is shown or hidden through the action that addWidget() returns,
    // so the three actions are kept for periodShown.
    QAction *periodActs[3] = {tbData->addWidget(period), tbData->addWidget(edFrom), tbData->addWidget(edTo)};
    tbData->addSeparator();
    acImport = tbData->addAction(QStringLiteral("Импортировать"), this, [this] { GuardedCall([this] { Import(); }); });
    acProcess = tbData->addAction(QStringLiteral("Обработать"), this, [this] { GuardedCall([this] { ProcessFile(); }); });
    acProcess->setToolTip(QStringLiteral("Обработать импортированные коды направлений и тарифы результата последнего импорта"));
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { DeleteFile(); }); });
    acOptions = tbData->addAction(QStringLiteral("Настройки"), this, [this] { GuardedCall([this] { EditOptions(); }); });
    acOptions->setToolTip(QStringLiteral("Настройки импорта"));
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);

    auto *split = new QSplitter(Qt::Vertical, this);
    // Reload() fills the cells by position, so this header order and its list of texts must be
    // changed together. Counted from 0, the scheme and plan given at import are the last two
    // columns, 11 and 12, and kColGivenZoneGroup has to agree with that.
    tvFiles = NewTree(split, "tvFiles",
                      {QStringLiteral("Состояние обработки"), QStringLiteral("Имя файла"), QStringLiteral("Дата создания файла"),
                       QStringLiteral("Схема зон"), QStringLiteral("Тарифный план"), QStringLiteral("Всего"),
                       QStringLiteral("Обработано"), QStringLiteral("ОК"), QStringLiteral("Дата обработки"),
                       QStringLiteral("Пользователь, обработавший файл"), QStringLiteral("Актуально"),
                       QStringLiteral("Схема зон при импорте"), QStringLiteral("Тарифный план при импорте")});
    // The lower lists and the actions refer to one current file, so multiple selection is switched
    // off here.
    tvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    tvFiles->headerItem()->setToolTip(kColGivenZoneGroup, QStringLiteral("Схема зон заданная при импорте"));
    tvFiles->headerItem()->setToolTip(kColGivenZoneGroup + 1, QStringLiteral("Тарифный план заданный при импорте"));
    // What the import was given stays out of sight until asked for by the header's menu.
    tvFiles->setColumnHidden(kColGivenZoneGroup, true);
    tvFiles->setColumnHidden(kColGivenZoneGroup + 1, true);
    tvFiles->header()->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Gives the header a menu with one checkable entry per column. It comes after the two columns
    // are hidden, because the initial check marks are taken from isColumnHidden().
    for (int c = 0; c < tvFiles->columnCount(); ++c) {
        auto *a = new QAction(tvFiles->headerItem()->text(c), tvFiles->header());
        a->setCheckable(true);
        a->setChecked(!tvFiles->isColumnHidden(c));
        connect(a, &QAction::toggled, tvFiles, [this, c](bool AOn) { tvFiles->setColumnHidden(c, !AOn); });
        tvFiles->header()->addAction(a);
    }
    tvFiles->header()->resizeSection(0, 130);
    tvFiles->header()->resizeSection(1, 200);
    tvFiles->header()->resizeSection(2, 120);
    auto *lines = new QWidget(split);
    auto *ll = new QVBoxLayout(lines);
    ll->setContentsMargins(0, 0, 0, 0);
    auto *tbLines = new QToolBar(lines);
    tbLines->setObjectName(QStringLiteral("tbLines"));
    tbLines->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acProcessLines = tbLines->addAction(QStringLiteral("Обработать..."), this, [this] { GuardedCall([this] { ProcessLines(); }); });
    acProcessLines->setToolTip(QStringLiteral("Обработать выделенные строки"));
    acEditLines = tbLines->addAction(QStringLiteral("Изменить..."), this, [this] { GuardedCall([this] { GroupChangeLines(); }); });
    acEditLines->setToolTip(QStringLiteral("Групповое изменение выделенных строк"));
    acDeleteLines = tbLines->addAction(QStringLiteral("Удалить строки"), this, [this] { GuardedCall([this] { DeleteLines(); }); });
    ll->addWidget(tbLines);
    pcLines = new QTabWidget(lines);
    pcLines->setObjectName(QStringLiteral("pcLines"));
    // ReloadLines() relies on this column order, and so do the tooltips further down, which are
    // set by number.
    tvCodeLines = NewTree(pcLines, "tvCodeLines",
                          {QStringLiteral("Состояние обработки"), QStringLiteral("Дата начала"), QStringLiteral("Зона"),
                           QStringLiteral("Направление"), QStringLiteral("Перечень новых кодов"),
                           QStringLiteral("Перечень старых кодов"), QStringLiteral("Код страны"), QStringLiteral("Тип направления"),
                           QStringLiteral("Ошибка обработки"), QStringLiteral("Имя род. кода направления"),
                           QStringLiteral("Код род. направления"), QStringLiteral("Дата обработки"),
                           QStringLiteral("Пользователь, обработавший строку")});
    tvTariffLines = NewTree(pcLines, "tvTariffLines",
                            {QStringLiteral("Состояние обработки"), QStringLiteral("Дата начала"), QStringLiteral("Зона"),
                             QStringLiteral("Направление"), QStringLiteral("Новый тариф "), QStringLiteral("Валюта"),
                             QStringLiteral("Группа дней"), QStringLiteral("Время начала [hhmm]"),
                             QStringLiteral("Время конца [hhmm]"), QStringLiteral("Ошибка обработки"),
                             QStringLiteral("Дата обработки"), QStringLiteral("Пользователь, обработавший строку")});
    const auto hints = [](QTreeWidget *ATree, const QList<std::pair<int, QString>> &AHints) {
        for (const auto &[col, hint] : AHints)
            ATree->headerItem()->setToolTip(col, hint);
    };
    hints(tvFiles, {{3, QStringLiteral("Название схемы зоны")}, {5, QStringLiteral("К-во записей")}, {6, QStringLiteral("К-во обработанных (за последнее обращение)")},
                    {7, QStringLiteral("К-во успешно обработанных записей")}});
    hints(tvCodeLines, {{1, QStringLiteral("действия новых кодов")}, {2, QStringLiteral("зона агентского прейскуранта")},
                        {6, QStringLiteral("если заполнен, не выделяем из перечисления кодов")},
                        {9, QStringLiteral("возможна иерархия имени (через \\)")}, {10, QStringLiteral("возможна иерархия (через \\)")}});
    hints(tvTariffLines, {{1, QStringLiteral("действия условной стоимости")}, {2, QStringLiteral("агентского прейскуранта")},
                          {4, QStringLiteral("непосредственно значение условной стоимости")}});
    // The widths are set by position for both lists; their first four columns hold the same
    // things.
    for (auto *t : {tvCodeLines, tvTariffLines}) {
        t->header()->resizeSection(0, 130);
        t->header()->resizeSection(2, 150);
        t->header()->resizeSection(3, 170);
        t->header()->resizeSection(4, 160);
    }
    // The tab order has a meaning: the line actions take index 0 for codes and the other tab for
    // tariffs.
    pcLines->addTab(tvCodeLines, QStringLiteral("Коды направлений"));
    pcLines->addTab(tvTariffLines, QStringLiteral("Тарифы"));
    pcLines->setTabToolTip(0, QStringLiteral("Коды, зоны и направления для импорта в систему"));
    pcLines->setTabToolTip(1, QStringLiteral("Тарифы для импорта в систему"));
    ll->addWidget(pcLines);
    split->addWidget(tvFiles);
    split->addWidget(lines);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    // The period controls appear while chbAllFiles is ticked. The array of actions is captured by
    // copy, as the local one is gone by the time the signal arrives.
    const auto periodShown = [periodActs, this] {
        for (QAction *a : periodActs)
            a->setVisible(chbAllFiles->isChecked());
    };
    periodShown();
    connect(chbAllFiles, &QCheckBox::toggled, this, [this, periodShown] {
        periodShown();
        GuardedCall([this] { Reload(); });
    });
    for (auto *e : {edFrom, edTo})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            // A change of date matters here only while the box is ticked; otherwise no query is
            // made.
            if (chbAllFiles->isChecked())
                GuardedCall([this] { Reload(); });
        });
    // Choosing a row by mouse, by keyboard or through GoToFile() reaches ReloadLines() by this one
    // route.
    connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    UpdateActions();
}

QString TframeTariffCodesFiles::GetCaption()
{
    return QStringLiteral("Файлы кодов направлений и тарифов для импорта в систему");
}

// The list is read before the base class does its part, and DoRefresh() keeps the same order.
void TframeTariffCodesFiles::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeTariffCodesFiles::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Finds the file behind the current row by its id, or gives null when no row is current. The
// pointer leads into FFiles, so it must not be used after Reload(), which replaces that list.
const TCodeImports::TFile *TframeTariffCodesFiles::Current() const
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

// Reads the files again and tries to stay on the same one. It finishes with the lines and the
// state of the actions, so callers need nothing more after changing the database.
void TframeTariffCodesFiles::Reload()
{
    // The id is saved as a number because neither the row nor the entry in FFiles outlives the
    // next two statements.
    const qint64 current = Current() ? Current()->Id : 0;
    tvFiles->clear();
    FFiles = TCodeImports::Files(DB(), chbAllFiles->isChecked(), edFrom->date(), edTo->date());
    for (const auto &f : FFiles) {
        auto *item = new QTreeWidgetItem(tvFiles);
        item->setData(0, Qt::UserRole, f.Id);
        // The texts follow the header order. A negative count means there is no figure and leaves
        // the cell blank, while 0 is shown as "0". Dates that are not set come out as empty text.
        const QStringList texts{StateText(f.ProcessType),
                                f.Name,
                                f.FileAge.toString(kDt),
                                f.ZoneGroup,
                                f.TariffPlan,
                                QString::number(f.RecCount),
                                f.ProcessedCount < 0 ? QString() : QString::number(f.ProcessedCount),
                                f.OkCount < 0 ? QString() : QString::number(f.OkCount),
                                f.ProcessDt.toString(kDt),
                                f.ProcessUser,
                                f.Actual ? QStringLiteral("1") : QStringLiteral("0"),
                                f.GivenZoneGroup,
                                f.GivenTariffPlan};
        for (int c = 0; c < texts.size(); ++c)
            item->setText(c, texts[c]);
    }
    // Fails when there was no current file or when it has left the list, for instance after being
    // deleted. The first file marked as actual is then selected. Rows and FFiles are filled in
    // step, so index i means the same file in both.
    if (!GoToFile(current)) {
        // The current file first.
        for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
            if (FFiles[i].Actual) {
                tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
                break;
            }
    }
    // Needed even though selecting a row already loads its lines: when no row became current, this
    // call empties the lower lists and switches the actions off.
    ReloadLines();
}

// Selects the listed file with this id and tells whether it was found. It searches the rows
// already loaded and queries no files. Zero and negative ids never match, so "no file" can be
// passed in without a check.
bool TframeTariffCodesFiles::GoToFile(qint64 AId)
{
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
        if (AId > 0 && tvFiles->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
            return true;
        }
    return false;
}

// Fills both line lists for the current file, whichever tab is open, so changing tabs needs no
// query. Without a current file both stay empty.
void TframeTariffCodesFiles::ReloadLines()
{
    tvCodeLines->clear();
    tvTariffLines->clear();
    const TCodeImports::TFile *f = Current();
    if (f) {
        for (const auto &l : TCodeImports::Lines(DB(), TCodeImportKind::Codes, f->Id)) {
            auto *item = new QTreeWidgetItem(tvCodeLines);
            item->setData(0, Qt::UserRole, l.Id);
            // Fetches a field of the line by name. A name that is not in the map gives an empty
            // cell.
            const auto V = [&](const char *K) { return l.Values.value(QString::fromLatin1(K)).toString(); };
            const QStringList texts{StateText(l.ProcessType), l.DateOn.toString(QStringLiteral("dd.MM.yyyy")), V("zone"),
                                    V("phone_code"), V("new_codes"), V("old_codes"), V("country_code"), V("call_type"), l.Error,
                                    V("par_phone_code_name"), V("par_phone_code"), V("process_dt"), V("process_user_name")};
            for (int c = 0; c < texts.size(); ++c)
                item->setText(c, texts[c]);
        }
        for (const auto &l : TCodeImports::Lines(DB(), TCodeImportKind::Tariffs, f->Id)) {
            auto *item = new QTreeWidgetItem(tvTariffLines);
            item->setData(0, Qt::UserRole, l.Id);
            const auto V = [&](const char *K) { return l.Values.value(QString::fromLatin1(K)).toString(); };
            // The texts follow the headers of tvTariffLines. The error text and the date come from
            // the line itself, the remaining fields from its map of values.
            const QStringList texts{StateText(l.ProcessType), l.DateOn.toString(QStringLiteral("dd.MM.yyyy")), V("zone"),
                                    V("phone_code"), V("tariff"), V("currency"), V("day_group_name"), V("time_start"),
                                    V("time_end"), l.Error, V("process_dt"), V("process_user_name")};
            for (int c = 0; c < texts.size(); ++c)
                item->setText(c, texts[c]);
        }
    }
    UpdateActions();
}

// Matches the actions to the current file and is called at the end of ReloadLines(). A
// successfully processed file, state 1, cannot be deleted. The line actions depend on the file
// alone; the methods behind them return when no line is chosen.
void TframeTariffCodesFiles::UpdateActions()
{
    const TCodeImports::TFile *f = Current();
    acProcess->setEnabled(f != nullptr);
    acDelete->setEnabled(f != nullptr && f->ProcessType != 1);
    acProcessLines->setEnabled(f != nullptr);
    acDeleteLines->setEnabled(f != nullptr);
    acEditLines->setEnabled(f != nullptr);
}

// Runs the import dialog and, after OK, any processing asked for there. The list is reloaded only
// after that, so it shows the new state, and the imported file can be selected only once its row
// exists.
void TframeTariffCodesFiles::Import()
{
    TfrmImportTariffCodes d(this);
    if (d.exec() != QDialog::Accepted)
        return;
    if (d.AutoProcess())
        TCodeImports::Process(DB(), 0);
    Reload();
    GoToFile(d.FileId());
}

// Processes the whole current file, passing no line ids. The id is used before Reload() makes the
// pointer f invalid.
void TframeTariffCodesFiles::ProcessFile()
{
    const TCodeImports::TFile *f = Current();
    if (!f)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Обработать результаты операции импорта?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TCodeImports::Process(DB(), f->Id);
    Reload();
}

// Processes the chosen lines of the open tab, after confirmation.
void TframeTariffCodesFiles::ProcessLines()
{
    const TCodeImports::TFile *f = Current();
    if (!f)
        return;
    const bool codes = pcLines->currentIndex() == 0;
    const QList<qint64> ids = SelectedIds(codes ? tvCodeLines : tvTariffLines);
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Обработать выделенные строки?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TCodeImports::Process(DB(), f->Id, codes ? ids : QList<qint64>{}, codes ? QList<qint64>{} : ids);
    Reload();
}

// Removes the current file after a warning that names it. With the file gone, Reload() cannot find
// its id and moves on to the first actual file.
void TframeTariffCodesFiles::DeleteFile()
{
    const TCodeImports::TFile *f = Current();
    if (!f)
        return;
    if (WarningDlg(this, QStringLiteral("Удалить файл импорта %1?").arg(f->Name), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TCodeImports::DeleteFile(DB(), f->Id);
    Reload();
}

// Deletes the chosen lines of the open tab. The kind must come from the same tab as the ids,
// because the two line lists are kept apart by kind. The lists are reloaded before the message, so
// the operator already sees the result behind it.
void TframeTariffCodesFiles::DeleteLines()
{
    const bool codes = pcLines->currentIndex() == 0;
    const QList<qint64> ids = SelectedIds(codes ? tvCodeLines : tvTariffLines);
    if (ids.isEmpty())
        return;
    if (WarningDlg(this, QStringLiteral("Удалить выделенные записи?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TCodeImports::DeleteLines(DB(), codes ? TCodeImportKind::Codes : TCodeImportKind::Tariffs, ids);
    Reload();
    InformationDlg(this, QStringLiteral("Удалено %1 строк.").arg(ids.size()), {bvx_mbOK});
}

// Passes the chosen lines to the group dialog, which does the saving itself when it is accepted.
// After Cancel nothing is reloaded or reported.
void TframeTariffCodesFiles::GroupChangeLines()
{
    const bool codes = pcLines->currentIndex() == 0;
    const QList<qint64> ids = SelectedIds(codes ? tvCodeLines : tvTariffLines);
    if (ids.isEmpty())
        return;
    TfrmTariffCodesLinesOperParams d(this, codes ? TCodeImportKind::Codes : TCodeImportKind::Tariffs, ids);
    if (d.exec() != QDialog::Accepted)
        return;
    // The lines as the database holds them after the commit.
    ReloadLines();
    // The short wording is used when the number of changed lines equals the number chosen. With 3
    // changed out of 5, the message gives both figures.
    const QString text = d.SuccessCount() == ids.size()
                             ? QStringLiteral("Изменено %1 строк.").arg(d.SuccessCount())
                             : QStringLiteral("Изменено %1 из %2 строк.").arg(d.SuccessCount()).arg(ids.size());
    InformationDlg(this, text, {bvx_mbOK});
}

void TframeTariffCodesFiles::EditOptions()
{
    TfrmImportTariffsCodesOptions d(this);
    d.exec();
}

// Opens the window that holds the frame and leads it to the given file.
void ShowTariffCodesFile(QWidget *AOwner, qint64 AFileId)
{
    // The result can be null, and then there is no frame to work with.
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeTariffCodesFiles>());
    if (!form)
        return;
    // The frame is found by type among the form's children. A file already listed is just
    // selected, which loads its lines through the selection signal; the list is read again when it
    // has no such id.
    if (auto *frame = form->findChild<TframeTariffCodesFiles *>())
        if (!frame->GoToFile(AFileId))
            frame->Reload();
}

// Makes the frame known to the class registry under its own name. It has to run before anything
// looks the frame up there by that name.
void RegisterCodeImportClasses()
{
    TbvxClassRegistry::Register<TframeTariffCodesFiles>(QStringLiteral("TframeTariffCodesFiles"));
}
