#pragma once
// Group operations on service groups: the search over chosen contracts or parent groups, the bulk
// creation and the bulk delete of what nothing uses. The search only reads; creation and delete
// work in the caller's transaction, so that the screen finishes its work before its one commit.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

namespace groupops {

// What the chosen ids name: contracts (their groups are found) or parent groups (every group
// below them in the inner hierarchy, at any depth, without the chosen ones themselves).
enum class TSrvGroupParents { Contracts, ServiceGroups };

// Criteria of the search; <= 0 / empty = any.
struct TSrvGroupSearch {
    TSrvGroupParents Parents = TSrvGroupParents::Contracts;
    QList<qint64> Ids;      // empty: all groups
    qint64 ClientGroupId = 0; // clients of the group or of its sub-groups, by any membership
    QString ServiceClass;
    qint64 ZoneGroupId = 0;
    qint64 ServiceGroupTypeId = 0;
};

struct TSrvGroupRow {
    qint64 ServiceGroupId = 0, ContractId = 0, ClientId = 0, ZoneGroupId = 0, ServiceGroupTypeId = 0, ParentId = 0;
    QString Name, ServiceClass, ClientName, ContractName, ClientGroupName, TypeName, ParentName, PackageName;
    QDate BeginDt, EndDt; // the window shows the days
};

// The statement of the search and its binds (the chosen ids travel as one array).
QString SrvGroupSearchSql(const TSrvGroupSearch &ASearch, QVariantList *ABinds);
QList<TSrvGroupRow> FindSrvGroups(TbuDBConnection *ADB, const TSrvGroupSearch &ASearch);

struct TSrvGroupDeleteResult {
    qint64 ServiceGroupId = 0;
    bool Deleted = false;
    QString Message;
};
QList<TSrvGroupDeleteResult> DeleteSrvGroups(TbuDBConnection *ADB, const QList<qint64> &AIds);

// Bulk creation: one group in each chosen contract, or one sub-group under each chosen parent in
// the parent's contract, all with the same values; in the caller's transaction, so that the
// package's services are generated before its one commit. Null fields / <= 0 ids = none.
struct TSrvGroupCreate {
    TSrvGroupParents Objects = TSrvGroupParents::Contracts;
    QList<qint64> Ids;
    QString Name, ServiceClass;
    qint64 TypeId = 0, ZoneGroupId = 0, AgentParentId = 0, TariffPackageId = 0;
    QDateTime BeginDt, EndDt; // the package is linked for this period
};
struct TSrvGroupCreateResult {
    qint64 ObjectId = 0;
    qint64 ServiceGroupId = 0; // 0: none made, Message says why
    QString Message;
};
QList<TSrvGroupCreateResult> CreateSrvGroups(TbuDBConnection *ADB, const TSrvGroupCreate &AValues);

struct TNamedId {
    qint64 Id = 0;
    QString Code, Name;
};
QList<TNamedId> ZoneGroups(TbuDBConnection *ADB);
QList<TNamedId> ServiceGroupTypes(TbuDBConnection *ADB);
// The client groups the user may see: public ones and the user's own private ones.
QList<TNamedId> VisibleClientGroups(TbuDBConnection *ADB);

} // namespace groupops
