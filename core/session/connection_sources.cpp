/*
 * Finds connection strings in the command line and the shared block, and moves passwords between
 * those strings and two other places: the settings' secret store and an inherited pipe. The
 * Restore functions share one pattern: parse the string, return it unchanged if it already has a
 * password or nothing is found, otherwise build it again with the password found.
 * KeepConnectionPassword and RestoreConnectionPassword meet through the name that
 * ConnectionPasswordName derives, so both must go on using it. InheritedPassword keeps state
 * between calls, because a pipe can be read just once.
 */
#include "session/connection_sources.h"

#include "base/base64.h"
#include "base/connection_string.h"
#include "base/global_config.h"
#include "ground/codepage.h"
#include "win/shared_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kLastLogin = QStringLiteral("last_login");
}

QString EncodeConnectionString(const QString &connStr)
{
    return QString::fromLatin1(MimeEncode(ToAnsi(connStr)));
}

QString DecodeConnectionString(const QString &text)
{
    return FromAnsi(MimeDecode(ToAnsi(text)));
}

QString CommandLineConnectionString(const QStringList &arguments)
{
    // The loop stops one short of the end, so a following argument exists whenever an option
    // matches; "-cs" as the last argument is ignored.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a.compare(QLatin1String("-cs"), Qt::CaseInsensitive) == 0)
            return arguments.at(i + 1);
        if (a.compare(QLatin1String("-cse"), Qt::CaseInsensitive) == 0)
            return DecodeConnectionString(arguments.at(i + 1));
    }
    return QString();
}

int CommandLineLoginPrompt(const QStringList &arguments, int DefValue)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // The number is attached to the option: "-lp0" gives 0 and "-lp2" gives 2, while "-lp" and
        // "-lpx" give 1.
        if (a.left(3).compare(QLatin1String("-lp"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int v = a.mid(3).toInt(&ok);
            return ok ? v : 1;
        }
    }
    return DefValue;
}

QString ReadSharedConnectionString(const QString &sharedName)
{
    // Without the mutex: the block is written once per login, and a torn read only means a
    // string that fails to connect.
    auto block = std::make_unique<TSharedMemory>(sharedName, SharedLoginInfoSize, false);
    // Having created the block means that nobody else held it, so there is no text to read.
    if (block->IsCreated())
        return QString();
    return DecodeConnectionString(block->ReadStr());
}

QString PasswordlessConnectionString(const QString &connStr)
{
    QString mode, database, user, password;
    ParseConnectionString(connStr, mode, database, user, password);
    if (password.isEmpty())
        return connStr;
    return MakeConnectionString(mode, database, user, QString(), {}, true);
}

QString ConnectionPasswordName(const QString &connStr)
{
    // Lower case makes spellings that differ in letter case share one entry. Changing this format
    // would leave the passwords already kept under names that are no longer looked up.
    return QStringLiteral("password ") + PasswordlessConnectionString(connStr).toLower();
}

void KeepConnectionPassword(TGlobalConfig &config, const QString &connStr)
{
    QString mode, database, user, password;
    ParseConnectionString(connStr, mode, database, user, password);
    // Without a user or database the name would not identify one login; RestoreConnectionPassword
    // skips the same cases.
    if (password.isEmpty() || user.isEmpty() || database.isEmpty())
        return;
    config.WritePassword(kLastLogin, ConnectionPasswordName(connStr), password, QString());
}

QString RestoreConnectionPassword(TGlobalConfig &config, const QString &connStr)
{
    QString mode, database, user, password;
    ParseConnectionString(connStr, mode, database, user, password);
    if (!password.isEmpty() || user.isEmpty() || database.isEmpty())
        return connStr;
    password = config.ReadPassword(kLastLogin, ConnectionPasswordName(connStr), QString());
    if (password.isEmpty())
        return connStr;
    return MakeConnectionString(mode, database, user, password);
}

QStringList ChildConnectionArguments(TGlobalConfig &config, const QString &connStr)
{
    // The password is stored before the string is stripped, since the returned arguments no longer
    // carry it.
    KeepConnectionPassword(config, connStr);
    return {QStringLiteral("-cs"), PasswordlessConnectionString(connStr)};
}

int CommandLinePasswordDescriptor(const QStringList &arguments)
{
    for (int i = 1; i + 1 < arguments.size(); ++i)
        if (arguments.at(i).compare(QLatin1String(kPasswordDescriptorOption), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int fd = arguments.at(i + 1).toInt(&ok);
            // 0, 1 and 2 are the standard streams and are refused. The first "-pwfd" decides, even
            // when its number is unusable.
            return ok && fd > 2 ? fd : -1;
        }
    return -1;
}

QString InheritedPassword(const QStringList &arguments)
{
    // A reconnect asks again: the descriptor is read once, its text kept.
    static int taken = -1;
    static QString password;
    const int fd = CommandLinePasswordDescriptor(arguments);
    if (fd < 0)
        return QString();
    if (fd == taken)
        return password;
    taken = fd;
    password.clear();
    // Only a pipe is read: a number that names some other open file is not ours to consume.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return password;
    QByteArray bytes;
    char buffer[512];
    // Reads until the writer closes its end, an error occurs or 4096 bytes are reached; an
    // interrupted read is repeated. Short reads can overshoot: 4000 bytes plus a full buffer of
    // 512 make 4512, which the left(4096) below cuts.
    while (bytes.size() < 4096) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    ::close(fd);
    password = QString::fromUtf8(bytes.left(4096));
    bytes.fill('\0');
    return password;
}

QString RestoreInheritedPassword(const QStringList &arguments, const QString &connStr)
{
    QString mode, database, user, password;
    ParseConnectionString(connStr, mode, database, user, password);
    // A database is not required here, unlike in RestoreConnectionPassword, because the pipe's
    // password is not looked up by name.
    if (!password.isEmpty() || user.isEmpty())
        return connStr;
    password = InheritedPassword(arguments);
    if (password.isEmpty())
        return connStr;
    return MakeConnectionString(mode, database, user, password);
}

QString FindIniFile(const QString &executablePath)
{
    const QFileInfo exe(executablePath);
    const QString name = exe.completeBaseName() + QLatin1String(".ini");
    QStringList folders;
    // A relative path would be resolved against the current folder, so it adds no folder here. The
    // executable's folder comes first in the list and wins when both hold the file.
    if (exe.isAbsolute())
        folders << exe.absolutePath();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        folders << config + QLatin1String("/Korvald/Brovix3");
    for (const QString &folder : folders) {
        const QFileInfo f(QDir(folder).filePath(name));
        if (f.isFile())
            return f.absoluteFilePath();
    }
    return QString();
}
