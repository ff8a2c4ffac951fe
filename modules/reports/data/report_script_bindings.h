#pragma once
// The report module's part of the script vocabulary: the data components and their records,
// the engine's field types and run modes, and numbers and money in Russian words (exact to the
// kopeck: amounts come as decimal texts, never as doubles).

#include "report/report_decimal.h"
#include "reports/data/report_components.h"

class TrBindingRegistry;

// Adds the module's classes and functions to a registry; the global one is done once by
// AttachComponents and by the report module itself.
void RegisterReportsBindings(TrBindingRegistry &Registry);
void RegisterReportsBindings();
// File dates, relative names and the system's regional settings (part of the above).
void RegisterSysUtilsBindings(TrBindingRegistry &Registry);

// The running report's id, for the script's own user settings ("ReportSupport\UserSettings\<id>").
void SetScriptReportID(class TrScriptBindings &Bindings, qint64 ReportID);
// The run's parameter set, for CurrentRecord, CurrentRecordset, ContextName and ContextCode.
void SetScriptParams(class TrScriptBindings &Bindings, class TbvxReportParams *Params);

// Ten-thousandths of a decimal amount, as the words routines take it; raises past the range.
qint64 AmountToRaw(const TrDecimal &Amount);
