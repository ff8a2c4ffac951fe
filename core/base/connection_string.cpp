#include "base/connection_string.h"

bool ParseConnectionString(const QString &source, QString &mode, QString &database, QString &user,
                           QString &password)
{
    QString rest = source;
    const qsizetype sep = source.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        mode = source.left(sep);
        rest = source.mid(sep + 3);
    }
    // The database follows the last "@", so a password may hold "@".
    const qsizetype at = rest.lastIndexOf(u'@');
    const QString userPart = at >= 0 ? rest.left(at) : QString();
    const QString dbPart = at >= 0 ? rest.mid(at + 1) : rest;
    if (!userPart.isEmpty()) {
        const qsizetype colon = userPart.indexOf(u':');
        if (colon >= 0) {
            user = userPart.left(colon);
            password = userPart.mid(colon + 1);
        } else {
            user = userPart;
        }
    }
    if (!dbPart.isEmpty())
        database = dbPart;
    return true;
}

QString MakeConnectionString(const QString &mode, const QString &database, const QString &user,
                             const QString &password, const QStringList &, bool hidePassword)
{
    QString s;
    if (database.isEmpty())
        return mode.isEmpty() ? QString() : mode + QLatin1String("://");
    if (!user.isEmpty()) {
        s += user;
        if (!password.isEmpty() && !hidePassword)
            s += u':' + password;
        s += u'@';
    }
    s += database;
    // Without a mode a "://" in the password would read as the end of one: the empty mode is
    // then written out.
    if (!mode.isEmpty() || s.contains(QLatin1String("://")))
        s.prepend(mode + QLatin1String("://"));
    return s;
}
