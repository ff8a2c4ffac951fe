// Account checks that need no server: system login names, login and password syntax,
// transliteration, the expiry boxes and the change-password hand-over.
#include <gtest/gtest.h>

#include "base/message_sink.h"
#include "message_boxes.h"
#include "base/ora_connection.h"
#include "session/account_checks.h"

namespace {

template <class F>
QString errorOf(F &&f)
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

TEST(AccountChecker, SystemLoginsAreRefusedForEveryAction)
{
    using A = TbvxAccountChecker;
    TbvxOraConnection offline; // never connected: only the name rules apply
    for (const char *login : {"admin", "Su", "SU", "xBrOvIx1", "brovix_owner", "my_bxcorp", "pg_monitor"}) {
        for (A::TAction act : {A::acCreateLogin, A::acChangePassword, A::acDeleteLogin})
            EXPECT_FALSE(A::Allow(QString::fromLatin1(login), act, &offline)) << login << " " << act;
    }
    for (const char *login : {"administrator", "sue", "ivanov", "brov_ix"})
        EXPECT_TRUE(A::Allow(QString::fromLatin1(login), A::acDeleteLogin, &offline)) << login;

    EXPECT_EQ(errorOf([] { EbvxAccountChecker::Error(A::acCreateLogin); }),
              QStringLiteral("Вы не можете создать данную учётную запись"));
    EXPECT_EQ(errorOf([] { EbvxAccountChecker::Error(A::acChangePassword); }),
              QStringLiteral("Вы не можете изменить пароль для данной учётной записи"));
    EXPECT_EQ(errorOf([] { EbvxAccountChecker::Error(A::acDeleteLogin); }),
              QStringLiteral("Вы не можете удалить данную учётную запись"));
}

TEST(AccountChecker, LoginSyntax)
{
    const QString invalid = QStringLiteral("Имя учётной записи содержит недопустимые символы");
    const struct {
        QString login, message;
    } cases[] = {
        {QString(), QStringLiteral("Пустое имя учётной записи")},
        {QStringLiteral("1ivanov"), QStringLiteral("Имя учётной записи должно начинаться с буквы")},
        {QStringLiteral("_ivanov"), QStringLiteral("Имя учётной записи должно начинаться с буквы")},
        {QStringLiteral("Иванов"), QStringLiteral("Имя учётной записи должно начинаться с буквы")},
        {QStringLiteral("ivan ov"), invalid},
        {QStringLiteral("ivan@ov"), invalid},
        {QStringLiteral("ivan\"ov"), invalid},
        {QStringLiteral("ivan~ov"), invalid},
        {QStringLiteral("ivanов"), invalid},
        {QStringLiteral("iv\u00e9"), invalid},   // not in the single-byte code page
        {QStringLiteral("a\u20ac"), invalid},    // in the code page, still outside the set
        {QStringLiteral("ivanov_2.k-z"), QString()},
        {QStringLiteral("X"), QString()},
    };
    for (const auto &c : cases) {
        QString msg = QStringLiteral("stale");
        EXPECT_EQ(TbvxAccountChecker::IsValidNewLogin(c.login, msg), c.message.isEmpty()) << c.login.toStdString();
        EXPECT_EQ(msg, c.message) << c.login.toStdString();
    }
}

TEST(AccountChecker, CreateChecksTheSyntaxAfterTheSystemRule)
{
    TbvxOraConnection offline; // never connected: only the name rules apply
    EXPECT_EQ(errorOf([&] { TbvxAccountChecker::Check(QStringLiteral("admin"), TbvxAccountChecker::acDeleteLogin, &offline); }),
              QStringLiteral("Вы не можете удалить данную учётную запись"));
    EXPECT_EQ(errorOf([&] { TbvxAccountChecker::Check(QStringLiteral("9x"), TbvxAccountChecker::acCreateLogin, &offline); }),
              QStringLiteral("Имя учётной записи должно начинаться с буквы"));
    // Deleting does not judge the syntax of an existing login.
    EXPECT_EQ(errorOf([&] { TbvxAccountChecker::Check(QStringLiteral("9x"), TbvxAccountChecker::acDeleteLogin, &offline); }),
              QString());
}

TEST(AccountChecker, PasswordSetIsCheckedBeforeTheServer)
{
    // The connection is not open: a password that reached the policy would fail otherwise.
    TbvxOraConnection offline;
    for (const QString &p : {QStringLiteral("Пароль123"), QStringLiteral("pass word1"), QStringLiteral("pass@1"),
                             QStringLiteral("tab\t1")}) {
        QString msg;
        EXPECT_FALSE(TbvxAccountChecker::IsValidNewPassword(QStringLiteral("ivanov"), p, msg, &offline));
        EXPECT_EQ(msg, QStringLiteral("Пароль содержит недопустимые символы")) << p.toStdString();
    }
    QString msg;
    EXPECT_FALSE(TbvxAccountChecker::IsValidNewPassword(QStringLiteral("ivanov"), QString(), msg, &offline));
    EXPECT_EQ(msg, QStringLiteral("Пустой пароль"));
}

TEST(AccountChecker, Translit)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Щукин"), QStringLiteral("SCHUKIN")},
        {QStringLiteral("Ёлкин"), QStringLiteral("LKIN")},
        {QStringLiteral("Иванов 2"), QStringLiteral("IVANOV2")},
        {QStringLiteral("Подъячий"), QStringLiteral("PODJACHIJ")},
        {QStringLiteral("Жуковская-Хмель"), QStringLiteral("JUKOVSKAJAXMEL")},
        {QStringLiteral("Smith"), QStringLiteral("SMITH")},
        {QStringLiteral("Эрдэнэ Юрьев"), QStringLiteral("ERDENEUREV")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TbvxAccountChecker::Translit(c.in), c.out) << c.in.toStdString();
}

TEST(AccountHelper, ExpiryBoxes)
{
    HandlerGuard hg;
    int calls = 0;
    TbvxAccountHelper::SetChangePasswordHandler([&](TbuDBConnection *, bool &r) {
        ++calls;
        r = true;
    });
    TbvxOraConnection db;
    db.SetUser(QStringLiteral("ivanov"));
    {
        SinkGuard sg(IDOK);
        TbvxAccountHelper::PasswordExpired(&db, QStringLiteral("server text"));
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_EQ(Boxes::seen[0].Text, QStringLiteral("Срок действия Вашего пароля истёк, необходимо его изменить.\r\n"
                                                      "Обратитесь к администратору"));
        EXPECT_EQ(Boxes::seen[0].ButtonSet(), MB_OK);
        EXPECT_EQ(Boxes::seen[0].Icon(), MB_ICONERROR);
    }
    {
        SinkGuard sg(IDNO);
        TbvxAccountHelper::PasswordWillExpire(&db, QStringLiteral("01.01.2027 (осталось дней: 3)"));
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_EQ(Boxes::seen[0].Text, QStringLiteral("Срок действия Вашего пароля истекает:\r\n\r\n"
                                                      "01.01.2027 (осталось дней: 3)\r\n\r\n"
                                                      "Хотите изменить свой пароль сейчас?"));
        EXPECT_EQ(Boxes::seen[0].ButtonSet(), MB_YESNO);
        EXPECT_EQ(calls, 0);
    }
    {
        SinkGuard sg(IDYES);
        TbvxAccountHelper::PasswordWillExpire(&db, QStringLiteral("x"));
        EXPECT_EQ(calls, 1);
    }
}

TEST(AccountHelper, QueryChangePassword)
{
    HandlerGuard hg;
    TbvxOraConnection db;
    db.SetUser(QStringLiteral("ivanov"));
    EXPECT_FALSE(TbvxAccountHelper::QueryChangePassword(&db)); // no handler

    int calls = 0;
    TbuDBConnection *seenDb = nullptr;
    TbvxAccountHelper::SetChangePasswordHandler([&](TbuDBConnection *c, bool &r) {
        ++calls;
        seenDb = c;
        r = false;
    });
    EXPECT_FALSE(TbvxAccountHelper::QueryChangePassword(&db));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenDb, &db);

    db.SetUser(QStringLiteral("Admin"));
    EXPECT_EQ(errorOf([&] { TbvxAccountHelper::QueryChangePassword(&db); }),
              QStringLiteral("Вы не можете изменить пароль для данной учётной записи"));
    EXPECT_EQ(calls, 1);
}
