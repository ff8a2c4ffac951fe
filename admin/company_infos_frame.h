#pragma once
// The company's branches and requisites: the list (the default branch in bold) and the card of
// one branch. Staff bound to a branch neither create nor delete branches.

#include "data/company_infos.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QTreeWidget;
class TbuDBConnection;

class TfrmCompanyInfo : public QDialog
{
    Q_OBJECT
public:
    TfrmCompanyInfo(TbuDBConnection *ADB, const TCompanyInfo &AInfo, QWidget *Parent = nullptr);
    TCompanyInfo Result() const;
    // Whether this save made the branch the default one (the others lost their mark).
    bool BecameDefault() const { return FBecameDefault; }

    QLineEdit *edCode = nullptr, *edName = nullptr, *edAddress = nullptr, *edPostalAddress = nullptr,
              *edExportCode = nullptr, *edRemark = nullptr;
    QComboBox *cbCeo = nullptr, *cbAccountant = nullptr, *cbCompany = nullptr;
    QCheckBox *chkDefault = nullptr;
    // The seal: loaded from a picture file (at most 1 Mb and 1000 points a side) or cleared; stored
    // with the branch on OK. A new branch gets its seal once it is saved.
    QLabel *lblSeal = nullptr, *imgSeal = nullptr;
    QPushButton *btnLoadSeal = nullptr, *btnClearSeal = nullptr;
    bool LoadSealFile(const QString &APath);
    void ClearSeal();
    const QByteArray &SealData() const { return FSeal; }

protected:
    void done(int AResult) override;

private:
    void ShowSeal();
    TbuDBConnection *FDB;
    TCompanyInfo FInfo;
    bool FBecameDefault = false;
    QByteArray FSeal;
    bool FSealChanged = false;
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
