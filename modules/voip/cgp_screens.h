#pragma once
// The comparison with the CommuniGate Pro server on screen: the accounts window with its period
// filter and the button that fetches the server's accounts (TframeZntrsCGPAccounts, holding the
// grid TframeZntrsCGPCmpr) and the trunk comparison window (TframeZntrsCGPTrunks). Cells that
// differ are red; passwords are only masked marks, compared by the database.

#include "voip/data/cgp_routines.h"
#include "ui/data_frame.h"

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;

class TframeZntrsCGPCmpr : public QWidget
{
    Q_OBJECT
public:
    explicit TframeZntrsCGPCmpr(QWidget *Parent = nullptr);
    void SetRows(QList<TCgpAccountView> Rows);
    const QList<TCgpAccountView> &Rows() const { return FRows; }
    const TCgpAccountView *Current() const;
    void acGoToWireExecute();
    void acGoToPhoneExecute();
    void UpdateActions();

    QTreeWidget *tvCompare = nullptr;
    QAction *acGoToWire = nullptr, *acGoToPhone = nullptr;

private:
    void GoTo(const TCgpAccountView &Row, qint64 WireId);
    QList<TCgpAccountView> FRows;
};

class TframeZntrsCGPAccounts : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsCGPAccounts(QObject *AOwner = nullptr);
    QString GetCaption() override;
    TCgpAccountsFilter Filter() const;
    // "Запросить информацию с CGP": the server's accounts of the period, then the comparison.
    void btnQueryClick();
    void Compare();

    QDateTimeEdit *edFromDt = nullptr, *edToDt = nullptr;
    QPushButton *btnQuery = nullptr;
    QLabel *lblStatus = nullptr;
    QCheckBox *chkShowFree = nullptr, *chkShowRejected = nullptr;
    TframeZntrsCGPCmpr *frameCompare = nullptr;

protected:
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void Status(const QString &Text);
};

class TframeZntrsCGPTrunks : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsCGPTrunks(QObject *AOwner = nullptr);
    QString GetCaption() override;
    void Reload();
    // Fetches the server's trunks, then compares.
    void acQueryExecute();
    void acGoToWireExecute();
    const TCgpTrunkView *Current() const;

    QToolBar *tbData = nullptr;
    QAction *acRefresh = nullptr, *acQuery = nullptr, *acGoToWire = nullptr;
    QTreeWidget *tvCompare = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;

private:
    QList<TCgpTrunkView> FRows;
};

void RegisterCgpClasses();
