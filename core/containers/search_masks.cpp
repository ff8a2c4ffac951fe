/*
 * Translates search masks into SQL condition text and into LIKE patterns meant to be bound.
 * MakeOraMaskCondition reads the mask twice, first to learn what it holds and then to write it out
 * as a quoted literal. MaskToLikePattern does the translation for PrepareLikeMask,
 * MakeSearchLikePattern and MakeMasksOrCondition. The two list conditions put their values into
 * Binds and return text that refers to them by name, so the text and Binds must go to the same
 * statement. ExpandNumberMask stands apart: it appends numbered copies of a mask to a list.
 */
#include "containers/search_masks.h"

#include <QRegularExpression>
#include <QVariant>

#include "base/bind_variables.h"
#include "base/str_utils.h"
#include "base/text_buffer.h"
#include "base/text_collation.h"
#include "ground/exceptions.h"

namespace {

constexpr QChar kMaskEscape = u'\\';

// Escape characters tried in turn; the first one absent from the mask is taken.
const QString &EscapeCandidates()
{
    // The letters are capitals, so UPPER() around the pattern leaves an escape taken from them
    // unchanged. "%", "_", "\" and the quote are absent, as they already have a meaning in the
    // pattern or in the literal.
    static const QString candidates =
        QStringLiteral("~`!@#$^&+-*/=|;:,.(){}[]<>ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return candidates;
}

bool IsLikeWildcard(QChar c) { return c == u'%' || c == u'_'; }

}  // namespace

QString MakeOraMaskCondition(const QString &Mask, bool CaseInsensitive, bool Exact)
{
    if (Mask.isEmpty())
        return QString();

    bool hasLiteral = false;
    bool hasWildcard = false;
    bool escaped = false;
    for (const QChar c : Mask) {
        // Counted with or without a "\" before it, since "%" and "_" are text in a mask either
        // way.
        if (IsLikeWildcard(c))
            hasLiteral = true;
        if (escaped) {
            // PostgreSQL takes "\" as LIKE's escape unless told otherwise, so a literal "\" in
            // the pattern needs an ESCAPE clause just as a literal "%" does.
            if (c == kMaskEscape)
                hasLiteral = true;
            escaped = false;
        } else if (c == kMaskEscape) {
            escaped = true;
        } else if (c == u'*' || c == u'?') {
            hasWildcard = true;
        }
        // Both answers are known and the rest of the mask cannot change them. The scan may stop in
        // mid-mask, so the second pass starts with its own reset of escaped.
        if (hasLiteral && hasWildcard)
            break;
    }

    // The mask ab gives LIKE '%ab%' when not Exact and = 'ab' when Exact; a*b gives LIKE 'a%b' in
    // both cases, as its own wildcards already say where it may stretch.
    const bool wrap = !Exact && !hasWildcard;
    const bool useLike = hasWildcard || !Exact;
    // With "=" the characters "%" and "_" have no special meaning, so an escape written before
    // them would become part of the compared text.
    const bool needEscape = useLike && hasLiteral;

    QChar escape;
    if (needEscape) {
        // Under UPPER() a lower-case letter of the mask turns into a candidate letter, so a
        // case-insensitive mask is checked in upper case too.
        const QString upper = CaseInsensitive ? UpperLetterwise(Mask) : QString();
        for (const QChar c : EscapeCandidates()) {
            if (!Mask.contains(c) && !upper.contains(c)) {
                escape = c;
                break;
            }
        }
        if (escape.isNull())
            throw Exception(QStringLiteral("dmUtils.MakeOraMaskCondition: не могу подобрать ESCAPE-символ для "
                                           "маски поиска \"%1\".\r\nОбратитесь к разработчику.")
                                .arg(Mask));
    }

    TWideStrBuffer buf;
    bool lastWildcard = false;  // the last output was the "%" of a "*" or of the wrapping
    if (wrap) {
        buf.AddChar(u'%');
        lastWildcard = true;
    }
    escaped = false;
    for (const QChar c : Mask) {
        if (IsLikeWildcard(c)) {
            if (needEscape)
                buf.AddChar(escape);
            buf.AddChar(c);
            lastWildcard = false;
        } else if (c == u'*' && !escaped) {
            // A run of stars makes one "%": a**b becomes a%b.
            if (!lastWildcard)
                buf.AddChar(u'%');
            lastWildcard = true;
        } else if (c == u'?' && !escaped) {
            buf.AddChar(u'_');
            lastWildcard = false;
        } else if (c == kMaskEscape && !escaped) {
            // The continue skips the reset at the end of the loop, so the flag lives for exactly
            // one more character. A "\" that ends the mask writes nothing.
            escaped = true;
            continue;
        } else {
            buf.AddChar(c);
            lastWildcard = false;
        }
        escaped = false;
    }
    // With wrapping the flag is still set here only when the mask gave no character at all, as a
    // single "\" does. The pattern then stays "%" and restricts nothing.
    if (wrap && !lastWildcard)
        buf.AddChar(u'%');

    const QString pattern = buf.Text();
    if (pattern == QLatin1String("%"))
        return QString();

    QString literal = QuoteStrWith(pattern, u'\'');
    if (CaseInsensitive)
        literal = QLatin1String("UPPER(") + literal + QLatin1Char(')');
    // Traced for the mask a%b, not Exact and case-insensitive: the first free candidate is "~",
    // the pattern is %a~%b% and the result is LIKE UPPER('%a~%b%') ESCAPE '~'.
    QString result = (useLike ? QLatin1String(" LIKE ") : QLatin1String(" = ")) + literal;
    if (needEscape)
        result += QLatin1String(" ESCAPE '") + escape + QLatin1Char('\'');
    return result;
}

QString MakeMaskCondition(const QString &Mask, int Options)
{
    // Bit 0 is inverted on the way, so Options of 0 means a case-insensitive search for the mask
    // anywhere in the value, and 3 a case-sensitive exact one.
    return MakeOraMaskCondition(Mask, (Options & 1) == 0, (Options & 2) != 0);
}

// One pass, in which an escape is dropped and protects just the next character. With "\" as both
// escapes the mask a_\** becomes a\_*%: the underscore is escaped, the first star is text and the
// second is a wildcard.
QString MaskToLikePattern(const QString &Mask, QChar MaskEscape, QChar OutEscape)
{
    QString out;
    out.reserve(Mask.size() + 8);
    bool escaped = false;
    bool prevStar = false;  // the previous character was an unescaped "*"
    for (const QChar c : Mask) {
        if (c == MaskEscape && !escaped) {
            escaped = true;
            prevStar = false;
            continue;
        }
        if (IsLikeWildcard(c)) {
            out += OutEscape;
            out += c;
        } else if (c == u'*' && !escaped) {
            if (!prevStar)
                out += u'%';
        } else if (c == u'?' && !escaped) {
            out += u'_';
        } else if (c == OutEscape) {
            // Typed by the user it is text; left bare it would swallow the next character, or
            // make the pattern invalid at its end.
            out += OutEscape;
            out += c;
        } else {
            out += c;
        }
        // Has to be worked out before escaped is cleared: an escaped star is text, and a wildcard
        // star right after it must still write its "%".
        prevStar = c == u'*' && !escaped;
        escaped = false;
    }
    return out;
}

QString PrepareLikeMask(const QString &Mask, bool ToUpper, bool NoWrap, QChar MaskEscape, QChar OutEscape)
{
    QString mask = ToUpper ? UpperLetterwise(Mask) : Mask;
    if (!NoWrap && !mask.contains(u'*') && !mask.contains(u'?')) {
        // A dangling escape at the end would take the closing "*" as text.
        qsizetype run = 0;
        for (qsizetype i = mask.size() - 1; i >= 0 && mask[i] == MaskEscape; --i)
            ++run;
        // An even run consists of pairs, each standing for one literal escape character. Just an
        // odd run ends in a dangling one: three become two, two stay.
        if (run % 2 != 0)
            mask.chop(1);
        mask = QLatin1Char('*') + mask + QLatin1Char('*');
    }
    return MaskToLikePattern(mask, MaskEscape, OutEscape);
}

QString MakeSearchLikePattern(const QString &Text)
{
    QString text = Text;
    const bool exact = text.endsWith(kMaskEscape);
    if (exact)
        text.chop(1);
    // The chr(1) given here as the pattern's escape has to match the one MakeLikeChr1Condition
    // writes. The pattern is in upper case, so the field must be compared in upper case too.
    return PrepareLikeMask(text, true, exact, kMaskEscape, QChar(1));
}

QString FormatLikeEscape(const QString &Field, const QString &Pattern, const QString &Escape)
{
    // Nothing is quoted or checked, so Pattern has to be a bind reference or a ready SQL
    // expression.
    return Field + QLatin1String(" like ") + Pattern + QLatin1String(" escape ") + Escape;
}

QString MakeLikeChr1Condition(const QString &Field, const QString &Pattern)
{
    return FormatLikeEscape(Field, Pattern, QStringLiteral("chr(") + QLatin1Char('1') + QLatin1Char(')'));
}

void ExpandNumberMask(const QString &Mask, int FromValue, int ToValue, bool ZeroPad, QStringList &Lines,
                      QChar Placeholder)
{
    // The checks all come before the first append, so a call that raises leaves Lines as it was.
    if (Mask.isEmpty())
        throw Exception(QStringLiteral("Укажите маску"));
    if (FromValue < 0 || ToValue < 0 || ToValue < FromValue)
        throw Exception(QStringLiteral("Неверный диапазон значений"));
    const qsizetype start = Mask.indexOf(Placeholder);
    if (start < 0)
        throw Exception(QStringLiteral("Неверная маска"));
    qsizetype end = start;
    while (end < Mask.size() && Mask[end] == Placeholder)
        ++end;
    // A second run would leave it open which one takes the number, so it is refused.
    if (Mask.indexOf(Placeholder, end) >= 0)
        throw Exception(QStringLiteral("Неверная маска"));

    const QString prefix = Mask.left(start);
    const QString suffix = Mask.mid(end);
    const int width = int(end - start);
    // A 64-bit counter, so that a range ending at the largest integer still ends.
    for (qint64 n = FromValue; n <= ToValue; ++n) {
        // AB##C from 8 to 10 gives AB08C, AB09C, AB10C with ZeroPad and AB8C, AB9C, AB10C without.
        // The width is a minimum: 100 in a run of two stays 100.
        QString number = QString::number(n);
        if (ZeroPad)
            number = number.rightJustified(width, u'0');
        Lines.append(prefix + number + suffix);
    }
}

namespace {

// A field of the code, never of the user: a name or a dotted name.
void CheckFieldName(const QString &AFieldName)
{
    // The name is written into the SQL text itself, not bound. One dot is allowed: r.code passes,
    // a.b.c raises.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
    if (!re.match(AFieldName).hasMatch())
        throw Exception(QStringLiteral("Недопустимое имя поля условия: %1").arg(AFieldName));
}

// Writes a PostgreSQL array literal. The quotes around every item keep commas, braces, an empty
// string and the word NULL as plain text.
QString TextArrayLiteral(const QStringList &AItems)
{
    QStringList out;
    for (QString s : AItems) {
        // Backslashes go first; in the other order the ones added before quotes would be doubled
        // as well.
        s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        out << u'"' + s + u'"';
    }
    return u'{' + out.join(u',') + u'}';
}

// A bind name of the field not taken yet in Binds.
QString FreeBindName(const QString &AFieldName, const QString &ASuffix, const TbuBindVariables *Binds)
{
    // The field r.code with the suffix eq gives r_code_eq, then r_code_eq2 and r_code_eq3 while
    // the earlier names are taken.
    QString base = AFieldName.toLower();
    base.replace(u'.', u'_').replace(u'$', u'_');
    base += u'_' + ASuffix;
    QString name = base;
    for (int n = 2; Binds->IndexOf(name) >= 0; ++n)
        name = base + QString::number(n);
    return name;
}

// The mask without its escapes, and whether it holds a wildcard ("*" or "?" not after "\").
bool Unescape(const QString &AMask, QString &APlain)
{
    bool wild = false;
    APlain.clear();
    for (qsizetype i = 0; i < AMask.size(); ++i) {
        const QChar c = AMask.at(i);
        // A "\" at the very end has nothing to protect and is kept as text.
        if (c == u'\\' && i + 1 < AMask.size())
            APlain += AMask.at(++i);
        else {
            wild = wild || c == u'*' || c == u'?';
            APlain += c;
        }
    }
    return wild;
}

} // namespace

QString MakeCharsInCondition(const QString &Chars, const QString &FieldName, TbuBindVariables *Binds)
{
    if (Chars.isEmpty())
        return QString();
    CheckFieldName(FieldName);
    QStringList items;
    for (const QChar c : Chars)
        items << QString(c);
    // The characters AB on the field kind give kind = any(cast(:kind_chars as varchar[])) with the
    // bind {"A","B"}.
    const QString name = FreeBindName(FieldName, QStringLiteral("chars"), Binds);
    Binds->Add(name, QVariant(TextArrayLiteral(items)));
    return QStringLiteral("%1 = any(cast(:%2 as varchar[]))").arg(FieldName, name);
}

QString MakeMasksOrCondition(const QString &Masks, const QString &FieldName, TbuBindVariables *Binds)
{
    QStringList equal, like;
    for (const QString &part : Masks.split(u',')) {
        const QString m = part.trimmed();
        if (m.isEmpty())
            continue;
        QString plain;
        if (!Unescape(m, plain)) {
            equal << plain;
            continue;
        }
        // A mask of "*" only matches every value: the list then restricts nothing.
        if (QString(m).remove(u'*').isEmpty())
            return QString();
        // The original mask is translated, not the unescaped one, which no longer tells a literal
        // star from a wildcard. "\" is PostgreSQL's default LIKE escape, so the condition needs no
        // ESCAPE clause.
        like << MaskToLikePattern(m, u'\\', u'\\');
    }
    if (equal.isEmpty() && like.isEmpty())
        return QString();
    // Nothing has been added to Binds up to here, so neither an empty result nor a refused name
    // leaves an unused bind behind.
    CheckFieldName(FieldName);
    QStringList parts;
    if (!equal.isEmpty()) {
        const QString name = FreeBindName(FieldName, QStringLiteral("eq"), Binds);
        Binds->Add(name, QVariant(TextArrayLiteral(equal)));
        parts << QStringLiteral("%1 = any(cast(:%2 as varchar[]))").arg(FieldName, name);
    }
    if (!like.isEmpty()) {
        const QString name = FreeBindName(FieldName, QStringLiteral("like"), Binds);
        Binds->Add(name, QVariant(TextArrayLiteral(like)));
        parts << QStringLiteral("%1 like any(cast(:%2 as varchar[]))").arg(FieldName, name);
    }
    // The masks "A1, B*" on the field code bind {"A1"} as code_eq and {"B%"} as code_like. The
    // parentheses keep the "or" together when the caller adds further conditions with "and".
    return u'(' + parts.join(QStringLiteral(" or ")) + u')';
}
