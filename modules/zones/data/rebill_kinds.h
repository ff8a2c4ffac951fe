#pragma once
// The kinds of a re-billing start: what changed, which records it re-rates, and how the start
// ended. The start itself belongs to billing; the zones manager reaches it by a hook.

#include <QtGlobal>

#include <functional>

class TbuDBConnection;

// In the order of the suite's own kinds and objects of a re-billing start.
enum class TRebillEntity { TariffPlan, TariffPlanGroup, TariffPack, Service, ServiceGroup, Wire, PhoneCode, Any };
enum class TRebillObj { Traffic, Unknowns, RecountCharges, Any };
// In the order of the suite's own results of a re-billing start.
enum class TRebillResult { Ok, Cancel, NoData, Error, NoRebill };

// How many rated calls wait for re-rating now, in the connection's transaction. The calls and
// their marks belong to billing, which the program plugs in with its re-billing start; unset, a
// change of codes or zones reports no marks (and offers no re-billing).
using TRebillMarksCount = std::function<qint64(TbuDBConnection *ADB)>;
TRebillMarksCount &RebillMarksCount();
