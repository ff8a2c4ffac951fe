// Collation through ICU directly: the single compare and the sort keys come from one collator
// with the same settings, so that both orders agree by construction.
#include "base/text_collation.h"

#include <QLocale>
#include <QVarLengthArray>

#include <unicode/ucol.h>

#include <cstring>

namespace {

using TFolded = QVarLengthArray<char16_t, 256>;

QByteArray CollationLocaleName()
{
    const QLocale system = QLocale::system();
    // the bare C locale would order by code units (ё after я): the suite's users are Russian
    if (system.language() == QLocale::C)
        return QByteArrayLiteral("ru_RU");
    return system.name().toLatin1();
}

UCollator *OpenCollator(UCollationStrength AStrength)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_open(CollationLocaleName().constData(), &status);
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);  // the root collation
    }
    if (c) {
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setStrength(c, AStrength);
    }
    return c;
}

// Case-insensitive texts are collated upper-cased, where the tertiary level (case) says nothing
// more: the secondary strength keeps their keys short.
struct TCollators
{
    UCollator *Sensitive = OpenCollator(UCOL_TERTIARY);
    UCollator *Insensitive = OpenCollator(UCOL_SECONDARY);
    ~TCollators()
    {
        ucol_close(Sensitive);
        ucol_close(Insensitive);
    }
};

UCollator *Collator(bool ACaseSensitive)
{
    // one pair per thread: no locking around the collator's own buffers
    thread_local TCollators collators;
    return ACaseSensitive ? collators.Sensitive : collators.Insensitive;
}

// Upper case of the Latin and Cyrillic blocks from a table: folding runs for every compare.
struct TUpperTable
{
    static constexpr char16_t Size = 0x0530;
    char16_t Upper[Size];
    TUpperTable()
    {
        for (char16_t c = 0; c < Size; ++c)
            Upper[c] = QChar::toUpper(c);
    }
};

void Fold(QStringView S, TFolded &Out)
{
    static const TUpperTable table;
    Out.resize(S.size());
    char16_t *o = Out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S.at(i);
        if (c.isHighSurrogate() && i + 1 < S.size() && S.at(i + 1).isLowSurrogate()) {
            const char32_t u = QChar::toUpper(QChar::surrogateToUcs4(c, S.at(i + 1)));
            if (QChar::requiresSurrogates(u)) {
                o[n++] = QChar::highSurrogate(u);
                o[n++] = QChar::lowSurrogate(u);
            } else {
                o[n++] = char16_t(u);
            }
            ++i;
        } else {
            const char16_t u = c.unicode();
            o[n++] = u < TUpperTable::Size ? table.Upper[u] : c.toUpper().unicode();
        }
    }
    Out.resize(n);
}

int CodeUnitOrder(QStringView A, QStringView B)
{
    const int c = A.compare(B, Qt::CaseSensitive);
    return (c > 0) - (c < 0);
}

int Collate(UCollator *C, QStringView A, QStringView B)
{
    const UCollationResult r = ucol_strcoll(C, reinterpret_cast<const UChar *>(A.utf16()), int32_t(A.size()),
                                            reinterpret_cast<const UChar *>(B.utf16()), int32_t(B.size()));
    if (r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    return CodeUnitOrder(A, B);
}

QStringView View(const TFolded &F) { return QStringView(F.constData(), F.size()); }

}  // namespace

QString UpperLetterwise(QStringView S)
{
    TFolded f;
    Fold(S, f);
    return View(f).toString();
}

int CompareCollated(QStringView A, QStringView B, bool CaseSensitive)
{
    if (CaseSensitive)
        return Collate(Collator(true), A, B);
    TFolded a, b;
    Fold(A, a);
    Fold(B, b);
    return Collate(Collator(false), View(a), View(b));
}

int TieBreakCollated(QStringView A, QStringView B, bool CaseSensitive)
{
    if (CaseSensitive || A == B)
        return CodeUnitOrder(A, B);
    TFolded a, b;
    Fold(A, a);
    Fold(B, b);
    return CodeUnitOrder(View(a), View(b));
}

void AppendTextSortKey(QStringView Text, bool CaseSensitive, std::string &Key)
{
    if (Text.isEmpty())
        return;
    TFolded folded;
    QStringView source = Text;
    if (!CaseSensitive) {
        Fold(Text, folded);
        source = View(folded);
    }
    UCollator *c = Collator(CaseSensitive);
    const size_t start = Key.size();
    int32_t room = int32_t(source.size()) * 4 + 16;
    for (;;) {
        Key.resize(start + size_t(room));
        const int32_t need = ucol_getSortKey(c, reinterpret_cast<const UChar *>(source.utf16()), int32_t(source.size()),
                                             reinterpret_cast<uint8_t *>(Key.data() + start), room);
        if (need <= room) {
            // the key ends in its only zero byte: dropped, so that keys compare as plain bytes
            size_t length = size_t(need);
            while (length > 0 && Key[start + length - 1] == '\0')
                --length;
            Key.resize(start + length);
            return;
        }
        room = need;
    }
}
