#pragma once
// Service groups and services made from a service-group template (tmpl_sg_names, tmpl_details)
// in one transaction: a group per template group (the top one may be an existing group), its
// package subscription, a service per template line (or the package's services when the group
// has no lines and no subgroups). A failure rolls the run back and takes its rows out of the
// containers again.

#include "base/phisical_fields.h"
#include "containers/data_container.h"

#include <QString>

#include <functional>

// Where a run reports its progress.
struct TTemplateProgress
{
    std::function<void(const QString &Status)> SetStatus;
    std::function<void(int Max)> SetMaxPos;
    std::function<void()> NextPosition;
};

class TTemplateServices
{
public:
    TTemplateServices() = delete;

    // One run of template TemplateId for contract ContractId: new groups under Group (0: at the
    // top), or with IntoExistingGroup the top template group's services into Group. Dates 0
    // keep the defaults. The groups go into AContainer (null: service_groups). Returns the last
    // group made, null when none; raises (having rolled back) on failure, EAbort when the
    // closed-resources check declined.
    static TbuRecord Run(qint64 ContractId, qint64 TemplateId, bool IntoExistingGroup, qint64 Group, TDateTime ADate1,
                         TDateTime ADate2, TbuDataContainer *AContainer, const TTemplateProgress &Progress);

    // The program's check of closed resources before the commit (false: roll back); empty:
    // the run commits.
    using TClosedResourcesCheck = std::function<bool()>;
    static TClosedResourcesCheck &CheckClosedResources();
};
