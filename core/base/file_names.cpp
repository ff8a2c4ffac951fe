/*
 * Path helpers: an empty path stays empty instead of becoming the root "/", and a forbidden
 * character becomes one "~", so names keep their length.
 */
#include "base/file_names.h"

#include <QDir>

QString AddPathDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QString MakeFileNameValid(const QString &name)
{
    static const QString special = QStringLiteral("\"*/:<>?\\|");
    QString result = name;
    for (QChar &c : result)
        if (special.contains(c))
            c = u'~';
    return result;
}

QString GetTempDir()
{
    return AddPathDelimiter(QDir::tempPath());
}
