#pragma once
// A chooser for a long drop-down list: the box's items in a list that a typed text narrows
// (any part of the name, letter case ignored); OK or a double click selects the item in the box.

#include <QDialog>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QToolButton;

class TfrmChooseComboItem : public QDialog
{
    Q_OBJECT
public:
    TfrmChooseComboItem(QComboBox *ABox, const QString &ATitle, QWidget *AParent = nullptr);

    QLineEdit *edFilter = nullptr;
    QListWidget *lbItems = nullptr;

    // The index in the box of the chosen item, -1 when none.
    int ChosenIndex() const;

private:
    void ApplyFilter();

    QComboBox *FBox = nullptr;
};

// The "..." button beside ABox that opens the chooser; the box keeps its own signals.
QToolButton *NewComboChooserButton(QComboBox *ABox, const QString &AHint, const QString &ATitle, QWidget *AParent);
// The operator's box with its "..." (named btnChooseOperator) in one row.
QHBoxLayout *NewOperatorRow(QComboBox *ABox, QToolButton *&AButton, QWidget *AParent);
