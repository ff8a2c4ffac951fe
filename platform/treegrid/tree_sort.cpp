// Sorting the children of a node. Keys are asked once per node; numbers go through a stable radix
// sort of words that pack the bits the keys differ in with the node's number, and texts become
// ranks of their collation keys first. A big list spends its time moving memory, not comparing:
// every pass over the nodes or an array of a million entries costs about as much as the compares
// of a plain sort, so the passes are few and the arrays narrow.
#include "tree_nodes.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QtEndian>

#include <unicode/ucol.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>

namespace {

constexpr int DigitBits = 11; // 2,048 counters per pass stay in the first-level cache

struct TRadixPlan
{
    int Low = 0;    // the lowest bit that differs between keys
    int Width = 0;  // from there to the highest one
    int Passes = 0;
    int Bits = 0;   // per pass
};

TRadixPlan PlanFor(quint64 Varying)
{
    TRadixPlan P;
    if (!Varying)
        return P;
    P.Low = std::countr_zero(Varying);
    P.Width = 64 - std::countl_zero(Varying) - P.Low;
    P.Passes = (P.Width + DigitBits - 1) / DigitBits;
    P.Bits = (P.Width + P.Passes - 1) / P.Passes;
    return P;
}

// A stable sort of the positions by U (unsigned order, already turned for the direction): Out gets
// the node number at each new position.
void RadixSort(const std::vector<quint64> &U, const std::vector<quint32> &Ids, quint32 IdLimit,
               std::vector<quint32> &Out)
{
    const quint32 Count = quint32(U.size());
    quint64 And = ~quint64(0), Or = 0;
    for (const quint64 K : U)
        And &= K, Or |= K;
    const TRadixPlan Plan = PlanFor(And ^ Or);
    Out.resize(Count);
    if (!Plan.Passes) {
        Out = Ids;
        return;
    }
    const int IdBits = std::bit_width(IdLimit - 1);
    const quint32 Buckets = 1u << Plan.Bits;
    const quint64 DigitMask = Buckets - 1;
    const quint64 WidthMask = Plan.Width >= 64 ? ~quint64(0) : (quint64(1) << Plan.Width) - 1;
    std::vector<quint32> Counts(size_t(Plan.Passes) * Buckets, 0);
    auto Prefix = [&](int Pass) {
        quint32 *C = Counts.data() + size_t(Pass) * Buckets;
        if (std::find(C, C + Buckets, Count) != C + Buckets)
            return (quint32 *)nullptr; // one digit for all: nothing moves
        quint32 Sum = 0;
        for (quint32 b = 0; b < Buckets; ++b)
            Sum += std::exchange(C[b], Sum);
        return C;
    };
    if (Plan.Width + IdBits <= 64) {
        // The differing bits and the node number in one word: half the memory a pass moves.
        const quint64 IdMask = (quint64(1) << IdBits) - 1;
        std::vector<quint64> A(Count), B(Count);
        for (quint32 i = 0; i < Count; ++i) {
            const quint64 K = (U[i] >> Plan.Low) & WidthMask;
            for (int p = 0; p < Plan.Passes; ++p)
                ++Counts[size_t(p) * Buckets + ((K >> (p * Plan.Bits)) & DigitMask)];
            A[i] = (K << IdBits) | Ids[i];
        }
        int Last = -1; // the last pass that moves anything
        for (int p = 0; p < Plan.Passes; ++p) {
            const auto *C = Counts.data() + size_t(p) * Buckets;
            if (std::find(C, C + Buckets, Count) == C + Buckets)
                Last = p;
        }
        for (int p = 0; p <= Last; ++p) {
            quint32 *C = Prefix(p);
            if (!C)
                continue;
            const int Shift = IdBits + p * Plan.Bits;
            if (p == Last) {
                // The last pass writes the answer itself.
                for (const quint64 W : A)
                    Out[C[(W >> Shift) & DigitMask]++] = quint32(W & IdMask);
                return;
            }
            for (const quint64 W : A)
                B[C[(W >> Shift) & DigitMask]++] = W;
            A.swap(B);
        }
        for (quint32 j = 0; j < Count; ++j)
            Out[j] = quint32(A[j] & IdMask);
        return;
    }
    struct TEntry
    {
        quint64 K;
        quint32 Id;
    };
    std::vector<TEntry> A(Count), B(Count);
    for (quint32 i = 0; i < Count; ++i) {
        const quint64 K = (U[i] >> Plan.Low) & WidthMask;
        for (int p = 0; p < Plan.Passes; ++p)
            ++Counts[size_t(p) * Buckets + ((K >> (p * Plan.Bits)) & DigitMask)];
        A[i] = {K, Ids[i]};
    }
    for (int p = 0; p < Plan.Passes; ++p) {
        quint32 *C = Prefix(p);
        if (!C)
            continue;
        const int Shift = p * Plan.Bits;
        for (const TEntry &E : A)
            B[C[(E.K >> Shift) & DigitMask]++] = E;
        A.swap(B);
    }
    for (quint32 j = 0; j < Count; ++j)
        Out[j] = A[j].Id;
}

// Collation keys as bytes, made by ICU with the settings QCollator gives its own collator, so that
// byte order of two keys is the order of QCollator::compare. One per thread.
class TKeyMaker
{
public:
    explicit TKeyMaker(const QCollator &C) : FCaseSensitive(C.caseSensitivity() == Qt::CaseSensitive)
    {
        if (C.locale().language() == QLocale::C)
            return; // code units
        UErrorCode Status = U_ZERO_ERROR;
        const QByteArray Name = C.locale().bcp47Name().replace('-', '_').toLatin1();
        FCollator = ucol_open(Name.constData(), &Status);
        if (U_FAILURE(Status)) {
            FCollator = nullptr;
            return;
        }
        auto Set = [&](UColAttribute A, UColAttributeValue V) {
            Status = U_ZERO_ERROR;
            ucol_setAttribute(FCollator, A, V, &Status);
        };
        Set(UCOL_NORMALIZATION_MODE, UCOL_ON);
        Set(UCOL_STRENGTH, FCaseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY);
        Set(UCOL_NUMERIC_COLLATION, C.numericMode() ? UCOL_ON : UCOL_OFF);
        Set(UCOL_ALTERNATE_HANDLING, C.ignorePunctuation() ? UCOL_SHIFTED : UCOL_NON_IGNORABLE);
    }
    ~TKeyMaker()
    {
        if (FCollator)
            ucol_close(FCollator);
    }
    TKeyMaker(const TKeyMaker &) = delete;
    TKeyMaker &operator=(const TKeyMaker &) = delete;

    // Appends the key of S to Bytes; keys compare as bytes, a shorter one first when it is the
    // other's beginning.
    void Append(const QString &S, std::string &Bytes) const
    {
        const size_t Start = Bytes.size();
        if (!FCollator) {
            // Code units, high byte first.
            const QString Folded = FCaseSensitive ? S : S.toCaseFolded();
            Bytes.resize(Start + size_t(Folded.size()) * 2);
            char *O = Bytes.data() + Start;
            for (const QChar Ch : Folded) {
                *O++ = char(Ch.unicode() >> 8);
                *O++ = char(Ch.unicode() & 0xFF);
            }
            return;
        }
        int32_t Room = int32_t(S.size()) * 4 + 16;
        for (;;) {
            Bytes.resize(Start + size_t(Room));
            const int32_t Need = ucol_getSortKey(FCollator, reinterpret_cast<const UChar *>(S.utf16()),
                                                 int32_t(S.size()), reinterpret_cast<uint8_t *>(Bytes.data() + Start), Room);
            if (Need <= Room) {
                // without the closing zero, the only zero of an ICU key
                Bytes.resize(Start + size_t(Need > 0 ? Need - 1 : 0));
                return;
            }
            Room = Need;
        }
    }

private:
    UCollator *FCollator = nullptr;
    bool FCaseSensitive;
};

// The rank of every text in collation order (equal for texts the collator holds equal), 0 first.
// Lists repeat their texts: each distinct text gets its key once. The collator is the slow part,
// so a big list makes its keys on a few threads.
std::vector<quint32> TextRanks(const std::vector<QString> &Strings, const QCollator &Collator)
{
    const quint32 Count = quint32(Strings.size());
    QHash<QStringView, quint32> TextIds;
    TextIds.reserve(qsizetype(std::min<quint32>(Count, 1u << 20)));
    std::vector<quint32> Distinct; // the first position of each distinct text
    std::vector<quint32> IdOf(Count);
    for (quint32 i = 0; i < Count; ++i) {
        auto It = TextIds.find(QStringView(Strings[i]));
        if (It == TextIds.end()) {
            It = TextIds.insert(QStringView(Strings[i]), quint32(Distinct.size()));
            Distinct.push_back(i);
        }
        IdOf[i] = *It;
    }
    TextIds.clear();
    const quint32 D = quint32(Distinct.size());
    const quint32 Chunks = D >= 65536 ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1;
    std::vector<std::string> Bytes(Chunks);
    std::vector<quint64> Offset(size_t(D) + 1); // of each key in its chunk's bytes, then in all
    const auto MakeKeys = [&](quint32 C) {
        const TKeyMaker Maker(Collator);
        const quint32 From = quint32(quint64(D) * C / Chunks), To = quint32(quint64(D) * (C + 1) / Chunks);
        std::string &B = Bytes[C];
        B.reserve(size_t(To - From) * 24);
        for (quint32 d = From; d < To; ++d) {
            Offset[d] = B.size();
            Maker.Append(Strings[Distinct[d]], B);
        }
    };
    {
        std::vector<std::thread> Threads;
        for (quint32 C = 1; C < Chunks; ++C)
            Threads.emplace_back(MakeKeys, C);
        MakeKeys(0);
        for (std::thread &T : Threads)
            T.join();
    }
    std::string All;
    {
        size_t Total = 0;
        for (const std::string &B : Bytes)
            Total += B.size();
        All.reserve(Total);
        for (quint32 C = 0; C < Chunks; ++C) {
            const quint32 From = quint32(quint64(D) * C / Chunks), To = quint32(quint64(D) * (C + 1) / Chunks);
            for (quint32 d = From; d < To; ++d)
                Offset[d] += All.size();
            All += Bytes[C];
            std::string().swap(Bytes[C]);
        }
        Offset[D] = All.size();
    }
    // The first eight bytes of each key in one word: most compares end there without a look at
    // the key itself.
    struct TKey
    {
        quint64 Head;
        quint32 Id;
    };
    std::vector<TKey> Keys(D);
    const char *Base = All.data();
    for (quint32 d = 0; d < D; ++d) {
        const size_t Len = size_t(Offset[d + 1] - Offset[d]);
        unsigned char H[8] = {};
        std::memcpy(H, Base + Offset[d], std::min<size_t>(Len, 8));
        Keys[d] = {qFromBigEndian<quint64>(H), d};
    }
    const auto Tail = [&](const TKey &A, const TKey &B) {
        const size_t La = size_t(Offset[A.Id + 1] - Offset[A.Id]), Lb = size_t(Offset[B.Id + 1] - Offset[B.Id]);
        if (La <= 8 || Lb <= 8)
            return (La > Lb) - (La < Lb); // the heads hold both whole: equal heads, equal bytes
        const int c = std::memcmp(Base + Offset[A.Id] + 8, Base + Offset[B.Id] + 8, std::min(La, Lb) - 8);
        return c ? c : (La > Lb) - (La < Lb);
    };
    std::sort(Keys.begin(), Keys.end(), [&](const TKey &A, const TKey &B) {
        if (A.Head != B.Head)
            return A.Head < B.Head;
        return Tail(A, B) < 0;
    });
    std::vector<quint32> RankOf(D);
    quint32 Rank = 0;
    for (quint32 j = 0; j < D; ++j) {
        if (j && (Keys[j - 1].Head != Keys[j].Head || Tail(Keys[j - 1], Keys[j]) != 0))
            ++Rank;
        RankOf[Keys[j].Id] = Rank;
    }
    std::vector<quint32> Ranks(Count);
    for (quint32 i = 0; i < Count; ++i)
        Ranks[i] = RankOf[IdOf[i]];
    return Ranks;
}

} // namespace

void TBaseVirtualTree::SortChildren(TVirtualNode *Parent, TColumnIndex Column, TSortDirection Direction,
                                    bool DoInit, QCollator *Collator)
{
    const quint32 Count = Parent->ChildCount;
    if (Count < 2 || (!OnGetSortKey && !OnCompareNodes))
        return;
    const quint32 Pid = Parent->Self;
    // A big share of all nodes is visited in memory order: after a sort the sibling order is
    // random in memory, and following the links would miss the cache at every node.
    const bool Scan = Count >= ChunkSize && quint64(Count) * 4 >= FUsed;
    auto ForEachChild = [&](auto F) {
        if (Scan) {
            for (quint32 Id = 2; Id < FUsed; ++Id) {
                TVirtualNode *N = Ptr(Id);
                if (N->Parent == Pid)
                    F(N, N->Index);
            }
        } else {
            quint32 i = 0;
            for (TVirtualNode *C = Ptr(Ptr(Pid)->FirstChild); C; C = Ptr(C->NextSibling))
                F(C, i++);
        }
    };
    std::vector<quint32> Ids(Count); // the node at each old position
    if (DoInit || !OnGetSortKey) {
        ForEachChild([&](TVirtualNode *N, quint32 i) { Ids[i] = N->Self; });
        if (DoInit)
            for (quint32 Id : Ids)
                InitNode(Ptr(Id));
    }
    const bool Desc = Direction == sdDescending;
    std::vector<quint32> Sorted;      // the node at each new position
    // Positions in the order of Before, equal ones in their old order.
    auto StableByCompare = [&](auto Before) {
        std::vector<quint32> Perm(Count);
        std::iota(Perm.begin(), Perm.end(), 0u);
        std::stable_sort(Perm.begin(), Perm.end(), Before);
        Sorted.resize(Count);
        for (quint32 j = 0; j < Count; ++j)
            Sorted[j] = Ids[Perm[j]];
    };
    if (OnGetSortKey) {
        // The number in unsigned order; a text key becomes the rank of its collation key.
        std::vector<quint64> U(Count);
        std::vector<QString> Strings;
        bool AnyText = false;
        TVTSortKey Key;
        ForEachChild([&](TVirtualNode *N, quint32 i) {
            Key.Number = 0;
            Key.IsText = false;
            Key.Text.clear();
            OnGetSortKey(N, Column, Key);
            Ids[i] = N->Self;
            U[i] = quint64(Key.Number) ^ (quint64(1) << 63);
            if (Key.IsText) {
                if (!AnyText) {
                    AnyText = true;
                    Strings.resize(Count);
                }
                Strings[i] = std::move(Key.Text);
            }
        });
        if (AnyText) {
            const std::vector<quint32> Ranks = TextRanks(Strings, *Collator);
            std::vector<QString>().swap(Strings);
            const bool OneNumber = std::all_of(U.begin(), U.end(), [&](quint64 X) { return X == U[0]; });
            if (OneNumber) {
                for (quint32 i = 0; i < Count; ++i)
                    U[i] = Desc ? ~quint64(Ranks[i]) : Ranks[i];
                RadixSort(U, Ids, FUsed, Sorted);
            } else {
                // Texts and numbers together: by the text, then the number.
                StableByCompare([&](quint32 A, quint32 B) {
                    int c = Ranks[A] < Ranks[B] ? -1 : Ranks[A] > Ranks[B];
                    if (!c)
                        c = U[A] < U[B] ? -1 : U[A] > U[B];
                    return Desc ? c > 0 : c < 0;
                });
            }
        } else {
            if (Desc)
                for (quint64 &X : U)
                    X = ~X;
            RadixSort(U, Ids, FUsed, Sorted);
        }
    } else {
        StableByCompare([&](quint32 a, quint32 b) {
            int r = 0;
            OnCompareNodes(Ptr(Ids[a]), Ptr(Ids[b]), Column, r);
            return Desc ? r > 0 : r < 0;
        });
    }
    std::vector<quint32>().swap(Ids);
    Parent = Ptr(Pid);
    Parent->FirstChild = Sorted[0];
    auto Relink = [&](TVirtualNode *N, quint32 j) {
        N->Index = j;
        N->NextSibling = j + 1 < Count ? Sorted[j + 1] : 0;
        N->PrevSibling = j ? Sorted[j - 1] : Sorted[Count - 1];
    };
    if (Scan) {
        // Each node's new links by its number, written in the new order (writes do not wait for
        // memory, reads would), then one more pass over the nodes in memory order.
        struct TLinks
        {
            quint32 Pos, Prev, Next;
        };
        std::vector<TLinks> Links(FUsed);
        for (quint32 j = 0; j < Count; ++j)
            Links[Sorted[j]] = {j, j ? Sorted[j - 1] : Sorted[Count - 1], j + 1 < Count ? Sorted[j + 1] : 0};
        for (quint32 Id = 2; Id < FUsed; ++Id) {
            TVirtualNode *N = Ptr(Id);
            if (N->Parent == Pid) {
                const TLinks &L = Links[Id];
                N->Index = L.Pos;
                N->PrevSibling = L.Prev;
                N->NextSibling = L.Next;
            }
        }
    } else {
        for (quint32 j = 0; j < Count; ++j)
            Relink(Ptr(Sorted[j]), j);
    }
}
