#pragma once
// Numbers, amounts and dates in Russian words for payment documents, contracts and reports,
// with a few text routines that go with them (the report scripts see them under the same names).

#include <QByteArray>
#include <QDate>
#include <QString>

#include <bitset>
#include <cstdint>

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
