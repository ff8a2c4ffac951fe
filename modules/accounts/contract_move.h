#pragma once
// The dialog that hands one contract, or one balance account, of a client over to another client
// through the database's trans_client_object. A server rule that refuses the move is shown and the
// dialog returns Cancel, so that the caller does not take the object as moved.

#include "containers/data_container.h"
#include "ui/common_types.h"
#include "ui/data_form_dialog.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSelectClientWrapper;
class TWrapperList;

// The reason of a refusal by a server rule (-20003) as the message gives it: the text after the
// code, cut before the next "ORA" (at most 200 characters when none follows), trimmed.
QString ServerRuleText(const QString &Message);

class TfrmMoveObject : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // The container must be in a user edit of the record to move.
    TfrmMoveObject(QWidget *AOwner, TbuDataContainer *AContainer);
    ~TfrmMoveObject() override;

    TbvxObjectType ObjectType() const { return FObjectType; }
    void SetObjectType(TbvxObjectType V) { FObjectType = V; }
    qint64 UpdateClientID() const { return FUpdateClientID; }
    TSelectClientWrapper *ClientWrapper() const { return WrClient; }
    // The options text ("ta,tb,tp" as checked).
    QString OptionsText() const;
    // What the dialog sends, raising the dialog's messages; the closing OK runs it.
    void MoveObject();

    QLabel *lbMove = nullptr, *lbObject = nullptr, *lbObjectId = nullptr, *lbToClient = nullptr;
    QLineEdit *edDestClient = nullptr;
    QPushButton *btnSelectClient = nullptr;
    QWidget *tsAdditional = nullptr;
    QCheckBox *chbTransAccounts = nullptr, *chbTransBills = nullptr, *chbTransPaymentDocs = nullptr;

    void chbTransAccountsClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void ShowStep();

    TbuDataContainer *FContainer;
    TbvxObjectType FObjectType = otContract;
    qint64 FObjectId = 0;
    std::unique_ptr<TbuDataContainer> FTmp;
    std::unique_ptr<TWrapperList> Wrappers;
    TSelectClientWrapper *WrClient = nullptr;
    qint64 FUpdateClientID = 0;
    bool FShownOnce = false;
};

void RegisterContractMoveClasses();
