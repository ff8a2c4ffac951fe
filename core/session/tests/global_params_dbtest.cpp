// Global parameters read from and written to the test database: values, type defaults, typed
// conversions, dated rows, the guarded write and the cache reset.
#include "rules_test_support.h"

#include "base/global_config.h"
#include "session/session.h"

#include <QLocale>
#include <QTemporaryDir>

namespace {

// Gives each test its own set of parameter types and value rows and checks how a parameter is
// resolved: first the value row, then the type's default, then the default passed by the caller.
// Results are kept in a static cache, so direct updates show only after Reset. Writes pass a chain
// of checks, for a change, for registration and for rights, before the row is touched. The commit
// test works with a second connection and cleans up its own rows, because a rollback no longer
// removes them.
class GlobalParamsDb : public RulesDb
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the statements below run on the connection it prepares.
        RulesDb::SetUp();
        // Types in the category SYSTEM with a default of their own, some with a value row.
        Sql(QStringLiteral(
            "insert into parameter_types (param_code, param_category_id, name, def_value, remark)"
            " select v.code, c.param_category_id, v.name, v.def_value, v.remark"
            " from (values ('t_int', 'Целое', '5', 'Примечание'), ('t_abc', null, '7', null), ('t_zero', null, '1', null),"
            " ('t_one', null, null, null), ('t_two', null, null, null), ('t_empty', null, null, null),"
            " ('t_text', null, null, null), ('t_def_only', 'Только умолчание', '1024', null),"
            " ('t_dated', null, 'def', null), ('t_float', null, null, null))"
            " as v(code, name, def_value, remark) cross join parameter_categories c where c.code = 'SYSTEM'"));
        // The code t_def_only gets no row here, which leaves it with its type default alone. The
        // row of t_dated begins ten days from now, and t_float is written with a comma.
        Sql(QStringLiteral("insert into global_params (param_code, value, begin_date, end_date) values"
                           " ('t_int', '12', null, null), ('t_abc', '12abc', null, null), ('t_zero', '0', null, null),"
                           " ('t_one', '1', null, null), ('t_two', '2', null, null), ('t_empty', '', null, null),"
                           " ('t_text', 'x', null, null), ('t_float', '2,5', null, null),"
                           " ('t_dated', 'future', localtimestamp + interval '10 days', null)"));
    }
};

} // namespace

TEST_F(GlobalParamsDb, ValuesFallBackToTheTypeDefault)
{
    // The value row wins over a different default.
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_int")), QStringLiteral("12"));
    // There is no value row, so the type's default is the answer.
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_def_only")), QStringLiteral("1024"));
    // With false the type default is left out, and nothing remains to return.
    EXPECT_EQ(TbvxGlobalParams::GetGlobalParam(QStringLiteral("t_def_only"), false), QString());
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("no_such")), QString());
    // Codes are case-sensitive.
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("T_INT")), QString());
    // Dated rows are not filtered by their dates.
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_dated")), QStringLiteral("future"));

    EXPECT_TRUE(TbvxGlobalParams::HasParam(QStringLiteral("t_int")));
    // A registered type is enough; a value row is not needed.
    EXPECT_TRUE(TbvxGlobalParams::HasParam(QStringLiteral("t_def_only")));
    EXPECT_FALSE(TbvxGlobalParams::HasParam(QStringLiteral("no_such")));

    EXPECT_EQ(TbvxGlobalParams::GetVariant(QStringLiteral("t_int"), 0).toString(), QStringLiteral("12"));
    EXPECT_EQ(TbvxGlobalParams::GetVariant(QStringLiteral("t_def_only"), 0).toString(), QStringLiteral("1024"));
    // The caller's default is used only when neither a value row nor a type default exists;
    // t_def_only above gives 1024 and not 0.
    EXPECT_EQ(TbvxGlobalParams::GetVariant(QStringLiteral("no_such"), 42), QVariant(42));

    EXPECT_EQ(TbvxGlobalParams::GetCaption(QStringLiteral("t_int")), QStringLiteral("Целое"));
    EXPECT_EQ(TbvxGlobalParams::GetRemark(QStringLiteral("t_int")), QStringLiteral("Примечание"));
    EXPECT_EQ(TbvxGlobalParams::GetCaption(QStringLiteral("no_such")), QString());
    // From the shipped rows.
    EXPECT_EQ(TbvxGlobalParams::GetInteger(QStringLiteral("password_min_length"), 0), 8);
}

TEST_F(GlobalParamsDb, TypedReads)
{
    // Each code is read as a boolean with both defaults. Equal results mean the stored value
    // decided; false and true mean the default was returned.
    struct Case {
        const char *code;
        int asInt;      // with Default -1
        bool boolFalse; // with Default False
        bool boolTrue;  // with Default True
        const char *asString;
    };
    // A number must be readable as a whole: '12abc' gives -1, not 12, and the type default 7 does
    // not step in, since the value row has already won. Any number other than zero is true, so 2
    // is true under both defaults. An empty value row behaves like a missing code and gives the
    // caller's default, while '12abc' read as a string stays as stored.
    for (const Case &c : {Case{"t_int", 12, true, true, "12"}, Case{"t_abc", -1, false, true, "12abc"},
                          Case{"t_zero", 0, false, false, "0"}, Case{"t_one", 1, true, true, "1"},
                          Case{"t_two", 2, true, true, "2"}, Case{"t_empty", -1, false, true, "dflt"},
                          Case{"t_text", -1, false, true, "x"}, Case{"no_such", -1, false, true, "dflt"}}) {
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(TbvxGlobalParams::GetInteger(code, -1), c.asInt) << c.code;
        EXPECT_EQ(TbvxGlobalParams::GetBoolean(code, false), c.boolFalse) << c.code;
        EXPECT_EQ(TbvxGlobalParams::GetBoolean(code, true), c.boolTrue) << c.code;
        EXPECT_EQ(TbvxGlobalParams::GetString(code, QStringLiteral("dflt")), QString::fromLatin1(c.asString)) << c.code;
    }
    EXPECT_DOUBLE_EQ(TbvxGlobalParams::GetFloat(QStringLiteral("t_text"), 1.5), 1.5);
    EXPECT_DOUBLE_EQ(TbvxGlobalParams::GetFloat(QStringLiteral("t_int"), 1.5), 12.0);
    // The text '2,5' is read by the rules of the current locale. With a decimal comma it gives
    // 2.5; otherwise it is taken as unreadable and the default 7.0 is returned.
    const double expected = QLocale().decimalPoint() == QStringLiteral(",") ? 2.5 : 7.0;
    EXPECT_DOUBLE_EQ(TbvxGlobalParams::GetFloat(QStringLiteral("t_float"), 7.0), expected);
}

TEST_F(GlobalParamsDb, ValuesAreCachedUntilReset)
{
    // Both reads fill the cache before the rows change: one from a value row, one from a type
    // default.
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_int")), QStringLiteral("12"));
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_def_only")), QStringLiteral("1024"));
    Sql(QStringLiteral("update global_params set value = '13' where param_code = 't_int'"));
    Sql(QStringLiteral("update parameter_types set def_value = '2048' where param_code = 't_def_only'"));
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_int")), QStringLiteral("12"));
    // One reset drops the kept values and the kept type defaults together.
    TbvxGlobalParams::Reset();
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_int")), QStringLiteral("13"));
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_def_only")), QStringLiteral("2048"));
}

TEST_F(GlobalParamsDb, SetValueIsGuarded)
{
    // Collects the codes the rights handler is asked about, so the test sees whether and when the
    // question is put.
    QStringList asked;
    // The handler holds a reference to the local list, so it must be replaced before the list goes
    // out of scope; the nullptr further down does that.
    TbvxGlobalParams::AllowEdit() = [&](const QString &code) {
        asked << code;
        return code != QLatin1String("t_text");
    };
    // Unchanged: nothing written, no rights question.
    TbvxGlobalParams::SetValue(QStringLiteral("t_int"), QStringLiteral("12"), true);
    // The stored value is already '12', so the call returns before it reaches the handler.
    EXPECT_TRUE(asked.isEmpty());
    // Not registered: raised before the rights question.
    try {
        TbvxGlobalParams::SetValue(QStringLiteral("no_such"), QStringLiteral("1"), true);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Параметр: \"no_such\" не зарегистрирован в БД"));
    }
    EXPECT_TRUE(asked.isEmpty());
    try {
        TbvxGlobalParams::SetValue(QStringLiteral("t_text"), QStringLiteral("y"), true);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Недостаточно прав для изменения параметра \"t_text\""));
    }
    // Exactly one question was put in three calls; the unchanged and the unregistered code never
    // got that far.
    EXPECT_EQ(asked, QStringList{QStringLiteral("t_text")});
    // The refusal comes before the write, so the row keeps 'x'.
    EXPECT_EQ(Scalar(QStringLiteral("select value from global_params where param_code = 't_text'")), QStringLiteral("x"));

    // Without a handler for the rights every edit is denied.
    TbvxGlobalParams::AllowEdit() = nullptr;
    // The value has to differ from the stored '12': an unchanged one would return early and throw
    // nothing.
    EXPECT_THROW(TbvxGlobalParams::SetValue(QStringLiteral("t_int"), QStringLiteral("99"), true), Exception);
}

TEST_F(GlobalParamsDb, SetValueCommitsOnlyWhenAsked)
{
    conn->Commit(); // the fixture's rows, so that another session sees them
    TbvxGlobalParams::AllowEdit() = [](const QString &) { return true; };
    // A separate connection sees committed rows only, which tells a pending write from a finished
    // one.
    auto other = bvxtest::connectTestDb();
    const auto seen = [&](const char *code) {
        // The aggregate returns one row even when nothing matches, and '-' then stands for a
        // missing row.
        return bvxtest::scalar(other.get(), std::string("select coalesce(max(value), '-') from brovix.global_params"
                                                        " where param_code = '") + code + "'");
    };

    // An existing row, left in the session's transaction.
    TbvxGlobalParams::SetValue(QStringLiteral("t_int"), QStringLiteral("99"), false);
    // The writing session sees 99 at once, without a Reset in between, while the other session
    // still sees 12.
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_int")), QStringLiteral("99"));
    EXPECT_EQ(Scalar(QStringLiteral("select value from global_params where param_code = 't_int'")), QStringLiteral("99"));
    EXPECT_EQ(seen("t_int"), "12");
    // Undoes the pending 99, so that the committing write below does not carry it along.
    conn->Rollback();

    // A new row for a code that had only its type, committed at once.
    TbvxGlobalParams::SetValue(QStringLiteral("t_def_only"), QStringLiteral("512"), true);
    // The result would still be '-' if the new row had not been committed.
    EXPECT_EQ(seen("t_def_only"), "512");
    EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_def_only")), QStringLiteral("512"));

    // The committed rows stay for the next tests of this process otherwise.
    Sql(QStringLiteral("delete from global_params where param_code like 't\\_%'"));
    // The backslash makes the underscore literal; a bare one matches any character in LIKE and
    // would also remove codes such as 'tax'.
    Sql(QStringLiteral("delete from parameter_types where param_code like 't\\_%'"));
    // The rows were committed at the start of the test, so their removal has to be committed too.
    conn->Commit();
}

TEST_F(GlobalParamsDb, SessionResetRulesReloadsEveryCache)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Both variables point to the temporary directory before the session is created, so
    // configuration paths taken from them stay out of the user's own home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    // A server function's answer is asked again after the reset.
    const QString fn = QStringLiteral("bvx_test_server_number");
    {
        // The inner block ends the session before the global configuration is freed.
        TBrovixConnection session;
        // These three reads fill the three caches with the old answers: 12, an empty name and the
        // default 1. Without them the reads after the reset would prove nothing.
        EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_int")), QStringLiteral("12"));
        EXPECT_EQ(TbvxFeatures::GetClientName(), QString());
        EXPECT_EQ(TbvxFeatures::ServerNumber(fn, 1), 1);
        Sql(QStringLiteral("update global_params set value = '13' where param_code = 't_int'"));
        Sql(QStringLiteral("update client_side_features set value = 'ORVANTEL' where name = 'CLIENT_NAME'"));
        Sql(QStringLiteral("create function bvx_test_server_number() returns integer language sql as $$ select 4 $$"));
        // The new function has to be known to the metadata before it can be asked.
        conn->DBMetainfo()->Reset();
        // One call takes the place of the separate resets of parameters, switches and server
        // numbers.
        session.ResetRules();
        EXPECT_EQ(TbvxGlobalParams::GetValue(QStringLiteral("t_int")), QStringLiteral("13"));
        EXPECT_TRUE(TbvxFeatures::ClientIsOrvantel());
        EXPECT_EQ(TbvxFeatures::ServerNumber(fn, 1), 4);
    }
    FreeGlobalConfig();
}
