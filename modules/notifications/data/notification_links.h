#pragma once
// The clients tree's filter by notifications (clientcard/select_services.h).

#include "clientcard/data/service_choice_routines.h"

#include <QString>

// The condition on the tree's objects of AKind (t.id) that have notifications (ALinkMode 1) or
// have none (2); empty for a kind that has no notifications or another mode.
QString NotificationLinkCondition(TClientSelectObject AKind, int ALinkMode);
