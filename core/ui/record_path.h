#pragma once
// The chain of a record's ancestors in a container, shown in a list box from the root down to
// the record's direct parent. Parent links that come round again (a cycle in the data) end
// the chain at the first repeat.

#include "containers/container_types.h"

#include <QString>
#include <QStringList>

class QListWidget;
class TbuDataContainer;

// One line per ancestor, root first: three blanks per level below the root, "• " and the
// ancestor's display text of ANameField. Empty for a record without a parent in the container.
QStringList RecordPathLines(TbuDataContainer *AContainer, TbuRecord ARecord, const QString &AIdField,
                            const QString &AParentField, const QString &ANameField);
// Fills the list with those lines and selects the last one (the direct parent).
void ShowRecordPath(QListWidget *AListBox, TbuDataContainer *AContainer, TbuRecord ARecord, const QString &AIdField,
                    const QString &AParentField, const QString &ANameField);
