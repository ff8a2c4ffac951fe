/*
 * Keeps named sections of settings, each backed by the registry, an ini file or memory alone, with
 * a cache of values per section. A typed read looks in the cache first, then in the source, and
 * caches what it finds; a typed write goes to the source, then to the cache. Binary data and
 * string lists bypass the cache, while passwords go to a secret store or a table in memory. The
 * section options decide which of these steps take place. Sections must be registered before their
 * first use, because reading or writing a value creates an unknown section as a registry one.
 */
#include "base/global_config.h"

#include "win/ini_file.h"
#include "win/registry.h"
#include "win/value_text.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <cstring>

namespace {

QString lower(const QString &s)
{
    return s.toLower();
}

// A null is a valid variant that holds nullptr, kept apart from an invalid QVariant: WriteVariant
// deletes the value for an invalid one and stores empty text for a null.
QVariant nullVariant()
{
    return QVariant::fromValue(nullptr);
}

bool isNullVariant(const QVariant &v)
{
    return v.isValid() && v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

[[noreturn]] void cannotConvert(const QVariant &v, const char *type)
{
    throw EConvertError(QStringLiteral("Could not convert \"%1\" into %2").arg(v.toString(), QLatin1String(type)));
}

// The one text form for values written to ini files, listed by ReadSection or read as strings.
// Floating-point numbers and dates go through the bvxwin converters instead of QVariant::toString,
// a date without a time counts as midnight, and null or invalid values give empty text.
QString variantText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return bvxwin::FloatToText(v.toDouble());
    case QMetaType::QDateTime:
        return bvxwin::DateTimeToText(v.toDateTime());
    case QMetaType::QDate:
        return bvxwin::DateTimeToText(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    if (isNullVariant(v) || !v.isValid())
        return QString();
    return v.toString();
}

// Cached values keep the type they were stored with, so an integer read may meet text, a double or
// a date. Fractions go to the nearest integer, ties to the even one in the default rounding mode:
// 2.5 gives 2 and 3.5 gives 4. Text that is no integer raises EConvertError.
int variantInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return v.toInt();
    case QMetaType::Double:
        return int(std::nearbyint(v.toDouble()));
    case QMetaType::QDateTime:
        return int(std::nearbyint(bvxwin::DateTimeToDays(v.toDateTime())));
    default:
        break;
    }
    int i = 0;
    if (!bvxwin::TextToInteger(v.toString(), i))
        cannotConvert(v, "an integer");
    return i;
}

// A date turns into its count of days, the same scale on which variantDateTime reads numbers, so
// the two conversions mirror each other.
double variantFloat(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QDateTime:
        return bvxwin::DateTimeToDays(v.toDateTime());
    default:
        break;
    }
    double d = 0;
    if (!bvxwin::TextToFloat(v.toString(), d))
        cannotConvert(v, "a number");
    return d;
}

// Numbers are taken as day counts and everything else goes through text. Text that is no date
// raises EConvertError, which ReadDateTime turns into its default but WriteDateTimeV lets through.
QDateTime variantDateTime(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::Int:
    case QMetaType::Double:
        return bvxwin::DaysToDateTime(v.toDouble());
    default:
        break;
    }
    QDateTime d;
    if (!bvxwin::TextToDateTime(v.toString(), d))
        cannotConvert(v, "a date");
    return d;
}

// String lists travel as text lines ended by CR LF: UTF-16 little-endian after its byte-order
// mark, as the wide form of the platform writes them.
QByteArray linesToBytes(const QStringList &lines)
{
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    // An empty list gives just the two bytes of the mark, which bytesToLines reads back as no
    // lines.
    return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE)(text));
}

QStringList bytesToLines(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else
        text = QString::fromUtf8(bytes); // the 8-bit form: the locale's text, UTF-8 here
    if (text.isEmpty())
        return {};
    // Pairs are folded before lone carriage returns; in the other order each CR LF would become
    // two breaks and add a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The break that ends the last line leaves an empty piece behind it: "a\r\nb\r\n" splits into
    // "a", "b" and "", and only that last piece goes. A blank line that was really in the list
    // survives, since it has a break of its own.
    if (lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

std::unique_ptr<TGlobalConfig> g_globalConfig;

} // namespace

TGlobalConfig::TGlobalConfig(const QString &ADefaultRegistryRoot)
    : FRegistry(std::make_unique<TRegistry>()), FRootPath(ADefaultRegistryRoot),
      FSecretStore(std::make_unique<TKeychainSecretStore>())
{
}

TGlobalConfig::~TGlobalConfig() = default;

// Takes ownership and destroys the store used before; secrets kept there are not carried over. A
// null store is allowed: WritePassword then only logs for sections that would need it, and
// ReadPassword falls back to its default.
void TGlobalConfig::SetSecretStore(std::unique_ptr<TSecretStore> Store)
{
    FSecretStore = std::move(Store);
}

// --- sections ---------------------------------------------------------------------------------

const TGlobalConfig::TSectionHashItem *TGlobalConfig::FindSection(const QString &Section) const
{
    // Repeated calls for one section skip the hash look-up. FLastSection points into an item owned
    // by FSectionsHash, so code that removes a section must reset this pointer too.
    if (FLastSection && FLastSection->Name.compare(Section, Qt::CaseInsensitive) == 0)
        return FLastSection;
    const auto it = FSectionsHash.find(lower(Section));
    if (it == FSectionsHash.end())
        return nullptr;
    FLastSection = it->second.get();
    return FLastSection;
}

TGlobalConfig::TSectionHashItem *TGlobalConfig::FindSection(const QString &Section, bool Create)
{
    if (auto *s = const_cast<TSectionHashItem *>(std::as_const(*this).FindSection(Section)))
        return s;
    if (!Create)
        return nullptr;
    // The new section has no path of its own, so RegistryKeyPath places it under FRootPath. The
    // item is allocated separately, which keeps its address valid for FLastSection and for callers
    // when the hash grows.
    auto item = std::make_unique<TSectionHashItem>();
    item->Name = Section;
    item->SourceType = stRegistry;
    FLastSection = item.get();
    FSectionsHash.emplace(lower(Section), std::move(item));
    return FLastSection;
}

// Throws when the name is known in any letter case, and that includes a section created on the fly
// by an earlier read or write. Source, options and path are all set before LoadAll runs, because
// it depends on them.
void TGlobalConfig::RegisterSection(const QString &Section, TSectionSourceType SourceType, TSectionOptions Options,
                                    const QString &Path)
{
    if (FindSection(Section))
        throw Exception(QStringLiteral("[GlobalConfig] Section already exists (\"%1\")").arg(Section));
    TSectionHashItem *s = FindSection(Section, true);
    s->SourceType = SourceType;
    s->Options = Options;
    s->Path = Path;
    if (Options.testFlag(soLoadAll))
        LoadAll(*s);
}

// Fills the cache in one pass, so that ReadSection can list the values and later reads need not go
// to the source. Registry values other than strings and integers are passed over here and are
// fetched when a typed read asks for them. With soNoHash there is no cache to fill.
void TGlobalConfig::LoadAll(TSectionHashItem &S)
{
    if (S.Options.testFlag(soNoHash))
        return;
    if (S.SourceType == stRegistry) {
        if (!OpenRegistry(S))
            return;
        for (const QString &name : FRegistry->GetValueNames()) {
            switch (FRegistry->GetDataType(name)) {
            case TRegDataType::rdString:
            case TRegDataType::rdExpandString:
                Cache(S, name, FRegistry->ReadString(name));
                break;
            case TRegDataType::rdInteger:
                Cache(S, name, FRegistry->ReadInteger(name));
                break;
            default:
                break;
            }
        }
    } else if (S.SourceType == stIniFile) {
        for (const auto &kv : OpenIni(S).ReadSectionValues(S.Name))
            Cache(S, kv.first, kv.second);
    }
}

QString TGlobalConfig::GetSectionPath(const QString &Section) const
{
    const TSectionHashItem *s = FindSection(Section);
    return s ? s->Path : QString();
}

// Joins the section's own path, or FRootPath when it has none, with the section name: root
// "Software\App" and section "setup" give "\Software\App\setup". With soAliasOnly the name is left
// off, so the path itself is the key.
QString TGlobalConfig::RegistryKeyPath(const TSectionHashItem &S) const
{
    QString path = S.Path.isEmpty() ? FRootPath : S.Path;
    // Always from the root: a relative path would land below whichever key happens to be open.
    if (!path.startsWith(QLatin1Char('\\')))
        path.prepend(QLatin1Char('\\'));
    if (!S.Options.testFlag(soAliasOnly) && !S.Name.isEmpty()) {
        if (!path.endsWith(QLatin1Char('\\')))
            path += QLatin1Char('\\');
        path += S.Name;
    }
    return path;
}

// All sections share FRegistry, so this must run before each access: the key left open may belong
// to another section. A key that is already open is reused, compared without regard to case and
// with the leading backslash added that RegistryKeyPath puts on its result. False means that the
// key could not be opened.
bool TGlobalConfig::OpenRegistry(const TSectionHashItem &S)
{
    const QString path = RegistryKeyPath(S);
    const QString current = QLatin1Char('\\') + FRegistry->CurrentPath();
    if (!FRegistry->CurrentPath().isEmpty() && current.compare(path, Qt::CaseInsensitive) == 0)
        return true;
    FRegistry->CloseKey();
    return FRegistry->OpenKey(path, true);
}

// One ini file is held at a time. Asking for another path destroys the current object, so the
// returned reference must not be kept across a call for a section with a different path.
TIniFile &TGlobalConfig::OpenIni(const TSectionHashItem &S)
{
    // File names are case-sensitive here, unlike on the platform this stands in for.
    if (!FIniFile || FIniFile->FileName() != S.Path)
        FIniFile = std::make_unique<TIniFile>(S.Path);
    return *FIniFile;
}

// --- cache --------------------------------------------------------------------------------------

const QVariant *TGlobalConfig::Cached(const TSectionHashItem &S, const QString &Name) const
{
    const auto it = S.Values.constFind(lower(Name));
    return it == S.Values.constEnd() ? nullptr : &it->Value;
}

// Replacing a value keeps the first spelling of its name and its place in the order; only a new
// name takes the next number. ReadSection sorts by that number, since the table is keyed by the
// lower-case name.
void TGlobalConfig::Cache(TSectionHashItem &S, const QString &Name, const QVariant &Value)
{
    if (S.Options.testFlag(soNoHash))
        return;
    auto it = S.Values.find(lower(Name));
    if (it != S.Values.end()) {
        it->Value = Value;
        return;
    }
    S.Values.insert(lower(Name), TCachedValue{Name, Value, S.NextOrder++});
}

void TGlobalConfig::Uncache(TSectionHashItem &S, const QString &Name)
{
    S.Values.remove(lower(Name));
}

// With soReadOnly nothing happens at all. With soExternalReadOnly the registry or file is left
// alone and only the cache and the passwords in memory are emptied. FullClear matters for registry
// sections alone, where it removes the subkeys as well.
void TGlobalConfig::ClearSection(const QString &Section, bool FullClear)
{
    TSectionHashItem *s = FindSection(Section, false);
    if (!s || s->Options.testFlag(soReadOnly))
        return;
    if (!s->Options.testFlag(soExternalReadOnly)) {
        if (s->SourceType == stRegistry && OpenRegistry(*s)) {
            FRegistry->DeleteAllValues();
            if (FullClear)
                for (const QString &sub : FRegistry->GetKeyNames())
                    FRegistry->DeleteKey(sub);
        } else if (s->SourceType == stIniFile) {
            OpenIni(*s).EraseSection(s->Name);
        }
    }
    s->Values.clear();
    // The line feed closes the section name, so clearing "form" does not catch the passwords of
    // "forms".
    const QString prefix = lower(s->Name) + QLatin1Char('\n');
    for (auto it = FMemoryPasswords.begin(); it != FMemoryPasswords.end();)
        it = it.key().startsWith(prefix) ? FMemoryPasswords.erase(it) : std::next(it);
}

// Lists the cache as "Name=text" lines in the order the values came in, without going to the
// source. A section registered without soLoadAll therefore shows just what has been read or
// written so far, and an unknown section gives an empty list.
void TGlobalConfig::ReadSection(const QString &Section, QStringList &Values) const
{
    Values.clear();
    const TSectionHashItem *s = FindSection(Section);
    if (!s)
        return;
    QList<const TCachedValue *> items;
    for (const TCachedValue &v : s->Values)
        items << &v;
    std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->Order < b->Order; });
    for (const TCachedValue *v : items)
        Values << v->Name + QLatin1Char('=') + variantText(v->Value);
}

// A cached value counts as existing even if the source lacks it, as after a write to an
// soExternalReadOnly section. Unlike the typed reads, this does not create an unknown section.
bool TGlobalConfig::ValueExists(const QString &Section, const QString &Name)
{
    TSectionHashItem *s = FindSection(Section, false);
    if (!s)
        return false;
    if (Cached(*s, Name))
        return true;
    switch (s->SourceType) {
    case stRegistry:
        return OpenRegistry(*s) && FRegistry->ValueExists(Name);
    case stIniFile:
        return OpenIni(*s).ValueExists(s->Name, Name);
    case stMemory:
        break;
    }
    return false;
}

// With soExternalReadOnly only the cached value goes, so the next typed read takes the value from
// the registry or file again. A password held in memory under the same name is dropped too.
void TGlobalConfig::DeleteKey(const QString &Section, const QString &Name)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (s->Options.testFlag(soReadOnly))
        return;
    if (!s->Options.testFlag(soExternalReadOnly)) {
        if (s->SourceType == stRegistry) {
            if (OpenRegistry(*s))
                FRegistry->DeleteValue(Name);
        } else if (s->SourceType == stIniFile) {
            OpenIni(*s).DeleteKey(s->Name, Name);
        }
    }
    Uncache(*s, Name);
    FMemoryPasswords.remove(lower(s->Name) + QLatin1Char('\n') + lower(Name));
}

// --- typed reads --------------------------------------------------------------------------------

int TGlobalConfig::ReadInteger(const QString &Section, const QString &Name, int DefValue)
{
    TSectionHashItem *s = FindSection(Section, true);
    // The cache wins over the source, so a change made to the registry or file from outside is not
    // seen while the value stays cached. The cached type may differ from the one asked for, hence
    // the conversion.
    if (const QVariant *v = Cached(*s, Name))
        return variantInteger(*v);
    int result = DefValue;
    switch (s->SourceType) {
    case stRegistry:
        // A missing registry value returns the default without caching it, so a value that appears
        // later is still found.
        if (!OpenRegistry(*s) || !FRegistry->ValueExists(Name))
            return DefValue;
        result = FRegistry->ReadInteger(Name);
        break;
    case stIniFile:
        result = OpenIni(*s).ReadInteger(s->Name, Name, DefValue);
        break;
    case stMemory:
        return DefValue;
    }
    Cache(*s, Name, result);
    return result;
}

// Only the low byte decides: 1 and -1 read as true, 256 reads as false. A cached text that is no
// integer raises EConvertError here as well.
bool TGlobalConfig::ReadBoolean(const QString &Section, const QString &Name, bool DefValue)
{
    return (ReadInteger(Section, Name, DefValue ? 1 : 0) & 0xFF) != 0;
}

// Accepts registry values of several types and caches the result as text. A registry integer 5 is
// cached as "5", and a later ReadInteger of that name converts the text back instead of going to
// the registry.
QString TGlobalConfig::ReadString(const QString &Section, const QString &Name, const QString &DefValue)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (const QVariant *v = Cached(*s, Name))
        return variantText(*v);
    QString result = DefValue;
    switch (s->SourceType) {
    case stRegistry: {
        if (!OpenRegistry(*s) || !FRegistry->ValueExists(Name))
            return DefValue;
        switch (FRegistry->GetDataType(Name)) {
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
            result = FRegistry->ReadString(Name);
            break;
        case TRegDataType::rdInteger:
            result = QString::number(FRegistry->ReadInteger(Name));
            break;
        case TRegDataType::rdBinary: {
            QStringList hex;
            // The cast to quint8 keeps bytes from 0x80 up from being sign-extended: the bytes 0A
            // FF give "0A,FF".
            for (const char b : FRegistry->ReadBinaryData(Name))
                hex << QStringLiteral("%1").arg(uint(quint8(b)), 2, 16, QLatin1Char('0')).toUpper();
            result = hex.join(QLatin1Char(','));
            break;
        }
        case TRegDataType::rdMultiString:
            result = FRegistry->ReadMultiString(Name).join(QStringLiteral("\r\n"));
            break;
        case TRegDataType::rdUnknown:
            return DefValue;
        }
        break;
    }
    case stIniFile:
        result = OpenIni(*s).ReadString(s->Name, Name, DefValue);
        break;
    case stMemory:
        return DefValue;
    }
    Cache(*s, Name, result);
    return result;
}

QString TGlobalConfig::ReadWString(const QString &Section, const QString &Name, const QString &DefValue)
{
    return ReadString(Section, Name, DefValue);
}

double TGlobalConfig::ReadFloat(const QString &Section, const QString &Name, double DefValue)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (const QVariant *v = Cached(*s, Name))
        return variantFloat(*v);
    double result = DefValue;
    switch (s->SourceType) {
    case stRegistry:
        if (!OpenRegistry(*s) || !FRegistry->ValueExists(Name))
            return DefValue;
        result = FRegistry->ReadFloat(Name);
        break;
    case stIniFile:
        result = OpenIni(*s).ReadFloat(s->Name, Name, DefValue);
        break;
    case stMemory:
        return DefValue;
    }
    Cache(*s, Name, result);
    return result;
}

// Unlike the other typed reads, this one does not let a conversion error out: cached text that is
// no date, or another Exception raised on the way, gives DefValue.
QDateTime TGlobalConfig::ReadDateTime(const QString &Section, const QString &Name, const QDateTime &DefValue)
{
    try {
        TSectionHashItem *s = FindSection(Section, true);
        if (const QVariant *v = Cached(*s, Name))
            return variantDateTime(*v);
        QDateTime result = DefValue;
        switch (s->SourceType) {
        case stRegistry:
            if (!OpenRegistry(*s) || !FRegistry->ValueExists(Name))
                return DefValue;
            result = FRegistry->ReadDateTime(Name);
            break;
        case stIniFile:
            result = OpenIni(*s).ReadDateTime(s->Name, Name, DefValue);
            break;
        case stMemory:
            return DefValue;
        }
        Cache(*s, Name, result);
        return result;
    } catch (const Exception &) {
        return DefValue;
    }
}

// A stored moment whose day count is 0 cannot be told from a missing one here: both come back as
// null.
QVariant TGlobalConfig::ReadDateTimeV(const QString &Section, const QString &Name)
{
    const QDateTime d = ReadDateTime(Section, Name, QDateTime());
    return bvxwin::DateTimeToDays(d) == 0 ? nullVariant() : QVariant(d);
}

// Has three outcomes: an invalid variant when the value does not exist, a null when its text is
// empty, and otherwise the text. The type it was written with is not restored. This mirrors
// WriteVariant, which deletes for an invalid variant and writes empty text for a null.
QVariant TGlobalConfig::ReadVariant(const QString &Section, const QString &Name)
{
    if (!ValueExists(Section, Name))
        return QVariant();
    const QString text = ReadString(Section, Name, QString());
    return text.isEmpty() ? nullVariant() : QVariant(text);
}

// --- binary data and string lists ---------------------------------------------------------------

QByteArray TGlobalConfig::ReadBinary(TSectionHashItem &S, const QString &Name, bool &Found)
{
    // Found tells an empty value from a missing one, since both return an empty array. It stays
    // false for memory sections, which hold no binary data.
    Found = false;
    if (S.SourceType == stRegistry) {
        if (!OpenRegistry(S) || !FRegistry->ValueExists(Name))
            return {};
        Found = true;
        return FRegistry->ReadBinaryData(Name);
    }
    if (S.SourceType == stIniFile) {
        TIniFile &ini = OpenIni(S);
        Found = ini.ValueExists(S.Name, Name);
        return Found ? ini.ReadBinary(S.Name, Name) : QByteArray();
    }
    return {};
}

// Registry data is read straight into Buffer. Ini data is decoded first and cut to BufSize, with a
// negative size counted as 0: 10 stored bytes and a BufSize of 4 copy 4 bytes and return 4. A
// missing value returns 0.
int TGlobalConfig::ReadBinaryData(const QString &Section, const QString &Name, void *Buffer, int BufSize)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (s->SourceType == stRegistry) {
        if (!OpenRegistry(*s) || !FRegistry->ValueExists(Name))
            return 0;
        return FRegistry->ReadBinaryData(Name, Buffer, BufSize);
    }
    bool found = false;
    const QByteArray data = ReadBinary(*s, Name, found);
    const int n = int(std::min<qsizetype>(data.size(), std::max(BufSize, 0)));
    if (n > 0)
        std::memcpy(Buffer, data.constData(), size_t(n));
    return n;
}

qint64 TGlobalConfig::ReadBinaryStream(const QString &Section, const QString &Name, QIODevice &Value)
{
    TSectionHashItem *s = FindSection(Section, true);
    bool found = false;
    const QByteArray data = ReadBinary(*s, Name, found);
    if (!found)
        return 0;
    const qint64 oldPos = Value.pos();
    if (auto *buffer = qobject_cast<QBuffer *>(&Value)) {
        // A memory stream grows by the count and receives the bytes at its position, which it keeps.
        QByteArray &bytes = buffer->buffer();
        bytes.resize(bytes.size() + data.size());
        std::memcpy(bytes.data() + oldPos, data.constData(), size_t(data.size()));
        buffer->seek(oldPos);
        return bytes.size() - oldPos;
    }
    // A device of another kind is written at its position, which moves on past the data, whereas
    // the QBuffer branch puts the position back.
    Value.write(data);
    return Value.size() - oldPos;
}

// A registry list is returned as it is. Data of another type, and ini data, is decoded as the line
// text that linesToBytes produces. A missing value leaves Value empty and returns 0.
int TGlobalConfig::ReadStrings(const QString &Section, const QString &Name, QStringList &Value)
{
    Value.clear();
    TSectionHashItem *s = FindSection(Section, true);
    if (s->SourceType == stRegistry && OpenRegistry(*s) && FRegistry->GetDataType(Name) == TRegDataType::rdMultiString) {
        Value = FRegistry->ReadMultiString(Name);
        return int(Value.size());
    }
    bool found = false;
    Value = bytesToLines(ReadBinary(*s, Name, found));
    return int(Value.size());
}

// Either read-only option stops the write. WriteTyped can still keep a value in the cache under
// soExternalReadOnly, but binary data is not cached, so nothing could be kept here.
void TGlobalConfig::WriteBinary(const QString &Section, const QString &Name, const QByteArray &Data)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (s->Options & (soReadOnly | soExternalReadOnly))
        return;
    if (s->SourceType == stRegistry) {
        if (OpenRegistry(*s))
            FRegistry->WriteBinaryData(Name, Data);
    } else if (s->SourceType == stIniFile) {
        OpenIni(*s).WriteBinary(s->Name, Name, Data);
    }
}

void TGlobalConfig::WriteBinaryData(const QString &Section, const QString &Name, const void *Buffer, int BufSize)
{
    // QByteArray takes a negative length as a request to look for a terminating zero, so sizes
    // below 1 must become an empty array before they reach it.
    WriteBinary(Section, Name, BufSize > 0 ? QByteArray(static_cast<const char *>(Buffer), BufSize) : QByteArray());
}

// Stores what lies from the current position to the end. A QBuffer keeps its position, while
// another device is read to its end and left there.
void TGlobalConfig::WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value)
{
    QByteArray data;
    if (auto *buffer = qobject_cast<QBuffer *>(&Value))
        data = buffer->data().mid(buffer->pos());
    else
        data = Value.readAll();
    WriteBinary(Section, Name, data);
}

void TGlobalConfig::WriteStrings(const QString &Section, const QString &Name, const QStringList &Value)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (s->Options & (soReadOnly | soExternalReadOnly))
        return;
    // The registry keeps a list as a list; an ini file as the hexadecimal text of its lines.
    if (s->SourceType == stRegistry) {
        if (OpenRegistry(*s))
            FRegistry->WriteMultiString(Name, Value);
        return;
    }
    WriteBinary(Section, Name, linesToBytes(Value));
}

// --- typed writes -------------------------------------------------------------------------------

void TGlobalConfig::WriteTyped(const QString &Section, const QString &Name, const QVariant &Value)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (s->Options.testFlag(soReadOnly))
        return;
    // With soExternalReadOnly the source is skipped but the value still reaches the cache, so the
    // program sees its own change as long as this object lives and the registry or file stays as
    // it was.
    if (!s->Options.testFlag(soExternalReadOnly)) {
        if (s->SourceType == stRegistry) {
            if (!OpenRegistry(*s))
                return; // a key that cannot be made takes no writes, not even into the cache
            // The variant's type picks the registry type, so callers must pass exactly Int, Double
            // or QDateTime to get a typed value; the rest is stored as a string.
            switch (Value.typeId()) {
            case QMetaType::Int: FRegistry->WriteInteger(Name, Value.toInt()); break;
            case QMetaType::Double: FRegistry->WriteFloat(Name, Value.toDouble()); break;
            case QMetaType::QDateTime: FRegistry->WriteDateTime(Name, Value.toDateTime()); break;
            default: FRegistry->WriteString(Name, Value.toString());
            }
        } else if (s->SourceType == stIniFile) {
            OpenIni(*s).WriteString(s->Name, Name, variantText(Value));
        }
    }
    // Comes last, so that a value is cached only after the source step has been passed. With
    // soNoHash it does nothing.
    Cache(*s, Name, Value);
}

void TGlobalConfig::WriteInteger(const QString &Section, const QString &Name, int Value)
{
    WriteTyped(Section, Name, Value);
}

// Stored as the integer 1 or 0, the form in which ReadBoolean expects it, and not as a "True" or
// "False" text.
void TGlobalConfig::WriteBoolean(const QString &Section, const QString &Name, bool Value)
{
    WriteTyped(Section, Name, Value ? 1 : 0);
}

void TGlobalConfig::WriteString(const QString &Section, const QString &Name, const QString &Value)
{
    WriteTyped(Section, Name, Value);
}

void TGlobalConfig::WriteWString(const QString &Section, const QString &Name, const QString &Value)
{
    WriteTyped(Section, Name, Value);
}

void TGlobalConfig::WriteFloat(const QString &Section, const QString &Name, double Value)
{
    WriteTyped(Section, Name, Value);
}

void TGlobalConfig::WriteDateTime(const QString &Section, const QString &Name, const QDateTime &Value)
{
    WriteTyped(Section, Name, Value);
}

// Accepts what variantDateTime can convert, text and day counts included. The conversion runs
// before the write, so a value that is no date raises EConvertError and leaves the stored one
// unchanged.
void TGlobalConfig::WriteDateTimeV(const QString &Section, const QString &Name, const QVariant &Value)
{
    if (!Value.isValid() || isNullVariant(Value))
        DeleteKey(Section, Name);
    else
        WriteDateTime(Section, Name, variantDateTime(Value));
}

void TGlobalConfig::WriteVariant(const QString &Section, const QString &Name, const QVariant &Value)
{
    if (!Value.isValid())
        DeleteKey(Section, Name);
    else
        WriteString(Section, Name, variantText(Value));
}

// Stores only what differs from the default. Deleting instead of writing means that a reader must
// pass the same Default to get the value back, and that a default changed later takes effect for
// everyone who kept the old one. The other overloads with a Default work alike.
void TGlobalConfig::WriteString(const QString &Section, const QString &Name, const QString &Value, const QString &Default)
{
    if (Value == Default)
        DeleteKey(Section, Name);
    else
        WriteString(Section, Name, Value);
}

void TGlobalConfig::WriteWString(const QString &Section, const QString &Name, const QString &Value, const QString &Default)
{
    WriteString(Section, Name, Value, Default);
}

void TGlobalConfig::WriteInteger(const QString &Section, const QString &Name, int Value, int Default)
{
    if (Value == Default)
        DeleteKey(Section, Name);
    else
        WriteInteger(Section, Name, Value);
}

// The comparison is exact: 0.1 + 0.2 against a Default of 0.3 counts as different and is written.
void TGlobalConfig::WriteFloat(const QString &Section, const QString &Name, double Value, double Default)
{
    if (Value == Default)
        DeleteKey(Section, Name);
    else
        WriteFloat(Section, Name, Value);
}

// QDateTime compares moments, so the same instant given in two time zones equals the default and
// is deleted.
void TGlobalConfig::WriteDateTime(const QString &Section, const QString &Name, const QDateTime &Value,
                                  const QDateTime &Default)
{
    if (Value == Default)
        DeleteKey(Section, Name);
    else
        WriteDateTime(Section, Name, Value);
}

void TGlobalConfig::WriteBoolean(const QString &Section, const QString &Name, bool Value, bool Default)
{
    if (Value == Default)
        DeleteKey(Section, Name);
    else
        WriteBoolean(Section, Name, Value);
}

void TGlobalConfig::WriteBinaryData(const QString &Section, const QString &Name, const void *Buffer, int BufSize,
                                    bool DeleteIfSizeIsZero)
{
    if (DeleteIfSizeIsZero && BufSize <= 0)
        DeleteKey(Section, Name);
    else
        WriteBinaryData(Section, Name, Buffer, BufSize);
}

void TGlobalConfig::WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value,
                                      bool DeleteIfSizeIsZero)
{
    // What counts is the data left after the current position: a stream that has been read to its
    // end counts as empty and deletes the value.
    if (DeleteIfSizeIsZero && Value.bytesAvailable() <= 0)
        DeleteKey(Section, Name);
    else
        WriteBinaryStream(Section, Name, Value);
}

// --- passwords ----------------------------------------------------------------------------------

QString TGlobalConfig::SecretKey(const TSectionHashItem &S, const QString &Name) const
{
    // Where the value would live, so that programs with their own "setup" keys keep apart; in
    // lower case, since names are found ignoring case and the secret store's keys are exact.
    switch (S.SourceType) {
    case stRegistry:
        // The value's full registry path, as in "\software\app\setup\password" for the name
        // "Password". Changing how this key is built would leave secrets already stored out of
        // reach.
        return lower(RegistryKeyPath(S) + QLatin1Char('\\') + Name);
    case stIniFile:
        // The file path keeps its case because file names differ by case here; only the section
        // and the name are lowered. The path is made absolute, so that a relative and a full path
        // to one file lead to the same secret: "/etc/App.ini[server]password".
        return QFileInfo(S.Path).absoluteFilePath() + lower(QLatin1Char('[') + S.Name + QLatin1Char(']') + Name);
    case stMemory:
        break;
    }
    return lower(S.Name + QLatin1Char('\\') + Name);
}

// A memory section has no lasting place for a secret, and soExternalReadOnly forbids lasting
// changes, so both keep passwords only as long as this object lives.
bool TGlobalConfig::KeepsPasswordInMemory(const TSectionHashItem &S) const
{
    return S.SourceType == stMemory || S.Options.testFlag(soExternalReadOnly);
}

void TGlobalConfig::WritePassword(const QString &Section, const QString &Name, const QString &AValue,
                                  const QString &DefValue)
{
    TSectionHashItem *s = FindSection(Section, true);
    if (s->Options.testFlag(soReadOnly))
        return;
    // The same key is built in ReadPassword and DeleteKey, and ClearSection relies on its
    // beginning; the four must change together.
    const QString memoryKey = lower(s->Name) + QLatin1Char('\n') + lower(Name);
    if (KeepsPasswordInMemory(*s)) {
        // A default needs no entry, and with soNoHash nothing may be held in memory. Removing the
        // entry also drops a password set earlier, which would otherwise still be found by
        // ReadPassword.
        if (AValue == DefValue || s->Options.testFlag(soNoHash))
            FMemoryPasswords.remove(memoryKey);
        else
            FMemoryPasswords.insert(memoryKey, AValue);
        return;
    }
    if (!FSecretStore) {
        // Names the password and its section; the value itself must stay out of the log. The
        // caller gets no error, here or when the store refuses the write.
        qDebug().noquote() << QStringLiteral("WritePassword: no secret store, password \"%1\" of section \"%2\" not kept")
                                  .arg(Name, Section);
        return;
    }
    const QString key = SecretKey(*s, Name);
    // As in the overloads with a Default, a value equal to it is deleted instead of stored, and
    // ReadPassword then answers with its own DefValue.
    if (AValue == DefValue) {
        FSecretStore->DeleteSecret(key);
        return;
    }
    if (!FSecretStore->WriteSecret(key, AValue))
        qDebug().noquote() << QStringLiteral("WritePassword: password \"%1\" of section \"%2\" not kept: %3")
                                  .arg(Name, Section, FSecretStore->LastError());
}

QString TGlobalConfig::ReadPassword(const QString &Section, const QString &Name, const QString &DefValue)
{
    TSectionHashItem *s = FindSection(Section, true);
    // Memory comes first, so a password set during the session for an soExternalReadOnly section
    // hides the one in the secret store.
    const auto it = FMemoryPasswords.constFind(lower(s->Name) + QLatin1Char('\n') + lower(Name));
    if (it != FMemoryPasswords.constEnd())
        return *it;
    if (s->SourceType == stMemory || !FSecretStore)
        return DefValue;
    QString secret;
    // An empty secret counts as none, so an empty password cannot be told from a missing one and
    // yields DefValue.
    if (!FSecretStore->ReadSecret(SecretKey(*s, Name), secret) || secret.isEmpty())
        return DefValue;
    return secret;
}

// --- the process's store ------------------------------------------------------------------------

TGlobalConfig *GlobalConfig()
{
    // Null before CreateGlobalConfig and after FreeGlobalConfig. The store stays owned here, so
    // callers must not delete the pointer.
    return g_globalConfig.get();
}

// A second call replaces the store: the new one is built first, then the old one is destroyed with
// its cache, registered sections and passwords in memory. Pointers and references to the old one
// are invalid from then on.
TGlobalConfig &CreateGlobalConfig(const QString &ADefaultRegistryRoot)
{
    g_globalConfig = std::make_unique<TGlobalConfig>(ADefaultRegistryRoot);
    return *g_globalConfig;
}

void FreeGlobalConfig()
{
    g_globalConfig.reset();
}

// This and the two functions after it can be called at any time: while no store exists they return
// Default.
int GlobalReadInteger(const QString &Section, const QString &Name, int Default)
{
    TGlobalConfig *cfg = GlobalConfig();
    return cfg ? cfg->ReadInteger(Section, Name, Default) : Default;
}

bool GlobalReadBoolean(const QString &Section, const QString &Name, bool Default)
{
    TGlobalConfig *cfg = GlobalConfig();
    return cfg ? cfg->ReadBoolean(Section, Name, Default) : Default;
}

QString GlobalReadString(const QString &Section, const QString &Name, const QString &Default)
{
    TGlobalConfig *cfg = GlobalConfig();
    return cfg ? cfg->ReadString(Section, Name, Default) : Default;
}

// Call once per store, before any of these sections is read or written, since RegisterSection
// throws for a known name. The file's sections are loaded at once and changes to them stay in
// memory; they share one path, so OpenIni opens the file once for the whole loop.
void RegisterStandardSections(TGlobalConfig &Config, const QString &IniPath)
{
    static const char *const iniSections[] = {"server",        "debug",    "forms",         "mui",
                                              "servers_list",  "whois_servers", "listings", "cl_info_colors"};
    for (const char *name : iniSections)
        Config.RegisterSection(QString::fromLatin1(name), stIniFile, soExternalReadOnly | soLoadAll, IniPath);
    Config.RegisterSection(QStringLiteral("setup"), stRegistry, soLoadAll);
    // With soAliasOnly the values sit directly in the BrovixRegistryKey key, with no "last_login"
    // subkey. Without soLoadAll they are read one by one as they are asked for.
    Config.RegisterSection(QStringLiteral("last_login"), stRegistry, soAliasOnly, BrovixRegistryKey);
    if (IniPath.isEmpty())
        qDebug().noquote() << "ini file not found";
    else
        qDebug().noquote() << "ini file: " + IniPath;
}
