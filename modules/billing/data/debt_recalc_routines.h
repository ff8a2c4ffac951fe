#pragma once
// The debtor list's recalculation, its rows made for chosen clients and its group change run by
// this module's routines over the clients' charges (payments/data/debtors.h).

// Fills the payments module's hooks in; every program that shows the debtor list calls it at its
// start.
void RegisterDebtRecalc();
