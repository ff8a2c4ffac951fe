#pragma once
// The tariff calculator window: a usage record typed by hand, "Посчитать" rates it on the server
// (nothing is committed, see tariffs/data/tariff_calc.h), the result page shows it by section and,
// with "Подробности", the page of the rating steps shows every trace table as a grid.

#include "tariffs/data/tariff_calc.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSplitter;
class QToolButton;
class QTabWidget;
class QTextBrowser;

enum TTariffCalcMode { tcmDefault, tcmAgency, tcmPINCheckAuth };

class TfrmTariffCalc : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmTariffCalc(QWidget *AParent = nullptr, TTariffCalcMode AMode = tcmDefault);
    ~TfrmTariffCalc() override;

    QDateTimeEdit *CallDtEdit() const { return FCallDt; }
    QComboBox *SourceCombo() const { return FSource; }
    QComboBox *DirectionCombo() const { return FDirection; }
    QLineEdit *WireInEdit() const { return FWireIn; }
    QLineEdit *WireOutEdit() const { return FWireOut; }
    QLineEdit *PhoneEdit() const { return FPhone; }
    QLineEdit *ValueEdit() const { return FValue; }
    QLineEdit *HwaEdit() const { return FHwa; }
    QLineEdit *FlagsEdit() const { return FFlags; }
    QCheckBox *DetailsBox() const { return FDetails; }
    QTabWidget *Pages() const { return FPages; }
    QTextBrowser *ResultView() const { return FResult; }
    QString Html() const { return FHtml; }
    QString LastError() const;
    int TraceGridCount() const;
    QComboBox *RcCodeCombo() const { return FRcCode; }
    QComboBox *ProtocolCombo() const { return FProtocol; }
    QComboBox *CallTypeCombo() const { return FCallType; }
    QFormLayout *Form() const { return FForm; }
    QPlainTextEdit *ProtocolText() const { return FProtocolText; }
    // The service class of the chosen protocol (empty without one).
    QString ServiceClass() const;
    // Rates the record on the form; false with the message shown when nothing came back.
    bool Calculate();
    // The RADIUS test page: login, password (masked), equipment address, caller, called number, port type.
    QLineEdit *AuthEdit(int AIndex) const { return FAuth[AIndex]; }
    // Asks the server whether the login would be let in; false with the message shown.
    bool CheckAuth();
    // The result page as a file: UTF-8 without a byte-order mark; false (a beep) with no page.
    bool SaveToFile(const QString &APath);
    // The selection of the result page, or all of it, to the clipboard.
    void CopyResult();
    // The result page printed into a PDF file (what the print dialog's printer gets); false with no page.
    bool PrintToPdf(const QString &APath);
    // The typed record comes back in the next window, unless a caller handed one in: restored on
    // the first show when the record's fields are still empty, kept when the window goes.
    bool KeepsSettings() const { return FKeepSettings; }
    // The resources the chosen source takes (reloaded when the source or its types change); false
    // with the message shown when no source is chosen, it is gone, or it takes no resource type.
    bool WireChoices(QStringList &ANames);
    // "Выбор линии": the picked resource's name goes into the edit.
    bool ChooseWire(QLineEdit *AEdit);
    QToolButton *WireInButton() const { return FWireInPick; }
    QToolButton *WireOutButton() const { return FWireOutPick; }
    QSplitter *Splitter() const { return FSplit; }
    // The input side's width, never below kMinInputWidth.
    static constexpr int kMinInputWidth = 201, kDefaultInputWidth = 210;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void RestoreSettings();
    void SaveSettings();
    void RestoreLook();
    void SaveLook();
    void Print(bool APreview);
    void ProtocolChanged();
    void FillSources();
    void FillCallTypes();
    void ShowResult(const QList<TCalcResultRow> &ARows);
    void BuildTrace(const QList<TCalcTraceTable> &ATables);

    TTariffCalcMode FMode;
    QDateTimeEdit *FCallDt = nullptr;
    QComboBox *FSource = nullptr, *FDirection = nullptr, *FCallType = nullptr, *FRcCode = nullptr, *FProtocol = nullptr;
    QFormLayout *FForm = nullptr;
    QWidget *FProtocolPage = nullptr;
    QPlainTextEdit *FProtocolText = nullptr;
    QCheckBox *FWordWrap = nullptr;
    QLineEdit *FAuth[6] = {};
    bool FShown = false, FKeepSettings = false;
    QList<TCalcChoice> FAllSources, FAllCallTypes, FProtocols;
    QLineEdit *FWireIn = nullptr, *FWireOut = nullptr, *FPhone = nullptr, *FValue = nullptr, *FHwa = nullptr,
              *FFlags = nullptr, *FStat = nullptr;
    QCheckBox *FDetails = nullptr;
    QTabWidget *FPages = nullptr;
    QTextBrowser *FResult = nullptr;
    QScrollArea *FTrace = nullptr;
    QLabel *FError = nullptr;
    QString FHtml;
    QSplitter *FSplit = nullptr;
    QWidget *FLeft = nullptr, *FWireInRow = nullptr, *FWireOutRow = nullptr;
    QToolButton *FWireInPick = nullptr, *FWireOutPick = nullptr;
    // The resources last loaded for the picker, with the source and types they were loaded for.
    QStringList FWires;
    QString FCurWireTypes;
    qint64 FCurWireSource = -1;
    int FSplitSize = kDefaultInputWidth;
};

// The calculator opened on its RADIUS authorisation test.
class TfrmRadiusAuthTest : public TfrmTariffCalc
{
    Q_OBJECT
public:
    explicit TfrmRadiusAuthTest(QWidget *AParent = nullptr) : TfrmTariffCalc(AParent, tcmPINCheckAuth) {}
};
