// The operators' price file screens (see the header).
#include "imports/price_imports_screens.h"
#include "imports/import_templates_editor.h"
#include "imports/combo_chooser.h"

#include "imports/code_imports_screens.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Asks for the current connection on each call and keeps no copy, so each query uses whatever
// connection CurrentDBConnection returns at that moment.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Used for the upload and processing columns of the file list. An invalid date-time formats to an
// empty string, so a file with no processing time shows a blank cell there.
const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");

// Rebuilds a list box from name and key pairs. The test on AAll is for null, not for empty:
// QString() adds no extra row, while a non-null text adds a first row whose key is an empty
// string. Callers read that row back as "no filter", because an empty string gives 0 from
// toLongLong.
void Fill(QComboBox *ABox, const QList<TPriceImports::TRef> &ARefs, const QString &AAll = {})
{
    // Clearing and refilling moves the current index, and handlers wired to the box would
    // otherwise run on a half-filled list.
    const QSignalBlocker block(ABox);
    ABox->clear();
    if (!AAll.isNull())
        ABox->addItem(AAll, QString());
    // The key is the code when the entry has one and the numeric id otherwise, so the caller must
    // know which kind its list carries: operators are read back with toString, grids and schemes
    // with toLongLong.
    for (const auto &r : ARefs)
        ABox->addItem(r.Name, r.Code.isEmpty() ? QVariant(r.Id) : QVariant(r.Code));
}

// Sets the box to the row holding AKey. An unknown key gives -1 from findData, which clears the
// choice instead of leaving the old one. Signals are not blocked here, so handlers already
// connected to the box will run.
void Select(QComboBox *ABox, const QVariant &AKey)
{
    const int i = ABox->findData(AKey);
    ABox->setCurrentIndex(i);
}

// The id of an editable combo: the chosen item's, or of the item whose name was typed.
qint64 ChosenId(const QComboBox *ABox)
{
    // Looks up the visible text, not currentIndex, because in an editable box the user can type
    // over the text while the index still points at the old row. The match is exact and
    // case-sensitive: with a row "Main", typing "main" yields 0. When two rows share a name, the
    // first one wins.
    const int i = ABox->findText(ABox->currentText());
    return i >= 0 ? ABox->itemData(i).toLongLong() : 0;
}

// Warning texts for the bulk file operations. The keys are the very operation names that the menu
// passes on to TPriceImports::FileOperation, so a new operation needs an entry here, or its prompt
// will carry only the closing question.
const QMap<QString, QString> &FileOperationTexts()
{
    static const QMap<QString, QString> texts{
        {QStringLiteral("cancel_process_file"),
         QStringLiteral("Обработка файла будет отменена.\r\nЭто означает, что данные, созданные при обработке файла, будут удалены,\r\n"
                        "а тарифный план восстановлен из резервной копии.\r\nФайл перейдёт в состояние \"Необработан\".")},
        {QStringLiteral("cancel_process_and_delete_file"),
         QStringLiteral("Будет удалён файл и связанные с ним данные.\r\nЭто означает, что данные, созданные при обработке файла, "
                        "будут удалены,\r\nа тарифный план восстановлен из резервной копии.")},
        {QStringLiteral("clear_file_links"),
         QStringLiteral("Будут удалены связи с данными, ссылающиеся на этот файл.\r\nЭто означает, что данные, созданные при "
                        "обработке файла, сохранятся,\r\nа сами связи с файлом будут удалены.\r\nФайл перейдёт в состояние "
                        "\"Необработан\".")},
        {QStringLiteral("clear_links_and_delete_file"),
         QStringLiteral("Будет удалён только файл.\r\nЭто означает, что данные, созданные при обработке файла, останутся,\r\nа сам "
                        "файл и связи с ним будут удалены.")}};
    return texts;
}

} // namespace

// ================================================================ import dialog

TfrmImportOPC::TfrmImportOPC(QWidget *Parent) : QDialog(Parent)
{
    // The constructor builds the widgets first, then loads the lists, and connects the buttons
    // last. The template is applied at the end of the loading step because it selects rows in
    // boxes that must already be filled.
    setObjectName(QStringLiteral("frmImportOPC"));
    setWindowTitle(QStringLiteral("Импорт файла с кодами направлений и тарифами"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cmbOperators = new QComboBox(this);
    cmbOperators->setObjectName(QStringLiteral("cmbOperators"));
    cmbOperators->setMaxVisibleItems(16);
    cmbCallTypes = new QComboBox(this);
    cmbCallTypes->setObjectName(QStringLiteral("cmbCallTypes"));
    cmbCurrencies = new QComboBox(this);
    cmbCurrencies->setObjectName(QStringLiteral("cmbCurrencies"));
    form->addRow(QStringLiteral("Оператор:"), NewOperatorRow(cmbOperators, btnChooseOperator, this));
    form->addRow(QStringLiteral("Тип направления:"), cmbCallTypes);
    form->addRow(QStringLiteral("Валюта:"), cmbCurrencies);
    auto *file = new QHBoxLayout;
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    // The path changes only through LoadFile, which keeps the shown text and FFileName the same.
    // Typing here would change one without the other.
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
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Fill leaves the first row current, so the call type and currency are reset to -1 afterwards.
    // They stay empty unless the template sets them, and done refuses to import while either is
    // empty. ApplyTemplate has to come after these resets, or they would wipe out what it
    // selected.
    GuardedCall([this] {
        Fill(cmbOperators, TPriceImports::Operators(DB()), QString());
        Fill(cmbCallTypes, TPriceImports::CallTypes(DB()));
        Fill(cmbCurrencies, TPriceImports::Currencies(DB()));
        cmbCallTypes->setCurrentIndex(-1);
        cmbCurrencies->setCurrentIndex(-1);
        FillTemplateBox(cmbTemplate, FTemplates, TPriceImports::LinesTable());
        ApplyTemplate();
    });
    // The first callback builds the target when it is called, so it carries the operator, call
    // type, currency and file chosen at that time and not those at construction. The second
    // applies the template's options and then reads the file again, since another template can
    // produce other records.
    ConnectTemplatesButton(
        btnTemplates, cmbTemplate, &FTemplates,
        [this] {
            return TImportTemplateTarget{TPriceImports::LinesTable(), TPriceImports::LineColumns(),
                                         QStringLiteral("codes;price;begin_dt"),
                                         {{QStringLiteral("oper_code"), cmbOperators->currentData().toString()},
                                          {QStringLiteral("call_type"), cmbCallTypes->currentData().toString()},
                                          {QStringLiteral("currency"), cmbCurrencies->currentData().toString()}},
                                         FFileName, QString()};
        },
        [this] {
            ApplyTemplate();
            RefreshPreview();
        });
    connect(btnSelectFile, &QPushButton::clicked, this, [this] {
        const QString f = ImportFileChooser()(this, FFileName);
        // An empty name means nothing was chosen, and the file loaded earlier stays in place with
        // its preview.
        if (!f.isEmpty())
            GuardedCall([&] { LoadFile(f); });
    });
    resize(820, 520);
}

// Copies the template's preset values into the three boxes. A key missing from the options leaves
// its box as it is, so switching to a template without a currency keeps the currency the user
// picked.
void TfrmImportOPC::ApplyTemplate()
{
    // Rows of cmbTemplate and entries of FTemplates share the same index. The range check covers
    // an empty box (-1) and a row that has no entry in the list.
    const int t = cmbTemplate->currentIndex();
    if (t < 0 || t >= FTemplates.size())
        return;
    const auto options = ParseTemplateOptions(FTemplates[t].Options);
    // A template's operator, call type and currency; one that names nothing listed selects nothing.
    if (options.contains(QStringLiteral("oper_code")))
        Select(cmbOperators, options.value(QStringLiteral("oper_code")));
    // Only the first character of the stored value is compared with the keys of the box, so a
    // value "Abc" selects the row with the key "A".
    if (options.contains(QStringLiteral("call_type")))
        Select(cmbCallTypes, options.value(QStringLiteral("call_type")).left(1));
    if (options.contains(QStringLiteral("currency")))
        Select(cmbCurrencies, options.value(QStringLiteral("currency")));
}

// Switches the dialog to another file and shows its records. The existence check comes before any
// member changes, so a missing file throws and leaves the previous file and its preview untouched.
// Callers need to handle the exception; the button does it through GuardedCall.
void TfrmImportOPC::LoadFile(const QString &AFileName)
{
    if (!QFileInfo::exists(AFileName))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    // FFileName has to be set before RefreshPreview, which takes the path from this field.
    FFileName = AFileName;
    edFileName->setText(AFileName);
    RefreshPreview();
}

// Reads the file through the chosen template and shows the result. FRecords is more than preview
// data: done imports exactly these records without reading the file again, so whatever changes the
// file or the template has to lead back here.
void TfrmImportOPC::RefreshPreview()
{
    // Both the tree and the records are emptied before anything can return or throw. Without that,
    // a failed read would leave records of the previous file ready for import.
    tvPreview->clear();
    FRecords.clear();
    const auto fields = TPriceImports::LineFields();
    // The headers are set even when there is no file or template yet, so the empty preview already
    // shows which columns are expected.
    SetFieldHeaders(tvPreview, TPriceImports::LineColumns());
    const int t = cmbTemplate->currentIndex();
    if (FFileName.isEmpty() || t < 0 || t >= FTemplates.size())
        return;
    FRecords = ReadFileByTemplate(this, FFileName, FTemplates[t], TPriceImports::LineColumns(), FAsked);
    for (const QVariantMap &r : FRecords) {
        auto *item = new QTreeWidgetItem(tvPreview);
        // Cells are placed by the position of the field in LineFields, while the headers come from
        // LineColumns, so the two lists must keep the same order.
        for (int c = 0; c < fields.size(); ++c) {
            // A field that the record lacks gives an invalid QVariant, which prints as an empty
            // cell. Dates are formatted by hand so that they look the same as in the line list,
            // not in the form QVariant would choose.
            const QVariant v = r.value(fields[c].Name);
            item->setText(c, v.metaType().id() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : v.toString());
        }
    }
}

// Both OK and Cancel end up here, because accept and reject call done. The import runs before the
// dialog closes, and a failure keeps it open with the user's choices intact. Cancel skips the
// checks and the import.
void TfrmImportOPC::done(int R)
{
    if (R == QDialog::Accepted) {
        // Turned true only as the last step of the guarded block. Any exception thrown before that
        // leaves it false, and the early return then prevents closing.
        bool ok = false;
        GuardedCall([&] {
            // The file is checked again because it may have been moved or deleted since it was
            // loaded.
            if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
                throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
            if (cmbCallTypes->currentIndex() < 0) {
                // Focus moves before the throw, so that the user is already on the empty box after
                // the message.
                cmbCallTypes->setFocus();
                throw EbvxException(QStringLiteral("Укажите тип направления"));
            }
            if (cmbCurrencies->currentIndex() < 0) {
                cmbCurrencies->setFocus();
                throw EbvxException(QStringLiteral("Укажите валюту"));
            }
            // The name is stored without its folder and cut to 256 characters: "/in/may.csv" is
            // passed as "may.csv". The returned id is kept in FFileId so that the file list can
            // move to the new row after the dialog closes.
            FFileId = TPriceImports::ImportFile(DB(), QFileInfo(FFileName).fileName().left(256),
                                                cmbOperators->currentData().toString(), cmbCallTypes->currentData().toString(),
                                                cmbCurrencies->currentData().toString(), FRecords);
            InformationDlg(this, QStringLiteral("Импортировано %1 записей").arg(FRecords.size()), {bvx_mbOK});
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ processing settings

TfrmOPCFile::TfrmOPCFile(const TPriceImports::TFile &AFile, QWidget *Parent) : QDialog(Parent), FFile(AFile)
{
    setObjectName(QStringLiteral("frmOPCFile"));
    setWindowTitle(QStringLiteral("Параметры обработки файла"));
    // The state of the file decides whether the settings may change. In read-only mode the dialog
    // still opens to show the values, but its groups are disabled and OK saves nothing.
    FReadOnly = !TPriceImports::MayEditOptions(AFile.State);
    auto *layout = new QVBoxLayout(this);

    auto *gbFile = new QGroupBox(QStringLiteral("Параметры файла:"), this);
    auto *ff = new QFormLayout(gbFile);
    cmbOperators = new QComboBox(gbFile);
    cmbOperators->setObjectName(QStringLiteral("cmbOperators"));
    cmbOperators->setMaxVisibleItems(16);
    cmbCallTypes = new QComboBox(gbFile);
    cmbCallTypes->setObjectName(QStringLiteral("cmbCallTypes"));
    cmbCurrencies = new QComboBox(gbFile);
    cmbCurrencies->setObjectName(QStringLiteral("cmbCurrencies"));
    ff->addRow(QStringLiteral("Оператор:"), NewOperatorRow(cmbOperators, btnChooseOperator, gbFile));
    ff->addRow(QStringLiteral("Тип направления:"), cmbCallTypes);
    ff->addRow(QStringLiteral("Валюта:"), cmbCurrencies);
    layout->addWidget(gbFile);

    auto *quick = new QHBoxLayout;
    auto *lblQuick = new QLabel(QStringLiteral("Быстрые опции:"), this);
    cmbQuick = new QComboBox(this);
    cmbQuick->setObjectName(QStringLiteral("cmbQuick"));
    // Option numbers start at 1 while rows start at 0, so row 2 is option 3. The same shift
    // appears in SyncQuick and in the handler for a picked option.
    for (int i = 0; i < TPriceImports::QuickOptions().size(); ++i)
        cmbQuick->addItem(TPriceImports::QuickOptions()[i].Name, i + 1);
    quick->addWidget(lblQuick);
    quick->addWidget(cmbQuick, 1);
    layout->addLayout(quick);
    // The grid is the scheme's own where schemes stand for grids.
    const bool zgForPcg = TbvxGlobalParams::GetBoolean(QStringLiteral("use_zg_instead_of_pcg_on_opc_import"), false);
    lblQuick->setVisible(!zgForPcg);
    cmbQuick->setVisible(!zgForPcg);

    // Creates a check box and registers it in Boxes under its option code. Loading, saving and the
    // quick options all walk that map, so a new option needs just one call here, with the code
    // used in the stored option string. The caller places the returned box in a layout.
    const auto Box = [this](QWidget *AParent, const char *ACode, const char *ACaption, const char *AHint) {
        auto *b = new QCheckBox(QString::fromUtf8(ACaption), AParent);
        b->setObjectName(QStringLiteral("chk") + QString::fromLatin1(ACode));
        b->setToolTip(QString::fromUtf8(AHint));
        Boxes.insert(QString::fromLatin1(ACode), b);
        return b;
    };
    const QString autoHint = QStringLiteral("Оставьте поле пустым для автоматического определения");
    auto *gbCodes = new QGroupBox(QStringLiteral("1. Обработка кодов:"), this);
    auto *gc = new QFormLayout(gbCodes);
    cmbPCG = new QComboBox(gbCodes);
    cmbPCG->setObjectName(QStringLiteral("cmbPCG"));
    cmbPCG->setEditable(true);
    cmbPCG->setToolTip(autoHint);
    cmbPCG->setEnabled(!zgForPcg);
    auto *pcgRow = new QHBoxLayout;
    pcgRow->addWidget(cmbPCG, 1);
    pcgRow->addWidget(Box(gbCodes, "PCG", "Разрешить создание",
                          "Создавать новую сетку кодов направлений, если текущую не удаётся найти/определить"));
    gc->addRow(QStringLiteral("Сетка кодов направлений:"), pcgRow);
    auto *pcRow = new QHBoxLayout;
    pcRow->addWidget(Box(gbCodes, "PC", "Разрешить создание", "Разрешить создавать коды в сетке кодов направлений"));
    pcRow->addWidget(Box(gbCodes, "PCRM", "Минимизировать диапазоны",
                         "Пытаться минимизировать кол-во кодов направлений при обработке диапазонов"));
    pcRow->addWidget(Box(gbCodes, "PCN", "Разрешить переименование", "Разрешить переименовывать существующие коды направлений"));
    gc->addRow(QStringLiteral("Коды направлений:"), pcRow);
    edPrefix = new QLineEdit(gbCodes);
    edPrefix->setObjectName(QStringLiteral("edPrefix"));
    edPrefix->setToolTip(QStringLiteral("Префикс, добавляемый к каждому обрабатываемому коду"));
    edDelPrefix = new QLineEdit(gbCodes);
    edDelPrefix->setObjectName(QStringLiteral("edDelPrefix"));
    edDelPrefix->setToolTip(QStringLiteral("Префикс, срезаемый для всех кодов направлений при обработке файла"));
    gc->addRow(QStringLiteral("+ Префикс:"), edPrefix);
    gc->addRow(QStringLiteral("- Префикс:"), edDelPrefix);
    layout->addWidget(gbCodes);

    auto *gbZones = new QGroupBox(QStringLiteral("2. Обработка зон:"), this);
    auto *gz = new QFormLayout(gbZones);
    cmbZG = new QComboBox(gbZones);
    cmbZG->setObjectName(QStringLiteral("cmbZG"));
    cmbZG->setEditable(true);
    cmbZG->setToolTip(autoHint);
    auto *zgRow = new QHBoxLayout;
    zgRow->addWidget(cmbZG, 1);
    zgRow->addWidget(Box(gbZones, "ZG", "Разрешить создание", "Создавать новую схему зон, если текущую не удаётся найти/определить"));
    gz->addRow(QStringLiteral("Схема зон:"), zgRow);
    auto *zRow = new QHBoxLayout;
    zRow->addWidget(Box(gbZones, "Z", "Создавать зоны в схеме зон", "Разрешить создавать зоны в схеме зон"));
    zRow->addWidget(Box(gbZones, "ZPC", "Добавлять коды в зоны", "Разрешить добавлять коды направлений в схему зон"));
    zRow->addWidget(Box(gbZones, "ZFP", "Не искать зоны по коду",
                        "Запретить искать зоны по связанным в БД кодам направлениям (т.е. искать зоны только по имени)"));
    gz->addRow(QString(), zRow);
    layout->addWidget(gbZones);

    chkTariffs = new QCheckBox(QStringLiteral("Обрабатывать тарифы"), this);
    chkTariffs->setObjectName(QStringLiteral("chkTariffs"));
    layout->addWidget(chkTariffs);
    gbTariffs = new QGroupBox(QStringLiteral("3. Обработка тарифов:"), this);
    auto *gt = new QFormLayout(gbTariffs);
    cmbTPG = new QComboBox(gbTariffs);
    cmbTPG->setObjectName(QStringLiteral("cmbTPG"));
    cmbTPG->setEditable(true);
    cmbTPG->setToolTip(autoHint);
    auto *tpgRow = new QHBoxLayout;
    tpgRow->addWidget(cmbTPG, 1);
    tpgRow->addWidget(Box(gbTariffs, "TPG", "Разрешить создание",
                          "Разрешить создавать новую группу тарифных планов, если не удаётся найти/определить текущую"));
    gt->addRow(QStringLiteral("Группа тарифных планов:"), tpgRow);
    rbnTP = new QRadioButton(QStringLiteral("Создавать/Обновлять"), gbTariffs);
    rbnTP->setObjectName(QStringLiteral("rbnTP"));
    rbnTT = new QRadioButton(QStringLiteral("Закрывать/Открывать"), gbTariffs);
    rbnTT->setObjectName(QStringLiteral("rbnTT"));
    // The group makes the two buttons exclusive. CurrentOptions relies on this: it tests rbnTP
    // alone and takes anything else as TT.
    auto *group = new QButtonGroup(this);
    group->addButton(rbnTP);
    group->addButton(rbnTT);
    cmbTP = new QComboBox(gbTariffs);
    cmbTP->setObjectName(QStringLiteral("cmbTP"));
    cmbTP->setEditable(true);
    cmbTP->setToolTip(autoHint);
    auto *tpRow = new QHBoxLayout;
    tpRow->addWidget(rbnTP);
    tpRow->addWidget(rbnTT);
    tpRow->addStretch();
    gt->addRow(QStringLiteral("Тарифный план:"), tpRow);
    auto *tpNameRow = new QHBoxLayout;
    tpNameRow->addWidget(cmbTP, 1);
    tpNameRow->addWidget(Box(gbTariffs, "NOTTPC", "Без привязки к кодам",
                             "Обрабатывать тарифы без привязки к кодам направлений (т.е. только по зонам)"));
    gt->addRow(QString(), tpNameRow);
    layout->addWidget(gbTariffs);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // While this flag is set, SyncQuick and the handlers that clear the "allow creation" boxes do
    // nothing. It marks changes made by code as opposed to changes made by the user.
    FLoading = true;
    // The order follows the dependency chain. The operator and grid must be set before
    // FillSchemes, which filters by both, and the scheme name must be set before FillPlanGroups,
    // which filters by the scheme. Filling earlier would build the lists for the wrong parent.
    GuardedCall([&] {
        Fill(cmbOperators, TPriceImports::Operators(DB()), QString());
        Fill(cmbCallTypes, TPriceImports::CallTypes(DB()));
        Fill(cmbCurrencies, TPriceImports::Currencies(DB()));
        Select(cmbOperators, AFile.OperCode);
        Select(cmbCallTypes, AFile.CallType);
        Select(cmbCurrencies, AFile.Currency);
        Fill(cmbPCG, TPriceImports::PhoneCodeGroups(DB()));
        // Schemes and plan groups are read once in full and filtered in memory later, so changing
        // the grid or the scheme needs no further query.
        FZoneGroups = TPriceImports::ZoneGroups(DB());
        FPlanGroups = TPriceImports::TariffPlanGroups(DB());
        const QStringList known = TPriceImports::KnownOptions(DB());
        const QSet<QString> on = TPriceImports::ParseOptions(AFile.ProcessOptions);
        for (auto it = Boxes.begin(); it != Boxes.end(); ++it) {
            // A box the database does not know is hidden but keeps its stored state.
            it.value()->setVisible(known.contains(it.key()));
            // CurrentOptions collects hidden boxes as well, so an option the user cannot see
            // survives opening the dialog and pressing OK.
            it.value()->setChecked(on.contains(it.key()));
        }
        rbnTP->setVisible(known.contains(QStringLiteral("TP")));
        rbnTT->setVisible(known.contains(QStringLiteral("TT")));
        // The name is set as text, not selected by key, so a name that has no row in the list is
        // still shown and saved again. An empty name stays empty and ChosenId returns 0 for it.
        cmbPCG->setCurrentText(AFile.PhoneCodeGroupName);
        FillSchemes();
        cmbZG->setCurrentText(AFile.ZoneGroupName);
        FillPlanGroups();
        cmbTPG->setCurrentText(AFile.TariffPlanGroupName);
        // Tariff processing has no code of its own in the stored options: it counts as on when
        // either TP or TT is present. With "TP" the first button is checked, with "TT" the second.
        // With neither, the box is off and the second button is checked merely as a starting
        // value.
        const bool tariffs = on.contains(QStringLiteral("TP")) || on.contains(QStringLiteral("TT"));
        chkTariffs->setChecked(tariffs);
        (on.contains(QStringLiteral("TP")) && tariffs ? rbnTP : rbnTT)->setChecked(true);
        cmbTP->setCurrentText(AFile.TariffPlanName);
        edPrefix->setText(AFile.PcPrefix);
        edDelPrefix->setText(AFile.PcDelPrefix);
    });
    FLoading = false;
    // The toggled handler is not connected yet, so the group has to be brought in line with the
    // check box by hand.
    gbTariffs->setEnabled(chkTariffs->isChecked());
    // The button box is left out, so the dialog can still be closed either way.
    if (FReadOnly) {
        for (QWidget *w : std::initializer_list<QWidget *>{gbFile, gbCodes, gbZones, gbTariffs, chkTariffs, lblQuick, cmbQuick})
            w->setEnabled(false);
    }
    // Has to come after FLoading is cleared, because SyncQuick returns at once while the flag is
    // set.
    SyncQuick();

    // The handlers are connected after loading, so setting the stored names above neither refilled
    // the lists a second time nor cleared the stored "allow creation" marks. The operator matters
    // to the schemes because a scheme may belong to one operator.
    connect(cmbOperators, &QComboBox::currentIndexChanged, this, [this] { FillSchemes(); });
    // Runs on typing as well as on picking a row, so the schemes follow the text as it changes.
    // Permission to create a grid was given for the previous name, so it is withdrawn and the user
    // has to tick it again for the new one.
    connect(cmbPCG, &QComboBox::currentTextChanged, this, [this] {
        if (FLoading)
            return;
        FillSchemes();
        Boxes[QStringLiteral("PCG")]->setChecked(false);
    });
    // Works as for the grid, one level down: the plan groups depend on the scheme, and permission
    // to create a scheme does not carry over to another name.
    connect(cmbZG, &QComboBox::currentTextChanged, this, [this] {
        if (FLoading)
            return;
        FillPlanGroups();
        Boxes[QStringLiteral("ZG")]->setChecked(false);
    });
    connect(cmbTPG, &QComboBox::currentTextChanged, this, [this] {
        if (!FLoading)
            Boxes[QStringLiteral("TPG")]->setChecked(false);
    });
    // In read-only mode the group must remain disabled whatever the check box does. The quick
    // option is matched again because the tariff flag is part of the comparison.
    connect(chkTariffs, &QCheckBox::toggled, this, [this](bool On) {
        if (!FReadOnly)
            gbTariffs->setEnabled(On);
        SyncQuick();
    });
    for (QCheckBox *b : Boxes)
        connect(b, &QCheckBox::toggled, this, [this] { SyncQuick(); });
    for (QRadioButton *r : {rbnTP, rbnTT})
        connect(r, &QRadioButton::toggled, this, [this] { SyncQuick(); });
    // Uses activated, which Qt emits for a user's choice but not for setCurrentIndex, so SyncQuick
    // can move the box without applying an option.
    connect(cmbQuick, &QComboBox::activated, this, [this](int AIndex) {
        // Goes into the call with the present state of the check box and is written back to the
        // box afterwards, next to the option set the call returns.
        bool tariffs = chkTariffs->isChecked();
        const QSet<QString> on = TPriceImports::ApplyQuickOption(CurrentOptions(), AIndex + 1, tariffs);
        // Each setChecked below would otherwise call SyncQuick on a half-applied set and make the
        // quick box jump between options. With the flag raised, one call at the end compares the
        // finished set.
        FLoading = true;
        for (auto it = Boxes.begin(); it != Boxes.end(); ++it)
            it.value()->setChecked(on.contains(it.key()));
        if (on.contains(QStringLiteral("TP")))
            rbnTP->setChecked(true);
        else
            rbnTT->setChecked(true);
        chkTariffs->setChecked(tariffs);
        FLoading = false;
        SyncQuick();
    });
}

// Offers the schemes that belong to the chosen grid and either have no operator or have the chosen
// one. An empty or unknown grid name gives 0, and then only schemes with no parent grid are
// listed. This is stricter than the filter in the file list, where schemes without a grid are
// shown for any grid.
void TfrmOPCFile::FillSchemes()
{
    const qint64 grid = ChosenId(cmbPCG);
    const QString oper = cmbOperators->currentData().toString();
    // Clearing an editable box also clears its text, and the first added row would replace it. The
    // text is therefore saved and put back at the end, so refilling does not lose what the user
    // typed. If "A" belongs to grid 2 and the user moves to grid 3, "A" stays visible, but
    // ChosenId now returns 0 for it unless grid 3 has its own "A".
    const QString text = cmbZG->currentText();
    const QSignalBlocker block(cmbZG);
    cmbZG->clear();
    for (const auto &z : FZoneGroups)
        if (z.ParentId == grid && (z.OperCode.isEmpty() || z.OperCode == oper))
            cmbZG->addItem(z.Name, z.Id);
    cmbZG->setCurrentText(text);
}

// Offers the plan groups of the chosen scheme, keeping the typed text in the same way as
// FillSchemes. An unknown scheme gives 0, which matches groups that have no parent scheme.
void TfrmOPCFile::FillPlanGroups()
{
    const qint64 scheme = ChosenId(cmbZG);
    const QString text = cmbTPG->currentText();
    const QSignalBlocker block(cmbTPG);
    cmbTPG->clear();
    for (const auto &g : FPlanGroups)
        if (g.ParentId == scheme)
            cmbTPG->addItem(g.Name, g.Id);
    cmbTPG->setCurrentText(text);
}

// Collects the codes of the checked boxes and adds exactly one of TP and TT. One of them is
// present even when tariff processing is off, so the set alone does not tell whether tariffs are
// on, and callers pass the state of chkTariffs beside it.
QSet<QString> TfrmOPCFile::CurrentOptions() const
{
    QSet<QString> on;
    for (auto it = Boxes.cbegin(); it != Boxes.cend(); ++it)
        if (it.value()->isChecked())
            on.insert(it.key());
    on.insert(rbnTP->isChecked() ? QStringLiteral("TP") : QStringLiteral("TT"));
    return on;
}

// Shows in the quick box which ready-made option equals the current settings. It is called after a
// change of any box, so the quick box reflects the settings and holds no state of its own.
void TfrmOPCFile::SyncQuick()
{
    if (FLoading)
        return;
    const int match = TPriceImports::MatchQuickOption(CurrentOptions(), chkTariffs->isChecked());
    const QSignalBlocker block(cmbQuick);
    // Turns the option number into a row: 3 becomes row 2, and 0 becomes -1, which leaves the box
    // without a choice.
    cmbQuick->setCurrentIndex(match - 1);
}

// Gathers the form into the structure that done saves. Grid, scheme and plan group each travel as
// an id and a name. An id of 0 with a name means the text matches no listed row, and an id of 0
// with an empty name corresponds to the automatic detection promised by the hints.
TPriceImports::TFileOptions TfrmOPCFile::Options() const
{
    TPriceImports::TFileOptions o;
    o.OperCode = cmbOperators->currentData().toString();
    o.CallType = cmbCallTypes->currentData().toString();
    o.Currency = cmbCurrencies->currentData().toString();
    // Prefixes are trimmed, so stray spaces around the digits are not saved as part of them. The
    // names below are passed as typed.
    o.PcPrefix = edPrefix->text().trimmed();
    o.PcDelPrefix = edDelPrefix->text().trimmed();
    o.PhoneCodeGroupId = ChosenId(cmbPCG);
    o.PhoneCodeGroupName = cmbPCG->currentText();
    o.ZoneGroupId = ChosenId(cmbZG);
    o.ZoneGroupName = cmbZG->currentText();
    o.TariffPlanGroupId = ChosenId(cmbTPG);
    o.TariffPlanGroupName = cmbTPG->currentText();
    // The plan has a name but no id here, because cmbTP is never filled with rows and serves as a
    // text field.
    o.TariffPlanName = cmbTP->currentText();
    o.ProcessOptions = TPriceImports::FormatOptions(CurrentOptions(), chkTariffs->isChecked());
    return o;
}

// Saves before closing, and stays open if saving throws, so the entered settings are not lost. In
// read-only mode OK just closes the dialog without writing to the database.
void TfrmOPCFile::done(int R)
{
    if (R == QDialog::Accepted && !FReadOnly) {
        bool ok = false;
        GuardedCall([&] {
            TPriceImports::SetFileOptions(DB(), FFile.Id, Options());
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ files

TframeImportOPCFiles::TframeImportOPCFiles(QObject *AOwner) : TswDataFrame(AOwner)
{
    // The frame joins a filtered file list with the lines of the current file. Reload reads the
    // files and ends in ReloadLines, which reads the lines and ends in UpdateActions, so after a
    // change in the database it is enough to call Reload.
    setObjectName(QStringLiteral("frameImportOPCFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tbData->addAction(QStringLiteral("Импортировать"), this, [this] { GuardedCall([this] { Import(); }); });
    acEdit = tbData->addAction(QStringLiteral("Редактировать"), this, [this] { GuardedCall([this] { Edit(); }); });
    acProcess = tbData->addAction(QStringLiteral("Обработать"), this, [this] { GuardedCall([this] { Process(); }); });
    auto *more = new QMenu(this);
    // Adds a menu entry that runs a bulk operation by name. The name is copied into a QString and
    // captured by value, since the slot runs long after this lambda has returned.
    const auto Op = [this, more](const QString &ACaption, const char *AOperation) {
        const QString op = QString::fromLatin1(AOperation);
        return more->addAction(ACaption, this, [this, op] { GuardedCall([this, op] { FileOperation(op); }); });
    };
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
    acShowLines = tbData->addAction(QStringLiteral("Строки файла"));
    acShowLines->setToolTip(QStringLiteral("Показать/скрыть строки файла"));
    acShowLines->setCheckable(true);
    // Checked before its toggled handler is connected, because that handler uses pnlLines, which
    // has not been created at this point.
    acShowLines->setChecked(true);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);

    auto *tbFilter = new QToolBar(this);
    tbFilter->setObjectName(QStringLiteral("tbPeriod"));
    tbFilter->addWidget(new QLabel(QStringLiteral("Даты файлов "), tbFilter));
    tbFilter->addSeparator();
    // The default period is the last month up to today. addMonths falls back to the last day of a
    // shorter month, so 31 March gives 28 or 29 February.
    edFrom = new QDateEdit(QDate::currentDate().addMonths(-1), tbFilter);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edFrom->setCalendarPopup(true);
    edTo = new QDateEdit(QDate::currentDate(), tbFilter);
    edTo->setObjectName(QStringLiteral("edTo"));
    edTo->setCalendarPopup(true);
    for (auto *e : {edFrom, edTo})
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    tbFilter->addWidget(edFrom);
    tbFilter->addWidget(edTo);
    tbFilter->addWidget(new QLabel(QStringLiteral("  Оператор: "), tbFilter));
    cmbOperator = new QComboBox(tbFilter);
    cmbOperator->setObjectName(QStringLiteral("cmbOperator"));
    cmbOperator->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbFilter->addWidget(cmbOperator);
    tbFilter->addWidget(new QLabel(QStringLiteral("  Сетка кодов: "), tbFilter));
    cmbPhoneCodeGroup = new QComboBox(tbFilter);
    cmbPhoneCodeGroup->setObjectName(QStringLiteral("cmbPhoneCodeGroup"));
    cmbPhoneCodeGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbFilter->addWidget(cmbPhoneCodeGroup);
    tbFilter->addWidget(new QLabel(QStringLiteral("  Схема зон: "), tbFilter));
    cmbZoneGroup = new QComboBox(tbFilter);
    cmbZoneGroup->setObjectName(QStringLiteral("cmbZoneGroup"));
    cmbZoneGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbFilter->addWidget(cmbZoneGroup);
    layout->addWidget(tbFilter);

    auto *split = new QSplitter(Qt::Vertical, this);
    tvFiles = new QTreeWidget(split);
    tvFiles->setObjectName(QStringLiteral("tvFiles"));
    tvFiles->setRootIsDecorated(false);
    tvFiles->setAlternatingRowColors(true);
    tvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The order of these labels is a contract: Reload fills the cells by position, and the hints
    // below and the red marking use column numbers. Inserting a column means shifting all of them,
    // for example 11 and 13 for the error and deleted code counts.
    tvFiles->setHeaderLabels({QStringLiteral("~"), QStringLiteral("Дата заливки"), QStringLiteral("Имя файла"),
                              QStringLiteral("Оператор"), QStringLiteral("Тип направления"), QStringLiteral("Валюта"),
                              QStringLiteral("Сетка кодов"), QStringLiteral("Схема зон"), QStringLiteral("ГТП"),
                              QStringLiteral("ТП"), QStringLiteral("Строк"), QStringLiteral("Ошибок"), QStringLiteral("Пропущено"),
                              QStringLiteral("Удалено кодов"), QStringLiteral("Опции для обработки"),
                              QStringLiteral("Дата обработки"), QStringLiteral("- Префикс"), QStringLiteral("+ Префикс"),
                              QStringLiteral("Комментарий после обработки"), QStringLiteral("Флаги после обработки")});
    tvFiles->setToolTip(QStringLiteral("Файлы операторов"));
    const QList<std::pair<int, const char *>> fileHints{
        {0, "Состояние"}, {6, "Сетка кодов направлений"}, {8, "Группа тарифных планов"}, {9, "Тарифный план"},
        {10, "Кол-во строк"}, {11, "Кол-во ошибок"}, {12, "Кол-во пропущенных строк"},
        {13, "Кол-во кодов, удалённых вручную после обработки файла"},
        {16, "Префикс, срезаемый для всех кодов направлений при обработке файла"},
        {17, "Префикс, подставляемый для всех кодов направлений в файле при обработке"}};
    for (const auto &[col, hint] : fileHints)
        tvFiles->headerItem()->setToolTip(col, QString::fromUtf8(hint));
    tvFiles->header()->resizeSection(0, 170);
    tvFiles->header()->resizeSection(1, 120);
    tvFiles->header()->resizeSection(2, 230);
    pnlLines = new QWidget(split);
    auto *ll = new QVBoxLayout(pnlLines);
    ll->setContentsMargins(0, 0, 0, 0);
    auto *tbLines = new QToolBar(pnlLines);
    tbLines->setObjectName(QStringLiteral("tbLines"));
    tbLines->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbLines->addWidget(new QLabel(QStringLiteral(" Строки файла  "), tbLines));
    acHideProcessed = tbLines->addAction(QStringLiteral("Скрыть успешные"));
    acHideProcessed->setToolTip(QStringLiteral("Скрыть успешно обработанные"));
    acHideProcessed->setCheckable(true);
    acMarkToSkip = tbLines->addAction(QStringLiteral("Пометить как не относящийся к обработке"), this,
                                      [this] { GuardedCall([this] { LineOperation(QStringLiteral("line_mark_to_skip")); }); });
    acUnmarkToSkip = tbLines->addAction(QStringLiteral("Снять метку"), this,
                                        [this] { GuardedCall([this] { LineOperation(QStringLiteral("line_unmark_to_skip")); }); });
    ll->addWidget(tbLines);
    tvLines = new QTreeWidget(pnlLines);
    tvLines->setObjectName(QStringLiteral("tvLines"));
    tvLines->setRootIsDecorated(false);
    tvLines->setAlternatingRowColors(true);
    tvLines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // ReloadLines fills the cells in this same order, so a new column has to be added in both
    // places at the same position.
    tvLines->setHeaderLabels({QStringLiteral("~"), QStringLiteral("Родительская зона"), QStringLiteral("Зона"),
                              QStringLiteral("Название родительского кода"), QStringLiteral("Название"),
                              QStringLiteral("Коды направлений"), QStringLiteral("Дочерние коды"), QStringLiteral("Стоимость"),
                              QStringLiteral("Дата"), QStringLiteral("АОН"), QStringLiteral("Другие флаги"),
                              QStringLiteral("Изменения"), QStringLiteral("Комментарий"), QStringLiteral("Удалено кодов"),
                              QStringLiteral("Комментарий после обработки"), QStringLiteral("Флаги после обработки")});
    tvLines->setToolTip(QStringLiteral("Строки файлов операторов"));
    tvLines->headerItem()->setToolTip(0, QStringLiteral("Состояние"));
    tvLines->headerItem()->setToolTip(1, QStringLiteral("Название родительской тарифной зоны"));
    tvLines->headerItem()->setToolTip(2, QStringLiteral("Название тарифной зоны"));
    tvLines->header()->resizeSection(0, 160);
    tvLines->header()->resizeSection(2, 140);
    tvLines->header()->resizeSection(4, 160);
    ll->addWidget(tvLines, 1);
    split->addWidget(tvFiles);
    split->addWidget(pnlLines);
    layout->addWidget(split, 1);

    // Fills the filter boxes but does not read the files. That happens in Reload, which DoLoadData
    // calls. The complete list of schemes is kept in FZoneGroups so that later filter changes can
    // narrow it without a query.
    GuardedCall([this] {
        FLockRefresh = true;
        Fill(cmbOperator, TPriceImports::Operators(DB()), QStringLiteral("( все операторы )"));
        Fill(cmbPhoneCodeGroup, TPriceImports::PhoneCodeGroups(DB()), QStringLiteral("( все сетки )"));
        FZoneGroups = TPriceImports::ZoneGroups(DB());
        FillZoneGroups();
        FLockRefresh = false;
    });
    // Shared by the filter handlers. The lock lets code change a filter box without starting a
    // query for a state that is still being set up.
    const auto refresh = [this] {
        if (!FLockRefresh)
            GuardedCall([this] { Reload(); });
    };
    for (auto *e : {edFrom, edTo})
        connect(e, &QDateEdit::dateChanged, this, refresh);
    // A new operator puts the grid filter back on its first row, the one for all grids, and
    // narrows the schemes to those fitting the operator. A filter picked for the previous operator
    // could otherwise hide the files of the new one.
    connect(cmbOperator, &QComboBox::currentIndexChanged, this, [this, refresh] {
        FLockRefresh = true;
        cmbPhoneCodeGroup->setCurrentIndex(0);
        FillZoneGroups();
        FLockRefresh = false;
        refresh();
    });
    // The scheme list depends on the grid, so it is rebuilt before the files are read, and a
    // scheme of the previous grid cannot remain as a filter.
    connect(cmbPhoneCodeGroup, &QComboBox::currentIndexChanged, this, [this, refresh] {
        FLockRefresh = true;
        FillZoneGroups();
        FLockRefresh = false;
        refresh();
    });
    connect(cmbZoneGroup, &QComboBox::currentIndexChanged, this, refresh);
    // Both the selection and the current item are watched, because ReloadLines uses both: the
    // current item says which file, and the number of selected rows says whether lines are shown
    // for it.
    connect(tvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    connect(tvLines, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(acHideProcessed, &QAction::toggled, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    connect(acShowLines, &QAction::toggled, this, [this](bool On) {
        // Visibility has to change first, since ReloadLines checks it to decide whether to query
        // the lines.
        pnlLines->setVisible(On);
        GuardedCall([this] { ReloadLines(); });
    });
    // Sets the starting state. With no files and no lines loaded, the actions that need a row are
    // disabled.
    UpdateActions();
}

QString TframeImportOPCFiles::GetCaption()
{
    return QStringLiteral("Управление импортированными файлами с кодами направлений и тарифами");
}

void TframeImportOPCFiles::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeImportOPCFiles::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Lists the schemes that fit the grid and operator filters. A grid of 0 or an empty operator comes
// from the "all" rows and lets everything through. Schemes without a grid or operator of their own
// also pass: with grid 3 chosen, schemes with parent 0 or 3 are listed and one with parent 4 is
// not.
void TframeImportOPCFiles::FillZoneGroups()
{
    const qint64 grid = cmbPhoneCodeGroup->currentData().toLongLong();
    const QString oper = cmbOperator->currentData().toString();
    QList<TPriceImports::TRef> shown;
    for (const auto &z : FZoneGroups)
        if ((z.ParentId == 0 || grid == 0 || z.ParentId == grid) && (z.OperCode.isEmpty() || oper.isEmpty() || z.OperCode == oper))
            shown << z;
    Fill(cmbZoneGroup, shown, QStringLiteral("( все схемы )"));
    // Goes back to the row for all schemes, because the scheme chosen before may be absent from
    // the new list.
    cmbZoneGroup->setCurrentIndex(0);
}

// Finds the record behind the current row through the id stored in the row. The result points into
// FFiles and becomes invalid when Reload replaces that list, so callers must take what they need
// before reloading. It is null when there is no current row.
const TPriceImports::TFile *TframeImportOPCFiles::Current() const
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

QList<qint64> TframeImportOPCFiles::SelectedFileIds() const
{
    QList<qint64> r;
    for (const QTreeWidgetItem *i : tvFiles->selectedItems())
        r << i->data(0, Qt::UserRole).toLongLong();
    return r;
}

// Reads the files for the present filters, rebuilds the tree and restores the position by id,
// since row numbers may have shifted.
void TframeImportOPCFiles::Reload()
{
    if (FLockRefresh)
        return;
    // Has to be taken before the tree is cleared, because afterwards there is no current item to
    // ask.
    const qint64 current = Current() ? Current()->Id : 0;
    // Clearing the tree and setting the current row would otherwise call ReloadLines several
    // times, partly against the old FFiles. The price is that the lines have to be reloaded
    // explicitly at the end.
    const QSignalBlocker block(tvFiles);
    tvFiles->clear();
    FFiles = TPriceImports::Files(DB(), edFrom->date(), edTo->date(), cmbOperator->currentData().toString(),
                                  cmbPhoneCodeGroup->currentData().toLongLong(), cmbZoneGroup->currentData().toLongLong());
    QFont bold = tvFiles->font();
    bold.setBold(true);
    for (const auto &f : FFiles) {
        auto *item = new QTreeWidgetItem(tvFiles);
        item->setData(0, Qt::UserRole, f.Id);
        // A zero count becomes an empty cell, so that the columns show a number only where there
        // is something to look at: 0 gives "", 3 gives "3".
        const auto N = [](int V) { return V > 0 ? QString::number(V) : QString(); };
        // A state with no text of its own is shown as its bare character, so an unexpected value
        // remains visible.
        const QString state = f.State == u'X' ? QStringLiteral("Обработан") : f.State == u'E' ? QStringLiteral("Есть ошибки")
                                                                           : f.State == u' '   ? QStringLiteral("Необработан")
                                                                                               : QString(f.State);
        // The first column prefers the processing message to the state text. A message made of
        // spaces counts as absent. The values follow the order of the header labels.
        const QStringList texts{f.ProcessMsg.trimmed().isEmpty() ? state : f.ProcessMsg,
                                f.CreateDt.toString(kDt),
                                f.FileName,
                                f.OperName,
                                f.CallTypeName,
                                f.Currency,
                                f.PhoneCodeGroupName,
                                f.ZoneGroupName,
                                f.TariffPlanGroupName,
                                f.TariffPlanName,
                                QString::number(f.Cnt),
                                N(f.ErrCnt),
                                N(f.SkpCnt),
                                N(f.DelPcCnt),
                                f.ProcessOptions,
                                f.ProcessDt.toString(kDt),
                                f.PcDelPrefix,
                                f.PcPrefix,
                                f.ProcessMsg.trimmed(),
                                f.ProcessFlags};
        for (int c = 0; c < texts.size(); ++c)
            item->setText(c, texts[c]);
        item->setData(0, Qt::UserRole + 1, QString(f.State));
        // The error and deleted code counts stand out in red and bold. Zero was already turned
        // into an empty text, so the emptiness test is enough to skip it.
        for (const int c : {11, 13})
            if (!texts[c].isEmpty()) {
                item->setForeground(c, Qt::red);
                item->setFont(c, bold);
            }
    }
    // If the previous file is no longer listed, or nothing was current, the last row becomes
    // current: with 12 files that is row 11. An empty list is left without a current row.
    if (!GoToOPCFile(current) && tvFiles->topLevelItemCount() > 0)
        tvFiles->setCurrentItem(tvFiles->topLevelItem(tvFiles->topLevelItemCount() - 1));
    ReloadLines();
}

// Makes the file with the given id the only selected one and reports whether it was found. It
// searches the rows already loaded and does not query, so a file outside the present filters gives
// false and leaves the selection unchanged.
bool TframeImportOPCFiles::GoToOPCFile(qint64 AId)
{
    if (AId <= 0)
        return false;
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
        if (tvFiles->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            // ReloadLines shows lines for one file at most, so an earlier multiple selection has
            // to go.
            tvFiles->clearSelection();
            tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
            return true;
        }
    return false;
}

// Rebuilds the line list for the current file. The old lines are dropped first, so they cannot
// remain under another file.
void TframeImportOPCFiles::ReloadLines()
{
    tvLines->clear();
    FLines.clear();
    // isVisibleTo asks whether the panel would be visible if the frame were shown. isVisible would
    // be false while the frame itself is not on screen yet, and the first load would then skip the
    // lines. With the panel switched off no query is made, but the actions still have to be
    // updated.
    if (!pnlLines->isVisibleTo(this)) {
        UpdateActions();
        return;
    }
    // The lines of exactly one file.
    const QList<qint64> selected = SelectedFileIds();
    const TPriceImports::TFile *f = Current();
    // With two or more files selected the id is 0, even though one of them is current. No
    // selection at all still shows the current file.
    const qint64 id = f && selected.size() <= 1 ? f->Id : 0;
    FLines = TPriceImports::Lines(DB(), id, acHideProcessed->isChecked());
    for (const auto &l : FLines) {
        auto *item = new QTreeWidgetItem(tvLines);
        item->setData(0, Qt::UserRole, l.Id);
        const QStringList texts{l.ProcessMsg.isEmpty() ? TPriceImports::LineStateText(l.State) : l.ProcessMsg,
                                l.ParZoneName,
                                l.ZoneName,
                                l.ParAreaName,
                                l.AreaName,
                                l.Codes,
                                l.ChildCodes,
                                l.Price,
                                l.BeginDt.toString(QStringLiteral("dd.MM.yyyy")),
                                l.Cli,
                                l.Flags,
                                l.Changes,
                                l.Remark,
                                l.DelPcCnt > 0 ? QString::number(l.DelPcCnt) : QString(),
                                l.ProcessMsg,
                                l.ProcessFlags};
        for (int c = 0; c < texts.size(); ++c)
            item->setText(c, texts[c]);
        // Lines in error have their first column in red, the one that holds the message or the
        // state text.
        if (l.State == u'E')
            item->setForeground(0, Qt::red);
    }
    UpdateActions();
}

// Enables the actions from the current file and the selected lines. It runs at the end of
// ReloadLines and on each change of the line selection. Settings can be opened in any state,
// because the dialog decides for itself whether they may be edited.
void TframeImportOPCFiles::UpdateActions()
{
    const TPriceImports::TFile *f = Current();
    acEdit->setEnabled(f != nullptr);
    acProcess->setEnabled(f != nullptr && TPriceImports::MayProcess(f->State));
    // A current row without a selection is enough here, matching FileOperation, which then falls
    // back to the current file.
    const bool any = !tvFiles->selectedItems().isEmpty() || f != nullptr;
    for (QAction *a : {acCancelProcess, acDelete, acClearLinks, acDeleteFileOnly})
        a->setEnabled(any);
    // One suitable line is enough to enable an action. With three lines selected and one of them
    // markable, marking is enabled, and LineOperation later leaves out the other two.
    bool mark = false, unmark = false;
    for (const QTreeWidgetItem *i : tvLines->selectedItems()) {
        const qint64 id = i->data(0, Qt::UserRole).toLongLong();
        for (const auto &l : FLines)
            if (l.Id == id) {
                mark = mark || TPriceImports::MayMark(l.State);
                unmark = unmark || TPriceImports::MayUnmark(l.State);
            }
    }
    acMarkToSkip->setEnabled(mark);
    acUnmarkToSkip->setEnabled(unmark);
}

// Opens the import dialog and, after success, moves to the new file. The list is reloaded first
// because GoToOPCFile searches loaded rows only. If the filters hide the new file, for example by
// another operator, the position chosen by Reload stays.
void TframeImportOPCFiles::Import()
{
    TfrmImportOPC d(this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoToOPCFile(d.FileId());
}

// The record is handed to the dialog before any reload, while the pointer is still valid. The list
// is read again after OK because the saved names, prefixes and options are shown in its columns.
void TframeImportOPCFiles::Edit()
{
    const TPriceImports::TFile *f = Current();
    if (!f)
        return;
    TfrmOPCFile d(*f, this);
    if (d.exec() == QDialog::Accepted)
        Reload();
}

void TframeImportOPCFiles::Process()
{
    const TPriceImports::TFile *f = Current();
    // The state is checked here too, so the method does not depend on the button having been
    // disabled.
    if (!f || !TPriceImports::MayProcess(f->State))
        return;
    // The id is used before Reload, which replaces the list that f points into.
    TPriceImports::Process(DB(), f->Id);
    Reload();
}

// Runs one of the menu operations on the selected files, or on the current one if none is
// selected. The ids are collected before the prompt, so they are the files that were chosen when
// the command was given.
void TframeImportOPCFiles::FileOperation(const QString &AOperation)
{
    QList<qint64> ids = SelectedFileIds();
    if (ids.isEmpty() && Current())
        ids << Current()->Id;
    if (ids.isEmpty())
        return;
    // Any answer other than OK leaves the files untouched. The text describes what the particular
    // operation does with the data, since some of them delete it and others keep it.
    if (WarningDlg(this, FileOperationTexts().value(AOperation) + QStringLiteral("\r\n\r\nПродолжить?"), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    TPriceImports::FileOperation(DB(), AOperation, ids);
    Reload();
}

// Sets or removes the skip mark on the selected lines. Lines whose state does not allow the
// operation are left out silently, so a mixed selection works for its suitable part.
void TframeImportOPCFiles::LineOperation(const QString &AOperation)
{
    // Any name other than this one is checked by the rule for removing the mark, so a third
    // operation would need its own condition here.
    const bool marking = AOperation == u"line_mark_to_skip";
    QList<qint64> ids;
    for (const QTreeWidgetItem *i : tvLines->selectedItems()) {
        const qint64 id = i->data(0, Qt::UserRole).toLongLong();
        for (const auto &l : FLines)
            if (l.Id == id && (marking ? TPriceImports::MayMark(l.State) : TPriceImports::MayUnmark(l.State)))
                ids << id;
    }
    // Nothing suitable is left, so neither the database call nor the reload is needed.
    if (ids.isEmpty())
        return;
    TPriceImports::LineOperation(DB(), AOperation, ids);
    // The file's counters follow its lines.
    Reload();
}

void ShowImportOPCFile(QWidget *AOwner, qint64 AFileId)
{
    // Held in a QPointer, which turns null if the window is destroyed, so the check below covers
    // that case as well as a window that did not open.
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeImportOPCFiles>());
    if (!form)
        return;
    if (auto *frame = form->findChild<TframeImportOPCFiles *>())
        if (!frame->GoToOPCFile(AFileId))
            frame->Reload();
}

void RegisterPriceImportClasses()
{
    // The string is the key under which the registry knows the frame, so it has to stay the same
    // as the name used to look it up.
    TbvxClassRegistry::Register<TframeImportOPCFiles>(QStringLiteral("TframeImportOPCFiles"));
}
