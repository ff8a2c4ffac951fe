/*
 * Sends the SQL and error logs to the debug window and gathers the hints of the SQL checks in a
 * sorted list in memory. WriteHints compares that list with the hints file, appends the new ones
 * under a header that names the database, and empties the list.
 */
#include "session/session_log.h"

#include "base/dbg.h"
#include "ground/codepage.h"
#include "session/session_p.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The lines of a text file in the ANSI code page; none when it does not exist.
QStringList ReadAnsiLines(const QString &FileName)
{
    QFile f(FileName);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Cannot read %1: %2").arg(FileName, f.errorString()));
    // The pair comes first in the pattern, so a CR LF counts as one break and not as two with an
    // empty line between them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = FromAnsi(f.readAll()).split(breaks);
    // A text that ends with a break splits into one empty piece too many; kept, it would add a
    // blank line at each rewrite.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void WriteAnsiLines(const QString &FileName, const QStringList &Lines)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Cannot write %1: %2").arg(FileName, f.errorString()));
    QString text;
    for (const QString &line : Lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = ToAnsi(text);
    // The flush belongs to the test: a buffered write may fail only when the data really goes out.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EbvxException(QStringLiteral("Cannot write %1: %2").arg(FileName, f.errorString()));
}

// Inserts into a list kept sorted without regard to case; a text already there is not added.
void AddSorted(QStringList &List, const QString &Text)
{
    auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // The first element not less than the text is either its duplicate or the place where it keeps
    // the order.
    const auto it = std::lower_bound(List.begin(), List.end(), Text, less);
    if (it != List.end() && it->compare(Text, Qt::CaseInsensitive) == 0)
        return;
    List.insert(it, Text);
}

bool ContainsSorted(const QStringList &List, const QString &Text)
{
    auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(List.begin(), List.end(), Text, less);
    return it != List.end() && it->compare(Text, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TSessionLog::IsSQLLogEnabled() const
{
    return FSQLLog > 0 && DbgWindowExists();
}

void TSessionLog::SQLLog(const QString &Msg)
{
    DbgOut(Msg);
}

void TSessionLog::ErrorLog(const QString &Msg)
{
    DbgOut(Msg);
}

void TSessionLog::CollectIgnoredHint(const QString &AHint)
{
    SQLLog(QStringLiteral("HINT: ") + AHint);
    AddSorted(FSQLCheckIgnoredHints, AHint);
}

void TSessionLog::WriteHints()
{
    // Leaving here keeps the collected hints for a later call.
    if (FLogHints <= 0 || !d.FDB || FSQLCheckIgnoredHints.isEmpty())
        return;
    try {
        const QString fileName = d.q.HintsFileName();
        QStringList known = ReadAnsiLines(fileName);
        // A sorted copy serves the search alone; the file's own lines keep their order when they
        // are written back.
        QStringList sortedKnown;
        for (const QString &line : known)
            AddSorted(sortedKnown, line);
        QStringList fresh;
        for (const QString &hint : FSQLCheckIgnoredHints)
            if (!ContainsSorted(sortedKnown, hint))
                fresh.append(hint);
        if (!fresh.isEmpty()) {
            known.append(QString(64, QLatin1Char('=')));
            known.append(QStringLiteral("DataBase: %1, %2, #%3")
                             .arg(d.FDB->Database(), d.FDataBaseInfo->DBVer)
                             .arg(d.FDataBaseInfo->DBFix));
            known.append(fresh);
            WriteAnsiLines(fileName, known);
        }
    } catch (...) {
        // The hints file is a help for the developers; a program never fails over it.
    }
    // Reached after a failure as well, so hints that could not be written are not tried again.
    FSQLCheckIgnoredHints.clear();
}
