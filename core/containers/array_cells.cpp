// Field values for the connection's array execution.
#include "containers/array_cells.h"

#include "base/phisical_fields.h"

#include <QDateTime>

namespace bvxcells {

namespace {

// Value counts units of 1/Scale, so dividing by Scale gives the whole part and the remainder gives
// the fraction. The padding to four digits fits a Scale of 10000, where a Value of -12500 becomes
// "-1.25" and a whole amount carries no point at all.
QByteArray CurrencyDecimal(Currency c)
{
    const qint64 v = c.Value;
    // Negating the lowest qint64 directly would overflow. Adding one first keeps the negation in
    // range, and the one is put back in unsigned arithmetic: -5 becomes 4, then 5.
    const quint64 a = v < 0 ? quint64(-(v + 1)) + 1 : quint64(v);
    QByteArray s = QByteArray::number(a / Currency::Scale);
    const quint64 frac = a % Currency::Scale;
    if (frac) {
        // Leading zeros have to be in place before the trailing ones are cut: 500 is padded to
        // "0500" and ends as ".05", where the bare number would read as ".5".
        QByteArray f = QByteArray::number(frac).rightJustified(4, '0');
        while (f.endsWith('0'))
            f.chop(1);
        s += '.' + f;
    }
    return v < 0 ? '-' + s : s;
}

} // namespace

TDBValueType DBTypeOf(TbuDataType T)
{
    switch (T) {
    case ftuInteger: return TDBValueType::Int32;
    case ftuInt64: return TDBValueType::Int64;
    case ftuCurrency: return TDBValueType::Decimal;
    case ftuFloat: return TDBValueType::Float;
    case ftuDate:
    case ftuTime:
    case ftuDateTime: return TDBValueType::DateTime;
    // Flags live in 0/1 number columns, as the container's own post writes them.
    case ftuBoolean: return TDBValueType::Int32;
    case ftuBLOB: return TDBValueType::Bytes;
    default: return TDBValueType::Text;
    }
}

// A key or default value kept as a Variant, typed by its field.
QVariant VariantValue(TbuField *F, const QVariant &V)
{
    if (!V.isValid() || V.isNull())
        return QVariant();
    switch (F->DataType()) {
    case ftuInteger: return V.toInt();
    case ftuInt64: return V.toLongLong();
    case ftuCurrency:
        // Only a Variant that holds a Currency goes through the exact decimal; one of another type
        // is passed on as its own text.
        return V.metaType() == QMetaType::fromType<Currency>() ? CurrencyDecimal(V.value<Currency>())
                                                              : V.toString().toLatin1();
    case ftuFloat: return V.toDouble();
    case ftuDate:
    case ftuTime:
    case ftuDateTime:
        // A Variant that is not a QDateTime is read as the numeric date value and converted.
        return V.metaType() == QMetaType::fromType<QDateTime>() ? V.toDateTime() : DateTimeToQDateTime(V.toDouble());
    case ftuBoolean: return V.toBool() ? 1 : 0;
    default: return V.toString();
    }
}

// The cell as the database gets it: money as its exact decimal, never through a double.
QVariant CellValue(TbuField *F, TbuRecord R)
{
    if (F->SQLIsNull(R)) {
        // The default passes through VariantValue, so it is typed by the field just as a stored
        // cell is; a flag's default also leaves as 1 or 0.
        if (F->HasOption(ffuNullAsDefault) && F->DefaultValue().isValid() && !F->DefaultValue().isNull())
            return VariantValue(F, F->DefaultValue());
        return QVariant();
    }
    switch (F->DataType()) {
    case ftuInteger: return F->GetAsInteger(R);
    case ftuInt64: return QVariant::fromValue<qlonglong>(F->GetAsInt64(R));
    case ftuCurrency: return CurrencyDecimal(F->GetAsCurrency(R));
    case ftuFloat: return F->GetAsFloat(R);
    case ftuDate:
    case ftuTime:
    case ftuDateTime: return DateTimeToQDateTime(F->GetAsDateTime(R));
    case ftuBoolean: return F->GetAsBool(R) ? 1 : 0;
    default: return F->GetAsWString(R);
    }
}

void StoreValue(TbuField *F, TbuRecord R, const QVariant &V, TDBValueType T)
{
    if (!V.isValid() || V.isNull()) {
        F->SetNull(R);
        return;
    }
    // The column type picks the reader here, not the field's own type.
    switch (T) {
    case TDBValueType::Int32:
    case TDBValueType::Int64:
        // DBTypeOf sends flags as Int32, so a flag comes back as an integer and any nonzero number
        // means true.
        if (F->DataType() == ftuBoolean)
            F->SetAsBool(R, V.toLongLong() != 0);
        else
            F->SetAsInt64(R, V.toLongLong());
        break;
    case TDBValueType::Float: F->SetAsFloat(R, V.toDouble()); break;
    case TDBValueType::Bool: F->SetAsBool(R, V.toBool()); break;
    case TDBValueType::DateTime: F->SetAsDateTime(R, QDateTimeToDateTime(V.toDateTime())); break;
    default: F->SetAsString(R, V.toString()); break;
    }
}

} // namespace bvxcells
