#pragma once
// The numbering of the selected contracts: asked, then run in the progress window in one
// transaction of its own.

#include "containers/data_container.h"

#include <QList>

#include <functional>

class QObject;

// Records are rows of the client contracts (or of a clone of them). ACheck is the marked
// contracts' check after the numbering (true: commit; none: commit). True when the numbering
// was committed; false on Cancel, a declined check, or a failure, which is shown with the name
// of its contract.
bool NumerateContracts(QObject *AOwner, const QList<TbuRecord> &ARecords, const std::function<bool()> &ACheck);
