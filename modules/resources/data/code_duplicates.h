#pragma once
// The zones manager's list of duplicated phone codes (TZoneRoutines::DuplicatesHook), read from
// this module's view, which keys the codes by their source.

// Fills the zones' hook; PlugZoneRebill calls it with the zones manager's other hooks.
void PlugCodeDuplicates();
