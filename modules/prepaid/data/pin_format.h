#pragma once
// The displayed form of a PIN card number and the text report of a card generation run.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Fills the '#' of AMask: the prefix from the left, then the number with its suffix right-aligned
// and padded with zeros on the left; other characters stay. An empty mask gives the number.
// False with an empty result when the parts do not fit the placeholders.
bool FormatPINCardNumber(const QString &ANumber, const QString &APrefix, const QString &ASuffix, const QString &AMask,
                         QString &ARes);

// The number as the card screens show it: formatted by the mask, or as stored when it does not fit.
QString DisplayPINCardNumber(const QString &AName, const QString &AMask);

// A generation run as its report prints it: every value as text.
struct TPinGenRun
{
    qint64 GenId = 0;
    QString GenDt, WireType, State, StartWireName, WireQty, PinLength, ModeAccount, CardNumberFmt, NominalName,
        Currency, QtyUnits, ExpiredPeriod, ExpiredQty, Note;
};

struct TPinCardLine
{
    QString Name, PinCode;
};

// The lines of the report of a run with its cards, in the order given.
QStringList BuildPinGenReport(const TPinGenRun &ARun, const QList<TPinCardLine> &ACards);

// Saves the lines as UTF-16 (little-endian, byte-order mark, CR LF) under AFolder as
// "genyymmdd.log", or "genyymmdd_N.log" with the first free N: an earlier report is never
// overwritten. The folder is made when missing; the file is readable by its owner only. Gives
// the path; raises when the file cannot be written.
QString SavePinGenReport(const QString &AFolder, const QDate &ADay, const QStringList &ALines);

// The folder of the reports: "Logs" in the user's private data folder.
QString PinGenReportFolder();
