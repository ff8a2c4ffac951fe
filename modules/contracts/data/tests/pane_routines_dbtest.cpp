// The panes' list of chosen groups in the session and the conditions the panes load by.
#include "contracts/data/contracts_pane_routines.h"

#include "contracts_data_fixture.h"

namespace {

using namespace contracts_test;

class PaneRoutines : public ContractsData
{
};

TEST(PaneConditions, TheGroupsOfTheChosenContracts)
{
    EXPECT_EQ(TContractsPaneRoutines::GroupsOfContractsCondition({}), QString());
    EXPECT_EQ(TContractsPaneRoutines::GroupsOfContractsCondition({9201}), u"sg.contract_id = 9201"_qs);
    EXPECT_EQ(TContractsPaneRoutines::GroupsOfContractsCondition({9201, 9202}), u"(sg.contract_id in (9201,9202))"_qs);
}

TEST_F(PaneRoutines, TheChosenGroupsReplaceTheOldOnesAndWaitForAnOpenTransaction)
{
    const TContractsPaneRoutines r(db.get());
    const QString chosen = u"select coalesce(string_agg(service_group_id::text, ',' order by service_group_id), '') "
                           "from service_groups_temp"_qs;
    // On its own it commits: a rollback afterwards keeps the rows.
    r.FillSrvGroupsTemp({9202, 9201, 9201});
    db->Rollback();
    EXPECT_EQ(Value(chosen), u"9201,9202"_qs);
    // Inside someone's work the rows go with that work.
    db->StartTransaction();
    r.FillSrvGroupsTemp({9204});
    EXPECT_EQ(Value(chosen), u"9204"_qs);
    db->Rollback();
    EXPECT_EQ(Value(chosen), u"9201,9202"_qs);
    // The services pane's condition reads the same list.
    EXPECT_EQ(Value(u"select string_agg(s.service_id::text, ',' order by s.service_id) from services s where "_qs
                    + TContractsPaneRoutines::ServicesOfChosenGroupsCondition()),
              u"9201,9202,9203"_qs);
}

TEST_F(PaneRoutines, AServicesPlace)
{
    TContractsPaneRoutines(db.get()).SetServiceSortOrder(9202, 7);
    EXPECT_EQ(Value(u"select sort_order from services where service_id = 9202"_qs), u"7"_qs);
}

} // namespace
