#pragma once
// The document entry type editor: one type of the lines of a document, with its unit name chosen
// from every unit the database knows (the value types' and those entry types already use).

#include "ref_editors.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

class TfrmBillEntryType : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmBillEntryType(QWidget *AOwner = nullptr, TbuDataContainer *AContainer = nullptr);

    QLineEdit *edName = nullptr, *edCode = nullptr, *edExportCode = nullptr, *edFieldStats = nullptr;
    QDoubleSpinBox *edSign = nullptr, *edBindOrder = nullptr;
    QComboBox *cbxCompany = nullptr, *cbBillEntryTypeCat = nullptr, *cbxValueName = nullptr;
    QLabel *lblValueName = nullptr;

protected:
    void BindFields() override;
    void AfterLoad() override;
    void BeforePost() override;
};
