#pragma once
// The dialogs of the document operations: the parameters of secondary documents, the new
// registry, the copy mode and the information page of one document.
#include "bills/data/bill_operations.h"
#include "bills/data/bill_registries.h"
#include "bills/data/bill_search.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class THTMLPageViewer;
class TbuDBConnection;

// "Параметры создания": the type, the issue date, the service group and the entries kept.
class TfrmDuplicateBillParams : public QDialog
{
    Q_OBJECT
public:
    // ABillId: the single source document (its entries offered), else 0; AGroups empty: no
    // choice of service group.
    TfrmDuplicateBillParams(const QList<TBillEdit::TChoice> &ATypes, qint64 ABillId,
                            const QList<TBillEdit::TChoice> &AGroups,
                            const QList<TBillOperations::TEntryChoice> &AEntries, QWidget *Parent = nullptr);
    // The choice; CreateDt is now when the date is today, else the date's midnight.
    TBillOperations::TRefParams Params() const;
    void done(int r) override;

    QComboBox *cbDocType = nullptr, *cbServiceGroup = nullptr;
    QDateEdit *edCreateDt = nullptr;
    QWidget *pnlSrvGroups = nullptr, *pnlBillEntries = nullptr;
    QListWidget *lstBillEntries = nullptr;
};

// "Новый реестр счетов": the number the registry will get and its remark.
class TfrmAddRegistry : public QDialog
{
    Q_OBJECT
public:
    TfrmAddRegistry(const QString &AProposedName, QWidget *Parent = nullptr);
    QString Remark() const;
    QLineEdit *edName = nullptr, *edRemark = nullptr;
};

// "Режим копирования счетов"; the choice is remembered, also after Cancel.
class TfrmModeCopyBills : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmModeCopyBills(QWidget *Parent = nullptr);
    ~TfrmModeCopyBills() override;
    int TypeCopyNum() const; // 1 keeps each type, 2 makes bills
    void SetTypeCopyNum(int AValue);
    QRadioButton *cbChoice1 = nullptr, *cbChoice2 = nullptr;
};

// "Печать списка документов": the documents offered, of which the selected rows (or the focused
// one when none is selected) go to the printed list.
class TfrmPrintDocList : public QDialog
{
    Q_OBJECT
public:
    TfrmPrintDocList(const QList<TBillSearch::TBill> &ARecords, QWidget *Parent = nullptr);
    QList<qint64> SaveCheckedRecords() const;
    class QTableWidget *vstBills = nullptr;

private:
    QList<qint64> FIds;
};

// The information page of one document; "Документ не найден" when the database lacks it.
class TfrmBillInfo : public QDialog
{
    Q_OBJECT
public:
    // APrint previews (true) or prints (false) the document itself; without it the buttons are
    // not shown.
    TfrmBillInfo(TbuDBConnection *ADB, qint64 ABillId, std::function<void(bool)> APrint = {}, QWidget *Parent = nullptr);
    THTMLPageViewer *Viewer = nullptr;
    QPushButton *tbxPreview = nullptr, *tbxPrint = nullptr;
};
