#pragma once
// The dialog of the client notification job: the list of all notifications of clients, where
// this user marks the ones the job sends (marks are the user's own and written at once). OK
// needs at least one mark, unless sending goes by the chosen client groups.

#include <QDialog>

class TbuDBConnection;
class TframeNotifications;

class TfrmNotifyClients : public QDialog
{
    Q_OBJECT
public:
    TfrmNotifyClients(QWidget *Parent, TbuDBConnection *ADB);
    ~TfrmNotifyClients() override;
    void Reload();
    int MarkedCount();
    void accept() override;
    void done(int r) override;
    TframeNotifications *frameNotifications = nullptr;

private:
    TbuDBConnection *FDB;
};
