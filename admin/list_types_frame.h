#pragma once
// The list types of custom parameters: the list, the card of one list type and the constant
// values of a list without a lookup table.

#include "data/list_types.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class TbuDBConnection;

class TfrmListTypeCode : public QDialog
{
    Q_OBJECT
public:
    TfrmListTypeCode(TbuDBConnection *ADB, const TListType &AType, bool ANew, QWidget *Parent = nullptr);
    // Writes the list type; false (with the message shown) when it is refused.
    bool Save();
    TListType Result() const { return FType; }

    QLineEdit *edCode = nullptr, *edName = nullptr, *edLkResFields = nullptr, *edLkFilter = nullptr;
    QComboBox *cmbLkTable = nullptr, *cmbLkLkey = nullptr, *cmbLkLRes = nullptr;
    QCheckBox *chbManyLkRes = nullptr, *chkIsMulty = nullptr;
    QLabel *lblLkLkey = nullptr, *lblLkLRes = nullptr;

protected:
    void done(int AResult) override;

private:
    void FillFields();

    TbuDBConnection *FDB;
    TListType FType;
    QString FOldCode;
};

class TframeListTypeCodeValues : public QDialog
{
    Q_OBJECT
public:
    TframeListTypeCodeValues(TbuDBConnection *ADB, const TListType &AType, QWidget *Parent = nullptr);
    bool Save();

    QTableWidget *grdValues = nullptr;
    QPushButton *btnAdd = nullptr, *btnDelete = nullptr;

protected:
    void done(int AResult) override;

private:
    TbuDBConnection *FDB;
    QString FCode;
};

class TframeListTypeCodes : public QDialog
{
    Q_OBJECT
public:
    explicit TframeListTypeCodes(TbuDBConnection *ADB, QWidget *Parent = nullptr);
    void Refresh();
    QString CurrentCode() const;
    bool GoTo(const QString &ACode);

    QTreeWidget *vstData = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnEditValues = nullptr;

private:
    void UpdateActions();
    const TListType *Current() const;

    TbuDBConnection *FDB;
    QList<TListType> FTypes;
    bool FCanEdit = false;
};
