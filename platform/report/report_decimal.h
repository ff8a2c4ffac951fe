#pragma once
// An exact decimal number for report values: ids and money never pass through a double.
// Mantissa of up to 30 digits and a scale of up to 12 digits after the point.

#include <QMetaType>
#include <QString>

class TrDecimal
{
public:
    TrDecimal() = default;
    TrDecimal(qint64 Value) : m_mantissa(Value) {}
    // Parses "-123.45" (a comma is taken as the point); false when the text is not a number.
    static bool TryParse(const QString &Text, TrDecimal &Result);
    static TrDecimal Parse(const QString &Text); // throws EConvertError

    QString ToString() const;             // shortest exact text, "." as the point
    QString ToFixed(int Decimals) const;  // rounded half away from zero
    int Scale() const { return m_scale; }
    bool IsZero() const { return m_mantissa == 0; }
    bool IsInteger() const;
    qint64 ToInt64() const; // truncated toward zero

    TrDecimal operator+(const TrDecimal &B) const;
    TrDecimal operator-(const TrDecimal &B) const;
    TrDecimal operator*(const TrDecimal &B) const;
    TrDecimal operator/(const TrDecimal &B) const; // 12 digits after the point; throws on zero
    TrDecimal operator-() const;
    int Compare(const TrDecimal &B) const;
    bool operator==(const TrDecimal &B) const { return Compare(B) == 0; }
    bool operator<(const TrDecimal &B) const { return Compare(B) < 0; }

private:
    void Normalize();
    __int128 m_mantissa = 0;
    int m_scale = 0;
};

Q_DECLARE_METATYPE(TrDecimal)
