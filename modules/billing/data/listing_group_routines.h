#pragma once
// The owner of a service group as a listing run needs it at the moment it runs: the group's own
// name and its client's code, read again from the database (the list shown may be old).

#include "billing/data/call_listings.h"

class TbuDBConnection;

// The group as it is now; raises "Не найдена группа услуг ServiceGroupID=%d" when it is gone and
// "Не найден клиент для ServiceGroupID=%d" when no client stands behind its contract.
TListingGroup ListingGroupNow(TbuDBConnection *ADB, const TListingGroup &AGroup);
