#pragma once
// The re-billing start after a change of codes or zones. The start (its check, dialog and job)
// lives in billing, above this module; the program plugs it in.

#include "zones/data/rebill_kinds.h"

#include <QDate>
#include <QString>

#include <functional>

class QDialog;
class QWidget;
class TbuDBConnection;

// Runs in the caller's open transaction; AExec shows the start dialog in place of its own exec.
using TZoneRebillStart =
    std::function<TRebillResult(TbuDBConnection *ADB, QWidget *AOwner, TRebillEntity AEntity, qint64 AId,
                                TRebillObj AObj, bool AAsk, const QDate &ABegDt, const QString &AMess,
                                const std::function<bool(QDialog *)> &AExec)>;

// The program's start; empty when the program has none.
TZoneRebillStart &ZoneRebillStart();

// The program's start, or NoRebill when it has none.
TRebillResult StartZoneRebill(TbuDBConnection *ADB, QWidget *AOwner, TRebillEntity AEntity, qint64 AId,
                              TRebillObj AObj, bool AAsk, const QDate &ABegDt, const QString &AMess,
                              const std::function<bool(QDialog *)> &AExec = {});
