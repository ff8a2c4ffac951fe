/*
 * Computes the texts of calculated fields from other fields of the same record, and holds the
 * shared formatting helpers and settings. RegisterStdCalcFields ties names to field classes. In
 * the classes implemented here, PrepareCalc parses FCalcParams, resolves the names in it to fields
 * and passes them to AssignReferencedFields; ComputeTyped then reads them, often by position in
 * FReferencedFields. PrepareCalc must therefore come first, and the order of its field list must
 * match the indexes used in ComputeTyped. CalcFieldSettings is one shared object whose callbacks
 * may be unset, so its readers here test them before calling.
 */
#include "containers/calc_fields.h"

#include "base/global_config.h"
#include "base/person_names.h"
#include "base/wide_format.h"
#include "containers/calc_fields_support.h"
#include "containers/captions.h"
#include "containers/field_lists.h"

#include <cmath>

using namespace calc_detail;

// ---------------------------------------------------------------- settings and helpers

QString DefaultDurationFmt(TDurationOutputFormat AFormat)
{
    // The pictures hold the marks that FormatDuration replaces. dofSecDiv60 has none because that
    // format prints a plain number and ignores the picture.
    switch (AFormat) {
    case dofSeconds:
        return QStringLiteral("SS");
    case dofMinutes:
        return QStringLiteral("MM:SS");
    case dofHours:
        return QStringLiteral("HH:MM:SS");
    case dofSecDiv60:
        break;
    }
    return QString();
}

QString DurationUnitName(TDurationOutputFormat AFormat)
{
    switch (AFormat) {
    case dofSeconds:
        return QStringLiteral("сек");
    case dofMinutes:
        return QStringLiteral("мм:сс");
    case dofHours:
        return QStringLiteral("ч:мм:сс");
    case dofSecDiv60:
        return QStringLiteral("мин");
    }
    return QString();
}

QString VolumeUnitName(TVolumeOutputFormat AFormat)
{
    switch (AFormat) {
    case vofKb:
        return QStringLiteral("Кб");
    case vofMb:
        return QStringLiteral("Мб");
    case vofGb:
        return QStringLiteral("Гб");
    case vofBt:
        return QStringLiteral("Байты");
    }
    return QString();
}

// A value outside the enum falls back to 1, the same exponent as vofKb.
int VolumeUnitExponent(TVolumeOutputFormat AFormat)
{
    switch (AFormat) {
    case vofKb:
        return 1;
    case vofMb:
        return 2;
    case vofGb:
        return 3;
    case vofBt:
        return 0;
    }
    return 1;
}

int TCalcFieldSettings::VolumeCoeff() const
{
    // An unset callback and a callback that returns 0 both lead to 1024, so callers never get a
    // zero coefficient.
    const int coeff = GetVolumeCoeff ? GetVolumeCoeff() : 0;
    return coeff == 0 ? 1024 : coeff;
}

// The one instance is created on first use and returned by reference, so a callback set through it
// is seen by every later reader.
TCalcFieldSettings &CalcFieldSettings()
{
    static TCalcFieldSettings settings;
    return settings;
}

namespace calc_detail {

QString DateTimeText(TbuDataType AType, TDateTime AValue, const QString &APicture)
{
    // The value is written into a temporary cell of the type's default physical class and
    // displayed from there, so the text follows that class's own rules for the type and picture.
    TPhisicalFieldClass ph = DefaultPhisicalClass(AType);
    void *cell = nullptr;
    ph->NewValue(cell);
    QString text;
    try {
        ph->SetAsDateTime(cell, AValue);
        text = ph->GetNotNullDisplayString(cell, APicture);
    } catch (...) {
        // The cell is a raw pointer with no destructor to release it, so it has to be disposed of
        // here before the exception travels on.
        ph->DisposeValue(cell);
        throw;
    }
    ph->DisposeValue(cell);
    return text;
}

QString DateByModeText(QChar AMode, TDateTime AValue)
{
    // The match is on capital letters: A gives date and time, S hours and minutes, T the time.
    // Everything else, D included, gives the date.
    switch (AMode.unicode()) {
    case u'A':
        return DateTimeText(ftuDateTime, AValue);
    case u'S':
        return DateTimeText(ftuDateTime, AValue, QStringLiteral("hh:nn"));
    case u'T':
        return DateTimeText(ftuTime, AValue);
    default:
        return DateTimeText(ftuDate, AValue);
    }
}

QString FloatText(double AValue, const QString &APicture)
{
    // Works like DateTimeText, through a temporary cell of the default float class.
    TPhisicalFieldClass ph = DefaultPhisicalClass(ftuFloat);
    void *cell = nullptr;
    ph->NewValue(cell);
    ph->SetAsFloat(cell, AValue);
    const QString text = ph->GetNotNullDisplayString(cell, APicture);
    ph->DisposeValue(cell);
    return text;
}

double RoundHalfEven(double AValue, int ADigits)
{
    // Scales, rounds to a whole number and scales back. With two digits 0.125 becomes 12.5, then
    // 12, then 0.12; a tie goes to the even neighbour.
    const double scale = std::pow(10.0, ADigits);
    const double scaled = AValue * scale;
    // When the scale or the scaled value leaves the range of a double, the input is returned
    // unrounded; going on would yield an infinity or NaN.
    if (!std::isfinite(scale) || scale == 0 || !std::isfinite(scaled))
        return AValue;
    // nearbyint rounds half to even in the default rounding mode.
    return std::nearbyint(scaled) / scale;
}

void ParamError(const TbuCalcField *AField, const QString &AWhat)
{
    // Always throws. The message starts with container and field name, and the container part
    // stays empty for a field that has none.
    const QString container = AField->Container() ? AField->Container()->Name() : QString();
    throw Exception(QStringLiteral("%1.%2: %3").arg(container, AField->Name(), AWhat));
}

} // namespace calc_detail

namespace {

// The first occurrence of AWhat in AText, in any letter case, replaced by AWith.
void ReplaceFirstNoCase(QString &AText, QLatin1String AWhat, const QString &AWith)
{
    const qsizetype at = AText.indexOf(AWhat, 0, Qt::CaseInsensitive);
    if (at >= 0)
        AText.replace(at, AWhat.size(), AWith);
}

QChar UpperAsciiLetter(QChar C)
{
    // Only a to z are shifted, by the fixed distance of 32 between the ASCII cases; other
    // characters pass unchanged.
    return (C >= u'a' && C <= u'z') ? QChar(C.unicode() - 32) : C;
}

int CompareOnFields(TbuField *A, TbuField *B, TbuRecord R1, TbuRecord R2)
{
    // B only breaks ties left by A and may be null, in which case A alone decides.
    int result = A->Compare(R1, R2);
    if (result == 0 && B)
        result = B->Compare(R1, R2);
    return result;
}

} // namespace

// ---------------------------------------------------------------- registration

void RegisterStdCalcFields(TbuDatabase *ADatabase)
{
    // Each call pairs a name with the function that CalcFieldClassOf yields for one class. A new
    // class joins this standard set only when it gets a line of its own here.
    ADatabase->RegisterCalcField(QStringLiteral("personname"), &CalcFieldClassOf<TbuPersonNameField>);
    ADatabase->RegisterCalcField(QStringLiteral("roundtime"), &CalcFieldClassOf<TbuRoundTime>);
    ADatabase->RegisterCalcField(QStringLiteral("range"), &CalcFieldClassOf<TbuSimpleRangeField>);
    ADatabase->RegisterCalcField(QStringLiteral("billdateperiod"), &CalcFieldClassOf<TbuBillDatePeriod>);
    ADatabase->RegisterCalcField(QStringLiteral("daterange"), &CalcFieldClassOf<TbuDateRangeField>);
    ADatabase->RegisterCalcField(QStringLiteral("timerange"), &CalcFieldClassOf<TbuCallTimeRangeField>);
    ADatabase->RegisterCalcField(QStringLiteral("duration"), &CalcFieldClassOf<TarDurationCalcField>);
    ADatabase->RegisterCalcField(QStringLiteral("volume"), &CalcFieldClassOf<TarVolumeCalcField>);
    ADatabase->RegisterCalcField(QStringLiteral("format"), &CalcFieldClassOf<TbuFormatString>);
    ADatabase->RegisterCalcField(QStringLiteral("dup"), &CalcFieldClassOf<TbuDupField>);
    ADatabase->RegisterCalcField(QStringLiteral("not"), &CalcFieldClassOf<TNotField>);
    ADatabase->RegisterCalcField(QStringLiteral("maxint"), &CalcFieldClassOf<TMaxIntField>);
    ADatabase->RegisterCalcField(QStringLiteral("field_concat"), &CalcFieldClassOf<TbuFieldConcat>);
    ADatabase->RegisterCalcField(QStringLiteral("coalesce"), &CalcFieldClassOf<TCoalesce>);
    ADatabase->RegisterCalcField(QStringLiteral("calculate"), &CalcFieldClassOf<TCalculator>);
    ADatabase->RegisterCalcField(QStringLiteral("hminutes"), &CalcFieldClassOf<TbuCalcSecsToHMinutes>);
    ADatabase->RegisterCalcField(QStringLiteral("intoper"), &CalcFieldClassOf<TbuInt64Oper>);
    ADatabase->RegisterCalcField(QStringLiteral("floatoper"), &CalcFieldClassOf<TbuFloatOper>);
    ADatabase->RegisterCalcField(QStringLiteral("noteobjname"), &CalcFieldClassOf<TNoteObjName>);
    ADatabase->RegisterCalcField(QStringLiteral("date"), &CalcFieldClassOf<TbuCalcDateField>);
    ADatabase->RegisterCalcField(QStringLiteral("time"), &CalcFieldClassOf<TbuCalcTimeField>);
    ADatabase->RegisterCalcField(QStringLiteral("ext_split"), &CalcFieldClassOf<TbuExtSplit>);
    ADatabase->RegisterCalcField(QStringLiteral("clientbysrvgroup"), &CalcFieldClassOf<TbuClientByServiceGroup>);
    ADatabase->RegisterCalcField(QStringLiteral("isbaseunit"), &CalcFieldClassOf<TbuTmplIsBaseUnit>);
    ADatabase->RegisterCalcField(QStringLiteral("mcl"), &CalcFieldClassOf<TMultiCharLookup>);
    ADatabase->RegisterCalcField(QStringLiteral("append"), &CalcFieldClassOf<TAppend>);
}

// ---------------------------------------------------------------- durations

QString FormatDuration(qint64 ASeconds, TDurationOutputFormat AFormat, const QString &AFmt)
{
    // The sign is split off and printed once in front, so that the parts are divided from a
    // non-negative number. With "HH:MM:SS", -3725 gives "-01:02:05".
    const bool negative = ASeconds < 0;
    // Subtracting in unsigned arithmetic also yields the right magnitude for the lowest qint64,
    // which has no positive counterpart.
    const quint64 magnitude = negative ? quint64(0) - quint64(ASeconds) : quint64(ASeconds);
    const QString sign = negative ? QStringLiteral("-") : QString();
    // The format text comes from the settings: a "%" in it is a character, not a specifier.
    QString text = AFmt;
    switch (AFormat) {
    case dofSeconds:
        // The signed number goes straight into the text without the formatter, so percent signs
        // need no doubling in this case.
        ReplaceFirstNoCase(text, QLatin1String("ss"), QString::number(ASeconds));
        return text;
    case dofMinutes:
        // Percent signs are doubled before the specifiers go in; doing it afterwards would double
        // the specifiers' own signs as well.
        text.replace(u'%', QStringLiteral("%%"));
        // The specifiers name their argument by index, with 0 being the sign, so the picture may
        // put minutes and seconds in either order. Minutes are not wrapped at 60: 3725 seconds
        // show as "62:05" under "MM:SS".
        ReplaceFirstNoCase(text, QLatin1String("mm"), QStringLiteral("%1:2.2d"));
        ReplaceFirstNoCase(text, QLatin1String("ss"), QStringLiteral("%2:2.2d"));
        return FormatWide(QStringLiteral("%s") + text, {sign, magnitude / 60, magnitude % 60});
    case dofHours:
        text.replace(u'%', QStringLiteral("%%"));
        ReplaceFirstNoCase(text, QLatin1String("hh"), QStringLiteral("%1:2.2d"));
        ReplaceFirstNoCase(text, QLatin1String("mm"), QStringLiteral("%2:2.2d"));
        ReplaceFirstNoCase(text, QLatin1String("ss"), QStringLiteral("%3:2.2d"));
        return FormatWide(QStringLiteral("%s") + text,
                          {sign, magnitude / 3600, (magnitude % 3600) / 60, magnitude % 60});
    case dofSecDiv60:
        // This case divides the signed value itself, so the number brings its own sign: 90 seconds
        // are one and a half minutes.
        return FormatWide(QStringLiteral("%.2f"), {double(ASeconds) / 60.0});
    }
    return QString();
}

TDurationCalc::TDurationCalc()
{
    static const QString section = QStringLiteral("setup\\dur_output_format");
    TGlobalConfig *config = GlobalConfig();
    // The loop index is at once the enum value, the key in the settings section and the slot in
    // FDurationFormats, so the enum's numbering must stay in step with stored settings. The
    // formats are read once, at construction; a later change of the configuration does not reach
    // an existing object. Without a configuration the defaults are used.
    for (int i = 0; i < 4; ++i) {
        const QString def = DefaultDurationFmt(TDurationOutputFormat(i));
        FDurationFormats[i] = config ? config->ReadString(section, QString::number(i), def) : def;
    }
}

QString TDurationCalc::FormatValue(qint64 Seconds, TDurationOutputFormat format) const
{
    // Zero is shown with the picture "0.00" whatever format was asked for, so the configured
    // pictures do not apply to it.
    if (Seconds == 0)
        return FloatText(0, QStringLiteral("0.00"));
    return FormatDuration(Seconds, format, FDurationFormats[format]);
}

// ---------------------------------------------------------------- personname

void TbuPersonNameField::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    QList<TbuField *> fields;
    // The three names must come in the order last, first, second, because ComputeTyped reads them
    // by index.
    for (int i = 0; i < 3; ++i)
        fields.append(FContainer->FieldByName(params.Required()));
    const QString mode = params.Optional();
    // A missing mode means S. Only the first letter counts, in either case.
    FMode = mode.isEmpty() ? QChar(u'S') : UpperAsciiLetter(mode.at(0));
    AssignReferencedFields(fields);
}

QString TbuPersonNameField::ComputeTyped(TbuRecord ARecord)
{
    const QString last = FReferencedFields[0]->AsString(ARecord);
    const QString first = FReferencedFields[1]->AsString(ARecord);
    const QString second = FReferencedFields[2]->AsString(ARecord);
    // F and L both give the full name; any other letter gives the short one.
    if (FMode == u'F' || FMode == u'L')
        return MakeFullName(last, first, second);
    return MakeShortName(last, first, second);
}

// ---------------------------------------------------------------- range

void TbuSimpleRangeField::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    TbuField *from = FContainer->FieldByName(params.Required());
    TbuField *till = FContainer->FieldByName(params.Required());
    AssignReferencedFields({from, till});
    // Sorting goes by the source fields and not by the computed text, in which "10-20" would come
    // before "9-12". The lambda holds raw pointers, so both fields must live as long as the
    // comparison is in use.
    SetOnCustomCompare([from, till](TbuRecord R1, TbuRecord R2, int &Result) {
        Result = CompareOnFields(from, till, R1, R2);
    });
}

QString TbuSimpleRangeField::ComputeTyped(TbuRecord ARecord)
{
    TbuField *from = FReferencedFields[0];
    TbuField *till = FReferencedFields[1];
    const bool fromNull = from->IsNull(ARecord);
    const bool tillNull = till->IsNull(ARecord);
    // A missing bound leaves its side of the dash empty: 5 with no end gives "5-", and 9 with no
    // start gives "-9". With neither bound there is no dash either.
    if (fromNull && tillNull)
        return QString();
    if (fromNull)
        return u'-' + till->GetDisplayText(ARecord, QString());
    if (tillNull)
        return from->GetDisplayText(ARecord, QString()) + u'-';
    return from->GetDisplayText(ARecord, QString()) + u'-' + till->GetDisplayText(ARecord, QString());
}

// ---------------------------------------------------------------- billdateperiod

void TbuBillDatePeriod::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    TbuField *begin = FContainer->FieldByName(params.Required());
    TbuField *end = FContainer->FieldByName(params.Required());
    const QString mode = params.Required();
    // The mode is required here, and an empty one is reported with the field's name. The letter is
    // kept in the case it was written, while ComputeTyped matches capitals only.
    if (mode.isEmpty())
        ParamError(this, QStringLiteral("billdateperiod: the mode letter is empty"));
    FMode = mode.at(0);
    AssignReferencedFields({begin, end});
    SetOnCustomCompare([begin, end](TbuRecord R1, TbuRecord R2, int &Result) {
        Result = CompareOnFields(begin, end, R1, R2);
    });
}

QString TbuBillDatePeriod::ComputeTyped(TbuRecord ARecord)
{
    // Letters outside this list yield no date text, unlike in DateByModeText, where they fall back
    // to the date.
    auto part = [this](TDateTime V) {
        switch (FMode.unicode()) {
        case u'A':
        case u'D':
        case u'S':
        case u'T':
            return DateByModeText(FMode, V);
        default:
            return QString();
        }
    };
    QString result;
    const TDateTime begin = FReferencedFields[0]->AsDatetime(ARecord);
    const TDateTime end = FReferencedFields[1]->AsDatetime(ARecord);
    // A zero date counts as no bound and drops its preposition too. Both prepositions start with a
    // space, so a non-empty result does as well.
    if (begin != 0)
        result += QStringLiteral(" с ") + part(begin);
    if (end != 0)
        result += QStringLiteral(" по ") + part(end);
    return result;
}

// ---------------------------------------------------------------- daterange

void TbuDateRangeField::PrepareCalc()
{
    // The members are reset first, so that a repeated preparation keeps no mode or prefix from
    // earlier parameters.
    FMode = QChar();
    FPrefix1.clear();
    FPrefix2.clear();
    TCalcParamReader params(FCalcParams);
    TbuField *begin = FContainer->FieldByName(params.Required());
    TbuField *end = FContainer->FieldByName(params.Required());
    const QString mode = params.Optional();
    if (!mode.isEmpty())
        FMode = UpperAsciiLetter(mode.at(0));
    // The prefixes follow the mode by position: the first belongs to the begin date, the second to
    // the end date.
    FPrefix1 = params.Optional();
    FPrefix2 = params.Optional();
    AssignReferencedFields({begin, end});
    SetOnCustomCompare([begin, end](TbuRecord R1, TbuRecord R2, int &Result) {
        Result = CompareOnFields(begin, end, R1, R2);
    });
}

QString TbuDateRangeField::ComputeTyped(TbuRecord ARecord)
{
    TbuField *beginField = FReferencedFields[0];
    TDateTime begin = beginField->AsDatetime(ARecord);
    TDateTime end = FReferencedFields[1]->AsDatetime(ARecord);
    // The open bounds of a period show as no bound.
    if (begin == OpenBeginDate())
        begin = 0;
    if (end == OpenEndDate())
        end = 0;
    // Tested after the open bounds were zeroed, so a period open on both sides gives an empty
    // text.
    if (begin == 0 && end == 0)
        return QString();
    QChar mode = FMode;
    // Without a mode the begin field's type decides for both bounds: a time field gives T, a
    // date-time field A, anything else D.
    if (mode.isNull())
        mode = beginField->DataType() == ftuTime ? u'T' : beginField->DataType() == ftuDateTime ? u'A' : u'D';
    QString result;
    if (begin != 0)
        result += FPrefix1 + DateByModeText(mode, begin);
    if (end != 0)
        result += FPrefix2 + DateByModeText(mode, end);
    return result;
}

// ---------------------------------------------------------------- timerange

void TbuCallTimeRangeField::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    TbuField *from = FContainer->FieldByName(params.Optional());
    TbuField *till = FContainer->FieldByName(params.Optional());
    AssignReferencedFields({from, till});
}

QString TbuCallTimeRangeField::ComputeTyped(TbuRecord ARecord)
{
    // A value that cannot be read as an integer counts as 0 and shows as "00:00", so one bad cell
    // does not stop the whole text.
    auto read = [ARecord](TbuField *F) -> qint64 {
        try {
            return F->AsInt64(ARecord);
        } catch (const Exception &) {
            return 0;
        }
    };
    const qint64 from = read(FReferencedFields[0]);
    const qint64 till = read(FReferencedFields[1]);
    // The numbers hold hours times 100 plus minutes: 930 and 1800 give "09:30-18:00".
    return FormatWide(QStringLiteral("%2.2d:%2.2d-%2.2d:%2.2d"), {from / 100, from % 100, till / 100, till % 100});
}

// ---------------------------------------------------------------- format

void TbuFormatString::PrepareCalc()
{
    // The parameters are trimmed and stripped of double quotes, so a quoted format can keep its
    // outer spaces.
    TCalcParamReader params(FCalcParams, u'"', TStringValuesIterator::ioTrimValues | TStringValuesIterator::ioDequoteValues);
    FFormat = params.Optional();
    QList<TbuField *> fields;
    // The list ends when the reader reports no further parameter, not at an empty name; an empty
    // one still goes to FieldByName.
    for (bool present = true;;) {
        const QString name = params.Optional(&present);
        if (!present)
            break;
        fields.append(FContainer->FieldByName(name));
    }
    // The format must take exactly one text per field: fewer raise the formatter's error, and a
    // field the format never shows is a mistake of the metadata too.
    if (!fields.isEmpty()) {
        // A trial run with empty texts, one per field, brings a format that asks for too much to
        // light during preparation and not when a record is shown.
        const TFormatArgs all(fields.size(), QString());
        try {
            FormatWide(FFormat, all);
        } catch (const EConvertError &e) {
            throw EConvertError(QStringLiteral("%1.%2: format \"%3\" does not fit its %4 field(s): %5")
                                    .arg(FContainer->Name(), FName, FFormat)
                                    .arg(fields.size())
                                    .arg(e.Message()));
        }
        // The second trial passes one text fewer and has to fail. "%s-%s" with two fields fails
        // with one text and is accepted; "%s" with two fields still succeeds with one, so the
        // second field would never show.
        bool fewerFit = true;
        try {
            FormatWide(FFormat, TFormatArgs(fields.size() - 1, QString()));
        } catch (const EConvertError &) {
            fewerFit = false;
        }
        if (fewerFit)
            throw EConvertError(QStringLiteral("%1.%2: format \"%3\" shows fewer than its %4 field(s)")
                                    .arg(FContainer->Name(), FName, FFormat)
                                    .arg(fields.size()));
    }
    AssignReferencedFields(fields);
}

QString TbuFormatString::ComputeTyped(TbuRecord ARecord)
{
    // Without fields the result is empty, even if the format holds plain text.
    if (FReferencedFields.isEmpty())
        return QString();
    TFormatArgs args;
    args.reserve(FReferencedFields.size());
    for (TbuField *f : FReferencedFields)
        args.append(f->GetDisplayText(ARecord, QString()));
    return FormatWide(FFormat, args);
}

// ---------------------------------------------------------------- field_concat

namespace {
bool IsNameChar(QChar C)
{
    // Only ASCII letters, digits, "$" and "_" can form a field name; any other character, Cyrillic
    // letters included, counts as surrounding text in PrepareCalc.
    return C == u'$' || C == u'_' || (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}
} // namespace

void TbuFieldConcat::PrepareCalc()
{
    // Each comma-separated item is cut into text, field name, text: "(code)" becomes "(", the
    // field code and ")". An item whose name is no field of the container is kept as literal text.
    FParams.clear();
    QList<TbuField *> fields;
    bool carryComma = false;
    for (const QString &item : TStringValuesIterator(FCalcParams, u',')) {
        if (item.isEmpty()) {
            // An empty item, as two commas in a row leave, stands for a literal comma that goes in
            // front of the next item. Several empty ones in a row still add a single comma.
            carryComma = true;
            continue;
        }
        const QString text = carryComma ? u',' + item : item;
        carryComma = false;
        TParam param;
        QString name;
        int stage = 0; // 0 left, 1 name, 2 right
        for (QChar c : item) {
            const bool nameChar = IsNameChar(c);
            // The stage only moves forward, from left text to name to right text.
            if (stage == 0 && !nameChar) {
                param.Left += c;
            } else if (stage <= 1 && nameChar) {
                stage = 1;
                name += c;
            } else if (stage == 1 || (stage == 2 && !nameChar)) {
                stage = 2;
                param.Right += c;
            } else {
                // Reached when a name character follows the right text, as in "a-b": one item can
                // hold only one name. This applies to literal items too, since the name is looked
                // up after the scan.
                throw Exception(QStringLiteral("error"));
            }
        }
        param.Field = name.isEmpty() ? nullptr : FContainer->FindField(name);
        if (param.Field) {
            // The sizes differ only when a comma was carried over; Left was built from the item
            // alone and still lacks it.
            if (text.size() != item.size())
                param.Left.prepend(u',');
            fields.append(param.Field);
        } else {
            // The whole item, carried comma included, moves into Left, and Right is cleared so
            // that its tail is not kept twice.
            param.Left = text;
            param.Right.clear();
        }
        FParams.append(param);
    }
    AssignReferencedFields(fields);
}

QString TbuFieldConcat::ComputeTyped(TbuRecord ARecord)
{
    QString result;
    for (const TParam &p : FParams) {
        // A null field drops its surrounding text with it, so no stray brackets or separators
        // remain. Items without a field are always printed.
        if (!p.Field)
            result += p.Left;
        else if (!p.Field->IsNull(ARecord))
            result += p.Left + p.Field->GetDisplayText(ARecord, QString()) + p.Right;
    }
    return result;
}

// ---------------------------------------------------------------- hminutes

void TbuCalcSecsToHMinutes::PrepareCalc()
{
    // The whole parameter string is taken as one field name, with no splitting or trimming here.
    AssignReferencedFields({FContainer->FieldByName(FCalcParams)});
}

QString TbuCalcSecsToHMinutes::ComputeTyped(TbuRecord ARecord)
{
    const qint64 s = FReferencedFields[0]->AsInt64(ARecord);
    const qint64 h = s / 3600;
    // Hours appear only when there are any: 125 seconds give "2:05" and 3725 give "1:02:05". The
    // leading part is not padded.
    if (h != 0)
        return FormatWide(QStringLiteral("%d:%2.2d:%2.2d"), {h, (s % 3600) / 60, s % 60});
    return FormatWide(QStringLiteral("%d:%2.2d"), {s / 60, s % 60});
}

// ---------------------------------------------------------------- noteobjname

void TNoteObjName::PrepareCalc()
{
    FLinkConts.clear();
    FflLinkName = nullptr;
    QList<TbuField *> fields;
    for (const QString &item : TStringValuesIterator(FCalcParams, u',')) {
        // Items have the form object=field. The left side is matched against link_name later, and
        // the right side names the field of this container whose text is shown for that object.
        QString left, right;
        SplitByChar(item, u'=', QChar(), left, right);
        TLinkCont link;
        link.ObjectName = left;
        // The container may be absent and the pointer null; ComputeTyped then uses the object name
        // as the caption.
        link.Container = FContainer->Database() ? FContainer->Database()->FindContainer(left) : nullptr;
        link.Field = FContainer->FieldByName(right);
        fields.append(link.Field);
        FLinkConts.append(link);
    }
    // Besides the listed fields, the container must have link_name, which tells which item applies
    // to a record. It is referenced too, since the text depends on it.
    FflLinkName = FContainer->FieldByName(u"link_name");
    fields.append(FflLinkName);
    AssignReferencedFields(fields);
}

QString TNoteObjName::ComputeTyped(TbuRecord ARecord)
{
    const QString link = FflLinkName->AsString(ARecord);
    for (const TLinkCont &l : FLinkConts) {
        if (l.ObjectName.compare(link, Qt::CaseInsensitive) != 0)
            continue;
        // The first item whose name matches, in any letter case, decides alone: if its field is
        // null the result is empty and no later item is tried.
        if (l.Field->IsNull(ARecord))
            return QString();
        // Without its container the kind names the object itself.
        const QString caption = l.Container ? ResolveContainerCaption(l.Container, vkForm) : l.ObjectName;
        return caption + QStringLiteral(": ") + l.Field->AsString(ARecord);
    }
    return QString();
}

// ---------------------------------------------------------------- ext_split

void TbuExtSplit::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    TbuField *source = FContainer->FieldByName(params.Required());
    const QString part = params.Required().trimmed();
    bool ok = false;
    FPosition = part.toInt(&ok);
    // A part number that is not an integer stops the preparation. Any integer is accepted, but
    // ComputeTyped gives text only for 1 and 2.
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    // Makes the next ComputeTyped read the delimiter again. It is then kept until the following
    // preparation, so a changed ext_delimiter is not noticed in between.
    FDelimiterRead = false;
    AssignReferencedFields({source});
}

QString TbuExtSplit::ComputeTyped(TbuRecord ARecord)
{
    if (!FDelimiterRead) {
        const TCalcFieldSettings &settings = CalcFieldSettings();
        FDelimiter = settings.GlobalParamValue ? settings.GlobalParamValue(QStringLiteral("ext_delimiter")) : QString();
        // An unset callback and an empty parameter both fall back to ":"; an empty delimiter would
        // be found at position 0 of any text.
        if (FDelimiter.isEmpty())
            FDelimiter = QStringLiteral(":");
        FDelimiterRead = true;
    }
    const QString text = FReferencedFields[0]->AsString(ARecord);
    // The cut is at the first delimiter only: "12:34:56" gives "12" for part 1 and "34:56" for
    // part 2. Without a delimiter part 1 is the whole text and part 2 is empty.
    const qsizetype p = text.indexOf(FDelimiter);
    switch (FPosition) {
    case 1:
        return p < 0 ? text : text.left(p);
    case 2:
        return p < 0 ? QString() : text.mid(p + FDelimiter.size());
    default:
        return QString();
    }
}

// ---------------------------------------------------------------- clientbysrvgroup

void TbuClientByServiceGroup::PrepareCalc()
{
    AssignReferencedFields({FContainer->FieldByName(FCalcParams)});
    // The other containers are not touched during preparation; the first record with a positive id
    // makes ComputeTyped call InitIterators.
    FNeedInitIterators = true;
}

void TbuClientByServiceGroup::InitIterators()
{
    TbuDatabase *db = FContainer->Database();
    if (!db)
        throw EContainerNotFound(QStringLiteral("service_groups"));
    const TCalcFieldSettings &settings = CalcFieldSettings();
    // The LoadedContainer callback, when set, takes precedence over the database's own lookup for
    // all three containers.
    auto container = [&](const QString &AName) {
        return settings.LoadedContainer ? settings.LoadedContainer(db, AName) : db->GetContainer(AName);
    };
    TbuDataContainer *groups = container(QStringLiteral("service_groups"));
    TbuDataContainer *contracts = container(QStringLiteral("client_contracts"));
    TbuDataContainer *clients = container(QStringLiteral("clients"));
    FlcSrvGroups = std::make_unique<TbuIterator>();
    // Each iterator is set up over one container's records with its id field as the key, which
    // SetValue(0, ...) fills before Find.
    FlcSrvGroups->Init(groups->Records(), groups->FieldByName(u"service_group_id"));
    FlcContracts = std::make_unique<TbuIterator>();
    FlcContracts->Init(contracts->Records(), contracts->FieldByName(u"contract_id"));
    FlcCLients = std::make_unique<TbuIterator>();
    FlcCLients->Init(clients->Records(), clients->FieldByName(u"client_id"));
    FSgContract = groups->FieldByName(u"contract_id");
    FSgName = groups->FieldByName(u"name");
    FCoClient = contracts->FieldByName(u"client_id");
    FClCode = clients->FieldByName(u"code");
    // Cleared only at the end, so an exception on the way leaves the flag set and the next
    // computation starts the setup again.
    FNeedInitIterators = false;
}

QString TbuClientByServiceGroup::ComputeTyped(TbuRecord ARecord)
{
    const qint64 id = FReferencedFields[0]->AsInt64(ARecord);
    // Ids of zero and below give an empty text without setting up the iterators.
    if (id <= 0)
        return QString();
    if (FNeedInitIterators)
        InitIterators();
    TbuRecord group = nullptr, contract = nullptr, client = nullptr;
    FlcSrvGroups->SetValue(0, id);
    // The path runs from group to contract to client. A record not found or a null link at any
    // step ends it with an empty text.
    if (!FlcSrvGroups->Find(group) || FSgContract->IsNull(group))
        return QString();
    FlcContracts->SetValue(0, FSgContract->AsVariant(group));
    if (!FlcContracts->Find(contract) || FCoClient->IsNull(contract))
        return QString();
    FlcCLients->SetValue(0, FCoClient->AsVariant(contract));
    if (!FlcCLients->Find(client))
        return QString();
    // The client's code and the group's name are joined by a single backslash: code "A1" and name
    // "Main" give "A1\Main".
    return FClCode->AsString(client) + u'\\' + FSgName->AsString(group);
}

// ---------------------------------------------------------------- isbaseunit

void TbuTmplIsBaseUnit::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    TbuField *source = FContainer->FieldByName(params.Optional());
    TbuField *coeff = FContainer->FieldByName(params.Optional());
    AssignReferencedFields({source, coeff});
}

QString TbuTmplIsBaseUnit::ComputeTyped(TbuRecord ARecord)
{
    if (FReferencedFields[0]->IsNull(ARecord))
        return QString();
    TbuField *coeff = FReferencedFields[1];
    // A missing coefficient counts as 1, so such a unit is a base unit. The comparison is exact,
    // with no tolerance.
    if (coeff->IsNull(ARecord) || coeff->AsFloat(ARecord) == 1.0)
        return QStringLiteral("да");
    return QStringLiteral("нет");
}

// ---------------------------------------------------------------- mcl

void TMultiCharLookup::PrepareCalc()
{
    // The pointers are cleared before anything can throw, so a failed preparation leaves nulls and
    // not the previous lookup. ResolveLocalizable relies on this when it tests FLookupRes.
    FLookupContainer = nullptr;
    FLookupKey = FLookupRes = nullptr;
    TCalcParamReader params(FCalcParams);
    TbuField *source = FContainer->FieldByName(params.Required());
    const QString containerName = params.Required();
    // The lookup container can only come from a database, so a field without one reports the
    // container by name here.
    if (!FContainer->Database())
        throw EContainerNotFound(containerName);
    TbuDataContainer *lookup = FContainer->Database()->GetContainer(containerName);
    FLookupKey = lookup->FieldByName(params.Required());
    FLookupRes = lookup->FieldByName(params.Required());
    FLookupContainer = lookup;
    AssignReferencedFields({source});
}

QString TMultiCharLookup::ComputeTyped(TbuRecord ARecord)
{
    // FList is a member used as scratch space. It is emptied on entry as well, because an
    // exception in the loop would skip the clearing at the end.
    FList.clear();
    const QString text = FReferencedFields[0]->AsString(ARecord);
    // Every single character of the source text is a key of its own: "AB" looks up "A" and then
    // "B". Characters without a match are left out.
    for (QChar c : text) {
        TbuRecord found = nullptr;
        if (!FLookupContainer->Locate(FLookupKey, QString(c), found) || !found)
            continue;
        const QString item = FLookupRes->GetDisplayText(found, QString());
        // Sorted insertion that keeps one of the texts equal without case.
        auto at = std::lower_bound(FList.begin(), FList.end(), item, [](const QString &A, const QString &B) {
            // The search must use the same caseless order in which the list is built, or it could
            // miss an equal text.
            return A.compare(B, Qt::CaseInsensitive) < 0;
        });
        if (at == FList.end() || at->compare(item, Qt::CaseInsensitive) != 0)
            FList.insert(at, item);
    }
    const QString result = FList.join(QStringLiteral(", "));
    FList.clear();
    return result;
}

bool TMultiCharLookup::ResolveLocalizable()
{
    // The looked-up texts end up in the result, so the field is localizable when the lookup's
    // result field is, even if the base class says no.
    return TbuStringCalcField::ResolveLocalizable() || (FLookupRes && FLookupRes->IsLocalizable());
}

// ---------------------------------------------------------------- append

void TAppend::PrepareCalc()
{
    // Single quotes around the delimiter keep its spaces from being trimmed, as in ', '. The order
    // is first field, delimiter, second field.
    TCalcParamReader params(FCalcParams, u'\'', TStringValuesIterator::ioTrimValues | TStringValuesIterator::ioDequoteValues);
    TbuField *first = FContainer->FieldByName(params.Required());
    FDelim = params.Required();
    TbuField *second = FContainer->FieldByName(params.Required());
    AssignReferencedFields({first, second});
}

QString TAppend::ComputeTyped(TbuRecord ARecord)
{
    const QString a = FReferencedFields[0]->AsString(ARecord);
    const QString b = FReferencedFields[1]->AsString(ARecord);
    // The delimiter appears only between two non-empty texts: "A" and "B" with ', ' give "A, B",
    // while "A" and an empty text give just "A".
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    return a + FDelim + b;
}
