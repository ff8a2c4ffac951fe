/*
 * Holds typed values for the ":name" references of SQL statements, builds conditions that bind
 * their own values, and applies textual substitutions. A variable owns one untyped cell that its
 * handler class creates, converts and frees; the typed accessors forward to that handler, and the
 * typed setters then call Changed. Lists store normalised names and normalise the argument of a
 * lookup in the same way. FindBindVariable finds the references, DistinctBindNames collects them,
 * and PositionalBindNames decides the order in which a plain list of values is matched to them.
 */
#include "base/bind_variables.h"

#include <algorithm>
#include <QDate>
#include <QIODevice>

#include <cmath>

namespace {

// Callers test the range themselves and rely on this not returning, because the code after their
// check uses the index.
[[noreturn]] void IndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// ASCII only: a name ends at the first character outside this set, so ":id)" gives "id".
inline bool IsNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'#' ||
           u == u'$' || u == u'_';
}

// Counts days from 1899-12-30 as day 0, so 1900-01-01 is 2.0; the whole number means midnight.
TDateTime Date(int y, int m, int d) { return double(QDate(y, m, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay()); }

// These stand in for a missing bound where a plain comparison needs a real date.
const TDateTime OpenFromDate = Date(1900, 1, 1);
const TDateTime OpenToDate = Date(3000, 1, 1);

// A to-date without a time of day covers the whole day.
TDateTime EndOfDay(TDateTime v)
{
    // Zero means "no date" and stays zero, so a caller can still test for an open bound
    // afterwards. 45000.0 becomes 23:59:59 of the same day, while 45000.5 already has a time and
    // is kept.
    if (v != 0.0 && v == std::trunc(v))
        return v + 86399.0 / 86400.0;
    return v;
}

}  // namespace

QString BindCompareOperationText(TbuBindCompareOperation AOperation)
{
    switch (AOperation) {
    case bcoEq:
        return QStringLiteral("=");
    case bcoGt:
        return QStringLiteral(">");
    case bcoLt:
        return QStringLiteral("<");
    case bcoGtEq:
        return QStringLiteral(">=");
    case bcoLtEq:
        return QStringLiteral("<=");
    case bcoNotEq:
        return QStringLiteral("<>");
    case bcoLike:
        return QStringLiteral("like");
    case bcoNotLike:
        return QStringLiteral("not like");
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return QString();
}

// ================================================================ TbuBindVariable

TbuBindVariable::TbuBindVariable(TbuDataType ADataType, const QString &ABindName, TbuBindType ABindType)
    : m_dataType(ADataType), m_bindName(ABindName), m_bindType(ABindType), m_phisical(DefaultPhisicalClass(ADataType))
{
    // The cell must go back to the handler that made it, so m_phisical stays the same for the
    // whole life of the variable.
    m_phisical->NewValue(m_value);
}

TbuBindVariable::~TbuBindVariable() { m_phisical->DisposeValue(m_value); }

bool TbuBindVariable::IsNull() const { return m_phisical->IsNull(m_value); }
void TbuBindVariable::SetNull() { m_phisical->SetNull(m_value); }
QString TbuBindVariable::AsSQLValue() const { return ValueToSQLText(m_value, m_phisical); }

const QString SecretLogMask = QStringLiteral("'***'");

QString TbuBindVariable::AsLogValue() const
{
    // A null secret is logged as null, which tells a missing secret from one that is set.
    if (m_secret && !IsNull())
        return SecretLogMask;
    return AsSQLValue();
}

// Works by text search: the string form of each secret that is not null is looked up in Text.
// Without a list the text comes back unchanged.
QString MaskSecretValues(const QString &Text, const TbuBindVariables *BindVariables)
{
    if (!BindVariables)
        return Text;
    QString result = Text;
    for (int i = 0; i < BindVariables->Count(); ++i) {
        const TbuBindVariable *v = BindVariables->At(i);
        if (!v->Secret() || v->IsNull())
            continue;
        const QString value = v->AsString();
        // Replacing an empty string would insert the mask between all the characters.
        if (!value.isEmpty())
            result.replace(value, SecretLogMask);
    }
    return result;
}

QVariant TbuBindVariable::AsVariant() const { return m_phisical->GetAsVariant(m_value); }
// As in the other typed setters, Changed follows the write, so an override sees the new value; if
// the handler throws, Changed is not called.
void TbuBindVariable::SetAsVariant(const QVariant &Value)
{
    m_phisical->SetAsVariant(m_value, Value);
    Changed();
}
QString TbuBindVariable::AsString() const { return m_phisical->GetAsString(m_value); }
void TbuBindVariable::SetAsString(const QString &Value)
{
    m_phisical->SetAsString(m_value, Value);
    Changed();
}
QString TbuBindVariable::AsWString() const { return m_phisical->GetAsWString(m_value); }
void TbuBindVariable::SetAsWString(const QString &Value)
{
    m_phisical->SetAsWString(m_value, Value);
    Changed();
}
Currency TbuBindVariable::AsCurrency() const { return m_phisical->GetAsCurrency(m_value); }
void TbuBindVariable::SetAsCurrency(Currency Value)
{
    m_phisical->SetAsCurrency(m_value, Value);
    Changed();
}
qint32 TbuBindVariable::AsInteger() const { return m_phisical->GetAsInteger(m_value); }
void TbuBindVariable::SetAsInteger(qint32 Value)
{
    m_phisical->SetAsInteger(m_value, Value);
    Changed();
}
qint64 TbuBindVariable::AsInt64() const { return m_phisical->GetAsInt64(m_value); }
void TbuBindVariable::SetAsInt64(qint64 Value)
{
    m_phisical->SetAsInt64(m_value, Value);
    Changed();
}
TDateTime TbuBindVariable::AsDatetime() const { return m_phisical->GetAsDateTime(m_value); }
void TbuBindVariable::SetAsDatetime(TDateTime Value)
{
    m_phisical->SetAsDateTime(m_value, Value);
    Changed();
}
double TbuBindVariable::AsFloat() const { return m_phisical->GetAsFloat(m_value); }
void TbuBindVariable::SetAsFloat(double Value)
{
    m_phisical->SetAsFloat(m_value, Value);
    Changed();
}
bool TbuBindVariable::AsBool() const { return m_phisical->GetAsBool(m_value); }
void TbuBindVariable::SetAsBool(bool Value)
{
    m_phisical->SetAsBool(m_value, Value);
    Changed();
}
QChar TbuBindVariable::AsChar() const { return m_phisical->GetAsChar(m_value); }
void TbuBindVariable::SetAsChar(QChar Value)
{
    m_phisical->SetAsChar(m_value, Value);
    Changed();
}

// The stream accessors read the cell as a large object: only a large-object cell holds one, any
// other cell's bytes mean something else.
const TphBLOB &TbuBindVariable::BlobHandler(TPhisicalField::TGetSetMethod AMethod, bool ASet) const
{
    const auto *blob = dynamic_cast<const TphBLOB *>(m_phisical);
    if (!blob) {
        // Both ConvertError calls have to throw, since the return below dereferences blob.
        if (ASet)
            m_phisical->ConvertErrorOnSet(AMethod);
        m_phisical->ConvertErrorOnGet(AMethod);
    }
    return *blob;
}

QIODevice *TbuBindVariable::AsStream() const
{
    return BlobHandler(TPhisicalField::TGetSetMethod::AsPointer, false).GetAsStream(m_value);
}

void TbuBindVariable::SetAsStream(std::unique_ptr<QIODevice> Value)
{
    BlobHandler(TPhisicalField::TGetSetMethod::AsPointer, true).SetAsStream(m_value, std::move(Value));
    Changed();
}

void TbuBindVariable::RecreateStream()
{
    // Asks for the handler as a setter does, because the cell is replaced; a wrong type is
    // therefore reported as a failed write.
    BlobHandler(TPhisicalField::TGetSetMethod::AsPointer, true).RecreateStream(m_value);
}

namespace {

// The names that a list of values binds to, in the list's order: numbered references (":1",
// ":2", ...) by their number, whatever order and however often the text uses them; otherwise the
// distinct names in order of first appearance.
QStringList PositionalBindNames(const QString &Query)
{
    // A single name that is not a plain positive number makes the whole list fall back to order of
    // appearance.
    const QStringList names = DistinctBindNames(Query);
    int last = 0;
    for (const QString &name : names) {
        bool ok = false;
        const int number = name.toInt(&ok);
        // Only numbers as the text writes them: ":01" is a name.
        if (!ok || number <= 0 || QString::number(number) != name)
            return names;
        last = std::max(last, number);
    }
    // Gaps are filled, so that the position of a value equals its number: a text with only ":3"
    // and ":1" gives "1", "2", "3", and the third value goes to ":3". A text without references
    // gives an empty list.
    QStringList byNumber;
    for (int i = 1; i <= last; ++i)
        byNumber << QString::number(i);
    return byNumber;
}

} // namespace

// ================================================================ TbuBindVariables

TbuBindVariables::TbuBindVariables() = default;

// Fewer values than names are accepted and leave the later names unbound. A name used twice takes
// one value, so "a = :x or b = :x" needs a single element.
TbuBindVariables::TbuBindVariables(const QString &Query, const QVariantList &Params)
{
    const QStringList names = PositionalBindNames(Query);
    for (int i = 0; i < Params.size(); ++i) {
        if (i >= names.size())
            IndexError(i);
        Add(names[i], Params[i], btIn);
    }
}

TbuBindVariables::~TbuBindVariables() { Clear(); }

// Gives the key under which names are stored and compared: "::ID" and ":id" both become "id".
// Letters outside A to Z keep their case.
QString TbuBindVariables::NormalizeName(const QString &Name)
{
    int start = 0;
    while (start < Name.size() && Name[start] == u':')
        ++start;
    // Most names are normal already ("1", "id"): the same text then, no copy.
    bool upper = false;
    for (qsizetype i = start; i < Name.size() && !upper; ++i)
        upper = Name[i].unicode() >= u'A' && Name[i].unicode() <= u'Z';
    if (start == 0 && !upper)
        return Name;
    QString out = Name.mid(start);
    // In ASCII a small letter lies 32 above its capital.
    for (QChar &c : out)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return out;
}

int TbuBindVariables::IndexOf(const QString &Name) const
{
    const QString name = NormalizeName(Name);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->BindName() == name)
            return int(i);
    // Values hands this -1 straight to At, which turns an unknown name into EListError.
    return -1;
}

// The constructor that takes Params reaches this version even in a derived class, because virtual
// calls made during base construction do not go to overrides.
std::unique_ptr<TbuBindVariable> TbuBindVariables::CreateItem(TbuDataType ADataType, const QString &ABindName,
                                                              TbuBindType ABindType) const
{
    return std::make_unique<TbuBindVariable>(ADataType, ABindName, ABindType);
}

// The duplicate check comes before the item is made, so a refused name changes nothing. The list
// owns the returned variable; the pointer survives growth of the vector, which moves only the
// unique_ptrs, and ends with Clear or the list itself.
TbuBindVariable *TbuBindVariables::Add(TbuDataType ADataType, const QString &Name, TbuBindType ABindType)
{
    const QString name = NormalizeName(Name);
    if (std::any_of(m_items.begin(), m_items.end(), [&](const auto &v) { return v->BindName() == name; }))
        throw Exception(QStringLiteral("Variable %1 already exists").arg(name));
    std::unique_ptr<TbuBindVariable> item = CreateItem(ADataType, name, ABindType);
    item->m_owner = this;
    // A generated statement binds a handful: room for them at once rather than growth by one.
    if (m_items.empty())
        m_items.reserve(8);
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TbuBindVariable *TbuBindVariables::Add(const QString &Name, const QVariant &Value, TbuBindType ABindType)
{
    const TbuDataType type = VarTypeToDataType(Value);
    const QString name = NormalizeName(Name);
    if (IndexOf(name) >= 0)
        throw Exception(QStringLiteral("Variable %1 already exists").arg(name));
    std::unique_ptr<TbuBindVariable> item = CreateItem(type, name, ABindType);
    item->SetAsVariant(Value);  // before it joins the list: a bad value leaves the list as it was
    // The owner is set after the first write, so a Changed override called by that write still
    // sees a null Owner.
    item->m_owner = this;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TbuBindVariable *TbuBindVariables::At(int Index) const
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    return m_items[size_t(Index)].get();
}

void TbuBindVariables::Clear() { m_items.clear(); }

QString TbuBindVariables::BindValue(const QString &AFieldName, TbuBindCompareOperation ACompareOperation,
                                    const QString &ABindName, const QVariant &AValue)
{
    // Binding first means that a duplicate name throws before any text is built.
    Add(ABindName, AValue, btIn);
    // ABindName must come without its colon, as the template adds one. This form of arg fills all
    // places in one pass, so a "%1" inside a field name is not replaced again.
    QString text = QStringLiteral("%1 %2 :%3").arg(AFieldName, BindCompareOperationText(ACompareOperation), ABindName);
    // With this escape character, a "%" or "_" in the value stays a wildcard unless chr(1) stands
    // before it. A field "name" bound as "n" gives "name like :n escape chr(1)".
    if (ACompareOperation == bcoLike || ACompareOperation == bcoNotLike)
        text += QLatin1String(" escape chr(1)");
    return text;
}

QString TbuBindVariables::BindBetween(const QString &ADateBindName, TDateTime ADate, const QString &ABegDtFieldName,
                                      bool ABegDtNullable, const QString &AEndDtFieldName, bool AEndDtNullable)
{
    Add(ftuDateTime, ADateBindName, btIn)->SetAsDatetime(ADate);
    // lnnvl is true when its condition is false or unknown, so a null column does not exclude the
    // row. For 10 May, a begin of 1 May and a null end, "date < begin" is false and "date > end"
    // is unknown, so both parts hold. One nullable column, or a zero ADate, is enough to choose
    // this form for both ends.
    if (ADate == 0.0 || ABegDtNullable || AEndDtNullable)
        return QStringLiteral("lnnvl(:%1 < %2) and lnnvl(:%1 > %3)").arg(ADateBindName, ABegDtFieldName, AEndDtFieldName);
    return QStringLiteral(":%1 between %2 and %3").arg(ADateBindName, ABegDtFieldName, AEndDtFieldName);
}

QString TbuBindVariables::BindBetween(const QString &AFieldName, bool AFieldNullable, const QString &ADateFromBindName,
                                      TDateTime ADateFrom, const QString &ADateToBindName, TDateTime ADateTo)
{
    // Zero is replaced before binding, so both variables carry real dates and a one-sided range
    // still works with "between".
    const TDateTime from = ADateFrom == 0.0 ? OpenFromDate : ADateFrom;
    const TDateTime to = ADateTo == 0.0 ? OpenToDate : EndOfDay(ADateTo);
    Add(ftuDateTime, ADateFromBindName, btIn)->SetAsDatetime(from);
    Add(ftuDateTime, ADateToBindName, btIn)->SetAsDatetime(to);
    QString text = QStringLiteral("%1 between :%2 and :%3").arg(AFieldName, ADateFromBindName, ADateToBindName);
    // A null date makes "between" unknown, so such rows need their own branch. The brackets keep
    // its "or" from mixing with an "and" that the caller puts around the condition.
    if (AFieldNullable)
        text = u'(' + text + QStringLiteral(" or %1 is null)").arg(AFieldName);
    return text;
}

QString TbuBindVariables::BindIntersection(const QString &ABegDtFieldName, bool ABegDtNullable,
                                           const QString &AEndDtFieldName, bool AEndDtNullable,
                                           const QString &ADateFromBindName, TDateTime ADateFrom,
                                           const QString &ADateToBindName, TDateTime ADateTo)
{
    // Two periods meet when the stored end is not before "from" and the stored begin is not after
    // "to"; hence "from" depends on the end column and "to" on the begin column. A zero bound
    // becomes the open date only where the plain comparison is used; beside lnnvl it is bound as
    // zero.
    TDateTime from = ADateFrom;
    if (from == 0.0 && !AEndDtNullable)
        from = OpenFromDate;
    // EndOfDay keeps zero, so the test for an open bound still works after it.
    TDateTime to = EndOfDay(ADateTo);
    if (to == 0.0 && !ABegDtNullable)
        to = OpenToDate;
    Add(ftuDateTime, ADateFromBindName, btIn)->SetAsDatetime(from);
    Add(ftuDateTime, ADateToBindName, btIn)->SetAsDatetime(to);
    // Stored 1 to 10 May against 10 to 20 May matches: 10 >= 10 and 1 <= 20. The lnnvl form states
    // the opposite comparison, so that a null end counts as still running.
    const QString endPart = AEndDtNullable ? QStringLiteral("lnnvl(%1 < :%2)").arg(AEndDtFieldName, ADateFromBindName)
                                           : QStringLiteral("%1 >= :%2").arg(AEndDtFieldName, ADateFromBindName);
    const QString begPart = ABegDtNullable ? QStringLiteral("lnnvl(%1 > :%2)").arg(ABegDtFieldName, ADateToBindName)
                                           : QStringLiteral("%1 <= :%2").arg(ABegDtFieldName, ADateToBindName);
    return endPart + QLatin1String(" and ") + begPart;
}

// ================================================================ TbuSubstVariables

int TbuSubstVariables::Add(const QString &Name, const QString &Value)
{
    // Names are not checked for duplicates: IndexOf finds the first pair, while ApplyTo goes
    // through them all.
    m_items.append({Name, Value});
    return int(m_items.size()) - 1;
}

int TbuSubstVariables::IndexOf(const QString &Name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name == Name)
            return i;
    return -1;
}

QString TbuSubstVariables::Value(const QString &Name) const
{
    const int i = IndexOf(Name);
    if (i < 0)
        throw EListError(QStringLiteral("Item %1 not found").arg(Name));
    return m_items[i].Value;
}

void TbuSubstVariables::SetValue(const QString &Name, const QString &Value)
{
    const int i = IndexOf(Name);
    if (i < 0)
        Add(Name, Value);
    else
        m_items[i].Value = Value;
}

void TbuSubstVariables::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= m_items.size())
        IndexError(Index);
}

// Returns a copy; a changed pair has to be written back with SetItems.
TbuSubstVariable TbuSubstVariables::Items(int Index) const
{
    CheckIndex(Index);
    return m_items[Index];
}

void TbuSubstVariables::SetItems(int Index, const TbuSubstVariable &Item)
{
    CheckIndex(Index);
    m_items[Index] = Item;
}

QString TbuSubstVariables::Apply(const QString &Str) const
{
    QString s = Str;
    ApplyTo(s);
    return s;
}

void TbuSubstVariables::ApplyTo(QString &Str) const
{
    // Each pair works on the text left by the pairs before it, so order matters: with A to B
    // followed by B to C, "A" ends as "C"; in the reverse order it ends as "B".
    for (const TbuSubstVariable &item : m_items)
        if (!item.Name.isEmpty())  // an empty name would insert the value between every character
            Str.replace(item.Name, item.Value, Qt::CaseSensitive);
}

// ================================================================ scanner and value lists

bool FindBindVariable(const QString &Text, int &Pos, int &Len)
{
    const int n = int(Text.size());
    // Pos counts from 1 and i from 0; a Pos below 1 starts at the beginning.
    int i = qMax(Pos, 1) - 1;
    // A null character means "outside quotes". Each call starts in that state, so Pos must not
    // point into a literal or a comment.
    QChar quote;
    while (i < n) {
        const QChar c = Text[i];
        const QChar next = i + 1 < n ? Text[i + 1] : QChar();
        if (!quote.isNull()) {
            // A doubled quote needs no case of its own: the first one closes the literal and the
            // second reopens it at once, so ":x" in 'it''s :x' stays hidden.
            if (c == quote)
                quote = QChar();
            ++i;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            ++i;
        } else if (c == u'-' && next == u'-') {
            const int eol = int(Text.indexOf(u'\n', i + 2));
            // A comment without an end swallows the rest of the text, here and in the block form
            // below.
            i = eol < 0 ? n : eol + 1;
        } else if (c == u'/' && next == u'*') {
            const int end = int(Text.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else if (c == u':' && next == u':') {
            i += 2;  // a cast, not a reference
        } else if (c == u':' && IsNameChar(next)) {
            int j = i + 1;
            while (j < n && IsNameChar(Text[j]))
                ++j;
            // In "id = :id" the colon has index 5, so Pos is 6 and Len is 3.
            Pos = i + 1;
            Len = j - i;
            return true;
        } else {
            // ":=" also ends up here, because "=" is not a name character.
            ++i;
        }
    }
    Pos = 0;
    Len = 0;
    return false;
}

QStringList DistinctBindNames(const QString &Query)
{
    QStringList names;
    QStringList normalised;
    int pos = 1, len = 0;
    while (FindBindVariable(Query, pos, len)) {
        // The position of the colon counted from 1 equals the index of the first name character
        // counted from 0, so this takes the name without its colon.
        const QString name = Query.mid(pos, len - 1);
        const QString key = TbuBindVariables::NormalizeName(name);
        if (!normalised.contains(key)) {
            normalised << key;
            names << name;
        }
        pos += len;  // right after the name, so that a "::" cast behind it is seen as one
    }
    return names;
}

QStringList ParseBindValueList(const QString &ValueList)
{
    QStringList values;
    if (ValueList.isEmpty())
        return values;
    QString cur;
    bool inQuote = false;
    bool quoted = false;  // the current value had a quote somewhere
    // Quotes stay in cur until this point, so that an enclosing pair can be recognised and a
    // quoted NULL told from a bare one: 'a;b';NULL;'NULL' gives "a;b", an empty string and "NULL".
    auto finish = [&]() {
        QString v = cur;
        // The length test keeps a lone quote from being taken as both ends of a pair.
        if (v.size() > 1 && v.startsWith(u'\'') && v.endsWith(u'\''))
            v = v.mid(1, v.size() - 2);
        else if (!quoted && v.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            v.clear();
        values << v;
        cur.clear();
        quoted = false;
    };
    const int n = int(ValueList.size());
    bool endedWithSeparator = false;
    for (int i = 0; i < n; ++i) {
        const QChar c = ValueList[i];
        endedWithSeparator = false;
        if (c == u'\'') {
            quoted = true;
            if (inQuote && i + 1 < n && ValueList[i + 1] == u'\'') {
                cur += c;  // a doubled quote is one quote character
                ++i;
                continue;
            }
            inQuote = !inQuote;
            cur += c;
        } else if (c == u';' && !inQuote) {
            // Two separators in a row give an empty value between them: "a;;b" has three values.
            // After an unclosed quote, separators are plain text.
            finish();
            endedWithSeparator = true;
        } else {
            cur += c;
        }
    }
    // A separator at the very end closes the last value and does not start another: "a;" is one
    // value.
    if (!endedWithSeparator)
        finish();
    return values;
}

std::unique_ptr<TbuBindVariables> BindVariablesFromValueList(const QString &Query, const QString &ValueList)
{
    if (ValueList.isEmpty())
        return nullptr;
    const QStringList names = PositionalBindNames(Query);
    const QStringList values = ParseBindValueList(ValueList);
    auto list = std::make_unique<TbuBindVariables>();
    // Runs over the names, so surplus values are ignored, whereas the constructor that takes
    // Params rejects them.
    for (int i = 0; i < names.size(); ++i) {
        if (i >= values.size())
            IndexError(i);
        // The values are bound as strings, so an unquoted NULL arrives here as an empty string.
        list->Add(names[i], QVariant(values[i]), btIn);
    }
    return list;
}
