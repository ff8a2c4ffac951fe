/*
 * Reads the document entries set up for the levels of the client hierarchy into plain structs, and
 * sends changes to server routines. Reads run inside Read and changes inside InUnit, each given a
 * lambda whose result is handed back. The ids of a LevelTree node together with a document type
 * give FindGroup a group id, and that id is what Entries, Details, ServiceTypes and the changing
 * calls take. A level matches only when all four of its ids are equal, so tree nodes must carry
 * ids in the shape the groups are read in. SwapAllowed, Renumbering, Filter and the template rules
 * work on values already read and need no connection.
 */
#include "bills/data/doc_entries.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "bills/data/bill_units.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <memory>

using namespace bvxbillunits;

namespace {

// Turns an id of 0 or below into a null parameter, because 0 means "none" here while the routines
// get null for it. A client level {0, 15, 0, 0} is sent as null, 15, null, null.
QVariant Id(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }

// Returns the whole record set, owned by the caller, where the other form of Select used here
// gives a single value.
std::unique_ptr<TbuDBRecords> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams = {})
{
    return ADB->Select(ASql, TbuDBQueryOptions(), AParams);
}

// An empty name is shown as "?", so a level whose record is missing still has a readable caption.
QString Quoted(const QString &AName) { return QLatin1Char('"') + (AName.isEmpty() ? QStringLiteral("?") : AName) + QLatin1Char('"'); }

// One row of service_groups. Parent is 0 for a group at the top of its contract, which is the
// value the walk in AddServiceGroups starts from.
struct TSg
{
    qint64 Id = 0, Parent = 0, Contract = 0;
    QString Name;
};

// The service groups of a contract as children of ANode, each with its own below (a repeated
// parent link ends the walk).
void AddServiceGroups(TDocEntries::TLevelNode &ANode, const QList<TSg> &AGroups, qint64 AParent, const TDocEntries::TLevelIds &ABase,
                      qint64 AFocus, QSet<qint64> &ASeen)
{
    // Each call scans the whole flat list for the direct children of AParent. With group 5 under 0
    // and group 7 under 5, the first call takes 5, and the nested call with AParent 5 takes 7.
    for (const TSg &g : AGroups) {
        if (g.Contract != ABase.ContractId || g.Parent != AParent || ASeen.contains(g.Id))
            continue;
        // Marked before going deeper, so that a group further down cannot bring this one in again
        // and recurse without end.
        ASeen.insert(g.Id);
        TDocEntries::TLevelNode n;
        n.Kind = TDocEntries::lvServiceGroup;
        n.Caption = QStringLiteral("Группа услуг ") + Quoted(g.Name);
        // The client and contract ids, and Valid, are carried over from the contract node; with
        // the service group added they equal the ids of a group stored for this level, which
        // LevelHasEntries needs.
        n.Ids = ABase;
        n.Ids.ServiceGroupId = g.Id;
        // An AFocus of 0 focuses no service group.
        n.Focus = AFocus > 0 && g.Id == AFocus;
        // The subtree is filled before the node is appended, because the append stores a copy and
        // later changes to n would not reach the tree.
        AddServiceGroups(n, AGroups, g.Id, ABase, AFocus, ASeen);
        ANode.Children << n;
    }
}

// AWhere becomes part of the SQL text, so it must be fixed text with its values bound through
// AParams. The column order follows the fields of TSg, which is filled by position.
QList<TSg> ServiceGroupsOf(TbuDBConnection *ADB, const QString &AWhere, const QVariantList &AParams)
{
    QList<TSg> out;
    auto r = Rows(ADB, QStringLiteral("select sg.service_group_id, coalesce(sg.inner_par_service_group_id, 0), sg.contract_id, "
                                      "coalesce(sg.name, '') from service_groups sg where ")
                           + AWhere + QStringLiteral(" order by sg.name, sg.service_group_id"),
                  AParams);
    for (; !r->Eof(); r->Next())
        out << TSg{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsInteger(2), r->GetAsWString(3)};
    return out;
}

// Drops the service-group nodes that neither have entries nor lead to some that have.
bool Prune(TDocEntries::TLevelNode &ANode, const QList<TDocEntries::TGroup> &AGroups)
{
    // Runs from the end, so removing a child does not shift the indexes still to be visited.
    for (int i = ANode.Children.size() - 1; i >= 0; --i) {
        TDocEntries::TLevelNode &c = ANode.Children[i];
        // Children are pruned first, since whether a group stays depends on what is left below it.
        // A group without entries stays when a nested group has some; once its last child goes, it
        // goes too unless it has entries itself.
        const bool keep = Prune(c, AGroups);
        if (c.Kind == TDocEntries::lvServiceGroup && !keep)
            ANode.Children.removeAt(i);
    }
    // Default, client group, client and contract nodes are kept whatever is below them; only
    // service groups can be dropped.
    if (ANode.Kind != TDocEntries::lvServiceGroup)
        return true;
    return !ANode.Children.isEmpty() || TDocEntries::LevelHasEntries(AGroups, ANode.Ids);
}

// Sorts each list of siblings by caption without regard to case. Nodes move while sorting, so it
// may run only when no pointer or index into the tree is needed any more.
void SortChildren(TDocEntries::TLevelNode &ANode)
{
    // The stable sort leaves siblings with equal captions in the order they were added.
    std::stable_sort(ANode.Children.begin(), ANode.Children.end(),
                     [](const TDocEntries::TLevelNode &A, const TDocEntries::TLevelNode &B) {
                         return A.Caption.compare(B.Caption, Qt::CaseInsensitive) < 0;
                     });
    for (TDocEntries::TLevelNode &c : ANode.Children)
        SortChildren(c);
}

// The JSON that save_entry receives. Numbers that are 0 and an empty template are left out, while
// the ten flags and the own name are written in each case, so clearing a flag reaches the server
// as 0. The names read from the reference tables are not part of it.
QString EntryJson(const TDocEntries::TEntry &E)
{
    QJsonObject o;
    auto flag = [&](const char *Name, bool V) { o.insert(QString::fromLatin1(Name), V ? 1 : 0); };
    o.insert(QStringLiteral("entry_type_id"), E.EntryTypeId);
    o.insert(QStringLiteral("entry_type_name"), E.OwnName);
    if (E.SortOrder > 0)
        o.insert(QStringLiteral("sort_order"), E.SortOrder);
    if (E.DocNo > 0)
        o.insert(QStringLiteral("doc_no"), E.DocNo);
    if (E.BillGroupId > 0)
        o.insert(QStringLiteral("bill_group_id"), E.BillGroupId);
    if (!E.BeTemplate.isEmpty())
        o.insert(QStringLiteral("be_template"), E.BeTemplate);
    flag("prepaid_usage", E.PrepaidUsage);
    flag("use_separate", E.UseSeparate);
    flag("use_bill_entry_name", E.UseBillEntryName);
    flag("use_tp_id", E.UseTp);
    flag("use_tt_id", E.UseTt);
    flag("use_separate_sgroup", E.UseSeparateSGroup);
    flag("use_tariff", E.UseTariff);
    flag("group_with_same_price", E.GroupWithSamePrice);
    flag("check_oper_period", E.CheckOperPeriod);
    flag("group_diff_month", E.GroupDiffMonth);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// The position in the list is the number kept in use_value_sum: 0 is the first name and 6 the
// last. Inserting or moving a name would relabel the details already stored.
QStringList TDocEntries::ValueSumNames()
{
    return {QStringLiteral("Не суммировать"), QStringLiteral("Длительность/объем"), QStringLiteral("Окр. длительность/объем"),
            QStringLiteral("Оплачиваемая длительность"), QStringLiteral("Кол-во * Объем"), QStringLiteral("Количество"),
            QStringLiteral("Коэф. услуги")};
}

// Groups bound to a service class or a company are left out, because TLevelIds has no place for
// those ids and such a group would look like the plain group of its level.
QList<TDocEntries::TGroup> TDocEntries::Groups(TbuDBConnection *ADB)
{
    return Read(ADB, [&] {
        QList<TGroup> out;
        auto r = Rows(ADB, QStringLiteral("select g.doc_entry_group_id, g.doc_type_id, coalesce(g.client_group_id, 0), "
                                          "coalesce(g.client_id, 0), coalesce(g.contract_id, 0), coalesce(g.service_group_id, 0) "
                                          "from doc_entry_groups g where is_primary_doc(g.doc_type_id) = 1 "
                                          "and g.service_class is null and g.company_id is null order by g.doc_entry_group_id"));
        for (; !r->Eof(); r->Next()) {
            TGroup g;
            g.Id = r->GetAsInteger(0);
            g.DocTypeId = r->GetAsInteger(1);
            // Filled by position: client group, client, contract, service group, as in TLevelIds.
            // Valid keeps its default of true.
            g.Ids = {r->GetAsInteger(2), r->GetAsInteger(3), r->GetAsInteger(4), r->GetAsInteger(5)};
            out << g;
        }
        return out;
    });
}

// There is no fallback to a higher level: for client 15 the ids {0, 15, 0, 0} do not find the
// default group {0, 0, 0, 0}, and the result is 0.
qint64 TDocEntries::FindGroup(const QList<TGroup> &AGroups, qint64 ADocTypeId, const TLevelIds &AIds)
{
    // The comparison of ids does not look at Valid, so a level with a missing record has to be
    // turned away here.
    if (!AIds.Valid)
        return 0;
    for (const TGroup &g : AGroups)
        if (g.DocTypeId == ADocTypeId && g.Ids == AIds)
            return g.Id;
    return 0;
}

// Unlike FindGroup this takes a group of any document type, which is what the tree needs, as its
// nodes are not tied to one type.
bool TDocEntries::LevelHasEntries(const QList<TGroup> &AGroups, const TLevelIds &AIds)
{
    if (!AIds.Valid)
        return false;
    return std::any_of(AGroups.begin(), AGroups.end(), [&](const TGroup &g) { return g.Ids == AIds; });
}

TDocEntries::TLevelNode TDocEntries::LevelTree(TbuDBConnection *ADB, const TLevelIds &AOpened, bool AShowAll)
{
    return Read(ADB, [&] {
        TLevelNode root;
        root.Kind = lvDefault;
        root.Caption = QStringLiteral("По умолчанию");
        root.Focus = true;
        if (!AShowAll) {
            // A copy, because the client's own group may be filled in below.
            TLevelIds ids = AOpened;
            QString clientCode;
            bool clientFound = false;
            if (ids.ClientId > 0) {
                auto r = Rows(ADB, QStringLiteral("select coalesce(c.code, ''), coalesce(c.client_group_id, 0) from clients c "
                                                  "where c.client_id = :1"),
                              {ids.ClientId});
                if (!r->Eof()) {
                    // Remembered for the nodes further down: a client without a record makes its
                    // own node invalid and the contract node as well.
                    clientFound = true;
                    clientCode = r->GetAsWString(0);
                    // The group given by the opener wins; only without one is it taken from the
                    // client's record, so that the path still shows the client group level.
                    if (ids.ClientGroupId == 0)
                        ids.ClientGroupId = r->GetAsInteger(1);
                }
            }
            // Points at the deepest node so far. Each list on this path gets one child before the
            // pointer moves into it, so no later append can move the node it points at.
            TLevelNode *last = &root;
            if (ids.ClientGroupId > 0) {
                auto r = Rows(ADB, QStringLiteral("select name from client_groups where client_group_id = :1"), {ids.ClientGroupId});
                TLevelNode n;
                n.Kind = lvClientGroup;
                n.Caption = QStringLiteral("Группа клиентов ") + Quoted(r->Eof() ? QString() : r->GetAsWString(0));
                n.Ids.ClientGroupId = ids.ClientGroupId;
                // A missing record still gives a node, but an invalid one, for which FindGroup
                // returns 0 and LevelHasEntries false.
                n.Ids.Valid = !r->Eof();
                // The focus moves down with the path, from the previous node to the new one, so it
                // ends on the deepest level opened.
                last->Focus = false;
                n.Focus = true;
                last->Children << n;
                last = &last->Children.last();
            }
            if (ids.ClientId > 0) {
                TLevelNode n;
                n.Kind = lvClient;
                n.Caption = QStringLiteral("Клиент ") + Quoted(clientCode);
                // Only the client id is set, although the node may stand under a client group.
                // With the group id added, the ids would not equal those of a group stored for the
                // client alone.
                n.Ids.ClientId = ids.ClientId;
                n.Ids.Valid = clientFound;
                last->Focus = false;
                n.Focus = true;
                last->Children << n;
                last = &last->Children.last();
            }
            // A contract is shown only along with its client; a contract id without a client id
            // adds no node.
            if (ids.ContractId > 0 && ids.ClientId > 0) {
                // The client is part of the condition, so a contract that belongs to another
                // client gives no row and its node becomes invalid.
                auto r = Rows(ADB, QStringLiteral("select coalesce(ident, '') from client_contracts where contract_id = :1 "
                                                  "and client_id = :2"),
                              {ids.ContractId, ids.ClientId});
                TLevelNode n;
                n.Kind = lvContract;
                n.Caption = QStringLiteral("Договор ") + Quoted(r->Eof() ? QString() : r->GetAsWString(0));
                n.Ids.ClientId = ids.ClientId;
                n.Ids.ContractId = ids.ContractId;
                n.Ids.Valid = !r->Eof() && clientFound;
                if (n.Ids.Valid) {
                    // Starts empty for each contract and is shared by the whole recursion, which
                    // begins at parent 0.
                    QSet<qint64> seen;
                    AddServiceGroups(n, ServiceGroupsOf(ADB, QStringLiteral("sg.contract_id = :1"), {ids.ContractId}), 0,
                                     n.Ids, ids.ServiceGroupId, seen);
                }
                last->Focus = false;
                // With a service group opened the contract gives up the focus, and
                // AddServiceGroups sets it on the node of that group.
                n.Focus = ids.ServiceGroupId == 0;
                last->Children << n;
            }
            // Only now, as sorting moves nodes and would break the pointer used above.
            SortChildren(root);
            return root;
        }
        // Every level that has entries, under its client group and client.
        const QList<TGroup> groups = Groups(ADB);
        // The client group falls back to the one in the client's record, so a client level appears
        // under its group even if that group has no entries of its own. A row (3, 0, 0) for client
        // group, client and contract makes only the group node; (3, 15, 0) adds client 15 under
        // it; (3, 15, 40) adds contract 40 under the client.
        auto r = Rows(ADB, QStringLiteral(
            "select distinct coalesce(g.client_group_id, c.client_group_id, 0) cg, coalesce(cg.name, ''), "
            "coalesce(g.client_id, 0), coalesce(c.code, ''), coalesce(g.contract_id, 0), coalesce(cc.ident, '') "
            "from doc_entry_groups g left join clients c on c.client_id = g.client_id "
            "left join client_groups cg on cg.client_group_id = coalesce(g.client_group_id, c.client_group_id) "
            "left join client_contracts cc on cc.contract_id = g.contract_id "
            "where is_primary_doc(g.doc_type_id) = 1 and (g.client_group_id is not null or g.client_id is not null) "
            "order by 1, 3, 5"));
        QHash<qint64, int> groupAt, clientAt;
        QHash<qint64, QPair<int, int>> clientPath;
        QSet<qint64> contracts;
        for (; !r->Eof(); r->Next()) {
            const qint64 cg = r->GetAsInteger(0), client = r->GetAsInteger(2), contract = r->GetAsInteger(4);
            // A client without a client group hangs directly under the default level.
            TLevelNode *parent = &root;
            if (cg > 0) {
                if (!groupAt.contains(cg)) {
                    TLevelNode n;
                    n.Kind = lvClientGroup;
                    n.Caption = QStringLiteral("Группа клиентов ") + Quoted(r->GetAsWString(1));
                    n.Ids.ClientGroupId = cg;
                    root.Children << n;
                    // An index is kept and not a pointer, since a later append to root.Children
                    // may move the nodes in memory.
                    groupAt.insert(cg, root.Children.size() - 1);
                }
                parent = &root.Children[groupAt.value(cg)];
            }
            // The row stands for the client group level itself, and its node exists by now.
            if (client == 0)
                continue;
            // The search covers the children of this parent only. The pointer is used within this
            // pass of the loop and not kept, for the same reason as the index above.
            TLevelNode *clientNode = nullptr;
            for (TLevelNode &c : parent->Children)
                if (c.Kind == lvClient && c.Ids.ClientId == client)
                    clientNode = &c;
            if (!clientNode) {
                TLevelNode n;
                n.Kind = lvClient;
                n.Caption = QStringLiteral("Клиент ") + Quoted(r->GetAsWString(3));
                n.Ids.ClientId = client;
                parent->Children << n;
                clientNode = &parent->Children.last();
            }
            // A row without a contract has done its work with the client node. A contract that
            // comes in more than one row is placed once, under the client of the first.
            if (contract == 0 || contracts.contains(contract))
                continue;
            contracts.insert(contract);
            TLevelNode n;
            n.Kind = lvContract;
            n.Caption = QStringLiteral("Договор ") + Quoted(r->GetAsWString(5));
            n.Ids.ClientId = client;
            n.Ids.ContractId = contract;
            QSet<qint64> seen;
            // All service groups of the contract are added here, with or without entries; Prune
            // removes the empty ones afterwards. The focus is 0, so it stays on the default level.
            AddServiceGroups(n, ServiceGroupsOf(ADB, QStringLiteral("sg.contract_id = :1"), {contract}), 0, n.Ids, 0, seen);
            clientNode->Children << n;
        }
        // Needs the finished tree, because a group is judged by its descendants. The result is of
        // no use for the root, which is kept in any case.
        Prune(root, groups);
        SortChildren(root);
        return root;
    });
}

QList<TDocEntries::TDocType> TDocEntries::DocTypes(TbuDBConnection *ADB)
{
    return Read(ADB, [&] {
        QList<TDocType> out;
        auto r = Rows(ADB, QStringLiteral("select doc_type_id, coalesce(name, ''), coalesce(code, '') from doc_types_for_doc_entry "
                                          "order by name, doc_type_id"));
        for (; !r->Eof(); r->Next())
            out << TDocType{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsWString(2)};
        return out;
    });
}

QList<TDocEntries::TEntry> TDocEntries::Entries(TbuDBConnection *ADB, qint64 AGroupId)
{
    return Read(ADB, [&] {
        QList<TEntry> out;
        // An id of 0 is what FindGroup gives for a level without a group, so this is an ordinary
        // case: an empty list and no query.
        if (AGroupId <= 0)
            return out;
        // The own name and the reference name are read apart, so that TEntry::Name can choose
        // between them and the own name is saved unchanged. Sorting uses the raw sort_order: an
        // entry without one is read as 0 yet comes last, not first.
        auto r = Rows(ADB, QStringLiteral(
            "select t.entry_type_id, coalesce(t.sort_order, 0), coalesce(t.doc_no, 0), coalesce(t.bill_group_id, 0), "
            "coalesce(t.entry_type_name, ''), coalesce(et.name, ''), coalesce(et.value_name, ''), coalesce(et.export_code, ''), "
            "coalesce(t.be_template, ''), coalesce(bg.name, ''), t.prepaid_usage, t.use_separate, t.use_bill_entry_name, "
            "t.use_tp_id, t.use_tt_id, t.use_separate_sgroup, t.use_tariff, t.group_with_same_price, t.check_oper_period, "
            "t.group_diff_month from doc_entry_types t join bill_entry_types et on et.bill_entry_type_id = t.entry_type_id "
            "left join bill_groups bg on bg.bill_group_id = t.bill_group_id where t.doc_entry_group_id = :1 "
            "order by t.sort_order nulls last, t.entry_type_id"),
                      {AGroupId});
        for (; !r->Eof(); r->Next()) {
            TEntry e;
            e.EntryTypeId = r->GetAsInteger(0);
            e.SortOrder = r->GetAsInteger(1);
            e.DocNo = r->GetAsInteger(2);
            e.BillGroupId = r->GetAsInteger(3);
            e.OwnName = r->GetAsWString(4);
            e.RefName = r->GetAsWString(5);
            e.ValueName = r->GetAsWString(6);
            e.ExportCode = r->GetAsWString(7);
            e.BeTemplate = r->GetAsWString(8);
            e.BillGroupName = r->GetAsWString(9);
            // The order must be that of the flag columns in the select, which take columns 10 to
            // 19: prepaid_usage is 10 and group_diff_month 19. A column added before them shifts
            // the offset below.
            bool *flags[] = {&e.PrepaidUsage, &e.UseSeparate, &e.UseBillEntryName, &e.UseTp, &e.UseTt, &e.UseSeparateSGroup,
                             &e.UseTariff, &e.GroupWithSamePrice, &e.CheckOperPeriod, &e.GroupDiffMonth};
            // Only 1 counts as set; any other number reads as false.
            for (int i = 0; i < 10; ++i)
                *flags[i] = r->GetAsInteger(10 + i) == 1;
            out << e;
        }
        return out;
    });
}

QList<TDocEntries::TDetail> TDocEntries::Details(TbuDBConnection *ADB, qint64 AGroupId)
{
    return Read(ADB, [&] {
        QList<TDetail> out;
        if (AGroupId <= 0)
            return out;
        // Sorted by entry type first, so the service types of one entry come together.
        auto r = Rows(ADB, QStringLiteral("select d.entry_type_id, d.service_type_id, coalesce(st.name, ''), d.use_value_sum "
                                          "from doc_entry_type_details d join service_types st on st.service_type_id = d.service_type_id "
                                          "where d.doc_entry_group_id = :1 order by d.entry_type_id, st.name, d.service_type_id"),
                      {AGroupId});
        for (; !r->Eof(); r->Next())
            out << TDetail{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsWString(2), int(r->GetAsInteger(3))};
        return out;
    });
}

QList<TDocEntries::TServiceType> TDocEntries::ServiceTypes(TbuDBConnection *ADB, qint64 AGroupId)
{
    return Read(ADB, [&] {
        QList<TServiceType> out;
        // The group is tested in the join and not in a where clause, which would drop the service
        // types the group does not hold. Those come with entry type 0. Without a group the id is
        // bound as 0.
        auto r = Rows(ADB, QStringLiteral("select st.service_type_id, coalesce(d.entry_type_id, 0), coalesce(st.name, ''), "
                                          "coalesce(sc.name, ''), coalesce(at.name, '') from service_types st "
                                          "left join doc_entry_type_details d on d.service_type_id = st.service_type_id "
                                          "and d.doc_entry_group_id = :1 "
                                          "left join service_classes sc on sc.service_class = st.service_class "
                                          "left join accounting_types at on at.accounting_type = st.accounting_type "
                                          "order by st.name, st.service_type_id"),
                      {AGroupId > 0 ? QVariant(AGroupId) : QVariant(qint64(0))});
        for (; !r->Eof(); r->Next())
            out << TServiceType{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsWString(2), r->GetAsWString(3), r->GetAsWString(4)};
        return out;
    });
}

QList<TDocEntries::TEntryType> TDocEntries::EntryTypes(TbuDBConnection *ADB)
{
    return Read(ADB, [&] {
        QList<TEntryType> out;
        auto r = Rows(ADB, QStringLiteral("select bill_entry_type_id, coalesce(name, ''), coalesce(value_name, ''), "
                                          "coalesce(export_code, '') from bill_entry_types order by name, bill_entry_type_id"));
        for (; !r->Eof(); r->Next())
            out << TEntryType{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsWString(2), r->GetAsWString(3)};
        return out;
    });
}

QList<TDocEntries::TChoice> TDocEntries::BillGroups(TbuDBConnection *ADB)
{
    return Read(ADB, [&] {
        QList<TChoice> out;
        auto r = Rows(ADB, QStringLiteral("select bill_group_id, name from bill_groups order by name, bill_group_id"));
        for (; !r->Eof(); r->Next())
            out << TChoice{r->GetAsInteger(0), r->GetAsWString(1)};
        return out;
    });
}

// A parameter that is not set comes back as an empty string, which
// TDocEntryTemplateRules::HasGlobal takes as no default template.
QString TDocEntries::GlobalTemplate(TbuDBConnection *ADB)
{
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select coalesce(get_global_param('BE_TMPL'), '')"), QVariantList{}).toString();
    });
}

qint64 TDocEntries::SaveEntry(TbuDBConnection *ADB, qint64 AGroupId, qint64 ADocTypeId, const TLevelIds &AIds,
                              const TEntry &AEntry, qint64 AOldEntryTypeId, const QList<qint64> &AServiceTypeIds)
{
    // Built before the unit starts, as it needs nothing from the database.
    const QString json = EntryJson(AEntry);
    return InUnit(ADB, [&] {
        // The old entry type goes separately from the entry_type_id in the JSON, so the two can
        // differ when an entry is edited. For a new entry it is 0 and is sent as null, and so is a
        // group that does not exist yet; the level ids and the document type then say where the
        // group belongs. The caller should go on with the group id returned, not the one it
        // passed.
        return ADB
            ->Select(QStringLiteral("select bvx_doc_entries.save_entry(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as bigint), "
                                    "cast(:4 as bigint), cast(:5 as bigint), cast(:6 as bigint), cast(:7 as jsonb), "
                                    "cast(:8 as bigint), cast(:9 as bigint[]))"),
                     QVariantList{Id(AGroupId), Id(ADocTypeId), Id(AIds.ClientGroupId), Id(AIds.ClientId), Id(AIds.ContractId),
                                  Id(AIds.ServiceGroupId), json, Id(AOldEntryTypeId), IdArray(AServiceTypeIds)})
            .toLongLong();
    });
}

int TDocEntries::DeleteEntry(TbuDBConnection *ADB, qint64 AGroupId, qint64 AEntryTypeId)
{
    return InUnit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_doc_entries.delete_entry(cast(:1 as bigint), cast(:2 as bigint))"),
                           QVariantList{AGroupId, AEntryTypeId})
            .toInt();
    });
}

int TDocEntries::DeleteDetail(TbuDBConnection *ADB, qint64 AGroupId, qint64 AEntryTypeId, qint64 AServiceTypeId)
{
    return InUnit(ADB, [&] {
        return ADB
            ->Select(QStringLiteral("select bvx_doc_entries.delete_detail(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as bigint))"),
                     QVariantList{AGroupId, AEntryTypeId, AServiceTypeId})
            .toInt();
    });
}

int TDocEntries::SetServices(TbuDBConnection *ADB, qint64 AGroupId, qint64 AEntryTypeId, TServicesMode AMode,
                             const QList<qint64> &AServiceTypeIds, qint64 AMoveTo)
{
    // The routine takes the mode as a letter, and any mode other than smInclude and smExclude is
    // sent as a move. AMoveTo is 0 by default and then goes as null.
    const QString mode = AMode == smInclude ? QStringLiteral("I") : AMode == smExclude ? QStringLiteral("E") : QStringLiteral("M");
    return InUnit(ADB, [&] {
        return ADB
            ->Select(QStringLiteral("select bvx_doc_entries.set_services(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as varchar), "
                                    "cast(:4 as bigint[]), cast(:5 as bigint))"),
                     QVariantList{AGroupId, AEntryTypeId, mode, IdArray(AServiceTypeIds), Id(AMoveTo)})
            .toInt();
    });
}

int TDocEntries::SetValueSum(TbuDBConnection *ADB, qint64 AGroupId, const QList<QPair<qint64, qint64>> &APairs, int AValue)
{
    // The pairs are split into two arrays that belong together by position: (4, 10) and (4, 11)
    // become {4, 4} and {10, 11}. Both must keep the same length and order.
    QList<qint64> entries, services;
    for (const auto &p : APairs) {
        entries << p.first;
        services << p.second;
    }
    return InUnit(ADB, [&] {
        return ADB
            ->Select(QStringLiteral("select bvx_doc_entries.set_value_sum(cast(:1 as bigint), cast(:2 as bigint[]), "
                                    "cast(:3 as bigint[]), cast(:4 as integer))"),
                     QVariantList{AGroupId, IdArray(entries), IdArray(services), AValue})
            .toInt();
    });
}

int TDocEntries::SetOrders(TbuDBConnection *ADB, qint64 AGroupId, const QList<QPair<qint64, qint64>> &AEntryOrders)
{
    // Renumbering gives an empty list when the entries are already numbered 1..n, and then no unit
    // of work is started.
    if (AEntryOrders.isEmpty())
        return 0;
    // Again two arrays matched by position: the entry type and its new order.
    QList<qint64> entries, orders;
    for (const auto &p : AEntryOrders) {
        entries << p.first;
        orders << p.second;
    }
    return InUnit(ADB, [&] {
        return ADB
            ->Select(QStringLiteral("select bvx_doc_entries.set_orders(cast(:1 as bigint), cast(:2 as bigint[]), cast(:3 as bigint[]))"),
                     QVariantList{AGroupId, IdArray(entries), IdArray(orders)})
            .toInt();
    });
}

// Looks in the server's catalogue for the procedure that Transfer calls, so it can be asked before
// a transfer is offered. The count may exceed 1 when the name has several forms, hence the test
// for more than 0.
bool TDocEntries::CanTransfer(TbuDBConnection *ADB)
{
    return Read(ADB, [&] {
        return ADB->Select(QStringLiteral("select count(*) from pg_proc p where p.proname = 'cpy_doc_entry_group_for_client' "
                                          "and p.pronamespace = 'brovix'::regnamespace"),
                           QVariantList{})
                   .toLongLong()
               > 0;
    });
}

void TDocEntries::Transfer(TbuDBConnection *ADB, qint64 ASource, qint64 AClientId, qint64 ATarget)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call cpy_doc_entry_group_for_client(cast(:1 as bigint), null, cast(:2 as bigint), "
                                    "cast(:3 as bigint), null)"),
                     QVariantList{ASource, AClientId, ATarget}, TbuDBQueryOptions());
        // Only gives the lambda a value to return; Transfer itself has no result and reports
        // nothing back.
        return 0;
    });
}

bool TDocEntries::SwapAllowed(qint64 AOrderA, qint64 AOrderB)
{
    // Orders 3 and 4 can be swapped. Orders 5 and 5 cannot, as the swap would change nothing; 0
    // means that no order is stored, and 251 is past the upper limit.
    return AOrderA != AOrderB && AOrderA > 0 && AOrderB > 0 && AOrderA <= 250 && AOrderB <= 250;
}

// Returns only the entries whose number changes, as pairs of entry type and new order, the form
// SetOrders takes.
QList<QPair<qint64, qint64>> TDocEntries::Renumbering(const QList<TEntry> &AEntriesInOrder)
{
    QList<QPair<qint64, qint64>> out;
    qint64 n = 0;
    // The counter grows for each entry, changed or not, because it is increased inside the
    // condition. Orders 1, 3, 3, 0 give 2 for the second entry and 4 for the fourth; the first and
    // third already match.
    for (const TEntry &e : AEntriesInOrder)
        if (++n != e.SortOrder)
            out << qMakePair(e.EntryTypeId, n);
    return out;
}

namespace {

// Shown when the caption holds the text; a node hidden by kind is shown for a shown child.
bool FilterNode(const TDocEntries::TLevelNode &N, const QString &AUpper, TDocEntries::TFiltered &AOut)
{
    AOut.Caption = N.Caption;
    // Contracts and service groups are not in this list, so they are never marked hidden.
    const bool hides = N.Kind == TDocEntries::lvDefault || N.Kind == TDocEntries::lvClientGroup || N.Kind == TDocEntries::lvClient;
    // AUpper is expected trimmed and in upper case, as Filter prepares it. A node with an empty
    // caption counts as a hit.
    const bool hit = N.Caption.isEmpty() || N.Caption.toUpper().contains(AUpper);
    bool below = false;
    // In the branch without a hit FilterNode is called before below is looked at; the other way
    // round, the first match would stop the remaining siblings from being filtered and leave their
    // copies empty.
    for (const TDocEntries::TLevelNode &c : N.Children) {
        TDocEntries::TFiltered f;
        if (hit)
            f = TDocEntries::Filter(c, QString()); // a hit's subtree stays visible
        else
            below = FilterNode(c, AUpper, f) || below;
        AOut.Children << f;
    }
    // A contract that does not match is itself not marked hidden, but it returns false, so it does
    // not keep its client or client group visible.
    AOut.Hidden = hides && !hit && !below;
    return hit || below;
}

} // namespace

TDocEntries::TFiltered TDocEntries::Filter(const TLevelNode &ARoot, const QString &AText)
{
    TFiltered out;
    // Upper case on both sides makes the search ignore case, and text of blanks only is the same
    // as no filter.
    const QString text = AText.trimmed().toUpper();
    // Without text the subtree is copied with nothing hidden. FilterNode relies on this for the
    // nodes below a hit, and since this branch calls only Filter, the two cannot call each other
    // without end. In both branches the copy keeps the order and number of children, so it can be
    // matched to the tree by position.
    if (text.isEmpty()) {
        out.Caption = ARoot.Caption;
        for (const TLevelNode &c : ARoot.Children)
            out.Children << Filter(c, QString());
        return out;
    }
    FilterNode(ARoot, text, out);
    return out;
}

QString TDocEntryTemplateRules::Stored(const QString &AText, bool AUpdated, bool AWasOwn) const
{
    // With the default "A" and the text "A", an untouched entry without its own template stores an
    // empty string and so goes on following the default. If the user typed it, or it was the
    // entry's own before, "A" is stored and a later change of the default does not affect the
    // entry. The texts are compared exactly, blanks and case included.
    if (HasGlobal() && AText == Global && !AUpdated && !AWasOwn)
        return QString();
    return AText;
}

QString TDocEntryTemplateRules::Refusal(bool AUseTemplate, const QString &AText, const QString &ACaption) const
{
    // Blank text is refused only if a template is to be used and there is no default to fall back
    // on.
    if (AUseTemplate && !HasGlobal() && AText.trimmed().isEmpty())
        return QStringLiteral("Укажите \"%1\"").arg(ACaption);
    return QString();
}

QString TDocEntryTemplateRules::OwnName(const QString &AName, const QString &ARefName)
{
    // Pairs with TEntry::Name, which shows the reference name when the own name is empty. An entry
    // left with the reference name therefore follows a later renaming there. The comparison minds
    // case, so a name that differs only in case is kept as an own name.
    return AName == ARefName ? QString() : AName;
}
