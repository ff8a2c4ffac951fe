// The link dialog of a payment-file line (see the header).
#include "link_payment_file_line.h"

#include "clientcard/all_clients.h"
#include "list_helpers.h"

#include "base/db_connection.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace poslists;
using R = TPaymentFileRoutines;

// The dialog books one payment-file line onto a client's balance account. Preload takes the line
// and fixes whatever it already names; the user supplies the rest through the client chooser, the
// currency and the account drop-down. FClientID, the currency combo and the account combo hold the
// choice, and a new client or currency empties the accounts, which are then read again on demand
// by LoadAccounts. Both OK and Cancel end in done(), which checks the choice and books the line
// before it lets the dialog close.
void TLazyComboBox::showPopup()
{
    // The items have to be there before the base class opens the list, so the callback runs first.
    // A combo that stays empty asks again at each opening; one with items never does.
    if (count() == 0 && OnEmptyPopup)
        OnEmptyPopup();
    QComboBox::showPopup();
}

namespace {

QLabel *BoldLabel(QWidget *AParent, const char *AName)
{
    auto *l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// One of the client's accounts from a plain list (the record chooser of the accounts).
bool ChooseFromList(QWidget *AOwner, const QList<QPair<qint64, QString>> &AAccounts, qint64 &AAccountId)
{
    // The dialog lives on the stack and owns the list and the buttons, so they go with it on every
    // return.
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("TfrmChooseLinkAccount"));
    d.setWindowTitle(QStringLiteral("Балансовый счёт"));
    auto *root = new QVBoxLayout(&d);
    auto *list = new QListWidget(&d);
    for (const auto &a : AAccounts) {
        auto *it = new QListWidgetItem(a.second, list);
        it->setData(Qt::UserRole, a.first);
        // The account passed in is preselected; when it is 0 or not in the list, the first row is
        // taken below.
        if (a.first == AAccountId)
            list->setCurrentItem(it);
    }
    if (!list->currentItem())
        list->setCurrentRow(0);
    root->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    root->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    // AAccountId is written only on acceptance with a current row, so after a cancel the caller
    // still has its old value.
    if (d.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    AAccountId = list->currentItem()->data(Qt::UserRole).toLongLong();
    return true;
}

} // namespace

TfrmLinkPaymentFileLine::TfrmLinkPaymentFileLine(QWidget *AParent, TbuDBConnection *ADB)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TfrmLinkPaymentFileLine"));
    setWindowTitle(QStringLiteral("Связывание платежа со счетами"));
    auto *root = new QVBoxLayout(this);

    auto *info = new QGroupBox(QStringLiteral("Информация по платежу:"), this);
    auto *ig = new QGridLayout(info);
    lblPaymentDT = new QLabel(R::LineFields().value(0).Caption + QStringLiteral(":"), info);
    lblPaymentDT->setObjectName(QStringLiteral("lblPaymentDT"));
    lblPaymentDTV = BoldLabel(info, "lblPaymentDTV");
    lblPaymentSumm = new QLabel(QStringLiteral("Сумма:"), info);
    lblPaymentSumm->setObjectName(QStringLiteral("lblPaymentSumm"));
    lblPaymentSummV = BoldLabel(info, "lblPaymentSummV");
    lblPaymentRemark = BoldLabel(info, "lblPaymentRemark");
    lblPaymentRemark->setWordWrap(true);
    ig->addWidget(lblPaymentDT, 0, 0);
    ig->addWidget(lblPaymentDTV, 0, 1);
    ig->addWidget(lblPaymentSumm, 0, 2);
    ig->addWidget(lblPaymentSummV, 0, 3);
    ig->addWidget(lblPaymentRemark, 1, 0, 1, 4);
    ig->setColumnStretch(3, 1);
    root->addWidget(info);

    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Клиент:"), this), 0, 0);
    lblClientName = BoldLabel(this, "lblClientName");
    g->addWidget(lblClientName, 0, 1);
    btnSelectClient = new QPushButton(QStringLiteral("Выбрать..."), this);
    btnSelectClient->setObjectName(QStringLiteral("btnSelectClient"));
    g->addWidget(btnSelectClient, 0, 2);
    lblCurrency = new QLabel(QStringLiteral("Валюта:"), this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    g->addWidget(lblCurrency, 1, 0);
    cmbCurrency = new QComboBox(this);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    g->addWidget(cmbCurrency, 1, 1, 1, 2);
    lblAccounts = new QLabel(QStringLiteral("Балансовый счёт:"), this);
    lblAccounts->setObjectName(QStringLiteral("lblAccounts"));
    g->addWidget(lblAccounts, 2, 0);
    cmbAccounts = new TLazyComboBox(this);
    cmbAccounts->setObjectName(QStringLiteral("cmbAccounts"));
    cmbAccounts->setMaxVisibleItems(16);
    cmbAccounts->setMinimumWidth(320);
    g->addWidget(cmbAccounts, 2, 1);
    btnSelectAccount = new QPushButton(QStringLiteral("…"), this);
    btnSelectAccount->setObjectName(QStringLiteral("btnSelectAccount"));
    btnSelectAccount->setToolTip(QStringLiteral("Выбрать балансовый счёт..."));
    g->addWidget(btnSelectAccount, 2, 2);
    g->setColumnStretch(1, 1);
    root->addLayout(g);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setText(QStringLiteral("Зачесть"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    root->addWidget(buttons);
    // QDialog::accept() ends in the virtual done(), so the OK button reaches the checks and the
    // booking there without a slot of its own.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    Guarded(this, [&] {
        // The name is shown and the currency's code is the item's data; Preload and Currency()
        // work with the code, not with the visible text.
        for (const auto &c : R::CurrencyNames(FDB))
            cmbCurrency->addItem(c.second, c.first);
    });
    // The first item added to a combo becomes current by itself, so the choice is reset to none.
    // This is done before the signal is connected.
    cmbCurrency->setCurrentIndex(-1);
    // The listed accounts belong to one currency, so a change throws them away; they are read
    // again when the drop-down or the account button next needs them.
    connect(cmbCurrency, &QComboBox::currentIndexChanged, this, [this] { ClearAccounts(); });
    cmbAccounts->OnEmptyPopup = [this] { LoadAccounts(); };
    connect(btnSelectClient, &QPushButton::clicked, this, &TfrmLinkPaymentFileLine::SelectClient);
    connect(btnSelectAccount, &QPushButton::clicked, this, &TfrmLinkPaymentFileLine::SelectAccount);
    // The member of the same name hides the global function here, so the leading :: is needed to
    // call the chooser and not this std::function itself.
    ChooseClient = [this](qint64 &AId, QString &AName) { return ::ChooseClient(this, AId, AName, 0, false); };
    ChooseAccount = [this](const QList<QPair<qint64, QString>> &AList, qint64 &AId) {
        return ChooseFromList(this, AList, AId);
    };
}

// Fills the dialog from the line and locks what the line already decides: a known client, a file's
// single currency, or the whole account. It expects a newly made dialog, since nothing here
// enables the account controls again.
void TfrmLinkPaymentFileLine::Preload(const TPaymentFileRoutines::TLine &ALine)
{
    // The copy is kept because done() needs its LineId for the booking.
    FRecord = ALine;
    lblPaymentDTV->setText(ALine.CreateDt.toString(QStringLiteral("dd.MM.yyyy")));
    lblPaymentSummV->setText(Money(ALine.Sum));
    lblPaymentRemark->setText(ALine.PaymentInfo);
    FClientID = ALine.ClientId;
    lblClientName->setText(ALine.ClientCode);
    btnSelectClient->setEnabled(ALine.ClientId <= 0);
    // The currency is set by code here; without the blocker each change would call ClearAccounts
    // through the combo's signal.
    const QSignalBlocker b(cmbCurrency);
    if (ALine.AccountId <= 0) {
        // A file of one currency takes payments only in it.
        const QString currency = ALine.FileCurrency.isEmpty() ? R::HomeCurrency(FDB) : ALine.FileCurrency;
        // findData gives -1 for a currency that is not in the list; Currency() is then empty, no
        // accounts are read, and done() refuses the line.
        cmbCurrency->setCurrentIndex(cmbCurrency->findData(currency));
        const bool free = ALine.FileCurrency.isEmpty();
        lblCurrency->setEnabled(free);
        cmbCurrency->setEnabled(free);
        btnSelectClient->setFocus();
        LoadAccounts();
    } else {
        cmbCurrency->setCurrentIndex(cmbCurrency->findData(ALine.AccountCurrency));
        lblCurrency->setEnabled(false);
        cmbCurrency->setEnabled(false);
        // The order matters: LoadAccounts does nothing once the combo is disabled, so the accounts
        // are read and the line's own one is selected before the controls are locked.
        LoadAccounts();
        cmbAccounts->setCurrentIndex(cmbAccounts->findData(ALine.AccountId));
        lblAccounts->setEnabled(false);
        cmbAccounts->setEnabled(false);
        btnSelectAccount->setEnabled(false);
    }
    // For a line with an account the combo is disabled by now, so this returns at once and the
    // selected account stays. Otherwise the list is emptied and is read when it is first opened.
    ClearAccounts();
}

// Reads the accounts of the current client in the current currency into FAccounts and the combo,
// which always get the same rows in the same order.
void TfrmLinkPaymentFileLine::LoadAccounts()
{
    // A disabled combo means that Preload has fixed the account, and it must not be replaced.
    if (!cmbAccounts->isEnabled())
        return;
    FAccounts.clear();
    // Without a client or a currency there is nothing to ask the database for, and the list simply
    // stays empty.
    if (FClientID >= 1 && cmbCurrency->currentIndex() >= 0)
        Guarded(this, [&] { FAccounts = R::ClientAccounts(FDB, FClientID, Currency()); });
    cmbAccounts->clear();
    for (const auto &a : FAccounts)
        cmbAccounts->addItem(a.second, a.first);
    // A single account is chosen at once; with several the user must pick. One account gives index
    // 0, while none or three give -1, which also undoes the combo's own selection of its first
    // item.
    cmbAccounts->setCurrentIndex(FAccounts.size() == 1 ? 0 : -1);
}

// Empties the list and with it the choice, so AccountId() becomes 0. An empty combo is also what
// makes showPopup and SelectAccount load again.
void TfrmLinkPaymentFileLine::ClearAccounts()
{
    if (!cmbAccounts->isEnabled())
        return;
    FAccounts.clear();
    cmbAccounts->clear();
}

// Returns 0 when no account is chosen, which done() treats as missing.
qint64 TfrmLinkPaymentFileLine::AccountId() const
{
    return cmbAccounts->currentIndex() < 0 ? 0 : cmbAccounts->currentData().toLongLong();
}

QString TfrmLinkPaymentFileLine::Currency() const
{
    return cmbCurrency->currentIndex() < 0 ? QString() : cmbCurrency->currentData().toString();
}

// The chooser works on local copies, so a cancel or an id of 0 leaves the client, its name and its
// accounts as they were.
void TfrmLinkPaymentFileLine::SelectClient()
{
    qint64 id = FClientID;
    QString name;
    if (!ChooseClient || !ChooseClient(id, name) || id <= 0)
        return;
    FClientID = id;
    lblClientName->setText(name);
    // The listed accounts are those of the former client and must not be booked for the new one.
    ClearAccounts();
}

void TfrmLinkPaymentFileLine::SelectAccount()
{
    // The button may be pressed before the drop-down was ever opened, so the list is loaded here
    // as well.
    if (cmbAccounts->count() == 0)
        LoadAccounts();
    if (FAccounts.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The current choice goes in so that the chooser can start on it; a cancel leaves the combo
    // alone.
    qint64 id = AccountId();
    if (ChooseAccount && ChooseAccount(FAccounts, id))
        cmbAccounts->setCurrentIndex(cmbAccounts->findData(id));
}

// Every way of closing through QDialog comes here. Anything but acceptance closes at once, without
// checks or booking.
void TfrmLinkPaymentFileLine::done(int AResult)
{
    if (AResult != QDialog::Accepted) {
        QDialog::done(AResult);
        return;
    }
    // Only the first missing item is reported, in the order in which the choices depend on each
    // other: client, currency, account.
    QString refusal;
    if (FClientID < 1)
        refusal = QStringLiteral("Выберите клиента");
    else if (Currency().isEmpty())
        refusal = QStringLiteral("Выберите валюту");
    else if (AccountId() <= 0)
        refusal = QStringLiteral("Выберите балансовый счёт");
    if (!refusal.isEmpty()) {
        ErrorDlg(this, refusal, {bvx_mbOK});
        // Returning without QDialog::done is what keeps the dialog open.
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Guarded tells whether the booking went through. The cursor is restored before the result is
    // looked at, so it is reset after a failure too.
    const bool booked = Guarded(this, [&] { R::RegImpPayment(FDB, FRecord.LineId, FClientID, Currency(), AccountId()); });
    QApplication::restoreOverrideCursor();
    if (booked)
        QDialog::done(AResult);
}
