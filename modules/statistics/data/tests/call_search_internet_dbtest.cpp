// The internet records of the call search over records of its own on the demo database: the
// collection time and speed of each record and of a group, worked out by hand, a record
// collected in no time having no speed, and a speed-telling source's volume.
#include "modules_session.h"

#include "statistics/data/call_search.h"

#include <gtest/gtest.h>

namespace {

int Col(const TStatTable &t, const char *AName)
{
    const int i = t.ColumnIndex(QLatin1String(AName));
    EXPECT_GE(i, 0) << AName;
    return std::max(i, 0);
}

class InternetSearch : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TModulesSession s;
        TbuDBConnection *db = s.DB();
        db->Execute(QStringLiteral("call bvx_billing.ensure_months('billing_calls', timestamp '2027-06-01', timestamp '2027-07-01')"),
                    QVariantList{}, TbuDBQueryOptions());
        // Records of the demo service 51 from the BRAS source 202; 965005 tells its speed (Kbit/s).
        db->Execute(QStringLiteral(
                        "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, value, cost, currency,"
                        " service_class, source_id, protocol, duration) values"
                        " (965001, '2027-06-01 10:00:00', 51, '10.0.0.1', 'N', 1500000, 1.50, 'RUB', 'I', 202, 'N', 60),"
                        " (965002, '2027-06-01 11:00:00', 51, '10.0.0.1', 'N', 1000, 0.01, 'RUB', 'I', 202, 'N', 3),"
                        " (965003, '2027-06-01 12:00:00', 51, '10.0.0.1', 'N', 5000, 0.05, 'RUB', 'I', 202, 'N', 0),"
                        " (965004, '2027-06-01 13:00:00', 51, '10.0.0.1', 'N', 700, 0.00, 'RUB', 'I', 202, 'N', null),"
                        " (965005, '2027-06-01 14:00:00', 51, '10.0.0.1', 'N', 256, 0.32, 'RUB', 'I', 202, 'B', 10),"
                        // A call of the same day is no internet record.
                        " (965006, '2027-06-01 15:00:00', 51, '4957003001', 'L', 60, 1.00, 'RUB', 'T', 201, null, null)"),
                    QVariantList{}, TbuDBQueryOptions());
        db->Commit();
    }
    TCallSearchParams June(const char *AClass = "I")
    {
        TCallSearchParams p;
        p.ServiceClass = QLatin1String(AClass);
        p.PeriodFrom = QDateTime(QDate(2027, 6, 1), QTime(0, 0));
        p.PeriodTo = QDateTime(QDate(2027, 7, 1), QTime(0, 0));
        return p;
    }
    TModulesSession s;
};

} // namespace

TEST_F(InternetSearch, EachRecordHasItsCollectionTimeAndSpeed)
{
    TStatTable t;
    ASSERT_EQ(TCallSearch::Load(s.DB(), June(), t), 5);
    struct Want
    {
        qint64 Id;
        QString Value, Duration, Speed; // null: none
    };
    // 1500000 B * 8 / 1000 / 60 s = 200 Kbit/s; 1000 * 8 / 1000 / 3 = 2.6666..; no time, no speed;
    // 256 Kbit/s for 10 s are 256 * 1000 * 10 / 8 = 320000 B.
    const Want want[] = {{965001, "1500000", "60", "200.000000"},
                         {965002, "1000", "3", "2.666667"},
                         {965003, "5000", "0", QString()},
                         {965004, "700", QString(), QString()},
                         {965005, "320000.000000", "10", "256"}};
    ASSERT_EQ(t.Rows.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const QVariantList &r = t.Rows[i];
        SCOPED_TRACE(want[i].Id);
        EXPECT_EQ(r[Col(t, "call_id")].toLongLong(), want[i].Id);
        EXPECT_EQ(r[Col(t, "value")].toString(), want[i].Value);
        EXPECT_EQ(r[Col(t, "duration")].isNull(), want[i].Duration.isNull());
        EXPECT_EQ(r[Col(t, "duration")].toString(), want[i].Duration);
        EXPECT_EQ(r[Col(t, "speed")].isNull(), want[i].Speed.isNull());
        EXPECT_EQ(r[Col(t, "speed")].toString(), want[i].Speed);
    }
    // A second search finds the same, and an appended one adds nothing.
    TStatTable again;
    TCallSearch::Load(s.DB(), June(), again);
    EXPECT_EQ(again.Rows, t.Rows);
    EXPECT_EQ(TCallSearch::Load(s.DB(), June(), again, true), 0);
    EXPECT_EQ(again.Rows, t.Rows);
}

TEST_F(InternetSearch, AGroupsSpeedIsItsVolumeOverItsCollectionTime)
{
    TCallSearchParams p = June();
    p.GroupResult = true;
    TStatTable t;
    TCallSearch::Load(s.DB(), p, t);
    ASSERT_EQ(t.Rows.size(), 1);
    const QVariantList &r = t.Rows[0];
    // 1500000 + 1000 + 5000 + 700 + 320000 B over 60 + 3 + 0 + 10 s (the unknown time adds none):
    // 1826700 * 8 / 1000 / 73 = 200.18630137.. Kbit/s.
    EXPECT_EQ(r[Col(t, "value")].toString(), "1826700.000000");
    EXPECT_EQ(r[Col(t, "duration")].toString(), "73");
    EXPECT_EQ(r[Col(t, "speed")].toString(), "200.186301");
    EXPECT_EQ(r[Col(t, "calls_count")].toLongLong(), 5);
    EXPECT_TRUE(TCallSearch::GroupedColumns(p).contains(QStringLiteral("speed"))) << TCallSearch::GroupedColumns(p).join(u',').toStdString();
}

TEST_F(InternetSearch, CallsHaveNoCollectionTimeAndTrafficNamesTheMainClientGroup)
{
    TStatTable calls;
    ASSERT_EQ(TCallSearch::Load(s.DB(), June("T"), calls), 1);
    EXPECT_LT(calls.ColumnIndex(QStringLiteral("duration")), 0);
    EXPECT_LT(calls.ColumnIndex(QStringLiteral("speed")), 0);
    EXPECT_EQ(calls.Rows[0][Col(calls, "value")].toString(), "60");
    const auto caption = [](const QList<TStatColumn> &ACols, const char *AName) {
        for (const TStatColumn &c : ACols)
            if (c.Name == QLatin1String(AName))
                return c.Caption;
        return QString();
    };
    const QList<TStatColumn> inet = TCallSearch::Columns(false, QStringLiteral("I"));
    EXPECT_EQ(caption(inet, "base_client_group"), QStringLiteral("Основная группа клиентов"));
    EXPECT_EQ(caption(inet, "duration"), QStringLiteral("Длит. сбора статистики"));
    EXPECT_EQ(caption(inet, "speed"), QStringLiteral("Скорость, Кбит/сек"));
}
