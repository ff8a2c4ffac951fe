#pragma once
// The reset of the passwords of all the web logins of a contract or a service group: asked,
// then run in the progress window in one transaction of its own.

#include "clientcard/data/web_user_routines.h"

#include <QtGlobal>

class QObject;
class TbuDataContainer;

// Container (the container the object is shown in, or nil for the database's own) gives the
// object's name for the error. True when the reset ran; false on Cancel or a failure, which is
// shown with the object's name.
bool WWWResetPasswords(QObject *AOwner, TWWWResetKind AKind, qint64 AId, TbuDataContainer *AContainer);
