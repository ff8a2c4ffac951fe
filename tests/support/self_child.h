#pragma once
// Lets a test binary run itself as a second process. The test starts its own binary with
// ChildArguments(mode, args); the handler given to BVX_TEST_CHILD sees them before main (before
// GoogleTest and the Qt application start), and the process ends with the handler's result.
// The handler may only use what builds itself on first use.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace bvxtest {

inline QStringList OwnCommandLine()
{
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &part : f.readAll().split('\0'))
        out << QString::fromLocal8Bit(part);
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

using ChildHandler = int (*)(const QString &mode, const QStringList &args);

inline int RunChildIfAsked(ChildHandler handler)
{
    const QStringList all = OwnCommandLine();
    const int at = int(all.indexOf(QStringLiteral("--bvx-child")));
    if (at < 0 || at + 1 >= all.size())
        return 0;
    const int rc = handler(all.at(at + 1), all.mid(at + 2));
    fflush(stdout);
    std::exit(rc);
}

inline QStringList ChildArguments(const QString &mode, const QStringList &args = {})
{
    return QStringList{QStringLiteral("--bvx-child"), mode} + args;
}

} // namespace bvxtest

#define BVX_TEST_CHILD(handler) [[maybe_unused]] static const int bvx_test_child_ = ::bvxtest::RunChildIfAsked(handler)
