#pragma once
// The small dialogs of the document commands: the date of a state mark, the documents that have
// secondary documents before and after a deletion, the creation protocol page, and the choice of
// a contract and of its service groups for a manual document.

#include "bills/data/bill_documents.h"
#include "bills/data/bill_edit.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QDialogButtonBox;
class TbuDBConnection;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class THTMLPageViewer;
class TbvxImageList;

// "Введите дату изменения состояния документов".
class TfrmInputStateDate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInputStateDate(const QString &ACaption, const QDate &AProposed, QWidget *Parent = nullptr);
    QDate Date() const;
    QDateEdit *edDate = nullptr;
};

// "Нумерация документов": whether numbered and zero-sum documents are numbered too; the choice
// is kept in the settings section "setup" (keys "num_numerated" and "num_empty_bills").
class TfrmNumerateDocs : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNumerateDocs(QWidget *Parent = nullptr);
    // The options as last saved (both off when never saved).
    static bool Renumerate();
    static bool NumerateEmpty();
    QCheckBox *chkRenumerate = nullptr, *chkEmpty = nullptr;
};

// The documents of a deletion that have secondary documents; btaNone lists changed documents
// without the deletion's choices.
class TfrmBillsTemp : public QDialog
{
    Q_OBJECT
public:
    enum TBTAction { btaViewProblem, btaProcessProblem, btaNone };
    TfrmBillsTemp(TBTAction AAction, const QList<TBillEdit::TProblem> &AProblems, QWidget *Parent = nullptr);

    // The documents selected in the list, for the deletion with their secondary documents.
    QList<qint64> SelectedIds() const;
    bool ShowProblemAfter() const;
    bool ProcessWithRefs() const;

    QLabel *lbMsg = nullptr;
    QTableWidget *vstBills = nullptr;
    QCheckBox *chbShowProblemAfter = nullptr, *chbProcessWithRefs = nullptr;

private:
    QList<TBillEdit::TProblem> FProblems;
};

// The creation protocol as a page; the level pictures come from its own small image list.
class TfrmCreationProtocol : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCreationProtocol(const QString &AHtml, QWidget *Parent = nullptr);
    // The picture index of an event level in the window's list.
    static int LevelImage(QChar ALevel);
    THTMLPageViewer *Viewer = nullptr;

private:
    TbvxImageList *FImages = nullptr;
};

// Builds the page (raising for an empty protocol when asked) and shows it modally.
void ShowCreationProtocol(QWidget *AOwner, const QList<TBillEdit::TLogRow> &ARows, bool ARaiseIfEmpty);

// A contract chosen by text; true on OK.
bool SelectContract(QWidget *AOwner, qint64 &AContractId, qint64 &AClientId, QString &AContract, QString &AClient);
// The service groups of a contract, checked; true on OK.
bool SelectServiceGroups(QWidget *AOwner, qint64 AContractId, QList<qint64> &AChosen);

// "Корректировка документа": one document is corrected by the routine its type names. It and
// its secondary documents are cancelled on the server and a new document is issued with the
// dates given here. The work is committed only when the routine succeeds; on an error the
// dialog stays open.
class TfrmCorrectBill : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCorrectBill(TbuDBConnection *ADB, QWidget *Parent = nullptr);
    // The correction routine of the document's type in AMethods (see TBillDocuments::CorrectMethods);
    // empty for no document, an unknown type or a type without one.
    static QString GetCorrectMethod(const TBillDocuments::TBill *ABill, const QHash<qint64, QString> &AMethods);
    // The document to correct; the date of issue proposed is AWorkDate.
    void Preload(const TBillDocuments::TBill &ABill, const QDate &AWorkDate);
    // Checks the dates and runs the correction; throws with the offending editor focused.
    void Save();
    void done(int R) override;
    const QList<qint64> &ResultIds() const { return FResultIds; }

    QLabel *lbWarning = nullptr;
    QDateEdit *edBillDt = nullptr, *edBeginDt = nullptr, *edEndDt = nullptr;

private:
    TbuDBConnection *FDB;
    TBillDocuments::TBill FBillR;
    QList<qint64> FResultIds;
};
