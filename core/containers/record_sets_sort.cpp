// The record sets' sorting on keys extracted once per record (see record_sets.h).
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
