#pragma once
// A date editor that may be empty (shown blank), and its value as TDateTime, 0 when empty.

#include "base/phisical_fields.h"

class QDateEdit;

void PrepareNullableDateEdit(QDateEdit *AEdit);
TDateTime DateEditValue(QDateEdit *AEdit);
void SetDateEditValue(QDateEdit *AEdit, TDateTime AValue);
