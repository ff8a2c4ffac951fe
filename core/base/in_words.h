#pragma once
// Numbers, amounts and dates in Russian words for payment documents, contracts and reports,
// with a few text routines that go with them (the report scripts see them under the same names).

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

#include "base/phisical_fields.h"

// Format flags of Q_NumToStr: the gender of the lowest group's units (bits 0 and 1) and full or
// abbreviated names of thousands, millions and higher.
constexpr int nsMale = 1;
constexpr int nsFemale = 2;
constexpr int nsMiddle = 3;
constexpr int nsFull = 0;
constexpr int nsShort = 4;

// Results of Q_NumToStr: the form of the noun that follows the number ("один слон",
// "три слона", "шесть слонов").
constexpr int rfmFirst = 1;
constexpr int rfmSecond = 2;
constexpr int rfmThird = 3;

// Formats of the ruble and kopeck parts of Q_NumToRub.
constexpr int nrNumFull = 0;  // digits and the full word
constexpr int nrNumShort = 1; // digits and "руб." / "коп."
constexpr int nrFull = 2;     // words and the full word
constexpr int nrShort = 3;    // words and the short word
constexpr int nrShTriad = 4;  // added to the others: abbreviated group names
constexpr int nrNone = 8;     // the part is left out

// N in words, always ending with a space; returns the noun form 1, 2 or 3.
int Q_NumToStr(int64_t n, QString &s, int fmtFlags = nsMale);
// V is a currency amount held as a count of ten-thousandths (four decimal places).
QString Q_NumToRub(int64_t v, int rubFormat = nrFull, int copFormat = nrNumShort);
// "9 февраля 2000 г."; empty for an invalid date.
QString Q_GetDateStr(const QDate &date);
// "Февраль 2000 г."; empty for an invalid date.
QString Q_GetMonthStr(const QDate &date);

// The form of a noun after a count: "слонов" (0, 5 to 20, 25...), "слон" (1, 21...), "слона"
// (2 to 4, 22...). Negative counts take ndZero.
enum TNumDeclination { ndZero, ndOne, ndTwo };
TNumDeclination GetNumDeclination(int64_t Num);
// Fmt takes the count and then the noun form chosen for it ("%d %s").
QString FormatPlural(const QString &Fmt, int64_t Count, const QString &ZeroForm, const QString &OneForm,
                     const QString &TwoForm);
QString FormatPlural(const QString &Fmt, int64_t Count, const std::array<QString, 3> &Forms);
// TextFor0 for 0, TextFor1 for 1, else FormatPlural of the rest.
QString FormatCountText(int64_t Count, const QString &TextFor0, const QString &TextFor1, const QString &Fmt,
                        const QString &ZeroForm, const QString &OneForm, const QString &TwoForm);

// The names of one unit of a currency: its gender for the words (nsMale, nsFemale, nsMiddle),
// its name in the forms of TNumDeclination and its short name.
struct TCurrencyUnitWords
{
    int Gender = nsMale;
    std::array<QString, 3> Forms;
    QString Short;
};
struct TCurrencyWords
{
    TCurrencyUnitWords Major, Minor; // the minor unit is a hundredth of the major one
};
// The gender code of a stored gender letter: "M" masculine, "F" feminine, anything else neuter.
int CurrencyGender(const QString &Rod);

// An amount in a currency, words or digits with the unit names by the nr* codes (nrNone leaves
// that unit out). The amount is rounded on its exact decimal value, halves away from zero, to
// the minor unit (or to whole major units when the minor unit is left out). A negative amount
// has one minus sign, before its first number ("минус " before words, "-" before digits).
// Without Words (an unknown currency) it is the plain number with two decimals.
QString FormatMoney(Currency Value, const TCurrencyWords *Words, int MajFormat = nrFull, int MinFormat = nrNumShort);
// A floating value is taken at its shortest decimal form (1.005 is 1.005, not 1.00499999...).
QString FormatMoney(double Value, const TCurrencyWords *Words, int MajFormat = nrFull, int MinFormat = nrNumShort);

// The amount by a pattern whose letters stand for its parts (X, y, Y, YY digits; A, a, B, b,
// BB, bb words; J, j, K, k unit names; see the implementation). Words asks for the currency's
// names at the first letter that needs them; it returns null for an unknown currency, which
// raises "Указанная валюта '<code>' не найдена". The major and whole amounts carry the minus
// sign of a negative amount, the minor part carries it only when the major part is 0.
QString FormatMoneyEx(Currency Value, const QString &CurrencyCode,
                      const std::function<const TCurrencyWords *()> &Words, const QString &Fmt = QStringLiteral("X (A) J Y k."));
QString FormatMoneyEx(double Value, const QString &CurrencyCode, const std::function<const TCurrencyWords *()> &Words,
                      const QString &Fmt = QStringLiteral("X (A) J Y k."));

// Replace the first occurrence at or after StartPos (from 1); return its position, 0 when none.
int Q_ReplaceFirstStr(QString &s, const QString &findString, const QString &replaceString, int startPos = 1);
// The same without regard to letter case.
int Q_ReplaceFirstText(QString &s, const QString &findString, const QString &replaceString, int startPos = 1);
// Deletes every occurrence of SubText (CP1251 texts) without regard to letter case; returns
// the number deleted.
int DeleteSubTextA(QByteArray &s, const QByteArray &subText);

using TCharSet = std::bitset<256>;

int ReplaceAllChar(QString &s, QChar oldChar, QChar newChar);
// Each run of characters with codes up to 255 that are in CharSet becomes one NewChar.
void ReplaceCharRuns(QString &s, const TCharSet &charSet, QChar newChar);
// Removes every character whose code is above 255 or not in CharSet.
void LeaveOnlyChars(QString &s, const TCharSet &charSet);
QByteArray CopyTail(const QByteArray &s, int index);
QByteArray CopyHead(const QByteArray &s, int count);
int CountCharA(const QByteArray &s, char ch);
int CountChar(const QString &s, QChar ch);
// Decimal digits padded with "0" on the left to Digits; only the last Digits when longer.
QByteArray IntToStrFixed(uint32_t value, int digits);
// Returns N mod 10 and replaces N by N div 10.
int DivMod10(int &n);
