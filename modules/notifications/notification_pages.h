#pragma once
// Two pages of the notification card: the attached files and the sending history.
//
// The files page lists the stored files and those chosen in this session. A chosen file is read
// when it is chosen, so the card writes only what the user picked now, never a path out of the
// database; the rows and contents are written by Save inside the card's own unit of work. A file
// is shown by writing it into a folder private to this session under a clean name, and handed to
// the desktop only when it is a document.

#include "notifications/data/notification_files_routines.h"

#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTreeWidget;
class QToolButton;
class TbuDBConnection;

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
    bool IsModified() const { return !FPending.isEmpty() || !FDeleted.isEmpty(); }
    void SetReadOnly(bool AReadOnly);

    void AddFile();
    void DeleteCurrent();
    void ShowCurrent();

    // Replaced by tests: the file choice (empty: none) and what opens a written file.
    std::function<QString(QWidget *)> ChooseFile;
    std::function<void(const QString &Path)> OpenFile;

    QTreeWidget *lvFiles = nullptr;
    QToolButton *btAddFile = nullptr, *btDeleteFile = nullptr, *btShowFile = nullptr;

private:
    struct TPending
    {
        TNotificationFileRow Row;
        QByteArray Data;
    };
    void Fill();
    QString PrivateDir();

    TbuDBConnection *FConnection = nullptr;
    QList<TNotificationFileRow> FStored;
    QList<TPending> FPending;
    QList<qint64> FDeleted;
    std::unique_ptr<QTemporaryDir> FDir;
    bool FReadOnly = false;
};

class TNotificationHistoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationHistoryPage(QWidget *AParent = nullptr);

    void Load(TbuDBConnection *C, qint64 ANotificationId);
    // "Обновить состояние": asks the database about the current row and commits that alone.
    void CheckResult();
    void UpdateActions();

    QTreeWidget *lvHistory = nullptr;
    QToolButton *btCheckResult = nullptr, *btRefresh = nullptr;

private:
    TbuDBConnection *FConnection = nullptr;
    qint64 FNotificationId = 0;
    QList<TNotificationHistoryRow> FRows;
};
