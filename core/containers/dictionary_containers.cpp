/*
 * Defines two containers whose rows describe other containers and fields. Each row stores just a
 * pointer to the described object as its key; the other columns are calculated from that object. A
 * column's ComputeValue fetches the pointer through RowObject, casts it and hands it to the
 * ComputeTyped of the concrete column. The key must therefore point to a live object whenever a
 * column is computed.
 */
#include "containers/dictionary_containers.h"

namespace {
template <class T>
void AddColumn(TbuDataContainer *AContainer, const QString &AName, TbuDataType AType, TbuFieldOptions AOptions,
               const QString &AFormat = QString())
{
    auto field = std::make_unique<T>(AContainer, AName, AType);
    // Adds to the options the field class set in its constructor instead of replacing them.
    field->SetOptions(field->Options() | AOptions);
    field->SetCaption(AName);
    if (!AFormat.isEmpty())
        field->SetFormat(AFormat);
    AContainer->AddCustomField(std::move(field));
}

// Reads the first primary key field, which is the "id" made by AddKey. The type is lost in the
// void pointer, so the row must have been given the same pointer type the caller casts back to.
void *RowObject(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    return TphPointerBase::RawPointer(AContainer->PKFields()[0]->GetPValue(ARecord));
}

void AddKey(TbuDataContainer *AContainer)
{
    TbuField *id = AContainer->CreateField(QStringLiteral("id"), fkData, ftuPointer,
                                           TbuFieldOptions(ffuNotVisible | ffuPrimaryKey));
    id->SetCaption(QStringLiteral("id"));
    AContainer->CreateIndex(QStringLiteral("id"));
    // Makes the rows a tree: a row's parent is the one whose id equals its pid. The pid column
    // itself is added by each constructor right after this call.
    AContainer->SetSelfRefKey(QStringLiteral("id"));
    AContainer->SetSelfRefParKey(QStringLiteral("pid"));
}
} // namespace

TpxDDConts::TpxDDConts(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName)
    : TbuDataContainer(ADatabase, AName, ARefName)
{
    AddKey(this);
    AddColumn<TpxDDCPid>(this, QStringLiteral("pid"), ftuPointer, ffuNotVisible);
    AddColumn<TpxDDCName>(this, QStringLiteral("name"), ftuString, {});
    AddColumn<TpxDDCRefName>(this, QStringLiteral("refname"), ftuString, ffuUserNotVisible);
    AddColumn<TpxDDCCaption>(this, QStringLiteral("caption"), ftuString, ffuUserNotVisible);
    AddColumn<TpxDDCFlds>(this, QStringLiteral("flds"), ftuInteger, ffuUserNotVisible);
    AddColumn<TpxDDCRecs>(this, QStringLiteral("recs"), ftuInteger, ffuUserNotVisible);
    AddColumn<TpxDDCIsSQL>(this, QStringLiteral("sql"), ftuBoolean, ffuUserNotVisible, QStringLiteral(",1"));
}

// Unlike the containers' list, this one is also indexed by container name and by field name; the
// indexes come last because they name columns added above.
TpxDDFields::TpxDDFields(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName)
    : TbuDataContainer(ADatabase, AName, ARefName)
{
    AddKey(this);
    AddColumn<TpxDDFPid>(this, QStringLiteral("pid"), ftuPointer, ffuNotVisible);
    AddColumn<TpxDDFContName>(this, QStringLiteral("container.name"), ftuString, {});
    AddColumn<TpxDDFName>(this, QStringLiteral("name"), ftuString, {});
    AddColumn<TpxDDFRefName>(this, QStringLiteral("refname"), ftuString, ffuUserNotVisible);
    CreateIndex(QStringLiteral("container.name"));
    CreateIndex(QStringLiteral("name"));
}

void TpxDDCField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    ComputeTyped(static_cast<TbuDataContainer *>(RowObject(FContainer, ARecord)), PValue);
}

void TpxDDFField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    ComputeTyped(static_cast<TbuField *>(RowObject(FContainer, ARecord)), PValue);
}

// The parent is the source container, so a container without a source gets a null pid and stands
// at the top of the tree.
void TpxDDCPid::ComputeTyped(TbuDataContainer *AObject, void *PValue)
{
    FPhisical->SetAsPointer(PValue, AObject ? AObject->SourceContainer() : nullptr);
}
// Like its siblings, it writes a value for a null object too, here an empty text, so PValue is set
// on either path.
void TpxDDCName::ComputeTyped(TbuDataContainer *AObject, void *PValue)
{
    FPhisical->SetAsString(PValue, AObject ? AObject->Name() : QString());
}
void TpxDDCRefName::ComputeTyped(TbuDataContainer *AObject, void *PValue)
{
    FPhisical->SetAsString(PValue, AObject ? AObject->RefName() : QString());
}
void TpxDDCCaption::ComputeTyped(TbuDataContainer *AObject, void *PValue)
{
    FPhisical->SetAsString(PValue, AObject ? AObject->Caption() : QString());
}
void TpxDDCFlds::ComputeTyped(TbuDataContainer *AObject, void *PValue)
{
    FPhisical->SetAsInteger(PValue, AObject ? AObject->Fields()->Count() : 0);
}
// The count is taken at the moment of computing and says nothing about rows added afterwards.
void TpxDDCRecs::ComputeTyped(TbuDataContainer *AObject, void *PValue)
{
    FPhisical->SetAsInteger(PValue, AObject ? AObject->Records()->RecordCount() : 0);
}
void TpxDDCIsSQL::ComputeTyped(TbuDataContainer *AObject, void *PValue)
{
    FPhisical->SetAsBool(PValue, AObject && AObject->IsSQLContainer());
}
// The same tree for fields: the parent row is the one of the source field.
void TpxDDFPid::ComputeTyped(TbuField *AObject, void *PValue)
{
    FPhisical->SetAsPointer(PValue, AObject ? AObject->SourceField() : nullptr);
}
void TpxDDFContName::ComputeTyped(TbuField *AObject, void *PValue)
{
    // A field may exist without a container, so both pointers are tested before the name is read.
    FPhisical->SetAsString(PValue, AObject && AObject->Container() ? AObject->Container()->Name() : QString());
}
void TpxDDFName::ComputeTyped(TbuField *AObject, void *PValue)
{
    FPhisical->SetAsString(PValue, AObject ? AObject->Name() : QString());
}
void TpxDDFRefName::ComputeTyped(TbuField *AObject, void *PValue)
{
    FPhisical->SetAsString(PValue, AObject ? AObject->RefName() : QString());
}
