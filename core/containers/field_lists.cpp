/*
 * Keeps a container's fields in an owning list and, beside it, in a hash of singly linked chains
 * that run through the fields' own FHashNext. Adding and removing change both structures and also
 * report to the container's database, if there is one. Name lookups use the hash, while
 * reference-name lookups and the option filters walk the list in index order. Bookmarks build
 * their key field list with those filters and then copy the key values into a record of their own.
 * Aggregation runs a field's handler over a record set and writes the result straight into the
 * result record's cell.
 */
#include "containers/field_lists.h"

#include "containers/container_database.h"

// ---------------------------------------------------------------- TbuFieldList

TbuFieldList::TbuFieldList(TbuDataContainer *AContainer) : FContainer(AContainer)
{
}

TbuFieldList::~TbuFieldList()
{
    FFields.Clear();
}

// FindField searches one bucket and ignores ASCII case, so HashFieldName has to give names that
// differ only in that case the same hash.
int TbuFieldList::Bucket(QStringView AName)
{
    return int(HashFieldName(AName) % HashSize);
}

void TbuFieldList::AddField(std::unique_ptr<TbuField> AField)
{
    if (!AField)
        return;
    TbuField *field = AField.get();
    FFields.Add(AField.release());
    field->FHashNext = nullptr;
    // The field goes to the end of its chain, so among fields of the same name FindField returns
    // the one added first.
    TbuField **tail = &FFieldsNameHash[Bucket(field->Name())];
    while (*tail)
        tail = &(*tail)->FHashNext;
    *tail = field;
    // Reported last, when the field can already be found in both the list and the hash.
    if (FContainer && FContainer->Database())
        FContainer->Database()->DictAddField(field);
}

void TbuFieldList::RemoveField(TbuField *AField)
{
    if (!AField)
        return;
    // The dictionary is told while the field is still whole and linked; the last step of this
    // method frees it.
    if (FContainer && FContainer->Database())
        FContainer->Database()->DictRemoveField(AField);
    // Walking the addresses of the links lets the head of a bucket and a link inside a chain be
    // unhooked by the same assignment.
    for (TbuField **p = &FFieldsNameHash[Bucket(AField->Name())]; *p; p = &(*p)->FHashNext) {
        if (*p == AField) {
            *p = AField->FHashNext;
            break;
        }
    }
    AField->FHashNext = nullptr;
    FFields.Remove(AField);
}

void TbuFieldList::ClearFields()
{
    if (FContainer && FContainer->Database() && FContainer->Database()->DictFields())
        FContainer->Database()->DictRemoveFields(FContainer);
    // The heads are emptied before the fields are freed, so no bucket is left pointing at a freed
    // field.
    std::fill(std::begin(FFieldsNameHash), std::end(FFieldsNameHash), nullptr);
    FFields.Clear();
}

TbuField *TbuFieldList::At(int Index) const
{
    if (!FFields.IsValidIndex(Index))
        throw EListError(QStringLiteral("%1: Invalid field index (%2)")
                             .arg(FContainer ? FContainer->Name().toUpper() : QString())
                             .arg(Index));
    return FFields.Get(Index);
}

TbuField *TbuFieldList::FindField(QStringView AFieldName) const
{
    for (TbuField *f = FFieldsNameHash[Bucket(AFieldName)]; f; f = f->FHashNext) {
        const QString &name = f->Name();
        // Shortcut for a caller that passes the field's own name: the same characters at the same
        // address with the same length need no text comparison.
        if (name.constData() == AFieldName.data() && name.size() == AFieldName.size())
            return f;
        // An empty name matches only a field whose name is empty too.
        if (AFieldName.isEmpty() ? name.isEmpty() : (!name.isEmpty() && SameTextAscii(name, AFieldName)))
            return f;
    }
    return nullptr;
}

// Takes a zero-terminated name; a null pointer is looked up as the empty name.
TbuField *TbuFieldList::FindFieldP(const QChar *AFieldName) const
{
    if (!AFieldName)
        return FindField(QStringView());
    qsizetype n = 0;
    while (AFieldName[n].unicode() != 0)
        ++n;
    return FindField(QStringView(AFieldName, n));
}

TbuField *TbuFieldList::GetFieldByName(QStringView AFieldName) const
{
    TbuField *f = FindField(AFieldName);
    if (!f)
        throw EFieldNotFound(FContainer ? FContainer->Name() : QString(), AFieldName.toString());
    return f;
}

TbuField *TbuFieldList::FieldByNameP(const QChar *AFieldName) const
{
    TbuField *f = FindFieldP(AFieldName);
    if (!f) {
        qsizetype n = 0;
        while (AFieldName && AFieldName[n].unicode() != 0)
            ++n;
        throw EFieldNotFound(FContainer ? FContainer->Name() : QString(), QString(AFieldName, n));
    }
    return f;
}

// Makes two passes so that a field name beats a reference name whatever the order. If field 0 is
// "A" with reference name "X" and field 1 is "X", a search for "x" returns field 1.
TbuField *TbuFieldList::FindFieldRef(const QString &ARefFieldName) const
{
    for (TbuField *f : *this)
        if (f->Name().compare(ARefFieldName, Qt::CaseInsensitive) == 0)
            return f;
    for (TbuField *f : *this)
        if (f->RefName().compare(ARefFieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TbuField *TbuFieldList::GetFieldByRefName(const QString &ARefFieldName) const
{
    TbuField *f = FindFieldRef(ARefFieldName);
    if (!f)
        throw EFieldNotFound(FContainer ? FContainer->Name() : QString(), ARefFieldName);
    return f;
}

int TbuFieldList::MakeList(const QString &AFieldNames, TInternalFieldList &List, QChar ADelim,
                           bool SkipIgnored) const
{
    if (AFieldNames == QLatin1String("*"))
        return MakeList(flfAll, List, SkipIgnored);
    List.Clear();
    // Cut at the delimiters; parts are trimmed, an empty text has none, a trailing empty one goes.
    QStringView parts[MaxInternalFields];
    int count = 0;
    const QStringView text(AFieldNames);
    if (!text.trimmed().isEmpty()) {
        qsizetype start = 0;
        for (;;) {
            const qsizetype pos = text.indexOf(ADelim, start);
            const QStringView part = text.mid(start, pos < 0 ? -1 : pos - start).trimmed();
            if (pos < 0) {
                // A trailing empty part is dropped, so "A;B;" gives two names. An empty part in
                // the middle, as in "A;;B", is kept and looked up as an empty name, which throws
                // unless such a field exists.
                if (!part.isEmpty() || count == 0) {
                    if (count == MaxInternalFields - 1)
                        return -1;
                    parts[count++] = part;
                }
                break;
            }
            if (count == MaxInternalFields - 1)
                return -1;
            parts[count++] = part;
            start = pos + 1;
        }
    }
    // Lookup starts only after the whole text has been cut, so the return of -1 leaves List empty.
    // An unknown name throws, even with SkipIgnored set.
    for (int i = 0; i < count; ++i) {
        TbuField *f = GetFieldByName(parts[i]);
        if (SkipIgnored && f->IsIgnored())
            continue;
        List.Add(f);
    }
    return List.Count();
}

QList<TbuField *> TbuFieldList::MakeList(const QString &AFieldNames, QChar ADelim, bool SkipIgnored) const
{
    TInternalFieldList list;
    MakeList(AFieldNames, list, ADelim, SkipIgnored);
    return list.ToList();
}

// The fields are matched by name, not by pointer: fields of another container give this list's
// fields of the same names, and a name missing here throws.
QList<TbuField *> TbuFieldList::MakeList(const TbuFieldArray &AFields, bool SkipIgnored) const
{
    QString names;
    for (qsizetype i = 0; i < AFields.size(); ++i) {
        if (i > 0)
            names += u';';
        names += AFields[i]->Name();
    }
    return MakeList(names, u';', SkipIgnored);
}

bool TbuFieldList::Accepts(TbuField *AField, TFieldListOption AOption) const
{
    switch (AOption) {
    case flfPrimary:
        return AField->HasOption(ffuPrimaryKey);
    case flfVisible:
        return !AField->HasOption(ffuNotVisible);
    case flfAll:
        return true;
    case flfStreamable:
        return AField->HasOption(ffuStreamable) && !AField->HasOption(ffuLocal);
    case flfData:
        return AField->FieldKind() == fkData;
    // MakeList deals with flfIgnored itself before it gets here.
    case flfIgnored:
        return false;
    }
    return false;
}

int TbuFieldList::MakeList(TFieldListOption AOption, TInternalFieldList &List, bool SkipIgnored) const
{
    List.Clear();
    for (TbuField *f : *this) {
        if (AOption == flfIgnored) {
            if (SkipIgnored && f->IsIgnored())
                List.Add(f);
            continue;
        }
        // The plain option test comes first because IsIgnored may make the container run its
        // SQLCheckIgnored.
        if (!Accepts(f, AOption))
            continue;
        if (SkipIgnored && f->IsIgnored())
            continue;
        List.Add(f);
    }
    return List.Count();
}

QList<TbuField *> TbuFieldList::MakeList(TFieldListOption AOption, bool SkipIgnored) const
{
    TInternalFieldList list;
    MakeList(AOption, list, SkipIgnored);
    return list.ToList();
}

bool TbuFieldList::ValidateFields(const QString &AFieldNames, QChar ADelim) const
{
    try {
        TInternalFieldList list;
        MakeList(AFieldNames, list, ADelim, true);
        return true;
    } catch (...) {
        return false;
    }
}

void TbuFieldList::IncludeOptions(const TInternalFieldList &List, TbuFieldOptions AOptions)
{
    for (TbuField *f : List)
        f->SetOptions(f->Options() | AOptions);
}

// The names are resolved before the first change, so an unknown name throws with no options
// altered. Ignored fields are left out and keep their options.
void TbuFieldList::IncludeOptions(const QString &AFieldNames, TbuFieldOptions AOptions)
{
    TInternalFieldList list;
    MakeList(AFieldNames, list, u';', true);
    IncludeOptions(list, AOptions);
}

void TbuFieldList::ExcludeOptions(const TInternalFieldList &List, TbuFieldOptions AOptions)
{
    for (TbuField *f : List)
        f->SetOptions(f->Options() & ~AOptions);
}

void TbuFieldList::ExcludeOptions(const QString &AFieldNames, TbuFieldOptions AOptions)
{
    TInternalFieldList list;
    MakeList(AFieldNames, list, u';', true);
    ExcludeOptions(list, AOptions);
}

QList<TbuField *> FieldArrayToList(const TbuFieldArray &AFields)
{
    QList<TbuField *> list;
    list.reserve(AFields.size());
    for (TbuField *f : AFields)
        list.append(f);
    return list;
}

// ---------------------------------------------------------------- TbuBookmark

TbuBookmark::TbuBookmark(TbuDataContainer *AContainer, TbuRecord ARecord) : FContainer(AContainer)
{
    // Without primary key fields the bookmark falls back to the values of the data fields.
    AContainer->Fields()->MakeList(flfPrimary, FPkFields, true);
    if (FPkFields.Count() == 0)
        AContainer->Fields()->MakeList(flfData, FPkFields, true);
    if (FPkFields.Count() > 0 && ARecord) {
        FPkRec = AContainer->CreateRecord(rimNone);
        try {
            for (TbuField *f : FPkFields)
                f->CopyFrom(FPkRec, f, ARecord);
        } catch (...) {
            // The destructor does not run for an object whose constructor threw, so the record has
            // to be destroyed here.
            AContainer->DestroyRecord(FPkRec);
            throw;
        }
    }
    // Linked in only after the copy has succeeded, so a failed constructor leaves no dangling
    // entry in the container's chain.
    FNext = AContainer->FBookmarks;
    AContainer->FBookmarks = this;
}

TbuBookmark::~TbuBookmark()
{
    Reset();
    if (FContainer) {
        for (TbuBookmark **p = &FContainer->FBookmarks; *p; p = &(*p)->FNext) {
            if (*p == this) {
                *p = FNext;
                break;
            }
        }
    }
}

// Makes IsValid false but leaves the bookmark in the container's chain; only the destructor takes
// it out.
void TbuBookmark::Reset()
{
    if (FPkRec && FContainer)
        FContainer->DestroyRecord(FPkRec);
    FPkRec = nullptr;
    FPkFields.Clear();
}

// ---------------------------------------------------------------- TbuAggregateData

void TbuAggregateData::Aggregate(TbuRecordSet *ARecords, TbuRecord AResultRec)
{
    // A handler replaces the built-in calculation completely and has to write the result record
    // itself.
    if (FOnAggregate) {
        FOnAggregate(ARecords, FField, AResultRec);
        return;
    }
    TAggrData state;
    state.Func = FFunc;
    state.Count = 0;
    TPhisicalFieldClass ph = FField->Phisical();
    void *result = FField->GetPValue(AResultRec);
    if (!ph->AggrBegin(result, state))
        return;
    TbuRecord rec = nullptr;
    while (ARecords->Next(rec)) {
        // Raised before the call, so for three records AggrEval sees Count 1, 2 and 3, and AggrEnd
        // sees 3.
        ++state.Count;
        ph->AggrEval(result, FField->GetPValue(rec), state);
    }
    ph->AggrEnd(result, state);
}
