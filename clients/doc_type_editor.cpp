/*
 * Builds the editor of one bill_entry_types row on top of the reference editor form. The
 * constructor creates the controls that the other methods use, and most of them are then tied to
 * fields by name. The unit is the exception: its combo box is filled and positioned by hand after
 * loading and written back by hand before posting, so a change to one side needs the matching
 * change to the other.
 */
#include "doc_type_editor.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

TfrmBillEntryType::TfrmBillEntryType(QWidget *AOwner, TbuDataContainer *AContainer)
    : TRefEditorForm(AOwner, AContainer ? AContainer : DataModuleContainer(AOwner, QStringLiteral("bill_entry_types")),
                     sqoCommit)
{
    setObjectName(QStringLiteral("frmBillEntryType"));
    setMinimumWidth(420);
    // The rows all go on one page, so the tab strip would only take up space.
    PageControl->tabBar()->hide();
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edName = Make<QLineEdit>(body, "edName");
    edCode = Make<QLineEdit>(body, "edCode");
    edSign = Make<QDoubleSpinBox>(body, "edSign");
    edSign->setDecimals(0);
    edSign->setRange(-1, 1);
    // A step of 2 makes the arrows jump between -1 and 1: from 1 down gives -1, with 0 skipped.
    // From 0 a step is cut to the nearer limit, 1 or -1.
    edSign->setSingleStep(2);
    edExportCode = Make<QLineEdit>(body, "edExportCode");
    cbxCompany = Make<QComboBox>(body, "cbxCompany");
    edBindOrder = Make<QDoubleSpinBox>(body, "edBindOrder");
    edBindOrder->setDecimals(0);
    // A QDoubleSpinBox stops at 0 and 99.99 by default, which would clip larger or negative order
    // values.
    edBindOrder->setRange(-1e9, 1e9);
    cbBillEntryTypeCat = Make<QComboBox>(body, "cbBillEntryTypeCat");
    edFieldStats = Make<QLineEdit>(body, "edFieldStats");
    cbxValueName = Make<QComboBox>(body, "cbxValueName");
    lblValueName = Make<QLabel>(body, "lblValueName");
}

// The array order is the order of the rows on the form.
void TfrmBillEntryType::BindFields()
{
    QFormLayout *rows = MainRows();
    const std::pair<const char *, QWidget *> binds[] = {
        {"name", edName}, {"code", edCode}, {"sign", edSign}, {"export_code", edExportCode}, {"$company", cbxCompany},
        {"bind_order", edBindOrder}, {"$bill_entry_type_cat", cbBillEntryTypeCat}, {"field_stats", edFieldStats}};
    for (const auto &[field, control] : binds)
        BindRow(rows, QString::fromLatin1(field), control);
    // The unit row is added without BindRow, as its combo box holds plain texts and not a bound
    // field.
    rows->addRow(lblValueName, cbxValueName);
}

void TfrmBillEntryType::AfterLoad()
{
    // Every unit known now, in the list's order.
    cbxValueName->clear();
    // Without the units container the list simply stays empty.
    if (TbuDataContainer *units = FContainer->Database()->FindContainer(QStringLiteral("bet_value_types"))) {
        units->SQLCheckUp(true, true);
        TbuField *name = units->FieldByName(u"short_name");
        for (TbuRecord r : *units->Records())
            cbxValueName->addItem(name->GetAsString(r));
    }
    TbuField *value = FContainer->FieldByName(u"value_name");
    // A null field shows no selection; otherwise the stored short name is looked up by its text.
    cbxValueName->setCurrentIndex(value->IsNull(FRecord) ? -1 : cbxValueName->findText(value->GetAsString(FRecord)));
    lblValueName->setText(FieldCaptionText(value, false));
    // A field without a hint shows its caption as the tooltip.
    lblValueName->setToolTip(value->Hint().isEmpty() ? FieldCaptionText(value, false) : value->Hint());
    lblValueName->setBuddy(cbxValueName);
    if (value->HasOption(ffuRequired))
        AddRequiredMark(lblValueName);
    // A disabled control cannot take the focus, so the name gets it only when it can be edited.
    if (edName->isEnabled())
        edName->setFocus();
}

void TfrmBillEntryType::BeforePost()
{
    // The unit code (value_type) stays as it is.
    TbuField *value = FContainer->FieldByName(u"value_name");
    // No selection and an empty text are both stored as null, so the field does not end up with an
    // empty string.
    if (cbxValueName->currentIndex() < 0 || cbxValueName->currentText().isEmpty())
        value->SetNull(FRecord);
    else
        value->SetAsString(FRecord, cbxValueName->currentText());
}
