#pragma once
// TbuDatabase: the registry of one connection's containers, procedure and function wrappers and
// calculated-field kinds, with the program-wide events through which fields ask the application
// for texts and states. Also the base classes of the generated typed bindings.

#include "containers/data_container.h"
#include "containers/lookup_fields.h"
#include "containers/procedures.h"

#include <vector>

class TCalcFieldDefinition
{
public:
    TCalcFieldDefinition(const QString &ACalcFieldName, TbuCalcFieldClass AFieldClass)
        : CalcFieldName(ACalcFieldName), FieldClass(AFieldClass)
    {
    }
    QString CalcFieldName;
    TbuCalcFieldClass FieldClass;
};

using TOnLocalizeDisplayText = std::function<void(QString &Result)>;
using TOnGetDisplayText = std::function<void(TbuField *AField, TbuRecord ARecord, QString &Result, bool &Handled)>;
using TOnCheckFieldIsHidden = std::function<void(TbuDataContainer *AContainer, TbuField *AField, bool &Result)>;
using TOnCheckFieldIsRequired = TOnCheckFieldIsHidden;
using TOnGetFieldDefaultValue = std::function<void(TbuDataContainer *AContainer, TbuField *AField, QVariant &Result)>;
using TOnGetFieldCaption = std::function<void(TbuDataContainer *AContainer, TbuField *AField, QString &Result)>;
using TOnCheckIgnoredHint = std::function<void(TbuDataContainer *AContainer, QString &AHint)>;

class TbuDatabase
{
public:
    explicit TbuDatabase(TbuDBConnection *ADBConnection = nullptr, bool AUseDbgDict = false);
    virtual ~TbuDatabase();
    TbuDatabase(const TbuDatabase &) = delete;
    TbuDatabase &operator=(const TbuDatabase &) = delete;

    // ---- containers (owned) ----
    virtual TbuDataContainer *CreateContainer(const QString &AName, const QString &ARefName);
    // Takes ownership of a container made for this database (it called Add in its constructor) or
    // of one made without a database.
    TbuDataContainer *Adopt(std::unique_ptr<TbuDataContainer> AContainer);
    void Add(TbuDataContainer *AContainer);
    bool ExtractContainer(TbuDataContainer *AContainer);
    void Remove(TbuDataContainer *AContainer);
    void Clear();
    int Count() const { return FContainers.Count(); }
    TbuDataContainer *Items(int Index) const { return static_cast<TbuDataContainer *>(FContainers.At(Index)); }
    TbuDataContainer *FindContainer(const QString &AName) const;
    TbuDataContainer *GetContainer(const QString &AName) const;
    TbuDataContainer *Containers(const QString &AName) const { return GetContainer(AName); }
    TbuDataContainer *FindContainerByRefName(const QString &ARefName) const;
    bool IsOwned(const TbuDataContainer *AContainer) const;

    TbuDBConnection *DBConnection() const { return FDBConnection; }
    void SetDBConnection(TbuDBConnection *AConnection);
    // The connection's transaction ended: containers forget what they wrote in it, or, when it
    // was lost, stop showing those writes as done.
    void TransactionEnded(TTransactionEnd How);
    TbuDBMetainfo *DBMetainfo() const;

    TbuDataContainer *DictConts() const { return FDictConts; }
    TbuDataContainer *DictFields() const { return FDictFields; }
    const std::vector<std::unique_ptr<TCalcFieldDefinition>> &CalcFieldDefs() const { return FCalcFieldDefs; }
    void DictAddContainer(TbuDataContainer *AContainer);
    void DictRemoveContainer(TbuDataContainer *AContainer);
    void DictAddField(TbuField *AField);
    void DictRemoveField(TbuField *AField);
    void DictRemoveFields(TbuDataContainer *AContainer);

    // ---- procedures and functions (owned, one name space) ----
    TbuProcedure *CreateProcedure(const QString &AName, const QString &ARefName);
    TbuFunction *CreateFunction(TbuDataType AResultDataType, const QString &AName, const QString &ARefName);
    void AddProcedure(TbuProcedure *AProcedure);
    bool ExtractProcedure(TbuProcedure *AProcedure);
    void RemoveProcedure(TbuProcedure *AProcedure);
    int ProcedureCount() const { return int(FProcedures.size()); }
    // Procedures only: a function of that name is not found here.
    TbuProcedure *FindProcedure(const QString &AName) const;
    TbuProcedure *GetProcedure(const QString &AName) const;
    TbuProcedure *Procedures(const QString &AName) const { return GetProcedure(AName); }
    // Functions only.
    TbuFunction *FindFunction(const QString &AName) const;
    TbuFunction *GetFunction(const QString &AName) const;
    TbuFunction *Functions(const QString &AName) const { return GetFunction(AName); }
    void InvalidateProcedures();

    // ---- calculated-field kinds ----
    // A name already registered (compared without case) is refused.
    void RegisterCalcField(const QString &TypeName, TbuCalcFieldClass FieldClass);
    const TCalcFieldDefinition *FindCalcFieldDef(const QString &TypeName) const;

    // ---- reset after connecting ----
    void InvalidateContainers(bool ResetIgnored = false, bool ResetLookup = false, bool ResetCalc = false,
                              bool AClear = false);
    void Invalidate() { InvalidateContainers(true, true, true, true); }
    void UpdateLookupFields();
    void UpdateCalcFields();

    // ---- events ----
    TOnLocalizeDisplayText OnLocalizeDisplayText;
    TOnGetDisplayText OnGetDisplayText;
    TOnCheckFieldIsHidden OnCheckFieldIsHidden;
    TOnCheckFieldIsRequired OnCheckFieldIsRequired;
    TOnGetFieldDefaultValue OnGetFieldDefaultValue;
    TOnGetFieldCaption OnGetFieldCaption;
    TOnGetFieldCaption OnGetFieldHint;
    TOnCheckIgnoredHint OnCheckIgnoredHint;
    bool AlwaysReselectBeforeEdit() const { return FReselectBeforeEdit; }
    void SetAlwaysReselectBeforeEdit(bool V) { FReselectBeforeEdit = V; }
    bool AlwaysReselectAfterPost() const { return FReselectAfterPost; }
    void SetAlwaysReselectAfterPost(bool V) { FReselectAfterPost = V; }

private:
    friend class TbuProcedure;
    friend class TbuDataContainer;
    friend class TbuContainerPoster;
    // Containers in registration order; a container leaves the list in its own destructor.
    TbuObjList FContainers;
    TbuDataContainer *FDictConts = nullptr;
    TbuDataContainer *FDictFields = nullptr;
    std::vector<std::unique_ptr<TCalcFieldDefinition>> FCalcFieldDefs;
    std::vector<TbuProcedure *> FProcedures;
    std::vector<std::unique_ptr<TbuProcedure>> FOwnedProcedures;
    TbuDBConnection *FDBConnection = nullptr;
    bool FReselectBeforeEdit = false;
    bool FReselectAfterPost = false;
    bool FDestroying = false;
    // Lives as long as the database: the connection's handler checks it before calling in.
    std::shared_ptr<int> FAliveToken = std::make_shared<int>(0);
    // Registers with the connection for its transaction ends (again: the owner has one entry).
    void FollowTransactions();
    // Containers the database frees (its own list is references only: a container may also be freed
    // directly, and then it takes itself out).
    std::vector<std::unique_ptr<TbuDataContainer>> FOwned;
    // Releases ownership without freeing; nothing when the database does not own it.
    std::unique_ptr<TbuDataContainer> ReleaseOwned(TbuDataContainer *AContainer);
    // A container leaves the list from its destructor.
    void ContainerDestroyed(TbuDataContainer *AContainer);
};

// ---- generated-binding bases ----

class TObjectDefinition;

class TDataBaseDefinition
{
public:
    explicit TDataBaseDefinition(TbuDatabase *ADataBase);
    virtual ~TDataBaseDefinition();
    // Runs the virtual Init; a derived root calls it at the end of its own constructor.
    void Create() { Init(); }
    TbuDatabase *__DataBase() const { return __FDataBase; }
    TObjectDefinition *AddObject(std::unique_ptr<TObjectDefinition> Item);
    int ObjectCount() const { return int(__FAutoFreeObjects.size()); }

protected:
    virtual void Init() {}
    virtual void Done() {}

private:
    std::vector<std::unique_ptr<TObjectDefinition>> __FAutoFreeObjects;
    TbuDatabase *__FDataBase;
};

class TObjectDefinition
{
public:
    explicit TObjectDefinition(TDataBaseDefinition *ADBDefinition) : __FDBDefinition(ADBDefinition) {}
    virtual ~TObjectDefinition() = default;
    TDataBaseDefinition *__DBDefinition() const { return __FDBDefinition; }
    virtual void Init() {}
    virtual void Done() {}

private:
    TDataBaseDefinition *__FDBDefinition;
};

// Creates a binding object, runs its Init and registers it with its root. A binding whose Init
// fails is freed here and never reaches the root's list.
template <class T, class... Args>
T *CreateDefinition(TDataBaseDefinition *ARoot, Args &&...args)
{
    auto item = std::make_unique<T>(ARoot, std::forward<Args>(args)...);
    item->Init();
    return static_cast<T *>(ARoot->AddObject(std::move(item)));
}

class TContainerDefinition : public TObjectDefinition
{
public:
    using TObjectDefinition::TObjectDefinition;
    TbuDataContainer *__Container() const { return __FContainer; }
    TbuRecordSet *__Records() const { return __FContainer->Records(); }
    std::unique_ptr<TbuDataContainer> __MakeClone() const
    {
        return __FContainer->CreateClone(QString(), QString(), ccoIndexes, QString());
    }

protected:
    TbuDataContainer *__FContainer = nullptr;
};

class TProcedureDefinition : public TObjectDefinition
{
public:
    using TObjectDefinition::TObjectDefinition;
    TbuProcedure *__Procedure() const { return __FProcedure; }

protected:
    TbuProcedure *__FProcedure = nullptr;
};

class TFunctionDefinition : public TObjectDefinition
{
public:
    using TObjectDefinition::TObjectDefinition;
    TbuFunction *__Function() const { return __FFunction; }

protected:
    TbuFunction *__FFunction = nullptr;
};
