#pragma once
// The tariff rows' part of the zones manager's work (TZoneRoutines::TariffRowHooks): the plans
// whose rows use zones, and a code's move to another zone with the rows narrowed to it.

// Fills the zones' hooks; the program calls it at start, with the re-billing start.
void PlugZoneTariffRows();
