/*
 * Drives one register from a widget whose figures derive from FBuffer. Init binds the database and
 * the driver and must run before payments are added, since AddPayment needs FKinds and the
 * buffer's commit and rollback callbacks need FDB. AddPayment, ClearBuffer and the progress steps
 * of Print lead to RefreshTotals, which redraws the grid and hands over to PaymentChanged for the
 * change and the Print button. A shift command that was sent is followed by RefreshStatus, so the
 * mode shown reflects what the command did.
 */
#include "cashdesk/cash_register_panel.h"

#include "cashdesk/data/cash_desk_driver.h"
#include "cashdesk/data/cash_desk_routines.h"
#include "cashdesk/fiscal_driver_settings.h"

#include "base/db_connection.h"
#include "base/message_sink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Groups the digits of the whole part by threes. -1234567.50 loses its sign, gets spaces at
// positions 4 and then 1, and comes back as -1 234 567.50.
QString MoneyText(const TFiscalMoney &AValue)
{
    // "#,##0.00" with a space between thousands.
    QString S = AValue.ToFixed(2);
    // Left in place, the minus would count as a digit: -123.00 would turn into "- 123.00".
    const bool Neg = S.startsWith(u'-');
    if (Neg)
        S.remove(0, 1);
    const int Point = int(S.indexOf(u'.'));
    for (int I = Point - 3; I > 0; I -= 3)
        S.insert(I, u' ');
    return Neg ? u'-' + S : S;
}

void Paint(QLabel *ALabel, const TFiscalMoney &AValue)
{
    // A default-constructed amount serves as zero. Exactly zero keeps the palette's text colour,
    // so it stays readable in a dark theme too.
    const char *Color = AValue > TFiscalMoney() ? "green" : AValue < TFiscalMoney() ? "red" : "palette(window-text)";
    ALabel->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(QString::fromLatin1(Color)));
    ALabel->setText(MoneyText(AValue));
}

QLineEdit *ReadOnly(QWidget *AParent, const char *AName)
{
    auto *E = new QLineEdit(AParent);
    E->setObjectName(QString::fromLatin1(AName));
    E->setReadOnly(true);
    E->setStyleSheet(QStringLiteral("background: palette(button);"));
    return E;
}

} // namespace

// APrinter is not owned. The constructor leaves callbacks in it that capture this window, so the
// printer must outlive the window and must not report anything once the window is gone.
TfrmPrintStatus::TfrmPrintStatus(TSlipPrinter *APrinter, QWidget *AParent) : QDialog(AParent), FPrinter(APrinter)
{
    setObjectName(QStringLiteral("frmPrintStatus"));
    setWindowTitle(QStringLiteral("Печать"));
    // CustomizeWindowHint with just the title hint drops the close button and the system menu,
    // which leaves the Abort button as the visible way to stop.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *L = new QFormLayout(this);
    edMode = ReadOnly(this, "edMode");
    edState = ReadOnly(this, "edState");
    L->addRow(QStringLiteral("Режим:"), edMode);
    L->addRow(QStringLiteral("Состояние:"), edState);
    btnAbort = new QPushButton(QStringLiteral("Прервать"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    L->addRow(QString(), btnAbort);
    setFixedSize(474, 110);
    connect(btnAbort, &QPushButton::clicked, this, [this] { FPrinter->Abort(); });
    FPrinter->OnMode = [this](const QString &S) {
        edMode->setText(S);
        // repaint() draws at once. update() would wait for the event loop, which may not run while
        // the register is busy with a command.
        edMode->repaint();
    };
    FPrinter->OnState = [this](const QString &S) {
        edState->setText(S);
        edState->repaint();
    };
}

// Closing the window by other means, such as the keyboard, counts as pressing Abort.
void TfrmPrintStatus::closeEvent(QCloseEvent *AEvent)
{
    FPrinter->Abort();
    AEvent->accept();
}

// Builds and wires the widgets but leaves FDB and FDriver null until Init, which is why the
// handlers that talk to the register test FDriver first.
TframeCahsRegisterPD::TframeCahsRegisterPD(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameCahsRegister"));
    auto *V = new QVBoxLayout(this);
    V->setContentsMargins(0, 0, 0, 0);

    auto *pnlStatus = new QWidget(this);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    auto *S = new QFormLayout(pnlStatus);
    S->setContentsMargins(2, 2, 2, 2);
    auto *Dev = new QHBoxLayout;
    edDeviceName = ReadOnly(pnlStatus, "edDeviceName");
    btnProperties = new QToolButton(pnlStatus);
    btnProperties->setObjectName(QStringLiteral("btnProperties"));
    btnProperties->setText(QStringLiteral("…"));
    btnProperties->setToolTip(QStringLiteral("Свойства устройства"));
    btnProperties->setAutoRaise(true);
    btnRefreshStatus = new QToolButton(pnlStatus);
    btnRefreshStatus->setObjectName(QStringLiteral("btnRefreshStatus"));
    btnRefreshStatus->setText(QStringLiteral("↻"));
    btnRefreshStatus->setToolTip(QStringLiteral("Обновить состояние"));
    btnRefreshStatus->setAutoRaise(true);
    Dev->addWidget(edDeviceName, 1);
    Dev->addWidget(btnProperties);
    Dev->addWidget(btnRefreshStatus);
    S->addRow(QStringLiteral("ККМ:"), Dev);
    edMode = ReadOnly(pnlStatus, "edMode");
    edStatus = ReadOnly(pnlStatus, "edStatus");
    S->addRow(QStringLiteral("Режим:"), edMode);
    S->addRow(QStringLiteral("Состояние:"), edStatus);
    V->addWidget(pnlStatus);

    auto *pnlShift = new QWidget(this);
    pnlShift->setObjectName(QStringLiteral("pnlShift"));
    auto *Sh = new QHBoxLayout(pnlShift);
    Sh->setContentsMargins(2, 0, 2, 0);
    btnOpenShift = new QPushButton(QStringLiteral("Открыть смену"), pnlShift);
    btnOpenShift->setObjectName(QStringLiteral("btnOpenShift"));
    btnXReport = new QPushButton(QStringLiteral("X-отчёт"), pnlShift);
    btnXReport->setObjectName(QStringLiteral("btnXReport"));
    btnXReport->setToolTip(QStringLiteral("Отчёт без гашения: выручка смены, смена остаётся открытой"));
    btnCloseShift = new QPushButton(QStringLiteral("Закрыть смену"), pnlShift);
    btnCloseShift->setObjectName(QStringLiteral("btnCloseShift"));
    btnCloseShift->setToolTip(QStringLiteral("Суточный отчёт с гашением (Z-отчёт)"));
    Sh->addWidget(btnOpenShift);
    Sh->addWidget(btnXReport);
    Sh->addWidget(btnCloseShift);
    Sh->addStretch(1);
    V->addWidget(pnlShift);

    framePayments = new QTableWidget(0, 8, this);
    framePayments->setObjectName(QStringLiteral("framePayments"));
    framePayments->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Документ"), QStringLiteral("Оператор"),
                                              QStringLiteral("Наименование"), QStringLiteral("Сумма"),
                                              QStringLiteral("Тип платежа"), QStringLiteral("Авансовый"),
                                              QStringLiteral("Отпечатано")});
    framePayments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    framePayments->setSelectionBehavior(QAbstractItemView::SelectRows);
    // FillGrid writes cells by buffer index. With sorting on, a row could move as soon as its sort
    // cell was set, and the rest of its cells would land in another row.
    framePayments->setSortingEnabled(false);
    framePayments->verticalHeader()->hide();
    framePayments->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    framePayments->setContextMenuPolicy(Qt::NoContextMenu);
    V->addWidget(framePayments, 1);

    auto *pnlActions = new QWidget(this);
    pnlActions->setObjectName(QStringLiteral("pnlActions"));
    auto *A = new QHBoxLayout(pnlActions);
    A->setContentsMargins(2, 2, 2, 2);
    btnClear = new QPushButton(QStringLiteral("Очистить"), pnlActions);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    auto *Sums = new QFormLayout;
    lblTotalSum = new QLabel(pnlActions);
    lblTotalSum->setObjectName(QStringLiteral("lblTotalSum"));
    edPayment = new QLineEdit(pnlActions);
    edPayment->setObjectName(QStringLiteral("edPayment"));
    edPayment->setAlignment(Qt::AlignRight);
    lblRestSum = new QLabel(pnlActions);
    lblRestSum->setObjectName(QStringLiteral("lblRestSum"));
    Sums->addRow(QStringLiteral("Итого к оплате:"), lblTotalSum);
    Sums->addRow(QStringLiteral("Сумма платежа:"), edPayment);
    Sums->addRow(QStringLiteral("Сдача:"), lblRestSum);
    btnPrint = new QPushButton(QStringLiteral(">> Печать <<"), pnlActions);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    A->addWidget(btnClear, 0, Qt::AlignBottom);
    A->addStretch(1);
    A->addLayout(Sums);
    A->addWidget(btnPrint, 0, Qt::AlignBottom);
    V->addWidget(pnlActions);

    // textEdited fires for the user's typing and not for setText, so RefreshTotals can fill the
    // edit without coming back through here and has to call PaymentChanged itself.
    connect(edPayment, &QLineEdit::textEdited, this, [this] { PaymentChanged(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { ClearBuffer(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { Print(); });
    connect(btnRefreshStatus, &QToolButton::clicked, this, [this] { RefreshStatus(true); });
    connect(btnOpenShift, &QPushButton::clicked, this, [this] { OpenShift(); });
    connect(btnXReport, &QPushButton::clicked, this, [this] { XReport(); });
    connect(btnCloseShift, &QPushButton::clicked, this, [this] { CloseShift(); });
    // The status is read again after the dialog, with warnings on, because the settings may have
    // changed how the register answers.
    connect(btnProperties, &QToolButton::clicked, this, [this] {
        if (FDriver) {
            ShowFiscalDriverProperties(this, FDriver->Driver());
            RefreshStatus(true);
        }
    });
    // OnClear is looked up when the buffer clears, not now, so the owner may set or replace it
    // after construction.
    FBuffer.OnClear = [this] {
        if (OnClear)
            OnClear();
    };
}

TframeCahsRegisterPD::~TframeCahsRegisterPD() = default;

// Reads the right and the payment kinds once, so a change to them in the database is seen only
// after another Init. FDriver and FRight must be set before the two refreshes at the end, which
// enable the buttons by them.
void TframeCahsRegisterPD::Init(TbuDBConnection *ADB, TDriver *ADriver)
{
    FDB = ADB;
    FBuffer.Commit = [this] { FDB->Commit(); };
    // Tests for an open transaction first, so that clearing a buffer with nothing pending sends no
    // rollback.
    FBuffer.Rollback = [this] {
        if (FDB->InTransaction())
            FDB->Rollback();
    };
    FRight = TCashDeskRoutines::Allowed(FDB, QStringLiteral("use_cahs_register"), QStringLiteral("B"));
    FKinds = TCashDeskRoutines::PaymentKinds(FDB);
    edDeviceName->clear();
    FDriver = ADriver;
    // RefreshStatus writes the device name only when there is a driver, so this text stays in
    // place.
    if (!FDriver)
        edDeviceName->setText(QStringLiteral("Штрих-М: Драйвер ФР не установлен"));
    RefreshTotals();
    RefreshStatus(false);
}

// Needs Init to have run: FKinds, the map from payment type to kkm_pt, is loaded there and goes to
// the buffer with each payment.
void TframeCahsRegisterPD::AddPayment(qint64 ABillId, const QString &ABillName, const QString &AOperCode,
                                      const QString &ASumm, bool AIsAdvance, const QString &APaymentType,
                                      qint64 APaymentDocId)
{
    FBuffer.AddPayment(ABillId, ABillName, AOperCode, TFiscalMoney::Parse(ASumm), AIsAdvance, APaymentType, FKinds,
                       APaymentDocId);
    RefreshTotals();
}

void TframeCahsRegisterPD::FillGrid()
{
    const auto &Rows = FBuffer.Rows();
    framePayments->setRowCount(int(Rows.size()));
    for (int I = 0; I < Rows.size(); ++I) {
        const TBufferRow &R = Rows[I];
        // The last column tells three states apart: rsPrinted, rsMade for a document not printed
        // to its end, and anything else as not printed.
        const QStringList Cells = {QString::number(R.Id),
                                   R.BillName,
                                   R.OperCode,
                                   R.ServiceName,
                                   MoneyText(R.Summ),
                                   QString::number(R.KkmPt),
                                   R.IsAdvance ? QStringLiteral("Да") : QStringLiteral("Нет"),
                                   R.State == TBufferRow::rsPrinted ? QStringLiteral("Да")
                                   : R.State == TBufferRow::rsMade  ? QStringLiteral("Не допечатан")
                                                                    : QStringLiteral("Нет")};
        for (int C = 0; C < Cells.size(); ++C) {
            auto *Item = new QTableWidgetItem(Cells[C]);
            // The id, the sum and the payment kind are numbers and align right.
            if (C == 0 || C == 4 || C == 5)
                Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            framePayments->setItem(I, C, Item);
        }
    }
    framePayments->resizeColumnToContents(0);
}

// Must follow each change of the buffer. The handed sum is written back from the buffer, so typed
// text that did not parse is replaced here by the amount really in use. PaymentChanged comes last,
// because the change and the Print button depend on the new total.
void TframeCahsRegisterPD::RefreshTotals()
{
    FillGrid();
    btnClear->setEnabled(!FBuffer.IsEmpty());
    lblTotalSum->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lblTotalSum->setText(MoneyText(FBuffer.Total()));
    edPayment->setText(FBuffer.Handed().ToFixed(2));
    PaymentChanged();
}

// Empty, unreadable or negative text counts as nothing handed over. The edit itself is left as
// typed, so the cashier can pass through half-finished input such as a lone minus without losing
// it.
void TframeCahsRegisterPD::PaymentChanged()
{
    TFiscalMoney Handed;
    // The reset makes the result independent of what TryParse leaves in Handed when it fails.
    if (!edPayment->text().trimmed().isEmpty() && !TFiscalMoney::TryParse(edPayment->text(), Handed))
        Handed = TFiscalMoney();
    if (Handed < TFiscalMoney())
        Handed = TFiscalMoney();
    FBuffer.SetHanded(Handed);
    Paint(lblRestSum, FBuffer.Change());
    // The buffer is asked after SetHanded, so that its answer can take the new sum into account.
    btnPrint->setEnabled(FDriver && FRight && FBuffer.CanPrint());
}

// Asks the register for its description and its short status. The properties button needs the
// right "E", asked for afresh each time, while the shift buttons go by FRight, the right "B" that
// Init read.
void TframeCahsRegisterPD::RefreshStatus(bool AWarn)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btnProperties->setEnabled(FDriver && FDB && TCashDeskRoutines::Allowed(FDB, QStringLiteral("use_cahs_register"), QStringLiteral("E")));
    btnRefreshStatus->setEnabled(bool(FDriver));
    for (QPushButton *B : {btnOpenShift, btnXReport, btnCloseShift})
        B->setEnabled(FDriver && FRight);
    // Emptied before asking, so that a failed call leaves blanks and not the previous state.
    edMode->clear();
    edStatus->clear();
    QString Warning;
    if (FDriver) {
        try {
            FDriver->SetOperatorPassword();
            // When this call is refused the name already shown stays, and the status is still
            // asked for.
            if (FDriver->Call(QStringLiteral("GetDeviceMetrics")) == 0)
                edDeviceName->setText(FDriver->Get(QStringLiteral("UDescription")).toString());
            if (FDriver->Call(QStringLiteral("GetShortECRStatus")) == 0) {
                const int Mode = FDriver->GetInt(QStringLiteral("ECRMode"));
                const QString ModeText = FDriver->Get(QStringLiteral("ECRModeDescription")).toString();
                edMode->setText(QStringLiteral("(%1) %2; (%3) %4")
                                    .arg(Mode)
                                    .arg(ModeText)
                                    .arg(FDriver->GetInt(QStringLiteral("ECRAdvancedMode")))
                                    .arg(FDriver->Get(QStringLiteral("ECRAdvancedModeDescription")).toString()));
                static const QList<int> Quiet = {2, 4, 7, 9, 13, 14};
                // Modes in the list bring no warning. For another mode the advice goes on a second
                // line, and trimmed() removes the line break when there is no advice.
                if (!Quiet.contains(Mode))
                    Warning = QStringLiteral("ФР находится в режиме (%1) %2\n%3")
                                  .arg(Mode)
                                  .arg(ModeText, TSlipPrinter::ModeAdvice(Mode))
                                  .trimmed();
            }
            // Runs whether or not the status call succeeded, so a refusal is shown with its code
            // and text.
            edStatus->setText(QStringLiteral("(%1) %2")
                                  .arg(FDriver->GetInt(QStringLiteral("ResultCode")))
                                  .arg(FDriver->Get(QStringLiteral("ResultCodeDescription")).toString()));
        } catch (const std::exception &) {
            // The state stays unknown; the cashier can refresh it again.
        }
    }
    QApplication::restoreOverrideCursor();
    // Waits until the override cursor is restored, so the message box does not open under a wait
    // cursor.
    if (AWarn && !Warning.isEmpty())
        MsgWarning(this, Warning);
}

// Being public, it checks CanPrint itself and does not rely on the disabled button. Printer is
// declared before Status and so destroyed after it, which keeps the pointer held by the window
// valid.
void TframeCahsRegisterPD::Print()
{
    if (!FDriver || !FBuffer.CanPrint())
        return;
    TSlipPrinter Printer(FDriver);
    TfrmPrintStatus Status(&Printer, window());
    if (SetupPrinter)
        SetupPrinter(Printer);
    // show() and not exec(): printing runs within this very call, and the window just displays
    // progress and offers Abort.
    Status.show();
    TPrintBuffer::TPrintResult R;
    try {
        // Each progress call redraws the grid, so the rows change their state while printing is
        // still going on.
        R = FBuffer.Print(Printer, [this](const QString &) { RefreshTotals(); });
    } catch (const std::exception &E) {
        // When Print throws, R has not been assigned, so this text is the only error reported.
        R.Errors << QString::fromUtf8(E.what());
    }
    Status.hide();
    // The grid and the status are brought up to date before the message, so the cashier sees
    // behind it which payments remain.
    RefreshTotals();
    RefreshStatus(false);
    if (!R.Errors.isEmpty())
        MsgError(this, QStringLiteral("Не все документы напечатаны:\n%1\nОставшиеся платежи сохранены: "
                                      "нажмите «Печать» ещё раз.")
                           .arg(R.Errors.join(u'\n')));
}

// False also covers an empty buffer, where nothing is asked. True means that clearing ran, not
// that the buffer is now empty: rows counted in Kept stay.
bool TframeCahsRegisterPD::ClearBuffer()
{
    if (FBuffer.IsEmpty())
        return false;
    if (MsgConfirm(this, QStringLiteral("Очистка буфера печати приведёт к отмене платежей, продолжить?"),
                   MB_OKCANCEL) != IDOK)
        return false;
    const int Kept = FBuffer.Clear();
    RefreshTotals();
    if (Kept > 0)
        MsgWarning(this, QStringLiteral("Платежи, уже сохранённые при печати, не отменены: их документы (%1) "
                                        "остаются в буфере для печати.")
                             .arg(Kept));
    return true;
}

// A non-zero result and an exception both end up as text in Error, so they share one way out. True
// is returned only after the register answered 0.
bool TframeCahsRegisterPD::RunShiftCommand(const QString &AMethod, const QString &ADone)
{
    if (!FDriver || !FRight)
        return false;
    QString Error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FDriver->SetOperatorPassword();
        // The code and its description are read at once, because RefreshStatus below issues
        // commands of its own that would replace them.
        if (FDriver->Call(AMethod) != 0)
            Error = QStringLiteral("(%1) %2")
                        .arg(FDriver->GetInt(QStringLiteral("ResultCode")))
                        .arg(FDriver->Get(QStringLiteral("ResultCodeDescription")).toString());
    } catch (const std::exception &E) {
        Error = QString::fromUtf8(E.what());
    }
    QApplication::restoreOverrideCursor();
    RefreshStatus(false);
    if (!Error.isEmpty()) {
        MsgError(this, QStringLiteral("ФР не выполнил команду: %1").arg(Error));
        return false;
    }
    MsgInfo(this, ADone);
    return true;
}

bool TframeCahsRegisterPD::OpenShift()
{
    return RunShiftCommand(QStringLiteral("OpenSession"), QStringLiteral("Смена открыта"));
}

// Asks nothing and does not look at the buffer, unlike CloseShift: the shift stays open, so
// waiting payments can still be printed in it.
bool TframeCahsRegisterPD::XReport()
{
    return RunShiftCommand(QStringLiteral("PrintReportWithoutCleaning"), QStringLiteral("X-отчёт напечатан"));
}

// RunShiftCommand tests the driver and the right again. Testing them here first spares the cashier
// a confirmation for a command that could not run.
bool TframeCahsRegisterPD::CloseShift()
{
    if (!FDriver || !FRight)
        return false;
    // The Z-report closes the day's takings: a payment still waiting for its slip would fall
    // outside every shift.
    bool Unprinted = FBuffer.HasUncommitted();
    // Looking for uncommitted payments is not enough: a payment already committed whose slip broke
    // off (rsMade) must hold the shift open too.
    for (const TBufferRow &R : FBuffer.Rows())
        Unprinted = Unprinted || R.State != TBufferRow::rsPrinted;
    if (Unprinted) {
        MsgError(this, QStringLiteral("В буфере есть ненапечатанные платежи: напечатайте или очистите их до закрытия "
                                      "смены."));
        return false;
    }
    // MB_DEFBUTTON2 makes Cancel the default, so a stray Enter does not close the shift.
    if (MsgConfirm(this, QStringLiteral("Закрыть смену и напечатать суточный отчёт с гашением?"),
                   MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return false;
    return RunShiftCommand(QStringLiteral("PrintReportWithCleaning"), QStringLiteral("Смена закрыта"));
}
