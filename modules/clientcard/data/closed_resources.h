#pragma once
// After services, resources or service groups changed their periods: asks the re-billing
// subsystem about the traffic and the operations left outside the services' periods. The
// re-billing lives above this module; the program plugs its start in.

#include <QString>

#include <functional>

class QObject;

// The kinds of object that changed.
struct TClosedResourceKinds
{
    bool Services = false;
    bool Wires = false;
    bool SrvGroups = false;
};

enum class TClosedRebillEntity { Service, Wire, ServiceGroup, Any };
enum class TClosedRebillObject { Traffic, Unknowns, Any };
// One step of the re-billing start; false only when the user cancelled.
using TClosedResourcesRebill = std::function<bool(QObject *AOwner, TClosedRebillEntity AEntity,
                                                  TClosedRebillObject AObject, bool AAsk, const QString &AMessage)>;

// The program's re-billing start; empty when the program has none (nothing to re-bill).
TClosedResourcesRebill &ClosedResourcesRebill();

// Runs the traffic and unknown-operations steps for each changed kind, then asks over all of
// them; false when the user cancelled.
bool CheckClosedResources(QObject *AOwner, const TClosedResourceKinds &AKinds);
