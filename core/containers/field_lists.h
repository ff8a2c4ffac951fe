/*
 * Declares the field list that owns a container's fields, the bookmark that remembers a record by
 * its key values, and the aggregate settings attached to a field. The list hands out plain
 * pointers that stay its property and die with RemoveField, ClearFields or the list. Bookmarks ask
 * the list for their key fields and join a chain that starts in the container. Aggregate settings
 * point back to their field and use its handler for the calculation.
 */
#pragma once
// The container's owning field list with its name hash, bookmarks that find a record again by
// its key values, and the aggregate settings of a field.

#include "base/obj_list.h"
#include "containers/fields.h"

// Selects fields for MakeList: flfStreamable leaves out fields marked ffuLocal, and flfData goes
// by the field kind instead of an option. flfIgnored gathers ignored fields, and does so only when
// SkipIgnored is true.
enum TFieldListOption { flfPrimary, flfVisible, flfAll, flfStreamable, flfData, flfIgnored };

// The Find methods return null when nothing matches, whereas At and the methods with "By" in their
// names throw. Copying is disabled because the list owns its fields and their hash links belong to
// one list.
class TbuFieldList
{
public:
    // Number of buckets; names that share one are chained, so this does not limit the number of
    // fields.
    static constexpr int HashSize = 97;

    explicit TbuFieldList(TbuDataContainer *AContainer);
    ~TbuFieldList();
    TbuFieldList(const TbuFieldList &) = delete;
    TbuFieldList &operator=(const TbuFieldList &) = delete;

    // Takes ownership.
    void AddField(std::unique_ptr<TbuField> AField);
    // Unlinks and frees the field.
    void RemoveField(TbuField *AField);
    // Frees every field.
    void ClearFields();

    int Count() const { return FFields.Count(); }
    TbuDataContainer *Container() const { return FContainer; }
    TbuField *At(int Index) const;
    TbuField *Items(int Index) const { return At(Index); }
    TbuField *operator[](int Index) const { return At(Index); }
    bool IsValidIndex(int Index) const { return FFields.IsValidIndex(Index); }
    int IndexOf(const TbuField *AField) const { return FFields.IndexOf(AField); }

    TbuField *FindField(QStringView AFieldName) const;
    TbuField *FindFieldP(const QChar *AFieldName) const;
    TbuField *GetFieldByName(QStringView AFieldName) const;
    TbuField *FieldByName(QStringView AFieldName) const { return GetFieldByName(AFieldName); }
    TbuField *FieldByNameP(const QChar *AFieldName) const;
    TbuField *FindFieldRef(const QString &ARefFieldName) const;
    TbuField *GetFieldByRefName(const QString &ARefFieldName) const;
    TbuField *FieldByRefName(const QString &ARefFieldName) const { return GetFieldByRefName(ARefFieldName); }

    // Names split at ADelim; "*" for all fields. Returns the number of fields listed, or a negative
    // number (and an empty list) for more names than a list can hold.
    int MakeList(const QString &AFieldNames, TInternalFieldList &List, QChar ADelim = u';',
                 bool SkipIgnored = true) const;
    // The same as a new list; empty (the nil list) when no field results.
    QList<TbuField *> MakeList(const QString &AFieldNames, QChar ADelim, bool SkipIgnored) const;
    QList<TbuField *> MakeList(const TbuFieldArray &AFields, bool SkipIgnored) const;
    int MakeList(TFieldListOption AOption, TInternalFieldList &List, bool SkipIgnored) const;
    QList<TbuField *> MakeList(TFieldListOption AOption, bool SkipIgnored) const;
    // Tries to build the list and turns an exception, such as the one for an unknown name, into
    // false.
    bool ValidateFields(const QString &AFieldNames, QChar ADelim = u';') const;

    void IncludeOptions(const TInternalFieldList &List, TbuFieldOptions AOptions);
    void IncludeOptions(const QString &AFieldNames, TbuFieldOptions AOptions);
    void ExcludeOptions(const TInternalFieldList &List, TbuFieldOptions AOptions);
    void ExcludeOptions(const QString &AFieldNames, TbuFieldOptions AOptions);

    // Lets range-for walk the stored pointers directly in index order. Adding or removing fields
    // inside such a loop is not allowed, since it changes the array being walked.
    TbuField *const *begin() const { return reinterpret_cast<TbuField *const *>(FFields.List()); }
    TbuField *const *end() const { return begin() + FFields.Count(); }

private:
    static int Bucket(QStringView AName);
    bool Accepts(TbuField *AField, TFieldListOption AOption) const;

    TbuObjListOf<TbuField> FFields;
    TbuDataContainer *FContainer;
    // Heads of the chains, null for an empty bucket. It holds the same fields as FFields, so the
    // two must be changed together.
    TbuField *FFieldsNameHash[HashSize] = {};
};

QList<TbuField *> FieldArrayToList(const TbuFieldArray &AFields);

// Holds copies of key values, not a pointer to the original record, so it does not depend on that
// record staying alive. It needs its container to destroy the copy.
class TbuBookmark
{
    friend class TbuDataContainer;

public:
    TbuBookmark(TbuDataContainer *AContainer, TbuRecord ARecord);
    ~TbuBookmark();
    TbuBookmark(const TbuBookmark &) = delete;
    TbuBookmark &operator=(const TbuBookmark &) = delete;

    void Reset();
    // False for a bookmark made from a null record, for one without key fields, and after Reset.
    bool IsValid() const { return FPkRec != nullptr && FPkFields.Count() > 0; }
    TbuDataContainer *Container() const { return FContainer; }
    const TInternalFieldList &PkFields() const { return FPkFields; }
    TbuRecord PkRec() const { return FPkRec; }

    // Next bookmark in the chain that starts at the container's FBookmarks.
    TbuBookmark *FNext = nullptr;

private:
    TbuDataContainer *FContainer;
    TInternalFieldList FPkFields;
    // Created by FContainer and to be destroyed through it; null when there is no position.
    TbuRecord FPkRec = nullptr;
};

class TbuRecordSet;
using TbuOnAggregate = std::function<void(TbuRecordSet *ARecords, TbuField *AField, TbuRecord AResultRec)>;

// Either a function carried out by the field's handler or, when set, a callback that takes
// precedence over it.
class TbuAggregateData
{
public:
    explicit TbuAggregateData(TbuField *AField) : FField(AField) {}

    void Aggregate(TbuRecordSet *ARecords, TbuRecord AResultRec);
    TbuField *Field() const { return FField; }
    const TbuOnAggregate &OnAggregate() const { return FOnAggregate; }
    void SetOnAggregate(TbuOnAggregate V) { FOnAggregate = std::move(V); }
    TbuAggregateFunc Func() const { return FFunc; }
    void SetFunc(TbuAggregateFunc V) { FFunc = V; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool V) { FVisible = V; }

private:
    TbuField *FField;
    TbuOnAggregate FOnAggregate;
    TbuAggregateFunc FFunc = agfCustom;
    bool FVisible = true;
};
