/*
 * Keeps the idle procedures as cells with a parallel list of serial numbers and runs them in order
 * when the connection is idle. Registration and removal change both lists together, so a run can
 * find a cell by its serial even after the positions have shifted.
 */
#include "session/session_idle.h"

#include "session/session_p.h"

#include <QCoreApplication>

#include <algorithm>

void TSessionIdleWork::RegDBIdleProc(const TDBIdleProc &Proc)
{
    FIdleProcsList.push_back(Proc);
    // The counter is not reset when the lists are cleared, so a run in progress cannot take a new
    // cell for an old one.
    FIdleProcSerials.push_back(++FNextIdleProcSerial);
}

void TSessionIdleWork::UnRegDBIdleProc(const TDBIdleProc &Proc)
{
    // Searched from the end: of two equal registrations the later one goes, and one call removes
    // one cell.
    for (size_t i = FIdleProcsList.size(); i-- > 0;) {
        if (FIdleProcsList[i].Code == Proc.Code && FIdleProcsList[i].Object == Proc.Object) {
            FIdleProcsList.erase(FIdleProcsList.begin() + qsizetype(i));
            FIdleProcSerials.erase(FIdleProcSerials.begin() + qsizetype(i));
            return;
        }
    }
}

void TSessionIdleWork::UnRegAllNotifyEvents()
{
    FIdleProcsList.clear();
    FIdleProcSerials.clear();
}

void TSessionIdleWork::DoTimerIdle(TbuDBConnection *Sender)
{
    if (QCoreApplication::closingDown() || FIsOnIdle)
        return;
    struct TIdleGuard
    {
        bool &Flag;
        explicit TIdleGuard(bool &f) : Flag(f) { Flag = true; }
        ~TIdleGuard() { Flag = false; }
    } guard(FIsOnIdle);

    // The cells of the moment the run starts: one registered meanwhile waits for the next run,
    // one removed meanwhile (its object may be gone) is not called.
    const std::vector<quint64> run = FIdleProcSerials;
    for (const quint64 serial : run) {
        const auto at = std::find(FIdleProcSerials.begin(), FIdleProcSerials.end(), serial);
        if (at == FIdleProcSerials.end())
            continue;
        // A copy, since the procedure may unregister itself or register others and so move or
        // destroy the list's element during its own call.
        const TDBIdleProc proc = FIdleProcsList[size_t(at - FIdleProcSerials.begin())];
        if (!proc.Proc)
            continue;
        const QString from = proc.ClassName.isEmpty() ? QStringLiteral("unknown") : proc.ClassName;
        try {
            proc.Proc(Sender);
        } catch (const std::exception &e) {
            const auto *ex = dynamic_cast<const Exception *>(&e);
            d.Log.ErrorLog(QStringLiteral("Error on DBIdle proc from %1: %2")
                               .arg(from, ex ? ex->Message() : QString::fromUtf8(e.what())));
            d.Messages.HandleApplicationException(e);
        } catch (...) {
            d.Log.ErrorLog(
                QStringLiteral("Error on DBIdle proc from %1: %2").arg(from, QStringLiteral("unknown error")));
        }
    }
    // The guard is still alive here, so an idle event raised by these messages returns at once.
    if (d.FProcessMessagesOnIdle)
        QCoreApplication::processEvents();
}
