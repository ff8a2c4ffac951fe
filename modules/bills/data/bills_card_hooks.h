#pragma once
// Fills in the hooks of the cards and the accounts below the bills with their routines: the
// contract numerator and the tries of a contract's marks, the payment documents the client search
// finds, an account's balances of a period, its system alarms and the walk of the bills' references.
// RegisterBillingCardHooks calls it; a program without the billing calls it at its start.
void RegisterBillsCardHooks();
