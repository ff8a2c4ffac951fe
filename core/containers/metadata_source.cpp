/*
 * Probes the possible sources of the metadata document in turn and parses the first that
 * qualifies. Paths are checked before any file is touched, and the embedded copy is reached only
 * when no file was chosen. A missing or undatable override gets an age that loses the comparison
 * instead of raising an error. Once a source is chosen there is no fallback: a failure to open or
 * parse it reaches the caller.
 */
#include "containers/metadata_source.h"

#include "containers/xmb_reader.h"
#include "containers/xml_text_reader.h"
#include "ground/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The last-write time packed as a DOS date-time: seconds in two-second steps, local time;
// -1 for a missing file and for a time DOS cannot hold (before 1980, after 2107).
qint64 DosFileAge(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    const QDateTime t = info.lastModified().toLocalTime();
    const QDate d = t.date();
    const QTime h = t.time();
    if (!t.isValid() || d.year() < 1980 || d.year() > 2107)
        return -1;
    // Seven bits of year since 1980, four of month, five of day, so later dates compare greater: 5
    // March 2024 gives 44 * 512 + 3 * 32 + 5 = 22629.
    const quint32 date = static_cast<quint32>(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    // 13:45:30 and 13:45:31 both give 13 * 2048 + 45 * 32 + 15 = 28079.
    const quint32 time = static_cast<quint32>((h.hour() << 11) | (h.minute() << 5) | (h.second() / 2));
    // The shift is done unsigned and then widened, so dates from 2044 on, which set the top bit,
    // stay positive and above the -1 for no age.
    return static_cast<qint64>((date << 16) | time);
}

// The file name with its extension replaced (or, without one, added).
QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension: "tool.exe" and "tool" become "tool.xmb",
    // but ".tool" becomes ".tool.xmb".
    return (dot > 0 ? fileName.left(dot) : fileName) + extension;
}

void SendDebug(const TMetadataSourceOptions &options, const QString &line)
{
    // Calling an empty std::function throws, so the optional sink is tested first.
    if (options.Debug)
        options.Debug(line);
}

std::unique_ptr<TbuXMLDocument> ReadXMBFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return ReadXMBDocument(&file);
}

} // namespace

std::unique_ptr<QIODevice> OpenQtResource(const QString &Name)
{
    auto file = std::make_unique<QFile>(QStringLiteral(":/") + Name);
    if (!file->exists())
        return nullptr;
    // Handed over unopened; LoadMetadataDocument opens it.
    return file;
}

std::unique_ptr<TbuXMLDocument> LoadMetadataDocument(const TMetadataSourceOptions &Options)
{
    const QString executable =
        Options.ExecutablePath.isEmpty() ? QCoreApplication::applicationFilePath() : Options.ExecutablePath;
    if (!QDir::isAbsolutePath(executable))
        throw EbvxException(QStringLiteral("The program path \"%1\" is not absolute").arg(executable));
    if (!Options.MetadataFolder.isEmpty() && !QDir::isAbsolutePath(Options.MetadataFolder))
        throw EbvxException(QStringLiteral("The metadata folder \"%1\" is not absolute").arg(Options.MetadataFolder));
    const QFileInfo exeInfo(executable);
    const QDir folder(Options.MetadataFolder.isEmpty() ? exeInfo.absolutePath() : Options.MetadataFolder);

    if (Options.UseXml) {
        const QString path = QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("app.xml")));
        if (QFileInfo(path).isFile()) {
            SendDebug(Options, QStringLiteral("load dictionary from ") + path);
            return LoadXMLFile(path, true);
        }
    }

    // The name comes from the executable even when MetadataFolder points elsewhere.
    const QString xmbPath =
        QDir::cleanPath(folder.absoluteFilePath(ChangeFileExt(exeInfo.fileName(), QStringLiteral(".xmb"))));
    // Equal ages keep the embedded copy, so a file written in the same two-second step does not
    // count as newer.
    if (Options.UseOverrideFile && QFileInfo(xmbPath).isFile() && DosFileAge(xmbPath) > DosFileAge(executable)) {
        SendDebug(Options, QStringLiteral("load dictionary from ") + xmbPath);
        return ReadXMBFile(xmbPath);
    }

    SendDebug(Options, QStringLiteral("load dictionary from resource"));
    std::unique_ptr<QIODevice> resource =
        Options.ResourceLoader ? Options.ResourceLoader(Options.ResourceName) : OpenQtResource(Options.ResourceName);
    if (!resource)
        throw Exception(QStringLiteral("Resource %1 not found").arg(Options.ResourceName));
    // A custom loader may return a device that is already open; only a closed one is opened here.
    if (!resource->isOpen() && !resource->open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Resource %1 cannot be read. %2").arg(Options.ResourceName, resource->errorString()));
    return ReadXMBDocument(resource.get());
}
