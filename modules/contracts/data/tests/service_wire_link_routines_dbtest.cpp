// The links of services and resources of a group: the objects a link may name and the owner's
// links written and read back.
#include "contracts/data/service_wire_link_routines.h"

#include "contracts_data_fixture.h"

namespace {

using namespace contracts_test;

class ServiceWireLinks : public ContractsData
{
};

TEST_F(ServiceWireLinks, TheObjectsOfTheGroupByDirection)
{
    const TServiceWireLinkRoutines r(db.get());
    QStringList wires, services;
    for (const auto &o : r.Objects(true, 9201))
        wires << o.Name;
    for (const auto &o : r.Objects(false, 9201))
        services << o.Name;
    EXPECT_EQ(wires, (QStringList{u"4950201"_qs, u"4950202"_qs}));
    EXPECT_EQ(services, (QStringList{u"Абонентская плата"_qs, u"Доступ"_qs}));
    EXPECT_TRUE(r.Objects(true, 9205).isEmpty());
}

TEST_F(ServiceWireLinks, LinksAreWrittenUpdatedAndDeletedForTheOwner)
{
    const TServiceWireLinkRoutines r(db.get());
    const QDate mar1(2026, 3, 1);
    // By service: the service owns links to resources; an empty begin takes today.
    r.Write(true, 9201, {{0, 9201, QVariant(2.5), mar1, QDate()}, {0, 9202, QVariant(), QDate(), QDate()}}, {}, false);
    QList<TServiceWireLinkRoutines::TLink> links = r.Links(true, 9201);
    ASSERT_EQ(links.size(), 2);
    // Latest begin first: today's link before March's.
    EXPECT_EQ(links[0].ObjId, 9202);
    EXPECT_EQ(links[0].BeginDt, QDate::currentDate());
    EXPECT_TRUE(links[0].Qty.isNull());
    EXPECT_EQ(links[1].ObjId, 9201);
    EXPECT_EQ(links[1].BeginDt, mar1);
    EXPECT_DOUBLE_EQ(links[1].Qty.toDouble(), 2.5);
    // The same rows seen from the resource.
    ASSERT_EQ(r.Links(false, 9201).size(), 1);
    EXPECT_EQ(r.Links(false, 9201)[0].ObjId, 9201);

    // An update with an empty begin keeps the row's own; a deleted link goes.
    TServiceWireLinkRoutines::TLink edited = links[1];
    edited.BeginDt = QDate();
    edited.EndDt = QDate(2026, 4, 1);
    r.Write(true, 9201, {edited}, {links[0].LinkId}, false);
    links = r.Links(true, 9201);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].BeginDt, mar1);
    EXPECT_EQ(links[0].EndDt, QDate(2026, 4, 1));
}

TEST_F(ServiceWireLinks, AFailedWriteWithItsOwnCommitRollsBack)
{
    const TServiceWireLinkRoutines r(db.get());
    // The second link names no resource: the first one must not stay.
    EXPECT_ANY_THROW(r.Write(true, 9203, {{0, 9201, QVariant(), QDate(2026, 3, 1), QDate()},
                                          {0, 999999, QVariant(), QDate(2026, 3, 1), QDate()}},
                             {}, true));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Q("select count(*) from service_client_wires where service_id = 9203"), "0");
}

} // namespace
