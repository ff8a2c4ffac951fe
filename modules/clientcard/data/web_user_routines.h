#pragma once
// The database side of the web self-care logins: the password digest, the reminder and the
// resets of all the logins of a contract or a service group.

#include <QString>
#include <QVariant>
#include <QtGlobal>

class TbuDBConnection;

// Whose logins a reset reaches.
enum TWWWResetKind {
    wrkSrvGroupWires, // the logins of the resources of a service group
    wrkContract,      // the logins of a contract
    wrkSrvGroup       // the logins of a service group
};

class TWebUserRoutines
{
public:
    TWebUserRoutines() = delete;

    // The digest the database keeps of a password.
    static QString Md5(TbuDBConnection *AConnection, const QString &APassword);
    // Sends the login's password by e-mail or SMS (a null value: not that way).
    static void RemindPassword(TbuDBConnection *AConnection, const QString &ALogin, const QVariant &AEMail,
                               const QVariant &APhone);
    // The condition on the logins of the list of all: those that belong to an object.
    static QString OwnedCondition();
    // Sets the password of the kind's logins of AId to the digest of APassword and forgets their
    // clear passwords, in the caller's transaction; the clear value travels only as a bind.
    static void ResetPasswords(TbuDBConnection *AConnection, TWWWResetKind AKind, qint64 AId, const QString &APassword);
    // Sets one login's password digest, in the caller's transaction (the digest is not readable
    // by staff, so it is never in a container).
    static void SetPassword(TbuDBConnection *AConnection, qint64 AWwwUserId, const QString &ADigest);
    // Whether the login has a password.
    static bool HasPassword(TbuDBConnection *AConnection, qint64 AWwwUserId);
    // The digest of the password the logins are reset to (the global parameter
    // "www_users_password_on_reset", kept encrypted), computed in the database; empty when none.
    static QString ResetPasswordDigest(TbuDBConnection *AConnection);
    // Sets the password of the kind's logins of AId to that digest and forgets their clear
    // passwords, in the caller's transaction.
    static void ResetPasswordsToResetValue(TbuDBConnection *AConnection, TWWWResetKind AKind, qint64 AId);
};
