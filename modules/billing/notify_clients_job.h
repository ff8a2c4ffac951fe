#pragma once
// The dialog of the client notification job: the notifications of clients with this user's
// marks. A tick is written at once (marks are the user's own); OK needs at least one mark.

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

class TfrmNotifyClients : public QDialog
{
    Q_OBJECT
public:
    TfrmNotifyClients(QWidget *Parent, TbuDBConnection *ADB);
    void Reload();
    int MarkedCount() const;
    void MarkAll(bool AMark);
    void accept() override;
    QTreeWidget *tvNotifications = nullptr;

private:
    void Toggled(QTreeWidgetItem *AItem);
    TbuDBConnection *FDB;
    bool FLoading = false;
};
