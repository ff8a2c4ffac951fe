#pragma once
// Container actions: a name bound to a stored procedure, with a map of which fields of which
// record feed its parameters and take back its results.

#include "base/db_connection.h"
#include "containers/container_types.h"

#include <QString>

#include <memory>
#include <vector>

class TbuProcedure;
class TbuProcParam;
class TbuDataContainer;

class TbuContainerAction
{
public:
    enum TMode { camAuto, camIn, camOut, camInOut };
    enum TRecType { carDef, carNew, carOld };

    struct TbuContainerActionMapItem
    {
        QString FieldName;
        QString ParamName;
        TMode Mode = camAuto;
        TRecType RecType = carDef;
        // The field of the container the item last ran with, and the parameter.
        TbuField *FieldLink = nullptr;
        TbuProcParam *ParamLink = nullptr;
    };

    TbuContainerAction(const QString &AName, TbuProcedure *AProcedure);
    const QString &Name() const { return FName; }
    TbuProcedure *ProcedureLink() const { return FProcedureLink; }
    const std::vector<std::unique_ptr<TbuContainerActionMapItem>> &MapList() const { return FMapList; }

    TbuContainerActionMapItem *CreateMap(const QString &AFieldName, const QString &AParamName, TMode AMode,
                                         TRecType ARecType);
    bool Execute(TbuDataContainer *AContainer, TbuRecord ANewRec, TbuRecord AOldRec, TbuDBQueryOptions AOptions);
    bool Execute(TbuDataContainer *AContainer, TbuRecord ARecord, TbuDBQueryOptions AOptions)
    {
        return Execute(AContainer, ARecord, nullptr, AOptions);
    }

private:
    void Transfer(TbuDataContainer *AContainer, TbuRecord ANewRec, TbuRecord AOldRec, bool AIn);

    std::vector<std::unique_ptr<TbuContainerActionMapItem>> FMapList;
    TbuProcedure *FProcedureLink;
    QString FName;
};

class TbuContainerActions
{
public:
    explicit TbuContainerActions(TbuDataContainer *AContainer) : FContainer(AContainer) {}

    TbuDataContainer *Container() const { return FContainer; }
    int Count() const { return int(FItems.size()); }
    TbuContainerAction *Items(int Index) const { return FItems.at(Index).get(); }
    void SetItems(int Index, std::unique_ptr<TbuContainerAction> AAction) { FItems.at(Index) = std::move(AAction); }
    // Raises EProcedureNotFound for a procedure the container's database lacks.
    TbuContainerAction *CreateAction(const QString &AActionName, const QString &AProcedureName);
    int IndexByName(const QString &AName) const;
    TbuContainerAction *FindByName(const QString &AName) const;
    TbuContainerAction *GetByName(const QString &AName) const;
    // Runs the root container's action of that name with this list's container; False when none.
    bool Execute(const QString &AName, TbuRecord ANewRec, TbuRecord AOldRec, TbuDBQueryOptions AOptions);
    bool Execute(const QString &AName, TbuRecord ARecord, TbuDBQueryOptions AOptions)
    {
        return Execute(AName, ARecord, nullptr, AOptions);
    }

private:
    TbuDataContainer *FContainer;
    std::vector<std::unique_ptr<TbuContainerAction>> FItems;
};
