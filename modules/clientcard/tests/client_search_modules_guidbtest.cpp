// The client search as another program shows it: the client list of the client card module over
// the modules' own metadata and the core's data module, with no clients program linked.
#include "clientcard/client_list_frame.h"

#include "modules_dm.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"

#include "test_connection.h"
#include "testdb.h"

#include <QComboBox>

namespace {

// Fixture that builds a client list frame on top of the base class's database for each test; the
// base is set up before the frame and torn down after it.
class ClientSearchOfTheModules : public bvxtest::ModulesDatabaseTest
{
protected:
    void SetUp() override
    {
        ModulesDatabaseTest::SetUp();
        // A fatal failure in the base SetUp merely returns from that function, so it is checked
        // here; the frame then stays null, which TearDown allows for.
        if (HasFatalFailure())
            return;
        // Written before the frame exists, so that building or initialising it already meets the
        // value false; the tests read the records straight after RunSearch.
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        frame = std::make_unique<TframeClientList>(nullptr);
        frame->Init();
        frame->Open();
    }
    void TearDown() override
    {
        if (frame) {
            frame->Close();
            frame->Done();
            frame.reset();
        }
        ModulesDatabaseTest::TearDown();
    }
    // Returns the client_id of the first record whose tbl equals Tbl, case included, or 0 when
    // there is none.
    qint64 Found(QChar Tbl)
    {
        TbuField *tbl = frame->dcSearch()->FieldByName(QStringLiteral("tbl"));
        TbuField *client = frame->dcSearch()->FieldByName(QStringLiteral("client_id"));
        for (TbuRecord r : *frame->dcSearch()->Records())
            if (tbl->AsChar(r) == Tbl)
                return client->AsInt64(r);
        return 0;
    }

    std::unique_ptr<TframeClientList> frame;
};

TEST_F(ClientSearchOfTheModules, FindsAClientAndItsContractWithoutTheClientsProgram)
{
    ASSERT_TRUE(frame->DataLoaded());
    auto c = bvxtest::connectTestDb();
    const qint64 romashka = std::stoll(bvxtest::scalar(c.get(), "select client_id from clients where export_code = 'EX-2001'"));
    const qint64 contractOwner = std::stoll(bvxtest::scalar(c.get(), "select client_id from clients where export_code = 'EX-2013'"));

    frame->SetSearchFlags(QStringLiteral("c"));
    frame->edSearch->setEditText(QStringLiteral("Ромашка"));
    frame->RunSearch({});
    EXPECT_EQ(Found(u'C'), romashka);

    // A contract row carries its owner's client_id, so the expected value is a client's id and not
    // a contract's.
    frame->SetSearchFlags(QStringLiteral("cc"));
    frame->edSearch->setEditText(QStringLiteral("/0013"));
    frame->RunSearch({});
    EXPECT_EQ(Found(u'T'), contractOwner);
}

// An address kept as the id of its row is found by the row's text; a legacy text by itself; the
// digits of an id are no address text.
TEST_F(ClientSearchOfTheModules, AnAddressStoredAsAnIdIsFoundByItsText)
{
    auto c = bvxtest::connectTestDb();
    const std::string client = bvxtest::scalar(c.get(), "select client_id from clients where export_code = 'EX-2001'");
    const std::string id = bvxtest::scalar(
        c.get(), "insert into addresses (custom_address, display_name) values ('Тестовая 7', 'г. Заречный, ул. Тестовая, д. 7') "
                 "returning address_id");
    // The column now holds the digits of the address id, not its text, so a match on "Тестовая"
    // has to come through the addresses row.
    bvxtest::exec(c.get(), "update clients set legal_address_str = '" + id + "' where client_id = " + client);

    frame->SetSearchFlags(QStringLiteral("adr"));
    frame->edSearch->setEditText(QStringLiteral("Тестовая"));
    frame->RunSearch({});
    EXPECT_EQ(Found(u'A'), std::stoll(client));
    TbuField *name = frame->dcSearch()->FieldByName(QStringLiteral("name"));
    // All rows are walked because the expected one need not come first; it must show display_name,
    // not custom_address or the stored id.
    bool shown = false;
    for (TbuRecord r : *frame->dcSearch()->Records())
        shown = shown || name->GetAsString(r) == QStringLiteral("Р: г. Заречный, ул. Тестовая, д. 7");
    EXPECT_TRUE(shown);

    // These digits are exactly what legal_address_str holds, so a search comparing the raw column
    // would return the client instead of 0.
    frame->edSearch->setEditText(QString::fromStdString(id));
    frame->RunSearch({});
    EXPECT_EQ(Found(u'A'), 0);
}

} // namespace
