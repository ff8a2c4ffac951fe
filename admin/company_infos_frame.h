#pragma once
// The company's branches and requisites: the list (the default branch in bold) and the card of
// one branch. Staff bound to a branch neither create nor delete branches.

#include "data/company_infos.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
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

protected:
    void done(int AResult) override;

private:
    TbuDBConnection *FDB;
    TCompanyInfo FInfo;
    bool FBecameDefault = false;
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
