#pragma once
// The reports' look-ups of clients and companies (reports/data/report_client_lookups.h), read
// here beside the tables.

// Fills the reports' look-ups; the client choosers' installation calls it.
void InstallReportClientLookups();
