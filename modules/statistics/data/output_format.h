#pragma once
// How the statistics pages show durations and traffic volumes: seconds, minutes with their
// hundredths, minutes and seconds or hours, minutes and seconds; bytes, kilobytes, megabytes or
// gigabytes. The figures stay exact: a shown value is made from the decimal text by integer
// arithmetic (a fraction cut to two places), never through a double.

#include <QString>

enum TDurationOutputFormat { dofSeconds = 0, dofMinutes = 1, dofHours = 2, dofSecDiv60 = 3 };
enum TVolumeOutputFormat { vofKb = 0, vofMb = 1, vofGb = 2, vofBt = 3 };

// The built-in format texts of seconds, minutes and hours ("SS", "MM:SS", "HH:MM:SS").
QString DefaultDurationText(TDurationOutputFormat AFormat);
// The value as shown; a text that is no number is shown as it is. AText (empty: the built-in
// one) places the units: HH hours, MM minutes, SS seconds; the largest unit in it takes the whole
// rest, the others two digits; other characters stand as they are.
QString FormatDuration(const QString &ASeconds, TDurationOutputFormat AFormat, const QString &AText = QString());
// Kilobytes, megabytes and gigabytes are powers of the program's bytes per kilobyte.
QString FormatVolume(const QString &ABytes, TVolumeOutputFormat AFormat);

// The same value for a workbook cell: a number (a time value, in days, for a format of hours,
// minutes and seconds) and the cell's number format that shows it as the grid does; false when
// the value is no number or no format shows it.
bool DurationCell(const QString &ASeconds, TDurationOutputFormat AFormat, const QString &AText, double &AValue,
                  QString &ANumFormat);
bool VolumeCell(const QString &ABytes, TVolumeOutputFormat AFormat, double &AValue, QString &ANumFormat);

// The bytes per kilobyte the volumes are shown with (1024 until set; a value below 1 sets 1024).
qint64 VolumeCoeff();
void SetVolumeCoeff(qint64 ACoeff);

class TbuDBConnection;
// Bytes per kilobyte of the database: the whole part of the conversion coefficient of the value
// type "M", else the global parameter "use_bytes_in_kbytes" (0 when it is no whole number); 0
// and below give 1024.
qint64 ReadVolumeCoeff(TbuDBConnection *ADB);
// The same rule over the values read: whether "M" exists, its coefficient and the parameter, as texts.
qint64 VolumeCoeffOf(bool AHasM, const QString &ACoeff, const QString &AParam);
