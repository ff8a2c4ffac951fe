#pragma once
// The houses of the own address directory that lie on one street or directly in one city,
// optionally those whose postal index begins with a given one; created, copied, edited and
// deleted in place. The address-object tree hands it the selected street or city.

#include "containers/container_types.h"
#include "ui/grid_frames.h"

#include <functional>

class TframeHouses : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeHouses(QObject *AOwner = nullptr);

    // The street or city row (a record of "streets" or "cities", or of a clone of them) whose
    // houses are listed; nil lists none.
    void SetParentObject(TbuDataContainer *AContainer, TbuRecord ARecord);
    TbuDataContainer *ParentContainer() const { return FParentContainer; }
    TbuRecord ParentRecord() const { return FParentRecord; }
    // Read: the current house's index, else the filter index; write: the filter index.
    QString ZipCode();
    void SetZipCode(const QString &V) { FZipCode = V; }
    // The options of the record edits and deletes: the owner's (with sqoCommit each one is its
    // own unit; without it the owner's transaction takes them).
    TSQLQueryOptions SQLOptions() const { return FSQLOptions; }
    void SetSQLOptions(TSQLQueryOptions V) { FSQLOptions = V; }
    // The record editor; tests replace it. True when the record was posted.
    std::function<bool(TbuDataContainer *, TSQLQueryOptions)> ShowEditor;

    // The condition of the listed houses (empty: every house), the index passed as a literal.
    QString WhereText() const;
    // The pending parent's street or city of a new house and the parent's codes.
    void ApplyParentDefaults(TbuRecord ARecord);

    void acNewExecute();
    void acNewAsCopyExecute();
    void acViewExecute();
    void acEditExecute();
    void acDeleteExecute();

protected:
    void DoInit() override;
    void DoLoadState() override;
    void DoRefresh() override;
    void acNewUpdate(TbvxAction *A) override;

private:
    bool ParentIsStreets() const;
    void Commit();

    TbuDataContainer *FParentContainer = nullptr;
    TbuRecord FParentRecord = nullptr;
    QString FZipCode;
    TSQLQueryOptions FSQLOptions = sqoCommit;
};
