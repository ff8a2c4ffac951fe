/*
 * Gives report scripts a library of global functions for files, file names, dates and strings,
 * each registered as a name, a declaration and a handler. The handlers hold no state of a run:
 * what they need comes through the call, above all the run's folder, which SetScriptFolder
 * attaches to the bindings and FolderOf reads back. It has to be attached before a script touches
 * files, because without a folder ConfinedPath refuses any path. File functions report a refused
 * path by their plain result (False, -1 or an empty text), while date functions raise an exception
 * on a value they cannot use.
 */
#include "report/report_library.h"

#include "ground/exceptions.h"
#include "report/report_bindings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QLocale>

namespace {

// The context holds a bare pointer under this key and FolderOf casts it back unchecked, so nothing
// but a QString may be stored here.
const QString kFolderKey = QStringLiteral("script-folder");

// Yields an empty text when no folder was attached; ConfinedPath turns that into a refusal, so a
// run without a folder reaches no files.
QString FolderOf(const TrCall &C)
{
    const auto *f = static_cast<const QString *>(C.Bindings().Context(kFolderKey));
    return f ? *f : QString();
}

// The checked path of argument I, empty when it is not allowed.
QString PathArg(const TrCall &C, int I) { return ConfinedPath(FolderOf(C), C.Str(I)); }

QJSValue B(bool V) { return QJSValue(V); }

// Accepts a script date or a text in one of the listed forms, so "31.12.2024" and "2024-12-31"
// both give midnight of that day. Anything else, numbers included, raises with the argument
// counted from 1, as a script author counts them.
QDateTime DateArg(const TrCall &C, int I)
{
    const QJSValue v = C.Arg(I);
    if (v.isDate())
        return v.toDateTime();
    if (v.isString()) {
        // fromString needs the whole text to match the format, so a date with a time fails the
        // first form and falls through to the second.
        for (const QString &f : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd.MM.yyyy hh:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
            const QDateTime d = QDateTime::fromString(v.toString(), f);
            if (d.isValid())
                return d;
        }
        // Catches ISO texts that carry a time, such as "2024-05-15T10:30:00", which the fixed
        // forms above do not match.
        const QDateTime iso = QDateTime::fromString(v.toString(), Qt::ISODate);
        if (iso.isValid())
            return iso;
    }
    throw EbvxException(QStringLiteral("Аргумент %1: \"%2\" не дата").arg(I + 1).arg(v.toString()));
}

// The common exit of the date functions: turns a day into a script date at its first or last
// millisecond. The callers do not check their own arithmetic; an impossible day such as 31
// February arrives here as an invalid QDate and raises.
QJSValue D(const TrCall &C, const QDate &Day, bool End)
{
    if (!Day.isValid())
        throw EbvxException(QStringLiteral("Такой даты нет"));
    const QTime t = End ? QTime(23, 59, 59, 999) : QTime(0, 0);
    return C.Engine()->toScriptValue(QDateTime(Day, t));
}

// Monday of ISO week Week of Year.
QDate IsoWeekStart(int Year, int Week)
{
    // 4 January lies in ISO week 1 by definition, so stepping back to its Monday gives the start
    // of that week. For 2025 it is a Saturday (day 6): 1 - 6 = -5 days leads to 30 December 2024,
    // and week 2 starts 7 days later, on 6 January. Week is not checked against the length of the
    // year, so a number too large runs on into the next one.
    const QDate jan4(Year, 1, 4);
    return jan4.addDays(1 - jan4.dayOfWeek()).addDays(7 * (Week - 1));
}

// Positions count from 1 as in Pascal, and 0 means not found. indexOf answers -1 on a miss, which
// the + 1 turns into that 0. Looking for "b" in "abcb" from 3 searches from index 2, hits index 3
// and returns 4. A start outside the text gives 0 rather than being moved to the nearest end.
int Pos(const QString &Find, const QString &Source, qint64 Start, Qt::CaseSensitivity Cs)
{
    if (Start < 1 || Start > Source.size() || Find.isEmpty())
        return 0;
    return int(Source.indexOf(Find, Start - 1, Cs) + 1);
}

QString ReplaceFirst(const QString &S, const QString &Old, const QString &New, Qt::CaseSensitivity Cs)
{
    // indexOf finds an empty pattern at index 0, which would put New in front of the text;
    // treating it as a miss leaves the text as it was.
    const qsizetype i = Old.isEmpty() ? -1 : S.indexOf(Old, 0, Cs);
    if (i < 0)
        return S;
    return S.left(i) + New + S.mid(i + Old.size());
}

} // namespace

// Returns the cleaned absolute path when it lies in Folder, otherwise an empty text, which callers
// must test before using it. The path itself need not exist, so that new files and folders can be
// named.
QString ConfinedPath(const QString &Folder, const QString &Path)
{
    if (Folder.isEmpty() || Path.isEmpty())
        return QString();
    const QFileInfo rootInfo(Folder);
    // The root is taken with its links resolved and the path is compared with that form, so an
    // absolute Path has to begin with the resolved folder. The result is empty when the folder
    // does not exist, and then nothing is allowed.
    const QString root = rootInfo.canonicalFilePath();
    if (root.isEmpty())
        return QString();
    // cleanPath folds ".." in the text before the comparison: with root "/run/a", the path
    // "x/../../b" becomes "/run/b" and is refused.
    const QString joined = QDir::cleanPath(QDir::isAbsolutePath(Path) ? Path : root + QLatin1Char('/') + Path);
    // The slash is part of the prefix so that "/run/ab" does not pass as a path inside "/run/a".
    auto inside = [&root](const QString &P) { return P == root || P.startsWith(root + QLatin1Char('/')); };
    if (!inside(joined))
        return QString();
    // A link inside the folder may point out of it: the nearest existing part decides.
    QString probe = joined;
    // canonicalFilePath answers nothing for a path that does not exist, so the check climbs to the
    // closest ancestor that does. For "/run/a/new/x.txt" with no "new" yet, it stops at "/run/a".
    // The climb ends at the root at the latest, because the text check above has already placed
    // the path under it.
    while (!QFileInfo::exists(probe) && probe != root)
        probe = QFileInfo(probe).path();
    const QString real = QFileInfo(probe).canonicalFilePath();
    if (real.isEmpty() || !inside(real))
        return QString();
    // The path goes back as it was joined, not as resolved, so a link within the folder keeps its
    // own name. It still starts with the resolved root, which RemoveDir relies on.
    return joined;
}

// Attaches a run's folder to its bindings, from where the handlers fetch it on each call. The
// folder need not exist yet at this point, since ConfinedPath resolves it anew each time.
void SetScriptFolder(TrScriptBindings &Bindings, const QString &Folder)
{
    // The bindings keep a pointer: the text lives as long as they do.
    auto *keep = new QString(Folder);
    // Ties the release to the end of the bindings. Freeing the text earlier would leave the
    // context with a dangling pointer.
    QObject::connect(&Bindings, &QObject::destroyed, [keep] { delete keep; });
    Bindings.SetContext(kFolderKey, keep);
}

// Needs the registry alone, with no folder or engine, since handlers get both from the call they
// serve. A script reads the declaration text, while the handler reads arguments by position from
// 0, so the two must be changed together, defaults included.
void RegisterReportLibrary(TrBindingRegistry &R)
{
    // StringReplace compares its flags with the numbers 1, 2 and 3, so the values of these names
    // have to stay in step with it.
    R.AddEnum(QStringLiteral("TReplaceFlags"), QStringLiteral("rfNone, rfReplaceAll, rfIgnoreCase"));
    const QString sys = QStringLiteral("ctOther"), date = QStringLiteral("ctDate"), str = QStringLiteral("ctString");
    // Name and Decl are copied into QStrings before the call returns. That is what lets the loops
    // below pass constData() of a temporary QByteArray, which dies at the end of the statement.
    auto add = [&R](const char *Name, const char *Decl, const QString &Cat, const QString &Help, TrHandler H) {
        R.AddGlobal(QString::fromLatin1(Name), QString::fromUtf8(Decl), Cat, Help, std::move(H));
    };

    // ---- the program and the system ----
    // The command line may hold a connection's secrets: scripts see the program's name only.
    add("ParamCount", "function ParamCount: Integer", sys, QString(), [](const TrCall &) { return QJSValue(0); });
    // Index 0 gives the application's name and any other index an empty text, in line with
    // ParamCount answering 0.
    add("ParamStr", "function ParamStr(Index: Integer): string", sys, QString(), [](const TrCall &C) {
        return QJSValue(C.Int(0) == 0 ? QCoreApplication::applicationName() : QString());
    });
    // The run's own folder stands for the shared ones.
    for (const char *n : {"GetWindowsTempFolder", "GetDesktopFolder", "GetCurrentDir"})
        add(n, (QByteArray("function ") + n + ": string").constData(), sys, QString(), [](const TrCall &C) {
            // Hands out the folder as it was given to SetScriptFolder, links unresolved, and an
            // empty text when there is none.
            return QJSValue(FolderOf(C));
        });
    // The answer is a constant False and the process keeps its working directory; relative paths
    // of a script go on being resolved against the run's folder.
    add("SetCurrentDir", "function SetCurrentDir(const Dir: string): Boolean", sys, QString(),
        [](const TrCall &) { return B(false); });
    // QLocale() is the program's default locale, which equals the system's unless the program has
    // set another one.
    add("GetDecimalSeparator", "function GetDecimalSeparator: Char", sys,
        QStringLiteral("Возвращает разделитель дробной части числа, установленный в региональных параметрах операционной системы"),
        [](const TrCall &) { return QJSValue(QString(QLocale().decimalPoint())); });

    // ---- files and folders, inside the run's folder ----
    add("FileExists", "function FileExists(const FileName: string): Boolean", sys, QString(), [](const TrCall &C) {
        // The pattern of the file functions that follow: the empty path is tested first, so a
        // refused path looks to the script just like a missing file.
        const QString p = PathArg(C, 0);
        return B(!p.isEmpty() && QFileInfo(p).isFile());
    });
    add("DirectoryExists", "function DirectoryExists(const Directory: string): Boolean", sys, QString(), [](const TrCall &C) {
        const QString p = PathArg(C, 0);
        return B(!p.isEmpty() && QFileInfo(p).isDir());
    });
    add("ForceDirectories", "function ForceDirectories(Dir: string): Boolean", sys, QString(), [](const TrCall &C) {
        const QString p = PathArg(C, 0);
        // mkpath creates the missing parents too and succeeds when the folder is already there.
        return B(!p.isEmpty() && QDir().mkpath(p));
    });
    add("CreateDir", "function CreateDir(const Dir: string): Boolean", sys, QString(), [](const TrCall &C) {
        const QString p = PathArg(C, 0);
        // Unlike ForceDirectories, mkdir makes the last level alone: it fails when the parent is
        // missing or the folder already exists.
        return B(!p.isEmpty() && QDir().mkdir(p));
    });
    add("RemoveDir", "function RemoveDir(const Dir: string): Boolean", sys, QString(), [](const TrCall &C) {
        const QString p = PathArg(C, 0);
        // The run's folder itself passes ConfinedPath (a script can name it as "."), so it is
        // excluded here by comparing with its resolved form. rmdir removes empty folders and fails
        // on others.
        return B(!p.isEmpty() && p != QFileInfo(FolderOf(C)).canonicalFilePath() && QDir().rmdir(p));
    });
    add("DeleteFile", "function DeleteFile(const FileName: string): Boolean", sys, QString(), [](const TrCall &C) {
        const QString p = PathArg(C, 0);
        // The isFile test keeps folders out; those go through RemoveDir.
        return B(!p.isEmpty() && QFileInfo(p).isFile() && QFile::remove(p));
    });
    add("RenameFile", "function RenameFile(const OldName, NewName: string): Boolean", sys, QString(), [](const TrCall &C) {
        const QString a = PathArg(C, 0), b = PathArg(C, 1);
        // Both names must lie in the folder, or a rename could carry a file in or out of it.
        // QFile::rename does not overwrite: it fails when the new name is taken.
        return B(!a.isEmpty() && !b.isEmpty() && QFile::rename(a, b));
    });
    add("FileIsReadOnly", "function FileIsReadOnly(const FileName: string): Boolean", sys, QString(), [](const TrCall &C) {
        const QString p = PathArg(C, 0);
        // A missing file answers False, the same as a writable one. Folders are accepted here as
        // well, as the test is for existence and not for a file.
        return B(!p.isEmpty() && QFileInfo::exists(p) && !QFileInfo(p).isWritable());
    });
    add("FileSetReadOnly", "function FileSetReadOnly(const FileName: string; ReadOnly: Boolean): Boolean", sys, QString(),
        [](const TrCall &C) {
            const QString p = PathArg(C, 0);
            if (p.isEmpty() || !QFileInfo(p).isFile())
                return B(false);
            // Starts from the present permissions so that the read and execute bits survive.
            // Setting read-only drops the write bits of everyone, while clearing it gives them
            // back to the owner and user alone: on Unix, 664 becomes 444 and then 644.
            QFile::Permissions perm = QFile::permissions(p);
            if (C.Bool(1))
                perm &= ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther);
            else
                perm |= QFile::WriteOwner | QFile::WriteUser;
            return B(QFile::setPermissions(p, perm));
        });
    add("FileAge", "function FileAge(const FileName: string): Integer", sys, QString(), [](const TrCall &C) {
        const QString p = PathArg(C, 0);
        if (p.isEmpty() || !QFileInfo(p).isFile())
            return QJSValue(-1);
        // Seconds since 1970 in UTC, passed as a double because QJSValue has no 64-bit integer and
        // the count outgrows 32 bits in 2038. -1 stands for no such file.
        return QJSValue(double(QFileInfo(p).lastModified().toSecsSinceEpoch()));
    });
    add("ExpandFileName", "function ExpandFileName(const FileName: string): string", sys, QString(), [](const TrCall &C) {
        // The file need not exist; a path outside the folder gives an empty text.
        return QJSValue(PathArg(C, 0));
    });

    // ---- names of files, no file touched ----
    add("ChangeFileExt", "function ChangeFileExt(const FileName, Extension: string): string", sys, QString(), [](const TrCall &C) {
        const QString f = C.Str(0);
        // A dot counts as the start of an extension when it comes after the last slash. In "a.b/c"
        // the slash is at 3 and the dot at 1, so ".txt" is appended and gives "a.b/c.txt". The new
        // extension brings its own dot. Here and in the functions below "/" is the one separator;
        // a backslash is an ordinary character.
        const qsizetype slash = f.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
        return QJSValue((dot > slash ? f.left(dot) : f) + C.Str(1));
    });
    add("ExtractFilePath", "function ExtractFilePath(const FileName: string): string", sys, QString(), [](const TrCall &C) {
        const QString f = C.Str(0);
        // Keeps the trailing slash: "a/b.txt" gives "a/". Without a slash lastIndexOf is -1, the +
        // 1 makes it 0 and the result is empty.
        return QJSValue(f.left(f.lastIndexOf(QLatin1Char('/')) + 1));
    });
    add("ExtractFileDir", "function ExtractFileDir(const FileName: string): string", sys, QString(), [](const TrCall &C) {
        const QString f = C.Str(0);
        const qsizetype s = f.lastIndexOf(QLatin1Char('/'));
        // Drops the slash, unlike ExtractFilePath, except for the root: "/x" gives "/", since
        // cutting at 0 would leave nothing. "a/b" gives "a" and a bare name an empty text.
        return QJSValue(s < 0 ? QString() : s == 0 ? QStringLiteral("/") : f.left(s));
    });
    add("ExtractFileDrive", "function ExtractFileDrive(const FileName: string): string", sys, QString(),
        [](const TrCall &) { return QJSValue(QString()); });
    add("ExtractFileName", "function ExtractFileName(const FileName: string): string", sys, QString(), [](const TrCall &C) {
        const QString f = C.Str(0);
        return QJSValue(f.mid(f.lastIndexOf(QLatin1Char('/')) + 1));
    });
    add("ExtractFileExt", "function ExtractFileExt(const FileName: string): string", sys, QString(), [](const TrCall &C) {
        const QString f = C.Str(0);
        const qsizetype slash = f.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
        // The dot is part of the result: "a/b.txt" gives ".txt". A name that begins with its sole
        // dot, such as ".cfg", counts as extension entirely.
        return QJSValue(dot > slash ? f.mid(dot) : QString());
    });
    add("IncludeTrailingPathDelimiter", "function IncludeTrailingPathDelimiter(const S: string): string", sys, QString(),
        [](const TrCall &C) {
            const QString s = C.Str(0);
            return QJSValue(s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/'));
        });
    add("ExcludeTrailingPathDelimiter", "function ExcludeTrailingPathDelimiter(const S: string): string", sys, QString(),
        [](const TrCall &C) {
            QString s = C.Str(0);
            // The size test keeps a lone "/" from becoming an empty text. One slash is cut at
            // most, so "a//" gives "a/".
            if (s.size() > 1 && s.endsWith(QLatin1Char('/')))
                s.chop(1);
            return QJSValue(s);
        });
    add("LastDelimiter", "function LastDelimiter(const Delimiters, S: string): Integer", sys, QString(), [](const TrCall &C) {
        const QString d = C.Str(0), s = C.Str(1);
        // Scans from the end for a character out of the set and returns its position from 1:
        // delimiters "/." in "a.b/c" give 4. 0 means none is there.
        for (qsizetype i = s.size() - 1; i >= 0; --i)
            if (d.contains(s.at(i)))
                return QJSValue(int(i + 1));
        return QJSValue(0);
    });

    // ---- dates ----
    add("StartOfTheYear", "function StartOfTheYear(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает начало года (1 января, полночь)"),
        [](const TrCall &C) { return D(C, QDate(DateArg(C, 0).date().year(), 1, 1), false); });
    add("StartOfTheMonth", "function StartOfTheMonth(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает начало месяца (первое число месяца, полночь)"), [](const TrCall &C) {
            const QDate d = DateArg(C, 0).date();
            return D(C, QDate(d.year(), d.month(), 1), false);
        });
    add("StartOfTheWeek", "function StartOfTheWeek(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает начало недели (понедельник, полночь)"), [](const TrCall &C) {
            const QDate d = DateArg(C, 0).date();
            // Qt numbers Monday 1 to Sunday 7. Wednesday 15 May 2024 is day 3, so 1 - 3 = -2 days
            // leads to Monday the 13th; a Monday stays where it is.
            return D(C, d.addDays(1 - d.dayOfWeek()), false);
        });
    add("StartOfTheDay", "function StartOfTheDay(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает начало дня (полночь)"), [](const TrCall &C) { return D(C, DateArg(C, 0).date(), false); });
    add("StartOfAYear", "function StartOfAYear(const AYear: Word): TDateTime", date, QStringLiteral("Возвращает начало года (1 января, полночь)"),
        [](const TrCall &C) { return D(C, QDate(int(C.Int(0)), 1, 1), false); });
    add("StartOfAMonth", "function StartOfAMonth(const AYear, AMonth: Word): TDateTime", date,
        QStringLiteral("Возвращает начало месяца (первое число месяца, полночь)"), [](const TrCall &C) { return D(C, QDate(int(C.Int(0)), int(C.Int(1)), 1), false); });
    add("StartOfAWeek", "function StartOfAWeek(const AYear, AWeekOfYear, ADayOfWeek: Word = 1): TDateTime", date,
        QStringLiteral("Возвращает начало недели (1 - понедельник, 2 - вторник и т.д., полночь)"), [](const TrCall &C) {
            // The day of the week is an offset from the week's Monday, which is day 1 and the
            // default. Week 1 of 2025 starts on 30 December 2024, so day 3 is 1 January 2025.
            // Numbers above 7 run into the following week.
            return D(C, IsoWeekStart(int(C.Int(0)), int(C.Int(1))).addDays(C.Int(2, 1) - 1), false);
        });
    // The day of the year counts from 1: day 60 of 2024 is 29 February, of 2025 it is 1 March. A
    // number past the end of the year rolls over instead of raising.
    add("StartOfADay", "function StartOfADay(const AYear, ADayOfYear: Word): TDateTime", date,
        QStringLiteral("Возвращает начало дня (полночь)"),
        [](const TrCall &C) { return D(C, QDate(int(C.Int(0)), 1, 1).addDays(C.Int(1) - 1), false); });
    // Takes a calendar date as it is, without rolling over: 30 February is an invalid date and
    // raises in the helper.
    add("StartOfADay2", "function StartOfADay2(const AYear, AMonth, ADay: Word): TDateTime", date,
        QStringLiteral("Возвращает начало дня (полночь)"),
        [](const TrCall &C) { return D(C, QDate(int(C.Int(0)), int(C.Int(1)), int(C.Int(2))), false); });
    add("EndOfTheYear", "function EndOfTheYear(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает конец года (31 декабря, 23:59:59.999)"),
        [](const TrCall &C) { return D(C, QDate(DateArg(C, 0).date().year(), 12, 31), true); });
    add("EndOfTheMonth", "function EndOfTheMonth(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает конец месяца (последнее число месяца, 23:59:59.999)"), [](const TrCall &C) {
            const QDate d = DateArg(C, 0).date();
            // daysInMonth knows leap years, so a day in February 2024 gives the 29th.
            return D(C, QDate(d.year(), d.month(), d.daysInMonth()), true);
        });
    add("EndOfTheWeek", "function EndOfTheWeek(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает конец недели (воскресенье, 23:59:59.999)"), [](const TrCall &C) {
            const QDate d = DateArg(C, 0).date();
            // The distance to Sunday, day 7: Wednesday 15 May 2024 is day 3, so 4 days on is the
            // 19th; a Sunday adds 0.
            return D(C, d.addDays(7 - d.dayOfWeek()), true);
        });
    add("EndOfTheDay", "function EndOfTheDay(const AValue: TDateTime): TDateTime", date,
        QStringLiteral("Возвращает конец дня (23:59:59.999)"), [](const TrCall &C) { return D(C, DateArg(C, 0).date(), true); });
    add("EndOfAYear", "function EndOfAYear(const AYear: Word): TDateTime", date, QStringLiteral("Возвращает конец года (31 декабря, 23:59:59.999)"),
        [](const TrCall &C) { return D(C, QDate(int(C.Int(0)), 12, 31), true); });
    add("EndOfAMonth", "function EndOfAMonth(const AYear, AMonth: Word): TDateTime", date,
        QStringLiteral("Возвращает конец месяца (последнее число месяца, 23:59:59.999)"), [](const TrCall &C) {
            const QDate first(int(C.Int(0)), int(C.Int(1)), 1);
            // The last day is found as the day before the first of the next month, which holds for
            // December too: 1 January less one day is the 31st. A month such as 13 leaves the date
            // invalid, and it is passed on as such so that the helper raises.
            return D(C, first.isValid() ? first.addMonths(1).addDays(-1) : first, true);
        });
    add("EndOfAWeek", "function EndOfAWeek(const AYear, AWeekOfYear, ADayOfWeek: Word = 7): TDateTime", date,
        QStringLiteral("Возвращает конец недели (1 - понедельник, 2 - вторник и т.д., 23:59:59.999)"), [](const TrCall &C) {
            // Same arithmetic as StartOfAWeek, but a missing day means Sunday, so 7 - 1 = 6 days
            // are added to the Monday.
            return D(C, IsoWeekStart(int(C.Int(0)), int(C.Int(1))).addDays(C.Int(2, 7) - 1), true);
        });
    add("EndOfADay", "function EndOfADay(const AYear, ADayOfYear: Word): TDateTime", date,
        QStringLiteral("Возвращает конец дня (23:59:59.999)"),
        [](const TrCall &C) { return D(C, QDate(int(C.Int(0)), 1, 1).addDays(C.Int(1) - 1), true); });
    add("EndOfADay2", "function EndOfADay2(const AYear, AMonth, ADay: Word): TDateTime", date,
        QStringLiteral("Возвращает конец дня (23:59:59.999)"),
        [](const TrCall &C) { return D(C, QDate(int(C.Int(0)), int(C.Int(1)), int(C.Int(2))), true); });

    // ---- strings ----
    add("StringReplace", "function StringReplace(const S, OldPattern, NewPattern: string; Flags: Integer = 3): string", str,
        QStringLiteral("Заменяет вхождения OldPattern на NewPattern. S - исходная строка. Параметр Flags определяет как следует искать и заменять подстроки. Константы для параметра Flags (их можно объединять с помощью 'or'):\r  rfReplaceAll = 1  Заменять все вхождения. Если флаг не установлен, заменяется только первое вхождение\r  rfIgnoreCase = 2  Игнорировать регистр. Если флаг не установлен, то регистр будет учитываться"), [](const TrCall &C) {
            const qint64 f = C.Int(3, 3);
            // The flags are compared as whole numbers, not tested bit by bit: 1 is all, 2 is
            // ignoring case, 3 is both. Any other value, 0 included, replaces the first match with
            // case respected. Left out, the argument counts as 3.
            const bool all = f == 1 || f == 3, nocase = f == 2 || f == 3;
            const Qt::CaseSensitivity cs = nocase ? Qt::CaseInsensitive : Qt::CaseSensitive;
            QString s = C.Str(0);
            // With an empty pattern QString::replace would insert the new text around each
            // character, so the source is returned unchanged.
            if (C.Str(1).isEmpty())
                return QJSValue(s);
            return QJSValue(all ? s.replace(C.Str(1), C.Str(2), cs) : ReplaceFirst(s, C.Str(1), C.Str(2), cs));
        });
    add("AppendString", "function AppendString(const Left, Delim, Right: string): string", str, QStringLiteral("Объединяет Left и Right параметры, разделяя их Delim. Если один (или оба) из параметров Left/Right не указан, то Delim в результирующую строку не добавится"), [](const TrCall &C) {
        const QString l = C.Str(0), d = C.Str(1), r = C.Str(2);
        // The delimiter appears when both sides have text: "a", ", ", "b" gives "a, b", while an
        // empty right side gives "a". Two empty sides give an empty text.
        return QJSValue(r.isEmpty() ? l : l.isEmpty() ? r : l + d + r);
    });
    add("Q_SameStr", "function Q_SameStr(const S1, S2: string): Boolean", str, QStringLiteral("Сравнивает две строки с учетом регистра и возвращает True, если строки равны, иначе - False"),
        [](const TrCall &C) { return B(C.Str(0) == C.Str(1)); });
    add("Q_SameText", "function Q_SameText(const S1, S2: string): Boolean", str, QStringLiteral("Сравнивает две строки без учета регистра и возвращает True, если строки равны, иначе - False"),
        [](const TrCall &C) { return B(C.Str(0).compare(C.Str(1), Qt::CaseInsensitive) == 0); });
    add("Q_UpperCase", "function Q_UpperCase(const S: string): string", str, QStringLiteral("Переводит строку S в верхний регистр (в большие буквы)"),
        [](const TrCall &C) { return QJSValue(C.Str(0).toUpper()); });
    add("Q_LowerCase", "function Q_LowerCase(const S: string): string", str, QStringLiteral("Переводит строку S в нижний регистр (в маленькие буквы)"),
        [](const TrCall &C) { return QJSValue(C.Str(0).toLower()); });
    add("Q_PosStr", "function Q_PosStr(const FindString, SourceString: string; StartPos: Integer = 1): Integer", str, QStringLiteral("Находит первое вхождение подстроки FindString в строке SourceString, начиная с позиции StartPos. Возвращается номер символа, с которого начинается вхождение или 0, если подстрока FindString не найдена в строке SourceString. Поиск подстроки производится с учетом регистра (большие и маленькие буквы различаются)."),
        [](const TrCall &C) { return QJSValue(Pos(C.Str(0), C.Str(1), C.Int(2, 1), Qt::CaseSensitive)); });
    add("Q_PosText", "function Q_PosText(const FindString, SourceString: string; StartPos: Integer = 1): Integer", str, QStringLiteral("Находит первое вхождение подстроки FindString в строке SourceString, начиная с позиции StartPos. Возвращается номер символа, с которого начинается вхождение или 0, если подстрока FindString не найдена в строке SourceString. Поиск подстроки производится без учета регистра (большие и маленькие буквы не различаются)."),
        [](const TrCall &C) { return QJSValue(Pos(C.Str(0), C.Str(1), C.Int(2, 1), Qt::CaseInsensitive)); });
    // The names without "Q_" are kept for old templates, shown as obsolete with their replacement.
    const QString obsolete = QStringLiteral("Obsolete");
    // The first letter decides: names starting with Q go under the string functions, the rest
    // under the obsolete ones.
    auto category = [&](const char *N) { return N[0] == 'Q' ? str : obsolete; };
    // The replacement named in the help is the old name with "Q_" in front, so an old name
    // registered this way needs a twin spelled exactly so.
    auto help = [](const char *N) {
        return N[0] == 'Q' ? QString() : QStringLiteral("Устаревшая процедура/функция, используйте Q_%1").arg(QLatin1String(N));
    };
    // One handler serves both names, so old and new behave alike. All matches are replaced, and
    // the source text comes first in the arguments.
    for (const char *n : {"Q_ReplaceStr", "ReplaceStr"})
        add(n, (QByteArray("function ") + n + "(const SourceString, FindString, ReplaceString: string): string").constData(), category(n),
            help(n), [](const TrCall &C) {
                QString s = C.Str(0);
                return QJSValue(C.Str(1).isEmpty() ? s : s.replace(C.Str(1), C.Str(2), Qt::CaseSensitive));
            });
    for (const char *n : {"Q_ReplaceText", "ReplaceText"})
        add(n, (QByteArray("function ") + n + "(const SourceString, FindString, ReplaceString: string): string").constData(), category(n),
            help(n), [](const TrCall &C) {
                QString s = C.Str(0);
                return QJSValue(C.Str(1).isEmpty() ? s : s.replace(C.Str(1), C.Str(2), Qt::CaseInsensitive));
            });
    // Kept so that old templates run: the name comes back as it was, the variable is not written.
    add("ConvertFIO", "function ConvertFIO(var FIO: string; const Delim: string = ' '): string", obsolete,
        QStringLiteral("Устаревшая процедура/функция, используйте преобразования на уровне SQL-запросов по дополнительным параметрам"),
        [](const TrCall &C) {
            // Both forms are accepted, since a template may pass a variable or a plain expression.
            // The delimiter argument is not used.
            const QJSValue v = C.Arg(0);
            // A var parameter arrives as an object holding "value".
            return QJSValue(v.isObject() && v.hasProperty(QStringLiteral("value")) ? v.property(QStringLiteral("value")).toString() : C.Str(0));
        });
    // The case rule is copied into each handler by "cs = cs", because C++17 does not let a lambda
    // capture a structured binding by its plain name.
    for (auto [n, cs] : {std::pair{"Q_ReplaceFirstStr", Qt::CaseSensitive}, std::pair{"Q_ReplaceFirstText", Qt::CaseInsensitive}})
        add(n, (QByteArray("function ") + n + "(var S: string; const FindString, ReplaceString: string; StartPos: Integer = 1): Integer").constData(),
            str, QString(), [cs = cs](const TrCall &C) {
                const QString s = C.Arg(0).property(QStringLiteral("value")).toString();
                // Replaces one match at or after StartPos and returns its position, or 0 with the
                // variable left alone. For S "a-b-a", find "a", replace "x", start 2: the match is
                // at 5, the four characters before it are kept and S becomes "a-b-x". To go on, a
                // script continues from the result plus the length of the replacement.
                const int p = Pos(C.Str(1), s, C.Int(3, 1), cs);
                if (p > 0)
                    C.SetVar(0, QJSValue(s.left(p - 1) + C.Str(2) + s.mid(p - 1 + C.Str(1).size())));
                return QJSValue(p);
            });
    add("Q_Delete", "procedure Q_Delete(var S: string; Index, Count: Integer)", str, QStringLiteral("удаляет подстроку из строки S. При этом исходная строка изменяется. Index - индекс первого удаляемого символа, Count - количество символов, подлежащих удалению. Эта функция работает быстрее, чем стандартная Delete."), [](const TrCall &C) {
        QString s = C.Arg(0).property(QStringLiteral("value")).toString();
        const qint64 i = C.Int(1), n = C.Int(2);
        // Index counts from 1 and remove from 0, hence i - 1: "abcdef" with 2 and 3 becomes "aef".
        // An index outside the text or a count below 1 changes nothing, and a count past the end
        // removes up to the end.
        if (i >= 1 && i <= s.size() && n > 0)
            s.remove(i - 1, n);
        C.SetVar(0, QJSValue(s));
        // A default QJSValue is undefined, which suits a procedure: the result travels through the
        // variable set above.
        return QJSValue();
    });
}
