#pragma once
// The two containers that describe the container database itself when the program runs with
// debugging on: "__all_conts" (one row per container) and "__all_fields" (one row per field).
// Each row holds only the described object; every other column reads it when shown.

#include "containers/data_container.h"
#include "containers/lookup_fields.h"

class TpxDDConts : public TbuDataContainer
{
public:
    TpxDDConts(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName);
};

class TpxDDFields : public TbuDataContainer
{
public:
    TpxDDFields(TbuDatabase *ADatabase, const QString &AName, const QString &ARefName);
};

// Base of the "__all_conts" columns: the row's container is handed to ComputeTyped.
class TpxDDCField : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void PrepareCalc() override {}
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    virtual void ComputeTyped(TbuDataContainer *AContainer, void *PValue) = 0;
};

// Base of the "__all_fields" columns: the row's field is handed to ComputeTyped.
class TpxDDFField : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void PrepareCalc() override {}
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    virtual void ComputeTyped(TbuField *AField, void *PValue) = 0;
};

#define BU_DD_COLUMN(T, Base, Object)                                                                          \
    class T : public Base                                                                                      \
    {                                                                                                          \
        BU_FIELD_CLASS(T)                                                                                      \
    public:                                                                                                    \
        using Base::Base;                                                                                      \
        void ComputeTyped(Object AObject, void *PValue) override;                                              \
    };
BU_DD_COLUMN(TpxDDCPid, TpxDDCField, TbuDataContainer *)
BU_DD_COLUMN(TpxDDCName, TpxDDCField, TbuDataContainer *)
BU_DD_COLUMN(TpxDDCRefName, TpxDDCField, TbuDataContainer *)
BU_DD_COLUMN(TpxDDCCaption, TpxDDCField, TbuDataContainer *)
BU_DD_COLUMN(TpxDDCFlds, TpxDDCField, TbuDataContainer *)
BU_DD_COLUMN(TpxDDCRecs, TpxDDCField, TbuDataContainer *)
BU_DD_COLUMN(TpxDDCIsSQL, TpxDDCField, TbuDataContainer *)
BU_DD_COLUMN(TpxDDFPid, TpxDDFField, TbuField *)
BU_DD_COLUMN(TpxDDFContName, TpxDDFField, TbuField *)
BU_DD_COLUMN(TpxDDFName, TpxDDFField, TbuField *)
BU_DD_COLUMN(TpxDDFRefName, TpxDDFField, TbuField *)
#undef BU_DD_COLUMN
