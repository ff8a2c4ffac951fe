#pragma once
// The monitoring options: how long the sender keeps checking a handed-over notification, per
// monitored state, way of sending and (for errors) error type. The list sits on the options
// dialog's tab "Мониторинг"; the dialog edits one row. The duration is an exact number, never
// cut to a whole one. Each write is a unit of its own, committed at once.

#include "notifications/data/notification_sending.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class TbuDBConnection;

class TfrmNotificationMonitorOption : public QDialog
{
    Q_OBJECT
public:
    // AOption: the row to edit (Id 0: a new one).
    TfrmNotificationMonitorOption(QWidget *AOwner, TbuDBConnection *C, const TNotificationMonitorOption &AOption);

    bool ReadOnly() const { return FReadOnly; }
    // The error type is chosen only for the monitoring of errors.
    void ApplyMonitorTypeRule();
    // What OK writes; false (and the error shown) when the row was refused.
    bool SaveData();
    // The row as saved (its id for a new one).
    const TNotificationMonitorOption &Option() const { return FOption; }

    QComboBox *cbMonitorType = nullptr, *cbNotificationCallType = nullptr, *cbNotificationErrorType = nullptr,
              *cbDurQntType = nullptr;
    QLabel *lblNotificationErrorType = nullptr;
    QLineEdit *edDur = nullptr;

protected:
    void done(int AResult) override;

private:
    TbuDBConnection *FConnection = nullptr;
    TNotificationMonitorOption FOption;
    bool FReadOnly = true;
};

class TframeNotificationMonitorOptions : public QWidget
{
    Q_OBJECT
public:
    explicit TframeNotificationMonitorOptions(QWidget *AParent = nullptr);

    void Load(TbuDBConnection *C);
    void NewRow();
    void EditCurrent();
    void ViewCurrent();
    void DeleteSelected();
    void UpdateActions();
    const QList<TNotificationMonitorOption> &Rows() const { return FRows; }

    // Shows the dialog (default: modally); true on OK. Replaced by tests.
    std::function<bool(TfrmNotificationMonitorOption *)> ShowDialog;

    QTreeWidget *lvOptions = nullptr;
    QToolButton *btNew = nullptr, *btEdit = nullptr, *btView = nullptr, *btDelete = nullptr, *btRefresh = nullptr;

private:
    void Select(qint64 AId);
    TbuDBConnection *FConnection = nullptr;
    QList<TNotificationMonitorOption> FRows;
};
