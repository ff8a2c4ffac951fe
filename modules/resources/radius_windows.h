#pragma once
// The windows over what the RADIUS and DHCP side of the network writes: the server's event log,
// the devices waiting to be bound to a client, and the addresses handed out from the pools.

#include "resources/data/radius_routines.h"
#include "shell/wire_history_grid.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;

// The event kinds of the log, sorted as the kind box lists them after "( все )".
QStringList RadiusLogEventKinds();

class TframeRadiusLog : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeRadiusLog(QWidget *Parent = nullptr);
    QComboBox *cbType = nullptr;
    QLineEdit *edMessage = nullptr;
    QPlainTextEdit *memMessage = nullptr;
    QSplitter *splMessage = nullptr;

protected:
    void DoRefresh() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

class TframeRadiusReadyToAssign : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeRadiusReadyToAssign(QWidget *Parent = nullptr);
    QAction *acAssignMacToClient = nullptr;
    // Binds the current row's device to its client after the question; commits at once.
    void AssignMacToClient();

protected:
    void DoRefresh() override;
};

class TframeRadiusPoolIPAddresses : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeRadiusPoolIPAddresses(QWidget *Parent = nullptr);

protected:
    void DoRefresh() override;
};

TframeRadiusLog *ShowRadiusLog(QWidget *AOwner, TbuDBConnection *ADB);
TframeRadiusReadyToAssign *ShowRadiusReadyToAssign(QWidget *AOwner, TbuDBConnection *ADB);
TframeRadiusPoolIPAddresses *ShowRadiusPoolIPAddresses(QWidget *AOwner, TbuDBConnection *ADB);

// The window classes of the histories, control lists and RADIUS windows in the class registry.
void RegisterRadiusClasses();
