#pragma once
// The equipment poll of resources under the progress window.

#include "containers/data_container.h"

#include <QStringList>

#include <functional>

class QWidget;
class TbuDatabase;
class TbuDBConnection;

// Runs TEquipmentPoll over ADatabase and ADB under a progress window over AOwner; a failure
// is shown in a message box, a cancel silently. AShowFound gets the names the SNMP poll found.
void ScanWiresStatus(QWidget *AOwner, qint32 ScanByType, qint64 ScanByID, TbuRecordSet *WiresRecords,
                     TbuDatabase *ADatabase, TbuDBConnection *ADB,
                     const std::function<void(const QStringList &AFound)> &AShowFound = {});
// The same over the session's database and connection.
void ScanWiresStatus(QWidget *AOwner, qint32 ScanByType, qint64 ScanByID, TbuRecordSet *WiresRecords);
