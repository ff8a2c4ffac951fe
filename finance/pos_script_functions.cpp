// The finance program's script functions (see the header).
#include "pos_script_functions.h"
#include "ui/period_selector.h"

#include "accounts_tab.h"
#include "main_window.h"

#include "report/report_script.h"
#include "ui/data_module.h"

#include <QCheckBox>
#include <QDateEdit>

namespace {

TfrmMain *Main()
{
    return qobject_cast<TfrmMain *>(frmMain.data());
}

} // namespace

QString TPosScriptFunctions::GetCurrentClientID() const
{
    TfrmMain *m = Main();
    return QString::number(m ? m->ClientID() : 0);
}

QVariantList TPosScriptFunctions::GetAccRepPeriod() const
{
    TfrmMain *m = Main();
    TframeFinanceAccounts *a = m ? m->frameAccounts : nullptr;
    if (!a || !a->FBalancePeriod)
        return {0, 0};
    // An open end is 0.
    QVariant from, to;
    a->FBalancePeriod->GetPeriod(from, to);
    const auto day = [](const QVariant &V) { return V.isNull() ? QVariant(0) : QVariant(QDateTime(V.toDateTime().date(), QTime(0, 0))); };
    return {day(from), day(to)};
}

void RegisterPosScriptFunctions()
{
    static TPosScriptFunctions functions;
    RegisterScriptObject(QStringLiteral("bxPos"), [] { return static_cast<QObject *>(&functions); });
}
