#pragma once
// The standard calculated-field kinds that the metadata names in its "calc" attributes, the
// settings they read of the program's data module, and the duration formatter.
//
// Every kind parses its parameter text once, in PrepareCalc, and computes on each read. Faults in
// the parameters (an unknown field, a format that does not fit its fields, a bad operator) are
// raised by PrepareCalc, so that building the container database from a document finds them.

#include "containers/container_database.h"

#include <QStringList>

#include <functional>
#include <memory>

enum TDurationOutputFormat { dofSeconds, dofMinutes, dofHours, dofSecDiv60 };
enum TVolumeOutputFormat { vofKb, vofMb, vofGb, vofBt };

// The format text of each duration format when the settings give none: "SS", "MM:SS",
// "HH:MM:SS" and empty.
QString DefaultDurationFmt(TDurationOutputFormat AFormat);
// "сек", "мм:сс", "ч:мм:сс", "мин".
QString DurationUnitName(TDurationOutputFormat AFormat);
// "Кб", "Мб", "Гб", "Байты".
QString VolumeUnitName(TVolumeOutputFormat AFormat);
// The power of the unit: 1 for kilobytes, 2, 3, and 0 for bytes.
int VolumeUnitExponent(TVolumeOutputFormat AFormat);

// What the kinds read of the program's data module. The data module keeps the process-wide
// instance up to date when its settings change; until then the defaults stand.
struct TCalcFieldSettings
{
    TDurationOutputFormat DurationOutputFormat = dofSeconds;
    // The format text of the current duration format.
    QString DurationFmt = QStringLiteral("SS");
    TVolumeOutputFormat VolumeOutputFormat = vofKb;
    // Units per next unit; empty or 0: 1024.
    std::function<int()> GetVolumeCoeff;
    // The value of a global parameter, or its type's default when it is not set; empty: none.
    std::function<QString(const QString &ACode)> GlobalParamValue;
    // One of the data module's containers by name, loaded when it is not yet; empty: the
    // container of that name in ADatabase as it stands.
    std::function<TbuDataContainer *(TbuDatabase *ADatabase, const QString &AName)> LoadedContainer;

    int VolumeCoeff() const;
};

TCalcFieldSettings &CalcFieldSettings();

// Registers the standard kinds under their names in ADatabase.
void RegisterStdCalcFields(TbuDatabase *ADatabase);

// Raised by the integer arithmetic of the kinds.
class EDivByZero : public Exception
{
public:
    EDivByZero() : Exception(QStringLiteral("Division by zero")) {}
};

class EIntOverflow : public Exception
{
public:
    EIntOverflow() : Exception(QStringLiteral("Integer overflow")) {}
};

// Formats durations from the format texts of the settings section "setup\dur_output_format".
class TDurationCalc
{
public:
    // Keys "0" to "3" of the section; the defaults when the settings store is not there.
    TDurationCalc();
    QString FormatValue(qint64 Seconds, TDurationOutputFormat format) const;
    const QString &DurationFormat(TDurationOutputFormat format) const { return FDurationFormats[format]; }

private:
    QString FDurationFormats[4];
};

// The text of a duration of ASeconds in AFormat with the format text AFmt.
QString FormatDuration(qint64 ASeconds, TDurationOutputFormat AFormat, const QString &AFmt);

// ---------------------------------------------------------------- text kinds

class TbuPersonNameField : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuPersonNameField)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    QChar FMode;
};

class TbuSimpleRangeField : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuSimpleRangeField)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;
};

class TbuBillDatePeriod : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuBillDatePeriod)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    QChar FMode;
};

class TbuDateRangeField : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuDateRangeField)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    QChar FMode;
    QString FPrefix1;
    QString FPrefix2;
};

class TbuCallTimeRangeField : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuCallTimeRangeField)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;
};

class TbuFormatString : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuFormatString)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    QString FFormat;
};

class TbuFieldConcat : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuFieldConcat)
public:
    struct TParam
    {
        QString Left; // the whole item when Field is nil
        TbuField *Field = nullptr;
        QString Right;
    };

    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;
    const QList<TParam> &Params() const { return FParams; }

private:
    QList<TParam> FParams;
};

class TbuCalcSecsToHMinutes : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuCalcSecsToHMinutes)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;
};

class TNoteObjName : public TbuStringCalcField
{
    BU_FIELD_CLASS(TNoteObjName)
public:
    struct TLinkCont
    {
        QString ObjectName;
        TbuDataContainer *Container = nullptr;
        TbuField *Field = nullptr;
    };

    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    QList<TLinkCont> FLinkConts;
    TbuField *FflLinkName = nullptr;
};

class TbuExtSplit : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuExtSplit)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    QString FDelimiter;
    bool FDelimiterRead = false;
    int FPosition = 0;
};

class TbuClientByServiceGroup : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuClientByServiceGroup)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    void InitIterators();

    std::unique_ptr<TbuIterator> FlcSrvGroups;
    std::unique_ptr<TbuIterator> FlcContracts;
    std::unique_ptr<TbuIterator> FlcCLients;
    TbuField *FSgContract = nullptr, *FSgName = nullptr, *FCoClient = nullptr, *FClCode = nullptr;
    bool FNeedInitIterators = true;
};

class TbuTmplIsBaseUnit : public TbuStringCalcField
{
    BU_FIELD_CLASS(TbuTmplIsBaseUnit)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;
};

class TMultiCharLookup : public TbuStringCalcField
{
    BU_FIELD_CLASS(TMultiCharLookup)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;
    bool ResolveLocalizable() override;

private:
    QStringList FList; // sorted without case, no duplicates; emptied after each read
    TbuDataContainer *FLookupContainer = nullptr;
    TbuField *FLookupKey = nullptr;
    TbuField *FLookupRes = nullptr;
};

class TAppend : public TbuStringCalcField
{
    BU_FIELD_CLASS(TAppend)
public:
    using TbuStringCalcField::TbuStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    QString FDelim;
};

// ---------------------------------------------------------------- date, number and value kinds

class TbuRoundTime : public TbuDateTimeCalcField
{
    BU_FIELD_CLASS(TbuRoundTime)
public:
    using TbuDateTimeCalcField::TbuDateTimeCalcField;
    void PrepareCalc() override;
    TDateTime ComputeTyped(TbuRecord ARecord) override;

private:
    double FFactor = 1;
};

class TbuCalcDateField : public TbuDateTimeCalcField
{
    BU_FIELD_CLASS(TbuCalcDateField)
public:
    using TbuDateTimeCalcField::TbuDateTimeCalcField;
    void PrepareCalc() override;
    TDateTime ComputeTyped(TbuRecord ARecord) override;
};

class TbuCalcTimeField : public TbuDateTimeCalcField
{
    BU_FIELD_CLASS(TbuCalcTimeField)
public:
    using TbuDateTimeCalcField::TbuDateTimeCalcField;
    void PrepareCalc() override;
    TDateTime ComputeTyped(TbuRecord ARecord) override;
};

// Base of duration and volume: always a float field; its caption and hint name the unit.
class TbuVolumeDurationCalcField : public TbuFloatCalcField
{
public:
    TbuVolumeDurationCalcField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType);
    void Assign(const TbuField *Source) override;
    void PrepareCalc() override;
    const QString &BaseCaption() const { return FBaseCaption; }
    void SetBaseCaption(const QString &V) { FBaseCaption = V; }
    const QString &BaseHint() const { return FBaseHint; }
    void SetBaseHint(const QString &V) { FBaseHint = V; }

protected:
    virtual QString UnitName() const = 0;
    TbuField *Source() const { return FReferencedFields.value(0); }

    QString FBaseCaption;
    QString FBaseHint;
};

class TarDurationCalcField : public TbuVolumeDurationCalcField
{
    BU_FIELD_CLASS(TarDurationCalcField)
public:
    TarDurationCalcField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType);
    double ComputeTyped(TbuRecord ARecord) override;
    bool ExportAsDisplayed() const override;

protected:
    QString UnitName() const override;
};

class TarVolumeCalcField : public TbuVolumeDurationCalcField
{
    BU_FIELD_CLASS(TarVolumeCalcField)
public:
    using TbuVolumeDurationCalcField::TbuVolumeDurationCalcField;
    double ComputeTyped(TbuRecord ARecord) override;

protected:
    QString UnitName() const override;

private:
    TVolumeOutputFormat FBaseVolumeValueType = vofKb;
};

class TbuDupField : public TbuCalcField
{
    BU_FIELD_CLASS(TbuDupField)
public:
    using TbuCalcField::TbuCalcField;
    void PrepareCalc() override;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    // The source's own cell.
    void *GetPValue(TbuRecord ARecord) override;
};

class TNotField : public TbuCalcField
{
    BU_FIELD_CLASS(TNotField)
public:
    using TbuCalcField::TbuCalcField;
    void PrepareCalc() override;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
};

class TMaxIntField : public TbuIntegerCalcField
{
    BU_FIELD_CLASS(TMaxIntField)
public:
    using TbuIntegerCalcField::TbuIntegerCalcField;
    void PrepareCalc() override;
    qint32 ComputeTyped(TbuRecord ARecord) override;
};

class TCoalesce : public TbuCalcField
{
    BU_FIELD_CLASS(TCoalesce)
public:
    using TbuCalcField::TbuCalcField;
    void PrepareCalc() override;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
};

enum TCalcParamType { cptField, cptConst };

class TCalculator : public TbuFloatCalcField
{
    BU_FIELD_CLASS(TCalculator)
public:
    struct TCalcParam
    {
        TCalcParamType ptype = cptConst;
        TbuField *Field = nullptr;
        double Value = 0;
    };

    using TbuFloatCalcField::TbuFloatCalcField;
    void PrepareCalc() override;
    // No all-null rule: a zero divisor gives null, everything else a number.
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    double ComputeTyped(TbuRecord ARecord) override;

private:
    bool Compute(TbuRecord ARecord, double &AResult);
    QList<QChar> FCalcOpers;
    QList<TCalcParam> FOperands; // in reverse order of appearance
};

// Two fields and an operator character.
class TbuSimpleOper : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void PrepareCalc() override;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;

protected:
    virtual void Compute(TbuRecord ARecord, void *PValue) = 0;
    QChar FOp;
};

class TbuInt64Oper : public TbuSimpleOper
{
    BU_FIELD_CLASS(TbuInt64Oper)
public:
    using TbuSimpleOper::TbuSimpleOper;

protected:
    void Compute(TbuRecord ARecord, void *PValue) override;
};

class TbuFloatOper : public TbuSimpleOper
{
    BU_FIELD_CLASS(TbuFloatOper)
public:
    using TbuSimpleOper::TbuSimpleOper;

protected:
    void Compute(TbuRecord ARecord, void *PValue) override;
};

// The 64-bit arithmetic of intoper: EDivByZero for a zero divisor, EIntOverflow for a result
// that does not fit (INT64_MIN / -1 among them); any other operator gives 0.
qint64 Int64Oper(qint64 A, qint64 B, QChar AOp);
