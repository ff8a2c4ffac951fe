// The finance program's script functions (see the header).
#include "pos_script_functions.h"
#include "ui/period_selector.h"

#include "accounts_tab.h"
#include "main_window.h"

#include "report/report_bindings.h"
#include "report/report_script.h"
#include "ui/data_module.h"

#include <QCheckBox>
#include <QDateEdit>

namespace {

// Gives report scripts the current client and the balance period, both looked up through the main
// window at the moment of the call. RegisterPosScriptFunctions offers them in two forms, as
// methods of one shared object and as global functions. When the main window is absent or of
// another type, Main gives null and the results fall back to zeros.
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
    // Cuts the time off, so 5 November 14:30 becomes 5 November 00:00; a null end becomes the
    // number 0.
    const auto day = [](const QVariant &V) { return V.isNull() ? QVariant(0) : QVariant(QDateTime(V.toDateTime().date(), QTime(0, 0))); };
    return {day(from), day(to)};
}

void RegisterPosScriptFunctions()
{
    // Static, because the registered callbacks use this object long after the function has
    // returned.
    static TPosScriptFunctions functions;
    RegisterScriptObject(QStringLiteral("bxPos"), [] { return static_cast<QObject *>(&functions); });
    // The same two as global functions, with the descriptions the report designer lists.
    static const bool done = [] {
        // Runs once however often the function is called, since it initialises a static.
        TrBindingRegistry &R = TrBindingRegistry::Global();
        const QString category = QStringLiteral("bxPos");
        R.AddGlobal(QStringLiteral("GetCurrentClientID"), QStringLiteral("function GetCurrentClientID: Integer"), category,
                    QStringLiteral("Возвращает ID текущего клиента"), [](const TrCall &) {
                        TfrmMain *m = Main();
                        // The global form returns a number, exact up to 2^53, where the object's
                        // method returns text.
                        return QJSValue(double(m ? m->ClientID() : 0));
                    });
        R.AddGlobal(QStringLiteral("GetAccRepPeriod"),
                    QStringLiteral("procedure GetAccRepPeriod(var DtFrom, DtTo: TDateTime)"), category,
                    QStringLiteral("Возвращает отчётный период со вкладки \"Балансовые счета\""), [](const TrCall &C) {
                        const QVariantList p = functions.GetAccRepPeriod();
                        for (int i = 0; i < 2; ++i)
                            if (C.Has(i) && C.Arg(i).isObject())
                                C.SetVar(i, ToScriptValue(C.Engine(), p.value(i)));
                        // The results travel back through the two var arguments, so the call
                        // itself yields undefined.
                        return QJSValue();
                    });
        return true;
    }();
    Q_UNUSED(done);
}
