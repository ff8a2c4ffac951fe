#pragma once
// Guards of the account actions the programs offer (creating a login, changing a password,
// deleting a login) and the password expiry messages at logon. Every ADB argument may be null:
// then the connection of the process's session object is used.

#include "ground/exceptions.h"

#include <QString>

#include <functional>

class TbuDBConnection;

// The login a connection runs as: its user, or the session user of a login without one.
QString ConnectionLogin(TbuDBConnection *ADB);

class TbvxAccountChecker
{
public:
    enum TAction { acCreateLogin, acChangePassword, acDeleteLogin };

    // False for a system login (by its name, or a server role with more than a staff
    // member's privileges), whatever the action.
    static bool Allow(const QString &Login, TAction Action, TbuDBConnection *ADB = nullptr);
    // Raises the action's error for a system login; for acCreateLogin then checks the syntax.
    static void Check(const QString &Login, TAction Action, TbuDBConnection *ADB = nullptr);
    static bool CanChangePassword(TbuDBConnection *ADB = nullptr);
    static void CheckCanChangePassword(TbuDBConnection *ADB = nullptr);
    // Whether the database has the password policy routine i001_chk_password.
    static bool CheckPasswordFunctionExists(TbuDBConnection *ADB = nullptr);
    static bool IsValidNewLogin(const QString &Login, QString &ErrorMsg, TbuDBConnection *ADB = nullptr);
    static bool IsValidNewPassword(const QString &Login, const QString &Password, QString &ErrorMsg,
                                   TbuDBConnection *ADB = nullptr);
    // A proposed Latin login from a Cyrillic surname.
    static QString Translit(const QString &Str);

    // The name rules alone (no server asked).
    static bool IsSystemLoginName(const QString &Login);

private:
    static void CheckLoginSyntax(const QString &Login);
    static void CheckPassword(const QString &Login, const QString &Password, TbuDBConnection *ADB);
};

class EbvxAccountChecker : public EbvxException
{
public:
    using EbvxException::EbvxException;

    [[noreturn]] static void Error(const QString &Msg);
    [[noreturn]] static void Error(TbvxAccountChecker::TAction Action);
};

// Shows the change-password dialog for the connection and changes the password; sets Result
// when the password was changed.
using TbvxChangePasswordHandler = std::function<void(TbuDBConnection *ADB, bool &Result)>;

class TbvxAccountHelper
{
public:
    static void PasswordExpired(TbuDBConnection *DB, const QString &Msg);
    static void PasswordWillExpire(TbuDBConnection *DB, const QString &Msg);
    // Raises for a system login; then the handler's answer (false without a handler).
    static bool QueryChangePassword(TbuDBConnection *ADB = nullptr);
    // Sends only a verifier of the new password to the server, never the clear text.
    static void ChangePassword(const QString &ANewPassword, TbuDBConnection *ADB = nullptr);

    // The process-wide handler, set once at start-up by the application data module.
    static void SetChangePasswordHandler(TbvxChangePasswordHandler AHandler);
    static const TbvxChangePasswordHandler &ChangePasswordHandler();
};
