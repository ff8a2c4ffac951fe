#pragma once
// The window every program shows while it starts: the picture strip, the program's title and
// version and a progress line; when the connection needs credentials, the lower part asks for
// user, password and, on request (Ctrl+S), the server.
//
// The servers offered come from the settings section "servers_list" (connection strings); a
// password written there is never used: the password comes only from what the user types or
// from the secret store (the one kept at the last successful login).
//
// The wait for OK or Cancel is a local event loop; closing the window (Alt+F4, the close box)
// or the application quitting ends it as a cancel.

#include "ui/data_module.h"

#include <QPointer>
#include <QStringList>

class QComboBox;
class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

extern QString StageAuthentication;
extern QString StageInitialization;
extern QString StageDictionary;
extern QString StageLoading;

class TfrmSplash : public TbvxSplash
{
    Q_OBJECT
public:
    enum TPwdState { WAITING, OK_PRESS, CANCEL_PRESS, CLOSING };

    explicit TfrmSplash(QWidget *Parent = nullptr);
    ~TfrmSplash() override;

    void SetTitle(const QString &ATitle) override;
    void Progress(const QString &Msg) override;
    bool QueryPassword(QString &ConnectionString, QStringList &Params) override;
    bool QueryPassword(QString &Login, QString &Password, QString &Database);

    const QString &ConnectionMode() const { return FConnType; }
    void SetConnectionMode(const QString &V) { FConnType = V; }
    TPwdState PwdState() const { return FPwdState; }
    bool ServerVisible() const { return FServerVisible; }
    void SetServerVisible(bool Value);

    QLabel *imgSplash = nullptr;
    QLabel *lblAppName = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *imgLabel = nullptr;
    QLabel *lblMessage = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *imgKey = nullptr;
    QLabel *lblMode = nullptr;
    QComboBox *cbMode = nullptr;
    QLabel *lblServer = nullptr;
    QComboBox *cbServer = nullptr;
    QLabel *lblUser = nullptr;
    QComboBox *cbLogin = nullptr;
    QLabel *lblPass = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QToolButton *btnLanguages = nullptr;
    QMenu *pmLanguages = nullptr;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormLocalize();
    void FillServers();
    void cbServerChange();
    void cbLoginChange();
    void UpdateOKButton();
    void HideLoginControls();
    void ArrangeLoginControls();
    void SetLoginControlsEnabled(bool Value);
    bool HandleDialogKey(QWidget *Target, QKeyEvent *Key);
    QWidget *MoveFocus(QWidget *From, bool Forward) const;
    void EndWait(TPwdState State);
    void PlaceCentered();

    QList<QPointer<QWidget>> FWindowList;
    TPwdState FPwdState = WAITING;
    QString FConnType;
    QStringList FServers; // connection strings, passwords dropped
    bool FServerVisible = false;
    QString FGivenLogin, FGivenPassword, FGivenDatabase;
    QEventLoop *FLoop = nullptr;
    bool FWaiting = false;
};
