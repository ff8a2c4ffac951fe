#include "containers/record_sets.h"

#include "base/str_utils.h"
#include "base/text_collation.h"
#include "base/xml_document.h"
#include "containers/data_container.h"
#include "ground/codepage.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

// ---------------------------------------------------------------- TEventerList

namespace {
// The cursors of the dispatches running on one list (a listener may send another event).
struct TDispatchCursor
{
    void *Next;
    TDispatchCursor *Outer;
};
thread_local TDispatchCursor *tlCursors = nullptr;
} // namespace

void TEventerList::Done()
{
    while (FFirst) {
        TEventHandler *n = FFirst;
        FFirst = n->Next;
        for (TDispatchCursor *c = tlCursors; c; c = c->Outer)
            if (c->Next == n)
                c->Next = n->Next;
        delete n;
    }
    FNext = nullptr;
}

TEventerHandle TEventerList::AddEventer(TbuRecordSetEvent AMethod)
{
    auto *node = new TEventHandler;
    node->Handle = ++FLastHandle;
    node->Method = std::move(AMethod);
    TEventHandler **tail = &FFirst;
    while (*tail)
        tail = &(*tail)->Next;
    *tail = node;
    return node->Handle;
}

void TEventerList::RemoveEventer(TEventerHandle AHandle)
{
    for (TEventHandler **p = &FFirst; *p; p = &(*p)->Next) {
        TEventHandler *node = *p;
        if (node->Handle != AHandle)
            continue;
        if (FNext == node)
            FNext = node->Next;
        for (TDispatchCursor *c = tlCursors; c; c = c->Outer)
            if (c->Next == node)
                c->Next = node->Next;
        *p = node->Next;
        delete node;
        return;
    }
}

void TEventerList::Dispatch(TbuDataEvents AEvents, TbuRecord ARecord, TbuEventOption AOption)
{
    if (!FFirst)
        return;
    TDispatchCursor cursor{FFirst, tlCursors};
    tlCursors = &cursor;
    try {
        while (cursor.Next) {
            auto *node = static_cast<TEventHandler *>(cursor.Next);
            cursor.Next = node->Next;
            FNext = node->Next;
            // A copy: the listener may remove itself, which frees its node.
            TbuRecordSetEvent method = node->Method;
            method(FRecordSet, AEvents, ARecord, AOption);
        }
    } catch (...) {
        tlCursors = cursor.Outer;
        FNext = nullptr;
        throw;
    }
    tlCursors = cursor.Outer;
    FNext = nullptr;
}

void TEventerList::SendEvent(TbuDataEvent AEvent, TbuRecord ARecord, TbuEventOption AOption)
{
    if (FUpdateLock == 0 || AEvent == devRecordSetDeleted) {
        Dispatch(AEvent, ARecord, AOption);
        return;
    }
    if (AEvent == devBeforeLayoutChange && !FSentEvents.testFlag(devBeforeLayoutChange)) {
        FSentEvents |= devBeforeLayoutChange;
        Dispatch(AEvent, ARecord, AOption);
        return;
    }
    FPendingEvents |= AEvent;
}

void TEventerList::SendEvents(TbuDataEvents AEvents, TbuRecord ARecord, TbuEventOption AOption)
{
    if (FUpdateLock == 0 || AEvents.testFlag(devRecordSetDeleted)) {
        Dispatch(AEvents, ARecord, AOption);
        return;
    }
    FPendingEvents |= AEvents;
}

void TEventerList::BeginUpdate()
{
    if (FUpdateLock == 0) {
        FPendingEvents = devAfterDataChange;
        FSentEvents = {};
        Dispatch(devBeforeDataChange, nullptr, evoNone);
    }
    ++FUpdateLock;
}

void TEventerList::EndUpdate()
{
    if (FUpdateLock <= 0)
        return;
    if (--FUpdateLock == 0) {
        const TbuDataEvents events = FPendingEvents & ~TbuDataEvents(devBeforeDataChange | devBeforeLayoutChange);
        FPendingEvents = {};
        FSentEvents = {};
        Dispatch(events, nullptr, evoNone);
    }
}

// ---------------------------------------------------------------- sorting on extracted keys

namespace {
enum class TKeyKind { None, Int32, UInt32, Int64, Currency, Float, DateTime, Text };

TKeyKind KeyKindOf(TPhisicalFieldClass Ph)
{
    if (Ph == &TphInteger::Instance())
        return TKeyKind::Int32;
    if (Ph == &TphUnsignedInteger::Instance())
        return TKeyKind::UInt32;
    if (Ph == &TphInteger64::Instance())
        return TKeyKind::Int64;
    if (Ph == &TphCurrency::Instance())
        return TKeyKind::Currency;
    if (Ph == &TphFloat::Instance())
        return TKeyKind::Float;
    if (Ph == &TphDate::Instance() || Ph == &TphDateTime::Instance() || Ph == &TphTime::Instance())
        return TKeyKind::DateTime;
    // collated texts (the natural-order ones compare digit runs as numbers: no sort key)
    if (Ph == &TphString::Instance() || Ph == &TphWideString::Instance() || Ph == &TphCLOB::Instance())
        return TKeyKind::Text;
    return TKeyKind::None;
}

// Doubles as unsigned integers in the same order; a not-a-number after every number.
quint64 OrderedDouble(double D)
{
    if (std::isnan(D))
        return ~quint64(0);
    if (D == 0.0)
        D = 0.0;
    quint64 bits;
    std::memcpy(&bits, &D, sizeof bits);
    return (bits >> 63) ? ~bits : (bits | (quint64(1) << 63));
}

quint64 OrderedKey(TKeyKind AKind, TPhisicalFieldClass Ph, const void *PValue)
{
    switch (AKind) {
    case TKeyKind::Int32:
        return quint64(qint64(TphInteger::GetAsIs(PValue)) - qint64(INT32_MIN));
    case TKeyKind::UInt32:
        return TphUnsignedInteger::GetAsIs(PValue);
    case TKeyKind::Int64:
        return quint64(TphInteger64::GetAsIs(PValue)) ^ (quint64(1) << 63);
    case TKeyKind::Currency:
        return quint64(TphCurrency::GetAsIs(PValue).Value) ^ (quint64(1) << 63);
    case TKeyKind::Float:
        return OrderedDouble(TphFloat::GetAsIs(PValue));
    case TKeyKind::DateTime:
        return OrderedDouble(static_cast<const TphBaseDateTime *>(Ph)->GetAsIs(PValue));
    case TKeyKind::Text: // text keys sort by their text, never by this key
    case TKeyKind::None:
        break;
    }
    return 0;
}

struct TSortEntry
{
    quint64 Key[2];
    quint8 NotNull[2];
    void *Rec;
};

// ---- keys of which at least one is a text ----
struct TKeyDesc
{
    TKeyKind Kind;
    TPhisicalFieldClass Ph;
    qint32 Offset;
    bool CaseSensitive;
};

// A text key: its first eight bytes as one number, the whole key in the arena at Off, and the
// text for the tie-break. A numeric key: its ordered value, Len 1 when not null.
struct TKeyPart
{
    quint64 Value;
    quint32 Off;
    quint32 Len;
    QStringView Text;  // null for a null cell
};

template <size_t K>
struct TTextSortEntry
{
    TKeyPart Part[K];
    void *Rec;
    quint32 Index;  // the record's place before the sort
};

int CompareKeyParts(const TKeyPart &A, const TKeyPart &B, const TKeyDesc &D, const char *Arena)
{
    if (D.Kind != TKeyKind::Text) {
        if (A.Len != B.Len)
            return A.Len < B.Len ? -1 : 1;
        return (A.Value > B.Value) - (A.Value < B.Value);
    }
    if (A.Text.isNull() || B.Text.isNull())
        return int(!A.Text.isNull()) - int(!B.Text.isNull());
    if (A.Value != B.Value)
        return A.Value < B.Value ? -1 : 1;
    // equal first bytes: keys have no zero byte, so both are longer than eight or of one length
    if (A.Len > 8 && B.Len > 8) {
        const int c = std::memcmp(Arena + A.Off + 8, Arena + B.Off + 8, std::min(A.Len, B.Len) - 8);
        if (c != 0)
            return c;
    }
    if (A.Len != B.Len)
        return A.Len < B.Len ? -1 : 1;
    return TieBreakCollated(A.Text, B.Text, D.CaseSensitive);
}

// Orders the records as the handlers' Compare of the keys does (nulls first), computing each
// text's collation sort key once instead of collating every pair.
// With Ranks: also the rank of every record by its place before the sort (from 1; equal keys, equal
// ranks).
template <size_t K>
void SortOnTextKeys(void **List, int N, const TKeyDesc *Keys, std::vector<quint32> *Ranks = nullptr)
{
    std::vector<TTextSortEntry<K>> entries(static_cast<size_t>(N));
    // the keys of the records From..To into an arena of their own
    auto keyRange = [&](int From, int To, std::string &Arena) {
        for (int i = From; i < To; ++i) {
            TTextSortEntry<K> &e = entries[static_cast<size_t>(i)];
            e.Rec = List[i];
            e.Index = quint32(i);
            for (size_t k = 0; k < K; ++k) {
                const TKeyDesc &d = Keys[k];
                const void *cell = static_cast<TbuRecord>(List[i]) + d.Offset;
                TKeyPart &p = e.Part[k];
                p = {0, 0, 0, QStringView()};
                if (d.Ph->IsNull(cell))
                    continue;
                if (d.Kind != TKeyKind::Text) {
                    p.Value = OrderedKey(d.Kind, d.Ph, cell);
                    p.Len = 1;
                    continue;
                }
                p.Text = TphString::View(cell);
                p.Off = quint32(Arena.size());
                AppendTextSortKey(p.Text, d.CaseSensitive, Arena);
                if (Arena.size() > 0xFFFFFFF0u)
                    throw Exception(QStringLiteral("Sort: the texts are too long to be sorted at once"));
                p.Len = quint32(Arena.size()) - p.Off;
                // the first eight bytes, big-endian, zero-padded
                quint64 v = 0;
                for (quint32 b = 0; b < 8; ++b)
                    v = (v << 8) | (b < p.Len ? quint8(Arena[p.Off + b]) : 0);
                p.Value = v;
            }
        }
    };
    // The collator is the slow part of a large sort: its keys are made on a few threads (each
    // with its own collator), the sort itself stays on this one.
    const int chunks = N >= 65536 ? int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) : 1;
    std::vector<int> bounds(static_cast<size_t>(chunks) + 1);
    for (int c = 0; c <= chunks; ++c)
        bounds[static_cast<size_t>(c)] = int(qint64(N) * c / chunks);
    std::vector<std::string> arenas(static_cast<size_t>(chunks));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(chunks));
    {
        std::vector<std::thread> threads;
        auto run = [&](int c) {
            try {
                keyRange(bounds[size_t(c)], bounds[size_t(c) + 1], arenas[size_t(c)]);
            } catch (...) {
                errors[size_t(c)] = std::current_exception();
            }
        };
        for (int c = 1; c < chunks; ++c)
            threads.emplace_back(run, c);
        run(0);
        for (std::thread &t : threads)
            t.join();
    }
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
    // one arena: the keys of a later range move by the bytes before them
    std::string arena = std::move(arenas[0]);
    for (int c = 1; c < chunks; ++c) {
        const size_t base = arena.size();
        if (base + arenas[size_t(c)].size() > 0xFFFFFFF0u)
            throw Exception(QStringLiteral("Sort: the texts are too long to be sorted at once"));
        arena += arenas[size_t(c)];
        arenas[size_t(c)] = std::string();
        for (int i = bounds[size_t(c)]; i < bounds[size_t(c) + 1]; ++i)
            for (size_t k = 0; k < K; ++k)
                if (Keys[k].Kind == TKeyKind::Text && !entries[size_t(i)].Part[k].Text.isNull())
                    entries[size_t(i)].Part[k].Off += quint32(base);
    }
    const char *a = arena.data();
    std::sort(entries.begin(), entries.end(), [a, Keys](const TTextSortEntry<K> &x, const TTextSortEntry<K> &y) {
        for (size_t k = 0; k < K; ++k) {
            const int c = CompareKeyParts(x.Part[k], y.Part[k], Keys[k], a);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    for (int i = 0; i < N; ++i)
        List[i] = entries[static_cast<size_t>(i)].Rec;
    if (!Ranks)
        return;
    Ranks->assign(static_cast<size_t>(N), 0);
    quint32 rank = 0;
    for (int i = 0; i < N; ++i) {
        bool same = i > 0;
        for (size_t k = 0; same && k < K; ++k)
            same = CompareKeyParts(entries[size_t(i) - 1].Part[k], entries[size_t(i)].Part[k], Keys[k], a) == 0;
        if (!same)
            ++rank;
        (*Ranks)[entries[size_t(i)].Index] = rank;
    }
}

// One text key: the distinct texts are keyed and sorted once (lists repeat their names), and the
// records are then ordered by the rank of their text, a plain integer.
void SortOnOneTextKey(void **List, int N, const TKeyDesc &Key)
{
    constexpr quint32 NullText = ~quint32(0);
    QHash<QStringView, quint32> ids;
    std::vector<quint32> textOf(static_cast<size_t>(N));
    std::vector<void *> distinct;  // a record holding each distinct text
    for (int i = 0; i < N; ++i) {
        const void *cell = static_cast<TbuRecord>(List[i]) + Key.Offset;
        if (Key.Ph->IsNull(cell)) {
            textOf[static_cast<size_t>(i)] = NullText;
            continue;
        }
        const QStringView text = TphString::View(cell);
        auto it = ids.find(text);
        if (it == ids.end()) {
            it = ids.insert(text, quint32(distinct.size()));
            distinct.push_back(List[i]);
        }
        textOf[static_cast<size_t>(i)] = *it;
    }
    const int d = int(distinct.size());
    std::vector<quint32> rank;
    SortOnTextKeys<1>(distinct.data(), d, &Key, &rank);
    std::vector<quint64> order(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        const quint32 t = textOf[static_cast<size_t>(i)];
        order[static_cast<size_t>(i)] = (quint64(t == NullText ? 0 : rank[t]) << 32) | quint32(i);
    }
    std::sort(order.begin(), order.end());
    std::vector<void *> source(List, List + N);
    for (int i = 0; i < N; ++i)
        List[i] = source[static_cast<size_t>(order[static_cast<size_t>(i)] & 0xFFFFFFFFu)];
}
} // namespace

bool TbuRecordSet::SortByExtractedKeys(bool Ascending)
{
    if (!FSortKeysDirect || FSortKeys.empty() || FSortKeys.size() > 2 || !PlainCompare())
        return false;
    TKeyKind kinds[2] = {TKeyKind::None, TKeyKind::None};
    for (size_t k = 0; k < FSortKeys.size(); ++k) {
        kinds[k] = KeyKindOf(FSortKeys[k].Ph);
        if (kinds[k] == TKeyKind::None)
            return false;
    }
    const int n = Count();
    if (n < 2)
        return true;
    void **list = FList.get();
    const size_t keys = FSortKeys.size();
    if (kinds[0] == TKeyKind::Text || kinds[1] == TKeyKind::Text) {
        TKeyDesc desc[2];
        for (size_t k = 0; k < keys; ++k)
            desc[k] = {kinds[k], FSortKeys[k].Ph, FSortKeys[k].Offset, FSortKeys[k].Options.testFlag(coCaseSensitive)};
        if (keys == 1 && kinds[0] == TKeyKind::Text)
            SortOnOneTextKey(list, n, desc[0]);
        else if (keys == 1)
            SortOnTextKeys<1>(list, n, desc);
        else
            SortOnTextKeys<2>(list, n, desc);
        if (!Ascending)
            Reverse();
        return true;
    }
    // One key whose ordered form never uses 0 (32-bit integers shifted up by one, doubles):
    // 0 stands for null, and the entries are half as large.
    if (keys == 1 && kinds[0] != TKeyKind::Int64 && kinds[0] != TKeyKind::Currency) {
        struct TOneKey
        {
            quint64 Key;
            void *Rec;
        };
        std::vector<TOneKey> one(static_cast<size_t>(n));
        const TSortKey &sk = FSortKeys[0];
        const bool shift = kinds[0] == TKeyKind::Int32 || kinds[0] == TKeyKind::UInt32;
        for (int i = 0; i < n; ++i) {
            const void *cell = static_cast<TbuRecord>(list[i]) + sk.Offset;
            quint64 key = 0;
            if (!sk.Ph->IsNull(cell))
                key = OrderedKey(kinds[0], sk.Ph, cell) + (shift ? 1 : 0);
            one[static_cast<size_t>(i)] = {key, list[i]};
        }
        std::sort(one.begin(), one.end(), [](const TOneKey &a, const TOneKey &b) { return a.Key < b.Key; });
        for (int i = 0; i < n; ++i)
            list[i] = one[static_cast<size_t>(i)].Rec;
        if (!Ascending)
            Reverse();
        return true;
    }
    std::vector<TSortEntry> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        TSortEntry &e = entries[static_cast<size_t>(i)];
        e.Rec = list[i];
        for (size_t k = 0; k < 2; ++k) {
            e.Key[k] = 0;
            e.NotNull[k] = 0;
            if (k >= keys)
                continue;
            const TSortKey &sk = FSortKeys[k];
            const void *cell = static_cast<TbuRecord>(list[i]) + sk.Offset;
            if (!sk.Ph->IsNull(cell)) {
                e.NotNull[k] = 1;
                e.Key[k] = OrderedKey(kinds[k], sk.Ph, cell);
            }
        }
    }
    // Nulls first, as the handlers order them.
    std::sort(entries.begin(), entries.end(), [](const TSortEntry &a, const TSortEntry &b) {
        if (a.NotNull[0] != b.NotNull[0])
            return a.NotNull[0] < b.NotNull[0];
        if (a.Key[0] != b.Key[0])
            return a.Key[0] < b.Key[0];
        if (a.NotNull[1] != b.NotNull[1])
            return a.NotNull[1] < b.NotNull[1];
        return a.Key[1] < b.Key[1];
    });
    for (int i = 0; i < n; ++i)
        list[i] = entries[static_cast<size_t>(i)].Rec;
    if (!Ascending)
        Reverse();
    return true;
}

void TbuRecordSet::SortNow(TbuAutoSortMode AMode)
{
    if (AMode == TbuAutoSortMode::asNone) {
        FAutoSort = AMode;
        return;
    }
    if (SortByExtractedKeys(AMode == TbuAutoSortMode::asAscending)) {
        FAutoSort = AMode;
        return;
    }
    FAutoSort = TbuAutoSortMode::asNone;
    SetAutoSort(AMode);
}

// ---------------------------------------------------------------- TRecordsEnumerator

bool TRecordsEnumerator::MoveNext()
{
    if (FIndex < FRecords->Count()) {
        FCurrent = FRecords->_At(FIndex++);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TbuRecordSet

TbuRecordSet::TbuRecordSet(TbuDataContainer *AContainer, bool AMaintained)
    : FContainer(AContainer), FFields(AContainer ? AContainer->Fields() : nullptr), FOptions(rsoUserCanSort),
      FEventers(this)
{
    SetDelta(100);
    if (AMaintained && AContainer)
        AContainer->RegMaintainedRecordSet(this);
}

TbuRecordSet::~TbuRecordSet()
{
    try {
        FEventers.SendEvent(devRecordSetDeleted);
    } catch (...) {
    }
    if (FOptions.testFlag(rsoMaintained) && FContainer && FContainer->Records() != this)
        FContainer->UnRegMaintainedRecordSet(this);
    FEventers.Done();
    if (FAggrRecord && FContainer)
        FContainer->DestroyRecord(FAggrRecord);
    Clear();
}

void TbuRecordSet::SetAggrRecord(TbuRecord ARecord)
{
    if (FAggrRecord && FAggrRecord != ARecord && FContainer)
        FContainer->DestroyRecord(FAggrRecord);
    FAggrRecord = ARecord;
    FAggrValid = false;
}

TbuField *TbuRecordSet::FieldByName(const QString &AName) const
{
    return FContainer->FieldByName(AName);
}

void TbuRecordSet::FreeObj(void *Item)
{
    auto rec = static_cast<TbuRecord>(Item);
    if (rec == FLastLocatedRecord)
        FLastLocatedRecord = nullptr;
    if (FOptions.testFlag(rsoReference) || RecordOwner(rec) != this)
        return;
    FContainer->DestroyRecord(rec);
}

void TbuRecordSet::EmptySet()
{
    FLastLocatedRecord = nullptr;
    FLastIndex = 0;
    TbuObjList::Clear();
    SetAggrStale();
}

void TbuRecordSet::PrepareSortCache()
{
    FSortKeys.clear();
    FSortKeysDirect = FSortedFields.Count() > 0;
    for (TbuField *f : FSortedFields) {
        if (f->FieldKind() != fkData) {
            FSortKeysDirect = false;
            break;
        }
        FSortKeys.push_back({f->Phisical(), static_cast<TbuDataField *>(f)->Offset(), f->CompareOptions()});
    }
    if (!FSortKeysDirect)
        FSortKeys.clear();
}

int TbuRecordSet::CompareRecordsSorted(TbuRecord R1, TbuRecord R2)
{
    if (FSortKeysDirect) {
        for (const TSortKey &k : FSortKeys) {
            const int c = k.Ph->Compare(R1 + k.Offset, R2 + k.Offset, k.Options);
            if (c != 0)
                return c;
        }
        return 0;
    }
    return FContainer->CompareRecords(R1, R2, FSortedFields);
}

int TbuRecordSet::CompareItems(void *Item1, void *Item2)
{
    const int c = CompareRecordsSorted(static_cast<TbuRecord>(Item1), static_cast<TbuRecord>(Item2));
    if (c == 0 && FOnCompareSort) {
        int result = 0;
        FOnCompareSort(Item1, Item2, result);
        return result;
    }
    return c;
}

int TbuRecordSet::CompareKey(void *Item, const void *Key)
{
    auto rec = static_cast<TbuRecord>(Item);
    const auto *loc = static_cast<const TLocateRecord *>(Key);
    for (int i = 0; i < loc->FFields.Count(); ++i) {
        TbuField *f = loc->FFields[i];
        const int c = f->Phisical()->Compare(f->GetPValue(rec), loc->FPValues[i], f->CompareOptions());
        if (c != 0)
            return c;
    }
    return 0;
}

TbuRecord TbuRecordSet::At(int Index) const
{
    if (!IsValidIndex(Index)) {
        if (FContainer)
            throw EListError(QStringLiteral("%1: Invalid record index (%2), records %3")
                                 .arg(FContainer->Name().toUpper())
                                 .arg(Index)
                                 .arg(Count()));
        throw EListError(QStringLiteral("Invalid record index (%1), records %2").arg(Index).arg(Count()));
    }
    return static_cast<TbuRecord>(FList.get()[Index]);
}

int TbuRecordSet::FindRecordIndex(TbuRecord ARecord)
{
    if (!ARecord || Count() == 0)
        return -1;
    // Only data fields: a calculated value's cell would be reused by the probes of the search.
    if (AutoSort() != TbuAutoSortMode::asNone && FSortKeysDirect) {
        TLocateRecord loc;
        loc.Init(FSortedFields, ARecord);
        int idx;
        if (BinarySearchKey(&loc, idx, 0, Count() - 1)) {
            for (int i = idx; i < Count() && CompareKey(FList.get()[i], &loc) == 0; ++i)
                if (FList.get()[i] == ARecord)
                    return i;
        }
    }
    return IndexOf(ARecord);
}

bool TbuRecordSet::IsValidRecord(TbuRecord ARecord)
{
    return FindRecordIndex(ARecord) >= 0;
}

bool TbuRecordSet::Next(TbuRecord &R)
{
    if (!R)
        FLastIndex = 0;
    R = _At(FLastIndex);
    if (!R)
        return false;
    ++FLastIndex;
    return true;
}

// ---- search ----

bool TbuRecordSet::SortedFor(const TInternalFieldList &AFields) const
{
    return AutoSort() != TbuAutoSortMode::asNone && AFields.Count() > 0 && AFields.IsCompatibleWith(FSortedFields);
}

int TbuRecordSet::FindLocateIndex(const TLocateRecord &LocRec, int First, int Last)
{
    if (Count() == 0 || First > Last)
        return -1;
    if (SortedFor(LocRec.FFields)) {
        int idx;
        return SearchEx(&LocRec, idx, First, Last) ? idx : -1;
    }
    First = std::max(First, 0);
    Last = std::min(Last, Count() - 1);
    for (int i = First; i <= Last; ++i)
        if (CompareKey(FList.get()[i], &LocRec) == 0)
            return i;
    return -1;
}

bool TbuRecordSet::Locate(const TLocateRecord &LocRec, TbuRecord &FoundRec)
{
    FoundRec = nullptr;
    if (FLastLocatedRecord && CompareKey(FLastLocatedRecord, &LocRec) == 0) {
        FoundRec = FLastLocatedRecord;
        return true;
    }
    const int idx = FindLocateIndex(LocRec, 0, Count() - 1);
    if (idx < 0)
        return false;
    FoundRec = _At(idx);
    FLastLocatedRecord = FoundRec;
    return true;
}

bool TbuRecordSet::Locate(const TInternalFieldList &AFields, TbuRecord AValueRecord, TbuRecord &FoundRec)
{
    TLocateRecord loc;
    loc.Init(AFields, AValueRecord);
    return Locate(loc, FoundRec);
}

bool TbuRecordSet::Locate(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(this, AField);
    it.SetValuesV(TbuValues(&AValue, 1));
    return it.Find(FoundRec);
}

bool TbuRecordSet::Locate(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(this, AFieldNames);
    it.SetValuesV(AValues);
    return it.Find(FoundRec);
}

bool TbuRecordSet::Locate(const TInternalFieldList &AFields, TbuValues AValues, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(this, AFields);
    it.SetValuesV(AValues);
    return it.Find(FoundRec);
}

bool TbuRecordSet::LocateFromClone(TbuRecord ARecordFromClone, TbuRecord &FoundRec)
{
    FoundRec = nullptr;
    if (!ARecordFromClone)
        return false;
    TbuRecordSet *owner = RecordOwner(ARecordFromClone);
    TbuDataContainer *clone = owner ? owner->Container() : FContainer;
    const TInternalFieldList &pk = FContainer->PKFields();
    TLocateRecord loc;
    loc.FFields.Assign(pk);
    for (int i = 0; i < pk.Count(); ++i) {
        TbuField *cf = clone->FieldByName(pk[i]->Name());
        loc.FPValues[i] = cf->GetPValue(ARecordFromClone);
    }
    return Locate(loc, FoundRec);
}

QVariant TbuRecordSet::Lookup(const QString &AFieldNames, TbuValues AValues, const QString &AResultField,
                              const QVariant &Default)
{
    TbuField *result = FFields->GetFieldByName(AResultField);
    TbuRecord rec;
    if (Locate(AFieldNames, AValues, rec))
        return result->GetAsVariant(rec);
    return Default;
}

QString TbuRecordSet::LookupAsString(const QString &AFieldNames, TbuValues AValues, const QString &AResultField,
                                     const QString &Default)
{
    TbuField *result = FFields->GetFieldByName(AResultField);
    TbuRecord rec;
    if (Locate(AFieldNames, AValues, rec))
        return result->GetAsString(rec);
    return Default;
}

QString TbuRecordSet::LookupAsString(TbuField *AField, const QVariant &AValue, TbuField *AResultField,
                                     const QString &Default)
{
    TbuRecord rec;
    if (Locate(AField, AValue, rec))
        return AResultField->GetAsString(rec);
    return Default;
}

QString TbuRecordSet::LookupAsDisplay(TbuField *AField, const QVariant &AValue, TbuField *AResultField)
{
    TbuRecord rec;
    if (Locate(AField, AValue, rec))
        return AResultField->GetDisplayText(rec, QString());
    return QString();
}

QString TbuRecordSet::FieldsStrValue(TbuRecord ARecord, const TInternalFieldList &FieldList, QChar Delim)
{
    QString result;
    for (int i = 0; i < FieldList.Count(); ++i) {
        TbuField *f = FieldList[i];
        QString value = f->GetAsString(ARecord);
        if (value.contains(Delim))
            value = QuoteStrWith(value, u'\'');
        if (i > 0)
            result += Delim;
        result += f->Name() + u'=' + value;
    }
    return result;
}

void TbuRecordSet::SelectMatching(const TLocateRecord &LocRec, TbuRecordSet *AResultSet)
{
    AResultSet->FEventers.BeginUpdate();
    try {
        AResultSet->ForgetLastLocated();
        AResultSet->TbuObjList::Clear();
        const int n = Count();
        void **list = FList.get();
        // Gathered first: a sorted result set takes them with one sort instead of a move per record.
        std::vector<void *> found;
        if (SortedFor(LocRec.FFields)) {
            int idx;
            if (n > 0 && SearchEx(&LocRec, idx, 0, n - 1))
                for (int i = idx; i < n && CompareKey(list[i], &LocRec) == 0; ++i)
                    found.push_back(list[i]);
        } else {
            for (int i = 0; i < n; ++i)
                if (CompareKey(list[i], &LocRec) == 0)
                    found.push_back(list[i]);
        }
        AResultSet->AddItems(found.data(), int(found.size()));
        AResultSet->SetAggrStale();
    } catch (...) {
        AResultSet->FEventers.EndUpdate();
        throw;
    }
    AResultSet->FEventers.EndUpdate();
}

// ---- order and groups ----

void TbuRecordSet::SetSortFields(const TInternalFieldList &AList, TbuAutoSortMode AMode)
{
    if (AMode != TbuAutoSortMode::asNone) {
        if (AMode == AutoSort() && AList.IsCompatibleWith(FSortedFields))
            return;
        FSortedFields.Assign(AList);
        PrepareSortCache();
        SortNow(AMode);
    } else {
        FAutoSort = TbuAutoSortMode::asNone;
        FSortedFields.Clear();
        PrepareSortCache();
    }
}

void TbuRecordSet::Sort(const QString &AFieldNames, TbuAutoSortMode ASortMode)
{
    if (!FOptions.testFlag(rsoUserCanSort))
        return;
    TInternalFieldList list;
    FFields->MakeList(AFieldNames, list, u';', true);
    if (list.Count() == 0)
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        SetSortFields(list, ASortMode);
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}

void TbuRecordSet::SortDef()
{
    TbuXMLNode *node = FContainer ? FContainer->DOMNode() : nullptr;
    if (!node)
        return;
    TbuXMLNode *def = node->FindElement("dfsrt", false);
    if (!def)
        return;
    const QString fields = FromAnsi(def->AttrByNameEx("fields"));
    const QByteArray sort = def->AttrByName("sort", "asc");
    TbuAutoSortMode mode = TbuAutoSortMode::asNone;
    if (sort == "asc")
        mode = TbuAutoSortMode::asAscending;
    else if (sort == "desc")
        mode = TbuAutoSortMode::asDescending;
    Sort(fields, mode);
}

void TbuRecordSet::CancelSort()
{
    if (!FOptions.testFlag(rsoUserCanSort))
        return;
    FSortedFields.Clear();
    PrepareSortCache();
    FAutoSort = TbuAutoSortMode::asNone;
}

QString TbuRecordSet::GetSortedFields() const
{
    QString result;
    for (int i = 0; i < FSortedFields.Count(); ++i) {
        if (i > 0)
            result += u';';
        result += FSortedFields[i]->Name();
    }
    return result;
}

void TbuRecordSet::SaveSortInfo(TSavedSortInfo &SavedSortInfo) const
{
    SavedSortInfo.SortMode = AutoSort();
    SavedSortInfo.SortFields = GetSortedFields();
}

void TbuRecordSet::RestoreSortInfo(const TSavedSortInfo &SavedSortInfo)
{
    Sort(SavedSortInfo.SortFields, SavedSortInfo.SortMode);
}

std::unique_ptr<TbuGroupList> TbuRecordSet::Group(const QString &AFieldNames)
{
    auto groups = std::make_unique<TbuGroupList>(FContainer);
    TInternalFieldList list;
    FFields->MakeList(AFieldNames, list, u';', true);
    if (list.Count() > 0)
        BuildGroups(list, *groups);
    return groups;
}

void TbuRecordSet::BuildGroups(const TInternalFieldList &AList, TbuGroupList &AGroups)
{
    AGroups.Clear();
    TbuRecordSet *source = this;
    std::unique_ptr<TbuCustomRecordsFilter> temp;
    if (SortedFor(AList)) {
        source = this;
    } else if (this == FContainer->Records()) {
        source = FContainer->CreateIndex(AList);
    } else {
        temp = std::make_unique<TbuCustomRecordsFilter>(FContainer, false);
        temp->AssignList(this);
        temp->SetSortFields(AList, TbuAutoSortMode::asAscending);
        source = temp.get();
    }
    TbuCustomRecordsFilter *current = nullptr;
    TbuRecord prev = nullptr;
    for (int i = 0; i < source->Count(); ++i) {
        TbuRecord rec = source->_At(i);
        if (!current || source->CompareItems(prev, rec) != 0) {
            auto group = std::make_unique<TbuCustomRecordsFilter>(FContainer, false);
            current = group.get();
            AGroups.Add(group.release());
        }
        current->TbuObjList::Add(rec);
        prev = rec;
    }
}

// ---- flags ----

void TbuRecordSet::SetRecordsFlags(quint32 AMask, quint32 ASetFlags)
{
    for (int i = 0; i < Count(); ++i)
        SetRecordFlags(_At(i), AMask, ASetFlags);
}

void TbuRecordSet::SetRecordFlags(TbuRecord ARecord, quint32 AMask, quint32 ASetFlags)
{
    if (ARecord)
        SetRecordFlagWord(ARecord, ASetFlags | (RecordFlags(ARecord) & ~AMask));
}

// ---- bookmarks and aggregates ----

std::unique_ptr<TbuBookmark> TbuRecordSet::GetBookmark(TbuRecord ARecord)
{
    if (!ARecord || !IsValidRecord(ARecord))
        return nullptr;
    return std::make_unique<TbuBookmark>(FContainer, ARecord);
}

TbuRecord TbuRecordSet::GoToBookmark(const TbuBookmark *ABookmark)
{
    if (!ABookmark || !ABookmark->IsValid() || ABookmark->Container() != FContainer)
        return nullptr;
    TbuRecord found;
    return Locate(ABookmark->PkFields(), ABookmark->PkRec(), found) ? found : nullptr;
}

TbuRecord TbuRecordSet::AggregateValue(TbuField *)
{
    if (!FAggrRecord)
        FAggrRecord = FContainer->CreateRecord(rimNone);
    if (!FAggrValid) {
        for (TbuField *f : FContainer->DataFields())
            if (f->AggrData())
                f->AggrData()->Aggregate(this, FAggrRecord);
        FAggrValid = true;
        ++FAggrComputeCount;
    }
    return FAggrRecord;
}

// ---- maintenance ----

void TbuRecordSet::ItemAdded(TbuRecord ARecord)
{
    if (FAddsQueued) {
        FQueuedAdds.push_back(ARecord);
        if (!FOptions.testFlag(rsoReference))
            SetRecordOwner(ARecord, this);
        return;
    }
    FEventers.SendEvent(devBeforeDataChange, ARecord, evoInsert);
    Add(ARecord);
    if (!FOptions.testFlag(rsoReference))
        SetRecordOwner(ARecord, this);
    SetAggrStale();
    FEventers.SendEvent(devAfterDataChange, ARecord, evoInsert);
}

void TbuRecordSet::ItemUpdated(TbuRecord ARecord)
{
    SetAggrStale();
    if (AutoSort() == TbuAutoSortMode::asNone) {
        FEventers.SendEvents(TbuDataEvents(devBeforeDataChange | devAfterDataChange), ARecord, evoUpdate);
        return;
    }
    const int idx = IndexOf(ARecord);
    if (idx < 0)
        return;
    FEventers.SendEvent(devBeforeDataChange, ARecord, evoUpdate);
    try {
        const bool desc = AutoSort() == TbuAutoSortMode::asDescending;
        auto inOrder = [&](void *a, void *b) {
            const int c = CompareItems(a, b);
            return desc ? c >= 0 : c <= 0;
        };
        void **list = FList.get();
        const int n = Count();
        bool misplaced = false;
        if (idx > 0 && !inOrder(list[idx - 1], list[idx]))
            misplaced = true;
        if (idx < n - 1 && !inOrder(list[idx], list[idx + 1]))
            misplaced = true;
        if (misplaced) {
            DeleteRaw(idx);
            Add(ARecord);
        }
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange, ARecord, evoUpdate);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange, ARecord, evoUpdate);
}

void TbuRecordSet::ItemDeleted(TbuRecord ARecord)
{
    if (FLastLocatedRecord == ARecord)
        FLastLocatedRecord = nullptr;
    const int idx = FindRecordIndex(ARecord);
    if (idx < 0)
        return;
    FEventers.SendEvent(devBeforeDataChange, ARecord, evoDelete);
    try {
        DeleteRaw(idx);
        SetAggrStale();
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange, ARecord, evoDelete);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange, ARecord, evoDelete);
    FreeObj(ARecord);
}

void TbuRecordSet::ResetSortCache()
{
    FSortedFields.Clear();
    PrepareSortCache();
    // Without sort fields every record compares equal: sorted insertion would reverse the order.
    FAutoSort = TbuAutoSortMode::asNone;
    FLastLocatedRecord = nullptr;
    SetAggrStale();
}

void TbuRecordSet::FullReindex()
{
    FLastLocatedRecord = nullptr;
    if (AutoSort() == TbuAutoSortMode::asNone)
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        const TbuAutoSortMode mode = AutoSort();
        PrepareSortCache();
        SortNow(mode);
        FLastIndex = 0;
        SetAggrStale();
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}

// ---------------------------------------------------------------- TbuIndexItem

namespace {
TInternalFieldList IndexFields(TbuDataContainer *AContainer, const QString &AFieldNames)
{
    TInternalFieldList list;
    if (AFieldNames.isEmpty() || AFieldNames == QLatin1String("*"))
        AContainer->Fields()->MakeList(flfPrimary, list, false);
    else
        AContainer->Fields()->MakeList(AFieldNames, list, u';', false);
    if (list.Count() == 0)
        throw Exception(QStringLiteral("Invalid index creation (container: %1, fields: %2")
                            .arg(AContainer->Name().toUpper(), AFieldNames));
    return list;
}
} // namespace

TbuIndexItem::TbuIndexItem(TbuDataContainer *AContainer, const QString &AFieldNames)
    : TbuRecordSet(AContainer, false)
{
    Init(IndexFields(AContainer, AFieldNames));
}

TbuIndexItem::TbuIndexItem(TbuDataContainer *AContainer, const TInternalFieldList &AFields)
    : TbuRecordSet(AContainer, false)
{
    Init(AFields);
}

void TbuIndexItem::Init(const TInternalFieldList &AFields)
{
    FOptions = TbuRecordSetOptions(rsoReference | rsoIndex);
    if (AFields.Count() == 0)
        throw Exception(QStringLiteral("Invalid index creation (container: %1)").arg(FContainer->Name().toUpper()));
    FSortedFields.Assign(AFields);
    PrepareSortCache();
    FullReindex();
    FContainer->RegMaintainedRecordSet(this);
}

void TbuIndexItem::FullReindex()
{
    if (!FContainer || !FContainer->Records())
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        FAutoSort = TbuAutoSortMode::asNone;
        FLastLocatedRecord = nullptr;
        PrepareSortCache();
        AssignList(FContainer->Records());
        SortNow(TbuAutoSortMode::asAscending);
        SetAggrStale();
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}

// ---------------------------------------------------------------- filters

TbuCustomRecordsFilter::TbuCustomRecordsFilter(TbuDataContainer *AContainer, bool AMaintained)
    : TbuRecordSet(AContainer, false)
{
    FOptions = TbuRecordSetOptions(rsoReference | rsoUserCanSort);
    if (AMaintained && AContainer)
        AContainer->RegMaintainedRecordSet(this);
}

bool TbuCustomRecordsFilter::AcceptsRecord(TbuRecord ARecord)
{
    bool accept = true;
    if (FOnAccept)
        FOnAccept(ARecord, accept);
    return accept;
}

int TbuCustomRecordsFilter::CompareItems(void *Item1, void *Item2)
{
    int result = TbuRecordSet::CompareItems(Item1, Item2);
    if (FOnCompareSortF)
        FOnCompareSortF(Item1, Item2, result);
    return result;
}

void TbuCustomRecordsFilter::ItemAdded(TbuRecord ARecord)
{
    if (AcceptsRecord(ARecord))
        TbuRecordSet::ItemAdded(ARecord);
}

void TbuCustomRecordsFilter::ItemUpdated(TbuRecord ARecord)
{
    if (!ARecord)
        return;
    if (IndexOf(ARecord) < 0)
        ItemAdded(ARecord);
    else if (AcceptsRecord(ARecord))
        TbuRecordSet::ItemUpdated(ARecord);
    else
        ItemDeleted(ARecord);
}

void TbuCustomRecordsFilter::FullReindex()
{
    if (!FContainer || !FContainer->Records())
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        const TbuAutoSortMode mode = AutoSort();
        FAutoSort = TbuAutoSortMode::asNone;
        FLastLocatedRecord = nullptr;
        TbuObjList::Clear();
        for (TbuRecord rec : *FContainer->Records())
            if (AcceptsRecord(rec))
                TbuObjList::Add(rec);
        PrepareSortCache();
        SortNow(mode);
        SetAggrStale();
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}

TbuRecordsFilter::TbuRecordsFilter(TbuDataContainer *AContainer, bool AMaintained)
    : TbuCustomRecordsFilter(AContainer, AMaintained)
{
}

void TbuRecordsFilter::SetParams(TbuField *FilterField, const QVariant &Value)
{
    FIterator.Init();
    if (FilterField) {
        FIterator.Init(FContainer->Records(), FilterField);
        FIterator.SetValuesV(TbuValues(&Value, 1));
    }
    FullReindex();
}

void TbuRecordsFilter::SetParams(const QString &FilterFields, TbuValues Values)
{
    FIterator.Init();
    FIterator.Init(FContainer->Records(), FilterFields);
    FIterator.SetValuesV(Values);
    FullReindex();
}

bool TbuRecordsFilter::AcceptsRecord(TbuRecord ARecord)
{
    bool accept = ARecord && FIterator.FieldCount() > 0 && FIterator.Accept(ARecord);
    if (FOnAccept)
        FOnAccept(ARecord, accept);
    return accept;
}

void TbuRecordsFilter::FullReindex()
{
    if (!FContainer || !FContainer->Records())
        return;
    FEventers.BeginUpdate();
    try {
        const TbuAutoSortMode mode = AutoSort();
        FAutoSort = TbuAutoSortMode::asNone;
        FLastLocatedRecord = nullptr;
        TbuObjList::Clear();
        if (FOnAccept) {
            for (TbuRecord rec : *FContainer->Records())
                if (AcceptsRecord(rec))
                    TbuObjList::Add(rec);
        } else {
            FContainer->InternalCreateFilter(FIterator, this);
        }
        PrepareSortCache();
        SortNow(mode);
        SetAggrStale();
    } catch (...) {
        FEventers.EndUpdate();
        throw;
    }
    FEventers.EndUpdate();
}

void TbuGroupList::Sort(const QString &AFieldNames, TbuAutoSortMode ASortMode)
{
    TInternalFieldList list;
    FContainer->Fields()->MakeList(AFieldNames, list, u';', true);
    if (list.Count() == 0)
        return;
    for (int i = 0; i < Count(); ++i)
        Get(i)->Sort(AFieldNames, ASortMode);
}

void TbuGroupList::CancelSort()
{
    for (int i = 0; i < Count(); ++i)
        Get(i)->CancelSort();
}

// ---------------------------------------------------------------- TbuIterator

void TbuIterator::Init()
{
    Done();
    FRecordSet = nullptr;
    FIndex = nullptr;
    FLastIndex = -1;
    FPriorIndex = -1;
}

void TbuIterator::Init(TbuRecordSet *ARecords, TbuField *AField)
{
    TInternalFieldList list;
    list.Add(AField);
    Prepare(ARecords, list);
}

void TbuIterator::Init(TbuRecordSet *ARecords, std::span<TbuField *const> AFields)
{
    TInternalFieldList list;
    list.FromArray(AFields);
    Prepare(ARecords, list);
}

void TbuIterator::Init(TbuRecordSet *ARecords, const QString &AFieldNames)
{
    TInternalFieldList list;
    ARecords->Container()->Fields()->MakeList(AFieldNames, list, u';', false);
    Prepare(ARecords, list);
}

void TbuIterator::Init(TbuRecordSet *ARecords, const TInternalFieldList &AFields)
{
    Prepare(ARecords, AFields);
}

void TbuIterator::InitPrimary(TbuRecordSet *ARecords)
{
    TInternalFieldList list;
    ARecords->Container()->Fields()->MakeList(flfPrimary, list, true);
    Prepare(ARecords, list);
}

void TbuIterator::Prepare(TbuRecordSet *ARecords, const TInternalFieldList &AFields)
{
    Done();
    FRecordSet = ARecords;
    FIndex = ARecords;
    if (ARecords && ARecords->Container() && ARecords == ARecords->Container()->Records()) {
        if (TbuRecordSet *index = ARecords->Container()->FindIndex(AFields))
            FIndex = index;
    }
    FLastIndex = -1;
    FPriorIndex = -1;
    for (int i = 0; i < AFields.Count(); ++i) {
        void *cell = nullptr;
        AFields[i]->Phisical()->NewValue(cell);
        FCellPh[i] = AFields[i]->Phisical();
        FLocRec.FFields.Add(AFields[i]);
        FLocRec.FPValues[i] = cell;
    }
}

void TbuIterator::Done()
{
    for (int i = 0; i < FLocRec.FFields.Count(); ++i) {
        void *cell = const_cast<void *>(FLocRec.FPValues[i]);
        FCellPh[i]->DisposeValue(cell);
        FLocRec.FPValues[i] = nullptr;
    }
    FLocRec.FFields.Clear();
}

void TbuIterator::SetValue(int Index, const QVariant &AValue)
{
    void *cell = const_cast<void *>(FLocRec.FPValues[Index]);
    FCellPh[Index]->SetAsVariant(cell, AValue);
    FLocRec.FFields[Index]->ApplyNullRule(cell);
}

void TbuIterator::SetValuesV(TbuValues AValues)
{
    CheckValueCount("SetValuesV", int(AValues.size()), FLocRec.FFields.Count());
    for (int i = 0; i < FLocRec.FFields.Count(); ++i)
        SetValue(i, AValues[i]);
    FLastIndex = -1;
}

bool TbuIterator::Find(TbuRecord &FoundRec)
{
    FoundRec = nullptr;
    if (!FIndex)
        return false;
    return FIndex->Locate(FLocRec, FoundRec);
}

bool TbuIterator::Accept(TbuRecord ARecord)
{
    if (!ARecord)
        return false;
    for (int i = 0; i < FLocRec.FFields.Count(); ++i) {
        TbuField *f = FLocRec.FFields[i];
        if (f->Phisical()->Compare(f->GetPValue(ARecord), FLocRec.FPValues[i], f->CompareOptions()) != 0)
            return false;
    }
    return true;
}

int TbuIterator::SearchFrom(int AFrom)
{
    if (!FIndex)
        return -1;
    const int n = FIndex->Count();
    if (AFrom >= n)
        return -1;
    if (Accept(FIndex->_At(AFrom)))
        return AFrom;
    return FIndex->FindLocateIndex(FLocRec, AFrom, n - 1);
}

bool TbuIterator::Next(int &RecordIndex)
{
    if (!FIndex)
        return false;
    const int n = FIndex->Count();
    if (RecordIndex >= n)
        return false;
    const int found = RecordIndex < 0 ? FIndex->FindLocateIndex(FLocRec, 0, n - 1) : SearchFrom(RecordIndex);
    RecordIndex = found;
    return found >= 0;
}

bool TbuIterator::Next(TbuRecord &R)
{
    if (!R)
        FLastIndex = -1;
    const int prior = FLastIndex > 0 ? FLastIndex - 1 : -1;
    const int found = SearchFrom(FLastIndex < 0 ? 0 : FLastIndex);
    FPriorIndex = prior;
    if (found < 0) {
        R = nullptr;
        FLastIndex = FIndex ? FIndex->Count() : 0;
        return false;
    }
    R = FIndex->_At(found);
    FLastIndex = found + 1;
    return true;
}

void TbuIterator::Prior(TbuRecord &R)
{
    if (!FIndex)
        throw EListError(QStringLiteral("Invalid record index (%1), records 0").arg(FPriorIndex));
    R = FIndex->At(FPriorIndex);
    FLastIndex = FPriorIndex + 1;
}

void TbuIterator::DeleteCurrentRecord()
{
    if (!FIndex || FLastIndex <= 0)
        return;
    const int idx = FLastIndex - 1;
    TbuRecord rec = FIndex->_At(idx);
    FLastIndex = idx;
    if (rec)
        FIndex->Container()->DeleteRecord(rec);
}
