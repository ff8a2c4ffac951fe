#pragma once
// Printing and mailing claims: the claim's form as PDF through the report engine, the mailing
// parameters dialog (an address typed for one run, never offered again), the mail queued with
// the PDF, and the page of what each claim came to. A form that failed is not mailed; a claim
// counts as sent only once the mail sender delivered its mail (the database records that).

#include "payments/data/claims.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QTimer;
class TbuDBConnection;

// Kinds of result lines: 0 handed over, 1 no address, 2 sent before (not sent again), 3 type not
// usable or general error, 4 not handed over, 5 form not made.
struct TClaimSendLine
{
    int Kind = 0;
    QString Text;
};

// "Параметры рассылки претензий": an address that receives every mail of this run instead of
// the clients' (a test of the forms); empty for the clients' own addresses.
class TfrmSendClaimParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSendClaimParams(QWidget *Parent = nullptr);
    QString Email() const;

    QLineEdit *edEmail = nullptr;
    QLabel *lblInfo = nullptr;

private:
    QTimer *Timer1 = nullptr;
};

// The claim's report: its own, else its type's (0: none).
qint64 ClaimReportId(const TClaim &AClaim, const QList<TClaimTypeRow> &ATypes);

// The PDF of the claim's form; empty with AError when it could not be made.
QByteArray ClaimPdf(qint64 AReportId, qint64 AClaimId, QString &AError);

// What keeps the claim's type from mailing it: none, no such type, no report (stops the mailing),
// no subject, text or reply address (the mailing goes on).
enum class TClaimTypeProblem { None, NoType, NoReport, NoMailData };
TClaimTypeProblem ClaimTypeProblem(const TClaim &AClaim, const QList<TClaimTypeRow> &ATypes);

// One claim's mailing in the caller's transaction (no commit); AOverride: the run's address
// (empty: the client's). Adds its lines.
void QueueClaimMail(TbuDBConnection *ADB, const TClaim &AClaim, const QList<TClaimTypeRow> &ATypes,
                    const QString &AOverride, QList<TClaimSendLine> &ALines, bool ATypeChecked = false);

// Mails the claims one by one, each as a piece of work of its own, after the question and the
// parameters dialog; shows the result page. False when declined.
bool SendClaims(QWidget *AOwner, TbuDBConnection *ADB, const QList<qint64> &AClaimIds);

// The result page as HTML, every value escaped.
QString ClaimSendPage(const QList<TClaimSendLine> &ALines);
// Shows it modally ("Результат отсылки") when there are lines.
void ShowClaimSendPage(QWidget *AOwner, const QList<TClaimSendLine> &ALines);
