#pragma once
// The bills module's documents made, re-issued, corrected, saved and deleted by this module's
// routines over the service journal (bills/data/bill_making.h).

// Fills the bills module's hooks in; every program that shows documents calls it at its start.
void RegisterBillMaking();
