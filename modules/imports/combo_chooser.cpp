// The chooser of a long drop-down list (see the header).
#include "imports/combo_chooser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Offers a combo box's entries in a separate dialog and writes the pick back to the box. The
// constructor copies the entries into rows that carry their box index, typing hides rows through
// ApplyFilter, and ChosenIndex turns the current row back into a box index. The dialog itself only
// reads the box: the click handler made in NewComboChooserButton sets the new index after OK. Rows
// are copied once, so the box's entries must keep their order while the dialog is open.
TfrmChooseComboItem::TfrmChooseComboItem(QComboBox *ABox, const QString &ATitle, QWidget *AParent)
    : QDialog(AParent), FBox(ABox)
{
    setObjectName(QStringLiteral("frmChooseComboItem"));
    setWindowTitle(ATitle);
    auto *layout = new QVBoxLayout(this);
    edFilter = new QLineEdit(this);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(QStringLiteral("Поиск по наименованию"));
    edFilter->setClearButtonEnabled(true);
    lbItems = new QListWidget(this);
    lbItems->setObjectName(QStringLiteral("lbItems"));
    for (int i = 0; i < ABox->count(); ++i) {
        auto *item = new QListWidgetItem(ABox->itemText(i), lbItems);
        item->setData(Qt::UserRole, i);
    }
    if (ABox->currentIndex() >= 0)
        lbItems->setCurrentRow(ABox->currentIndex());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(edFilter);
    layout->addWidget(lbItems, 1);
    layout->addWidget(buttons);
    resize(360, 420);
    const auto okEnabled = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(ChosenIndex() >= 0); };
    // Hiding rows need not change the current row, so currentRowChanged alone would miss some
    // cases; OK is worked out again after each edit of the filter.
    connect(edFilter, &QLineEdit::textChanged, this, [this, okEnabled] {
        ApplyFilter();
        okEnabled();
    });
    connect(lbItems, &QListWidget::currentRowChanged, this, okEnabled);
    connect(lbItems, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The starting row was set before the signals were connected, so OK gets its first state here;
    // it stays disabled when the box has no current entry.
    okEnabled();
    edFilter->setFocus();
}

// A current row hidden by the filter counts as no choice, so OK cannot return an entry the user
// does not see.
int TfrmChooseComboItem::ChosenIndex() const
{
    const QListWidgetItem *item = lbItems->currentItem();
    return item && !item->isHidden() ? item->data(Qt::UserRole).toInt() : -1;
}

// Blank text shows every row. With rows "Alfa", "Beta", "Gamma" and the text "et", rows 0 and 2
// are hidden, "Beta" becomes current and ChosenIndex gives 1. When nothing matches, first stays
// null and the current row is cleared.
void TfrmChooseComboItem::ApplyFilter()
{
    const QString text = edFilter->text().trimmed();
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < lbItems->count(); ++i) {
        QListWidgetItem *item = lbItems->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
        if (!item->isHidden() && !first)
            first = item;
    }
    // The current item stays when it still shows; otherwise the first one that does.
    if (!lbItems->currentItem() || lbItems->currentItem()->isHidden())
        lbItems->setCurrentItem(first);
}

QToolButton *NewComboChooserButton(QComboBox *ABox, const QString &AHint, const QString &ATitle, QWidget *AParent)
{
    auto *button = new QToolButton(AParent);
    button->setText(QStringLiteral("..."));
    button->setToolTip(AHint);
    // ABox is the connection's context, so the handler is dropped when the box is destroyed and
    // never uses a dangling pointer.
    QObject::connect(button, &QToolButton::clicked, ABox, [ABox, ATitle, button] {
        TfrmChooseComboItem d(ABox, ATitle, button->window());
        if (d.exec() == QDialog::Accepted && d.ChosenIndex() >= 0)
            ABox->setCurrentIndex(d.ChosenIndex());
    });
    return button;
}

// The row is returned without a parent, so the caller must add it to a layout. AButton is an
// output: it receives the new button.
QHBoxLayout *NewOperatorRow(QComboBox *ABox, QToolButton *&AButton, QWidget *AParent)
{
    auto *row = new QHBoxLayout;
    row->addWidget(ABox, 1);
    AButton = NewComboChooserButton(ABox, QStringLiteral("Выбрать оператора"), QStringLiteral("Выбор оператора"), AParent);
    AButton->setObjectName(QStringLiteral("btnChooseOperator"));
    row->addWidget(AButton);
    return row;
}
