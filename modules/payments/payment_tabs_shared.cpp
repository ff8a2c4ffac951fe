// What the two payment tabs share (see the header).
#include "payments/payment_tabs_shared.h"

#include "payments/reg_payment.h"

#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/work_date.h"
#include "ui/input_string.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QDateEdit>
#include <QHeaderView>
#include <QInputDialog>
#include <QStyle>
#include <QTableWidget>

namespace paymenttabs {

QDate Today()
{
    return DateTimeToQDateTime(WorkDate()).date();
}

bool MayPayBills() { return TbvxPermissions::Allow(QStringLiteral("reg_bill_payment"), avNew, QString(), true); }

bool MayLinkBills() { return TbvxPermissions::Allow(QStringLiteral("link_pd_with_b"), avNew, QString(), true); }

void AttachPopup(QTableWidget *AGrid, const QList<QAction *> &AActions)
{
    AGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction *a : AActions)
        if (a)
            AGrid->addAction(a);
}

QDateEdit *PeriodEdit(QWidget *AParent, const char *AName, const QDate &ADate)
{
    auto *e = new QDateEdit(ADate, AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QTableWidget *Grid(QWidget *AParent, const QStringList &AHeaders, bool AMulti)
{
    auto *g = new QTableWidget(0, int(AHeaders.size()), AParent);
    g->setObjectName(QStringLiteral("vstData"));
    g->setHorizontalHeaderLabels(AHeaders);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(AMulti ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setColumnWidth(0, 28);
    return g;
}

QIcon StateIcon(QWidget *AWidget, int AState)
{
    switch (AState) {
    case 1:
        return AWidget->style()->standardIcon(QStyle::SP_DialogApplyButton);
    case 2:
        return AWidget->style()->standardIcon(QStyle::SP_MediaSeekForward);
    case 3:
    case 4:
        return AWidget->style()->standardIcon(QStyle::SP_DialogCancelButton);
    default:
        return {};
    }
}

QTableWidgetItem *Money(const QString &ADecimal)
{
    auto *it = new QTableWidgetItem(ADecimal.isEmpty() ? QString() : PaymentMoneyText(ADecimal));
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

bool ConfirmUnlink(QWidget *AOwner)
{
    return ConfirmationDlg(AOwner, QStringLiteral("Вы действительно хотите удалить связь?"), {bvx_mbOK, bvx_mbCancel}) == mrOk;
}

bool DefaultStornoDate(QDate &ADate)
{
    TDateTime d = QDateTimeToDateTime(ADate.startOfDay());
    if (!InputDate(QStringLiteral("Ввод даты"), QStringLiteral("Дата сторнирования:"), d, IF_NOTEMPTY))
        return false;
    ADate = DateTimeToQDateTime(d).date();
    return ADate.isValid();
}


bool AskPaymentDate(QWidget *AOwner, int AKind, QDateTime &ADate)
{
    TDateTime d = ADate.isValid() ? QDateTimeToDateTime(ADate) : TDateTime(0);
    if (!InputDate(QStringLiteral("Ввод даты"), AKind == 0 ? QStringLiteral("Дата поступления платежа:") : QStringLiteral("Дата платежа:"),
                   d, AKind == 0 ? TInputFlags() : TInputFlags(IF_NOTEMPTY)))
        return false;
    Q_UNUSED(AOwner);
    ADate = d == TDateTime(0) ? QDateTime() : DateTimeToQDateTime(d);
    return true;
}

qint64 ChooseLinkAccount(QWidget *AOwner, const QList<TPaymentLinks::TAccount> &AList)
{
    QStringList items;
    for (const auto &a : AList)
        items << QStringLiteral("%1 (%2)").arg(a.Name, a.Currency);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(AOwner, QStringLiteral("Связать с балансовым счетом"),
                                                 QStringLiteral("Балансовый счёт:"), items, 0, false, &ok);
    const qsizetype i = items.indexOf(chosen);
    return ok && i >= 0 ? AList[i].Id : 0;
}

} // namespace paymenttabs
