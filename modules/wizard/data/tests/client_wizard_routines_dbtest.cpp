// The client wizard's routines over the demo database: the choices its steps offer, the rows
// each step writes and the parent it starts from, and the take of a free resource.
#include "wizard/data/client_wizard_routines.h"

#include "base/db_connection.h"
#include "qt_printers.h"
#include "test_connection.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace bvxtest;

namespace {

// Runs the client wizard's routines against the demo database and reads the written rows back with
// plain SQL, so that a routine is checked by what it stored and not only by what it returned.
// Every test gets a fixture object of its own, with a new connection prepared in SetUp and the
// lowest client id as its subject. Within a test the steps build on one another: later calls use
// the ids and changed rows of earlier ones, so their order matters. The fixed ids, such as 4201,
// 4202 and 201, have to exist in the demo data.
class ClientWizardRoutines : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    // A plain pointer into conn, which owns the connection; conn must stay declared before it, as
    // members are initialised in order of declaration.
    TbuDBConnection *c = conn.get();
    qint64 client = 0;

    void SetUp() override
    {
        // Temporary tables belong to one session in PostgreSQL, so this is called for each new
        // connection.
        execute(*c, QStringLiteral("call bvx_create_temp_tables()"));
        client = N(u"select min(client_id) from clients"_qs);
        // Contracts take their numbers from the numerators, as the contract step has it.
        TClientWizardRoutines::SetNumerateContracts(c, true);
    }
    // A null result becomes an empty text here and 0 in N, so the queries below turn nulls into
    // visible marks such as '-' or -1 where the difference matters.
    QString Q(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toString(); }
    qint64 N(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toLongLong(); }
};

// Keeps the order of the choices, so a caller can check the sorting too. The default empty prefix
// lets every key through.
QStringList Keys(const QList<TWizardChoice> &Choices, const QString &Prefix = {})
{
    QStringList out;
    for (const TWizardChoice &c : Choices)
        if (c.Key.toString().startsWith(Prefix))
            out << c.Key.toString();
    return out;
}

TEST_F(ClientWizardRoutines, TheChoicesFollowTheirRestrictions)
{
    // Packages: options apart, a zone scheme lets packages without one through, a package group narrows.
    const qint64 group = c->GetNextSequence(u"tariff_package_groups_seq"_qs);
    execute(*c, u"insert into tariff_package_groups (tariff_package_group_id, name) values (%1, 'wizard test')"_qs.arg(group));
    // Only 4202 enters the new group, which is why the last case expects it alone.
    execute(*c, u"update tariff_packages set tariff_package_group_id = %1 where tariff_package_id = 4202"_qs.arg(group));
    struct Case
    {
        const char *Name;
        bool Options;
        qint64 Zone, Group;
        QStringList Expected;
    };
    // Zone 0 and group 0 mean no restriction: 4201 passes with zone 0 although zone 99 excludes
    // it, and the grouped 4202 passes with group 0. Package 4202 has no zone scheme, so it remains
    // under 99 as well.
    const Case cases[] = {
        {"packages", false, 0, 0, {u"4201"_qs, u"4202"_qs}},
        {"options", true, 0, 0, {u"4203"_qs}},
        {"the packages of a zone scheme and those of none", false, 4201, 0, {u"4201"_qs, u"4202"_qs}},
        {"another zone scheme", false, 99, 0, {u"4202"_qs}},
        {"a package group", false, -1, group, {u"4202"_qs}},
    };
    for (const Case &k : cases) {
        // Adds the case's name to a failure message; as the check is an EXPECT, the remaining
        // cases still run.
        SCOPED_TRACE(k.Name);
        // The prefix leaves only the demo packages with ids from 4200 to 4209 or longer ids
        // beginning the same way, so other packages in the database do not disturb the comparison.
        QStringList got = Keys(TClientWizardRoutines::TariffPackages(c, k.Options, k.Zone, k.Group), u"420"_qs);
        got.sort();
        EXPECT_EQ(got, k.Expected);
    }
    // Must come after the loop, whose cases still expect 4201.
    execute(*c, u"update tariff_packages set is_obsolete = 1 where tariff_package_id = 4201"_qs);
    EXPECT_FALSE(Keys(TClientWizardRoutines::TariffPackages(c, false, 0, 0)).contains(u"4201"_qs));

    // Sources: the active first, the others grey.
    execute(*c, u"update sources set is_active = 0 where source_id = 201"_qs);
    // Both the name late in the alphabet and the id above 201 would put this source last, so its
    // first place shows that activity is sorted before them.
    execute(*c, u"insert into sources (source_id, name, service_class) values (4299, 'Яя станция', 'T')"_qs);
    const QList<TWizardChoice> sources = TClientWizardRoutines::Sources(c, u'T');
    // An ASSERT, because the next lines index the list and must not run on a shorter one.
    ASSERT_EQ(Keys(sources), (QStringList{u"4299"_qs, u"201"_qs}));
    EXPECT_FALSE(sources[0].Inactive);
    EXPECT_TRUE(sources[1].Inactive);
    // A null class lifts the restriction: class T alone has the two sources above, so a third must
    // come from another class.
    EXPECT_GE(TClientWizardRoutines::Sources(c, QChar()).size(), 3);

    // Resource types: those of the class; a source's protocol narrows them further.
    EXPECT_EQ(Keys(TClientWizardRoutines::WireTypes(c, u'T', 0)), (QStringList{u"R"_qs, u"P"_qs}));
    // The protocol allows only type P. Once source 4299 uses it, the list for that source shrinks
    // from R and P to P, while source 0 above means no source restriction.
    execute(*c, u"insert into protocols (protocol, name, service_class, wire_types) values ('W', 'wizard', 'T', 'P')"_qs);
    execute(*c, u"update sources set protocol = 'W' where source_id = 4299"_qs);
    EXPECT_EQ(Keys(TClientWizardRoutines::WireTypes(c, u'T', 4299)), (QStringList{u"P"_qs}));
    EXPECT_EQ(Keys(TClientWizardRoutines::ServiceClasses(c, u"IT"_qs)), (QStringList{u"I"_qs, u"T"_qs}));
    EXPECT_EQ(TClientWizardRoutines::WireSearchType(c, u"N"_qs).toString(), u"I"_qs);
    // An unknown type gives an empty value, not an error.
    EXPECT_EQ(TClientWizardRoutines::WireSearchType(c, u"?"_qs).toString(), QString());

    // Operators: only those with a priority, by priority.
    QStringList operators;
    for (const TWizardOperator &o : TClientWizardRoutines::Operators(c))
        operators << o.OperCode;
    // Only the first two are compared, so further operators with a lower place in the demo data do
    // no harm.
    EXPECT_EQ(operators.mid(0, 2), (QStringList{u"MGRT"_qs, u"MGTT"_qs}));
    EXPECT_FALSE(operators.contains(u"LOCAL"_qs));
    TWizardOperator found;
    EXPECT_TRUE(TClientWizardRoutines::FindOperator(c, 2, u"MGTT"_qs, found));
    EXPECT_EQ(found.Name, u"ТрансТелеКом"_qs);
    EXPECT_FALSE(TClientWizardRoutines::FindOperator(c, 1, u"MGTT"_qs, found)) << "the priority and the code together";
}

TEST_F(ClientWizardRoutines, TheContractsAndTheGroupAreWrittenAndReadBackAsTheirParent)
{
    // The contract type is passed as 0 and is expected back as null, shown as -1 in the check
    // below.
    const qint64 main = TClientWizardRoutines::CreateMainContract(c, client, 0, 4201);
    // Hours, minutes and seconds are all non-zero, so a lost time part would show when the date is
    // read back.
    const QDateTime begin(QDate(2026, 2, 3), QTime(10, 11, 12));
    const qint64 sub = TClientWizardRoutines::CreateSubContract(c, client, main, u"MGRT"_qs, begin, 4201);
    TClientWizardRoutines::CreateContractAccount(c, main, client, u"RUB"_qs);
    EXPECT_EQ(Q(u"select concat_ws('|', client_id, coalesce(contract_type_id, -1), contract_activity_type_id, "
                u"begin_dt is not null) from client_contracts where contract_id = :1"_qs,
                {main}),
              u"%1|-1|4201|t"_qs.arg(client));
    EXPECT_EQ(Q(u"select concat_ws('|', par_contract_id, oper_code, begin_dt) from client_contracts where contract_id = :1"_qs,
                {sub}),
              u"%1|MGRT|2026-02-03 10:11:12"_qs.arg(main));
    // The query covers both contracts but expects one account, which proves that the subcontract
    // got none. The category D is not passed in; the routine supplies it.
    EXPECT_EQ(Q(u"select string_agg(concat_ws('|', contract_id, account_cat, currency), ' ' order by contract_id) "
                u"from accounts where contract_id in (:1, :2)"_qs,
                {main, sub}),
              u"%1|D|RUB"_qs.arg(main));

    const qint64 group =
        TClientWizardRoutines::CreateServiceGroup(c, u"Группа"_qs, QChar(), main, 0, 4201, QDateTime(QDate(2026, 2, 1), QTime()));
    // concat_ws skips nulls, so without coalesce a null class or zone would vanish from the text
    // and shift the fields. The null character and zone 0 passed above must both be stored as
    // null.
    EXPECT_EQ(Q(u"select concat_ws('|', coalesce(service_class, '-'), coalesce(zone_group_id, -1), name) "
                u"from service_groups where service_group_id = :1"_qs,
                {group}),
              u"-|-1|Группа"_qs);
    EXPECT_EQ(Q(u"select concat_ws('|', tariff_package_id, begin_dt, coalesce(end_dt::text, 'open')) "
                u"from service_group_packages where service_group_id = :1"_qs,
                {group}),
              u"4201|2026-02-01 00:00:00|open"_qs);
    qint64 package = 0;
    QString name;
    ASSERT_TRUE(TClientWizardRoutines::ServiceGroupPackage(c, group, package, name));
    EXPECT_EQ(package, 4201);
    EXPECT_EQ(name, u"Телефония Стандарт"_qs);
    EXPECT_EQ(TClientWizardRoutines::TariffPackageName(c, 4201), name);
    EXPECT_EQ(TClientWizardRoutines::TariffPackageName(c, 987654), QString());
    EXPECT_TRUE(TClientWizardRoutines::TariffPackageGroup(c, 4201).isNull());

    // A second group with class and zone scheme filled in, so that the parent row has a non-zero
    // value to return for each field checked.
    const qint64 zoned = TClientWizardRoutines::CreateServiceGroup(c, u"Т"_qs, u'T', main, 4201, 4201, QDateTime(QDate(2026, 2, 1), QTime()));
    const TWizardParentRow ofGroup = TClientWizardRoutines::ParentOfServiceGroup(c, zoned);
    EXPECT_EQ(ofGroup.ContractId, main);
    EXPECT_EQ(ofGroup.ActivityType, 4201);
    EXPECT_EQ(ofGroup.ZoneGroupId, 4201);
    EXPECT_EQ(ofGroup.ClientId, client);
    EXPECT_EQ(TClientWizardRoutines::ServiceGroupClassAndName(c, zoned), (QVariantList{u"T"_qs, u"Т"_qs}));
    EXPECT_EQ(TClientWizardRoutines::ServiceGroupClassAndName(c, group).value(0).toString(), QString());
    // The parent row describes the contract asked for, here the subcontract itself and not its
    // main contract. It has no zone scheme, hence 0.
    const TWizardParentRow ofContract = TClientWizardRoutines::ParentOfContract(c, sub);
    EXPECT_EQ(ofContract.ContractId, sub);
    EXPECT_EQ(ofContract.BeginDt.toDateTime(), begin);
    EXPECT_EQ(ofContract.ZoneGroupId, 0);
    EXPECT_EQ(TClientWizardRoutines::ActivityTypeServiceClasses(c, 4202).toString(), u"I"_qs);
    EXPECT_TRUE(TClientWizardRoutines::ActivityTypeServiceClasses(c, 987654).isNull());
}

TEST_F(ClientWizardRoutines, AFreeResourceIsTakenOnlyWhileItIsFree)
{
    const qint64 contract = TClientWizardRoutines::CreateMainContract(c, client, 4201, 4201);
    const QDateTime from(QDate(2026, 1, 1), QTime());
    // Two groups on one contract compete for the same resource, 4201.
    const qint64 a = TClientWizardRoutines::CreateServiceGroup(c, u"A"_qs, u'T', contract, 0, 4201, from);
    const qint64 b = TClientWizardRoutines::CreateServiceGroup(c, u"B"_qs, u'T', contract, 0, 4201, from);
    // The state is looked up rather than written out, and must not be null because the calls below
    // bind it.
    const QVariant state = TClientWizardRoutines::AvailableWireState(c);
    ASSERT_FALSE(state.isNull());
    // A fixed day handed to the routine, so the result does not depend on the clock.
    const QDateTime today = QDateTime(QDate(2026, 6, 1), QTime());
    // The result is the number of resources taken: 1 on success, 0 when the resource is occupied
    // or does not exist.
    EXPECT_EQ(TClientWizardRoutines::AttachFreeWire(c, a, 4201, 2, state, today), 1);
    EXPECT_EQ(Q(u"select concat_ws('|', service_group_id, wire_qty, state_id) from client_wires where wire_id = 4201"_qs),
              u"%1|2|%2"_qs.arg(a).arg(state.toString()));
    EXPECT_EQ(TClientWizardRoutines::AttachFreeWire(c, b, 4201, 1, state, today), 0) << "it is in a group now";
    // The end date is one day before the day passed in, so the resource counts as free again
    // although its row still names group a.
    execute(*c, u"update client_wires set end_dt = '2026-05-31' where wire_id = 4201"_qs);
    EXPECT_EQ(TClientWizardRoutines::AttachFreeWire(c, b, 4201, 1, state, today), 1) << "its period in the group ended";
    // Taking it again must also clear the old end date, or the new group would hold a resource
    // whose period is already over.
    EXPECT_EQ(Q(u"select concat_ws('|', service_group_id, coalesce(end_dt::text, 'open')) from client_wires where wire_id = 4201"_qs),
              u"%1|open"_qs.arg(b));
    EXPECT_EQ(TClientWizardRoutines::AttachFreeWire(c, b, 987654, 1, state, today), 0);

    const qint64 wire = TClientWizardRoutines::CreateWire(
        c, a, TWizardWire{201, u"P"_qs, u"4957009999"_qs, 1, QDateTime(QDate(2026, 6, 1), QTime())}, QVariant(u"A"_qs));
    EXPECT_EQ(Q(u"select concat_ws('|', service_group_id, source_id, wire_type, name, state_id) "
                u"from client_wires where wire_id = :1"_qs,
                {wire}),
              u"%1|201|P|4957009999|A"_qs.arg(a));
    EXPECT_EQ(TClientWizardRoutines::WireQty(c, wire).toLongLong(), 1);
}

TEST_F(ClientWizardRoutines, TheClientsParametersAndThePeopleWithTheirContactsAreWritten)
{
    TClientWizardRoutines::AddClientParam(c, client, u"C_INN"_qs, u"7701234567"_qs);
    // All values of the code are joined, so a second row would show up as "x,7701234567". This
    // relies on the demo client having no such parameter beforehand.
    EXPECT_EQ(Q(u"select string_agg(value, ',') from client_params where client_id = :1 and param_code = 'C_INN'"_qs, {client}),
              u"7701234567"_qs);

    // The test draws the id itself because both calls need it: the person is written first, then
    // the contact that refers to it.
    const qint64 person = c->GetNextSequence(u"contact_persons_seq"_qs);
    TClientWizardRoutines::AddContactPerson(c, person, client, u"Иванов"_qs, QVariant(), QVariant(), u"Директор"_qs,
                                            QVariant(), QVariant());
    TClientWizardRoutines::AddPersonContact(c, person, u"EMAIL"_qs, u"boss@example.ru"_qs);
    // The begin date is not passed in; the routine has to set it to the current day. The
    // comparison is made in SQL, so it uses the database's clock and not the test machine's.
    EXPECT_EQ(Q(u"select concat_ws('|', last_name, coalesce(first_name, '-'), position, begin_dt = localtimestamp(0)::date) "
                u"from contact_persons where person_id = :1"_qs,
                {person}),
              u"Иванов|-|Директор|t"_qs);
    EXPECT_EQ(Q(u"select value from person_contacts where person_id = :1 and param_code = 'EMAIL'"_qs, {person}),
              u"boss@example.ru"_qs);
}

} // namespace
