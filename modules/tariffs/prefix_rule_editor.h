#pragma once
// The phone prefix rule editor: the selection condition of a rule (longest matching prefix,
// call type, number length, source, lists of A and B resources) and its rewriting (replacement
// prefix, the call types a number may get). Only call types and sources of telephony ("T") are
// offered. The possible call types are stored as their one-character codes in the order chosen.

#include "references/ref_editors.h"

#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TbuRecordSet;
class TfrmMultiselectWrapper;

class TfrmPhonePrefixRules : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmPhonePrefixRules(QWidget *AOwner = nullptr);
    ~TfrmPhonePrefixRules() override;

    QLineEdit *edName = nullptr, *edPhonePrefix = nullptr, *edExtInList = nullptr, *edExtOutList = nullptr,
              *edReplacePrefix = nullptr;
    QComboBox *cbxCallType = nullptr, *cbxSource = nullptr;
    QDoubleSpinBox *edMinLen = nullptr, *edMaxLen = nullptr;
    QToolButton *btnExtInList = nullptr, *btnExtOutList = nullptr;
    QPushButton *btnFixedCallTypes = nullptr;

    TfrmMultiselectWrapper *FixedCallTypes() const { return FwrFixedCallTypes.get(); }
    TbuRecordSet *CallTypes() const { return FrsCallTypes.get(); }
    // "( нет )", the one name, or "( N запис<ь|и|ей> )".
    static QString FixedCallTypesCaption(const std::vector<QString> &ANames);
    // The codes of the ticked call types in the order they were ticked.
    QString FixedCallTypesCodes() const;
    void SetFixedCallTypes(const std::vector<TbuRecord> &AChecked);
    // Edits the list field of the button's edit as lines; Enter in the edit does it too.
    void EditList(QLineEdit *AEdit);

    // A field other than the lists keeps Enter for the default button.
    bool eventFilter(QObject *O, QEvent *E) override;

    QString GetCaption() const;

protected:
    void BindFields() override;
    void AfterLoad() override;
    void BeforePost() override;
    void ChoosePage() override {}
    void StorePage() override {}

private:
    void UpdateButton();
    std::unique_ptr<TbuRecordSet> FrsCallTypes;
    std::unique_ptr<TfrmMultiselectWrapper> FwrFixedCallTypes;
    // The order of ticking, which the stored codes keep.
    std::vector<TbuRecord> FOrder;
    TbuDataContainer *FCallTypes = nullptr;
};
