#pragma once
// The statements over the client card's tables that the core's screens use: the entity
// selector's search and the client of a change-history row. A program that links the client card
// installs them at its start; without them those screens offer no search and show no client.
void InstallClientCardStatements();
