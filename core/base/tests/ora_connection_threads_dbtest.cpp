// The Oracle connection's calls on the progress manager's worker threads: batches fetched ahead
// and in the worker, cursors dropped half-read, soft and forced breaks from another thread and
// through the manager's break button. Run these under ThreadSanitizer too.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/ora_cursor.h"
#include "base/progress_manager.h"
#include "backend_wait.h"
#include "testdb.h"

#include <QBuffer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

using namespace bvxtest;

namespace {

class OraConnectionThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn.SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        conn.SetLoginPrompt(lmNone);
        conn.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("10"));
        conn.Connect();
    }
    TbvxOraConnection conn;
};

TEST_F(OraConnectionThreads, WalksManyBatches)
{
    auto r = conn.Select(QStringLiteral("select g, 'x' || g from generate_series(1, 1000) g"), {}, QString());
    qint64 sum = 0;
    int n = 0;
    while (!r->Eof()) {
        sum += r->GetAsInteger(0);
        EXPECT_EQ(r->GetAsString(1), QStringLiteral("x%1").arg(r->GetAsInteger(0)));
        r->Next();
        ++n;
    }
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(sum, 500500);
    EXPECT_TRUE(r->IsAllRows());
}

TEST_F(OraConnectionThreads, SlowFirstBatchFetchesTheRestInThread)
{
    auto r = conn.Select(
        QStringLiteral("select g, case when g = 1 then pg_sleep(0.45)::text end from generate_series(1, 95) g"), {},
        QString());
    auto *ora = dynamic_cast<TbvxOraRecords *>(r.get());
    ASSERT_TRUE(ora);
    EXPECT_TRUE(ora->FetchInThread());
    int n = 0;
    while (!r->Eof()) {
        EXPECT_EQ(r->GetAsInteger(0), n + 1);
        r->Next();
        ++n;
    }
    EXPECT_EQ(n, 95);
}

TEST_F(OraConnectionThreads, PartialCursorsDroppedThenOtherWork)
{
    for (int i = 0; i < 5; ++i) {
        auto a = conn.Select(QStringLiteral("select g from generate_series(1, 100) g"), {}, QString());
        auto b = conn.Select(QStringLiteral("select g from generate_series(1, 100) g"), {}, QString());
        a->Next();
        b->Next();
        a.reset();
        conn.Execute(QStringLiteral("begin null; end;"), {}, QString());
        for (int k = 0; k < 15; ++k)
            b->Next();
        EXPECT_EQ(b->GetAsInteger(0), 17);
    }
    EXPECT_EQ(conn.Select(QStringLiteral("select 42 from dual"), QVariantList()).toInt(), 42);
}

TEST_F(OraConnectionThreads, SoftBreakFromAnotherThread)
{
    std::thread breaker([&, pid = conn.SID()] {
        EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
        conn.Service()->Break();
    });
    // The cancelled call reaches the caller as the quiet cancel of the progress manager.
    EXPECT_THROW(conn.Execute(QStringLiteral("select pg_sleep(5)"), {}, QString()), EProgressCanceled);
    breaker.join();
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.Select(QStringLiteral("select 7 from dual"), QVariantList()).toInt(), 7);
}

TEST_F(OraConnectionThreads, ForceBreakFromAnotherThread)
{
    std::thread breaker([&, pid = conn.SID()] {
        EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
        conn.Service()->ForceBreak();
    });
    EXPECT_ANY_THROW(conn.Execute(QStringLiteral("select pg_sleep(5)"), {}, QString()));
    breaker.join();
    EXPECT_FALSE(conn.Connected());
    conn.Connect();
    EXPECT_EQ(conn.Select(QStringLiteral("select 8 from dual"), QVariantList()).toInt(), 8);
}

TEST_F(OraConnectionThreads, BreakDuringThreadFetch)
{
    auto r = conn.Select(
        QStringLiteral("select g, case when g in (1, 11) then pg_sleep(case g when 1 then 0.45 else 5 end)::text end "
                       "from generate_series(1, 95) g"),
        {}, QString());
    std::atomic<int> n{0};
    // The first batch is read up to its last row: the sleep the server is in now is the slow
    // batch's, fetched ahead.
    std::thread breaker([&, pid = conn.SID()] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (n < 9 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
        conn.Service()->Break();
    });
    bool cancelled = false;
    try {
        while (!r->Eof()) {
            r->Next();
            ++n;
        }
    } catch (const EProgressCanceled &) {
        cancelled = true;
    }
    breaker.join();
    // The batch asked for ahead was the slow one: the break cut it, and the cut list says so.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(n.load(), 9);
    EXPECT_TRUE(r->Eof());
    EXPECT_FALSE(r->IsAllRows());
    r.reset();
    EXPECT_EQ(conn.Select(QStringLiteral("select 9 from dual"), QVariantList()).toInt(), 9);
}

TEST_F(OraConnectionThreads, BlobRoundTrip)
{
    conn.Execute(QStringLiteral("create temp table blobs(id int primary key, b bytea)"), {}, QString());
    conn.Execute(QStringLiteral("insert into blobs values (1, null)"), {}, QString());
    QByteArray data(300000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 % 251);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    conn.StreamToBLOB(in, QStringLiteral("blobs"), QStringLiteral("id"), 1, QStringLiteral("b"), false);
    QByteArray back;
    QBuffer out(&back);
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(conn.BLOBToStream(QStringLiteral("blobs"), QStringLiteral("id"), 1, QStringLiteral("b"), out),
              quint32(data.size()));
    EXPECT_EQ(back, data);
}

} // namespace

namespace {

class TNullWindow : public IWaitProcWindow
{
public:
    void ShowWindow() override {}
    void HideWindow() override {}
    void SetWindowCaption(const QString &) override {}
    void SetStatusText(const QString &) override {}
};

// Presses the window's button once the window has enabled it: after the delay of the first
// break, or of the forced one after a break.
void PressWhenEnabled()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!PrgsMngr().RefreshWaitWindow().BreakEnabled && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PrgsMngr().BreakPressed();
}

TEST_F(OraConnectionThreads, BreakButtonThroughTheManager)
{
    PrgsMngr().SetWaitWindowFactory([](TPrgsMngr &) { return std::make_unique<TNullWindow>(); });
    std::thread presser([] { PressWhenEnabled(); });
    EXPECT_THROW(conn.Execute(QStringLiteral("select pg_sleep(8)"), {}, QString()), EProgressCanceled);
    presser.join();
    EXPECT_TRUE(conn.Connected());
    std::thread presser2([] {
        PressWhenEnabled();
        // The break is delivered, then the button offers the forced one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (PrgsMngr().BreakCount() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PressWhenEnabled();
    });
    // A call that ignores the cancel: only the forced break ends it.
    EXPECT_ANY_THROW(conn.Execute(
        QStringLiteral("do $$ begin loop begin perform pg_sleep(20); exception when query_canceled then null; end; end loop; end $$"),
        {}, QString()));
    presser2.join();
    PrgsMngr().SetWaitWindowFactory({});
    EXPECT_FALSE(conn.Connected());
    conn.Connect();
    EXPECT_EQ(conn.Select(QStringLiteral("select 10 from dual"), QVariantList()).toInt(), 10);
}

} // namespace

// A connection like the session's, made and used on a thread of its own: the same user in a
// session of its own, gone from the server once it is closed.
TEST_F(OraConnectionThreads, AConnectionLikeTheSessionsWorksOnAThreadOfItsOwn)
{
    const QString sessionUser = conn.SessionUser();
    const qint64 sessionPid = conn.Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong();
    QString user, error;
    qint64 pid = 0, sum = 0;
    std::unique_ptr<QThread> t(QThread::create([&] {
        try {
            std::unique_ptr<TbuDBConnection> own = OpenConnectionLike(conn);
            user = own->SessionUser();
            pid = own->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong();
            sum = own->Select(QStringLiteral("select sum(g) from generate_series(1, 100) g"), QVariantList{}).toLongLong();
            own->Disconnect();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }));
    t->start();
    t->wait();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(user.isEmpty());
    EXPECT_EQ(user, sessionUser);
    EXPECT_NE(pid, 0);
    EXPECT_NE(pid, sessionPid);
    EXPECT_EQ(sum, 5050);
    // The server ends the closed session on its own time: waited for, within a generous bound.
    qint64 left = 1;
    for (int i = 0; i < 200 && left > 0; ++i) {
        left = conn.Select(QStringLiteral("select count(*) from pg_stat_activity where pid = :1"), QVariantList{pid})
                   .toLongLong();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(left, 0);
}
