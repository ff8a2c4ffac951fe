#pragma once
// The readable one-line description of a stored client export filter (lines name=value), and the
// calculated-field kind "client_export_filter" that shows it for the field named by its parameter.

#include "containers/lookup_fields.h"

class TbuDatabase;

QString FormatClientExportFilter(const QString &Filter);

class TClientExportFilterField : public TbuWideStringCalcField
{
public:
    using TbuWideStringCalcField::TbuWideStringCalcField;
    void PrepareCalc() override;
    QString ComputeTyped(TbuRecord ARecord) override;

private:
    TbuField *FSource = nullptr;
};

// The kinds of the clients program, registered when its session is made.
void RegisterClientsCalcFields(TbuDatabase *ADatabase);
