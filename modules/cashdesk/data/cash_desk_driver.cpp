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
    QDir().mkpath(Dir);
    return GlobalConfig()->ReadString(QStringLiteral("fiscal"), QStringLiteral("journal_file"),
                                      QDir(Dir).filePath(QStringLiteral("fiscal_journal.txt")));
}

TDriver *CashDeskDriver()
{
    if (!HasSharedFiscalDriverFactory())
        SetSharedFiscalDriverFactory([] { return MakeCashDeskDriver(); }, CashDeskPasswords());
    return ECRDriver();
}

std::unique_ptr<IFiscalDriver> MakeCashDeskDriver()
{
    auto Emu = std::make_unique<TFiscalEmulator>(CashDeskJournalFile());
    Emu->SetOperatorPassword(CashDeskPasswords().Operator);
    return Emu;
}
