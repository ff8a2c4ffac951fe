#pragma once

#include <functional>
// The call type form and the form of the rules that give usage records a call type. A call type
// opens the list of its own rules; a rule opened from there keeps its call type fixed.

#include "references/ref_editors.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TColorPickerButton;
class TComboBoxProxy;
class TComboBoxWrapper;
class TbuRecordSet;
class TframeWrapperEdit;
class TswDataFormDialog;

class TfrmCallType : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmCallType(QWidget *AOwner = nullptr);
    ~TfrmCallType() override;

    QComboBox *cmbInCallType = nullptr, *cbServiceClass = nullptr, *cbDirection = nullptr;
    QLineEdit *edCode = nullptr, *edName = nullptr, *edPrefix = nullptr, *edReplace = nullptr;
    QCheckBox *cbUseLocalDir = nullptr, *cbChangeType = nullptr, *chkIsFixed = nullptr;
    QPushButton *lbDefCallTypes = nullptr, *lbChangePC = nullptr, *lbClearPC = nullptr;
    QLabel *lblInCallType = nullptr, *lblPhoneCodeName = nullptr;
    QListWidget *lbPhoneCode = nullptr;
    TColorPickerButton *cpbColor = nullptr;

    // The code typed now, stored into the record.
    QString GetCallType();
    // The class the call type belongs to (the record's, or the one chosen for a new type).
    QString ChosenServiceClass() const;
    qint64 PhoneCodeID() const { return FPhoneCodeID; }
    // The default phone code chosen under a service class; the chooser of the phone code tree
    // calls it with its answer.
    void SetPhoneCode(qint64 APhoneCodeID, const QString &AServiceClass);
    // "Изменить": the phone code tree chooser under the chosen service class; exactly one code.
    void lbChangePCClick();
    // The chooser used; the phone code tree unless replaced (tests): true on OK with the codes.
    std::function<bool(QWidget *, const QString &AServiceClass, qint64 ASelected, QList<qint64> &AChosen)>
        PhoneCodeChooser;
    // The dialog with this type's rules, not yet shown; freed by the caller.
    std::unique_ptr<TswDataFormDialog> CreateRulesDialog(TframeWrapperEdit *&AFrame);

    void cbServiceClassChange();
    void chkIsFixedClick();
    void edReplaceChange();
    void lbClearPCClick();
    void lbDefCallTypesClick();
    void ShowPhoneCodePath();

protected:
    void BindFields() override;
    void AfterLoad() override;
    void CheckBeforePost() override;
    void BeforePost() override;

private:
    std::unique_ptr<TComboBoxProxy> FprSrvClass;
    qint64 FPhoneCodeID = 0;
    QString FPhoneCodeSrvClass;
};

class TfrmDefCallTypes : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmDefCallTypes(QWidget *AOwner = nullptr);
    ~TfrmDefCallTypes() override;

    QComboBox *cmbServiceClass = nullptr, *cmbCallType = nullptr, *cbWireTypeIn = nullptr, *cbWireTypeOut = nullptr,
              *cbSide = nullptr, *cbSources = nullptr;
    QLineEdit *edWireIn = nullptr, *edWireOut = nullptr, *edPhone = nullptr;
    QDateEdit *deBeginDt = nullptr, *deEndDt = nullptr;
    QLabel *lblServiceClass = nullptr;

    // The call type the opening call type form fixes; empty when none.
    QString DefCallType() const { return FDefCallType; }
    QString ChosenServiceClass() const;

    void cmbServiceClassChange();
    void cbSideChange();

protected:
    void BindFields() override;
    void AfterLoad() override;
    void BeforePost() override;

private:
    QString FDefCallType;
    QString FDefServiceClass;
    std::unique_ptr<TbuRecordSet> FrsServiceClasses;
    std::unique_ptr<TComboBoxProxy> FprServiceClasses;
    QString FWireTypesString;
    std::vector<TComboBoxWrapper *> FFiltered;
    TComboBoxWrapper *FwrCallType = nullptr;
};

void RegisterCallTypeForms();
