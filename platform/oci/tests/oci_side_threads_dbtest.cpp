// Side connections asked from a thread that lives as long as the program, as the progress
// manager's thread does. The sanitizer build's leak check at exit sees what such a thread keeps.
#include <gtest/gtest.h>

#include "backend_wait.h"
#include "error_text.h"
#include "oci/oci_service.h"
#include "oci/oci_side_thread.h"
#include "oci_test_service.h"
#include "testdb.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace bvxtest;

namespace {

// Made before main and joined by the static destructors, after the libraries' exit clean-up
// has run: whatever per-thread state a job leaves here is never freed.
class TLongLivedThread
{
public:
    TLongLivedThread() : m_thread([this] { Loop(); }) {}
    ~TLongLivedThread()
    {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }
    void Post(std::function<void()> Job)
    {
        std::lock_guard lock(m_lock);
        m_job = std::move(Job);
        m_cond.notify_all();
    }
    void WaitIdle()
    {
        std::unique_lock lock(m_lock);
        m_cond.wait(lock, [this] { return !m_job && !m_busy; });
    }

private:
    void Loop()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_cond.wait(lock, [this] { return m_quit || m_job; });
            if (!m_job)
                return;
            std::function<void()> job = std::move(m_job);
            m_job = nullptr;
            m_busy = true;
            lock.unlock();
            job();
            lock.lock();
            m_busy = false;
            m_cond.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cond;
    std::function<void()> m_job;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};

TLongLivedThread g_breaker;

// A staff login by password: its connection runs SCRAM, which draws OpenSSL's random numbers and
// clears its error queue on the connecting thread.
TOciConnectParams staffParams()
{
    PGconnPtr admin = connectTestDb();
    exec(admin.get(), "do $$ begin if not exists (select from pg_roles where rolname = 'oci_side_staff') then "
                      "create role oci_side_staff login password 'side' in role brovix_staff; end if; "
                      // The file's other test may make it at the same moment.
                      "exception when unique_violation or duplicate_object then null; end $$");
    TOciConnectParams p = ociTestParams(QStringLiteral("oci-side"));
    p.User = QStringLiteral("oci_side_staff");
    p.Password = QStringLiteral("side");
    return p;
}

} // namespace

TEST(OciSideThreads, ForceBreakFromTheLongLivedThreadEndsTheCall)
{
    auto s = std::make_unique<TOciService>();
    s->Connect(staffParams());
    g_breaker.Post([&, pid = s->SID()] {
        EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
        s->ForceBreak();
    });
    const EOciError e = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select pg_sleep(30)")); });
    g_breaker.WaitIdle();
    EXPECT_EQ(e.Kind(), TOciErrorKind::LostConnection);
    EXPECT_FALSE(s->Connected());
}

TEST(OciSideThreads, TheJobsErrorReachesTheCaller)
{
    TOciConnectParams p = staffParams();
    p.Database = QStringLiteral("bxt_no_such_database");
    QString detail;
    bool ran = false;
    g_breaker.Post([&] {
        try {
            OciRunOnThreadOfItsOwn([&] {
                ran = true;
                TOciService side;
                side.Connect(p);
            });
        } catch (const EOciError &e) {
            detail = e.Detail();
        }
    });
    g_breaker.WaitIdle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(detail.contains(QLatin1String("bxt_no_such_database"))) << qPrintable(detail);
}
