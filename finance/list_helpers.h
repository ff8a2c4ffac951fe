// Small widget and error helpers shared by bxPos's list windows.
#pragma once

#include "ground/exceptions.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QDate>
#include <QBoxLayout>
#include <QDateEdit>
#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>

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

// The ready-made periods over a list's two date editors: a "Период" button inserted into the
// bar at AIndex (-1: at its end) drops down the presets and months. The editors keep the dates
// they had when those differ from APreset's (a saved period); a change of either editor is seen
// by the editors' own signals as before. The selector lives as long as the editors.
inline TswTBPeriod *AttachPeriod(QBoxLayout *ABar, int AIndex, QDateEdit *AFrom, QDateEdit *ATo, TPeriod APreset,
                                 bool ACanSelectAll)
{
    const QDate from = AFrom->date(), to = ATo->date();
    auto *button = new QToolButton(AFrom->parentWidget());
    button->setObjectName(QStringLiteral("btnPeriod"));
    button->setText(QStringLiteral("Период"));
    ABar->insertWidget(AIndex, button);
    auto *period = new TswTBPeriod(AFrom, ATo, nullptr, nullptr, button, true);
    period->SetCanSelectAll(ACanSelectAll);
    {
        const QSignalBlocker b1(AFrom), b2(ATo);
        period->SetPeriod(APreset);
    }
    if (AFrom->date() != from || ATo->date() != to)
        period->SetPeriod(QVariant(from.startOfDay()), QVariant(to.startOfDay()));
    return period;
}

// An editor's date; invalid while it is empty ("( все )").
inline QDate PeriodDate(const QDateEdit *AEdit)
{
    if (!AEdit->specialValueText().isEmpty() && AEdit->dateTime() <= AEdit->minimumDateTime())
        return QDate();
    return AEdit->date();
}

} // namespace poslists
