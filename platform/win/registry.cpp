/*
 * Maps registry keys to folders on disk and keeps the values of a key as one typed JSON file in
 * its folder. OpenKey chooses the folder that the value calls then work on; with no key open,
 * value lookups find nothing, writes throw and value deletions do nothing. Reads go through
 * snapshot(), which parses the file again only when its identity on disk has changed. Writes go
 * through save(), which leaves that cached copy alone and edits content freshly read under the
 * file lock. The next read then notices the replaced file and loads it.
 */
#include "win/registry.h"

#include "win/locked_file.h"
#include "win/value_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/stat.h>

#include <cstring>

namespace {

// Literals, not QString objects: a key may be used while other files' statics are still being made.
constexpr QLatin1String kValuesFile("values.key");
// parse() accepts only files with this tag, so changing it would make every stored key file read
// as damaged.
constexpr QLatin1String kFormatTag("brovix-registry-key");
constexpr int kFormatVersion = 1;

// Empty parts are skipped, so leading, doubled and trailing backslashes make no difference:
// "\Software\\Korvald\" gives "Software" and "Korvald".
QStringList splitKey(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Lower-casing comes first, so all spellings of a key meet in one folder: "My Key.1" becomes
// "my%20key%2E1". The percent sign is itself escaped, which keeps the result decodable.
QString encodeName(const QString &name)
{
    QString out;
    const QString lower = name.toLower();
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
                           || (u > 127 && c.isLetterOrNumber());
        if (plain) {
            out += c;
        } else {
            const QByteArray bytes = QString(c).toUtf8();
            // The cast to quint8 keeps bytes above 127 at two hex digits where char is signed: the
            // euro sign gives "%E2%82%AC".
            for (const char b : bytes)
                out += QStringLiteral("%%1").arg(uint(quint8(b)), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

// Undoes the escapes but not the lower-casing: a key created as "Setup" is listed as "setup".
QString decodeName(const QString &folder)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(folder.toUtf8()));
}

// These words are the stored form of the types. If one changed, parse() would pass over the values
// already saved under it.
QString typeName(TRegDataType t)
{
    switch (t) {
    case TRegDataType::rdString: return QStringLiteral("string");
    case TRegDataType::rdExpandString: return QStringLiteral("expand_string");
    case TRegDataType::rdInteger: return QStringLiteral("integer");
    case TRegDataType::rdBinary: return QStringLiteral("binary");
    case TRegDataType::rdMultiString: return QStringLiteral("string_list");
    case TRegDataType::rdUnknown: break;
    }
    return QString();
}

// Searches through typeName(), so both directions share one table; a new type must also join this
// list to be readable. Any other word, the empty one included, gives rdUnknown.
TRegDataType typeOf(const QString &name)
{
    for (auto t : {TRegDataType::rdString, TRegDataType::rdExpandString, TRegDataType::rdInteger,
                   TRegDataType::rdBinary, TRegDataType::rdMultiString})
        if (typeName(t) == name)
            return t;
    return TRegDataType::rdUnknown;
}

[[noreturn]] void invalidType(const QString &name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

// The byte order is fixed as little-endian whatever the machine, so 1.0 is stored as 00 00 00 00
// 00 00 F0 3F. ReadFloat() reverses it.
QByteArray doubleBytes(double v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

} // namespace

// Needed after a removal, because every later value moves down one place and its indexed position
// would be wrong.
void TRegistry::Snapshot::reindex()
{
    index.clear();
    for (int i = 0; i < values.size(); ++i)
        index.insert(values[i].name.toLower(), i);
}

// The pointer leads into values, so it holds only until the snapshot is changed or reloaded.
const TRegistry::Value *TRegistry::Snapshot::find(const QString &name) const
{
    const auto it = index.constFind(name.toLower());
    return it == index.constEnd() ? nullptr : &values[*it];
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

QString TRegistry::BaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Korvald/Brovix3");
}

// Works on the text alone and creates nothing. "\Software\Other\X" becomes
// "%hkcu/software/other/x" below the base folder, and so does a path that stops short of the full
// three-part prefix.
QString TRegistry::KeyFolder(const QString &keyPath)
{
    QStringList parts = splitKey(keyPath);
    QString folder = BaseFolder();
    const bool ours = parts.size() >= 3 && parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0
                      && parts[1].compare(QLatin1String("Korvald"), Qt::CaseInsensitive) == 0
                      && parts[2].compare(QLatin1String("Brovix3"), Qt::CaseInsensitive) == 0;
    // No key name can encode to "%hkcu", since its percent sign would become "%25"; keys of the
    // two trees therefore cannot collide.
    if (ours)
        parts.erase(parts.begin(), parts.begin() + 3);
    else
        folder += QStringLiteral("/%hkcu");
    for (const QString &p : parts)
        folder += QLatin1Char('/') + encodeName(p);
    return folder;
}

// With "Software\Korvald" open, "Brovix3" gives "Software\Korvald\Brovix3". When no key is open a
// relative path starts at the root, and an empty one names the open key itself.
QString TRegistry::absolutePath(const QString &key) const
{
    QStringList parts = splitKey(key);
    if (!key.startsWith(QLatin1Char('\\')) && !m_currentPath.isEmpty())
        parts = splitKey(m_currentPath) + parts;
    return parts.join(QLatin1Char('\\'));
}

// The members change only after the folder is known to exist, so a failed call leaves the earlier
// key open. Creating a key also creates its missing parents.
bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = absolutePath(key);
    const QString folder = KeyFolder(path);
    if (!QFileInfo(folder).isDir() && !(canCreate && QDir().mkpath(folder)))
        return false;
    m_currentPath = path;
    m_folder = folder;
    // A default FileId equals that of a missing file, for which an empty snapshot is right. An
    // existing file differs from it, so the first read loads it.
    m_snapshot = Snapshot();
    m_loaded = FileId();
    return true;
}

void TRegistry::CloseKey()
{
    m_currentPath.clear();
    m_folder.clear();
    m_snapshot = Snapshot();
    m_loaded = FileId();
}

bool TRegistry::KeyExists(const QString &key) const
{
    return QFileInfo(KeyFolder(absolutePath(key))).isDir();
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QString path = absolutePath(key);
    // The root has no parts, and KeyFolder() would turn it into the whole "%hkcu" folder; this
    // check keeps "\" from deleting all of that.
    if (splitKey(path).isEmpty())
        return false;
    const QString folder = KeyFolder(path);
    if (!QFileInfo(folder).isDir())
        return false;
    // Closes the open key when it is the deleted one or lies below it. The added slash matters:
    // without it "setup2" would count as a subkey of "setup".
    if (!m_folder.isEmpty() && (m_folder == folder || m_folder.startsWith(folder + QLatin1Char('/'))))
        CloseKey();
    return QDir(folder).removeRecursively();
}

QString TRegistry::valuesFile() const
{
    return m_folder + QLatin1Char('/') + kValuesFile;
}

// Any failure of stat gives the default FileId, the same as for a missing file.
TRegistry::FileId TRegistry::fileId(const QString &path)
{
    struct stat st;
    FileId id;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return id;
    id.exists = true;
    id.inode = qint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// On false, out is empty. A file with the right tag but no "values" array is a valid key without
// values.
bool TRegistry::parse(const QByteArray &content, Snapshot &out)
{
    out = Snapshot();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormatTag)
        return false;
    for (const QJsonValue &item : root.value(QStringLiteral("values")).toArray()) {
        const QJsonObject o = item.toObject();
        Value v;
        v.name = o.value(QStringLiteral("name")).toString();
        v.type = typeOf(o.value(QStringLiteral("type")).toString());
        const QJsonValue data = o.value(QStringLiteral("data"));
        switch (v.type) {
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
            v.data = data.toString();
            break;
        case TRegDataType::rdInteger:
            // Numbers beyond 32 bits wrap: 4294967295 reads as -1. Data that is not a number reads
            // as 0.
            v.data = int(qint32(qint64(data.toDouble())));
            break;
        case TRegDataType::rdBinary:
            v.data = QByteArray::fromBase64(data.toString().toLatin1());
            break;
        case TRegDataType::rdMultiString: {
            QStringList lines;
            for (const QJsonValue &l : data.toArray())
                lines << l.toString();
            v.data = lines;
            break;
        }
        case TRegDataType::rdUnknown:
            continue; // a type from a later version: not ours to read
        }
        // The first of several values with the same name wins, which keeps names unique regardless
        // of letter case, as the index requires.
        if (out.find(v.name))
            continue;
        out.values << v;
        out.index.insert(v.name.toLower(), int(out.values.size()) - 1);
    }
    return true;
}

// Keeps the order of the values. Binary data becomes Base64 because JSON has no type for raw
// bytes.
QByteArray TRegistry::serialize(const Snapshot &s)
{
    QJsonArray values;
    for (const Value &v : s.values) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), v.name);
        o.insert(QStringLiteral("type"), typeName(v.type));
        switch (v.type) {
        case TRegDataType::rdInteger:
            o.insert(QStringLiteral("data"), v.data.toInt());
            break;
        case TRegDataType::rdBinary:
            o.insert(QStringLiteral("data"), QString::fromLatin1(v.data.toByteArray().toBase64()));
            break;
        case TRegDataType::rdMultiString:
            o.insert(QStringLiteral("data"), QJsonArray::fromStringList(v.data.toStringList()));
            break;
        default:
            o.insert(QStringLiteral("data"), v.data.toString());
        }
        values.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), QString(kFormatTag));
    root.insert(QStringLiteral("version"), kFormatVersion);
    root.insert(QStringLiteral("values"), values);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The returned reference is to the cached copy, whose contents the next call may replace. An
// unchanged file costs one stat and no parsing.
const TRegistry::Snapshot &TRegistry::snapshot()
{
    if (m_folder.isEmpty()) {
        m_snapshot = Snapshot();
        return m_snapshot;
    }
    // Another program may have saved the key since: the rename gives the file a new identity.
    const FileId id = fileId(valuesFile());
    if (id == m_loaded)
        return m_snapshot;
    m_snapshot = Snapshot();
    // The identity was taken before the content is read. If another program saves in between,
    // newer content is held under the older identity, and the next call simply reloads; the other
    // order could keep stale content.
    m_loaded = id;
    if (!id.exists)
        return m_snapshot;
    QFile f(valuesFile());
    if (f.open(QIODevice::ReadOnly) && !parse(f.readAll(), m_snapshot))
        qWarning("registry: key file %s is damaged, read as empty", qPrintable(valuesFile()));
    return m_snapshot;
}

// Runs change on the current file content while the lock is held. When change returns false
// nothing is written, and that counts as success. The name serves only the error messages.
void TRegistry::save(const std::function<bool(Snapshot &)> &change, const QString &name)
{
    if (m_folder.isEmpty())
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
    const QString file = valuesFile();
    QString error;
    const bool ok = bvxwin::UpdateFileLocked(
        file,
        [&](QByteArray &content, bool exists) {
            Snapshot s;
            if (exists && !parse(content, s)) {
                // Keep what cannot be read for a person to look at, and start the key anew.
                const QString aside = file + QStringLiteral(".damaged");
                // QFile::copy refuses to overwrite, so an earlier copy must go first; only the
                // latest damaged content is kept.
                QFile::remove(aside);
                QFile::copy(file, aside);
                qWarning("registry: key file %s is damaged, kept as %s", qPrintable(file), qPrintable(aside));
                s = Snapshot();
            }
            if (!change(s))
                return false;
            content = serialize(s);
            return true;
        },
        &error);
    if (!ok)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': %2").arg(name, error));
}

QStringList TRegistry::GetValueNames()
{
    QStringList names;
    for (const Value &v : snapshot().values)
        names << v.name;
    return names;
}

// Lists the folders on disk at each call, without the snapshot. The filter for folders leaves out
// the values file and its lock.
QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (m_folder.isEmpty())
        return names;
    for (const QString &d : QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        names << decodeName(d);
    return names;
}

bool TRegistry::ValueExists(const QString &name)
{
    return snapshot().find(name) != nullptr;
}

// rdUnknown means the value is missing, since parse() keeps no value of that type.
TRegDataType TRegistry::GetDataType(const QString &name)
{
    const Value *v = snapshot().find(name);
    return v ? v->type : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString &name)
{
    const Value *v = snapshot().find(name);
    if (!v)
        return -1;
    switch (v->type) {
    case TRegDataType::rdInteger:
        return 4;
    case TRegDataType::rdBinary:
        return int(v->data.toByteArray().size());
    // Two bytes for the list's closing zero, then each line in UTF-16 with its own zero: "ab" and
    // "c" take 2 + 6 + 4 = 12.
    case TRegDataType::rdMultiString: {
        int n = 2;
        for (const QString &s : v->data.toStringList())
            n += int(s.size() + 1) * 2;
        return n;
    }
    // Both string types count UTF-16 units plus a closing zero: "ab" takes (2 + 1) * 2 = 6 bytes.
    default:
        return int(v->data.toString().size() + 1) * 2;
    }
}

// The reference points into the cached snapshot, so callers copy the data out before anything can
// reload it.
const TRegistry::Value &TRegistry::needValue(const QString &name)
{
    const Value *v = snapshot().find(name);
    if (!v)
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    return *v;
}

int TRegistry::ReadInteger(const QString &name)
{
    const Value &v = needValue(name);
    if (v.type != TRegDataType::rdInteger)
        invalidType(name);
    return v.data.toInt();
}

QString TRegistry::ReadString(const QString &name)
{
    const Value &v = needValue(name);
    // An expand string is returned as stored, with nothing in it expanded.
    if (v.type != TRegDataType::rdString && v.type != TRegDataType::rdExpandString)
        invalidType(name);
    return v.data.toString();
}

QStringList TRegistry::ReadMultiString(const QString &name)
{
    const Value &v = needValue(name);
    if (v.type != TRegDataType::rdMultiString)
        invalidType(name);
    return v.data.toStringList();
}

QByteArray TRegistry::ReadBinaryData(const QString &name)
{
    const Value &v = needValue(name);
    if (v.type != TRegDataType::rdBinary)
        invalidType(name);
    return v.data.toByteArray();
}

int TRegistry::ReadBinaryData(const QString &name, void *buffer, int bufSize)
{
    const QByteArray data = ReadBinaryData(name);
    // A value that does not fit is refused whole, never cut. A shorter one leaves the rest of the
    // buffer untouched.
    if (data.size() > bufSize)
        invalidType(name);
    if (!data.isEmpty())
        std::memcpy(buffer, data.constData(), size_t(data.size()));
    return int(data.size());
}

double TRegistry::ReadFloat(const QString &name)
{
    const QByteArray data = ReadBinaryData(name);
    // The conversion below reads exactly 8 bytes, so any other length must be stopped here.
    if (data.size() != 8)
        invalidType(name);
    return qFromLittleEndian<double>(data.constData());
}

// A date is a day count stored like any float, so GetDataType() reports it as binary.
QDateTime TRegistry::ReadDateTime(const QString &name)
{
    return bvxwin::DaysToDateTime(ReadFloat(name));
}

// Replaces type and data together, so a write may change the type of an existing value.
void TRegistry::writeValue(Value value)
{
    // Copied because the change below may alter value.name, while an error should show the name
    // the caller gave.
    const QString name = value.name;
    save(
        [&](Snapshot &s) {
            const auto it = s.index.constFind(value.name.toLower());
            if (it == s.index.constEnd()) {
                // The index need not follow here: serialize() reads only the list, and this
                // snapshot is dropped afterwards.
                s.values << value;
            } else {
                // The name keeps the spelling it was first written with.
                value.name = s.values[*it].name;
                s.values[*it] = value;
            }
            return true;
        },
        name);
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    writeValue({name, TRegDataType::rdInteger, value});
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    writeValue({name, TRegDataType::rdString, value});
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    writeValue({name, TRegDataType::rdExpandString, value});
}

void TRegistry::WriteMultiString(const QString &name, const QStringList &value)
{
    writeValue({name, TRegDataType::rdMultiString, value});
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    writeValue({name, TRegDataType::rdBinary, value});
}

void TRegistry::WriteFloat(const QString &name, double value)
{
    WriteBinaryData(name, doubleBytes(value));
}

void TRegistry::WriteDateTime(const QString &name, const QDateTime &value)
{
    WriteFloat(name, bvxwin::DateTimeToDays(value));
}

bool TRegistry::DeleteValue(const QString &name)
{
    // Avoids taking the lock for a value that is not there.
    if (m_folder.isEmpty() || !snapshot().find(name))
        return false;
    bool removed = false;
    save(
        [&](Snapshot &s) {
            // Looked up again because another program may have removed the value since the check
            // above; the result is then false.
            const auto it = s.index.constFind(name.toLower());
            if (it == s.index.constEnd())
                return false;
            s.values.removeAt(*it);
            s.reindex();
            removed = true;
            return true;
        },
        name);
    return removed;
}

void TRegistry::DeleteAllValues()
{
    // Without this check a key that has no values file would go through the lock for nothing.
    if (m_folder.isEmpty() || !fileId(valuesFile()).exists)
        return;
    save(
        [](Snapshot &s) {
            // An empty key is not rewritten. Otherwise the file stays, with an empty list, and
            // subkeys are untouched.
            if (s.values.isEmpty())
                return false;
            s = Snapshot();
            return true;
        },
        QString());
}
