#pragma once
// Group operations on client contracts: the search over chosen clients, a contract for each of
// many clients or an additional agreement under each of many contracts, and the change of the
// chosen fields. The search only reads; the writing calls work in the caller's transaction with
// the contract marks on, so that the screen shows the marks before its one commit.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

namespace groupops {

// Criteria; empty / <= 0 = any.
struct TContractSearch {
    QList<qint64> ClientIds;
    qint64 ClientGroupId = 0; // by the client's own group or an extra membership, sub-groups too
    qint64 ContractTypeId = 0;
};

struct TContractRow {
    qint64 ContractId = 0, ClientId = 0, ParContractId = 0, ContractTypeId = 0;
    QString Ident, ClientName, ClientGroupName, ContractTypeName, OperCode, OperName;
    QDateTime BeginDt, EndDt;
};

QString ContractSearchSql(const TContractSearch &ASearch, QVariantList *ABinds);
QList<TContractRow> FindContracts(TbuDBConnection *ADB, const TContractSearch &ASearch);

// What the chosen ids name when contracts are made.
enum class TContractParents { Clients, Contracts };

// Fields names what a change writes (begin_dt, end_dt, oper_code, contract_type_id).
struct TContractValues {
    QStringList Fields;
    QDateTime BeginDt, EndDt;
    QString OperCode;
    qint64 ContractTypeId = 0;
};

struct TContractCreateResult {
    qint64 ObjectId = 0;
    qint64 ContractId = 0; // 0: not made, Message says why
    QString Message;
};
QList<TContractCreateResult> CreateContracts(TbuDBConnection *ADB, TContractParents AParents, const QList<qint64> &AIds,
                                             const TContractValues &AValues);
// The number of contracts whose values changed.
qint64 ChangeContracts(TbuDBConnection *ADB, const QList<qint64> &AIds, const TContractValues &AChange);

struct TCodeName {
    QString Code, Name;
    qint64 Id = 0;
};
QList<TCodeName> Operators(TbuDBConnection *ADB);      // Code, Name
QList<TCodeName> ContractTypes(TbuDBConnection *ADB);  // Id, Name

} // namespace groupops
