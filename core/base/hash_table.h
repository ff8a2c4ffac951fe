#pragma once
// Two small fixed-size chained hash tables keyed by 8-bit texts. Every chain is kept sorted by key
// so that a failed search stops at the first greater key; the bucket count never changes.
//
// TbuHashTable  - case-sensitive keys, nodes carrying one untyped pointer (the XML tag table);
// THashItemTable - null-terminated byte-string keys compared without regard to ASCII case,
//                  items derived by the owner (the settings store's sections and values).

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

namespace bvx_detail {
struct HashChain;
}

class TbuHashNode
{
public:
    explicit TbuHashNode(QByteArrayView AKey) : FKey(AKey.toByteArray()) {}
    virtual ~TbuHashNode() = default;
    TbuHashNode(const TbuHashNode &) = delete;
    TbuHashNode &operator=(const TbuHashNode &) = delete;

    const QByteArray &Key() const { return FKey; }
    // Belongs to the owner; the table never looks at it.
    void *Data() const { return FData; }
    void SetData(void *AData) { FData = AData; }

private:
    friend class TbuHashTable;
    friend struct bvx_detail::HashChain;
    std::unique_ptr<TbuHashNode> FNext;
    QByteArray FKey;
    void *FData = nullptr;
};

// Nodes created through the table belong to it until they are deleted without freeing or the
// table is emptied with DeleteAll; from then on whoever holds the pointer owns the node.
class TbuHashTable
{
public:
    explicit TbuHashTable(int ASize);
    virtual ~TbuHashTable();
    TbuHashTable(const TbuHashTable &) = delete;
    TbuHashTable &operator=(const TbuHashTable &) = delete;

    TbuHashNode *Lookup(QByteArrayView Key) const;
    // The existing node, or a new one from CreateNode linked into its sorted place.
    TbuHashNode *LookupOrNew(QByteArrayView Key);
    // Unlinks the node of Key (its link is cleared) and frees it when DoFree; False when absent.
    bool Delete(QByteArrayView Key, bool DoFree);
    // Frees every node.
    void Clear();
    // Empties every bucket without freeing the nodes (for nodes owned elsewhere).
    void DeleteAll();
    // Walks every chain.
    int Count() const;
    // Iteration in bucket order, then key order: P = nil starts it; False when no node is left.
    // One iteration per table at a time; the current node must not be deleted meanwhile.
    bool GetNext(TbuHashNode *&P);

    int Size() const { return FSize; }

protected:
    virtual std::unique_ptr<TbuHashNode> CreateNode(QByteArrayView Key);
    // Default: HashStrA.
    virtual quint32 HashFunc(QByteArrayView Key) const;
    // Default: ordinal, case-sensitive. Bytes widen one to one (Latin-1), which orders ASCII keys
    // exactly as any ANSI code page does.
    virtual int CompareKeys(QByteArrayView Key1, QByteArrayView Key2) const;

private:
    friend struct bvx_detail::HashChain;
    std::vector<std::unique_ptr<TbuHashNode>> FCells;
    int FSize;
    int FIterIndex = 0;
};

class THashItem
{
public:
    // A private copy of the key is kept; nil when created without a key.
    explicit THashItem(const char *AKey = nullptr);
    virtual ~THashItem() = default;
    THashItem(const THashItem &) = delete;
    THashItem &operator=(const THashItem &) = delete;

    const char *Key() const { return FKey.isNull() ? nullptr : FKey.constData(); }

private:
    friend class THashItemTable;
    friend struct bvx_detail::HashChain;
    std::unique_ptr<THashItem> FNext;
    QByteArray FKey;
};

class THashItemTable
{
public:
    explicit THashItemTable(int ACount);
    // Frees every item through its own destructor.
    virtual ~THashItemTable();
    THashItemTable(const THashItemTable &) = delete;
    THashItemTable &operator=(const THashItemTable &) = delete;

    void Clear();
    THashItem *Find(const char *Key) const;
    THashItem *FindOrAdd(const char *Key);
    bool Delete(const char *Key, bool DoFree);
    // Same contract as TbuHashTable::GetNext.
    bool Next(THashItem *&P);

    int Size() const { return FCount; }

protected:
    virtual std::unique_ptr<THashItem> CreateItem(const char *Key);
    // Default: HashTextA.
    virtual quint32 HashFunc(const char *Key) const;
    // Default: byte-wise after folding 'a'..'z' to 'A'..'Z'; the difference of the first
    // differing folded bytes, 0 when both end together.
    virtual int CompareKeys(const char *Key1, const char *Key2) const;

private:
    friend struct bvx_detail::HashChain;
    int FIterIndex = 0;
    int FCount;
    std::vector<std::unique_ptr<THashItem>> FBuckets;
};
