#pragma once
// The small modal dialog that asks for a new password, typed twice, and checks it against the
// account rules while the user types: either the new password of a given login, or a new login
// with its password (the administrator program, when an account is created).
//
// The password typed here never goes to a log, a debug line or a setting: the caller hands it
// to the account helper, which sends the server only its SCRAM verifier.

#include "ui/base_forms.h"

#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TbuDBConnection;

class TfrmChangePassword : public TBaseForm
{
    Q_OBJECT
public:
    enum TMode { NewLgn, ChangePwd };
    enum TPwdState { Unknown, Wrong, Good };

    explicit TfrmChangePassword(QWidget *AOwner = nullptr);

    TMode Mode = ChangePwd;
    // The connection whose account is meant; null: the session's.
    TbuDBConnection *DB = nullptr;

    TPwdState PwdState() const { return FPwdState; }
    const QString &LastLgnError() const { return FLastLgnError; }

    QLabel *TntLabel3 = nullptr;
    QLineEdit *edLogin = nullptr;
    QLabel *TntLabel1 = nullptr;
    QLineEdit *edNewPassword = nullptr;
    QLabel *TntLabel2 = nullptr;
    QLineEdit *edConfirmPassword = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lblMessage = nullptr;
    QLabel *imgLabel = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *imgKey = nullptr;

    void FormCreate();
    void edNewPasswordChange();
    void edConfirmPasswordChange();
    void edLoginChange();
    void RefreshMessage();

protected:
    void DoClose(TCloseAction &Action) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetupUi();
    // Enter moves on (or presses OK in the confirmation), Shift+Enter moves back.
    bool DialogKey(QWidget *Focused, QKeyEvent *Key);

    QString FLastLgnError;
    TPwdState FPwdState = Unknown;
    QString FLastPwdError;
    bool FPwdWasError = false;
    bool FNotMatch = false;
};

// The dialog for a given login; true and the new password on OK.
bool AskNewPassword(QWidget *AOwner, const QString &ALogin, QString &ANewPassword, TbuDBConnection *ADB);
// The dialog for a new login; true and the login and password on OK.
bool AskNewLogin(QWidget *AOwner, QString &ALogin, QString &APassword, TbuDBConnection *ADB);

// The whole change of ADB's user's password (null: the session's): false without a word for a
// login that may not change it, false when cancelled or when the server refused (the error
// shown); true when changed, after AChanged got the new password.
bool ChangeUserPassword(QWidget *AOwner, TbuDBConnection *ADB,
                        const std::function<void(const QString &)> &AChanged = {});
