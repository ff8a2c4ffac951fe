#pragma once
// The return of the documents a client hands back: found by bar code, id or number, and
// registered returned on the chosen date, one after another.

#include "payments/data/returnable_documents.h"

#include <QDate>
#include <QDialog>
#include <QList>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TbuDBConnection;

// "Регистрация возврата документа": a document found by its bar code or number, returned on a
// date; "Зарегистрировать" registers it and clears the window for the next one.
class TfrmReturnDoc : public QDialog
{
    Q_OBJECT
public:
    TfrmReturnDoc(TbuDBConnection *ADB, const QDate &AWorkDate, QWidget *Parent = nullptr);
    // The documents returned in this window, in order.
    QList<qint64> ReturnedIds() const { return FReturnedIds; }
    // Finds the document; an error clears the window and passes on.
    void Search();
    // Registers the found document; an error keeps it shown and passes on.
    void RegisterFound();
    void ClearInfo();

    QLineEdit *edBarcode = nullptr, *edDocNumber = nullptr;
    QPushButton *btnSearch = nullptr, *btnOk = nullptr;
    QLabel *lblClientName = nullptr, *lblAddress = nullptr, *lblPhones = nullptr, *lblContract = nullptr,
           *lblDocName = nullptr, *lblDocPeriod = nullptr, *lblReturned = nullptr, *lblChargeSum = nullptr;
    QDateEdit *edReturnDate = nullptr;

private:
    void UpdateOk();
    TbuDBConnection *FDB = nullptr;
    TReturnableDocuments::TDoc FDoc;
    bool FCanReturn = false;
    QList<qint64> FReturnedIds;
};
