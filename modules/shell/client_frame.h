#pragma once
// What the clients main window tells each client tab frame. The window asks a frame for this
// interface (dynamic_cast) and tells only those that have it.

#include "ui/common_types.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class IClientFrame
{
public:
    virtual ~IClientFrame() = default;
    // Once, right after the frame's Init, before it is first shown.
    virtual void AfterInit() = 0;
    // The client to show; 0 is none. A frame reloads only when the id differs from the one it shows.
    virtual void UpdateClient(qint64 ClientID) = 0;
    // The user settings changed; the frame re-reads what it takes from them.
    virtual void ConfigChanged() = 0;
};

// The client list on the left of the main window, created by class name ("TframeClientList") so
// that the window and the list are built apart. The window sets the two events.
class IClientListFrame
{
public:
    virtual ~IClientListFrame() = default;
    // The current row changed (ADblClick false) or a row was double-clicked; ClientID 0 = none.
    std::function<void(qint64 ClientID, bool ADblClick)> OnClickOrDblClick;
    // A search, a search in the found rows or a clear ended.
    std::function<void()> OnAfterSearch;
    // Client rows of the result, for the status bar's "Найдено клиентов: ".
    virtual int FoundClientsCount() const = 0;
    // Command-line and navigation requests: the search kinds by object codes, then the text.
    virtual void SetSearchFlags(const QString &Flags) = 0;
    virtual void SetSearchStr(const QString &Text) = 0;
    // The current row's client and resource names for the window's caption; empty when none.
    virtual QString ClientName() { return {}; }
    virtual QString WireName() { return {}; }
    // Navigation to an object by its kind's code and key; the kind ticked for later searches.
    virtual void GoToObj(const TGoToRec &) {}
    virtual void SetGotoObjFlag(const QString &) {}
};
