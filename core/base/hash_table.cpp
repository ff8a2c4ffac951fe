#include "base/hash_table.h"

#include "base/string_hash.h"

#include <algorithm>

// The chain walks shared by both tables.
struct bvx_detail::HashChain
{
    // The slot holding the node of the key, or the slot before which it belongs (found = false).
    template <class Node, class Cmp>
    static std::unique_ptr<Node> *Find(std::unique_ptr<Node> &head, Cmp compareWithKey, bool &found)
    {
        std::unique_ptr<Node> *slot = &head;
        while (*slot) {
            const int c = compareWithKey(**slot);
            if (c == 0) {
                found = true;
                return slot;
            }
            if (c > 0)
                break; // every later key is greater
            slot = &(*slot)->FNext;
        }
        found = false;
        return slot;
    }

    template <class Node>
    static void Link(std::unique_ptr<Node> *slot, std::unique_ptr<Node> node)
    {
        node->FNext = std::move(*slot);
        *slot = std::move(node);
    }

    template <class Node>
    static void Unlink(std::unique_ptr<Node> *slot, bool doFree)
    {
        std::unique_ptr<Node> node = std::move(*slot);
        *slot = std::move(node->FNext);
        if (!doFree)
            (void)node.release(); // from now on the holder of the pointer owns it
    }

    // Frees a chain without recursing through the links.
    template <class Node>
    static void Free(std::unique_ptr<Node> &head)
    {
        while (head)
            head = std::move(head->FNext);
    }

    template <class Node>
    static void Release(std::unique_ptr<Node> &head)
    {
        Node *p = head.release();
        while (p)
            p = p->FNext.release();
    }

    template <class Node>
    static bool Next(std::vector<std::unique_ptr<Node>> &cells, int &iterIndex, Node *&p)
    {
        if (!p) {
            iterIndex = 0;
        } else if (p->FNext) {
            p = p->FNext.get();
            return true;
        } else {
            ++iterIndex;
        }
        const int size = static_cast<int>(cells.size());
        for (; iterIndex < size; ++iterIndex) {
            if (cells[iterIndex]) {
                p = cells[iterIndex].get();
                return true;
            }
        }
        return false;
    }
};

using bvx_detail::HashChain;

// ---- TbuHashTable ----

TbuHashTable::TbuHashTable(int ASize)
    // A count below 1 would divide by zero on every access.
    : FCells(std::max(ASize, 1)), FSize(std::max(ASize, 1))
{
}

TbuHashTable::~TbuHashTable()
{
    Clear();
}

std::unique_ptr<TbuHashNode> TbuHashTable::CreateNode(QByteArrayView Key)
{
    return std::make_unique<TbuHashNode>(Key);
}

quint32 TbuHashTable::HashFunc(QByteArrayView Key) const
{
    return HashStrA(Key);
}

int TbuHashTable::CompareKeys(QByteArrayView Key1, QByteArrayView Key2) const
{
    return Key1.compare(Key2);
}

TbuHashNode *TbuHashTable::Lookup(QByteArrayView Key) const
{
    auto &cells = const_cast<std::vector<std::unique_ptr<TbuHashNode>> &>(FCells);
    bool found;
    std::unique_ptr<TbuHashNode> *slot = HashChain::Find(
        cells[HashFunc(Key) % static_cast<quint32>(FSize)],
        [&](const TbuHashNode &n) { return CompareKeys(n.FKey, Key); }, found);
    return found ? slot->get() : nullptr;
}

TbuHashNode *TbuHashTable::LookupOrNew(QByteArrayView Key)
{
    bool found;
    std::unique_ptr<TbuHashNode> *slot = HashChain::Find(
        FCells[HashFunc(Key) % static_cast<quint32>(FSize)],
        [&](const TbuHashNode &n) { return CompareKeys(n.FKey, Key); }, found);
    if (!found)
        HashChain::Link(slot, CreateNode(Key));
    return slot->get();
}

bool TbuHashTable::Delete(QByteArrayView Key, bool DoFree)
{
    bool found;
    std::unique_ptr<TbuHashNode> *slot = HashChain::Find(
        FCells[HashFunc(Key) % static_cast<quint32>(FSize)],
        [&](const TbuHashNode &n) { return CompareKeys(n.FKey, Key); }, found);
    if (found)
        HashChain::Unlink(slot, DoFree);
    return found;
}

void TbuHashTable::Clear()
{
    for (auto &head : FCells)
        HashChain::Free(head);
}

void TbuHashTable::DeleteAll()
{
    for (auto &head : FCells)
        HashChain::Release(head);
}

int TbuHashTable::Count() const
{
    int n = 0;
    for (const auto &head : FCells)
        for (const TbuHashNode *p = head.get(); p; p = p->FNext.get())
            ++n;
    return n;
}

bool TbuHashTable::GetNext(TbuHashNode *&P)
{
    return HashChain::Next(FCells, FIterIndex, P);
}

// ---- THashItemTable ----

THashItem::THashItem(const char *AKey)
{
    if (AKey)
        FKey = QByteArray(AKey);
}

THashItemTable::THashItemTable(int ACount)
    : FCount(std::max(ACount, 1)), FBuckets(std::max(ACount, 1))
{
}

THashItemTable::~THashItemTable()
{
    Clear();
}

std::unique_ptr<THashItem> THashItemTable::CreateItem(const char *Key)
{
    return std::make_unique<THashItem>(Key);
}

quint32 THashItemTable::HashFunc(const char *Key) const
{
    return HashTextA(Key);
}

int THashItemTable::CompareKeys(const char *Key1, const char *Key2) const
{
    static const char empty = 0;
    const unsigned char *a = reinterpret_cast<const unsigned char *>(Key1 ? Key1 : &empty);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(Key2 ? Key2 : &empty);
    for (;; ++a, ++b) {
        const int d = int(UpperTable[*a]) - int(UpperTable[*b]);
        if (d != 0 || *a == 0)
            return d;
    }
}

THashItem *THashItemTable::Find(const char *Key) const
{
    auto &buckets = const_cast<std::vector<std::unique_ptr<THashItem>> &>(FBuckets);
    bool found;
    std::unique_ptr<THashItem> *slot = HashChain::Find(
        buckets[HashFunc(Key) % static_cast<quint32>(FCount)],
        [&](const THashItem &n) { return CompareKeys(n.Key(), Key); }, found);
    return found ? slot->get() : nullptr;
}

THashItem *THashItemTable::FindOrAdd(const char *Key)
{
    bool found;
    std::unique_ptr<THashItem> *slot = HashChain::Find(
        FBuckets[HashFunc(Key) % static_cast<quint32>(FCount)],
        [&](const THashItem &n) { return CompareKeys(n.Key(), Key); }, found);
    if (!found)
        HashChain::Link(slot, CreateItem(Key));
    return slot->get();
}

bool THashItemTable::Delete(const char *Key, bool DoFree)
{
    bool found;
    std::unique_ptr<THashItem> *slot = HashChain::Find(
        FBuckets[HashFunc(Key) % static_cast<quint32>(FCount)],
        [&](const THashItem &n) { return CompareKeys(n.Key(), Key); }, found);
    if (found)
        HashChain::Unlink(slot, DoFree);
    return found;
}

void THashItemTable::Clear()
{
    for (auto &head : FBuckets)
        HashChain::Free(head);
}

bool THashItemTable::Next(THashItem *&P)
{
    return HashChain::Next(FBuckets, FIterIndex, P);
}
