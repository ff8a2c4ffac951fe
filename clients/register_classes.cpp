#include "register_classes.h"

#include "main_window.h"
#include "splash.h"

#include "ui/class_registry.h"

void RegisterClientsClasses()
{
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
}
