#pragma once
// The database side of the marked contracts: the session's table client_contracts_temp, in which
// the server marks the contracts a write left with a problem (numbering, start date, uniqueness).

#include <QString>
#include <QtGlobal>

class TbuDatabase;
class TbuDBConnection;
class TbuDataContainer;

class TMarkedContractData
{
public:
    TMarkedContractData() = delete;

    // The marked contracts with what the list shows of each, made in ADatabase the first time it
    // is needed (the table is the session's own); nil without a database.
    static TbuDataContainer *Container(TbuDatabase *ADatabase);
    // Whether the session's table has its cause column (without it there is nothing to confirm).
    static bool HasCauses(TbuDBConnection *AConnection);
    // How many contracts are marked with the cause code.
    static qint64 CountByCause(TbuDBConnection *AConnection, int ACauseCode);
    // The condition of the list on the contracts marked with the cause code.
    static QString CauseCondition(int ACauseCode);
    // Lets the server resolve the contract's mark of the cause code (every mark of the contract
    // when the code is 0); false when one stays unresolved.
    static bool Process(TbuDBConnection *AConnection, qint64 AContractId, qint64 ACauseCode = 0);
};
