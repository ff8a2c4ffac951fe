// The Oracle connection's failures over the test cluster: server errors, breaks, the wait window,
// server commands, refused statements, lock waits and a lost connection.
#include <gtest/gtest.h>

#include "base/db_metainfo.h"
#include "base/ora_connection.h"
#include "base/ora_cursor.h"
#include "base/progress_manager.h"
#include "backend_wait.h"
#include "ora_connection_fixture.h"
#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

TEST_F(OraConn, ServerErrorsAreMappedAndRewritten)
{
    c->Execute(QStringLiteral("insert into oc_t (id) values (1)"), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
    // Unique violation and a lock held by another session.
    EXPECT_TRUE(MessageOf<EOciError>([&] {
                    c->Execute(QStringLiteral("insert into oc_t (id) values (1)"), TbuDBQueryOptions(),
                               static_cast<TbuBindVariables *>(nullptr));
                }).startsWith(QLatin1String("ORA-00001")));
    exec(admin.get(), "begin; select * from oc_t where id = 1 for update");
    EXPECT_TRUE(MessageOf<EOciError>([&] {
                    c->Select(QStringLiteral("select * from oc_t where id = 1 for update nowait"), TbuDBQueryOptions(),
                              QVariantList());
                }).contains(QLatin1String("ORA-00054")));
    exec(admin.get(), "rollback");
    // An application error loses its code; its stack goes below the text.
    exec(admin.get(), "create or replace procedure brovix.oc_fail() language plpgsql as $$ begin "
                      "perform raise_application_error(-20123, 'Баланс недостаточен'); end $$");
    const QString app = MessageOf<EOciError>([&] { c->CallProcedure(QStringLiteral("oc_fail"), TbuDBQueryOptions()); });
    EXPECT_TRUE(app.startsWith(QStringLiteral("Баланс недостаточен\n"))) << qPrintable(app);
    EXPECT_TRUE(app.contains(QLatin1String("\n\nORA-06512"))) << qPrintable(app);
    // A refused right, raised deep in a routine either way, reads as one line and nothing else.
    exec(admin.get(), "create or replace procedure brovix.oc_refuse(how int) language plpgsql as $$ begin "
                      "if how = 1 then perform raise_application_error(-20010, 'Недостаточно прав: oc_obj (C)'); "
                      "elsif how = 2 then raise exception 'Недостаточно прав: oc_obj (E)' using errcode = '42501'; "
                      "else raise exception 'permission denied for table oc_t' using errcode = '42501'; end if; end $$; "
                      "create or replace procedure brovix.oc_outer(how int) language plpgsql as $$ begin "
                      "call brovix.oc_refuse(how); end $$");
    const struct {
        int how;
        const char *shown;
    } refusals[] = {{1, "Недостаточно прав: oc_obj (C)"},
                    {2, "Недостаточно прав: oc_obj (E)"},
                    {3, "Недостаточно прав: permission denied for table oc_t"}};
    for (const auto &r : refusals)
        EXPECT_EQ(MessageOf<EOciError>([&] {
                      c->Execute(QStringLiteral("call oc_outer(%1)").arg(r.how), TbuDBQueryOptions(),
                                 static_cast<TbuBindVariables *>(nullptr));
                  }),
                  QString::fromUtf8(r.shown));
    // A terminated backend: the lost-connection text, and the connection is closed.
    std::vector<TEventType> events;
    c->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
        if (e.Mode == emBefore)
            events.push_back(e.EventType);
    };
    exec(admin.get(), "select pg_terminate_backend(" + std::to_string(c->SID()) + ")");
    const QString lost = MessageOf<EOciError>([&] { one(*c, QStringLiteral("select 1 from dual")); });
    // Stopped by an administrator: said in the user's words, without the library's English (the
    // server's own notice may or may not reach the client before the socket closes).
    EXPECT_TRUE(lost == QStringLiteral("Произошло отключение от БД по причине:\n\nСеанс завершён администратором.")
                || lost == QStringLiteral("Произошло отключение от БД по причине:\n\nСоединение с сервером разорвано."))
        << lost.toStdString();
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(events, (std::vector<TEventType>{evQuery, evDisconnect}));
    c->Rollback(); // no error once disconnected
    // A statement after that is told in the user's words, not the client library's English.
    EXPECT_EQ(MessageOf<EOciError>([&] { one(*c, QStringLiteral("select 1 from dual")); }),
              QStringLiteral("Нет подключения к базе данных."));
}

TEST_F(OraConn, SoftAndForceBreaks)
{
    auto timed = [](auto &&f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    {
        TbvxOraProcedure action(c.get(), QStringLiteral("select pg_sleep(10)"), nullptr, false);
        std::thread breaker([&, pid = c->SID()] {
            EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
            action.DoBreak();
        });
        const double secs = timed([&] { EXPECT_THROW(action.Execute(), EProgressCanceled); });
        breaker.join();
        EXPECT_LT(secs, 2.5);
        EXPECT_TRUE(c->Connected());
        EXPECT_EQ(one(*c, QStringLiteral("select 5 from dual")), QStringLiteral("5"));
    }
    {
        // A break asked for while no call ran has not taken effect: the call is finished.
        TbvxOraProcedure action(c.get(), QStringLiteral("insert into oc_t (id) values (7)"), nullptr, true);
        action.DoBreak();
        action.Execute();
        EXPECT_EQ(action.Result(), 1);
        EXPECT_EQ(scalar(admin.get(), "select count(*) from oc_t where id = 7"), "1");
    }
    {
        TbvxOraProcedure action(c.get(), QStringLiteral("select pg_sleep(10)"), nullptr, false);
        std::thread breaker([&, pid = c->SID()] {
            EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
            action.DoForceBreak();
        });
        const double secs = timed([&] { EXPECT_THROW(action.Execute(), EProgressCanceled); });
        breaker.join();
        EXPECT_LT(secs, 5.0);
        EXPECT_FALSE(c->Connected());
        c->Connect();
        EXPECT_EQ(one(*c, QStringLiteral("select 6 from dual")), QStringLiteral("6"));
    }
}

namespace {
class TSilentWindow : public IWaitProcWindow
{
public:
    void ShowWindow() override {}
    void HideWindow() override {}
    void SetWindowCaption(const QString &) override {}
    void SetStatusText(const QString &) override {}
};

// The user presses the window's button once it is enabled (the window refreshes it), unless
// the call is over by then.
void PressBreakWhenEnabled(const std::atomic<bool> &done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && !PrgsMngr().RefreshWaitWindow().BreakEnabled && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PrgsMngr().BreakPressed();
}
} // namespace

TEST_F(OraConn, TheWaitWindowsBreakButtonCancelsTheStatement)
{
    // The user's road: the window shows after 2000 ms, its button breaks the call.
    PrgsMngr().SetWaitWindowFactory([](TPrgsMngr &) { return std::make_unique<TSilentWindow>(); });
    std::atomic<bool> done{false};
    std::thread user([&] { PressBreakWhenEnabled(done); });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(c->Execute(QStringLiteral("select pg_sleep(10)"), TbuDBQueryOptions(),
                            static_cast<TbuBindVariables *>(nullptr)),
                 EProgressCanceled);
    done = true;
    user.join();
    PrgsMngr().SetWaitWindowFactory({});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
    EXPECT_TRUE(c->Connected());
}

TEST_F(OraConn, AWriteWaitingForAnotherSessionsLockShowsTheWaitWindowAndBreaksAlone)
{
    // Statements start on the calling thread: a lock wait must still reach the window and its
    // button, and the break must cut only the waiting statement.
    exec(admin.get(), "insert into oc_t (id, name) values (1, 'a'), (2, 'b')");
    c->Execute(QStringLiteral("update oc_t set name = 'own' where id = 2"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    PGconnPtr other = connectTestDb();
    exec(other.get(), "begin; select * from oc_t where id = 1 for update");
    PrgsMngr().SetWaitWindowFactory([](TPrgsMngr &) { return std::make_unique<TSilentWindow>(); });
    std::atomic<bool> done{false};
    std::thread user([&] { PressBreakWhenEnabled(done); });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(c->Execute(QStringLiteral("update oc_t set name = 'x' where id = 1"), TbuDBQueryOptions(),
                            static_cast<TbuBindVariables *>(nullptr)),
                 EProgressCanceled);
    done = true;
    user.join();
    PrgsMngr().SetWaitWindowFactory({});
    // Before the lock timeout of 10 s: the button ended it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 8.0);
    EXPECT_TRUE(c->Connected());
    EXPECT_TRUE(c->InTransaction());
    EXPECT_EQ(one(*c, QStringLiteral("select name from oc_t where id = 2")), QStringLiteral("own"));
    exec(other.get(), "rollback");
    c->Rollback();
}

TEST_F(OraConn, ServerCommandsForHoldersOfTheRightOnly)
{
    // A quote in the command reaches the shell unchanged; the output may be large.
    const QByteArray out = c->RunOSCommand(QStringLiteral("printf \"it's %s\\n\" ok; seq 1 20000 | tail -n 1"));
    EXPECT_EQ(out, QByteArray("it's ok\n20000\n"));
    QByteArray plain;
    EXPECT_EQ(c->ExecuteOSCommand(QStringLiteral("head -c 300000 /dev/zero"), plain, false), 300000);
    EXPECT_EQ(plain, QByteArray(300000, '\0'));
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    EXPECT_EQ(c->ExecuteOSCommand(QStringLiteral("echo to stream; echo err >&2"), stream, true), 14);
    EXPECT_EQ(stream.data(), QByteArray("to stream\nerr\n"));

    // A break while the command runs stops it through stop_command.
    {
        // Marked with this run's pid: other runs on the same host may sleep too.
        const QString Late = QStringLiteral("late%1").arg(QCoreApplication::applicationPid());
        TbvxOraOSCommand action(c.get(), QStringLiteral("sleep 30; echo ") + Late, nullptr, true);
        // Broken once the program runs on the host (the server's host is this one).
        const std::string running = "pgrep -f 'sleep 3[0]; echo " + Late.toStdString() + "' >/dev/null";
        std::thread breaker([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::system(running.c_str()) != 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            action.DoBreak();
        });
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_THROW(action.Execute(), EProgressCanceled);
        breaker.join();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
        // The program is gone from the host, not only the statement.
        EXPECT_EQ(c->RunOSCommand(QStringLiteral("pgrep -f 'sleep 3[0]; echo ") + Late + QStringLiteral("' | wc -l")),
                  QByteArray("0\n"));
    }
    // A staff member without the right is refused before anything runs.
    exec(admin.get(), "drop role if exists oc_staff; create role oc_staff login password 'pw' in role brovix_staff");
    auto staff = std::make_unique<TbvxOraConnection>();
    staff->SetDatabase(testDatabaseText());
    staff->SetUser(QStringLiteral("oc_staff"));
    staff->SetPassword(QStringLiteral("pw"));
    staff->Connect();
    const QString refused = MessageOf<EOciError>([&] { staff->RunOSCommand(QStringLiteral("touch /tmp/oc_should_not_exist")); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Нет права на выполнение команд"))) << qPrintable(refused);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/oc_should_not_exist")));
    exec(admin.get(), "grant brovix_shell to oc_staff");
    EXPECT_EQ(staff->RunOSCommand(QStringLiteral("echo granted")), QByteArray("granted\n"));
    staff.reset();
    exec(admin.get(), "drop owned by oc_staff; drop role oc_staff");
}

TEST_F(OraConn, AZeroCharacterInTheStatementIsRefusedBeforeSending)
{
    const QString literal = c->FormatString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    const QString select = bvxtest::MessageOf<EOciError>([&] { one(*c, QStringLiteral("select ") + literal + QStringLiteral(" from dual")); });
    EXPECT_TRUE(select.contains(QLatin1String("zero character"))) << qPrintable(select);
    const QString insert = bvxtest::MessageOf<EOciError>([&] {
        c->Execute(QStringLiteral("insert into oc_t (id, name) values (1, ") + literal + u')', TbuDBQueryOptions(),
                   static_cast<TbuBindVariables *>(nullptr));
    });
    EXPECT_TRUE(insert.contains(QLatin1String("zero character"))) << qPrintable(insert);
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oc_t"), "0");
}

TEST_F(OraConn, LockWaitsAreBoundedAndATimeOutIsNoBreak)
{
    // The default wait, and one set by the connection's parameter (seconds).
    EXPECT_EQ(one(*c, QStringLiteral("select current_setting('lock_timeout') from dual")), QStringLiteral("10s"));
    auto brief = std::make_unique<TbvxOraConnection>();
    brief->SetDatabase(testDatabaseText());
    brief->SetLoginPrompt(lmNone);
    brief->SetParamValue(QStringLiteral("lock_timeout"), QStringLiteral("1"));
    brief->Connect();
    exec(admin.get(), "insert into oc_t (id) values (1)");
    exec(admin.get(), "begin; select * from oc_t where id = 1 for update");
    QElapsedTimer t;
    t.start();
    try {
        brief->Execute(QStringLiteral("update oc_t set name = 'x' where id = 1"), TbuDBQueryOptions(),
                       static_cast<TbuBindVariables *>(nullptr));
        ADD_FAILURE() << "the update did not wait for the lock";
    } catch (const EOciError &e) {
        EXPECT_EQ(e.OraCode(), 54) << qPrintable(e.Message());
    }
    EXPECT_LT(t.elapsed(), 5000);
    exec(admin.get(), "rollback");

    // The server's statement time-out is not the user's break.
    c->Execute(QStringLiteral("select set_config('statement_timeout', '200', false) from dual"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    try {
        one(*c, QStringLiteral("select pg_sleep(3) from dual"));
        ADD_FAILURE() << "no time-out";
    } catch (const EProgressCanceled &) {
        ADD_FAILURE() << "the time-out reads as a break of the user";
    } catch (const EOciError &e) {
        EXPECT_EQ(e.Kind(), TOciErrorKind::TimedOut);
        EXPECT_TRUE(e.Message().contains(QLatin1String("time-out"))) << qPrintable(e.Message());
    }
    EXPECT_TRUE(c->Connected());

    // Nor is a cancel sent by another session.
    c->Execute(QStringLiteral("select set_config('statement_timeout', '0', false) from dual"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    const int pid = c->SID();
    std::thread canceller([pid] {
        EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
        auto side = connectTestDb();
        exec(side.get(), "select pg_cancel_backend(" + std::to_string(pid) + ")");
    });
    try {
        one(*c, QStringLiteral("select pg_sleep(5) from dual"));
        ADD_FAILURE() << "not cancelled";
    } catch (const EProgressCanceled &) {
        ADD_FAILURE() << "a cancel from outside reads as a break of the user";
    } catch (const EOciError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("another session"))) << qPrintable(e.Message());
    }
    canceller.join();
    EXPECT_TRUE(c->Connected());
}

TEST_F(OraConn, ALostConnectionSaysWhenUncommittedWorkWentWithIt)
{
    std::vector<TTransactionEnd> ends;
    c->AddTransactionEndHandler(this, [&](TbuDBConnection *, TTransactionEnd How) { ends.push_back(How); });
    c->Execute(QStringLiteral("insert into oc_t (id) values (1)"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    exec(admin.get(), "select pg_terminate_backend(" + std::to_string(c->SID()) + ")");
    const QString lost = bvxtest::MessageOf<EOciError>([&] { c->Ping(); });
    EXPECT_TRUE(lost.contains(QStringLiteral("Незафиксированные изменения потеряны"))) << qPrintable(lost);
    EXPECT_TRUE(c->TransactionLost());
    EXPECT_EQ(ends, std::vector<TTransactionEnd>{teLost});
    c->Connect();
    EXPECT_FALSE(c->TransactionLost());
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oc_t"), "0");

    // Nothing open: the loss alone.
    exec(admin.get(), "select pg_terminate_backend(" + std::to_string(c->SID()) + ")");
    const QString idle = bvxtest::MessageOf<EOciError>([&] { c->Ping(); });
    EXPECT_FALSE(idle.contains(QStringLiteral("Незафиксированные"))) << qPrintable(idle);
    EXPECT_FALSE(c->TransactionLost());

    // Commits and rollbacks are told too; a failed commit is a loss.
    c->Connect();
    ends.clear();
    c->Execute(QStringLiteral("insert into oc_t (id) values (2)"), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    c->Commit();
    c->Execute(QStringLiteral("insert into oc_t (id) values (3)"), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    c->Rollback();
    c->Execute(QStringLiteral("insert into oc_t (id) values (4)"), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
    exec(admin.get(), "create table if not exists oc_deferred (code int, constraint oc_deferred_uk unique (code) "
                      "deferrable initially deferred); truncate oc_deferred");
    c->Execute(QStringLiteral("insert into oc_deferred values (1), (1)"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    EXPECT_THROW(c->Commit(), EOciError);
    EXPECT_FALSE(c->InTransaction());
    // A block that commits inside ends the transaction too.
    c->Execute(QStringLiteral("insert into oc_t (id) values (5)"), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    c->Execute(QStringLiteral("begin insert into oc_t (id) values (6); commit; end;"), TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(ends, (std::vector<TTransactionEnd>{teCommitted, teRolledBack, teLost, teCommitted}));
    c->RemoveTransactionEndHandler(this);
}
