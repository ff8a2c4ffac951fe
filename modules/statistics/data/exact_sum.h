#pragma once
// An exact sum of decimal texts ("12.3456", "-0.5"): the digits are added as integers at the
// largest scale seen, so that no rounding ever enters a total of money or traffic.

#include <QString>

class TExactSum
{
public:
    // Adds a decimal text; false (and nothing added) for a text that is no decimal number or
    // would not fit 38 digits.
    bool Add(const QString &AText);
    void Add(const TExactSum &AOther);
    // Takes a decimal text away, under the same rules as Add.
    bool Subtract(const QString &AText);
    bool IsZero() const { return FUnits == 0; }
    // The sum as decimal text with the scale of the widest addend ("0" when nothing was added).
    QString ToString() const;
    int Scale() const { return FScale; }

private:
    static bool Parse(QStringView AText, __int128 &AUnits, int &AScale);
    bool AddUnits(__int128 AUnits, int AScale);
    bool Rescale(int AScale);
    __int128 FUnits = 0;
    int FScale = 0;
};
