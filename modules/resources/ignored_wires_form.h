#pragma once
// The window of ignored resources (TframeIgnoredWires) and the dialog that creates one entry per
// typed name or edits one (TfrmIgnoredWire); one port's entry is TfrmSourceWireIgnore
// (resources/source_wire_ignore.h). Each works on rows of its own: a re-read of the
// window never replaces what a dialog is editing.

#include "resources/data/ignored_wires.h"

#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;
class QTreeWidget;
class TbuDBConnection;

class TfrmIgnoredWire : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmIgnoredWire(QWidget *Parent = nullptr);
    // AEntry with Id 0 creates (one entry per line of the names memo), else edits it.
    void Setup(TbuDBConnection *ADB, const TIgnoredWire &AEntry, const QString &AServiceClass);
    // Checks and saves; false (the dialog stays open) on a missing value, an overlap with client
    // resources in use, or a refused save.
    bool Save();
    QList<TIgnoredWire> NewRecords;
    // Ids of client resources that overlapped at the last Save.
    QList<qint64> FDupWiresID;
    // The window that lists them when the user asks for it; unset: the resource search window.
    std::function<void(QWidget *Owner, const QList<qint64> &Ids)> OnShowClashes;

    QComboBox *cmbSource = nullptr, *cmbWireType = nullptr, *cmbIgnoreMode = nullptr;
    QPlainTextEdit *memNames = nullptr;
    QLineEdit *edName = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QCheckBox *chkIsActive = nullptr, *chkNoEnd = nullptr;
    QLineEdit *edRemark = nullptr;
    QPushButton *btnHardware = nullptr, *btnByTemplate = nullptr, *btnClear = nullptr;

    // "Оборудование": polls the chosen source's equipment for the chosen type, then the port
    // picker; the picked names go to the end of the names memo.
    void acHardwareExecute();
    void AppendNames(const QStringList &ANames);

    void accept() override;

private:
    void SourceChanged();
    void UpdateNameActions();
    QFormLayout *form = nullptr;
    TbuDBConnection *FDB = nullptr;
    TIgnoredWire FRecord;
    QString FServiceClass;
};

class TframeIgnoredWires : public QWidget
{
    Q_OBJECT
public:
    explicit TframeIgnoredWires(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    // Re-reads the entries of the chosen class's resource types whose period overlaps the
    // chosen one.
    void Refresh();
    QList<TIgnoredWire> Rows() const { return FRows; }

    QComboBox *cmbServiceClass = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTreeWidget *tvWires = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    QList<TIgnoredWire> FRows;
};

// The single window of ignored resources over AParent.
TframeIgnoredWires *ShowIgnoredWires(QWidget *AParent, TbuDBConnection *ADB);
