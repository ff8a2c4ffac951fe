#pragma once
// The checked rows of a list, as the documents tab's files read them.

#include <QList>
#include <QListWidget>

namespace bills_frame_lists {

inline QList<qint64> Checked(QListWidget *AList)
{
    QList<qint64> out;
    for (int i = 0; i < AList->count(); ++i)
        if (AList->item(i)->checkState() == Qt::Checked)
            out << AList->item(i)->data(Qt::UserRole).toLongLong();
    return out;
}

} // namespace bills_frame_lists
