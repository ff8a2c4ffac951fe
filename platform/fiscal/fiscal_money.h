#pragma once
// Money as the register takes it: a fixed-point value with four decimals, kept as an integer of
// ten-thousandths so that no double changes it on the way.

#include <QString>
#include <QtGlobal>

class TFiscalMoney
{
public:
    TFiscalMoney() = default;
    static TFiscalMoney FromUnits(qint64 ATenThousandths);
    // "1234.5", "-0,05", "1 200.00": more than four decimals round to the nearest (a half away
    // from zero). False for a text that is no number or does not fit.
    static bool TryParse(const QString &AText, TFiscalMoney &AResult);
    static TFiscalMoney Parse(const QString &AText); // throws EConvertError

    qint64 Units() const { return m_units; }
    QString ToString() const;              // four decimals: "1234.5000"
    QString ToFixed(int ADecimals) const;  // 0..4 decimals, rounded half away from zero
    bool IsZero() const { return m_units == 0; }
    // The smallest whole multiple of AStep (in whole units) not below this value.
    TFiscalMoney RoundUpTo(qint64 AStep) const;

    TFiscalMoney operator+(const TFiscalMoney &B) const { return FromUnits(m_units + B.m_units); }
    TFiscalMoney operator-(const TFiscalMoney &B) const { return FromUnits(m_units - B.m_units); }
    TFiscalMoney &operator+=(const TFiscalMoney &B)
    {
        m_units += B.m_units;
        return *this;
    }
    auto operator<=>(const TFiscalMoney &) const = default;

private:
    qint64 m_units = 0;
};
