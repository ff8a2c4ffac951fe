#pragma once
// What the payments tab and the payment-documents tab share: their period editors, grids, state
// pictures, money cells and the questions both ask. Internal to the module.

#include "payments/data/payment_links.h"

#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QDateEdit;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace paymenttabs {

QDate Today();
QDateEdit *PeriodEdit(QWidget *AParent, const char *AName, const QDate &ADate);
QTableWidget *Grid(QWidget *AParent, const QStringList &AHeaders, bool AMulti);
// Whether the user may pay a document ("reg_bill_payment") or link documents and payments
// ("link_pd_with_b"); allowed while no right decides, as the server holds to them.
bool MayPayBills();
bool MayLinkBills();
// The grid's right-click menu: the actions given that exist, shown and enabled as they are.
void AttachPopup(QTableWidget *AGrid, const QList<QAction *> &AActions);
QIcon StateIcon(QWidget *AWidget, int AState);
QTableWidgetItem *Money(const QString &ADecimal);
bool ConfirmUnlink(QWidget *AOwner);
bool DefaultStornoDate(QDate &ADate);
// "Ввод даты" of a payment: the receipt date (AKind 0, may be emptied: invalid) or the payment date.
bool AskPaymentDate(QWidget *AOwner, int AKind, QDateTime &ADate);
// The account a free payment is put onto, chosen from the list (0: none chosen).
qint64 ChooseLinkAccount(QWidget *AOwner, const QList<TPaymentLinks::TAccount> &AList);

} // namespace paymenttabs
