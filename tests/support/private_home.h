#pragma once
// Points the process at a home of its own for a test: settings, runtime folder (mode 0700)
// and no session bus, so that nothing of the developer's desktop is read or written.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace bvxtest {

inline void UsePrivateHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home.filePath("run").toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace bvxtest
