// The dialogs that change the state of client objects, registered by class name in one place:
// closing and opening, activation, moving resources.
#include "resources/activation.h"
#include "resources/close_open.h"
#include "resources/wire_move.h"

#include "ui/class_registry.h"

void RegisterCloseOpenClasses()
{
    TbvxClassRegistry::Register<TfrmCloseResWires>(u"TfrmCloseResWires"_qs);
    TbvxClassRegistry::Register<TfrmCloseResWiresResult>(u"TfrmCloseResWiresResult"_qs);
    RegisterActivationClasses();
    RegisterWireMoveClasses();
}
