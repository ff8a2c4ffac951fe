#pragma once
// The current user's registry, kept as typed key files of our own.
//
// A key path such as "\Software\Korvald\Brovix3\bxClients\setup" is a folder below
// $XDG_CONFIG_HOME/Korvald/Brovix3 ("bxclients/setup"); keys outside "\Software\Korvald\Brovix3"
// go below its folder "%hkcu". Key names are compared ignoring letter case, so folder names are
// lower case; characters other than letters, digits, "_" and "-" are written as %XX of their
// UTF-8 bytes, so no key name can climb out of the tree. The values of a key live in the file
// "values.key" of its folder, with their types; every change re-reads that file under a lock and
// saves it whole, so programs writing the same key at once keep each other's values.

#include "ground/exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary, rdMultiString };

class TRegistry
{
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // A path with a leading backslash starts at the root, one without at the open key.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();
    // The open key's path without the leading backslash; empty when none is open.
    QString CurrentPath() const { return m_currentPath; }
    bool KeyExists(const QString &key) const;
    // Removes the key with all its subkeys and values.
    bool DeleteKey(const QString &key);

    // The operations below work on the open key.
    QStringList GetValueNames();
    QStringList GetKeyNames() const;
    bool ValueExists(const QString &name);
    TRegDataType GetDataType(const QString &name);
    // Bytes the value takes as the platform stores it; -1 for a missing value.
    int GetDataSize(const QString &name);

    // Typed reads raise ERegistryException for a missing value or one of another type.
    int ReadInteger(const QString &name);
    QString ReadString(const QString &name);
    QStringList ReadMultiString(const QString &name);
    QByteArray ReadBinaryData(const QString &name);
    // Also refuses a value larger than bufSize; returns the bytes copied.
    int ReadBinaryData(const QString &name, void *buffer, int bufSize);
    // 8-byte binary values.
    double ReadFloat(const QString &name);
    QDateTime ReadDateTime(const QString &name);

    // Writes raise ERegistryException when the key file cannot be saved.
    void WriteInteger(const QString &name, int value);
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    void WriteMultiString(const QString &name, const QStringList &value);
    void WriteBinaryData(const QString &name, const QByteArray &value);
    void WriteFloat(const QString &name, double value);
    void WriteDateTime(const QString &name, const QDateTime &value);
    bool DeleteValue(const QString &name);
    // Removes every value of the open key in one save.
    void DeleteAllValues();

    // The folder of a key path (absolute, with or without the leading backslash).
    static QString KeyFolder(const QString &keyPath);
    // $XDG_CONFIG_HOME/Korvald/Brovix3
    static QString BaseFolder();

private:
    struct Value
    {
        QString name;
        TRegDataType type = TRegDataType::rdUnknown;
        QVariant data; // QString, int, QByteArray or QStringList
    };
    struct Snapshot
    {
        QList<Value> values;
        QHash<QString, int> index; // lower-case name -> position
        void reindex();
        const Value *find(const QString &name) const;
    };
    struct FileId
    {
        bool exists = false;
        qint64 inode = 0, size = 0, mtimeNs = 0;
        bool operator==(const FileId &) const = default;
    };

    QString absolutePath(const QString &key) const;
    QString valuesFile() const;
    const Snapshot &snapshot();
    const Value &needValue(const QString &name);
    void writeValue(Value value);
    void save(const std::function<bool(Snapshot &)> &change, const QString &name);
    static FileId fileId(const QString &path);
    static bool parse(const QByteArray &content, Snapshot &out);
    static QByteArray serialize(const Snapshot &s);

    QString m_currentPath;
    QString m_folder;
    Snapshot m_snapshot;
    FileId m_loaded;
};
