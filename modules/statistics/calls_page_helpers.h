#pragma once
// Small helpers that the call list's files share.

#include "ground/exceptions.h"

#include <QListWidget>
#include <QString>
#include <QStringList>

#include <exception>

namespace CallsPage {

inline QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The Russian plural of a count: one, few (2-4) or many.
inline QString Plural(qint64 N, const QString &AOne, const QString &AFew, const QString &AMany)
{
    qint64 b = N % 100;
    if (b > 20)
        b %= 10;
    return b == 1 ? AOne : (b >= 2 && b <= 4 ? AFew : AMany);
}

// The ids of the checked items of a list of choices.
inline QStringList Checked(const QListWidget *AList)
{
    QStringList out;
    for (int i = 0; i < AList->count(); ++i)
        if (AList->item(i)->checkState() == Qt::Checked)
            out << AList->item(i)->data(Qt::UserRole).toString();
    return out;
}

inline void SetChecked(QListWidget *AList, const QStringList &AIds)
{
    for (int i = 0; i < AList->count(); ++i)
        AList->item(i)->setCheckState(AIds.contains(AList->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
}

} // namespace CallsPage
