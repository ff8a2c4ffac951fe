// The main of every test binary: a headless Qt application, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "testdb.h"
#include "ground/time_zone.h"

#ifdef BVX_TEST_GUI
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// GoogleTest marks the tests of a suite whose SetUpTestSuite failed or threw as skipped, and
// ctest counts a skipped test as no failure: such a test is printed as failed instead, and the
// summary with it (the process's exit code already says it failed). The default printer prints
// everything else.
class SetUpFailuresFail : public ::testing::TestEventListener {
public:
    explicit SetUpFailuresFail(::testing::TestEventListener *printer) : m_printer(printer) {}

    void OnTestProgramStart(const ::testing::UnitTest &u) override { m_printer->OnTestProgramStart(u); }
    void OnTestIterationStart(const ::testing::UnitTest &u, int i) override { m_printer->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest &u) override { m_printer->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest &u) override { m_printer->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const ::testing::TestSuite &s) override { m_printer->OnTestSuiteStart(s); }
    void OnTestStart(const ::testing::TestInfo &t) override { m_printer->OnTestStart(t); }
    void OnTestDisabled(const ::testing::TestInfo &t) override { m_printer->OnTestDisabled(t); }
    void OnTestPartResult(const ::testing::TestPartResult &r) override { m_printer->OnTestPartResult(r); }
    void OnTestEnd(const ::testing::TestInfo &t) override
    {
        const ::testing::TestSuite *suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (t.result()->Skipped() && suite && suite->ad_hoc_test_result().Failed()) {
            std::printf("[  FAILED  ] %s.%s did not run: the set-up of its suite failed\n", t.test_suite_name(),
                        t.name());
            std::fflush(stdout);
            ++m_notRun;
            return;
        }
        m_printer->OnTestEnd(t);
    }
    void OnTestSuiteEnd(const ::testing::TestSuite &s) override { m_printer->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest &u) override { m_printer->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest &u) override { m_printer->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const ::testing::UnitTest &u, int i) override
    {
        if (m_notRun == 0) {
            m_printer->OnTestIterationEnd(u, i);
            return;
        }
        std::printf("[  FAILED  ] %d test(s) did not run: the set-up of their suite failed\n", m_notRun);
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const ::testing::UnitTest &u) override { m_printer->OnTestProgramEnd(u); }

private:
    std::unique_ptr<::testing::TestEventListener> m_printer;
    int m_notRun = 0;
};

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    // Must be set before the application object exists, or Qt looks for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
#ifdef BVX_TEST_GUI
    // Qt's own buttons read as in the programs (TbvxApplication installs the same texts).
    QTranslator qtRussian;
    if (qtRussian.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtRussian);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new SetUpFailuresFail(listeners.Release(listeners.default_result_printer())));
    const int rc = RUN_ALL_TESTS();
    bvxtest::dropTestDatabase();
    return rc;
}
