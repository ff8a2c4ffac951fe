/*
 * Builds and runs calls to database routines with named parameters. SQLCheckIgnored asks the
 * connected schema whether the routine exists and marks the parameters it does not take;
 * PrepareQuery leaves those out of the SQL text, and Execute passes text and parameter list to the
 * connection. The answer is kept until Invalidate, which also resets the parameter values. A
 * function adds its result parameter on construction, ahead of the others, so positional values
 * and described counts are shifted by one.
 */
#include "containers/procedures.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "containers/container_database.h"

// ---------------------------------------------------------------- TbuProcParam

TbuProcParam::TbuProcParam(TbuDataType ADataType, const QString &ABindName, TbuBindType ABindType)
    : TbuBindVariable(ADataType, ABindName, ABindType)
{
}

TbuProcParams *TbuProcParam::Params() const
{
    return static_cast<TbuProcParams *>(Owner());
}

// The flag is raised after SetNull because Changed clears it; in the other order a change
// notification from SetNull would lose the default.
void TbuProcParam::Reset()
{
    SetNull();
    if (!FDefaultValue.isEmpty())
        FUseDefault = true;
}

// Asking one parameter runs the check of the whole routine, which sets the flag on its parameters.
// Without an owning procedure the flag is returned as last set.
bool TbuProcParam::IsIgnored()
{
    if (Params() && Params()->Owner())
        Params()->Owner()->SQLCheckIgnored();
    return FIsIgnored;
}

std::unique_ptr<TbuBindVariable> TbuProcParams::CreateItem(TbuDataType ADataType, const QString &ABindName,
                                                           TbuBindType ABindType) const
{
    return std::make_unique<TbuProcParam>(ADataType, ABindName, ABindType);
}

// ---------------------------------------------------------------- TbuProcedure

TbuProcedure::TbuProcedure(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName)
    : FDatabase(ADatabase), FName(AName), FRefName(ARefName.isEmpty() ? AName : ARefName),
      FParameters(std::make_unique<TbuProcParams>(this))
{
    // For a TbuFunction this runs before the derived part exists: IsFunction still answers false
    // and there is no result parameter yet.
    if (FDatabase)
        FDatabase->AddProcedure(this);
}

TbuProcedure::~TbuProcedure()
{
    // Withdraws the pointer the constructor registered, so the database is not left with a
    // destroyed procedure.
    if (FDatabase)
        FDatabase->ExtractProcedure(this);
}

TbuProcParam *TbuProcedure::CreateParam(const QString &AName, TbuDataType ADataType, TbuBindType AMode)
{
    return FParameters->Add(ADataType, AName, AMode);
}

TbuProcParam *TbuProcedure::ParamByName(const QString &AParamName) const
{
    if (FResultParam && AParamName == QLatin1String("result"))
        return FResultParam;
    // An unknown name raises the list's index error for -1, as the parameter lists always have.
    return FParameters->At(FParameters->IndexOf(AParamName));
}

void TbuProcedure::Reset()
{
    for (int i = 0; i < FParameters->Count(); ++i)
        FParameters->At(i)->Reset();
}

// The parameters' ignored flags and FDescCount keep their old values until the next check
// overwrites them.
void TbuProcedure::Invalidate()
{
    ++FInvalidateCount;
    FIgnoredChecked = false;
    FIsIgnored = false;
    Reset();
}

// Works by position: with a count of 2 and four parameters, 0 and 1 are used, 2 and 3 ignored.
void TbuProcedure::SetUsedParamCount(int ACount)
{
    for (int i = 0; i < FParameters->Count(); ++i)
        FParameters->At(i)->SetIgnored(i >= ACount);
}

void TbuProcedure::SQLCheckIgnored()
{
    if (FIgnoredChecked || !FDatabase)
        return;
    TbuDBConnection *conn = FDatabase->DBConnection();
    // Leaves FIgnoredChecked false, so a call made before connecting does not settle the answer
    // and a later one still asks the schema.
    if (!conn || !conn->Connected() || !conn->DBMetainfo())
        return;
    // Raised before the queries, so a nested call through IsIgnored returns at once.
    FIgnoredChecked = true;
    TbuDBMetainfo *meta = conn->DBMetainfo();
    if (FOptions.testFlag(poDescribeParamCount)) {
        FDescCount = -1;
        const int dot = FRefName.indexOf(u'.');
        // For "app.total" this is "total", so a description matches with or without the schema
        // prefix.
        const QString routine = dot >= 0 ? FRefName.mid(dot + 1) : QString();
        meta->Describe(FRefName, [&](const TDBRoutineDescription &ARoutine, const QString &, int ACount) {
            if (ARoutine.Name.compare(FRefName, Qt::CaseInsensitive) == 0 ||
                (!routine.isEmpty() && ARoutine.Name.compare(routine, Qt::CaseInsensitive) == 0))
                FDescCount = ACount;
        });
        // A function's result is no argument of the routine.
        const int offset = FResultParam ? 1 : 0;
        // A function described with 3 arguments uses 4 parameters, the result included; a routine
        // not found uses none.
        SetUsedParamCount(FDescCount < 0 ? 0 : FDescCount + offset);
        if (FResultParam)
            FResultParam->SetIgnored(FDescCount < 0);
        FIsIgnored = FDescCount == -1;
    } else {
        // Without the count option it is all or nothing: the parameters share the routine's fate.
        FIsIgnored = !meta->IsFunctionExists(FRefName);
        for (int i = 0; i < FParameters->Count(); ++i)
            FParameters->At(i)->SetIgnored(FIsIgnored);
    }
}

bool TbuProcedure::IsIgnored()
{
    SQLCheckIgnored();
    return FIsIgnored;
}

// With x bound and y left at its default 0, a procedure p gives "call p(:x, 0)"; a function f of x
// gives "select f(:x) into :result". The default is inserted as SQL text, so a string default must
// carry its own quotes.
QString TbuProcedure::PrepareQuery()
{
    SQLCheckIgnored();
    QStringList args;
    for (int i = 0; i < FParameters->Count(); ++i) {
        TbuProcParam *p = FParameters->At(i);
        if (p == FResultParam || p->IsIgnored())
            continue;
        args.append(p->UseDefault() ? p->DefaultValue() : u':' + p->BindName());
    }
    const QString call = FRefName + u'(' + args.join(QLatin1String(", ")) + u')';
    if (FResultParam)
        return QStringLiteral("select ") + call + QStringLiteral(" into :") + FResultParam->BindName();
    return QStringLiteral("call ") + call;
}

void TbuProcedure::Execute(TbuDBQueryOptions AOptions)
{
    TbuDBConnection *conn = FDatabase ? FDatabase->DBConnection() : nullptr;
    if (!conn)
        throw Exception(QStringLiteral("%1: no database connection").arg(FName));
    conn->Execute(PrepareQuery(), AOptions, FParameters.get());
}

// Values are assigned by position after a Reset, so parameters beyond the list end up null or at
// their default. In a function, value 0 goes to parameter 1, because parameter 0 is the result.
void TbuProcedure::Execute(const QVariantList &AParamValues, TbuDBQueryOptions AOptions)
{
    Reset();
    const int offset = FResultParam ? 1 : 0;
    for (int i = 0; i < AParamValues.size(); ++i) {
        if (i + offset >= FParameters->Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i + offset));
        FParameters->At(i + offset)->SetAsVariant(AParamValues[i]);
    }
    Execute(AOptions);
}

// ---------------------------------------------------------------- TbuFunction

TbuFunction::TbuFunction(TbuDatabase *ADatabase, TbuDataType AResultDataType, const QString &AName,
                         const QString &ARefName)
    : TbuProcedure(ADatabase, AName, ARefName), FResultDataType(AResultDataType)
{
    // Has to run before any CreateParam: the offsets used in the base class count on the result
    // being at index 0.
    CreateResultParam(AResultDataType);
}

TbuProcParam *TbuFunction::CreateResultParam(TbuDataType ADataType)
{
    FResultDataType = ADataType;
    FResultParam = FParameters->Add(ADataType, QStringLiteral("result"), btOut);
    return FResultParam;
}
