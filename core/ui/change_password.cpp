/*
 * Runs a modal dialog that takes a new password, or a new login with its password, and can then
 * apply a password change to the database. AskNewPassword and AskNewLogin set Mode and DB and fill
 * in the login before showing the dialog, because the edit handlers read all three. Each keystroke
 * reruns an account check, stores the outcome in the form's state fields and lets RefreshMessage
 * turn them into the message and the state of OK. Mismatched passwords and refused logins are
 * stopped later, in DoClose. ChangeUserPassword wraps the password dialog with the permission
 * checks, the change itself and a callback.
 */
#include "ui/change_password.h"

#include "ground/exceptions.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "session/account_checks.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/image_list.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kMismatch = QStringLiteral("Смена пароля: пароли не совпадают");
const QString kGood = QStringLiteral("Смена пароля: надёжный пароль");
const QString kEnterLogin = QStringLiteral("Введите имя пользователя и пароль");
const QString kEnterPassword = QStringLiteral("Смена пароля: введите новый пароль");

} // namespace

// SetupUi has to come before FormCreate, which already styles the password edits and writes to the
// message label and the OK button.
TfrmChangePassword::TfrmChangePassword(QWidget *AOwner) : TBaseForm(AOwner)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowFlags(Qt::Dialog);
    SetBorderStyleRaw(bsDialog);
    SetPositionRaw(poScreenCenter);
    // Escape goes to the Cancel button, as the dialog's own key.
    SetCloseByEscape(true);
    SetupUi();
    FormCreate();
}

void TfrmChangePassword::SetupUi()
{
    InitIconTheme();
    setWindowTitle(QStringLiteral("Смена пароля"));
    auto *client = new QWidget(this);
    setCentralWidget(client);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(10, 10, 10, 10);

    auto *top = new QHBoxLayout;
    imgKey = new QLabel(client);
    imgKey->setObjectName(QStringLiteral("imgKey"));
    imgKey->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-password")).pixmap(48, 48));
    imgKey->setAlignment(Qt::AlignTop);
    top->addWidget(imgKey);
    auto *grid = new QGridLayout;
    TntLabel3 = new QLabel(QStringLiteral("Пользователь:"), client);
    TntLabel3->setObjectName(QStringLiteral("TntLabel3"));
    edLogin = new QLineEdit(client);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    TntLabel1 = new QLabel(QStringLiteral("Новый пароль:"), client);
    TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    edNewPassword = new QLineEdit(client);
    edNewPassword->setObjectName(QStringLiteral("edNewPassword"));
    TntLabel2 = new QLabel(QStringLiteral("Подтверждение:"), client);
    TntLabel2->setObjectName(QStringLiteral("TntLabel2"));
    edConfirmPassword = new QLineEdit(client);
    edConfirmPassword->setObjectName(QStringLiteral("edConfirmPassword"));
    grid->addWidget(TntLabel3, 0, 0);
    grid->addWidget(edLogin, 0, 1);
    grid->addWidget(TntLabel1, 1, 0);
    grid->addWidget(edNewPassword, 1, 1);
    grid->addWidget(TntLabel2, 2, 0);
    grid->addWidget(edConfirmPassword, 2, 1);
    grid->setColumnMinimumWidth(1, 180);
    top->addLayout(grid, 1);
    column->addLayout(top);

    auto *message = new QHBoxLayout;
    imgLabel = new QLabel(client);
    imgLabel->setObjectName(QStringLiteral("imgLabel"));
    imgLabel->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-information")).pixmap(16, 16));
    lblMessage = new QLabel(client);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    message->addWidget(imgLabel);
    message->addWidget(lblMessage, 1);
    column->addLayout(message);
    Bevel1 = new QFrame(client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    column->addWidget(Bevel1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), client);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), client);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);

    setTabOrder(edLogin, edNewPassword);
    setTabOrder(edNewPassword, edConfirmPassword);
    setTabOrder(edConfirmPassword, btnOK);
    setTabOrder(btnOK, btnCancel);

    // The buttons only set the modal result. Whether OK may really close the dialog is decided in
    // DoClose.
    connect(btnOK, &QPushButton::clicked, this, Guarded([this](auto &&...) { SetModalResult(mrOk); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this](auto &&...) { SetModalResult(mrCancel); }));
    connect(edLogin, &QLineEdit::textChanged, this, Guarded([this](auto &&...) { edLoginChange(); }));
    connect(edNewPassword, &QLineEdit::textChanged, this, Guarded([this](auto &&...) { edNewPasswordChange(); }));
    connect(edConfirmPassword, &QLineEdit::textChanged, this,
            Guarded([this](auto &&...) { edConfirmPasswordChange(); }));
    // The filter on the three edits is what brings their Enter keys to DialogKey.
    for (QWidget *w : {static_cast<QWidget *>(edLogin), static_cast<QWidget *>(edNewPassword),
                       static_cast<QWidget *>(edConfirmPassword)})
        w->installEventFilter(this);
    resize(380, 190);
}

// Runs inside the constructor, before the caller has set Mode and DB, so the prompt chosen here is
// provisional and both Ask functions refresh it.
void TfrmChangePassword::FormCreate()
{
    FPwdState = Unknown;
    RefreshMessage();
    for (QLineEdit *e : {edNewPassword, edConfirmPassword}) {
        e->setEchoMode(QLineEdit::Password);
        QPalette p = e->palette();
        p.setColor(QPalette::Text, Qt::black);
        e->setPalette(p);
        QFont f(QStringLiteral("Tahoma"));
        // Only the family changes; the edit keeps its own point size.
        f.setPointSize(e->font().pointSize());
        e->setFont(f);
    }
}

// Shows one message by priority: login error, mismatch, refused password, good password, then the
// plain prompt. If a login error and a mismatch are both set, only the login error is seen. The
// tooltip is filled just for a refused password and emptied in the other cases.
void TfrmChangePassword::RefreshMessage()
{
    QColor color = Qt::black;
    QString text, hint;
    if (!FLastLgnError.isEmpty()) {
        color = Qt::red;
        text = FLastLgnError;
    } else if (FNotMatch) {
        color = Qt::red;
        text = kMismatch;
    } else if (FPwdState == Wrong) {
        color = Qt::red;
        text = FLastPwdError;
        hint = FLastPwdError;
    } else if (FPwdState == Good) {
        color = QColor(0, 128, 0);
        text = kGood;
    } else {
        text = Mode == NewLgn ? kEnterLogin : kEnterPassword;
    }
    QPalette p = lblMessage->palette();
    p.setColor(QPalette::WindowText, color);
    lblMessage->setPalette(p);
    lblMessage->setText(text);
    lblMessage->setToolTip(hint);
    // OK depends on the password state and on both password edits being filled. A login error or a
    // mismatch leaves it enabled, so DoClose has to catch those two.
    btnOK->setEnabled((FPwdState == Unknown || FPwdState == Good) && !edNewPassword->text().isEmpty()
                      && !edConfirmPassword->text().isEmpty());
}

// In ChangePwd mode this only clears the login error, so the password messages are never hidden
// behind one. In NewLgn mode the checker fills the error text again if it refuses the login.
void TfrmChangePassword::edLoginChange()
{
    FLastLgnError.clear();
    if (Mode == NewLgn)
        TbvxAccountChecker::IsValidNewLogin(edLogin->text(), FLastLgnError, DB);
    RefreshMessage();
}

void TfrmChangePassword::edNewPasswordChange()
{
    FLastPwdError.clear();
    if (!TbvxAccountChecker::IsValidNewPassword(edLogin->text(), edNewPassword->text(), FLastPwdError, DB)) {
        // The flag is set here and not reset on success, so praise appears only after a refusal.
        // With the check function present, a refused entry followed by an accepted one gives Good
        // and the green text; an entry accepted from the start stays Unknown and keeps the neutral
        // prompt.
        if (TbvxAccountChecker::CheckPasswordFunctionExists(DB))
            FPwdWasError = true;
        FPwdState = Wrong;
    } else {
        FPwdState = FPwdWasError ? Good : Unknown;
    }
    RefreshMessage();
    edLoginChange();
}

void TfrmChangePassword::edConfirmPasswordChange()
{
    // This only takes the mismatch message down once the texts agree. It is raised in DoClose, so
    // a half-typed confirmation is not reported as an error.
    if (FNotMatch && edNewPassword->text() == edConfirmPassword->text())
        FNotMatch = false;
    RefreshMessage();
}

void TfrmChangePassword::DoClose(TCloseAction &Action)
{
    // The base class decides first. If it has already refused to close, or the result is not OK,
    // the checks below are skipped, so Cancel works with any input.
    TBaseForm::DoClose(Action);
    if (ModalResult() != mrOk || Action == caNone)
        return;
    if (edNewPassword->text() != edConfirmPassword->text()) {
        FNotMatch = true;
        RefreshMessage();
        edConfirmPassword->setFocus();
        edConfirmPassword->selectAll();
        QApplication::beep();
        // caNone keeps the dialog open, with the text selected for retyping.
        Action = caNone;
        return;
    }
    // A new login that the rules refuse is no result: the dialog stays with the reason.
    if (Mode == NewLgn) {
        // Repeats the check at closing time and uses its fresh result: an empty FLastLgnError
        // afterwards lets the close go on.
        edLoginChange();
        if (!FLastLgnError.isEmpty()) {
            edLogin->setFocus();
            edLogin->selectAll();
            QApplication::beep();
            Action = caNone;
        }
    }
}

// Returning true consumes the key, so the edit never sees an Enter that DialogKey has handled.
bool TfrmChangePassword::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType()) {
        bool handled = false;
        GuardedCall([&] { handled = DialogKey(static_cast<QWidget *>(Watched), static_cast<QKeyEvent *>(Event)); });
        if (handled)
            return true;
    }
    return TBaseForm::eventFilter(Watched, Event);
}

// Makes Enter walk the edits in tab order and press OK from the last one; Shift+Enter walks back.
// With OK disabled, Enter in the confirmation edit is still consumed and does nothing. Other
// modifiers, such as Ctrl, are left to normal handling.
bool TfrmChangePassword::DialogKey(QWidget *Focused, QKeyEvent *Key)
{
    if (Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter)
        return false;
    // The keypad's Enter arrives with KeypadModifier set; masking it out makes that key count as
    // unmodified.
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        if (Focused == edConfirmPassword) {
            if (btnOK->isEnabled())
                btnOK->click();
        } else {
            focusNextChild();
        }
        return true;
    }
    if (mods == Qt::ShiftModifier) {
        // Backwards from the first edit would land on Cancel: the new password instead.
        if (Focused == edLogin)
            edNewPassword->setFocus();
        else
            focusPreviousChild();
        // Looks at where the focus really landed, in case the step back ended on Cancel after all.
        if (QApplication::focusWidget() == btnCancel)
            edNewPassword->setFocus();
        return true;
    }
    return false;
}

namespace {

// Holds the keyboard layout and wait cursor changes for the life of a dialog. The destructor
// undoes them in reverse order on every way out, including an exception. Declared before the
// dialog, it is destroyed after it.
struct TKeyboardAndWait
{
    TKeyboardAndWait()
    {
        SuspendWaitCursor();
        TbvxDataModule::SaveKLAndSelectEnglish();
    }
    ~TKeyboardAndWait()
    {
        TbvxDataModule::RestoreKL();
        ResumeWaitCursor();
    }
};

} // namespace

// ANewPassword is written only on OK; on cancel the caller's string is untouched. The login is
// shown read-only, on the button colour.
bool AskNewPassword(QWidget *AOwner, const QString &ALogin, QString &ANewPassword, TbuDBConnection *ADB)
{
    TKeyboardAndWait scope;
    TfrmChangePassword dlg(AOwner);
    dlg.Mode = TfrmChangePassword::ChangePwd;
    dlg.DB = ADB;
    dlg.edLogin->setText(ALogin);
    dlg.edLogin->setReadOnly(true);
    QPalette p = dlg.edLogin->palette();
    p.setColor(QPalette::Base, dlg.palette().color(QPalette::Button));
    dlg.edLogin->setPalette(p);
    // Needed even though setText above may refresh too: an empty ALogin changes nothing in the
    // edit, so no textChanged fires and the prompt from construction would remain.
    dlg.RefreshMessage();
    dlg.edNewPassword->setFocus();
    if (dlg.ShowModal() != mrOk)
        return false;
    ANewPassword = dlg.edNewPassword->text();
    return true;
}

bool AskNewLogin(QWidget *AOwner, QString &ALogin, QString &APassword, TbuDBConnection *ADB)
{
    TKeyboardAndWait scope;
    TfrmChangePassword dlg(AOwner);
    // Mode and DB go before setText, since a non-empty login fires edLoginChange at once and that
    // checks it against DB in this mode.
    dlg.Mode = TfrmChangePassword::NewLgn;
    dlg.DB = ADB;
    dlg.edLogin->setText(ALogin);
    dlg.RefreshMessage();
    dlg.edLogin->setFocus();
    if (dlg.ShowModal() != mrOk)
        return false;
    ALogin = dlg.edLogin->text();
    APassword = dlg.edNewPassword->text();
    return true;
}

// Returns true only after the change went through. False covers a disallowed change, a cancelled
// dialog and a failed change alike; only the last shows a message here.
bool ChangeUserPassword(QWidget *AOwner, TbuDBConnection *ADB, const std::function<void(const QString &)> &AChanged)
{
    if (!TbvxAccountChecker::CanChangePassword(ADB))
        return false;
    QString password;
    if (!AskNewPassword(AOwner, ConnectionLogin(ADB), password, ADB))
        return false;
    try {
        // Permission is checked again after the dialog, inside the try, so an exception from it is
        // reported like one from the change itself.
        TbvxAccountChecker::CheckCanChangePassword(ADB);
        TbvxAccountHelper::ChangePassword(password, ADB);
    } catch (const std::exception &e) {
        password.fill(QLatin1Char(' '));
        MsgError(AOwner, QStringLiteral("Ошибка смены пароля: \r\n\r\n") + InnerExceptionsText(e, false));
        return false;
    }
    // The callback runs after the change and outside the try, so its exceptions reach the caller
    // instead of being shown as a failed change. It must come before the fill, which overwrites
    // the text with spaces.
    if (AChanged)
        AChanged(password);
    password.fill(QLatin1Char(' '));
    return true;
}
