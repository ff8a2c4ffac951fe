#pragma once
// What the clients main window tells each client tab frame. The window asks a frame for this
// interface (dynamic_cast) and tells only those that have it.

#include <QtGlobal>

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
