#pragma once
// What the screens of the modules ask of the clients program's main window: its search, and
// going to an object or running a URL command. The main window implements it.

#include "ui/common_types.h"
#include "ui/url_commands.h"

#include <QString>

class TClientsMainFormRequests
{
public:
    virtual ~TClientsMainFormRequests() = default;
    virtual void SetSearchFlags(const QString &Flags) = 0;
    virtual void SetSearchStr(const QString &Text) = 0;
    virtual void SetGotoObjFlag(const QString &Obj) = 0;
    virtual void GoToObj(const TGoToRec &Rec) = 0;
    virtual void ProcessURLCommand(const TURLCommand &Command) = 0;
};
