// The partner export's options dialog (see the header).
#include "docoutput/partner_export_dialog.h"

#include "base/global_config.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

// The name serves as the configuration section and as the dialog's object name. Values saved under
// another name would no longer be found.
const QString TfrmExportSovintelOptions::SectionName = QStringLiteral("frmExportSovintelOptions");

namespace {

// The edit starts disabled to match the unchecked box that DateRow() puts beside it.
QDateEdit *DateEdit(const QDate &AWorkDate, QWidget *AParent)
{
    auto *e = new QDateEdit(AWorkDate, AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setEnabled(false);
    return e;
}

// toggled comes only when the state changes, so box and edit must start out in agreement:
// unchecked and disabled. The row has no parent here; the form layout takes it over in addRow().
QHBoxLayout *DateRow(QDateEdit *AEdit, QCheckBox *ABox)
{
    auto *row = new QHBoxLayout;
    row->addWidget(AEdit, 1);
    row->addWidget(ABox);
    QObject::connect(ABox, &QCheckBox::toggled, AEdit, &QWidget::setEnabled);
    return row;
}

} // namespace

TfrmExportSovintelOptions::TfrmExportSovintelOptions(const QString &AOperFormat, const QDate &AWorkDate,
                                                     QWidget *AParent)
    : QDialog(AParent)
{
    setObjectName(SectionName);
    auto *main = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    edDivider = new QLineEdit(QStringLiteral(";"), this);
    // One character at most, since Options() takes just the first as the separator.
    edDivider->setMaxLength(1);
    edDivider->setMaximumWidth(40);
    top->addRow(QStringLiteral("Разделитель полей:"), edDivider);
    main->addLayout(top);

    gbBillsExportOptions = new QGroupBox(QStringLiteral("Счета"), this);
    auto *bills = new QFormLayout(gbBillsExportOptions);
    edAddFields = new QLineEdit(gbBillsExportOptions);
    edAddFields->setToolTip(QStringLiteral("Перечисление дополнительных полей через указ. разделитель"));
    bills->addRow(QStringLiteral("Дополнительные поля:"), edAddFields);
    edOperContract = new QLineEdit(gbBillsExportOptions);
    edOperContract->setToolTip(
        QStringLiteral("Оставьте пустым, чтобы вывелся номер сущ. договора с клиентом Совинтел"));
    bills->addRow(QStringLiteral("Договор с оператором:"), edOperContract);
    edDateExport = DateEdit(AWorkDate, gbBillsExportOptions);
    edDateExport->setToolTip(QStringLiteral("Входит в наименование имени файла экспорта"));
    chbChangeDateExport = new QCheckBox(gbBillsExportOptions);
    chbChangeDateExport->setToolTip(
        QStringLiteral("Изменить дату выгрузки (иначе подставляется дата из выгружаемых счетов) "));
    bills->addRow(QStringLiteral("Дата выгрузки:"), DateRow(edDateExport, chbChangeDateExport));
    main->addWidget(gbBillsExportOptions);

    gbWires = new QGroupBox(QStringLiteral("Ресурсы"), this);
    auto *wires = new QFormLayout(gbWires);
    edWireActionDate = DateEdit(AWorkDate, gbWires);
    edWireActionDate->setToolTip(QStringLiteral("Дата перехода в последнее состояние ресурса"));
    chbChangeWireActionDate = new QCheckBox(gbWires);
    chbChangeWireActionDate->setToolTip(QStringLiteral(
        "Изменить дату действия ресурса (иначе вычисляется на основании истории изменения состояния ресурса) "));
    wires->addRow(QStringLiteral("Дата действия:"), DateRow(edWireActionDate, chbChangeWireActionDate));
    // The comparison is exact, case included. The group's enabled state is then what Restore(),
    // Save() and Options() ask to know whether the wire date applies.
    gbWires->setEnabled(AOperFormat == QLatin1String("BYLAIN"));
    main->addWidget(gbWires);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() is virtual, so OK reaches the override below and saves the values, although the
    // connection names QDialog.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(box);

    // Restore() and Save() use the object names of the boxes and date edits as configuration keys,
    // so the names have to be set before Restore() runs.
    chbChangeDateExport->setObjectName(QStringLiteral("chbChangeDateExport"));
    edDateExport->setObjectName(QStringLiteral("edDateExport"));
    chbChangeWireActionDate->setObjectName(QStringLiteral("chbChangeWireActionDate"));
    edWireActionDate->setObjectName(QStringLiteral("edWireActionDate"));
    setWindowTitle(QStringLiteral("Опции экспорта в %1").arg(AOperFormat));
    setMinimumWidth(420);
    // Comes after the connections as well: checking a box here sends toggled, which enables its
    // date edit.
    Restore();
    setFixedHeight(sizeHint().height());
}

// Each read passes the widget's present value as the default, so a key not yet stored leaves what
// the constructor put there, such as ";" for the divider.
void TfrmExportSovintelOptions::Restore()
{
    // Without a configuration the dialog still works, with the constructor's values.
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    auto restoreDate = [cfg](QCheckBox *ABox, QDateEdit *AEdit) {
        ABox->setChecked(cfg->ReadBoolean(SectionName, ABox->objectName(), ABox->isChecked()));
        // The stored date is read only if its box was on. Otherwise the edit keeps the work date,
        // and a user who checks the box starts from the present period and not from an old choice.
        if (ABox->isChecked())
            AEdit->setDate(cfg->ReadDateTime(SectionName, AEdit->objectName(), AEdit->date().startOfDay()).date());
    };
    edDivider->setText(cfg->ReadString(SectionName, QStringLiteral("edDivider"), edDivider->text().left(1)));
    edAddFields->setText(cfg->ReadString(SectionName, QStringLiteral("edAddFields"), edAddFields->text()));
    edOperContract->setText(cfg->ReadString(SectionName, QStringLiteral("edOperContract"), edOperContract->text()));
    restoreDate(chbChangeDateExport, edDateExport);
    if (gbWires->isEnabled())
        restoreDate(chbChangeWireActionDate, edWireActionDate);
}

void TfrmExportSovintelOptions::Save()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    // With the box off only that fact is written. An earlier date may stay in the configuration,
    // but Restore() does not read it while the box is off.
    auto saveDate = [cfg](QCheckBox *ABox, QDateEdit *AEdit) {
        cfg->WriteBoolean(SectionName, ABox->objectName(), ABox->isChecked());
        if (ABox->isChecked())
            cfg->WriteDateTime(SectionName, AEdit->objectName(), AEdit->date().startOfDay());
    };
    cfg->WriteString(SectionName, QStringLiteral("edDivider"), edDivider->text().left(1));
    cfg->WriteString(SectionName, QStringLiteral("edAddFields"), edAddFields->text());
    cfg->WriteString(SectionName, QStringLiteral("edOperContract"), edOperContract->text());
    saveDate(chbChangeDateExport, edDateExport);
    // For other formats the group is disabled and nothing is written, so the choice from the last
    // Bylain export is kept for the next one.
    if (gbWires->isEnabled())
        saveDate(chbChangeWireActionDate, edWireActionDate);
}

// Values are saved on this path only; Cancel goes through reject() and leaves the configuration as
// it was.
void TfrmExportSovintelOptions::accept()
{
    Save();
    QDialog::accept();
}

TPartnerExportOptions TfrmExportSovintelOptions::Options() const
{
    TPartnerExportOptions o;
    // An emptied field leaves the default of the structure, a semicolon; at(0) on an empty text
    // would be out of range.
    if (!edDivider->text().isEmpty())
        o.Separator = edDivider->text().at(0);
    // Trimming happens here and not in Save(), so the dialog offers the texts again as they were
    // typed.
    o.Additional = edAddFields->text().trimmed();
    o.OperContract = edOperContract->text().trimmed();
    // An unchecked box leaves the date null, and the exporter tells by isValid() whether a date
    // was chosen.
    if (chbChangeDateExport->isChecked())
        o.ExportDate = edDateExport->date();
    if (gbWires->isEnabled() && chbChangeWireActionDate->isChecked())
        o.WireActionDate = edWireActionDate->date();
    return o;
}
