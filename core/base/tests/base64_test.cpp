#include <gtest/gtest.h>

#include "base/base64.h"

#include <QList>

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[plain, encoded] : cases) {
        EXPECT_EQ(MimeEncode(plain), QByteArray(encoded)) << plain;
        EXPECT_EQ(MimeDecode(encoded), QByteArray(plain)) << encoded;
    }
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    EXPECT_EQ(MimeDecode(MimeEncode(all)), all);
}

TEST(Base64, LinesOf76CharactersSeparatedByCrLf)
{
    const QByteArray b57(57, 'x'), b58(58, 'x'), b114(114, 'x');
    EXPECT_EQ(MimeEncode(b57).size(), 76) << "a full line has no break after it";
    EXPECT_FALSE(MimeEncode(b57).contains('\r'));

    const QByteArray e58 = MimeEncode(b58);
    ASSERT_EQ(e58.size(), 76 + 2 + 4);
    EXPECT_EQ(e58.mid(76, 2), QByteArray("\r\n"));
    EXPECT_EQ(e58.left(76), MimeEncode(b57));

    const QList<QByteArray> lines = MimeEncode(b114).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], MimeEncode(b57) + "\r");
    EXPECT_EQ(lines[1], MimeEncode(b57));
    EXPECT_EQ(MimeDecode(MimeEncode(b114)), b114);
}

TEST(Base64, DecodeSkipsWhatIsOutsideTheAlphabet)
{
    EXPECT_EQ(MimeDecode("Zm9v\r\nYmFy"), QByteArray("foobar"));
    EXPECT_EQ(MimeDecode(" Zm 9v*Y\tg== "), QByteArray("foob"));
    EXPECT_EQ(MimeDecode("Zg==Zm9v"), QByteArray("f")) << "padding ends the data";
    EXPECT_EQ(MimeDecode("Zm9"), QByteArray("fo")) << "a short last group keeps its whole bytes";
    EXPECT_EQ(MimeDecode("Z"), QByteArray());
}
