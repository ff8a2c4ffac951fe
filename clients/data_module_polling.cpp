// The equipment poll is the resources module's; the data module passes its database and the
// list hook on.
#include "data_module.h"

#include "resources/equipment_poll_progress.h"

void TDM::ScanWiresStatus(QWidget *AOwner, qint32 ScanByType, qint64 ScanByID, TbuRecordSet *WiresRecords)
{
    ::ScanWiresStatus(AOwner, ScanByType, ScanByID, WiresRecords, Database(), DBConnection(),
                      [this](const QStringList &AFound) { if (ShowHardwWiresList) ShowHardwWiresList(this, AFound); });
}
