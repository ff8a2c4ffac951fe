#pragma once
// Fills in the hook of the contracts' group creation dialog with the group operations' bulk
// creation of service groups. The program calls it at its start.
void RegisterGroupOpsCardHooks();
