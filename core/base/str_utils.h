#pragma once
// Building texts piece by piece, character-level edits, quoting and small helpers.
//
// Texts are QString (UTF-16); the few 8-bit routines take QByteArray in the ANSI code page
// (CP1251, ground/codepage.h). Positions are counted from 1, as the callers count them.

#include "base/wide_format.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Joining: a non-empty text becomes text + separator + value.
void AddToStr(QString &text, QChar separator, const QString &value);
void AddToStr(QString &text, const QString &separator, const QString &value);
void AddNotEmpty(QString &text, QChar separator, const QString &value);
void AddNotEmpty(QString &text, const QString &separator, const QString &value);
inline void AppendNotEmpty(QString &text, const QString &separator, const QString &value) { AddNotEmpty(text, separator, value); }
inline void AddToWStr(QString &text, QChar separator, const QString &value) { AddToStr(text, separator, value); }
inline void AddToWStr(QString &text, const QString &separator, const QString &value) { AddToStr(text, separator, value); }
inline void AddNotEmptyW(QString &text, const QString &separator, const QString &value) { AddNotEmpty(text, separator, value); }
QString JoinNotEmptyW(const QString &a, const QString &sep, const QString &b);

void AddAnd(QString &cond, const QString &part);
void AddOr(QString &cond, const QString &part);
void Parenthesize(QString &s);
void AddOrParenthesized(QString &cond, const QString &part);

// Character level.
QString KeepChars(const QString &s, const QString &allowed);
// Cuts characters up to the space (controls included) at both ends, as the classic Trim does.
QString TrimControls(const QString &s);
QString TrimNbsp(const QString &s);
QString ReplaceCharByStr(const QString &s, QChar ch, const QString &replacement);
QString CollapseChar(const QString &s, QChar ch);
int CharPosFromW(const QString &s, QChar ch, int start);
QChar FirstCharDef(const QString &s, QChar defaultChar);
bool IsDigitsOnly(const QString &s);
bool IsNumberInRange(const QByteArray &s, int aMin, int aMax);

// Quoting.
QString QuoteStrWith(const QString &s, QChar quoteChar);
inline QString QuoteStrWithW(const QString &s, QChar quoteChar) { return QuoteStrWith(s, quoteChar); }

// Length of an 8-bit text that ends at its first zero byte, if it has one.
qsizetype ZeroTerminatedLength(const QByteArray &s);

// Small helpers.
inline int IfThenInt(bool condition, int a, int b) { return condition ? a : b; }
inline QString IfThenStr(bool condition, const QString &a, const QString &b) { return condition ? a : b; }
inline int IntMin(int a, int b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return a > b ? a : b; }
inline int64_t Int64Max(int64_t a, int64_t b) { return a > b ? a : b; }
