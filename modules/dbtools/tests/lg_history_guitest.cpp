// The change history's grouping: one group row per value of the chosen column, with its count,
// the rows under it in their order; cancelling gives the flat list back.
#include <gtest/gtest.h>

#include "dbtools/lg_tables.h"

#include <QAction>
#include <QTreeWidget>

namespace {

TLgHistoryRow Row(const char *Table, const char *Field, const char *Pk, const char *Pre)
{
    TLgHistoryRow r;
    r.TableName = QString::fromUtf8(Table);
    r.FieldName = QString::fromUtf8(Field);
    r.PkIds = QString::fromUtf8(Pk);
    r.PreValue = QString::fromUtf8(Pre);
    r.DateChange = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    return r;
}

TEST(LgHistoryGrouping, GroupsByTheCurrentColumnAndCancels)
{
    TfrmLgHistoryInfo w;
    w.ShowRows({Row("CLIENTS", "NAME", "1", "a"), Row("SERVICES", "TARIFF", "7", "b"), Row("CLIENTS", "CODE", "2", "c"),
                Row("CLIENTS", "NAME", "3", "d")});
    EXPECT_EQ(w.grHistory->topLevelItemCount(), 4);
    EXPECT_FALSE(w.acCancelGroup->isEnabled());

    w.grHistory->setCurrentItem(w.grHistory->topLevelItem(0), 2); // "Таблица"
    w.acGroupByField->trigger();
    ASSERT_EQ(w.grHistory->topLevelItemCount(), 2);
    QTreeWidgetItem *clients = w.grHistory->topLevelItem(0);
    EXPECT_EQ(clients->text(0), QStringLiteral("Таблица: CLIENTS (3)"));
    ASSERT_EQ(clients->childCount(), 3);
    EXPECT_EQ(clients->child(1)->text(4), QStringLiteral("2")) << "the rows keep their order";
    EXPECT_EQ(w.grHistory->topLevelItem(1)->text(0), QStringLiteral("Таблица: SERVICES (1)"));
    EXPECT_TRUE(w.acCancelGroup->isEnabled());

    // a new search keeps the grouping; an empty value is a group of its own
    w.ShowRows({Row("CLIENTS", "NAME", "1", ""), Row("CLIENTS", "NAME", "2", "x")});
    w.GroupBy(5);
    ASSERT_EQ(w.grHistory->topLevelItemCount(), 2);
    EXPECT_EQ(w.grHistory->topLevelItem(0)->text(0), QStringLiteral("Старое значение:  (1)"));

    w.acCancelGroup->trigger();
    EXPECT_EQ(w.GroupColumn(), -1);
    EXPECT_EQ(w.grHistory->topLevelItemCount(), 2);
    EXPECT_EQ(w.grHistory->topLevelItem(1)->childCount(), 0);
}

} // namespace
