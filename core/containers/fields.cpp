/*
 * Implements what a field does with its values: reading, writing, comparing, copying, showing them
 * and turning them into SQL text. A field holds no record values itself; GetPValue finds the cell
 * for a record and the shared handler in FPhisical works on it. SetOptions is the central switch,
 * since it picks the handler, the compare options and the null rule that later calls rely on. The
 * typed setters finish with that null rule. Data fields reserve their cell inside the container's
 * record, BLOB fields load theirs on first use, and lookup fields get it from a callback.
 */
#include "containers/fields.h"

#include "base/ora_words.h"
#include "base/str_utils.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "base/db_connection.h"
#include "containers/db_connection_link.h"

#include <QBuffer>
#include <QDate>

#include <cstring>

// While no hook is set, IsLocalizable answers false for every field.
std::function<bool()> MultilanguageEnabledHook;

namespace {
// Counts days from 30 December 1899, the zero of TDateTime: 1 January 1900 gives 2.0 and 1 January
// 3000 gives 401769.0.
TDateTime DateValue(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

bool IsNumericType(TbuDataType T)
{
    return T == ftuCurrency || T == ftuInteger || T == ftuFloat || T == ftuInt64;
}

// Types for which SetOptions forces ffuZeroAsNull. ftuTime is not among them, so a zero time
// becomes null only where the option is set explicitly.
bool IsZeroAsNullType(TbuDataType T)
{
    return T == ftuString || T == ftuDate || T == ftuDateTime || T == ftuWideString;
}

// A valid identifier with points allowed: letters, digits, "_", "$" and "#", not starting with a digit.
bool IsValidIdentDots(const QString &S)
{
    if (S.isEmpty())
        return false;
    // True at the beginning of each part between points. "a.b1" passes, while ".a", "a..b" and
    // "a.1b" fail.
    bool atStart = true;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        if (u == u'.') {
            if (atStart)
                return false;
            atStart = true;
            continue;
        }
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
        const bool digit = u >= u'0' && u <= u'9';
        if (atStart ? !letter : !(letter || digit || u == u'$' || u == u'#'))
            return false;
        atStart = false;
    }
    // Still at a start here means that the text ended with a point.
    return !atStart;
}

// The zero character is written as a chr call instead of being put inside a quoted literal.
QString QuoteSQLChar(QChar C)
{
    if (C.unicode() == 0)
        return QStringLiteral("chr(0)");
    return QuoteStrWith(QString(C), u'\'');
}
} // namespace

// 32-bit integers are kept in 64-bit cells. The type first asked for survives in
// FDeclaredDataType, which SetOptions needs for unsigned fields.
TbuDataType ContainerDataType(TbuDataType ADeclaredType)
{
    return ADeclaredType == ftuInteger ? ftuInt64 : ADeclaredType;
}

TDateTime OpenBeginDate()
{
    static const TDateTime d = DateValue(1900, 1, 1);
    return d;
}

TDateTime OpenEndDate()
{
    static const TDateTime d = DateValue(3000, 1, 1);
    return d;
}

// ---------------------------------------------------------------- TbuField

TbuField::TbuField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType)
    : FPhisical(DefaultPhisicalClass(ContainerDataType(AFieldType))), FContainer(AContainer), FName(AFieldName),
      FDataType(ContainerDataType(AFieldType)), FDeclaredDataType(AFieldType)
{
    FDataSize = int(FPhisical->GetPValueSize());
    // Goes through SetOptions so that strings and dates have ffuZeroAsNull from the start.
    SetOptions(ffuNullable);
    if (IsNumericType(AFieldType))
        FAlign = taRightJustify;
    // The default value lives in a cell of its own, made and later disposed of by the handler.
    FPhisical->NewValue(FDefaultPValue);
}

TbuField::~TbuField()
{
    FAggrData.reset();
    if (FDefaultPValue)
        FPhisical->DisposeValue(FDefaultPValue);
}

std::unique_ptr<TbuField> TbuField::CreateCopy(TbuDataContainer *AContainer, const QString &AFieldName) const
{
    // The declared type is passed on, not the container type: with ftuInt64 in its place, a copy
    // of an unsigned ftuInteger field would not get the unsigned handler from SetOptions.
    std::unique_ptr<TbuField> copy = ClassType()(AContainer, AFieldName, FDeclaredDataType);
    copy->Assign(this);
    return copy;
}

void TbuField::Assign(const TbuField *Source)
{
    if (!Source)
        return;
    // Comes first because it may change the handler, which then stores the default value below.
    SetOptions(Source->FOptions);
    FCaption = Source->FCaption;
    FMaxSize = Source->FMaxSize;
    FAlign = Source->FAlign;
    FWidth = Source->FWidth;
    FHint = Source->FHint;
    FFormat = Source->FFormat;
    // Has to follow SetOptions, which replaces the whole option set and would drop the skip flags
    // added here. The source's "*" is already resolved, so a copy named "ID2" of field "ID" still
    // refers to "ID".
    SetRefName(Source->FRefName);
    SetDefaultValue(Source->DefaultValue());
    FUserDefaultValue = Source->FUserDefaultValue;
    FUserDefaultValueIsSet = Source->FUserDefaultValueIsSet;
    FMinValue = Source->FMinValue;
    FMaxValue = Source->FMaxValue;
    FSubType = Source->FSubType;
    FIgnoredBy = Source->FIgnoredBy;
    FSortBy = Source->FSortBy;
    FSequenceName = Source->FSequenceName;
    // Makes the copy follow its source: RootField walks this link, and through it the ignored,
    // localizable and compatibility answers. The source is not owned and must still exist whenever
    // the link is followed.
    FSourceField = const_cast<TbuField *>(Source);
    FCategory = Source->FCategory;
    FGroupSeparator = Source->FGroupSeparator;
    if (Source->FAggrData) {
        // A new object is needed because aggregate data is bound to its field. If the source has
        // none, what this field already holds stays.
        auto aggr = std::make_unique<TbuAggregateData>(this);
        aggr->SetFunc(Source->FAggrData->Func());
        aggr->SetVisible(Source->FAggrData->Visible());
        aggr->SetOnAggregate(Source->FAggrData->OnAggregate());
        FAggrData = std::move(aggr);
    }
    FDOMNode = Source->FDOMNode;
}

void TbuField::ReplacePhisical(TPhisicalFieldClass APhisical)
{
    // Handlers of one family share the cell layout, so cells already made stay readable.
    FPhisical = APhisical;
}

// Replaces the whole option set and brings everything derived from it into line. Code that changes
// an option with such an effect must come through here instead of writing FOptions.
void TbuField::SetOptions(TbuFieldOptions V)
{
    const TbuFieldOptions held = FOptions;
    // The handler is exchanged only when the flag really changes, and only for the two string
    // types.
    if (V.testFlag(ffuNumericCompare) != held.testFlag(ffuNumericCompare)) {
        const bool numeric = V.testFlag(ffuNumericCompare);
        if (FDataType == ftuString)
            ReplacePhisical(numeric ? static_cast<TPhisicalFieldClass>(&TphNumericSortString::Instance())
                                    : static_cast<TPhisicalFieldClass>(&TphString::Instance()));
        else if (FDataType == ftuWideString)
            ReplacePhisical(numeric ? static_cast<TPhisicalFieldClass>(&TphNumericSortWideString::Instance())
                                    : static_cast<TPhisicalFieldClass>(&TphWideString::Instance()));
    }
    // An unsigned integer is a 32-bit pattern read as unsigned (never an id); it fits the
    // 64-bit cell of the integer field.
    if (V.testFlag(ffuUnsigned) != held.testFlag(ffuUnsigned) && FDeclaredDataType == ftuInteger)
        ReplacePhisical(V.testFlag(ffuUnsigned) ? static_cast<TPhisicalFieldClass>(&TphUnsignedInteger::Instance())
                                                : DefaultPhisicalClass(FDataType));
    // Callers cannot switch this option off for these types; it is added again on each call.
    if (IsZeroAsNullType(FDataType))
        V |= ffuZeroAsNull;
    // Rebuilt from nothing each time. String keys compare case-sensitively even without
    // ffuCaseSensitive, so "a" and "A" are two different keys.
    FPhCompareOptions = {};
    if (V.testFlag(ffuCaseSensitive)
        || ((FDataType == ftuString || FDataType == ftuWideString) && V.testFlag(ffuPrimaryKey)))
        FPhCompareOptions = coCaseSensitive;
    // Only a change of key membership affects the container's key layout, so other option changes
    // leave it alone.
    if (V.testFlag(ffuPrimaryKey) != held.testFlag(ffuPrimaryKey) && FContainer)
        FContainer->ResetKeyLayout();
    FOptions = V;
}

void TbuField::SetOptionBit(TbuFieldOption O, bool On)
{
    TbuFieldOptions v = FOptions;
    v.setFlag(O, On);
    SetOptions(v);
}

void TbuField::SetRefName(const QString &Value)
{
    // "*" stands for the field's own name.
    FRefName = Value == QLatin1String("*") ? FName : Value;
    // A reference name that is no plain, possibly dotted identifier, such as "a + b", cannot be a
    // column to write to, and neither can a pseudo column. Such fields are kept out of inserts and
    // updates. An empty name, or one equal to the field's name, is not tested.
    if (!FRefName.isEmpty() && FRefName != FName
        && (!IsValidIdentDots(FRefName) || IsInWordLists(FRefName.toUpper(), {&OraPseudoColumns()})))
        SetOptions(FOptions | ffuSQLSkipInsert | ffuSQLSkipUpdate);
}

QString TbuField::SQLName() const
{
    // A name that already contains a point is taken as qualified. With alias "t", "ID" becomes
    // "t.ID" but "x.ID" stays as it is.
    if (FContainer && !FContainer->Alias().isEmpty() && !FRefName.contains(u'.'))
        return FContainer->Alias() + u'.' + FRefName;
    return FRefName;
}

QString TbuField::SQLNameWithAlias() const
{
    QString result = SQLName();
    // With alias "t", reference name "ID" and field name "CLIENT_ID" the result is t.ID
    // "CLIENT_ID". Names that differ only in case get no column alias.
    if (FRefName.compare(FName, Qt::CaseInsensitive) != 0)
        result += QStringLiteral(" \"") + FName + u'"';
    return result;
}

void TbuField::SetAggrData(std::unique_ptr<TbuAggregateData> V)
{
    FAggrData = std::move(V);
}

int TbuField::Index() const
{
    return FContainer ? FContainer->Fields()->IndexOf(this) : -1;
}

// Follows the source links to the field that was not assigned from another one; for such a field
// the result is the field itself.
TbuField *TbuField::RootField() const
{
    const TbuField *f = this;
    while (f->FSourceField)
        f = f->FSourceField;
    return const_cast<TbuField *>(f);
}

// Two fields are compatible when they come from the same root, so two copies of one field match
// each other as well as the original.
bool TbuField::IsCompatibleWith(const TbuField *AField) const
{
    return AField && RootField() == AField->RootField();
}

bool TbuField::IsCompatibleWithOneOf(std::span<TbuField *const> AFields) const
{
    for (TbuField *f : AFields)
        if (IsCompatibleWith(f))
            return true;
    return false;
}

bool TbuField::ExportAsDisplayed() const
{
    if (FDOMNode) {
        if (TbuXMLNode *exp = FDOMNode->FindElement("export", false)) {
            // An explicit attribute decides both ways: a value other than "1" gives false even for
            // a field that has a display callback.
            if (TbuXMLAttr *attr = exp->FindAttr("as_displayed"))
                return attr->Value() == "1";
        }
    }
    return FSubType == QLatin1String("address") || bool(FOnGetDisplayText);
}

QVariant TbuField::DefaultValue() const
{
    return FPhisical->GetAsVariant(FDefaultPValue);
}

void TbuField::SetDefaultValue(const QVariant &Value)
{
    if (VarIsNull(Value))
        FPhisical->SetNull(FDefaultPValue);
    else
        FPhisical->SetAsVariant(FDefaultPValue, Value);
}

// The database callback is asked once and its answer is kept, a null one included. A value set
// through SetUserDefaultValue keeps the callback from being asked. Without a callback nothing is
// marked as set, so one installed later still gets its turn.
QVariant TbuField::UserDefaultValue()
{
    if (!FUserDefaultValueIsSet && FContainer && FContainer->Database()
        && FContainer->Database()->OnGetFieldDefaultValue) {
        QVariant result = FUserDefaultValue;
        FContainer->Database()->OnGetFieldDefaultValue(FContainer, this, result);
        FUserDefaultValue = result;
        FUserDefaultValueIsSet = true;
    }
    return FUserDefaultValue;
}

void TbuField::SetUserDefaultValue(const QVariant &Value)
{
    FUserDefaultValue = Value;
    FUserDefaultValueIsSet = true;
}

bool TbuField::IsRequired()
{
    // The option is only the starting answer; the callback may turn it either way and is asked on
    // each call.
    bool result = HasOption(ffuRequired);
    if (FContainer && FContainer->Database() && FContainer->Database()->OnCheckFieldIsRequired)
        FContainer->Database()->OnCheckFieldIsRequired(FContainer, this, result);
    return result;
}

bool TbuField::IsIgnored()
{
    if (HasOption(ffuNoCheckIgnored))
        return false;
    // Runs before the flag is read, so that the answer reflects whatever this check does to it.
    // The flag itself is taken from the root field, so copies follow their source.
    if (FContainer)
        FContainer->SQLCheckIgnored();
    return RootField()->ResolveIgnored();
}

bool TbuField::IsLocalizable()
{
    // The field's own answer first: asking the hook may read the database.
    if (!RootField()->ResolveLocalizable())
        return false;
    return MultilanguageEnabledHook && MultilanguageEnabledHook();
}

bool TbuField::ResolveIgnored()
{
    return HasOption(ffuIgnored);
}

bool TbuField::ResolveLocalizable()
{
    return HasOption(ffuLocalizable);
}

// Turns a value that counts as "nothing" into null after it has been written. ffuDefaultAsNull is
// looked at only when ffuZeroAsNull is off: with a default of 5 and just the first option, writing
// 5 stores null; with both options 5 stays and 0 becomes null.
void TbuField::ApplyNullRule(void *PValue) const
{
    if (FOptions.testFlag(ffuZeroAsNull)) {
        if (!FPhisical->IsNull(PValue) && FPhisical->IsZero(PValue))
            FPhisical->SetNull(PValue);
        return;
    }
    if (FOptions.testFlag(ffuDefaultAsNull) && !FPhisical->IsNull(PValue)
        && FPhisical->IsEqual(PValue, FDefaultPValue))
        FPhisical->SetNull(PValue);
}

// Produces the typed setters. Each lets the handler convert the value into the record's cell and
// then applies the null rule, so a setter may leave null behind although it was given a value.
#define BU_FIELD_SETTER(Name, Type)                                                                            \
    void TbuField::Name(TbuRecord R, Type V)                                                                   \
    {                                                                                                          \
        void *p = GetPValue(R);                                                                                \
        FPhisical->Name(p, V);                                                                                 \
        ApplyNullRule(p);                                                                                      \
    }
BU_FIELD_SETTER(SetAsVariant, const QVariant &)
BU_FIELD_SETTER(SetAsString, const QString &)
BU_FIELD_SETTER(SetAsWString, const QString &)
BU_FIELD_SETTER(SetAsCurrency, Currency)
BU_FIELD_SETTER(SetAsInteger, qint32)
BU_FIELD_SETTER(SetAsInt64, qint64)
BU_FIELD_SETTER(SetAsDateTime, TDateTime)
BU_FIELD_SETTER(SetAsFloat, double)
BU_FIELD_SETTER(SetAsBool, bool)
BU_FIELD_SETTER(SetAsChar, QChar)
BU_FIELD_SETTER(SetAsPointer, void *)
#undef BU_FIELD_SETTER

bool TbuField::IsInfinite(TbuRecord R)
{
    const TDateTime d = GetAsDateTime(R);
    // The comparison is exact: 2.0, the open begin date, counts as infinite, but 2.5, noon of the
    // same day, does not.
    return d == 0.0 || d == OpenBeginDate() || d == OpenEndDate();
}

void TbuField::LoadFromStream(TbuRecord ARecord, QIODevice &Stream)
{
    if (FFieldKind == fkData && HasOption(ffuStreamable))
        FPhisical->LoadFromStream(GetPValue(ARecord), Stream);
}

void TbuField::SaveToStream(TbuRecord ARecord, QIODevice &Stream)
{
    if (HasOption(ffuStreamable))
        FPhisical->SaveToStream(GetPValue(ARecord), Stream);
}

// Sources are tried in order: the field's own callback, empty text for null, the database
// callback, then the handler's formatting. Exceptions of the two caught kinds become the displayed
// text instead of reaching the caller.
QString TbuField::GetDisplayText(TbuRecord ARecord, const QString &Fmt)
{
    try {
        if (FOnGetDisplayText) {
            QString value;
            FOnGetDisplayText(this, ARecord, value, Fmt);
            // The callback's text is final: it is neither formatted nor localized.
            return value;
        }
        void *p = GetPValue(ARecord);
        if (FPhisical->IsNull(p))
            return QString();
        QString result;
        bool handled = false;
        TbuDatabase *db = FContainer ? FContainer->Database() : nullptr;
        // The database callback is meant for fields with a subtype; calculated fields go straight
        // to the handler.
        if (db && db->OnGetDisplayText && FFieldKind != fkCalc && !FSubType.isEmpty())
            db->OnGetDisplayText(this, ARecord, result, handled);
        // A format passed by the caller wins over the field's own.
        if (!handled)
            result = FPhisical->GetNotNullDisplayString(p, Fmt.isEmpty() ? FFormat : Fmt);
        return GetLocalizedDisplayText(result);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QString TbuField::GetLocalizedDisplayText(const QString &ADisplayText)
{
    QString result = ADisplayText;
    if (!result.isEmpty() && IsLocalizable()) {
        TbuDatabase *db = FContainer ? FContainer->Database() : nullptr;
        if (db && db->OnLocalizeDisplayText)
            db->OnLocalizeDisplayText(result);
    }
    return result;
}

// Tells whether SQL would receive null, which is not the same as an empty cell. A null cell with
// ffuNullAsDefault and a default of 7 gives false here, 7 from SQLValue and the text 7 from
// SQLStringValue.
bool TbuField::SQLIsNull(TbuRecord ARecord)
{
    if (!IsNull(ARecord))
        return false;
    if (HasOption(ffuNullAsDefault) && !FPhisical->IsNull(FDefaultPValue))
        return false;
    return true;
}

QVariant TbuField::SQLValue(TbuRecord ARecord)
{
    if (IsNull(ARecord) && HasOption(ffuNullAsDefault) && !FPhisical->IsNull(FDefaultPValue))
        return DefaultValue();
    return GetAsVariant(ARecord);
}

void TbuField::RaiseUnsupportedType() const
{
    throw Exception(QStringLiteral("Unsupported Field Type"));
}

namespace {
// The connection decides how a date is written in SQL; the fallback format serves containers
// without one.
QString DateLiteral(TbuDataContainer *AContainer, TDateTime AValue, bool AIncludeTime)
{
    TbuDBConnection *conn = AContainer ? AContainer->DBConnection() : nullptr;
    if (conn)
        return conn->FormatDateTime(AValue, AIncludeTime, true);
    return FallbackFormatDateTime(AValue, AIncludeTime);
}

QString TimeLiteral(TbuDataContainer *AContainer, TDateTime AValue)
{
    TbuDBConnection *conn = AContainer ? AContainer->DBConnection() : nullptr;
    if (conn)
        return conn->FormatTime(AValue, true);
    return FallbackFormatTime(AValue);
}
} // namespace

// Writes the default value as SQL text for SQLStringValue, which calls it only when the default is
// not null. Pointers and other unlisted types throw.
QString TbuField::LiteralOfDefault() const
{
    const void *p = FDefaultPValue;
    switch (FDataType) {
    case ftuString:
    case ftuWideString:
        return QuoteStrWith(FPhisical->GetAsString(p), u'\'');
    case ftuCurrency:
    case ftuFloat:
    {
        // The float handler writes "." whatever the user's locale says.
        const TphFloat &fl = TphFloat::Instance();
        void *cell = nullptr;
        fl.NewValue(cell);
        // The value goes through a temporary float cell, so currency defaults are written by the
        // float handler too.
        fl.SetAsFloat(cell, FPhisical->GetAsFloat(p));
        const QString s = fl.GetAsString(cell);
        fl.DisposeValue(cell);
        return s;
    }
    case ftuInteger:
    case ftuInt64:
        return QString::number(FPhisical->GetAsInt64(p));
    case ftuDate:
        return DateLiteral(FContainer, FPhisical->GetAsDateTime(p), false);
    case ftuTime:
        return TimeLiteral(FContainer, FPhisical->GetAsDateTime(p));
    case ftuDateTime:
        return DateLiteral(FContainer, FPhisical->GetAsDateTime(p), true);
    case ftuBoolean:
        return FPhisical->GetAsBool(p) ? QStringLiteral("'1'") : QStringLiteral("'0'");
    case ftuChar: {
        const QString s = FPhisical->GetAsString(p);
        // An empty text stands for the zero character here.
        return s.isEmpty() ? QStringLiteral("chr(0)") : QuoteSQLChar(s[0]);
    }
    default:
        RaiseUnsupportedType();
    }
}

QString TbuField::SQLStringValue(TbuRecord ARecord)
{
    void *p = GetPValue(ARecord);
    if (FPhisical->IsNull(p)) {
        if (HasOption(ffuNullAsDefault) && !FPhisical->IsNull(FDefaultPValue))
            return LiteralOfDefault();
        return QStringLiteral("null");
    }
    switch (FDataType) {
    case ftuString: {
        const QString s = FPhisical->GetAsString(p);
        // Only a string that consists of a single zero character is written as chr(0); other
        // strings are quoted.
        if (s.size() == 1 && s[0].unicode() == 0)
            return QStringLiteral("chr(0)");
        return QuoteStrWith(s, u'\'');
    }
    case ftuCurrency:
    case ftuInteger:
    case ftuFloat:
    case ftuInt64:
        // The handlers' text uses "." as decimal separator regardless of locale.
        return FPhisical->GetAsString(p);
    case ftuDate:
        return DateLiteral(FContainer, FPhisical->GetAsDateTime(p), false);
    case ftuTime:
        return TimeLiteral(FContainer, FPhisical->GetAsDateTime(p));
    case ftuDateTime:
        return DateLiteral(FContainer, FPhisical->GetAsDateTime(p), true);
    case ftuBoolean:
        return FPhisical->GetAsBool(p) ? QStringLiteral("'1'") : QStringLiteral("'0'");
    case ftuChar:
        return QuoteSQLChar(FPhisical->GetAsChar(p));
    case ftuWideString:
        return QuoteStrWith(FPhisical->GetAsWString(p), u'\'');
    case ftuPointer:
        return QString::number(quintptr(FPhisical->GetAsPointer(p)));
    default:
        RaiseUnsupportedType();
    }
}

// The same record, or two null pointers, counts as equal without looking at a cell; a single null
// pointer makes the records unequal.
bool TbuField::IsEqual(TbuRecord ARecord1, TbuRecord ARecord2)
{
    if (ARecord1 == ARecord2)
        return true;
    if (!ARecord1 || !ARecord2)
        return false;
    return FPhisical->IsEqual(GetPValue(ARecord1), GetPValue(ARecord2));
}

bool TbuField::IsEqual(TbuRecord ARecord, TbuField *AField2, TbuRecord ARecord2)
{
    // The container types are compared, not the declared ones, so a field declared ftuInteger can
    // be compared with one declared ftuInt64.
    if (AField2->FDataType != FDataType)
        throw Exception(QStringLiteral("Compare: different field types"));
    return FPhisical->IsEqual(GetPValue(ARecord), AField2->GetPValue(ARecord2));
}

int TbuField::Compare(TbuRecord ARecord1, TbuRecord ARecord2)
{
    return FPhisical->Compare(GetPValue(ARecord1), GetPValue(ARecord2), FPhCompareOptions);
}

int TbuField::Compare(TbuRecord ARecord, TbuField *AField2, TbuRecord ARecord2)
{
    if (AField2->FDataType != FDataType)
        throw Exception(QStringLiteral("Compare: different field types"));
    // The compare options of this field apply; those of AField2 are not consulted.
    return FPhisical->Compare(GetPValue(ARecord), AField2->GetPValue(ARecord2), FPhCompareOptions);
}

// Copies from the source field and record into this field of ARecord. Kinds other than data and
// data lookup, and null arguments, are passed over silently.
void TbuField::CopyFrom(TbuRecord ARecord, TbuField *ASouField, TbuRecord ASouRecord)
{
    if (FFieldKind != fkData && FFieldKind != fkDataLookup)
        return;
    if (!ARecord || !ASouField || !ASouRecord)
        return;
    // Cells of the same type and kind are copied directly, which needs the null rule afterwards.
    // The other branch converts through a variant, and SetAsVariant applies the rule itself.
    if (ASouField->FDataType == FDataType && ASouField->FFieldKind == FFieldKind) {
        void *p = GetPValue(ARecord);
        FPhisical->Copy(p, ASouField->GetPValue(ASouRecord));
        ApplyNullRule(p);
    } else {
        SetAsVariant(ARecord, ASouField->GetAsVariant(ASouRecord));
    }
}

// Returns true when the values differed, and copies the other value over. Missing records or a
// missing field give false.
bool TbuField::CompareAndSet(TbuRecord ARecord, TbuField *AField, TbuRecord ARecord2)
{
    if (!ARecord || !AField || !ARecord2)
        return false;
    if (AField->FDataType == FDataType) {
        void *p = GetPValue(ARecord);
        // For equal types the source field's compare options decide, so two texts that it regards
        // as equal are neither copied nor reported.
        if (FPhisical->Compare(p, AField->GetPValue(ARecord2), AField->FPhCompareOptions) == 0)
            return false;
        // Fields of other kinds are only compared; true then still means that the values differ.
        if (FFieldKind == fkData || FFieldKind == fkDataLookup)
            FPhisical->Copy(p, AField->GetPValue(ARecord2));
        return true;
    }
    const QVariant mine = GetAsVariant(ARecord);
    const QVariant theirs = AField->GetAsVariant(ARecord2);
    // The null states are checked separately, so that a null and a value are not taken for the
    // same.
    if (mine == theirs && VarIsNull(mine) == VarIsNull(theirs))
        return false;
    // Converted into this field's cell, the values may still be the same.
    void *probe = nullptr;
    FPhisical->NewValue(probe);
    bool differs = true;
    try {
        FPhisical->SetAsVariant(probe, theirs);
        // The probe gets the same treatment as a real write. A source value of 0 going into a
        // field with ffuZeroAsNull is therefore compared as null.
        ApplyNullRule(probe);
        differs = FPhisical->Compare(GetPValue(ARecord), probe, FPhCompareOptions) != 0;
    } catch (...) {
        // The probe cell belongs to this method and has to be released on the error path too.
        FPhisical->DisposeValue(probe);
        throw;
    }
    FPhisical->DisposeValue(probe);
    if (!differs)
        return false;
    SetAsVariant(ARecord, theirs);
    return true;
}

// Does nothing when the other field is missing or holds another type, because cells can be
// exchanged only between equal layouts.
void TbuField::SwapValues(TbuRecord ARecord1, TbuRecord ARecord2, TbuField *AField2)
{
    if (!AField2 || AField2->FDataType != FDataType)
        return;
    FPhisical->Swap(GetPValue(ARecord1), AField2->GetPValue(ARecord2));
}

// ---------------------------------------------------------------- TbuDataField

TbuDataField::TbuDataField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType)
    : TbuField(AContainer, AFieldName, AFieldType)
{
    FFieldKind = fkData;
    FOptions |= ffuStreamable;
    // The field takes the next free bytes of the record, so creation order fixes the layout: at a
    // record size of 16 a cell of 8 bytes gets offset 16 and the size grows to 24. Records must be
    // allocated after their fields exist, or they have no room for the new cell.
    FOffset = AContainer ? AContainer->FRecordSize : RecordHeaderSize;
    if (AContainer)
        AContainer->FRecordSize += FDataSize;
    FNeedInitialization = FPhisical->NeedInitialization();
    FNeedFinalization = FPhisical->NeedFinalization();
}

void TbuDataField::SetDefaultValue(const QVariant &Value)
{
    TbuField::SetDefaultValue(Value);
    // A default that is not null has to be written into new records even if the handler's type
    // needs no preparation of its own.
    FNeedInitialization = FPhisical->NeedInitialization() || !FPhisical->IsNull(FDefaultPValue);
}

void TbuDataField::InitRecordValue(TbuRecord ARecord, TbuRecordInitMode AMode)
{
    void *p = GetPValueI(ARecord);
    // Brings the raw bytes into a valid state first, since the copy and the conversion below work
    // on an existing cell.
    FPhisical->InitValue(p);
    switch (AMode) {
    case rimDefault:
        FPhisical->Copy(p, FDefaultPValue);
        break;
    case rimUserDefault: {
        const QVariant v = UserDefaultValue();
        // A null user default falls back to the field's ordinary default.
        if (VarIsNull(v))
            FPhisical->Copy(p, FDefaultPValue);
        else
            FPhisical->SetAsVariant(p, v);
        break;
    }
    case rimNone:
        // Leaves the cell as InitValue made it and skips the null rule; bookmarks create their key
        // record this way.
        return;
    }
    // Defaults obey the null rule as well: a default of 0 in a field with ffuZeroAsNull starts as
    // null.
    ApplyNullRule(p);
}

void TbuDataField::FinalizeRecordValue(TbuRecord ARecord)
{
    // Ends the value inside the record without freeing memory as DisposeValue would, because the
    // cell is part of the record's block.
    FPhisical->DestroyValue(GetPValueI(ARecord));
}

// ---------------------------------------------------------------- TbuBlobField

void TbuBlobField::InitError(const QString &AReason) const
{
    throw Exception(QStringLiteral("%1.%2: ошибка инициализации BLOB-поля, %3")
                        .arg(FContainer ? FContainer->Name() : QString(), FName, AReason));
}

// An explicitly set name wins; otherwise the container's reference name serves as the table.
QString TbuBlobField::TableName() const
{
    if (!FTableName.isEmpty())
        return FTableName;
    if (FContainer && !FContainer->RefName().isEmpty())
        return FContainer->RefName();
    InitError(QStringLiteral("Имя таблицы не определено"));
}

QString TbuBlobField::KeyFieldName() const
{
    if (!FKeyFieldName.isEmpty())
        return FKeyFieldName;
    TInternalFieldList keys;
    // Ignored key fields are counted too, so a key of two fields is refused even if one of them is
    // ignored. The BLOB is fetched by one column and needs exactly one key field with a reference
    // name.
    FContainer->Fields()->MakeList(flfPrimary, keys, false);
    if (keys.Count() == 0)
        InitError(QStringLiteral("Первичный ключ не определён"));
    if (keys.Count() > 1)
        InitError(QStringLiteral("Первичный ключ содержит больше одного поля"));
    if (keys[0]->RefName().isEmpty())
        InitError(QStringLiteral("Первичный ключ не определён"));
    return keys[0]->RefName();
}

QString TbuBlobField::BlobFieldName() const
{
    if (!FBlobFieldName.isEmpty())
        return FBlobFieldName;
    if (!FRefName.isEmpty())
        return FRefName;
    if (!FName.isEmpty())
        return FName;
    InitError(QStringLiteral("Имя поля не определено"));
}

// Loads the BLOB on first request and keeps the stream in the record's cell, so later calls for
// that record return the held one without a database read. The cell owns the stream; callers must
// not delete it.
QIODevice *TbuBlobField::GetAsStream(TbuRecord ARecord)
{
    void *p = GetPValue(ARecord);
    const auto *blob = dynamic_cast<const TphBLOB *>(FPhisical);
    if (!blob)
        throw EInvalidCast();
    if (QIODevice *held = blob->GetAsStream(p))
        return held;
    auto stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    // The three names are worked out before the database is touched, so an incomplete setup is
    // reported without a query.
    const QString table = TableName();
    const QString keyColumn = KeyFieldName();
    const QString blobColumn = BlobFieldName();
    TbuField *keyField = FContainer->FieldByName(keyColumn);
    // The text serves only to detect a missing key; the query receives the key as a variant.
    const QString keyValue = keyField->GetAsString(ARecord);
    if (keyValue.isEmpty())
        InitError(QStringLiteral("Значение первичного ключа не определено"));
    if (!FContainer->DBConnection())
        throw Exception(QStringLiteral("%1.%2: no database connection").arg(FContainer->Name(), FName));
    FContainer->DBConnection()->BLOBToStream(table, keyColumn, keyField->GetAsVariant(ARecord), blobColumn, *stream);
    // Writing left the position at the end, so it is set back for the reader.
    stream->seek(0);
    QIODevice *result = stream.get();
    // Stored only after the read has succeeded, so a failed load leaves no half-filled stream in
    // the cell and the next call tries again.
    blob->SetAsStream(p, std::move(stream));
    return result;
}

// ---------------------------------------------------------------- TbuDataLookupField

TbuDataLookupField::TbuDataLookupField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType)
    : TbuField(AContainer, AFieldName, AFieldType)
{
    FFieldKind = fkDataLookup;
}

// The callback supplies the cell, which lies outside this field's control. Without a callback, or
// when it returns null, the field's default cell is used, which is the same for each record.
void *TbuDataLookupField::GetPValue(TbuRecord ARecord)
{
    if (FOnGetPValue)
        if (void *p = FOnGetPValue(this, ARecord))
            return p;
    return FDefaultPValue;
}

void TbuDataLookupField::SetDataType(TbuDataType AType)
{
    FDeclaredDataType = AType;
    AType = ContainerDataType(AType);
    // A change between ftuInteger and ftuInt64 ends here, because both use the same container
    // type; only the declared type is updated.
    if (AType == FDataType)
        return;
    // The old handler must dispose of the default cell before it is replaced, since the new one
    // may use another layout. The former default value is not carried over.
    FPhisical->DisposeValue(FDefaultPValue);
    FDataType = AType;
    FPhisical = DefaultPhisicalClass(AType);
    FDataSize = int(FPhisical->GetPValueSize());
    FPhisical->NewValue(FDefaultPValue);
    // Passing the unchanged options again works out ffuZeroAsNull and the compare options for the
    // new type.
    SetOptions(FOptions);
}
