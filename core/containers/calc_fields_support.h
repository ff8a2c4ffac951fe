#pragma once
// Internal to the calculated kinds: reading their parameter texts and rendering values the way
// the program's format settings show them.

#include "base/value_iterator.h"
#include "containers/calc_fields.h"

namespace calc_detail {

// The comma-separated parameters of a kind, one after the other. A required parameter that is
// not there raises EListError "Item not found"; an optional one gives an empty text.
class TCalcParamReader
{
public:
    explicit TCalcParamReader(const QString &AParams, QChar AQuote = QChar(),
                              TStringValuesIterator::TOptions AOptions = {})
        : FIterator(AParams, u',', AQuote, AOptions)
    {
    }
    QString Required()
    {
        if (!FIterator.MoveNext())
            throw EListError(QStringLiteral("Item not found"));
        return FIterator.Current();
    }
    // Present is set to whether the parameter was there.
    QString Optional(bool *Present = nullptr)
    {
        const bool there = FIterator.MoveNext();
        if (Present)
            *Present = there;
        return there ? FIterator.Current() : QString();
    }

private:
    TStringValuesIterator FIterator;
};

// A date-time rendered as a cell of AType shows it, with an optional picture.
QString DateTimeText(TbuDataType AType, TDateTime AValue, const QString &APicture = QString());
// The mode letters of the date kinds: A date and time, S "hh:nn", T time, D (and any other) date.
QString DateByModeText(QChar AMode, TDateTime AValue);
// A float as a float cell shows it with a picture ("0.00").
QString FloatText(double AValue, const QString &APicture);
// Round half to even to ADigits decimals; the value itself when the scaling leaves the doubles.
double RoundHalfEven(double AValue, int ADigits);
// "<container>.<field>: <what>", the form of the kinds' own parameter errors.
[[noreturn]] void ParamError(const TbuCalcField *AField, const QString &AWhat);

} // namespace calc_detail
