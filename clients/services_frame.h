#pragma once
// The services of the service groups selected above, with the commands on services carried out
// by TServiceRoutines.

#include "contracts_child.h"

class TframeServices1 : public TframeContractsChild
{
    Q_OBJECT
public:
    explicit TframeServices1(QObject *AOwner = nullptr);

    QString GetWhereClause() override;

    TbvxAction *acNewByTemplate, *acArchive, *acCalls, *acSoper, *acSrvLock, *acSrvUnlock, *acSrvLockHistory,
        *acCloseOpen, *acSetActive, *acUnlockConditions, *acUnlockConditionsLog, *acServiceBonuses;

protected:
    TTreeShape TreeShape() const override;
    void DoInit() override;
    void DoLoadData() override;
    void LoadRecords() override;
    bool OnAcceptRecord(TbuRecord R) override;
    void AddRowFormats() override;

private:
    void acDeleteExecute();
};
