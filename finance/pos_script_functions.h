#pragma once
// The finance program's functions for report scripts, lent as the object "bxPos": the client
// chosen in the main window and the reporting period of its balance-accounts tab. Ids reach the
// script as exact text, dates as date-times (0 for a period that is not chosen).

#include <QObject>
#include <QVariant>

class TPosScriptFunctions : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The main window's current client; "0" without a main window or a client.
    Q_INVOKABLE QString GetCurrentClientID() const;
    // [DtFrom, DtTo] of the balance-accounts tab, also while another tab is shown; [0, 0] while
    // the tab has no period.
    Q_INVOKABLE QVariantList GetAccRepPeriod() const;
};

// Lends "bxPos" to the scripts of the reports the program builds.
void RegisterPosScriptFunctions();
