// Tariff options of resources in the database: the writes' transaction rules (a savepoint
// inside the caller's transaction, all or nothing over many resources) and the batch delete
// by pairs of resource and begin.
#include "packages/data/tariff_option_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Opens a connection for the one query, apart from the session under test. A write shows here once
// it is committed, which the cases use to tell a pending write from a finished one.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), Sql);
}

// Group 3371 with resources 3371-3373; packages 3371 (filed under "Интернет / Опции"), 3372,
// and 3373 that ended in 2020. Resource 3371 has option 3371 for the first quarter of 2026,
// resource 3373 has option 3372 from 2026-06-01 on.
void Seed()
{
    // There is no clean-up after a case, so the seed starts by removing the rows of the last run,
    // those that refer to others first. Rows shared with other data, such as the state types, are
    // added where they are missing and left in place.
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
delete from client_wire_opt_packages where wire_id between 3370 and 3379;
delete from client_wires where wire_id between 3370 and 3379;
delete from service_groups where service_group_id between 3370 and 3379;
delete from client_contracts where client_id between 3370 and 3379;
delete from clients where client_id between 3370 and 3379;
delete from tariff_packages where tariff_package_id between 3370 and 3379;
delete from tariff_package_groups where tariff_package_group_id between 3370 and 3379;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('W', 'Интернет') on conflict do nothing;
insert into wire_types (wire_type, name) values ('8', 'Логин') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('9', 'Включён', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (3371, 'BRAS', 'W') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values (3371, 'ОП-3', 'Опции', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (3371, 3371, 'О-3', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (3371, 3371, 'Интернет', '2026-01-01', 'W');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt, end_dt) values
  (3371, 3371, 'user1', 3371, '8', '9', '2026-01-01', null), (3372, 3371, 'user2', 3371, '8', '9', '2026-01-01', '2026-12-31'),
  (3373, 3371, 'user3', 3371, '8', '9', '2026-01-01', null);
insert into tariff_package_groups (tariff_package_group_id, parent_tpg_id, name) values
  (3371, null, 'Интернет'), (3372, 3371, 'Опции');
insert into tariff_packages (tariff_package_id, name, tariff_package_group_id, end_dt) values
  (3371, 'Турбо', 3372, null), (3372, 'Ночной', null, null), (3373, 'Старый', null, '2020-01-01');
insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt, end_dt) values
  (3371, 3371, '2026-01-01', '2026-03-31'), (3373, 3372, '2026-06-01', null);
)");
}

// Writes the links of a resource as "package@begin-end", joined by commas. An open link has
// nothing after the last dash, as in "3372@2026-06-01-", and a resource without links gives an
// empty string. Ordering by package and begin makes the text fit for comparison.
std::string Links(const std::string &Wire)
{
    return Q("select coalesce(string_agg(tariff_package_id || '@' || to_char(begin_dt, 'YYYY-MM-DD') || '-' || "
             "coalesce(to_char(end_dt, 'YYYY-MM-DD'), ''), ',' order by tariff_package_id, begin_dt), '') "
             "from client_wire_opt_packages where wire_id = " + Wire);
}

// Gives the text of the refusal, or an empty string when nothing was thrown. Handlers are tried in
// order, so the program's Exception, which has its text in Message(), stands before the general
// one.
std::string ErrorOf(const std::function<void()> &Run)
{
    try {
        Run();
    } catch (const Exception &E) {
        return E.Message().toStdString();
    } catch (const std::exception &E) {
        return E.what();
    }
    return {};
}

class TariffOptionRoutines : public ::testing::Test
{
protected:
    void SetUp() override { Seed(); }
    // A member of the fixture, so it is built before SetUp runs and a new one serves each case.
    // The routines take no connection as an argument; db() is the one their writes run on, which
    // is why the cases commit and roll back through it.
    TRoutinesSession session;
    TbuDBConnection *db() { return session.DB(); }
};

TEST_F(TariffOptionRoutines, ReadsOptionsWiresAndOfferedPackages)
{
    const QList<TWireOption> own = TTariffOptionRoutines::OptionsOfWire(3371);
    ASSERT_EQ(own.size(), 1);
    // The package is filed in group 3372, whose parent is 3371; the path is written from the top
    // down.
    EXPECT_EQ(own[0].GroupName, u"Интернет / Опции"_qs);
    EXPECT_EQ(own[0].Period(), u"01.01.2026 - 31.03.2026"_qs);
    // The begin as it is stored, with its time. SaveOption finds the row by it, so it must stay
    // apart from BeginDt, which the user may change.
    EXPECT_EQ(own[0].BeginKey, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));

    const QList<TWireOption> wires = TTariffOptionRoutines::WiresOfOption(3371, 3372);
    ASSERT_EQ(wires.size(), 1);
    EXPECT_EQ(wires[0].WireName, u"user3"_qs);
    EXPECT_EQ(wires[0].WirePeriod, u"01.01.2026 - "_qs) << "an open resource has no end";
    EXPECT_EQ(wires[0].Period(), u"01.06.2026 - "_qs);

    const QList<TTariffOptionPackage> used = TTariffOptionRoutines::GroupOptions(3371);
    ASSERT_EQ(used.size(), 2);
    EXPECT_EQ(used[0].GroupName, u"Интернет / Опции"_qs);
    EXPECT_EQ(used[1].TariffPackageId, 3372) << "ordered by group path: none last";

    // An ended package is offered only as the one a link already has.
    auto ids = [](const QList<TTariffOptionPackage> &L) {
        // The order of the list is kept here because the cases check it: the offered packages come
        // by name, Ночной, Старый, Турбо, and not by group path as in GroupOptions.
        QList<qint64> out;
        for (const auto &p : L)
            if (p.TariffPackageId >= 3370 && p.TariffPackageId < 3380)
                out << p.TariffPackageId;
        return out;
    };
    EXPECT_EQ(ids(TTariffOptionRoutines::OfferedPackages()), (QList<qint64>{3372, 3371}));
    EXPECT_EQ(ids(TTariffOptionRoutines::OfferedPackages(3373)), (QList<qint64>{3372, 3373, 3371}));
    TTariffOptionPackage p;
    EXPECT_TRUE(TTariffOptionRoutines::FindPackage(3371, p));
    EXPECT_EQ(p.Name, u"Турбо"_qs);
    EXPECT_FALSE(TTariffOptionRoutines::FindPackage(3379, p));
}

TEST_F(TariffOptionRoutines, SaveOptionAddsWithTheRoutinesBeginAndUpdatesByTheStoredKey)
{
    TWireOption orig;
    // With a resource but no package in orig there is no stored link to find, so SaveOption adds
    // one.
    orig.WireId = 3372;
    TWireOption rec = orig;
    rec.TariffPackageId = 3372;
    TTariffOptionRoutines::SaveOption(orig, rec);
    // rec went in without a begin and comes back with the one that was written, today's date.
    EXPECT_EQ(rec.BeginDt, QDate::currentDate());
    // SaveOption leaves the commit to its caller; Links reads over another connection and would
    // not see the row before it.
    db()->Commit();
    EXPECT_EQ(Links("3372"), "3372@" + QDate::currentDate().toString(u"yyyy-MM-dd"_qs).toStdString() + "-");

    TWireOption stored = TTariffOptionRoutines::OptionsOfWire(3371)[0];
    // The stored record says which row to update, the changed one what to write. Package and begin
    // both change here, so the row could not be found by the new values. One link in the result
    // shows an update and not an added row.
    TWireOption changed = stored;
    changed.TariffPackageId = 3372;
    changed.BeginDt = QDate(2026, 2, 1);
    changed.EndDt = QDate();
    TTariffOptionRoutines::SaveOption(stored, changed);
    db()->Commit();
    EXPECT_EQ(Links("3371"), "3372@2026-02-01-");

    // An existing link needs a begin; nothing is written.
    stored = TTariffOptionRoutines::OptionsOfWire(3371)[0];
    // stored was read again because the key has moved to 2026-02-01. The missing begin that an
    // added link has filled in with today is refused for a link that exists.
    changed = stored;
    changed.BeginDt = QDate();
    EXPECT_EQ(ErrorOf([&] { TTariffOptionRoutines::SaveOption(stored, changed); }), "Укажите дату начала опции");
    EXPECT_EQ(Links("3371"), "3372@2026-02-01-");
}

TEST_F(TariffOptionRoutines, RefusedWritesInsideTheCallersTransactionUndoOnlyThemselves)
{
    db()->StartTransaction();
    // Stands for work the caller has done before the routine is called; the remark shows later
    // whether it outlived the refusals.
    db()->Execute(u"update client_wires set remark = 'mine' where wire_id = 3372"_qs, QVariantList{}, {});

    // The dialog's write: an overlapping period is refused.
    TWireOption orig;
    // Resource 3371 has this option until 2026-03-31, so an open period from 2026-03-01 overlaps
    // it by a month.
    orig.WireId = 3371;
    TWireOption rec = orig;
    rec.TariffPackageId = 3371;
    rec.BeginDt = QDate(2026, 3, 1);
    EXPECT_NE(ErrorOf([&] { TTariffOptionRoutines::SaveOption(orig, rec); }), "");
    // Many resources: the second is refused, the first is taken back as well.
    EXPECT_NE(ErrorOf([&] {
        // Resource 3372 has no option yet and takes the link; 3371 comes second and overlaps. The
        // order matters: with 3371 first there would be nothing to take back.
        TTariffOptionRoutines::AddToWires({3372, 3371}, 3371, QDate(2026, 2, 1), QDate(), false);
    }), "");
    // After an error PostgreSQL refuses further statements in a transaction until it is rolled
    // back to a savepoint. That the transaction is open and the next select works shows that the
    // routine went back to its own point and no further.
    ASSERT_TRUE(db()->InTransaction());
    // Read over the session's own connection, since the remark is not committed and Links could
    // not see it.
    auto mine = db()->Select(u"select remark, (select count(*) from client_wire_opt_packages where wire_id = 3372) "
                             "from client_wires where wire_id = 3372"_qs, {}, QVariantList{});
    EXPECT_EQ(mine->GetAsString(0), u"mine"_qs) << "the caller's work stays";
    EXPECT_EQ(mine->GetAsInteger(1), 0);
    db()->Rollback();
}

TEST_F(TariffOptionRoutines, AddToWiresIsAllOrNothingAndCommitsOnlyWhenAsked)
{
    // Without a transaction of the caller: the refusal rolls the whole run back.
    EXPECT_EQ(ErrorOf([&] {
        // 2026-03-15 falls within the link of 3371 that ends on 2026-03-31. The comparison of
        // rfind with 0 asks that the message begins with this text, as more may follow it.
        TTariffOptionRoutines::AddToWires({3372, 3371}, 3371, QDate(2026, 3, 15), QDate(2026, 4, 15), true);
    }).rfind("Тарифная опция уже подключена к ресурсу в этом периоде", 0), 0u);
    EXPECT_FALSE(db()->InTransaction());
    EXPECT_EQ(Links("3372"), "");

    // Resource 3373 has option 3372 from 2026-06-01 and this open period runs into it. That is
    // accepted, because periods must not overlap for the same option.
    TTariffOptionRoutines::AddToWires({3372, 3373}, 3371, QDate(2026, 4, 1), QDate(), false);
    EXPECT_EQ(Links("3372"), "") << "left to the caller's commit";
    db()->Commit();
    EXPECT_EQ(Links("3372"), "3371@2026-04-01-");
    EXPECT_EQ(Links("3373"), "3371@2026-04-01-,3372@2026-06-01-");
}

TEST_F(TariffOptionRoutines, DeletesRemoveOnlyTheListedLinks)
{
    exec(bvxtest::connectTestDb().get(), "insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt) values "
                                         "(3371, 3371, '2026-05-01'), (3372, 3371, '2026-01-01'), (3372, 3371, '2026-05-01')");
    // Pairs of resource and begin, not every begin of every listed resource.
    QList<TWireOption> pick = TTariffOptionRoutines::WiresOfOption(3371, 3371);
    // The four links come by resource and begin: 3371 from 01-01 and 05-01, then 3372 from 01-01
    // and 05-01. Taking the first and the last names both resources and both begins, so a delete
    // that matched the two lists separately would remove all four.
    ASSERT_EQ(pick.size(), 4);
    TTariffOptionRoutines::DeleteFromWires({pick[0], pick[3]}, 3371, true);
    EXPECT_EQ(Links("3371"), "3371@2026-05-01-");
    EXPECT_EQ(Links("3372"), "3371@2026-01-01-");

    TTariffOptionRoutines::DeleteOption(TTariffOptionRoutines::OptionsOfWire(3372)[0], true);
    EXPECT_EQ(Links("3372"), "");

    // The option off every resource of the group; the other option stays.
    TTariffOptionRoutines::DeleteFromGroup(3371, 3371, true);
    EXPECT_EQ(Links("3371"), "");
    EXPECT_EQ(Links("3373"), "3372@2026-06-01-");
}

} // namespace
