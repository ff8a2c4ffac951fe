#pragma once
// Date literals for SQL texts made while no connection is at hand (the session's "dd.mm.yyyy"
// form); with a connection the engine asks it.

#include "base/phisical_fields.h"

#include <QString>

QString FallbackFormatDateTime(TDateTime AValue, bool IncludeTime);
QString FallbackFormatTime(TDateTime AValue);
