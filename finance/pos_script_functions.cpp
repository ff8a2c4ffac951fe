// The finance program's script functions (see the header).
#include "pos_script_functions.h"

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
    if (!a || !a->chkPeriod || !a->chkPeriod->isChecked())
        return {0, 0};
    return {QDateTime(a->edFrom->date(), QTime(0, 0)), QDateTime(a->edTo->date(), QTime(0, 0))};
}

void RegisterPosScriptFunctions()
{
    static TPosScriptFunctions functions;
    RegisterScriptObject(QStringLiteral("bxPos"), [] { return static_cast<QObject *>(&functions); });
}
