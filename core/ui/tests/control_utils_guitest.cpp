/*
 * Checks free helper functions on real Qt objects: bringing a control on a hidden tab page into
 * view, switching and styling groups of controls, telling which links may be opened, setting a
 * combo box's index with a known number of change signals, and reading pictures from streams. The
 * tests share no fixture; each builds its own objects and reads the results back through Qt's
 * properties. Within a test, later checks often rely on the state left by earlier ones, so the
 * order of the steps matters.
 */
#include <gtest/gtest.h>

#include "ui/control_utils.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtEndian>

TEST(ControlUtils, FocusAControlOnAHiddenPage)
{
    QWidget window;
    auto *tabs = new QTabWidget(&window);
    auto *page1 = new QWidget;
    auto *page2 = new QWidget;
    tabs->addTab(page1, u"1"_qs);
    tabs->addTab(page2, u"2"_qs);
    auto *edit = new QLineEdit(page2);
    auto *label = new QLabel(page2);
    window.show();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(ShowAndFocusControl(edit));
    EXPECT_EQ(tabs->currentIndex(), 1);
    // Back to the first page, so that the next call has a page to switch to.
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(ShowAndFocusControl(label)) << "a label takes no focus";
    EXPECT_EQ(tabs->currentIndex(), 1) << "its page is shown all the same";
    EXPECT_FALSE(ShowAndFocusControl(nullptr));
    EXPECT_EQ(GetRealParentForm(edit), &window);
}

TEST(ControlUtils, GroupsOfControlsAndActions)
{
    QWidget parent;
    auto *a = new QLineEdit(&parent);
    auto *b = new QLineEdit(&parent);
    auto *inner = new QLineEdit(b);
    QAction action;
    // The list may mix widgets and actions, and a null entry is skipped.
    SetControlsEnabled({a, nullptr, &action}, false);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(action.isEnabled());
    SetControlEnabled(b, false, true);
    // Enabling b again would also enable a child that was disabled only through its parent. inner
    // stays disabled because the recursive call set it explicitly.
    b->setEnabled(true);
    EXPECT_FALSE(inner->isEnabled()) << "recursive: the child's own state is set too";
    SetControlsVisible({a, &action}, false);
    // isHidden and not isVisible: the parent is never shown, so isVisible would be false for its
    // children in any case.
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(action.isVisible());

    a->setGeometry(0, 0, 10, 20);
    b->setGeometry(0, 0, 10, 30);
    SetControlVisible(a, true);
    // 20 + 30 = 50 while both are shown; with a hidden only the 30 of b remain. inner lies inside
    // b and adds nothing.
    EXPECT_EQ(GetChildrenHeight(&parent), 50);
    SetControlVisible(a, false);
    EXPECT_EQ(GetChildrenHeight(&parent), 30);

    QLabel label;
    MakeLabelsBold({&label});
    MakeControlsUnderlined({&label});
    SetControlsFontHeight({&label}, 17);
    SetControlsFontColor({&label}, Qt::red);
    EXPECT_TRUE(label.font().bold());
    EXPECT_TRUE(label.font().underline());
    // The height is set in pixels, not in points.
    EXPECT_EQ(label.font().pixelSize(), 17);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST(ControlUtils, LinkLabelsOpenOnlyWebAndMailLinks)
{
    struct Case { QString text; bool opens; };
    for (const Case &c : {Case{u"https://example.ru/a?b=1"_qs, true}, Case{u"http://example.ru"_qs, true},
                          Case{u"mailto:support@example.ru"_qs, true}, Case{u"file:///etc/passwd"_qs, false},
                          Case{u"javascript:alert(1)"_qs, false}, Case{u"/usr/bin/xterm"_qs, false},
                          Case{u"rm -rf ~"_qs, false}, Case{u"ftp://example.ru"_qs, false},
                          Case{u"http://"_qs, false}, Case{u""_qs, false}})
        EXPECT_EQ(IsOpenableLink(c.text), c.opens) << c.text.toStdString();

    QLabel plain, hover;
    MakeLinkLabels({&plain, &hover}, false);
    EXPECT_TRUE(plain.font().underline());
    EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);
    // hover was underlined by the call before. The second call, with true, takes the line away and
    // shows it only while the pointer is over the label.
    MakeLinkLabels({&hover}, true);
    EXPECT_FALSE(hover.font().underline());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&hover, &enter);
    EXPECT_TRUE(hover.font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&hover, &leave);
    EXPECT_FALSE(hover.font().underline());
}

TEST(ControlUtils, ComboIndexAndOneChangeSignal)
{
    QComboBox combo;
    combo.addItems({u"a"_qs, u"b"_qs, u"c"_qs});
    int changes = 0;
    // Connected after addItems, because filling an empty combo box already moves its index from -1
    // to 0 and would be counted.
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
    SetComboItemIndex(&combo, 10);
    EXPECT_EQ(combo.currentIndex(), 2) << "past the end: the last item";
    EXPECT_EQ(changes, 1);
    SetComboItemIndex(&combo, 2);
    EXPECT_EQ(changes, 1) << "no change, no signal";
    // The third argument asks for the signal even though the index stays at 2.
    SetComboItemIndex(&combo, 2, true);
    EXPECT_EQ(changes, 2);
    FireComboChange(&combo);
    EXPECT_EQ(changes, 3);
}

TEST(ControlUtils, PicturesFromStreams)
{
    QImage source(4, 3, QImage::Format_RGB32);
    source.fill(Qt::green);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        source.save(&b, "PNG");
    }
    // Starts as a valid picture, so that isNull() after the failed load shows that a failure
    // clears it.
    QImage picture(1, 1, QImage::Format_RGB32);

    QByteArray empty;
    QBuffer emptyStream(&empty);
    emptyStream.open(QIODevice::ReadOnly);
    EXPECT_EQ(LoadGraphicFromStream(picture, emptyStream, true), E_INVALIDARG_RESULT);
    EXPECT_TRUE(picture.isNull());

    QBuffer pngStream(&png);
    pngStream.open(QIODevice::ReadOnly);
    EXPECT_EQ(LoadGraphicFromStream(picture, pngStream, true), S_OK_RESULT);
    EXPECT_EQ(picture.size(), QSize(4, 3));

    // Behind a stored graphic's header, and from the stream's position.
    QByteArray stored(8, 0);
    qToLittleEndian<quint16>(1, stored.data());
    qToLittleEndian<quint16>(256, stored.data() + 2);
    qToLittleEndian<quint32>(quint32(png.size()), stored.data() + 4);
    QByteArray prefixed = QByteArray("xyz") + stored + png;
    QBuffer prefixedStream(&prefixed);
    prefixedStream.open(QIODevice::ReadOnly);
    // Skips "xyz". The call with false has to read from here; from the start of the stream it
    // would meet those three bytes first.
    prefixedStream.seek(3);
    EXPECT_EQ(LoadGraphicFromStream(picture, prefixedStream, false), S_OK_RESULT);
    EXPECT_EQ(picture.size(), QSize(4, 3));

    QByteArray junk("not a picture at all");
    QBuffer junkStream(&junk);
    junkStream.open(QIODevice::ReadOnly);
    EXPECT_EQ(LoadGraphicFromStream(picture, junkStream, true), E_INVALIDARG_RESULT);
    // The picture still held the 4 by 3 image of the last success, so unreadable data clears it
    // too.
    EXPECT_TRUE(picture.isNull());
}
