#pragma once
// The window "Ресурсы": a search panel (what to search, class, source, type, subtype, name
// mask, date or period) beside the resource list, which does the reading and offers the
// resource actions. The main window shows it as a single window; the resource card opens it
// modally with preset criteria to list the resources that clash with the one being saved.

#include "resources/wires_list.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TbuDBConnection;
class TswDateTimeEdit;

class TfrmViewClientWires : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmViewClientWires(QWidget *Parent = nullptr);
    ~TfrmViewClientWires() override;

    void Setup(TbuDBConnection *ADB);

    // Presets of a caller; any of them keeps the user's saved search settings untouched.
    void SetServiceClass(const QString &V);
    void SetSourceID(qint64 V);
    void SetWireType(const QString &V);
    void SetBeginDt(const QDateTime &V);
    void SetEndDt(const QDateTime &V);
    void SetMask(const QString &V);
    void SetWireIDList(const QList<qint64> &V);
    bool IgnoreGlobalConfig = false;

    int SearchKind() const { return FSearchKind; }
    int SearchSubKind() const { return FSearchSubKind; }
    // Kinds 0..4 as the radio buttons, sub kinds 0..4 as the period buttons.
    void ChooseSearchKind(int Kind);
    void ChooseSearchSubKind(int SubKind);
    // "Найти": the panel's choices go to the list, which re-reads.
    void Find();
    // The list the search fills.
    TframeClientWires *Wires() const { return frameClientWires; }

    QRadioButton *rbKind[5] = {};
    QRadioButton *rbPeriod[5] = {};
    QCheckBox *chbShowHidden = nullptr;
    QComboBox *cbServiceClass = nullptr, *cbSource = nullptr, *cbWireType = nullptr, *cmbWireSubType = nullptr;
    QLineEdit *edMask = nullptr;
    TswDateTimeEdit *edFromDT = nullptr, *edToDT = nullptr;
    QLabel *lbDate = nullptr, *lbStatus = nullptr;
    QPushButton *btnFind = nullptr;
    QWidget *pnlSearch = nullptr;

protected:
    void showEvent(QShowEvent *E) override;
    void done(int R) override;

private:
    TframeClientWires *frameClientWires = nullptr;
    void FillClasses();
    void FillSources();
    void FillTypes();
    void KindChanged();
    void LoadSettings();
    void SaveSettings();

    TbuDBConnection *FDB = nullptr;
    int FSearchKind = 0, FSearchSubKind = 0;
    bool FShown = false, FCanPincodes = true;
    QString FPresetClass, FPresetType;
    qint64 FPresetSource = 0;
};

// The single window of resources over AOwner, positioned on AWireId when it is above 0.
TfrmViewClientWires *ShowClientWires(QWidget *AOwner, TbuDBConnection *ADB, qint64 AWireId);
