#pragma once
// A date editor that may be empty (shown blank), and its value as TDateTime, 0 when empty.

#include "base/phisical_fields.h"

class QDateEdit;
class QDateTimeEdit;
class QString;
class QWidget;

void PrepareNullableDateEdit(QDateEdit *AEdit);
TDateTime DateEditValue(QDateEdit *AEdit);
void SetDateEditValue(QDateEdit *AEdit, TDateTime AValue);

// Typing into an empty date editor starts from today, so the typed dots move between the day,
// month and year; its calendar opens at today and speaks Russian.
void InstallDateTyping(QDateTimeEdit *AEdit);
// What the operator typed when it is no date; empty for a date or an empty editor.
QString UnacceptedDateText(QDateTimeEdit *AEdit);
// Before a dialog takes its dates: the first shown editor of AWindow that holds text which is no
// date (31.02.2026) gets the focus and the message says so; true when one was refused, so that
// the dialog never goes on with the editor's previous date.
bool RefuseUnacceptedDates(QWidget *AWindow);
