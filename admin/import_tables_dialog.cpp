/*
 * Adds to the shared import dialog a destination list and the options to create or empty the table
 * first. A destination chosen by hand, by file name or by template ends in
 * cmbTmpMgrNameTablesChange, which sets the import target and rewrites the field mapping. Before a
 * real import DoImportBefore checks the destination and asks about emptying; its decisions wait in
 * FCreateFirst and FDeleteFirst until DoImport turns the mapped records into rows of text and
 * sends them to the server. DoImport relies on those flags, so DoImportBefore has to run first.
 */
#include "import_tables_dialog.h"

#include "imports/code_imports_screens.h"

#include "base/global_config.h"
#include "base/in_words.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These strings are keys of the saved configuration and of saved templates; a changed string no
// longer finds what was stored under the old one.
const QString kSection = QStringLiteral("frmImportTables");
const QString kDeleteKey = QStringLiteral("chkDeleteBeforeImport");
const QString kTableOption = QStringLiteral("TmpMgrNameTable");

TImportFieldType FieldType(QChar AType)
{
    switch (AType.unicode()) {
    case u'I': return TImportFieldType::Integer;
    case u'N': return TImportFieldType::Decimal;
    case u'D': return TImportFieldType::DateTime;
    // A type letter not listed above is imported as text.
    default: return TImportFieldType::String;
    }
}

// A record's value as the load reads it; null stays null.
QString LoadText(const QVariant &AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return QString();
    switch (AValue.typeId()) {
    // The formats are fixed, so the text doesn't depend on the user's locale: 5 March 2024,
    // 07:08:09 gives "2024-03-05 07:08:09".
    case QMetaType::QDateTime: return AValue.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate: return AValue.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // QVariant's own text for a bool would be "true" or "false".
    case QMetaType::Bool: return AValue.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return AValue.toString();
    }
}

} // namespace

TfrmImportTables::TfrmImportTables(TbuDBConnection *ADB, const QList<TImportTableDef> &ATables, QWidget *Parent)
    : TfrmImportData(Parent, ADB), FTables(ATables)
{
    setObjectName(QStringLiteral("frmImportTables"));
    setWindowTitle(QStringLiteral("Импорт таблиц"));
    // The cast is unchecked: the base constructor must already have installed a QVBoxLayout.
    auto *root = static_cast<QVBoxLayout *>(layout());

    pnlTmpMgrNameTables = new QWidget(this);
    pnlTmpMgrNameTables->setObjectName(QStringLiteral("pnlTmpMgrNameTables"));
    auto *top = new QHBoxLayout(pnlTmpMgrNameTables);
    top->setContentsMargins(0, 0, 0, 0);
    lblTmpMgrNameTable = new QLabel(QStringLiteral("Таблица назначения:"), pnlTmpMgrNameTables);
    cmbTmpMgrNameTables = new QComboBox(pnlTmpMgrNameTables);
    cmbTmpMgrNameTables->setObjectName(QStringLiteral("cmbTmpMgrNameTables"));
    cmbTmpMgrNameTables->setMaxVisibleItems(16);
    lblTmpMgrNameTable->setBuddy(cmbTmpMgrNameTables);
    top->addWidget(lblTmpMgrNameTable);
    top->addWidget(cmbTmpMgrNameTables, 1);
    // Sorted by text, the empty item (no destination) first.
    QList<QPair<QString, QString>> items;
    for (const TImportTableDef &t : FTables)
        items << qMakePair(QStringLiteral("%1 (%2)").arg(t.Name, t.Caption), t.Name);
    std::stable_sort(items.begin(), items.end(), [](const auto &A, const auto &B) { return A.first < B.first; });
    cmbTmpMgrNameTables->addItem(QString());
    // The visible text carries the caption too, while the item's data is the bare table name;
    // Chosen and LoadFile work from the data.
    for (const auto &i : items)
        cmbTmpMgrNameTables->addItem(i.first, i.second);
    cmbTmpMgrNameTables->setCurrentIndex(0);
    root->insertWidget(0, pnlTmpMgrNameTables);

    pnlConfirm = new QWidget(this);
    pnlConfirm->setObjectName(QStringLiteral("pnlConfirm"));
    auto *confirm = new QVBoxLayout(pnlConfirm);
    confirm->setContentsMargins(0, 0, 0, 0);
    chkDeleteBeforeImport = new QCheckBox(QStringLiteral("Удалить все данные из таблицы назначения перед импортом"), pnlConfirm);
    chkDeleteBeforeImport->setObjectName(QStringLiteral("chkDeleteBeforeImport"));
    chkCreateTable = new QCheckBox(QStringLiteral("Создать таблицу в БД перед импортом"), pnlConfirm);
    chkCreateTable->setObjectName(QStringLiteral("chkCreateTable"));
    confirm->addWidget(chkDeleteBeforeImport);
    confirm->addWidget(chkCreateTable);
    // Goes just above the last item of the base layout.
    root->insertWidget(root->count() - 1, pnlConfirm);

    if (TGlobalConfig *c = GlobalConfig())
        chkDeleteBeforeImport->setChecked(c->ReadBoolean(kSection, kDeleteKey, chkDeleteBeforeImport->isChecked()));

    OnAskDelete = [this](const QString &AQuestion) { return MsgWarning(this, AQuestion, MB_YESNOCANCEL | MB_DEFBUTTON2); };

    // Connected after the list is filled, since adding the first item already changes the current
    // index and would run the handler too early.
    connect(cmbTmpMgrNameTables, &QComboBox::currentIndexChanged, this, [this] { cmbTmpMgrNameTablesChange(); });
    // A chosen file also chooses the destination.
    disconnect(btnSelectFile, &QPushButton::clicked, this, nullptr);
    connect(btnSelectFile, &QPushButton::clicked, this, [this] {
        const QString f = ImportFileChooser()(this, FileName());
        if (!f.isEmpty())
            LoadFile(f);
    });
    resize(780, 620);
}

// Gives the visible text, "name (caption)", not the table name. Templates store this text, and
// SetTmpMgrNameTable looks for exactly the same one.
QString TfrmImportTables::TmpMgrNameTable() const
{
    return cmbTmpMgrNameTables->currentText();
}

void TfrmImportTables::SetTmpMgrNameTable(const QString &AText)
{
    {
        // With signals blocked the handler runs once, by the call below, and it runs even when the
        // index stays the same. An unknown text gives index -1, which Chosen reads as no
        // destination.
        const QSignalBlocker b(cmbTmpMgrNameTables);
        cmbTmpMgrNameTables->setCurrentIndex(cmbTmpMgrNameTables->findText(AText));
    }
    cmbTmpMgrNameTablesChange();
}

QString TfrmImportTables::Destination() const
{
    const TImportTableDef *t = Chosen();
    return t ? t->Name : QString();
}

// The result points into FTables, so it must not be kept longer than the dialog. The empty item
// and index -1 both give an empty name and therefore null.
const TImportTableDef *TfrmImportTables::Chosen() const
{
    const QString name = cmbTmpMgrNameTables->currentData().toString();
    if (name.isEmpty())
        return nullptr;
    for (const TImportTableDef &t : FTables)
        if (t.Name == name)
            return &t;
    return nullptr;
}

// Brings target and mapping in line with the chosen table and the current file. It may run again
// for the same table, as LoadFile does for each new file; mappings edited by hand are then
// replaced by those derived from the names.
void TfrmImportTables::cmbTmpMgrNameTablesChange()
{
    const TImportTableDef *t = Chosen();
    const QStringList offered = t ? t->Offered : QStringList();
    if (!t) {
        if (!TableName().isEmpty() || !ImportFields().isEmpty())
            SetImportTarget(QString(), {});
        return;
    }
    // The target is set again only when the table or its offered fields differ; for a new file
    // with the same destination the rows stay and just their mapping is redone.
    if (TableName() != t->Name || offered != ImportFields()) {
        QList<TImportTargetField> fields;
        for (const TTableImportColumn &c : t->Columns)
            fields << TImportTargetField{c.Name, FieldType(c.Type), 0};
        SetImportTarget(t->Name, fields);
        SetImportFields(offered);
    }
    // Each column reads the file column of its name, "import_" columns the name without it.
    for (int r = 0; r < frameFields->rowCount(); ++r) {
        const QString source = ImportSourceName(frameFields->item(r, colField)->data(Qt::UserRole).toString());
        if (frameFields->item(r, colFileField)->text() != source || frameFields->item(r, colImport)->checkState() != Qt::Checked) {
            frameFields->item(r, colFileField)->setText(source);
            frameFields->item(r, colImport)->setCheckState(Qt::Checked);
        }
    }
    // ... unless the file has no such column.
    const QStringList inFile = FileFields();
    // Names are compared without case. With the columns import_code and note and a file that has
    // only CODE, import_code keeps the source "code" and stays ticked, while note loses its source
    // and is unticked.
    for (int r = 0; r < frameFields->rowCount(); ++r) {
        const QString source = frameFields->item(r, colFileField)->text();
        if (!source.isEmpty() && !inFile.contains(source, Qt::CaseInsensitive)) {
            frameFields->item(r, colFileField)->setText(QString());
            frameFields->item(r, colImport)->setCheckState(Qt::Unchecked);
        }
    }
}

void TfrmImportTables::LoadFile(const QString &AFileName)
{
    // The file name must be set first, because the handler called at the end reads the file's
    // columns.
    SetFileName(AFileName);
    QStringList names;
    QList<int> rows;
    // names and rows run in parallel: with items "", A, B the lists are {A, B} and {1, 2}, so a
    // match on B at k = 1 selects item 2. Leaving out the empty item also means an empty match
    // finds nothing and k is -1.
    for (int i = 0; i < cmbTmpMgrNameTables->count(); ++i)
        if (!cmbTmpMgrNameTables->itemData(i).toString().isEmpty()) {
            names << cmbTmpMgrNameTables->itemData(i).toString();
            rows << i;
        }
    const qsizetype k = names.indexOf(MatchImportTable(names, AFileName));
    // No table of that name: the choice stays and is applied to the new file.
    if (k >= 0) {
        const QSignalBlocker b(cmbTmpMgrNameTables);
        cmbTmpMgrNameTables->setCurrentIndex(rows[k]);
    }
    cmbTmpMgrNameTablesChange();
}

void TfrmImportTables::ApplyTemplateOption(const QString &AKey, const QString &AValue)
{
    if (AKey.compare(kTableOption, Qt::CaseInsensitive) == 0)
        SetTmpMgrNameTable(AValue);
    else
        TfrmImportData::ApplyTemplateOption(AKey, AValue);
}

void TfrmImportTables::WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions)
{
    TfrmImportData::WriteTemplateOptions(AOptions);
    AOptions << qMakePair(kTableOption, TmpMgrNameTable());
}

QString TfrmImportTables::TemplateTableName() const
{
    // One set of templates whatever the destination: the destination is one of its options.
    return QString::fromLatin1(metaObject()->className());
}

void TfrmImportTables::DoImportBefore(bool AIsPreview, bool &AHandled)
{
    TfrmImportData::DoImportBefore(AIsPreview, AHandled);
    if (AHandled)
        return;
    // This check also covers the preview; the questions about creating and emptying concern a real
    // import only.
    if (!Chosen())
        throw EbvxException(QStringLiteral("Не выбрана таблица назначения"));
    if (AIsPreview)
        return;
    FCreateFirst = chkCreateTable->isChecked();
    // Cleared on each run, so a Yes from an earlier import can't empty the table in this one.
    FDeleteFirst = false;
    if (chkDeleteBeforeImport->isChecked()) {
        // Yes empties the table, No imports without emptying, and Cancel marks the import as
        // handled so that it ends here.
        const int answer = OnAskDelete(chkDeleteBeforeImport->text() + QStringLiteral("?\r\nОСТОРОЖНО! Операция не обратима!"));
        if (answer == IDCANCEL) {
            AHandled = true;
            return;
        }
        FDeleteFirst = answer == IDYES;
    }
}

void TfrmImportTables::DoImport(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    if (AIsPreview) {
        TfrmImportData::DoImport(ARecords, AIsPreview);
        return;
    }
    if (ImportHandled(ARecords, AIsPreview))
        return;
    const TImportTableDef *t = Chosen();
    if (!t)
        throw EbvxException(QStringLiteral("Не выбрана таблица назначения"));
    // The columns the mapping imports, in the table's order.
    QStringList checked;
    // The field's real name is in the cell's user data; the visible text isn't used for it.
    for (int r = 0; r < frameFields->rowCount(); ++r)
        if (frameFields->item(r, colImport)->checkState() == Qt::Checked)
            checked << frameFields->item(r, colField)->data(Qt::UserRole).toString();
    TImportData data;
    // Going through ImportFields() fixes the column order whatever the order of the grid: fields
    // A, B, C with C and A ticked give A, C.
    for (const QString &f : ImportFields())
        if (checked.contains(f))
            data.Columns << f;
    data.Rows.reserve(ARecords.size());
    for (const QVariantMap &rec : ARecords) {
        QStringList values;
        values.reserve(data.Columns.size());
        // Each row gets one value per column in the same order; a field absent from the record
        // gives an invalid variant and so a null text.
        for (const QString &c : data.Columns)
            values << LoadText(rec.value(c));
        data.Rows << values;
    }
    // The table, its emptying and the rows in one transaction: a failure or a cancel leaves none.
    FImportedRows = TServerTools::ImportRows(FDB, t->Name, FCreateFirst ? t->Columns : QList<TTableImportColumn>(), FDeleteFirst, data);
    InformationDlg(this,
                   FormatPlural(QStringLiteral("Импортировано %d %s"), FImportedRows, QStringLiteral("записей"),
                                QStringLiteral("запись"), QStringLiteral("записи")),
                   {bvx_mbOK});
}

void TfrmImportTables::done(int AResult)
{
    TfrmImportData::done(AResult);
    // result() is checked as well because the base class may refuse to close; the setting is
    // remembered only for an accepted import.
    if (AResult == QDialog::Accepted && result() == QDialog::Accepted)
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(kSection, kDeleteKey, chkDeleteBeforeImport->isChecked());
}
