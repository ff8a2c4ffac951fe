#pragma once
// The default message templates of notification types: the list (a grid over a clone of
// notification_templates) and the editor of one row. A template narrows its type's defaults to
// a client group ("( все группы )" when none) and a send-by-balance condition.

#include "references/ref_editors.h"

#include "ui/wrapper_edit_frame.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class TComboBoxWrapper;

class TfrmNotificationTemplate : public TRefEditorForm
{
    Q_OBJECT
public:
    // AOwner: the frame that opens the editor; its container's pending record is edited.
    explicit TfrmNotificationTemplate(QWidget *AOwner = nullptr);

    QComboBox *cmbObjName = nullptr, *cmbType = nullptr, *cmbClientGroup = nullptr, *cmbCurrency = nullptr,
              *cmbNCallType = nullptr, *cmbValueType = nullptr, *cmbDayGroup = nullptr, *cmbExpenseMode = nullptr,
              *cmbSendByBalance = nullptr;
    QLineEdit *edHeader = nullptr, *edThreshold = nullptr, *edExpensePrc = nullptr;
    QPlainTextEdit *memTemplate = nullptr;
    QDoubleSpinBox *edDays = nullptr;

    // The object chosen in its list (-1: none); the type list offers that object's types only.
    int SelectedObject() const;
    void cmbObjNameChange();

protected:
    void BindFields() override;
    void AfterLoad() override;
    void BeforePost() override;

private:
    TComboBoxWrapper *FwrType = nullptr;
};

class TframeNotificationTemplates : public TframeWrapperEdit
{
    Q_OBJECT
public:
    explicit TframeNotificationTemplates(QObject *AOwner = nullptr);

protected:
    void DoInit() override;
    void DoLoadState() override;
};

void RegisterNotificationTemplateClasses();
