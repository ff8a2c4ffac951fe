#pragma once
// The report scripts' pickers of the "Brovix" category (SelectOperator, SelectCallType,
// SelectSource, SelectOperators, SelectClientGroups, SelectWire, SelectContract): each opens the
// program's choice window and, on OK only, writes the chosen key and name into its var
// arguments. Keys come back as plain values (several joined by ","), so a template binds them
// as a list and never pastes them into its SQL.

// Adds the pickers to the program's script vocabulary, once.
void RegisterPickerFunctions();
