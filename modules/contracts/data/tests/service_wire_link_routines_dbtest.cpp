// The links of services and resources of a group: the objects a link may name and the owner's
// links written and read back.
#include "contracts/data/service_wire_link_routines.h"

#include "contracts_data_fixture.h"

#include "ground/exceptions.h"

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

TEST_F(ServiceWireLinks, OverlappingPeriodsOfOneResourceAndServiceAreRefused)
{
    const TServiceWireLinkRoutines r(db.get());
    using L = TServiceWireLinkRoutines::TLink;
    const QDate jan1(2026, 1, 1), jan31(2026, 1, 31), feb1(2026, 2, 1), mar1(2026, 3, 1);
    const struct
    {
        const char *what;
        QList<L> links;
        bool refused;
    } cases[] = {
        {"one period after the other", {{0, 9201, QVariant(), jan1, jan31}, {0, 9201, QVariant(), feb1, QDate()}}, false},
        {"a common day", {{0, 9201, QVariant(), jan1, feb1}, {0, 9201, QVariant(), feb1, QDate()}}, true},
        {"an open period over a later one", {{0, 9201, QVariant(), jan1, QDate()}, {0, 9201, QVariant(), mar1, QDate()}}, true},
        {"two resources in one period", {{0, 9201, QVariant(), jan1, QDate()}, {0, 9202, QVariant(), jan1, QDate()}}, false},
    };
    for (const auto &c : cases) {
        if (c.refused) {
            try {
                r.Write(true, 9203, c.links, {}, true);
                ADD_FAILURE() << c.what;
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().contains(u"Периоды связи ресурса с услугой пересекаются"_qs))
                    << c.what << ": " << e.Message().toStdString();
            }
        } else {
            EXPECT_NO_THROW(r.Write(true, 9203, c.links, {}, true)) << c.what;
        }
        EXPECT_EQ(Q("select count(*) from service_client_wires where service_id = 9203"),
                  c.refused ? "0" : std::to_string(c.links.size()))
            << c.what;
        Sql("delete from service_client_wires where service_id = 9203");
    }
    // A period moved away and another put into its place in one write: only the end counts.
    r.Write(true, 9203, {{0, 9201, QVariant(), jan1, QDate()}}, {}, true);
    L moved = r.Links(true, 9203).first();
    moved.EndDt = jan31;
    r.Write(true, 9203, {{0, 9201, QVariant(), feb1, QDate()}, moved}, {}, true);
    EXPECT_EQ(Q("select count(*) from service_client_wires where service_id = 9203"), "2");
    // A write that leaves the overlap to the commit is refused there too.
    auto pg = bvxtest::connectTestDb();
    bvxtest::exec(pg.get(), "begin");
    bvxtest::exec(pg.get(), "insert into service_client_wires (wire_id, service_id, begin_dt) values (9201, 9203, '2026-02-10')");
    EXPECT_ANY_THROW(bvxtest::exec(pg.get(), "commit"));
    EXPECT_EQ(Q("select count(*) from service_client_wires where service_id = 9203"), "2");
    Sql("delete from service_client_wires where service_id = 9203");
}

} // namespace
