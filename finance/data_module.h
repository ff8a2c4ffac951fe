#pragma once
// The finance program's data module: the start-up steps of TbvxDataModule with the finance
// program's settings key and application name; its main window is the cashier's TfrmMain.

#include "binding_list.h"
#include "ui/data_module.h"

class TbuDataContainer;
class TbuFunction;
class TbuProcedure;

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    explicit TDM(QObject *Parent = nullptr);
    QString GetRegistryKey() override;
    QString GetAppName() override;
    bool SupportsURLCommands() override { return false; }
    // The report scripts get the register when the installation's switch says so.
    void AfterConnect() override;
    // The dictionary of every program, then the program's own names bound to their members.
    void LoadDictionary() override;
    void FreeDictionary() override;

#define BVX_POS_MEMBER(Kind, Name) Kind *Name = nullptr;
#define BVX_POS_CONTAINER_MEMBER(Name) BVX_POS_MEMBER(TbuDataContainer, Name)
#define BVX_POS_PROCEDURE_MEMBER(Name) BVX_POS_MEMBER(TbuProcedure, Name)
#define BVX_POS_FUNCTION_MEMBER(Name) BVX_POS_MEMBER(TbuFunction, Name)
    BVX_POS_CONTAINERS(BVX_POS_CONTAINER_MEMBER)
    BVX_POS_PROCEDURES(BVX_POS_PROCEDURE_MEMBER)
    BVX_POS_FUNCTIONS(BVX_POS_FUNCTION_MEMBER)
#undef BVX_POS_CONTAINER_MEMBER
#undef BVX_POS_PROCEDURE_MEMBER
#undef BVX_POS_FUNCTION_MEMBER
#undef BVX_POS_MEMBER

private:
    void BindMembers(bool Clear);
};

// The classes the start-up creates by name: the main window, the splash with the login and the
// report data module.
void RegisterFinanceClasses();
