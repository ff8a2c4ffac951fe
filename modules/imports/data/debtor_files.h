#pragma once
// The debtor files the payments module imported, carried into the debtor list by the imports'
// routine (payments/data/debtors.h reads and keeps the files and the list).

#include <QList>
#include <QtGlobal>

class TbuDBConnection;

namespace TDebtorFiles {

// Carries files (AKind 0) or lines (AKind 1) into the debtor list in one call; commits, and
// rolls everything back when it fails.
void Process(TbuDBConnection *ADB, int AKind, const QList<qint64> &AIds);

} // namespace TDebtorFiles
