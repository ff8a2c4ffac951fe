// The queue of the periodic charges' recalculation: what one request queues, and that an equal
// request queues nothing again, empty ids included.
#include "contracts/data/recalc_charges_routines.h"

#include "contracts_data_fixture.h"

#include <QDateTime>

namespace {

using namespace contracts_test;

// Queues recalculation requests through TRecalcChargesRoutines and reads the queue table back as
// one line of text. Each request is sent twice, so a repeat that added a row would show in that
// text.
class RecalcCharges : public ContractsData
{
protected:
    QString Queue() const
    {
        // The dash replaces a null id because a null would make the whole entry null, and
        // string_agg would drop it.
        return Value(u"select string_agg(coalesce(service_group_id::text, '-') || '/' || coalesce(service_id::text, '-') "
                     "|| '/' || oper_type, ',' order by service_group_id nulls first, service_id nulls first, oper_type) "
                     "from jt_rperiodic_services"_qs);
    }
};

TEST_F(RecalcCharges, EachRequestIsQueuedOnce)
{
    const TRecalcChargesRoutines r(db.get());
    const QDateTime from(QDate(2026, 3, 1), QTime(0, 0)), to(QDate(2026, 3, 31), QTime(0, 0));
    const struct
    {
        const char *What;
        QList<qint64> Groups, Services;
        QString Type;
    } requests[] = {
        {"all groups", {}, {}, u"C"_qs},
        {"two groups", {9201, 9202}, {}, u"C"_qs},
        {"services of the first group", {9201, 9202}, {9201, 9202}, u"D"_qs},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &q : requests)
            r.Queue(from, to, q.Type, q.Groups, q.Services);
    // One pass gives five rows: one for all groups, two for the groups and two for the services,
    // both under group 9201. The second pass adds none.
    EXPECT_EQ(Queue(), u"-/-/C,9201/-/C,9201/9201/D,9201/9202/D,9202/-/C"_qs);
    // Another period is another request.
    r.Queue(from, to.addDays(1), u"C"_qs, {}, {});
    // The row without a group now exists twice, once for each period end.
    EXPECT_EQ(Value(u"select count(*) from jt_rperiodic_services where service_group_id is null"_qs), u"2"_qs);
}

} // namespace
