// The search masks staff type ("*", "?", "\"): written into SQL as a literal, which must stay one
// literal whatever the mask holds; made into bound patterns and mask lists; number masks expanded.
#include "fuzz_input.h"
#include "base/bind_variables.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"

namespace {

// Reads a quoted SQL literal at APos; false when it does not end there.
bool skipLiteral(const QString &AText, qsizetype &APos, QString &AValue)
{
    if (APos >= AText.size() || AText.at(APos) != u'\'')
        return false;
    AValue.clear();
    for (qsizetype i = APos + 1; i < AText.size(); ++i) {
        if (AText.at(i) != u'\'') {
            AValue += AText.at(i);
            continue;
        }
        if (i + 1 < AText.size() && AText.at(i + 1) == u'\'') {
            AValue += u'\'';
            ++i;
            continue;
        }
        APos = i + 1;
        return true;
    }
    return false;
}

// " LIKE 'p'", " = 'p'", either with UPPER(...), then " ESCAPE 'c'": nothing else.
void checkCondition(const QString &ACond, bool ACaseInsensitive)
{
    if (ACond.isEmpty())
        return;
    qsizetype pos = 0;
    if (ACond.startsWith(QLatin1String(" LIKE ")))
        pos = 6;
    else if (ACond.startsWith(QLatin1String(" = ")))
        pos = 3;
    else
        __builtin_trap();
    if (ACaseInsensitive) {
        if (!ACond.mid(pos).startsWith(QLatin1String("UPPER(")))
            __builtin_trap();
        pos += 6;
    }
    QString pattern, escape;
    if (!skipLiteral(ACond, pos, pattern))
        __builtin_trap();
    if (ACaseInsensitive) {
        if (pos >= ACond.size() || ACond.at(pos) != u')')
            __builtin_trap();
        ++pos;
    }
    if (pos == ACond.size())
        return;
    if (!ACond.mid(pos).startsWith(QLatin1String(" ESCAPE ")))
        __builtin_trap();
    pos += 8;
    if (!skipLiteral(ACond, pos, escape) || escape.size() != 1 || pos != ACond.size())
        __builtin_trap();
    // The escape stands only before "%" and "_", also once the server upper-cases the pattern.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = ACaseInsensitive ? pattern.at(i).toUpper() : pattern.at(i);
        if (c == escape.at(0)) {
            if (i + 1 >= pattern.size() || (pattern.at(i + 1) != u'%' && pattern.at(i + 1) != u'_'))
                __builtin_trap();
            ++i;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const uint8_t k = in.Byte();
    const QString mask = QString::fromUtf8(in.Rest());
    const bool caseInsensitive = k & 1, exact = k & 2;
    try {
        checkCondition(MakeOraMaskCondition(mask, caseInsensitive, exact), caseInsensitive);
    } catch (const Exception &) {
    }
    try {
        MaskToLikePattern(mask, u'\\', QChar(1));
        PrepareLikeMask(mask, k & 4, k & 8, u'\\', QChar(1));
        MakeSearchLikePattern(mask);
        TbuBindVariables binds;
        MakeCharsInCondition(mask, QStringLiteral("c.call_type"), &binds);
        MakeMasksOrCondition(mask, QStringLiteral("c.phone"), &binds);
        MakeMasksOrCondition(mask, QStringLiteral("c.phone"), &binds);
        QStringList lines;
        ExpandNumberMask(mask, k % 7, k % 7 + k % 50, k & 16, lines, u'#');
    } catch (const Exception &) {
    }
    return 0;
}
