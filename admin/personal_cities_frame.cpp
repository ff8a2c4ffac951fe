#include "personal_cities_frame.h"

#include "data/admin_routines.h"

#include <QHash>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

TframePersonalCities::TframePersonalCities(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("framePersonalCities"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    vstCities = new QTreeWidget(this);
    vstCities->setObjectName(QStringLiteral("vstCities"));
    vstCities->setUniformRowHeights(true);
    vstCities->setHeaderLabels({QStringLiteral("Город"), QStringLiteral("Страна"), QStringLiteral("Входит в"),
                                QStringLiteral("Код ОКАТО")});
    vstCities->header()->resizeSection(0, 220);
    l->addWidget(vstCities);
    connect(vstCities, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *AItem, int AColumn) {
        if (AColumn == 0)
            Format(AItem);
    });
}

// Unchecked cities grey, the name of a checked one bold.
void TframePersonalCities::Format(QTreeWidgetItem *AItem)
{
    const bool on = AItem->checkState(0) == Qt::Checked;
    const QSignalBlocker block(vstCities);
    for (int c = 0; c < vstCities->columnCount(); ++c)
        AItem->setForeground(c, on ? vstCities->palette().text() : QBrush(QColor(0x80, 0x80, 0x80)));
    QFont f = AItem->font(0);
    f.setBold(on);
    AItem->setFont(0, f);
}

void TframePersonalCities::Refresh(TbuDBConnection *ADB, qint64 APersonalId)
{
    const QList<TCityRow> cities = TAdminRoutines::Cities(ADB);
    const QList<qint64> own = APersonalId ? TAdminRoutines::StaffCities(ADB, APersonalId) : QList<qint64>();
    const QSignalBlocker block(vstCities);
    vstCities->clear();
    QHash<qint64, QTreeWidgetItem *> items;
    for (const TCityRow &c : cities) {
        auto *i = new QTreeWidgetItem(QStringList{c.Name, c.Country, c.ParentName, c.Okato});
        i->setData(0, Qt::UserRole, c.Id);
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(0, own.contains(c.Id) ? Qt::Checked : Qt::Unchecked);
        items.insert(c.Id, i);
    }
    // A city whose parent is missing (or would close a loop through itself) stays at the top.
    for (const TCityRow &c : cities) {
        QTreeWidgetItem *i = items.value(c.Id);
        QTreeWidgetItem *p = c.ParentId ? items.value(c.ParentId) : nullptr;
        for (QTreeWidgetItem *up = p; up; up = up->parent())
            if (up == i) {
                p = nullptr;
                break;
            }
        if (p)
            p->addChild(i);
        else
            vstCities->addTopLevelItem(i);
    }
    for (QTreeWidgetItem *i : std::as_const(items))
        Format(i);
    vstCities->expandAll();
    FLoaded = true;
}

QList<qint64> TframePersonalCities::CheckedCities() const
{
    QList<qint64> out;
    for (QTreeWidgetItemIterator it(vstCities); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            out << (*it)->data(0, Qt::UserRole).toLongLong();
    return out;
}

void TframePersonalCities::SetChecked(qint64 ACityId, bool AChecked)
{
    for (QTreeWidgetItemIterator it(vstCities); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == ACityId)
            (*it)->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
}
