// The one-page HTML viewer: the actions follow the text, the document's title wins over the
// caller's caption, copy takes the whole text when nothing is selected, saving writes UTF-8.
#include "shell/html_view.h"
#include "shell/html_pages_viewer.h"

#include "private_home.h"
#include "shots.h"
#include "ui/html_print_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {

class HtmlView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
    }
    void TearDown() override { OnShowHTMLView() = nullptr; }
    // What ShowHTMLView shows, as the user finds it.
    struct TSeen
    {
        QString Caption;
        bool Preview = false, Print = false, Save = false, Copy = false;
    };
    TSeen Show(const QString &Caption, const QString &Text)
    {
        TSeen seen;
        OnShowHTMLView() = [&](TfrmHTMLView *w) {
            w->show();
            seen = {w->windowTitle(), w->tbxPreview->isEnabled(), w->tbxPrint->isEnabled(), w->tbxSave->isEnabled(),
                    w->acCopy->isEnabled()};
        };
        ShowHTMLView(nullptr, Caption, Text);
        return seen;
    }
    QTemporaryDir home;
};

TEST_F(HtmlView, CaptionAndActionsFollowTheText)
{
    const TSeen empty = Show(QString(), QString());
    EXPECT_EQ(empty.Caption, u"Просмотр"_qs);
    EXPECT_FALSE(empty.Preview || empty.Print || empty.Save || empty.Copy);

    const TSeen plain = Show(u"Результат генерации"_qs, u"<ul><li>Счет.pdf</li></ul>"_qs);
    EXPECT_EQ(plain.Caption, u"Результат генерации"_qs);
    EXPECT_TRUE(plain.Preview && plain.Print && plain.Save && plain.Copy);

    const TSeen titled = Show(u"Результат генерации"_qs, u"<html><head><title>Протокол</title></head><body>x</body></html>"_qs);
    EXPECT_EQ(titled.Caption, u"Протокол"_qs);
}

TEST_F(HtmlView, CopyWithoutSelectionTakesEverythingAndLeavesNothingSelected)
{
    TfrmHTMLView w;
    w.SetHTMLText(u"<p>Первая строка</p><p><b>Вторая</b> строка</p>"_qs);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.htInfo->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(w.htInfo, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *m = QApplication::clipboard()->mimeData();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text(), u"Первая строка\nВторая строка"_qs);
    EXPECT_TRUE(m->html().contains(u"Вторая"_qs));
    EXPECT_FALSE(w.htInfo->textCursor().hasSelection());

    // A selection is copied alone.
    QTextCursor c = w.htInfo->textCursor();
    c.setPosition(0);
    c.setPosition(6, QTextCursor::KeepAnchor);
    w.htInfo->setTextCursor(c);
    w.acCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), u"Первая"_qs);
    EXPECT_FALSE(w.htInfo->textCursor().hasSelection());
}

TEST_F(HtmlView, SavesTheTextAsUtf8)
{
    TfrmHTMLView w;
    const QString text = u"<html><body>Ошибка при генерации «Счет»</body></html>"_qs;
    w.SetHTMLText(text);
    w.LoadText();
    const QString path = home.filePath(u"r.htm"_qs);
    w.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text.toUtf8());
}

TEST_F(HtmlView, HtmlViewShot)
{
    TfrmHTMLView w;
    w.setWindowTitle(u"Результат генерации"_qs);
    w.SetHTMLText(u"<html><head><title>Результат генерации</title></head><body><ul>"
                  "<li>Счет за ноябрь.pdf</li>"
                  "<li> <i><font color=\"Fuchsia\">Не удалось подготовить форму Детализация</font></i></li>"
                  "</ul></body></html>"_qs);
    w.resize(700, 320);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    bvxtest::SaveShot(&w, u"html_view"_qs);
}

} // namespace

TEST_F(HtmlView, PrintsThroughTheSharedHtmlPrintingInPortrait)
{
    TfrmHTMLView w;
    w.SetHTMLText(u"<html><body>Протокол</body></html>"_qs);
    w.LoadText();
    HtmlPrinter().setPageOrientation(QPageLayout::Landscape);
    int asked = 0;
    const auto kept = HtmlPrintDialogHook;
    HtmlPrintDialogHook = [&](QWidget *, QPrinter &, int, int) {
        ++asked;
        return false;
    };
    w.acPrintExecute();
    HtmlPrintDialogHook = kept;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(HtmlPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}
