/*
 * Small inline helpers shared by the bill editor's forms: button captions, money text conversion,
 * label and date field setup, and a set for combo boxes. The combo helpers depend on each other
 * through the item data. Fill stores either the code or the id of each choice there, Select
 * searches for that same key, and CodeOf or IdOf must match the kind that Fill stored.
 */
#pragma once
// The widgets' and values' helpers of the bill editor's files.

#include "bills/data/bill_edit.h"
#include "bills/data/bill_info.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

namespace bill_editor_widgets {

// The standard buttons with the suite's captions.
inline QDialogButtonBox *Captioned(QDialogButtonBox *ABox)
{
    // button() returns null for a standard button the box was not created with, so one call serves
    // boxes with either button or both.
    if (QPushButton *b = ABox->button(QDialogButtonBox::Cancel))
        b->setText(QStringLiteral("Отмена"));
    if (QPushButton *b = ABox->button(QDialogButtonBox::Close))
        b->setText(QStringLiteral("Закрыть"));
    return ABox;
}

inline qint64 U(const QString &ADecimal) { return TBillInfo::Units(ADecimal); }
inline QString Text(qint64 AUnits) { return TBillInfo::Plain(AUnits); }

inline void Bold(QLabel *ALabel)
{
    QFont f = ALabel->font();
    f.setBold(true);
    ALabel->setFont(f);
}

inline void Fill(QComboBox *ACombo, const QList<TBillEdit::TChoice> &AItems, bool AByCode, bool AWithNone)
{
    ACombo->clear();
    // The blank row carries an invalid QVariant, and Select and IdOf recognise "no choice" by
    // exactly that.
    if (AWithNone)
        ACombo->addItem(QString(), QVariant());
    for (const TBillEdit::TChoice &c : AItems)
        ACombo->addItem(c.Name, AByCode ? QVariant(c.Code) : QVariant(c.Id));
}

inline void Select(QComboBox *ACombo, const QVariant &AValue)
{
    const int i = ACombo->findData(AValue);
    // An unknown value falls back to the blank row if Fill added one (index 0), otherwise to no
    // selection (-1).
    ACombo->setCurrentIndex(i < 0 ? (ACombo->count() && !ACombo->itemData(0).isValid() ? 0 : -1) : i);
}

// Returns 0 both for the blank row and for no selection, so callers can't tell the two apart.
inline qint64 IdOf(const QComboBox *ACombo) { return ACombo->currentData().isValid() ? ACombo->currentData().toLongLong() : 0; }
inline QString CodeOf(const QComboBox *ACombo) { return ACombo->currentData().toString(); }

inline QDateEdit *DateEdit(QWidget *AParent, const char *AName)
{
    auto *d = new QDateEdit(AParent);
    d->setObjectName(QLatin1String(AName));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

} // namespace bill_editor_widgets
