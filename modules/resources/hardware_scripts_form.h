#pragma once
// "Опрос оборудования": prepares the poll of a source (its protocol's script for a resource
// type, with an editor of the script's parameters) and runs it through the catalogue route, or
// asks the server's poll procedure when the source has no script.

#include "resources/data/hardware_scripts.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TbuDBConnection;

class TfrmHardwScript : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHardwScript(QWidget *Parent = nullptr);

    qint64 _SourceID = 0;
    QString _WireType;
    QString _WireIs;
    QStringList Strings;

    void SetConnection(TbuDBConnection *ADB) { FDB = ADB; }
    // Fills the labels and the parameters; true when a script or the server poll can run.
    bool Prepare();
    // Runs the poll (raises on failure); the script's reply lines go to Strings.
    void Run();
    // Prepares and runs; on a failure shows it and the dialog, whose result is returned.
    bool Execute();

    qint64 ScriptId() const { return FScriptId; }
    QLabel *lblSource = nullptr, *lblWireType = nullptr, *lblScript = nullptr;
    QTableWidget *tvArgs = nullptr;
    QStackedWidget *nbArgs = nullptr;
    QPushButton *btnOk = nullptr;

    void accept() override;

private:
    TScriptArgs Args() const;
    TbuDBConnection *FDB = nullptr;
    qint64 FScriptId = 0;
    bool FPrepared = false;
    bool AllDataValid = false;
};

// "Список ресурсов оборудования": picks polled ports by check boxes and returns their names.
class TfrmHardwWiresList : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHardwWiresList(QWidget *Parent = nullptr);

    QStringList _WiresList;       // the poll's reply lines (empty: the server poll's rows)
    QStringList _WiresResultList; // names to show only (given), or the checked names (after OK)
    qint64 _WireSourceId = 0;

    // Fills the grid; with names given only their ports show, without check boxes.
    void Setup(TbuDBConnection *ADB);
    void SetChecked(const QString &AName, bool AChecked);
    QTableWidget *tvWires = nullptr;
    void accept() override;

private:
    bool FChecking = false;
};

// Ports of a source with check boxes; "Ресурсы источника": checking a port ignores it (an
// entry of client_wires_ignore from today), unchecking removes its entry after a question.
class TfrmSourceWires : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSourceWires(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType, const QStringList &AWires);
    // Re-reads the ignore entries and checks the ports that have one.
    void LoadMarks();
    void SetPortChecked(int ARow, bool AChecked);

    QTableWidget *tvWires = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FSourceID = 0;
    QString FWireType, FWireIs;
    QList<TSourcePort> FPorts;
    bool FLoading = false;
};

// Polls a source's equipment for its ports of a type and lets the user pick some: the picked
// names, none when the poll failed or the pick was cancelled.
QStringList PickPolledPorts(QWidget *AOwner, TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType);
