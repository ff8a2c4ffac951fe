// Date and time by mask (see the header).
#include "statistics/data/parse_by_mask.h"

namespace {

char Up(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

struct Cursor
{
    const QByteArray &S;
    int At = 0;
    bool End() const { return At >= S.size() || S[At] == '\0'; }
    char Cur() const { return End() ? '\0' : S[At]; }
};

// The length of the run of the mask letter at the cursor, which moves past it.
int Run(Cursor &M)
{
    const char L = Up(M.Cur());
    int n = 0;
    while (!M.End() && Up(M.Cur()) == L) {
        ++n;
        ++M.At;
    }
    return n;
}

// Fixed width when a letter follows the run in the mask, else every digit.
int ReadNumber(Cursor &M, Cursor &T)
{
    const int width = Run(M);
    const int limit = IsLetter(M.Cur()) ? width : 1 << 20;
    int v = 0, n = 0;
    while (n < limit && !T.End() && IsDigit(T.Cur())) {
        if (v < 100000000)
            v = v * 10 + (T.Cur() - '0');
        ++T.At;
        ++n;
    }
    return v;
}

int MonthByName(const Cursor &T)
{
    static const char *const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (T.S.size() - T.At < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i)
            same = Up(T.S[T.At + i]) == names[m][i];
        if (same)
            return m + 1;
    }
    return 0;
}

} // namespace

bool ParseDateTimeByMask(const QByteArray &AText, const QByteArray &AMask, QDateTime &AValue)
{
    if (AMask.isEmpty() || AText.isEmpty() || AText[0] == '\0')
        return false;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    bool dateSeen = false, timeSeen = false;
    Cursor M{AMask};
    Cursor T{AText};
    while (!M.End() && !T.End()) {
        const char c = Up(M.Cur());
        switch (c) {
        case ' ':
            ++M.At;
            while (!T.End() && T.Cur() == ' ')
                ++T.At;
            break;
        case 'D': day = ReadNumber(M, T); dateSeen = true; break;
        case 'Y': year = ReadNumber(M, T); dateSeen = true; break;
        case 'H': hour = ReadNumber(M, T); timeSeen = true; break;
        case 'N': minute = ReadNumber(M, T); timeSeen = true; break;
        case 'S': second = ReadNumber(M, T); timeSeen = true; break;
        case 'M': {
            const int save = M.At;
            const int width = Run(M);
            if (width >= 4)
                return false;
            if (width == 3) {
                month = MonthByName(T);
                if (month > 0)
                    T.At += 3;
            } else {
                M.At = save;
                month = ReadNumber(M, T);
            }
            dateSeen = true;
            break;
        }
        case 'W':
            ++M.At;
            while (!T.End() && T.Cur() != '\t' && T.Cur() != ' ')
                ++T.At;
            break;
        default:
            ++M.At;
            if (!T.End())
                ++T.At;
            break;
        }
    }
    // A run of four or more M's fails even where the text ended before it.
    for (int i = 0, n = 0; i < AMask.size(); ++i) {
        n = Up(AMask[i]) == 'M' ? n + 1 : 0;
        if (n >= 4)
            return false;
    }
    const QDate epoch(1899, 12, 30);
    AValue = QDateTime(epoch, QTime(0, 0));
    if (dateSeen) {
        const QDate d(year, month, day);
        if (year < 1 || year > 9999 || !d.isValid()) {
            AValue = QDateTime(epoch, QTime(0, 0));
            return false;
        }
        AValue = QDateTime(d, QTime(0, 0));
    }
    if (timeSeen) {
        const QTime t(hour, minute, second);
        if (!t.isValid())
            return false;
        AValue.setTime(t);
    }
    return true;
}
