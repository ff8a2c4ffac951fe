// The client lookups and the service-class lookups over a session with the program's metadata,
// without a data module.
#include "clientcard/data/client_lookups.h"
#include "references/data/service_class_lookups.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "client_data_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using clientdata::Param;
using clientdata::Sql;

// Checks the client and service-class lookups against a small seed with ids from 1 up, inserted
// once per process. Each test gets its own session, and the lookups are static calls that find
// their data without being handed a connection. Some tests read seeded rows, others first write a
// program parameter and expect the next call to follow it. Unknown ids are tried beside known
// ones, because callers depend on the neutral answer: false, 0 or an empty string.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Client 1 is tied to two client groups, 1 on its own row and 2 on its service group, which
    // the priority checks need. Client 2 has none in either place. The physical flags differ too,
    // for the caption test.
    Sql(R"(
insert into service_classes (service_class, name, wire_types) values ('T', 'Телефония', 'PL'), ('I', 'Интернет', 'E');
insert into call_types (service_class, call_type, name) values ('T', 'L', 'Местные'), ('T', 'M', 'Междугородные'),
  ('T', 'I', 'Международные'), ('I', 'X', 'Трафик');
insert into contract_activity_types (contract_activity_type_id, name, has_operators_distinct, has_many_wires)
  values (1, 'Связь', 1, 0), (2, 'Интернет', 0, 1);
insert into client_groups (client_group_id, name) values (1, 'Важные'), (2, 'Бюджетные');
insert into contract_state_types (contract_state_id, name) values (6, 'Действует');
insert into clients (client_id, code, name, client_group_id, physical) values (1, 'C001', 'Первый', 1, 1),
  (2, 'C002', 'Второй', null, 0);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (1, 1, 'Д-1', '2026-01-01'), (2, 2, 'Д-2', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, client_group_id) values
  (1, 1, 'Группа 1', '2026-01-01', 2), (2, 2, 'Группа 2', '2026-01-01', null);
)");
}

class ClientLookups : public ::testing::Test
{
protected:
    void SetUp() override { SeedOnce(); }
    // Built with the fixture object, so it exists before SetUp seeds the tables.
    ClientDataSession session;
};

TEST_F(ClientLookups, ReferenceRowsAndTheirFlags)
{
    // The two types have opposite flags, so a lookup that reads the wrong column or the wrong row
    // fails.
    EXPECT_TRUE(TClientLookups::HasOperatorsDistinct(1));
    EXPECT_FALSE(TClientLookups::HasOperatorsDistinct(2));
    EXPECT_FALSE(TClientLookups::HasContractActivityTypeManyWires(1));
    EXPECT_TRUE(TClientLookups::HasContractActivityTypeManyWires(2));
    EXPECT_EQ(TClientLookups::GetContractActivityTypeName(2), QStringLiteral("Интернет"));
    EXPECT_EQ(TClientLookups::GetClientGroupName(2), QStringLiteral("Бюджетные"));
    // An unknown row answers "no", not the flags of some other row.
    EXPECT_FALSE(TClientLookups::HasOperatorsDistinct(99));
    EXPECT_FALSE(TClientLookups::HasContractActivityTypeManyWires(99));
    EXPECT_EQ(TClientLookups::GetContractActivityTypeName(99), QString());
    EXPECT_EQ(TClientLookups::GetClientGroupName(99), QString());
}

TEST_F(ClientLookups, DatabaseAnswersAndTheirAbsence)
{
    // The path is service group 2, its contract 2, then that contract's client 2.
    EXPECT_EQ(TClientLookups::GetClientIDBySrvGroup(2), 2);
    EXPECT_EQ(TClientLookups::GetClientIDBySrvGroup(99), 0);
    EXPECT_EQ(TClientLookups::GetContractBySrvGroup(1), 1);
    EXPECT_EQ(TClientLookups::GetContractBySrvGroup(99), 0);
    // The second argument is a position counted from 1: the client's own group 1 comes first, then
    // group 2 of the service group, and a position past the last group gives 0.
    EXPECT_EQ(TClientLookups::GetClientGroupByPriority(1, 1), 1);
    EXPECT_EQ(TClientLookups::GetClientGroupByPriority(1, 2), 2);
    EXPECT_EQ(TClientLookups::GetClientGroupByPriority(1, 3), 0);
    // The names are joined in alphabetical order, which here is the reverse of the priority order
    // above.
    EXPECT_EQ(TClientLookups::GetClientGroupNames(1), QStringLiteral("Бюджетные, Важные"));
    EXPECT_EQ(TClientLookups::GetClientGroupNames(99), QString());
}

TEST_F(ClientLookups, SwitchesFollowTheirOwnParameter)
{
    // Pairs each parameter code with the function that reads it; a new switch needs only a line
    // here to get both checks.
    const std::pair<const char *, std::function<bool()>> switches[] = {
        {"g_use_payment_scheme", TClientLookups::UsingPaymentScheme},
        {"use_zone_groups_for_ph_codes", TClientLookups::UsingZoneGroupsForPhCodes},
        {"bal_account_needs_contract", TClientLookups::UsingBalAccountNeedsContract},
        {"null_zone_group_id_is_possible", TClientLookups::UsingNullZoneGroups},
        {"new_num_bill", TClientLookups::UsingNewNumBill},
    };
    for (const auto &[code, on] : switches) {
        SCOPED_TRACE(code);
        // The call right after this must see the new value, so an answer kept from an earlier read
        // would fail.
        Param(code, "1");
        EXPECT_TRUE(on());
        // Only its own parameter turns a switch on.
        for (const auto &[other, otherOn] : switches)
            if (other != code) {
                // Holds only while the other parameters are off. The comparison of codes is one of
                // pointers, which is enough because both come from the same table.
                EXPECT_FALSE(otherOn()) << other;
            }
        // Besides checking the way back, this leaves the switch off for the next pass, whose inner
        // loop expects it so.
        Param(code, "0");
        EXPECT_FALSE(on());
    }
}

TEST_F(ClientLookups, AddressCaptionByKindOfClient)
{
    // The general caption; the key with ".1" added overrides it for clients whose physical is 1.
    Param("cap.clients.legal_address_str", "Юр. адрес");
    Param("cap.clients.legal_address_str.1", "Адрес регистрации");
    TbuDataContainer &clients = *session.Database()->GetContainer(QStringLiteral("clients"));
    // Loads the records; Count and Locate below work on what it fetched.
    clients.SQLCheckUp(true, true);
    TbuField *field = clients.FieldByName(u"legal_address_str");
    TbuField *id = clients.FieldByName(u"client_id");
    const struct
    {
        qint64 Client;
        QString Caption;
    } cases[] = {
        {1, QStringLiteral("Адрес регистрации")}, // physical 1 has a caption of its own
        {2, QStringLiteral("Юр. адрес")},         // physical 0 has none: the general one
    };
    // Exactly the two seeded clients are expected, so another client in this database stops the
    // test here.
    ASSERT_EQ(clients.Records()->Count(), 2);
    for (const auto &c : cases) {
        TbuRecord r = nullptr;
        // Locate fills r, which the caption call needs to learn the kind of client.
        ASSERT_TRUE(clients.Locate(id, c.Client, r));
        EXPECT_EQ(TClientLookups::GetClientAddressCaption(field, r), c.Caption) << c.Client;
    }
    // Without a record there is no kind to go by, so the general caption is used.
    EXPECT_EQ(TClientLookups::GetClientAddressCaption(field, nullptr), QStringLiteral("Юр. адрес"));
    Param("cap.clients.legal_address_str", "");
    const QString own = TClientLookups::GetClientAddressCaption(field, nullptr);
    // The exact wording is left open: there must be some text, and it must not contain '&', which
    // marks a shortcut key in Qt captions.
    EXPECT_FALSE(own.isEmpty());
    EXPECT_FALSE(own.contains(u'&'));
}

TEST_F(ClientLookups, ServiceClasses)
{
    // The old content shows that the call replaces the string and does not append to it.
    QString text = QStringLiteral("old");
    TServiceClassLookups::GetCallTypesForServiceClass(u'T', text);
    std::sort(text.begin(), text.end());
    EXPECT_EQ(text, QStringLiteral("ILM"));
    // The string still holds "ILM" here, so an unknown class must clear it.
    TServiceClassLookups::GetCallTypesForServiceClass(u'Z', text);
    EXPECT_EQ(text, QString());
    TServiceClassLookups::GetWireTypesForServiceClass(u'T', text);
    EXPECT_EQ(text, QStringLiteral("PL"));
    TServiceClassLookups::GetWireTypesForServiceClass(u'Z', text);
    EXPECT_EQ(text, QString());

    // A class whose low 8 bits equal those of "T" (U+0154) must not list "T"; a null lists nothing.
    TbuDataContainer probe(session.Database(), QStringLiteral("probe_classes"));
    // A container filled by hand: its one char field stands in for any column of service classes.
    probe.CreateField(QStringLiteral("c"), fkData, ftuChar);
    // 0x0154 cut to 8 bits is 0x54, the code of 'T'.
    probe.AddRecord({QString(QChar(0x0154))});
    probe.AddRecord({QStringLiteral("I")});
    probe.AddRecord({QVariant()});
    probe.AddRecord({QStringLiteral("I")});
    QStringList names;
    QList<int> codes;
    // Fills two parallel lists: codes[i] is the character code of the class named names[i].
    TServiceClassLookups::GetUniqueServiceClasses(probe.Records(), probe.FieldByName(u"c"), names, codes);
    // Four rows leave one entry: U+0154 matches no class, the null is skipped and the second "I"
    // is a repeat.
    EXPECT_EQ(names, QStringList{QStringLiteral("Интернет")});
    EXPECT_EQ(codes, QList<int>{'I'});
}

} // namespace
