#pragma once
// The resources of the service groups selected above, each dependent resource under its parent,
// with the commands on resources carried out by TClientWireRoutines.

#include "contracts/contracts_child.h"

#include <QHash>
#include <QSet>

class TframeGroupWires : public TframeContractsChild
{
    Q_OBJECT
public:
    explicit TframeGroupWires(QObject *AOwner = nullptr);

    QString GetWhereClause() override;
    int GetFrameVersion() override { return TframeContractsChild::GetFrameVersion() + 1; }

    TbvxAction *acNewFromList, *acArchive, *acWireLock, *acWireUnLock, *acWireLockHistory, *acWiresMove, *acFreeWire,
        *acCloseOpen, *acSetActive, *acWireStateLog, *acClientWiresControlListLog, *acWireReserveHistory, *acWiresStates, *acUnlockConditions,
        *acUnlockConditionsLog, *acPINCardInfo, *acStaticIpOn, *acStaticIPOff, *acStaticIpOn_v2, *acZntrsDeleteWire;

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
    // Static IP on (true) or off for the selected PIN-card resources; true when it ran.
    bool SetStaticIp(bool AOn);
    bool IsPinCard(TbuRecord R) const { return R && FPinCards.contains(FflId->AsInt64(R)); }
    bool IsStaticIp(TbuRecord R) const { return R && FStaticIps.contains(FflId->AsInt64(R)); }

private:
    // Which resource each shown resource depends on, read with the rows.
    void LoadDependencies();
    void acFreeWireExecute();
    void acDeleteExecute();
    void acNewExecute();
    void acEditExecute();

    QHash<qint64, qint64> FParentOfWire;
    QSet<qint64> FPinCards, FStaticIps;
    bool StaticIpEnabled(bool AOn);
};

// The PIN card information over a card's number; it lives above this module (prepaid), which
// sets this at start. Unset, the pane's command stays off.
using TShowPINCardInfoFunc = std::function<void(QWidget *Owner, const QString &CardKey)>;
extern TShowPINCardInfoFunc ShowPINCardInfoHook;
