#pragma once
// The partner operator editor: code, name, the client that represents the operator with that
// client's service group, document prefixes and export settings.

#include "references/ref_editors.h"

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QToolButton;
class TSelectClientWrapper;

class TfrmOperator : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmOperator(QWidget *AOwner = nullptr);

    QLineEdit *edOperCode = nullptr, *edName = nullptr, *edClientName = nullptr, *edServiceGroupName = nullptr,
              *edBillPrefix = nullptr, *edShortBillPrefix = nullptr, *edAccCode = nullptr, *edExportCode = nullptr;
    QToolButton *btnServiceGroup = nullptr;
    QComboBox *cbDocType = nullptr, *cbOperFormat = nullptr;
    QDoubleSpinBox *edPriority = nullptr;
    QWidget *tsEntityParams = nullptr;
    TSelectClientWrapper *ClientWrapper() const { return FwrClient; }
    // The choosers used; ChooseClient and the service group chooser unless replaced (tests).
    std::function<bool(QWidget *, qint64 &, QString &, qint64, bool)> ClientChooser;
    std::function<bool(QWidget *, qint64 AClientId, qint64 &AServiceGroupId)> ServiceGroupChooser;

    // Clears the service group (Delete or Backspace on its field).
    void ClearServiceGroup();
    // The service group choice: without a client only a beep. False then.
    bool ServiceGroupChoice();

protected:
    void BindFields() override;
    void AfterLoad() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // A client other than before clears the service group.
    void ClientChanged(qint64 ABefore, qint64 AAfter);
    TSelectClientWrapper *FwrClient = nullptr;
};

void RegisterOperatorEditor();
