/*
 * Runs a stored procedure or function for a container's records: values go from fields to
 * parameters, the procedure runs, and results come back into the fields. The same transfer routine
 * serves both directions, so one map describes the whole round trip. The list looks an action up
 * in the root container but passes its own container along, so the fields used are those of the
 * container that made the call. Map items remember the fields and parameters they resolved between
 * runs.
 */
#include "containers/container_actions.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/procedures.h"

namespace {

// btInOut suits both directions: such a parameter is filled before the call and read back after
// it.
bool SuitsIn(TbuBindType T) { return T == btIn || T == btInOut; }
bool SuitsOut(TbuBindType T) { return T == btOut || T == btInOut; }

void Copy(TbuField *AField, TbuRecord ARecord, TbuProcParam *AParam, bool AIn)
{
    if (AIn) {
        // No record: nothing to read, the parameter goes as null.
        const QVariant v = ARecord ? AField->SQLValue(ARecord) : QVariant();
        if (VarIsNull(v))
            AParam->SetNull();
        else
            AParam->SetAsVariant(v);
    } else if (ARecord) {
        // Without a record the result has nowhere to go and is dropped.
        AField->SetAsVariant(ARecord, AParam->IsNull() ? VarNull() : AParam->AsVariant());
    }
}

} // namespace

// The procedure is held by plain pointer and used at each run, so it must outlive the action.
TbuContainerAction::TbuContainerAction(const QString &AName, TbuProcedure *AProcedure)
    : FProcedureLink(AProcedure), FName(AName)
{
}

// The names are resolved at the first transfer, not here. The returned pointer stays valid as the
// list grows, since each item has its own allocation.
TbuContainerAction::TbuContainerActionMapItem *TbuContainerAction::CreateMap(const QString &AFieldName,
                                                                             const QString &AParamName, TMode AMode,
                                                                             TRecType ARecType)
{
    auto item = std::make_unique<TbuContainerActionMapItem>();
    item->FieldName = AFieldName;
    item->ParamName = AParamName;
    item->Mode = AMode;
    item->RecType = ARecType;
    FMapList.push_back(std::move(item));
    return FMapList.back().get();
}

void TbuContainerAction::Transfer(TbuDataContainer *AContainer, TbuRecord ANewRec, TbuRecord AOldRec, bool AIn)
{
    // carDef means the new record, or the old one when there is no new one, as in a deletion.
    TbuRecord def = ANewRec ? ANewRec : AOldRec;
    TbuProcParams *params = FProcedureLink->Parameters();
    // Without a map, each parameter pairs with the field named by its BindName. Once a single item
    // exists, only mapped parameters take part.
    if (FMapList.empty()) {
        for (int i = 0; i < params->Count(); ++i) {
            TbuProcParam *p = params->At(i);
            if (AIn ? SuitsIn(p->BindType()) : SuitsOut(p->BindType()))
                Copy(AContainer->FieldByName(p->BindName()), def, p, AIn);
        }
        return;
    }
    for (const auto &item : FMapList) {
        // A clone may lay its fields out differently: links belong to the container they were found in.
        if (!item->FieldLink || item->FieldLink->Container() != AContainer)
            item->FieldLink = AContainer->FieldByName(item->FieldName);
        // Resolved once, as the action keeps the same procedure for life; the field link above can
        // change with the container.
        if (!item->ParamLink)
            item->ParamLink = static_cast<TbuProcParam *>(FProcedureLink->ParamByName(item->ParamName));
        bool takesPart = false;
        // Only camAuto asks the parameter for its direction; the other modes override the bind
        // type.
        switch (item->Mode) {
        case camAuto:
            takesPart = AIn ? SuitsIn(item->ParamLink->BindType()) : SuitsOut(item->ParamLink->BindType());
            break;
        case camIn:
            takesPart = AIn;
            break;
        case camOut:
            takesPart = !AIn;
            break;
        case camInOut:
            takesPart = true;
            break;
        }
        if (!takesPart)
            continue;
        // carNew and carOld do not fall back to the other record: if theirs is null, the parameter
        // goes in as null and its result is dropped.
        TbuRecord rec = item->RecType == carNew ? ANewRec : item->RecType == carOld ? AOldRec : def;
        Copy(item->FieldLink, rec, item->ParamLink, AIn);
    }
}

bool TbuContainerAction::Execute(TbuDataContainer *AContainer, TbuRecord ANewRec, TbuRecord AOldRec,
                                 TbuDBQueryOptions AOptions)
{
    AContainer->SQLCheckIgnored();
    // Both transfers get the same records, so results land in the rows that fed the parameters.
    Transfer(AContainer, ANewRec, AOldRec, true);
    FProcedureLink->Execute(AOptions);
    Transfer(AContainer, ANewRec, AOldRec, false);
    return true;
}

// A procedure is tried first, so it hides a function of the same name.
TbuContainerAction *TbuContainerActions::CreateAction(const QString &AActionName, const QString &AProcedureName)
{
    TbuDatabase *db = FContainer ? FContainer->Database() : nullptr;
    if (!db)
        throw EProcedureNotFound(AProcedureName);
    // An action maps a procedure or a function.
    TbuProcedure *procedure = db->FindProcedure(AProcedureName);
    if (!procedure)
        procedure = db->FindFunction(AProcedureName);
    if (!procedure)
        procedure = db->GetProcedure(AProcedureName); // raises the not-found error
    FItems.push_back(std::make_unique<TbuContainerAction>(AActionName, procedure));
    return FItems.back().get();
}

// The first match wins. CreateAction accepts a name already in use, so a later namesake is reached
// only by index.
int TbuContainerActions::IndexByName(const QString &AName) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(FItems[i]->Name(), AName))
            return i;
    return -1;
}

TbuContainerAction *TbuContainerActions::FindByName(const QString &AName) const
{
    const int i = IndexByName(AName);
    return i < 0 ? nullptr : FItems[i].get();
}

TbuContainerAction *TbuContainerActions::GetByName(const QString &AName) const
{
    TbuContainerAction *a = FindByName(AName);
    if (!a)
        throw EActionNotFound(AName);
    return a;
}

bool TbuContainerActions::Execute(const QString &AName, TbuRecord ANewRec, TbuRecord AOldRec,
                                  TbuDBQueryOptions AOptions)
{
    // Actions are looked up in the root's list, not in FItems; FContainer only supplies the
    // fields.
    TbuContainerAction *action = FContainer->RootContainer()->Actions()->FindByName(AName);
    if (!action)
        return false;
    return action->Execute(FContainer, ANewRec, AOldRec, AOptions);
}
