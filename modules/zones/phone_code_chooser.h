#pragma once
// The chooser of a phone code from the tree of codes, which the call types' card opens.

#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

// "Выбор кода": the tree of phone codes; OK with the chosen codes.
class TfrmSelectPhoneCodes : public QDialog
{
    Q_OBJECT
public:
    // ASelected is current on opening; AFindCode (a code's digits) is looked up when the
    // selected one is not in the tree.
    TfrmSelectPhoneCodes(QWidget *Parent, TbuDBConnection *ADB, qint64 ASelected, const QString &AFindCode);
    QList<qint64> Chosen() const { return FChosen; }
    QTreeWidgetItem *ItemOf(qint64 AId) const;
    bool SetCurrentId(qint64 AId);
    // Moves to the first code whose digits start with AText, or whose name holds it.
    bool Find(const QString &AText);
    QTreeWidget *tvCodes = nullptr;
    QLineEdit *edFind = nullptr;
    void accept() override;

private:
    QList<qint64> FChosen;
};
