// Local copies of stored files (see the header).
#include "requests/data/stored_files.h"

#include "ground/exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// Puts database files on the local disk, either as private copies for a desktop program to open or
// as files saved to a folder the user chose. A copy's path is the base folder, the file id and the
// cleaned name, and WriteStoredFileCopy creates both folders before the file. A TStoredCopyState
// taken after writing can be compared with a later one to notice an edit. OpenStoredFileCopy asks
// first when the name or first bytes suggest a program, and RemoveStoredFileCopy clears the copy
// away. Saving to a folder shares only the name cleaning with this path.
QString CacheBase()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::tempPath() + QStringLiteral("/brovix-cache-%1").arg(geteuid());
    return base + QStringLiteral("/Korvald/Brovix3/files");
}

// A folder only its owner may enter.
void MakePrivateDir(const QString &Dir)
{
    // mkpath also succeeds for a folder that already exists, so the mode is set on old folders
    // too. Only the last folder of the path gets it; parents created on the way keep their default
    // mode.
    if (!QDir().mkpath(Dir))
        throw Exception(QStringLiteral("Не удалось создать каталог %1").arg(Dir));
    ::chmod(QFile::encodeName(Dir).constData(), 0700);
}

} // namespace

QString SafeStoredFileName(const QString &StoredName)
{
    QString name = StoredName;
    // Backslashes count as separators too, so a Windows path is cut to its last part:
    // "C:\docs\a.txt" gives "a.txt".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    QString out;
    for (QChar c : name) {
        // Each refused character becomes one underscore, so "a:b?.txt" gives "a_b_.txt".
        if (c.unicode() < 32 || c.unicode() == 127 || QStringLiteral(":*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Dots and blanks are stripped in any mixture, so ". .x" becomes "x" and ".." becomes empty,
    // which ends as "file".
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char(' ')))
        out.remove(0, 1);
    out = out.trimmed();
    if (out.size() > 200)
        out = out.right(200);
    return out.isEmpty() ? QStringLiteral("file") : out;
}

bool IsExecutableStoredFile(const QString &FileName, const QByteArray &Head)
{
    static const QSet<QString> kTypes = {
        u"sh"_qs,  u"bash"_qs, u"zsh"_qs, u"csh"_qs, u"ksh"_qs, u"desktop"_qs, u"run"_qs, u"bin"_qs, u"appimage"_qs,
        u"exe"_qs, u"com"_qs,  u"bat"_qs, u"cmd"_qs, u"msi"_qs, u"scr"_qs,     u"pif"_qs, u"vbs"_qs, u"vbe"_qs,
        u"js"_qs,  u"jse"_qs,  u"wsf"_qs, u"ps1"_qs, u"py"_qs,  u"pyw"_qs,     u"pl"_qs,  u"rb"_qs,  u"php"_qs,
        u"jar"_qs, u"lnk"_qs,  u"reg"_qs, u"hta"_qs, u"deb"_qs, u"rpm"_qs,     u"so"_qs,  u"elf"_qs, u"out"_qs,
    };
    // The suffix is taken from the cleaned name, the one a copy gets on disk, so a trailing blank
    // or capitals, as in "run.SH ", still give "sh".
    const QString suffix = QFileInfo(SafeStoredFileName(FileName)).suffix().toLower();
    if (kTypes.contains(suffix))
        return true;
    // The literal is split after \x7f because the E of ELF is a hex digit and would otherwise be
    // read into the escape.
    if (Head.startsWith("#!") || Head.startsWith("\x7f" "ELF") || Head.startsWith("MZ"))
        return true;
    // The MIME database is asked last, for what the suffix list and first bytes did not settle;
    // inherits also matches types derived from the listed ones.
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(SafeStoredFileName(FileName), Head);
    for (const char *kind : {"application/x-executable", "application/x-shellscript", "application/x-desktop",
                             "application/x-sharedlib", "application/x-ms-dos-executable"})
        if (mime.inherits(QString::fromLatin1(kind)))
            return true;
    return false;
}

// Only computes the path and creates nothing: id 42 with "a:b.txt" under "/tmp/x" gives
// "/tmp/x/42/a_b.txt".
QString StoredFileCopyPath(qint64 FileId, const QString &StoredName, const QString &Base)
{
    return (Base.isEmpty() ? CacheBase() : Base) + QLatin1Char('/') + QString::number(FileId) + QLatin1Char('/')
           + SafeStoredFileName(StoredName);
}

QString StoredFileSaveTarget(const QString &Folder, const QString &StoredName)
{
    // The cleaned name holds no slash, so the result is a direct child of Folder.
    return QDir(Folder).absoluteFilePath(SafeStoredFileName(StoredName));
}

void SaveStoredFileContent(const QString &Target, const QByteArray &Content, const QDateTime &FileDate)
{
    QFile f(Target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(Target, f.errorString()));
    // QFile buffers writes, so a full disk may show only at the flush, which therefore belongs to
    // the test.
    const bool ok = f.write(Content) == Content.size() && f.flush();
    // The error text is taken before close, which clears it.
    const QString err = f.errorString();
    f.close();
    if (!ok) {
        QFile::remove(Target);
        throw Exception(QStringLiteral("Не удалось записать файл %1: %2").arg(Target, err));
    }
    // The time is set on an open file, and ReadWrite reopens it without truncating what was
    // written. If the reopening fails, the content stays with its current date and nothing is
    // thrown.
    if (FileDate.isValid() && f.open(QIODevice::ReadWrite)) {
        f.setFileTime(FileDate, QFileDevice::FileModificationTime);
        f.close();
    }
}

// A missing file gives the default state with Size -1, which differs even from an empty file's 0.
// Equality covers size, time and hash together, so saving identical bytes again also counts as a
// change.
TStoredCopyState TStoredCopyState::Of(const QString &Path)
{
    TStoredCopyState s;
    struct stat st{};
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0)
        return s;
    s.Size = st.st_size;
    s.MTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A file that cannot be opened keeps an empty Hash, leaving size and time to compare.
    QFile f(Path);
    if (f.open(QIODevice::ReadOnly)) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        s.Hash = h.result();
    }
    return s;
}

QString WriteStoredFileCopy(qint64 FileId, const QString &StoredName, const QByteArray &Content, const QString &Base)
{
    const QString path = StoredFileCopyPath(FileId, StoredName, Base);
    const QString root = Base.isEmpty() ? CacheBase() : Base;
    MakePrivateDir(root);
    MakePrivateDir(QFileInfo(path).absolutePath());
    // A link planted in place of the copy is removed, never followed.
    QFile::remove(path);
    QFile f(path);
    // NewOnly refuses an existing file, so the removal above is also what lets a row's copy be
    // written a second time.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly))
        throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(path, f.errorString()));
    // The mode is narrowed before any content is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(Content) != Content.size()) {
        const QString error = f.errorString();
        f.close();
        QFile::remove(path);
        throw Exception(QStringLiteral("Не удалось записать файл %1: %2").arg(path, error));
    }
    f.close();
    return path;
}

void RemoveStoredFileCopy(const QString &Path)
{
    if (Path.isEmpty())
        return;
    QFile::remove(Path);
    // The row's own folder goes too once it is empty; rmdir refuses one that is not.
    QDir().rmdir(QFileInfo(Path).absolutePath());
}

void CheckStoredFileSize(const QString &Name, qint64 Size)
{
    // A size equal to the limit passes. The message rounds megabytes up, so one byte over 512 MB
    // reads as 513 and never as equal to the limit.
    if (Size > kStoredFileSizeLimit)
        throw Exception(QStringLiteral("Файл \"%1\" слишком велик: %2 МБ, допускается не более %3 МБ")
                            .arg(QFileInfo(Name).fileName())
                            .arg((Size + 1024 * 1024 - 1) / (1024 * 1024))
                            .arg(kStoredFileSizeLimit / (1024 * 1024)));
}

bool OpenStoredFileCopy(const QString &Path, const QByteArray &Head, const std::function<bool(const QString &)> &Ask,
                        const std::function<bool(const QString &)> &Open)
{
    // A missing Ask counts as a refusal for executable types; other files are opened without a
    // question.
    if (IsExecutableStoredFile(Path, Head) && !(Ask && Ask(QFileInfo(Path).fileName())))
        return false;
    return Open && Open(Path);
}
