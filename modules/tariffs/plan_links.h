#pragma once
// The services linked to a plan on screen: the list a delete asks to confirm (the warning in
// red, OK goes on) and the window that shows them for a period, active ones only on request.

#include "tariffs/data/plan_link_routines.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QTreeWidget;

class TfrmLinkedServices : public QDialog
{
    Q_OBJECT
public:
    // With a warning: the confirmation list over ARows. Without: the view, which reloads with
    // ALoad for its period and activity.
    using TLoad = std::function<QList<TLinkedService>(const QDate &From, const QDate &To, bool ActiveOnly)>;
    TfrmLinkedServices(QWidget *AParent, const QString &AWarning, const QList<TLinkedService> &ARows);
    TfrmLinkedServices(QWidget *AParent, const QString &ACaption, TLoad ALoad);

    QTreeWidget *Grid() const { return FGrid; }
    QCheckBox *ActiveOnlyBox() const { return FActive; }
    QDateEdit *FromEdit() const { return FFrom; }
    QDateEdit *ToEdit() const { return FTo; }
    QLabel *InfoLabel() const { return FInfo; }
    void Reload();

private:
    TLoad FLoad;
    QTreeWidget *FGrid = nullptr;
    QLabel *FInfo = nullptr;
    QCheckBox *FActive = nullptr, *FUseFrom = nullptr, *FUseTo = nullptr;
    QDateEdit *FFrom = nullptr, *FTo = nullptr;
    void Fill(const QList<TLinkedService> &ARows, bool AFull);
};

// The confirmation of a delete over the linked services; replaceable (tests).
extern std::function<bool(QWidget *AOwner, const QString &AWarning, const QList<TLinkedService> &ARows)>
    ConfirmPlanDelete;
