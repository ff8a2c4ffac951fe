/*
 * Checks message boxes from both sides of one seam, the message box handler. With a handler
 * installed, a call shows nothing: its request is recorded and the handler's return value becomes
 * the answer, which lets owner, caption, flags and buttons be read back. Without one, the real
 * dialog or QMessageBox opens and blocks, so a timer started beforehand finds the modal window,
 * inspects it and presses a button. Tests of layout, wrapping, default buttons and keys build the
 * dialog themselves and need no modal loop. The handler is global state, so the fixtures clear it
 * after each test.
 */
#include <gtest/gtest.h>
#include <QDialog>

#include "qt_printers.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// Runs the action on the modal window as soon as one is up; the action must close it.
void whenModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    // Counts up to 1000 tries at 5 ms, about five seconds, after which the timer ends without
    // running the action. The count sits behind a shared pointer because the lambda cannot change
    // what it captured by value.
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 1000)
            return;
        // Stopped before the action runs, as a click in it may process events and another tick
        // would run the action again.
        timer->stop();
        timer->deleteLater();
        if (modal)
            action(modal);
    });
    timer->start();
}

void sendKey(QWidget *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    // sendEvent returns after the key has been handled, so a test can check its effect on the next
    // line.
    QCoreApplication::sendEvent(target, &press);
}

// Finds a button by its exact caption, as the tests care about the words a user sees. Gives null
// when no button bears them.
QPushButton *boxButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// Every test starts with the real boxes (no handler) and leaves them so.
class MessageBoxes : public ::testing::Test
{
protected:
    void SetUp() override { SetMessageBoxHandler({}); }
    void TearDown() override { SetMessageBoxHandler({}); }
};

// Replaces the real boxes with a handler that records each request and returns a set answer, so no
// call blocks. The handler captures this object, so the inherited TearDown has to remove it before
// the fixture is destroyed.
class Answering : public MessageBoxes
{
protected:
    void SetUp() override
    {
        SetMessageBoxHandler([this](TMessageBoxRequest &request) {
            // Copied before the check box is flipped, so the list keeps the state the caller sent
            // in.
            seen.append(request);
            if (request.CheckBoxVisible)
                request.CheckBoxChecked = !request.CheckBoxChecked;
            return answer;
        });
    }
    QList<TMessageBoxRequest> seen;
    // Stays in force for all following calls until a test changes it; the handler does not check
    // that it belongs to the buttons asked for.
    int answer = IDOK;
};

} // namespace

// ---- The seam ----

TEST_F(Answering, ConfirmationsAreTrueOnlyForOK)
{
    // The absolute confirmation is the one row that makes the second button, Cancel, the default.
    // The name with "%s" in it has to come out literally, so it must not be treated as a format or
    // placeholder.
    const struct
    {
        std::function<bool()> confirm;
        QString text;
        int flags;
    } cases[] = {
        {[] { return ConfirmAbsolutely(nullptr); }, u"Вы АБСОЛЮТНО уверены?"_qs, MB_OKCANCEL | MB_DEFBUTTON2},
        {[] { return ConfirmDelete(nullptr); }, u"Вы действительно хотите удалить?"_qs, MB_OKCANCEL},
        {[] { return ConfirmDeleteRecord(nullptr); }, u"Вы действительно хотите удалить запись?"_qs, MB_OKCANCEL},
        {[] { return ConfirmDeleteName(nullptr, u"тариф \"50%s\""_qs); },
         u"Вы действительно хотите удалить тариф \"50%s\"?"_qs, MB_OKCANCEL},
    };
    for (const auto &c : cases) {
        seen.clear();
        answer = IDOK;
        EXPECT_TRUE(c.confirm()) << c.text.toStdString();
        answer = IDCANCEL;
        EXPECT_FALSE(c.confirm());
        answer = IDYES;
        EXPECT_FALSE(c.confirm()) << "only OK confirms";
        // Three calls since the list was cleared, one request each; the reads of seen[0] below
        // need the list not to be empty.
        ASSERT_EQ(seen.size(), 3);
        EXPECT_EQ(seen[0].Caption, u"Подтверждение"_qs);
        EXPECT_EQ(seen[0].Text, c.text);
        EXPECT_EQ(seen[0].Flags, c.flags | MB_ICONQUESTION);
    }
}

TEST_F(Answering, TheOwnerIsTheComponentsWindowElseTheActiveElseTheMainWindow)
{
    QWidget form; // never shown
    auto *edit = new QLineEdit(&form);
    MsgInfo(edit, u"x"_qs);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].OwnerWindow, &form);
    EXPECT_EQ(seen[0].Component, edit);

    QMainWindow main;
    // A plain QObject has no window of its own, so the owner has to be found by the fallbacks.
    QObject dataModule;
    MsgWarning(&dataModule, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &main) << "no active window: the main window";

    QWidget active;
    active.show();
    QApplication::setActiveWindow(&active);
    MsgError(&dataModule, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &active);
    // The active window is application-wide state and this widget is about to be destroyed, so it
    // is taken back before the next test.
    QApplication::setActiveWindow(nullptr);
}

// A box asked while a modal window is up opens over that window: owned by the main window (no
// window active, a component behind the modal one) it would open behind the card and leave the
// card blocked by a box nobody sees.
TEST_F(Answering, ABoxAskedUnderAModalWindowIsOwnedByIt)
{
    QMainWindow main;
    main.show();
    auto *behind = new QLineEdit(&main);
    QMainWindow card;
    card.setWindowModality(Qt::ApplicationModal);
    card.show();
    QApplication::processEvents();
    // The checks below mean something only if the card really is the active modal window, so the
    // test stops here otherwise.
    ASSERT_EQ(QApplication::activeModalWidget(), &card);
    auto *inCard = new QLineEdit(&card);
    QApplication::setActiveWindow(nullptr);
    QObject dataModule;
    MsgError(&dataModule, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &card) << "no active window";
    QApplication::setActiveWindow(&main);
    MsgError(nullptr, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &card) << "the main window active";
    // This component has a window of its own, but that window is blocked by the card, so the modal
    // window takes precedence over the component's.
    MsgError(behind, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &card) << "a component behind the modal window";
    MsgError(inCard, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &card);
    // A dialog opened over the card owns the boxes of its own controls.
    QDialog over(&card);
    over.setWindowModality(Qt::ApplicationModal);
    auto *inOver = new QLineEdit(&over);
    over.show();
    QApplication::processEvents();
    MsgError(inOver, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &over);
    // The control's own window is modal too, yet the dialog above now blocks it, so the box goes
    // to the top of the modal stack.
    MsgError(inCard, u"x"_qs);
    EXPECT_EQ(seen.last().OwnerWindow, &over) << "the topmost modal window";
    // Hidden from the top down, so that no modal window is left to own the boxes of later tests.
    over.hide();
    card.hide();
    QApplication::setActiveWindow(nullptr);
}

// A server's error is shown in its own words: the stack of the routines that raised it stays
// out of every box and dialog.
TEST_F(Answering, ABoxShowsTheServersTextWithoutItsTrace)
{
    // The message is followed by a blank line and two trace lines. All of that has to go, blank
    // line included, leaving the first line alone.
    const QString raw = u"Счёт оплачен: удалить нельзя\n\nORA-06512: at PL/pgSQL function bvx_make_bill.drop_bill(bigint) "
                        u"line 12 at PERFORM\nORA-06512: at PL/pgSQL function inline_code_block line 1 at CALL"_qs;
    MsgError(nullptr, raw);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().Text, u"Счёт оплачен: удалить нельзя"_qs);
    ErrorDlg(nullptr, raw, {bvx_mbOK});
    EXPECT_EQ(seen.last().Text, u"Счёт оплачен: удалить нельзя"_qs);
    // An ordinary message of two lines stays whole, so it is the trace that ends the text and not
    // the first line break.
    const QString plain = u"Строка 1\nСтрока 2"_qs;
    MsgInfo(nullptr, plain);
    EXPECT_EQ(seen.last().Text, plain);
}

TEST_F(Answering, DialogRoutinesSendTheirCaptionPromptButtonsAndCheckBox)
{
    const TbvxMsgButtons yesNo{bvx_mbYes, bvx_mbNo};
    // The handler gives mrYes to every call from here on, even to those that offer OK alone, which
    // shows that the answer is handed back as it is.
    answer = mrYes;
    EXPECT_EQ(WarningDlg(nullptr, u"w"_qs, yesNo, {u"Можно"_qs}), mrYes);
    ErrorDlg(nullptr, u"e"_qs, {bvx_mbOK});
    InformationDlg(nullptr, u"i"_qs, {bvx_mbOK});
    ConfirmationDlg(nullptr, u"c"_qs, yesNo);
    ASSERT_EQ(seen.size(), 4);
    const struct
    {
        QString caption;
        TbvxPromptType prompt;
    } expected[] = {{u"Внимание"_qs, ptWarning},
                    {u"Ошибка"_qs, ptError},
                    {u"Информация"_qs, ptInformation},
                    {u"Подтверждение"_qs, ptQuestion}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].Kind, TMessageRequestKind::MessageDialog);
        EXPECT_EQ(seen[i].Caption, expected[i].caption);
        EXPECT_EQ(seen[i].PromptType, expected[i].prompt);
        EXPECT_FALSE(seen[i].CheckBoxVisible);
        EXPECT_FALSE(seen[i].HelpCallBack);
    }
    EXPECT_EQ(seen[0].Buttons, yesNo);
    EXPECT_EQ(seen[0].ButtonCaptions, QStringList{u"Можно"_qs});

    // The handler's check box answer comes back to the caller.
    bool checked = false;
    // The handler flips the state it receives: false comes back as true here, and the next call
    // sends true and gets false. That proves the flag travels in both directions.
    EXPECT_EQ(ConfirmationDlgCheck(nullptr, u"Следующая запись?"_qs, checked, yesNo), mrYes);
    EXPECT_TRUE(checked);
    EXPECT_EQ(InformationDlgCheck(nullptr, u"i"_qs, checked, {bvx_mbOK}), mrYes);
    EXPECT_FALSE(checked);
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[4].Caption, u"Подтверждение"_qs);
    EXPECT_EQ(seen[4].PromptType, ptQuestion);
    EXPECT_EQ(seen[5].Caption, u"Информация"_qs);
    EXPECT_EQ(seen[5].PromptType, ptInformation);
    for (int i : {4, 5}) {
        EXPECT_TRUE(seen[i].CheckBoxVisible);
        EXPECT_EQ(seen[i].CheckBoxCaption, u"Повторить ответ для всех"_qs);
    }
}

// The worker's call waits until the handler has answered on the user interface thread. The main
// thread must therefore run an event loop meanwhile; going straight to wait() would leave the two
// threads waiting for each other.
TEST_F(Answering, BoxesAskedFromAWorkerThreadAreAnsweredOnTheUserInterfaceThread)
{
    bool onUiThread = false;
    SetMessageBoxHandler([&](TMessageBoxRequest &) {
        onUiThread = QThread::currentThread() == qApp->thread();
        return IDRETRY;
    });
    int result = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] { result = MsgError(nullptr, u"сбой"_qs, MB_RETRYCANCEL); }));
    QEventLoop loop;
    // Connected before the thread starts, so that its end cannot be missed and leave the loop
    // running.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be destroyed while it is still running.
    worker->wait();
    EXPECT_EQ(result, IDRETRY);
    EXPECT_TRUE(onUiThread);
}

// ---- The dialog itself ----

TEST_F(MessageBoxes, LongLinesAreCutAtTheLastFittingBreakOrHard)
{
    TbvxMessageDlg dlg;
    dlg.SetMessageButtons({bvx_mbOK});
    dlg.SetMaxWidth(300);
    // The width left for text: 300 - 57 - 16 - 2 = 225 pixels. It has to agree with the dialog's
    // own margins, as the checks below are exact to one character.
    const int limit = 300 - 57 - 16 - 2;
    const QFontMetrics fm(dlg.findChild<QLabel *>(u"lblMessage"_qs)->font());

    // Two hundred letters with no space among them, so the text has to be cut between letters.
    const QString solid(200, u'ж');
    dlg.SetMessage(solid);
    QStringList lines = dlg.Lines();
    ASSERT_GT(lines.size(), 1);
    // Joined without a separator, the lines must give the text back, so wrapping neither drops nor
    // adds a character.
    EXPECT_EQ(lines.join(QString()), solid);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(fm.horizontalAdvance(lines[i]), limit);
        // Tests that the line is as long as it can be: with the first character of the next line
        // it would be too wide.
        EXPECT_GT(fm.horizontalAdvance(lines[i] + lines[i + 1].left(1)), limit) << "the last fitting character";
    }

    QString words;
    for (int i = 0; i < 40; ++i)
        words += u"слово%1 "_qs.arg(i);
    // The two line breaks in a row make an empty line, which is kept as lines[1]; the wrapped
    // words therefore begin at index 2.
    dlg.SetMessage(u"Первая строка\r\n\r\n"_qs + words.trimmed());
    lines = dlg.Lines();
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines[0], u"Первая строка"_qs);
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines.mid(2).join(QString()), words.trimmed());
    for (qsizetype i = 2; i + 1 < lines.size(); ++i) {
        // The space at a break stays at the end of the upper line, which is why joining the lines
        // restores the words, and its width counts towards the limit.
        EXPECT_TRUE(lines[i].endsWith(u' ')) << lines[i].toStdString();
        EXPECT_LE(fm.horizontalAdvance(lines[i]), limit);
        const QString nextWord = lines[i + 1].left(lines[i + 1].indexOf(u' ') + 1);
        EXPECT_GT(fm.horizontalAdvance(lines[i] + nextWord), limit) << "the last fitting space";
    }
    EXPECT_LE(dlg.width(), 300);
    // Message returns the text as wrapped, so the breaks made by wrapping come back as line feeds.
    EXPECT_EQ(dlg.Message(), lines.join(u'\n'));

    dlg.SetMaxWidth(0);
    dlg.SetMessage(solid);
    EXPECT_EQ(dlg.Lines(), QStringList{solid}) << "no limit, no wrapping";
}

TEST_F(MessageBoxes, ButtonCaptionsFollowTheButtonSetOrderNotTheScreen)
{
    TbvxMessageDlg dlg;
    // Three buttons but two captions: the captions are given out in order and the last button
    // keeps its standard one.
    dlg.SetMessageButtons({bvx_mbYes, bvx_mbNo, bvx_mbCancel});
    dlg.SetButtonCaptions({u"Все"_qs, u"Ни одной"_qs});
    EXPECT_EQ(dlg.Button(bvx_mbYes)->text(), u"Все"_qs);
    EXPECT_EQ(dlg.Button(bvx_mbNo)->text(), u"Ни одной"_qs);
    EXPECT_EQ(dlg.Button(bvx_mbCancel)->text(), u"Отмена"_qs);

    TbvxMessageDlg ari;
    ari.SetMessageButtons({bvx_mbAbort, bvx_mbRetry, bvx_mbIgnore});
    // Setting a help callback adds the Help button, which counts as the last one and so takes the
    // fourth caption.
    ari.SetHelpCallBack([](QObject *) {});
    ari.SetButtonCaptions({u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs});
    EXPECT_EQ(ari.Button(bvx_mbAbort)->text(), u"1"_qs);
    EXPECT_EQ(ari.Button(bvx_mbRetry)->text(), u"2"_qs);
    EXPECT_EQ(ari.Button(bvx_mbIgnore)->text(), u"3"_qs);
    EXPECT_EQ(ari.Button(TbvxMessageDlg::HelpPanel)->text(), u"4"_qs);
    EXPECT_EQ(ari.VisibleButtonCount(), 4);
    ari.show();
    // The captions went to Abort, Retry and Ignore in that order, while the screen shows Retry,
    // Abort, Ignore. Code that sets captions must go by the first order.
    EXPECT_LT(ari.ButtonPanel(bvx_mbRetry)->x(), ari.ButtonPanel(bvx_mbAbort)->x()) << "Retry stands first on screen";
    EXPECT_LT(ari.ButtonPanel(bvx_mbAbort)->x(), ari.ButtonPanel(bvx_mbIgnore)->x());
    // Four buttons of 86 pixels make 344, which the dialog must reach although no message was set
    // to widen it.
    EXPECT_GE(ari.width(), 4 * 86) << "the buttons always fit";
    const QWidget *help = ari.ButtonPanel(TbvxMessageDlg::HelpPanel);
    // The lower right corner of the last panel, in the dialog's coordinates, must be the dialog's
    // own corner.
    EXPECT_EQ(help->mapTo(&ari, QPoint(help->width(), help->height())), QPoint(ari.width(), ari.height()))
        << "the panels stand at the bottom right";
    EXPECT_TRUE(ari.Button(TbvxMessageDlg::HelpPanel)->isVisible());
    EXPECT_FALSE(ari.Button(bvx_mbOK)->isVisible());
}

TEST_F(MessageBoxes, ClosingPressesTheCancelButtonElseTheFirstButton)
{
    // Read in step with the expected results below by index, so a new set needs its result at the
    // same place. Cancel wins where it is present and No closes a Yes/No pair. Retry with Ignore
    // falls to the first button, and an empty set still gives mrCancel.
    const TbvxMsgButtons sets[] = {
        {bvx_mbOK},
        {bvx_mbOK, bvx_mbCancel},
        {bvx_mbYes, bvx_mbNo},
        {bvx_mbYes, bvx_mbNo, bvx_mbCancel},
        {bvx_mbAbort, bvx_mbRetry, bvx_mbIgnore},
        {bvx_mbRetry, bvx_mbIgnore},
        {},
    };
    const int expected[] = {mrOk, mrCancel, mrNo, mrCancel, mrAbort, mrRetry, mrCancel};
    for (size_t i = 0; i < std::size(sets); ++i) {
        TMessageBoxRequest request;
        request.Kind = TMessageRequestKind::MessageDialog;
        request.Buttons = sets[i];
        // Closing the window and pressing Escape must agree. Each way gets a new dialog, so that a
        // result left from the first cannot pass for the second.
        for (bool escape : {false, true}) {
            TbvxMessageDlg dlg;
            dlg.SetMessageButtons(sets[i]);
            dlg.show();
            if (escape)
                sendKey(&dlg, Qt::Key_Escape);
            else
                dlg.close();
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), expected[i]) << "set " << int(sets[i].Bits()) << (escape ? " by Escape" : "");
        }
        // The answer given without a user is worked out from the request alone, so it has to be
        // kept in step with the dialog's own rule.
        EXPECT_EQ(UnattendedAnswer(request), expected[i]) << "the answer without a user is the same";
    }

    TbvxMessageDlg dlg;
    dlg.SetMessageButtons({bvx_mbYes, bvx_mbNo, bvx_mbCancel});
    // The set contains Cancel, but the button named here takes its place for closing.
    dlg.SetCancelButton(bvx_mbYes);
    dlg.show();
    dlg.close();
    EXPECT_EQ(dlg.result(), mrYes) << "an explicit cancel button";
}

TEST_F(MessageBoxes, DefaultButtonFollowsTheSet)
{
    // The first row lists Yes before OK and still expects OK, so the choice does not go by
    // position. A set of No and Cancel gets no default at all.
    const struct
    {
        TbvxMsgButtons set;
        int defaultButton; // -1: none
    } cases[] = {
        {{bvx_mbYes, bvx_mbNo, bvx_mbOK}, bvx_mbOK},
        {{bvx_mbYes, bvx_mbNo}, bvx_mbYes},
        {{bvx_mbRetry, bvx_mbCancel}, bvx_mbRetry},
        {{bvx_mbNo, bvx_mbCancel}, -1},
    };
    for (const auto &c : cases) {
        TbvxMessageDlg dlg;
        dlg.SetMessageButtons(c.set);
        // Goes through all panels, so a second default button would be noticed too; with -1 no
        // index matches and none may be the default.
        for (int i = 0; i < TbvxMessageDlg::PanelCount; ++i)
            EXPECT_EQ(dlg.Button(i)->isDefault(), i == c.defaultButton) << int(c.set.Bits()) << " button " << i;
    }
    TbvxMessageDlg dlg;
    dlg.SetMessageButtons({bvx_mbYes, bvx_mbNo});
    dlg.SetDefaultButton(bvx_mbNo);
    EXPECT_TRUE(dlg.Button(bvx_mbNo)->isDefault());
    EXPECT_FALSE(dlg.Button(bvx_mbYes)->isDefault());
    dlg.show();
    // Sent to the widget that has the focus, as the keyboard would do; it must end in the button
    // that was made the default.
    sendKey(dlg.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), mrNo);
}

TEST_F(MessageBoxes, PromptIconsAndTheUpdateBracket)
{
    TbvxMessageDlg dlg;
    auto *image = dlg.findChild<QLabel *>(u"imgPrompt"_qs);
    dlg.SetMessage(u"a"_qs);
    // The height with text alone, kept for comparison once the icon has been taken away again.
    const int plain = dlg.height();
    for (TbvxPromptType t : {ptApplication, ptError, ptQuestion, ptWarning, ptInformation, ptWinlogo}) {
        dlg.SetPromptType(t);
        EXPECT_FALSE(image->isHidden()) << t;
    }
    // With an icon the height is at least 24 + 32 + 35 + 10 = 101 pixels, however short the text.
    EXPECT_GE(dlg.height(), 2 * 12 + 32 + 35 + 10) << "the icon sets the least height";
    dlg.SetPromptType(ptNone);
    EXPECT_TRUE(image->isHidden());
    EXPECT_EQ(dlg.height(), plain);

    QPixmap red(16, 16);
    red.fill(Qt::red);
    dlg.SetCustomIcon(QIcon(red));
    dlg.SetPromptType(ptCustom);
    EXPECT_FALSE(image->isHidden());
    // A visible image could still be the wrong one; the red pixel shows that the picture handed in
    // is drawn.
    EXPECT_EQ(image->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));

    // Inside an update the layout waits for its end.
    dlg.BeginUpdate();
    // Opened twice to show that updates nest: the first EndUpdate must change nothing and the
    // second one does the layout.
    dlg.BeginUpdate();
    dlg.SetMessage(u"1\n2\n3\n4\n5\n6\n7\n8"_qs);
    // The text is split into lines at once, even during an update; it is the size of the dialog
    // that waits.
    EXPECT_EQ(dlg.Lines().size(), 8);
    const int before = dlg.height();
    dlg.EndUpdate();
    EXPECT_EQ(dlg.height(), before);
    dlg.EndUpdate();
    EXPECT_GT(dlg.height(), before);
}

TEST_F(MessageBoxes, CopyArrowKeysAndHelp)
{
    TbvxMessageDlg dlg;
    QObject *helpSender = nullptr;
    dlg.BeginUpdate();
    dlg.setWindowTitle(u"Внимание"_qs);
    dlg.SetMessage(u"Строка один\r\nСтрока два"_qs);
    dlg.SetMessageButtons({bvx_mbYes, bvx_mbNo});
    dlg.SetCheckBoxVisible(true);
    dlg.SetCheckBoxCaption(u"Повторить ответ для всех"_qs);
    dlg.SetCheckBoxChecked(true);
    dlg.SetHelpCallBack([&](QObject *sender) { helpSender = sender; });
    dlg.EndUpdate();
    dlg.show();

    // The copied text has a rule of 27 dashes around the message. Line breaks come out as CR LF,
    // the check box as [x] or [ ], and every button caption is followed by a space, so one stands
    // at the very end.
    const QString rule(27, u'-');
    const QString expected = u"Внимание\r\n"_qs + rule + u"\r\nСтрока один\r\nСтрока два\r\n"
                                                        "[x] Повторить ответ для всех\r\n"_qs +
                             rule + u"\r\nДа Нет Справка "_qs;
    EXPECT_EQ(dlg.ContentText(), expected);

    QGuiApplication::clipboard()->clear();
    dlg.Button(bvx_mbYes)->setFocus();
    // The key goes to the focused button and not to the dialog, so the dialog has to catch its
    // shortcuts from its children as well.
    sendKey(dlg.focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    dlg.SetCheckBoxChecked(false);
    // Emptied first, so that the text copied by Ctrl+C cannot pass for the result of Ctrl+Insert.
    QGuiApplication::clipboard()->clear();
    sendKey(dlg.focusWidget(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"\r\n[ ] Повторить"_qs));

    // Arrows walk the shown buttons as they stand, round the end.
    sendKey(dlg.focusWidget(), Qt::Key_Right);
    EXPECT_EQ(dlg.focusWidget(), dlg.Button(bvx_mbNo));
    sendKey(dlg.focusWidget(), Qt::Key_Down);
    EXPECT_EQ(dlg.focusWidget(), dlg.Button(TbvxMessageDlg::HelpPanel));
    // Right and Down go forward, Up goes back. Help is the last of the three shown buttons, so
    // going forward from it leads round to Yes.
    sendKey(dlg.focusWidget(), Qt::Key_Right);
    EXPECT_EQ(dlg.focusWidget(), dlg.Button(bvx_mbYes));
    sendKey(dlg.focusWidget(), Qt::Key_Up);
    EXPECT_EQ(dlg.focusWidget(), dlg.Button(TbvxMessageDlg::HelpPanel));

    sendKey(dlg.focusWidget(), Qt::Key_F1);
    // The callback is handed the dialog itself and not the Help button.
    EXPECT_EQ(helpSender, &dlg);
    EXPECT_TRUE(dlg.isVisible()) << "help does not close the dialog";
}

// ---- The real boxes, answered by pressing their buttons ----

TEST_F(MessageBoxes, CheckDialogReturnsTheBoxStateAndTheButton)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    bool checked = false;
    bool inspected = false;
    // Set up before the call that blocks. Capturing locals by reference holds because they outlive
    // that call, during which the action runs.
    whenModal([&](QWidget *modal) {
        auto *dlg = qobject_cast<TbvxMessageDlg *>(modal);
        // A window of another kind is closed all the same, so the blocked call can return;
        // inspected stays false and the test then fails instead of hanging.
        if (!dlg) {
            modal->close();
            return;
        }
        inspected = true;
        EXPECT_EQ(dlg->parentWidget(), &form);
        EXPECT_EQ(dlg->windowTitle(), u"Подтверждение"_qs);
        EXPECT_EQ(dlg->PromptType(), ptQuestion);
        EXPECT_TRUE(dlg->CheckBoxVisible());
        EXPECT_EQ(dlg->CheckBoxCaption(), u"Повторить ответ для всех"_qs);
        EXPECT_FALSE(dlg->CheckBoxChecked());
        EXPECT_EQ(dlg->Button(bvx_mbYes)->text(), u"Да"_qs);
        EXPECT_TRUE(dlg->Button(bvx_mbYes)->isVisible());
        EXPECT_FALSE(dlg->Button(bvx_mbCancel)->isVisible());
        EXPECT_LE(dlg->width(), 400);
        // The check box comes before the button, as pressing Yes closes the dialog and settles
        // both answers.
        dlg->findChild<QCheckBox *>(u"cbxToAll"_qs)->click();
        dlg->Button(bvx_mbYes)->click();
    });
    const int result = ConfirmationDlgCheck(edit, u"Удалить услугу «Интернет»?"_qs, checked, {bvx_mbYes, bvx_mbNo});
    EXPECT_TRUE(inspected);
    EXPECT_EQ(result, mrYes);
    EXPECT_TRUE(checked);
}

TEST_F(MessageBoxes, AVeryLongMessageStaysInsideTheWorkArea)
{
    QString message;
    for (int i = 0; i < 3000; ++i)
        message += u"строка%1 "_qs.arg(i);
    // The bounds are taken from the screen the test runs on: half its usable width, and its usable
    // height less 100 pixels.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    bool inspected = false;
    whenModal([&](QWidget *modal) {
        inspected = true;
        EXPECT_LE(modal->width(), area.width() / 2);
        EXPECT_LE(modal->height(), area.height() - 100);
        // Three buttons of 86 pixels need 258, so the limit on width must not squeeze them out.
        EXPECT_GE(modal->width(), 3 * 86);
        if (auto *dlg = qobject_cast<TbvxMessageDlg *>(modal))
            dlg->Button(bvx_mbIgnore)->click();
        else
            modal->close();
    });
    EXPECT_EQ(ShowMessageDlg(nullptr, u"Отчёт"_qs, message, {bvx_mbAbort, bvx_mbRetry, bvx_mbIgnore}, ptWarning),
              mrIgnore);
    EXPECT_TRUE(inspected);
}

TEST_F(MessageBoxes, TheMessageBoxShowsPlainTextRussianButtonsAndItsDefault)
{
    bool inspected = false;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            modal->close();
            return;
        }
        inspected = true;
        EXPECT_EQ(box->windowTitle(), u"Подтверждение"_qs);
        EXPECT_EQ(box->text(), u"Сохранить <b>изменения</b>?"_qs);
        // The tags are part of the message and have to appear as typed; in its automatic mode Qt
        // could read them as formatting.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->buttons().size(), 3);
        // Stops the action before the click at its end would use a null button.
        ASSERT_NE(boxButton(box, u"Нет"_qs), nullptr);
        EXPECT_NE(boxButton(box, u"Да"_qs), nullptr);
        EXPECT_NE(boxButton(box, u"Отмена"_qs), nullptr);
        // MB_DEFBUTTON2 means the second of Yes, No and Cancel, hence No.
        EXPECT_EQ(box->defaultButton(), boxButton(box, u"Нет"_qs));
        boxButton(box, u"Нет"_qs)->click();
    });
    EXPECT_EQ(MsgConfirm(nullptr, u"Сохранить <b>изменения</b>?"_qs, MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_TRUE(inspected);

    // Set back so that the first box cannot vouch for the second.
    inspected = false;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            modal->close();
            return;
        }
        inspected = true;
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->buttons().size(), 1);
        // Closed without pressing a button: a QMessageBox with a single button treats that one as
        // its escape button, so the call still returns IDOK.
        box->close();
    });
    EXPECT_EQ(MsgError(nullptr, u"Ошибка смены пароля"_qs), IDOK) << "a box with OK alone closes with OK";
    EXPECT_TRUE(inspected);
}
