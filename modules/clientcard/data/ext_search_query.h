#pragma once
// The extended search of the client list as a query: contracts, services and resources whose
// period of validity begins (ByOpening), or ends, within a span of days.
#include <QDate>
#include <QString>

class TbuBindVariables;

// The union of the chosen kinds over the chosen date column, from DateFr to the end of DateTo;
// empty when no kind is chosen. The two dates are bound into Binds as date_fr and date_to. A
// RowLimit above 0 keeps at most that many rows, so that a long period loads no whole table.
QString ExtSearchQueryText(bool ByContracts, bool ByServices, bool ByWires, bool ByOpening, const QDate &DateFr,
                           const QDate &DateTo, bool ViewPinCodes, TbuBindVariables *Binds, int RowLimit = 0);
