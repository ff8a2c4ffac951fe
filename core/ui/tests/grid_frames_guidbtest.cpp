// The grid frames over the test database: the link check list writes exactly the difference of
// the checks into the link table, and the select-record edit finds names of ids it does not list.
#include "ui/grid_frames.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/data_wrappers.h"

#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

struct FramesDb : ::testing::Test
{
    QTemporaryDir Home;
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    // Declared after the connection it is given, so it is destroyed before it.
    TbuDatabase db{conn.get()};
    // Created by db in SetUp; the fixture only keeps the pointers and deletes none of them.
    TbuDataContainer *services = nullptr, *links = nullptr;
    TbuField *svcId = nullptr, *svcName = nullptr, *linkClient = nullptr, *linkService = nullptr;

    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
        // Temporary tables belong to the database session, so the containers and the checks have
        // to use this same connection.
        bvxtest::execute(*conn, QStringLiteral("create temp table fd_services (id bigint primary key, name text)"));
        bvxtest::execute(*conn, QStringLiteral("create temp table fd_links (client_id bigint, service_id bigint, "
                                               "primary key (client_id, service_id))"));
        // Service 9 is in the table but is left out by the "id < 9" below, so it serves as the id
        // the list lacks.
        bvxtest::execute(*conn, QStringLiteral("insert into fd_services values (1, 'Интернет'), (2, 'Телефон'), "
                                               "(3, 'ТВ'), (4, 'Охрана'), (9, 'Архивная')"));
        // Client 10 starts with services 1 and 2. Client 11 has service 3 and shows whether saving
        // one client touches another.
        bvxtest::execute(*conn, QStringLiteral("insert into fd_links values (10, 1), (10, 2), (11, 3)"));
        // Committed so that the tables and rows survive the rollback in TearDown or one made
        // during a test.
        conn->Commit();
        services = db.CreateContainer(QStringLiteral("fd_services"), QStringLiteral("FD_SERVICES"));
        svcId = services->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        svcName = services->CreateField(QStringLiteral("name"), fkData, ftuWideString, {}, QStringLiteral("name"));
        links = db.CreateContainer(QStringLiteral("fd_links"), QStringLiteral("FD_LINKS"));
        // Both fields are marked as key, as in the table, because a link is identified only by
        // client and service together.
        linkClient = links->CreateField(QStringLiteral("client_id"), fkData, ftuInt64, ffuPrimaryKey,
                                        QStringLiteral("client_id"));
        linkService = links->CreateField(QStringLiteral("service_id"), fkData, ftuInt64, ffuPrimaryKey,
                                         QStringLiteral("service_id"));
        // Loads the rows with ids 1 to 4, which are all that the frames can show and check.
        services->SQLAutoSelectRecords(QStringLiteral("id < 9"));
    }
    void TearDown() override
    {
        // Rolls back first: after a failed statement PostgreSQL refuses further commands in the
        // same transaction, and the drops below would fail too.
        conn->Rollback();
        bvxtest::execute(*conn, QStringLiteral("drop table if exists fd_services"));
        bvxtest::execute(*conn, QStringLiteral("drop table if exists fd_links"));
        conn->Commit();
        FreeGlobalConfig();
    }
    // Asks the table itself and not the container, so it shows what was really written. The ids
    // are sorted to give a fixed text such as "1,4", and coalesce turns the null of a client
    // without links into an empty text.
    QString Linked(qint64 Client)
    {
        return conn
            ->Select(QStringLiteral("select coalesce(string_agg(service_id::text, ',' order by service_id), '') "
                                    "from fd_links where client_id = %1")
                         .arg(Client),
                     static_cast<TbuBindVariables *>(nullptr))
            .toString();
    }
    // Searches only the loaded rows, so it is meant for ids 1 to 4.
    TbuRecord Service(qint64 Id)
    {
        TbuRecord R = nullptr;
        services->Records()->Locate(svcId, QVariant(Id), R);
        return R;
    }
};

TEST_F(FramesDb, LinkCheckListSavesOnlyTheDifference)
{
    QWidget host;
    auto *F = new TswDataFrameWrBelongs(&host);
    F->setObjectName("links");
    F->PrepareView(services, nullptr, true);
    F->PrepareBelongs(links, linkService, linkClient);
    // Checks the services linked to client 10, here 1 and 2. The view and the link fields have to
    // be prepared before, since the checks are set on the view's rows from the link table.
    F->Load(QVariant(qint64(10)));
    TbuRecordArray Checked;
    F->Wrapper()->CheckedRecords(Checked);
    EXPECT_EQ(Checked.size(), 2u);
    EXPECT_TRUE(F->Wrapper()->IsRecordChecked(Service(1)));
    EXPECT_FALSE(F->CanRefresh());

    // Uncheck one, check another: one delete and one insert; the rest stays.
    F->vstData->SetCheckState(F->Wrapper()->NodeOfRecord(Service(2)), csUncheckedNormal);
    F->vstData->SetCheckState(F->Wrapper()->NodeOfRecord(Service(4)), csCheckedNormal);
    // The changed checks reach the table only here. Service 1 stays, 2 goes and 4 is added, which
    // gives "1,4", and the row of client 11 is left alone.
    F->Save(QVariant(qint64(10)));
    EXPECT_EQ(Linked(10), "1,4");
    EXPECT_EQ(Linked(11), "3");
    TswDataFrameWrBelongs::Save(nullptr, QVariant(1)); // nothing on a nil frame
}

TEST_F(FramesDb, ReadOnlyLinkListKeepsItsChecks)
{
    QWidget host;
    auto *F = new TswDataFrameWrBelongs(&host);
    F->setObjectName("links");
    // Set before the view is prepared and the links are loaded. The load must still show the
    // stored links; only changes by check box are refused.
    F->SetReadOnly(true);
    F->PrepareView(services, svcId, false);
    F->PrepareBelongs(links, linkService, linkClient);
    F->Load(QVariant(qint64(11)));
    // The refusal is reported by the result, and the save that follows finds nothing to write.
    EXPECT_FALSE(F->vstData->SetCheckState(F->Wrapper()->NodeOfRecord(Service(1)), csCheckedNormal));
    F->Save(QVariant(qint64(11)));
    EXPECT_EQ(Linked(11), "3");
}

TEST_F(FramesDb, SelectRecordEditNamesIdsTheListLacks)
{
    TbuDataContainer *clients = db.CreateContainer(QStringLiteral("clients_x"), QString());
    clients->CreateField(QStringLiteral("service_id"), fkData, ftuInt64);
    // A record being inserted is enough to carry the id. It is given up by UserCancel at the end
    // and never saved.
    TbuRecord Rec = clients->UserInsert();
    QWidget form;
    auto *Edit = new QLineEdit(&form);
    auto *Label = new QLabel(&form);
    TWrapperList List(clients);
    auto *W = new TSelectRecordWrapper(&List, services->Records(), "id", "name", "service_id", QString(), Edit, Label,
                                       nullptr);
    // Puts the id into the record, lets the wrapper load it and returns the text the edit then
    // shows, so each check passes through the whole way from field to screen.
    const auto Shown = [&](qint64 Id) {
        clients->FieldByName(u"service_id")->SetAsInt64(Rec, Id);
        W->LoadValue(Rec);
        return Edit->text();
    };
    EXPECT_EQ(Shown(2), "Телефон");
    EXPECT_EQ(Shown(9), "Архивная") << "not listed: read from the table";
    // An id that is nowhere: an empty name, no error from painting code.
    EXPECT_EQ(Shown(404), "");
    // Asked twice on purpose: the answer for an unknown id must stay the same the second time.
    EXPECT_EQ(Shown(404), "");
    clients->UserCancel();
}

} // namespace
