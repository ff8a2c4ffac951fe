#pragma once
// The dialog of one port's ignore entry, opened from the ports of a source.

#include "resources/data/ignored_wires.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class TbuDBConnection;

// "Редактирование параметров игнорирования ресурса": one entry of a source's port; OK saves it
// at once, a refused save keeps the dialog open.
class TfrmSourceWireIgnore : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSourceWireIgnore(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB, const TIgnoredWire &AEntry);
    bool Save();
    const TIgnoredWire &Entry() const { return FRecord; }

    QLabel *lblSource = nullptr, *lblName = nullptr;
    QComboBox *cmbIgnoreMode = nullptr;
    QCheckBox *chkIsActive = nullptr, *chkNoEnd = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;

    void accept() override;

private:
    TbuDBConnection *FDB = nullptr;
    TIgnoredWire FRecord;
};
