// The edit buffer: copies of source rows, their flags and links, and the user-edit protocol that
// never reaches the database. Applying is in container_buffer_apply.cpp.
#include "containers/container_buffer.h"

#include "containers/container_database.h"
#include "containers/data_dictionary.h"
#include "containers/fields.h"
#include "containers/sql_helper.h"

#include <QSet>

#include <cstring>

// Empty until assigned; calling an empty std::function throws, so test it first.
std::function<bool(const TShowBatchErrorsOptions &)> ShowBatchErrorsHook;

namespace {

// The two counters of the record header after the flag word.
constexpr int ErrTextOffset = RecordFlagsOffset + 4;
// Both counters are stored one-based, so zero means that no failure is noted.
constexpr int ErrOpOffset = RecordFlagsOffset + 8;

// memcpy reads the value without asking anything of the alignment of the record's bytes.
quint32 HeaderCounter(TbuRecord R, int AOffset)
{
    quint32 v;
    std::memcpy(&v, R + AOffset, sizeof v);
    return v;
}

void SetHeaderCounter(TbuRecord R, int AOffset, quint32 V)
{
    std::memcpy(R + AOffset, &V, sizeof V);
}

// The primary key fields come first; the helper's choice is used only when there are none. Stored
// keys are plain value lists in this order, so writing and looking up a key must both go through
// here.
QList<TbuField *> KeyFieldsOf(TbuDataContainer *C)
{
    QList<TbuField *> out;
    for (TbuField *f : C->PKFields())
        out.append(f);
    if (out.isEmpty())
        out = TbvxSQLHelper::GetKeyFields(C, {});
    return out;
}

} // namespace

// The field can be computed in a container that is not a buffer; the cast then fails and the text
// is empty.
QString TErrorMessageCalcField::ComputeTyped(TbuRecord ARecord)
{
    auto *b = dynamic_cast<TswContainerBuffer *>(Container());
    return b ? b->GetBatchErrorMessage(ARecord) : QString();
}

QString TBatchOperationCalcField::ComputeTyped(TbuRecord ARecord)
{
    auto *b = dynamic_cast<TswContainerBuffer *>(Container());
    return b ? b->GetBatchErrorOperation(ARecord) : QString();
}

// ---------------------------------------------------------------- construction

TswContainerBuffer::TswContainerBuffer(TbuDataContainer *ASourceContainer, TbuDatabase *ADatabase,
                                       TswContBuffMode AMode)
    : TbuDataContainer(ADatabase ? ADatabase : ASourceContainer->Database(),
                       UniqueContainerName(ADatabase ? ADatabase : ASourceContainer->Database(), QStringLiteral("_buffer"),
                                           ASourceContainer->Name(), QString()),
                       ASourceContainer->RefName()),
      FSource(ASourceContainer), FMode(AMode)
{
    if (FDatabase)
        FDBConnection = FDatabase->DBConnection();
    FSourceContainer = ASourceContainer;
    FCaption = ASourceContainer->Caption();
    FOwnCaption = ASourceContainer->HasOwnCaption();
    FOptions = ASourceContainer->Options() | tfuLocal;
    FDOMNode = ASourceContainer->DOMNode();
    FAlias = ASourceContainer->Alias();
    // The copies are made before any service field is added, so they keep the source's field
    // order, which record copying relies on.
    for (TbuField *f : *ASourceContainer->Fields())
        AddCustomField(f->CreateCopy(this, f->Name()));
    // Lookup and calculated fields can refer to other fields, so they are updated once all the
    // copies exist.
    UpdateLookupFields();
    UpdateCalcFields();
    const TbuFieldOptions hidden = TbuFieldOptions(ffuNotVisible) | ffuLocal;
    // The service fields live in each record: a pointer to the source row and the pending-change
    // flag. UniqueFieldName keeps them from clashing with a copied field.
    FflOrigRec = CreateField(UniqueFieldName(this, QStringLiteral("$$orig_rec")), fkData, ftuPointer, hidden);
    FflFlag = CreateField(UniqueFieldName(this, QStringLiteral("$$flag")), fkData, ftuInteger, hidden);
    auto msg = std::make_unique<TErrorMessageCalcField>(this, UniqueFieldName(this, QStringLiteral("$$batcherrmsg")),
                                                        ftuString);
    msg->SetOptions(hidden);
    FflBatchErrorMessage = AddCustomField(std::move(msg));
    auto op = std::make_unique<TBatchOperationCalcField>(this, UniqueFieldName(this, QStringLiteral("$$batcherrop")),
                                                         ftuString);
    op->SetOptions(hidden);
    FflBatchErrorOp = AddCustomField(std::move(op));
    Records()->SortDef();
    // The lambda captures this, so the destructor has to remove the eventer while the source is
    // still there.
    FSourceEventer = FSource->Records()->Eventers().AddEventer(
        [this](TbuRecordSet *, TbuDataEvents Events, TbuRecord, TbuEventOption) { OnSourceEvent(Events); });
}

std::unique_ptr<TswContainerBuffer> TswContainerBuffer::CreateWithClone(TbuDataContainer *ASourceContainer,
                                                                        bool AOwnSource)
{
    std::unique_ptr<TbuDataContainer> clone =
        ASourceContainer->CreateClone(UniqueContainerName(ASourceContainer, QString(), QStringLiteral("_clone")),
                                      ccoIndexes, QString());
    if (clone->Database())
        TbvxDataDictionary::MergeViewContainer(clone.get());
    // The clone is still held by its unique_ptr here, so it is freed if building the buffer
    // throws.
    auto buffer = std::make_unique<TswContainerBuffer>(clone.get());
    buffer->FOwnSource = AOwnSource;
    // An owned clone is released to the buffer, whose destructor frees it; otherwise the database
    // takes it over.
    if (AOwnSource)
        clone.release();
    else if (TbuDatabase *db = clone->Database())
        db->Adopt(std::move(clone));
    return buffer;
}

TswContainerBuffer::~TswContainerBuffer()
{
    // Comes first, while the source, the fields and the side maps that it works with are all still
    // there.
    CancelBatch();
    if (FSource && FSourceEventer)
        FSource->Records()->Eventers().RemoveEventer(FSourceEventer);
    FreeStandIns();
    FBatchErrorsRecords.reset();
    // The container part goes first: its records still look up their keys here.
    TbuDataContainer::Clear(true);
    FreeAllLoaded();
    if (FOwnSource) {
        TbuDataContainer *source = FSource;
        FSource = nullptr;
        FSourceContainer = nullptr; // no walk to the root may reach it once it is gone
        // A source that the database owns must leave through the database, which would otherwise
        // keep a pointer to a freed container.
        if (source->Database() && source->Database()->IsOwned(source))
            source->Database()->Remove(source);
        else
            delete source;
    }
}

// ---------------------------------------------------------------- links to the source

QVariantList TswContainerBuffer::SourceKeyOf(TbuRecord SourceRec) const
{
    QVariantList key;
    for (TbuField *f : KeyFieldsOf(FSource))
        key.append(f->GetAsVariant(SourceRec));
    return key;
}

// Resolves field names once for a run over many rows. Source[i] is copied into Mine[i], so the two
// lists must stay parallel.
TswContainerBuffer::TSourceMap TswContainerBuffer::SourceMap() const
{
    TSourceMap map;
    for (TbuField *f : FSource->DataFields()) {
        map.Source.append(f);
        map.Mine.append(FieldByName(f->Name()));
    }
    map.Keys = KeyFieldsOf(FSource);
    return map;
}

void TswContainerBuffer::CopyFromSource(TbuRecord DestRec, TbuRecord SourceRec, const TSourceMap &AMap)
{
    for (int i = 0; i < AMap.Source.size(); ++i)
        AMap.Mine[i]->CopyFrom(DestRec, AMap.Source[i], SourceRec);
}

// Does the work of SetOriginalRecord and KeepLoaded in one step with a prepared map. The row's own
// values and its flag stay as they are.
void TswContainerBuffer::LinkToSource(TbuRecord R, TbuRecord ASourceRec, const TSourceMap &AMap)
{
    FflOrigRec->SetAsPointer(R, ASourceRec);
    // A key kept already is written over in place.
    auto kept = FOrigKeys.find(R);
    if (kept != FOrigKeys.end() && kept.value().size() == AMap.Keys.size()) {
        // data() detaches a shared list first, so a key copied elsewhere, such as into a delete
        // entry, keeps its old values.
        QVariant *cell = kept.value().data();
        for (TbuField *f : AMap.Keys)
            *cell++ = f->GetAsVariant(ASourceRec);
    } else {
        QVariantList key;
        key.reserve(AMap.Keys.size());
        for (TbuField *f : AMap.Keys)
            key.append(f->GetAsVariant(ASourceRec));
        FOrigKeys.insert(R, std::move(key));
    }
    // The loaded image is a separate record that never joins Records(); FLoaded owns it, and it is
    // freed with its row.
    TbuRecord loaded = FLoaded.value(R);
    if (!loaded) {
        loaded = CreateRecord(rimNone);
        FLoaded.insert(R, loaded);
    }
    CopyFromSource(loaded, ASourceRec, AMap);
}

// Null when the source has no key fields, when the key has another length than they do, or when no
// row matches.
TbuRecord TswContainerBuffer::FindSourceByKey(const QVariantList &AKey) const
{
    const QList<TbuField *> keys = KeyFieldsOf(FSource);
    if (keys.isEmpty() || AKey.size() != keys.size())
        return nullptr;
    TbuRecord found = nullptr;
    if (!FSource->Locate(std::span<TbuField *const>(keys.constData(), keys.size()),
                         TbuValues(AKey.constData(), AKey.size()), found))
        return nullptr;
    return found;
}

void TswContainerBuffer::OnSourceEvent(TbuDataEvents Events)
{
    // While changes are being applied, the source's events do not cause a relink.
    if (FApplying)
        return;
    if (Events & (devAfterDataChange | devAfterLayoutChange | devRecordSetDeleted))
        RelinkToSource();
}

// Source rows may have been freed (a reload, a delete): every link is looked up again by the key
// it was copied with; a row that is gone leaves its copy without a source.
void TswContainerBuffer::RelinkToSource()
{
    // A missing row sets the link to null but its key stays in FOrigKeys. A later reload that
    // brings the row back links it again, and UserDelete can still delete by key.
    for (auto it = FOrigKeys.cbegin(); it != FOrigKeys.cend(); ++it)
        FflOrigRec->SetAsPointer(it.key(), FindSourceByKey(it.value()));
    // Own entries hold a record of this buffer, so there is no source row to look up for them.
    for (TDeleteEntry &e : FRecsToDelete)
        if (!e.Own)
            e.Rec = FindSourceByKey(e.Key);
}

// Null for a row inserted here, and for one whose source row has gone.
TbuRecord TswContainerBuffer::GetOriginalRecord(TbuRecord R) const
{
    return static_cast<TbuRecord>(FflOrigRec->GetAsPointer(R));
}

// Passing null also forgets the key, unlike a relink, so the row can no longer be deleted by key.
void TswContainerBuffer::SetOriginalRecord(TbuRecord R, TbuRecord ASourceRec)
{
    FflOrigRec->SetAsPointer(R, ASourceRec);
    if (ASourceRec)
        FOrigKeys.insert(R, SourceKeyOf(ASourceRec));
    else
        FOrigKeys.remove(R);
}

TBufferRecordFlag TswContainerBuffer::GetRecordFlag(TbuRecord R) const
{
    return TBufferRecordFlag(FflFlag->GetAsInteger(R));
}

void TswContainerBuffer::SetRecordFlag(TbuRecord R, TBufferRecordFlag F)
{
    FflFlag->SetAsInteger(R, F);
}

// The side maps are keyed by record address. Their entries must go with the record, or a new
// record at the same address would inherit an old key and image.
void TswContainerBuffer::DestroyRecord(TbuRecord &ARecord)
{
    if (ARecord) {
        FOrigKeys.remove(ARecord);
        FreeLoaded(ARecord);
    }
    TbuDataContainer::DestroyRecord(ARecord);
}

// Keeps the row as it came from the source, apart from the copy the user edits. A second call
// overwrites the image in place.
void TswContainerBuffer::KeepLoaded(TbuRecord R, TbuRecord ASourceRec)
{
    TbuRecord loaded = FLoaded.value(R);
    if (!loaded) {
        loaded = CreateRecord(rimNone);
        FLoaded.insert(R, loaded);
    }
    CopyRecordFromSourceContainer(loaded, ASourceRec);
}

void TswContainerBuffer::FreeLoaded(TbuRecord R)
{
    // Calls the base version directly: an image has no entries of its own in the side maps.
    if (TbuRecord loaded = FLoaded.take(R))
        TbuDataContainer::DestroyRecord(loaded);
}

void TswContainerBuffer::FreeAllLoaded()
{
    for (TbuRecord loaded : std::as_const(FLoaded))
        TbuDataContainer::DestroyRecord(loaded);
    FLoaded.clear();
}

// ---------------------------------------------------------------- filling

TbuRecord TswContainerBuffer::AddRecordFromSourceContainer(TbuRecord SourceRec)
{
    TbuRecord r = CreateRecord(rimNone);
    CopyRecordFromSourceContainer(r, SourceRec);
    SetOriginalRecord(r, SourceRec);
    KeepLoaded(r, SourceRec);
    SetRecordFlag(r, brfNone);
    // Added last, so the row enters the record set with its link, image and flag already in place.
    AddRecord(r);
    return r;
}

void TswContainerBuffer::AddRecordsFromRecordSet(TbuRecordSet *RecordSet)
{
    TbuUpdateGuard guard(this);
    for (TbuRecord r : *RecordSet)
        AddRecordFromSourceContainer(r);
    MarkExternalLoaded();
}

// Adds to what is there without looking for duplicates: a source row passed twice gets two copies.
void TswContainerBuffer::AddRecordsFromList(const QList<TbuRecord> &List)
{
    TbuUpdateGuard guard(this);
    for (TbuRecord r : List)
        AddRecordFromSourceContainer(r);
    MarkExternalLoaded();
}

void TswContainerBuffer::AddAllRecordsFromSourceContainer()
{
    AddRecordsFromRecordSet(FSource->Records());
}

void TswContainerBuffer::MarkExternalLoaded()
{
    // The rows came from outside and not from a select of the buffer's own, so it is marked as
    // loaded with no refresh pending.
    FStates |= csuExternalLoaded;
    FStates &= ~TbuContainerStates(csuNeedRefresh);
}

void TswContainerBuffer::CopyRecordFromSourceContainer(TbuRecord DestRec, TbuRecord SourceRec)
{
    // The copied fields lie where they lie in a source record.
    for (TbuField *f : FSource->DataFields())
        FieldByName(f->Name())->CopyFrom(DestRec, f, SourceRec);
}

void TswContainerBuffer::CopyFromBuffer(TswContainerBuffer *ABuffer)
{
    TbuUpdateGuard guard(this);
    // ABuffer must be another buffer, since everything here is dropped before the copying starts.
    Clear(true);
    for (TbuRecord src : *ABuffer->Records()) {
        TbuRecord r = CreateRecord(rimNone);
        CopyRecordFrom(r, src, true);
        // The pointer is taken over as it is, so both buffers must stand on the same source rows.
        FflOrigRec->SetAsPointer(r, ABuffer->GetOriginalRecord(src));
        if (ABuffer->FOrigKeys.contains(src))
            FOrigKeys.insert(r, ABuffer->FOrigKeys.value(src));
        // The image is copied and not shared, because each buffer frees its own.
        if (TbuRecord loaded = ABuffer->FLoaded.value(src)) {
            TbuRecord mine = CreateRecord(rimNone);
            CopyRecordFrom(mine, loaded, true);
            FLoaded.insert(r, mine);
        }
        // Pending inserts and updates stay pending in the copy.
        SetRecordFlag(r, ABuffer->GetRecordFlag(src));
        AddRecord(r);
    }
    // Own entries point at records of the other buffer and cannot be carried over.
    for (const TDeleteEntry &e : ABuffer->FRecsToDelete)
        if (!e.Own)
            FRecsToDelete.push_back(e);
    MarkExternalLoaded();
}

// Can contain nulls: an entry whose source row has gone keeps only its key.
QList<TbuRecord> TswContainerBuffer::RecsToDelete() const
{
    QList<TbuRecord> out;
    for (const TDeleteEntry &e : FRecsToDelete)
        out.append(e.Rec);
    return out;
}

// ---------------------------------------------------------------- user changes

TbuRecord TswContainerBuffer::UserEdit(TbuRecord ARecord)
{
    return TbuDataContainer::UserEdit(ARecord);
}

TbuRecord TswContainerBuffer::UserPost(TSQLQueryOptions)
{
    // Without an edit in progress there is nothing to post, and FModified stays as it was.
    if (UserEditMode() == uemNone)
        return nullptr;
    FModified = true;
    // The flag is set before the base class posts the record. A row inserted and later edited
    // stays brfInserted, so it still counts as new and not as an update.
    if (UserEditMode() == uemInsert)
        SetRecordFlag(UserNewRecord(), brfInserted);
    else if (GetRecordFlag(UserNewRecord()) == brfNone)
        SetRecordFlag(UserNewRecord(), brfUpdated);
    // The caller's option is ignored: sqoNoSQLQuery keeps the post inside the buffer.
    return TbuDataContainer::UserPost(sqoNoSQLQuery);
}

// What happens depends on what the row came from: a new row just disappears, a row with a source
// row or a kept key leaves a delete entry, and a row with neither is itself put on the delete
// list.
void TswContainerBuffer::UserDelete(TbuRecord ARecord, TSQLQueryOptions)
{
    FModified = true;
    const TBufferRecordFlag flag = GetRecordFlag(ARecord);
    if (flag == brfInserted) {
        UserCancel();
        DeleteRecord(ARecord);
        return;
    }
    if (flag != brfNone && flag != brfUpdated)
        return;
    if (TbuRecord src = GetOriginalRecord(ARecord)) {
        MarkRecordFromSourceContainerToDelete(src);
        return; // the copy went with the marking
    }
    if (FOrigKeys.contains(ARecord)) {
        // Its source row went (a reload): the database row is still deleted by its key.
        FRecsToDelete.push_back({nullptr, FOrigKeys.value(ARecord), false});
        // The key was copied into the entry first, because destroying the record removes it from
        // FOrigKeys.
        UserCancel();
        DeleteRecord(ARecord);
        return;
    }
    for (const TDeleteEntry &e : FRecsToDelete)
        if (e.Rec == ARecord)
            return;
    // This record stays in Records(), since the entry points to it; the loop above keeps it from
    // being listed twice.
    FRecsToDelete.push_back({ARecord, {}, true});
    UserCancel();
}

// Posts a new row without further input, which leaves it flagged brfInserted.
TbuRecord TswContainerBuffer::UserAdd()
{
    UserInsert();
    try {
        return UserPost();
    } catch (...) {
        UserCancel();
        throw;
    }
}

TbuRecord TswContainerBuffer::UserDelete()
{
    TbuRecord r = UserAdd();
    // As brfInserted the row would simply be dropped by the next call. With brfNone and neither
    // source nor key it ends up on the delete list as an own entry, so the returned record stays
    // valid.
    SetRecordFlag(r, brfNone);
    UserDelete(r);
    return r;
}

// Fields are matched by name and those missing here are skipped. Each row goes through UserInsert
// and UserPost, so it counts as new whatever it was in FromRecords.
void TswContainerBuffer::InsertRecords(TbuRecordSet *FromRecords, bool CopyPrimaryKey)
{
    TbuUpdateGuard guard(this);
    for (TbuRecord from : *FromRecords) {
        TbuRecord r = UserInsert();
        try {
            for (TbuField *f : FromRecords->Container()->DataFields()) {
                TbuField *mine = FindField(f->Name());
                // Copying these two from another buffer would bring in its source links and flags.
                if (!mine || mine == FflOrigRec || mine == FflFlag || (!CopyPrimaryKey && f->HasOption(ffuPrimaryKey)))
                    continue;
                mine->CopyFrom(r, f, from);
            }
            UserPost();
        } catch (...) {
            // Ends the open edit before passing the error on; rows posted earlier stay.
            UserCancel();
            throw;
        }
    }
}

void TswContainerBuffer::SetFieldValueForAllRecs(const QString &FieldName, const QVariant &Value)
{
    TbuField *f = FieldByName(FieldName);
    TbuUpdateGuard guard(this);
    // Walks a copy of the list, because posting can change the record set during the loop.
    const QList<TbuRecord> rows(Records()->begin(), Records()->end());
    for (TbuRecord r : rows) {
        if (IsNullForField(f, Value) && f->IsNull(r))
            continue;
        TbuRecord e = UserEdit(r);
        try {
            // Compared as the cell holds it: 1 and 1.0000 are one amount.
            f->SetAsVariant(e, Value);
            // r still holds the old values while e is edited. Cancelling an edit that changed
            // nothing keeps the row from being flagged as updated.
            if (f->IsEqual(e, f, r))
                UserCancel();
            else
                UserPost();
        } catch (...) {
            UserCancel();
            throw;
        }
    }
}

// Makes the rows match the list: with rows 1, 2, 3 and list 2, 3, 5, row 1 is deleted and a row
// for 5 inserted. The caller's list is used up and is empty at the end.
void TswContainerBuffer::SyncWithIDsList(QList<qint64> &List, const QString &FieldName)
{
    TbuField *f = FieldByName(FieldName);
    TbuUpdateGuard guard(this);
    // Goes backwards because UserDelete can remove the row at i.
    for (int i = Records()->RecordCount() - 1; i >= 0; --i) {
        TbuRecord r = Records()->At(i);
        const qint64 id = f->GetAsInt64(r);
        // A null id matches nothing, so its row is deleted.
        const int at = f->IsNull(r) ? -1 : int(List.indexOf(id));
        // Each id is used up by one row. If two rows hold 7 and the list has it once, the later
        // row stays and the earlier one is deleted.
        if (at >= 0)
            List.removeAt(at);
        else
            UserDelete(r);
    }
    for (qint64 id : List) {
        TbuRecord r = UserInsert();
        try {
            f->SetAsInt64(r, id);
            UserPost();
        } catch (...) {
            UserCancel();
            throw;
        }
    }
    List.clear();
}

// Works on a source row, whether or not the buffer holds a copy of it. Null and rows already
// marked are ignored.
void TswContainerBuffer::MarkRecordFromSourceContainerToDelete(TbuRecord SourceRec)
{
    if (!SourceRec)
        return;
    for (const TDeleteEntry &e : FRecsToDelete)
        if (e.Rec == SourceRec)
            return;
    // The key is taken now, while the row exists, so the entry can be found again after a reload.
    FRecsToDelete.push_back({SourceRec, SourceKeyOf(SourceRec), false});
    // A copy of the row would be applied as an update of a deleted row.
    UserCancel();
    // Goes backwards as rows are removed, and on to the start, since a source row can have several
    // copies.
    for (int i = Records()->RecordCount() - 1; i >= 0; --i) {
        TbuRecord r = Records()->At(i);
        if (GetOriginalRecord(r) == SourceRec)
            DeleteRecord(r);
    }
}

void TswContainerBuffer::MarkRecordFromSourceContainerToDelete(const QList<TbuRecord> &List)
{
    for (TbuRecord r : List)
        MarkRecordFromSourceContainerToDelete(r);
}

// The row comes back as a fresh copy of the source, so edits made before the deletion are lost and
// its flag is brfNone. Null when the row was not marked.
TbuRecord TswContainerBuffer::UserCancelDelete(TbuRecord ASourceRecord)
{
    for (auto it = FRecsToDelete.begin(); it != FRecsToDelete.end(); ++it)
        if (!it->Own && it->Rec == ASourceRecord) {
            FRecsToDelete.erase(it);
            return AddRecordFromSourceContainer(ASourceRecord);
        }
    return nullptr;
}

// ---------------------------------------------------------------- queries

bool TswContainerBuffer::IsModified() const
{
    // Judges by pending work and not by FModified: after a row is inserted and deleted again,
    // FModified is true but this returns false.
    if (!FRecsToDelete.empty())
        return true;
    for (TbuRecord r : *Records())
        if (GetRecordFlag(r) != brfNone)
            return true;
    return false;
}

TbuRecordSet *TswContainerBuffer::BatchErrorsRecords()
{
    if (!FBatchErrorsRecords)
        FBatchErrorsRecords = std::make_unique<TbuRecordSet>(this, false);
    return FBatchErrorsRecords.get();
}

QString TswContainerBuffer::GetBatchErrorMessage(TbuRecord R) const
{
    // Zero in the header becomes -1, and a number beyond the list is caught too; both give an
    // empty text.
    const int i = int(HeaderCounter(R, ErrTextOffset)) - 1;
    return i >= 0 && i < FBatchErrorsMessages.size() ? FBatchErrorsMessages[i] : QString();
}

QString TswContainerBuffer::GetBatchErrorOperation(TbuRecord R) const
{
    // With no messages kept, an operation number still in a header counts for nothing.
    if (FBatchErrorsMessages.isEmpty())
        return QString();
    // The cases are TBatchOperation values plus one, as MarkFailed stores them.
    switch (HeaderCounter(R, ErrOpOffset)) {
    case 1: return QStringLiteral("Ошибка");
    case 2: return QStringLiteral("Ошибка добавления записи");
    case 3: return QStringLiteral("Ошибка обновления записи");
    case 4: return QStringLiteral("Ошибка удаления записи");
    case 5: return QStringLiteral("Ошибка обработки записи");
    default: return QString();
    }
}

void TswContainerBuffer::MarkFailed(TbuRecord R, const QString &AMessage, TBatchOperation AOp)
{
    // Equal messages share one entry. For a message at index 1 the header gets 2, and
    // GetBatchErrorMessage turns it back into 1.
    int i = int(FBatchErrorsMessages.indexOf(AMessage));
    if (i < 0) {
        FBatchErrorsMessages.append(AMessage);
        i = int(FBatchErrorsMessages.size()) - 1;
    }
    TbuRecordSet::SetRecordFlags(R, rfBatchFailed, rfBatchFailed);
    SetHeaderCounter(R, ErrTextOffset, quint32(i + 1));
    SetHeaderCounter(R, ErrOpOffset, quint32(AOp + 1));
    BatchErrorsRecords()->Add(R);
}

// The message stays in the list because other rows may refer to it, and removing it would shift
// their numbers. The row also stays in BatchErrorsRecords.
void TswContainerBuffer::ClearFailed(TbuRecord R)
{
    TbuRecordSet::SetRecordFlags(R, rfBatchFailed, 0);
    SetHeaderCounter(R, ErrTextOffset, 0);
    SetHeaderCounter(R, ErrOpOffset, 0);
}

// ---------------------------------------------------------------- other

void TswContainerBuffer::ReplaceLookupContainer(TswContainerBuffer *ContainerBuffer)
{
    if (!ContainerBuffer)
        throw Exception(QStringLiteral("%1: LookupContainer (New) not assigned").arg(Name()));
    // Lookups that read from the given buffer's source now read from the buffer, so they see its
    // unapplied rows.
    TbuDataContainer::ReplaceLookupContainer(ContainerBuffer->Source(), ContainerBuffer);
}

// Empties the buffer instead of restoring the loaded rows; to go on, it has to be filled again.
void TswContainerBuffer::CancelBatch()
{
    UserCancel();
    TbuUpdateGuard guard(this);
    // Own entries may point at a record that is no longer in the set, hence the check of its
    // owner.
    for (const TDeleteEntry &e : FRecsToDelete)
        if (e.Own && RecordOwner(e.Rec) == Records())
            DeleteRecord(e.Rec);
    FRecsToDelete.clear();
    Clear(true);
    FModified = false;
}

void TswContainerBuffer::FreeStandIns()
{
    if (FBatchErrorsRecords)
        FBatchErrorsRecords->Clear();
    for (TbuRecord r : FStandIns)
        TbuDataContainer::DestroyRecord(r);
    FStandIns.clear();
}

void TswContainerBuffer::Clear(bool SetClearCount)
{
    FreeStandIns();
    // The rows go before the side maps are cleared, because DestroyRecord still uses the maps to
    // free each row's image.
    TbuDataContainer::Clear(SetClearCount);
    FreeAllLoaded();
    FRecsToDelete.clear();
    FOrigKeys.clear();
}

std::unique_ptr<TbuDataContainer> TswContainerBuffer::CreateClone(const QString &, TbuContainerCloneOptions,
                                                                  const QString &)
{
    // Always throws, whatever the arguments. CopyFromBuffer is the way to duplicate a buffer's
    // rows, as it also carries over their links, images and flags.
    throw Exception(QStringLiteral("нельзя создавать клон буфера"));
}
