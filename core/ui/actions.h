#pragma once
// The action of every window: a QAction with the form library's Category, Tag, ImageIndex,
// OnExecute and OnUpdate. The idle updater runs OnUpdate of the actions that show somewhere
// when the event loop is about to wait, at most once per throttle interval, as the form library
// updates its actions at idle time. Execute and update run guarded (ui/application.h).

#include "ui/image_list.h"

#include <QAction>
#include <QPointer>
#include <QString>

#include <functional>
#include <set>

class QTimer;

class TbvxAction : public QAction
{
    Q_OBJECT
public:
    using TActionEvent = std::function<void(TbvxAction *Sender)>;

    explicit TbvxAction(QObject *Parent = nullptr);
    TbvxAction(const QString &Name, const QString &Caption, QObject *Parent);
    ~TbvxAction() override;

    const QString &Category() const { return FCategory; }
    void SetCategory(const QString &Value) { FCategory = Value; }
    qint64 Tag() const { return FTag; }
    void SetTag(qint64 Value) { FTag = Value; }
    // The picture is taken from Images at ImageIndex; -1 shows none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    TbvxImageList *Images() const { return FImages; }
    void SetImages(TbvxImageList *Value);
    // Checking the action by triggering it; off, a trigger leaves the checked state alone.
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value);
    // Checked makes the action checkable.
    void SetChecked(bool Value);
    // An action without OnExecute is disabled by the updater.
    bool DisableIfNoHandler() const { return FDisableIfNoHandler; }
    void SetDisableIfNoHandler(bool Value) { FDisableIfNoHandler = Value; }

    TActionEvent OnExecute;
    TActionEvent OnUpdate;

    // Runs OnExecute when the action is enabled; true when a handler ran.
    virtual bool Execute();
    // Runs OnUpdate; without it, applies DisableIfNoHandler. True when OnUpdate ran.
    virtual bool Update();
    // Whether the updater should update it: some widget shows the action, or its parent widget
    // is visible.
    bool IsShown() const;

private:
    void Triggered(bool Checked);
    void ApplyImage();

    QString FCategory;
    qint64 FTag = 0;
    int FImageIndex = -1;
    QPointer<TbvxImageList> FImages;
    bool FAutoCheck = false;
    bool FDisableIfNoHandler = true;
    bool FReverting = false;
};

// Runs the OnUpdate handlers of the shown actions when the event loop goes idle.
class TActionIdleUpdater : public QObject
{
    Q_OBJECT
public:
    static TActionIdleUpdater &Instance();

    // At most one round per interval, in milliseconds (default 100).
    int ThrottleMs() const { return FThrottleMs; }
    void SetThrottleMs(int Value) { FThrottleMs = Value; }
    // One round now: every shown action's Update, guarded; returns how many ran an OnUpdate.
    int UpdateActions();
    int Rounds() const { return FRounds; }

    void Add(TbvxAction *Action);
    void Remove(TbvxAction *Action);

private:
    TActionIdleUpdater();
    void AboutToBlock();

    std::set<TbvxAction *> FActions;
    int FThrottleMs = 100;
    qint64 FLastRound = -1;
    int FRounds = 0;
    bool FInRound = false;
    QTimer *FTimer = nullptr;
};
