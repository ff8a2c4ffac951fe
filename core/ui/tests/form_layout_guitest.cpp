// Window, panel, page and toolbar layouts surviving a close and reopen through the settings
// store; section names; width fitting; the per-user file cache.
#include "ui/base_forms.h"
#include "ui/font_text.h"
#include "ui/form_layout.h"
#include "ui/image_list.h"
#include "ui/splitter.h"
#include "ui/status_bar.h"
#include "ui/toolbar_state.h"

#include "base/global_config.h"

#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// SetUp and Reopen both pass this root. The two must agree, or a reopened store would look in
// another place and find nothing of what the first one wrote.
const QString kRoot = QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest");

// Each test gets a new fixture object and with it an empty home directory, so a section such as
// "frmDemo" written by one test is not found by the next.
class Layouts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The home is switched before the store is created, so that the store is opened under the
        // temporary directory and not under the real home of whoever runs the tests.
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(kRoot);
        // Pins the density, so that the pixel numbers below and the stored "form.ppi" of 96 do not
        // depend on the machine's screen.
        SetScreenPixelsPerInch(96);
    }
    void TearDown() override
    {
        FreeGlobalConfig();
        // The density is set through a free function and would outlast the fixture, so the value a
        // test chose is not left behind for the next one.
        SetScreenPixelsPerInch(0);
    }
    // A fresh store over the same files: what the next run of the program sees.
    void Reopen()
    {
        // The old store goes first, so the values checked after a reopen come from what it wrote
        // out and not from its memory. A reference taken from GlobalConfig() earlier must not be
        // used after this.
        FreeGlobalConfig();
        CreateGlobalConfig(kRoot);
    }
    QRect WorkArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Removes its directory when destroyed, which happens after TearDown has freed the store that
    // works in it.
    QTemporaryDir home;
};

// A window of the suite as the later screens build them: toolbars, a dock, a splitter panel,
// pages and a status bar.
class DemoForm : public TBaseForm
{
public:
    QToolBar *tbMain;
    QToolBar *tbTools;
    QDockWidget *dwTree;
    QWidget *pnlBottom;
    TswSplitter *splBottom;
    QTabWidget *pcPages;
    TbvxStatusBar *tbxStatusBar;

    DemoForm()
    {
        // Comes before the first QIcon::fromTheme below, which looks its icons up by name in the
        // current theme.
        InitIconTheme();
        // The object names set in this constructor are the keys of the store: the form gives the
        // section "frmDemo", the panel the value "pnlBottom.height", the toolbar the subsection
        // "frmDemo\tbTools". A second DemoForm finds the values of the first only because the
        // names are equal.
        setObjectName("frmDemo");
        setWindowTitle("Демонстрация базовой формы");
        resize(640, 420);
        tbMain = addToolBar("Главная");
        tbMain->setObjectName("tbMain");
        tbMain->addAction(QIcon::fromTheme("document-new"), "Создать");
        tbMain->addAction(QIcon::fromTheme("document-edit"), "Редактировать");
        tbMain->addAction(QIcon::fromTheme("edit-delete"), "Удалить");
        tbTools = addToolBar("Сервис");
        tbTools->setObjectName("tbTools");
        tbTools->addAction(QIcon::fromTheme("view-refresh"), "Обновить");
        tbTools->addAction(QIcon::fromTheme("edit-find"), "Поиск");
        dwTree = new QDockWidget("Группы", this);
        dwTree->setObjectName("dwTree");
        auto *tree = new QListWidget(dwTree);
        tree->addItems({"Все клиенты", "Физические лица", "Юридические лица"});
        dwTree->setWidget(tree);
        addDockWidget(Qt::LeftDockWidgetArea, dwTree);

        auto *central = new QWidget(this);
        auto *column = new QVBoxLayout(central);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        pcPages = new QTabWidget(central);
        pcPages->setObjectName("pcPages");
        pcPages->addTab(new QTextEdit("Основные сведения"), "Основное");
        pcPages->addTab(new QTextEdit("Договоры клиента"), "Договоры");
        pcPages->addTab(new QTextEdit("История изменений"), "История");
        pnlBottom = new QLabel("Нижняя панель: примечания", central);
        pnlBottom->setObjectName("pnlBottom");
        // The height a first run starts from; the splitter test expects these 80 pixels when
        // nothing usable is stored.
        pnlBottom->setFixedHeight(80);
        // The stretch of 1 gives the pages all the spare height, so the panel below keeps exactly
        // the height that was set or loaded.
        column->addWidget(pcPages, 1);
        column->addWidget(pnlBottom);
        splBottom = new TswSplitter(central);
        splBottom->setObjectName("splBottom");
        // The splitter is a child of the central widget but is not added to the column. This call
        // ties it to the panel, which therefore has to exist already.
        splBottom->SetAlignControl(pnlBottom, alBottom);
        setCentralWidget(central);

        tbxStatusBar = new TbvxStatusBar(this);
        tbxStatusBar->setObjectName("tbxStatusBar");
        tbxStatusBar->AddPanel(200)->SetCaption("Готово");
        tbxStatusBar->AddPanel(120)->SetCaption("brovix");
        setStatusBar(tbxStatusBar);
    }
    // Reads back the four parts SaveState writes, from the same section. The panel limits of 20
    // and 400 lie well around the heights the tests save, 120 and 60, so these come back
    // unchanged. The splitter's state is not among them and has its own calls.
    void LoadState()
    {
        LoadFormLayout(SectionName(), this);
        LoadPanelHeight(SectionName(), pnlBottom, 20, 400);
        LoadPageIndex(SectionName(), pcPages, 0);
        LoadToolbarPositions(this);
    }
    void SaveState()
    {
        SaveFormLayout(SectionName(), this);
        SavePanelHeight(SectionName(), pnlBottom);
        SavePageIndex(SectionName(), pcPages);
        SaveToolbarPositions(this);
    }
};

TEST_F(Layouts, AWindowReopensWhereItWasLeftWithPanelsPagesAndToolbars)
{
    {
        // The inner scope destroys the first window before the store is read and a second one is
        // built, as when a user closes it.
        DemoForm form;
        form.show();
        // Handles the events left by show() first, so that a late one cannot disturb the geometry
        // set next.
        QApplication::processEvents();
        form.setGeometry(40, 30, 600, 400);
        form.pnlBottom->setFixedHeight(120);
        form.pcPages->setCurrentIndex(2);
        form.removeToolBar(form.tbTools);
        form.addToolBar(Qt::BottomToolBarArea, form.tbTools);
        // QMainWindow::removeToolBar also hides the toolbar. Without this call it would still be
        // hidden when its state is saved.
        form.tbTools->show();
        // The dock is made floating before its geometry is set, because the main window's layout
        // decides the geometry of a docked one.
        form.dwTree->setFloating(true);
        form.dwTree->setGeometry(300, 200, 200, 150);
        QApplication::processEvents();
        form.SaveState();
    }
    TGlobalConfig &cfg = *GlobalConfig();
    // The position is kept as left, top, width and height, not as two corners.
    EXPECT_EQ(cfg.ReadString("frmDemo", "form.position", ""), "40,30,600,400");
    EXPECT_EQ(cfg.ReadInteger("frmDemo", "form.ppi", 0), 96);
    // A window in its normal state leaves no "form.state" at all; the maximized test below shows
    // the value being written.
    EXPECT_FALSE(cfg.ValueExists("frmDemo", "form.state"));
    EXPECT_EQ(cfg.ReadInteger("frmDemo", "pnlBottom.height", 0), 120);
    // The default of -1 is no page index, so a missing value cannot pass for a stored one. The
    // other reads use defaults that differ from the expected value for the same reason.
    EXPECT_EQ(cfg.ReadInteger("frmDemo", "pcPages", -1), 2);
    // A docked bar stores its dock as the window's name and the dock's name with a point between,
    // while a floating one stores just "+".
    EXPECT_EQ(cfg.ReadString("frmDemo\\tbTools", "DockedTo", ""), "frmDemo.BottomDock");
    EXPECT_EQ(cfg.ReadString("frmDemo\\dwTree", "DockedTo", ""), "+");
    EXPECT_EQ(cfg.ReadInteger("frmDemo\\dwTree", "Rev", 0), 2006);

    Reopen();
    DemoForm again;
    // Loaded before show(), so the window appears at its stored place at once.
    again.LoadState();
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.geometry(), QRect(40, 30, 600, 400));
    EXPECT_EQ(again.pnlBottom->height(), 120);
    EXPECT_EQ(again.pcPages->currentIndex(), 2);
    EXPECT_EQ(again.toolBarArea(again.tbTools), Qt::BottomToolBarArea);
    EXPECT_EQ(again.toolBarArea(again.tbMain), Qt::TopToolBarArea);
    EXPECT_TRUE(again.dwTree->isFloating());
    // For the floating dock only its lying inside the work area is checked, not the exact
    // rectangle it was given.
    EXPECT_TRUE(WorkArea().contains(again.dwTree->geometry()));
}

// A toolbar laid out inside a panel of the window (a filter row) is no dock of the window:
// loading the positions leaves it in its layout and asks the window to dock nothing.
TEST_F(Layouts, AToolbarInsideAPanelStaysThereWithoutADockWarning)
{
    DemoForm form;
    auto *panel = new QWidget(form.centralWidget());
    auto *row = new QVBoxLayout(panel);
    // The toolbar is a descendant of the form but was never handed to addToolBar, so it belongs to
    // no toolbar area of the window.
    auto *tbFilter = new QToolBar(QStringLiteral("tbFilter"), panel);
    tbFilter->setObjectName(QStringLiteral("tbFilter"));
    tbFilter->addAction(QStringLiteral("Фильтр"));
    row->addWidget(tbFilter);
    form.centralWidget()->layout()->addWidget(panel);
    form.show();
    QApplication::processEvents();

    // The handler must be a plain function pointer, so its lambda can capture nothing and reaches
    // the list only because it is static. Being static, the list also outlives the test and is
    // emptied for a repeated run.
    static QStringList warnings;
    warnings.clear();
    QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &M) {
        warnings << M;
    });
    // The first load runs with nothing stored, the second over values this form has just saved, so
    // both paths are tried with the toolbar inside the panel.
    form.LoadState();
    form.SaveState();
    Reopen();
    form.LoadState();
    // The former handler is put back before the checks, so that a failing check does not leave the
    // collecting one installed.
    qInstallMessageHandler(old);

    for (const QString &w : warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("addToolBar"))) << w.toStdString();
    EXPECT_EQ(tbFilter->parentWidget(), panel);
    // The toolbar is still the first item of the row's layout, not merely a child of the panel.
    EXPECT_EQ(row->indexOf(tbFilter), 0);
    EXPECT_EQ(form.toolBarArea(form.tbMain), Qt::TopToolBarArea);
}

TEST_F(Layouts, BaseFormWithSavedLayoutShot)
{
    {
        DemoForm form;
        form.show();
        QApplication::processEvents();
        form.resize(640, 420);
        form.pnlBottom->setFixedHeight(60);
        form.pcPages->setCurrentIndex(1);
        form.removeToolBar(form.tbTools);
        form.addToolBar(Qt::BottomToolBarArea, form.tbTools);
        form.tbTools->show();
        QApplication::processEvents();
        form.SaveState();
    }
    Reopen();
    DemoForm again;
    // The new window starts with a panel of 80 pixels on the first page, so the 60 pixels and page
    // 1 checked below can only come from the store.
    again.LoadState();
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.pnlBottom->height(), 60);
    EXPECT_EQ(again.pcPages->currentIndex(), 1);
    EXPECT_EQ(again.toolBarArea(again.tbTools), Qt::BottomToolBarArea);
    bvxtest::SaveShot(&again, "base_form");
}

TEST_F(Layouts, ThePlacementFollowsTheDensityAndStaysOnAScreen)
{
    struct Case
    {
        // The loop also searches this text for "right edge" and "gone" to choose the expected
        // place, so rewording a name can change what its case expects.
        const char *name;
        const char *position;
        int storedPpi;
        int screenPpi;
        // Stored pixels are scaled by screen density over stored density: from 96 to 144,
        // 10,20,300,200 becomes 15,30,450,300. The all-zero rectangle stands for the whole work
        // area. Where a name speaks of the right edge or a monitor that is gone, only the size
        // and, for the former, the top are final here.
        QRect expected;
    } cases[] = {
        {"96 to 144", "10,20,300,200", 96, 144, QRect(15, 30, 450, 300)},
        {"not wider than 50 is ignored", "0,0,40,300", 96, 96, QRect(5, 5, 200, 150)},
        {"not a position is ignored", "a,b,c,d", 96, 96, QRect(5, 5, 200, 150)},
        {"a stored density of 0 counts as the screen's", "10,20,300,200", 0, 144, QRect(10, 20, 300, 200)},
        {"half off the right edge comes back", "9999,20,300,200", 96, 96, QRect(0, 20, 300, 200)},
        {"a monitor that is gone", "5000,4000,300,200", 96, 96, QRect(0, 0, 300, 200)},
        {"larger than the work area shrinks", "0,0,5000,4000", 96, 96, QRect(0, 0, 0, 0)},
    };
    const QRect area = WorkArea();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetScreenPixelsPerInch(c.screenPpi);
        // Both values are written anew in each round, so the cases can share one section.
        GlobalConfig()->WriteString("frmPlace", "form.position", c.position);
        GlobalConfig()->WriteInteger("frmPlace", "form.ppi", c.storedPpi);
        TBaseForm form;
        form.setObjectName("frmPlace");
        // A new form with this geometry in each round: a stored position that is ignored must
        // leave exactly 5,5,200,150, not the result of the case before.
        form.setGeometry(5, 5, 200, 150);
        LoadFormLayout("frmPlace", &form);
        QRect expected = c.expected;
        // The screen's size is known only at run time, so the expected place is completed here. On
        // a work area of 800 by 600 at 0,0 the form of 300 by 200 pushed back from the right edge
        // lands at 500,20, and the one from the lost monitor at 500,400.
        if (expected.isNull())
            expected = area;
        else if (QString(c.name).contains("right edge"))
            expected.moveRight(area.right());
        else if (QString(c.name).contains("gone"))
            expected.moveBottomRight(area.bottomRight());
        EXPECT_EQ(form.geometry(), expected);
    }
}

TEST_F(Layouts, MaximizedStateAndCentringWithoutAPosition)
{
    {
        TBaseForm form;
        form.setObjectName("frmMax");
        form.showMaximized();
        QApplication::processEvents();
        SaveFormLayout("frmMax", &form);
    }
    EXPECT_TRUE(GlobalConfig()->ReadBoolean("frmMax", "form.state", false));
    TBaseForm again;
    again.setObjectName("frmMax");
    LoadFormLayout("frmMax", &again);
    // The form is never shown here: loading alone has to set the state.
    EXPECT_EQ(again.WindowStateRaw(), wsMaximized);
    EXPECT_EQ(again.Position(), poDesigned);

    TBaseForm fresh;
    // Nothing was ever written under "frmNew", so the form is centred on the screen, while the one
    // with a saved layout above stays poDesigned.
    LoadFormLayout("frmNew", &fresh);
    EXPECT_EQ(fresh.Position(), poScreenCenter);
    EXPECT_EQ(fresh.WindowStateRaw(), wsNormal);
}

TEST_F(Layouts, PanelHeightsAndPageIndexRules)
{
    QWidget host;
    host.setObjectName("frmPanels");
    auto *panel = new QWidget(&host);
    panel->setObjectName("pnl");
    panel->setFixedHeight(70);
    struct Case
    {
        const char *name;
        // The case without a stored value has to come first: the rounds share one key, and once a
        // later case has written it there is something to find.
        int stored; // -1: nothing stored
        int height;
    } cases[] = {
        {"first run keeps the current height", -1, 70},
        {"below the minimum gives the minimum", 5, 20},
        {"the maximum gives half of it", 300, 150},
        {"inside the range", 120, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored >= 0)
            GlobalConfig()->WriteInteger("frmPanels", "pnl.height", c.stored);
        // Put back to 70 each time, so that a load which does nothing is not hidden by the height
        // of the round before.
        panel->setFixedHeight(70);
        // With limits of 20 and 300 a stored 5 is raised to 20 and 120 is taken as it is. A stored
        // 300, a panel that fills all it may, comes back as 150.
        LoadPanelHeight("frmPanels", panel, 20, 300);
        EXPECT_EQ(panel->height(), c.height);
    }
    LoadPanelHeight("", panel, 20, 300); // no section: nothing
    EXPECT_EQ(panel->height(), 120);

    QTabWidget pages;
    pages.setObjectName("pc");
    for (int i = 0; i < 3; ++i)
        pages.addTab(new QWidget, QString::number(i));
    pages.setCurrentIndex(1);
    // There are three pages, so index 5 is out of range. The load then leaves the current page 1
    // alone and does not go to the default 0 either.
    GlobalConfig()->WriteInteger("frmPanels", "pc", 5);
    LoadPageIndex("frmPanels", &pages, 0);
    EXPECT_EQ(pages.currentIndex(), 1);
    GlobalConfig()->WriteInteger("frmPanels", "pc", 2);
    pages.setTabVisible(2, false);
    pages.setTabVisible(0, false);
    LoadPageIndex("frmPanels", &pages, 0);
    EXPECT_EQ(pages.currentIndex(), 1); // the first page with a visible tab
    // The last argument is the default page. Page 1 is current and equals it, so nothing is kept
    // and the 2 stored before is removed.
    SavePageIndex("frmPanels", &pages, 1);
    EXPECT_FALSE(GlobalConfig()->ValueExists("frmPanels", "pc"));
}

TEST_F(Layouts, SplitterStateFirstRunAndReopen)
{
    DemoForm form;
    form.show();
    QApplication::processEvents();
    // First run: nothing stored, the panel keeps its size and stays open.
    LoadSplitterState("frmDemo", form.splBottom);
    EXPECT_FALSE(form.splBottom->IsSnapped());
    EXPECT_EQ(form.pnlBottom->height(), 80);
    // A stored size of 0 is no size: the panel is not collapsed by it.
    GlobalConfig()->WriteInteger("frmDemo", "splBottom.ControlSize", 0);
    LoadSplitterState("frmDemo", form.splBottom);
    EXPECT_EQ(form.pnlBottom->height(), 80);
    // Collapsed with a remembered size survives a close and reopen.
    form.pnlBottom->setFixedHeight(110);
    // Collapsed while the panel is 110 high. The save has to keep both facts, the collapsed state
    // and the height to return to.
    form.splBottom->SetIsSnapped(true);
    SaveSplitterState("frmDemo", form.splBottom);
    Reopen();
    DemoForm again;
    again.show();
    QApplication::processEvents();
    LoadSplitterState("frmDemo", again.splBottom);
    EXPECT_TRUE(again.splBottom->IsSnapped());
    EXPECT_EQ(again.pnlBottom->height(), 0);
    // The new form's panel was built 80 high, so the 110 it opens to can only be the remembered
    // size from the store.
    again.splBottom->SetIsSnapped(false);
    EXPECT_EQ(again.pnlBottom->height(), 110);
}

TEST_F(Layouts, ToolbarsWithAMissingDockOrAnotherRevision)
{
    DemoForm form;
    form.show();
    QApplication::processEvents();
    TGlobalConfig &cfg = *GlobalConfig();
    cfg.WriteString("frmDemo\\tbTools", "DockedTo", "frmDemo.NoSuchDock");
    // This bar has no "Rev" of its own and its hidden state is still obeyed, so only a revision
    // that differs is refused. The unknown dock does not stop the rest from loading: the bar stays
    // at the top and is hidden.
    cfg.WriteInteger("frmDemo\\tbTools", "Visible", 0);
    cfg.WriteInteger("frmDemo\\tbMain", "Rev", 1999);
    cfg.WriteInteger("frmDemo\\tbMain", "Visible", 0);
    LoadToolbarPositions(&form);
    EXPECT_EQ(form.toolBarArea(form.tbTools), Qt::TopToolBarArea);
    EXPECT_TRUE(form.tbTools->isHidden());
    EXPECT_FALSE(form.tbMain->isHidden()); // another revision loads nothing

    // A main window without a name cannot store a docked toolbar's dock.
    form.setObjectName(QString());
    // The stored dock name begins with the window's name, so without one the save throws instead
    // of writing a name that could not be found again.
    EXPECT_THROW(SaveToolbarPosition(form.tbMain, false, "x"), EbvxException);
}

TEST_F(Layouts, SectionAndPathNames)
{
    DemoForm form;
    EXPECT_EQ(ComponentSectionName(&form), "frmDemo");
    EXPECT_EQ(ComponentSectionName(form.pnlBottom), "frmDemo\\pnlBottom");
    EXPECT_EQ(ComponentSectionName(nullptr), QString());
    TBaseFrame frame(form.centralWidget());
    frame.setObjectName("frameList");
    auto *inner = new QWidget(&frame);
    inner->setObjectName("grid");
    // The section name starts at the nearest form or frame and goes no higher. The path name
    // climbs on to the form and leaves out the central widget between them, which has no name.
    EXPECT_EQ(ComponentSectionName(inner), "frameList\\grid");
    EXPECT_EQ(ComponentPathName(inner, "."), "frmDemo.frameList.grid");
}

TEST_F(Layouts, FitCaptionWidthShortensAndEnds)
{
    QLabel label(QString(60, QChar('W')));
    FitCaptionWidth(&label, 100, 0, 2);
    EXPECT_EQ(label.width(), 100);
    EXPECT_TRUE(label.text().endsWith("..."));
    // The margin of 2 counts on both sides, hence the 4 added to the width of the text.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()) + 4, 100);
    // Narrower than "..." and the margins: ends with "..." alone instead of looping.
    QLabel tiny("Длинная подпись");
    FitCaptionWidth(&tiny, 3, 0, 4);
    EXPECT_EQ(tiny.text(), "...");
    QLabel small("ab");
    // The third argument is a least width: the short caption is widened to 200 although the second
    // argument is 0.
    FitCaptionWidth(&small, 0, 200, 1);
    EXPECT_EQ(small.width(), 200);
}

TEST_F(Layouts, TheFileCacheIsPerUserAndTrustsContentNotNames)
{
    // Both names are made harmless for the file system: the steps upwards do not lead out of the
    // cache, and ':' and '*' are dropped, so "a:b*.fr3" becomes "ab.fr3".
    std::unique_ptr<QFile> file = CreateCacheFile("reports/../..", "a:b*.fr3");
    const QByteArray content = "<report/>";
    file->write(content);
    const QString path = QFileInfo(*file).absoluteFilePath();
    // Closing writes out what is still buffered, so the lookup below hashes the complete content.
    file->close();
    const QString base = FileCacheBases().first();
    // The slash is part of the comparison, so a neighbouring directory whose name merely begins
    // like the base does not count.
    EXPECT_TRUE(path.startsWith(base + "/")) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).fileName(), "ab.fr3");
    EXPECT_FALSE(path.contains("/../"));
    struct stat st{};
    ASSERT_EQ(stat(QFile::encodeName(base).constData(), &st), 0);
    // The mask drops the file type bits. What is left must be 0700: the owner alone may list,
    // enter or write the directory.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    QString found;
    // The lookup is given the same raw names as the creation and must turn them into the same
    // path. With the hash of other content the same file is not reported.
    EXPECT_TRUE(FindCachedFile("reports/../..", "a:b*.fr3", hash, found));
    EXPECT_EQ(found, path);
    EXPECT_FALSE(FindCachedFile("reports/../..", "a:b*.fr3",
                                QCryptographicHash::hash("other", QCryptographicHash::Sha256), found));
    EXPECT_FALSE(FindCachedFile("reports", "missing.fr3", hash, found));
}

} // namespace
