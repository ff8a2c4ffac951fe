#pragma once
// What the address code needs of the session: the questions about the connected schema, the
// containers and procedures of the application data module, the settings store and the system
// clipboard. The session supplies them at start-up (TbvxAddress::SetServices); the address code
// owns none of them and keeps no data of its own.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

// One record of a container as the address code reads it: field name -> value. Name fields
// hold the fields' display texts; a missing field or a null reads as 0 or the empty text.
class TAddressRow
{
public:
    TAddressRow() = default;
    TAddressRow(std::initializer_list<std::pair<QString, QVariant>> values) : FValues(values) {}

    void Set(const QString &field, const QVariant &value) { FValues.insert(field, value); }
    bool Has(const QString &field) const { return FValues.contains(field); }
    bool IsNull(const QString &field) const;
    QString AsString(const QString &field) const;
    qint64 AsInteger(const QString &field) const;
    const QHash<QString, QVariant> &Values() const { return FValues; }

private:
    QHash<QString, QVariant> FValues;
};

// The address mode follows the connected schema: which of the metadata objects exist there.
class IAddressSchema
{
public:
    virtual ~IAddressSchema() = default;
    // The stored procedure of that metadata name exists in the connected schema.
    virtual bool IsProcedureExists(const QString &procedure) = 0;
    // The table or view of that container exists.
    virtual bool IsContainerExists(const QString &container) = 0;
    // The column of that field of the container exists.
    virtual bool IsFieldExists(const QString &container, const QString &field) = 0;
    // The global parameter read as a boolean (TbvxGlobalParams.GetBoolean).
    virtual bool GlobalParamBoolean(const QString &code, bool defaultValue) = 0;
};

// The containers, procedures and connection of the application data module. Database errors
// raise; "not found" is no error.
class IAddressData
{
public:
    virtual ~IAddressData() = default;
    // The record of the container with that key: in memory first, else the one row is selected
    // from the database and kept in the container (SQLFindRecord). Nothing when the database
    // has no such row either.
    virtual std::optional<TAddressRow> FindRecord(const QString &container, const QString &keyField,
                                                  qint64 key) = 0;
    // Brings the records of those keys that are not in memory yet into the container, in few
    // selects; keys without a row stay missing. By default one FindRecord per key.
    virtual void FindRecords(const QString &container, const QString &keyField, const QList<qint64> &keys);
    // The server's display texts of address rows, kept apart from the rows, for the columns that
    // only print them: the texts of the ids not known yet, in few set-based selects. By default
    // the rows themselves are brought in (FindRecords).
    virtual void FindDisplayNames(const QList<qint64> &ids);
    enum class TNameState { Unknown, Missing, Found };
    // The kept text of an address id: Found (Text set), Missing (no such row) or Unknown (not
    // fetched). By default nothing is kept apart: Unknown.
    virtual TNameState CachedDisplayName(qint64 id, QString &Text);
    // Makes sure the whole container is loaded (SQLCheckUp); loads it once.
    virtual void CheckUp(const QString &container) = 0;
    // The first record in memory whose key field equals the key; no database access.
    virtual std::optional<TAddressRow> Locate(const QString &container, const QString &keyField, qint64 key) = 0;
    // Adds a record to the container in memory only.
    virtual void AddRecord(const QString &container, const TAddressRow &row) = 0;
    // A value that changes whenever the container's rows change (added, posted, deleted or
    // reloaded); what is remembered as missing from it is forgotten then.
    virtual qint64 ChangeMark(const QString &container) = 0;
    // Resets every parameter of the procedure to null, sets those given, executes it on the
    // program's connection (no commit) and returns the out parameter named.
    virtual QVariant ExecuteProcedure(const QString &procedure, const QVariantMap &params,
                                      const QString &outParam) = 0;
    // Runs an anonymous block with the in bind variables given and one out bind variable
    // (null before the call) whose value it returns; no commit.
    virtual QVariant ExecuteBlock(const QString &block, const QVariantMap &inBinds, const QString &outBind) = 0;
};

// Where a copied address waits to be pasted.
class IAddressExchange
{
public:
    virtual ~IAddressExchange() = default;
    // String values of the settings store (TGlobalConfig); an empty name is the section's
    // default value.
    virtual QString ReadString(const QString &section, const QString &name, const QString &defaultValue) = 0;
    virtual void WriteString(const QString &section, const QString &name, const QString &value) = 0;
    // Puts the text on the system clipboard; by default through the clipboard writer that the
    // user-interface layer installs, nothing when none is installed.
    virtual void SetClipboardText(const QString &text);
};

// Writes a text to the system clipboard. The address code holds no widgets: the user-interface
// layer installs the writer at start-up (InstallAppWindows in ui/app_windows.h).
using TAddressClipboardWriter = std::function<void(const QString &text)>;
// Returns the previous writer.
TAddressClipboardWriter SetAddressClipboardWriter(TAddressClipboardWriter Writer);

struct TbvxAddressServices
{
    IAddressSchema *Schema = nullptr;
    IAddressData *Data = nullptr;
    IAddressExchange *Exchange = nullptr;
    // The application's exception handler: shows the error to the user.
    std::function<void(const std::exception_ptr &)> ShowException;
};
