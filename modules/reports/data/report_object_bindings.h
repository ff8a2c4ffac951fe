#pragma once
// The report module's members on the engine's dialog, picture and mail objects.

#include <QJSValue>

class TrBindingRegistry;
class TrScriptBindings;

void RegisterReportObjectBindings(TrBindingRegistry &Registry);
// Queues a mail the script made, through the run's parameter set; the new mail's id.
QJSValue PostScriptMail(TrScriptBindings &Bindings, const QJSValue &Mail, const QJSValue &Params);
