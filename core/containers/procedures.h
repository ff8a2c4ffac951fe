#pragma once
// Stored-procedure and function wrappers: a parameter list of bind variables, the call text in
// PostgreSQL form (CALL for a procedure, SELECT ... INTO :result for a function) and the check,
// once per connection, of whether the schema has the routine and how many arguments it takes.

#include "base/bind_variables.h"
#include "base/db_connection.h"

#include <QFlags>
#include <QString>

#include <memory>

class TbuDatabase;
class TbuProcedure;
class TbuProcParams;

class TbuProcParam : public TbuBindVariable
{
public:
    TbuProcParam(TbuDataType ADataType, const QString &ABindName, TbuBindType ABindType);

    TbuProcParams *Params() const;
    const QString &DefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(const QString &V) { FDefaultValue = V; }
    bool UseDefault() const { return FUseDefault; }
    // Null, or the default text when there is one.
    void Reset();
    bool IsIgnored();
    bool IsNotIgnored() { return !IsIgnored(); }
    void SetIgnored(bool V) { FIsIgnored = V; }

protected:
    void Changed() override { FUseDefault = false; }

private:
    QString FDefaultValue;
    bool FIsIgnored = false;
    bool FUseDefault = false;
};

class TbuProcParams : public TbuBindVariables
{
public:
    explicit TbuProcParams(TbuProcedure *AOwner) : FOwner(AOwner) {}
    TbuProcedure *Owner() const { return FOwner; }
    TbuProcParam *Add(TbuDataType ADataType, const QString &Name, TbuBindType ABindType)
    {
        return static_cast<TbuProcParam *>(TbuBindVariables::Add(ADataType, Name, ABindType));
    }
    TbuProcParam *Add(const QString &Name, const QVariant &Value, TbuBindType ABindType = btIn)
    {
        return static_cast<TbuProcParam *>(TbuBindVariables::Add(Name, Value, ABindType));
    }
    TbuProcParam *At(int Index) const { return static_cast<TbuProcParam *>(TbuBindVariables::At(Index)); }
    TbuProcParam *Values(const QString &Name) const { return static_cast<TbuProcParam *>(TbuBindVariables::Values(Name)); }

protected:
    std::unique_ptr<TbuBindVariable> CreateItem(TbuDataType ADataType, const QString &ABindName,
                                                TbuBindType ABindType) const override;

private:
    TbuProcedure *FOwner;
};

enum TbuProcedureOption { poDescribeParamCount = 1 };
Q_DECLARE_FLAGS(TbuProcedureOptions, TbuProcedureOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuProcedureOptions)

class TbuProcedure
{
    friend class TbuDatabase;

public:
    // Registers itself with ADatabase (when given); RefName defaults to the name.
    TbuProcedure(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName);
    virtual ~TbuProcedure();
    TbuProcedure(const TbuProcedure &) = delete;
    TbuProcedure &operator=(const TbuProcedure &) = delete;

    TbuDatabase *Database() const { return FDatabase; }
    const QString &Name() const { return FName; }
    const QString &RefName() const { return FRefName; }
    TbuProcedureOptions Options() const { return FOptions; }
    void SetOptions(TbuProcedureOptions V) { FOptions = V; }
    TbuProcParams *Parameters() const { return FParameters.get(); }
    TbuProcParam *ResultParam() const { return FResultParam; }
    int DescCount() const { return FDescCount; }
    virtual bool IsFunction() const { return false; }

    TbuProcParam *CreateParam(const QString &AName, TbuDataType ADataType, TbuBindType AMode);
    // "result" gives the result parameter of a function; other names are looked up in Parameters.
    TbuProcParam *ParamByName(const QString &AParamName) const;
    void Reset();
    // Forgets what was learnt of the connected schema.
    virtual void Invalidate();
    int InvalidateCount() const { return FInvalidateCount; }
    void SetUsedParamCount(int ACount);
    void SQLCheckIgnored();
    bool IsIgnored();
    bool IsNotIgnored() { return !IsIgnored(); }
    QString PrepareQuery();
    void Execute(TbuDBQueryOptions AOptions = {});
    void Execute(const QVariantList &AParamValues, TbuDBQueryOptions AOptions = {});

protected:
    TbuDatabase *FDatabase;
    TbuProcedureOptions FOptions;
    bool FIgnoredChecked = false;
    bool FIsIgnored = false;
    QString FName;
    QString FRefName;
    std::unique_ptr<TbuProcParams> FParameters;
    TbuProcParam *FResultParam = nullptr;
    int FDescCount = -1;
    int FInvalidateCount = 0;
};

class TbuFunction : public TbuProcedure
{
public:
    TbuFunction(TbuDatabase *ADatabase, TbuDataType AResultDataType, const QString &AName, const QString &ARefName);
    bool IsFunction() const override { return true; }
    TbuDataType ResultDataType() const { return FResultDataType; }
    TbuProcParam *CreateResultParam(TbuDataType ADataType);

private:
    TbuDataType FResultDataType;
};
