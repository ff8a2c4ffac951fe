#pragma once
// How the statistics pages show durations and traffic volumes: seconds, minutes with their
// hundredths, minutes and seconds or hours, minutes and seconds; bytes, kilobytes, megabytes or
// gigabytes. The figures stay exact: a shown value is made from the decimal text by integer
// arithmetic (a fraction cut to two places), never through a double.

#include <QString>

enum TDurationOutputFormat { dofSeconds = 0, dofMinutes = 1, dofHours = 2, dofSecDiv60 = 3 };
enum TVolumeOutputFormat { vofKb = 0, vofMb = 1, vofGb = 2, vofBt = 3 };

// The value as shown; a text that is no number is shown as it is.
QString FormatDuration(const QString &ASeconds, TDurationOutputFormat AFormat);
QString FormatVolume(const QString &ABytes, TVolumeOutputFormat AFormat);
