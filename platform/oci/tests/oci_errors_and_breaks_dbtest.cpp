// The OCI-like layer's server errors as Oracle codes, and the soft and forced breaks.
#include "oci_service_fixture.h"
#include "backend_wait.h"

TEST_F(Oci, ServerErrorsMapToOracleCodes)
{
    // Application error with its own text.
    const EOciError app = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("begin raise_application_error(-20123, 'Нет такого клиента'); end;"));
    });
    EXPECT_EQ(app.Kind(), TOciErrorKind::Application);
    EXPECT_EQ(app.OraCode(), 20123);
    EXPECT_EQ(app.Text(), QStringLiteral("Нет такого клиента"));
    EXPECT_TRUE(app.Message().startsWith(QStringLiteral("ORA-20123: Нет такого клиента")));

    // Raised inside a routine: the routine's line follows as the stack, our raising helper does not.
    exec(admin.get(), "create or replace function public.oci_check(v int) returns int language plpgsql as "
                      "$$ begin if v < 0 then perform raise_application_error(-20001, 'Отрицательное значение'); end if; return v; end $$");
    TOciParams v;
    v.Add(QStringLiteral("v"), TOciValue::FromInt32(-1));
    const EOciError nested = ErrorOf<EOciError>([&] { s->Select(QStringLiteral("select oci_check(:v) from dual"), &v); });
    EXPECT_EQ(nested.OraCode(), 20001);
    EXPECT_TRUE(nested.Message().contains(QLatin1String("\nORA-06512: at PL/pgSQL function oci_check"))) << qPrintable(nested.Message());
    EXPECT_FALSE(nested.Message().contains(QLatin1String("raise_application_error(")));

    // A row locked by another session.
    exec(admin.get(), "insert into oci_t values (1, 'x')");
    exec(admin.get(), "begin");
    exec(admin.get(), "select * from oci_t where id = 1 for update");
    const EOciError lock = ErrorOf<EOciError>([&] { s->Select(QStringLiteral("select * from oci_t where id = 1 for update nowait")); });
    EXPECT_EQ(lock.Kind(), TOciErrorKind::LockNotAvailable);
    EXPECT_TRUE(lock.Message().contains(QLatin1String("ORA-00054")));
    exec(admin.get(), "rollback");
    // The same select takes its lock once the other session let go, and holds it until commit.
    auto locked = s->Select(QStringLiteral("select * from oci_t where id = 1 for update nowait"));
    EXPECT_EQ(locked->RowCount(), 1);
    EXPECT_TRUE(s->InWriteTransaction());
    s->Rollback();

    // No data / too many rows from PL/pgSQL.
    const EOciError many = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("do $$ declare x int; begin select id into strict x from generate_series(1,2) id; end $$"));
    });
    EXPECT_EQ(many.OraCode(), 1422);

    // The backend killed from outside: the lost-connection case.
    s->Execute(QStringLiteral("insert into oci_t values (2, 'y')"));
    exec(admin.get(), "select pg_terminate_backend(" + std::to_string(s->SID()) + ")");
    const EOciError gone = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select 1")); });
    EXPECT_EQ(gone.Kind(), TOciErrorKind::LostConnection);
    EXPECT_FALSE(s->Connected());
    EXPECT_NO_THROW(s->Rollback());
}

TEST_F(Oci, SoftBreakCancelsAndKeepsTheTransaction)
{
    s->Execute(QStringLiteral("insert into oci_t values (1, 'before')"));
    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    std::thread breaker([&] {
        // Until a call is running to be broken.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!done && !s->Break())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const EOciError e = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select pg_sleep(10)")); });
    done = true;
    breaker.join();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(e.Kind(), TOciErrorKind::Canceled);
    EXPECT_EQ(e.OraCode(), 1013);
    EXPECT_LT(secs, 5.0);
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select name from oci_t where id = 1"), "before");
    // An autonomous block is broken on its side session.
    std::atomic<bool> sideDone{false};
    std::thread sideBreaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!sideDone && !s->Break())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const EOciError side = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("declare pragma autonomous_transaction; begin perform_nothing_yet := 1; end;"));
    });
    EXPECT_EQ(side.Kind(), TOciErrorKind::Layer); // no local variables, even here
    TOciParams x;
    x.Add(QStringLiteral("x"), TOciValue::Null(TOciValueType::Text), TOciDirection::Out);
    const EOciError sideCancel = ErrorOf<EOciError>([&] {
        s->Execute(QStringLiteral("declare pragma autonomous_transaction; begin insert into oci_t values (9, 'side'); "
                                  "select pg_sleep(10) into :x; end;"), &x);
    });
    sideDone = true;
    sideBreaker.join();
    EXPECT_EQ(sideCancel.Kind(), TOciErrorKind::Canceled) << qPrintable(sideCancel.Message());
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t where id = 9"), "0");

    // Nothing running: the break does nothing and the next call runs normally.
    EXPECT_FALSE(s->Break());
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select 5 from dual")), QStringLiteral("5"));
}

TEST_F(Oci, BreakDuringAFetchCutsTheCursor)
{
    // The first batch is quick, the second one would take ten seconds.
    auto c = s->Select(QStringLiteral("select g, case when g > 20 then pg_sleep(0.5) end from generate_series(1, 100) g"),
                       nullptr, 20);
    ASSERT_EQ(c->RowCount(), 20);
    std::atomic<bool> done{false};
    std::thread breaker([&] {
        // Until a call is running to be broken.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!done && !s->Break())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const EOciError e = ErrorOf<EOciError>([&] { c->Fetch(); });
    done = true;
    breaker.join();
    EXPECT_EQ(e.Kind(), TOciErrorKind::Canceled);
    EXPECT_FALSE(c->IsAllRows());
    EXPECT_THROW(c->Fetch(), EOciError); // never an end that looks complete
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select 6 from dual")), QStringLiteral("6"));
}

TEST_F(Oci, ForceBreakEndsABlockedCall)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::thread breaker([&, pid = s->SID()] {
        EXPECT_TRUE(WaitForBackend(pid, kInPgSleep));
        s->ForceBreak();
    });
    const EOciError e = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("select pg_sleep(30)")); });
    breaker.join();
    EXPECT_EQ(e.Kind(), TOciErrorKind::LostConnection);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
    EXPECT_FALSE(s->Connected());
}
