// The start-up sequence of the data module, its keys and caption, and URL commands from the
// command line and from another process.
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/font_text.h"
#include "ui/status_bar.h"
#include "ui/url_commands.h"

#include "ground/exceptions.h"
#include "base/global_config.h"
#include "session/session.h"
#include "session/single_instance.h"
#include "win/local_socket.h"

#include "message_boxes.h"
#include "private_home.h"
#include "self_child.h"

#include <gtest/gtest.h>

#include "ui/number_typing.h"

#include "session/account_checks.h"
#include "session/work_date.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QDateEdit>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QDateTimeEdit>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

#include <unistd.h>

namespace {

// The other process: asks the program at the socket path, then hands over each command.
// Prints the answers, one per line.
int SendCommands(const QString &mode, const QStringList &args)
{
    // Exit code 2 means an unknown mode and 3 a socket that could not be reached. RunSender reads
    // just the standard output, so there either case shows as an empty list of answers.
    if (mode != "url")
        return 2;
    const QByteArray path = args.value(0).toLocal8Bit();
    const int fd = bvxwin::ConnectLocalSocket(path);
    if (fd < 0)
        return 3;
    // One question and one answer over the open socket. The lambda gives -1 when the message is
    // not written whole or the full answer does not arrive in time, so -1 in the output marks a
    // broken exchange, while 0 and 1 in the tests are answers of the program.
    auto roundTrip = [fd](quint32 code, const QString &text) -> int {
        const QByteArray msg = InstanceMessage(code, text);
        if (write(fd, msg.constData(), size_t(msg.size())) != msg.size())
            return -1;
        char answer[InstanceAnswerSize];
        int got = 0;
        QElapsedTimer t;
        t.start();
        // The answer may come in pieces, so bytes are gathered until InstanceAnswerSize is
        // reached. A read that brings nothing sleeps 10 ms and tries again, for five seconds at
        // most.
        while (got < InstanceAnswerSize && t.elapsed() < 5000) {
            const ssize_t n = read(fd, answer + got, size_t(InstanceAnswerSize - got));
            if (n > 0)
                got += int(n);
            else
                usleep(10000);
        }
        // The result is the little-endian 32-bit number at byte 4 of the answer; the first four
        // bytes are not looked at here.
        return got == InstanceAnswerSize ? qFromLittleEndian<qint32>(answer + 4) : -1;
    };
    // The question, code 2 with an empty text, is asked once for the whole connection, then each
    // command goes out with code 3. The output therefore has one line more than there are
    // commands: two commands give three lines.
    printf("%d\n", roundTrip(2, QString()));
    for (int i = 1; i < args.size(); ++i)
        printf("%d\n", roundTrip(3, args[i]));
    close(fd);
    return 0;
}
// RunSender starts this same executable again with the mode "url", and this registration is what
// leads that run to SendCommands.
BVX_TEST_CHILD(SendCommands);

// The main window the data module finds under the name TfrmMain, which the fixture registers. The
// module creates it, not the test, so a test steers it through the static members below.
class TestMainForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TestMainForm(QWidget *Parent = nullptr) : TBaseForm(Parent)
    {
        // The caption test looks the bar up by its object name and takes the starting width of 50
        // as the sign of a panel nobody has fitted, so both must stay in step with that test.
        auto *bar = new TbvxStatusBar(this);
        bar->setObjectName("tbxStatusBar");
        for (int i = 0; i < PanelCount; ++i)
            bar->AddPanel(50);
        setStatusBar(bar);
        // Thrown after the status bar is in place, so the failure strikes in the middle of
        // construction and the module never receives a finished window.
        if (FailOnCreate)
            throw EbvxException("main window failed");
    }
    // Static values outlive a test, so SetUp puts both back before each one.
    static inline int PanelCount = 3;
    static inline bool FailOnCreate = false;
};

// Counts the disconnects before passing them on. The count is static because the module creates
// and owns the connection and a test never holds it.
class TestConnection : public TBrovix3Connection
{
public:
    using TBrovix3Connection::TBrovix3Connection;
    void Disconnect() override
    {
        ++Disconnects;
        TBrovix3Connection::Disconnect();
    }
    static inline int Disconnects = 0;
};

// A program's data module that records its steps; the database steps are stood in.
class TDM : public TbvxDataModule
{
public:
    QStringList Steps;
    QStringList Progress;
    // These switches are read while the steps run, so a test sets them before DataModuleCreate, or
    // before Reconnect for a second attempt.
    bool ConnectResult = true;
    bool RealDictionary = false;
    bool Supports = true;
    QStringList Arguments;
    QList<TURLCommand> Commands;

    QString GetRegistryKey() override { return "\\Software\\Korvald\\Brovix3\\bxTest"; }
    QString GetAppName() override { return "Brovix3.Test"; }
    QString ProgramName() const override { return "bxTest"; }
    QStringList CommandLineArguments() const override { return Arguments; }

    void ShowProgress(const QString &Text) override
    {
        Progress << Text;
        TbvxDataModule::ShowProgress(Text);
    }
    void InitConfig() override
    {
        Steps << "InitConfig";
        TbvxDataModule::InitConfig();
    }
    void CreateSplash() override
    {
        Steps << "CreateSplash";
        TbvxDataModule::CreateSplash();
    }
    void SetSplashTitle() override
    {
        Steps << "SetSplashTitle";
        TbvxDataModule::SetSplashTitle();
    }
    void FreeSplash() override
    {
        // A call made while no splash exists is not recorded, so the step lists of the tests show
        // the one call that really closes the splash.
        if (SplashForm())
            Steps << "FreeSplash";
        TbvxDataModule::FreeSplash();
    }
    void InitHelpFile() override
    {
        Steps << "InitHelpFile";
        TbvxDataModule::InitHelpFile();
    }
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TestConnection>(); }
    void CreateConnection() override
    {
        Steps << "CreateConnection";
        TbvxDataModule::CreateConnection();
    }
    void LoadDictionary() override
    {
        Steps << "LoadDictionary";
        // The real loading needs a metadata resource that this binary lacks; with RealDictionary
        // set the step fails, which one test makes use of.
        if (RealDictionary)
            TbvxDataModule::LoadDictionary();
    }
    bool ConnectToDatabase() override
    {
        Steps << "ConnectToDatabase";
        // The base step is not called, so no login window or database is needed. A false result
        // plays the part of a cancelled login at start-up and of a failed connection in Reconnect.
        return ConnectResult;
    }
    void AfterConnect() override
    {
        Steps << "AfterConnect";
        TbvxDataModule::AfterConnect();
    }
    void CreateDataModules() override
    {
        Steps << "CreateDataModules";
        TbvxDataModule::CreateDataModules();
    }
    void CreateMainForm() override
    {
        Steps << "CreateMainForm";
        TbvxDataModule::CreateMainForm();
    }
    bool SupportsURLCommands() override { return Supports; }
    // Commands are stored and not carried out, so a test can count them and look at their parsed
    // parts.
    void ProcessURLCommand(const TURLCommand &Command) override { Commands << Command; }
};

// A data module that changes exactly one step.
class TDMOwnModules : public TDM
{
public:
    // The base step is left out on purpose of the comparison: the step list must differ from
    // kFullOrder in this single entry.
    void CreateDataModules() override { Steps << "OwnDataModules"; }
};

// Gives each test its own home folder, a registered main window class and counters at their
// starting values. The configuration is a global object that outlives the data module, so TearDown
// frees it.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The private home has to be in place before a test starts the module, because InitConfig
        // opens the configuration.
        bvxtest::UsePrivateHome(home);
        TbvxClassRegistry::Register<TestMainForm>("TfrmMain");
        TestMainForm::FailOnCreate = false;
        TestMainForm::PanelCount = 3;
        TestConnection::Disconnects = 0;
        // Start-up changes the display name, so it is set anew for each test; otherwise a caption
        // left by an earlier test would become part of the next title.
        QGuiApplication::setApplicationDisplayName("Тест");
    }
    void TearDown() override
    {
        TbvxClassRegistry::UnregisterClass("TfrmMain");
        FreeGlobalConfig();
    }
    QTemporaryDir home;
};

// The complete successful start-up. FreeSplash stands last, after CreateMainForm, so the splash
// stays until the main window has been made.
const QStringList kFullOrder = {"InitConfig",        "CreateSplash",  "SetSplashTitle", "InitHelpFile",
                                "CreateConnection",  "LoadDictionary", "ConnectToDatabase", "AfterConnect",
                                "CreateDataModules", "CreateMainForm", "FreeSplash"};

TEST_F(Startup, TheStepsRunInTheirOrder)
{
    TDM dm;
    dm.DataModuleCreate();
    EXPECT_EQ(dm.Steps, kFullOrder);
    // The list is compared whole, so the number of texts counts as well: the loading text has to
    // appear twice in a row.
    EXPECT_EQ(dm.Progress, (QStringList{"Инициализация...", "Словарь...", "Проверка прав доступа в систему",
                                        "Загрузка...", "Загрузка..."}));
    EXPECT_EQ(DM.data(), &dm);
    ASSERT_TRUE(frmMain);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(dm.SplashForm(), nullptr);
    EXPECT_EQ(dm.AppTitle(), "Тест");
    EXPECT_TRUE(dm.HelpFile().endsWith(".html"));
    EXPECT_TRUE(GlobalConfig() != nullptr);
    EXPECT_EQ(GlobalConfig()->RootPath(), dm.GetRegistryKey());
    dm.DataModuleDestroy();
    // DataModuleDestroy takes the main window with it and leaves frmMain empty, though the module
    // object itself is still alive here.
    EXPECT_FALSE(frmMain);
}

TEST_F(Startup, WorkDateAndPasswordHooksLiveAsLongAsTheModule)
{
    // A precondition: if an earlier test had left the work date hook in place, the checks below
    // would prove nothing.
    ASSERT_EQ(NowFunc, &DefaultNowFunc);
    {
        TDM dm;
        dm.DataModuleCreate();
        EXPECT_EQ(NowFunc, &WorkDateNow);
        EXPECT_TRUE(bool(TbvxAccountHelper::ChangePasswordHandler()));
        // Without a session the work date stays a setting of the program.
        dm.SetCustomWorkDate(45000.5);
        EXPECT_TRUE(dm.IsCustomWorkDate());
        // The work date is a whole day, so the half day in 45000.5 is dropped. Setting 0
        // afterwards switches the custom date off instead of choosing day 0.
        EXPECT_EQ(dm.WorkDate(), 45000);
        dm.SetCustomWorkDate(0);
        EXPECT_FALSE(dm.IsCustomWorkDate());
        dm.DataModuleDestroy();
        EXPECT_EQ(NowFunc, &DefaultNowFunc);
        EXPECT_FALSE(bool(TbvxAccountHelper::ChangePasswordHandler()));
    }
    {
        // Also when the start-up stops early.
        TDM dm;
        dm.ConnectResult = false;
        // DataModuleDestroy is not called in this block, so the early stop and the end of the
        // object must between them restore the default function.
        dm.DataModuleCreate();
    }
    EXPECT_EQ(NowFunc, &DefaultNowFunc);
}

TEST_F(Startup, AnOverriddenStepReplacesExactlyThatStep)
{
    TDMOwnModules dm;
    dm.DataModuleCreate();
    QStringList expected = kFullOrder;
    // The entry at index 8 is exchanged and the others keep their places, so a step that is
    // skipped, repeated or moved fails the comparison too.
    expected.replace(expected.indexOf("CreateDataModules"), "OwnDataModules");
    EXPECT_EQ(dm.Steps, expected);
}

TEST_F(Startup, ACancelledLoginEndsWithoutAMainWindow)
{
    TDM dm;
    dm.ConnectResult = false;
    dm.DataModuleCreate();
    // Nothing after ConnectToDatabase runs except the closing of the splash.
    EXPECT_EQ(dm.Steps, (QStringList{"InitConfig", "CreateSplash", "SetSplashTitle", "InitHelpFile",
                                     "CreateConnection", "LoadDictionary", "ConnectToDatabase", "FreeSplash"}));
    EXPECT_FALSE(frmMain);
    EXPECT_EQ(dm.SplashForm(), nullptr);
}

TEST_F(Startup, AFailingStepStopsWithItsMessageAndNoHalfMadeMainWindow)
{
    {
        // No metadata resource in this binary: the dictionary step fails before the login.
        TDM dm;
        dm.RealDictionary = true;
        // A plain try block is used because the text of the message is checked as well as the
        // exception; reaching the line after DataModuleCreate is itself a failure.
        try {
            dm.DataModuleCreate();
            ADD_FAILURE() << "start-up went on";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "Resource BROVIX_XMB not found");
        }
        // The splash is closed on the way out of a failure too, so it cannot stay over the error
        // message.
        EXPECT_EQ(dm.Steps.last(), "FreeSplash");
        EXPECT_FALSE(dm.Steps.contains("ConnectToDatabase"));
        EXPECT_EQ(TestConnection::Disconnects, 0); // before the login nothing disconnects
        EXPECT_FALSE(frmMain);
    }
    {
        // After the login, a failure disconnects the session and leaves no main window.
        TestMainForm::FailOnCreate = true;
        TDM dm;
        EXPECT_THROW(dm.DataModuleCreate(), EbvxException);
        // The counter started at 0 and is not reset between the two blocks, so 1 means exactly one
        // disconnect over both failures.
        EXPECT_EQ(TestConnection::Disconnects, 1);
        EXPECT_FALSE(frmMain);
        EXPECT_EQ(dm.SplashForm(), nullptr);
        EXPECT_EQ(dm.Steps.last(), "FreeSplash");
    }
}

// Records the titles the platform shows: it appends the program's display name to every title that
// does not end with it, so a dialog would read "Смена пароля — Тест [1.0]".
class TitleWatch : public QObject
{
public:
    QStringList Doubled;

protected:
    // Installed on the application, so it sees the events of all its objects. Child widgets can
    // have titles too, hence the isWindow test. With the name "Тест" a window titled "Смена
    // пароля" is noted, one titled "Тест" is not, and an empty name notes nothing. Returning false
    // lets the event go on to its widget.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::WindowTitleChange && static_cast<QWidget *>(Watched)->isWindow()) {
            const QString title = static_cast<QWidget *>(Watched)->windowTitle();
            const QString name = QGuiApplication::applicationDisplayName();
            if (!name.isEmpty() && !title.endsWith(name))
                Doubled << title + " \u2014 " + name;
        }
        return false;
    }
};

TEST_F(Startup, NoWindowTitleNamesTheProgramTwice)
{
    TitleWatch watch;
    // Installed before the module starts, so titles set during start-up are watched as well.
    qApp->installEventFilter(&watch);
    TDM dm;
    dm.DataModuleCreate();
    ASSERT_TRUE(frmMain);
    // The caption is rebuilt once with the version and once without it, since either form could
    // end differently from the display name.
    for (bool hideVersion : {false, true}) {
        GlobalConfig()->WriteBoolean("debug", "hideappver", hideVersion);
        dm.RefreshMainFormCaption();
    }
    EXPECT_TRUE(frmMain->windowTitle().startsWith("Тест"));
    {
        QDialog dialog(frmMain);
        dialog.setWindowTitle("Смена пароля");
    }
    EXPECT_TRUE(watch.Doubled.isEmpty()) << watch.Doubled.join(" | ").toStdString();
    qApp->removeEventFilter(&watch);
    dm.DataModuleDestroy();
    FreeGlobalConfig();
}

// A window designed or saved for a larger screen opens inside the available area of this one,
// wherever its saved place was; a window that fits keeps its size and place.
TEST_F(Startup, WindowsOpenInsideTheAvailableScreen)
{
    TDM dm;
    dm.DataModuleCreate();
    ASSERT_TRUE(frmMain);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case { const char *name; QRect asked; bool dialog; };
    // The rectangles are derived from the available area, so the cases hold on a screen of another
    // size. The third one starts 50 above the bottom and is 150 high, so it would end 99 pixels
    // below the area; the fourth would end 179 pixels beyond the right edge.
    const Case cases[] = {
        {"taller than the screen", QRect(area.left(), area.top(), area.width() / 2, area.height() + 400), false},
        {"wider and higher", QRect(area.left(), area.top(), area.width() + 300, area.height() + 300), false},
        {"placed past the bottom", QRect(area.left() + 10, area.bottom() - 50, 200, 150), true},
        {"placed past the right edge", QRect(area.right() - 20, area.top() + 10, 200, 150), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w = c.dialog ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
        w->setGeometry(c.asked);
        // The geometry is asked for before the window is shown and compared after the events have
        // run, because the window is brought inside the area while it opens.
        w->show();
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(w->geometry())) << w->geometry().bottom() << " > " << area.bottom();
    }
    QWidget fits;
    const QRect small(area.left() + 20, area.top() + 20, 300, 200);
    fits.setGeometry(small);
    fits.show();
    QApplication::processEvents();
    EXPECT_EQ(fits.geometry(), small);
    dm.DataModuleDestroy();
    FreeGlobalConfig();
}

// A dialog's own date editor, shown while the program runs, keeps the date as it is typed: the
// dot after a full day does not skip the month, a day the shown month lacks is not cut.
TEST_F(Startup, ADateTypedIntoADialogsEditorIsKeptAsTyped)
{
    TDM dm;
    dm.DataModuleCreate();
    ASSERT_TRUE(frmMain);
    struct Case { QDate shown; const char *typed; QDate result; };
    // The second case is the hardest: "30" is typed while the editor still shows February 2026
    // with its 28 days, and must survive until "11" makes it a valid day. The fourth has no dots,
    // so the sections must advance by themselves.
    const Case cases[] = {
        {QDate(2026, 11, 1), "30.11.2026", QDate(2026, 11, 30)},
        {QDate(2026, 2, 1), "30.11.2026", QDate(2026, 11, 30)},
        {QDate(2026, 9, 15), "31.12.2026", QDate(2026, 12, 31)},
        {QDate(2026, 1, 1), "30112026", QDate(2026, 11, 30)},
        {QDate(2026, 3, 31), "01.04.2026", QDate(2026, 4, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " over " + c.shown.toString("dd.MM.yyyy").toStdString());
        QDialog dialog;
        auto *edit = new QDateEdit(c.shown, &dialog);
        edit->setDisplayFormat("dd.MM.yyyy");
        dialog.show();
        QApplication::processEvents();
        edit->setFocus();
        edit->setCurrentSectionIndex(0);
        // Selecting the day section makes the first digit replace the shown day instead of joining
        // it.
        edit->setSelectedSection(edit->sectionAt(0));
        for (QChar ch : QString::fromLatin1(c.typed)) {
            // Digits and the dot have the same codes as their Qt keys, so the character serves as
            // the key code too.
            QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, ch.unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &release);
        }
        EXPECT_EQ(edit->date(), c.result) << edit->date().toString("dd.MM.yyyy").toStdString();
        // The shown text is checked besides the value, since an editor can hold one date and
        // display another.
        EXPECT_EQ(edit->findChild<QLineEdit *>()->text(), c.result.toString("dd.MM.yyyy"));
    }
    // The operator selects the whole text first (Ctrl+A) and types the date over it, then leaves.
    const Case overAll[] = {
        {QDate(2027, 1, 2), "01.10.2026", QDate(2026, 10, 1)},
        {QDate(2027, 1, 2), "31.12.2026", QDate(2026, 12, 31)},
        {QDate(2027, 1, 31), "28.02.2026", QDate(2026, 2, 28)},
        {QDate(2026, 2, 2), "30.04.2026", QDate(2026, 4, 30)},
    };
    for (const Case &c : overAll) {
        SCOPED_TRACE(std::string("Ctrl+A ") + c.typed + " over " + c.shown.toString("dd.MM.yyyy").toStdString());
        QDialog dialog;
        auto *edit = new QDateEdit(c.shown, &dialog);
        edit->setDisplayFormat("dd.MM.yyyy");
        // A second editor gives the Tab key somewhere to go, so the first one really loses the
        // focus and has to settle its text.
        auto *next = new QDateEdit(&dialog);
        dialog.show();
        QApplication::processEvents();
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(edit->date(), c.result) << edit->date().toString("dd.MM.yyyy").toStdString();
        (void)next;
    }
    {
        // A period's date and time, typed over the whole text as well.
        QDialog dialog;
        auto *edit = new QDateTimeEdit(QDateTime(QDate(2027, 1, 2), QTime(0, 0)), &dialog);
        edit->setDisplayFormat("dd.MM.yyyy hh:mm");
        dialog.show();
        QApplication::processEvents();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("01.10.2026 10:30"));
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(edit->dateTime(), QDateTime(QDate(2026, 10, 1), QTime(10, 30)))
            << edit->dateTime().toString("dd.MM.yyyy hh:mm").toStdString();
    }
    // A day begun over February and left: February stays, the month typed over does not show.
    QDialog dialog;
    auto *edit = new QDateEdit(QDate(2026, 2, 10), &dialog);
    edit->setDisplayFormat("dd.MM.yyyy");
    auto *other = new QDateEdit(&dialog);
    dialog.show();
    QApplication::processEvents();
    edit->setFocus();
    edit->setCurrentSectionIndex(0);
    edit->setSelectedSection(edit->sectionAt(0));
    // One digit leaves the day unfinished, as "3" could become 30 or 31, days February lacks. The
    // focus-out event is sent by hand and the focus then moved. Only the month is checked; which
    // day results is left open.
    QKeyEvent three(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    QApplication::sendEvent(edit, &three);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    other->setFocus();
    EXPECT_EQ(edit->date().month(), 2) << edit->date().toString("dd.MM.yyyy").toStdString();
    dm.DataModuleDestroy();
    FreeGlobalConfig();
}

// A dialog's own number editor, shown while the program runs, refuses letters where they are
// typed and says why, and keeps the text as typed for the dialog to refuse.
TEST_F(Startup, ANumberEditorOfADialogRefusesLettersAndSaysWhy)
{
    TDM dm;
    dm.DataModuleCreate();
    ASSERT_TRUE(frmMain);
    QDialog dialog;
    auto *real = new QDoubleSpinBox(&dialog);
    real->setDecimals(4);
    real->setRange(-1e12, 1e12);
    auto *whole = new QSpinBox(&dialog);
    whole->setRange(0, 100000);
    dialog.show();
    QApplication::processEvents();
    for (QAbstractSpinBox *edit : std::initializer_list<QAbstractSpinBox *>{real, whole}) {
        SCOPED_TRACE(edit->metaObject()->className());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // The text mixes letters with an exponent beyond the range of a double, which ends near
        // 1.8e308. It must be kept to the last character, neither cleaned to "1" nor turned into
        // infinity.
        QTest::keyClicks(edit, QStringLiteral("abc1e309"));
        EXPECT_EQ(UnacceptedNumberText(edit), QStringLiteral("abc1e309"));
        EXPECT_TRUE(edit->toolTip().contains(QStringLiteral("только число"))) << edit->toolTip().toStdString();
        // Typed over whole, a number is taken and the refusal forgotten.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("12"));
        EXPECT_EQ(UnacceptedNumberText(edit), QString());
        EXPECT_TRUE(edit->toolTip().isEmpty());
    }
    EXPECT_EQ(real->value(), 12.0);
    EXPECT_EQ(whole->value(), 12);
    dm.DataModuleDestroy();
    FreeGlobalConfig();
}

TEST_F(Startup, CaptionAndStatusPanels)
{
    // The widths below are in pixels, so the resolution is fixed before a window is made.
    SetScreenPixelsPerInch(96);
    for (int panels : {2, 3, 4}) {
        SCOPED_TRACE(panels);
        TestMainForm::PanelCount = panels;
        TDM dm;
        dm.DataModuleCreate();
        ASSERT_TRUE(frmMain);
        EXPECT_TRUE(frmMain->windowTitle().startsWith("Тест ["));
        EXPECT_TRUE(frmMain->windowTitle().endsWith("]"));
        auto *bar = frmMain->findChild<TbvxStatusBar *>("tbxStatusBar");
        // The first panel gets its 200 pixels with any of the three panel counts, although the
        // form adds it with 50.
        EXPECT_EQ(bar->Panel(0)->Width(), 200);
        // Panel 1 is fitted only with a third panel, panel 2 only with a fourth.
        EXPECT_EQ(bar->Panel(1)->Width() != 50, panels > 2);
        // With two panels there is no panel 2 to ask about. With three, panel 1 is fitted and
        // panel 2 keeps its 50; with four, both are fitted.
        if (panels > 2) {
            EXPECT_EQ(bar->Panel(2)->Width() != 50, panels > 3);
        }
        GlobalConfig()->WriteBoolean("debug", "hideappver", true);
        dm.RefreshMainFormCaption();
        EXPECT_EQ(frmMain->windowTitle(), "Тест");
        dm.DataModuleDestroy();
        FreeGlobalConfig();
    }
    SetScreenPixelsPerInch(0);
}

TEST_F(Startup, TheIniFileComesFromTheConfigFolderNeverTheCurrentOne)
{
    // A brovix.ini planted in the current folder must not change the settings.
    QTemporaryDir cwd;
    QFile planted(cwd.filePath("brovix.ini"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    // Both settings would leave a visible trace: the first removes the bracketed version from the
    // caption, the second turns debugging on.
    planted.write("[debug]\nhideappver=1\ndebug=1\n");
    planted.close();
    const QString oldCwd = QDir::currentPath();
    // The folder is changed before the module exists, because the configuration is opened during
    // start-up.
    QDir::setCurrent(cwd.path());
    {
        TDM dm;
        dm.DataModuleCreate();
        EXPECT_TRUE(frmMain->windowTitle().contains("["));
        EXPECT_FALSE(dm.DebugEnabled());
    }
    // The configuration outlives the module; without freeing it the second start could go on with
    // the object of the first and miss the new file.
    FreeGlobalConfig();
    // The user's config folder is one of the two places.
    QDir(home.path()).mkpath("config/Korvald/Brovix3");
    QFile ini(home.filePath("config/Korvald/Brovix3/brovix.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[debug]\nhideappver=1\n");
    ini.close();
    QGuiApplication::setApplicationDisplayName("Тест"); // the caption became the title
    {
        TDM dm;
        dm.DataModuleCreate();
        // The same setting now takes effect, which shows that the planted file above was ignored
        // for its place and not for its content.
        EXPECT_EQ(frmMain->windowTitle(), "Тест");
    }
    // Restored before the temporary folder is deleted at the end of the test, so later tests do
    // not run in a folder that is gone.
    QDir::setCurrent(oldCwd);
}

TEST_F(Startup, F12KeysOnlyOutsideTheSplash)
{
    TDM dm;
    dm.DataModuleCreate();
    int views = 0;
    dm.OnViewDatabase = [&] { ++views; };
    // The events are handed straight to AppEventsShortCut, so neither the focus nor the event loop
    // plays a part; a true result means the key was taken.
    QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QKeyEvent ctrlF12(QEvent::KeyPress, Qt::Key_F12, Qt::ControlModifier);
    QKeyEvent shiftF12(QEvent::KeyPress, Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_TRUE(dm.AppEventsShortCut(&f12));
    EXPECT_FALSE(dm.AppEventsShortCut(&shiftF12));
    EXPECT_FALSE(dm.AppEventsShortCut(&ctrlF12)); // debugging off
    // The setting is looked up at the key press: the same Ctrl+F12 that was refused a line earlier
    // is now accepted without a restart. The count of 1 also shows that plain F12 does not open
    // the database view.
    GlobalConfig()->WriteInteger("debug", "debug", 1);
    EXPECT_TRUE(dm.AppEventsShortCut(&ctrlF12));
    EXPECT_EQ(views, 1);
    dm.CreateSplash();
    EXPECT_FALSE(dm.AppEventsShortCut(&f12));
    dm.FreeSplash();
}

TEST_F(Startup, AFailedReconnectIsToldAndNothingRunsAsIfConnected)
{
    TDM dm;
    dm.DataModuleCreate();
    dm.Steps.clear();
    dm.ConnectResult = false;
    // Catches the message box and answers it with IDOK; without it the test would wait for a user.
    bvxtest::SinkGuard boxes(IDOK);
    dm.Reconnect();
    // AfterConnect and the steps behind it are absent, so nothing is rebuilt on a connection that
    // does not exist.
    EXPECT_EQ(dm.Steps, (QStringList{"CreateSplash", "SetSplashTitle", "ConnectToDatabase", "FreeSplash"}));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, "Не удалось подключиться к базе данных.");
    EXPECT_FALSE(dm.Reconnecting());
}

TEST_F(Startup, CommandLineURLCommandsRunOnceAfterStartUp)
{
    // In the first case one argument of five counts: it has the prefix and this program's name,
    // both in another case. The program path, the switch, a command for another program and a name
    // without the prefix are passed over.
    struct Case
    {
        const char *name;
        bool supports;
        QStringList args;
        int commands;
    } cases[] = {
        {"prefix and name in any case", true,
         {"prog", "BROVIX:bxtest?cmd=goto&cmplnt_id=17", "-search", "brovix:bxOther?cmd=x", "bxTest?cmd=nop"}, 1},
        {"a program that takes none", false, {"prog", "brovix:bxTest?cmd=goto&cmplnt_id=17"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDM dm;
        dm.Supports = c.supports;
        dm.Arguments = c.args;
        dm.DataModuleCreate();
        EXPECT_TRUE(dm.Commands.isEmpty()); // not before the event loop runs
        QApplication::processEvents();
        ASSERT_EQ(dm.Commands.size(), c.commands);
        if (c.commands) {
            // The name is matched without regard to case but handed on as it was typed, so code
            // that compares it must allow for that.
            EXPECT_EQ(dm.Commands[0].Command, "bxtest");
            EXPECT_EQ(dm.Commands[0].Params, (QStringList{"cmd", "cmplnt_id"}));
            EXPECT_EQ(dm.Commands[0].Values, (QStringList{"goto", "17"}));
        }
        // A second pass of the event loop would bring out a command that was queued twice.
        QApplication::processEvents();
        EXPECT_EQ(dm.Commands.size(), c.commands);
        dm.DataModuleDestroy();
        FreeGlobalConfig();
    }
}

TEST(URLCommand, IdsAreWholeNumbersOrNothing)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; read through one it would come out
    // as 9007199254740992. The 20-digit number lies above the largest signed 64-bit value and is
    // refused rather than wrapped. The quoted case also shows that parameter names match in any
    // case.
    struct Case
    {
        const char *name;
        const char *text;
        bool ok;
        qint64 id;
    } cases[] = {
        {"plain", "bxClients?cmd=goto&cmplnt_id=17", true, 17},
        {"quoted", "bxClients?cmd=goto&CMPLNT_ID=\"42\"", true, 42},
        {"64 bits", "bxClients?cmplnt_id=9007199254740993", true, 9007199254740993LL},
        {"SQL text", "bxClients?cmplnt_id=17 or 1=1", false, 0},
        {"a fraction", "bxClients?cmplnt_id=1.5", false, 0},
        {"too large", "bxClients?cmplnt_id=99999999999999999999", false, 0},
        {"missing", "bxClients?cmd=goto", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TURLCommand cmd;
        ParseURLCommand(c.text, cmd);
        qint64 id = 0;
        EXPECT_EQ(URLCommandId(cmd, "cmplnt_id", id), c.ok);
        // After a refusal just the false result counts; the value of id is not checked.
        if (c.ok) {
            EXPECT_EQ(id, c.id);
        }
    }
}

// Runs the other process and keeps the event loop going until it ends; its answers.
QStringList RunSender(const QStringList &commands)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                bvxtest::ChildArguments("url", QStringList{QString::fromLocal8Bit(TURLCommandReceiver::ChannelPath("bxTest"))} + commands));
    EXPECT_TRUE(child.waitForStarted());
    QElapsedTimer t;
    t.start();
    // This process is the one that answers, so it must not simply block until the child ends: the
    // child would get no reply within its five seconds and print -1. Events and short waits
    // alternate instead, for 20 seconds at most.
    while (child.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        child.waitForFinished(10);
    }
    QApplication::processEvents();
    // Each answer ends with a line break, so the empty part behind the last one is dropped.
    return QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(Startup, URLCommandsFromAnotherProcess)
{
    {
        TDM dm;
        dm.DataModuleCreate();
        // The receiver is tested for null first, then for listening; without a channel the child
        // could not connect and the lists below would be empty.
        ASSERT_TRUE(dm.URLCommandReceiver() && dm.URLCommandReceiver()->IsListening());
        // The second command after one question is not taken: the sender was forgotten.
        const QStringList answers = RunSender({"bxTest?cmd=goto&text=\"a&b=c\"", "bxTest?cmd=again"});
        EXPECT_EQ(answers, (QStringList{"1", "1", "0"}));
        ASSERT_EQ(dm.Commands.size(), 1);
        // Inside quotes the & and = do not split the value, and the quotes stay part of it;
        // URLCommandId is what takes them off for an id.
        EXPECT_EQ(dm.Commands[0].Values, (QStringList{"goto", "\"a&b=c\""}));
        // A command for another program is answered 0 and not carried out.
        EXPECT_EQ(RunSender({"bxOther?cmd=goto"}), (QStringList{"1", "0"}));
        EXPECT_EQ(dm.Commands.size(), 1);
        // While a modal window is open the question is answered 0 and nothing is remembered.
        QDialog modal;
        modal.setModal(true);
        modal.show();
        QApplication::processEvents();
        EXPECT_EQ(RunSender({"bxTest?cmd=x"}), (QStringList{"0", "0"}));
        modal.hide();
        EXPECT_EQ(dm.Commands.size(), 1);
        dm.DataModuleDestroy();
        FreeGlobalConfig();
    }
    {
        TDM dm;
        dm.Supports = false;
        dm.DataModuleCreate();
        // Two zeros differ from an empty list: the channel of a program that takes no commands
        // still answers, and it answers no.
        EXPECT_EQ(RunSender({"bxTest?cmd=goto"}), (QStringList{"0", "0"}));
        EXPECT_TRUE(dm.Commands.isEmpty());
    }
}

} // namespace

#include "data_module_guitest.moc"
