// Exceptions that escape an event handler: shown through the session's handler (or a plain
// error box without a session), never ending the program; the silent abort stays silent.
#include <gtest/gtest.h>

#include "message_boxes.h"
#include "private_home.h"

#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>

using bvxtest::Boxes;
using bvxtest::SinkGuard;

namespace {

// Collects the texts of the boxes seen so far, and checks on the way that each was shown as an
// error.
QStringList errorTexts()
{
    QStringList texts;
    for (const TMessageBoxRequest &r : Boxes::seen) {
        EXPECT_EQ(r.Icon(), MB_ICONERROR) << r.Text.toStdString();
        texts << r.Text;
    }
    return texts;
}

// The second exception is thrown while the first is being handled, with a plain throw and no
// std::throw_with_nested. The last part of the test below expects both texts in one box.
void raiseNested()
{
    try {
        throw EbvxException(QStringLiteral("нет связи с сервером"));
    } catch (const std::exception &) {
        throw EbvxException(QStringLiteral("Не удалось сохранить договор"));
    }
}

} // namespace

TEST(ApplicationExceptions, EscapingExceptionsAreShownAndTheEventCountsAsNotHandled)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    // A session left over from elsewhere would turn the rows without a session into rows with one.
    ASSERT_EQ(CurrentConnection(), nullptr);

    struct Case
    {
        const char *name;
        bool withSession;
        std::function<bool()> deliver;
        bool result;
        QStringList shown;
    };
    // The lambdas that only throw need "-> bool": their deduced type would be void, which
    // std::function<bool()> does not accept. Whatever escapes gives false; an abort also leaves
    // the list of shown texts empty.
    const Case cases[] = {
        {"delivered", false, [] { return true; }, true, {}},
        {"no session", false, []() -> bool { throw EbvxException(QStringLiteral("boom")); }, false, {"boom"}},
        {"silent abort, no session", false, []() -> bool { Abort(); }, false, {}},
        {"not a std::exception", false, []() -> bool { throw 42; }, false, {"Unknown exception"}},
        {"session", true, []() -> bool { throw EbvxException(QStringLiteral("boom")); }, false, {"boom"}},
        {"silent abort, session", true, []() -> bool { Abort(); }, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one row only, so the next row starts without a session unless it asks for one.
        std::unique_ptr<TBrovixConnection> session;
        if (c.withSession)
            session = std::make_unique<TBrovixConnection>(QStringList{QStringLiteral("test")});
        // Made anew for each row, since the texts are compared with this row's alone.
        SinkGuard boxes(IDOK);
        EXPECT_EQ(DeliverCatchingExceptions(c.deliver), c.result);
        EXPECT_EQ(errorTexts(), c.shown);
    }

    // Through the session the user reads every level of a wrapped error.
    TBrovixConnection session(QStringList{QStringLiteral("test")});
    SinkGuard boxes(IDOK);
    EXPECT_FALSE(DeliverCatchingExceptions([]() -> bool {
        raiseNested();
        return true;
    }));
    // Both levels must arrive in a single box; the ASSERT also protects the access to element 0
    // below.
    ASSERT_EQ(Boxes::seen.size(), 1);
    EXPECT_TRUE(Boxes::seen[0].Text.contains(QStringLiteral("Не удалось сохранить договор")));
    EXPECT_TRUE(Boxes::seen[0].Text.contains(QStringLiteral("нет связи с сервером")));
}

TEST(ApplicationTexts, QtsOwnButtonsSpeakRussian)
{
    // Stops here if the translation cannot be installed, as the captions below would then fail for
    // a less obvious reason.
    ASSERT_TRUE(InstallQtRussianTexts(qApp)) << "Qt's Russian translation (qtbase_ru.qm) is not installed";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Закрыть"));
}
