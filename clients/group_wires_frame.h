#pragma once
// The resources of the service groups selected above, each dependent resource under its parent,
// with the commands on resources carried out by TClientWireRoutines.

#include "contracts_child.h"

#include <QHash>

class TframeWires1 : public TframeContractsChild
{
    Q_OBJECT
public:
    explicit TframeWires1(QObject *AOwner = nullptr);

    QString GetWhereClause() override;
    int GetFrameVersion() override { return TframeContractsChild::GetFrameVersion() + 1; }

    TbvxAction *acNewFromList, *acArchive, *acWireLock, *acWireUnLock, *acWireLockHistory, *acWiresMove, *acFreeWire,
        *acCloseOpen, *acSetActive, *acWireStateLog, *acWireReserveHistory, *acWiresStates, *acUnlockConditions,
        *acUnlockConditionsLog, *acPINCardInfo;

protected:
    TTreeShape TreeShape() const override;
    qint64 SelfParentOf(TbuRecord R) const override { return FParentOfWire.value(FflId->AsInt64(R)); }
    void DoInit() override;
    void DoLoadData() override;
    void LoadRecords() override;
    bool OnAcceptRecord(TbuRecord R) override;
    void AddRowFormats() override;
    void HangRows() override;

public:
    // The deletion run over the rows: questions per row, one transaction; true when committed.
    bool DeleteWires(const TRecordList &AList);

private:
    // Which resource each shown resource depends on, read with the rows.
    void LoadDependencies();
    void acFreeWireExecute();
    void acDeleteExecute();
    void acNewExecute();
    void acEditExecute();

    QHash<qint64, qint64> FParentOfWire;
};
