#pragma once
// The dialogs of mailing from the program: the parameters of mailing payment documents at once
// (file name, packs or files, format, addresses, header and text, test address); the listing's
// mailing dialog lives with the bills (bills/email_params.h).

#include "bills/email_params.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimeEdit;
struct TrExportFilter;

// "Параметры рассылки счетов" of the direct mailing. Each row's label and value come from its
// global parameter (the parameter type's name and remark, the value or its default).
class TfrmSendBillParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSendBillParams(QWidget *AParent = nullptr);
    // The filter of the chosen format, nullptr when none is chosen.
    const TrExportFilter *GetExportFilter() const;
    // The test address when testing, else empty.
    QString TestEmail() const;
    void done(int R) override;

    QLabel *lblFileName = nullptr, *lblFormat = nullptr, *lblReply = nullptr, *lblCopy = nullptr,
           *lblHeader = nullptr, *lblText = nullptr;
    QLineEdit *edFileName = nullptr, *edReply = nullptr, *edCopy = nullptr, *edHeader = nullptr,
              *edTestEMail = nullptr;
    QCheckBox *chkSeparatePacks = nullptr, *chkSeparateFiles = nullptr, *chkTestSending = nullptr;
    QComboBox *cmbExport = nullptr;
    QPlainTextEdit *edText = nullptr;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void LoadValues();
    void TestSendingClicked(bool AByUser);
    // Setting "edTestEMail" of the dialog's section; the reply address is its default and is
    // not stored.
    QString StoredTestEmail() const;
    void StoreTestEmail(const QString &AEmail) const;
    bool FLoaded = false;
};
