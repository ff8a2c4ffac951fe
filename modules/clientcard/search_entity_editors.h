#pragma once
// The cards the entity search opens for a found client or contract.

// Plugs them into the search frame; run once when the module registers its classes.
void RegisterSearchEntityEditors();
