#pragma once
// The contents pages of the package manager: the plan slots (details) of a package with their
// card and group change, the members of a combined package (or the combined packages holding
// a package), the options a package allows (or the packages allowing an option) and the
// subscriptions a package offers. Each change is written at once as one piece of work; a change
// of plans or members runs the re-billing check before its commit and is taken back when the
// check is not done. The server refuses crossing periods and its message is shown.

#include "packages/data/tar_pack_content_routines.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
struct TPlanInfo;

// What the contents pages know of the manager's current package.
struct TTarPackCurrent
{
    qint64 Id = 0;
    bool IsUnion = false, IsOption = false;
    QString ServiceClass;
    qint64 ZoneGroupId = 0;
};

// Hooks the pages ask through; tests replace them.
struct TTarPackContentHooks
{
    std::function<bool(QWidget *, TPlanInfo &)> PickPlan;
    // A package for a mode of the chooser (TSelectTarPackMode's number) carrying AModeId.
    std::function<bool(QWidget *, qint64 &, int AMode, qint64 AModeId)> PickPackage;
    std::function<bool(const QString &)> Confirm;
    std::function<void(const QString &)> Info, Warning, Error;
    // Each card passes here before it shows.
    std::function<void(QDialog *)> OnCard;
};

class TframeTarPackDets : public QWidget
{
    Q_OBJECT
public:
    explicit TframeTarPackDets(QWidget *Parent, TTarPackContentHooks *AHooks);

    void Refresh(const TTarPackCurrent &APack);
    QTreeWidget *Grid() const { return FGrid; }
    QTextBrowser *PlanInfo() const { return FPlanInfo; }
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acGroupSettings = nullptr;
    const QList<TTarPackDet> &Rows() const { return FRows; }
    // After every reload, also those of the page's own changes (the manager counts the rows).
    std::function<void()> OnReloaded;

    void NewDetail();
    void EditDetail();
    void DeleteDetails();
    void GroupSettings();

private:
    TTarPackContentHooks *FHooks;
    TTarPackCurrent FPack;
    QTreeWidget *FGrid = nullptr;
    QTextBrowser *FPlanInfo = nullptr;
    QList<TTarPackDet> FRows;
    QList<TTarPackDet> Selected() const;
    void Reload(qint64 AFocusId);
    void UpdateActions();
    void ShowPlanInfo();
};

// The card of one detail ("План в тарификационном пакете").
class TfrmTarPackDet : public QDialog
{
    Q_OBJECT
public:
    TfrmTarPackDet(QWidget *Parent, const TTarPackDet &ADet, bool AIsNew, qint64 AZoneGroupId, TTarPackContentHooks *AHooks);

    QComboBox *ClassCombo() const { return FClass; }
    QComboBox *AccTypeCombo() const { return FAccType; }
    QComboBox *ServiceTypeCombo() const { return FServiceType; }
    QComboBox *ServiceGroupTypeCombo() const { return FSgType; }
    QDateEdit *BeginEdit() const { return FBegin; }
    QDateEdit *EndEdit() const { return FEnd; }
    QTextBrowser *PlanBlock() const { return FPlan; }
    QLabel *ErrorLabel() const { return FError; }
    // Takes a chosen plan: its kind and group, and a service type of that kind.
    void SetPlanInfo(const TPlanInfo &PI);
    void ChoosePlan();
    TTarPackDet Values() const;
    qint64 SavedId() const { return FSavedId; }
    void accept() override;

private:
    TTarPackDet FDet;
    bool FIsNew;
    qint64 FZoneGroupId, FSavedId = 0;
    TTarPackContentHooks *FHooks;
    QComboBox *FClass = nullptr, *FAccType = nullptr, *FServiceType = nullptr, *FSgType = nullptr;
    QDateEdit *FBegin = nullptr, *FEnd = nullptr;
    QCheckBox *FSubContract = nullptr, *FDiscount = nullptr;
    QTextBrowser *FPlan = nullptr;
    QLabel *FError = nullptr;
    void FillServiceTypes();
    void DrawPlan();
};

// The group change of selected details.
class TfrmTarPackDetailsGroupSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTarPackDetailsGroupSettings(QWidget *Parent);
    QCheckBox *ServiceTypeBox() const { return FChType; }
    QCheckBox *BeginBox() const { return FChBegin; }
    QCheckBox *EndBox() const { return FChEnd; }
    QComboBox *ServiceTypeCombo() const { return FType; }
    QDateEdit *BeginEdit() const { return FBegin; }
    QDateEdit *EndEdit() const { return FEnd; }
    TTarPackDetGroupSettings Settings() const;

private:
    QCheckBox *FChType = nullptr, *FChBegin = nullptr, *FChEnd = nullptr;
    QComboBox *FType = nullptr;
    QDateEdit *FBegin = nullptr, *FEnd = nullptr;
    QList<TTarPackRef> FTypes;
    void UpdateEnabled();
};

// Members of a combined package (kind 0) or options allowed in a package (kind 1), both ways.
class TframeTarPackLinks : public QWidget
{
    Q_OBJECT
public:
    enum TKind { lkContents, lkOptions };
    TframeTarPackLinks(QWidget *Parent, TKind AKind, TTarPackContentHooks *AHooks);

    void Refresh(const TTarPackCurrent &APack);
    QTreeWidget *Grid() const { return FGrid; }
    const QList<TTarPackLink> &Rows() const { return FRows; }
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acGoTo = nullptr;
    // The manager's jump to another package: the package, then the row to find there.
    std::function<void(qint64 APackId, qint64 AOtherId)> GoToPackage;
    std::function<void()> OnReloaded;

    void NewLink();
    void EditLink();
    void DeleteLink();
    void GoToOther();
    void SelectIds(const QList<qint64> &AIds);

private:
    TKind FKind;
    TTarPackContentHooks *FHooks;
    TTarPackCurrent FPack;
    QTreeWidget *FGrid = nullptr;
    QList<TTarPackLink> FRows;
    bool OtherSide() const; // the rows show the other side (an ordinary package's unions, an option's packages)
    void Reload(qint64 AFocusId);
    void UpdateActions();
    const TTarPackLink *Current() const;
};

// The period of a link (and, for an option, the other side), edited in one card.
class TfrmTarPackLinkPeriod : public QDialog
{
    Q_OBJECT
public:
    TfrmTarPackLinkPeriod(QWidget *Parent, const QString &ACaption, const TTarPackLink &ALink);
    QDateEdit *BeginEdit() const { return FBegin; }
    QDateEdit *EndEdit() const { return FEnd; }
    TTarPackLink Values() const;

private:
    TTarPackLink FLink;
    QDateEdit *FBegin = nullptr, *FEnd = nullptr;
};

class TframeTarPackAbons : public QWidget
{
    Q_OBJECT
public:
    TframeTarPackAbons(QWidget *Parent, TTarPackContentHooks *AHooks);
    void Refresh(const TTarPackCurrent &APack);
    QTreeWidget *Grid() const { return FGrid; }
    const QList<TTarPackAbon> &Rows() const { return FRows; }
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr;
    std::function<void()> OnReloaded;
    void NewAbon();
    void EditAbon();
    void DeleteAbon();

private:
    TTarPackContentHooks *FHooks;
    TTarPackCurrent FPack;
    QTreeWidget *FGrid = nullptr;
    QList<TTarPackAbon> FRows;
    void Reload(qint64 AFocusId);
    void UpdateActions();
    void OpenCard(TTarPackAbon A);
};

class TfrmTarPackAbon : public QDialog
{
    Q_OBJECT
public:
    TfrmTarPackAbon(QWidget *Parent, const TTarPackAbon &A, const QString &AClass);
    QComboBox *ClassCombo() const { return FClass; }
    QComboBox *TypeCombo() const { return FType; }
    QLineEdit *CoeffEdit() const { return FCoeff; }
    QDateEdit *BeginEdit() const { return FBegin; }
    QDateEdit *EndEdit() const { return FEnd; }
    QLabel *ErrorLabel() const { return FError; }
    TTarPackAbon Values() const;
    void accept() override;
    qint64 SavedId() const { return FSavedId; }

private:
    TTarPackAbon FAbon;
    qint64 FSavedId = 0;
    QComboBox *FClass = nullptr, *FType = nullptr;
    QLineEdit *FCoeff = nullptr;
    QDateEdit *FBegin = nullptr, *FEnd = nullptr;
    QLabel *FError = nullptr;
    void FillTypes();
};
