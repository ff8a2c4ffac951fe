// The hook of the re-billing start (see the header).
#include "zones/zone_rebill.h"

TZoneRebillStart &ZoneRebillStart()
{
    // Built on the first call, so code that plugs a start in during static initialisation finds
    // the hook ready.
    static TZoneRebillStart hook;
    return hook;
}

TRebillResult StartZoneRebill(TbuDBConnection *ADB, QWidget *AOwner, TRebillEntity AEntity, qint64 AId,
                              TRebillObj AObj, bool AAsk, const QDate &ABegDt, const QString &AMess,
                              const std::function<bool(QDialog *)> &AExec)
{
    const TZoneRebillStart &start = ZoneRebillStart();
    // Calling an empty std::function would throw std::bad_function_call, hence the test.
    if (!start)
        return TRebillResult::NoRebill;
    return start(ADB, AOwner, AEntity, AId, AObj, AAsk, ABegDt, AMess, AExec);
}
