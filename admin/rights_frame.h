#pragma once
// The rights tree of one application (0: the objects every program shares) for one staff group
// or the default, and the dialog that hosts it for the administrator; the staff card shows it
// read-only for a person's groups.

#include "data/app_sec_rules.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

class TframeAppSec : public QWidget
{
    Q_OBJECT
public:
    explicit TframeAppSec(TbuDBConnection *ADB, QWidget *Parent = nullptr);

    void SetReadOnly(bool AReadOnly);
    bool ReadOnly() const { return FReadOnly; }
    void SetApplicationID(qint64 AId) { FApplicationID = AId; }
    qint64 ApplicationID() const { return FApplicationID; }
    void SetPersonalGroupsList(const QList<qint64> &AGroups) { FPersonalGroupsList = AGroups; }
    const QList<qint64> &PersonalGroupsList() const { return FPersonalGroupsList; }

    void Open();
    void Close();
    // Reads the rules again and repaints the cells.
    void LoadRules();

    QTreeWidget *vstData = nullptr;
    QGroupBox *gbGroupChange = nullptr;
    QPushButton *btnGroupCheck = nullptr, *btnSavePermTree = nullptr, *btnRestorePermTree = nullptr;

    // The cells as they are shown: the image per object code and verb (for tests and the status).
    TAppSecRules::TImage CellImage(const QString &AObjCode, QChar AVerb) const;
    QTreeWidgetItem *ItemOf(const QString &AObjCode) const;
    const TAppSecObject *ObjectOf(QTreeWidgetItem *AItem) const;
    QChar VerbOfColumn(int AColumn) const { return AColumn > 0 && AColumn <= FVerbs.size() ? FVerbs[AColumn - 1].Verb : QChar(); }
    int ColumnOfVerb(QChar AVerb) const;

    // Single cell: allow (1), deny (0) or the default (-1); committed at once.
    void SetCell(const TAppSecObject &AObject, QChar AVerb, int APermission);
    void ToggleCell(QTreeWidgetItem *AItem, int AColumn);
    // The group change: per verb a value (1 allow, 0 deny, -1 default) for every object.
    void ApplyGroupCheck(const QHash<QChar, int> &AValues);
    void SavePermTree();
    void RestorePermTree();
    bool HasSnapshot() const { return !FSnapshots.value(ContextKey()).isEmpty(); }

    static QIcon StateIcon(int AImage);

private:
    void LoadRulesAndDecisions();
    void BuildTree();
    void Repaint();
    void PopupMenu(const QPoint &APos);
    void BuildGroupChecks();
    QString ContextKey() const;

    TbuDBConnection *FDB;
    bool FReadOnly = false;
    bool FCanEdit = false;
    qint64 FApplicationID = 0;
    QList<qint64> FPersonalGroupsList;
    QList<TAppSecVerb> FVerbs;
    QList<TAppSecObject> FObjects;
    QHash<QString, QTreeWidgetItem *> FItems;
    TAppSecRules FRules;
    struct TSnapshotItem
    {
        qint64 ObjId;
        QChar Verb;
        int Permission; // what to restore: -1 no rule of its own
    };
    QHash<QString, QList<TSnapshotItem>> FSnapshots;
    QList<QCheckBox *> FEnableBoxes, FValueBoxes;
};

// The administrator's dialog: the rights of one application for the group chosen.
class TfrmAppSec : public QDialog
{
    Q_OBJECT
public:
    TfrmAppSec(TbuDBConnection *ADB, qint64 AApplicationID, QWidget *Parent = nullptr);
    QComboBox *cbPersonalGroup = nullptr;
    TframeAppSec *frameAppSec = nullptr;
    void cbPersonalGroupChange();

private:
    qint64 FApplicationID;
};
