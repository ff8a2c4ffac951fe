// Small widget and error helpers shared by the list windows of the debtors and of bxPos.
#pragma once

#include "ground/exceptions.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QDate>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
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

// Columns the user adds or takes away through the header's context menu (the columns kept out of
// sight until someone needs them start hidden).
inline void AttachColumnMenu(QTableWidget *AGrid, const QList<int> &AHidden)
{
    for (int c : AHidden)
        AGrid->setColumnHidden(c, true);
    QHeaderView *h = AGrid->horizontalHeader();
    h->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (int c = 0; c < AGrid->columnCount(); ++c) {
        auto *a = new QAction(AGrid->horizontalHeaderItem(c)->text(), h);
        a->setObjectName(QStringLiteral("acColumn%1").arg(c));
        a->setCheckable(true);
        a->setChecked(!AGrid->isColumnHidden(c));
        QObject::connect(a, &QAction::toggled, AGrid, [AGrid, c](bool AOn) {
            AGrid->setColumnHidden(c, !AOn);
            if (AOn)
                AGrid->resizeColumnToContents(c); // it was sized while out of sight
        });
        h->addAction(a);
    }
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
inline QToolButton *NewPeriodButton(QWidget *AParent)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(QStringLiteral("btnPeriod"));
    button->setText(QStringLiteral("Период"));
    return button;
}

inline TswTBPeriod *AttachPeriod(QToolButton *AButton, QDateEdit *AFrom, QDateEdit *ATo, TPeriod APreset,
                                 bool ACanSelectAll)
{
    const QDate from = AFrom->date(), to = ATo->date();
    auto *period = new TswTBPeriod(AFrom, ATo, nullptr, nullptr, AButton, true);
    period->SetCanSelectAll(ACanSelectAll);
    {
        const QSignalBlocker b1(AFrom), b2(ATo);
        period->SetPeriod(APreset);
    }
    if (AFrom->date() != from || ATo->date() != to)
        period->SetPeriod(QVariant(from.startOfDay()), QVariant(to.startOfDay()));
    return period;
}

inline TswTBPeriod *AttachPeriod(QBoxLayout *ABar, int AIndex, QDateEdit *AFrom, QDateEdit *ATo, TPeriod APreset,
                                 bool ACanSelectAll)
{
    QToolButton *button = NewPeriodButton(AFrom->parentWidget());
    ABar->insertWidget(AIndex, button);
    return AttachPeriod(button, AFrom, ATo, APreset, ACanSelectAll);
}

// The same on a toolbar, before ABefore.
inline TswTBPeriod *AttachPeriod(QToolBar *ABar, QAction *ABefore, QDateEdit *AFrom, QDateEdit *ATo, TPeriod APreset,
                                 bool ACanSelectAll)
{
    QToolButton *button = NewPeriodButton(ABar);
    ABar->insertWidget(ABefore, button);
    return AttachPeriod(button, AFrom, ATo, APreset, ACanSelectAll);
}

// An editor's date; invalid while it is empty ("( все )").
inline QDate PeriodDate(const QDateEdit *AEdit)
{
    if (!AEdit->specialValueText().isEmpty() && AEdit->dateTime() <= AEdit->minimumDateTime())
        return QDate();
    return AEdit->date();
}

inline QPushButton *NewButton(QWidget *AParent, const QString &ACaption, const char *AName)
{
    auto *b = new QPushButton(ACaption, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    return b;
}

inline QComboBox *NewCombo(QWidget *AParent, const QStringList &AItems, const char *AName)
{
    auto *c = new QComboBox(AParent);
    c->setObjectName(QString::fromLatin1(AName));
    c->addItems(AItems);
    return c;
}

inline QString DateText(const QDate &D)
{
    return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// "Значение записи": every column of the grid's row with its value, read-only.
inline QDialog *NewRecordViewer(QWidget *AParent, QTableWidget *AGrid, int ARow)
{
    auto *d = new QDialog(AParent);
    d->setObjectName(QStringLiteral("TfrmViewRecordW"));
    d->setWindowTitle(QStringLiteral("Значение записи"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(d);
    auto *t = NewGrid(d, {QStringLiteral("Поле"), QStringLiteral("Значение")}, "grid");
    t->setRowCount(AGrid->columnCount());
    for (int c = 0; c < AGrid->columnCount(); ++c) {
        SetCell(t, c, 0, AGrid->horizontalHeaderItem(c) ? AGrid->horizontalHeaderItem(c)->text() : QString());
        SetCell(t, c, 1, AGrid->item(ARow, c) ? AGrid->item(ARow, c)->text() : QString());
    }
    t->resizeColumnsToContents();
    l->addWidget(t, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, d);
    bb->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    QObject::connect(bb, &QDialogButtonBox::rejected, d, &QDialog::reject);
    l->addWidget(bb);
    d->resize(520, 360);
    return d;
}

// A window of the main window's own, freed on close.
inline void ShowAppWindow(QWidget *AMainWindow, QWidget *w)
{
    w->setParent(AMainWindow, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->raise();
}

} // namespace poslists
