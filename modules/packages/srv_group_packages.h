#pragma once
// The tariff packages of a service group, each attached for a period: the page of the group card
// that lists, adds, changes and removes them (TframeServiceGroupPackages), the dialog of one row
// (TfrmTarPackInSrvGroup) and the package control with its chooser. Changes stay in an edit
// buffer until the card saves them in its transaction; after every change the server marks the
// rows whose periods cross another row of the group covering the same services.

#include "packages/data/srv_group_package_routines.h"
#include "ui/button_edit_wrappers.h"
#include "ui/data_form_dialog.h"
#include "ui/grid_frames.h"

#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class TframeChangeInfo;
class TswContainerBuffer;
class TWrapperList;

struct TSelTarPackRec
{
    qint64 ATarPackId = 0; // the current package on entry, the chosen one on exit
    TSelectTarPackModeRec AModeRec;
};

// The modal package chooser: true with the chosen package in ARec. Replaceable (tests).
extern std::function<bool(QWidget *AOwner, TSelTarPackRec &ARec)> SelectTarPack;
// The package manager opened on a package (detail 0: the list takes the focus); empty while the
// program has no package manager.
extern std::function<void(QWidget *AOwner, qint64 ATarPackId, qint64 ATarPackDetId)> GoToTarPack;

// An edit with a button bound to a package id and its name: the button opens SelectTarPack in
// the mode of ModeRec.
class TSelectTarPackWrapper : public TIdNameEditButtonWrapper
{
public:
    TSelectTarPackWrapper(TWrapperList *AList, const QString &AIDField, const QString &ANameField, QWidget *ATextEdit,
                          QLabel *AFieldCaptionLabel, QWidget *AButton);

    TSelectTarPackModeRec ModeRec;
    bool SelectValue(QWidget *AOwner);
    bool ChooseValue(QWidget *AOwner) override { return SelectValue(AOwner); }
    QString LookupName() override { return QueryNameByTarPackId(IntID()); }
    static QString QueryNameByTarPackId(qint64 ATarPackId);
};

class TframeServiceGroupPackages : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeServiceGroupPackages(QObject *AOwner = nullptr);
    ~TframeServiceGroupPackages() override;

    void SetServiceGroupID(qint64 AServiceGroupID) { FServiceGroupID = AServiceGroupID; }
    qint64 ServiceGroupID() const { return FServiceGroupID; }
    qint64 ZoneGroupId() const { return FZoneGroupId; }
    void SetZoneGroupId(qint64 V) { FZoneGroupId = V; }
    bool ZoneGroupsForPhons() const { return FZoneGroupsForPhons; }
    TswContainerBuffer *Buffer() const { return FBuff.get(); }

    // Writes the buffered deletes, updates and inserts on the database side (no commit): the
    // card calls it inside its transaction, after the group's row.
    void SaveToDB();
    // The crossing check over all rows; marks them and is true when none crosses another.
    bool CheckTarPackDiapasons();
    // The same check; whether ARecord crosses no other row.
    bool CheckTarPackDiapason(TbuRecord ARecord);
    bool IsCrossed(TbuRecord ARecord) const;

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void GoToTarPackClick();

    // Shows the row dialog over the buffer's pending insert or edit; the modal result.
    // Replaceable (tests).
    std::function<int(TframeServiceGroupPackages *Sender, qint64 AZoneGroupID)> ShowDialog;
    QLabel *lblGoToTarPack = nullptr;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;

private:
    void Repaint();
    // The zone scheme the chooser must keep to (0: none).
    qint64 EnforcedZoneGroup() const;
    void UpdateGoTo();

    QAction *FGoToAction = nullptr;
    qint64 FServiceGroupID = 0;
    qint64 FZoneGroupId = 0;
    bool FZoneGroupsForPhons = false;
    TbuDataContainer *FtbSrvGrPack = nullptr; // the clone of the stored rows, owned by the buffer
    std::unique_ptr<TswContainerBuffer> FBuff;
};

class TfrmTarPackInSrvGroup : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmTarPackInSrvGroup(QWidget *AOwner = nullptr);
    ~TfrmTarPackInSrvGroup() override;

    // The buffer whose pending insert or edit the dialog shows, and the zone scheme to keep to
    // (0: none). Before ShowModal.
    void Preload(TbuDataContainer *AContainer, qint64 AZoneGroupID);
    TSelectTarPackWrapper *PackageControl() const { return FSelectTariffPackage; }
    // The calendar of the end date closed: a date without a time of day ends with that day.
    void EndDateCalendarClosed();
    void chbFilterClick();

    QLineEdit *edTarPack = nullptr;
    QToolButton *btTarPack = nullptr;
    QDateTimeEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QCheckBox *chbFilter = nullptr;
    QWidget *tsHistory = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    qint64 FZoneGroupID = 0;
    TSelectTarPackWrapper *FSelectTariffPackage = nullptr;
    TframeChangeInfo *FChangeInfo = nullptr;
    bool FShown = false;
};

void RegisterSrvGroupPackagesClasses();
