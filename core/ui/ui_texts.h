#pragma once
// The Russian interface texts shared by the forms and frames of every program, the period
// presets and the month names, and the ready-made confirmations.
//
// Every text is one program-wide value: forms copy it into their controls when they localise
// themselves, so that a changed value reaches every form created afterwards. Texts with the
// same content are still separate values. The four captions of message boxes live with the
// message boxes (base/message_sink.h) so that the lower layers can use them.

#include "base/message_sink.h"

#include <QString>

#include <array>
#include <cstddef>

class QObject;

// Version line: major, minor, release, build and a free text.
extern QString swVersionFmt;

// Dialog buttons.
extern QString swBtnOK, swBtnCancel, swBtnSelect, swBtnClose, swBtnApply, swBtnYes, swBtnNo, swBtnRetry,
    swBtnAbort, swBtnIgnore, swBtnHelp;

// Actions. swActChoice starts the caption of a frame opened for selection.
extern QString swActSelect, swActSelectAll, swActNew, swActNewAsCopy, swActView, swActEdit, swActDelete,
    swActRefresh, swActRefreshRefs, swActAdd, swActRun, swActCreate, swActChoice;

// Questions and notices; swAccessDenied is shown when a right is missing.
extern QString swQueryExit, swInfoCopied, swQueryDeleteAddressPart, swQuerySaveChanges, swQueryDoYouReally,
    swQueryDelete, swQueryDeleteName, swQueryDeleteRecord, swQueryDeleteSelected, swQueryAbsolutely,
    swAccessDenied;

// Conjunctions of filter descriptions.
extern QString swAnd, swOr;

// Empty and special choices: first items of combo boxes and menus, the grid's filter, format,
// total, sort and group menus, extra and remaining groups.
extern QString swAll, swNone, swDefault, swAny, swNotGivenM, swNotGivenF, swNotGivenN, swAllFilters, swAllFormats,
    swAllTotals, swListFmt, swNoFilter, swNoSort, swNoGroup, swExtra, swOthers;

// The period and time selectors.
extern QString swPeriod, swFromShort, swPeriodFrom, swToShort, swPeriodTo, swTimeFrom, swTimeTo, swTime, swInterval,
    swMinutesShort, swHoursShort, swDaysShort, swPeriodTooLong;

// Check box of the message dialog.
extern QString swRepeatForAll;

// Grid states.
extern QString swRunQuery, swNoData, swFilter, swReadOnly;

// Input checks: a prefix text followed by the reason.
extern QString swMaskError, swMaskDigits, swMaskRange, swPortError, swPortDigits, swPortRange, swRangeError,
    swRangeEmpty, swRangeSameLength, swRangeDigits, swRangeOrder;

// The wait window of long operations.
extern QString swBreak, swBreaking, swForceBreak, swForceBreaking, swBreakError;

// Tool tips of search boxes: plain, and with the search by id.
extern QString swSearchHint, swSearchHintWithID;

// Period presets and months.
extern QString swPeriodToday, swPeriodYesterday, swPeriodWeek, swPeriodLastWeek, swPeriodMonth, swPeriodLastMonth,
    swPeriodYear, swPeriodLastYear;
extern QString swJanuary, swFebruary, swMarch, swApril, swMay, swJune, swJuly, swAugust, swSeptember, swOctober,
    swNovember, swDecember;

enum TPeriod { pdAll, pdToday, pdYesterday, pdWeek, pdLastWeek, pdMonth, pdLastMonth, pdYear, pdLastYear };

// The names of the presets ("( все )" for pdAll), filled from the texts at start-up.
struct TPeriodNames
{
    std::array<QString, 9> Items;
    QString &operator[](TPeriod p) { return Items.at(size_t(p)); }
    const QString &operator[](TPeriod p) const { return Items.at(size_t(p)); }
};
extern TPeriodNames PeriodNames;

// The month names indexed 1 to 12, filled from the texts at start-up.
struct TMonthNames
{
    std::array<QString, 12> Items;
    QString &operator[](int month) { return Items.at(size_t(month - 1)); }
    const QString &operator[](int month) const { return Items.at(size_t(month - 1)); }
};
extern TMonthNames MonthNames;

// The name of month 1 to 12; an empty text for any other number.
QString GetMonthName(int month);

// The ready-made confirmations: OK and Cancel boxes, true when OK was pressed.
bool ConfirmAbsolutely(QObject *component); // Cancel is the default button
bool ConfirmDelete(QObject *component);
bool ConfirmDeleteName(QObject *component, const QString &name);
bool ConfirmDeleteRecord(QObject *component);
