// The concrete grid wrapper: record, group and totals nodes, sorting and grouping by keys made
// once per sort, and single-record changes without a rebuild.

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

bool SameGroupValue(const QVariant &A, const QVariant &B)
{
    const bool NA = VarIsNull(A), NB = VarIsNull(B);
    if (NA || NB)
        return NA == NB;
    // An integer and a floating value never share a group.
    return A.metaType() == B.metaType() && A == B;
}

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

TswVSTWrapper::TswVSTWrapper(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID)
    : TCustomVSTWrapper(AForm, ATree, DOMGridID), FSortList(std::make_unique<TSortList>()),
      FGroupList(std::make_unique<TGroupList>()), FAggrList(std::make_unique<TAggrList>()),
      FTotals(std::make_unique<TAggrRec>()), FQuickFilter(std::make_unique<TQuickFilter>())
{
    FQuickFilter->OnChange = [this](TQuickFilter *) { QuickFilterChanged(); };
    FSortList->OnChange = [this](TFLNotifier *, TFLChangeFlags F) { ListsChanged(FSortList.get(), F); };
    FGroupList->OnChange = [this](TFLNotifier *, TFLChangeFlags F) { ListsChanged(FGroupList.get(), F); };
    FAggrList->OnChange = [this](TFLNotifier *, TFLChangeFlags F) { ListsChanged(FAggrList.get(), F); };
    if (FTree) {
        FTree->Clear();
        FTree->SetNodeDataSize(int(sizeof(TNodeData)));
        FTree->SetStringOptions(FTree->StringOptions() | toShowStaticText);
        FOldOnChecked = FTree->OnChecked;
        FMyOnChecked = FTree->OnChecked = [this](PVirtualNode N) { Tree_OnChecked(N); };
    }
}

TswVSTWrapper::~TswVSTWrapper()
{
    if (OnToolsGone) {
        const auto Gone = std::move(OnToolsGone);
        OnToolsGone = nullptr;
        Gone(this);
    }
    // Unbind here, while this class's handlers still exist.
    FSortList->OnChange = nullptr;
    FGroupList->OnChange = nullptr;
    FAggrList->OnChange = nullptr;
    FQuickFilter->OnChange = nullptr;
    if (FRecords)
        SetRecords(nullptr);
    ForgetNodes();
    if (FTree)
        FTree->OnChecked.RestoreIfMine(FMyOnChecked, FOldOnChecked);
}

TswVSTWrapper::TNodeData *TswVSTWrapper::Data(PVirtualNode Node) const
{
    return Node && FTree ? FTree->GetNodeData<TNodeData>(Node) : nullptr;
}

TswVSTWrapper::TGroupInfo *TswVSTWrapper::Group(PVirtualNode Node) const
{
    TNodeData *D = Data(Node);
    return D && D->Type == ntGroup ? D->Group : nullptr;
}

void TswVSTWrapper::ForgetNodes()
{
    TCustomVSTWrapper::ForgetNodes();
    FRecNodes.clear();
    FRecNodesValid = false;
    FGroups.clear();
    FTotalsNode = nullptr;
    FVisibleRecords = 0;
}

void TswVSTWrapper::EnsureRecNodes() const
{
    // Made on first use: a rebuild of a million rows need not pay for it.
    if (FRecNodesValid || !FTree)
        return;
    FRecNodes.clear();
    FRecNodes.reserve(FTree->TotalCount());
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (TNodeData *D = Data(N); D->Type == ntRecord)
            FRecNodes.emplace(D->Rec, N);
    FRecNodesValid = true;
}

void TswVSTWrapper::BindLists()
{
    const auto Silent = [](TFieldListItemsList *L, TbuRecordSet *R) {
        auto Saved = L->OnChange;
        L->OnChange = nullptr;
        L->Init(R);
        L->OnChange = Saved;
    };
    Silent(FSortList.get(), FRecords);
    Silent(FGroupList.get(), FRecords);
    Silent(FAggrList.get(), FRecords);
    FGroupList->CheckSortList(FSortList.get());
}

void TswVSTWrapper::SetRecords(TbuRecordSet *Value)
{
    // The lists are bound to the new fields first, so that the base's rebuild sorts and groups.
    TbuRecordSet *Old = FRecords;
    FRecords = Value;
    BindLists();
    FRecords = Old;
    TCustomVSTWrapper::SetRecords(Value);
}

bool TswVSTWrapper::IsColumnGrouped(TColumnIndex Column)
{
    TbuField *F = GetDataField(Column);
    if (!F || !IsGrouped())
        return false;
    for (int i = 0; i < FGroupList->ActiveCount(); ++i)
        if (FGroupList->Active(i)->Field() == F)
            return true;
    return false;
}

bool TswVSTWrapper::IsGrouped() { return FGroupList && FGroupList->ActiveCount() > 0; }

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

// ---- nodes

PVirtualNode TswVSTWrapper::AddRecordNode(PVirtualNode Parent, TbuRecord Rec, PVirtualNode Before)
{
    PVirtualNode N = Before ? FTree->InsertNode(Before, amInsertBefore) : FTree->AddChild(Parent);
    TNodeData *D = Data(N);
    D->Type = ntRecord;
    D->Rec = Rec;
    D->Group = nullptr;
    if (FRecNodesValid)
        FRecNodes[Rec] = N;
    SetNodeCheck(N, false, Rec);
    CheckNodeIsMultiline(N, D);
    if (!PassesFilters(N, Rec))
        FTree->SetVisible(N, false);
    else
        ++FVisibleRecords;
    return N;
}

PVirtualNode TswVSTWrapper::AddGroupNode(PVirtualNode Parent, int Level, const QVariant &Value, const QString &Path,
                                         TbuRecord Rec, PVirtualNode Before)
{
    PVirtualNode N = Before ? FTree->InsertNode(Before, amInsertBefore) : FTree->AddChild(Parent);
    auto G = std::make_unique<TGroupInfo>();
    G->Level = Level;
    G->Value = Value;
    G->Rec = Rec;
    G->Name = Path;
    TNodeData *D = Data(N);
    D->Type = ntGroup;
    D->Rec = nullptr;
    D->Group = G.get();
    FGroups.push_back(std::move(G));
    SetNodeCheck(N, true, nullptr);
    CheckNodeIsMultiline(N, D);
    return N;
}

std::vector<QVariant> TswVSTWrapper::GroupPath(int Level, TbuRecord Rec)
{
    std::vector<QVariant> Out;
    const QVariant V = FGroupList->GetGroupValue(FGroupList->Active(Level), Rec);
    if (V.typeId() == QMetaType::QVariantList)
        for (const QVariant &E : V.toList())
            Out.push_back(E);
    else
        Out.push_back(V);
    return Out;
}

namespace {
QString GroupNodeName(const QString &ParentName, const QVariant &V)
{
    const QString Own = QStringLiteral("g;") + V.toString();
    return ParentName.isEmpty() ? Own : ParentName + u'\\' + Own;
}
} // namespace

void TswVSTWrapper::MakeNodes()
{
    if (!FTree)
        return;
    FInMake = true;
    FTree->BeginUpdate();
    ForgetNodes();
    ResolveMultilineFields();
    FTree->Clear();
    // Group boxes are settled once at the end, not by every checked record on its way in.
    const bool Tracking = FTree->AutoTristateTracking();
    FTree->SetAutoTristateTracking(false);
    struct TRestore
    {
        TVirtualStringTree *T;
        bool V;
        ~TRestore() { T->SetAutoTristateTracking(V); }
    } Restore{FTree, Tracking};
    try {
        if (FRecords) {
            const std::vector<TbuRecord> Recs = SortedRecords();
            bool Plain = !FGroupList->OnGetGroupValue;
            for (int L = 0; L < FGroupList->ActiveCount(); ++L)
                Plain = Plain && !FGroupList->Active(L)->IsPathValue();
            struct TOpen
            {
                int Level;
                QVariant Value;
                PVirtualNode Node;
                TbuRecord Rec;
            };
            std::vector<TOpen> Stack;
            std::vector<std::pair<int, QVariant>> Path;
            const bool Grouped = IsGrouped();
            // Records of one self-referencing set wait per group and are placed as a tree.
            const bool Self = IsSelfTree();
            // Innermost groups of a plain grouping take their records' totals as they are made.
            const bool FastAggr = Grouped && Plain && !Self;
            std::vector<TbuRecord> Run;
            PVirtualNode RunParent = nullptr;
            const size_t RecCount = Recs.size();
            for (size_t Pos = 0; Pos < RecCount; ++Pos) {
                const TbuRecord R = Recs[Pos];
                // The records come in sorted order, scattered in memory: ask for the ones
                // ahead while this one is handled.
                if (Pos + 32 < RecCount)
                    __builtin_prefetch(Recs[Pos + 32]);
                PVirtualNode Parent = nullptr;
                if (Grouped && Plain) {
                    // One value per level: compared in place, nothing collected.
                    bool Fresh = false;
                    for (int L = 0; L < FGroupList->ActiveCount(); ++L) {
                        TFieldGroupItem *GI = FGroupList->Active(L);
                        TbuField *VF = GI->ValueField() ? GI->ValueField() : GI->Field();
                        // Rows of a group come together: the cell equals the group's first row.
                        if (!Fresh && size_t(L) < Stack.size() && VF->IsEqual(R, Stack[size_t(L)].Rec))
                            continue;
                        QVariant V = GI->GetGroupValue(R);
                        Fresh = true;
                        Stack.resize(size_t(L));
                        PVirtualNode P = L ? Stack[size_t(L) - 1].Node : nullptr;
                        const QString PName = P ? Group(P)->Name : QString();
                        PVirtualNode G = AddGroupNode(P, L, V, GroupNodeName(PName, V), R, nullptr);
                        if (FastAggr)
                            FAggrList->AggrBeg(Group(G)->Aggr);
                        Stack.push_back({L, std::move(V), G, R});
                    }
                    Parent = Stack.back().Node;
                } else if (Grouped) {
                    Path.clear();
                    for (int L = 0; L < FGroupList->ActiveCount(); ++L)
                        for (QVariant &V : GroupPath(L, R))
                            Path.emplace_back(L, std::move(V));
                    size_t m = 0;
                    while (m < Stack.size() && m < Path.size() && Stack[m].Level == Path[m].first &&
                           SameGroupValue(Stack[m].Value, Path[m].second))
                        ++m;
                    Stack.resize(m);
                    for (; m < Path.size(); ++m) {
                        PVirtualNode P = m ? Stack[m - 1].Node : nullptr;
                        const QString PName = P ? Group(P)->Name : QString();
                        PVirtualNode G = AddGroupNode(P, Path[m].first, Path[m].second,
                                                      GroupNodeName(PName, Path[m].second), R, nullptr);
                        Stack.push_back({Path[m].first, Path[m].second, G, R});
                    }
                    Parent = Stack.empty() ? nullptr : Stack.back().Node;
                }
                if (Self) {
                    if (Parent != RunParent && !Run.empty())
                        PlaceSelfTree(Run, RunParent);
                    RunParent = Parent;
                    Run.push_back(R);
                    continue;
                }
                PVirtualNode N = AddRecordNode(Parent, R, nullptr);
                if (FastAggr) {
                    // Counted while the record is at hand: a second walk would fetch every
                    // record from memory again, in an order that defeats the cache.
                    TGroupInfo *G = Group(Parent);
                    ++G->Total;
                    if (FTree->IsVisible(N)) {
                        ++G->Visible;
                        FAggrList->AggrEvl(G->Aggr, R);
                    }
                }
            }
            if (Self && !Run.empty())
                PlaceSelfTree(Run, RunParent);
            for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
                if (Group(N) || (Self && FTree->ChildCount(N) > 0))
                    FTree->SetExpanded(N, true);
            FAggrFresh = FastAggr;
            RecomputeTotals();
            FAggrFresh = false;
            UpdateGroupChecks();
        }
    } catch (...) {
        FTree->EndUpdate();
        FInMake = false;
        throw;
    }
    FTree->EndUpdate();
    FInMake = false;
    UpdateMainColumn();
    UpdateDataHintLabel();
}

void TswVSTWrapper::RecomputeAggr(PVirtualNode Node)
{
    TGroupInfo *G = Group(Node);
    TAggrRec &Acc = G ? G->Aggr : *FTotals;
    qint64 Total = 0, Visible = 0;
    FAggrList->AggrBeg(Acc);
    // Records with records under them (a self-referencing set) count their subtree too.
    const auto Count = [&](auto &&Self, PVirtualNode Parent, bool Shown) -> void {
        for (PVirtualNode C = FTree->GetFirstChildNoInit(Parent); C; C = FTree->GetNextSibling(C)) {
            TNodeData *D = Data(C);
            if (D->Type == ntRecord) {
                ++Total;
                const bool Vis = Shown && FTree->IsVisible(C);
                if (Vis) {
                    ++Visible;
                    FAggrList->AggrEvl(Acc, D->Rec);
                }
                if (FTree->ChildCount(C) > 0)
                    Self(Self, C, Vis);
            } else if (D->Type == ntGroup) {
                Total += D->Group->Total;
                if (Shown && D->Group->Visible > 0) {
                    Visible += D->Group->Visible;
                    FAggrList->AggrEvl2(Acc, D->Group->Aggr);
                }
            }
        }
    };
    Count(Count, Node, true);
    if (G) {
        G->Total = Total;
        G->Visible = Visible;
        FTree->SetVisible(Node, Visible > 0);
    }
}

void TswVSTWrapper::RecomputeTotals()
{
    if (!FTree || !FRecords)
        return;
    // Post-order: every group after its sub-groups.
    std::function<void(PVirtualNode)> Walk = [&](PVirtualNode P) {
        bool Sub = false;
        for (PVirtualNode C = FTree->GetFirstChildNoInit(P); C; C = FTree->GetNextSibling(C))
            if (Group(C)) {
                Sub = true;
                Walk(C);
            }
        if (!P)
            return;
        if (FAggrFresh && !Sub)
            FTree->SetVisible(P, Group(P)->Visible > 0);
        else
            RecomputeAggr(P);
    };
    if (IsGrouped())
        Walk(nullptr);
    if (FTotalsNode) {
        FTree->DeleteNode(FTotalsNode);
        FTotalsNode = nullptr;
    }
    const bool Active = FAggrList->IsActive();
    if (Active || IsGrouped())
        RecomputeAggr(nullptr);
    if (Active && FTotals->Count > 0) {
        FTotalsNode = FTree->AddChild(nullptr);
        TNodeData *D = Data(FTotalsNode);
        D->Type = ntTotals;
        D->Rec = nullptr;
        D->Group = nullptr;
    }
}

void TswVSTWrapper::UpdateGroupVisibility(PVirtualNode Node)
{
    for (PVirtualNode G = Node; G; G = FTree->NodeParent(G))
        if (Group(G))
            RecomputeAggr(G);
    const bool Active = FAggrList->IsActive();
    if (FTotalsNode) {
        FTree->DeleteNode(FTotalsNode);
        FTotalsNode = nullptr;
    }
    if (Active || IsGrouped())
        RecomputeAggr(nullptr);
    if (Active && FTotals->Count > 0) {
        FTotalsNode = FTree->AddChild(nullptr);
        TNodeData *D = Data(FTotalsNode);
        D->Type = ntTotals;
        D->Rec = nullptr;
        D->Group = nullptr;
    }
}

void TswVSTWrapper::RemoveRecordNode(TbuRecord Rec)
{
    EnsureRecNodes();
    auto It = FRecNodes.find(Rec);
    if (It == FRecNodes.end())
        return;
    PVirtualNode N = It->second;
    FRecNodes.erase(It);
    if (FTree->FocusedNode() == N)
        SelectNode(GetNearestNode(N));
    if (FLastNode == N)
        FLastNode = nullptr;
    PVirtualNode P = FTree->NodeParent(N);
    FVisibleRecords -= FTree->IsVisible(N) ? 1 : 0;
    FTree->DeleteNode(N);
    // Groups left empty go with their last record.
    while (P && Group(P) && FTree->ChildCount(P) == 0) {
        PVirtualNode Up = FTree->NodeParent(P);
        if (FLastNode == P)
            FLastNode = nullptr;
        if (FTree->FocusedNode() == P)
            FTree->SetFocusedNode(nullptr);
        FTree->DeleteNode(P);
        P = Up;
    }
    UpdateGroupVisibility(P);
}

void TswVSTWrapper::InsertRecordNode(TbuRecord Rec)
{
    PVirtualNode Parent = nullptr;
    if (IsGrouped()) {
        for (int L = 0; L < FGroupList->ActiveCount(); ++L) {
            TFieldGroupItem *GI = FGroupList->Active(L);
            for (const QVariant &V : GroupPath(L, Rec)) {
                PVirtualNode Found = nullptr, Before = nullptr;
                for (PVirtualNode C = FTree->GetFirstChildNoInit(Parent); C; C = FTree->GetNextSibling(C)) {
                    TGroupInfo *G = Group(C);
                    if (!G || G->Level != L)
                        continue;
                    if (SameGroupValue(G->Value, V)) {
                        Found = C;
                        break;
                    }
                    int R = 0;
                    GI->Compare(Rec, G->Rec, R);
                    if (!Before && R < 0)
                        Before = C;
                }
                if (!Found) {
                    const QString PName = Parent ? Group(Parent)->Name : QString();
                    if (!Before && !Parent && FTotalsNode)
                        Before = FTotalsNode;
                    Found = AddGroupNode(Parent, L, V, GroupNodeName(PName, V), Rec, Before);
                    FTree->SetExpanded(Found, true);
                }
                Parent = Found;
            }
        }
    }
    // After its equals, before the first record that sorts after it.
    PVirtualNode Before = nullptr;
    for (PVirtualNode C = FTree->GetFirstChildNoInit(Parent); C; C = FTree->GetNextSibling(C)) {
        TNodeData *D = Data(C);
        if (D->Type != ntRecord) {
            Before = C;
            break;
        }
        if (CompareRecords(Rec, D->Rec) < 0) {
            Before = C;
            break;
        }
    }
    PVirtualNode N = AddRecordNode(Parent, Rec, Before);
    if (Parent)
        FTree->SetExpanded(Parent, true);
    UpdateGroupVisibility(FTree->NodeParent(N));
}

bool TswVSTWrapper::RecordChanged(TbuRecord Rec, TbuEventOption Option, bool Before)
{
    if (FInMake || !FTree || IsSelfTree())
        return false;
    const bool Handled = MoveRecordNode(Rec, Option, Before);
    // A group's box follows the members it gained or lost.
    if (Handled && !Before && FCheckType != ctNone)
        UpdateGroupChecks();
    return Handled;
}

bool TswVSTWrapper::MoveRecordNode(TbuRecord Rec, TbuEventOption Option, bool Before)
{
    switch (Option) {
    case evoDelete:
        if (Before)
            RemoveRecordNode(Rec);
        return true;
    case evoInsert:
        if (!Before)
            InsertRecordNode(Rec);
        return true;
    case evoUpdate:
        if (!Before) {
            EnsureRecNodes();
            auto It = FRecNodes.find(Rec);
            bool Focused = false, Selected = false;
            if (It != FRecNodes.end()) {
                Focused = FTree->FocusedNode() == It->second;
                Selected = FTree->Selected(It->second);
                // Taken out quietly: the record stays, so focus must not move on.
                PVirtualNode N = It->second;
                FRecNodes.erase(It);
                if (FLastNode == N)
                    FLastNode = nullptr;
                if (Focused)
                    FTree->SetFocusedNode(nullptr);
                PVirtualNode P = FTree->NodeParent(N);
                FVisibleRecords -= FTree->IsVisible(N) ? 1 : 0;
                FTree->DeleteNode(N);
                while (P && Group(P) && FTree->ChildCount(P) == 0) {
                    PVirtualNode Up = FTree->NodeParent(P);
                    if (FTree->FocusedNode() == P)
                        FTree->SetFocusedNode(nullptr);
                    FTree->DeleteNode(P);
                    P = Up;
                }
                UpdateGroupVisibility(P);
            }
            InsertRecordNode(Rec);
            PVirtualNode N = NodeOfRecord(Rec);
            if (N && Selected)
                FTree->SetSelected(N, true);
            if (N && Focused)
                FTree->SetFocusedNode(N);
        }
        return true;
    default:
        return false;
    }
}

PVirtualNode TswVSTWrapper::NodeOfRecord(TbuRecord ARecord) const
{
    EnsureRecNodes();
    auto It = FRecNodes.find(ARecord);
    return It == FRecNodes.end() ? nullptr : It->second;
}

const TAggrRec *TswVSTWrapper::NodeAggr(PVirtualNode Node) const
{
    if (TGroupInfo *G = Group(Node))
        return &G->Aggr;
    if (Node && Node == FTotalsNode)
        return FTotals.get();
    return nullptr;
}

// ---- current record and node data

TbuRecord TswVSTWrapper::CurrentRecord()
{
    if (TbuRecord R = GetNodeRecord(CurrentNode()))
        return R;
    if (FTree)
        for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N))
            if (TbuRecord R = GetNodeRecord(N))
                return R;
    return nullptr;
}

void TswVSTWrapper::SetCurrentRecord(TbuRecord Value)
{
    PVirtualNode N = NodeOfRecord(Value);
    if (N)
        for (PVirtualNode A = FTree->NodeParent(N); A; A = FTree->NodeParent(A))
            FTree->SetExpanded(A, true);
    SelectNode(N);
}

TbuRecord TswVSTWrapper::GetNodeRecord(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    return D && D->Type == ntRecord ? D->Rec : nullptr;
}

TbuRecord TswVSTWrapper::GetGroupNodeRecord(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    if (!D)
        return nullptr;
    return D->Type == ntGroup ? D->Group->Rec : D->Type == ntRecord ? D->Rec : nullptr;
}

int TswVSTWrapper::GetNodeType(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    return D ? D->Type : 0;
}

QString TswVSTWrapper::GetNodeUniqName(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    if (!D)
        return QString();
    switch (D->Type) {
    case ntRecord: {
        QString S = QStringLiteral("r");
        for (TbuField *F : FRecords->Container()->PKFields())
            S += u';' + F->AsString(D->Rec);
        return S;
    }
    case ntGroup: return D->Group->Name;
    case ntTotals: return QStringLiteral("a");
    default: return QString();
    }
}

// ---- sort and group commands

void TswVSTWrapper::SortByFields(const QString &FieldNames, TbuAutoSortMode SortMode, bool)
{
    if (FUserCanSort)
        FSortList->SortByFields(FieldNames, SortMode);
}

void TswVSTWrapper::CancelSort(bool)
{
    if (FUserCanSort)
        FSortList->SetEnabled(false);
}

void TswVSTWrapper::GroupByField(const QString &FieldName, bool SavePos) { GroupByFields(FieldName, SavePos); }

void TswVSTWrapper::GroupByFields(const QString &FieldNames, bool)
{
    if (FUserCanGroup)
        FGroupList->GroupByFields(FieldNames, false);
}

void TswVSTWrapper::ListsChanged(TFieldListItemsList *List, TFLChangeFlags Flags)
{
    if (!FRecords || !FTree)
        return;
    if (List == FAggrList.get()) {
        FAggrList->Init(FRecords);
        FTree->BeginUpdate();
        RecomputeTotals();
        FTree->EndUpdate();
        Repaint();
        NotifyWrapperTools(wtnTotals);
        return;
    }
    BindLists();
    const quint8 Kind = List == FGroupList.get() ? wtnGroup : wtnSort;
    if (List == FGroupList.get() && Flags == FLFlags(cfText)) {
        Repaint();
        NotifyWrapperTools(Kind);
        return;
    }
    FTree->Header().Invalidate();
    SaveNodesState(true);
    MakeNodes();
    RestoreNodesState(true);
    NotifyWrapperTools(Kind);
}

bool TswVSTWrapper::PassesFilters(PVirtualNode N, TbuRecord Rec)
{
    if (FLocalFilters->IsActive() && !FLocalFilters->CheckRecord(Rec))
        return false;
    return !FQuickFilter->IsEnabled() || FQuickFilter->CheckNode(FTree, N);
}

void TswVSTWrapper::FiltersApplied()
{
    // The base applied the local filters alone; the quick filter narrows them further.
    if (FQuickFilter->IsEnabled() && FTree)
        for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
            if (TNodeData *D = Data(N); D->Type == ntRecord && FTree->IsVisible(N) && !FQuickFilter->CheckNode(FTree, N)) {
                FTree->SetVisible(N, false);
                --FVisibleRecords;
            }
    RecomputeTotals();
}

void TswVSTWrapper::QuickFilterChanged()
{
    if (!FRecords || !FTree)
        return;
    ++FChangeCount;
    SaveNodesState(false);
    FTree->BeginUpdate();
    FVisibleRecords = 0;
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (TNodeData *D = Data(N); D->Type == ntRecord) {
            const bool Vis = PassesFilters(N, D->Rec);
            FTree->SetVisible(N, Vis);
            FVisibleRecords += Vis;
        }
    RecomputeTotals();
    FTree->EndUpdate();
    RestoreNodesState(false);
    UpdateDataHintLabel();
    NotifyWrapperTools(wtnFilters);
}

void TswVSTWrapper::PlaceSelfTree(std::vector<TbuRecord> &Run, PVirtualNode Parent)
{
    TbuField *Id = SelfIDField(), *Par = SelfParentIDField();
    // Children of each record in the order they came (the sort order), then a walk from the tops.
    QHash<QString, size_t> ById;
    ById.reserve(qsizetype(Run.size()));
    for (size_t i = 0; i < Run.size(); ++i)
        if (!Id->IsNull(Run[i]))
            ById.insert(Id->AsString(Run[i]), i);
    std::vector<std::vector<size_t>> Kids(Run.size());
    std::vector<size_t> Tops;
    for (size_t i = 0; i < Run.size(); ++i) {
        const auto It = Par->IsNull(Run[i]) ? ById.cend() : ById.constFind(Par->AsString(Run[i]));
        if (It != ById.cend() && It.value() != i)
            Kids[It.value()].push_back(i);
        else
            Tops.push_back(i);
    }
    std::vector<quint8> Done(Run.size());
    const auto Place = [&](size_t Top) {
        std::vector<std::pair<size_t, PVirtualNode>> Stack{{Top, Parent}};
        while (!Stack.empty()) {
            auto [i, Under] = Stack.back();
            Stack.pop_back();
            if (Done[i])
                continue;
            Done[i] = 1;
            PVirtualNode N = AddRecordNode(Under, Run[i], nullptr);
            for (auto k = Kids[i].rbegin(); k != Kids[i].rend(); ++k)
                Stack.emplace_back(*k, N);
        }
    };
    for (size_t t : Tops)
        Place(t);
    // Records of a cycle have no top: the first of them starts one.
    for (size_t i = 0; i < Run.size(); ++i)
        if (!Done[i])
            Place(i);
    Run.clear();
}

void TswVSTWrapper::Tree_OnHeaderClick(const TVTHeaderHitInfo &HitInfo)
{
    if (HitInfo.Button != Qt::LeftButton || HitInfo.HitPosition != hhiOnColumn || !FRecords)
        return;
    TbuField *F = GetDataField(HitInfo.Column);
    if (!F)
        return;
    const Qt::KeyboardModifiers Keys = HitInfo.Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Grouping from the header belongs to grids with the grid tools.
    if (Keys & Qt::AltModifier) {
        if (FUseTools && FUserCanGroup)
            HeaderGroupClick(F, Keys & Qt::ShiftModifier);
    } else if (Keys == Qt::ShiftModifier) {
        if (FUseTools)
            GroupByFields(F->Name(), false);
    } else if ((Keys == Qt::NoModifier || Keys == Qt::ControlModifier) && FUserCanSort) {
        HeaderSortClick(F, Keys == Qt::ControlModifier);
    }
}

void TswVSTWrapper::HeaderGroupClick(TbuField *F, bool Shift)
{
    FGroupList->BeginUpdate();
    TFieldGroupItem *Level = nullptr;
    if (FGroupList->IsActive())
        for (int i = 0; i < FGroupList->Count() && !Level; ++i)
            if (FGroupList->Items(i)->FieldName().compare(F->Name(), Qt::CaseInsensitive) == 0)
                Level = FGroupList->Items(i);
    if (Level && Shift) {
        // Switched off, not removed: the level keeps its place and direction.
        Level->SetEnabled(!Level->Enabled());
    } else if (Level) {
        Level->SetEnabled(true);
        Level->ToggleSortDirection();
    } else {
        if (!FGroupList->IsActive())
            FGroupList->Clear();
        TFieldGroupItem *I = FGroupList->AddItem();
        I->SetFieldName(F->Name());
        I->SetSortDirection(sdAscending);
        I->SetEnabled(true);
        FGroupList->SetEnabled(true);
    }
    FGroupList->EndUpdate();
}

void TswVSTWrapper::HeaderSortClick(TbuField *F, bool Adding)
{
    FSortList->BeginUpdate();
    TFieldSortItem *Item = nullptr;
    for (int i = 0; i < FSortList->Count(); ++i)
        if (FSortList->Items(i)->Enabled() && FSortList->Items(i)->FieldName().compare(F->Name(), Qt::CaseInsensitive) == 0)
            Item = FSortList->Items(i);
    const auto Alone = [&](TSortDirection D) {
        FSortList->Clear();
        TFieldSortItem *I = FSortList->AddItem();
        I->SetFieldName(F->Name());
        I->SetSortDirection(D);
        I->SetEnabled(true);
    };
    if (!FSortList->Enabled() || !Item) {
        if (!FSortList->Enabled() || !Adding) {
            Alone(sdAscending);
        } else {
            TFieldSortItem *I = FSortList->AddItem();
            I->SetFieldName(F->Name());
            I->SetEnabled(true);
        }
    } else if (Item->SortDirection() == sdAscending) {
        if (Adding)
            Item->SetSortDirection(sdDescending);
        else
            Alone(sdDescending);
    } else {
        if (Adding)
            FSortList->Delete(FSortList->IndexOf(Item));
        else
            FSortList->Clear();
    }
    FSortList->SetEnabled(FSortList->Count() > 0);
    FSortList->EndUpdate();
    // The header shows the first level.
    if (FSortList->IsActive() && FSortList->Count() > 0) {
        TVirtualTreeColumn *C = FindColumn(FSortList->Items(0)->FieldName());
        FTree->Header().SetSortColumn(C ? C->Index() : NoColumn);
        FTree->Header().SetSortDirection(FSortList->Items(0)->SortDirection());
    } else {
        FTree->Header().SetSortColumn(NoColumn);
    }
}

// ---- texts and colours

namespace {
// A lookup whose key is empty reads as its metadata's caption of the empty value.
QString EmptyLookupText(TbuField *F, TbuRecord R)
{
    auto *L = dynamic_cast<TbuLookupField *>(F);
    if (!L || L->KeyFields().isEmpty() || !L->KeyFields().first()->IsNull(R))
        return QString();
    return LookupNullCaption(F);
}
} // namespace

void TswVSTWrapper::Tree_OnGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText)
{
    TNodeData *D = Data(Node);
    if (!D || !FRecords)
        return;
    try {
        const TColumnIndex Main = FTree->Header().MainColumn();
        TbuField *F = GetDataField(Column);
        if (TextType == ttStatic) {
            if (Column == Main && (D->Type == ntGroup || D->Type == ntTotals)) {
                const qint64 Vis = D->Type == ntGroup ? D->Group->Visible : FTotals->Count;
                const qint64 Tot = D->Type == ntGroup ? D->Group->Total : qint64(FRecords->RecordCount());
                CellText = Vis == Tot ? QStringLiteral("(%1)").arg(Vis) : QStringLiteral("(%1 / %2)").arg(Vis).arg(Tot);
            }
            if (OnGetStaticText)
                OnGetStaticText(Node, Column, CellText);
            return;
        }
        // An empty cell keeps a neighbour's text from spilling into it.
        const bool Span = FTree->AutoOptions() & toAutoSpanColumns;
        const auto Guard = [&] {
            if (Span && CellText.isEmpty())
                CellText = QStringLiteral(" ");
        };
        switch (D->Type) {
        case ntRecord:
            if (F && GetFieldImageKind(F) == 0)
                CellText = F->AsDisplay(D->Rec);
            if (CellText.isEmpty() && F && F->FieldKind() == fkLookup)
                CellText = EmptyLookupText(F, D->Rec);
            Guard();
            break;
        case ntGroup:
            if (Column == Main) {
                TFieldGroupItem *GI = D->Group->Level < FGroupList->ActiveCount() ? FGroupList->Active(D->Group->Level) : nullptr;
                if (GI) {
                    CellText = GetFieldImageKind(GI->Field()) ? QString() : GI->GetDisplayText(D->Group->Rec, D->Group->Value);
                    if (GI->ShowCaption())
                        CellText = ResolveFieldCaption(GI->Field(), vkNone, true) + QStringLiteral(": ") + CellText;
                }
                Guard();
            } else {
                TotalText(D->Group->Aggr, Column, F, CellText, Guard);
            }
            break;
        case ntTotals:
            if (Column == Main)
                CellText = QStringLiteral("∑");
            else
                TotalText(*FTotals, Column, F, CellText, Guard);
            break;
        default:
            Guard();
            if (OnGetCustomCellText)
                OnGetCustomCellText(Node, Column, D->Type, D, CellText);
            break;
        }
    } catch (const Exception &E) {
        CellText = QString::fromUtf8(E.what());
    }
}

void TswVSTWrapper::TotalText(const TAggrRec &Acc, TColumnIndex Column, TbuField *F, QString &CellText,
                              const std::function<void()> &Guard)
{
    if (!F || !FAggrList->IsActive())
        return;
    if (FAggrList->IsAggrField(F)) {
        FAggrList->GetDisplayText(Acc, F, CellText);
        Guard();
        return;
    }
    // Spill-over into a cell without a total, unless the cell before it holds one.
    const TColumnIndex Prev = FTree->Header().Columns().GetPreviousVisibleColumn(Column);
    if (TbuField *PF = Prev != NoColumn ? GetDataField(Prev) : nullptr; PF && FAggrList->IsAggrField(PF))
        Guard();
}

TColor TswVSTWrapper::GetNodeBkColor(PVirtualNode Node)
{
    TColor C = TCustomVSTWrapper::GetNodeBkColor(Node);
    if (TGroupInfo *G = Group(Node)) {
        if (G->Level < FGroupList->ActiveCount()) {
            const TColor B = FGroupList->Active(G->Level)->BkColor();
            if (B != clNone && B != clDefault)
                C = B;
        }
    }
    return C;
}

// ---- layout

void TswVSTWrapper::SaveState(const QString &Section, TStateOptions SaveOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    GuardedCall([&] {
        if (SaveOptions & soSort)
            Cfg->WriteWString(Section, FRegPrefix + ".sortlist", FSortList->AsText(), QString());
        if (SaveOptions & soGroup)
            Cfg->WriteWString(Section, FRegPrefix + ".grouplist", FGroupList->AsText(), QString());
        if (SaveOptions & soTotals)
            Cfg->WriteWString(Section, FRegPrefix + ".totals", FAggrList->AsText(), QString());
    });
    if ((SaveOptions & soTools) && OnToolsState)
        OnToolsState(Section, true);
    TCustomVSTWrapper::SaveState(Section, SaveOptions & ~(soSort | soGroup | soTotals));
}

void TswVSTWrapper::LoadState(const QString &Section, TStateOptions LoadOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    GuardedCall([&] {
        if (LoadOptions & soSort)
            FSortList->SetAsText(Cfg->ReadWString(Section, FRegPrefix + ".sortlist", FSortList->AsText()));
        if (LoadOptions & soGroup)
            FGroupList->SetAsText(Cfg->ReadWString(Section, FRegPrefix + ".grouplist", FGroupList->AsText()));
        if (LoadOptions & soTotals)
            FAggrList->SetAsText(Cfg->ReadWString(Section, FRegPrefix + ".totals", FAggrList->AsText()));
    });
    if ((LoadOptions & soTools) && OnToolsState)
        OnToolsState(Section, false);
    TCustomVSTWrapper::LoadState(Section, LoadOptions & ~(soSort | soGroup | soTotals));
}
