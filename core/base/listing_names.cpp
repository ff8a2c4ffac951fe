#include "base/listing_names.h"

#include "base/file_names.h"

#include <QDir>

QString ListingNamePart(const QString &AValue)
{
    QString v = MakeFileNameValid(AValue);
    bool dotsOnly = !v.isEmpty();
    for (QChar c : v)
        if (c != u'.')
            dotsOnly = false;
    return dotsOnly ? QStringLiteral("~") : v;
}

namespace {

QString Two(int AValue)
{
    return QString::number(AValue).rightJustified(2, u'0');
}

QString DatePart(const QDate &ADate, QChar AWhat)
{
    if (!ADate.isValid())
        return QString();
    switch (AWhat.toUpper().unicode()) {
    case 'D': return Two(ADate.day());
    case 'M': return Two(ADate.month());
    case 'Y': return QString::number(ADate.year());
    default: return QString();
    }
}

} // namespace

QString ExpandListingMask(const QString &AMask, const TListingNameArgs &AArgs, int AIndex)
{
    QString out;
    const qsizetype n = AMask.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? AMask.at(k).toUpper() : QChar(); };
    while (i < n) {
        const QChar c = AMask.at(i);
        if (c != u'{') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        const QChar kind = at(i);
        ++i;
        if (kind == u'C') {
            if (at(i) == u'C') {
                out += ListingNamePart(AArgs.ClientCode);
                ++i;
            }
        } else if (kind == u'G') {
            if (at(i) == u'N') {
                out += ListingNamePart(AArgs.GroupName);
                ++i;
            }
        } else if (kind == u'D') {
            QDate date = AArgs.D1;
            if (at(i) == u'1' || at(i) == u'2') {
                if (at(i) == u'2')
                    date = AArgs.D2;
                ++i;
            }
            if (i < n && AMask.at(i) != u'}') {
                out += DatePart(date, at(i));
                ++i;
            }
        } else if (kind == u'T') {
            out += ListingNamePart(AArgs.ListingType);
        }
        // The rest of the placeholder up to and including "}" is dropped.
        while (i < n && AMask.at(i) != u'}')
            ++i;
        ++i;
    }
    if (AIndex > 0)
        out += QStringLiteral("_[%1]").arg(AIndex);
    return out;
}

QString ListingFileName(const QString &AFileMask, const TListingNameArgs &AArgs, int AIndex)
{
    QString name = AFileMask.isEmpty() ? AArgs.GroupName : ExpandListingMask(AFileMask, AArgs, 0);
    name = ListingNamePart(name);
    if (AIndex > 0)
        name += QStringLiteral("_[%1]").arg(AIndex);
    return name;
}

QString ListingFolder(const QString &ADirMask, const QString &ABaseDir, const TListingNameArgs &AArgs)
{
    QString folder = ExpandListingMask(ADirMask, AArgs, 0);
    folder.replace(u'\\', u'/');
    if (!QDir::isAbsolutePath(folder))
        folder = AddPathDelimiter(ABaseDir) + folder;
    return AddPathDelimiter(QDir::cleanPath(folder));
}
