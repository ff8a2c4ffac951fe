#pragma once
// The rows of a financial report window as the tests read them.

#include "pos_report_frame.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

namespace bvxtest {

// The first row whose field holds the value (null: none).
inline TbuRecord ReportRecordOf(TframePosReport *F, const char *AField, qint64 AValue)
{
    TbuDataContainer *d = F->Container();
    for (int i = 0; i < d->Records()->Count(); ++i)
        if (d->FieldByName(QString::fromLatin1(AField))->AsInt64(d->Records()->At(i)) == AValue)
            return d->Records()->At(i);
    return nullptr;
}

inline QString ReportText(TframePosReport *F, TbuRecord R, const char *AField)
{
    return F->Container()->FieldByName(QString::fromLatin1(AField))->AsString(R);
}

} // namespace bvxtest
