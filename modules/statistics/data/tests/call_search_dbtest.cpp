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

// Runs the call search, the search templates and the volume coefficient against the demo database
// and compares the outcome with rows whose values are known. SetUpTestSuite commits a small set of
// rated, unknown and waiting records once, and most tests start from April(), which selects them
// by period and source. Found and Ids reduce a result to a list of record ids, while other tests
// read cells through Col. Tests that need further calls or other settings make them inside a
// transaction and roll it back, so the shared records keep their values.
int Col(const TStatTable &t, const char *AName)
{
    const int i = t.ColumnIndex(QLatin1String(AName));
    EXPECT_GE(i, 0) << AName;
    // The check above has already failed for a missing column; index 0 lets the test go on without
    // a negative index.
    return std::max(i, 0);
}

class CallSearch : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A session of its own, because this static method runs before a fixture object, and so
        // its session member, exists.
        TModulesSession s;
        TbuDBConnection *db = s.DB();
        // The months around April are asked for before the rows go in; the plan test later looks
        // for April's part of the table by its name.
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
        // This record has the phone number of the rated call 964002, so one number mask can reach
        // both tables.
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
        // Dated 7 April, between the unknown 964102 and the rated 964003, so that a search over
        // several tables also shows its order by time.
        db->Execute(QStringLiteral(
                        "insert into staged_calls (staged_id, call_dt, source_id, service_class, wire, phone, value,"
                        " call_type, ext_in, hwa) values (964201, '2027-04-07 10:00:00', 201, 'T', '4957003001',"
                        " '79160000000', 40, 'L', 'TG3', '00:1A:77')"),
                    QVariantList{}, TbuDBQueryOptions());
        // The tests read through other sessions, which see these rows only once they are
        // committed.
        db->Commit();
    }
    TCallSearchParams April()
    {
        TCallSearchParams p;
        p.PeriodFrom = QDateTime(QDate(2027, 4, 1), QTime(0, 0));
        // The end is exclusive: 964005 falls exactly on it and is expected in no April result.
        // 964001 lies one second before the start and stays out too.
        p.PeriodTo = QDateTime(QDate(2027, 5, 1), QTime(0, 0));
        // The source narrows the search to one whose calls in this period are known, so exact
        // lists can be compared.
        p.SourceIds = {201};
        return p;
    }
    // The kind goes before the id ("B964002", "U964101", "T964201"), which tells the tables apart.
    // Rows keep their order, so comparing the lists checks the sorting as well.
    QStringList Ids(const TStatTable &t)
    {
        QStringList out;
        for (const QVariantList &r : t.Rows)
            out << r[Col(t, "kind")].toString() + r[Col(t, "call_id")].toString();
        return out;
    }
    QStringList Found(const TCallSearchParams &p)
    {
        // A new table for each search, so nothing of an earlier one is appended to or left in it.
        TStatTable t;
        TCallSearch::Load(s.DB(), p, t);
        return Ids(t);
    }
    // Reads a single value as text, which lets expected names come from the database instead of
    // being written into the tests.
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }

    // GoogleTest builds a new fixture object for each test, so the session is not shared between
    // them.
    TModulesSession s;
};

} // namespace

TEST_F(CallSearch, APeriodReadsOnlyTheMonthsItCovers)
{
    EXPECT_EQ(Found(April()), (QStringList{"B964002", "B964003", "B964004"}));
    const TCallQuery q = TCallSearch::BuildQuery(April());
    // The plan of the statement as the program sends it: positional binds with their values.
    QString sql = q.Sql;
    // libpq expects $1 where the program writes :1. A cast such as ::text is left alone, as no
    // digit follows its colon.
    sql.replace(QRegularExpression(QStringLiteral(":(\\d+)")), QStringLiteral("$\\1"));
    std::vector<std::string> values;
    for (const QVariant &v : q.Binds)
        values.push_back(v.toString().toStdString());
    // The pointers lead into the strings of values, so that vector must be complete before the
    // first pointer is taken and must outlive the query.
    std::vector<const char *> ptrs;
    for (const std::string &v : values)
        ptrs.push_back(v.c_str());
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    // The raw connection needs the search path set by hand, so that table names written without a
    // schema are found.
    PGresult *res = PQexec(pg.get(), "set search_path = brovix, oracle, pg_catalog");
    PQclear(res);
    // EXPLAIN plans the statement without running it. The real bind values go along, because the
    // period's limits decide which months can be left out; the null type list leaves the parameter
    // types to the server.
    res = PQexecParams(pg.get(), ("explain " + sql.toStdString()).c_str(), int(ptrs.size()), nullptr, ptrs.data(),
                       nullptr, nullptr, 0);
    // Stops here on an error, since the loop below would find no plan to read.
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg.get());
    QString plan;
    // EXPLAIN gives one text row per plan line; they are joined so that a part's name can be
    // looked for anywhere in the plan.
    for (int i = 0; i < PQntuples(res); ++i)
        plan += QString::fromUtf8(PQgetvalue(res, i, 0)) + u'\n';
    PQclear(res);
    EXPECT_TRUE(plan.contains(QStringLiteral("billing_calls_p202704"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_p202703"))) << plan.toStdString();
    // The period ends on 1 May at 00:00, so this check would fail if the end were taken as
    // inclusive.
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_p202705"))) << plan.toStdString();
    // The default part would appear if the period did not bound the call time in a form the
    // planner can use.
    EXPECT_FALSE(plan.contains(QStringLiteral("billing_calls_default"))) << plan.toStdString();
}

TEST_F(CallSearch, EachFilterNarrowsTheRecordsAsAsked)
{
    struct Case
    {
        const char *What;
        // Changes a fresh April() search, so no case builds on the one before.
        std::function<void(TCallSearchParams &)> Set;
        // The ids in the order the search must give them: by call time, across the tables.
        QStringList Want;
    };
    // Limits of 23:00 to 01:00 wrap past midnight and match 00:30 (964002) and 23:30 (964004). Of
    // the lengths 95, 30 and 125 only 95 lies within 31 to 100. In masks "*" and "?" are the
    // wildcards, so "7495%" finds nothing and "out_1" leaves out "outX1"; "?F" matches "0F".
    // Values of one filter are alternatives, while different filters must all hold. 964004 has no
    // number and must survive an exclusion, which a bare NOT LIKE on a null would not allow.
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
        // An EXPECT, so a failing case is named by its description and the remaining ones still
        // run.
        EXPECT_EQ(Found(p), c.Want) << c.What;
    }
    // The client's services: the client of service 51.
    const qint64 client = Q("select cc.client_id from services s join service_groups g using (service_group_id)"
                            " join client_contracts cc on cc.contract_id = g.contract_id where s.service_id = 51")
                              .toLongLong();
    TCallSearchParams p = April();
    p.ClientId = client;
    const QStringList found = Found(p);
    // Asks for the two calls rather than an exact list, as the client may have other services with
    // calls in April.
    EXPECT_TRUE(found.contains("B964002") && found.contains("B964003"));
    TStatTable t;
    TCallSearch::Load(s.DB(), April(), t);
    // The trailing zero shows that the amount stayed decimal text; through a double it would come
    // out as 1.5.
    EXPECT_EQ(t.Rows[0][Col(t, "cost")].toString(), QStringLiteral("1.50"));
    EXPECT_EQ(t.Rows[0][Col(t, "call_dt")].toString(), QStringLiteral("2027-04-01 00:30:00"));
    // Names come for the ids loaded: the source's code and the service's client.
    EXPECT_EQ(t.Rows[0][Col(t, "source")].toString(), Q("select coalesce(source, name) from sources where source_id = 201"));
    EXPECT_EQ(t.Rows[0][Col(t, "client")].toString(),
              Q(QStringLiteral("select name from clients where client_id = %1").arg(client)));
    // The inserted call has no zone, and its name must be an invalid value, not an empty text.
    EXPECT_FALSE(t.Rows[0][Col(t, "zone")].isValid());
    // Searching must not leave a write transaction open on the page's connection.
    EXPECT_FALSE(s.DB()->InWriteTransaction());
}

TEST_F(CallSearch, AnAppendedSearchAddsNoRecordTwice)
{
    TCallSearchParams first = April();
    first.CallTypes = {"M"};
    TStatTable t;
    EXPECT_EQ(TCallSearch::Load(s.DB(), first, t), 1);
    // April holds three calls and 964003 is already in the table, so two are added. Load returns
    // the rows added, not the rows found.
    EXPECT_EQ(TCallSearch::Load(s.DB(), April(), t, true), 2);
    // Appended rows go behind those already there, so the call of 10 April stays ahead of the one
    // of 1 April.
    EXPECT_EQ(Ids(t), (QStringList{"B964003", "B964002", "B964004"}));
    // Without appending the table is replaced, so the three rows shrink to the single mobile call.
    EXPECT_EQ(TCallSearch::Load(s.DB(), first, t, false), 1);
    EXPECT_EQ(t.Rows.size(), 1u);
}

TEST_F(CallSearch, MarksGoToTheJobQueuesOnce)
{
    // Takes away marks an earlier run may have left; otherwise the first marking would not count
    // 2.
    s.DB()->Execute(QStringLiteral("delete from jt_rebill_calls where call_id between 964001 and 964005"), QVariantList{},
                    TbuDBQueryOptions());
    s.DB()->Execute(QStringLiteral("update unknown_calls set is_marked = 0 where unknown_id = 964101"), QVariantList{},
                    TbuDBQueryOptions());
    // Ends the reset as a unit of its own before the marking starts.
    s.DB()->Commit();
    // Each pair holds the call's time beside its id, and the times must be those inserted in
    // SetUpTestSuite.
    const QList<QPair<QDateTime, qint64>> two{{QDateTime(QDate(2027, 4, 1), QTime(0, 30)), 964002},
                                               {QDateTime(QDate(2027, 4, 10), QTime(12, 0)), 964003}};
    EXPECT_EQ(TCallSearch::MarkForRebill(s.DB(), two), 2);
    // The result counts new marks, so a repeat of the same calls gives 0 and the queue still holds
    // each once.
    EXPECT_EQ(TCallSearch::MarkForRebill(s.DB(), two), 0);
    EXPECT_EQ(Q("select string_agg(call_id::text, ',' order by call_id) from jt_rebill_calls where call_id between 964001 and 964005"),
              QStringLiteral("964002,964003"));
    EXPECT_EQ(TCallSearch::MarkUnknowns(s.DB(), QStringLiteral("T"), {964101}), 1);
    EXPECT_EQ(TCallSearch::MarkUnknowns(s.DB(), QStringLiteral("T"), {964101}), 0);
    // Both kinds of marking must finish their own transaction.
    EXPECT_FALSE(s.DB()->InTransaction());
}

TEST_F(CallSearch, TemplatesAreSavedWholeAndOverwrittenByName)
{
    // Clears both pages directly, since templates left by an interrupted run would upset the ids
    // and counts below.
    s.DB()->Execute(QStringLiteral("delete from search_templates where frame_id in ('calls_test', 'other_test')"),
                    QVariantList{}, TbuDBQueryOptions());
    s.DB()->Commit();
    // The first value holds "=" and the second line is Cyrillic, so the text must come back
    // unchanged both past the separator and beyond Latin letters.
    const QString params = TSearchTemplates::Line("Phones", "7495*=1") + TSearchTemplates::Line("Зона", "Москва");
    const qint64 id = TSearchTemplates::Save(s.DB(), "calls_test", "  Мой шаблон ", " заметка ", params);
    EXPECT_GT(id, 0);
    EXPECT_EQ(TSearchTemplates::Params(s.DB(), id), params);
    // Save trimmed the first name, so this one is equal to it: the template is overwritten and its
    // id stays.
    EXPECT_EQ(TSearchTemplates::Save(s.DB(), "calls_test", "Мой шаблон", "", "A=1\r\n"), id);
    EXPECT_EQ(TSearchTemplates::Params(s.DB(), id), QStringLiteral("A=1\r\n"));
    // The same name on another page is a template of its own; the list of the first page must
    // still hold one.
    TSearchTemplates::Save(s.DB(), "other_test", "Мой шаблон", "", "B=2\r\n");
    const QList<TSearchTemplate> mine = TSearchTemplates::List(s.DB(), "calls_test");
    // An ASSERT, because the next lines read the first element.
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].Name, QStringLiteral("Мой шаблон"));
    // The overwrite replaces the remark too: the earlier text gives way to the empty one.
    EXPECT_TRUE(mine[0].Remark.isEmpty());

    // Blanks are trimmed to an empty name, which must be refused. The rollback in Save then leaves
    // no transaction open, and the stored template stays.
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
    // Reads the text back to prove that the two refused calls changed nothing.
    EXPECT_EQ(TSearchTemplates::Params(s.DB(), id), QStringLiteral("A=1\r\n"));
    // The operator may save and delete a template of their own on the same page, so the refusals
    // above concern the owner and not the page.
    const qint64 own = TSearchTemplates::Save(op.get(), "calls_test", "Оператора", "", "E=5");
    TSearchTemplates::Delete(op.get(), own);
    TSearchTemplates::Delete(s.DB(), id);
    EXPECT_TRUE(TSearchTemplates::List(s.DB(), "calls_test").isEmpty());
}

TEST_F(CallSearch, BytesPerKilobyteComeFromTheValueTypeOfMegabytesElseTheParameter)
{
    struct Case
    {
        // The setup text is the coefficient as SQL. The word "null" stores a null in the row of M,
        // while a null pointer means that no such row is made.
        const char *name, *setup;
        qint64 expected;
    };
    // The parameter is present in every case with 1000, so a result of 1024 shows that it was not
    // used where M exists.
    const char *param = "insert into global_params (param_code, value) values ('use_bytes_in_kbytes', '1000');";
    // 1000.9 is cut to 1000. Both 0.5 and -0.5 are cut to 0, which is no usable coefficient and
    // gives 1024; rounding down would turn -0.5 into -1 instead.
    const Case cases[] = {
        {"the whole part of M", "1000.9", 1000},
        {"a fraction cut to 0", "0.5", 1024},
        {"cut toward zero", "-0.5", 1024},
        {"M without a coefficient", "null", 1024},
        {"no M: the parameter", nullptr, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes settings other code reads too, so it works in a transaction that is
        // rolled back at its end.
        s.DB()->StartTransaction();
        // Removes a value the database may already have, so that the inserted 1000 is the only
        // one.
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
        // Read over the same connection, which sees the uncommitted settings.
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
    // Asks to append to a table of plain calls; the grouped rows must replace them, as the exact
    // rows below confirm.
    TCallSearch::Load(s.DB(), p, t, true);
    // A grouped result has the plain layout with the number of calls as one more column at the
    // end.
    ASSERT_EQ(t.Columns.size(), TCallSearch::Columns().size() + 1);
    EXPECT_EQ(t.Columns.back().Name, QStringLiteral("calls_count"));
    // Holds the table by reference, so each call of it shows the latest load.
    const auto rows = [&t] {
        QStringList out;
        for (const QVariantList &r : t.Rows)
            out << QStringList{r[Col(t, "kind")].toString(), r[Col(t, "service_id")].toString(), r[Col(t, "phone")].toString(),
                               r[Col(t, "value")].toString(), r[Col(t, "cost")].toString(), r[Col(t, "calls_count")].toString()}
                       .join(u'|');
        return out;
    };
    // Service 51 sums 95 + 30 = 125 seconds and 1.50 + 0.90 = 2.40 over two calls. Service 52 has
    // a single call of 125 seconds, so cost and count tell the two apart. The number is empty
    // because none was searched for.
    EXPECT_EQ(rows(), (QStringList{"B|51||125|2.40|2", "B|52||125|2.25|1"}));
    // The source searched is a column of the group, with its name; the call's own fields stay empty.
    EXPECT_EQ(t.Rows[0][Col(t, "source")].toString(), Q("select coalesce(source, name) from sources where source_id = 201"));
    // Fields of a single call have no one value for a group, so they must be invalid.
    EXPECT_FALSE(t.Rows[0][Col(t, "call_dt")].isValid());
    EXPECT_FALSE(t.Rows[0][Col(t, "call_id")].isValid());

    // Numbers searched split the groups by number (kept whole, never joined with other keys);
    // unknown records group by their reason.
    p.Phones = {"7495*", "7916*"};
    p.UseUnknownCalls = true;
    TCallSearch::Load(s.DB(), p, t);
    // The number masks leave out 964004, which has no number, and service 52 goes with it. Unknown
    // records have neither service nor cost, so those parts are empty.
    QStringList want{"B|51|74951234567|95|1.50|1", "B|51|79161112233|30|0.90|1", "U||74951234567|40||1",
                     "U||79160000000|40||1"};
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(t.Rows[2][Col(t, "reason")].toString(), QStringLiteral("Нет услуги"));
    // GroupedColumns must agree with what Load fills: the reason once unknown records are
    // searched, but not a call's own time.
    EXPECT_TRUE(TCallSearch::GroupedColumns(p).contains("reason"));
    EXPECT_FALSE(TCallSearch::GroupedColumns(p).contains("call_dt"));

    // A hardware address or flags searched are keys of their own; the lines are not.
    p.Phones.clear();
    p.UseUnknownCalls = false;
    // "*" takes every address but not a missing one, so 964004 drops out while the other two calls
    // form a group each.
    p.HWA = {"*"};
    // The line mask narrows the calls without splitting the groups, so the ext_in cell stays empty
    // in both rows.
    p.ExtIn = {"TG*"};
    TCallSearch::Load(s.DB(), p, t);
    QStringList hwa;
    for (const QVariantList &r : t.Rows)
        hwa << r[Col(t, "hwa")].toString() + u'|' + r[Col(t, "calls_count")].toString() + u'|' + r[Col(t, "ext_in")].toString();
    EXPECT_EQ(hwa, (QStringList{"00:1A:01|1|", "00:1B:02|1|"}));
    EXPECT_TRUE(TCallSearch::GroupedColumns(p).contains("hwa"));
    EXPECT_FALSE(TCallSearch::GroupedColumns(p).contains("ext_in"));
    p.HWA.clear();
    p.Flags = {"*"};
    TCallSearch::Load(s.DB(), p, t);
    // Two rows are needed before the next line may read the second one.
    ASSERT_EQ(t.Rows.size(), 2u);
    // The groups come ordered by flags, "0F" before "A", which joined make "0FA".
    EXPECT_EQ(t.Rows[0][Col(t, "flags")].toString() + t.Rows[1][Col(t, "flags")].toString(), QStringLiteral("0FA"));
    EXPECT_FALSE(s.DB()->InWriteTransaction());
}

// A call over a trunk with its resource behind the "ext_delimiter", rounded by the rating from
// 95 to 120 seconds at 2.00: its date and time, the cuts of its time, the parts of both lines,
// the cost of the whole duration (95 x 2.00 / 120), worked out by hand, and its service's
// contract and groups; a grouped result takes that cost from its sums.
TEST_F(CallSearch, CalculatedColumnsSplitTheLinesCutTheTimeAndPriceTheWholeDuration)
{
    // The calls and the parameter set later are never committed; Load sees them because it uses
    // the same connection.
    s.DB()->StartTransaction();
    // The three calls cover a rounded duration with both lines present, one with a missing
    // incoming line, and a rated duration of 0.
    s.DB()->Execute(QStringLiteral(
                        "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value, rated_value,"
                        " cost, currency, service_class, source_id, ext_in, ext_out) values"
                        " (964301, '2027-03-17 12:47:31', 51, '4957003001', 'L', '74951234567', 95, 120, 2.00, 'RUB', 'T',"
                        " 201, 'TRK7#4957003001', 'TG:CITY'),"
                        " (964302, '2027-03-17 23:05:00', 51, '4957003001', 'L', '74951234567', 40, 60, 1.00, 'RUB', 'T',"
                        " 201, null, 'TG-MOB'),"
                        " (964303, '2027-03-17 23:06:00', 52, '4957003002', 'L', '74951234567', 10, 0, 0, 'RUB', 'T',"
                        " 201, null, null)"),
                    QVariantList{}, TbuDBQueryOptions());
    // The first came in the demo's file of calls.
    s.DB()->Execute(QStringLiteral("update billing_calls set file_id = (select file_id from file_sources"
                                   " where file_name = '550_demo_calls.cdr') where call_id = 964301"),
                    QVariantList{}, TbuDBQueryOptions());
    TCallSearchParams p;
    // A single day in March, which the committed calls do not touch.
    p.PeriodFrom = QDateTime(QDate(2027, 3, 17), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2027, 3, 18), QTime(0, 0));
    p.SourceIds = {201};
    // Gives a missing column, a null and an empty text three different forms, because the checks
    // on the split lines depend on the last two being distinct.
    const auto cells = [&](const TStatTable &t, size_t ARow, const QStringList &ANames) {
        QStringList out;
        for (const QString &n : ANames) {
            const int i = t.ColumnIndex(n);
            out << (i < 0 ? QStringLiteral("<none>") : t.Rows[ARow][i].isValid() ? t.Rows[ARow][i].toString()
                                                                                  : QStringLiteral("<null>"));
        }
        return out;
    };
    const QStringList times{"$call_date", "$call_time", "$call_time10m", "$call_time30m", "$call_time1h",
                            "$call_time1d", "$call_time7d"};
    const QStringList lines{"ext_in_a", "ext_in_b", "ext_out_a", "ext_out_b"};
    TStatTable t;
    TCallSearch::Load(s.DB(), p, t);
    ASSERT_EQ(t.Rows.size(), 3u);
    // 12:47:31 is cut down to 12:40, 12:30 and 12:00, never rounded up. The step of seven days
    // starts on 13 March 2027, a Saturday, so it is not a calendar week from Monday.
    EXPECT_EQ(cells(t, 0, times),
              (QStringList{"2027-03-17", "12:47:31", "2027-03-17 12:40:00", "2027-03-17 12:30:00", "2027-03-17 12:00:00",
                           "2027-03-17 00:00:00", "2027-03-13 00:00:00"}));
    // The parameter has no value: its type's "#" splits the trunk from the resource; a line
    // without it is all trunk.
    EXPECT_EQ(cells(t, 0, lines), (QStringList{"TRK7", "4957003001", "TG:CITY", ""}));
    // A null line gives two nulls, while a line without the separator gives all of itself and an
    // empty second part.
    EXPECT_EQ(cells(t, 1, lines), (QStringList{"<null>", "<null>", "TG-MOB", ""}));
    EXPECT_EQ(cells(t, 0, {"value", "rated_value", "cost", "cost_value_sum_in"}),
              (QStringList{"95", "120", "2.00", "1.5833"}));
    // 40 x 1.00 / 60 = 0.6667, kept to four decimals like the value above.
    EXPECT_EQ(cells(t, 1, {"cost_value_sum_in"}), QStringList{"0.6667"});
    // Nothing rounded, nothing to price.
    EXPECT_EQ(cells(t, 2, {"cost_value_sum_in"}), QStringList{"<null>"});
    // The service's contract, group, type and client as the demo has them.
    EXPECT_EQ(cells(t, 0, {"client_code", "contract", "service_group", "service_type", "client_group", "base_client_group"}),
              (QStringList{"Северсталь-Связь", "Д-2019/0002", "Телефония Северсталь-Связь", "Местная связь",
                           "Корпоративные", "Корпоративные"}));
    // The third call belongs to service 52, so its contract must differ from the first call's.
    EXPECT_EQ(cells(t, 2, {"contract"}), QStringList{"Д-2019/0003"});
    EXPECT_EQ(cells(t, 0, {"file_name"}), QStringList{"550_demo_calls.cdr"});
    // Only the first call was tied to a file; a call without one must still be in the result, with
    // no file name.
    EXPECT_EQ(cells(t, 1, {"file_name"}), QStringList{"<null>"});
    // The hidden cuts are marked so; the date and the split lines are shown.
    EXPECT_TRUE(t.Columns[t.ColumnIndex("$call_time7d")].Hidden);
    EXPECT_FALSE(t.Columns[t.ColumnIndex("ext_in_a")].Hidden);

    // An empty value of the parameter means ":".
    s.DB()->Execute(QStringLiteral("insert into global_params (param_code, value) values ('ext_delimiter', '')"),
                    QVariantList{}, TbuDBQueryOptions());
    // The separator is read anew by this load: now "TG:CITY" is split and the line with "#" stays
    // whole.
    TCallSearch::Load(s.DB(), p, t);
    EXPECT_EQ(cells(t, 0, lines), (QStringList{"TRK7#4957003001", "", "TG", "CITY"}));

    // Service 51's two calls: (95 + 40) x (2.00 + 1.00) / (120 + 60) = 2.25.
    p.GroupResult = true;
    // Leaves out the call of service 52, so one group of two calls remains.
    p.ServiceIds = {51};
    TCallSearch::Load(s.DB(), p, t);
    ASSERT_EQ(t.Rows.size(), 1u);
    // The lengths add to 95 + 40 = 135 and 120 + 60 = 180. The contract is filled, as it follows
    // from the service that makes the group; the date and the line part belong to single calls and
    // are null.
    EXPECT_EQ(cells(t, 0, {"value", "rated_value", "cost", "cost_value_sum_in", "calls_count", "$call_date", "ext_in_a",
                           "contract"}),
              (QStringList{"135", "180", "3.00", "2.2500", "2", "<null>", "<null>", "Д-2019/0002"}));
    EXPECT_TRUE(TCallSearch::GroupedColumns(p).contains("cost_value_sum_in"));
    s.DB()->Rollback();
}

// A page asks only for the columns it shows: those left out are not worked out (nor in the
// statement), are listed as unfilled and come, with the values of a full search, when asked.
TEST_F(CallSearch, WorkedOutColumnsComeOnlyWhenAskedWithTheSameValues)
{
    // Works on uncommitted calls again, on 18 March, so the three searches below see exactly these
    // two.
    s.DB()->StartTransaction();
    s.DB()->Execute(QStringLiteral(
                        "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value, rated_value,"
                        " cost, currency, service_class, source_id, ext_in, ext_out) values"
                        " (964311, '2027-03-18 12:47:31', 51, '4957003001', 'L', '74951234567', 95, 120, 2.00, 'RUB', 'T',"
                        " 201, 'TRK7#4957003001', 'TG:CITY'),"
                        " (964312, '2027-03-18 23:05:00', 52, '4957003002', 'L', '74951234567', 40, 60, 1.00, 'RUB', 'T',"
                        " 201, null, null)"),
                    QVariantList{}, TbuDBQueryOptions());
    s.DB()->Execute(QStringLiteral("update billing_calls set file_id = (select file_id from file_sources"
                                   " where file_name = '550_demo_calls.cdr') where call_id = 964311"),
                    QVariantList{}, TbuDBQueryOptions());
    TCallSearchParams p;
    p.PeriodFrom = QDateTime(QDate(2027, 3, 18), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2027, 3, 19), QTime(0, 0));
    p.SourceIds = {201};
    TStatTable all;
    // No columns are named here, which means all of them; this result is the measure for the
    // narrower searches.
    TCallSearch::Load(s.DB(), p, all);
    ASSERT_EQ(all.Rows.size(), 2u);
    EXPECT_TRUE(all.Unfilled.isEmpty());

    // The columns a page starts with. The list below must share none of them, or the checks on
    // unfilled columns would lose their sense.
    const QStringList first = TCallSearch::ShownAtFirst();
    const QStringList hidden{"client_code", "service_type", "client_group", "base_client_group", "file_name",
                             "$call_time10m", "$call_time7d"};
    for (const QString &h : hidden)
        EXPECT_FALSE(first.contains(h)) << h.toStdString();
    EXPECT_TRUE(first.contains("contract") && first.contains("ext_in_a") && first.contains("cost_value_sum_in"));
    p.Columns = first;
    // The file's id is read only when its name is shown, the whole duration's cost when it is.
    EXPECT_FALSE(TCallSearch::BuildQuery(p).Sql.contains("c.file_id"));
    // With the column gone, the division by the rated duration must leave the statement too, not
    // just the result.
    p.Columns.removeAll("cost_value_sum_in");
    EXPECT_FALSE(TCallSearch::BuildQuery(p).Sql.contains("nullif(c.rated_value, 0)"));
    // Asking again brings both parts back, so the checks above did not pass merely because the
    // text looked for never occurs.
    p.Columns << "cost_value_sum_in" << "file_name";
    EXPECT_TRUE(TCallSearch::BuildQuery(p).Sql.contains("nullif(c.rated_value, 0)"));
    EXPECT_TRUE(TCallSearch::BuildQuery(p).Sql.contains("c.file_id"));
    // Internet records' speed and collection time likewise.
    TCallSearchParams i = p;
    i.ServiceClass = QStringLiteral("I");
    i.Columns = TCallSearch::ShownAtFirst(false, QStringLiteral("I"));
    EXPECT_TRUE(TCallSearch::BuildQuery(i).Sql.contains("c.duration > 0"));
    // The speed and the duration are both removed, since both read the duration; then neither
    // fragment may remain in the statement.
    i.Columns.removeAll("speed");
    i.Columns.removeAll("duration");
    EXPECT_FALSE(TCallSearch::BuildQuery(i).Sql.contains("c.duration > 0"));
    EXPECT_FALSE(TCallSearch::BuildQuery(i).Sql.contains("cast(c.duration as text)"));

    // What the page shows at first: the same values as the full search, the rest empty.
    p.Columns = first;
    TStatTable shown;
    TCallSearch::Load(s.DB(), p, shown);
    // Equal sizes are required first, as the loops below use one pair of indexes for both tables.
    ASSERT_EQ(shown.Rows.size(), all.Rows.size());
    // Columns not asked for keep their place in the layout and are merely empty, so column indexes
    // hold for both tables.
    ASSERT_EQ(shown.Columns.size(), all.Columns.size());
    for (const QString &h : hidden)
        EXPECT_TRUE(shown.Unfilled.contains(h)) << h.toStdString();
    for (size_t r = 0; r < all.Rows.size(); ++r)
        for (int c = 0; c < all.Columns.size(); ++c) {
            const QString n = all.Columns[c].Name;
            // An unfilled column must be invalid in every row; any other must equal the full
            // search's value.
            if (shown.Unfilled.contains(n))
                EXPECT_FALSE(shown.Rows[r][c].isValid()) << n.toStdString();
            else
                EXPECT_EQ(shown.Rows[r][c], all.Rows[r][c]) << n.toStdString();
        }
    // Shows that the full search did bring values here; two empty tables would also compare as
    // equal.
    EXPECT_EQ(all.Rows[0][Col(all, "file_name")].toString(), QStringLiteral("550_demo_calls.cdr"));
    EXPECT_EQ(all.Rows[0][Col(all, "ext_in_a")].toString(), QStringLiteral("TRK7"));

    // Showing a column later: an appended search fills it in the rows there, adding none.
    p.Columns << "client_code" << "file_name" << "$call_time10m";
    // No row is new, hence 0, but the rows already there receive the columns now asked for.
    EXPECT_EQ(TCallSearch::Load(s.DB(), p, shown, true), 0);
    for (const char *n : {"client_code", "file_name", "$call_time10m"}) {
        EXPECT_FALSE(shown.Unfilled.contains(QLatin1String(n))) << n;
        for (size_t r = 0; r < all.Rows.size(); ++r)
            EXPECT_EQ(shown.Rows[r][Col(shown, n)], all.Rows[r][Col(all, n)]) << n;
    }
    // A column still not asked for must stay listed, so that a page knows to load it later.
    EXPECT_TRUE(shown.Unfilled.contains("service_type"));
    s.DB()->Rollback();
}

TEST_F(CallSearch, AColumnShownAfterAppendedSearchesIsFilledOnTheRowsOfEveryOne)
{
    // The mobile call first, then the local ones appended after it: three rows, the client's code
    // unfilled.
    TCallSearchParams mobile = April(), local = April();
    mobile.CallTypes = {QStringLiteral("M")};
    local.CallTypes = {QStringLiteral("L")};
    // Both searches ask for the same columns, so the table is filled alike in all its rows before
    // the client's code is added.
    mobile.Columns = local.Columns = TCallSearch::ShownAtFirst();
    TStatTable t;
    TCallSearch::Load(s.DB(), mobile, t);
    // Tells beforehand whether the search would be added to the table or replace it.
    EXPECT_TRUE(TCallSearch::Appends(t, local));
    TCallSearch::Load(s.DB(), local, t, true);
    ASSERT_EQ(Ids(t), (QStringList{"B964003", "B964002", "B964004"}));
    ASSERT_TRUE(t.Unfilled.contains(QStringLiteral("client_code")));

    // Run again with the column, the last search alone fills only its own rows; all of them fill all.
    QStringList columns = mobile.Columns;
    columns << QStringLiteral("client_code");
    // A copy, so that the search run alone can be tried while the original stays unfilled for
    // Refill.
    TStatTable lastOnly = t;
    TCallSearchParams again = local;
    again.Columns = columns;
    TCallSearch::Load(s.DB(), again, lastOnly, true);
    // Both indexes are taken once and hold for the copy too, as its layout is the same.
    const int code = Col(t, "client_code"), id = Col(t, "call_id");
    QStringList codes;
    for (const QVariantList &r : lastOnly.Rows)
        codes << r[id].toString() + u'=' + r[code].toString();
    // 964003 came from the mobile search, which the local one does not find again, so its code
    // stays empty.
    EXPECT_EQ(codes, (QStringList{"964003=", "964002=Северсталь-Связь", "964004=Иванов С.П."}));

    // Refill is given every search the table was built from, with the wider column list, so each
    // row is reached by the search that brought it.
    TCallSearch::Refill(s.DB(), {mobile, local}, columns, t);
    codes.clear();
    for (const QVariantList &r : t.Rows)
        codes << r[id].toString() + u'=' + r[code].toString();
    // The rows keep their number and order; only the missing code has been filled in.
    EXPECT_EQ(codes, (QStringList{"964003=Северсталь-Связь", "964002=Северсталь-Связь", "964004=Иванов С.П."}));
    // The column may leave the unfilled list now that no row lacks it through not being asked for.
    EXPECT_FALSE(t.Unfilled.contains(QStringLiteral("client_code")));
    // A grouped search never keeps plain rows.
    TCallSearchParams grouped = local;
    grouped.GroupResult = true;
    // Groups and single calls can't share one table, so the page must replace its rows for such a
    // search.
    EXPECT_FALSE(TCallSearch::Appends(t, grouped));
}
