// Account checks against the server: the password policy's refusal, a password change sent as
// a verifier and proved by a login over the test socket, expiry warnings at connect, and the
// refusal of the server's own privileged logins.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/bind_variables.h"
#include "base/message_sink.h"
#include "message_boxes.h"
#include "base/ora_connection.h"
#include "session/account_checks.h"

using namespace bvxtest;

namespace {

const char *kStart = "Start-pass1";

std::unique_ptr<TbvxOraConnection> connectAs(const std::string &role, const std::string &password)
{
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(testDatabaseText());
    c->SetLoginPrompt(lmNone);
    if (!role.empty()) {
        c->SetUser(QString::fromStdString(role));
        c->SetPassword(QString::fromStdString(password));
    }
    return c;
}

struct Staff {
    std::string role;
    int id = 0;
};

// A staff login of its own per test, so that a changed password does not leak between tests.
Staff newStaff(const std::string &base)
{
    PGconnPtr su = connectTestDb();
    Staff s{roleName(base)};
    createRole(su.get(), s.role, kStart);
    s.id = addPerson(su.get(), s.role, "Сотрудников");
    return s;
}

template <class F>
QString checkerError(F &&f)
{
    try {
        f();
    } catch (const EbvxAccountChecker &e) {
        return e.Message();
    }
    return QString();
}

using bvxtest::Boxes;
using bvxtest::SinkGuard;

struct HandlerGuard {
    ~HandlerGuard() { TbvxAccountHelper::SetChangePasswordHandler(nullptr); }
};

} // namespace

TEST(AccountChecksDb, PolicyRefusalIsItsFirstLine)
{
    const Staff s = newStaff("acp_policy");
    auto db = connectAs(s.role, kStart);
    db->Connect();
    ASSERT_TRUE(TbvxAccountChecker::CheckPasswordFunctionExists(db.get()));

    const QString login = QString::fromStdString(s.role).toUpper();
    const struct {
        QString password, message;
    } cases[] = {
        {QStringLiteral("Ab1"), QStringLiteral("Пароль должен содержать не менее 8 символов")},
        {QStringLiteral("onlyletters"), QStringLiteral("Пароль должен содержать латинские буквы и цифры")},
        {QStringLiteral("x") + login + QStringLiteral("1"),
         QStringLiteral("Пароль не должен содержать имя учётной записи")},
        {QStringLiteral("Winter-2026"), QString()},
    };
    for (const auto &c : cases) {
        QString msg = QStringLiteral("stale");
        EXPECT_EQ(TbvxAccountChecker::IsValidNewPassword(login, c.password, msg, db.get()), c.message.isEmpty())
            << c.password.toStdString();
        EXPECT_EQ(msg, c.message) << c.password.toStdString();
    }
    // The refusal left the connection usable.
    EXPECT_EQ(db->Select(QStringLiteral("select 1 from dual"), static_cast<TbuBindVariables *>(nullptr)).toInt(), 1);
}

TEST(AccountChecksDb, ChangeSendsAVerifierAndTheNewPasswordLogsIn)
{
    const Staff s = newStaff("acp_change");
    PGconnPtr su = connectTestDb();
    // An expired password: the session asks for a new one.
    exec(su.get(), "insert into personal_passwords (personal_id, expire_dt) values (" + std::to_string(s.id)
                       + ", localtimestamp - interval '1 day')");
    auto db = connectAs(s.role, kStart);
    db->Connect();
    EXPECT_EQ(db->CallFunctionS(QStringLiteral("bvx_session.password_expired")), QStringLiteral("1"));

    const QString next = QStringLiteral("Next-pass42");
    // Every statement that carries a secret (the clear text to the policy, the verifier to the
    // change) is marked so that no log writes it.
    int secretEvents = 0;
    db->OnEvent = [&](TbuDBConnection *, const TEventInfo &e) {
        if (e.Mode != emBefore || !e.BindVariables)
            return;
        for (int i = 0; i < e.BindVariables->Count(); ++i) {
            const QString v = e.BindVariables->At(i)->AsString();
            if (v == next || v.startsWith(QLatin1String("SCRAM-SHA-256$"))) {
                ++secretEvents;
                EXPECT_TRUE(e.Options.testFlag(qoDoNotNotify)) << e.Query.toStdString();
            }
        }
    };
    QString msg;
    EXPECT_TRUE(TbvxAccountChecker::IsValidNewPassword(QString::fromStdString(s.role), next, msg, db.get())) << msg.toStdString();
    TbvxAccountHelper::ChangePassword(next, db.get());
    db->OnEvent = nullptr;
    EXPECT_EQ(secretEvents, 2);
    EXPECT_EQ(db->Password(), next);
    EXPECT_FALSE(db->InTransaction());

    // The server holds a SCRAM verifier, never the clear text, and the expiry moved on.
    const std::string stored = scalar(su.get(), "select rolpassword from pg_authid where rolname = " + lit(su.get(), s.role));
    EXPECT_EQ(stored.rfind("SCRAM-SHA-256$", 0), 0u) << stored;
    EXPECT_EQ(stored.find(next.toStdString()), std::string::npos);
    EXPECT_EQ(scalar(su.get(), "select (expire_dt > localtimestamp + interval '30 days')::text from personal_passwords "
                               "where personal_id = " + std::to_string(s.id)),
              "true");

    std::string error;
    EXPECT_TRUE(loginAs(s.role, next.toStdString(), &error)) << error;
    EXPECT_FALSE(loginAs(s.role, kStart));
    auto again = connectAs(s.role, next.toStdString());
    again->Connect();
    EXPECT_EQ(again->CallFunctionS(QStringLiteral("bvx_session.password_expired")), QStringLiteral("0"));

    // The old connection reconnects with the password it now keeps.
    db->Disconnect();
    db->Connect();
    EXPECT_TRUE(db->Connected());
}

TEST(AccountChecksDb, ExpiryWarningLeadsToTheChangeHandler)
{
    HandlerGuard hg;
    const Staff s = newStaff("acp_warn");
    PGconnPtr su = connectTestDb();
    exec(su.get(), "do $$ begin execute format('alter role %I valid until %L', " + lit(su.get(), s.role)
                       + ", (now() + interval '3 days')::text); end $$");

    const QString next = QStringLiteral("Warned-pass7");
    int handled = 0;
    TbvxAccountHelper::SetChangePasswordHandler([&](TbuDBConnection *c, bool &r) {
        ++handled;
        TbvxAccountHelper::ChangePassword(next, c);
        r = true;
    });
    auto db = connectAs(s.role, kStart);
    db->OnPasswordWillExpire = [](TbuDBConnection *c, const QString &msg) { TbvxAccountHelper::PasswordWillExpire(c, msg); };
    {
        SinkGuard sg(IDNO);
        db->Connect();
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_TRUE(Boxes::seen[0].Text.startsWith(QStringLiteral("Срок действия Вашего пароля истекает:\r\n\r\n")));
        EXPECT_TRUE(Boxes::seen[0].Text.contains(QStringLiteral("3 days"))) << Boxes::seen[0].Text.toStdString();
        EXPECT_EQ(handled, 0);
    }
    db->Disconnect();
    {
        SinkGuard sg(IDYES);
        db->Connect();
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_EQ(handled, 1);
    }
    // The new password is valid for the full period: no warning at the next login.
    std::string error;
    EXPECT_TRUE(loginAs(s.role, next.toStdString(), &error)) << error;
    auto fresh = connectAs(s.role, next.toStdString());
    fresh->OnPasswordWillExpire = [](TbuDBConnection *c, const QString &msg) { TbvxAccountHelper::PasswordWillExpire(c, msg); };
    SinkGuard sg(IDNO);
    fresh->Connect();
    EXPECT_TRUE(Boxes::seen.isEmpty());
}

TEST(AccountChecksDb, ServerPrivilegedLoginsAreSystemLogins)
{
    HandlerGuard hg;
    PGconnPtr su = connectTestDb();
    const std::string superName = scalar(su.get(), "select session_user");
    const std::string creator = roleName("acp_creator");
    const std::string ownerMember = roleName("acp_ownerish");
    createRole(su.get(), creator, kStart);
    exec(su.get(), "alter role \"" + creator + "\" createrole");
    createRole(su.get(), ownerMember, kStart);
    exec(su.get(), "grant brovix_owner to \"" + ownerMember + "\"");
    const Staff plain = newStaff("acp_plain");

    auto db = connectAs(plain.role, kStart);
    db->Connect();
    using A = TbvxAccountChecker;
    const struct {
        std::string login;
        bool allowed;
    } cases[] = {
        {superName, false}, {creator, false}, {ownerMember, false}, {"postgres", false},
        {"pg_read_all_data", false}, {plain.role, true}, {roleName("acp_not_there"), true},
    };
    for (const auto &c : cases)
        for (A::TAction act : {A::acCreateLogin, A::acChangePassword, A::acDeleteLogin})
            EXPECT_EQ(A::Allow(QString::fromStdString(c.login), act, db.get()), c.allowed) << c.login << " " << act;
    EXPECT_TRUE(A::CanChangePassword(db.get()));

    // Logged in as the server's superuser: no password change is offered, the dialog not shown.
    int handled = 0;
    TbvxAccountHelper::SetChangePasswordHandler([&](TbuDBConnection *, bool &r) {
        ++handled;
        r = true;
    });
    auto superDb = connectAs(std::string(), std::string());
    superDb->Connect();
    EXPECT_FALSE(A::CanChangePassword(superDb.get()));
    EXPECT_EQ(checkerError([&] { TbvxAccountHelper::QueryChangePassword(superDb.get()); }),
              QStringLiteral("Вы не можете изменить пароль для данной учётной записи"));
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(checkerError([&] { A::Check(QString::fromStdString(creator), A::acDeleteLogin, db.get()); }),
              QStringLiteral("Вы не можете удалить данную учётную запись"));
}
