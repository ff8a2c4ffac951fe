#pragma once
// Fills in the hooks of the cards and the accounts below the billing with its routines: the
// deletes and copies of a client's objects, which its history and usage records refuse or follow,
// the plan a service is charged by, the recalculation of periodic charges and the delete of
// service journal operations; with those of the bills and the payments (RegisterBillsCardHooks,
// RegisterPaymentsCardHooks). The program calls it at its start.
void RegisterBillingCardHooks();
