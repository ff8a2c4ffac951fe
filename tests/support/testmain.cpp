// The main of every test binary: a headless Qt application, then GoogleTest.
#include <gtest/gtest.h>

#include "testdb.h"
#include "ground/time_zone.h"

#ifdef BVX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    // Must be set before the application object exists, or Qt looks for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    bvxtest::dropTestDatabase();
    return rc;
}
