#pragma once
// The client group editor: one group of client_groups inside the user insert or edit its caller
// started; name, code, parent, company and its details, owner, priority and remark. OK writes
// the group in one unit of work (a savepoint inside a caller's transaction); a failure goes back
// to where the OK began and keeps the dialog open; Cancel ends the user operation.

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QDoubleSpinBox;
class TComboBoxWrapper;
class TWrapperList;

class TfrmClientGroup : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // AContainer nil: the data module's client_groups.
    TfrmClientGroup(QWidget *AOwner, TbuDataContainer *AContainer = nullptr);
    ~TfrmClientGroup() override;

    TbuRecord Record() const { return FRecord; }
    TbuDataContainer *Container() const { return FContainer; }

    QLineEdit *edName = nullptr, *edCode = nullptr;
    QListWidget *lbParents = nullptr;
    QLabel *lbChangeParent = nullptr, *lbRootParent = nullptr, *lbPersonal = nullptr;
    QComboBox *cbxCompany = nullptr, *cbxCompanyInfo = nullptr;
    QDoubleSpinBox *edPriority = nullptr;
    QPlainTextEdit *edRemark = nullptr;

    void RebuildParents();
    // What OK does; raises on a failed check or write (the dialog stays as it was).
    void SaveData();
    void lbChangeParentClick();
    void lbRootParentClick();
    // The parent chooser; SelectParentClientGroup unless replaced (tests).
    std::function<bool(QWidget *, struct TSelectParentGroupData &)> ChooseParent;

protected:
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    TbuRecord FEditSource = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    TComboBoxWrapper *FwrCompanyInfo = nullptr;
    qint64 FCompanyId = 0;
    qint64 FCompanyInfoId = 0;
};

// Starts a user insert (owner: the logged-in user; under AParentId when above 0) and shows the
// editor; the posted record, or nil when cancelled.
TbuRecord NewClientGroup(QWidget *AOwner, qint64 AParentId);
bool EditClientGroup(QWidget *AOwner, TbuRecord ARecord);
