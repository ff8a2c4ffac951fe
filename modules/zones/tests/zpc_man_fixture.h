/*
 * Gives a test a private home directory and then a running data module, and stops the module again
 * once the windows left open are gone. Zones() builds a zones window already set to the demo
 * scheme, and Column() turns one column of a tree into a string list that a test can compare.
 */
#pragma once
// The zones and destination codes manager over the demo scheme "Москва и область": the data module
// started for each test and the manager's window on the scheme.
#include "billing/auto_rebill.h"
#include "zones/zone_rebill.h"
#include "zones/zone_cards.h"
#include "zones/zpc_man.h"
#include "zones/data/zone_routines.h"

#include "client_objects_dm.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/rules_source.h"
#include "session/session.h"
#include "ui/data_module.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <set>

// Goes depth first, so a nested row follows its parent.
inline QStringList Column(QTreeWidget *T, int C)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        out << (*it)->text(C);
    return out;
}

class ZPCManGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmZPCMan *>(w) || qobject_cast<TframeDupPhoneCodes *>(w))
                w->close();
        // close() only posts the deletion of a window that deletes itself, so it is carried out
        // here, before the data module the window works with stops.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        objtest::StopDM();
    }

    // The caller holds the window in a unique_ptr or closes it.
    TfrmZPCMan *Zones()
    {
        auto *w = new TfrmZPCMan(mmZones, CurrentDBConnection());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findText(u"Москва и область"_qs));
        return w;
    }
    QTemporaryDir home;
};

