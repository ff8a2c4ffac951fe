/*
 * Keeps a registry of containers and procedures for one connection, with ownership tracked apart
 * from registration: an object may be listed here while its maker holds it. Lookups and the
 * broadcasts of connection changes, transaction ends and invalidation walk the registry, while
 * freeing goes through the owning lists. Optionally two dictionary containers mirror the registry
 * as rows keyed by object address, so registering or extracting a container also edits those rows.
 * Extraction comes before destruction on explicit removal, whereas a container already being
 * destroyed gives up its registration and ownership without a second delete.
 */
#include "containers/container_database.h"

#include "base/db_connection.h"
#include "containers/dictionary_containers.h"

#include <algorithm>

namespace {
bool SameObjectName(const QString &A, const QString &B)
{
    // Empty names are settled before the text comparison: two empty names match, while an empty
    // and a filled one never do.
    if (A.isEmpty() || B.isEmpty())
        return A.isEmpty() && B.isEmpty();
    return SameTextAscii(A, B);
}

// Finds the dictionary row whose key ("id") holds AObject.
TbuRecord FindDictRow(TbuDataContainer *ADict, void *AObject)
{
    // Only the first key field is compared, and a dictionary without key fields yields null rather
    // than a row.
    const TInternalFieldList &pk = ADict->PKFields();
    if (pk.Count() == 0)
        return nullptr;
    TLocateRecord loc;
    loc.FFields.Add(pk[0]);
    void *cell = AObject;
    // The locator takes the address of the value, not the value itself, so cell has to stay in
    // scope until Locate returns.
    loc.FPValues[0] = &cell;
    // An index on the key is preferred; without one the same locator runs over the full record
    // set.
    TbuRecordSet *set = ADict->FindIndex(loc);
    if (!set)
        set = ADict->Records();
    TbuRecord rec;
    return set->Locate(loc, rec) ? rec : nullptr;
}

// Adds a row whose key is the object's address, the same value FindDictRow later searches for.
// ADict must have at least one key field.
void AddDictRow(TbuDataContainer *ADict, void *AObject)
{
    const TInternalFieldList &pk = ADict->PKFields();
    TbuRecord rec = ADict->CreateRecord(rimDefault);
    try {
        // The key is set before the record joins the container, so the row is never added without
        // its address.
        pk[0]->SetAsPointer(rec, AObject);
        ADict->AddRecord(rec);
    } catch (...) {
        // If the failure came before the container took the record, nobody owns it and it must be
        // destroyed here. Once it has an owner, destroying it here would free a record the
        // container still holds.
        if (RecordOwner(rec) == nullptr)
            ADict->DestroyRecord(rec);
        throw;
    }
}
} // namespace

// ---------------------------------------------------------------- TbuDatabase

TbuDatabase::TbuDatabase(TbuDBConnection *ADBConnection, bool AUseDbgDict) : FDBConnection(ADBConnection)
{
    ContainerEngineStart();
    if (AUseDbgDict) {
        auto conts = std::make_unique<TpxDDConts>(nullptr, QStringLiteral("__all_conts"), QString());
        auto fields = std::make_unique<TpxDDFields>(nullptr, QStringLiteral("__all_fields"), QString());
        // Both pointers are set before the first Add, because Add writes a dictionary row only
        // when FDictConts is set. The dictionary therefore describes itself: the two calls below
        // give FDictConts two rows, one for each dictionary container.
        FDictConts = conts.get();
        FDictFields = fields.get();
        FOwned.push_back(std::move(conts));
        FOwned.push_back(std::move(fields));
        Add(FDictConts);
        Add(FDictFields);
    }
}

// Teardown runs in a fixed order: dictionary, owned procedures, links of the remaining procedures,
// calculated-field kinds, then the other containers.
TbuDatabase::~TbuDatabase()
{
    FDestroying = true;
    if (FDictConts) {
        TbuDataContainer *fields = FDictFields;
        TbuDataContainer *conts = FDictConts;
        // The fields dictionary is extracted first, while the containers dictionary is still there
        // to have its row deleted. Nulling both pointers afterwards turns the later Dict calls
        // into no-ops, so Clear does not write to freed dictionaries.
        ExtractContainer(fields);
        ExtractContainer(conts);
        FDictFields = nullptr;
        FDictConts = nullptr;
        ReleaseOwned(fields).reset();
        ReleaseOwned(conts).reset();
    }
    {
        // The list is moved to a local before its elements die, so a procedure destructor that
        // calls back into the database finds an empty list, not one in the middle of being
        // cleared.
        auto procedures = std::move(FOwnedProcedures);
        FOwnedProcedures.clear();
        procedures.clear();
    }
    // What is still listed belongs to its maker and outlives the database, so its back pointer is
    // cut. This relies on the procedures destroyed above having left FProcedures.
    for (TbuProcedure *p : FProcedures)
        p->FDatabase = nullptr;
    FProcedures.clear();
    FCalcFieldDefs.clear();
    Clear();
}

// The database owns the result; the caller gets a plain pointer that dies with Remove, Clear or
// the database, unless ReleaseOwned hands the ownership over first.
TbuDataContainer *TbuDatabase::CreateContainer(const QString &AName, const QString &ARefName)
{
    auto container = std::make_unique<TbuDataContainer>(this, AName, ARefName);
    container->SetDBConnection(FDBConnection);
    TbuDataContainer *result = container.get();
    FOwned.push_back(std::move(container));
    return result;
}

// Takes ownership of a container made elsewhere and registers it if it is not listed yet. A null
// argument gives null and changes nothing.
TbuDataContainer *TbuDatabase::Adopt(std::unique_ptr<TbuDataContainer> AContainer)
{
    TbuDataContainer *c = AContainer.get();
    if (!c)
        return nullptr;
    // It leaves the list from its destructor, so it must know the database.
    if (!c->FDatabase)
        c->FDatabase = this;
    // Add does not look for duplicates, so the check is made here; a second entry would also mean
    // a second dictionary row.
    if (FContainers.IndexOf(c) < 0)
        Add(c);
    FOwned.push_back(std::move(AContainer));
    return c;
}

bool TbuDatabase::IsOwned(const TbuDataContainer *AContainer) const
{
    return std::any_of(FOwned.begin(), FOwned.end(), [&](const auto &p) { return p.get() == AContainer; });
}

// Hands ownership to the caller without touching the registry. Null means the database did not own
// the container, which is normal for one held by its maker.
std::unique_ptr<TbuDataContainer> TbuDatabase::ReleaseOwned(TbuDataContainer *AContainer)
{
    for (auto it = FOwned.begin(); it != FOwned.end(); ++it) {
        if (it->get() == AContainer) {
            std::unique_ptr<TbuDataContainer> result = std::move(*it);
            FOwned.erase(it);
            return result;
        }
    }
    return nullptr;
}

// Meant for a container whose destructor is running. With the dictionary on, its field list must
// still exist at this point, because extraction walks the fields to delete their rows.
void TbuDatabase::ContainerDestroyed(TbuDataContainer *AContainer)
{
    ExtractContainer(AContainer);
    // It is being destroyed already: only the ownership goes.
    (void)ReleaseOwned(AContainer).release();
}

void TbuDatabase::Add(TbuDataContainer *AContainer)
{
    if (!AContainer)
        return;
    FContainers.Add(AContainer);
    // A container that already has a connection keeps it; only a missing one is filled in.
    // SetDBConnection, by contrast, overwrites the connection of every registered container.
    if (!AContainer->DBConnection())
        AContainer->SetDBConnection(FDBConnection);
    if (FDictConts)
        DictAddContainer(AContainer);
}

// Ends registration only, leaving ownership as it is. A container that is not listed returns
// false, so a repeated call has no effect.
bool TbuDatabase::ExtractContainer(TbuDataContainer *AContainer)
{
    const int index = FContainers.IndexOf(AContainer);
    if (index < 0)
        return false;
    DictRemoveContainer(AContainer);
    FContainers.DeleteAt(index);
    // No longer registered: it must not come back to this database, which may go first.
    if (AContainer != FDictConts && AContainer != FDictFields)
        AContainer->FDatabase = nullptr;
    return true;
}

void TbuDatabase::Remove(TbuDataContainer *AContainer)
{
    // Extraction goes first and cuts the container's link to the database, so its destructor runs
    // with FDatabase already null. A container that is not registered is not freed, even if owned.
    if (ExtractContainer(AContainer)) {
        // Only what the database owns is freed here; a container its maker holds stays theirs.
        std::unique_ptr<TbuDataContainer> owned = ReleaseOwned(AContainer);
    }
}

void TbuDatabase::Clear()
{
    // Owned containers move to a local list first, so a destructor that reaches ContainerDestroyed
    // searches an FOwned that no longer holds it. The dictionary pair stays behind, since the
    // extractions still need it.
    std::vector<std::unique_ptr<TbuDataContainer>> owned;
    for (auto it = FOwned.begin(); it != FOwned.end();) {
        if (it->get() == FDictConts || it->get() == FDictFields) {
            ++it;
            continue;
        }
        owned.push_back(std::move(*it));
        it = FOwned.erase(it);
    }
    // Destruction runs from the last owned container back to the first.
    while (!owned.empty()) {
        owned.back().reset();
        owned.pop_back();
    }
    // Containers that belong to their makers stay alive, no longer registered.
    for (int i = FContainers.Count() - 1; i >= 0; --i) {
        auto *c = static_cast<TbuDataContainer *>(FContainers.At(i));
        if (c == FDictConts || c == FDictFields)
            continue;
        ExtractContainer(c);
    }
}

// The first match in registration order wins and a miss gives null; GetContainer is the variant
// that throws instead.
TbuDataContainer *TbuDatabase::FindContainer(const QString &AName) const
{
    for (int i = 0; i < FContainers.Count(); ++i) {
        auto *c = static_cast<TbuDataContainer *>(FContainers.At(i));
        if (SameObjectName(c->Name(), AName))
            return c;
    }
    return nullptr;
}

TbuDataContainer *TbuDatabase::GetContainer(const QString &AName) const
{
    TbuDataContainer *c = FindContainer(AName);
    if (!c)
        throw EContainerNotFound(AName);
    return c;
}

TbuDataContainer *TbuDatabase::FindContainerByRefName(const QString &ARefName) const
{
    for (int i = 0; i < FContainers.Count(); ++i) {
        auto *c = static_cast<TbuDataContainer *>(FContainers.At(i));
        if (SameObjectName(c->RefName(), ARefName))
            return c;
    }
    return nullptr;
}

void TbuDatabase::SetDBConnection(TbuDBConnection *AConnection)
{
    if (AConnection == FDBConnection)
        return;
    FDBConnection = AConnection;
    for (int i = 0; i < FContainers.Count(); ++i)
        static_cast<TbuDataContainer *>(FContainers.At(i))->SetDBConnection(AConnection);
}

void TbuDatabase::FollowTransactions()
{
    if (!FDBConnection)
        return;
    // Asked by a container that wrote in a transaction, so only a connection in real use is
    // reached. The database never reaches back into a connection it left (it may be gone): a
    // handler of a connection it no longer uses, or of a database that is gone, does nothing.
    std::weak_ptr<int> alive = FAliveToken;
    // The token is tested first because the handler may run after the database is gone, when
    // reading FDBConnection through this would be invalid. After a switch from connection A to B,
    // an event from A fails the Sender test and is dropped.
    FDBConnection->AddTransactionEndHandler(this, [this, alive](TbuDBConnection *Sender, TTransactionEnd How) {
        if (!alive.expired() && Sender == FDBConnection)
            TransactionEnded(How);
    });
}

void TbuDatabase::TransactionEnded(TTransactionEnd How)
{
    for (int i = 0; i < FContainers.Count(); ++i)
        static_cast<TbuDataContainer *>(FContainers.At(i))->TransactionEnded(How);
}

TbuDBMetainfo *TbuDatabase::DBMetainfo() const
{
    return FDBConnection ? FDBConnection->DBMetainfo() : nullptr;
}

// ---- dictionary rows ----

void TbuDatabase::DictAddContainer(TbuDataContainer *AContainer)
{
    if (FDictConts)
        AddDictRow(FDictConts, AContainer);
}

// Deletes the container's own row and then those of its fields. Adding is not symmetrical:
// DictAddContainer writes the container row alone, and field rows come through DictAddField.
void TbuDatabase::DictRemoveContainer(TbuDataContainer *AContainer)
{
    if (!FDictConts)
        return;
    if (TbuRecord rec = FindDictRow(FDictConts, AContainer))
        FDictConts->DeleteRecord(rec);
    DictRemoveFields(AContainer);
}

void TbuDatabase::DictAddField(TbuField *AField)
{
    if (FDictFields)
        AddDictRow(FDictFields, AField);
}

void TbuDatabase::DictRemoveField(TbuField *AField)
{
    if (!FDictFields)
        return;
    if (TbuRecord rec = FindDictRow(FDictFields, AField))
        FDictFields->DeleteRecord(rec);
}

void TbuDatabase::DictRemoveFields(TbuDataContainer *AContainer)
{
    if (!FDictFields || !AContainer)
        return;
    // The guard spans the whole loop, so all the row deletions fall within one update bracket.
    TbuUpdateGuard bracket(FDictFields);
    for (TbuField *f : *AContainer->Fields())
        DictRemoveField(f);
}

// ---- procedures and functions ----

TbuProcedure *TbuDatabase::CreateProcedure(const QString &AName, const QString &ARefName)
{
    auto p = std::make_unique<TbuProcedure>(this, AName, ARefName);
    TbuProcedure *result = p.get();
    FOwnedProcedures.push_back(std::move(p));
    return result;
}

TbuFunction *TbuDatabase::CreateFunction(TbuDataType AResultDataType, const QString &AName, const QString &ARefName)
{
    auto f = std::make_unique<TbuFunction>(this, AResultDataType, AName, ARefName);
    TbuFunction *result = f.get();
    FOwnedProcedures.push_back(std::move(f));
    return result;
}

// Lists a procedure without owning it; null and repeated entries are ignored.
void TbuDatabase::AddProcedure(TbuProcedure *AProcedure)
{
    if (AProcedure && std::find(FProcedures.begin(), FProcedures.end(), AProcedure) == FProcedures.end())
        FProcedures.push_back(AProcedure);
}

bool TbuDatabase::ExtractProcedure(TbuProcedure *AProcedure)
{
    auto it = std::find(FProcedures.begin(), FProcedures.end(), AProcedure);
    if (it == FProcedures.end())
        return false;
    FProcedures.erase(it);
    return true;
}

// Frees the procedure only if the database owns it; otherwise it is just taken off the list.
void TbuDatabase::RemoveProcedure(TbuProcedure *AProcedure)
{
    if (!ExtractProcedure(AProcedure))
        return;
    for (auto it = FOwnedProcedures.begin(); it != FOwnedProcedures.end(); ++it) {
        if (it->get() == AProcedure) {
            // Moving the pointer out first lets the erase finish before the procedure's destructor
            // runs at the return.
            std::unique_ptr<TbuProcedure> p = std::move(*it);
            FOwnedProcedures.erase(it);
            return;
        }
    }
}

// Functions share the list but are skipped, so a procedure and a function may carry the same name
// without hiding each other.
TbuProcedure *TbuDatabase::FindProcedure(const QString &AName) const
{
    for (TbuProcedure *p : FProcedures)
        if (!p->IsFunction() && SameObjectName(p->Name(), AName))
            return p;
    return nullptr;
}

TbuProcedure *TbuDatabase::GetProcedure(const QString &AName) const
{
    TbuProcedure *p = FindProcedure(AName);
    if (!p)
        throw EProcedureNotFound(AName);
    return p;
}

// The cast relies on IsFunction being true for TbuFunction objects alone.
TbuFunction *TbuDatabase::FindFunction(const QString &AName) const
{
    for (TbuProcedure *p : FProcedures)
        if (p->IsFunction() && SameObjectName(p->Name(), AName))
            return static_cast<TbuFunction *>(p);
    return nullptr;
}

TbuFunction *TbuDatabase::GetFunction(const QString &AName) const
{
    TbuFunction *f = FindFunction(AName);
    if (!f)
        throw EFunctionNotFound(AName);
    return f;
}

void TbuDatabase::InvalidateProcedures()
{
    for (TbuProcedure *p : FProcedures)
        p->Invalidate();
}

// ---- calculated-field kinds ----

void TbuDatabase::RegisterCalcField(const QString &TypeName, TbuCalcFieldClass FieldClass)
{
    // A second kind of one name would make the metadata's choice depend on registration order.
    if (FindCalcFieldDef(TypeName))
        throw Exception(QStringLiteral("Calculated field kind \"%1\" is already registered").arg(TypeName));
    FCalcFieldDefs.push_back(std::make_unique<TCalcFieldDefinition>(TypeName, FieldClass));
}

// Letter case is ignored, so once "Sum" is registered, "SUM" finds it and cannot be registered
// again. The returned pointer survives later registrations, because the vector holds pointers and
// not the definitions themselves.
const TCalcFieldDefinition *TbuDatabase::FindCalcFieldDef(const QString &TypeName) const
{
    for (const auto &d : FCalcFieldDefs)
        if (d->CalcFieldName.compare(TypeName, Qt::CaseInsensitive) == 0)
            return d.get();
    return nullptr;
}

// ---- reset after connecting ----

void TbuDatabase::InvalidateContainers(bool ResetIgnored, bool ResetLookup, bool ResetCalc, bool AClear)
{
    // Every registered container is invalidated, the dictionary pair included; the flags only add
    // further resets. Clear is called just for containers marked csuExternalLoaded, even when
    // AClear is set.
    for (int i = 0; i < FContainers.Count(); ++i) {
        auto *c = static_cast<TbuDataContainer *>(FContainers.At(i));
        c->Invalidate();
        if (ResetIgnored)
            c->InvalidateIgnored();
        if (ResetLookup)
            c->InvalidateLookupFields();
        if (ResetCalc)
            c->InvalidateCalcFields();
        if (AClear && c->State().testFlag(csuExternalLoaded))
            c->Clear();
    }
    InvalidateProcedures();
}

void TbuDatabase::UpdateLookupFields()
{
    for (int i = 0; i < FContainers.Count(); ++i)
        static_cast<TbuDataContainer *>(FContainers.At(i))->UpdateLookupFields();
}

void TbuDatabase::UpdateCalcFields()
{
    for (int i = 0; i < FContainers.Count(); ++i)
        static_cast<TbuDataContainer *>(FContainers.At(i))->UpdateCalcFields();
}

// ---------------------------------------------------------------- binding bases

TDataBaseDefinition::TDataBaseDefinition(TbuDatabase *ADataBase) : __FDataBase(ADataBase)
{
}

TDataBaseDefinition::~TDataBaseDefinition()
{
    // Clearing in the destructor body destroys the objects while this class's own members still
    // exist; those of a derived class are already gone by then.
    __FAutoFreeObjects.clear();
}

// Takes ownership and returns a plain pointer that stays valid as the list grows, until this
// definition is destroyed.
TObjectDefinition *TDataBaseDefinition::AddObject(std::unique_ptr<TObjectDefinition> Item)
{
    TObjectDefinition *result = Item.get();
    __FAutoFreeObjects.push_back(std::move(Item));
    return result;
}
