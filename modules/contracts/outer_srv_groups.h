#pragma once
// Outer (agent or operator) parent groups of a service group by period: the page of the service
// group card that lists the links, the dialog that edits one link, and the small editor object
// through which the card creates the page and forwards load, check and save. The links are held
// in memory until the card saves the group; the check refuses overlapping periods.

#include "base/phisical_fields.h"
#include "contracts/data/outer_sgroup_routines.h"
#include "ui/data_form_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class TbuDataContainer;
class TbuDBConnection;

class TframeOuterSGroups : public QWidget
{
    Q_OBJECT
public:
    explicit TframeOuterSGroups(QWidget *AParent = nullptr);

    QTreeWidget *vstData = nullptr;
    QAction *acNew = nullptr, *acNewAsCopy = nullptr, *acEdit = nullptr, *acDelete = nullptr;

    QChar ServiceClass() const { return FServiceClass; }
    void SetServiceClass(QChar V) { FServiceClass = V; }
    qint64 ServiceGroupId() const { return FServiceGroupId; }
    void SetServiceGroupId(qint64 V) { FServiceGroupId = V; }

    // Reads the group's links (none for a new group) and shows them.
    void Init();
    void LoadData();
    bool Loaded() const { return FLoaded; }
    const QList<TOuterSGLink> &Links() const { return FLinks; }
    int CurrentIndex() const;
    void SetCurrentIndex(int Index);

    // New, New as copy and Edit open the link dialog; Delete drops the current link.
    void NewLink(bool AsCopy);
    void EditLink();
    void DeleteLink();
    // The link as the dialog gives it back (for the dialog and the tests): Index -1 adds it.
    void PutLink(int Index, const TOuterSGLink &Link);

    // The period rule: every end not before its start, no two periods overlapping.
    void Check();
    // Writes every link with the group's id (a new group gets it only when saved), in the
    // caller's transaction; commits only when AAutoCommit.
    void DoSave(qint64 AServiceGroupId, bool AAutoCommit);

    // Brings the page that holds the frame to the front (set by the editor).
    std::function<void()> OnShowPage;

private:
    void UpdateActions();
    qint64 FServiceGroupId = 0;
    QChar FServiceClass;
    QList<TOuterSGLink> FLinks;
    QList<qint64> FDeleted;
    bool FLoaded = false;
};

class TfrmOuterSGroup : public TswDataFormDialog
{
    Q_OBJECT
public:
    // AMode: 0 create, 1 create as copy, 2 edit.
    TfrmOuterSGroup(TframeOuterSGroups *AOwner, const TOuterSGLink &ALink, int AMode);

    QLabel *lblSGGroup = nullptr, *lblBeginDt = nullptr, *lblEndDt = nullptr;
    QLineEdit *edSGGroup = nullptr;
    QToolButton *btnSGGroup = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;

    const TOuterSGLink &Link() const { return FRecord; }
    // The choice of the parent group (double click or the button).
    void edSGGroupButtonClick();

protected:
    void DoClose(TCloseAction &Action) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Save();
    TframeOuterSGroups *FOwner;
    TOuterSGLink FRecord;
};

class TOuterSGGroupsEditor
{
public:
    // Nil when the page stays hidden: the table is missing or the user may not view it. The
    // frame fills the page and belongs to it.
    static std::unique_ptr<TOuterSGGroupsEditor> CreateOnTabSheet(QWidget *AOwner, QWidget *ATabSheet,
                                                                  qint64 AServiceGroupId);
    static void SetServiceClass(TOuterSGGroupsEditor *E, QChar AServiceClass);
    static bool Loaded(TOuterSGGroupsEditor *E);
    static void Load(TOuterSGGroupsEditor *E);
    static void Check(TOuterSGGroupsEditor *E);
    static void Save(TOuterSGGroupsEditor *E, qint64 AServiceGroupId, bool AAutoCommit);

    TframeOuterSGroups *Frame() const { return FFrame; }

private:
    QPointer<TframeOuterSGroups> FFrame;
};
