#pragma once
// The resource state editor: the name of a state, its four flags, and the resource types it may
// be used for (all of them, or the ones ticked). A new state also takes its one-letter code here,
// without which it could not be stored.

#include "references/ref_editors.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

class TfrmWireState : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmWireState(QWidget *AOwner = nullptr);

    QLineEdit *edStateId = nullptr, *edName = nullptr;
    QRadioButton *rbAllTypes = nullptr, *rbSomeTypes = nullptr;
    QListWidget *lstWireTypes = nullptr;
    QCheckBox *chbIsEnable = nullptr, *chbIsCharge = nullptr, *chbIsInit = nullptr, *chbLinkHrdw = nullptr;
    // The codes of the ticked types in the list's order (by type name).
    QString CheckedTypes() const;

protected:
    void BindFields() override;
    void AfterLoad() override;
    void CheckBeforePost() override;
    void BeforePost() override;

private:
    void UpdateTypesEnabled();
};

void RegisterWireStateEditor();
