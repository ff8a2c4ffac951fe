// The export files of the four format versions over a small fixture of clients, byte by byte
// against the golden files beside this test; and the run rules around them: the files and
// queries of one chosen 2.0 object, the bank column, names that would meet, a folder that is
// not there, the active-contract filter and the export of chosen resources.
#include "client_objects_dm.h"

#include "interception/data/sorm_export.h"

#include "ui/data_module.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "session/address_session.h"

#include "testdb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kGolden = QString::fromUtf8(SORM_TEST_DIR "/golden/");

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

QByteArray Bytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray FromAnsiLines(const QString &Path)
{
    return FromAnsi(Bytes(Path)).toUtf8();
}

QStringList Lines(const QString &Path)
{
    return QString::fromLatin1(Bytes(Path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

class ExportFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (Q("select count(*) from clients where client_id = 9101") == "0") {
            QFile f(QString::fromUtf8(SORM_TEST_DIR "/sorm_fixture.sql"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            Sql(f.readAll().toStdString());
        }
        objtest::StartDM();
        InstallSessionAddressServices();
    }
    void TearDown() override { objtest::StopDM(); }

    TSormExportParams Params(TSormVersion Version) const
    {
        TSormExportParams p;
        p.Version = Version;
        p.Folder = dir.path();
        p.ClientIds = {9101, 9102, 9103};
        p.Today = QDate(2024, 3, 5);
        p.WorkDate = QDate(2024, 3, 5);
        return p;
    }
    TSormExportResult Run(const TSormExportParams &P)
    {
        TSormExport e(DM->DBConnection(), P);
        return e.Run();
    }
    // Every file the run wrote equals its golden file; BROVIX_UPDATE_GOLDEN=1 writes them anew.
    void ExpectGolden(const TSormExportResult &R, const QString &Set)
    {
        const QDir golden(kGolden + Set);
        QStringList written;
        for (const QString &f : R.Files)
            written << QFileInfo(f).fileName();
        written.sort();
        if (qEnvironmentVariableIsSet("BROVIX_UPDATE_GOLDEN")) {
            QDir().mkpath(golden.path());
            for (const QString &f : R.Files) {
                QFile::remove(golden.filePath(QFileInfo(f).fileName()));
                QFile::copy(f, golden.filePath(QFileInfo(f).fileName()));
            }
        }
        EXPECT_EQ(written, golden.entryList(QDir::Files, QDir::Name)) << Set.toStdString();
        for (const QString &f : R.Files) {
            const QByteArray want = Bytes(golden.filePath(QFileInfo(f).fileName()));
            EXPECT_FALSE(want.isEmpty()) << f.toStdString();
            EXPECT_EQ(Bytes(f), want) << f.toStdString();
        }
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ExportFiles, EachVersionWritesItsGoldenFiles)
{
    struct Case
    {
        TSormVersion Version;
        const char *Set;
        QString Divider;
        bool BankRequisites;
        TSormAddressMode AddressMode;
    };
    const Case cases[] = {
        {sv10, "v10", QStringLiteral(";"), true, amAll}, // 1.0 ignores the divider and the options
        {sv11, "v11", QStringLiteral(","), false, amByPhys},
        {sv12, "v12", QStringLiteral(";"), false, amByPhys},
        {sv20, "v20", QStringLiteral(","), true, amByPhys},
        {sv20, "v20_all_addresses", QStringLiteral("|"), false, amAll},
    };
    for (const Case &c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        TSormExportParams p = Params(c.Version);
        p.Divider = c.Divider;
        p.BankRequisites = c.BankRequisites;
        p.AddressMode = c.AddressMode;
        const TSormExportResult r = Run(p);
        EXPECT_EQ(r.Clients, 3) << c.Set;
        ExpectGolden(r, QString::fromLatin1(c.Set));
    }
}

TEST_F(ExportFiles, OneObjectOfFormat20WritesOnlyItsFileAndTheBankColumnFollowsTheOption)
{
    TSormExportParams p = Params(sv20);
    p.ExportObject = soIP;
    p.BankRequisites = false;
    const TSormExportResult r = Run(p);
    ASSERT_EQ(r.Files.size(), 1);
    EXPECT_EQ(QFileInfo(r.Files.at(0)).fileName(), QStringLiteral("20050324.txt"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("10050324.txt"))));
    const QStringList lines = Lines(r.Files.at(0));
    ASSERT_EQ(lines.size(), 3); // the header, a range and a single address
    EXPECT_EQ(lines.at(0).split(u',').size(), 46);
    EXPECT_FALSE(lines.at(0).contains(QStringLiteral("REQ")));
    EXPECT_EQ(r.Rows, 2);
}

TEST_F(ExportFiles, RefusalsComeBeforeAnyFile)
{
    struct Case
    {
        const char *What;
        std::function<void(TSormExportParams &)> Change;
        const char16_t *Message;
    };
    const Case cases[] = {
        {"names that meet", [](TSormExportParams &p) { p.FileNameFormat = QStringLiteral("1|cec|YYMMDD"); },
         u"Внимание. Возможна ошибка при доступе к одному и тому же файлу разных процессов записи."},
        {"empty name sections", [](TSormExportParams &p) { p.FileNameFormat = QStringLiteral("||"); },
         u"Внимание. Возможна ошибка"},
        {"no folder", [](TSormExportParams &p) { p.Folder.clear(); }, u"Укажите папку для файлов."},
        {"missing folder", [&](TSormExportParams &p) { p.Folder = dir.filePath(QStringLiteral("нет")); },
         u"Папка для файлов не найдена"},
        {"empty divider", [](TSormExportParams &p) { p.Divider.clear(); }, u"Укажите разделитель полей"},
        {"quote divider", [](TSormExportParams &p) { p.Divider = QStringLiteral("\""); }, u"Укажите разделитель полей"},
    };
    for (const Case &c : cases) {
        TSormExportParams p = Params(sv20);
        c.Change(p);
        QString message;
        try {
            Run(p);
        } catch (const Exception &e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.startsWith(QString::fromUtf16(c.Message))) << c.What << ": " << message.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << c.What;
    }
    // One object with the same format goes on; a path in a section never leaves the folder.
    TSormExportParams p = Params(sv20);
    p.FileNameFormat = QStringLiteral("../x|cec|YYMMDD");
    p.ExportObject = soEmail;
    const TSormExportResult r = Run(p);
    ASSERT_EQ(r.Files.size(), 1);
    EXPECT_EQ(r.Files.at(0), dir.filePath(QStringLiteral("x005240305.txt")));
}

TEST_F(ExportFiles, ActiveContractsAndChosenResources)
{
    // Only active contracts: the closed contract's number is not written.
    TSormExportParams p = Params(sv11);
    p.OnlyActive = true;
    TSormExportResult r = Run(p);
    ASSERT_EQ(r.Files.size(), 1);
    QStringList lines = Lines(r.Files.at(0));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("4951230002")));

    // Chosen resources of two contracts of one client: the client once, only those resources.
    p = Params(sv11);
    p.ByWires = true;
    p.ClientIds.clear();
    p.WireIds = {9401, 9402};
    r = Run(p);
    EXPECT_EQ(r.Clients, 1);
    const QStringList rows = QString::fromUtf8(FromAnsiLines(r.Files.at(0))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.at(1).contains(QStringLiteral("\"Д-101\"")));
    EXPECT_TRUE(rows.at(2).contains(QStringLiteral("\"Д-104\"")));
}
