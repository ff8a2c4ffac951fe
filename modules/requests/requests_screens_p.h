/*
 * Stateless inline helpers that fill the screens' combos and read them back: FillCombo keeps the
 * id as the row's data, ComboId returns it, 0 with no current row, and IdOrNull turns an id that
 * is not positive into an empty QVariant.
 */
#pragma once
// What the screens of the routed requests share: the session's connection, combo filling and
// the captioned rows of the card.
#include "requests/data/request_routines.h"

#include "base/db_connection.h"
#include "session/session.h"

#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace RequestScreens {

inline TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// For example 0x000080FF gives red 255, green 128 and blue 0.
inline QColor FromColorRef(int C)
{
    // Colours are stored as 0x00BBGGRR.
    return QColor(C & 0xff, (C >> 8) & 0xff, (C >> 16) & 0xff);
}

inline QString DtText(const QDateTime &D)
{
    return D.isValid() ? D.toString(u"dd.MM.yyyy hh:mm"_qs) : QString();
}

inline void FillCombo(QComboBox *C, const QList<TRequestRef> &Refs, qint64 Current, const QString &None = QString())
{
    C->clear();
    if (!None.isNull())
        C->addItem(None, QVariant(qint64(0)));
    for (const TRequestRef &r : Refs)
        C->addItem(r.Name, QVariant(r.Id));
    // A Current that is not listed falls back to the first row, which is None when one was given;
    // an empty combo gets index -1.
    const int i = C->findData(QVariant(Current));
    C->setCurrentIndex(i >= 0 ? i : (C->count() > 0 ? 0 : -1));
}

inline qint64 ComboId(const QComboBox *C)
{
    return C->currentIndex() >= 0 ? C->currentData().toLongLong() : 0;
}

inline QVariant IdOrNull(qint64 Id)
{
    return Id > 0 ? QVariant(Id) : QVariant();
}

// Editor moves into the new row widget, which then owns it together with the caption.
inline QWidget *Row(QWidget *Parent, QLabel *&Label, const QString &Caption, QWidget *Editor)
{
    auto *w = new QWidget(Parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    Label = new QLabel(Caption, w);
    Label->setMinimumWidth(210);
    l->addWidget(Label);
    Editor->setParent(w);
    l->addWidget(Editor, 1);
    return w;
}

} // namespace RequestScreens
