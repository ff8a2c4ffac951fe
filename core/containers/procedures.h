#pragma once
// The least of the stored-procedure and function wrappers that the container database needs:
// name, database object, kind and invalidation. Parameters and execution come with the
// connection-backed engine.

#include "base/phisical_fields.h"

#include <QString>

class TbuDatabase;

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
    // Forgets what was learnt of the connected schema.
    virtual void Invalidate() { FInvalidateCount++; }
    int InvalidateCount() const { return FInvalidateCount; }

protected:
    TbuDatabase *FDatabase;
    QString FName;
    QString FRefName;
    int FInvalidateCount = 0;
};

class TbuFunction : public TbuProcedure
{
public:
    TbuFunction(TbuDatabase *ADatabase, TbuDataType AResultDataType, const QString &AName, const QString &ARefName)
        : TbuProcedure(ADatabase, AName, ARefName), FResultDataType(AResultDataType)
    {
    }
    bool IsFunction() const override { return true; }
    TbuDataType ResultDataType() const { return FResultDataType; }

private:
    TbuDataType FResultDataType;
};
