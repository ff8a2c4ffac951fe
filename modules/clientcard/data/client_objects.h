#pragma once
// The small types the actions on a client's objects share with the panes that call them.

#include "containers/data_container.h"

#include <QList>

using TRecordList = QList<TbuRecord>;

// The default action of the close and open dialog (TCloseAction of that dialog; the form
// library's TCloseAction of closing windows already holds the name here).
enum TCloseResAction { caClose, caOpen };
