#include "win/runtime_names.h"

#include "ground/exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace bvxwin {

namespace {

bool IsPrivateFolder(const QByteArray &path)
{
    struct stat st;
    if (lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString SystemErrorMessage(int err)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char *text = strerror_r(err, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}

QString RuntimeDir()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && IsPrivateFolder(xdg))
        return QFile::decodeName(xdg);

    const QByteArray fallback =
        QFile::encodeName(QDir::tempPath()) + "/brovix-" + QByteArray::number(geteuid());
    if (mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        const int err = errno;
        throw Exception(QStringLiteral("Cannot create the folder \"%1\": %2")
                            .arg(QFile::decodeName(fallback), SystemErrorMessage(err)));
    }
    // Someone else may have made it first (the temp folder is shared): use it only when it is
    // ours and closed to others.
    if (!IsPrivateFolder(fallback))
        throw Exception(QStringLiteral("The folder \"%1\" is not a private folder of this user")
                            .arg(QFile::decodeName(fallback)));
    return QFile::decodeName(fallback);
}

QString SafeObjectName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
            u == '-')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    // File names end at 255 bytes and socket paths much earlier; keep room for prefixes.
    constexpr int maxLength = 80;
    if (out.size() > maxLength) {
        const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex();
        out = out.left(maxLength - hash.size() - 1) + QLatin1Char('~') + QString::fromLatin1(hash);
    }
    return out;
}

QByteArray RuntimePath(const char *kind, const QString &name)
{
    return QFile::encodeName(RuntimeDir() + QStringLiteral("/bvx-") + QLatin1String(kind) +
                             QLatin1Char('-') + SafeObjectName(name));
}

} // namespace bvxwin
