#pragma once
// The engine's own objects as template scripts see them: dialog controls, picture and chart
// objects with their series, export filters and the chart kinds. Other modules add members to
// these classes (filling a list from a data component, a picture from the database).

#include "report/report_template.h"

#include <memory>
#include <vector>

class TrBindingRegistry;
class TrDialog;
class TrScriptBindings;

void RegisterEngineBindings(TrBindingRegistry &Registry);

// Publishes the run's dialog controls and its picture and chart objects under their names.
void PublishRunObjects(TrScriptBindings &Bindings, TrTemplate &Template, const std::vector<std::shared_ptr<TrDialog>> &Dialogs);

// The object behind an item's script value (a record handle), to compare items by what they
// hold rather than by which handle the script passed; null for none.
void *ItemObject(TrScriptBindings &Bindings, const class QJSValue &Value);

// The export filter classes scripts create, with their ancestors, in registration order.
const QList<QPair<QString, QString>> &ScriptExportFilterClasses();
