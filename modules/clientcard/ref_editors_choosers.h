#pragma once
// The chooser the reference editors open for a service group (of given service classes, of one
// client or of any). The phone codes' chooser is the zones' (zones/phone_code_chooser.h).

#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

struct TSrvGroupChoice
{
    QString ServiceClasses;   // the classes offered ("T"); empty for all
    qint64 ClientId = 0;      // only this client's groups when above 0
    qint64 SelectedId = 0;    // the group current on opening
    bool AllowWithParent = true; // groups under a parent group are offered too
};

// "Выбор клиента": clients, their contracts and service groups as a tree; only a group is chosen.
class TfrmSelectSrvGroup : public QDialog
{
    Q_OBJECT
public:
    TfrmSelectSrvGroup(QWidget *Parent, TbuDBConnection *ADB, const TSrvGroupChoice &AChoice);
    // Re-reads the tree narrowed to groups, contracts or clients whose text holds AFind.
    void Refresh(const QString &AFind = QString());
    qint64 CurrentId() const;
    bool SetCurrentId(qint64 AId);
    qint64 ChosenId() const { return FChosen; }
    QTreeWidget *tvGroups = nullptr;
    QLineEdit *edFind = nullptr;
    void accept() override;

private:
    TbuDBConnection *FDB = nullptr;
    TSrvGroupChoice FChoice;
    qint64 FChosen = 0;
};

// The chooser as one call: true and AServiceGroupId on OK.
bool SelectServiceGroup(QWidget *AOwner, TbuDBConnection *ADB, const TSrvGroupChoice &AChoice, qint64 &AServiceGroupId);
