#pragma once
// The short Russian caption of a period: one day, a whole month, a run of days in one month, or
// the two bounds. An open bound is 0; an end without time of day is exclusive.

#include "base/phisical_fields.h"

#include <QString>

QString PeriodCaption(TDateTime From, TDateTime To);
