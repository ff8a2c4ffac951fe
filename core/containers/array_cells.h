#pragma once
// Field values as the connection's array execution takes and gives them: money as its exact
// decimal text, never through a double; dates as wall-clock date-times; flags as 0/1.
#include "base/db_connection.h"
#include "containers/fields.h"

#include <QVariant>

namespace bvxcells {

TDBValueType DBTypeOf(TbuDataType T);
// A key or default value kept as a Variant, typed by its field.
QVariant VariantValue(TbuField *F, const QVariant &V);
// The cell as the database gets it (a null under "null as default" sends the default).
QVariant CellValue(TbuField *F, TbuRecord R);
// A value read back (returning into) stored in its field.
void StoreValue(TbuField *F, TbuRecord R, const QVariant &V, TDBValueType T);

} // namespace bvxcells
