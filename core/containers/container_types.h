#pragma once
// The small shared vocabulary of the container engine: records and their header, the option and
// state sets, data events, the not-found exceptions and the fixed-capacity field lists that field
// sets travel in.

#include "base/phisical_fields.h"
#include "ground/exceptions.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstring>
#include <functional>
#include <span>

class TbuDataContainer;
class TbuDatabase;
class TbuField;
class TbuDataField;
class TbuFieldList;
class TbuRecordSet;
class TbuBookmark;
class TbuDBConnection;
class TbuDBMetainfo;
class TbuXMLNode;

// A record is one zero-filled block of the container's RecordSize bytes.
using TbuRecord = quint8 *;

// Record header: owning record set, flag word, reserved; the cells start at RecordHeaderSize.
inline constexpr int RecordOwnerOffset = 0;
inline constexpr int RecordFlagsOffset = 8;
inline constexpr int RecordHeaderSize = 20;

// Flag word: last change in bits 0-2, pending state in bits 8-11, failed batch row in bit 12.
inline constexpr quint32 rfLastChangeMask = 0x7;
inline constexpr quint32 rfAdded = 1;
inline constexpr quint32 rfUpdated = 2;
inline constexpr quint32 rfPendingMask = 0xF00;
inline constexpr quint32 rfInsertPending = 0x100;
inline constexpr quint32 rfCommitPending = 0x200;
inline constexpr quint32 rfBatchFailed = 0x1000;
// Inserted in the connection's open transaction; with the key the database gave it.
inline constexpr quint32 rfPostedInTransaction = 0x2000;
inline constexpr quint32 rfKeyFromDatabase = 0x4000;

inline TbuRecordSet *RecordOwner(const quint8 *ARecord)
{
    TbuRecordSet *owner;
    std::memcpy(&owner, ARecord + RecordOwnerOffset, sizeof owner);
    return owner;
}
inline void SetRecordOwner(quint8 *ARecord, TbuRecordSet *AOwner)
{
    std::memcpy(ARecord + RecordOwnerOffset, &AOwner, sizeof AOwner);
}
inline quint32 RecordFlags(const quint8 *ARecord)
{
    quint32 flags;
    std::memcpy(&flags, ARecord + RecordFlagsOffset, sizeof flags);
    return flags;
}
inline void SetRecordFlagWord(quint8 *ARecord, quint32 AFlags)
{
    std::memcpy(ARecord + RecordFlagsOffset, &AFlags, sizeof AFlags);
}

enum TbuRecordInitMode { rimDefault, rimUserDefault, rimNone };
enum TCustomFieldKind { fkData, fkCalc, fkLookup, fkDataLookup };
enum TbuRecordAction { raAdd, raUpdate, raDelete, raClear };

enum TbuDataEvent {
    devBeforeDataChange = 0x01,
    devAfterDataChange = 0x02,
    devBeforeLayoutChange = 0x04,
    devAfterLayoutChange = 0x08,
    devBeforeLocalize = 0x10,
    devAfterLocalize = 0x20,
    devRecordSetDeleted = 0x40,
};
Q_DECLARE_FLAGS(TbuDataEvents, TbuDataEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuDataEvents)

enum TbuEventOption { evoNone, evoInsert, evoUpdate, evoDelete };

enum TbuContainerOption : quint16 {
    tfuAppend = 1 << 0,
    tfuUpdate = 1 << 1,
    tfuClearOnUpdate = 1 << 2,
    tfuRefTable = 1 << 3,
    tfuLocal = 1 << 4,
    tfuCashedDelete = 1 << 5,
    tfuPooled = 1 << 6,
    tfuNoSQLCheckup = 1 << 7,
    tfuDontInclude = 1 << 8,
    tfuDontAutoInvalidate = 1 << 9,
    tfuSmartRefresh = 1 << 10,
    tfuUserHandled = 1 << 11,
    tfuIgnored = 1 << 12,
    tfuNoCheckIgnored = 1 << 13,
};
Q_DECLARE_FLAGS(TbuContainerOptions, TbuContainerOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuContainerOptions)

enum TbuContainerState {
    csuExternalLoaded = 1 << 0,
    csuNeedRefresh = 1 << 1,
    csuNeedSmartRefresh = 1 << 2,
    csuIgnoredChecked = 1 << 3,
    csuFieldsIgnoredChecked = 1 << 4,
};
Q_DECLARE_FLAGS(TbuContainerStates, TbuContainerState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuContainerStates)

enum TbuFieldOption : quint32 {
    ffuNotVisible = 1u << 0,
    ffuPrimaryKey = 1u << 1,
    ffuDefSortAsc = 1u << 2,
    ffuDefSortDesc = 1u << 3,
    ffuUserNotVisible = 1u << 4,
    ffuStreamable = 1u << 5,
    ffuLocal = 1u << 6,
    ffuRequired = 1u << 7,
    ffuZeroAsNull = 1u << 8,
    ffuSQLSkipInsert = 1u << 9,
    ffuSQLSkipUpdate = 1u << 10,
    ffuSQLSkipSelect = 1u << 11,
    ffuSQLSkipInsertNull = 1u << 12,
    ffuSQLWhere = 1u << 13,
    ffuSQLSkipWhere = 1u << 14,
    ffuNumericCompare = 1u << 15,
    ffuUnsigned = 1u << 16,
    ffuNoCheckup = 1u << 17,
    ffuCaseSensitive = 1u << 18,
    ffuIgnored = 1u << 19,
    ffuNoCheckIgnored = 1u << 20,
    ffuDefaultAsNull = 1u << 21,
    ffuNullAsDefault = 1u << 22,
    ffuNullable = 1u << 23,
    ffuGroupUseLookupTree = 1u << 24,
    ffuLocalizable = 1u << 25,
    ffuNoTrimOnInput = 1u << 26,
};
Q_DECLARE_FLAGS(TbuFieldOptions, TbuFieldOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuFieldOptions)

// ---- exceptions ----

class EObjectNotFound : public Exception
{
public:
    EObjectNotFound(const QString &AObjectType, const QString &AObjectName);
    const QString &ObjectType() const { return FObjectType; }
    const QString &ObjectName() const { return FObjectName; }

private:
    QString FObjectType;
    QString FObjectName;
};

class EContainerNotFound : public EObjectNotFound
{
public:
    explicit EContainerNotFound(const QString &AContainerName)
        : EObjectNotFound(QStringLiteral("Container"), AContainerName)
    {
    }
    static EContainerNotFound CreateError(const QString &AContainerName) { return EContainerNotFound(AContainerName); }
};

class EFieldNotFound : public EObjectNotFound
{
public:
    EFieldNotFound(const QString &AContainerName, const QString &AFieldName)
        : EObjectNotFound(QStringLiteral("Field"), AContainerName + u'.' + AFieldName)
    {
    }
    static EFieldNotFound CreateError(const QString &AContainerName, const QString &AFieldName)
    {
        return EFieldNotFound(AContainerName, AFieldName);
    }
};

class EActionNotFound : public EObjectNotFound
{
public:
    explicit EActionNotFound(const QString &AActionName) : EObjectNotFound(QStringLiteral("Action"), AActionName) {}
};

class EProcedureNotFound : public EObjectNotFound
{
public:
    explicit EProcedureNotFound(const QString &AName) : EObjectNotFound(QStringLiteral("Procedure"), AName) {}
};

class EFunctionNotFound : public EObjectNotFound
{
public:
    explicit EFunctionNotFound(const QString &AName) : EObjectNotFound(QStringLiteral("Function"), AName) {}
};

inline constexpr int MaxInternalFields = 192;

class EInternalFieldList : public Exception
{
public:
    EInternalFieldList() : Exception(QStringLiteral("Too many data fields")) {}
    static void CheckCanSetCount(int AValue)
    {
        if (AValue > MaxInternalFields)
            throw EInternalFieldList();
    }
    static void CheckCanAdd(int ACount)
    {
        if (ACount + 1 > MaxInternalFields)
            throw EInternalFieldList();
    }
};

// A list of values of the wrong length for its fields: raised instead of reading past its end.
class EValueCountMismatch : public Exception
{
public:
    EValueCountMismatch(const QString &AWhere, int AValues, int AFields);
};
// Raises EValueCountMismatch unless AValues == AFields.
void CheckValueCount(const char *AWhere, int AValues, int AFields);

// ---- fixed-capacity field lists ----

using TbuFieldArray = QList<TbuField *>;

class TInternalFieldList
{
public:
    int Count() const { return FCount; }
    void SetCount(int AValue);
    TbuField *operator[](int Index) const { return FFields[Index]; }
    TbuField *Items(int Index) const { return FFields[Index]; }
    void Clear() { FCount = 0; }
    void Add(TbuField *AField)
    {
        EInternalFieldList::CheckCanAdd(FCount);
        FFields[FCount++] = AField;
    }
    int IndexOf(const TbuField *AField) const;
    // Not longer than AList, and position by position both fields have the same root field.
    bool IsCompatibleWith(const TInternalFieldList &AList) const;
    void Assign(const TInternalFieldList &ASource);
    void FromArray(std::span<TbuField *const> AFields);
    void FromList(const QList<TbuField *> &AList);
    void ToList(QList<TbuField *> &AList) const;
    QList<TbuField *> ToList() const;
    TbuField *const *begin() const { return FFields; }
    TbuField *const *end() const { return FFields + FCount; }

private:
    int FCount = 0;
    TbuField *FFields[MaxInternalFields];
};

// Key fields and, for field i, the cell its value is compared with.
struct TLocateRecord
{
    TInternalFieldList FFields;
    const void *FPValues[MaxInternalFields];

    // Points each value at the field's cell in ARecord (no copy).
    void Init(const TInternalFieldList &AFields, const quint8 *ARecord);
};

// The Variant array of several values (QVariantList), the plain value for one field.
using TbuValues = std::span<const QVariant>;
