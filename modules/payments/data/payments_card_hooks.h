#pragma once
// Fills in the hook of the accounts below the payments with their routine: the payment onto a
// resource's account. RegisterBillingCardHooks calls it; a program without the billing calls it at
// its start.
void RegisterPaymentsCardHooks();
