// The read-only route over a real hot standby of the test cluster (made with bxdb standby, in a
// folder beside the cluster, dropped at the end): the grouped statistics and a report's query
// read there give the primary's rows once it has replayed them; a write through the route is
// refused in the user's words and leaves nothing; a read after the session's own commit stays on
// the primary until the standby has it, and so does one of the session's temporary tables; the
// lag shows as the data's age; a standby lost under the route, or stopped, sends the reads to
// the primary, which the user hears once.
#include "base/global_config.h"
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "reports/data/report_store.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"
#include "session/connection_sources.h"
#include "session/global_params.h"
#include "session/read_route.h"
#include "session/session.h"
#include "statistics/data/grouped_stats.h"

#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"
#include "wait_for.h"

#include <gtest/gtest.h>

#include <QThread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

using namespace bvxtest;

// A program's session over the test database with the modules' metadata; its arguments are a
// program's command line.
class TRouteSession : public TBrovix3Connection
{
public:
    explicit TRouteSession(const QStringList &Arguments) : TBrovix3Connection(Arguments)
    {
        SetConnection(makeConn(), QString(), crConnected);
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        LoadPreloadedData(FDoc.get(), Database(), QString());
        TbvxGlobalParams::Reset();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

QString clusterFolder()
{
    QDir d(QString::fromStdString(testHost()));
    d.cdUp();
    return d.absolutePath();
}

// bxdb against the test cluster; the exit code, with its output in Out.
int bxdb(const QStringList &Args, QString &Out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BROVIX_DATA"), clusterFolder());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(sourceDir()) + QStringLiteral("/tools/bxdb"), Args);
    const bool done = p.waitForFinished(300000);
    Out = QString::fromUtf8(p.readAll());
    return done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString gStandby;                       // the standby's folder
std::unique_ptr<QTemporaryDir> gHome;   // the settings' home
std::unique_ptr<TRouteSession> gSession;

std::string standbyConnInfo()
{
    return "host=" + gStandby.toStdString() + "/run dbname=" + testDatabaseName();
}

PGconnPtr connectStandby()
{
    PGconnPtr c(PQconnectdb(standbyConnInfo().c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("standby: ") + PQerrorMessage(c.get()));
    return c;
}

class ReadRoute : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gHome = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(gHome->isValid());
        UsePrivateHome(*gHome);
        // The database exists before the copy; its rows come after it, by replication.
        const std::string db = testDatabaseName();
        gStandby = clusterFolder() + QStringLiteral("-standby-%1").arg(::getpid());
        QString out;
        // The copy streams from a cluster that the other tests use meanwhile, some of which end
        // server sessions on purpose: a copy cut off so is made again (bxdb leaves nothing of it).
        int made = 1;
        for (int attempt = 0; attempt < 3 && made != 0; ++attempt) {
            made = bxdb({QStringLiteral("standby"), gStandby}, out);
            if (made != 0 && !out.contains(QStringLiteral("terminat")))
                break;
        }
        ASSERT_EQ(made, 0) << out.toStdString();
        ASSERT_NO_THROW(connectStandby()) << out.toStdString();

        const QString ini = gHome->filePath(QStringLiteral("bxTest.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A second of lag is told, and a standby that was away is tried again at once.
        f.write("[server]\nstandby_host=" + gStandby.toUtf8() + "/run/" + QByteArray::fromStdString(db)
                + "\nstandby_max_lag=1\nstandby_retry=0\nstandby_connect_timeout=2\n");
        f.close();
        TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest"));
        RegisterStandardSections(cfg, ini);

        gSession = std::make_unique<TRouteSession>(QStringList{QStringLiteral("bxTest")});
        TbuDBConnection *p = gSession->DB();
        auto run = [p](const char *sql) { p->Execute(QString::fromUtf8(sql), QVariantList{}, TbuDBQueryOptions()); };
        run("call bvx_billing.ensure_months('billing_calls', timestamp '2027-06-01', timestamp '2027-07-01')");
        run("insert into sources (source_id, name, service_class) values (213, 'Тест резервного сервера', 'T')"
            " on conflict do nothing");
        // Service 51 is client 2's, 52 client 3's: 0.1 + 0.2 = 0.3 and 1.25 + 0.75 = 2.00.
        run("insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, zone_id, value,"
            " rated_value, cost, currency, service_class, source_id) values"
            " (973001, '2027-06-03 10:00:00', 51, 'w51', 'L', '74950000001', 4301, 60, 60, 0.1, 'RUB', 'T', 213),"
            " (973002, '2027-06-03 23:59:59', 51, 'w51', 'L', '74950000002', 4301, 30, 60, 0.2, 'RUB', 'T', 213),"
            " (973003, '2027-06-04 08:00:00', 52, 'w52', 'M', '79160000003', 4302, 90, 120, 1.25, 'RUB', 'T', 213),"
            " (973004, '2027-06-30 23:30:00', 52, 'w52', 'L', '74950000005', 4301, 61, 120, 0.75, 'RUB', 'T', 213)");
        p->Commit();
    }

    static void TearDownTestSuite()
    {
        gSession.reset();
        FreeGlobalConfig();
        if (!gStandby.isEmpty() && QFileInfo::exists(gStandby)) {
            QString out;
            EXPECT_EQ(bxdb({QStringLiteral("standby"), gStandby, QStringLiteral("drop")}, out), 0) << out.toStdString();
            EXPECT_FALSE(QFileInfo::exists(gStandby));
        }
        gHome.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(gSession);
        route = ReadOnlyRoute();
        ASSERT_TRUE(route);
        route->Reset();
        notices.clear();
        route->OnNotice = [this](const QString &Text) { notices << Text; };
    }

    // Waits until the standby has replayed what the primary has now. A read through the route
    // first, so that the position it waits for after the session's own commit is taken before
    // this one: the cluster's other work moves the primary on meanwhile.
    void CatchUp()
    {
        if (route)
            route->Run([](TbuDBConnection *) {});
        PGconnPtr primary = connectTestDb();
        const std::string lsn = scalar(primary.get(), "select pg_current_wal_insert_lsn()");
        PGconnPtr s = connectStandby();
        ASSERT_TRUE(WaitFor([&] { return scalar(s.get(), "select pg_last_wal_replay_lsn() >= '" + lsn + "'") == "t"; },
                            60000))
            << "the standby did not replay up to " << lsn;
    }

    static TGroupedParams June()
    {
        TGroupedParams p;
        p.PeriodFrom = QDateTime(QDate(2027, 6, 1), QTime(0, 0));
        p.PeriodTo = QDateTime(QDate(2027, 6, 30), QTime(23, 59));
        p.GroupFields = {QStringLiteral("client_id")};
        p.ServiceIds = {51, 52};
        return p;
    }

    static QStringList Rows(const TGroupedResult &r)
    {
        QStringList out;
        for (const QVariantList &row : r.Table.Rows)
            out << TStatTable::Text(row[r.Table.ColumnIndex(QStringLiteral("client_code"))]) + u'|'
                       + TStatTable::Text(row[r.Table.ColumnIndex(QStringLiteral("cost"))]);
        out.sort();
        return out;
    }

    // The grouped statistics through the route, with whether they were read on a standby.
    QStringList StatsThroughRoute(bool &InRecovery)
    {
        TGroupedResult r;
        InRecovery = false;
        route->Run([&](TbuDBConnection *DB) {
            r = TGroupedStats::Load(DB, June());
            InRecovery = DB->Select(QStringLiteral("select pg_is_in_recovery()"), QVariantList()).toBool();
        });
        return Rows(r);
    }

    static QStringList ReportRows()
    {
        TrDataSetDef def;
        def.Name = QStringLiteral("calls");
        def.Sql = QStringLiteral("select service_id, sum(cost) as cost, count(*) as n from billing_calls"
                                 " where source_id = :src group by service_id order by service_id");
        std::unique_ptr<TrDataSet> ds = TReportStore::RunQuery(def, {{QStringLiteral("src"), 213}});
        // Sums come exact, as the report engine's decimals.
        auto text = [&](int Row, const char *Field) {
            const QVariant v = ds->Value(Row, QString::fromLatin1(Field));
            return v.metaType() == QMetaType::fromType<TrDecimal>() ? v.value<TrDecimal>().ToString() : v.toString();
        };
        QStringList out;
        for (int i = 0; i < ds->RowCount(); ++i)
            out << text(i, "service_id") + u'|' + text(i, "cost") + u'|' + text(i, "n");
        return out;
    }

    TReadOnlyRoute *route = nullptr;
    QStringList notices;
};

TEST(ReadRouteStrings, TheSecondStringComesFromItsOwnOptions)
{
    const QString plain = QStringLiteral("OCI://u@/tmp/sb/run/brovix");
    const struct {
        QStringList args;
        QString want;
    } cases[] = {
        {{"bxTest", "-csr", plain}, plain},
        {{"bxTest", "-CSR", plain}, plain},
        {{"bxTest", "-csre", EncodeConnectionString(plain)}, plain},
        // The first string's options are not the second's, and a last word has no value.
        {{"bxTest", "-cs", plain}, QString()},
        {{"bxTest", "-cse", EncodeConnectionString(plain)}, QString()},
        {{"bxTest", "-csr"}, QString()},
        {{"-csr", plain}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLineStandbyConnectionString(c.args), c.want) << c.args.join(u' ').toStdString();
}

TEST_F(ReadRoute, StatisticsAndReportReadOnTheStandbyGiveThePrimarysRows)
{
    CatchUp();
    bool inRecovery = false;
    const QStringList viaRoute = StatsThroughRoute(inRecovery);
    EXPECT_TRUE(inRecovery);
    EXPECT_TRUE(route->OnStandby());
    EXPECT_EQ(viaRoute, (QStringList{QStringLiteral("Иванов С.П.|2.00"), QStringLiteral("Северсталь-Связь|0.3")}));
    EXPECT_EQ(viaRoute, Rows(TGroupedStats::Load(gSession->DB(), June())));

    const QStringList report = ReportRows();
    EXPECT_TRUE(route->OnStandby());
    EXPECT_EQ(report, (QStringList{QStringLiteral("51|0.3|2"), QStringLiteral("52|2|2")}));
    // Caught up: no age to tell, and nothing said to the user (WAL the server writes meanwhile,
    // received and not yet replayed, is given its moment).
    for (int i = 0; i < 50 && route->Lag() > 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(route->Lag(), 0.0);
    EXPECT_EQ(route->Note(), QString());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ReadRoute, AWriteThroughTheRouteIsRefusedInTheUsersWords)
{
    CatchUp();
    const QString writes[] = {
        QStringLiteral("insert into sources (source_id, name, service_class) values (214, 'x', 'T')"),
        QStringLiteral("update billing_calls set cost = 9 where call_id = 973001"),
        QStringLiteral("select call_id from billing_calls where call_id = 973001 for update"),
    };
    for (const QString &sql : writes) {
        QString message;
        try {
            route->Run([&](TbuDBConnection *DB) { DB->Execute(sql, QVariantList{}, TbuDBQueryOptions()); });
        } catch (const EDBError &e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("ORA-16000: Запись отклонена"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("read-only transaction"))) << message.toStdString();
    }
    EXPECT_TRUE(route->OnStandby());
    EXPECT_FALSE(route->FellBack());
    PGconnPtr primary = connectTestDb();
    EXPECT_EQ(scalar(primary.get(), "select count(*) from sources where source_id = 214"), "0");
    EXPECT_EQ(scalar(primary.get(), "select cost from billing_calls where call_id = 973001"), "0.1");
}

TEST_F(ReadRoute, ReadsAfterTheSessionsOwnCommitWaitForTheStandbyOnThePrimary)
{
    CatchUp();
    bool inRecovery = false;
    StatsThroughRoute(inRecovery);
    ASSERT_TRUE(inRecovery);
    PGconnPtr s = connectStandby();
    exec(s.get(), "select pg_wal_replay_pause()");
    TbuDBConnection *p = gSession->DB();
    p->Execute(QStringLiteral("update billing_calls set cost = 0.4 where call_id = 973002"), QVariantList{},
               TbuDBQueryOptions());
    // Pending: the session's transaction holds the write.
    QStringList rows = StatsThroughRoute(inRecovery);
    EXPECT_FALSE(inRecovery);
    EXPECT_TRUE(rows.contains(QStringLiteral("Северсталь-Связь|0.5")));
    p->Commit();
    // Committed, but not yet on the standby.
    rows = StatsThroughRoute(inRecovery);
    EXPECT_FALSE(inRecovery);
    EXPECT_TRUE(rows.contains(QStringLiteral("Северсталь-Связь|0.5")));
    exec(s.get(), "select pg_wal_replay_resume()");
    CatchUp();
    rows = StatsThroughRoute(inRecovery);
    EXPECT_TRUE(inRecovery);
    EXPECT_TRUE(rows.contains(QStringLiteral("Северсталь-Связь|0.5")));
    p->Execute(QStringLiteral("update billing_calls set cost = 0.2 where call_id = 973002"), QVariantList{},
               TbuDBQueryOptions());
    p->Commit();
    CatchUp();
}

TEST_F(ReadRoute, AReadOfTheSessionsTemporaryRowsRunsOnTheSession)
{
    CatchUp();
    TbuDBConnection *p = gSession->DB();
    const QString temp =
        p->Select(QStringLiteral("select min(relname::text) from pg_class where relnamespace = pg_my_temp_schema()"
                                 " and relkind = 'r'"),
                  QVariantList())
            .toString();
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_TRUE(ReadsSessionTables(QStringLiteral("select * from ") + temp.toUpper() + QStringLiteral(" t")));
    EXPECT_FALSE(ReadsSessionTables(QStringLiteral("select * from billing_calls")));
    // Sent the route's way all the same, the standby lacks the table: the session answers.
    bool inRecovery = true;
    route->Run([&](TbuDBConnection *DB) {
        DB->Select(QStringLiteral("select count(*) from ") + temp, QVariantList());
        inRecovery = DB->Select(QStringLiteral("select pg_is_in_recovery()"), QVariantList()).toBool();
    });
    EXPECT_FALSE(inRecovery);
    EXPECT_FALSE(route->FellBack());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ReadRoute, AStandbyBehindSaysHowOldItsDataIs)
{
    CatchUp();
    bool inRecovery = false;
    StatsThroughRoute(inRecovery);
    ASSERT_TRUE(inRecovery);
    PGconnPtr s = connectStandby();
    exec(s.get(), "select pg_wal_replay_pause()");
    // Another session's commits reach the standby's receiver but are not replayed.
    PGconnPtr other = connectTestDb();
    exec(other.get(), "update billing_calls set cost = cost where call_id = 973003");
    ::usleep(2500 * 1000);
    exec(other.get(), "update billing_calls set cost = cost where call_id = 973003");
    PGconnPtr admin = connectTestDb();
    const std::string lsn = scalar(admin.get(), "select pg_current_wal_insert_lsn()");
    EXPECT_TRUE(WaitFor([&] { return scalar(s.get(), "select pg_last_wal_receive_lsn() >= '" + lsn + "'") == "t"; }, 30000));
    StatsThroughRoute(inRecovery);
    EXPECT_TRUE(inRecovery);
    const double lag = route->Lag();
    const QString note = route->Note();
    exec(s.get(), "select pg_wal_replay_resume()");
    EXPECT_GE(lag, 2.0);
    EXPECT_TRUE(note.startsWith(QStringLiteral("Данные на "))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("резервный сервер отстаёт на"))) << note.toStdString();
    // The user heard it once, at the read.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Данные на "))) << notices[0].toStdString();
    CatchUp();
    StatsThroughRoute(inRecovery);
    EXPECT_EQ(route->Note(), QString());
}

TEST_F(ReadRoute, AStandbyLostOrStoppedSendsTheReadsToThePrimaryAndSaysSoOnce)
{
    CatchUp();
    bool inRecovery = false;
    const QStringList want{QStringLiteral("Иванов С.П.|2.00"), QStringLiteral("Северсталь-Связь|0.3")};
    ASSERT_EQ(StatsThroughRoute(inRecovery), want);
    ASSERT_TRUE(inRecovery);

    // The standby's session ends under the route: the read runs again on the primary.
    PGconnPtr s = connectStandby();
    exec(s.get(), "select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid()"
                  " and backend_type = 'client backend'");
    s.reset();
    EXPECT_EQ(StatsThroughRoute(inRecovery), want);
    EXPECT_FALSE(inRecovery);
    EXPECT_TRUE(route->FellBack());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Резервный сервер недоступен: данные читаются с основного сервера")});
    EXPECT_EQ(route->Note(), notices.value(0));

    // Stopped: every read goes to the primary, and the user is not told again.
    QString out;
    ASSERT_EQ(bxdb({QStringLiteral("standby"), gStandby, QStringLiteral("stop")}, out), 0) << out.toStdString();
    EXPECT_EQ(StatsThroughRoute(inRecovery), want);
    EXPECT_FALSE(inRecovery);
    EXPECT_EQ(ReportRows(), (QStringList{QStringLiteral("51|0.3|2"), QStringLiteral("52|2|2")}));
    EXPECT_FALSE(route->OnStandby());
    EXPECT_EQ(notices.size(), 1);

    // Back: the next read is the standby's again.
    ASSERT_EQ(bxdb({QStringLiteral("standby"), gStandby, QStringLiteral("start")}, out), 0) << out.toStdString();
    CatchUp();
    EXPECT_EQ(StatsThroughRoute(inRecovery), want);
    EXPECT_TRUE(inRecovery);
    EXPECT_FALSE(route->FellBack());
    // Nothing said once it is back; a restarted standby may be a moment behind the cluster's
    // other work (the test's limit is one second), so its age may show until it has replayed.
    EXPECT_TRUE(WaitFor([&] { return route->Note().isEmpty(); }, 30000)) << route->Note().toStdString();
}

} // namespace
