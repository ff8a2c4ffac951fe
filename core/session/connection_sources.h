#pragma once
// Where a program finds the connection string of its session, and where it leaves it for the
// next program of the suite: the command line ("-cs", "-cse"), the shared block
// "BVX_SHARED_LOGIN_INFO3", the value "LastConnect" of the settings section "last_login", and
// the keys of the ini section "server".
//
// A password never travels or rests in the clear. The shared block, "LastConnect" and the
// command line handed to a child carry the string without its password; the password is kept
// in the secret store of the settings store (TGlobalConfig::WritePassword, section
// "last_login", one name per mode, user and database). Whoever finds a string without a
// password fills it in from there; where no secret store runs it stays empty and libpq's own
// password file, or the login prompt, supplies it.

#include <QString>
#include <QStringList>

class TGlobalConfig;

inline constexpr int SharedLoginInfoSize = 1024;
inline QString SharedLoginInfoName() { return QStringLiteral("BVX_SHARED_LOGIN_INFO3"); }

// The base64 (MIME) form of the string's ANSI text, and back. Characters outside the base64
// alphabet are skipped when decoding.
QString EncodeConnectionString(const QString &connStr);
QString DecodeConnectionString(const QString &text);

// Arguments 1 to n-1 of the command line (arguments[0] is the program): the first "-cs" or
// "-cse" (any letter case) makes the next argument the string, plain or base64. Empty when
// neither is there.
QString CommandLineConnectionString(const QStringList &arguments);

// The first argument starting "-lp" (any case) gives the integer after it (1 when none or not a
// number); DefValue when there is none.
int CommandLineLoginPrompt(const QStringList &arguments, int DefValue);

// The text of the shared block, decoded; empty when no other program holds the block (a block
// this call created is closed again at once). Errors of the block reach the caller.
QString ReadSharedConnectionString(const QString &sharedName = SharedLoginInfoName());

// The string without its password.
QString PasswordlessConnectionString(const QString &connStr);

// The name under which the password of the string's mode, user and database is kept in
// section "last_login".
QString ConnectionPasswordName(const QString &connStr);

// Keeps the string's password in the secret store (nothing when it has none).
void KeepConnectionPassword(TGlobalConfig &config, const QString &connStr);
// The string with the password kept for its mode, user and database put in, when it has none
// of its own; otherwise unchanged.
QString RestoreConnectionPassword(TGlobalConfig &config, const QString &connStr);

// The arguments that hand the connection to a child program: "-cs" and the string without its
// password. The password is kept in the secret store, where the child's session finds it.
QStringList ChildConnectionArguments(TGlobalConfig &config, const QString &connStr);

// A program of the suite started by another one may get the password of the parent's string
// through an inherited pipe: "-pwfd" and the descriptor's number follow on the command line
// (the number only, never the password). The parent writes the password and closes its end.
inline constexpr const char *kPasswordDescriptorOption = "-pwfd";
// The descriptor given by "-pwfd" (any case); -1 when there is none or it is no number above 2.
int CommandLinePasswordDescriptor(const QStringList &arguments);
// The password read from the descriptor of the command line: the first call reads up to the end
// (at most 4 KB) and closes it, later calls with the same descriptor give the same text. Empty
// when there is no descriptor, it is no pipe or it gives nothing.
QString InheritedPassword(const QStringList &arguments);
// The string with the inherited password put in when it has no password of its own.
QString RestoreInheritedPassword(const QStringList &arguments, const QString &connStr);

// The program's ini file: <program name>.ini in the executable's folder, else in the user's
// config folder ($XDG_CONFIG_HOME/Korvald/Brovix3). Never the current folder nor PATH. Empty
// when neither exists.
QString FindIniFile(const QString &executablePath);
