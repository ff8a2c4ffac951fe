// Bindings of names that need the naming rule compile and bind to the fields and parameters of
// their metadata names.
#include <gtest/gtest.h>

#include "cont_def.h"
#include "qt_printers.h"

// Creates one container and two procedures in memory, binds them through definition classes from
// cont_def.h, and compares the accessors with the metadata. The metadata comes first because the
// definitions look their fields and parameters up in that database. The accessor names show the
// rule: a character C++ does not allow becomes an underscore, a leading digit gets one in front,
// and a name that cannot stand as it is gets one behind.
TEST(BindingNames, RewrittenIdentifiersBindTheMetadataNames)
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("_name_cases"), QString());
    // "$owner" and "owner" differ only in the dollar sign, so they must stay two accessors,
    // _owner() and owner().
    const std::pair<const char *, TbuDataType> fields[] = {
        {"type", ftuString}, {"$owner", ftuInteger}, {"owner", ftuInteger},   {"$$full_name_nw", ftuWideString},
        {"$in_zone$", ftuBoolean}, {"serial#", ftuChar}, {"00", ftuFloat}, {"class", ftuDateTime},
        {"errno", ftuInt64}, {"private", ftuPointer}, {"Init", ftuCurrency},
    };
    for (const auto &[name, type] : fields)
        c->CreateField(QString::fromLatin1(name), fkData, type);
    TbuProcedure *p = db.CreateProcedure(QStringLiteral("delete"), QString());
    p->CreateParam(QStringLiteral("program"), ftuString, btIn);
    p->CreateParam(QStringLiteral("new"), ftuInteger, btIn);
    db.CreateProcedure(QStringLiteral("bvx_trf_calc_cleanup"), QString());

    TDataBaseDefinition root(&db);
    auto *jobs = CreateDefinition<Ttb_name_cases>(&root);
    EXPECT_EQ(jobs->type_().Name(), QStringLiteral("type"));
    EXPECT_EQ(jobs->_owner().Name(), QStringLiteral("$owner"));
    EXPECT_EQ(jobs->owner().Name(), QStringLiteral("owner"));
    EXPECT_EQ(jobs->__full_name_nw().Name(), QStringLiteral("$$full_name_nw"));
    EXPECT_EQ(jobs->_in_zone_().Name(), QStringLiteral("$in_zone$"));
    EXPECT_EQ(jobs->serial_().Name(), QStringLiteral("serial#"));
    EXPECT_EQ(jobs->_00().Name(), QStringLiteral("00"));
    EXPECT_EQ(jobs->class_().Name(), QStringLiteral("class"));
    EXPECT_EQ(jobs->errno_().Name(), QStringLiteral("errno"));
    EXPECT_EQ(jobs->private_().Name(), QStringLiteral("private"));
    EXPECT_EQ(jobs->Init_().Name(), QStringLiteral("Init"));

    auto *del = CreateDefinition<Ttbdelete>(&root);
    EXPECT_EQ(del->program_(), p->ParamByName(QStringLiteral("program")));
    EXPECT_EQ(del->new_(), p->ParamByName(QStringLiteral("new")));
    auto *cleanup = CreateDefinition<Ttbbvx_trf_calc_cleanup>(&root);
    // This procedure has no parameters to compare, so the binding is checked by the procedure
    // object itself.
    EXPECT_EQ(cleanup->__Procedure(), db.GetProcedure(QStringLiteral("bvx_trf_calc_cleanup")));
    // One object for each of the three CreateDefinition calls above.
    EXPECT_EQ(root.ObjectCount(), 3);
}
