// The data module's template members: forwarders to the packages module's template runs.
#include "data_module.h"

#include "packages/srv_template_services.h"

// The leading :: in the body is essential: without it the name would find this member, which has
// the same parameters, and the call would recurse without end.
TbuRecord TDM::SrvGrByTemplGenerate(qint64 ContractId, qint64 TemplateId, qint64 TemplateGroupID, TDateTime ADate1,
                                    TDateTime ADate2, TbuDataContainer *AContainer)
{
    return ::SrvGrByTemplGenerate(ContractId, TemplateId, TemplateGroupID, ADate1, ADate2, AContainer);
}

// There is no result, so a caller learns nothing here about how many services were added.
void TDM::AddServicesByTmpl(qint64 AContractId, qint64 AServiceGroupId, qint64 TemplateId, TDateTime ADate1,
                            TDateTime ADate2, TbuDataContainer *AContainer)
{
    ::AddServicesByTmpl(AContractId, AServiceGroupId, TemplateId, ADate1, ADate2, AContainer);
}
