// bxPos's dictionary step: every name of its binding list lands in the data module's member of
// that name, objects outside the list are still found by name, and a document that lacks a listed
// name stops the step with the engine's not-found error. The document is the program's own
// embedded one; the broken copy is put beside the executable as the newer ".xmb" the step prefers.
#include "data_module.h"

#include "ground/exceptions.h"
#include "containers/container_database.h"
#include "containers/container_types.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/metadata_source.h"
#include "containers/xmb_reader.h"
#include "containers/xmb_writer.h"

#include "bills/bills_list.h"
#include "parameters/custom_params.h"

#include "private_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The data module up to its dictionary step, without a login.
class TDictionaryDM : public TDM
{
public:
    TDictionaryDM()
    {
        InitConfig();
        CreateConnection();
    }
};

std::unique_ptr<TbuXMLDocument> EmbeddedDocument()
{
    std::unique_ptr<QIODevice> resource = OpenQtResource(QStringLiteral("BROVIX_XMB"));
    EXPECT_TRUE(resource && (resource->isOpen() || resource->open(QIODevice::ReadOnly)));
    return ReadXMBDocument(resource.get());
}

// The embedded document with the scheme object Name renamed away, as the ".xmb" beside this
// executable, dated after it; removed again when it goes.
class TOverrideDocument
{
public:
    explicit TOverrideDocument(const QByteArray &Name)
    {
        std::unique_ptr<TbuXMLDocument> doc = EmbeddedDocument();
        TbuXMLNode *scheme = doc->RootElement()->FindElement("scheme", false);
        for (int i = 0; scheme && i < scheme->ChildrenCount(); ++i)
            if (scheme->Children(i)->AttrByName("name", QByteArray()) == Name)
                scheme->Children(i)->SetAttr("name", Name + "_gone");
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        FPath = exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".xmb");
        QFile f(FPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        WriteXMBDocument(*doc, &f);
        f.close();
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(exe.lastModified().addSecs(120), QFileDevice::FileModificationTime));
    }
    ~TOverrideDocument() { QFile::remove(FPath); }

private:
    QString FPath;
};

// The columns the bills list shows, in order, with their captions.
QStringList ListColumns(TbuDatabase *ADatabase)
{
    SetParamsDatabase(ADatabase);
    TframeBillsList list;
    QStringList out;
    for (TbuField *f : *list.Container()->Fields())
        if (f->Visible())
            out << f->Name() + QLatin1Char('=') + f->Caption();
    SetParamsDatabase(nullptr);
    return out;
}

} // namespace

// One test: the broken document lies beside the executable only while its case runs, and no other
// case of this program may read it meanwhile.
TEST(PosBindingList, EveryListedNameIsBoundByKindAndAMissingOneStopsTheStart)
{
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);

    {
        SCOPED_TRACE("the program's own document");
        TDictionaryDM dm;
        ASSERT_NO_THROW(dm.LoadDictionary());
        TbuDatabase *db = dm.Database();
        // Each member holds the object of its own name, whatever the letter case of the lookup.
#define BVX_CHECK_BOUND(Name, Get)                                                                 \
    EXPECT_TRUE(dm.Name != nullptr && dm.Name == db->Get(QStringLiteral(#Name).toUpper())) << #Name;
#define BVX_CHECK_CONTAINER(Name) BVX_CHECK_BOUND(Name, GetContainer)
#define BVX_CHECK_PROCEDURE(Name) BVX_CHECK_BOUND(Name, GetProcedure)
#define BVX_CHECK_FUNCTION(Name) BVX_CHECK_BOUND(Name, GetFunction)
        BVX_POS_CONTAINERS(BVX_CHECK_CONTAINER)
        BVX_POS_PROCEDURES(BVX_CHECK_PROCEDURE)
        BVX_POS_FUNCTIONS(BVX_CHECK_FUNCTION)
#undef BVX_CHECK_CONTAINER
#undef BVX_CHECK_PROCEDURE
#undef BVX_CHECK_FUNCTION
#undef BVX_CHECK_BOUND
        // The kinds are not interchangeable: a procedure is no container.
        EXPECT_THROW(db->GetContainer(QStringLiteral("reg_payment")), EContainerNotFound);
        // A local list outside the binding list is still there by name, with its values.
        TbuDataContainer *modes = db->GetContainer(QStringLiteral("_calc_debt_modes"));
        ASSERT_NE(modes, nullptr);
        EXPECT_EQ(modes->Records()->Count(), 3);
        // The bills tab's list copies the program's "bills" and shows just what it shows without it.
        TbuDatabase bare;
        const QStringList own = ListColumns(&bare);
        EXPECT_EQ(ListColumns(db).join(u';').toStdString(), own.join(u';').toStdString());
        EXPECT_TRUE(own.contains(QStringLiteral("bill_number=Номер")));
        dm.FreeDictionary();
        EXPECT_EQ(dm._cahs_register, nullptr);
        EXPECT_EQ(dm.reg_payment, nullptr);
    }

    const struct {
        const char *Name;
        const char *Kind;
    } cases[] = {{"_cahs_register", "container"}, {"import_payments_upload_proc", "procedure"},
                 {"get_cost_by_period", "function"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TOverrideDocument broken(c.Name);
        TDictionaryDM dm;
        try {
            dm.LoadDictionary();
            ADD_FAILURE() << "the start went on without " << c.Name;
        } catch (const EObjectNotFound &E) {
            EXPECT_EQ(E.ObjectName().toStdString(), c.Name);
            const std::string kind = c.Kind;
            if (kind == "container")
                EXPECT_NE(dynamic_cast<const EContainerNotFound *>(&E), nullptr);
            else if (kind == "procedure")
                EXPECT_NE(dynamic_cast<const EProcedureNotFound *>(&E), nullptr);
            else
                EXPECT_NE(dynamic_cast<const EFunctionNotFound *>(&E), nullptr);
        }
    }
}
