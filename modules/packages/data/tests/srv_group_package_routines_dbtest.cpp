// The package chooser's query: which packages each mode and locked filter lets through, the
// subgroups of a locked package group (a loop in the tree ends the walk), and a package's name
// and group.
#include "packages/data/srv_group_package_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using bvxtest::exec;

// Groups 3381 > 3382 > 3383, and 3384 <-> 3385 in a loop. Packages: 3381 in 3381; 3382 in
// 3382 with zone group 3381; the option 3383; 3384 in none; 3385 in 3383; 3386 in 3384.
void Seed()
{
    // The seed can be repeated: packages go before their groups, and the parent links are cleared
    // before the groups are deleted, as 3384 and 3385 point at each other. The loop is closed by
    // an update, because 3385 does not exist yet when 3384 is inserted.
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
delete from tariff_packages where tariff_package_id between 3380 and 3389;
update tariff_package_groups set parent_tpg_id = null where tariff_package_group_id between 3380 and 3389;
delete from tariff_package_groups where tariff_package_group_id between 3380 and 3389;
insert into zone_groups (zone_group_id, name) values (3381, 'Зоны') on conflict do nothing;
insert into tariff_package_groups (tariff_package_group_id, parent_tpg_id, name) values
  (3381, null, 'Корень'), (3382, 3381, 'Ветка'), (3383, 3382, 'Лист'), (3384, null, 'Петля 1'), (3385, 3384, 'Петля 2');
update tariff_package_groups set parent_tpg_id = 3385 where tariff_package_group_id = 3384;
insert into tariff_packages (tariff_package_id, name, tariff_package_group_id, zone_group_id, is_option) values
  (3381, 'A', 3381, null, 0), (3382, 'B', 3382, 3381, 0), (3383, 'C', null, null, 1),
  (3384, 'D', null, null, 0), (3385, 'E', 3383, null, 0), (3386, 'F', 3384, null, 0);
)");
}

// Keeps only ids 3380 to 3389, so other packages in the database do not matter, and sorts them, so
// the order of the query is not checked.
QList<qint64> Offered(const TSelectTarPackModeRec &Mode)
{
    QList<qint64> out;
    for (const TTariffPackageRow &r : TSrvGroupPackageRoutines::ChooserPackages(Mode))
        if (r.TariffPackageId >= 3380 && r.TariffPackageId < 3390)
            out << r.TariffPackageId;
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SrvGroupPackageRoutines, TheChooserOffersWhatTheModeAndTheLockedFiltersAllow)
{
    Seed();
    TRoutinesSession session;
    // A typed null differs from the {} used in the cases: {} is an invalid QVariant and leaves the
    // filter free, while this one is valid but null.
    const QVariant none(QMetaType::fromType<qint64>()); // a locked filter on "none"
    struct Case
    {
        const char *what;
        TSelectTarPackMode mode;
        qint32 own;
        QVariant zone, group;
        QList<qint64> expected;
    } cases[] = {
        {"packages, free filters", stpmTarPack, 3382, {}, {}, {3381, 3382, 3384, 3385, 3386}},
        {"options for a resource", stpmTarOptForWire, 0, {}, {}, {3383}},
        {"options for a package leave the own id out", stpmTarOptForPack, 3383, {}, {}, {}},
        {"packages for an option leave the own id out", stpmTarPackForOpt, 3382, {}, {}, {3381, 3384, 3385, 3386}},
        {"no zone group", stpmTarPack, 0, none, {}, {3381, 3384, 3385, 3386}},
        {"one zone group", stpmTarPack, 0, qint64(3381), {}, {3382}},
        {"no package group", stpmTarPack, 0, {}, none, {3384}},
        {"a group takes its subgroups", stpmTarPack, 0, {}, qint64(3381), {3381, 3382, 3385}},
        {"a leaf group", stpmTarPack, 0, {}, qint64(3383), {3385}},
        {"a loop in the tree ends", stpmTarPack, 0, {}, qint64(3384), {3386}},
        {"both filters", stpmNextTarPack, 3381, none, qint64(3381), {3385}},
    };
    for (const Case &k : cases) {
        // The last case combines all conditions: no zone group leaves 3381, 3384, 3385 and 3386,
        // the subtree of group 3381 narrows that to 3381 and 3385, and the own id 3381 drops out,
        // so 3385 remains. In the loop case groups 3384 and 3385 are both visited, but only 3386
        // lies in them.
        TSelectTarPackModeRec m;
        m.AMode = k.mode;
        m.AId = k.own;
        m.StrictZoneGroupId = k.zone;
        m.StrictTarPackGroupId = k.group;
        EXPECT_EQ(Offered(m), k.expected) << k.what;
    }
}

TEST(SrvGroupPackageRoutines, NameAndGroupOfAPackage)
{
    Seed();
    TRoutinesSession session;
    EXPECT_EQ(TSrvGroupPackageRoutines::PackageName(3382), u"B"_qs);
    // No package 3389 is seeded: an unknown id gives an empty name, not an error.
    EXPECT_EQ(TSrvGroupPackageRoutines::PackageName(3389), QString());
    QVariant group = 1;
    ASSERT_TRUE(TSrvGroupPackageRoutines::PackageGroup(3382, group));
    EXPECT_EQ(group.toLongLong(), 3382);
    // The variable still holds 3382 from the call before, so a null shows that it was overwritten.
    // True with a null group means the package exists without one; false means there is no such
    // package.
    ASSERT_TRUE(TSrvGroupPackageRoutines::PackageGroup(3384, group));
    EXPECT_TRUE(group.isNull()) << "a package in no group";
    EXPECT_FALSE(TSrvGroupPackageRoutines::PackageGroup(3389, group));
}

} // namespace
