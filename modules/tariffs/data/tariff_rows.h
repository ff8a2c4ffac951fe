#pragma once
// The rules of tariff table rows as the tables frame applies them to the rows it shows: the same
// readings as the database's (db/tariffs/0110_tariffs_tariff_tables.sql), so that a row the frame marks is one the
// database would refuse today.
//   * a row is valid in [StartDay, EndDay), a null end is open;
//   * a band is [start, end) in minutes 0..1440 ("hhmm" or "hh:mm", "2400" = 1440); a band whose
//     start is after its end wraps midnight, both parts on the row's weekdays;
//   * weekdays are bits (bit 0 Sunday ... bit 6 Saturday);
//   * a value range is [from, to) in base units (the unit's factor applied); an upper bound of
//     -1, empty, or 0 above a positive lower bound is open; a row without unit or with both
//     bounds 0 applies to every value.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TTariffRow
{
    qint64 Id = 0;
    qint64 PlanId = 0;
    qint64 ZoneId = 0;
    bool Active = true;
    bool Incorrect = false;
    QDate StartDay;              // null: from always
    QDate EndDay;                // null: open
    QString TimeStart = QStringLiteral("0000");
    QString TimeEnd = QStringLiteral("2400");
    int Weekdays = 127;
    std::optional<double> ValueFrom, ValueTo;
    QString ValueType;           // empty: no range
    double ValueFactor = 1;      // base units of one unit of ValueType
    QList<qint64> CodeIds;       // linked destination codes; empty: the whole zone
    QStringList Masks;           // individual numbers
};

namespace TariffRows {

// Minute of the day of a band bound, 0..1440; -1 when the text does not read as one.
int TariffTimeToMinutes(const QString &ATime);

bool IsTariffRowValid(const TTariffRow &R);

// Whether two valid rows of one plan and zone would price the same usage.
bool TariffRowsConflict(const TTariffRow &A, const TTariffRow &B);

// Marks the active rows that are malformed or compete with another active row of their plan and
// zone; inactive rows keep their mark. One sort and a sweep over the periods: only rows whose
// periods meet are compared.
void MarkIncorrectTariffRows(QList<TTariffRow> &ARows);

// Splits the masks edit: commas separate (not inside single quotes), blanks around a token are
// cut, empty tokens skipped; sorted, without repeats.
QStringList SplitPhoneMasks(const QString &AText);

// Whether the text matches the search mask ignoring case: '?' stands for one character, '*' for
// any number of them, every other character for itself.
bool MatchesSearchMask(const QString &AText, const QString &AMask);

// The LIKE pattern of a search text for the database: upper case, '*' -> '%', '?' -> '_', the
// LIKE characters of the text escaped with '\\', wrapped in '%'. Empty when the text holds
// nothing but '*' and blanks (it would match everything).
QString SearchLikePattern(const QString &AText);

// The week of a day group: "[ ПН вт ... ]", Monday to Sunday, upper case for the days whose bit
// is set (bit 0 Sunday .. bit 6 Saturday).
QString WeekdaysText(int AWeekdays);

// The delete question for Count rows: "Удалить %d запис%s?".
QString DeleteRowsQuestion(int ACount);

} // namespace TariffRows
