/*
 * Builds the emulated register from the local settings and offers it as the process's shared
 * driver. CashDeskDriver installs the factory if none is set, and ECRDriver then supplies the
 * register. The connection settings are read when the factory runs, so values saved by
 * SaveCashDeskConnection do not by themselves reach a driver already made.
 */
#include "cashdesk/data/cash_desk_driver.h"

#include "base/global_config.h"
#include "fiscal/fiscal_emulator.h"

#include <QDir>
#include <QStandardPaths>

TFiscalPasswords CashDeskPasswords()
{
    TFiscalPasswords P;
    P.Operator = GlobalConfig()->ReadInteger(QStringLiteral("fiscal"), QStringLiteral("operator_password"), 1);
    P.Admin = GlobalConfig()->ReadInteger(QStringLiteral("fiscal"), QStringLiteral("admin_password"), 30);
    P.TaxInspector = GlobalConfig()->ReadInteger(QStringLiteral("fiscal"), QStringLiteral("ni_password"), 0);
    return P;
}

QString CashDeskJournalFile()
{
    QString Dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The default journal lies in this folder, which may not exist yet on a first run; mkpath does
    // nothing if it does.
    QDir().mkpath(Dir);
    return GlobalConfig()->ReadString(QStringLiteral("fiscal"), QStringLiteral("journal_file"),
                                      QDir(Dir).filePath(QStringLiteral("fiscal_journal.txt")));
}

TDriver *CashDeskDriver()
{
    // The passwords passed here are read once, at installation, while the lambda reads its
    // settings on each run.
    if (!HasSharedFiscalDriverFactory())
        SetSharedFiscalDriverFactory([] { return MakeCashDeskDriver(); }, CashDeskPasswords());
    return ECRDriver();
}

void SaveCashDeskConnection(int AComNumber, int ABaudRate, int ATimeout)
{
    GlobalConfig()->WriteInteger(QStringLiteral("fiscal"), QStringLiteral("com_number"), AComNumber);
    GlobalConfig()->WriteInteger(QStringLiteral("fiscal"), QStringLiteral("baud_rate"), ABaudRate);
    GlobalConfig()->WriteInteger(QStringLiteral("fiscal"), QStringLiteral("timeout"), ATimeout);
}

std::unique_ptr<IFiscalDriver> MakeCashDeskDriver()
{
    auto Emu = std::make_unique<TFiscalEmulator>(CashDeskJournalFile());
    Emu->SetOperatorPassword(CashDeskPasswords().Operator);
    Emu->Set(QStringLiteral("ComNumber"), GlobalConfig()->ReadInteger(QStringLiteral("fiscal"), QStringLiteral("com_number"), 1));
    Emu->Set(QStringLiteral("BaudRate"), GlobalConfig()->ReadInteger(QStringLiteral("fiscal"), QStringLiteral("baud_rate"), 6));
    Emu->Set(QStringLiteral("Timeout"), GlobalConfig()->ReadInteger(QStringLiteral("fiscal"), QStringLiteral("timeout"), 1000));
    return Emu;
}
