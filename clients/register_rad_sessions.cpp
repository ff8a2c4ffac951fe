#include "register_classes.h"
#include "statistics/flow_pages.h"
#include "ui/class_registry.h"

void RegisterRadSessionsWindow()
{
    // The sessions read their sources when made, as the statistics page does when first shown.
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeRADSessions"), &TframeRADSessions::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         auto w = std::make_unique<TframeRADSessions>(Parent);
                                         w->setWindowTitle(QStringLiteral("Сессии RADIUS"));
                                         w->LoadData();
                                         return w;
                                     });
}
