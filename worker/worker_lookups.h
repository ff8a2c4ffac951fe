#pragma once
// What the worker's reports read above the reports module: clients, their groups and the
// companies through the client card's look-ups, as in the desktop programs.
void InstallWorkerLookups();
