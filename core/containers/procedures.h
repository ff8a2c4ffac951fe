#pragma once
// The least of the stored-procedure and function wrappers that the container database and the
// typed bindings need: name, database object, kind, parameters and invalidation. Execution comes
// with the connection-backed engine.

#include "base/bind_variables.h"
#include "base/phisical_fields.h"

#include <QString>

#include <memory>

class TbuDatabase;
class TbuProcedure;

// A parameter of a wrapper as the metadata describes it: name, type, bind type and the SQL text
// that stands in for an unassigned value.
class TbuProcParam : public TbuBindVariable
{
public:
    using TbuBindVariable::TbuBindVariable;
    const QString &DefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(const QString &V) { FDefaultValue = V; }

private:
    QString FDefaultValue;
};

class TbuProcParams : public TbuBindVariables
{
public:
    explicit TbuProcParams(TbuProcedure *AOwner) : FOwner(AOwner) {}
    TbuProcedure *Owner() const { return FOwner; }
    TbuProcParam *At(int Index) const { return static_cast<TbuProcParam *>(TbuBindVariables::At(Index)); }
    TbuProcParam *Values(const QString &Name) const { return At(IndexOf(Name)); }

protected:
    std::unique_ptr<TbuBindVariable> CreateItem(TbuDataType ADataType, const QString &ABindName,
                                                TbuBindType ABindType) const override
    {
        return std::make_unique<TbuProcParam>(ADataType, ABindName, ABindType);
    }

private:
    TbuProcedure *FOwner;
};

class TbuProcedure
{
    friend class TbuDatabase;

public:
    // Registers itself with ADatabase (when given), which then owns it.
    TbuProcedure(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName);
    virtual ~TbuProcedure();
    TbuProcedure(const TbuProcedure &) = delete;
    TbuProcedure &operator=(const TbuProcedure &) = delete;

    TbuDatabase *Database() const { return FDatabase; }
    const QString &Name() const { return FName; }
    const QString &RefName() const { return FRefName; }
    virtual bool IsFunction() const { return false; }
    TbuProcParams *Parameters() const { return FParameters.get(); }
    TbuProcParam *CreateParam(const QString &AName, TbuDataType ADataType, TbuBindType AMode)
    {
        return static_cast<TbuProcParam *>(FParameters->Add(ADataType, AName, AMode));
    }
    // "result" (exact case) is a function's result; a missing name raises the list's index error.
    virtual TbuProcParam *ParamByName(const QString &AParamName) const { return FParameters->Values(AParamName); }
    // Forgets what was learnt of the connected schema.
    virtual void Invalidate() { FInvalidateCount++; }
    int InvalidateCount() const { return FInvalidateCount; }

protected:
    TbuDatabase *FDatabase;
    QString FName;
    QString FRefName;
    std::unique_ptr<TbuProcParams> FParameters = std::make_unique<TbuProcParams>(this);
    int FInvalidateCount = 0;
};

class TbuFunction : public TbuProcedure
{
public:
    TbuFunction(TbuDatabase *ADatabase, TbuDataType AResultDataType, const QString &AName, const QString &ARefName)
        : TbuProcedure(ADatabase, AName, ARefName), FResultDataType(AResultDataType)
    {
        FResultParam = CreateParam(QStringLiteral("result"), AResultDataType, btOut);
    }
    bool IsFunction() const override { return true; }
    TbuDataType ResultDataType() const { return FResultDataType; }
    TbuProcParam *ResultParam() const { return FResultParam; }
    // The parameter "result" (btOut) of that type, kept as ResultParam.
    TbuProcParam *CreateResultParam(TbuDataType ADataType)
    {
        if (!FResultParam)
            FResultParam = CreateParam(QStringLiteral("result"), ADataType, btOut);
        return FResultParam;
    }
    TbuProcParam *ParamByName(const QString &AParamName) const override
    {
        if (AParamName == QLatin1String("result"))
            return FResultParam;
        return TbuProcedure::ParamByName(AParamName);
    }

private:
    TbuDataType FResultDataType;
    TbuProcParam *FResultParam = nullptr;
};
