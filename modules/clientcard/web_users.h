#pragma once
// Web self-care logins: the list of a client, contract, service group, resource or of every
// login (TframeWWWUsers), the login editor (TfrmWWWUser) and the password reminder
// (TfrmWwwRemindPwd). Only the digest the portal compares is stored; the typed password is
// hashed by the database at once and kept nowhere else.

#include "ui/common_types.h"
#include "ui/data_form_dialog.h"
#include "ui/framer_dialog.h"
#include "ui/grid_frames.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TWrapperList;
class TframeChangeInfo;

enum TWebUsersMode { wuAll, wuByClient, wuByContract, wuByServiceGroup, wuByWire };

class TframeWWWUsers : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeWWWUsers(QObject *AOwner = nullptr);

    // Whether the user may view the logins at all.
    static bool Enabled();
    void Preload(TWebUsersMode AMode, qint64 aid);

    TWebUsersMode FMode = wuAll;
    qint64 FID = 0;
    QChar FDefUserType;
    // The frame works inside its host's unit of work (a card): no write of it commits.
    bool FInHostTransaction = false;
    // The editor's show (tests replace it); returns the modal result.
    std::function<int(TbuDataContainer *, bool InHost)> ShowEditor;
    // Where the go-to actions send their request (default: the main window).
    std::function<void(const TGoToRec &)> OnGoTo;

    TbvxAction *acResetPassword = nullptr, *acGoToClient = nullptr, *acGoToContract = nullptr,
               *acGoToServiceGroup = nullptr, *acGoToWire = nullptr, *acGoTo = nullptr;

    bool CanNew() override;
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acResetPasswordExecute();
    // The first enabled go-to in the order resource, service group, contract, client.
    TbvxAction *FirstGoTo();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;

private:
    void GoTo(const char *Obj, const char *IdField);
    void UpdateGoTo(TbvxAction *A, const char *IdField);
};

class TfrmWWWUser : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    TfrmWWWUser(QWidget *AOwner, TbuDataContainer *AContainer, bool AInHostTransaction = false);
    ~TfrmWWWUser() override;

    // The digest of a password as the database computes it (brovix_md5).
    static QString PassToMD5(const QString &APassword);
    // "Длина логина должна быть не менее 5 символов!" and the like; AWhat is "логина" or "пароля".
    static QString LengthMessage(const QString &AWhat, int AMin);

    QLineEdit *edLogin = nullptr, *edFIO = nullptr, *edMail = nullptr, *edCellphone = nullptr, *edQuestion = nullptr,
              *edAnswer = nullptr, *edPass = nullptr;
    QLabel *lblPass = nullptr;
    QWidget *pnlCellphone = nullptr;
    QCheckBox *chkActive = nullptr;
    QComboBox *cbUserType = nullptr;

    bool FFIOLikeLogin = false;
    bool FPasswordChanged = false;
    void SaveData();
    TframeChangeInfo *HistoryFrame() const { return FHistory; }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildUi();

    TbuDataContainer *FContainer;
    TbuRecord FRecord = nullptr;
    bool FInserting = false;
    bool FInHost = false;
    bool FShown = false;
    bool FSettingPlaceholder = false;
    std::unique_ptr<TWrapperList> FWrappers;
    TframeChangeInfo *FHistory = nullptr;
};

class TfrmWwwRemindPwd : public TfrmTNTDialog
{
    Q_OBJECT
public:
    TfrmWwwRemindPwd(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord);
    ~TfrmWwwRemindPwd() override;

    QLineEdit *edPerson = nullptr, *edLogin = nullptr, *edEMail = nullptr, *edPhone = nullptr;
    QCheckBox *chkEMail = nullptr, *chkPhone = nullptr;

protected:
    void btOKClick() override;

private:
    TbuDataContainer *FContainer;
    TbuRecord FRecord;
    std::unique_ptr<TWrapperList> FWrappers;
};

// The reminder dialog for one row of www_users_remind; true when it ended with OK.
bool RemindWWWPassword(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord);
// The window of every login, reused while open.
QPointer<TswDataForm> ShowWWWUsers(QWidget *AOwner);
