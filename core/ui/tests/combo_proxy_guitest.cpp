// Combo boxes over record sets keep their choice by key values across refreshes of the set and
// changes of the lookup; special entries; the lookup combo wrapper loads and saves key fields.
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "ui/combo_proxy.h"
#include "ui/company_info_wrappers.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

// Global for the same reason as any GoogleTest printer of a QString: the lookup goes by the
// namespace of the argument's type.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Two record sets in one database: zones is looked up, and calls refers to it by zone_id, with
// $zone showing the zone's name for that key. Tests replace the zones through Reload while combo
// boxes are attached and check what becomes of the choice.
class Combos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zones = db.CreateContainer(QStringLiteral("zones"), QString());
        // The order in which these three fields are created is the order of the values that Reload
        // hands to AddRecord: key, name, code.
        zid = zones->CreateField(QStringLiteral("zone_id"), fkData, ftuInteger, ffuPrimaryKey);
        zname = zones->CreateField(QStringLiteral("name"), fkData, ftuString);
        zcode = zones->CreateField(QStringLiteral("code"), fkData, ftuString);
        Reload({{1, "Москва", "495"}, {2, "Тверь", "482"}, {3, "Тула", "487"}});
        calls = db.CreateContainer(QStringLiteral("calls"), QString());
        calls->CreateField(QStringLiteral("call_id"), fkData, ftuInteger, ffuPrimaryKey);
        TbuField *zf = calls->CreateField(QStringLiteral("zone_id"), fkData, ftuInteger);
        // The caption is put on the key field and not on $zone; the lookup combo test relies on
        // this for its label.
        zf->SetCaption(QStringLiteral("Зона"));
        auto *lk = static_cast<TbuLookupField *>(
            calls->CreateField(QStringLiteral("$zone"), fkLookup, ftuString));
        lk->LookupSet(QStringLiteral("zone_id"), QStringLiteral("zones"), QStringLiteral("zone_id"),
                      QStringLiteral("name"), QString());
        // Comes last, when the zones and their fields named as strings in LookupSet already exist.
        calls->UpdateLookupFields();
    }
    struct Z { int id; const char *name; const char *code; };
    // A refresh: every record is freed and made again, in the order given.
    void Reload(std::initializer_list<Z> rows)
    {
        // The guard covers both the emptying and the refilling, until the function returns. The
        // set has no records in between, yet a combo box whose key comes back is expected to send
        // no change signal.
        TbuUpdateGuard g(zones);
        zones->Clear();
        for (const Z &z : rows)
            zones->AddRecord({z.id, QString::fromUtf8(z.name), QString::fromUtf8(z.code)});
        // Adds the loaded flag to whatever state the set has, leaving the other bits as they are.
        zones->SetState(zones->State() | csuExternalLoaded);
    }
    TbuDatabase db;
    TbuDataContainer *zones = nullptr, *calls = nullptr;
    TbuField *zid = nullptr, *zname = nullptr, *zcode = nullptr;
};

} // namespace

TEST_F(Combos, ProxyKeepsItsChoiceByKeyAcrossARefresh)
{
    // Declared before the proxy, so that the proxy, which is given its address, is destroyed
    // first.
    QComboBox cb;
    TComboBoxProxy proxy(&cb, zones->Records(), QStringLiteral("name"), QStringLiteral("zone_id"), false,
                         QStringLiteral("( все )"), QStringLiteral("code"), nullptr);
    // Three zones and the all-items entry, which takes index 0; the first zone is therefore at
    // index 1. The code field is appended to the name in brackets.
    ASSERT_EQ(cb.count(), 4);
    EXPECT_EQ(cb.itemText(1), QStringLiteral("Москва (495)"));
    // The argument is a key value and not an index.
    proxy.SetValue(2);
    EXPECT_EQ(cb.currentText(), QStringLiteral("Тверь (482)"));
    // Key 2 returns as a new record with a new name, so neither a remembered record nor a
    // remembered text could find it again; only the key can.
    Reload({{3, "Тула", "487"}, {2, "Тверь-2", "482"}, {1, "Москва", "495"}});
    EXPECT_EQ(cb.currentText(), QStringLiteral("Тверь-2 (482)"));
    EXPECT_EQ(proxy.Value().toInt(), 2);
    // The chosen record gone: the all-items entry.
    Reload({{1, "Москва", "495"}});
    EXPECT_EQ(cb.currentIndex(), 0);
    // An invalid QVariant means that no particular record is chosen, as opposed to the valid but
    // null one of the "none" entry in the next test.
    EXPECT_FALSE(proxy.AsVariant().isValid());
}

TEST_F(Combos, ProxySpecialEntries)
{
    // The set has no records, so the combo box holds nothing but the two special entries.
    TbuDataContainer *none = db.CreateContainer(QStringLiteral("none"), QString());
    none->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
    none->CreateField(QStringLiteral("name"), fkData, ftuString);
    QComboBox cb;
    TComboBoxProxy proxy(&cb, none->Records(), none->FieldByName(u"name"), none->FieldByName(u"id"),
                         QStringLiteral("( все )"), QStringLiteral("( нет )"));
    ASSERT_EQ(cb.count(), 2);
    cb.setCurrentIndex(0);
    // The two entries must stay distinguishable to the caller: "all" gives an invalid QVariant,
    // "none" a valid QVariant that is null. Testing isNull() alone would confuse them, since an
    // invalid QVariant is null too.
    EXPECT_FALSE(proxy.AsVariant().isValid());
    cb.setCurrentIndex(1);
    EXPECT_TRUE(proxy.AsVariant().isValid() && proxy.AsVariant().isNull());
    // Delete selects the all-items entry, with one change.
    int changes = 0;
    QObject::connect(&cb, qOverload<int>(&QComboBox::currentIndexChanged), [&changes] { ++changes; });
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // A plain QComboBox has no use for the Delete key, so the move from index 1 to 0 is the
    // proxy's doing.
    QApplication::sendEvent(&cb, &del);
    EXPECT_EQ(cb.currentIndex(), 0);
    EXPECT_EQ(changes, 1);
    proxy.SetDisabledIfEmpty(true);
    // Special entries count: the combo box is not regarded as empty although the record set is.
    EXPECT_TRUE(cb.isEnabled()); // two entries
}

TEST_F(Combos, LookupComboLoadsSavesAndFollowsItsLookupByKey)
{
    TWrapperList list(calls);
    QWidget form;
    auto *cb = new QComboBox(&form);
    auto *lbl = new QLabel(&form);
    // The label is filled from the caption of the key field zone_id, "Зона", with a colon added,
    // although the wrapper is created for $zone.
    auto *w = static_cast<TComboBoxWrapper *>(list.CreateWrapper(QStringLiteral("$zone"), cb, lbl, true));
    EXPECT_EQ(lbl->text(), QStringLiteral("Зона:"));
    TbuRecord r = calls->UserInsert();
    TbuField *zf = calls->FieldByName(u"zone_id");
    // Only the key is set; LoadValues has to find the record with key 3 and show its name.
    zf->SetAsInteger(r, 3);
    list.LoadValues(r);
    EXPECT_EQ(cb->currentText(), QStringLiteral("Тула"));
    cb->setCurrentIndex(cb->findText(QStringLiteral("Тверь")));
    // Saving writes the key of the chosen record, 2, into zone_id.
    list.SaveValues(r, false);
    EXPECT_EQ(zf->GetAsInteger(r), 2);

    // A reload of the lookup keeps the choice by its key, whatever became of the records.
    int changes = 0;
    QObject::connect(cb, qOverload<int>(&QComboBox::currentIndexChanged), [&changes] { ++changes; });
    Reload({{5, "Новая", "1"}, {2, "Тверь", "482"}, {1, "Москва", "495"}});
    EXPECT_EQ(cb->currentText(), QStringLiteral("Тверь"));
    EXPECT_EQ(w->CurrentValue(), 2);
    // No signal, because the user's choice has not changed; a form that listens for changes would
    // otherwise take a mere refresh for an edit.
    EXPECT_EQ(changes, 0);
    // The chosen key gone: cleared, and the form hears of it.
    Reload({{5, "Новая", "1"}, {1, "Москва", "495"}});
    // This combo box has no entry for an empty value, so a lost key leaves index -1, and saving in
    // that state writes null to zone_id instead of keeping the old 2.
    EXPECT_EQ(cb->currentIndex(), -1);
    EXPECT_EQ(changes, 1);
    list.SaveValues(r, false);
    EXPECT_TRUE(zf->IsNull(r));
    // Drops the record that UserInsert began.
    calls->UserCancel();
}

TEST_F(Combos, CompanyRowsNarrowTheRequisitesAndLockForABoundUser)
{
    TbuDataContainer *companies = db.CreateContainer(QStringLiteral("companies"), QString());
    companies->CreateField(QStringLiteral("company_id"), fkData, ftuInteger, ffuPrimaryKey);
    companies->CreateField(QStringLiteral("name"), fkData, ftuString);
    companies->AddRecord({1, QStringLiteral("Связь")});
    companies->AddRecord({2, QStringLiteral("Телеком")});
    TbuDataContainer *infos = db.CreateContainer(QStringLiteral("company_info"), QString());
    infos->CreateField(QStringLiteral("company_info_id"), fkData, ftuInteger, ffuPrimaryKey);
    infos->CreateField(QStringLiteral("company_id"), fkData, ftuInteger);
    infos->CreateField(QStringLiteral("name"), fkData, ftuString);
    infos->AddRecord({10, 1, QStringLiteral("Связь: банк 1")});
    infos->AddRecord({11, 1, QStringLiteral("Связь: банк 2")});
    infos->AddRecord({20, 2, QStringLiteral("Телеком: банк")});
    // Requisites with no company are shared: they are offered whichever company is chosen.
    infos->AddRecord({30, QVariant(), QStringLiteral("Общие")});
    for (auto *c : {companies, infos})
        c->SetState(c->State() | csuExternalLoaded);
    TbuDataContainer *tpl = db.CreateContainer(QStringLiteral("templates"), QString());
    tpl->CreateField(QStringLiteral("company_id"), fkData, ftuInteger);
    tpl->CreateField(QStringLiteral("company_info_id"), fkData, ftuInteger);
    auto *lc = static_cast<TbuLookupField *>(tpl->CreateField(QStringLiteral("$company"), fkLookup, ftuString));
    lc->LookupSet(QStringLiteral("company_id"), QStringLiteral("companies"), QStringLiteral("company_id"),
                  QStringLiteral("name"), QString());
    auto *li = static_cast<TbuLookupField *>(tpl->CreateField(QStringLiteral("$company_info"), fkLookup, ftuString));
    li->LookupSet(QStringLiteral("company_info_id"), QStringLiteral("company_info"), QStringLiteral("company_info_id"),
                  QStringLiteral("name"), QString());
    tpl->UpdateLookupFields();

    // 0 stands for a user bound to no requisites, 20 for one bound to the second company's
    // requisites. Only the first may change the two combo boxes.
    for (int bound : {0, 20}) {
        SCOPED_TRACE(bound);
        // This is a global hook, so it is set before the wrappers are built and put back after the
        // loop; otherwise the last bound value would leak into later tests. The lambda copies
        // bound and does not depend on the loop variable.
        CurrentUserCompanyInfoId = [bound] { return bound; };
        TbuRecord r = tpl->UserInsert();
        QWidget panel;
        panel.resize(400, 100);
        auto *layout = new QVBoxLayout(&panel);
        auto *below = new QLabel(QStringLiteral("below"), &panel);
        layout->addWidget(below);
        TWrapperList list(tpl);
        TCompanyInfoWrappers rows(&panel, &list);
        // The wrappers put their two rows above what the layout already held, which moves the
        // label from index 0 to 2.
        EXPECT_EQ(layout->indexOf(below), 2);
        list.LoadValues(r);
        // The new record names no company, so nothing is narrowed yet and all four requisites are
        // offered.
        EXPECT_EQ(rows.InfoCombo()->count(), 4);
        EXPECT_EQ(rows.InfoCombo()->isEnabled(), bound == 0);
        EXPECT_EQ(rows.CompanyCombo()->isEnabled(), bound == 0);
        if (!bound) {
            // Requisites 11 belong to company 1. Choosing company 2 leaves only record 20 and the
            // shared record 30, so the earlier choice is no longer in the list and is cleared to
            // -1.
            rows.InfoCombo()->setCurrentIndex(rows.InfoCombo()->findText(QStringLiteral("Связь: банк 2")));
            int changes = 0;
    QObject::connect(rows.InfoCombo(), qOverload<int>(&QComboBox::currentIndexChanged), [&changes] { ++changes; });
            rows.CompanyCombo()->setCurrentIndex(rows.CompanyCombo()->findText(QStringLiteral("Телеком")));
            EXPECT_EQ(rows.CompanyID(), 2);
            QStringList shown;
            for (int i = 0; i < rows.InfoCombo()->count(); ++i)
                shown << rows.InfoCombo()->itemText(i);
            EXPECT_EQ(shown, (QStringList{QStringLiteral("Телеком: банк"), QStringLiteral("Общие")}));
            EXPECT_EQ(rows.InfoCombo()->currentIndex(), -1);
            // At least one signal is required so that listeners learn of the lost choice; the
            // exact number is left open, because refilling may cause more.
            EXPECT_GE(changes, 1);
        }
        // Each pass ends its own insert, so the next UserInsert starts with a new record.
        tpl->UserCancel();
    }
    CurrentUserCompanyInfoId = [] { return 0; };
}

// The metadata names a lookup's empty value (its view:form "nullcaption"): the combo box offers
// it first, an empty key selects it and choosing it saves null; without one there is no entry.
TEST_F(Combos, LookupNamedEmptyValueIsTheFirstEntryAndSavesNull)
{
    // Both lookup fields go through the same key, state_id, to the same set. They differ only in
    // the nullcaption of state_name, so any difference between their combo boxes comes from that.
    auto doc = ParseXMLText(QByteArrayLiteral(R"~(<database-definition><scheme>
        <container name="states"><field name="state_id" type="integer" options="primarykey"/>
                                  <field name="name" type="string"/></container>
        <container name="routes"><field name="route_id" type="integer" options="primarykey"/>
          <field name="state_id" type="integer"/>
          <field name="state_name" type="string" lk_lcont="states" lk_key="state_id" lk_lkey="state_id" lk_lres="name">
            <view:form nullcaption="( любое )"/>
          </field>
          <field name="type_name" type="string" lk_lcont="states" lk_key="state_id" lk_lkey="state_id" lk_lres="name"/>
        </container></scheme></database-definition>)~"),
                            false);
    TbuDatabase mdb;
    LoadSchemeDefinition(doc.get(), &mdb, true, false, QString());
    TbuDataContainer *states = mdb.GetContainer(QStringLiteral("states")), *routes = mdb.GetContainer(QStringLiteral("routes"));
    // Only the first element spells out std::pair: it fixes the element type of the list, and the
    // second is then built from its braces.
    for (const auto &[id, name] : {std::pair{1, "Открыта"}, {2, "Закрыта"}})
        states->AddRecord({id, QString::fromUtf8(name)});
    states->SetState(states->State() | csuExternalLoaded);
    routes->UpdateLookupFields();
    TbuField *key = routes->FieldByName(u"state_id");
    // The caption belongs to the single lookup field, not to the key or to the set looked up.
    EXPECT_EQ(LookupNullCaption(routes->FieldByName(u"state_name")), QStringLiteral("( любое )"));
    EXPECT_EQ(LookupNullCaption(routes->FieldByName(u"type_name")), QString());
    EXPECT_EQ(LookupNullCaption(key), QString()) << "a data field has no empty-value entry";

    TWrapperList list(routes);
    QWidget form;
    auto *plain = new QComboBox(&form);
    list.CreateWrapper(QStringLiteral("type_name"), plain, nullptr, true);
    EXPECT_EQ(plain->count(), 2) << "no empty entry unless the metadata names one";
    auto *cb = new QComboBox(&form);
    auto *w = static_cast<TComboBoxWrapper *>(list.CreateWrapper(QStringLiteral("state_name"), cb, nullptr, true));
    // Two states and the named empty value in front of them.
    ASSERT_EQ(cb->count(), 3);
    EXPECT_EQ(cb->itemText(0), QStringLiteral("( любое )"));

    TbuRecord r = routes->UserInsert();
    list.LoadValues(r); // empty key: the empty entry
    // With a named empty value a null key selects index 0; a combo box without one would have no
    // entry to show for it.
    EXPECT_EQ(cb->currentIndex(), 0);
    key->SetAsInteger(r, 2);
    list.LoadValues(r);
    EXPECT_EQ(cb->currentText(), QStringLiteral("Закрыта"));
    cb->setCurrentIndex(0);
    // The caption is only shown: what goes into state_id is null, replacing the 2 set above.
    list.SaveValues(r, false);
    EXPECT_TRUE(key->IsNull(r));
    // A caption changed later refills keeping the chosen record.
    cb->setCurrentIndex(cb->findText(QStringLiteral("Открыта")));
    // Taking the empty entry away moves "Открыта" from index 1 to 0, so the choice has to be kept
    // by record and not by position.
    w->SetNullCaption(QString());
    EXPECT_EQ(cb->count(), 2);
    EXPECT_EQ(cb->currentText(), QStringLiteral("Открыта"));
    routes->UserCancel();
}
