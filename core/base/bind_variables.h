#pragma once
// Bind variables that travel with a statement, the ":name" scanner, value lists, and textual
// substitutions applied to SQL templates.

#include "base/phisical_fields.h"
#include "ground/exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;
class TbuBindVariables;

enum TbuBindType { btIn, btOut, btInOut };

enum TbuBindCompareOperation { bcoEq, bcoGt, bcoLt, bcoGtEq, bcoLtEq, bcoNotEq, bcoLike, bcoNotLike };

// The operator text of a comparison ("=", ">", ..., "not like").
QString BindCompareOperationText(TbuBindCompareOperation AOperation);

class TbuBindVariable
{
public:
    TbuBindVariable(TbuDataType ADataType, const QString &ABindName, TbuBindType ABindType);
    virtual ~TbuBindVariable();
    TbuBindVariable(const TbuBindVariable &) = delete;
    TbuBindVariable &operator=(const TbuBindVariable &) = delete;

    TbuBindVariables *Owner() const { return m_owner; }
    TbuDataType DataType() const { return m_dataType; }
    const QString &BindName() const { return m_bindName; }
    TbuBindType BindType() const { return m_bindType; }
    TPhisicalFieldClass Phisical() const { return m_phisical; }
    void *PValue() const { return m_value; }

    bool IsNull() const;
    bool IsNotNull() const { return !IsNull(); }
    void SetNull();

    // The value as SQL text ("null", a number, a quoted literal).
    QString AsSQLValue() const;
    // A secret (a password, a verifier) never shows its value in logs and debug lines.
    bool Secret() const { return m_secret; }
    void SetSecret(bool Value) { m_secret = Value; }
    // The value as logs show it: AsSQLValue, or a mask for a secret that is not null.
    QString AsLogValue() const;

    QVariant AsVariant() const;
    void SetAsVariant(const QVariant &Value);
    QString AsString() const;
    void SetAsString(const QString &Value);
    QString AsWString() const;
    void SetAsWString(const QString &Value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency Value);
    qint32 AsInteger() const;
    void SetAsInteger(qint32 Value);
    qint64 AsInt64() const;
    void SetAsInt64(qint64 Value);
    TDateTime AsDatetime() const;
    void SetAsDatetime(TDateTime Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    bool AsBool() const;
    void SetAsBool(bool Value);
    QChar AsChar() const;
    void SetAsChar(QChar Value);

    // Large-object variables (ftuBLOB, ftuBFile) only: the stream the cell holds and owns.
    QIODevice *AsStream() const;
    void SetAsStream(std::unique_ptr<QIODevice> Value);
    // A new empty in-memory stream in the cell (no Changed).
    void RecreateStream();

protected:
    // Called after every write of the value; stored-procedure parameters react to it.
    virtual void Changed() {}

private:
    friend class TbuBindVariables;
    const TphBLOB &BlobHandler(TPhisicalField::TGetSetMethod AMethod, bool ASet) const;

    TbuBindVariables *m_owner = nullptr;
    TbuDataType m_dataType;
    QString m_bindName;
    TbuBindType m_bindType;
    TPhisicalFieldClass m_phisical;
    void *m_value = nullptr;
    bool m_secret = false;
};

class TbuBindVariables
{
public:
    TbuBindVariables();
    // One variable per element of Params, typed by the element, named by the distinct bind names
    // of Query in order; more elements than names raise EListError.
    TbuBindVariables(const QString &Query, const QVariantList &Params);
    virtual ~TbuBindVariables();
    TbuBindVariables(const TbuBindVariables &) = delete;
    TbuBindVariables &operator=(const TbuBindVariables &) = delete;

    int Count() const { return int(m_items.size()); }
    // The name is compared after normalising: ASCII letters lower-cased, leading ':' removed.
    int IndexOf(const QString &Name) const;
    // Raises Exception "Variable %s already exists" for a name already in the list.
    TbuBindVariable *Add(TbuDataType ADataType, const QString &Name, TbuBindType ABindType);
    TbuBindVariable *Add(const QString &Name, const QVariant &Value, TbuBindType ABindType = btIn);
    TbuBindVariable *At(int Index) const;
    TbuBindVariable *Values(const QString &Name) const { return At(IndexOf(Name)); }
    TbuBindVariable *GetByName(const QString &Name) const { return Values(Name); }
    void Clear();

    // "field op :name" (with " escape chr(1)" for like and not like), binding AValue as :name.
    QString BindValue(const QString &AFieldName, TbuBindCompareOperation ACompareOperation, const QString &ABindName,
                      const QVariant &AValue);
    // The date ADate lies in the stored period [begin column, end column].
    QString BindBetween(const QString &ADateBindName, TDateTime ADate, const QString &ABegDtFieldName,
                        bool ABegDtNullable, const QString &AEndDtFieldName, bool AEndDtNullable);
    // The stored date AFieldName lies in [ADateFrom, ADateTo]; open bounds are 1900-01-01 and 3000-01-01.
    QString BindBetween(const QString &AFieldName, bool AFieldNullable, const QString &ADateFromBindName,
                        TDateTime ADateFrom, const QString &ADateToBindName, TDateTime ADateTo);
    // The stored period [begin column, end column] meets [ADateFrom, ADateTo].
    QString BindIntersection(const QString &ABegDtFieldName, bool ABegDtNullable, const QString &AEndDtFieldName,
                             bool AEndDtNullable, const QString &ADateFromBindName, TDateTime ADateFrom,
                             const QString &ADateToBindName, TDateTime ADateTo);

    static QString NormalizeName(const QString &Name);

protected:
    // The class of the items Add creates (stored-procedure parameter lists make their own).
    virtual std::unique_ptr<TbuBindVariable> CreateItem(TbuDataType ADataType, const QString &ABindName,
                                                        TbuBindType ABindType) const;

private:
    std::vector<std::unique_ptr<TbuBindVariable>> m_items;
};

struct TbuSubstVariable
{
    QString Name;
    QString Value;
};

class TbuSubstVariables
{
public:
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    int Add(const QString &Name, const QString &Value);
    // Exact, case-sensitive name; -1 when absent.
    int IndexOf(const QString &Name) const;
    // Raises EListError "Item %s not found" for an unknown name.
    QString Value(const QString &Name) const;
    // Replaces the value of the first pair of that name, or appends a pair.
    void SetValue(const QString &Name, const QString &Value);
    TbuSubstVariable Items(int Index) const;
    void SetItems(int Index, const TbuSubstVariable &Item);

    // Every occurrence of each name, pair by pair in list order, replaced by its value.
    QString Apply(const QString &Str) const;
    void ApplyTo(QString &Str) const;

private:
    void CheckIndex(int Index) const;
    QList<TbuSubstVariable> m_items;
};

// The mask that stands for a secret value in logs.
extern const QString SecretLogMask;
// Text with the value of every secret variable of BindVariables replaced by the mask.
QString MaskSecretValues(const QString &Text, const TbuBindVariables *BindVariables);

// Finds the next ":name" reference at or after Pos (1-based). On success Pos is the position of
// the ':' and Len the length of ':' and the name; otherwise false and Pos = 0. Colons inside quoted
// literals, quoted identifiers and comments, "::" casts and ":=" are no references.
bool FindBindVariable(const QString &Text, int &Pos, int &Len);
// The distinct names (without ':') of the references in Query, in order of first appearance;
// names that differ only in case count once, in their first form.
QStringList DistinctBindNames(const QString &Query);
// Values separated by ';' outside single quotes; '' inside quotes is one quote; a quoted value
// loses its quotes; an unquoted NULL is the empty string.
QStringList ParseBindValueList(const QString &ValueList);
// String variables named by the query's bind names with the list's values; none for an empty
// list; fewer values than names raise EListError.
std::unique_ptr<TbuBindVariables> BindVariablesFromValueList(const QString &Query, const QString &ValueList);
