/*
 * Checks what message boxes answer when no sink is installed and what reaches a sink when there is
 * one. The fixture removes the current sink before a test and puts it back afterwards, so tests do
 * not affect each other through it. With no sink the answer follows from the buttons of the
 * request. With recordingSink installed, the request is copied to g_seen and the caller gets
 * g_answer, which a test must set before the call.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/message_sink.h"

#include <QObject>

namespace {

TMessageBoxRequest g_seen;
int g_answer = 0;

int recordingSink(TMessageBoxRequest &request)
{
    g_seen = request;
    return g_answer;
}

class MessageSink : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = SetMessageSink(nullptr); }
    void TearDown() override { SetMessageSink(m_previous); }

private:
    TMessageSink m_previous = nullptr;
};

} // namespace

TEST_F(MessageSink, WithoutAUserNothingIsConfirmed)
{
    // The default button has no say: MB_OKCANCEL with MB_DEFBUTTON1 still gives IDCANCEL. A box
    // with OK alone gives IDOK, as there is no other answer.
    const struct
    {
        int flags;
        int expected;
    } boxes[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON1, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_RETRYCANCEL | MB_ICONWARNING, IDCANCEL},
    };
    for (const auto &c : boxes) {
        EXPECT_EQ(MsgBox(nullptr, u"Удалить?"_qs, u"Вопрос"_qs, c.flags), c.expected) << c.flags;
    }
    EXPECT_EQ(MsgConfirm(nullptr, u"Удалить?"_qs, MB_YESNO | MB_DEFBUTTON1), IDNO);
    EXPECT_EQ(MsgError(nullptr, u"Сбой"_qs), IDOK);

    // The message dialog answers as its close box would.
    const struct
    {
        TbvxMsgButtons buttons;
        int expected;
    } dialogs[] = {
        {{bvx_mbOK}, mrOk},
        {{bvx_mbYes, bvx_mbNo}, mrNo},
        {{bvx_mbYes, bvx_mbNo, bvx_mbCancel}, mrCancel},
        {{bvx_mbAbort, bvx_mbRetry, bvx_mbIgnore}, mrAbort},
        {{bvx_mbRetry, bvx_mbIgnore}, mrRetry},
        {{}, mrCancel},
    };
    for (const auto &c : dialogs) {
        TMessageBoxRequest request;
        request.Kind = TMessageRequestKind::MessageDialog;
        request.Buttons = c.buttons;
        EXPECT_EQ(RequestMessage(request), c.expected) << int(c.buttons.Bits());
    }
}

TEST_F(MessageSink, TheCaptionedBoxesReachTheSinkWithTheirIconAdded)
{
    SetMessageSink(&recordingSink);
    QObject dataModule;
    const struct
    {
        int (*routine)(QObject *, const QString &, int);
        QString caption;
        int icon;
    } cases[] = {
        {&MsgConfirm, u"Подтверждение"_qs, MB_ICONQUESTION},
        {&MsgWarning, u"Внимание"_qs, MB_ICONWARNING},
        {&MsgInfo, u"Информация"_qs, MB_ICONINFORMATION},
        {&MsgError, u"Ошибка"_qs, MB_ICONERROR},
    };
    for (const auto &c : cases) {
        g_answer = IDYES;
        // Clears what the previous routine recorded, so one that did not reach the sink cannot
        // pass on old values.
        g_seen = TMessageBoxRequest();
        // The markup and the %s must arrive unchanged, as the text is neither formatted nor
        // escaped on the way.
        EXPECT_EQ(c.routine(&dataModule, u"Текст <b>%s</b>"_qs, MB_YESNOCANCEL | MB_DEFBUTTON3), IDYES);
        EXPECT_EQ(g_seen.Kind, TMessageRequestKind::MessageBox);
        EXPECT_EQ(g_seen.Component, &dataModule);
        EXPECT_EQ(g_seen.Caption, c.caption);
        EXPECT_EQ(g_seen.Text, u"Текст <b>%s</b>"_qs);
        EXPECT_EQ(g_seen.ButtonSet(), MB_YESNOCANCEL);
        EXPECT_EQ(g_seen.Icon(), c.icon);
        // The index counts from 0, so MB_DEFBUTTON3 gives 2.
        EXPECT_EQ(g_seen.DefaultButtonIndex(), 2);
    }

    g_answer = IDRETRY;
    EXPECT_EQ(MsgBox(nullptr, u"t"_qs, u"Свой заголовок"_qs, MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(g_seen.Caption, u"Свой заголовок"_qs);
    EXPECT_EQ(g_seen.Flags, MB_RETRYCANCEL) << "MsgBox adds no icon";
}
