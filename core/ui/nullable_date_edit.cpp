#include "ui/nullable_date_edit.h"

#include <QDateEdit>

#include <cmath>

namespace {

// The empty value: the day the form library's dates count from.
const QDateTime kNoDate(QDate(1899, 12, 30), QTime(0, 0));

} // namespace

void PrepareNullableDateEdit(QDateEdit *AEdit)
{
    AEdit->setMinimumDateTime(kNoDate);
    AEdit->setSpecialValueText(QStringLiteral(" "));
    AEdit->setCalendarPopup(true);
    AEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    AEdit->setDateTime(kNoDate);
}

TDateTime DateEditValue(QDateEdit *AEdit)
{
    if (AEdit->dateTime() <= AEdit->minimumDateTime())
        return 0;
    return std::floor(QDateTimeToDateTime(QDateTime(AEdit->date(), QTime(0, 0))));
}

void SetDateEditValue(QDateEdit *AEdit, TDateTime AValue)
{
    AEdit->setDateTime(AValue <= 0 ? kNoDate : DateTimeToQDateTime(std::floor(AValue)));
}
