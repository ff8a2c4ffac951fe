#pragma once
// The document type editor: a type of payment documents with its numbering, export and correction
// properties on two pages. The document entry type editor: one type of the lines of a document, with its unit name chosen
// from every unit the database knows (the value types' and those entry types already use).

#include "references/ref_editors.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class TColorPickerButton;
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

class TfrmDocTypes : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmDocTypes(QWidget *AOwner = nullptr);

    QComboBox *cbDocGroups = nullptr;
    QLineEdit *edName = nullptr, *edCode = nullptr, *edExportCode = nullptr, *edDoRegAccTypes = nullptr,
              *edExportAllowedChars = nullptr;
    QDoubleSpinBox *edRoundLen = nullptr, *edExportMaxLength = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    TColorPickerButton *cpbColor = nullptr;
    QCheckBox *chkNeedCorr = nullptr, *chkHideBillList = nullptr, *chkUseDocNo = nullptr, *chkCheckPayment = nullptr,
              *chkAddExportPrefix = nullptr, *chkNoCreateZeros = nullptr, *chkContractSameCode = nullptr,
              *chkCanReturned = nullptr;
    QWidget *tsExtra = nullptr;

    // The registration field takes P, D, A and F, each once; lower case becomes upper case.
    // False: the key is refused (with a beep).
    static bool AcceptRegAccKey(const QString &Current, QChar &Key);

protected:
    void BindFields() override;
    void AfterLoad() override;
    void CheckBeforePost() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
