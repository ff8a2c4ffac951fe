// The metadata as the build embeds it: the resource BROVIX_XMB of this test binary was compiled by
// tools/xmbc from metadata/core.xml, metadata/common.xml and embed_test.xml (cmake/BrovixMetadata.cmake).
#include <gtest/gtest.h>

#include "containers/metadata_source.h"
#include "containers/xmb_writer.h"
#include "ground/codepage.h"
#include "metadata_compiler.h"
#include "qt_printers.h"
#include "xml_bytes.h"

#include <QBuffer>
#include <QStringList>

using namespace bvxtest;

namespace {

// Loads the document through the program's own loader, with no option set but the debug callback.
// The caller can hand in a list to see which source the loader reports.
std::unique_ptr<TbuXMLDocument> LoadEmbedded(QStringList *debugLines = nullptr)
{
    TMetadataSourceOptions options;
    // The pointer is captured by value and may be null, in which case the lines are dropped.
    options.Debug = [debugLines](const QString &line) {
        if (debugLines)
            debugLines->append(line);
    };
    return LoadMetadataDocument(options);
}

// The names defined under the document's schemes, kind and name, e.g. "container clients".
QStringList Definitions(const TbuXMLDocument &doc)
{
    // Walks the children of the first database-definition and collects from its schemes, of which
    // there may be several. Without that element the loop condition fails at once and the list
    // stays empty.
    QStringList names;
    const TbuXMLNode *top = doc.FindElement("database-definition");
    for (int i = 0; top && i < top->ChildrenCount(); ++i) {
        const TbuXMLNode *scheme = top->GetChild(i);
        if (!scheme->IsElement("scheme"))
            continue;
        for (int j = 0; j < scheme->ChildrenCount(); ++j) {
            const TbuXMLNode *item = scheme->GetChild(j);
            // An item without a name attribute still gives an entry, its tag and a trailing space,
            // so it can't be mistaken for a named one.
            names.append(FromAnsi(item->TagName()) + QLatin1Char(' ') + FromAnsi(item->AttrByName("name", QByteArray())));
        }
    }
    return names;
}

} // namespace

TEST(XmbcEmbed, TheResourceIsTheCompiledMergeOfBothDocuments)
{
    QStringList lines;
    const std::unique_ptr<TbuXMLDocument> embedded = LoadEmbedded(&lines);
    // Exactly this one line is expected. It shows that the loader reports the resource as its
    // source, without which the comparison below would say nothing about the embedded data.
    EXPECT_EQ(lines, QStringList{QStringLiteral("load dictionary from resource")});

    std::vector<TMetadataSource> sources;
    // The sources are pushed in the order core, common, program, the same order the build names
    // them in. The comparison below is on the bytes of the whole document, so the order of
    // elements counts.
    sources.push_back(TMetadataSource::Load(QStringLiteral(XMBC_CORE_XML)));
    sources.push_back(TMetadataSource::Load(QStringLiteral(XMBC_COMMON_XML)));
    sources.push_back(TMetadataSource::Load(QStringLiteral(XMBC_EMBED_XML)));
    // No origins are asked for here, because only the content of the merge is compared.
    const std::unique_ptr<TbuXMLDocument> merged = MergeMetadataSources(sources);
    // Byte for byte: a stale resource (the build not rerunning the compiler) shows here.
    EXPECT_EQ(AsXMB(*embedded), AsXMB(*merged));
}

TEST(XmbcEmbed, CarriesTheCoreBindingsAndTheProgramsOwn)
{
    const std::unique_ptr<TbuXMLDocument> doc = LoadEmbedded();
    const QStringList names = Definitions(*doc);
    // A list of what must be present, not of the whole content: a definition added to the metadata
    // does not fail the test, a lost or renamed one does.
    const QStringList expected = {
        "container user_permissions", "container k4_dd_permissions", "container k4_dd_views",
        "container k4_dd_columns", "container k4_dd_view_cols_access", "container features",
        "container objects_features", "container global_params", "container parameter_types",
        "container langs", "container jt_codes", "container clients", "container personal",
        "procedure tm_asof", "function dbms_lock_request", "procedure start_job", "function bvx_deprecated_jt_bc_row_id",
        "function bvx_deprecated_jt_ist_row_id", "function use_ext_reg_call",
        "container embed_probe", "function embed_probe_count"};
    for (const QString &name : expected)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();

    // The program's texts arrive in the ANSI code page, its row as written.
    const TbuXMLNode *scheme = doc->FindElement("scheme");
    // ASSERT rather than EXPECT, because the loop below dereferences the pointer.
    ASSERT_NE(scheme, nullptr);
    QString caption;
    // Looks through the first scheme found in the document. If embed_probe is not there, caption
    // stays empty and the comparison fails.
    for (int i = 0; i < scheme->ChildrenCount(); ++i)
        if (scheme->GetChild(i)->AttrByName("name", QByteArray()) == "embed_probe")
            caption = FromAnsi(scheme->GetChild(i)->AttrByName("caption", QByteArray()));
    EXPECT_EQ(caption, QStringLiteral("Проба|Проба"));
    const TbuXMLNode *data = doc->FindElement("preload-data");
    ASSERT_NE(data, nullptr);
    const TbuXMLNode *rows = nullptr;
    for (int i = 0; i < data->ChildrenCount(); ++i)
        if (data->GetChild(i)->AttrByName("container", QByteArray()) == "embed_probe")
            rows = data->GetChild(i);
    ASSERT_NE(rows, nullptr);
    // The count must hold before the first child is read below.
    ASSERT_EQ(rows->ChildrenCount(), 1);
    // The row is still one piece of raw text at this level: the quotes are kept, and the comma
    // inside them has not split the value.
    EXPECT_EQ(FromAnsi(rows->GetChild(0)->OwnText()), QStringLiteral("1,\"первая, с запятой\""));
    EXPECT_EQ(doc->Charset(), "WINDOWS-1251");
}
