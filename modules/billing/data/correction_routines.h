#pragma once
// The corrections that bxBilling starts on the server: of the documents that disagree with
// their charges, and of one month's periodic charges. Each runs as one unit of work and comes
// back with the protocol the server wrote under the session's log reference.

#include "bills/data/bill_edit.h"

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

// A month the periodic correction offers: its first day and name; a separator goes before it
// when the months cross into the previous year.
struct TCorrectionMonth
{
    QDate First;
    QString Name;
    bool SeparatorBefore = false;
};

// The global parameter "begin_bill_date" ("dd.MM.yyyy") as a date; invalid when empty or no date.
QDate ParseBeginBillDate(const QString &AText);
// Six months ending with the month of ADate, newest first; empty for an invalid date.
QList<TCorrectionMonth> PeriodicCorrectionMonths(const QDate &ADate);
// The month's name as the menu shows it, "Январь".."Декабрь".
QString CorrectionMonthName(int AMonth);

// The session's protocol of its last run (rows by id); empty when there is none.
QList<TBillEdit::TLogRow> LastBillRunLog(TbuDBConnection *ADB);
// do_bill_correction, committed; a failure is rolled back and raised with the server's text
// ("Ошибка корректировки счета: ...").
QList<TBillEdit::TLogRow> RunBillCorrection(TbuDBConnection *ADB);
// do_periodic_correction for the month of AMonth, committed, else rolled back and raised.
QList<TBillEdit::TLogRow> RunPeriodicCorrection(TbuDBConnection *ADB, const QDate &AMonth);
