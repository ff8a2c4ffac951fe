#pragma once
// The staff card of bxAdmin: the person, the groups and applications, and the login. Every step
// of the login (creation, password, drop) waits for OK and is written there with the row in one
// transaction; Cancel leaves the database as it was.

#include "data/admin_routines.h"
#include "history_pages.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TbuDBConnection;
class TframeAppSec;
class TframePersonalCities;
class TEntityParamsEditor;

// The login and password dialog of a new account, or the password alone for an existing one.
class TfrmAccount : public QDialog
{
    Q_OBJECT
public:
    TfrmAccount(TbuDBConnection *ADB, const QString &ALogin, bool APasswordOnly, QWidget *Parent = nullptr);
    QLineEdit *edLogin = nullptr, *edPassword = nullptr, *edConfirm = nullptr;
    QLabel *lblMessage = nullptr;
    QPushButton *btnOK = nullptr;
    void Check();

private:
    TbuDBConnection *FDB;
    bool FPasswordOnly;
};

class TfrmPersonal : public QDialog
{
    Q_OBJECT
public:
    // AId 0: a new staff member.
    TfrmPersonal(TbuDBConnection *ADB, qint64 AId, QWidget *Parent = nullptr);
    ~TfrmPersonal() override;

    // The login proposed from a last name: transliterated, only the login characters.
    static QString ProposedLogin(const QString &ALastName);

    // Account steps as the buttons take them once their dialog said OK (the password as typed;
    // only its verifier is kept).
    void CreateAccount(const QString &ALogin, const QString &APassword, bool AWebOnly);
    void ChangePassword(const QString &APassword);
    void DeleteAccount();
    // OK: writes everything; false with the message shown when the server refused.
    bool Save();
    qint64 ResultId() const { return FResultId; }
    void UpdateAccountPage();
    // The signature image: a file checked (at most 1 MB and 1000 points a side, a format the
    // program reads) and kept for OK; false with the message shown when refused.
    bool LoadSignFile(const QString &APath);
    void ClearSign();
    const QByteArray &Sign() const { return FSign; }

    QTabWidget *PageControl = nullptr;
    QLineEdit *edLastName = nullptr, *edFirstName = nullptr, *edSecName = nullptr, *edEmail = nullptr,
              *edMobPhone = nullptr, *edPersonalNumber = nullptr, *edCode = nullptr, *edLocPhone = nullptr,
              *edExtPhone = nullptr;
    QComboBox *cbDepartment = nullptr, *cbStuff = nullptr, *cbEconStuff = nullptr, *cbEmplType = nullptr,
              *cbState = nullptr, *cbDefGroup = nullptr, *cbUserApplication = nullptr;
    // The company, its branch and the office: a company lists its branches (and those of none),
    // a branch its offices.
    QComboBox *cbCompany = nullptr, *cbCompanyInfo = nullptr, *cbOffice = nullptr;
    QDateEdit *edBirthday = nullptr, *edFireDate = nullptr, *edEmplDate = nullptr;
    QCheckBox *cbBirthday = nullptr, *cbFired = nullptr, *cbEmployed = nullptr, *cbActive = nullptr;
    // "Пол:": neither button checked while the gender is not known.
    QRadioButton *rbMale = nullptr, *rbFemale = nullptr;
    QString Gender() const;
    void SetGender(const QString &ACode);
    QPlainTextEdit *mmRemark = nullptr;
    QListWidget *lbGroups = nullptr, *lbApplications = nullptr;
    QWidget *pnlAccount = nullptr, *pnlCreate = nullptr;
    QLineEdit *edLogin = nullptr;
    QLabel *lblApplications = nullptr, *lblWeb = nullptr, *lblStatus = nullptr;
    QPushButton *btnNewAccount = nullptr, *btnNewWebAccount = nullptr, *btnChangePassword = nullptr,
                *btnDeleteAccount = nullptr, *btnOK = nullptr;
    TframeAppSec *frameAppSec = nullptr;
    TframePersonalCities *tsCities = nullptr;
    QWidget *tsEntityParams = nullptr;
    // The custom parameters of the staff member; nil without the program's data module or
    // without a parameter offered for staff.
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    // The change history of the row and of its parameters; nil for a new staff member, without the
    // program's data module or where the table logs nothing.
    TframeChangeInfo *History() const { return FHistory.History; }
    TframeChangeInfo *ParamsHistory() const { return FHistory.ParamsHistory; }
    QLabel *lblSign = nullptr, *imgSign = nullptr;
    QPushButton *btnLoadSign = nullptr, *btnClearSign = nullptr;

protected:
    void done(int AResult) override;

private:
    // The branch and office lists offered for the company and branch chosen, keeping a choice
    // that is still offered.
    void FilterBranches();
    void FilterOffices();
    QList<TPlaceRow> FBranches, FOffices;
    void SetupUi();
    void LoadValues();
    void ShowRights();
    QList<qint64> Checked(QListWidget *AList) const;

    TbuDBConnection *FDB;
    TStaffRow FRow;
    qint64 FResultId = 0;
    qint64 FSelfId = 0;
    QString FUserLogin;
    TbvxUserAccessTypes FUserAccessTypes = 0;
    // the pending login steps
    QString FNewLogin;
    QByteArray FNewVerifier, FPasswordVerifier;
    bool FWebOnly = false, FDropLogin = false;
    // the signature as shown; written at OK when changed
    QByteArray FSign;
    bool FSignLoaded = false, FSignChanged = false;
    TEntityParamsEditor *FEntityParams = nullptr;
    THistoryPages FHistory;
    void LoadSign();
    void ShowSign();
};
