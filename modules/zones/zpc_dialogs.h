#pragma once
// Two dialogs of the zones manager: the period of several links at once, and the copy of the
// zones of another scheme into the scheme shown.

#include "zones/data/zone_routines.h"

#include <QDate>
#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class TbuDBConnection;

// The period of the selected links. A date all of them share shows; one that differs shows
// empty (its box grey). Only a date the user changed (marked with a red "*", a double click on
// the mark takes the change back) is written; each link keeps its own other date.
class TfrmZPC : public QDialog
{
    Q_OBJECT
public:
    TfrmZPC(const QList<TZoneLink> &ALinks, QWidget *AParent = nullptr);

    enum TField { fBegin = 0, fEnd = 1 };
    bool Changed(TField F) const;
    // The links as they are to be written: only those whose period changes.
    QList<TZoneLink> ChangedLinks() const;
    // Takes the change of a date back (what a double click on its mark does).
    void Undo(TField F);

    QCheckBox *chkBegin = nullptr, *chkEnd = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QLabel *lblBeginMark = nullptr, *lblEndMark = nullptr;
    QPushButton *btnOk = nullptr;

private:
    struct TSide
    {
        QCheckBox *Box = nullptr;
        QDateEdit *Edit = nullptr;
        QLabel *Mark = nullptr;
        bool Common = false; // all links hold the same date
        QDate Value;         // that date (invalid: open)
        bool Changed = false;
    };
    void Load(TSide &S);
    void Touched(TSide &S);
    QDate Chosen(const TSide &S) const;
    void Check();
    QList<TZoneLink> FLinks;
    TSide FSide[2];
    bool FLoading = false;
};

// Copies the zones of a scheme the user picks ("( основная )": the zones of no scheme) into
// ADestZoneGroupID; with AServiceClass only the zones of that class when the box is on.
class TfrmCopyZonesFrom : public QDialog
{
    Q_OBJECT
public:
    TfrmCopyZonesFrom(TbuDBConnection *ADB, QWidget *AParent = nullptr);
    void Preload(qint64 ADestZoneGroupID, const QString &AServiceClass);
    // The source chosen: -1 none, 0 "( основная )", else the scheme's id.
    qint64 SourceId() const;
    // Runs the copy (the dialog's OK); false with the reason shown when it was refused.
    bool Copy();
    qint64 Marked() const { return FMarked; }
    void accept() override;

    QComboBox *cbZoneGroup = nullptr, *cmdDestZoneGroup = nullptr;
    QCheckBox *chbCurrentSrvClass = nullptr;
    QLabel *lblSrvClass = nullptr;
    QPushButton *btnOk = nullptr;
    // Instead of the error box (tests).
    std::function<void(const QString &)> OnError;
    // Runs the copy inside the caller's unit of work (the manager's re-billing start); by
    // default the copy commits on its own.
    std::function<bool(const std::function<qint64()> &)> Settle;

private:
    TbuDBConnection *FDB;
    qint64 FDestZoneGroupID = 0;
    QString FServiceClass;
    qint64 FMarked = 0;
};

// Shows the copy dialog for the scheme; true when zones were copied.
bool CopyZonesFromDialog(QWidget *AOwner, TbuDBConnection *ADB, qint64 ADestZoneGroupID, const QString &AServiceClass,
                         const std::function<bool(QDialog *)> &AExec = {});
