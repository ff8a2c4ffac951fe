// Small widget and error helpers shared by bxPos's list windows.
#pragma once

#include "ground/exceptions.h"
#include "ui/message_dialog.h"

#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>

#include <exception>

namespace poslists {

// A read-only grid that selects whole rows.
inline QTableWidget *NewGrid(QWidget *AParent, const QStringList &AHeaders, const char *AName)
{
    auto *g = new QTableWidget(0, int(AHeaders.size()), AParent);
    g->setObjectName(QString::fromLatin1(AName));
    g->setHorizontalHeaderLabels(AHeaders);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

inline void SetCell(QTableWidget *AGrid, int ARow, int ACol, const QString &AText, bool ARight = false)
{
    auto *it = new QTableWidgetItem(AText);
    if (ARight)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AGrid->setItem(ARow, ACol, it);
}

// Two decimals at least, as the lists show sums; the text stays exact.
inline QString Money(const QString &ADecimal)
{
    QString s = ADecimal;
    if (s.isEmpty())
        return s;
    const qsizetype dot = s.indexOf(u'.');
    if (dot < 0)
        return s + QStringLiteral(".00");
    while (s.size() - dot - 1 < 2)
        s += u'0';
    return s;
}

inline QString ErrorText(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

// Runs the work; an error is shown to the user and answers false.
template <typename F>
bool Guarded(QWidget *AOwner, F AWork)
{
    try {
        AWork();
        return true;
    } catch (const EAbort &) {
        // A silent abort ends the work without a message.
        return false;
    } catch (const std::exception &e) {
        ErrorDlg(AOwner, ErrorText(e), {bvx_mbOK});
        return false;
    }
}

inline QDateEdit *NewDate(QWidget *AParent, const QDate &ADate, const char *AName)
{
    auto *d = new QDateEdit(ADate, AParent);
    d->setObjectName(QString::fromLatin1(AName));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

} // namespace poslists
