#pragma once
// The record forms of the plan references: groups of tariff packages, the moves between them,
// subscription types and TV packages. A TV package's channels are edited on its second page in a
// buffer and written with the package in one transaction: a failure keeps both unsaved and the
// dialog open.

#include "references/ref_editors.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class TframeWrapperEdit;
class TswContainerBuffer;
class TComboBoxProxy;

class TfrmTariffPackageGroup : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmTariffPackageGroup(QWidget *AOwner = nullptr, TbuDataContainer *AContainer = nullptr);

    QLineEdit *edName = nullptr;
    QWidget *pnlParentGroup = nullptr;
    QComboBox *edParentGroup = nullptr;
    QDoubleSpinBox *edPeriod = nullptr;
    QComboBox *cmbCompany = nullptr;

protected:
    void BindFields() override;
};

class TfrmTariffPackageGroupRoute : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmTariffPackageGroupRoute(QWidget *AOwner = nullptr, TbuDataContainer *AContainer = nullptr);

    QComboBox *edFrom = nullptr, *edTo = nullptr;

protected:
    void BindFields() override;
    void CheckBeforePost() override;
};

class TfrmAbonementType : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmAbonementType(QWidget *AOwner = nullptr);
    ~TfrmAbonementType() override;

    QLineEdit *edName = nullptr;
    QComboBox *cmbServiceClassName = nullptr;
    QComboBox *edServiceTypeName = nullptr;
    QDoubleSpinBox *edCoeff = nullptr, *edPeriods = nullptr;
    QComboBox *cmbDurationPeriodName = nullptr;
    QPlainTextEdit *memRemark = nullptr;

    // Narrows the service types offered to the chosen class; the class itself is not stored.
    void cmbServiceClassNameChange();

protected:
    void BindFields() override;
    void AfterLoad() override;

private:
    TbuDataContainer *FServiceClasses = nullptr;
    TComboBoxProxy *FprServiceClass = nullptr;
    QString FChosenClass;
};

class TfrmTVPack : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmTVPack(QWidget *AOwner = nullptr);
    ~TfrmTVPack() override;

    QLineEdit *edName = nullptr, *edCode = nullptr;
    QComboBox *edServiceType = nullptr;
    QWidget *tsPackChannels = nullptr;

    TswContainerBuffer *PackChannelsBuffer() const { return FPackChannelsBuffer.get(); }
    TframeWrapperEdit *PackChannelsFrame() const { return FPackChannelsFrame; }
    // Creates a service type for the package in the service type form; its id, or a silent
    // abort when the user cancelled that form.
    qint64 CreateServiceTypeForPack(const QString &AName, const QString &ACode);

protected:
    void BindFields() override;
    void AfterLoad() override;
    void BeforePost() override;
    void WriteDependents(TbuRecord APosted) override;
    void DoClose(TCloseAction &Action) override;

private:
    std::unique_ptr<TswContainerBuffer> FPackChannelsBuffer;
    TframeWrapperEdit *FPackChannelsFrame = nullptr;
};

void RegisterPlanRefForms();
