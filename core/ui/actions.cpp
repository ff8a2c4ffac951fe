/*
 * Gives QAction replaceable execute and update handlers and refreshes the shown actions at idle
 * time. A trigger passes through Triggered, which may undo the toggle, to Execute and its handler.
 * An action registers with the single updater when built and leaves it when destroyed. Before the
 * event loop blocks, the updater runs a throttled round of Update over the registered actions.
 */
#include "ui/actions.h"

#include "ui/application.h"
#include "ui/image_list.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <vector>

TbvxAction::TbvxAction(QObject *Parent) : QAction(Parent)
{
    connect(this, &QAction::triggered, this, [this](bool checked) { GuardedCall([&] { Triggered(checked); }); });
    TActionIdleUpdater::Instance().Add(this);
}

TbvxAction::TbvxAction(const QString &Name, const QString &Caption, QObject *Parent) : TbvxAction(Parent)
{
    setObjectName(Name);
    setText(Caption);
}

TbvxAction::~TbvxAction()
{
    TActionIdleUpdater::Instance().Remove(this);
}

void TbvxAction::SetImageIndex(int Value)
{
    FImageIndex = Value;
    ApplyImage();
}

void TbvxAction::SetImages(TbvxImageList *Value)
{
    FImages = Value;
    ApplyImage();
}

void TbvxAction::ApplyImage()
{
    if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count())
        setIcon(FImages->Icon(FImageIndex));
    else
        setIcon(QIcon());
}

void TbvxAction::SetAutoCheck(bool Value)
{
    FAutoCheck = Value;
    if (Value)
        setCheckable(true);
}

void TbvxAction::SetChecked(bool Value)
{
    setCheckable(true);
    setChecked(Value);
}

void TbvxAction::Triggered(bool Checked)
{
    // QAction toggles a checkable action before it reports the trigger; without AutoCheck the
    // state is the handler's to change.
    if (isCheckable() && !FAutoCheck) {
        // With signals blocked, listeners of toggled do not hear the undoing as a second change.
        const QSignalBlocker block(this);
        setChecked(!Checked);
    }
    Execute();
}

bool TbvxAction::Execute()
{
    if (!isEnabled() || !OnExecute)
        return false;
    OnExecute(this);
    return true;
}

bool TbvxAction::Update()
{
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    if (FDisableIfNoHandler && !OnExecute)
        setEnabled(false);
    return false;
}

bool TbvxAction::IsShown() const
{
    if (!isVisible())
        return false;
    for (QObject *o : associatedObjects())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->isVisible())
            return true;
    if (auto *w = qobject_cast<QWidget *>(parent()); w && w->isVisible())
        return true;
    return false;
}

// ---- idle updater ----

TActionIdleUpdater &TActionIdleUpdater::Instance()
{
    // As it is never deleted, an action destroyed late during exit can still call Remove.
    static TActionIdleUpdater *instance = new TActionIdleUpdater(); // lives as long as the process
    return *instance;
}

TActionIdleUpdater::TActionIdleUpdater()
{
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [] {}); // only wakes the loop, which then goes idle again
    if (auto *dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()
                                                                  ? QCoreApplication::instance()->thread()
                                                                  : QThread::currentThread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TActionIdleUpdater::AboutToBlock);
}

void TActionIdleUpdater::Add(TbvxAction *Action)
{
    FActions.insert(Action);
}

void TActionIdleUpdater::Remove(TbvxAction *Action)
{
    FActions.erase(Action);
}

void TActionIdleUpdater::AboutToBlock()
{
    // A handler that opens a nested event loop leads back here while its round is still running;
    // FInRound stops a second round inside the first.
    if (FInRound || FActions.empty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With the default 100 ms, going idle 30 ms after the last round starts the timer for 70 ms.
    // Its timeout wakes the loop, which comes here again and runs the round; without it a quiet
    // loop would sleep on stale actions.
    if (FLastRound >= 0 && now - FLastRound < FThrottleMs) {
        if (!FTimer->isActive())
            FTimer->start(int(FThrottleMs - (now - FLastRound)));
        return;
    }
    FLastRound = now;
    UpdateActions();
}

// A direct call ignores the throttle and leaves FLastRound alone, so it does not postpone the next
// idle round.
int TActionIdleUpdater::UpdateActions()
{
    FInRound = true;
    ++FRounds;
    int ran = 0;
    // A handler may free actions: walk a copy and skip the ones gone meanwhile.
    std::vector<QPointer<TbvxAction>> actions(FActions.begin(), FActions.end());
    for (const QPointer<TbvxAction> &a : actions) {
        if (!a || !FActions.count(a.data()) || !a->IsShown())
            continue;
        // The guard wraps one action, not the loop, so a failure it handles ends only that
        // action's update.
        GuardedCall([&] {
            if (a->Update())
                ++ran;
        });
    }
    FInRound = false;
    return ran;
}
