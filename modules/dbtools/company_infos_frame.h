#pragma once
// The company's branches and requisites: the list (the default branch in bold) and the card of
// one branch. Staff bound to a branch neither create nor delete branches.

#include "dbtools/data/company_infos.h"

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QPointer>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class TbuDBConnection;
class TEntityParamsEditor;

class TfrmCompanyInfo : public QDialog
{
    Q_OBJECT
public:
    TfrmCompanyInfo(TbuDBConnection *ADB, const TCompanyInfo &AInfo, QWidget *Parent = nullptr);
    ~TfrmCompanyInfo() override;
    TCompanyInfo Result() const;
    // Whether this save made the branch the default one (the others lost their mark).
    bool BecameDefault() const { return FBecameDefault; }

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr, *tsEntityParams = nullptr, *tsAddresses = nullptr, *tsFiles = nullptr;
    QLineEdit *edCode = nullptr, *edName = nullptr, *edExportCode = nullptr;
    QPlainTextEdit *edRemark = nullptr;
    QDateEdit *edCreated = nullptr;
    QComboBox *cbCeo = nullptr, *cbAccountant = nullptr, *cbCompany = nullptr;
    QCheckBox *chkDefault = nullptr;
    // The addresses as the address dialog stores them, shown formatted.
    QPlainTextEdit *mmAddress = nullptr, *mmPostalAddress = nullptr;
    QPushButton *btnEditAddress = nullptr, *btnDeleteAddress = nullptr, *btnEditPostalAddress = nullptr,
                *btnDeletePostalAddress = nullptr;
    void EditAddress(bool APostal);
    void DeleteAddress(bool APostal);
    // The address dialog (replaced by tests): true and the new stored string on OK.
    static std::function<bool(QWidget *, QString &, const QString &ATarget)> &AddressEditor();
    // The seal: loaded from a picture file (at most 1 Mb and 1000 points a side) or cleared; stored
    // with the branch on OK. A new branch gets its seal once it is saved.
    QLabel *lblSeal = nullptr, *imgSeal = nullptr;
    QPushButton *btnLoadSeal = nullptr, *btnClearSeal = nullptr;
    bool LoadSealFile(const QString &APath);
    void ClearSeal();
    const QByteArray &SealData() const { return FSeal; }
    // The attached files of a stored branch; added and removed ones are written with OK.
    QTreeWidget *lstFiles = nullptr;
    QPushButton *btnAddFile = nullptr, *btnSaveFile = nullptr, *btnDeleteFile = nullptr;
    bool AddFile(const QString &APath);
    void RemoveCurrentFile();
    bool SaveCurrentFileAs(const QString &APath);
    // The custom parameters page's editor (none when the branches have no parameters).
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }

signals:
    void sealDoubleClicked();

protected:
    void done(int AResult) override;
    bool eventFilter(QObject *AObject, QEvent *AEvent) override;

private:
    void ShowSeal();
    void ShowAddresses();
    void ShowFiles();
    void UpdateFileButtons();
    TbuDBConnection *FDB;
    TCompanyInfo FInfo;
    bool FBecameDefault = false;
    QByteArray FSeal;
    bool FSealChanged = false;
    QString FAddress, FPostalAddress;
    QDate FCreatedShown;
    QList<TCompanyInfoFile> FFiles; // shown: stored ones not removed, then the added ones
    QList<qint64> FRemovedFiles;
    TEntityParamsEditor *FEntityParams = nullptr;
};

class TframeCompanyInfos : public QDialog
{
    Q_OBJECT
public:
    explicit TframeCompanyInfos(TbuDBConnection *ADB, QWidget *Parent = nullptr);
    // The open list brought to the front, or a new one shown (freed when closed).
    static TframeCompanyInfos *ShowCompanyInfos(TbuDBConnection *ADB, QWidget *AOwner);

    void Refresh();
    bool GoTo(qint64 AId);
    const TCompanyInfo *Current() const;
    bool CanNew() const { return !FBound; }
    bool CanDelete() const { return !FBound && Current(); }
    // What the actions run after their card or question said OK (also for tests).
    void Saved(qint64 AId);
    void DeleteCurrent();

    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr;
    QTreeWidget *vstData = nullptr;

private:
    void Edit(bool ANew);
    void UpdateActions();

    TbuDBConnection *FDB;
    QList<TCompanyInfo> FRows;
    bool FBound = false;
    static inline QPointer<TframeCompanyInfos> FInstance;
};
