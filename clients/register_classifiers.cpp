// Apart from register_classes.cpp: the classifier tree's mode names clash with the client group
// tree's, so the two headers stay out of one unit.
#include "register_classes.h"
#include "parameters/classifiers.h"
#include "ui/class_registry.h"

void RegisterClassifierFrames()
{
    TbvxClassRegistry::Register<TframeClassifiers>();
}
