// The marked services in the session's services_temp: the condition of each view, the counts
// that decide whether the list shows, and the follow-ups with the statements they ran.
#include "billing/data/marked_services_routines.h"

#include "contracts_data_fixture.h"

namespace {

using namespace contracts_test;

class MarkedServices : public ContractsData
{
protected:
    void Mark(qint64 Service, qint64 Cause)
    {
        db->Execute(u"insert into services_temp (service_id, cause) values (:1, :2)"_qs, QVariantList{Service, Cause},
                    TbuDBQueryOptions());
    }
};

TEST(MarkedServicesCondition, EachViewHasItsOwnCondition)
{
    EXPECT_EQ(ServicesTempCondition(stvmDefault, sttimDefault), u"nvl(stmp.cause,0)=0"_qs);
    EXPECT_EQ(ServicesTempCondition(stvmCheckTariffingInfo, sttimWithBillEntryRefs), u"nvl(stmp.cause,0)=3"_qs);
    EXPECT_EQ(ServicesTempCondition(stvmCheckTariffingInfo, sttimDefault), u"nvl(stmp.cause,0)=4"_qs);
    EXPECT_TRUE(ServicesTempCondition(stvmCheckEndDate, sttimDefault).contains(u"trunc(so.oper_dt) > trunc(st.end_dt)"_qs));
}

TEST_F(MarkedServices, TheListAndTheCountsFollowTheCauses)
{
    Mark(9201, 0);
    Mark(9202, 3);
    Mark(9203, 4);
    const TMarkedServicesRoutines r(db.get());
    const QList<TMarkedServiceRow> bills = r.Rows(stvmCheckTariffingInfo, sttimWithBillEntryRefs);
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(bills[0].ServiceId, 9202);
    EXPECT_EQ(bills[0].ClientName, u"Рабочий"_qs);
    EXPECT_EQ(bills[0].GroupName, u"Офис"_qs);
    EXPECT_FALSE(bills[0].HasBillEntryName) << "no bill entry row";
    EXPECT_FALSE(bills[0].EndDt.isValid());
    EXPECT_EQ(r.Rows(stvmDefault, sttimDefault).size(), 1);
    EXPECT_EQ(r.Count(stvmCheckTariffingInfo, sttimDefault), 1);
    // No operation after a service's end: the end-date view has nothing to show.
    EXPECT_EQ(r.Count(stvmCheckEndDate, sttimDefault), 0);
    EXPECT_EQ(r.Count(stvmDefault, sttimDefault), 1) << "the plain list always shows";
}

TEST_F(MarkedServices, TheFollowUpsReportWhatTheyRan)
{
    Mark(9201, 3);
    Mark(9202, 0);
    const TMarkedServicesRoutines r(db.get());
    QStringList sent;
    r.ReplaceBillLinked({{9203, 3, 0}}, sent);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith(u"delete from services_temp where cause = 3"_qs));
    EXPECT_EQ(Value(u"select string_agg(service_id || ':' || cause, ',' order by service_id) from services_temp"_qs),
              u"9202:0,9203:3"_qs);

    // The rebill module's buffer lives in the billing database only; the periodic one is here.
    sent.clear();
    EXPECT_FALSE(r.RoutineExists(u"j_process_tel.delete_from_buffer"_qs));
    r.DeleteFromBuffer(sttimodRebill, sent);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(r.RoutineExists(u"bvx_periodic.delete_from_buffer"_qs));
    r.DeleteFromBuffer(sttimodPeriodic, sent);
    EXPECT_EQ(sent, QStringList{u"call bvx_periodic.delete_from_buffer(3)"_qs});
}

} // namespace
