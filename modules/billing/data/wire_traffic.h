#pragma once
// The resources' question whether a resource carried traffic (TWirePaneRoutines::TrafficCheck),
// answered from the usage records and their statistics.

// Fills the resources' hook; PlugZoneRebill calls it with the zones manager's hooks.
void PlugWireTrafficCheck();
