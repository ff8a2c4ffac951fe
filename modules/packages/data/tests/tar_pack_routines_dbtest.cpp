// The tariff package catalogue: the manager's filter over a small tree of package groups (a
// loop in it ends the walk), the rules of saving, the copy in the same piece of work, the
// delete refused while anything uses or names the package, and the chooser's rule per mode.
#include "packages/data/tar_pack_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include <gtest/gtest.h>

#include <algorithm>

// The cases name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Groups 7381 > 7382, and 7383 <-> 7384 in a loop. Packages: 7381 in 7381 (zone group 4301,
// detail of service type 202, class T); 7382 in 7382, obsolete; 7383 an option, no group;
// 7384 combined in 7383, member 7381, allowing option 7383; 7385 in 7384 with type 7381. Only
// 7381 has a class of its own.
void Seed(PGconn *c)
{
    // Ids are fixed in the 738x range so that the expected lists below can name them. Group 7383
    // goes in without a parent and gets 7384 as its parent by the update, once both rows exist;
    // that closes the loop. The personal row is added when the session's login has none yet. The
    // sequence is set to 7390 or to the highest package id, whichever is greater, so that a
    // package made by Save takes an id above the seeded 7381-7385.
    exec(c, R"(
insert into personal (last_name, user_login, personal_group_id)
select 'Тестов', upper(session_user::text), g.personal_group_id from personal_groups g
 where g.name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user::text));
insert into tariff_package_groups (tariff_package_group_id, parent_tpg_id, name) values
  (7381, null, 'Корень'), (7382, 7381, 'Ветка'), (7383, null, 'Петля 1'), (7384, 7383, 'Петля 2');
update tariff_package_groups set parent_tpg_id = 7384 where tariff_package_group_id = 7383;
insert into tariff_package_types (tariff_package_type_id, name, weight) values (7381, 'Весомый', 1);
insert into tariff_packages (tariff_package_id, name, tariff_package_group_id, zone_group_id, is_option, is_union,
                             is_obsolete, tariff_package_type_id) values
  (7381, 'Альфа', 7381, 4301, 0, 0, 0, null), (7382, 'Бета', 7382, null, 0, 0, 1, null),
  (7383, 'Гамма опция', null, null, 1, 0, 0, null), (7384, 'Дельта', 7383, null, 0, 1, 0, null),
  (7385, 'Эпсилон', 7384, null, 0, 0, 0, 7381);
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id, accounting_type)
values (73811, 7381, 202, 'T'), (73813, 7383, 202, 'T');
insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id) values (7384, 7381);
insert into tariff_package_allowed_opts (tariff_package_id, tariff_package_opt_id) values (7384, 7383);
update tariff_packages set service_class = 'T' where tariff_package_id = 7381;
select setval('tariff_packages_seq', greatest(7390, (select max(tariff_package_id) from tariff_packages)));
)");
}

// Two connections are at work in these cases: su seeds, checks and cleans up with plain SQL, while
// the routines run on the TRoutinesSession that a case opens for itself. What su reads is
// therefore what the routines have committed.
class TarPackRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = bvxtest::connectTestDb();
        Seed(su.get());
    }
    void TearDown() override
    {
        // The order follows the references: rows that name packages go first, then the packages,
        // then their types and groups. Packages may point at each other by next_tariff_package_id
        // and groups 7383 and 7384 are each other's parent, so both links are set to null before
        // the deletes. The package conditions have no upper bound, which also takes the rows that
        // Save made with ids from the sequence.
        exec(su.get(), R"(
delete from client_wire_opt_packages where tariff_package_id >= 7381;
delete from service_group_packages where tariff_package_id >= 7381;
delete from tariff_package_contents where tariff_package_id >= 7381 or inc_tariff_package_id >= 7381;
delete from tariff_package_allowed_opts where tariff_package_id >= 7381 or tariff_package_opt_id >= 7381;
delete from tariff_package_details where tariff_package_id >= 7381;
update tariff_packages set next_tariff_package_id = null where next_tariff_package_id >= 7381;
delete from tariff_packages where tariff_package_id >= 7381;
delete from tariff_package_types where tariff_package_type_id = 7381;
update tariff_package_groups set parent_tpg_id = null where tariff_package_group_id between 7381 and 7384;
delete from tariff_package_groups where tariff_package_group_id between 7381 and 7384;
)");
    }
    // Gives the ids the filter lets through, cut to 7381-7399 so that packages of the demo data do
    // not disturb the comparison. They are sorted because the cases test which packages come, not
    // the order of List.
    static QList<qint64> Listed(TbuDBConnection *DB, const TTarPackFilter &F)
    {
        QList<qint64> out;
        for (const TTarPack &p : TTarPackRoutines::List(DB, F))
            if (p.Id >= 7381 && p.Id < 7400)
                out << p.Id;
        std::sort(out.begin(), out.end());
        return out;
    }
    static TTarPack Pack(const QString &Name)
    {
        TTarPack p;
        p.Name = Name;
        return p;
    }
    // Reads over su, so an uncommitted write of the session under test does not show in the
    // result.
    std::string q(const std::string &Sql) { return scalar(su.get(), Sql); }
    bvxtest::PGconnPtr su;
};

TEST_F(TarPackRoutines, TheFilterListsWhatEachSettingAsks)
{
    TRoutinesSession session;
    // A null value that still has a type asks for packages without a group or type. A field left
    // at its default puts no condition at all, as the first case shows: there package 7383, which
    // has no group, comes together with the others.
    const QVariant none(QMetaType::fromType<qint64>());
    struct Case
    {
        const char *what;
        // Fields not named keep their defaults, so a case tests one setting, or the few it names,
        // by itself. The kind flags add up: Packages with Options leaves out just the combined
        // 7384, and with no kind flag set the three kinds come.
        TTarPackFilter f;
        // Group 7381 brings its subgroup 7382, hence packages 7381 and 7382. From 7383 the walk
        // goes to 7384 and back to 7383, where it must stop with packages 7384 and 7385. In the
        // mask '?' is one character and '*' any run: "?ЛЬ*" fits "Альфа" but not "Дельта", which
        // has two letters before "ль". Package 7383 is in both class cases: its detail is of class
        // T while its own class is not set.
        QList<qint64> expected;
    } cases[] = {
        {"no filter", {}, {7381, 7382, 7383, 7384, 7385}},
        {"a group takes its subgroups", {.TarPackGroupId = qint64(7381)}, {7381, 7382}},
        {"a loop in the tree ends", {.TarPackGroupId = qint64(7383)}, {7384, 7385}},
        {"no group", {.TarPackGroupId = none}, {7383}},
        {"one zone scheme", {.ZoneGroupId = qint64(4301)}, {7381}},
        {"one type", {.TarPackTypeId = qint64(7381)}, {7385}},
        {"no type", {.TarPackTypeId = none}, {7381, 7382, 7383, 7384}},
        {"obsolete hidden", {.HideObsolete = true}, {7381, 7383, 7384, 7385}},
        {"packages and options, no combined ones", {.Packages = true, .Options = true}, {7381, 7382, 7383, 7385}},
        {"combined only", {.Unions = true}, {7384}},
        {"a class by the details", {.ServiceClass = QStringLiteral("T")}, {7381, 7383}},
        {"no class: no details or none set", {.ServiceClass = QVariant(QMetaType::fromType<QString>())},
         {7382, 7383, 7384, 7385}},
        {"name mask, any case", {.Name = QStringLiteral("?ЛЬ*")}, {7381}},
        {"a '%' in the name is no wildcard", {.Name = QStringLiteral("%")}, {}},
        {"part of a service name", {.Service = QStringLiteral("местная")}, {7381, 7383}},
    };
    // A failed expectation does not end the loop, so one run reports each setting that lists the
    // wrong packages, by its text.
    for (const Case &k : cases)
        EXPECT_EQ(Listed(session.DB(), k.f), k.expected) << k.what;
}

TEST_F(TarPackRoutines, SavingKeepsTheRulesOfOptionsDurationsAndNextPackages)
{
    TRoutinesSession session;
    TbuDBConnection *db = session.DB();
    // A case breaks one rule and keeps the others that could answer first. "Д", for example, has a
    // duration of 1 and the unit MM, so what remains to refuse is that its next package 7383 is an
    // option. The name of two spaces counts as no name.
    struct Case
    {
        const char *what;
        TTarPack p;
        // A part of the message is enough; it is looked for anywhere in the exception's text.
        const char *error; // empty: saved
    } cases[] = {
        {"a weighted type with a duration but no unit",
         {.Name = u"А"_qs, .TypeId = qint64(7381), .Duration = qint64(2)}, "Ед. измерения длительности"},
        {"an option with a next package", {.Name = u"Б"_qs, .IsOption = true, .NextId = qint64(7381)},
         "Нельзя указать следующий пакет для опции ресурса"},
        {"a package with a next one and no duration", {.Name = u"В"_qs, .NextId = qint64(7382)}, "Длительность"},
        {"both kinds", {.Name = u"Г"_qs, .IsOption = true, .IsUnion = true}, "Комбинированный"},
        {"a next package that is an option", {.Name = u"Д"_qs, .Duration = qint64(1), .NextId = qint64(7383),
                                              .DurationPeriod = u"MM"_qs}, "опция"},
        {"no name", {.Name = u"  "_qs}, "наименование"},
    };
    for (const Case &k : cases) {
        try {
            TTarPackRoutines::Save(db, k.p);
            // ADD_FAILURE records the failure and goes on without throwing, so the handler below
            // does not take it for a refusal by Save.
            ADD_FAILURE() << k.what << ": saved";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(k.error))) << k.what << ": " << e.what();
        }
    }
    // Refusals must come without a trace: the names are looked up among ids above the seeded ones,
    // over the other connection.
    EXPECT_EQ(q("select count(*) from tariff_packages where tariff_package_id > 7385 and name in ('А','Б','В','Г','Д')"), "0");

    // Without a duration the unit is cleared; with both and a next package the row is saved.
    TTarPack w{.Name = u"Весомый без срока"_qs, .TypeId = qint64(7381), .DurationPeriod = u"DD"_qs};
    // The record has the unit DD but no duration. That is accepted, unlike the first case above
    // with a duration of 2 and no unit; the unit is dropped, and the row is loaded again to see
    // what was stored.
    const qint64 id = TTarPackRoutines::Save(db, w);
    TTarPack back;
    ASSERT_TRUE(TTarPackRoutines::Load(db, id, back));
    EXPECT_TRUE(back.DurationPeriod.isEmpty());
    // IsOption was not set on this record; it has type 7381, whose weight is 1, and counts as
    // option-like all the same.
    EXPECT_TRUE(back.OptionLike());
    // The next package 7382 is obsolete, which does not stop the save. It is no option, and the
    // duration of 3 with the unit MM meets the other two rules for a next package.
    TTarPack n{.Name = u"С продолжением"_qs, .Duration = qint64(3), .NextId = qint64(7382),
               .StartRoundPeriod = u"DD"_qs, .DurationPeriod = u"MM"_qs};
    // Save returns the id of the new row, which goes straight into Load. NextName was not given to
    // Save; Load finds it from NextId.
    ASSERT_TRUE(TTarPackRoutines::Load(db, TTarPackRoutines::Save(db, n), back));
    EXPECT_EQ(back.NextName, u"Бета"_qs);
    EXPECT_EQ(back.Duration.toLongLong(), 3);
    EXPECT_EQ(back.StartRoundPeriod, u"DD"_qs);
    // No transaction was open before these saves, so Save has to end the one it works in.
    EXPECT_FALSE(db->InTransaction());

    // A linked package keeps its kind; its other columns change.
    ASSERT_TRUE(TTarPackRoutines::IsLinked(db, 7381));
    // 7381 is linked as a member of the combined package 7384. Turning it into an option would
    // leave an option among the members, so the kind is what the save refuses.
    ASSERT_TRUE(TTarPackRoutines::Load(db, 7381, back));
    back.IsOption = true;
    EXPECT_THROW(TTarPackRoutines::Save(db, back), std::exception);
    // The kind is put back in the same record, which leaves the remark as the difference from the
    // stored row, and the save goes through.
    back.IsOption = false;
    back.Remark = u"новое"_qs;
    TTarPackRoutines::Save(db, back);
    // Both columns are joined into one string: the new remark, then 0 for a kind that stayed as it
    // was.
    EXPECT_EQ(q("select remark || is_option from tariff_packages where tariff_package_id = 7381"), "новое0");
    EXPECT_FALSE(TTarPackRoutines::IsLinked(db, 7385));
}

TEST_F(TarPackRoutines, ACopyTakesMembersOrDetailsAndOptionsInTheSameWork)
{
    TRoutinesSession session;
    TbuDBConnection *db = session.DB();
    TTarPack src;
    ASSERT_TRUE(TTarPackRoutines::Load(db, 7384, src));
    // An Id of 0 makes Save insert a new row; with 7384 left in it, the source itself would be
    // updated.
    src.Id = 0;
    src.Name = TTarPackRoutines::CopyName(db, src.Name);
    EXPECT_EQ(src.Name, u"Дельта (копия)"_qs);
    // The last argument is the package to copy from. Save makes the row and brings over the
    // source's rows within the same transaction: for a combined package these are its members and
    // allowed options.
    const qint64 union2 = TTarPackRoutines::Save(db, src, 7384);
    const std::string u = std::to_string(union2);
    EXPECT_EQ(q("select string_agg(inc_tariff_package_id::text, ',') from tariff_package_contents where tariff_package_id = " + u), "7381");
    EXPECT_EQ(q("select string_agg(tariff_package_opt_id::text, ',') from tariff_package_allowed_opts where tariff_package_id = " + u), "7383");
    EXPECT_EQ(q("select count(*) from tariff_package_details where tariff_package_id = " + u), "0");
    // The name given already ends in "(копия)". CopyName does not add a second ending but counts
    // on to the next free number, since the first copy has just been saved.
    EXPECT_EQ(TTarPackRoutines::CopyName(db, src.Name), u"Дельта (копия 2)"_qs);

    // An option has details where a combined package has members, so the copy gets the detail of
    // service type 202. That 7384 allows option 7383 belongs to 7384 and gives the copy no row.
    ASSERT_TRUE(TTarPackRoutines::Load(db, 7383, src));
    src.Id = 0;
    src.Name = u"Опция-копия"_qs;
    const std::string o = std::to_string(TTarPackRoutines::Save(db, src, 7383));
    EXPECT_EQ(q("select string_agg(service_type_id::text, ',') from tariff_package_details where tariff_package_id = " + o), "202");
    EXPECT_EQ(q("select count(*) from tariff_package_allowed_opts where tariff_package_id = " + o), "0");

    // A copy that cannot be made leaves no package behind.
    src.Name = u"Без источника"_qs;
    // There is no package 999999 to copy from. src.Id is still 0, so this is an insert too, and
    // the new row has to go when the copying fails.
    EXPECT_THROW(TTarPackRoutines::Save(db, src, 999999), std::exception);
    EXPECT_EQ(q("select count(*) from tariff_packages where name = 'Без источника'"), "0");
}

TEST_F(TarPackRoutines, UsersAndTheDeleteThatTheyAndOtherPackagesRefuse)
{
    TRoutinesSession session;
    TbuDBConnection *db = session.DB();
    EXPECT_EQ(TTarPackRoutines::UsageCount(db, 7385), 0);
    // The same group is attached twice, for two periods that follow each other. UsageCount counts
    // the group once, while Users lists both attachments.
    exec(su.get(), "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) values "
                   "(3, 7385, '2026-01-01', '2026-05-31 23:59:59'), (3, 7385, '2026-06-01', null)");
    EXPECT_EQ(TTarPackRoutines::UsageCount(db, 7385), 1);
    exec(su.get(), "insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt) "
                   "select min(wire_id), 7385, '2026-01-01' from client_wires");
    // One group and one resource make 2; the list below has 3 rows, as the group's two periods
    // stand apart in it.
    EXPECT_EQ(TTarPackRoutines::UsageCount(db, 7385), 2);
    const QList<TTarPackUser> users = TTarPackRoutines::Users(db, 7385);
    ASSERT_EQ(users.size(), 3) << "each attachment of the group, and the resource";
    // A positive WireId marks the row of a resource; the two rows of the group do not have it.
    EXPECT_EQ(std::count_if(users.begin(), users.end(), [](const TTarPackUser &U) { return U.WireId > 0; }), 1);

    try {
        TTarPackRoutines::Delete(db, 7385);
        ADD_FAILURE() << "deleted with users";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"У этого пакета есть пользователи"_qs)) << e.what();
    }
    // An option held by a resource is refused with a wording of its own, so the message is checked
    // again with 7383.
    exec(su.get(), "insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt) "
                   "select min(wire_id), 7383, '2026-01-01' from client_wires");
    try {
        TTarPackRoutines::Delete(db, 7383);
        ADD_FAILURE() << "an option a resource holds was deleted";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"У этой опции"_qs)) << e.what();
    }
    // A member of a combined package is named there: refused, nothing of it goes.
    EXPECT_THROW(TTarPackRoutines::Delete(db, 7381), std::exception);
    // The detail row is still there: the refused delete has taken back whatever it had removed
    // before it met the reference from 7384.
    EXPECT_EQ(q("select count(*) from tariff_package_details where tariff_package_id = 7381"), "1");
    EXPECT_FALSE(db->InTransaction());

    // The combined package itself goes with its members' rows and allowed options.
    TTarPackRoutines::Delete(db, 7384);
    EXPECT_EQ(q("select count(*) from tariff_packages where tariff_package_id = 7384"), "0");
    EXPECT_EQ(q("select count(*) from tariff_package_contents where tariff_package_id = 7384"), "0");
    EXPECT_EQ(q("select count(*) from tariff_package_allowed_opts where tariff_package_id = 7384"), "0");
    // The same call was refused above. With 7384 gone no combined package names 7381 any more, so
    // now it is deleted together with its details.
    TTarPackRoutines::Delete(db, 7381);
    EXPECT_EQ(q("select count(*) from tariff_package_details where tariff_package_id = 7381"), "0");
}

TEST_F(TarPackRoutines, GroupsForNewServiceGroupsHoldAPackageThemselvesOrBelow)
{
    // The database function is called directly, without a program session. Group 7382 counts
    // though its package is obsolete, and the loop of 7383 and 7384 ends here too: they hold
    // packages 7384 and 7385.
    EXPECT_EQ(q("select string_agg(g::text, ',' order by g) from bvx_tar_pack.groups_for_create_srv_gr() g "
                "where g between 7381 and 7384"),
              "7381,7382,7383,7384");
    // After these two updates group 7381 holds no package itself, and 7382 holds option 7382 and
    // package 7381. Group 7381 is then listed for what lies below it. The rows are changed in
    // plain SQL, past the rules of Save.
    exec(su.get(), "update tariff_packages set is_option = 1 where tariff_package_id = 7382");
    exec(su.get(), "update tariff_packages set tariff_package_group_id = 7382 where tariff_package_id = 7381");
    EXPECT_EQ(q("select string_agg(g::text, ',' order by g) from bvx_tar_pack.groups_for_create_srv_gr() g "
                "where g between 7381 and 7382"),
              "7381,7382");
    exec(su.get(), "update tariff_packages set tariff_package_group_id = null where tariff_package_id = 7381");
    EXPECT_EQ(q("select count(*) from bvx_tar_pack.groups_for_create_srv_gr() g where g between 7381 and 7382"), "0")
        << "a group whose only package is an option";
}

// The rule needs the mode, two ids and the two kind flags but no database, so this case runs
// without the fixture.
TEST(TarPackChoice, EachModeLetsItsKindThroughAndNeverTheOwnPackage)
{
    struct Case
    {
        TSelectTarPackMode mode;
        // The own package is the one the chooser was opened for. It is barred as its own next
        // package, as a member of itself, and in the modes stpmTarOptForPack and
        // stpmTarPackForOpt. In stpmTarPack and stpmTarOptForSG an equal id does not matter.
        bool option, unionPack, own, expected;
    } cases[] = {
        {stpmTarPack, false, false, false, true},       {stpmTarPack, false, true, false, true},
        {stpmTarPack, true, false, false, false},       {stpmTarPack, false, false, true, true},
        {stpmNextTarPack, false, false, true, false},   {stpmNextTarPack, true, false, false, false},
        {stpmTarPackForUnion, false, true, false, true}, {stpmTarPackForUnion, false, false, true, false},
        {stpmTarOptForWire, true, false, false, true},  {stpmTarOptForWire, false, false, false, false},
        {stpmTarOptForSG, true, false, true, true},     {stpmTarOptForPack, true, false, true, false},
        {stpmTarPackForOpt, false, true, false, false}, {stpmTarPackForOpt, false, false, false, true},
        {stpmTarPackForOpt, false, false, true, false},
    };
    for (const Case &k : cases) {
        TSelectTarPackModeRec m;
        m.AMode = k.mode;
        // The chooser is opened for id 10; a case with own set offers 10 itself, the others offer
        // 11.
        m.AId = 10;
        EXPECT_EQ(TTarPackRoutines::CanChoice(m, k.own ? 10 : 11, k.option, k.unionPack), k.expected)
            << "mode " << int(k.mode) << " option " << k.option << " union " << k.unionPack << " own " << k.own;
    }
}

} // namespace
