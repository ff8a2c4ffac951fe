// The routines of the people of a client against the test database: the unit of work of the
// people editors, contact types and persons, the staff lists and access, and the web logins.
#include "clientcard/data/people_routines.h"
#include "clientcard/data/people_work.h"
#include "clientcard/data/web_user_routines.h"

#include "base/db_connection.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Runs the people and web login routines against a real database and checks what they leave there.
// Each test has two sessions: c, which is handed to the routines, and pg, which prepares rows and
// reads results. Since pg sees only what c has committed, the tests can tell pending work from
// finished work. The rows made once by Fixture are shared by the tests, so a test that changes
// them must put them back or touch only rows that no other test reads.
class PeopleRoutines : public ::testing::Test
{
protected:
    // Once per process; a failure fails the test instead of skipping it.
    static void Fixture()
    {
        static bool made = false;
        if (made)
            return;
        // Set before the connection and the script, so a script that failed is not started again
        // by the SetUp of the next test.
        made = true;
        auto pg = bvxtest::connectTestDb();
        // Lookup rows may already exist, hence their "on conflict do nothing"; the people, clients
        // and contracts have none and need their ids free. Person 9721 has main group 9721, person
        // 9722 has only additional memberships, and person 9723 has neither. Contract 4294977017
        // is 2^32 + 9721, so an id cut to 32 bits would land on contract 9721.
        exec(pg.get(), R"(
create table pw_t (name text);
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('Q', 'Телефония') on conflict do nothing;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name) values ('9', 'Включён') on conflict do nothing;
insert into sources (source_id, name, service_class) values (9721, 'АТС', 'Q') on conflict do nothing;
insert into personal_groups (personal_group_id, name) values (9721, 'ПР Продажи'), (9722, 'ПР Гости'), (9723, 'ПР Пустая');
insert into personal (personal_id, last_name, first_name, personal_group_id) values
  (9721, 'Аникина', 'Анна', 9721), (9722, 'Белов', 'Борис', null), (9723, 'Волков', 'Вадим', null);
insert into personal_groups_belongs (personal_id, personal_group_id) values (9722, 9722), (9722, 9721);
insert into clients (client_id, code, name, begin_dt, state_id) values (9721, 'ПР-1', 'Люди', '2026-01-01', 1);
insert into personal_clients (personal_id, client_id) values (9721, 9721);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9721, 9721, 'ПР-Д1', '2026-01-01'), (9722, 9721, 'ПР-Д2', '2026-01-01'), (4294977017, 9721, 'ПР-Д3', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (9721, 9721, 'ПР-Г1', '2026-01-01', 'Q'), (9722, 9722, 'ПР-Г2', '2026-01-01', 'Q');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) values
  (9721, 9721, '5559721', 9721, '9', '9');
insert into contact_types (contact_type_id, name, position) values (9721, 'Юристы', null), (9722, 'Бухгалтерия', 'Главный бухгалтер');
insert into contact_persons (person_id, client_id, last_name) values (9721, 9721, 'Уходящий'), (9722, 9721, 'Остающийся');
)");
    }

    void SetUp() override
    {
        // An exception from the script becomes a fatal failure: SetUp returns here, and gtest does
        // not run the test body with pg and c still empty.
        ASSERT_NO_THROW(Fixture());
        pg = bvxtest::connectTestDb();
        c = bvxtest::makeConn();
    }
    // Reads through pg, so a change made on c shows up here only after c commits.
    std::string Q(const std::string &Sql) { return scalar(pg.get(), Sql); }

    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> c;
};

// Runs one insert through TPeopleWork in each mix of an open host transaction, the writer's inHost
// flag and a reached Commit. With inHost set, Commit leaves the work pending for the host. Without
// it, Commit commits the whole connection: in the last case the host's own pending row goes to the
// database too, giving "host,work".
TEST_F(PeopleRoutines, UnitOfWorkAloneOrInsideTheHostsTransaction)
{
    struct Case {
        const char *name;
        // hostOpen is whether a transaction really is open, inHost is what the writer is told; the
        // third and sixth cases make the two disagree.
        bool hostOpen, inHost, commit;
        const char *committed;    // what the database holds right after the work
        bool pending;             // the connection still holds uncommitted work
        const char *seenInSession; // what the session sees before the host ends
    } cases[] = {
        {"alone, committed", false, false, true, "work", false, "work"},
        {"alone, not reached", false, false, false, "", false, ""},
        {"alone but told it is in a host", false, true, true, "", true, "work"},
        {"in the host, committed", true, true, true, "", true, "host,work"},
        {"in the host, not reached", true, true, false, "", true, "host"},
        {"host open, writer on its own", true, false, true, "host,work", false, "host,work"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        exec(pg.get(), "delete from pw_t");
        // Goes through c, so this row is the host's uncommitted work when TPeopleWork starts.
        if (k.hostOpen)
            bvxtest::execute(*c, QStringLiteral("insert into pw_t values ('host')"));
        {
            // The block ends the life of work before the checks. Without Commit, leaving it must
            // take back the 'work' row alone: in the host the session still sees "host".
            TPeopleWork work(c.get(), k.inHost, "bvx_pw_test");
            bvxtest::execute(*c, QStringLiteral("insert into pw_t values ('work')"));
            if (k.commit)
                work.Commit();
        }
        EXPECT_EQ(Q("select coalesce(string_agg(name, ',' order by name), '') from pw_t"), k.committed);
        EXPECT_EQ(c->InTransaction() || c->InWriteTransaction(), k.pending);
        // Asked on c itself, which sees its own uncommitted rows, unlike the check through pg
        // above.
        EXPECT_EQ(c->Select(QStringLiteral("select coalesce(string_agg(name, ',' order by name), '') from pw_t"),
                            QVariantList{})
                      .toString()
                      .toStdString(),
                  k.seenInSession);
        // The host's Cancel takes back whatever is still pending.
        c->Rollback();
        // The same value as before the rollback is expected: what was committed stays, and nothing
        // pending has slipped in. The rollback also keeps this case's transaction from reaching
        // the next one.
        EXPECT_EQ(Q("select coalesce(string_agg(name, ',' order by name), '') from pw_t"), k.committed);
    }
}

TEST_F(PeopleRoutines, ContactTypesAndPersons)
{
    QList<TContactTypeRow> types = TContactPersonRoutines::ContactTypes(c.get());
    // The routine lists the types of the whole database, so the rows of others are dropped before
    // the size and order are checked.
    types.erase(std::remove_if(types.begin(), types.end(), [](const TContactTypeRow &T) { return T.Id < 9721 || T.Id > 9722; }),
                types.end());
    ASSERT_EQ(types.size(), 2);
    // By name; a type without a position gives none.
    EXPECT_EQ(types[0].Id, 9722);
    EXPECT_EQ(types[0].Name, QStringLiteral("Бухгалтерия"));
    EXPECT_EQ(types[0].Position, QStringLiteral("Главный бухгалтер"));
    EXPECT_EQ(types[1].Id, 9721);
    EXPECT_TRUE(types[1].Position.isEmpty());

    // Delete does not commit. The Commit below is what lets pg see that the person is gone, and it
    // is final, as Fixture does not run again.
    TContactPersonRoutines::Delete(c.get(), 9721);
    TContactPersonRoutines::Delete(c.get(), 9799); // none such: nothing happens
    c->Commit();
    EXPECT_EQ(Q("select string_agg(last_name, ',') from contact_persons where client_id = 9721"), "Остающийся");
}

// Checks the staff groups, the list of ignored staff and the granting of a client, ending with the
// grants as Fixture made them.
TEST_F(PeopleRoutines, StaffListsAndAccess)
{
    // Groups with members: by the main group or by an additional membership only.
    std::map<qint64, bool> members;
    // Collects only the fixture's three groups, so other groups in the database cannot upset the
    // comparison of the whole map.
    for (const TStaffGroupRow &g : TStaffRoutines::Groups(c.get()))
        if (g.Id >= 9721 && g.Id <= 9723)
            members[g.Id] = g.HasMembers;
    // Group 9722 has no one with it as the main group; it counts as having members through person
    // 9722's additional membership. Group 9723 has neither kind.
    EXPECT_EQ(members, (std::map<qint64, bool>{{9721, true}, {9722, true}, {9723, false}}));
    // Keyed by person, with the set of that person's additional groups as the value. The ids of
    // persons and groups overlap here: the key 9722 is a person, the 9722 in the set a group.
    const QHash<qint64, QSet<qint64>> belongs = TStaffRoutines::GroupBelongs(c.get());
    EXPECT_EQ(belongs.value(9722), (QSet<qint64>{9721, 9722}));
    EXPECT_FALSE(belongs.contains(9721)) << "the main group is not an additional membership";

    // The list of staff to leave out is replaced, not added to.
    TStaffRoutines::SetIgnored(c.get(), {9721, 9722});
    // If the second call added to the first, the select below would give three ids instead of 9723
    // alone.
    TStaffRoutines::SetIgnored(c.get(), {9723});
    EXPECT_EQ(c->Select(QStringLiteral("select string_agg(personal_id::text, ',') from personal_tmp"), QVariantList{}).toString(),
              QStringLiteral("9723"));
    // An empty list is a valid call and clears what the earlier one left.
    TStaffRoutines::SetIgnored(c.get(), {});
    EXPECT_EQ(c->Select(QStringLiteral("select count(*) from personal_tmp"), QVariantList{}).toLongLong(), 0);

    // Granting one who may already see the client is no error; revoking touches only the pairs named.
    TStaffRoutines::GrantClient(c.get(), {9721, 9722, 9723}, 9721);
    TStaffRoutines::RevokeClient(c.get(), {9723}, 9721);
    EXPECT_EQ(Q("select count(*) from personal_clients where client_id = 9721"), "1") << "nothing before the commit";
    c->Commit();
    EXPECT_EQ(Q("select string_agg(personal_id::text, ',' order by personal_id) from personal_clients where client_id = 9721"),
              "9721,9722");
    // Puts the grants back to 9721 alone. StaffConditions reads the same client and would
    // otherwise find 9722 among those given it.
    TStaffRoutines::RevokeClient(c.get(), {9722}, 9721);
    c->Commit();
}

TEST_F(PeopleRoutines, StaffConditions)
{
    exec(pg.get(), "insert into client_groups (client_group_id, name) values (9721, 'ПР группа') on conflict do nothing;"
                   " insert into personal_client_groups (personal_id, client_group_id) values (9723, 9721)"
                   " on conflict do nothing");
    // Puts the condition under test into a query over the three fixture persons and returns the
    // matching ids in order, or an empty string when there are none. The conditions are SQL text
    // with named variables, so each call has to supply the names its condition uses.
    auto staff = [&](const QString &Condition, std::initializer_list<std::pair<const char *, qint64>> Binds) {
        TbuBindVariables b;
        for (const auto &[name, value] : Binds) {
            TbuBindVariable *v = b.Add(ftuInt64, QString::fromLatin1(name), btIn);
            // A zero leaves the variable added but without a value, which is how a case says that
            // there is no owner.
            if (value)
                v->SetAsVariant(value);
        }
        return c
            ->Select(u"select coalesce(string_agg(p.personal_id::text, ',' order by p.personal_id), '') from personal p"
                     " where p.personal_id between 9721 and 9723 and ("_qs
                         + Condition + u")"_qs,
                     &b)
            .toString()
            .toStdString();
    };
    // The owner and those given the client; no owner: only those given it.
    EXPECT_EQ(staff(TStaffRoutines::ClientAccessCondition(u"p.personal_id"_qs), {{"pid", 9722}, {"cid", 9721}}), "9721,9722");
    EXPECT_EQ(staff(TStaffRoutines::ClientAccessCondition(u"p.personal_id"_qs), {{"pid", 0}, {"cid", 9721}}), "9721");
    // 9721 is the owner here, and 9723 was given the group by the insert at the top of the test.
    EXPECT_EQ(staff(TStaffRoutines::GroupAccessCondition(u"p.personal_id"_qs), {{"pid", 9721}, {"gid", 9721}}), "9721,9723");
    EXPECT_EQ(staff(TStaffRoutines::GroupAccessCondition(u"p.personal_id"_qs), {{"pid", 0}, {"gid", 9799}}), "");
    TStaffRoutines::SetIgnored(c.get(), {9722});
    EXPECT_EQ(staff(TStaffRoutines::NotIgnoredCondition(), {}), "9721,9723");
    c->Rollback();
}

TEST_F(PeopleRoutines, WebPasswordsResetOnlyTheLoginsOfTheirKind)
{
    // Non-Latin letters are used because their digest matches only if the text reaches the server
    // in the same encoding as the SQL literal.
    EXPECT_EQ(TWebUserRoutines::Md5(c.get(), QStringLiteral("Пароль-1")).toStdString(), Q("select md5('Пароль-1')"));
    struct Case {
        TWWWResetKind kind;
        // A contract or a service group, depending on kind; 9721 is the id of both, so only the
        // kind tells them apart.
        qint64 id;
        const char *reset; // the logins given the new password
    } cases[] = {
        {wrkContract, 9721, "pr_c1,pr_g1,pr_w1"},
        {wrkSrvGroup, 9721, "pr_g1"},
        {wrkSrvGroupWires, 9721, "pr_w1"},
        {wrkSrvGroup, 9722, "pr_g2"},
        {wrkContract, 9799, ""},
        {wrkContract, 4294977017, "pr_c3"}, // an id past 32 bits is not cut to 9721
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reset);
        // Made anew for each case, so every login starts with 'old' and a clear password. The
        // logins of a group and of a wire carry their contract too, which is why the reset of
        // contract 9721 reaches three logins. pr_w1 names no group; it belongs to group 9721 only
        // through its wire. The backslash makes the underscore a plain character in the pattern.
        exec(pg.get(), R"(
delete from www_users where login like 'pr\_%';
insert into www_users (login, password, plain_password, contract_id, service_group_id, wire_id) values
  ('pr_c1', 'old', 'clear', 9721, null, null), ('pr_g1', 'old', 'clear', 9721, 9721, null),
  ('pr_w1', 'old', 'clear', 9721, null, 9721), ('pr_g2', 'old', 'clear', 9722, 9722, null),
  ('pr_c2', 'old', 'clear', 9722, null, null), ('pr_c3', 'old', 'clear', 4294977017, null, null);
)");
        // The quote and the comment marks would break the statement if the password were pasted
        // into its text; the checks below expect the digest of exactly this string.
        TWebUserRoutines::ResetPasswords(c.get(), k.kind, k.id, QStringLiteral("Новый'; --"));
        c->Commit();
        EXPECT_EQ(Q("select coalesce(string_agg(login, ',' order by login), '') from www_users where login like 'pr\\_%'"
                    " and password = md5('Новый''; --') and plain_password is null"),
                  k.reset);
        // The logins outside the expected list must still hold 'old', so no third value may
        // appear.
        EXPECT_EQ(Q("select count(*) from www_users where login like 'pr\\_%' and password <> 'old'"
                    " and password <> md5('Новый''; --')"),
                  "0");
    }
}

TEST_F(PeopleRoutines, PasswordReminderNeedsALoginAndAWay)
{
    exec(pg.get(), "insert into www_users (login, password, contract_id) values ('pr_remind', 'x', 9721)");
    // The address is given with spaces around it and must be stored without them; the null phone
    // is read back as "-".
    TWebUserRoutines::RemindPassword(c.get(), QStringLiteral("pr_remind"), QStringLiteral(" a@b.ru "), QVariant());
    c->Commit();
    EXPECT_EQ(Q("select email || '|' || coalesce(phone, '-') from www_remind_requests r join www_users u"
                " on u.www_user_id = r.www_user_id where u.login = 'pr_remind'"),
              "a@b.ru|-");
    EXPECT_ANY_THROW(TWebUserRoutines::RemindPassword(c.get(), QStringLiteral("pr_nobody"), QStringLiteral("a@b.ru"), QVariant()));
    // A null address together with a phone of blanks alone counts as no way to send the reminder.
    EXPECT_ANY_THROW(TWebUserRoutines::RemindPassword(c.get(), QStringLiteral("pr_remind"), QVariant(), QStringLiteral(" ")));
    // PostgreSQL refuses further statements in a transaction after an error, so the failed calls
    // are ended here. The one request left is that of the first call, committed earlier.
    c->Rollback();
    EXPECT_EQ(Q("select count(*) from www_remind_requests r join www_users u on u.www_user_id = r.www_user_id"
                " where u.login = 'pr_remind'"),
              "1");
}

} // namespace
