// The grid wrapper's order: the records sorted on keys made once per sort (see vst_wrapper.h).

#include "ui/vst_wrapper.h"
#include "ui/vst_wrapper_nodes.h"

#include "base/global_config.h"
#include "base/text_collation.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/tree_grid_helpers.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <string>
#include <thread>

namespace {

// One level of the sort: keys of every record, made once.
struct TSortLevel
{
    enum Mode { mInt, mFloat, mText, mCall, mPath } M = mInt;
    bool Desc = false;
    TbuField *F = nullptr;
    TFieldSortItem *Item = nullptr;
    TFieldGroupItem *Group = nullptr;
    std::vector<qint64> I;
    std::vector<double> D;
    // Texts: the rank of each record's text among the distinct texts (0 for null), ordered once
    // by the record set's collation keys.
    std::vector<QString> T;
    std::vector<quint32> Rank;
    bool CaseSensitive = true;
    std::vector<QStringList> P;
    std::vector<quint8> Null;
};

// The collation keys of the distinct texts, as the record set's sort makes them, in one arena:
// the first eight bytes as a number that decides most pairs, the text for the tie-break.
struct TTextKeys
{
    std::vector<QStringView> Text;
    std::string Arena;
    std::vector<quint32> Off, Len;
    std::vector<quint64> Pre;
    bool CaseSensitive = true;

    // The collator is the slow part of a large sort: big lists make their keys on a few threads
    // (the keys need no Qt object).
    void Make()
    {
        const size_t N = Text.size();
        Off.assign(N, 0);
        Len.assign(N, 0);
        Pre.assign(N, 0);
        const size_t Chunks = N >= 65536 ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1;
        std::vector<std::string> Arenas(Chunks);
        std::vector<std::exception_ptr> Errors(Chunks);
        const auto Range = [&](size_t C) {
            try {
                std::string &A = Arenas[C];
                for (size_t r = N * C / Chunks; r < N * (C + 1) / Chunks; ++r) {
                    Off[r] = quint32(A.size());
                    AppendTextSortKey(Text[r], CaseSensitive, A);
                    if (A.size() > 0xFFFFFFF0u)
                        throw Exception(QStringLiteral("Sort: the texts are too long to be sorted at once"));
                    Len[r] = quint32(A.size()) - Off[r];
                    quint64 V = 0;
                    for (quint32 b = 0; b < 8; ++b)
                        V = (V << 8) | (b < Len[r] ? quint8(A[Off[r] + b]) : 0);
                    Pre[r] = V;
                }
            } catch (...) {
                Errors[C] = std::current_exception();
            }
        };
        {
            std::vector<std::thread> Threads;
            for (size_t C = 1; C < Chunks; ++C)
                Threads.emplace_back(Range, C);
            Range(0);
            for (std::thread &T : Threads)
                T.join();
        }
        for (const std::exception_ptr &E : Errors)
            if (E)
                std::rethrow_exception(E);
        Arena = std::move(Arenas[0]);
        for (size_t C = 1; C < Chunks; ++C) {
            const size_t Base = Arena.size();
            if (Base + Arenas[C].size() > 0xFFFFFFF0u)
                throw Exception(QStringLiteral("Sort: the texts are too long to be sorted at once"));
            Arena += Arenas[C];
            Arenas[C] = std::string();
            for (size_t r = N * C / Chunks; r < N * (C + 1) / Chunks; ++r)
                Off[r] += quint32(Base);
        }
    }

    // As CompareCollated of the two texts.
    int Compare(quint32 A, quint32 B) const
    {
        if (Pre[A] != Pre[B])
            return Pre[A] < Pre[B] ? -1 : 1;
        // keys hold no zero byte: equal first bytes mean both are longer than eight or of one length
        if (Len[A] > 8 && Len[B] > 8)
            if (const int C = std::memcmp(Arena.data() + Off[A] + 8, Arena.data() + Off[B] + 8,
                                          std::min(Len[A], Len[B]) - 8))
                return C < 0 ? -1 : 1;
        if (Len[A] != Len[B])
            return Len[A] < Len[B] ? -1 : 1;
        return TieBreakCollated(Text[A], Text[B], CaseSensitive);
    }
};

// Each record's rank by its text: lists repeat their texts, so each distinct text is collated and
// ordered once; equal ranks for texts the order holds equal.
void RankTexts(TSortLevel &L)
{
    const size_t N = L.T.size();
    L.Rank.assign(N, 0);
    QHash<QStringView, quint32> Ids;
    std::vector<quint32> IdOf(N, 0);
    TTextKeys K;
    K.CaseSensitive = L.CaseSensitive;
    for (size_t r = 0; r < N; ++r) {
        if (L.Null[r])
            continue;
        auto It = Ids.find(QStringView(L.T[r]));
        if (It == Ids.end()) {
            It = Ids.insert(QStringView(L.T[r]), quint32(K.Text.size()));
            K.Text.push_back(QStringView(L.T[r]));
        }
        IdOf[r] = *It;
    }
    K.Make();
    std::vector<quint32> Order(K.Text.size());
    std::iota(Order.begin(), Order.end(), 0u);
    std::sort(Order.begin(), Order.end(), [&](quint32 A, quint32 B) { return K.Compare(A, B) < 0; });
    std::vector<quint32> RankOf(K.Text.size());
    quint32 Rank = 0;
    for (size_t i = 0; i < Order.size(); ++i) {
        if (i == 0 || K.Compare(Order[i - 1], Order[i]) != 0)
            ++Rank;
        RankOf[Order[i]] = Rank;
    }
    for (size_t r = 0; r < N; ++r)
        if (!L.Null[r])
            L.Rank[r] = RankOf[IdOf[r]];
}

TSortLevel::Mode KeyMode(TbuField *F, bool Typed)
{
    if (!Typed)
        return TSortLevel::mText;
    switch (F->DataType()) {
    case ftuInteger: case ftuInt64: case ftuCurrency: case ftuBoolean:
        return TSortLevel::mInt;
    case ftuFloat: case ftuDate: case ftuTime: case ftuDateTime:
        return TSortLevel::mFloat;
    default:
        return TSortLevel::mText;
    }
}

} // namespace

// ---- order

std::vector<TbuRecord> TswVSTWrapper::SortedRecords()
{
    std::vector<TbuRecord> Recs;
    if (!FRecords)
        return Recs;
    Recs.assign(FRecords->begin(), FRecords->end());
    std::vector<TSortLevel> Levels;
    const auto AddField = [&](TbuField *F, bool Typed, bool Desc) {
        TSortLevel L;
        L.F = F;
        L.Desc = Desc;
        L.M = KeyMode(F, Typed);
        Levels.push_back(std::move(L));
    };
    for (int i = 0; i < FGroupList->ActiveCount(); ++i) {
        TFieldGroupItem *G = FGroupList->Active(i);
        if (!G->Field())
            continue;
        TSortLevel L;
        L.Group = G;
        L.Desc = G->SortDirection() == sdDescending;
        if (G->CustomSortList() || G->Field()->OnCustomCompare()) {
            L.M = TSortLevel::mCall;
            L.Item = G;
            L.Desc = false;
            Levels.push_back(std::move(L));
        } else if (G->IsPathValue() || FGroupList->OnGetGroupValue) {
            L.M = TSortLevel::mPath;
            Levels.push_back(std::move(L));
        } else {
            AddField(G->SortByField(), G->TypedCompare(), L.Desc);
            if (G->ValueField() && G->ValueField() != G->Field())
                AddField(G->ValueField(), true, L.Desc);
        }
    }
    for (TFieldSortItem *S : FSortList->ActiveLevels()) {
        if (!S->SortByField())
            continue;
        if (S->Field()->OnCustomCompare()) {
            TSortLevel L;
            L.M = TSortLevel::mCall;
            L.Item = S;
            Levels.push_back(std::move(L));
        } else {
            AddField(S->SortByField(), S->TypedCompare(), S->SortDirection() == sdDescending);
        }
    }
    if (Levels.empty())
        return Recs;

    const size_t N = Recs.size();
    QCollator Numeric{QLocale()};
    Numeric.setNumericMode(true);
    for (TSortLevel &L : Levels) {
        L.Null.resize(N);
        switch (L.M) {
        case TSortLevel::mInt: {
            // The cell is found once and read through its handler.
            L.I.resize(N);
            const TPhisicalFieldClass Ph = L.F->Phisical();
            const TbuDataType Type = L.F->DataType();
            for (size_t r = 0; r < N; ++r) {
                const void *V = L.F->GetPValue(Recs[r]);
                if ((L.Null[r] = Ph->IsNull(V)))
                    continue;
                L.I[r] = Type == ftuCurrency ? Ph->GetAsCurrency(V).Value
                         : Type == ftuBoolean ? qint64(Ph->GetAsBool(V))
                                              : Ph->GetAsInt64(V);
            }
            break;
        }
        case TSortLevel::mFloat: {
            L.D.resize(N);
            const TPhisicalFieldClass Ph = L.F->Phisical();
            for (size_t r = 0; r < N; ++r) {
                const void *V = L.F->GetPValue(Recs[r]);
                if (!(L.Null[r] = Ph->IsNull(V)))
                    L.D[r] = Ph->GetAsFloat(V);
            }
            break;
        }
        case TSortLevel::mText: {
            // Typed string cells compare as the field says; display texts case-sensitively.
            const bool Display = !L.F || KeyMode(L.F, true) != TSortLevel::mText || L.F->FieldKind() == fkDataLookup ||
                                 !L.F->Format().isEmpty() || L.F->IsLocalizable();
            L.CaseSensitive = Display || L.F->HasOption(ffuCaseSensitive);
            L.T.resize(N);
            for (size_t r = 0; r < N; ++r) {
                L.Null[r] = L.F->IsNull(Recs[r]);
                L.T[r] = Display ? L.F->AsDisplay(Recs[r]) : L.F->AsString(Recs[r]);
            }
            RankTexts(L);
            break;
        }
        case TSortLevel::mPath:
            L.P.resize(N);
            for (size_t r = 0; r < N; ++r) {
                const QVariant V = FGroupList->GetGroupValue(L.Group, Recs[r]);
                if (V.typeId() == QMetaType::QVariantList) {
                    for (const QVariant &E : V.toList())
                        L.P[r] << E.toString();
                } else {
                    L.Null[r] = VarIsNull(V);
                    L.P[r] << V.toString();
                }
            }
            break;
        case TSortLevel::mCall:
            break;
        }
    }
    // The order of two records over the levels from First on: -1, 0 or 1.
    const auto Order = [&](quint32 A, quint32 B, size_t First) {
        for (size_t l = First; l < Levels.size(); ++l) {
            TSortLevel &L = Levels[l];
            int R = 0;
            if (L.M == TSortLevel::mCall) {
                L.Item->Compare(Recs[A], Recs[B], R);
            } else if (L.Null[A] || L.Null[B]) {
                R = L.Null[A] == L.Null[B] ? 0 : L.Null[A] ? -1 : 1;
            } else {
                switch (L.M) {
                case TSortLevel::mInt: R = L.I[A] < L.I[B] ? -1 : L.I[A] > L.I[B]; break;
                case TSortLevel::mFloat: R = L.D[A] < L.D[B] ? -1 : L.D[A] > L.D[B]; break;
                case TSortLevel::mText: R = L.Rank[A] < L.Rank[B] ? -1 : L.Rank[A] > L.Rank[B]; break;
                case TSortLevel::mPath: {
                    const QStringList &X = L.P[A], &Y = L.P[B];
                    for (qsizetype k = 0; k < std::min(X.size(), Y.size()) && R == 0; ++k)
                        R = Numeric.compare(X[k], Y[k]);
                    if (R == 0)
                        R = X.size() < Y.size() ? -1 : X.size() > Y.size();
                    break;
                }
                default: break;
                }
            }
            if (R != 0)
                return (R < 0) != L.Desc ? -1 : 1;
        }
        return 0;
    };
    std::vector<quint32> Idx(N);
    try {
        TSortLevel &L0 = Levels[0];
        if (L0.M == TSortLevel::mInt || L0.M == TSortLevel::mFloat) {
            // The first key travels with its row, so that most comparisons touch no other memory.
            struct TPacked
            {
                quint64 U; // the key in unsigned order, direction applied: one compare decides most pairs
                quint32 I;
                quint8 N;  // 0 for null
            };
            const bool Desc = L0.Desc;
            std::vector<TPacked> P(N);
            for (size_t r = 0; r < N; ++r) {
                quint64 U = 0;
                if (!L0.Null[r]) {
                    qint64 K = 0;
                    if (L0.M == TSortLevel::mInt) {
                        K = L0.I[r];
                    } else {
                        // Doubles as integers of the same order.
                        std::memcpy(&K, &L0.D[r], sizeof K);
                        K ^= (K >> 63) & 0x7FFFFFFFFFFFFFFFLL;
                    }
                    U = quint64(K) ^ 0x8000000000000000ULL;
                }
                // Nulls first ascending, last descending; a key that meets the null's place is told
                // apart by the null flag.
                if (Desc)
                    U = ~U;
                P[r] = {U, quint32(r), quint8(L0.Null[r] ? 0 : 1)};
            }
            const bool More = Levels.size() > 1;
            const quint64 NullU = Desc ? ~0ULL : 0ULL;
            bool Clash = false;
            for (size_t r = 0; r < N && !Clash; ++r)
                Clash = P[r].N && P[r].U == NullU;
            if (!More && !Clash) {
                // One numeric key: a stable radix sort by bytes, skipping bytes all keys share.
                std::vector<TPacked> Tmp(N);
                for (int Shift = 0; Shift < 64; Shift += 8) {
                    size_t Count[257] = {};
                    for (const TPacked &X : P)
                        ++Count[((X.U >> Shift) & 0xFF) + 1];
                    if (std::any_of(std::begin(Count) + 1, std::end(Count), [N](size_t C) { return C == N; }))
                        continue;
                    for (int b = 0; b < 256; ++b)
                        Count[b + 1] += Count[b];
                    for (const TPacked &X : P)
                        Tmp[Count[(X.U >> Shift) & 0xFF]++] = X;
                    P.swap(Tmp);
                }
            } else {
                std::sort(P.begin(), P.end(), [&](const TPacked &A, const TPacked &B) {
                    if (A.U != B.U)
                        return A.U < B.U;
                    if (A.N != B.N)
                        return (A.N < B.N) != Desc;
                    if (More)
                        if (const int R = Order(A.I, B.I, 1))
                            return R < 0;
                    return A.I < B.I;
                });
            }
            for (size_t r = 0; r < N; ++r)
                Idx[r] = P[r].I;
        } else if (L0.M == TSortLevel::mText) {
            // The rank (nulls 0, first ascending and last descending) and the place in one number.
            std::vector<quint64> P(N);
            for (size_t r = 0; r < N; ++r)
                P[r] = (quint64(L0.Desc ? ~L0.Rank[r] : L0.Rank[r]) << 32) | quint32(r);
            if (Levels.size() == 1) {
                // Distinct numbers: an LSD radix sort by 16 bits, skipping the digits all share.
                std::vector<quint64> Tmp(N);
                std::vector<quint32> Count(65537);
                for (int Shift = 0; Shift < 64; Shift += 16) {
                    std::fill(Count.begin(), Count.end(), 0u);
                    for (const quint64 X : P)
                        ++Count[((X >> Shift) & 0xFFFF) + 1];
                    if (std::find(Count.begin() + 1, Count.end(), quint32(N)) != Count.end())
                        continue;
                    for (size_t d = 1; d < Count.size(); ++d)
                        Count[d] += Count[d - 1];
                    for (const quint64 X : P)
                        Tmp[Count[(X >> Shift) & 0xFFFF]++] = X;
                    P.swap(Tmp);
                }
            } else
                std::sort(P.begin(), P.end(), [&](quint64 A, quint64 B) {
                    if ((A >> 32) != (B >> 32))
                        return A < B;
                    if (const int R = Order(quint32(A), quint32(B), 1))
                        return R < 0;
                    return A < B;
                });
            for (size_t r = 0; r < N; ++r)
                Idx[r] = quint32(P[r]);
        } else {
            for (size_t r = 0; r < N; ++r)
                Idx[r] = quint32(r);
            std::stable_sort(Idx.begin(), Idx.end(), [&](quint32 A, quint32 B) { return Order(A, B, 0) < 0; });
        }
    } catch (...) {
        // A failing comparison is reported once; the rows keep their load order and the next
        // sort tries again.
        ++FSortFailures;
        GuardedCall([] { throw; });
        return Recs;
    }
    std::vector<TbuRecord> Out(N);
    for (size_t r = 0; r < N; ++r)
        Out[r] = Recs[Idx[r]];
    return Out;
}

int TswVSTWrapper::CompareRecords(TbuRecord A, TbuRecord B)
{
    int R = 0;
    FSortList->Compare(A, B, R);
    return R;
}
