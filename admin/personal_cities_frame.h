#pragma once
// The staff card's city access: the city tree with a check box per city; a checked city is one
// the person is bound to (personal_cities). The card writes the checks in its own commit.

#include <QList>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

class TframePersonalCities : public QWidget
{
    Q_OBJECT
public:
    explicit TframePersonalCities(QWidget *AParent = nullptr);

    QTreeWidget *vstCities = nullptr;

    // Reads the cities and the person's rows (none for a person not yet saved).
    void Refresh(TbuDBConnection *ADB, qint64 APersonalId);
    bool Loaded() const { return FLoaded; }
    QList<qint64> CheckedCities() const;
    void SetChecked(qint64 ACityId, bool AChecked);

private:
    void Format(QTreeWidgetItem *AItem);
    bool FLoaded = false;
};
