// The condition of the actual resources: the mode, the service groups (none given, none, one,
// several) and the resources just made, joined as "(mode and groups) or new", ids as arrays.
#include "voip/data/actual_wires_routines.h"

#include <gtest/gtest.h>

namespace {

TEST(ActualWiresCondition, ModeGroupsAndNewResources)
{
    using G = std::optional<QList<qint64>>;
    struct Case
    {
        const char *Name;
        int Mode;
        G Groups;
        QList<qint64> New;
        const char *Where;
        QVariantList Binds;
        bool Nothing;
    };
    const Case cases[] = {
        {"all, no filter", awmAll, std::nullopt, {}, "", {}, false},
        {"free", awmFree, std::nullopt, {}, "is_available = 1", {}, false},
        {"all with new ones: only the new", awmAll, std::nullopt, {5, 6}, "wire_id = any(cast(:1 as bigint[]))", {"{5,6}"}, false},
        {"free with one new", awmFree, std::nullopt, {5}, "(is_available = 1) or wire_id = any(cast(:1 as bigint[]))", {"{5}"},
         false},
        {"a page without subscribers selects nothing", awmAll, G(QList<qint64>{}), {}, "", {}, true},
        {"one group", awmAll, G(QList<qint64>{7}), {}, "service_group_id = any(cast(:1 as bigint[]))", {"{7}"}, false},
        {"city numbers of two groups and new ones", awmCity, G(QList<qint64>{7, 8}), {9},
         "(wire_subtype_code = 'CITYPHONE' and service_group_id = any(cast(:1 as bigint[]))) or "
         "wire_id = any(cast(:2 as bigint[]))",
         {"{7,8}", "{9}"}, false},
    };
    for (const Case &c : cases) {
        const TActualWiresCondition r = ActualWiresCondition(c.Mode, c.Groups, c.New);
        EXPECT_EQ(r.Nothing, c.Nothing) << c.Name;
        EXPECT_EQ(r.Where, QString::fromUtf8(c.Where)) << c.Name;
        EXPECT_EQ(r.Binds, c.Binds) << c.Name;
    }
}

} // namespace
