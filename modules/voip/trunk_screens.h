#pragma once
// The partner operators' SIP trunks on screen: the list of operators with their trunks
// (TframeZntrsTrunks), the trunk card with its settings and codec list (TfrmZntrsTrunk,
// TframeZntrsWireCodecs) and the wizard that makes an operator and a trunk (TfrmZntrsTrunkWzrd).
// The card and the wizard each save in one unit: all of it or, with the message, nothing.

#include "voip/actual_wires_screens.h"
#include "voip/data/trunk_routines.h"
#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;

// The trunk settings as rows of caption and editor; a password shows only whether it is set
// and is written only when the user types a new one.
class TZntrsTrunkParams : public QWidget
{
    Q_OBJECT
public:
    explicit TZntrsTrunkParams(QWidget *Parent = nullptr);
    void Load(const QList<TTrunkParam> &Params);
    // The settings to write: every plain one, and a secret only when typed.
    QList<TTrunkParam> Changed() const;
    QLineEdit *Editor(const QString &Code) const;

private:
    QList<TTrunkParam> FParams;
    QList<QLineEdit *> FEditors;
};

// The ordered codec list of one resource, edited in memory; the card writes it with its unit.
class TframeZntrsWireCodecs : public QWidget
{
    Q_OBJECT
public:
    explicit TframeZntrsWireCodecs(QWidget *Parent = nullptr);
    void Load(qint64 AWireId);
    QList<qint64> CodecIds() const { return FIds; }
    bool Loaded() const { return FLoaded; }
    // The codec to add among those offered; tests replace it. False: nothing chosen.
    static std::function<bool(QWidget *, const QList<TCodec> &, qint64 &)> &ChooseCodec();

    void acAddExecute();
    void acDelExecute();
    void acMoveUpExecute();
    void acMoveDownExecute();
    void UpdateActions();
    int CurrentIndex() const;
    void SetCurrentIndex(int Index);

    QToolBar *tbCodecs = nullptr;
    QAction *acAdd = nullptr, *acDel = nullptr, *acMoveUp = nullptr, *acMoveDown = nullptr;
    QTreeWidget *tvCodecs = nullptr;

private:
    void Fill(int Current);

    QList<TCodec> FCodecs;
    QList<qint64> FIds; // position + 1 is the priority
    bool FLoaded = false;
};

class TfrmZntrsTrunk : public QDialog
{
    Q_OBJECT
public:
    TfrmZntrsTrunk(QWidget *Parent, const TTrunkRow &Row);
    void done(int R) override;
    qint64 WireId() const { return FRow.WireId; }
    bool Editable() const { return FEditable; }
    void ChooseClientClick();
    void ChooseServiceGroupClick();
    // The service group to take among the client's; tests replace it. False: none chosen.
    static std::function<bool(QWidget *, const QList<QPair<qint64, QString>> &, qint64 &)> &ChooseServiceGroup();

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr, *tsEntityParams = nullptr, *tsCodecs = nullptr;
    QLineEdit *edOperCode = nullptr, *edOperName = nullptr, *edClientName = nullptr, *edServiceGroupName = nullptr,
              *edWireName = nullptr;
    QPushButton *btnClient = nullptr, *btnServiceGroup = nullptr;
    TZntrsTrunkParams *Params = nullptr;
    TframeZntrsWireCodecs *WireCodecs = nullptr;

private:
    TTrunkRow FRow;
    bool FEditable = false;
};

class TfrmZntrsTrunkWzrd : public QDialog
{
    Q_OBJECT
public:
    enum TOperatorState { osNone, osNew, osExisting };

    explicit TfrmZntrsTrunkWzrd(QWidget *Parent = nullptr);
    qint64 WireId() const { return FWireId; }
    TOperatorState OperatorState() const { return FState; }
    qint64 ClientId() const { return FClientId; }
    int Step() const; // 1, 2 or 3

    void acBackExecute();
    void acFrwrdExecute();
    void acOkExecute();
    void ChooseClientClick();
    void UpdateActions();

    QStackedWidget *Pages = nullptr;
    QRadioButton *rbNew = nullptr, *rbExisting = nullptr;
    QLineEdit *edCode = nullptr, *edName = nullptr, *edClientName = nullptr, *edWireName = nullptr;
    QDateEdit *edBeginDt = nullptr, *edWireBegDt = nullptr;
    QPushButton *btnBack = nullptr, *btnFrwrd = nullptr, *btnOk = nullptr, *btnCancel = nullptr, *btnClient = nullptr;
    TZntrsTrunkParams *Params = nullptr;

private:
    void EnterStep3(TOperatorState State);

    TOperatorState FState = osNone;
    qint64 FClientId = 0;   // the chosen client, or the operator made by an earlier OK
    qint64 FDefClientGroup = 0;
    qint64 FWireId = 0;
    QString FPrefix;
    bool FParamsLoaded = false;
};

class TframeZntrsTrunks : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsTrunks(QObject *AOwner = nullptr);

    QString GetCaption() override;
    void Reload();
    const TTrunkRow *Current() const;
    bool GoToID(qint64 WireId);

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acUpdateAccSetsOnCGPExecute();
    void UpdateActions();

    QToolBar *tbData = nullptr;
    QAction *acActiveOnly = nullptr, *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr,
            *acUpdateAccSetsOnCGP = nullptr, *acAddColumns = nullptr;
    QTreeWidget *tvList = nullptr;
    TChildFieldsHelper *ChildFields() const { return FChildFields.Helper.get(); }

protected:
    void DoInit() override;
    void DoRefresh() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    TZntrsExtraColumns FChildFields;
    QList<TTrunkRow> FRows;
};

// The operator's client chosen in the card and the wizard (ChooseClient by default; tests
// replace it): Id and Name in and out, Group the operators' client group; false on Cancel.
std::function<bool(QWidget *, qint64 &, QString &, qint64)> &ZntrsChooseClient();

void RegisterVoipClasses();
