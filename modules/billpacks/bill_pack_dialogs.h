#pragma once
// The dialogs of payment documents in packs: the pack of a client group's documents for a month
// (print, export, mailing), the copies per template or document type, and the test address of
// a queued mailing.

#include "billpacks/data/bill_pack_data.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TBillsPrinter;
class TrPreparedPages;

// "Редактирование значений параметров отчета": one row per asked parameter, its value edited
// with the editor of its type; values stay text (a money value keeps its digits exactly).
class TframeAskRepParams : public QDialog
{
    Q_OBJECT
public:
    explicit TframeAskRepParams(const QList<TReportParam> &AParams, QWidget *AParent = nullptr);
    // The parameters with the values as entered.
    QList<TReportParam> Params() const;
    // The dialog of a memo ("M") value, prompt: its description and ":"; false keeps the value.
    // Tests answer it.
    static std::function<bool(QWidget *Owner, const TReportParam &Param, QString &Text)> AskMemo;

    QTableWidget *vstParams = nullptr;

private:
    QList<TReportParam> FParams;
};

// "Укажите кол-во копий для документов": one row per template (or document type) of the
// documents, its copies 0..10 (0 leaves its documents out). With a negative mode the mode and
// the quantities other than 1 of each mode are the remembered ones, and are remembered again
// when the dialog closes (the quantities only on OK).
class TfrmAskRepCopies : public QDialog
{
    Q_OBJECT
public:
    TfrmAskRepCopies(const QList<TBillPackRow> &ARows, int AMode, const QHash<qint64, int> &ACopies,
                     QWidget *AParent = nullptr);
    int Mode() const;
    void done(int R) override;
    // The remembered quantities as stored: items "report_id=15" #8 "3", quoted, joined by #7.
    static QString EncodeQtys(int AMode, const QHash<qint64, int> &AQtys);
    static QHash<qint64, int> DecodeQtys(int AMode, const QString &AText);
    // Only quantities other than 1.
    QHash<qint64, int> Copies() const;
    void SetQty(int ARow, int AQty);

    QComboBox *cbmMode = nullptr;
    QTableWidget *vstCopies = nullptr;

private:
    void Fill();
    QList<TBillPackRow> FRows;
    QHash<qint64, int> FCopies[2];
    int FShownMode = -1;
    bool FRemember = false;
};

// "Параметры рассылки счетов" of the queued mailing.
class TfrmSendBillsJTParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSendBillsJTParams(QWidget *AParent = nullptr);
    QString TestEmail() const;
    void done(int R) override;

    QCheckBox *chkTestSending = nullptr;
    QLineEdit *edTestEMail = nullptr;

private:
    // Setting "edTestEMail" of the dialog's section: the last test address.
    QString StoredTestEmail() const;
    void StoreTestEmail(const QString &AEmail) const;
};

// "Пакетная обработка документов": the documents of a client group whose period lies in a month,
// printed as one pack, exported to stored files or mailed.
class TfrmBillPack : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBillPack(QWidget *AParent = nullptr);
    void Preload(qint64 AClientGroupId, const QDate &AMonth);
    void Reload();
    const QList<TBillPackData::TGroupBill> &Bills() const { return FBills; }

    void acPrintExecute();
    void acExportExecute();
    void acSendExecute();

    // Seams for tests: the pack's preview, the copies question and the mailing's test address.
    std::function<void(const TrPreparedPages &Pack, const QStringList &Failed)> ShowPack;
    std::function<bool(QWidget *, const QList<TBillPackRow> &, int &, QHash<qint64, int> &)> AskCopies;
    std::function<bool(QWidget *, QString &)> AskSendParams;
    std::function<void(QWidget *, const QString &)> ShowExportSummary;

    QComboBox *cbClientGroup = nullptr;
    QDateEdit *edMonth = nullptr;
    QTableWidget *vstBills = nullptr;
    QLabel *lblCount = nullptr;
    QPushButton *btnPrint = nullptr, *btnExport = nullptr, *btnSend = nullptr;

private:
    QList<qint64> Ids() const;
    QList<TBillPackData::TGroupBill> FBills;
};
