#pragma once
// Local copies of stored files. A copy lives in the user's private cache folder (0700), in a
// folder of its own row, so that two rows of one name never share a copy; its name is the
// stored name made safe (no folder part, no hidden or reserved names) and it is written 0600
// without any exec bit. Content from the database may be a program: such types are opened only
// after the user agreed. A change made in the desktop program is seen by size, time and hash.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// The stored name as a plain file name: the last part of any path, control and reserved
// characters replaced, leading dots dropped; "file" when nothing is left.
QString SafeStoredFileName(const QString &StoredName);
// Whether opening the file would run something: a program, script or launcher by its name or
// its first bytes.
bool IsExecutableStoredFile(const QString &FileName, const QByteArray &Head);
// Where a row's copy lives under Base (the user's cache folder when empty).
QString StoredFileCopyPath(qint64 FileId, const QString &StoredName, const QString &Base = QString());
// The target of "save to folder": always inside Folder.
QString StoredFileSaveTarget(const QString &Folder, const QString &StoredName);

// "Save to folder": writes Content to Target (replacing a file there) and gives it the stored
// file's date. A failure after the target was created removes it and passes on.
void SaveStoredFileContent(const QString &Target, const QByteArray &Content, const QDateTime &FileDate);

// What a written copy looked like, to tell later whether the user changed it.
struct TStoredCopyState
{
    qint64 Size = -1;
    qint64 MTimeNs = 0;
    QByteArray Hash;
    static TStoredCopyState Of(const QString &Path);
    bool operator==(const TStoredCopyState &O) const = default;
};

// Writes the row's copy (replacing an earlier one of the same row) and returns its path;
// throws on failure.
QString WriteStoredFileCopy(qint64 FileId, const QString &StoredName, const QByteArray &Content,
                            const QString &Base = QString());

// Removes a row's copy and its folder (a folder that holds anything else stays). No error when
// there is none.
void RemoveStoredFileCopy(const QString &Path);

// The largest file that is stored: the whole value travels in memory and the database takes at
// most 1 GB in one value.
inline constexpr qint64 kStoredFileSizeLimit = 512ll * 1024 * 1024;
// Throws, naming the file, when it is larger than the limit.
void CheckStoredFileSize(const QString &Name, qint64 Size);

// Opens a copy with the desktop's program. Ask is called for executable types and must say yes;
// Open does the opening (the desktop's handler by default). False when nothing was opened.
bool OpenStoredFileCopy(const QString &Path, const QByteArray &Head, const std::function<bool(const QString &)> &Ask,
                        const std::function<bool(const QString &)> &Open);
