#pragma once
// The control lists through which server jobs switch client resources on the equipment: the
// state list (processing and mailing times, state query and command), the speed list (speed
// query and setting) and the change history of the state list. The equipment is reached only
// through the database package bvx_wire_control.

#include "shell/wire_history_grid.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QDateTimeEdit;
class QDoubleSpinBox;

// The commands of a protocol script's action list, in their order, empty parts dropped.
QStringList SplitActionList(const QString &AActionList);

class TframeWiresControlList : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeWiresControlList(QWidget *Parent = nullptr);

    QAction *acSetReqExecDt = nullptr, *acSendMail = nullptr, *acDelete = nullptr, *acViewState = nullptr,
            *acSetWireStatus = nullptr, *acExecCommand = nullptr;

    // The time dialog: prompt in, the chosen time out; "Сейчас" gives a null time (the server's
    // own clock is used). Nothing (nullopt) on Cancel or an empty date. Tests replace it.
    std::function<std::optional<QDateTime>(const QString &APrompt)> AskTime;
    // The command dialog: the commands and the preselected one in, the choice out (empty: none).
    std::function<QString(const QStringList &ACommands, const QString &ACurrent)> AskCommand;

    // Sets the request time of the selected rows (processing or mailing) in one statement and
    // commits; the done time is cleared.
    void SetRequestTime(bool AMail);
    void DeleteSelected();
    void ViewState();
    void SetWireStatus();

protected:
    void DoRefresh() override;
};

class TfrmSetWireSpeedOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetWireSpeedOptions(QWidget *Parent = nullptr);
    QDoubleSpinBox *edSpeedIn = nullptr, *edSpeedOut = nullptr;
};

class TframeClientWiresTrfCtrlList : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeClientWiresTrfCtrlList(QWidget *Parent = nullptr);
    QAction *acGetSpeed = nullptr, *acSetSpeed = nullptr;
    // The speeds dialog, preset with the row's limits; nullopt on Cancel. Tests replace it.
    std::function<std::optional<std::pair<double, double>>(double AIn, double AOut)> AskSpeed;
    void GetSpeed();
    void SetSpeed();

protected:
    void DoRefresh() override;
};

class TframeClientWiresControlListLog : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeClientWiresControlListLog(QWidget *Parent = nullptr);
    // One resource's changes; 0 or less: every resource.
    qint64 WireID = 0;

protected:
    void DoRefresh() override;
};

// The state list, modal over the main window.
void ShowWiresControlList(QWidget *AMainWindow, TbuDBConnection *ADB);
TframeClientWiresTrfCtrlList *ShowClientWiresTrfCtrlList(QWidget *AMainWindow, TbuDBConnection *ADB);
// The change history of one resource's entries, modal.
void ShowClientWiresControlListLog(QWidget *AParent, TbuDBConnection *ADB, qint64 AWireId);
