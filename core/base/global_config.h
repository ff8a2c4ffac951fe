#pragma once
// The settings store of a program: named sections over a registry key of the current user, a
// section of an ini file, or memory alone, with a cache of the values seen.
//
// Names are compared ignoring letter case. Values are cached as QVariant (int, QString, double
// or QDateTime: whichever was last read or written); binary data and string lists are never
// cached. Passwords go to the desktop's secret store (TSecretStore), never to a key or ini file
// and never into the value cache; where no secret store runs, WritePassword keeps nothing.
// Used from the user-interface thread only.

#include "base/secret_store.h"
#include "ground/exceptions.h"

#include <QDateTime>
#include <QFlags>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <unordered_map>

class TRegistry;
class TIniFile;

enum TSectionSourceType : quint8 {
    stMemory,   // values live only in the cache
    stRegistry, // values of one registry key under the current user
    stIniFile,  // the keys of one section of an ini file
};

enum TSectionOption : quint8 {
    soReadOnly = 1,         // no write, delete or clear has any effect, not even on the cache
    soExternalReadOnly = 2, // writes, deletes and clears reach the cache only; binary writes do nothing
    soNoHash = 4,           // nothing is cached
    soLoadAll = 8,          // all values are read into the cache when the section is registered
    soAliasOnly = 16,       // the registry key is the section's path itself, without the section name
};
Q_DECLARE_FLAGS(TSectionOptions, TSectionOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSectionOptions)

// The suite's common registry key.
inline constexpr QLatin1String BrovixRegistryKey("\\Software\\Korvald\\Brovix3");

class TGlobalConfig
{
public:
    explicit TGlobalConfig(const QString &ADefaultRegistryRoot);
    ~TGlobalConfig();
    TGlobalConfig(const TGlobalConfig &) = delete;
    TGlobalConfig &operator=(const TGlobalConfig &) = delete;

    // Raises Exception "[GlobalConfig] Section already exists ("name")" for a known name, also one
    // that an operation created on the fly.
    void RegisterSection(const QString &Section, TSectionSourceType SourceType, TSectionOptions Options,
                         const QString &Path = QString());
    QString GetSectionPath(const QString &Section) const;
    void ClearSection(const QString &Section, bool FullClear = false);
    // One "name=value" line per cached value, in the order the values entered the cache.
    void ReadSection(const QString &Section, QStringList &Values) const;
    bool ValueExists(const QString &Section, const QString &Name);
    void DeleteKey(const QString &Section, const QString &Name);

    int ReadInteger(const QString &Section, const QString &Name, int DefValue);
    bool ReadBoolean(const QString &Section, const QString &Name, bool DefValue);
    QString ReadString(const QString &Section, const QString &Name, const QString &DefValue);
    QString ReadWString(const QString &Section, const QString &Name, const QString &DefValue);
    double ReadFloat(const QString &Section, const QString &Name, double DefValue);
    QDateTime ReadDateTime(const QString &Section, const QString &Name, const QDateTime &DefValue);
    // Null variant for the null date.
    QVariant ReadDateTimeV(const QString &Section, const QString &Name);
    // Unassigned (invalid) when the value does not exist, null for an empty text, else the text.
    QVariant ReadVariant(const QString &Section, const QString &Name);
    // Bytes copied into Buffer; 0 when absent.
    int ReadBinaryData(const QString &Section, const QString &Name, void *Buffer, int BufSize);
    // The bytes are placed into Value at its position: a QBuffer grows by their count and keeps its
    // position; another device is left after them. Returns the new size minus the old position.
    qint64 ReadBinaryStream(const QString &Section, const QString &Name, QIODevice &Value);
    // Returns the number of lines; Value is emptied first.
    int ReadStrings(const QString &Section, const QString &Name, QStringList &Value);
    QString ReadPassword(const QString &Section, const QString &Name, const QString &DefValue);

    void WriteInteger(const QString &Section, const QString &Name, int Value);
    void WriteBoolean(const QString &Section, const QString &Name, bool Value);
    void WriteString(const QString &Section, const QString &Name, const QString &Value);
    void WriteWString(const QString &Section, const QString &Name, const QString &Value);
    void WriteFloat(const QString &Section, const QString &Name, double Value);
    void WriteDateTime(const QString &Section, const QString &Name, const QDateTime &Value);
    void WriteDateTimeV(const QString &Section, const QString &Name, const QVariant &Value);
    void WriteVariant(const QString &Section, const QString &Name, const QVariant &Value);
    void WriteBinaryData(const QString &Section, const QString &Name, const void *Buffer, int BufSize);
    // The device's bytes from its position to its end; a QBuffer keeps its position.
    void WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value);
    void WriteStrings(const QString &Section, const QString &Name, const QStringList &Value);
    void WritePassword(const QString &Section, const QString &Name, const QString &AValue, const QString &DefValue);

    // Writes that delete the value instead when it equals the default.
    void WriteString(const QString &Section, const QString &Name, const QString &Value, const QString &Default);
    void WriteWString(const QString &Section, const QString &Name, const QString &Value, const QString &Default);
    void WriteInteger(const QString &Section, const QString &Name, int Value, int Default);
    void WriteFloat(const QString &Section, const QString &Name, double Value, double Default);
    void WriteDateTime(const QString &Section, const QString &Name, const QDateTime &Value, const QDateTime &Default);
    void WriteBoolean(const QString &Section, const QString &Name, bool Value, bool Default);
    void WriteBinaryData(const QString &Section, const QString &Name, const void *Buffer, int BufSize,
                         bool DeleteIfSizeIsZero);
    void WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value, bool DeleteIfSizeIsZero);

    // The keychain by default; a test plugs in its own.
    void SetSecretStore(std::unique_ptr<TSecretStore> Store);
    TSecretStore *SecretStore() const { return FSecretStore.get(); }

    const QString &RootPath() const { return FRootPath; }

private:
    struct TCachedValue
    {
        QString Name;
        QVariant Value;
        quint64 Order = 0;
    };
    struct TSectionHashItem
    {
        QString Name;
        TSectionSourceType SourceType = stRegistry;
        TSectionOptions Options;
        QString Path;
        QHash<QString, TCachedValue> Values; // by lower-case name
        quint64 NextOrder = 0;
    };

    TSectionHashItem *FindSection(const QString &Section, bool Create);
    const TSectionHashItem *FindSection(const QString &Section) const;
    bool OpenRegistry(const TSectionHashItem &S);
    TIniFile &OpenIni(const TSectionHashItem &S);
    QString RegistryKeyPath(const TSectionHashItem &S) const;
    const QVariant *Cached(const TSectionHashItem &S, const QString &Name) const;
    void Cache(TSectionHashItem &S, const QString &Name, const QVariant &Value);
    void Uncache(TSectionHashItem &S, const QString &Name);
    void LoadAll(TSectionHashItem &S);
    QByteArray ReadBinary(TSectionHashItem &S, const QString &Name, bool &Found);
    void WriteBinary(const QString &Section, const QString &Name, const QByteArray &Data);
    void WriteTyped(const QString &Section, const QString &Name, const QVariant &Value);
    QString SecretKey(const TSectionHashItem &S, const QString &Name) const;
    bool KeepsPasswordInMemory(const TSectionHashItem &S) const;

    std::unique_ptr<TRegistry> FRegistry;
    QString FRootPath;
    std::unique_ptr<TIniFile> FIniFile;
    std::unordered_map<QString, std::unique_ptr<TSectionHashItem>> FSectionsHash; // by lower-case name
    mutable TSectionHashItem *FLastSection = nullptr;
    std::unique_ptr<TSecretStore> FSecretStore;
    // Passwords of sections whose writes reach the cache only, kept apart from the value cache so
    // that no listing shows them.
    QHash<QString, QString> FMemoryPasswords;
};

// The process's settings store; null before CreateGlobalConfig and after FreeGlobalConfig.
TGlobalConfig *GlobalConfig();
// Creates the process's store with the program's registry key as default root, replacing any
// earlier one.
TGlobalConfig &CreateGlobalConfig(const QString &ADefaultRegistryRoot);
void FreeGlobalConfig();

// A value of the process's store; the default while there is no store.
int GlobalReadInteger(const QString &Section, const QString &Name, int Default);
bool GlobalReadBoolean(const QString &Section, const QString &Name, bool Default);
QString GlobalReadString(const QString &Section, const QString &Name, const QString &Default);

// The sections every program registers at start-up: the ini sections "server", "debug",
// "forms", "mui", "servers_list", "whois_servers", "listings" and "cl_info_colors" of IniPath
// (read-only for the file, all loaded), "setup" under the store's root (all loaded) and
// "last_login" in the suite's common key. Writes the debug line "ini file: " and the path, or
// "ini file not found" when IniPath is empty.
void RegisterStandardSections(TGlobalConfig &Config, const QString &IniPath);
