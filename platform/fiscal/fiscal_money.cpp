/*
 * Turns typed amounts into an integer of ten-thousandths and back into text. Parse adds an
 * exception to TryParse, and ToString is ToFixed with four decimals. Both TryParse and ToFixed
 * round the magnitude and apply the sign last, which is what moves a half away from zero.
 */
#include "fiscal/fiscal_money.h"

#include "ground/exceptions.h"

#include <limits>

TFiscalMoney TFiscalMoney::FromUnits(qint64 ATenThousandths)
{
    TFiscalMoney R;
    R.m_units = ATenThousandths;
    return R;
}

bool TFiscalMoney::TryParse(const QString &AText, TFiscalMoney &AResult)
{
    QString S;
    for (QChar C : AText)
        if (!C.isSpace())
            S += C == u',' ? QChar(u'.') : C;
    if (S.isEmpty())
        return false;
    bool Negative = false;
    int I = 0;
    if (S[0] == u'-' || S[0] == u'+') {
        Negative = S[0] == u'-';
        I = 1;
    }
    __int128 Whole = 0;
    __int128 Frac = 0;
    int FracDigits = 0;
    bool AnyDigit = false, Point = false, RoundUp = false;
    for (; I < S.size(); ++I) {
        const QChar C = S[I];
        if (C == u'.') {
            if (Point)
                return false;
            Point = true;
            continue;
        }
        // isDigit also accepts digits of other scripts, whose codes would give a wrong D below, so
        // anything above '9' is refused.
        if (!C.isDigit() || C.unicode() > '9')
            return false;
        AnyDigit = true;
        const int D = C.unicode() - '0';
        if (!Point) {
            Whole = Whole * 10 + D;
            if (Whole > std::numeric_limits<qint64>::max() / 10000)
                return false;
        } else if (FracDigits < 4) {
            Frac = Frac * 10 + D;
            ++FracDigits;
        } else if (FracDigits == 4) {
            // The fifth decimal alone settles the rounding; later ones must still be digits but
            // change nothing. 0.00005 gives 1 unit, 0.000049 gives 0.
            RoundUp = D >= 5;
            ++FracDigits;
        }
    }
    if (!AnyDigit)
        return false;
    for (int K = std::min(FracDigits, 4); K < 4; ++K)
        Frac *= 10;
    __int128 Units = Whole * 10000 + Frac + (RoundUp ? 1 : 0);
    AResult.m_units = static_cast<qint64>(Negative ? -Units : Units);
    return true;
}

TFiscalMoney TFiscalMoney::Parse(const QString &AText)
{
    TFiscalMoney R;
    if (!TryParse(AText, R))
        throw EConvertError(QStringLiteral("\"%1\" не является суммой").arg(AText));
    return R;
}

QString TFiscalMoney::ToFixed(int ADecimals) const
{
    ADecimals = std::clamp(ADecimals, 0, 4);
    qint64 Div = 1;
    for (int K = ADecimals; K < 4; ++K)
        Div *= 10;
    const bool Negative = m_units < 0;
    // Adding 1 before the negation keeps the smallest qint64 from overflowing, as its positive
    // counterpart does not fit the type.
    quint64 A = Negative ? quint64(-(m_units + 1)) + 1 : quint64(m_units);
    A = (A + quint64(Div / 2)) / quint64(Div);
    qint64 Scale = 1;
    for (int K = 0; K < ADecimals; ++K)
        Scale *= 10;
    QString R = QString::number(A / quint64(Scale));
    if (ADecimals > 0)
        R += u'.' + QStringLiteral("%1").arg(A % quint64(Scale), ADecimals, 10, QChar(u'0'));
    // A value that rounds to zero loses its sign: -40 units at two decimals give (40 + 50) / 100 =
    // 0, so "0.00".
    return Negative && A != 0 ? u'-' + R : R;
}

QString TFiscalMoney::ToString() const { return ToFixed(4); }

TFiscalMoney TFiscalMoney::RoundUpTo(qint64 AStep) const
{
    const qint64 Step = AStep * 10000;
    if (Step <= 0)
        return *this;
    // Division truncates toward zero, which is already upward for negatives. With a step of 5, 12
    // gives Q = 2, raised to 3, so 15; -12 gives Q = -2, so -10.
    qint64 Q = m_units / Step;
    if (m_units % Step != 0 && m_units > 0)
        ++Q;
    return FromUnits(Q * Step);
}
