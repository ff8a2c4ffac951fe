#pragma once
// The offscreen platform's screen made 1,280x800, the smallest screen the programs are used on:
// set before the test's main creates the application (the shared main keeps a platform already
// chosen). A window that does not fit such a screen is found by WindowFitsScreen.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace bvxtest {

inline constexpr int kSmallScreenWidth = 1280;
inline constexpr int kSmallScreenHeight = 800;

struct TSmallScreen
{
    TSmallScreen()
    {
        // A platform chosen outside is kept, but for the plain offscreen one (make shots), whose
        // default screen is smaller than any the programs are used on.
        const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
        if (!chosen.isEmpty() && chosen != "offscreen")
            return;
        // One file per process: walks run side by side, and a file rewritten while another
        // process reads it is a config the platform refuses.
        path = QDir::tempPath()
               + QStringLiteral("/brovix-small-screen-%1-%2.json").arg(kSmallScreenWidth).arg(QCoreApplication::applicationPid());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(QByteArrayLiteral("{\"screens\":[{\"name\":\"small\",\"x\":0,\"y\":0,\"width\":")
                + QByteArray::number(kSmallScreenWidth) + QByteArrayLiteral(",\"height\":")
                + QByteArray::number(kSmallScreenHeight) + QByteArrayLiteral(",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}"));
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }
    ~TSmallScreen()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
    QString path;
};
inline const TSmallScreen smallScreen;

// Empty when the window fits the screen: its least size and its place; else why not.
inline QString WindowFitsScreen(const QWidget *W)
{
    const QScreen *s = QGuiApplication::primaryScreen();
    if (!W || !s)
        return {};
    const QRect area = s->availableGeometry();
    const QSize least = W->minimumSize().expandedTo(W->minimumSizeHint());
    const QRect at = W->frameGeometry();
    QStringList why;
    if (least.width() > area.width() || least.height() > area.height())
        why << QStringLiteral("its least size %1x%2").arg(least.width()).arg(least.height());
    if (!area.contains(at))
        why << QStringLiteral("it opens at %1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
    if (why.isEmpty())
        return {};
    return QStringLiteral("does not fit a %1x%2 screen: ").arg(area.width()).arg(area.height()) + why.join(QStringLiteral(", "));
}

} // namespace bvxtest
