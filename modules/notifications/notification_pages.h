#pragma once
// Pages of the notification card and the lists around a notification: the attached files, the
// sending history, the client groups subscribed to it, and the groups of the periodic job.
//
// The files page lists the stored files and those chosen in this session. A chosen file is read
// when it is chosen, so the card writes only what the user picked now, never a path out of the
// database; the rows and contents are written by Save inside the card's own unit of work. A file
// is shown by writing it into a folder private to this session under a clean name, and handed to
// the desktop only when it is a document.

#include "notifications/data/notification_files_routines.h"
#include "notifications/data/notification_groups_routines.h"

#include <QMap>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTreeWidget;
class QToolButton;
class TbuDBConnection;
class TfrmViewRecordW;

// One column of a list as the record viewer "Значение записи" shows it.
struct TListRecordField
{
    QString Name, Caption;
    bool Key = false;      // a key: kept out of sight
    bool DateTime = false; // else text
};
// The record viewer "Значение записи" over a list: ARows holds the values of every row of AList
// in its order; the viewer starts on the list's current row, and its previous and next buttons
// move the list's current row with it.
void ShowListRecord(QWidget *AOwner, QTreeWidget *AList, const QString &ATable, const QList<TListRecordField> &AFields,
                    const QList<QVariantList> &ARows);
// What shows the viewer (default: modally). Replaced by tests.
std::function<void(TfrmViewRecordW *)> &OnShowListRecord();

class TNotificationFilesPage : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationFilesPage(QWidget *AParent = nullptr);

    // The stored files of the notification (0: none yet); the session's choices are forgotten.
    void Load(TbuDBConnection *C, qint64 ANotificationId);
    // Writes the deletions and the chosen files for ANotificationId (the card's own or, in group
    // mode, each target in turn: every target gets the chosen files as rows of its own).
    void Save(TbuDBConnection *C, qint64 ANotificationId, bool AOwn);
    // The chosen files for many targets of a group edit, each file in one statement for all.
    void SaveTo(TbuDBConnection *C, const QList<qint64> &ANotificationIds);
    bool IsModified() const { return !FPending.isEmpty() || !FDeleted.isEmpty() || !FUpdated.isEmpty(); }
    void SetReadOnly(bool AReadOnly);

    // A file from disk added at once (read now, it goes with the letter).
    void AddFile();
    // The attachment dialog for a new file (report form or file on disk) or the current one.
    void NewFile();
    void EditCurrent();
    // The selected rows go from the list (after a confirmation); stored ones with the card's OK.
    void DeleteSelected();
    // "Просмотр": the record viewer over the list.
    void ViewCurrent();
    // "Открыть файл": the stored (or chosen) content, opened when it is a document.
    void ShowCurrent();
    // The notification's fields the report forms read (see TfrmNotificationFile).
    void SetNotification(const QVariantMap &ANotification) { FNotification = ANotification; }

    // Replaced by tests: the file choice (empty: none), what opens a written file, and the
    // showing of the attachment dialog (true: OK).
    std::function<QString(QWidget *)> ChooseFile;
    std::function<void(const QString &Path)> OpenFile;
    std::function<bool(class TfrmNotificationFile *)> ShowFileDialog;
    // The folder of this card's own where files are written (made on first use).
    QString PrivateDir();

    QTreeWidget *lvFiles = nullptr;
    QToolButton *btAddFile = nullptr, *btNewFile = nullptr, *btEditFile = nullptr, *btDeleteFile = nullptr,
                *btView = nullptr, *btShowFile = nullptr;

private:
    struct TPending
    {
        TNotificationFileRow Row;
        QByteArray Data;
    };
    struct TUpdated
    {
        TNotificationFileRow Row;
        bool ContentChanged = false;
        QByteArray Data;
    };
    void Fill();
    void UpdateShowFile();
    // The row of a list item as it stands (stored, changed here or chosen here).
    TNotificationFileRow RowOf(qint64 AKey) const;

    TbuDBConnection *FConnection = nullptr;
    QList<TNotificationFileRow> FStored;
    QList<TPending> FPending;
    QList<qint64> FDeleted;
    QMap<qint64, TUpdated> FUpdated;
    QVariantMap FNotification;
    std::unique_ptr<QTemporaryDir> FDir;
    bool FReadOnly = false;
};

// Runs AWork as a unit of its own: committed alone, or a savepoint of what the connection holds
// open (the card's transaction); undone and raised again on failure.
void RunOwnUnit(TbuDBConnection *C, const std::function<void()> &AWork);
// "Удалено %d строк." after a list deleted ACount rows.
QString DeletedRowsText(int ACount);

class TNotificationHistoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationHistoryPage(QWidget *AParent = nullptr);

    void Load(TbuDBConnection *C, qint64 ANotificationId);
    // "Обновить состояние": asks the database about the current row and commits that alone.
    void CheckResult();
    // A row added by hand for the notification (is_manual), edited, viewed, the selected deleted;
    // each write is its own unit.
    void NewRow();
    void EditCurrent();
    void ViewCurrent();
    void DeleteSelected();
    void UpdateActions();
    const QList<TNotificationHistoryRow> &Rows() const { return FRows; }

    // The editor of one row (default: a dialog); true when confirmed. Replaced by tests.
    std::function<bool(QWidget *, TNotificationHistoryRow &)> EditRow;

    QTreeWidget *lvHistory = nullptr;
    QToolButton *btCheckResult = nullptr, *btRefresh = nullptr, *btNew = nullptr, *btEdit = nullptr,
                *btView = nullptr, *btDelete = nullptr;

private:
    const TNotificationHistoryRow *Current() const;
    TbuDBConnection *FConnection = nullptr;
    qint64 FNotificationId = 0;
    QList<TNotificationHistoryRow> FRows;
};

// "Подписка групп клиентов": the tree of client groups, a tick for each group subscribed to the
// notification. Save writes exactly the ticked groups.
class TNotificationSubscriptionPage : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationSubscriptionPage(QWidget *AParent = nullptr);

    void Load(TbuDBConnection *C, qint64 ANotificationId, bool AReadOnly);
    QList<qint64> CheckedGroupIds() const;
    void SetChecked(qint64 AGroupId, bool AChecked);
    void Save(TbuDBConnection *C, qint64 ANotificationId) const;

    QTreeWidget *tvGroups = nullptr;
};

// "Подписчики": the client groups subscribed to one notification: new, view, edit (the group of
// the subscription, its only field) and delete.
class TframeNotificationsClientGroups : public QWidget
{
    Q_OBJECT
public:
    explicit TframeNotificationsClientGroups(QWidget *AParent = nullptr);

    void Load(TbuDBConnection *C, qint64 ANotificationId);
    void NewRow();
    void EditCurrent();
    void ViewCurrent();
    void DeleteSelected();
    void UpdateActions();

    // The choice of a group among those not subscribed yet, ACurrent first chosen (0: none).
    // Replaced by tests.
    std::function<qint64(QWidget *, const QList<TClientGroupItem> &, qint64 ACurrent)> ChooseGroup;

    QTreeWidget *lvGroups = nullptr;
    QToolButton *btNew = nullptr, *btEdit = nullptr, *btView = nullptr, *btDelete = nullptr, *btRefresh = nullptr;

private:
    TbuDBConnection *FConnection = nullptr;
    qint64 FNotificationId = 0;
};

// "Группы клиентов для периодического задания": the groups whose clients the periodic job
// reaches or leaves out, per object kind.
class TframeNotificationClientGroups : public QWidget
{
    Q_OBJECT
public:
    explicit TframeNotificationClientGroups(QWidget *AParent = nullptr);

    void Load(TbuDBConnection *C);
    void NewRow(bool AsCopy);
    void EditCurrent();
    void ViewCurrent();
    void DeleteSelected();
    void UpdateActions();
    const QList<TNotificationJobGroupRow> &Rows() const { return FRows; }

    // The editor of one row (default: a dialog over the groups); true when confirmed.
    std::function<bool(QWidget *, TNotificationJobGroupRow &)> EditRow;

    QTreeWidget *lvGroups = nullptr;
    QToolButton *btNew = nullptr, *btNewAsCopy = nullptr, *btEdit = nullptr, *btView = nullptr, *btDelete = nullptr,
                *btRefresh = nullptr;

private:
    QList<int> SelectedIndexes() const;
    TbuDBConnection *FConnection = nullptr;
    QList<TNotificationJobGroupRow> FRows;
};

// Opens the groups of the periodic job in a window of their own.
void ShowNotificationJobGroups(QWidget *AOwner, TbuDBConnection *C);
