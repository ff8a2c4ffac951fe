#pragma once
// The pages of the notifications module that the cards of the modules below it show: the list
// of an object's notifications and a service group's atypical-activity alerts. The cards know
// them by this interface only; the notifications module fills the panes in when the program
// registers its classes (RegisterNotificationHooks). In a program without that module they stay
// empty and the cards keep those pages hidden.

#include "containers/container_types.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;
class QWidget;
class TbuDataContainer;
class TbuDBConnection;

// What a page shows; the first four are the codes of the notifications' object kinds.
enum class TNotificationPaneKind { SrvGroup = 0, Contract = 1, Client = 2, Account = 3, ActivityAlerts = 4 };

// A page made on a card. The card's parent widget owns it.
class INotificationPane
{
public:
    virtual ~INotificationPane() = default;
    // The object whose page it is.
    virtual qint64 PaneObjectId() const = 0;
    // Reads its rows again.
    virtual void RefreshPane() = 0;
    // A service group's pages follow the class chosen on its card.
    virtual void SetPaneServiceClass(const QString &AClass) = 0;
};

// The card a page is made on: its writes wait for the card's OK (or go with its Cancel).
struct TNotificationPaneHost
{
    QObject *Owner = nullptr;
    // The page of the card's tabs, with its layout.
    QWidget *Parent = nullptr;
    TbuDataContainer *Container = nullptr;
    TbuRecord Record = nullptr;
    qint64 Id = 0;
    // A service group's class.
    QString ServiceClass;
};

struct TNotificationPanes
{
    // The page is offered: the installation and the user use it (AConn: the card's connection).
    std::function<bool(TNotificationPaneKind AKind, TbuDBConnection *AConn)> IsEnabled;
    // Makes the page on AHost.Parent, loaded and shown; raises when a step fails.
    std::function<INotificationPane *(TNotificationPaneKind AKind, const TNotificationPaneHost &AHost)> Create;
};

TNotificationPanes &NotificationPanes();
// False when no module filled the panes in.
bool NotificationPaneEnabled(TNotificationPaneKind AKind, TbuDBConnection *AConn = nullptr);
// Null when no module filled the panes in.
INotificationPane *CreateNotificationPane(TNotificationPaneKind AKind, const TNotificationPaneHost &AHost);
