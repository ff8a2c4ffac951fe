#pragma once
// The maintained sets, indexes, filters and search of a container, behind TbuDataContainer's
// members of the same names (container_search.cpp): each front calls the function here with the
// container itself. The container keeps its state (the chain of maintained sets starts at its
// main record set); this class holds none.

#include "containers/data_container.h"

class TbuContainerIndexes
{
public:
    static void RegMaintainedRecordSet(TbuDataContainer &C, TbuRecordSet *ARecordSet);
    static void UnRegMaintainedRecordSet(TbuDataContainer &C, TbuRecordSet *ARecordSet);
    static TbuRecordSet *FindIndex(TbuDataContainer &C, const QString &AFieldNames);
    static TbuRecordSet *FindIndex(TbuDataContainer &C, const TLocateRecord &ALocRec);
    static TbuRecordSet *FindIndex(TbuDataContainer &C, const TInternalFieldList &AFields);
    static TbuIndexItem *CreateIndex(TbuDataContainer &C, const QString &AFieldNames);
    static TbuIndexItem *CreateIndex(TbuDataContainer &C, const TInternalFieldList &AFields);
    static void DisableIndexesUpdate(TbuDataContainer &C);
    static void EnableIndexesUpdate(TbuDataContainer &C);
    static std::unique_ptr<TbuRecordsFilter> CreateFilter(TbuDataContainer &C, const QString &AFieldNames,
                                                          TbuValues Values);
    static std::unique_ptr<TbuRecordSet> CreateFilteredSet(TbuDataContainer &C, const QString &AFieldNames,
                                                           TbuValues Values);
    static std::unique_ptr<TbuRecordSet> CreateFilteredSet(TbuDataContainer &C, const TInternalFieldList &AFields,
                                                           TbuValues Values);
    static std::unique_ptr<TbuRecordSet> CreateFilteredSet(TbuDataContainer &C, const TInternalFieldList &AFields,
                                                           TbuRecord ARecord);
    static void InternalCreateFilter(TbuDataContainer &C, const TbuIterator &AIterator, TbuRecordSet *AResultRecordSet);
    static void InternalCreateFilter(TbuDataContainer &C, const TLocateRecord &LocateRec,
                                     TbuRecordSet *AResultRecordSet);
    static bool Locate(TbuDataContainer &C, const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec);
    static bool Locate(TbuDataContainer &C, TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec);
    static bool Locate(TbuDataContainer &C, std::span<TbuField *const> AFields, TbuValues AValues, TbuRecord &FoundRec);
};
