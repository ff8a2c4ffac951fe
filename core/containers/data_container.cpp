/*
 * Implements an in-memory table: its fields, its records as fixed-size blocks, its key layout and
 * the chain of record sets that each change is passed along. The data fields define the record
 * layout, so adding or removing one first clears the records, and the key layout is cached until a
 * reset and rebuilt by PKFields on next use. A record is made by CreateRecord, filled cell by
 * cell, and handed to the container by AddRecord; until then its maker has to destroy it. The main
 * record set heads the chain, with indexes and other maintained sets behind it. Clearing and
 * update brackets hold a re-entrant write lock, and layout and data events are sent in pairs even
 * when the work between them throws.
 */
#include "containers/data_container.h"

#include "base/bind_variables.h"
#include "base/string_hash.h"
#include "containers/container_database.h"
#include "containers/lookup_fields.h"
#include "base/db_connection.h"
#include "containers/container_actions.h"

#include <QDate>

#include <cstdlib>
#include <exception>
#include <utility>
#include <new>

// ---------------------------------------------------------------- exceptions and small types

EObjectNotFound::EObjectNotFound(const QString &AObjectType, const QString &AObjectName)
    : Exception(QStringLiteral("%1 \"%2\" not found").arg(AObjectType, AObjectName)),
      FObjectType(AObjectType),
      FObjectName(AObjectName)
{
}

EValueCountMismatch::EValueCountMismatch(const QString &AWhere, int AValues, int AFields)
    : Exception(QStringLiteral("%1: %2 values given for %3 fields").arg(AWhere).arg(AValues).arg(AFields))
{
}

void CheckValueCount(const char *AWhere, int AValues, int AFields)
{
    if (AValues != AFields)
        throw EValueCountMismatch(QString::fromLatin1(AWhere), AValues, AFields);
}

void TInternalFieldList::SetCount(int AValue)
{
    // The check comes first, so a count above 192 throws and leaves the list as it was.
    EInternalFieldList::CheckCanSetCount(AValue);
    // Slots that come into use are nulled, because the array is not initialised and Clear resets
    // only the count, leaving old pointers behind. Going from 2 to 5 nulls slots 2, 3 and 4. A
    // negative count ends as 0.
    for (int i = FCount; i < AValue; ++i)
        FFields[i] = nullptr;
    FCount = AValue < 0 ? 0 : AValue;
}

int TInternalFieldList::IndexOf(const TbuField *AField) const
{
    for (int i = 0; i < FCount; ++i)
        if (FFields[i] == AField)
            return i;
    return -1;
}

// The test is one-sided: A;B is compatible with A;B;C but not the reverse. Comparing root fields
// lets a clone's fields match those of its source. Two null entries at one position match, a null
// against a field does not.
bool TInternalFieldList::IsCompatibleWith(const TInternalFieldList &AList) const
{
    if (FCount > AList.FCount)
        return false;
    for (int i = 0; i < FCount; ++i) {
        if (FFields[i] == AList.FFields[i])
            continue;
        if (!FFields[i] || !AList.FFields[i] || FFields[i]->RootField() != AList.FFields[i]->RootField())
            return false;
    }
    return true;
}

void TInternalFieldList::Assign(const TInternalFieldList &ASource)
{
    // Copying a range onto itself is not allowed for std::copy, hence the early return. Only the
    // used entries are copied, the rest of the array is left as it is.
    if (&ASource == this)
        return;
    FCount = ASource.FCount;
    std::copy(ASource.FFields, ASource.FFields + FCount, FFields);
}

void TInternalFieldList::FromArray(std::span<TbuField *const> AFields)
{
    // Checked before the count is set, so too long a source leaves this list unchanged.
    EInternalFieldList::CheckCanSetCount(int(AFields.size()));
    FCount = int(AFields.size());
    std::copy(AFields.begin(), AFields.end(), FFields);
}

void TInternalFieldList::FromList(const QList<TbuField *> &AList)
{
    FromArray(std::span<TbuField *const>(AList.constData(), AList.size()));
}

void TInternalFieldList::ToList(QList<TbuField *> &AList) const
{
    AList.resize(FCount);
    for (int i = 0; i < FCount; ++i)
        AList[i] = FFields[i];
}

QList<TbuField *> TInternalFieldList::ToList() const
{
    QList<TbuField *> result;
    ToList(result);
    return result;
}

void TLocateRecord::Init(const TInternalFieldList &AFields, const quint8 *ARecord)
{
    // The values are pointers into ARecord, so the record has to stay alive and unchanged for as
    // long as the locate record is used. The cast is there because GetPValue takes a non-const
    // record.
    FFields.Assign(AFields);
    for (int i = 0; i < AFields.Count(); ++i)
        FPValues[i] = AFields[i]->GetPValue(const_cast<TbuRecord>(ARecord));
}

// ---------------------------------------------------------------- the lock

void TMultiReadExclusiveWriteSynchronizer::BeginRead()
{
    std::unique_lock lock(FMutex);
    const auto self = std::this_thread::get_id();
    int &mine = FThreadReads[self];
    // A new reader waits for an active writer and also for waiting ones, which keeps a stream of
    // readers from holding writers off for good. The writing thread may read without waiting,
    // since it would otherwise block on itself.
    if (!(FWriteDepth > 0 && FWriter == self) && mine == 0) {
        // A thread that already reads is not held up by a waiting writer: it would wait for itself.
        FChanged.wait(lock, [&] { return FWriteDepth == 0 && FWaitingWriters == 0; });
    }
    // Looked up afresh, because the wait gives up the mutex and other threads may have changed the
    // map meanwhile.
    ++FThreadReads[self];
    ++FReaders;
}

bool TMultiReadExclusiveWriteSynchronizer::EndRead()
{
    std::unique_lock lock(FMutex);
    auto it = FThreadReads.find(std::this_thread::get_id());
    // An EndRead without a matching BeginRead on this thread returns false and changes nothing, so
    // the reader count cannot drop below the real number.
    if (it == FThreadReads.end() || it->second == 0)
        return false;
    // The entry goes with the last read, otherwise the map would keep one for each thread that
    // ever read.
    if (--it->second == 0)
        FThreadReads.erase(it);
    --FReaders;
    FChanged.notify_all();
    return true;
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite()
{
    std::unique_lock lock(FMutex);
    const auto self = std::this_thread::get_id();
    // A nested BeginWrite of the same thread only deepens the count, so each one needs its own
    // EndWrite. Clear called from within ClearFields relies on this.
    if (FWriteDepth > 0 && FWriter == self) {
        ++FWriteDepth;
        return;
    }
    // Counted before the wait, since this number is what makes new readers hold back.
    ++FWaitingWriters;
    FChanged.wait(lock, [&] {
        auto it = FThreadReads.find(self);
        const int mine = it == FThreadReads.end() ? 0 : it->second;
        // The thread's own reads are subtracted, so a reader can go on to write without releasing
        // first. With 3 reads open, 2 of them its own, it waits until the third is closed: 3 - 2 =
        // 1, then 2 - 2 = 0.
        return FWriteDepth == 0 && FReaders - mine == 0;
    });
    --FWaitingWriters;
    FWriter = self;
    FWriteDepth = 1;
}

bool TMultiReadExclusiveWriteSynchronizer::EndWrite()
{
    std::unique_lock lock(FMutex);
    if (FWriteDepth == 0 || FWriter != std::this_thread::get_id())
        return false;
    // Waiting threads are woken only when the outermost write ends, as nothing changes for them
    // before that.
    if (--FWriteDepth == 0) {
        FWriter = std::thread::id();
        FChanged.notify_all();
    }
    return true;
}

bool TMultiReadExclusiveWriteSynchronizer::IsWriter() const
{
    std::unique_lock lock(FMutex);
    return FWriteDepth > 0 && FWriter == std::this_thread::get_id();
}

// ---------------------------------------------------------------- helpers of the unit

bool SameTextAscii(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a == b)
            continue;
        // Only a to z are folded, by the fixed distance of 32: a is 97 and becomes 65, which is A.
        // Letters outside ASCII have to be identical, so the result does not depend on the locale.
        if (a >= u'a' && a <= u'z')
            a -= 32;
        if (b >= u'a' && b <= u'z')
            b -= 32;
        if (a != b)
            return false;
    }
    return true;
}

bool SameNameText(const QString &A, const QString &B)
{
    // Copies of one QString share their data, so the pointer test settles that case without
    // reading the text. Past it, an empty name matches nothing, not even another empty name.
    if (A.constData() == B.constData() && A.size() == B.size())
        return true;
    return !A.isEmpty() && !B.isEmpty() && SameTextAscii(A, B);
}

quint32 HashFieldName(QStringView S)
{
    return HashTextW(S);
}

QString BoolToDigitStr(bool B)
{
    return B ? QStringLiteral("1") : QStringLiteral("0");
}

bool TextToBoolean(const QString &S)
{
    // The length picks the single word worth comparing. Text of any other length, such as an empty
    // string or the five letters of false, gives false, and an unknown word is not an error.
    switch (S.size()) {
    case 1:
        return DefaultCharToBool(S[0]);
    case 2:
        return SameTextAscii(S, u"да");
    case 3:
        return SameTextAscii(S, u"yes");
    case 4:
        return SameTextAscii(S, u"True");
    case 6:
        return SameTextAscii(S, u"истина");
    case 7:
        return SameTextAscii(S, u"конечно");
    default:
        return false;
    }
}

bool IsNullForField(const TbuField *AField, const QVariant &V)
{
    if (VarIsNull(V))
        return true;
    // A zero counts as null only for a field with ffuZeroAsNull, so with a null AField no number
    // does. Empty strings and byte arrays are null for any field. The integer 0 is thus null for a
    // field with the option and a real value for one without.
    const bool zeroAsNull = AField && AField->HasOption(ffuZeroAsNull);
    switch (V.typeId()) {
    case QMetaType::QString:
        return V.toString().isEmpty();
    case QMetaType::QByteArray:
        return V.toByteArray().isEmpty();
    case QMetaType::QChar:
        return false;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return zeroAsNull && V.toLongLong() == 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return zeroAsNull && V.toDouble() == 0.0;
    case QMetaType::Bool:
        return zeroAsNull && !V.toBool();
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return zeroAsNull && VariantToDateTime(V) == 0.0;
    default:
        // The type id of Currency is known only at run time and cannot be a case label, so it is
        // tested here. Its raw integer is compared, which avoids a rounding conversion.
        if (V.typeId() == qMetaTypeId<Currency>())
            return zeroAsNull && V.value<Currency>().Value == 0;
        throw EConvertError(QStringLiteral("Unhandled Variant Type"));
    }
}

QVariant DateTimeToVariant(TDateTime D)
{
    // 0.0 stands for no date in both directions: it becomes null here, and VariantToDateTime turns
    // null back into 0.0.
    if (D == 0.0)
        return VarNull();
    return QVariant(DateTimeToQDateTime(D));
}

TDateTime VariantToDateTime(const QVariant &V)
{
    if (VarIsNull(V))
        return 0.0;
    if (V.typeId() == QMetaType::QDateTime)
        return QDateTimeToDateTime(V.toDateTime());
    if (V.typeId() == QMetaType::QDate)
        return QDateTimeToDateTime(QDateTime(V.toDate(), QTime(0, 0)));
    // Anything that converts to a number is taken as a date number before date text is tried. The
    // text 2.5 gives 2.5, and the text 2024 gives the number 2024, not a year.
    bool ok = false;
    const double d = V.toDouble(&ok);
    if (ok)
        return d;
    const QDateTime dt = V.toDateTime();
    if (!dt.isValid())
        throw EConvertError(QStringLiteral("Could not convert variant to date"));
    return QDateTimeToDateTime(dt);
}

QString UniqueContainerName(TbuDatabase *ADatabase, const QString &Prefix, const QString &Name, const QString &Suffix)
{
    const QString base = Prefix + Name + Suffix;
    // The plain name is tried first, then numbers from 1 are appended: Orders, Orders1, Orders2.
    // Without a database there is nothing to collide with. The name is not reserved, so it stays
    // free only until another container takes it.
    if (!ADatabase || !ADatabase->FindContainer(base))
        return base;
    for (int i = 1;; ++i) {
        const QString candidate = base + QString::number(i);
        if (!ADatabase->FindContainer(candidate))
            return candidate;
    }
}

QString UniqueContainerName(TbuDataContainer *AContainer, const QString &Prefix, const QString &Suffix)
{
    return UniqueContainerName(AContainer->Database(), Prefix, AContainer->Name(), Suffix);
}

QString UniqueFieldName(TbuDataContainer *AContainer, const QString &AName)
{
    // An empty name starts from field1, and the counter is appended to that: if field1 is taken,
    // the next candidates are field11 and field12.
    const QString base = AName.isEmpty() ? QStringLiteral("field1") : AName;
    if (!AContainer->FindField(base))
        return base;
    for (int i = 1;; ++i) {
        const QString candidate = base + QString::number(i);
        if (!AContainer->FindField(candidate))
            return candidate;
    }
}

void ContainerEngineStart()
{
    // A local static is initialised once even when several threads arrive together, so repeated
    // calls cost next to nothing.
    static const bool started = [] {
        BoolToStrFunc = BoolToDigitStr;
        StrToBoolFunc = TextToBoolean;
        return true;
    }();
    (void)started;
}

namespace {
// Installs the conversion hooks during static initialisation. The container constructor makes the
// same call, because the order of static initialisation between source files is not fixed and a
// container could be built before this one runs.
const bool kEngineStarted = (ContainerEngineStart(), true);
}

// ---------------------------------------------------------------- TbuDataContainer

TbuDataContainer::TbuDataContainer(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName)
    : FDatabase(nullptr), FName(AName), FCaption(AName)
{
    ContainerEngineStart();
    FDefaultDataFieldClass = &FieldClassOf<TbuDataField>;
    FDefaultCalcFieldClass = &FieldClassOf<TbuCalcField>;
    FDefaultLookupFieldClass = &FieldClassOf<TbuLookupField>;
    FDefaultDataLookupFieldClass = &FieldClassOf<TbuDataLookupField>;
    FFields = std::make_unique<TbuFieldList>(this);
    FAggrFields = std::make_unique<TbuFieldList>(this);
    FRecords = std::make_unique<TbuRecordSet>(this, false);
    FRecords->FOptions |= rsoMaintained;
    if (!ARefName.isEmpty())
        FRefName = ARefName;
    // Registration comes last, when the field lists and the main record set exist. The part of a
    // subclass is not built yet at this point, so what Add does must not depend on it.
    if (ADatabase) {
        FDatabase = ADatabase;
        ADatabase->Add(this);
    }
}

TbuDataContainer::~TbuDataContainer()
{
    // Its owner is going away with it: the clearing below is not reported to it.
    FOnRecordEvent = nullptr;
    // Walks a copy of the list, since a field that is told may unregister itself and change
    // FLookupUsers during the loop.
    for (TbuLookupField *user : QList<TbuLookupField *>(FLookupUsers))
        user->LookupContainerDestroyed();
    FLookupUsers.clear();
    if (FDatabase)
        FDatabase->ContainerDestroyed(this);
    FSubstVariables.reset();
    FBindVariables.reset();
    // Bookmarks belong to their callers: they are detached, not freed.
    while (FBookmarks) {
        TbuBookmark *bm = FBookmarks;
        FBookmarks = bm->FNext;
        bm->Reset();
        bm->FNext = nullptr;
        bm->FContainer = nullptr;
    }
    // Has to run while the records and both field lists still exist: destroying a record needs the
    // data fields, which finalise its cells.
    ClearFields();
    FRecords->FOptions &= ~TbuRecordSetOptions(rsoMaintained);
    FRecords.reset();
    FFields.reset();
    FAggrFields.reset();
}

// Created on first use and kept, so the result is not null and stays the container's property.
// Actions and BindVariables work the same way.
TbuSubstVariables *TbuDataContainer::SubstVariables()
{
    if (!FSubstVariables)
        FSubstVariables = std::make_unique<TbuSubstVariables>();
    return FSubstVariables.get();
}

TbuContainerActions *TbuDataContainer::Actions()
{
    if (!FActions)
        FActions = std::make_unique<TbuContainerActions>(this);
    return FActions.get();
}

TbuBindVariables *TbuDataContainer::BindVariables()
{
    if (!FBindVariables)
        FBindVariables = std::make_unique<TbuBindVariables>();
    return FBindVariables.get();
}

QString TbuDataContainer::SelfRefKey() const
{
    // Read from the root, so a linked clone follows its source even though CreateClone does not
    // copy the keys.
    return RootContainer()->FSelfRefKey;
}

QString TbuDataContainer::SelfRefParKey() const
{
    return RootContainer()->FSelfRefPartKey;
}

void TbuDataContainer::SetDefaultFieldClasses(TbuFieldClass AData, TbuFieldClass ACalc, TbuFieldClass ALookup,
                                              TbuFieldClass ADataLookup)
{
    FDefaultDataFieldClass = AData;
    FDefaultCalcFieldClass = ACalc;
    FDefaultLookupFieldClass = ALookup;
    FDefaultDataLookupFieldClass = ADataLookup;
}

// ---- fields ----

TbuField *TbuDataContainer::CreateField(const QString &AFieldName, TCustomFieldKind AFieldKind, TbuDataType AFieldType,
                                        TbuFieldOptions AFieldOptions, const QString &ARefName)
{
    TbuFieldClass cls = FDefaultDataFieldClass;
    switch (AFieldKind) {
    case fkData:
        cls = FDefaultDataFieldClass;
        break;
    case fkCalc:
        cls = FDefaultCalcFieldClass;
        break;
    case fkLookup:
        cls = FDefaultLookupFieldClass;
        break;
    case fkDataLookup:
        cls = FDefaultDataLookupFieldClass;
        break;
    }
    std::unique_ptr<TbuField> field = cls(this, AFieldName, AFieldType);
    // Options go on before the field is added, because AddCustomField looks at ffuPrimaryKey to
    // decide whether the key layout is out of date.
    field->SetOptions(field->Options() | AFieldOptions);
    if (!ARefName.isEmpty())
        field->SetRefName(ARefName);
    return AddCustomField(std::move(field));
}

TbuField *TbuDataContainer::AddCustomField(std::unique_ptr<TbuField> AField)
{
    // The plain pointer is taken now, since AField is empty once it has been moved into the field
    // list. The list owns the field, and the caller gets the pointer only to use it.
    TbuField *field = AField.get();
    if (!field)
        return nullptr;
    if (field->Name().isEmpty())
        throw Exception(QStringLiteral("%1: No Field Name").arg(FName));
    if (FFields->FindField(field->Name()))
        throw Exception(QStringLiteral("%1: Duplicate Field Name (%2)").arg(FName, field->Name()));
    const bool isData = field->FieldKind() == fkData;
    // Only data fields have a cell in the record. A new one changes the layout, so the existing
    // records are dropped instead of being read with wrong offsets. Calculated and lookup fields
    // leave the records alone.
    if (isData) {
        if (field->HasOption(ffuPrimaryKey))
            ResetKeyLayout();
        Clear();
    }
    SendEvent(devBeforeLayoutChange);
    try {
        // Checked before the field list takes the field, so the 193rd data field throws without
        // leaving a field that is in FFields but not in FDataFields.
        if (isData)
            EInternalFieldList::CheckCanAdd(FDataFields.Count());
        FFields->AddField(std::move(AField));
        if (isData)
            FDataFields.Add(field);
    } catch (...) {
        // The closing event is sent on failure too, so listeners that stopped at the first one are
        // released.
        SendEvent(devAfterLayoutChange);
        throw;
    }
    SendEvent(devAfterLayoutChange);
    return field;
}

void TbuDataContainer::RebuildDataFields()
{
    FDataFields.Clear();
    for (TbuField *f : *FFields)
        if (f->FieldKind() == fkData)
            FDataFields.Add(f);
}

void TbuDataContainer::FieldGoing(TbuField *AField)
{
    // Runs while the field still exists and drops cached references to it. Sets sorted by it lose
    // their sort cache.
    for (TbuRecordSet *s = FRecords.get(); s; s = s->FNext)
        if (s->FSortedFields.IndexOf(AField) >= 0)
            s->ResetSortCache();
    // Other lookup and calculated fields are reset whether or not they use this field, and find
    // their partners again when next needed.
    for (TbuField *f : *FFields) {
        if (f == AField)
            continue;
        if (f->FieldKind() == fkLookup)
            static_cast<TbuLookupField *>(f)->DropResolution();
        else if (f->FieldKind() == fkCalc)
            static_cast<TbuCalcField *>(f)->Invalidate();
    }
    // Lookup fields of other containers may have resolved to this field, so they are reset as
    // well. The list is copied because it may change during the calls.
    for (TbuLookupField *user : QList<TbuLookupField *>(FLookupUsers))
        user->DropResolution();
}

void TbuDataContainer::RemoveField(TbuField *AField)
{
    if (!AField)
        return;
    // Read up front, as AField must not be touched after FFields has removed it.
    const bool isData = AField->FieldKind() == fkData;
    if (isData) {
        if (AField->HasOption(ffuPrimaryKey))
            ResetKeyLayout();
        Clear();
    }
    SendEvent(devBeforeLayoutChange);
    try {
        FieldGoing(AField);
        if (AField->FieldKind() == fkLookup)
            static_cast<TbuLookupField *>(AField)->DropResolution();
        FFields->RemoveField(AField);
        if (isData) {
            RebuildDataFields();
            // Reset a second time, because a listener may have asked for PKFields since the first
            // reset and cached the field now gone. It also covers fields without ffuPrimaryKey,
            // which belong to the key when no field is marked.
            ResetKeyLayout();
        }
    } catch (...) {
        SendEvent(devAfterLayoutChange);
        throw;
    }
    SendEvent(devAfterLayoutChange);
}

void TbuDataContainer::ClearFields()
{
    SendEvent(devBeforeLayoutChange);
    FLocker.BeginWrite();
    try {
        // Records go first, while the fields that finalise their cells are still there. Clear
        // takes the write lock again, which is a nested call here.
        Clear();
        FLastLocatedRecord = nullptr;
        for (TbuBookmark *bm = FBookmarks; bm; bm = bm->FNext)
            bm->Reset();
        FRecords->ResetSortCache();
        // Indexes are the container's; other maintained sets are their makers' and are let go.
        for (TbuRecordSet *s = FRecords->FNext; s;) {
            // The next set is fetched first, because unregistering takes this one out of the
            // chain.
            TbuRecordSet *next = s->FNext;
            UnRegMaintainedRecordSet(s);
            s->ForgetLastLocated();
            s->TbuObjList::Clear();
            s->FSortedFields.Clear();
            s->FSortKeys.clear();
            // The aggregate record is a block like any other, so it also has to be destroyed
            // before the data fields are cleared.
            if (s->FAggrRecord)
                DestroyRecord(s->FAggrRecord);
            s = next;
        }
        // Frees the container's own indexes only after the loop, which still walks through them.
        FOwnedSets.clear();
        for (TbuLookupField *user : QList<TbuLookupField *>(FLookupUsers))
            user->DropResolution();
        for (TbuField *f : *FFields)
            if (f->FieldKind() == fkLookup)
                static_cast<TbuLookupField *>(f)->DropResolution();
        FFields->ClearFields();
        FDataFields.Clear();
        ResetKeyLayout();
        if (FRecords->FAggrRecord)
            DestroyRecord(FRecords->FAggrRecord);
        FRecords->FAggrValid = false;
        FAggrFields->ClearFields();
        // With no data fields left a record is just its header of 20 bytes.
        FRecordSize = RecordHeaderSize;
    } catch (...) {
        // The lock is released before the closing event, so listeners are not called under it by
        // this function.
        FLocker.EndWrite();
        SendEvent(devAfterLayoutChange);
        throw;
    }
    FLocker.EndWrite();
    SendEvent(devAfterLayoutChange);
}

TbuField *TbuDataContainer::FieldByName(QStringView AFieldName) const
{
    return FFields->GetFieldByName(AFieldName);
}

TbuField *TbuDataContainer::FindField(QStringView AFieldName) const
{
    return FFields->FindField(AFieldName);
}

TbuField *TbuDataContainer::FieldByRefName(const QString &ARefFieldName) const
{
    return FFields->GetFieldByRefName(ARefFieldName);
}

void TbuDataContainer::ResetKeyLayout()
{
    // A size of 0 marks the key layout as not built. A built one is at least the 20 header bytes,
    // so the two cannot be confused.
    FPKFields.Clear();
    FBookMarkSize = 0;
}

const TInternalFieldList &TbuDataContainer::PKFields()
{
    if (FBookMarkSize == 0) {
        FPKFields.Clear();
        for (TbuField *f : FDataFields)
            if (f->HasOption(ffuPrimaryKey))
                FPKFields.Add(f);
        // Without a marked key all data fields together form the key.
        if (FPKFields.Count() == 0)
            FPKFields.Assign(FDataFields);
        // Key cells are laid out one after another behind a record header. Two key fields of 4 and
        // 8 bytes get the offsets 20 and 24, and the size becomes 32.
        int size = RecordHeaderSize;
        for (TbuField *f : FPKFields) {
            auto *df = static_cast<TbuDataField *>(f);
            df->SetPKOffset(size);
            size += df->DataSize();
        }
        FBookMarkSize = size;
    }
    return FPKFields;
}

int TbuDataContainer::BookMarkSize()
{
    PKFields();
    return FBookMarkSize;
}

// ---- records ----

TbuRecord TbuDataContainer::CreateRecord(TbuRecordInitMode AInitMode)
{
    // The block starts zero-filled, so its owner is null and its flags are 0. The record is in no
    // set yet and the caller has to add or destroy it.
    TbuRecord rec = FRecordPools.Allocate(FRecordSize, FCapacity);
    try {
        // A zero-filled cell is the null cell of every handler, so only fields with work to do run:
        // a null user default over a null default leaves the cell as it is.
        for (TbuField *f : FDataFields) {
            auto *df = static_cast<TbuDataField *>(f);
            if (df->NeedInitialization() || (AInitMode == rimUserDefault && !VarIsNull(df->UserDefaultValue())))
                df->InitRecordValue(rec, AInitMode);
        }
    } catch (...) {
        // A half-initialised record can be destroyed like a full one, since the cells not reached
        // are still null cells.
        DestroyRecord(rec);
        throw;
    }
    return rec;
}

void TbuDataContainer::DestroyRecord(TbuRecord &ARecord)
{
    if (!ARecord)
        return;
    // The first error is kept and raised at the end. Leaving the loop at once would skip the
    // remaining cells and keep the block from going back to the pool.
    std::exception_ptr failure;
    for (TbuField *f : FDataFields) {
        auto *df = static_cast<TbuDataField *>(f);
        if (!df->NeedFinalization())
            continue;
        try {
            df->FinalizeRecordValue(ARecord);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    FRecordPools.Release(ARecord);
    // The pointer comes by reference and is nulled, so the caller's variable no longer names a
    // block that the pool may hand out again.
    ARecord = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void TbuDataContainer::AddRecord(TbuRecord ARecord)
{
    if (!ARecord)
        return;
    // Only the last-change bits are replaced, pending and other flags survive: 0x102 becomes
    // 0x101.
    SetRecordFlagWord(ARecord, (RecordFlags(ARecord) & ~rfLastChangeMask) | rfAdded);
    FRecords->ItemAdded(ARecord);
    // Sets are skipped while index updates are locked, and so are those marked by DeferIndexAdds,
    // which EndDeferredIndexAdds rebuilds from the whole.
    if (FIndexesLockCount == 0)
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            if (!s->FAddsDeferred)
                s->ItemAdded(ARecord);
    if (FOnRecordEvent)
        FOnRecordEvent(this, ARecord, raAdd);
    ++FIRecsCnt;
}

bool TbuDataContainer::DeferIndexAdds(bool AIntoEmpty)
{
    // A true result means some set is now behind the main one, and EndDeferredIndexAdds has to be
    // called before that set is relied on.
    if (FIndexesLockCount > 0)
        return false;
    int keys = 0;
    for (TbuField *f : FDataFields)
        keys += f->HasOption(ffuPrimaryKey) ? 1 : 0;
    bool any = false;
    for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext) {
        // Only an index over exactly the primary key fields is left out completely, and only when
        // loading into an empty container. With the keys K1 and K2, an index on K2;K1 qualifies
        // and one on K1 alone does not.
        bool onKey = AIntoEmpty && keys > 0 && s->FOptions.testFlag(rsoIndex) && s->FSortedFields.Count() == keys;
        for (TbuField *f : s->FSortedFields)
            onKey = onKey && f->FieldKind() == fkData && f->HasOption(ffuPrimaryKey);
        s->FAddsDeferred = onKey;
        // A listener would see the set change record by record: such a set keeps the old road.
        s->FAddsQueued = !onKey && s->AutoSort() != TbuAutoSortMode::asNone && s->FEventers.IsEmpty();
        any = any || s->FAddsDeferred || s->FAddsQueued;
    }
    return any;
}

void TbuDataContainer::EndDeferredIndexAdds()
{
    std::exception_ptr failure;
    for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext) {
        if (s->FAddsQueued) {
            // The flag is dropped and the queue swapped out before the records are added, so the
            // adds take effect now and a failure leaves nothing behind to be added twice.
            s->FAddsQueued = false;
            std::vector<void *> queued;
            queued.swap(s->FQueuedAdds);
            try {
                s->AddItems(queued.data(), int(queued.size()));
                // The batch may change any total, so the aggregates are marked for recalculation.
                s->SetAggrStale();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (!s->FAddsDeferred)
            continue;
        // Cleared before the rebuild so that later adds reach this index even if the rebuild
        // throws. The other sets are still brought up to date after a failure.
        s->FAddsDeferred = false;
        try {
            s->FullReindex();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

TbuRecord TbuDataContainer::AddRecord(TbuValues Values)
{
    // One value is needed for each field, calculated and lookup fields included, although
    // FillRecord2 passes over the values for those.
    CheckValueCount("AddRecord", int(Values.size()), FFields->Count());
    TbuRecord rec = CreateRecord(rimDefault);
    try {
        QList<TbuField *> all(FFields->begin(), FFields->end());
        FillRecord2(rec, all, Values);
        AddRecord(rec);
    } catch (...) {
        // A null owner means the main set had not taken the record, so it is still ours to free.
        // With an owner it is part of the container, and freeing it would leave the sets with a
        // dead pointer.
        if (RecordOwner(rec) == nullptr)
            DestroyRecord(rec);
        throw;
    }
    return rec;
}

void TbuDataContainer::UpdateRecord(TbuRecord ARecord)
{
    if (!ARecord)
        return;
    SetRecordFlagWord(ARecord, (RecordFlags(ARecord) & ~rfLastChangeMask) | rfUpdated);
    FRecords->ItemUpdated(ARecord);
    if (FIndexesLockCount == 0)
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            s->ItemUpdated(ARecord);
    if (FOnRecordEvent)
        FOnRecordEvent(this, ARecord, raUpdate);
    ++FURecsCnt;
}

void TbuDataContainer::DeleteRecord(TbuRecord ARecord)
{
    if (!ARecord)
        return;
    if (FLastLocatedRecord == ARecord)
        FLastLocatedRecord = nullptr;
    // Reported first, while the cells can still be read.
    if (FOnRecordEvent)
        FOnRecordEvent(this, ARecord, raDelete);
    ForgetCachedRecord(ARecord);
    // The main set comes last, the reverse of adding, so that the other sets still have a valid
    // record while they look up its place. ARecord must not be used after this call.
    if (FIndexesLockCount == 0)
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            s->ItemDeleted(ARecord);
    FRecords->ItemDeleted(ARecord);
    ++FDRecsCnt;
}

void TbuDataContainer::Clear(bool)
{
    // The list is emptied before its records are destroyed, so an error on the way cannot lead to
    // one being destroyed twice. These records are in none of the sets emptied below.
    for (TbuRecord r : std::exchange(FRolledBack, {}))
        DestroyRecord(r);
    SendEvent(devBeforeDataChange);
    FLocker.BeginWrite();
    try {
        FStates &= ~TbuContainerStates(csuExternalLoaded);
        FLastLocatedRecord = nullptr;
        // Lookup fields elsewhere may remember records of this container and have to drop them
        // before the blocks are freed.
        ForgetAllCachedRecords();
        // Dependent sets are emptied before the main one, so none of them is left pointing at
        // freed records.
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            s->EmptySet();
        FRecords->EmptySet();
        // A requested capacity is applied again, so a refill starts with the room reserved.
        if (FCapacity != 0)
            SetCapacity(FCapacity);
        if (FOnRecordEvent)
            FOnRecordEvent(this, nullptr, raClear);
    } catch (...) {
        FLocker.EndWrite();
        SendEvent(devAfterDataChange);
        throw;
    }
    FLocker.EndWrite();
    SendEvent(devAfterDataChange);
}

void TbuDataContainer::SetCapacity(quint32 ACapacity)
{
    FCapacity = ACapacity;
    // List capacity is only raised: a smaller value is remembered for later allocations but
    // shrinks nothing.
    for (TbuRecordSet *s = FRecords.get(); s; s = s->FNext)
        if (s->Capacity() < int(ACapacity))
            s->TbuObjList::SetCapacity(int(ACapacity));
}

void TbuDataContainer::CopyRecordFrom(TbuRecord Dest, TbuRecord Src, bool CopyPrimaryKey)
{
    if (!Dest || !Src)
        return;
    // Copies cell by cell and leaves the header out, so Dest keeps its own owner and flags. A
    // plain byte copy would make both records share whatever a cell manages outside the block.
    // Both records must have this container's layout.
    for (TbuField *f : FDataFields)
        if (CopyPrimaryKey || !f->HasOption(ffuPrimaryKey))
            f->CopyFrom(Dest, f, Src);
}

TbuRecord TbuDataContainer::DuplicateRecord(TbuRecord ARecord)
{
    // The copy belongs to no set and is the caller's to add or destroy. A null source gives a
    // record with the default values.
    TbuRecord rec = CreateRecord(rimDefault);
    try {
        CopyRecordFrom(rec, ARecord, true);
    } catch (...) {
        DestroyRecord(rec);
        throw;
    }
    return rec;
}

void TbuDataContainer::FillRecord(TbuRecord ARecord, const QString &AFieldNames, TbuValues AValues)
{
    TInternalFieldList list;
    FFields->MakeList(AFieldNames, list, u';', false);
    FillRecord2(ARecord, list, AValues);
}

void TbuDataContainer::FillRecord2(TbuRecord ARecord, const TInternalFieldList &AFields, TbuValues AValues)
{
    FillRecord2(ARecord, AFields.ToList(), AValues);
}

void TbuDataContainer::FillRecord2(TbuRecord ARecord, const QList<TbuField *> &AFields, TbuValues AValues)
{
    // Checked before the null test, so a wrong number of values throws even without a record.
    CheckValueCount("FillRecord", int(AValues.size()), int(AFields.size()));
    if (!ARecord)
        return;
    for (qsizetype i = 0; i < AFields.size(); ++i) {
        TbuField *f = AFields[i];
        // Calculated and lookup fields have no cell in the record: a value for them would land in
        // a scratch cell, a default cell or another container's record.
        if (f->FieldKind() == fkCalc || f->FieldKind() == fkLookup)
            continue;
        f->SetAsVariant(ARecord, AValues[i]);
    }
}

bool TbuDataContainer::IsEqualRecords(TbuRecord ARecord1, TbuRecord ARecord2)
{
    return IsEqualRecords(ARecord1, ARecord2, FDataFields);
}

bool TbuDataContainer::IsEqualRecords(TbuRecord ARecord1, TbuRecord ARecord2, const TInternalFieldList &AFields)
{
    // With no fields to compare, any two records count as equal.
    for (TbuField *f : AFields)
        if (!f->IsEqual(ARecord1, ARecord2))
            return false;
    return true;
}

bool TbuDataContainer::IsEqualRecords(TbuRecord ARecord1, TbuRecord ARecord2, std::span<TbuField *const> AFields)
{
    for (TbuField *f : AFields)
        if (!f->IsEqual(ARecord1, ARecord2))
            return false;
    return true;
}

int TbuDataContainer::CompareRecords(TbuRecord ARecord1, TbuRecord ARecord2, const TInternalFieldList &FieldList)
{
    // The first field that differs decides, so the order of the list is the order of importance.
    // Records equal in all listed fields, or an empty list, give 0.
    for (TbuField *f : FieldList) {
        const int c = f->Compare(ARecord1, ARecord2);
        if (c != 0)
            return c;
    }
    return 0;
}

int TbuDataContainer::CompareRecords(TbuRecord ARecord1, TbuRecord ARecord2, TbuField *AField)
{
    return AField->Compare(ARecord1, ARecord2);
}

QVariant TbuDataContainer::GetFieldValues(const QString &AFieldNames, TbuRecord ARecord)
{
    TInternalFieldList list;
    FFields->MakeList(AFieldNames, list, u';', false);
    return GetFieldValues(list, ARecord);
}

QVariant TbuDataContainer::GetFieldValues(const TInternalFieldList &AFields, TbuRecord ARecord)
{
    // The shape of the result depends on the number of fields: an invalid variant for none or for
    // no record, the plain value for one, and a list in field order for several.
    if (!ARecord || AFields.Count() == 0)
        return QVariant();
    if (AFields.Count() == 1)
        return AFields[0]->GetAsVariant(ARecord);
    QVariantList values;
    values.reserve(AFields.Count());
    for (TbuField *f : AFields)
        values.append(f->GetAsVariant(ARecord));
    return values;
}

// ---- update bracket, events ----

void TbuDataContainer::BeginUpdate()
{
    // The lock is kept after the function returns, until the matching EndUpdate on the same
    // thread. Other writers and new readers wait for that long.
    FLocker.BeginWrite();
    TbuRecordSet *s = FRecords.get();
    try {
        for (; s; s = s->FNext)
            s->FEventers.BeginUpdate();
    } catch (...) {
        // Undoes just the sets before the one that failed. Errors from the undoing are swallowed
        // so that the original one reaches the caller.
        for (TbuRecordSet *t = FRecords.get(); t && t != s; t = t->FNext) {
            try {
                t->FEventers.EndUpdate();
            } catch (...) {
            }
        }
        FLocker.EndWrite();
        throw;
    }
    ++FUpdateDepth;
}

void TbuDataContainer::EndUpdate()
{
    // Only the thread that opened a bracket can close it, and only one that is open.
    if (FUpdateDepth == 0 || !FLocker.IsWriter())
        return;
    --FUpdateDepth;
    // An error in one set must not leave the others suspended or the lock held, so the first is
    // kept and raised once all are closed.
    std::exception_ptr failure;
    for (TbuRecordSet *s = FRecords.get(); s; s = s->FNext) {
        try {
            s->FEventers.EndUpdate();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    FLocker.EndWrite();
    if (failure)
        std::rethrow_exception(failure);
}

void TbuDataContainer::SendEvent(TbuDataEvent AEvent, TbuRecord ARecord, TbuEventOption AOption)
{
    for (TbuRecordSet *s = FRecords.get(); s; s = s->FNext)
        s->FEventers.SendEvent(AEvent, ARecord, AOption);
}

void TbuDataContainer::SendEvents(TbuDataEvents AEvents, TbuRecord ARecord, TbuEventOption AOption)
{
    for (TbuRecordSet *s = FRecords.get(); s; s = s->FNext)
        s->FEventers.SendEvents(AEvents, ARecord, AOption);
}

// ---- states the database resets ----

void TbuDataContainer::Invalidate()
{
    // Only marks the container and reads nothing. Containers without SQL have nowhere to reload
    // from and ignore the call.
    if (IsSQLContainer())
        FStates |= csuNeedRefresh;
}

void TbuDataContainer::InvalidateIgnored()
{
    // Clearing the flags makes the next SQLCheckIgnored run again. The field marks and user
    // defaults from the earlier check go with them, so no old result mixes with the new.
    FStates &= ~TbuContainerStates(csuIgnoredChecked | csuFieldsIgnoredChecked);
    for (TbuField *f : *FFields) {
        if (f->HasOption(ffuIgnored))
            f->SetOptions(f->Options() & ~TbuFieldOptions(ffuIgnored));
        f->ForgetUserDefaultValue();
    }
}

void TbuDataContainer::SQLCheckIgnored()
{
    if (!FStates.testFlag(csuIgnoredChecked))
        SQLCheckIgnoredFields();
}

bool TbuDataContainer::IsIgnored()
{
    SQLCheckIgnored();
    // The answer is the root's, so a linked clone is ignored together with its source.
    return RootContainer()->FOptions.testFlag(tfuIgnored);
}

// ---- lookup users ----

void TbuDataContainer::RegisterLookupUser(TbuLookupField *AField)
{
    // Kept free of duplicates, so a field that resolves again is not notified twice.
    if (!FLookupUsers.contains(AField))
        FLookupUsers.append(AField);
}

void TbuDataContainer::UnregisterLookupUser(TbuLookupField *AField)
{
    FLookupUsers.removeAll(AField);
}

void TbuDataContainer::ForgetCachedRecord(TbuRecord ARecord)
{
    for (TbuLookupField *user : FLookupUsers)
        if (user->LookupResultRecField())
            user->ForgetCachedRecord(ARecord);
}

void TbuDataContainer::ForgetAllCachedRecords()
{
    for (TbuLookupField *user : FLookupUsers)
        if (user->LookupResultRecField())
            user->ForgetAllCachedRecords();
}
