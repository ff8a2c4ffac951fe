#pragma once
// The register the cash desk drives on this machine and the passwords it presents, from the
// local settings (section "fiscal"). No register is attached to these machines: the driver is
// the emulator, whose journal file ("journal_file", default fiscal_journal.txt in the user's
// data folder) holds every document it made. Passwords are settings, never logged.

#include "fiscal/fiscal_driver.h"
#include "fiscal/fiscal_wrapper.h"

#include <memory>

TFiscalPasswords CashDeskPasswords();
QString CashDeskJournalFile();
// The connection of the register's driver (its own settings: port, speed index, time-out in ms).
void SaveCashDeskConnection(int AComNumber, int ABaudRate, int ATimeout);
std::unique_ptr<IFiscalDriver> MakeCashDeskDriver();
// The process's one register (ECRDriver), made from MakeCashDeskDriver unless the program set
// another maker first; raises when no driver can be made (the next call tries again).
TDriver *CashDeskDriver();
