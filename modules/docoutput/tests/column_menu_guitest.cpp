// The header menu of the imported files' lists: every column but the first is offered, checked
// as it is shown, and a check shows or hides its column.
#include "docoutput/bill_imports_screens.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

TEST(ColumnMenu, ShowsAndHidesTheColumnsButTheFirst)
{
    QTreeWidget t;
    t.setHeaderLabels({QStringLiteral("~"), QStringLiteral("Клиент"), QStringLiteral("Дата обработки")});
    t.setColumnHidden(2, true);
    QMenu *m = ColumnMenu(&t);
    const QList<QAction *> acts = m->actions();
    ASSERT_EQ(acts.size(), 2);
    EXPECT_EQ(acts[0]->text(), QStringLiteral("Клиент"));
    EXPECT_TRUE(acts[0]->isChecked());
    EXPECT_EQ(acts[1]->text(), QStringLiteral("Дата обработки"));
    EXPECT_FALSE(acts[1]->isChecked());
    acts[1]->trigger();
    EXPECT_FALSE(t.isColumnHidden(2));
    acts[0]->trigger();
    EXPECT_TRUE(t.isColumnHidden(1));
    delete m;
}
