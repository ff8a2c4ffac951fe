#pragma once
// The clients data module over this test process's database, for the tests of the client
// objects (their units may not include the data module beside the grid headers).
#include <functional>

namespace objtest {

void StartDM();
void StopDM();
// The re-billing check's answer after a change: true confirms, false cancels.
void SetRebillAnswer(bool Confirm);
// Runs the data module's lookups reset after the test changed reference rows.
void ResetCaches();

} // namespace objtest
