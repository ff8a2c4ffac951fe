#pragma once
// The catalogue of custom parameters: category types, their categories (nested), the parameter
// types of each category, and the filters that say which parameters an entity offers by one of
// its reference values. Uniqueness of a category name and of a parameter code is the database's
// (its indexes); a default value is checked here against its value type before it is stored.

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TCategoryType
{
    QString Code, Name, Remark;
};

struct TParamCategory
{
    qint64 Id = 0, ParentId = 0; // 0: none (a new category, a top-level category)
    QString CategoryType, Name, Code;
};

struct TParamType
{
    QString Code; // the key, case-sensitive
    qint64 CategoryId = 0;
    QString Name, ValueType = QStringLiteral("C"), DefValue, DisplayDefValue, ListName, ServiceClass, Remark, Mask;
    bool Required = false, NotUnique = false, Hidden = false, Unique = false, NoTrim = false, ReadOnly = false;
    QString Position; // integer as typed; empty for none
};

// A new parameter type of a category, with the defaults of a new record.
TParamType NewParamType(qint64 ACategoryId);
// The value types of custom parameters, in their order: code and name.
QList<QPair<QString, QString>> ParamValueTypes();
// The name of a value type, "( неизв. тип )" for a code without one.
QString ParamValueTypeName(const QString &ACode);
// The message for a default value the value type does not accept; empty when it is valid
// (empty text and types without a check are always valid). Money is checked as exact decimal.
QString ParamDefaultError(const QString &AValueType, const QString &AText);
// Whether a category name matches a search pattern: an empty pattern, a contained text, or the
// whole name by the wildcards '*' and '?', all without regard to case.
bool ParamNameMatches(const QString &AName, const QString &APattern);

class TParamCatalogue
{
public:
    TParamCatalogue() = delete;

    static QList<TCategoryType> CategoryTypes(TbuDBConnection *ADB);
    static QList<TParamCategory> Categories(TbuDBConnection *ADB);
    // The parameter types of one category in their order (position, name), or of all (0).
    static QList<TParamType> Types(TbuDBConnection *ADB, qint64 ACategoryId);
    // The list types and service classes a parameter type may name: code and name.
    static QList<QPair<QString, QString>> ListTypes(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> ServiceClasses(TbuDBConnection *ADB);

    // Each write commits itself. A category name or a parameter code already taken raises
    // EbvxException with the message the user sees; a default the type refuses as well.
    static qint64 SaveCategory(TbuDBConnection *ADB, const TParamCategory &ACategory);
    static void DeleteCategory(TbuDBConnection *ADB, qint64 AId);
    // AOldCode empty: a new parameter type.
    static void SaveType(TbuDBConnection *ADB, const QString &AOldCode, const TParamType &AType);
    static void DeleteType(TbuDBConnection *ADB, const QString &ACode);
};

// One filter: which entity table, which of its fields points into which reference table, and
// which table holds the entity's parameter values.
struct TCustomParamTable
{
    qint64 Id = 0;
    QString DataTable, DataTableName, DtKeyField, ParamTable, FilteringTable, FtKeyField, FtDataField;
};

struct TFilterValue
{
    QString Key;     // the reference value as text; empty for entities without one
    QString Caption; // what the list shows
};

class TCustomParamFilters
{
public:
    TCustomParamFilters() = delete;

    static QList<TCustomParamTable> Tables(TbuDBConnection *ADB);
    // Checks the named tables and fields against the catalogue; commits.
    static qint64 SaveTable(TbuDBConnection *ADB, const TCustomParamTable &ATable);
    static void DeleteTable(TbuDBConnection *ADB, qint64 AId);
    // The reference values of a filter sorted by caption, led by the "no value" item when the
    // entity's field may be empty.
    static QList<TFilterValue> Values(TbuDBConnection *ADB, qint64 AId);
    // The category types stored in a parameters table, in their order.
    static QStringList CategoryTypesOf(TbuDBConnection *ADB, const QString &AParamTable);
    // The parameter codes ticked for a reference value (compared exactly).
    static QSet<QString> Ticked(TbuDBConnection *ADB, qint64 AId, const QString &AValue);
    // Stores ticked codes that have no row and drops the rows of unticked ones, in one
    // transaction; codes in neither set are left as they are. Returns how many rows it wrote.
    static int Save(TbuDBConnection *ADB, qint64 AId, const QString &AValue, const QSet<QString> &ATicked,
                    const QSet<QString> &AUnticked);
};

inline const QString &NoFilterValueCaption()
{
    static const QString s = QStringLiteral("( значение не определено )");
    return s;
}
