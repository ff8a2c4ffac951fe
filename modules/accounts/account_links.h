#pragma once
// What a balance account pays for, as the accounts tab shows it under its list
// (TframeAccountLinks: the service groups of a group account, the services of a service account
// with the account's priority among their payers, the resources of a resource account), and the
// log of the account's removed service links on the account card (TframeAccountsServicesLog).

#include "ui/grid_frames.h"

#include <QWidget>

class QTableWidget;

class TframeAccountLinks : public QWidget
{
    Q_OBJECT
public:
    explicit TframeAccountLinks(QWidget *AParent = nullptr);

    // The account shown and its category (0 and an empty category: nothing).
    void SetAccount(qint64 AAccountID, const QString &AAccCat);
    void Refresh();
    // "Связанные группы услуг", "Связанные услуги", "Связанные ресурсы", else "Связи".
    QString GetCaption() const;
    qint64 AccountID() const { return FAccountID; }
    QString AccCat() const { return FAccCat; }

    QTableWidget *grdLinks = nullptr;

private:
    qint64 FAccountID = 0;
    QString FAccCat;
};

// The removed links of one account (its parent id), read-only.
class TframeAccountsServicesLog : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeAccountsServicesLog(QObject *AOwner = nullptr);
    void SetParentId(qint64 AId) { FParentId = AId; }
    qint64 ParentId() const { return FParentId; }

protected:
    void DoInit() override;
    void DoLoadState() override;
    void DoRefresh() override;

private:
    qint64 FParentId = 0;
};
