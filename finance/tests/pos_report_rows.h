#pragma once
// The rows of a financial report window as the tests read them, and the windows closed after.

#include "pos_report_frame.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/data_form.h"

#include <QApplication>
#include <QPointer>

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

// Frees the report (and other form) windows a test opened beside the main window.
inline void CloseReportWindows(QWidget *AMain)
{
    QList<QPointer<QWidget>> forms;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TswDataForm *>(w) && w != AMain)
            forms << w;
    for (const QPointer<QWidget> &w : forms)
        delete w.data();
}

} // namespace bvxtest
