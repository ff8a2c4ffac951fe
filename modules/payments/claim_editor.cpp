// The claim editor (see the header).
#include "payments/claim_editor.h"

#include "payments/claim_send.h"
#include "payments/reg_payment.h"

#include "reports/report_module.h"

#include "base/db_connection.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Edits one claim to a client inside an open database transaction that OK commits and Cancel rolls
// back. Preload must succeed before exec(): it opens or joins the transaction, loads the claim and
// fills the widgets. Actions that need the stored claim first call SavePoint, which writes the
// widgets uncommitted, then let TClaims work by claim id and read the result back. FClaim mirrors
// the stored claim, FLoaded holds back handlers during filling, and FStarted tells whether this
// dialog has to roll back. The functions at the end run the editor over several claims in turn.
const QString kClaimContext = QStringLiteral("client_claims");

QDateTime Now() { return QDateTime::currentDateTime().addMSecs(-QDateTime::currentDateTime().time().msec()); }

} // namespace

// Builds the widgets and connections without touching the database; the lists and values come with
// Preload. FDB is used later without a null check, so ADB must be a live connection that outlives
// the dialog.
TfrmClientClaim::TfrmClientClaim(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmClientClaim"));
    setWindowTitle(QStringLiteral("Обращение к клиенту"));
    auto *v = new QVBoxLayout(this);
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbiClaimDetails = tbMain->addAction(QStringLiteral("Детально по задолженности"));
    tbiClaimDetails->setObjectName(QStringLiteral("tbiClaimDetails"));
    tbiClaimDetails->setCheckable(true);
    tbiReturnClaimDetails = tbMain->addAction(QStringLiteral("По умолчанию"));
    tbiReturnClaimDetails->setObjectName(QStringLiteral("tbiReturnClaimDetails"));
    tbiReturnClaimDetails->setToolTip(QStringLiteral("Детали претензии по умолчанию"));
    tbiCreateClaimText = tbMain->addAction(QStringLiteral("Пересоздать текст"));
    tbiCreateClaimText->setObjectName(QStringLiteral("tbiCreateClaimText"));
    tbiCreateClaimText->setToolTip(QStringLiteral("Пересоздать текст претензии на основе деталей"));
    tbiClaimsBills = tbMain->addAction(QStringLiteral("Привязать счета"));
    tbiClaimsBills->setObjectName(QStringLiteral("tbiClaimsBills"));
    tbMain->addSeparator();
    tbiReport = tbMain->addAction(QStringLiteral("Создать форму"));
    tbiReport->setObjectName(QStringLiteral("tbiReport"));
    auto *send = new QMenu(QStringLiteral("Отсылка"), this);
    send->setObjectName(QStringLiteral("tbsSend"));
    tbiSend = send->addAction(QStringLiteral("Отослать по почте"));
    tbiSend->setObjectName(QStringLiteral("tbiSend"));
    tbiFictSend = send->addAction(QStringLiteral("Фиктивно отослать"));
    tbiFictSend->setObjectName(QStringLiteral("tbiFictSend"));
    tbiSendChange = send->addAction(QStringLiteral("Отослано"));
    tbiSendChange->setObjectName(QStringLiteral("tbiSendChange"));
    tbiSendChange->setToolTip(QStringLiteral("Установить/снять признак об отсылке"));
    tbiSendChange->setCheckable(true);
    auto *sendBtn = new QToolButton(tbMain);
    sendBtn->setText(QStringLiteral("Отсылка"));
    sendBtn->setMenu(send);
    sendBtn->setPopupMode(QToolButton::InstantPopup);
    tbMain->addWidget(sendBtn);
    v->addWidget(tbMain);

    auto *f = new QFormLayout;
    cmbTypes = new QComboBox(this);
    cmbTypes->setObjectName(QStringLiteral("cmbTypes"));
    f->addRow(QStringLiteral("Тип обращения:"), cmbTypes);
    edClientName = new QLineEdit(this);
    edClientName->setObjectName(QStringLiteral("edClientName"));
    edClientName->setReadOnly(true);
    f->addRow(QStringLiteral("Имя клиента:"), edClientName);
    edClaimDate = new QDateEdit(this);
    edClaimDate->setObjectName(QStringLiteral("edClaimDate"));
    edClaimDate->setCalendarPopup(true);
    edClaimDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    f->addRow(QStringLiteral("Дата обращения:"), edClaimDate);
    auto *createRow = new QWidget(this);
    auto *ch = new QHBoxLayout(createRow);
    ch->setContentsMargins(0, 0, 0, 0);
    edCreateDate = new QDateTimeEdit(createRow);
    edCreateDate->setObjectName(QStringLiteral("edCreateDate"));
    edCreateDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    chbCurrentDateTime = new QCheckBox(QStringLiteral("Текущее"), createRow);
    chbCurrentDateTime->setObjectName(QStringLiteral("chbCurrentDateTime"));
    ch->addWidget(edCreateDate, 1);
    ch->addWidget(chbCurrentDateTime);
    f->addRow(QStringLiteral("Дата/время создания:"), createRow);
    v->addLayout(f);

    pnlContractsDebt = new QWidget(this);
    pnlContractsDebt->setObjectName(QStringLiteral("pnlContractsDebt"));
    auto *fd = new QFormLayout(pnlContractsDebt);
    fd->setContentsMargins(0, 0, 0, 0);
    cbClaimMode = new QComboBox(pnlContractsDebt);
    cbClaimMode->setObjectName(QStringLiteral("cbClaimMode"));
    cbClaimMode->addItems({QStringLiteral("по договорам"), QStringLiteral("по балансовому счету")});
    fd->addRow(QStringLiteral("Детализация:"), cbClaimMode);
    cbAccountName = new QComboBox(pnlContractsDebt);
    cbAccountName->setObjectName(QStringLiteral("cbAccountName"));
    fd->addRow(QStringLiteral("Балансовый счет:"), cbAccountName);
    edContractDate = new QDateEdit(pnlContractsDebt);
    edContractDate->setObjectName(QStringLiteral("edContractDate"));
    edContractDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The minimum date set below is displayed as a blank and stands for "no date": ShowValues puts
    // it in for an invalid date and SavePoint turns it back into one.
    edContractDate->setSpecialValueText(QStringLiteral(" "));
    edContractDate->setMinimumDate(QDate(1900, 1, 1));
    fd->addRow(QStringLiteral("Дата договоров:"), edContractDate);
    edContractNames = new QLineEdit(pnlContractsDebt);
    edContractNames->setObjectName(QStringLiteral("edContractNames"));
    fd->addRow(QStringLiteral("Названия договоров:"), edContractNames);
    auto *sumRow = new QWidget(pnlContractsDebt);
    auto *sh = new QHBoxLayout(sumRow);
    sh->setContentsMargins(0, 0, 0, 0);
    edClaimSum = new QLineEdit(sumRow);
    edClaimSum->setObjectName(QStringLiteral("edClaimSum"));
    lblCurrV = new QLabel(sumRow);
    lblCurrV->setObjectName(QStringLiteral("lblCurrV"));
    lblCurrV->setToolTip(QStringLiteral("Валюта договоров"));
    sh->addWidget(edClaimSum, 1);
    sh->addWidget(lblCurrV);
    fd->addRow(QStringLiteral("Задолженность:"), sumRow);
    v->addWidget(pnlContractsDebt);

    v->addWidget(new QLabel(QStringLiteral("Текст обращения:"), this));
    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setStyleSheet(QStringLiteral("color: blue; font-style: italic"));
    v->addWidget(memText, 2);
    pnlEnclosure = new QWidget(this);
    pnlEnclosure->setObjectName(QStringLiteral("pnlEnclosure"));
    auto *ev = new QVBoxLayout(pnlEnclosure);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->addWidget(new QLabel(QStringLiteral("Приложение:"), pnlEnclosure));
    memEnclosure = new QPlainTextEdit(pnlEnclosure);
    memEnclosure->setObjectName(QStringLiteral("memEnclosure"));
    // Read-only because the enclosure is produced by TClaims::Enclosure from the claim's
    // documents; SavePoint doesn't take it back from the widget.
    memEnclosure->setReadOnly(true);
    ev->addWidget(memEnclosure);
    v->addWidget(pnlEnclosure, 1);

    auto *rep = new QHBoxLayout;
    rep->addWidget(new QLabel(QStringLiteral("Форма для печати:"), this));
    edReportName = new QLineEdit(this);
    edReportName->setObjectName(QStringLiteral("edReportName"));
    edReportName->setReadOnly(true);
    edReportName->setPlaceholderText(QStringLiteral("форма из справочника Типы обращений"));
    edReportName->setToolTip(QStringLiteral("если не выбрать, будет использоваться форма Отчета из справочника Типы обращений"));
    btnSelectFRReport = new QToolButton(this);
    btnSelectFRReport->setObjectName(QStringLiteral("btnSelectFRReport"));
    btnSelectFRReport->setText(QStringLiteral("..."));
    btnSelectFRReport->setToolTip(QStringLiteral("Связать с шаблоном"));
    btnClearFRReport = new QToolButton(this);
    btnClearFRReport->setObjectName(QStringLiteral("btnClearFRReport"));
    btnClearFRReport->setText(QStringLiteral("×"));
    btnClearFRReport->setToolTip(QStringLiteral("Удалить связь"));
    rep->addWidget(edReportName, 1);
    rep->addWidget(btnSelectFRReport);
    rep->addWidget(btnClearFRReport);
    v->addLayout(rep);

    auto *bottom = new QHBoxLayout;
    edOrderNum = new QLineEdit(this);
    edOrderNum->setObjectName(QStringLiteral("edOrderNum"));
    edOrderNum->setReadOnly(true);
    edOrderNum->setFrame(false);
    edOrderNum->setStyleSheet(QStringLiteral("color: grey"));
    bottom->addWidget(edOrderNum);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->setObjectName(QStringLiteral("buttons"));
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(bb);
    v->addLayout(bottom);

    connect(tbiClaimDetails, &QAction::toggled, this, [this] { ShowDetails(); });
    connect(tbiReturnClaimDetails, &QAction::triggered, this, [this] { ReturnClaimDetails(); });
    connect(tbiCreateClaimText, &QAction::triggered, this, [this] { CreateClaimText(); });
    connect(tbiClaimsBills, &QAction::triggered, this, [this] { ShowClaimsBills(); });
    connect(tbiReport, &QAction::triggered, this, [this] { CreateForm(); });
    connect(tbiSend, &QAction::triggered, this, [this] { SendByMail(); });
    connect(tbiFictSend, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString t = QInputDialog::getText(this, QStringLiteral("Введите дату и время"),
                                                QStringLiteral("Укажите дату/время отсылки обращения (пусто - сейчас):"),
                                                QLineEdit::Normal, Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), &ok);
        if (!ok)
            return;
        // Three forms of answer: "15.03.2026 10:20:00" is taken as it is, "15.03.2026" becomes
        // midnight at the start of that day, and the rest, an empty answer included, means the
        // current moment.
        QDateTime m = QDateTime::fromString(t.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        if (!m.isValid()) {
            const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("dd.MM.yyyy"));
            m = d.isValid() ? d.startOfDay() : Now();
        }
        FictSend(m);
    });
    // The mark is taken from FClaim at each opening of the menu, so a tick left over from a change
    // that failed is put right here.
    connect(send, &QMenu::aboutToShow, this, [this] {
        const QSignalBlocker b(tbiSendChange);
        tbiSendChange->setChecked(FClaim.State == 1);
    });
    // Bound to triggered, which setChecked doesn't emit, so the synchronisation above can't write
    // to the database. FClaim.State changes after SetState has succeeded and so keeps the stored
    // value when it throws.
    connect(tbiSendChange, &QAction::triggered, this, [this](bool AOn) {
        try {
            SavePoint();
            // SavePoint has just run, so a new claim already has the id this call needs.
            TClaims::SetState(FDB, FClaim.ClaimId, AOn ? 1 : 0);
            FClaim.State = AOn ? 1 : 0;
        } catch (const std::exception &e) {
            Failed(e);
        }
    });
    connect(cmbTypes, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    connect(cbClaimMode, &QComboBox::currentIndexChanged, this, [this] { ModeChanged(); });
    connect(chbCurrentDateTime, &QCheckBox::toggled, this, [this](bool AOn) { edCreateDate->setEnabled(!AOn); });
    connect(edClaimDate, &QDateEdit::dateChanged, this, [this] {
        // A claim for payment is a debt on its date: a new date recomputes it.
        if (FLoaded && FClaim.ClaimTypeId == ctClaim) {
            // Details first, text second: the text is built from the stored debt, and the other
            // order would describe the debt of the old date.
            ReturnClaimDetails();
            CreateClaimText();
        }
    });
    // editingFinished also comes when the field merely loses focus. setText clears the modified
    // flag, so values put in by code don't rebuild the text; typed ones do. FWasReturn keeps this
    // off until the claim has its details.
    connect(edContractNames, &QLineEdit::editingFinished, this, [this] {
        if (FLoaded && FWasReturn && edContractNames->isModified())
            CreateClaimText();
    });
    connect(edClaimSum, &QLineEdit::editingFinished, this, [this] {
        if (FLoaded && FWasReturn && edClaimSum->isModified())
            CreateClaimText();
    });
    connect(btnSelectFRReport, &QToolButton::clicked, this, [this] {
        try {
            QStringList names;
            // ids and names run in parallel: the position of a name is the position of its report
            // id.
            QList<qint64> ids;
            for (const auto &r : TClaims::Reports(FDB)) {
                ids << r.first;
                names << r.second;
            }
            bool ok = false;
            // A claim without a report of its own isn't found in ids; indexOf gives -1, raised to
            // 0 so that the list opens on its first entry.
            const QString n = QInputDialog::getItem(this, QStringLiteral("Форма для печати"), QStringLiteral("Шаблон:"), names,
                                                    int(std::max<qsizetype>(0, ids.indexOf(FClaim.ReportId))), false, &ok);
            if (!ok)
                return;
            // The choice goes straight into FClaim, so SavePoint has no widget to read for it; the
            // next save writes it. value() returns 0 instead of failing if the name isn't found.
            FClaim.ReportId = ids.value(names.indexOf(n));
            FClaim.ReportName = n;
            edReportName->setText(n);
        } catch (const std::exception &e) {
            Failed(e);
        }
    });
    connect(btnClearFRReport, &QToolButton::clicked, this, [this] {
        // Id 0 means no form of the claim's own; the form of the claim type is then used, as the
        // field's tooltip says.
        FClaim.ReportId = 0;
        FClaim.ReportName.clear();
        edReportName->clear();
    });
    // Wide enough for the whole toolbar, "Отсылка" included.
    resize(900, 660);
}

// Covers a dialog that never reached done(), such as one whose Preload failed in EditClaims.
// done() clears FStarted once the work is finished, so a later transaction on the same connection
// isn't rolled back from here.
TfrmClientClaim::~TfrmClientClaim()
{
    // Closed without OK or Cancel: nothing of it stays.
    if (FStarted && FDB->InTransaction())
        FDB->Rollback();
}

// Errors end here as a message. The transaction is left alone: done() or the destructor decides
// about it.
void TfrmClientClaim::Failed(const std::exception &E) { ErrorDlg(this, PaymentErrorText(E), {bvx_mbOK}); }

// AClaim either names a stored claim by its id or, with id 0, carries the starting values of a new
// one. On failure the message has been shown, false comes back and the dialog must not be
// executed.
bool TfrmClientClaim::Preload(const TClaim &AClaim)
{
    FClaim = AClaim;
    try {
        // A write transaction already open belongs to the caller. FStarted then stays false, and
        // Cancel leaves the rollback to that caller.
        if (!FDB->InWriteTransaction()) {
            TClaims::BeginWork(FDB);
            FStarted = true;
        }
        FTypes = TClaims::ClaimTypes(FDB);
        {
            // Adding the first item to an empty combo box selects it and signals the change;
            // TypeChanged would then overwrite the claim's type with the first one in the list.
            const QSignalBlocker b(cmbTypes);
            cmbTypes->clear();
            for (const TClaimTypeRow &t : FTypes)
                cmbTypes->addItem(t.Name, t.Id);
        }
        if (FClaim.ClaimId > 0) {
            if (!TClaims::Load(FDB, FClaim.ClaimId, FClaim))
                throw EbvxException(QStringLiteral("Обращение %1 не найдено").arg(AClaim.ClaimId));
            // A stored debt means the details were filled in before, so rebuilding the text from
            // them is allowed from the start.
            FWasReturn = !FClaim.ClaimSum.isEmpty();
        } else {
            if (FClaim.ClientName.isEmpty())
                FClaim.ClientName = TClaims::ClientName(FDB, FClaim.ClientId);
            // A date given by the caller is kept; the current moment is just the default.
            if (!FClaim.ClaimDate.isValid())
                FClaim.ClaimDate = Now();
        }
        // The accounts of the claim's own client, known once it is loaded (a claim just made is
        // given by its id alone): otherwise its account would be lost on saving.
        {
            const QSignalBlocker b(cbAccountName);
            cbAccountName->clear();
            for (const auto &a : TClaims::ClientAccounts(FDB, FClaim.ClientId))
                cbAccountName->addItem(a.second, a.first);
        }
        // A claim with id 0 starts with "Текущее" ticked and the time field disabled; a stored
        // claim shows its own creation time for editing.
        chbCurrentDateTime->setChecked(FClaim.ClaimId == 0);
        edCreateDate->setEnabled(!chbCurrentDateTime->isChecked());
        if (!FClaim.CreateDate.isValid())
            FClaim.CreateDate = Now();
        // ShowValues blocks the widgets' signals, so TypeChanged and, further down, ModeChanged
        // are called by hand to bring visibility and enabled states in line.
        ShowValues();
        TypeChanged();
        // A new claim for payment gets its id, debt, text and documents at once, uncommitted.
        if (FClaim.ClaimTypeId == ctClaim && FClaim.ClaimId == 0) {
            // The order matters: this call saves the claim and so gives it an id, the text is
            // built from the details it fetched, and the enclosure is read once the documents have
            // been linked.
            ReturnClaimDetails();
            CreateClaimText();
            SavePoint();
            TClaims::RecreateDebtBills(FDB, FClaim.ClaimId);
            memEnclosure->setPlainText(TClaims::Enclosure(FDB, FClaim.ClaimId));
        }
        ModeChanged();
        // From here on changes made by the user may recompute details and text; during the filling
        // above those handlers return at once.
        FLoaded = true;
        return true;
    } catch (const std::exception &e) {
        Failed(e);
        return false;
    }
}

// Copies FClaim into the widgets and is the counterpart of SavePoint: a field added to one usually
// belongs in the other too.
void TfrmClientClaim::ShowValues()
{
    // Without the blockers, setting the mode would run ModeChanged, and setting the type would run
    // TypeChanged while the other fields still hold old values.
    const QSignalBlocker b1(cmbTypes), b2(cbClaimMode), b3(edClaimDate), b4(cbAccountName);
    cmbTypes->setCurrentIndex(cmbTypes->findData(qint64(FClaim.ClaimTypeId)));
    edClientName->setText(FClaim.ClientName);
    edClaimDate->setDate(FClaim.ClaimDate.date());
    edCreateDate->setDateTime(FClaim.CreateDate);
    cbClaimMode->setCurrentIndex(FClaim.ClaimMode);
    // An explicit -1 is needed when there is no account: filling the list has already selected its
    // first entry, which would look like a choice.
    cbAccountName->setCurrentIndex(FClaim.AccountId > 0 ? cbAccountName->findData(FClaim.AccountId) : -1);
    edContractDate->setDate(FClaim.ContractDate.isValid() ? FClaim.ContractDate : edContractDate->minimumDate());
    edContractNames->setText(FClaim.ContractNames);
    edClaimSum->setText(FClaim.ClaimSum);
    lblCurrV->setText(FClaim.ContractCurrency);
    memText->setPlainText(FClaim.Text);
    memEnclosure->setPlainText(FClaim.Enclosure);
    edReportName->setText(FClaim.ReportName);
    edOrderNum->setText(FClaim.OrderNum > 0 ? QStringLiteral("# %1").arg(FClaim.OrderNum) : QString());
}

// Brings the stored claim up to date with the widgets without committing. Exceptions go to the
// caller, and the callers here catch them and show or list them. Whatever is read from a widget
// replaces the value in FClaim, so code that changes such a field must change the widget as well.
void TfrmClientClaim::SavePoint()
{
    FClaim.ClaimTypeId = cmbTypes->currentData().toInt();
    FClaim.ClaimMode = cbClaimMode->currentIndex() < 0 ? 0 : cbClaimMode->currentIndex();
    // The account counts in account mode only; in contract mode 0 is stored even if the claim had
    // an account before. An empty selection also gives 0.
    FClaim.AccountId = FClaim.ClaimMode == cmAccount ? cbAccountName->currentData().toLongLong() : 0;
    // The field edits just the day, so the time is carried over: 05.03.2026 14:20 moved to the
    // 10th becomes 10.03.2026 14:20. An invalid old date gives midnight.
    FClaim.ClaimDate = QDateTime(edClaimDate->date(), FClaim.ClaimDate.isValid() ? FClaim.ClaimDate.time() : QTime(0, 0));
    FClaim.CreateDate = edCreateDate->dateTime();
    FClaim.Text = memText->toPlainText();
    FClaim.ContractNames = edContractNames->text().trimmed();
    FClaim.ClaimSum = edClaimSum->text().trimmed();
    FClaim.ContractDate = edContractDate->date() == edContractDate->minimumDate() ? QDate() : edContractDate->date();
    // Must be noted before Save, which gives a new claim its id.
    const bool fresh = FClaim.ClaimId == 0;
    TClaims::Save(FDB, FClaim);
    if (fresh) {
        TClaim loaded;
        // The order number is assigned on the database side, so it is read back after the first
        // save. A separate TClaim receives it, leaving the other fields of FClaim as they are.
        if (TClaims::Load(FDB, FClaim.ClaimId, loaded))
            FClaim.OrderNum = loaded.OrderNum;
        edOrderNum->setText(QStringLiteral("# %1").arg(FClaim.OrderNum));
    }
}

// The panel and the button for default details need both the claim-for-payment type and the ticked
// action. Rebuilding the text further requires FWasReturn, since without fetched details there is
// nothing to build it from.
void TfrmClientClaim::ShowDetails()
{
    const bool claim = FClaim.ClaimTypeId == ctClaim;
    pnlContractsDebt->setVisible(claim && tbiClaimDetails->isChecked());
    tbiReturnClaimDetails->setVisible(claim && tbiClaimDetails->isChecked());
    tbiCreateClaimText->setVisible(claim && tbiClaimDetails->isChecked() && FWasReturn);
}

// The combo box is the source here and FClaim follows it, so the widget must already show the
// claim's type. With nothing selected the type becomes 0 and the payment parts are hidden.
void TfrmClientClaim::TypeChanged()
{
    FClaim.ClaimTypeId = cmbTypes->currentData().toInt();
    const bool claim = FClaim.ClaimTypeId == ctClaim;
    tbiClaimDetails->setVisible(claim);
    tbiClaimsBills->setVisible(claim);
    pnlEnclosure->setVisible(claim);
    {
        // Ticking the action would run ShowDetails through its toggled signal; blocked, it runs
        // once, from the call below.
        const QSignalBlocker b(tbiClaimDetails);
        tbiClaimDetails->setChecked(claim);
    }
    ShowDetails();
}

// Leaving account mode also drops the selected account, so that returning to it requires a fresh
// choice.
void TfrmClientClaim::ModeChanged()
{
    const bool account = cbClaimMode->currentIndex() == cmAccount;
    cbAccountName->setEnabled(account);
    if (!account)
        cbAccountName->setCurrentIndex(-1);
}

// Replaces sum, contract names, contract date and currency with the ones computed for the stored
// claim; values typed into those fields are lost. Type, account, mode and claim date are saved
// first, as the computation works on the stored claim.
void TfrmClientClaim::ReturnClaimDetails()
{
    if (FClaim.ClaimTypeId != ctClaim)
        return;
    try {
        // Cleared for the duration of the fetch: if it fails, the flag stays false and edited
        // details no longer rebuild the text until a later fetch succeeds.
        FWasReturn = false;
        SavePoint();
        TClaims::ReturnDetails(FDB, FClaim.ClaimId);
        TClaim r;
        if (TClaims::Load(FDB, FClaim.ClaimId, r)) {
            // The values go into both FClaim and the widgets. With FClaim alone, the next
            // SavePoint would read the old widget contents and write them back over the new
            // details.
            FClaim.ClaimSum = r.ClaimSum;
            FClaim.ContractNames = r.ContractNames;
            FClaim.ContractDate = r.ContractDate;
            FClaim.ContractCurrency = r.ContractCurrency;
            edClaimSum->setText(r.ClaimSum);
            edContractNames->setText(r.ContractNames);
            edContractDate->setDate(r.ContractDate.isValid() ? r.ContractDate : edContractDate->minimumDate());
            lblCurrV->setText(r.ContractCurrency);
        }
        FWasReturn = true;
        // FWasReturn has just changed, and the button for rebuilding the text depends on it.
        ShowDetails();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

// Discards what was typed in the text field: SavePoint stores it, but RecreateText then replaces
// it. Other fields keep their contents, since just Text is copied from the reloaded claim.
void TfrmClientClaim::CreateClaimText()
{
    if (FClaim.ClaimTypeId != ctClaim)
        return;
    try {
        SavePoint();
        TClaims::RecreateText(FDB, FClaim.ClaimId);
        TClaim r;
        if (TClaims::Load(FDB, FClaim.ClaimId, r)) {
            FClaim.Text = r.Text;
            memText->setPlainText(r.Text);
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmClientClaim::ShowClaimsBills()
{
    try {
        // Gives a new claim its id before the list of documents opens on it.
        SavePoint();
        TfrmClaimsBills d(this, FDB, FClaim.ClaimId);
        d.exec();
        // The list dialog may have removed or recreated links, so the enclosure is read again
        // however it was closed.
        memEnclosure->setPlainText(TClaims::Enclosure(FDB, FClaim.ClaimId));
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmClientClaim::CreateForm()
{
    try {
        SavePoint();
        // Resolved from the claim and its type together; a result of 0 or less means neither
        // supplies a report, and the user is sent to the directory of claim types.
        const qint64 report = ClaimReportId(FClaim, FTypes);
        if (report <= 0) {
            ErrorDlg(this, QStringLiteral("Вы не указали отчет для данного типа обращения. Заполните его в справочнике 'Типы обращений' "),
                     {bvx_mbOK});
            return;
        }
        // Instance() may return null; then no form is opened and nothing is reported.
        if (TDR *dr = TDR::Instance())
            dr->ShowContextReport(this, report, QVariantMap{{QStringLiteral("claim_id"), FClaim.ClaimId}}, kClaimContext, QString());
    } catch (const std::exception &e) {
        Failed(e);
    }
}

// Collects the outcome in lines and ends with the result page. The early returns for a missing
// claim, type or report skip that page, because the user has had a message or there was nothing to
// send.
void TfrmClientClaim::SendByMail()
{
    QList<TClaimSendLine> lines;
    try {
        SavePoint();
        // A reloaded copy is used, so that the mail is made from what the database holds and not
        // from FClaim.
        TClaim c;
        if (!TClaims::Load(FDB, FClaim.ClaimId, c))
            return;
        // The type's mailing data first: without a type or a report nothing is sent.
        switch (ClaimTypeProblem(c, FTypes)) {
        case TClaimTypeProblem::NoType:
            WarningDlg(this, QStringLiteral("Не найдены данные по отправке по данному типу обращения"), {bvx_mbOK});
            return;
        case TClaimTypeProblem::NoReport:
            ErrorDlg(this, QStringLiteral("Вы не указали отчет для данного типа обращения. Заполните его в справочнике 'Типы обращений' "),
                     {bvx_mbOK});
            return;
        case TClaimTypeProblem::NoMailData:
            // Unlike the two cases before, incomplete mail data is just a warning, and the
            // queueing goes on.
            WarningDlg(this, QStringLiteral("Вы не указали тему, текст или обратный адрес письма."), {bvx_mbOK});
            break;
        case TClaimTypeProblem::None:
            break;
        }
        // The address is asked each time and never offered again.
        QString override;
        {
            TfrmSendClaimParams p(this);
            if (p.exec() == QDialog::Accepted)
                override = p.Email();
        }
        // Queued in this piece of work: OK hands it to the sender, Cancel takes it back.
        QueueClaimMail(FDB, c, FTypes, override, lines, true);
    } catch (const std::exception &e) {
        // An exception becomes one more line on the result page, after those already collected, so
        // what was done before the failure stays visible.
        lines << TClaimSendLine{3, QStringLiteral("Общая ошибка при отсылке: %1").arg(PaymentErrorText(e).trimmed())};
    }
    ShowClaimSendPage(this, lines);
}

// Records a sending at the given moment without queueing mail. Like the other actions it stays in
// the open transaction, so Cancel takes it back.
void TfrmClientClaim::FictSend(const QDateTime &AMoment)
{
    try {
        SavePoint();
        TClaims::FictSend(FDB, FClaim.ClaimId, AMoment);
    } catch (const std::exception &e) {
        Failed(e);
    }
}

// OK, Cancel and closing the window all pass through here, which makes it the one place where the
// dialog ends its transaction.
void TfrmClientClaim::done(int R)
{
    if (R == QDialog::Accepted) {
        try {
            // The moment of pressing OK counts as the creation time, but just for a claim not
            // saved before; one that already has an id keeps the time in the field.
            if (chbCurrentDateTime->isChecked() && FClaim.ClaimId == 0)
                edCreateDate->setDateTime(Now());
            SavePoint();
            // Commits a transaction joined from a caller as well, so after OK the caller has
            // nothing left to finish.
            if (FDB->InTransaction())
                FDB->Commit();
            // Tells the destructor that there is no work of this dialog left to undo.
            FStarted = false;
        } catch (const std::exception &e) {
            // Refused: the dialog stays, the piece of work still open.
            Failed(e);
            // Returning before QDialog::done keeps exec() running, so the user can correct the
            // input and press OK again.
            return;
        }
    } else if (FStarted) {
        // Reached for work begun by this dialog. If the caller began it, the rollback is the
        // caller's, as in CreateClientClaimsInteractive after exec().
        if (FDB->InTransaction())
            FDB->Rollback();
        FStarted = false;
    }
    QDialog::done(R);
}

// ---------------------------------------------------------------- debt bills

TfrmClaimsBills::TfrmClaimsBills(QWidget *Parent, TbuDBConnection *ADB, qint64 AClaimId)
    : QDialog(Parent), FDB(ADB), FClaimId(AClaimId)
{
    // Changes made in this dialog go through the editor's connection and are not committed here,
    // so Cancel in the editor undoes them even after this dialog has been closed.
    setObjectName(QStringLiteral("frmClaimsBills"));
    setWindowTitle(QStringLiteral("Счета задолженностей"));
    auto *v = new QVBoxLayout(this);
    auto *tb = new QToolBar(this);
    QAction *acReturn = tb->addAction(QStringLiteral("По умолчанию"));
    acReturn->setObjectName(QStringLiteral("acReturn"));
    QAction *acDelete = tb->addAction(QStringLiteral("Удалить"));
    acDelete->setObjectName(QStringLiteral("acDelete"));
    v->addWidget(tb);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setColumnCount(8);
    grid->setHorizontalHeaderLabels({QStringLiteral("Номер счета"), QStringLiteral("Дата"), QStringLiteral("Сумма"),
                                     QStringLiteral("Остаток"), QStringLiteral("Валюта"), QStringLiteral("Тип документа"),
                                     QStringLiteral("Основание"), QStringLiteral("Ид. счета")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(grid);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);
    connect(acReturn, &QAction::triggered, this, [this] {
        try {
            TClaims::RecreateDebtBills(FDB, FClaimId);
            Reload();
        } catch (const std::exception &e) {
            ErrorDlg(this, PaymentErrorText(e), {bvx_mbOK});
        }
    });
    connect(acDelete, &QAction::triggered, this, [this] {
        const int row = grid->currentRow();
        // currentRow() is -1 for an empty grid or when no cell is current.
        if (row < 0)
            return;
        if (!ConfirmDeleteName(this, QStringLiteral("ссылку на счет")))
            return;
        try {
            // The bill id comes from the hidden data of column 0, where Reload puts it; the
            // displayed number is text and need not identify the bill.
            TClaims::DeleteDebtBill(FDB, FClaimId, grid->item(row, 0)->data(Qt::UserRole).toLongLong());
            Reload();
            // Keeps the cursor near the deleted row: removing row 2 of 0-2 leaves two rows and
            // selects row 1. When the last row goes, the index becomes -1 and nothing is current.
            grid->setCurrentCell(std::min(row, grid->rowCount() - 1), 0);
        } catch (const std::exception &e) {
            ErrorDlg(this, PaymentErrorText(e), {bvx_mbOK});
        }
    });
    // Not guarded here: an exception leaves the constructor, and ShowClaimsBills shows it. The
    // dialog then doesn't open.
    Reload();
    // A claim without documents gets the default ones as soon as they are looked at.
    if (grid->rowCount() == 0) {
        // Tried once, at opening, so links deleted one by one down to an empty list are not
        // recreated while the dialog stays open. A failure leaves an empty list with its message.
        try {
            TClaims::RecreateDebtBills(FDB, FClaimId);
            Reload();
        } catch (const std::exception &e) {
            ErrorDlg(this, PaymentErrorText(e), {bvx_mbOK});
        }
    }
    resize(560, 320);
}

// Refills the grid from the database and lets exceptions pass to the caller. Sorting is off in
// this grid, so row i stays row i while its cells are set.
void TfrmClaimsBills::Reload()
{
    const QList<TClaimBill> bills = TClaims::DebtBills(FDB, FClaimId);
    grid->setRowCount(int(bills.size()));
    for (int i = 0; i < bills.size(); ++i) {
        const TClaimBill &b = bills[i];
        auto *num = new QTableWidgetItem(b.BillNumber);
        // The delete action reads this id back, so it has to stay on column 0 if the columns are
        // rearranged.
        num->setData(Qt::UserRole, b.BillId);
        grid->setItem(i, 0, num);
        grid->setItem(i, 1, new QTableWidgetItem(b.BillDate.toString(QStringLiteral("dd.MM.yyyy"))));
        grid->setItem(i, 2, new QTableWidgetItem(b.Total));
        grid->setItem(i, 3, new QTableWidgetItem(b.Rest));
        grid->setItem(i, 4, new QTableWidgetItem(b.Currency));
        grid->setItem(i, 5, new QTableWidgetItem(b.DocType));
        grid->setItem(i, 6, new QTableWidgetItem(b.BillBase));
        grid->setItem(i, 7, new QTableWidgetItem(QString::number(b.BillId)));
        grid->item(i, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->item(i, 3)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

// ---------------------------------------------------------------- opening claims

int EditClaims(QWidget *AOwner, TbuDBConnection *ADB, const QList<qint64> &AClaimIds)
{
    // Counts the claims closed with OK. Each claim has an editor and a transaction to itself, so
    // Cancel undoes one claim and the loop goes on: OK, Cancel, OK over three ids gives 2.
    int kept = 0;
    for (qint64 id : AClaimIds) {
        TClaim c;
        c.ClaimId = id;
        TfrmClientClaim f(AOwner, ADB);
        // A claim that can't be loaded ends the whole run; those confirmed earlier stay committed
        // and counted. The editor's destructor rolls back what Preload began.
        if (!f.Preload(c))
            break;
        if (f.exec() == QDialog::Accepted)
            ++kept;
    }
    return kept;
}

// Creates one claim for payment per debt found and opens them one after another, returning how
// many were confirmed. ADB is used directly, so it must not be null.
int CreateClientClaimsInteractive(QWidget *AOwner, TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate,
                                  qint64 AAccountId, int AMode)
{
    QList<QPair<qint64, QString>> debts;
    try {
        // Read before a claim is created, so a failure here needs no rollback and returns 0.
        debts = TClaims::Debts(ADB, AClientId, AOnDate, AAccountId, AMode);
    } catch (const std::exception &e) {
        ErrorDlg(AOwner, PaymentErrorText(e), {bvx_mbOK});
        return 0;
    }
    if (debts.size() > 1)
        InformationDlg(AOwner, QStringLiteral("Будет создано несколько обращений. Они будут выводиться для заполнения по очереди."),
                       {bvx_mbOK});
    // Without debts one pair of zero id and empty text takes their place, so that the loop still
    // runs once and the user gets a claim to fill in.
    if (debts.isEmpty())
        debts << qMakePair(qint64(0), QString());
    int kept = 0;
    for (const auto &d : debts) {
        // Each claim is made inside its editor's piece of work: Cancel leaves nothing of it.
        TfrmClientClaim f(AOwner, ADB);
        TClaim c;
        try {
            // Begun before Preload because the claim has to exist, uncommitted, for the editor to
            // load it by id. When Preload finds this write transaction open it joins it, and
            // undoing it falls to this function.
            TClaims::BeginWork(ADB);
            c.ClaimId = TClaims::CreateClientClaim(ADB, AClientId, AOnDate, d.first, d.second, ctClaim, AAccountId, AMode);
        } catch (const std::exception &e) {
            // A failure can come before or after the transaction was opened, hence the check. The
            // debts still waiting are skipped, while claims already confirmed stay.
            if (ADB->InTransaction())
                ADB->Rollback();
            ErrorDlg(AOwner, PaymentErrorText(e), {bvx_mbOK});
            break;
        }
        if (!f.Preload(c)) {
            // Preload has shown its message; what is left is to remove the claim created above.
            if (ADB->InTransaction())
                ADB->Rollback();
            break;
        }
        // OK has already committed in done(). After Cancel the claim made above is still in the
        // open transaction and is rolled back here before the next one begins.
        if (f.exec() == QDialog::Accepted)
            ++kept;
        else if (ADB->InTransaction())
            ADB->Rollback();
    }
    return kept;
}
