#pragma once
// User search masks turned into SQL LIKE patterns and conditions.
//
// A mask is written like a file mask: "*" for any run of characters, "?" for one character, "\"
// to take the next character literally. A "%" or "_" the user types is always literal text.
//
// Two families:
// - MakeOraMaskCondition writes the mask into the SQL text as a quoted literal (quotes doubled)
//   with an ESCAPE character chosen among those absent from the mask;
// - the pattern builders make a pattern to be bound as a value and compared with
//   " escape chr(1)" (see TbuBindVariables::BindValue and MakeLikeChr1Condition).

#include <QChar>
#include <QString>
#include <QStringList>

class TbuBindVariables;

// The right-hand side of a condition (" LIKE ..." or " = ..."), or empty when the mask restricts
// nothing. The caller writes the field before it, upper-cased when CaseInsensitive. Raises
// Exception when no escape character can be found for the mask.
QString MakeOraMaskCondition(const QString &Mask, bool CaseInsensitive, bool Exact);
// Bit 0 of Options set: case-sensitive; bit 1 set: exact.
QString MakeMaskCondition(const QString &Mask, int Options);

// The mask as a LIKE pattern: wildcards translated, "%", "_" and OutEscape itself preceded by
// OutEscape, MaskEscape taking the next character literally. Quotes are left alone: the
// pattern is bound, never written into SQL.
QString MaskToLikePattern(const QString &Mask, QChar MaskEscape, QChar OutEscape);
// Upper-cased when ToUpper; enclosed in "*" unless NoWrap or the mask already holds "*" or "?";
// then MaskToLikePattern.
QString PrepareLikeMask(const QString &Mask, bool ToUpper, bool NoWrap, QChar MaskEscape, QChar OutEscape);
// The quick-search pattern: upper case, "\" as the mask's escape and chr(1) as the pattern's; a
// text ending in "\" is an exact search (that "\" removed, no wrapping).
QString MakeSearchLikePattern(const QString &Text);

// "Field like Pattern escape Escape", the three texts as given.
QString FormatLikeEscape(const QString &Field, const QString &Pattern, const QString &Escape);
// FormatLikeEscape with "chr(1)" as the escape.
QString MakeLikeChr1Condition(const QString &Field, const QString &Pattern);

// Conditions of the job filters on usage-record columns, every value bound (never written into
// the SQL): the condition text names binds that are added to Binds as text arrays.
// FieldName in the characters of Chars: "FieldName = any(cast(:b as varchar[]))"; empty when
// Chars is empty.
QString MakeCharsInCondition(const QString &Chars, const QString &FieldName, TbuBindVariables *Binds);
// The comma-separated masks (trimmed, empty ones skipped) joined by "or", in parentheses: masks
// without wildcards by "=", the others by LIKE (escape "\"). Empty when no mask is given, and
// when a mask matches everything (a lone "*"): then the list restricts nothing.
QString MakeMasksOrCondition(const QString &Masks, const QString &FieldName, TbuBindVariables *Binds);

// Adds to Lines one line per number from FromValue to ToValue: the mask with its single run of
// Placeholder characters replaced by the number (zero-padded to the run's width when ZeroPad).
void ExpandNumberMask(const QString &Mask, int FromValue, int ToValue, bool ZeroPad, QStringList &Lines,
                      QChar Placeholder);
