// The choice of the metadata document: app.xml when asked for, an .xmb beside the program when
// strictly newer in DOS file-age resolution, else the embedded resource; and never a document
// from the current folder.
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/metadata_source.h"
#include "containers/xmb_writer.h"
#include "error_text.h"
#include "ground/exceptions.h"
#include "qt_printers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace bvxtest;

namespace {

// Builds a small XMB document with a single element under the root. The tests give that element a
// different name for each source, so the name of the loaded root element tells which source was
// chosen.
QByteArray XMBWithTop(const QByteArray &top)
{
    TbuXMLDocument doc("<MEM>", "1.0", "WINDOWS-1251", false);
    doc.Root()->AddChild(itElement, top, {});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXMBDocument(doc, &buffer);
    return buffer.data();
}

// A program folder with a stand-in executable whose last-write time is fixed.
class MetadataSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("bin")));
        FExe = FDir.filePath(QStringLiteral("bin/bxClients"));
        WriteFile(FExe, "program", kExeTime);
    }

    // An ASSERT in here leaves only this helper and not the test that calls it.
    static void WriteFile(const QString &path, const QByteArray &data, const QDateTime &modified)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Closed before the time is set, so that no pending write can change it afterwards. The
        // file is then opened for reading, because opening it for writing again would empty it.
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        f.close();
    }

    TMetadataSourceOptions Options()
    {
        TMetadataSourceOptions o;
        o.ExecutablePath = FExe;
        // Stands in for the embedded resource and notes the name it was asked for. Both handlers
        // capture the fixture, so the options must not outlive it.
        o.ResourceLoader = [this](const QString &name) -> std::unique_ptr<QIODevice> {
            FResourceAsked = name;
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(XMBWithTop("resource"));
            return buffer;
        };
        o.Debug = [this](const QString &line) { FDebug << line; };
        return o;
    }

    QByteArray TopOf(const TMetadataSourceOptions &o)
    {
        const auto doc = LoadMetadataDocument(o);
        // A document without a root element gives a name that matches no expectation, so the check
        // fails without a null pointer being read.
        return doc->RootElement() ? doc->RootElement()->TagName() : QByteArray("<none>");
    }

    // Cleaned so that the result can be compared as text with the paths in the debug lines.
    QString Path(const QString &relative) const { return QDir::cleanPath(FDir.filePath(relative)); }

    // An even second, away from any daylight-saving change.
    const QDateTime kExeTime = QDateTime(QDate(2026, 3, 11), QTime(10, 0, 0), Qt::LocalTime);
    QTemporaryDir FDir;
    QString FExe;
    QStringList FDebug;
    QString FResourceAsked;
};

} // namespace

TEST_F(MetadataSource, ChoosesTheSourceInItsOrder)
{
    struct Case
    {
        const char *what;
        bool useXml;
        bool appXml;
        std::optional<int> xmbSeconds; // the .xmb's time against the executable's
        int exeSeconds;                // shift of the executable's own time
        QByteArray top;
    } cases[] = {
        {"nothing beside the program", false, false, {}, 0, "resource"},
        {"app.xml without usexml", false, true, {}, 0, "resource"},
        {"app.xml with usexml wins over a newer .xmb", true, true, 10, 0, "text"},
        {"usexml without app.xml falls to the .xmb", true, false, 10, 0, "override"},
        {"an .xmb two seconds newer", false, false, 2, 0, "override"},
        {"an .xmb one second newer, in the same two-second step", false, false, 1, 0, "resource"},
        {"an .xmb as old as the program", false, false, 0, 0, "resource"},
        {"an older .xmb", false, false, -3600, 0, "resource"},
        {"one second newer, across a two-second step", false, false, 1, 1, "override"},
    };
    for (const Case &c : cases) {
        // The rows share one folder, so files left by the row before would change the choice.
        QFile::remove(Path("bin/app.xml"));
        QFile::remove(Path("bin/bxClients.xmb"));
        // File ages count in two-second steps. With the program at 10:00:00, an .xmb of 10:00:01
        // falls into the same step and is not newer. Shift the program by one second and the pair
        // is 10:00:01 and 10:00:02, in different steps, so the .xmb wins with the same one-second
        // lead.
        WriteFile(FExe, "program", kExeTime.addSecs(c.exeSeconds));
        if (c.appXml)
            WriteFile(Path("bin/app.xml"), "<?xml version=\"1.0\"?><text><!-- dropped --></text>", kExeTime);
        if (c.xmbSeconds)
            WriteFile(Path("bin/bxClients.xmb"), XMBWithTop("override"), kExeTime.addSecs(c.exeSeconds + *c.xmbSeconds));
        FDebug.clear();
        TMetadataSourceOptions o = Options();
        o.UseXml = c.useXml;
        const auto doc = LoadMetadataDocument(o);
        ASSERT_NE(doc->RootElement(), nullptr) << c.what;
        EXPECT_EQ(doc->RootElement()->TagName(), c.top) << c.what;
        const QString line = c.top == "text"       ? "load dictionary from " + Path("bin/app.xml")
                             : c.top == "override" ? "load dictionary from " + Path("bin/bxClients.xmb")
                                                   : QStringLiteral("load dictionary from resource");
        // Comparing the whole list also checks that a load reports one source and does not mention
        // those it passed over.
        EXPECT_EQ(FDebug, QStringList{line}) << c.what;
        if (c.top == "text") { // comments dropped
            EXPECT_EQ(doc->RootElement()->ChildrenCount(), 0);
        }
    }
}

TEST_F(MetadataSource, AProgramThatTakesNoOverrideFileReadsItsResource)
{
    WriteFile(FExe, "program", kExeTime);
    // A minute newer than the program, so it would win if override files were allowed.
    WriteFile(Path("bin/bxClients.xmb"), XMBWithTop("override"), kExeTime.addSecs(60));
    TMetadataSourceOptions o = Options();
    o.UseOverrideFile = false;
    EXPECT_EQ(TopOf(o), "resource");
    // The text document of the debug setting still comes first.
    WriteFile(Path("bin/app.xml"), "<?xml version=\"1.0\"?><text/>", kExeTime);
    o.UseXml = true;
    EXPECT_EQ(TopOf(o), "text");
}

TEST_F(MetadataSource, TheExtensionOfTheProgramIsReplaced)
{
    // The name has two dots and only the last part is an extension: bx.clients.exe leads to
    // bx.clients.xmb and not to bx.xmb.
    FExe = Path("bin/bx.clients.exe");
    WriteFile(FExe, "program", kExeTime);
    WriteFile(Path("bin/bx.clients.xmb"), XMBWithTop("override"), kExeTime.addSecs(4));
    EXPECT_EQ(TopOf(Options()), "override");
}

TEST_F(MetadataSource, NeverFromTheCurrentFolder)
{
    // The current folder holds newer override documents; the program's folder holds none.
    ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("cwd")));
    WriteFile(Path("cwd/app.xml"), "<text/>", kExeTime.addSecs(60));
    WriteFile(Path("cwd/bxClients.xmb"), XMBWithTop("override"), kExeTime.addSecs(60));
    // The current folder belongs to the whole process. The results are collected first and the
    // folder is put back before they are checked.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path("cwd")));
    TMetadataSourceOptions o = Options();
    o.UseXml = true;
    const QByteArray fromAbsolute = TopOf(o);
    // A program path without its folder must not be read as relative to the current one.
    o.ExecutablePath = QStringLiteral("bxClients");
    // Read as relative, this name would lead to the newer bxClients.xmb in the current folder. It
    // is refused with an error instead of falling back to the resource.
    const QString relativeExe = MessageOf([&] { LoadMetadataDocument(o); });
    o.ExecutablePath = FExe;
    // The same rule holds for an explicit folder, even though the program path is absolute again.
    o.MetadataFolder = QStringLiteral(".");
    const QString relativeFolder = MessageOf([&] { LoadMetadataDocument(o); });
    QDir::setCurrent(saved);

    EXPECT_EQ(fromAbsolute, "resource");
    EXPECT_EQ(relativeExe, "The program path \"bxClients\" is not absolute");
    EXPECT_EQ(relativeFolder, "The metadata folder \".\" is not absolute");
}

TEST_F(MetadataSource, AnExplicitFolderTakesThePlaceOfTheProgramsFolder)
{
    ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("meta")));
    // Both files are newer than the program, so the element name shows which folder was used. The
    // explicit folder changes only the place: the file name and the time to beat still come from
    // the program.
    WriteFile(Path("bin/bxClients.xmb"), XMBWithTop("beside"), kExeTime.addSecs(10));
    WriteFile(Path("meta/bxClients.xmb"), XMBWithTop("override"), kExeTime.addSecs(10));
    TMetadataSourceOptions o = Options();
    o.MetadataFolder = Path("meta");
    EXPECT_EQ(TopOf(o), "override");
    EXPECT_EQ(FDebug, QStringList{"load dictionary from " + Path("meta/bxClients.xmb")});

    WriteFile(Path("meta/app.xml"), "<text/>", kExeTime);
    o.UseXml = true;
    EXPECT_EQ(TopOf(o), "text");
}

TEST_F(MetadataSource, TheResource)
{
    TMetadataSourceOptions o = Options();
    o.ResourceName = QStringLiteral("OTHER_XMB");
    EXPECT_EQ(TopOf(o), "resource");
    EXPECT_EQ(FResourceAsked, "OTHER_XMB");

    // A loader that returns no device means that the resource does not exist, and the error names
    // it.
    o.ResourceLoader = [](const QString &) { return std::unique_ptr<QIODevice>(); };
    EXPECT_EQ(MessageOf([&] { LoadMetadataDocument(o); }), "Resource OTHER_XMB not found");
    // Without a loader the Qt resource is asked, and this test program embeds none.
    o.ResourceLoader = nullptr;
    o.ResourceName = QStringLiteral("BROVIX_XMB");
    EXPECT_EQ(OpenQtResource(o.ResourceName), nullptr);
    EXPECT_EQ(MessageOf([&] { LoadMetadataDocument(o); }), "Resource BROVIX_XMB not found");
    EXPECT_EQ(FDebug.last(), "load dictionary from resource");
}

TEST_F(MetadataSource, TheReadersErrorsPassThrough)
{
    // Once a source is chosen, its error reaches the caller; a broken .xmb is not skipped in
    // favour of the resource.
    WriteFile(Path("bin/bxClients.xmb"), "XMB0garbage", kExeTime.addSecs(10));
    EXPECT_EQ(MessageOf([&] { LoadMetadataDocument(Options()); }), "XML:BIN: Invalid Signature");
    WriteFile(Path("bin/app.xml"), "<text>", kExeTime);
    TMetadataSourceOptions o = Options();
    // The broken .xmb is still there, but app.xml comes first when asked for, so the message is
    // now that of the text reader for an unclosed element.
    o.UseXml = true;
    EXPECT_EQ(MessageOf([&] { LoadMetadataDocument(o); }), "Error in XML");
    o.ResourceLoader = [](const QString &) {
        auto buffer = std::make_unique<QBuffer>();
        // The signature is accepted, but the stream ends right after it, so the failure is a read
        // error and not an invalid signature.
        buffer->setData("XMB1");
        return std::unique_ptr<QIODevice>(std::move(buffer));
    };
    o.UseXml = false;
    // Without this the broken .xmb would be chosen again and its error would hide the one expected
    // from the resource.
    QFile::remove(Path("bin/bxClients.xmb"));
    EXPECT_EQ(MessageOf([&] { LoadMetadataDocument(o); }), "Stream read error");
}

TEST_F(MetadataSource, WithoutAPathTheRunningProgramIsTheExecutable)
{
    TMetadataSourceOptions o = Options();
    // An empty path is accepted, unlike a relative one: the running test program takes its place.
    // With no override files beside that program, the resource is read.
    o.ExecutablePath.clear();
    o.UseXml = true;
    EXPECT_EQ(TopOf(o), "resource");
    EXPECT_EQ(FDebug, QStringList{"load dictionary from resource"});
    EXPECT_TRUE(QDir::isAbsolutePath(QCoreApplication::applicationFilePath()));
}
