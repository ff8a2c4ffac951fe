// The calculated kinds over dates, numbers and plain values.
#include "containers/calc_fields.h"

#include "containers/calc_fields_support.h"
#include "containers/field_lists.h"

#include <cmath>
#include <limits>

using namespace calc_detail;

namespace {

// The data type check of dup and not.
void CheckSameType(TbuCalcField *AField, TbuField *ASource)
{
    // Equal types matter because dup copies or hands out the source's cell without any conversion.
    if (ASource->DataType() != AField->DataType())
        throw Exception(QStringLiteral("%1: %2 and %3: DataType must be equal")
                            .arg(AField->Container()->Name(), ASource->Name(), AField->Name()));
}

// A float as the float cell reads the text, with the program's format settings.
double TextToFloat(const QString &AText)
{
    // Empty text is refused before a cell is made, so an empty constant is an error whatever the
    // cell class makes of empty text.
    if (AText.isEmpty())
        throw EConvertError(QStringLiteral("'' is not a valid floating point value"));
    TPhisicalFieldClass ph = DefaultPhisicalClass(ftuFloat);
    void *cell = nullptr;
    // The raw cell belongs to this function: both the normal path and the rethrow below dispose of
    // it exactly once, so text that does not parse leaks nothing.
    ph->NewValue(cell);
    double value = 0;
    try {
        ph->SetAsString(cell, AText);
        value = ph->GetAsFloat(cell);
    } catch (...) {
        ph->DisposeValue(cell);
        throw;
    }
    ph->DisposeValue(cell);
    return value;
}

} // namespace

qint64 Int64Oper(qint64 A, qint64 B, QChar AOp)
{
    qint64 result = 0;
    switch (AOp.unicode()) {
    case u'*':
        // The builtin reports overflow instead of running into it, since signed overflow is
        // undefined behaviour in C++. The same holds for the sum and the difference below.
        if (__builtin_mul_overflow(A, B, &result))
            throw EIntOverflow();
        return result;
    case u'+':
        if (__builtin_add_overflow(A, B, &result))
            throw EIntOverflow();
        return result;
    case u'-':
        if (__builtin_sub_overflow(A, B, &result))
            throw EIntOverflow();
        return result;
    case u'/':
        if (B == 0)
            throw EDivByZero();
        // The quotient would be 2^63, one above the largest qint64. The test has to come before
        // the division, which is itself undefined for this pair.
        if (A == std::numeric_limits<qint64>::min() && B == -1)
            throw EIntOverflow();
        // Integer division drops the fraction toward zero: -7 / 2 gives -3.
        return A / B;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- roundtime, date, time

void TbuRoundTime::PrepareCalc()
{
    // The parameters are positional: source field, unit letter, step.
    TCalcParamReader params(FCalcParams);
    TbuField *source = FContainer->FieldByName(params.Optional());
    // The factor is the number of steps in a day. The value 1 cuts to whole days and stands when
    // no step is given or the unit is neither D nor T.
    FFactor = 1;
    bool unitGiven = false, stepGiven = false;
    const QString unit = params.Optional(&unitGiven);
    if (unitGiven && unit.isEmpty())
        ParamError(this, QStringLiteral("roundtime: the unit letter is empty"));
    const QString stepText = params.Optional(&stepGiven);
    if (stepGiven) {
        bool ok = false;
        // Text that is not a number counts as step 1, while a readable 0 or negative step is an
        // error. This also keeps the divisions below away from zero.
        int step = stepText.toInt(&ok);
        if (!ok)
            step = 1;
        if (step <= 0)
            ParamError(this, QStringLiteral("roundtime: the step must be above 0"));
        const QChar u = unit.at(0).toUpper();
        // D counts days and T minutes: D with 7 gives 1/7 step per day, T with 15 gives 1440 / 15
        // = 96.
        if (u == u'D')
            FFactor = 1.0 / step;
        else if (u == u'T')
            FFactor = 1440.0 / step;
    }
    AssignReferencedFields({source});
}

TDateTime TbuRoundTime::ComputeTyped(TbuRecord ARecord)
{
    // Scaling to steps, cutting the fraction and scaling back rounds toward zero. With factor 96,
    // 10:37 is about 0.4424 of a day, or 42.47 steps; 42 / 96 = 0.4375 is 10:30.
    return std::trunc(FReferencedFields[0]->AsDatetime(ARecord) * FFactor) / FFactor;
}

void TbuCalcDateField::PrepareCalc()
{
    AssignReferencedFields({FContainer->FieldByName(FCalcParams)});
}

TDateTime TbuCalcDateField::ComputeTyped(TbuRecord ARecord)
{
    // The whole part of a date-time is its day, so 45000.75 becomes 45000.
    return std::trunc(FReferencedFields[0]->AsDatetime(ARecord));
}

void TbuCalcTimeField::PrepareCalc()
{
    AssignReferencedFields({FContainer->FieldByName(FCalcParams)});
}

TDateTime TbuCalcTimeField::ComputeTyped(TbuRecord ARecord)
{
    const TDateTime v = FReferencedFields[0]->AsDatetime(ARecord);
    // What remains is the part within the day: 45000.75 leaves 0.75, which is 18:00.
    return v - std::trunc(v);
}

// ---------------------------------------------------------------- duration and volume

TbuVolumeDurationCalcField::TbuVolumeDurationCalcField(TbuDataContainer *AContainer, const QString &AFieldName,
                                                       TbuDataType)
    : TbuFloatCalcField(AContainer, AFieldName, ftuFloat)
{
}

void TbuVolumeDurationCalcField::Assign(const TbuField *Source)
{
    TbuFloatCalcField::Assign(Source);
    // The base texts travel with the copy. Otherwise a copy whose caption already carries a unit
    // would take it for its base in PrepareCalc and get a second unit. A source of another kind
    // leaves them alone.
    if (auto *src = dynamic_cast<const TbuVolumeDurationCalcField *>(Source)) {
        FBaseCaption = src->FBaseCaption;
        FBaseHint = src->FBaseHint;
    }
}

void TbuVolumeDurationCalcField::PrepareCalc()
{
    TbuField *source = FContainer->FieldByName(FCalcParams);
    // The bases are taken only while empty, so a repeated call rebuilds the caption from the plain
    // text: "Time, мин" turns into "Time, сек", not "Time, мин, сек".
    if (FBaseCaption.isEmpty())
        FBaseCaption = FCaption;
    if (FBaseHint.isEmpty())
        FBaseHint = FHint;
    const QString unit = UnitName();
    FCaption = FBaseCaption + QStringLiteral(", ") + unit;
    if (!FBaseHint.isEmpty())
        FHint = FBaseHint + QStringLiteral(", ") + unit;
    AssignReferencedFields({source});
    // Records sort by the source's own values, so the unit, and the rounding that volume applies,
    // cannot change their order. The handler holds the source pointer and is therefore set anew on
    // each prepare.
    SetOnCustomCompare([source](TbuRecord R1, TbuRecord R2, int &Result) { Result = source->Compare(R1, R2); });
}

TarDurationCalcField::TarDurationCalcField(TbuDataContainer *AContainer, const QString &AFieldName,
                                           TbuDataType AFieldType)
    : TbuVolumeDurationCalcField(AContainer, AFieldName, AFieldType)
{
    SetOnGetDisplayText([this](TbuField *, TbuRecord ARecord, QString &Value, const QString &) {
        // Display text can be asked for before any value is computed, and Source() gives nullptr
        // until PrepareCalc has filled the referenced fields.
        EnsureInitialized();
        TbuField *source = Source();
        if (source->IsNull(ARecord)) {
            Value.clear();
            return;
        }
        const TCalcFieldSettings &settings = CalcFieldSettings();
        // The text is built from the source's seconds, not from this field's value, which may
        // already be divided by 60.
        Value = FormatDuration(source->AsInt64(ARecord), settings.DurationOutputFormat, settings.DurationFmt);
    });
}

QString TarDurationCalcField::UnitName() const
{
    return DurationUnitName(CalcFieldSettings().DurationOutputFormat);
}

double TarDurationCalcField::ComputeTyped(TbuRecord ARecord)
{
    const double seconds = Source()->AsFloat(ARecord);
    // Just one format changes the number: 90 seconds become 1.5 under dofSecDiv60. Minutes and
    // hours stay in seconds here and differ only in their display text.
    return CalcFieldSettings().DurationOutputFormat == dofSecDiv60 ? seconds / 60.0 : seconds;
}

bool TarDurationCalcField::ExportAsDisplayed() const
{
    // The export asks before it writes: the number format follows the current duration format.
    QString format;
    switch (CalcFieldSettings().DurationOutputFormat) {
    case dofSeconds:
        format = QStringLiteral("#,##0");
        break;
    case dofSecDiv60:
        format = QStringLiteral("#,##0.00");
        break;
    // Minutes and hours have no number format, so the empty text makes the method return true and
    // clears a format set by an earlier call.
    default:
        break;
    }
    // The query is const yet sets the field's format as a side effect, hence the cast.
    const_cast<TarDurationCalcField *>(this)->SetFormat(format);
    return format.isEmpty();
}

QString TarVolumeCalcField::UnitName() const
{
    return VolumeUnitName(CalcFieldSettings().VolumeOutputFormat);
}

double TarVolumeCalcField::ComputeTyped(TbuRecord ARecord)
{
    double value = Source()->AsFloat(ARecord);
    const TCalcFieldSettings &settings = CalcFieldSettings();
    const int base = settings.VolumeCoeff();
    // A zero coefficient leaves the value unscaled instead of dividing by a power of zero.
    if (base != 0) {
        // The source counts in kilobytes, exponent 1. With coefficient 1024, 1536 shown in
        // megabytes has exponent 2 - 1 = 1 and gives 1.5; shown in bytes the exponent is -1, so 2
        // grows to 2048.
        const int exponent = VolumeUnitExponent(settings.VolumeOutputFormat) - VolumeUnitExponent(FBaseVolumeValueType);
        value /= std::pow(float(base), float(exponent));
    }
    return RoundHalfEven(value, 3);
}

// ---------------------------------------------------------------- dup, not, maxint, coalesce

void TbuDupField::PrepareCalc()
{
    TbuField *source = FContainer->FieldByName(FCalcParams);
    CheckSameType(this, source);
    AssignReferencedFields({source});
}

void TbuDupField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    FPhisical->Copy(PValue, FReferencedFields[0]->GetPValue(ARecord));
}

void *TbuDupField::GetPValue(TbuRecord ARecord)
{
    // The referenced list is empty until PrepareCalc has run. The pointer returned is the source's
    // cell, so a write through it changes the source.
    EnsureInitialized();
    return FReferencedFields[0]->GetPValue(ARecord);
}

void TNotField::PrepareCalc()
{
    TbuField *source = FContainer->FieldByName(FCalcParams);
    CheckSameType(this, source);
    AssignReferencedFields({source});
}

void TNotField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    TbuField *source = FReferencedFields[0];
    // Null stays null; it is not read as false and turned into true.
    if (source->IsNull(ARecord))
        FPhisical->SetNull(PValue);
    else
        FPhisical->SetAsBool(PValue, !source->AsBool(ARecord));
}

void TMaxIntField::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    TbuField *a = FContainer->FieldByName(params.Optional());
    TbuField *b = FContainer->FieldByName(params.Optional());
    AssignReferencedFields({a, b});
}

qint32 TMaxIntField::ComputeTyped(TbuRecord ARecord)
{
    const qint32 a = FReferencedFields[0]->AsInteger(ARecord);
    const qint32 b = FReferencedFields[1]->AsInteger(ARecord);
    return a > b ? a : b;
}

void TCoalesce::PrepareCalc()
{
    // The order of the names is the order of preference, as the first field that is not null wins.
    AssignReferencedFields(FContainer->Fields()->MakeList(FCalcParams, u',', false));
}

void TCoalesce::ComputeValue(TbuRecord ARecord, void *PValue)
{
    for (TbuField *f : FReferencedFields) {
        if (!f->IsNull(ARecord)) {
            // Going through a variant lets the sources differ in type from this field.
            FPhisical->SetAsVariant(PValue, f->AsVariant(ARecord));
            return;
        }
    }
    FPhisical->SetNull(PValue);
}

// ---------------------------------------------------------------- calculate

void TCalculator::PrepareCalc()
{
    // Both lists are only added to below, so a second prepare would otherwise keep the old items.
    FCalcOpers.clear();
    FOperands.clear();
    QList<TbuField *> fields;
    static const QString operators = QStringLiteral("*+-./");
    for (const QString &token : TStringValuesIterator(FCalcParams, u',')) {
        // Operators are recognised before field names and numbers. Only a single character
        // qualifies, so "-5" goes on as an operand.
        if (token.size() == 1 && operators.contains(token.at(0))) {
            FCalcOpers.append(token.at(0));
            continue;
        }
        TCalcParam param;
        // A field wins over a constant when its name also reads as a number.
        if (TbuField *f = FContainer->FindField(token)) {
            param.ptype = cptField;
            param.Field = f;
            fields.prepend(f);
        } else {
            param.ptype = cptConst;
            param.Value = TextToFloat(token);
        }
        // Operands are stored last first while operators keep their order. "10,4,2,-,*" is stored
        // as 2, 4, 10 with - and *, and Compute works out 4 - 2 = 2, then 10 * 2 = 20.
        FOperands.prepend(param);
    }
    const int fieldCount = FContainer->Fields()->Count();
    // Compute reads one operand more than there are operators, so this check keeps its indexes in
    // range and also refuses an empty list. Surplus operands pass and are never read.
    if (FCalcOpers.size() >= FOperands.size())
        ParamError(this, QStringLiteral("calculate: %1 operator(s) need more than %2 operand(s)")
                             .arg(FCalcOpers.size())
                             .arg(FOperands.size()));
    // Constants count toward this limit just as fields do.
    if (FCalcOpers.size() > fieldCount || FOperands.size() > fieldCount)
        ParamError(this, QStringLiteral("calculate: more operands or operators than the container has fields"));
    AssignReferencedFields(fields);
}

bool TCalculator::Compute(TbuRecord ARecord, double &AResult)
{
    auto value = [ARecord](const TCalcParam &P) { return P.ptype == cptField ? P.Field->AsFloat(ARecord) : P.Value; };
    double acc = value(FOperands[0]);
    for (qsizetype k = 1; k <= FCalcOpers.size(); ++k) {
        const double v = value(FOperands[k]);
        // The stored operand is the left side and the running result the right side, which matters
        // for minus and division.
        switch (FCalcOpers[k - 1].unicode()) {
        case u'*':
            acc = v * acc;
            break;
        case u'+':
            acc = v + acc;
            break;
        case u'-':
            acc = v - acc;
            break;
        case u'/':
            // The divisor is the result so far, not the next operand. A zero ends the whole
            // calculation, and ComputeValue stores null.
            if (acc == 0)
                return false;
            acc = v / acc;
            break;
        case u'.': {
            const double digits = std::trunc(v);
            // The operand gives the number of digits: "2,A,." rounds A to 2 decimals. A count out
            // of range, or NaN, fails the test and leaves the result as it is, so the cast to int
            // stays defined.
            if (std::fabs(digits) <= 308)
                acc = RoundHalfEven(acc, int(digits));
            break;
        }
        }
    }
    AResult = acc;
    return true;
}

void TCalculator::ComputeValue(TbuRecord ARecord, void *PValue)
{
    double result = 0;
    if (Compute(ARecord, result))
        FPhisical->SetAsFloat(PValue, result);
    else
        FPhisical->SetNull(PValue);
}

double TCalculator::ComputeTyped(TbuRecord ARecord)
{
    double result = 0;
    // A plain double cannot carry null, so a zero divisor reads as 0 here.
    return Compute(ARecord, result) ? result : 0;
}

// ---------------------------------------------------------------- intoper, floatoper

void TbuSimpleOper::PrepareCalc()
{
    TCalcParamReader params(FCalcParams);
    TbuField *a = FContainer->FieldByName(params.Optional());
    TbuField *b = FContainer->FieldByName(params.Optional());
    const QString op = params.Optional();
    if (op.isEmpty())
        ParamError(this, QStringLiteral("the operator is missing"));
    // Only the first character counts. An unknown operator is not refused here; both kinds then
    // compute 0.
    FOp = op.at(0);
    AssignReferencedFields({a, b});
}

void TbuSimpleOper::ComputeValue(TbuRecord ARecord, void *PValue)
{
    // One null operand does not make the result null; the calculation then goes on with what the
    // typed read returns for it.
    if (AllSourcesNull(ARecord))
        FPhisical->SetNull(PValue);
    else
        Compute(ARecord, PValue);
}

void TbuInt64Oper::Compute(TbuRecord ARecord, void *PValue)
{
    // Errors from Int64Oper pass to whoever reads the field, and the cell is not written.
    FPhisical->SetAsInt64(PValue, Int64Oper(FReferencedFields[0]->AsInt64(ARecord),
                                            FReferencedFields[1]->AsInt64(ARecord), FOp));
}

void TbuFloatOper::Compute(TbuRecord ARecord, void *PValue)
{
    const double a = FReferencedFields[0]->AsFloat(ARecord);
    const double b = FReferencedFields[1]->AsFloat(ARecord);
    double result = 0;
    switch (FOp.unicode()) {
    case u'*':
        result = a * b;
        break;
    case u'+':
        result = a + b;
        break;
    case u'-':
        result = a - b;
        break;
    case u'/':
        result = a / b;
        break;
    default:
        break;
    }
    FPhisical->SetAsFloat(PValue, result);
}
