#pragma once
// The protocols of the usage-record sources: the list of one service class and the editor of a
// protocol (how its files are read and which resource types it serves).

#include "billing/data/protocol_routines.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTreeWidget;
class TbuDBConnection;

// "Сценарий опроса оборудования" of one resource type of a protocol, both fixed; OK takes what was
// typed into the protocol editor, which writes it with its own OK.
class TfrmProtocolScriptCard : public QDialog
{
    Q_OBJECT
public:
    TfrmProtocolScriptCard(QWidget *Parent, const QString &AProtocolName, const QString &AWireTypeName,
                           const TProtocolScriptEdit &AScript);
    TProtocolScriptEdit Script() const;
    void accept() override;
    QLineEdit *edName = nullptr, *edRunString = nullptr, *edRunOnWireState = nullptr, *edActionList = nullptr,
              *edActionScriptUp = nullptr, *edActionScriptDown = nullptr, *edActionScriptGet = nullptr,
              *edActionScriptSpeed = nullptr, *edActionScriptGetSpeed = nullptr;

private:
    TProtocolScriptEdit FScript;
};

// The editor of one protocol. OK saves it; a refusal shows its message and the dialog stays open.
class TfrmProtocol : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProtocol(QWidget *Parent = nullptr);
    // A new protocol when AProtocol.Code is empty; its service class is taken from AProtocol.
    void Setup(TbuDBConnection *ADB, const TProtocol &AProtocol);
    bool Save();
    const TProtocol &Protocol() const { return FProtocol; }
    void accept() override;

    QTabWidget *pcPages = nullptr;
    QWidget *tsMain = nullptr, *tsWireTypes = nullptr;
    QLabel *lbServer = nullptr, *lbServiceClass = nullptr;
    QLineEdit *edCode = nullptr, *edName = nullptr, *edDelimiter = nullptr;
    // Where the server collects and parses the records.
    QLineEdit *edRunFile = nullptr, *edDataPath = nullptr, *edCdrPath = nullptr, *edCdrFileExt = nullptr,
              *edSearchScript = nullptr, *edDataSearchScript = nullptr, *edCollectorPath = nullptr,
              *edCollectorIp = nullptr;
    QWidget *pnlCollector = nullptr;
    QComboBox *cmbFormat = nullptr;
    QSpinBox *edSkipLines = nullptr;
    QTableWidget *tblFields = nullptr;
    QTreeWidget *lvWireTypes = nullptr; // column 0 checkable: the types served
    // Changes (or gives) the current type's poll script in its card; written with the protocol's OK.
    void EditScript();
    // Deletes the current type's poll script with the protocol's OK, after the question.
    void DeleteScript();
    QPushButton *btnEditScript = nullptr, *btnDeleteScript = nullptr;
    // Shows the script card modally; true on OK. Tests replace it.
    std::function<bool(TfrmProtocolScriptCard *)> ShowScriptCard;
    // Asks before a script goes (Yes/No/Cancel); tests replace it.
    std::function<int(QWidget *Owner, const QString &AText)> ConfirmDelete;

private:
    void UpdateFormat();
    void UpdateScriptActions();
    TbuDBConnection *FDB = nullptr;
    TProtocol FProtocol;
    bool FNew = true;
};

class TframeProtocols : public QWidget
{
    Q_OBJECT
public:
    explicit TframeProtocols(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    void SetServiceClass(const QString &AServiceClass);
    QString ServiceClass() const { return FServiceClass; }
    void Refresh();
    QString CurrentCode() const;
    void SetCurrentCode(const QString &ACode);
    void NewProtocol();
    void EditProtocol();
    // Deletes the selected protocols (the current one when none is selected) after the question.
    void DeleteProtocols();
    // Asks a Yes/No question; tests replace it.
    std::function<bool(QWidget *Owner, const QString &AText)> Confirm;

    QComboBox *cmbServiceClass = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnRefresh = nullptr;
    QTreeWidget *tvProtocols = nullptr;
    QLabel *lbCount = nullptr;

private:
    void UpdateActions();
    TbuDBConnection *FDB = nullptr;
    QString FServiceClass;
    bool FCanEdit = false, FCanDelete = false;
};

// The single window of the protocols.
TframeProtocols *ShowProtocols(QWidget *AMainWindow, TbuDBConnection *ADB);
