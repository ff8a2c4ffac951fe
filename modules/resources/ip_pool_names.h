#pragma once
// The IP address pools: the window of all pools as a tree of networks (a pool is the child of
// the pool whose network holds it), their editor, and the same tree as a picker.

#include "resources/data/ip_pool_routines.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

// The editor of one pool. OK saves it; on a failure the message shows and the dialog stays open.
class TfrmIPPoolName : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmIPPoolName(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB, const TIPPool &APool);
    bool Save();
    const TIPPool &Pool() const { return FPool; }

    QLineEdit *edName = nullptr, *edRouterIp = nullptr, *edMask = nullptr, *edDnsIp = nullptr, *edSubnetIp = nullptr;
    QComboBox *cmbWireType = nullptr;
    QSpinBox *edQuarantine = nullptr;
    QCheckBox *chkIsActive = nullptr;

    void accept() override;

private:
    TbuDBConnection *FDB = nullptr;
    TIPPool FPool;
};

class TframeIPPoolNames : public QWidget
{
    Q_OBJECT
public:
    explicit TframeIPPoolNames(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    // Only the pools the filter accepts are shown (the picker's rule).
    void SetFilter(std::function<bool(qint64)> AAccept) { FAccept = std::move(AAccept); }
    // Re-reads the pools and rebuilds the tree.
    void Refresh();
    qint64 CurrentId() const;
    void SetCurrentId(qint64 AId);
    QTreeWidgetItem *ItemOf(qint64 AId) const;

    // The record actions; each rebuilds the tree after a change.
    void NewPool(bool AsCopy);
    void EditPool();
    void DeletePool();

    QTreeWidget *tvPools = nullptr;
    QPushButton *btnNew = nullptr, *btnCopy = nullptr, *btnEdit = nullptr, *btnDelete = nullptr;

private:
    void UpdateActions();
    TbuDBConnection *FDB = nullptr;
    QList<TIPPool> FPools;
    std::function<bool(qint64)> FAccept;
};

// The single window of all pools.
TframeIPPoolNames *ShowIPPoolNames(QWidget *AMainWindow, TbuDBConnection *ADB);

// The tree as a modal picker; the chosen pool's id, 0 when cancelled.
class TfrmChooseIPPool : public QDialog
{
    Q_OBJECT
public:
    TfrmChooseIPPool(QWidget *Parent, TbuDBConnection *ADB, std::function<bool(qint64)> AAccept);
    TframeIPPoolNames *Frame = nullptr;
    qint64 ChosenId() const { return FChosen; }
    void accept() override;

private:
    qint64 FChosen = 0;
};
