// The call search over calls of its own on the demo database: a period reads only its months,
// each filter narrows the rated, waiting and unknown records as asked, an appended search adds
// no record twice, marks go to the job queues once, and templates are saved whole, overwritten by
// name with their id kept, and guarded from other users.
#include "modules_session.h"

#include "statistics/data/call_search.h"
#include "statistics/data/output_format.h"
#include "statistics/data/search_templates.h"

#include "base/db_records.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

class CallSearch : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TModulesSession s;
        TbuDBConnection *db = s.DB();
        db->Execute(QStringLiteral("call bvx_billing.ensure_months('billing_calls', timestamp '2027-03-01', timestamp '2027-05-01')"),
                    QVariantList{}, TbuDBQueryOptions());
        db->Execute(QStringLiteral("call bvx_billing.ensure_months('unknown_calls', timestamp '2027-03-01', timestamp '2027-05-01')"),
                    QVariantList{}, TbuDBQueryOptions());
        // Calls of the demo service 51 (and one of service 52) from source 201, around April 2027.
        db->Execute(QStringLiteral(
                        "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value, cost,"
                        " currency, service_class, source_id) values"
                        " (964001, '2027-03-31 23:59:59', 51, '4957003001', 'L', '74951234567', 60, 1.00, 'RUB', 'T', 201),"
                        " (964002, '2027-04-01 00:30:00', 51, '4957003001', 'L', '74951234567', 95, 1.50, 'RUB', 'T', 201),"
                        " (964003, '2027-04-10 12:00:00', 51, '4957003001', 'M', '79161112233', 30, 0.90, 'RUB', 'T', 201),"
                        " (964004, '2027-04-20 23:30:00', 52, '4957003002', 'L', null, 125, 2.25, 'RUB', 'T', 201),"
                        " (964005, '2027-05-01 00:00:00', 51, '4957003001', 'L', '74951234567', 40, 0.40, 'RUB', 'T', 201)"),
                    QVariantList{}, TbuDBQueryOptions());
        // What the switch told of two of them: lines, hardware address and flags.
        db->Execute(QStringLiteral(
                        "update billing_calls set ext_in = v.i, ext_out = v.o, hwa = v.h, flags = v.f"
                        " from (values (964002, 'TG12', 'outX1', '00:1A:01', 'A'), (964003, 'TG2', 'out_1', '00:1B:02', '0F'))"
                        " as v(id, i, o, h, f) where call_id = v.id"),
                    QVariantList{}, TbuDBQueryOptions());
        db->Execute(QStringLiteral(
                        "insert into unknown_calls (unknown_id, call_dt, source_id, service_class, wire, phone, value,"
                        " call_type, reason) values (964101, '2027-04-05 10:00:00', 201, 'T', '4959999999',"
                        " '74951234567', 40, 'L', 'Нет услуги')"),
                    QVariantList{}, TbuDBQueryOptions());
        // An unknown and a waiting record with what their source told of them.
        db->Execute(QStringLiteral(
                        "insert into unknown_calls (unknown_id, call_dt, source_id, service_class, wire, phone, value,"
                        " call_type, reason, ext_in, flags) values (964102, '2027-04-06 10:00:00', 201, 'T', '4959999999',"
                        " '79160000000', 40, 'L', 'Нет услуги', 'TG7', 'UF')"),
                    QVariantList{}, TbuDBQueryOptions());
        db->Execute(QStringLiteral(
                        "insert into staged_calls (staged_id, call_dt, source_id, service_class, wire, phone, value,"
                        " call_type, ext_in, hwa) values (964201, '2027-04-07 10:00:00', 201, 'T', '4957003001',"
                        " '79160000000', 40, 'L', 'TG3', '00:1A:77')"),
                    QVariantList{}, TbuDBQueryOptions());
        db->Commit();
    }
    TCallSearchParams April()
    {
        TCallSearchParams p;
        p.PeriodFrom = QDateTime(QDate(2027, 4, 1), QTime(0, 0));
        p.PeriodTo = QDateTime(QDate(2027, 5, 1), QTime(0, 0));
        p.SourceIds = {201};
        return p;
    }
    QStringList Ids(const TStatTable &t)
    {
        QStringList out;
        for (const QVariantList &r : t.Rows)
            out << r[ccKind].toString() + r[ccCallId].toString();
        return out;
    }
    QStringList Found(const TCallSearchParams &p)
    {
        TStatTable t;
        TCallSearch::Load(s.DB(), p, t);
        return Ids(t);
    }
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }

    TModulesSession s;
};

} // namespace

TEST_F(CallSearch, APeriodReadsOnlyTheMonthsItCovers)
{
    EXPECT_EQ(Found(April()), (QStringList{"B964002", "B964003", "B964004"}));
    const TCallQuery q = TCallSearch::BuildQuery(April());
    // The plan of the statement as the program sends it: positional binds with their values.
    QString sql = q.Sql;
    sql.replace(QRegularExpression(QStringLiteral(":(\\d+)")), QStringLiteral("$\\1"));
    std::vector<std::string> values;
    for (const QVariant &v : q.Binds)
        values.push_back(v.toString().toStdString());
    std::vector<const char *> ptrs;
    for (const std::string &v : values)
        ptrs.push_back(v.c_str());
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    PGresult *res = PQexec(pg.get(), "set search_path = brovix, oracle, pg_catalog");
    PQclear(res);
    res = PQexecParams(pg.get(), ("explain " + sql.toStdString()).c_str(), int(ptrs.size()), nullptr, ptrs.data(),
                       nullptr, nullptr, 0);
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg.get());
    QString plan;
    for (int i = 0; i < PQntuples(res); ++i)
        plan += QString::fromUtf8(PQgetvalue(res, i, 0)) + u'\n';
    PQclear(res);
    EXPECT_TRUE(plan.contains(QStringLiteral("billing_calls_p202704"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_p202703"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_p202705"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_default"))) << plan.toStdString();
}

TEST_F(CallSearch, EachFilterNarrowsTheRecordsAsAsked)
{
    struct Case
    {
        const char *What;
        std::function<void(TCallSearchParams &)> Set;
        QStringList Want;
    };
    const Case cases[] = {
        {"time of day over midnight", [](TCallSearchParams &p) { p.TimeOfDayFrom = QTime(23, 0); p.TimeOfDayTo = QTime(1, 0); },
         {"B964002", "B964004"}},
        {"time of day within a day", [](TCallSearchParams &p) { p.TimeOfDayFrom = QTime(11, 0); p.TimeOfDayTo = QTime(13, 0); },
         {"B964003"}},
        {"call types as an array", [](TCallSearchParams &p) { p.CallTypes = {"M", "X"}; }, {"B964003"}},
        {"number masks", [](TCallSearchParams &p) { p.Phones = {"7495*"}; }, {"B964002"}},
        {"numbers excluded keep calls without a number", [](TCallSearchParams &p) { p.Phones = {"7495*"}; p.NotPhones = true; },
         {"B964003", "B964004"}},
        {"a mask's LIKE characters are plain", [](TCallSearchParams &p) { p.Phones = {"7495%"}; }, {}},
        {"duration window", [](TCallSearchParams &p) { p.CallLengthFrom = 31; p.CallLengthTo = 100; }, {"B964002"}},
        {"services", [](TCallSearchParams &p) { p.ServiceIds = {52}; }, {"B964004"}},
        {"another source", [](TCallSearchParams &p) { p.SourceIds = {999999}; }, {}},
        {"unknown only", [](TCallSearchParams &p) { p.UseBillingCalls = false; p.UseUnknownCalls = true; },
         {"U964101", "U964102"}},
        {"rated and unknown", [](TCallSearchParams &p) { p.UseUnknownCalls = true; p.Phones = {"7495*"}; },
         {"B964002", "U964101"}},
        {"no table chosen means the rated", [](TCallSearchParams &p) { p.UseBillingCalls = false; },
         {"B964002", "B964003", "B964004"}},
        {"incoming line masks", [](TCallSearchParams &p) { p.ExtIn = {"TG1*", "TG9"}; }, {"B964002"}},
        {"an outgoing line's LIKE characters are plain", [](TCallSearchParams &p) { p.ExtOut = {"out_1"}; }, {"B964003"}},
        {"hardware address masks", [](TCallSearchParams &p) { p.HWA = {"00:1a:*", "00:1A:*"}; }, {"B964002"}},
        {"flags masks", [](TCallSearchParams &p) { p.Flags = {"?F"}; }, {"B964003"}},
        {"masks together narrow to both", [](TCallSearchParams &p) { p.ExtIn = {"TG*"}; p.Flags = {"A"}; }, {"B964002"}},
        // Waiting and unknown records carry their lines too: a line asked for finds them in every
        // table and leaves out only the records without one.
        {"a line mask finds the records of every table that carry one",
         [](TCallSearchParams &p) { p.UseTransitCalls = p.UseUnknownCalls = true; p.ExtIn = {"TG*"}; },
         {"B964002", "U964102", "T964201", "B964003"}},
        {"flags masks of unknown records",
         [](TCallSearchParams &p) { p.UseUnknownCalls = true; p.Flags = {"U?"}; }, {"U964102"}},
        {"hardware address masks of waiting records",
         [](TCallSearchParams &p) { p.UseTransitCalls = true; p.UseBillingCalls = false; p.HWA = {"00:1A:7*"}; },
         {"T964201"}},
        {"without a line mask the unknown are there",
         [](TCallSearchParams &p) { p.UseUnknownCalls = true; },
         {"B964002", "U964101", "U964102", "B964003", "B964004"}},
    };
    for (const Case &c : cases) {
        TCallSearchParams p = April();
        c.Set(p);
        EXPECT_EQ(Found(p), c.Want) << c.What;
    }
    // The client's services: the client of service 51.
    const qint64 client = Q("select cc.client_id from services s join service_groups g using (service_group_id)"
                            " join client_contracts cc on cc.contract_id = g.contract_id where s.service_id = 51")
                              .toLongLong();
    TCallSearchParams p = April();
    p.ClientId = client;
    const QStringList found = Found(p);
    EXPECT_TRUE(found.contains("B964002") && found.contains("B964003"));
    TStatTable t;
    TCallSearch::Load(s.DB(), April(), t);
    EXPECT_EQ(t.Rows[0][ccCost].toString(), QStringLiteral("1.50"));
    EXPECT_EQ(t.Rows[0][ccCallDt].toString(), QStringLiteral("2027-04-01 00:30:00"));
    // Names come for the ids loaded: the source's code and the service's client.
    EXPECT_EQ(t.Rows[0][ccSource].toString(), Q("select coalesce(source, name) from sources where source_id = 201"));
    EXPECT_EQ(t.Rows[0][ccClient].toString(),
              Q(QStringLiteral("select name from clients where client_id = %1").arg(client)));
    EXPECT_FALSE(t.Rows[0][ccZone].isValid());
    EXPECT_FALSE(s.DB()->InWriteTransaction());
}

TEST_F(CallSearch, AnAppendedSearchAddsNoRecordTwice)
{
    TCallSearchParams first = April();
    first.CallTypes = {"M"};
    TStatTable t;
    EXPECT_EQ(TCallSearch::Load(s.DB(), first, t), 1);
    EXPECT_EQ(TCallSearch::Load(s.DB(), April(), t, true), 2);
    EXPECT_EQ(Ids(t), (QStringList{"B964003", "B964002", "B964004"}));
    EXPECT_EQ(TCallSearch::Load(s.DB(), first, t, false), 1);
    EXPECT_EQ(t.Rows.size(), 1u);
}

TEST_F(CallSearch, MarksGoToTheJobQueuesOnce)
{
    s.DB()->Execute(QStringLiteral("delete from jt_rebill_calls where call_id between 964001 and 964005"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Execute(QStringLiteral("update unknown_calls set is_marked = 0 where unknown_id = 964101"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Commit();
    const QList<QPair<QDateTime, qint64>> two{{QDateTime(QDate(2027, 4, 1), QTime(0, 30)), 964002},
                                               {QDateTime(QDate(2027, 4, 10), QTime(12, 0)), 964003}};
    EXPECT_EQ(TCallSearch::MarkForRebill(s.DB(), two), 2);
    EXPECT_EQ(TCallSearch::MarkForRebill(s.DB(), two), 0);
    EXPECT_EQ(Q("select string_agg(call_id::text, ',' order by call_id) from jt_rebill_calls where call_id between 964001 and 964005"),
              QStringLiteral("964002,964003"));
    EXPECT_EQ(TCallSearch::MarkUnknowns(s.DB(), QStringLiteral("T"), {964101}), 1);
    EXPECT_EQ(TCallSearch::MarkUnknowns(s.DB(), QStringLiteral("T"), {964101}), 0);
    EXPECT_FALSE(s.DB()->InTransaction());
}

TEST_F(CallSearch, TemplatesAreSavedWholeAndOverwrittenByName)
{
    s.DB()->Execute(QStringLiteral("delete from search_templates where frame_id in ('calls_test', 'other_test')"),
                    QVariantList{}, TbuDBQueryOptions());
    s.DB()->Commit();
    const QString params = TSearchTemplates::Line("Phones", "7495*=1") + TSearchTemplates::Line("Зона", "Москва");
    const qint64 id = TSearchTemplates::Save(s.DB(), "calls_test", "  Мой шаблон ", " заметка ", params);
    EXPECT_GT(id, 0);
    EXPECT_EQ(TSearchTemplates::Params(s.DB(), id), params);
    EXPECT_EQ(TSearchTemplates::Save(s.DB(), "calls_test", "Мой шаблон", "", "A=1\r\n"), id);
    EXPECT_EQ(TSearchTemplates::Params(s.DB(), id), QStringLiteral("A=1\r\n"));
    TSearchTemplates::Save(s.DB(), "other_test", "Мой шаблон", "", "B=2\r\n");
    const QList<TSearchTemplate> mine = TSearchTemplates::List(s.DB(), "calls_test");
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].Name, QStringLiteral("Мой шаблон"));
    EXPECT_TRUE(mine[0].Remark.isEmpty());

    EXPECT_ANY_THROW(TSearchTemplates::Save(s.DB(), "calls_test", "   ", "", "C=3"));
    EXPECT_FALSE(s.DB()->InTransaction());
    EXPECT_EQ(TSearchTemplates::List(s.DB(), "calls_test").size(), 1);

    // Another user's template: the demo operator, without the right to edit all, neither
    // overwrites nor deletes it; the owner does.
    auto op = bvxtest::makeIdleConn();
    op->SetUser(QStringLiteral("ivanov"));
    op->SetPassword(QStringLiteral("Ivanov2026"));
    op->Connect();
    EXPECT_ANY_THROW(TSearchTemplates::Save(op.get(), "calls_test", "Мой шаблон", "", "D=4"));
    EXPECT_ANY_THROW(TSearchTemplates::Delete(op.get(), id));
    EXPECT_EQ(TSearchTemplates::Params(s.DB(), id), QStringLiteral("A=1\r\n"));
    const qint64 own = TSearchTemplates::Save(op.get(), "calls_test", "Оператора", "", "E=5");
    TSearchTemplates::Delete(op.get(), own);
    TSearchTemplates::Delete(s.DB(), id);
    EXPECT_TRUE(TSearchTemplates::List(s.DB(), "calls_test").isEmpty());
}

TEST_F(CallSearch, BytesPerKilobyteComeFromTheValueTypeOfMegabytesElseTheParameter)
{
    struct Case
    {
        const char *name, *setup;
        qint64 expected;
    };
    const char *param = "insert into global_params (param_code, value) values ('use_bytes_in_kbytes', '1000');";
    const Case cases[] = {
        {"the whole part of M", "1000.9", 1000},
        {"a fraction cut to 0", "0.5", 1024},
        {"cut toward zero", "-0.5", 1024},
        {"M without a coefficient", "null", 1024},
        {"no M: the parameter", nullptr, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.DB()->StartTransaction();
        s.DB()->Execute(QStringLiteral("delete from global_params where param_code = 'use_bytes_in_kbytes'"), QVariantList{},
                        TbuDBQueryOptions());
        s.DB()->Execute(QString::fromLatin1(param), QVariantList{}, TbuDBQueryOptions());
        if (c.setup)
            s.DB()->Execute(QStringLiteral("insert into value_types (value_type, name, base_conv_coeff) values ('M', 'Мегабайт', %1)"
                                           " on conflict (value_type) do update set base_conv_coeff = excluded.base_conv_coeff")
                                .arg(QLatin1String(c.setup)),
                            QVariantList{}, TbuDBQueryOptions());
        else
            EXPECT_EQ(Q(QStringLiteral("select count(*) from value_types where value_type = 'M'")), QStringLiteral("0"));
        EXPECT_EQ(ReadVolumeCoeff(s.DB()), c.expected);
        s.DB()->Rollback();
    }
}

TEST_F(CallSearch, AGroupedSearchCountsTheCallsOfEachServiceAndSearchedValue)
{
    TCallSearchParams p = April();
    p.GroupResult = true;
    TStatTable t;
    // Appending does not mix groups into a plain list.
    TCallSearch::Load(s.DB(), April(), t);
    TCallSearch::Load(s.DB(), p, t, true);
    ASSERT_EQ(t.Columns.size(), ccCallsCount + 1);
    EXPECT_EQ(t.Columns[ccCallsCount].Name, QStringLiteral("calls_count"));
    const auto rows = [&t] {
        QStringList out;
        for (const QVariantList &r : t.Rows)
            out << QStringList{r[ccKind].toString(), r[ccService].toString(), r[ccPhone].toString(),
                               r[ccValue].toString(), r[ccCost].toString(), r[ccCallsCount].toString()}
                       .join(u'|');
        return out;
    };
    EXPECT_EQ(rows(), (QStringList{"B|51||125|2.40|2", "B|52||125|2.25|1"}));
    // The source searched is a column of the group, with its name; the call's own fields stay empty.
    EXPECT_EQ(t.Rows[0][ccSource].toString(), Q("select coalesce(source, name) from sources where source_id = 201"));
    EXPECT_FALSE(t.Rows[0][ccCallDt].isValid());
    EXPECT_FALSE(t.Rows[0][ccCallId].isValid());

    // Numbers searched split the groups by number (kept whole, never joined with other keys);
    // unknown records group by their reason.
    p.Phones = {"7495*", "7916*"};
    p.UseUnknownCalls = true;
    TCallSearch::Load(s.DB(), p, t);
    QStringList want{"B|51|74951234567|95|1.50|1", "B|51|79161112233|30|0.90|1", "U||74951234567|40||1",
                     "U||79160000000|40||1"};
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(t.Rows[2][ccReason].toString(), QStringLiteral("Нет услуги"));
    EXPECT_TRUE(TCallSearch::GroupedColumns(p).contains(ccReason));
    EXPECT_FALSE(TCallSearch::GroupedColumns(p).contains(ccCallDt));

    // A hardware address or flags searched are keys of their own; the lines are not.
    p.Phones.clear();
    p.UseUnknownCalls = false;
    p.HWA = {"*"};
    p.ExtIn = {"TG*"};
    TCallSearch::Load(s.DB(), p, t);
    QStringList hwa;
    for (const QVariantList &r : t.Rows)
        hwa << r[ccHwa].toString() + u'|' + r[ccCallsCount].toString() + u'|' + r[ccExtIn].toString();
    EXPECT_EQ(hwa, (QStringList{"00:1A:01|1|", "00:1B:02|1|"}));
    EXPECT_TRUE(TCallSearch::GroupedColumns(p).contains(ccHwa));
    EXPECT_FALSE(TCallSearch::GroupedColumns(p).contains(ccExtIn));
    p.HWA.clear();
    p.Flags = {"*"};
    TCallSearch::Load(s.DB(), p, t);
    ASSERT_EQ(t.Rows.size(), 2u);
    EXPECT_EQ(t.Rows[0][ccFlags].toString() + t.Rows[1][ccFlags].toString(), QStringLiteral("0FA"));
    EXPECT_FALSE(s.DB()->InWriteTransaction());
}
