/*
 * Decides which logins the programs may create, change or delete, tests new logins and passwords,
 * and carries out a password change. The checks refuse by throwing EbvxAccountChecker;
 * IsValidNewLogin and IsValidNewPassword turn that one type into false plus a message and let
 * other exceptions through. An offered change runs from the expiry warning to QueryChangePassword,
 * which tests the login and then calls the one process-wide handler. Policy and change routines
 * may be absent from a database, so the code asks routineExists before using them and goes on
 * without them otherwise.
 */
#include "session/account_checks.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "ground/codepage.h"
#include "ground/db_error.h"
#include "session/session.h"

#include <QLocale>

namespace {

// The handler lives in a function static, built on first use, so it can be set or read during
// start-up whatever the order in which other statics are built. It starts empty, which
// QueryChangePassword takes as "no dialog".
TbvxChangePasswordHandler &handler()
{
    static TbvxChangePasswordHandler h;
    return h;
}

// An explicit connection wins over the session's. The result is never null: without either one it
// throws a plain EbvxException, which the catch blocks for EbvxAccountChecker do not take for a
// refused login or password.
TbuDBConnection *connectionOf(TbuDBConnection *ADB)
{
    if (ADB)
        return ADB;
    TBrovixConnection *s = CurrentConnection();
    TbuDBConnection *db = s ? s->DB() : nullptr;
    if (!db)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return db;
}

// Changes only a to z, by the fixed distance of 32 ('a' 97 becomes 'A' 65). Cyrillic and other
// letters stay as they are, so the name rules and the first-letter test see Latin letters alone.
QString upperLatin(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

bool allowedChar(QChar c)
{
    const ushort u = c.unicode();
    return u == 33 || (u >= 35 && u <= 63) || (u >= 65 && u <= 90) || (u >= 95 && u <= 122);
}

// A character the ANSI code page cannot hold does not come back the same from the round trip, so
// the comparison fails.
bool survivesAnsi(const QString &s)
{
    return FromAnsi(ToAnsi(s)) == s;
}

// A connection without metadata answers false, which sends the callers down their path for a
// missing routine.
bool routineExists(TbuDBConnection *db, const QString &name)
{
    if (TbuDBMetainfo *m = db->DBMetainfo())
        return m->IsFunctionExists(name);
    return false;
}

} // namespace

QString ConnectionLogin(TbuDBConnection *ADB)
{
    if (!ADB->User().isEmpty())
        return ADB->User();
    return ADB->SessionUser();
}

// ---- EbvxAccountChecker ----

void EbvxAccountChecker::Error(const QString &Msg)
{
    throw EbvxAccountChecker(Msg);
}

// The Error overload for text never returns, so the cases need no break. Deletion, and a value
// outside the enum, leave the switch for the last throw, which keeps the function from returning
// at all.
void EbvxAccountChecker::Error(TbvxAccountChecker::TAction Action)
{
    switch (Action) {
    case TbvxAccountChecker::acCreateLogin:
        Error(QStringLiteral("Вы не можете создать данную учётную запись"));
    case TbvxAccountChecker::acChangePassword:
        Error(QStringLiteral("Вы не можете изменить пароль для данной учётной записи"));
    case TbvxAccountChecker::acDeleteLogin:
        break;
    }
    Error(QStringLiteral("Вы не можете удалить данную учётную запись"));
}

// ---- TbvxAccountChecker ----

bool TbvxAccountChecker::IsSystemLoginName(const QString &Login)
{
    // ADMIN and SU must match whole, the two product marks anywhere, PG_ only at the start: "sue"
    // passes, while "Su", "my_brovix1" and "pg_monitor" are system logins.
    const QString u = upperLatin(Login);
    // The server's own roles (pg_*) are system logins too, whatever their case.
    return u == QLatin1String("ADMIN") || u == QLatin1String("SU") || u.contains(QLatin1String("BROVIX"))
           || u.contains(QLatin1String("BXCORP")) || u.startsWith(QLatin1String("PG_"));
}

// The action is not looked at: one answer serves creation, change and deletion. The name rules
// come first because they need no server.
bool TbvxAccountChecker::Allow(const QString &Login, TAction, TbuDBConnection *ADB)
{
    if (IsSystemLoginName(Login))
        return false;
    // An existing role that carries more than a staff member's privileges: the server's
    // superusers and roles able to create roles or databases, replicate or pass row security,
    // and members of the schema owner's roles. The name rules alone cannot know them.
    TbuDBConnection *db = nullptr;
    try {
        db = connectionOf(ADB);
    } catch (const EbvxException &) {
        // With no connection, or with one that is not open, the name rules above are the whole
        // answer.
        return true;
    }
    if (!db->Connected())
        return true;
    TbuBindVariables binds;
    binds.Add(QStringLiteral("a_login"), Login);
    std::unique_ptr<TbuDBRecords> r =
        db->Select(QStringLiteral("select count(*) from pg_catalog.pg_roles r "
                                  "where (r.rolname = :a_login or upper(r.rolname) = upper(:a_login)) "
                                  "and (r.rolsuper or r.rolcreaterole or r.rolcreatedb or r.rolreplication "
                                  "or r.rolbypassrls "
                                  "or pg_catalog.pg_has_role(r.oid, 'brovix_owner', 'MEMBER') "
                                  "or pg_catalog.pg_has_role(r.oid, 'brovix_accounts', 'MEMBER'))"),
                   qoDoNotNotify, &binds);
    // A login that has no role yet, as before its creation, counts 0 and is allowed; one
    // privileged role matching in any letter case is enough to refuse.
    return !r || r->Eof() || r->GetAsInteger(0) == 0;
}

// The system-login test precedes the syntax test, so a reserved name gets the action's message
// even if its characters are wrong too.
void TbvxAccountChecker::Check(const QString &Login, TAction Action, TbuDBConnection *ADB)
{
    if (!Allow(Login, Action, ADB))
        EbvxAccountChecker::Error(Action);
    if (Action == acCreateLogin)
        CheckLoginSyntax(Login);
}

bool TbvxAccountChecker::CanChangePassword(TbuDBConnection *ADB)
{
    TbuDBConnection *db = connectionOf(ADB);
    const QString user = ConnectionLogin(db);
    // A connection that reports no login name at all cannot change a password.
    return !user.isEmpty() && Allow(user, acChangePassword, db);
}

void TbvxAccountChecker::CheckCanChangePassword(TbuDBConnection *ADB)
{
    if (!CanChangePassword(ADB))
        EbvxAccountChecker::Error(acChangePassword);
}

bool TbvxAccountChecker::CheckPasswordFunctionExists(TbuDBConnection *ADB)
{
    return routineExists(connectionOf(ADB), QStringLiteral("I001_CHK_PASSWORD"));
}

// The order matters: the empty test must come first because at(0) below needs a character, and the
// loop starts at 1 because the first one has been tested more strictly. "1ivan" fails on its first
// character, "ivan@x" on the @ (code 64).
void TbvxAccountChecker::CheckLoginSyntax(const QString &Login)
{
    const QString invalid = QStringLiteral("Имя учётной записи содержит недопустимые символы");
    if (Login.isEmpty())
        EbvxAccountChecker::Error(QStringLiteral("Пустое имя учётной записи"));
    if (!survivesAnsi(Login))
        EbvxAccountChecker::Error(invalid);
    const QChar first = upperLatin(Login.left(1)).at(0);
    if (first < QLatin1Char('A') || first > QLatin1Char('Z'))
        EbvxAccountChecker::Error(QStringLiteral("Имя учётной записи должно начинаться с буквы"));
    for (qsizetype i = 1; i < Login.size(); ++i)
        if (!allowedChar(Login.at(i)))
            EbvxAccountChecker::Error(invalid);
}

// The local rules run first, so an empty or malformed password is refused without a connection.
// Only a password that passes them is sent to the server's policy, if the database has one.
void TbvxAccountChecker::CheckPassword(const QString &Login, const QString &Password, TbuDBConnection *ADB)
{
    if (Password.isEmpty())
        EbvxAccountChecker::Error(QStringLiteral("Пустой пароль"));
    bool ok = survivesAnsi(Password);
    for (qsizetype i = 0; ok && i < Password.size(); ++i)
        ok = allowedChar(Password.at(i));
    if (!ok)
        EbvxAccountChecker::Error(QStringLiteral("Пароль содержит недопустимые символы"));

    TbuDBConnection *db = connectionOf(ADB);
    if (!CheckPasswordFunctionExists(db))
        return;
    TbuBindVariables binds;
    binds.Add(QStringLiteral("a_login"), Login);
    binds.Add(QStringLiteral("a_password"), Password)->SetSecret(true);
    // The policy's answer as a value: asked at every keystroke, a refusal is no server error
    // (each would be logged while the error log is on).
    if (routineExists(db, QStringLiteral("I001_PASSWORD_PROBLEM"))) {
        std::unique_ptr<TbuDBRecords> r =
            db->Select(QStringLiteral("select i001_password_problem(:a_login, :a_password)"), qoDoNotNotify, &binds);
        // Null means that the policy accepts the password; any other value is its reason, passed
        // on as the message.
        if (r && !r->Eof() && !r->IsNull(0))
            EbvxAccountChecker::Error(r->GetAsString(0));
        return;
    }
    // The older routine answers by raising, so a server error here is read as a refusal and turned
    // into EbvxAccountChecker.
    try {
        db->Execute(QStringLiteral("begin i001_chk_password(:a_login, :a_password); end;"), qoDoNotNotify, &binds);
    } catch (const EDBError &e) {
        // A lost or broken connection is no answer of the policy.
        if (e.IsConnectionLost() || e.IsCanceled() || e.IsClientError())
            throw;
        // Only the first line of the server's text reaches the user: "Too short\nCONTEXT: ..."
        // becomes "Too short".
        const QString &m = e.Message();
        const qsizetype lf = m.indexOf(QLatin1Char('\n'));
        EbvxAccountChecker::Error(lf >= 0 ? m.left(lf) : m);
    }
}

// Tests the syntax only, so the connection is not used; the rules for system logins are applied by
// Check and Allow.
bool TbvxAccountChecker::IsValidNewLogin(const QString &Login, QString &ErrorMsg, TbuDBConnection *)
{
    ErrorMsg.clear();
    try {
        CheckLoginSyntax(Login);
    } catch (const EbvxAccountChecker &e) {
        ErrorMsg = e.Message();
        return false;
    }
    return true;
}

// Only a refusal becomes false. A missing or lost connection still throws, so a caller must not
// take false as the sole sign of failure.
bool TbvxAccountChecker::IsValidNewPassword(const QString &Login, const QString &Password, QString &ErrorMsg,
                                            TbuDBConnection *ADB)
{
    ErrorMsg.clear();
    try {
        CheckPassword(Login, Password, ADB);
    } catch (const EbvxAccountChecker &e) {
        ErrorMsg = e.Message();
        return false;
    }
    return true;
}

QString TbvxAccountChecker::Translit(const QString &Str)
{
    // А..Я in order (without Ё).
    static const char *const latin[32] = {"A", "B", "V", "G",  "D",  "E",   "J", "Z", "I", "J", "K",
                                          "L", "M", "N", "O",  "P",  "R",   "S", "T", "U", "F", "X",
                                          "C", "CH", "SH", "SCH", "", "Y", "", "E", "U", "JA"};
    // Upper-casing first lets one table of 32 entries serve both cases. "Щука" gives SCH, U, K, A,
    // so "SCHUKA". The hard and soft signs map to nothing, and spaces, hyphens and Ё match neither
    // branch and drop out, so the result can be empty.
    const QString up = QLocale().toUpper(Str);
    QString r;
    for (QChar c : up) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z'))
            r += c;
        else if (u >= 0x0410 && u <= 0x042F)
            r += QLatin1String(latin[u - 0x0410]);
    }
    return r;
}

// ---- TbvxAccountHelper ----

void TbvxAccountHelper::PasswordExpired(TbuDBConnection *, const QString &)
{
    // The server's text is not shown: the user is told what to do instead.
    MsgError(nullptr,
             QStringLiteral("Срок действия Вашего пароля истёк, необходимо его изменить.\r\n"
                            "Обратитесь к администратору"),
             MB_OK);
}

void TbvxAccountHelper::PasswordWillExpire(TbuDBConnection *DB, const QString &Msg)
{
    const QString text = QStringLiteral("Срок действия Вашего пароля истекает:\r\n\r\n") + Msg
                         + QStringLiteral("\r\n\r\nХотите изменить свой пароль сейчас?");
    // The outcome of the change is not reported back, but the exception QueryChangePassword throws
    // for a system login does reach the caller.
    if (MsgWarning(nullptr, text, MB_YESNO) == IDYES)
        QueryChangePassword(DB);
}

bool TbvxAccountHelper::QueryChangePassword(TbuDBConnection *ADB)
{
    TbvxAccountChecker::CheckCanChangePassword(ADB);
    const TbvxChangePasswordHandler &h = handler();
    if (!h)
        return false;
    // Starts as false, so a handler that returns without touching it, as after a cancelled dialog,
    // counts as no change.
    bool result = false;
    h(connectionOf(ADB), result);
    return result;
}

void TbvxAccountHelper::ChangePassword(const QString &ANewPassword, TbuDBConnection *ADB)
{
    TbuDBConnection *db = connectionOf(ADB);
    if (!routineExists(db, QStringLiteral("BVX_USER.CHANGE_PASSWORD"))) {
        db->ChangePassword(ANewPassword);
        return;
    }

    qint64 personalId = 0;
    TBrovixConnection *session = CurrentConnection();
    // The session's user id is taken only when the session runs on this very connection; on
    // another one it could denote a different user. Otherwise the id is looked up by login below.
    if (session && session->DB() == db && session->UserInfo())
        personalId = session->UserInfo()->ID;
    if (personalId <= 0) {
        personalId = 0;
        // PostgreSQL has no rownum: the first row by limit.
        TbuBindVariables binds;
        binds.Add(QStringLiteral("a_user_login"), upperLatin(ConnectionLogin(db)).toUpper());
        std::unique_ptr<TbuDBRecords> r =
            db->Select(QStringLiteral("select p.personal_id from personal p "
                                      "where upper(p.user_login) = :a_user_login limit 1"),
                       qoDoNotNotify, &binds);
        if (r && !r->Eof())
            personalId = r->GetAsInteger(0);
    }

    // The server stores what it gets: the clear text never leaves the program.
    const QByteArray verifier = db->PasswordVerifier(ANewPassword);
    // Null must be tested before empty, since a null QByteArray is empty too. Null means that the
    // connection offers no verifier, empty that making one failed.
    if (verifier.isNull())
        throw EbvxException(QStringLiteral("Смена пароля недоступна для этого соединения"));
    if (verifier.isEmpty())
        throw EbvxException(QStringLiteral("Не удалось подготовить новый пароль для передачи на сервер"));
    TbuBindVariables binds;
    binds.Add(QStringLiteral("personal_id"), QVariant(qint32(personalId)));
    binds.Add(QStringLiteral("password"), QString::fromLatin1(verifier))->SetSecret(true);
    // The role's password changes only when the transaction commits, as the DDL of the
    // change did elsewhere; the verifier is kept out of the logs.
    db->Execute(QStringLiteral("begin bvx_user.change_password(:personal_id, :password); end;"),
                TbuDBQueryOptions(qoAutoCommit | qoDoNotNotify), &binds);
    // Reached only if the server call did not throw, so after a failed change the connection
    // object keeps the old password.
    db->SetPassword(ANewPassword);
}

void TbvxAccountHelper::SetChangePasswordHandler(TbvxChangePasswordHandler AHandler)
{
    handler() = std::move(AHandler);
}

const TbvxChangePasswordHandler &TbvxAccountHelper::ChangePasswordHandler()
{
    return handler();
}
