#pragma once
// The tariff calculator's RADIUS authorisation test over the PIN cards' passwords: the server's
// routine compares the typed password's digest with the login's and writes its answer into the
// calculator's result rows.

class TbuDBConnection;
struct TRadiusTestInput;

void RunRadiusAuthTest(TbuDBConnection *ADB, const TRadiusTestInput &AInput);
// Gives the calculator its test (TTariffCalc::RadiusAuthCall).
void RegisterRadiusAuthTest();
