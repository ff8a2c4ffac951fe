// The all-clients list's condition run against the database: each filter picks the clients it
// names and binds its values; the chosen client's name; the template dialogs' choices.
#include "clientcard/data/all_clients_routines.h"
#include "clientcard/data/client_templates_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include "client_data_session.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using clientdata::Sql;

// Seeds the rows once for the whole process, and the tests below only read them. The three clients
// differ in each filtered property: 531 has group 501 as its main group, 532 has it only as an
// additional one, and 533 belongs to another.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    // Set before the insert runs: after a failed seed, the next test does not try the same rows
    // again.
    done = true;
    Sql(R"(
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into client_groups (client_group_id, name) values (501, 'Основная'), (502, 'Другая');
insert into client_types (client_type_id, name) values (511, 'Тип');
insert into client_state_types (client_state_id, name) values (521, 'Состояние');
insert into clients (client_id, code, name, physical, client_group_id, client_type_id, state_id, app, postal_address_str)
  values (531, 'A-531', 'Ромашка', 0, 501, 511, null, null, 'ул. Садовая'),
         (532, 'A-532', 'Иван 50%', 1, null, null, 521, 'Z', null),
         (533, 'A-533', 'Лютик', 0, 502, null, null, 'B', 'ул. Ромашковая');
-- A directory address is kept by its row's id.
insert into addresses (address_id, custom_address) values (571, 'ул. Лесная, д. 7');
update clients set legal_address_str = '571' where client_id = 532;
insert into clients_groups_belongs (client_id, client_group_id) values (532, 501);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (541, 533, 'РОМ-1', '2026-01-01');
insert into reports (report_id, name) values (551, 'Счёт'), (552, 'Акт'), (553, 'Акт');
insert into bill_groups (bill_group_id, name) values (561, 'Юг'), (562, 'Север');
)");
}

// The session is a member, so it is built with the fixture object, before SetUp runs the seed.
class AllClientsRoutines : public ::testing::Test
{
protected:
    void SetUp() override { SeedOnce(); }
    ClientDataSession session;

    // The seeded clients the filter's condition selects.
    QList<qint64> Matching(const TClientsFilter &F)
    {
        // An empty condition means no filter, but empty brackets would be a syntax error, hence
        // the 1 = 1. The brackets also keep an "or" inside the condition from reaching past the
        // range 531 to 533, which shuts out other clients.
        TbuBindVariables binds;
        QString where = BuildClientsCondition(F, binds);
        if (where.isEmpty())
            where = u"1 = 1"_qs;
        auto rows = session.DB()->Select(u"select c.client_id from clients c where c.client_id between 531 and 533 and ("_qs
                                             + where + u") order by c.client_id"_qs,
                                         {}, &binds);
        QList<qint64> ids;
        for (; !rows->Eof(); rows->Next())
            ids << rows->GetAsInteger(0);
        return ids;
    }
};

TEST_F(AllClientsRoutines, EachFilterPicksItsClients)
{
    const struct
    {
        const char *Name;
        std::function<void(TClientsFilter &)> Set;
        // In ascending order, as Matching sorts by id.
        QList<qint64> Ids;
    } cases[] = {
        {"none", [](TClientsFilter &) {}, {531, 532, 533}},
        {"main or additional group", [](TClientsFilter &f) { f.ClientGroupId = 501; }, {531, 532}},
        {"natural persons", [](TClientsFilter &f) { f.ClientForm = 1; }, {532}},
        {"legal entities", [](TClientsFilter &f) { f.ClientForm = 0; }, {531, 533}},
        {"type", [](TClientsFilter &f) { f.ClientTypeId = 511; }, {531}},
        {"state", [](TClientsFilter &f) { f.ClientStateId = 521; }, {532}},
        {"own base, with no mark too", [](TClientsFilter &f) { f.ClientApp = u'B'; }, {531, 533}},
        {"second base", [](TClientsFilter &f) { f.ClientApp = u'Z'; }, {532}},
        {"name or address", [](TClientsFilter &f) { f.SearchText = u"ромаш"_qs; }, {531, 533}},
        {"address ignored", [](TClientsFilter &f) {
             // Both 531 and 533 match this text in the case before: 531 by its name, 533 only by
             // its postal address. Ignoring the address therefore drops 533.
             f.SearchText = u"ромаш"_qs;
             f.PostalAddressIgnored = true;
         }, {531}},
        {"a directory address by its text", [](TClientsFilter &f) { f.SearchText = u"лесная"_qs; }, {532}},
        {"not by its row's id", [](TClientsFilter &f) { f.SearchText = u"571"_qs; }, {}},
        {"contract", [](TClientsFilter &f) {
             // With its hyphen the text occurs in no seeded name or address, only in the number of
             // 533's contract, so a hit shows that the contracts were searched.
             f.SearchText = u"РОМ-"_qs;
             f.NameFilterTags = {2};
         }, {533}},
        {"a per cent sign is a letter", [](TClientsFilter &f) { f.SearchText = u"50%"_qs; }, {532}},
        {"a quote is a letter", [](TClientsFilter &f) { f.SearchText = u"' or 1 = 1 --"_qs; }, {}},
        {"all together", [](TClientsFilter &f) {
             // The conditions narrow each other: the group leaves 531 and 532, the legal form
             // drops 532, and the text fits the code of the remaining 531.
             f.ClientGroupId = 501;
             f.ClientForm = 0;
             f.SearchText = u"A-5"_qs;
         }, {531}},
        {"exact list", [](TClientsFilter &f) {
             // Group 502 alone would give only 533. That 531 is expected too shows that the list
             // overrides the other filter.
             f.SelectFirst = u"533, 531"_qs;
             f.ClientGroupId = 502;
         }, {531, 533}},
    };
    for (const auto &c : cases) {
        // A fresh filter for each case, so that no field set by one case leaks into the next.
        TClientsFilter f;
        c.Set(f);
        EXPECT_EQ(Matching(f), c.Ids) << c.Name;
    }
}

TEST_F(AllClientsRoutines, ClientName)
{
    // The starting value tells a variable that was written from one left alone: an unknown client
    // must return false and keep "old".
    QString name = u"old"_qs;
    EXPECT_TRUE(TAllClientsRoutines::ClientName(532, name));
    EXPECT_EQ(name, u"Иван 50%"_qs);
    name = u"old"_qs;
    EXPECT_FALSE(TAllClientsRoutines::ClientName(999, name));
    EXPECT_EQ(name, u"old"_qs);
}

TEST_F(AllClientsRoutines, TemplateChoicesByName)
{
    // The whole list is compared, so one more report among the choices would fail the test,
    // wherever it sorts.
    QList<qint64> ids;
    for (const auto &c : TClientTemplatesRoutines::Reports())
        ids << c.Id;
    EXPECT_EQ(ids, (QList<qint64>{552, 553, 551})); // equal names by id
    ids.clear();
    QStringList names;
    // Север has the higher id but sorts first, which tells an order by name from one by id.
    for (const auto &c : TClientTemplatesRoutines::BillGroups(session.DB())) {
        ids << c.Id;
        names << c.Name;
    }
    EXPECT_EQ(ids, (QList<qint64>{562, 561}));
    EXPECT_EQ(names, (QStringList{u"Север"_qs, u"Юг"_qs}));
}

} // namespace
