// bxAdmin's system dictionaries over the demo database, as the demo administrator: the global
// parameters window (Apply, the close question, one window per run) and the localisable strings
// editor (three tables in one commit, only differing values written), the company branches (one
// default branch, kept by the database), the staff group card's database roles and parameters,
// the staff card's custom parameters and labels, the cards' change history, and the main window's
// debug tools, tray switch, support page and reconnect.
#include "dictionaries_fixture.h"
#include "personal_cities_frame.h"
#include "shell/send_mail.h"

#include <QTimer>
#include <QTreeWidgetItemIterator>

// The steps share one parameter row, and the edits use different numbers (1000, 2000, 1024, 4096),
// so the stored value tells which way of closing wrote it. 2000 must never arrive; 4096 is first
// dropped by btnCancel and then saved by btnOK.
TEST_F(AdminDictionaries, GlobalParametersApplyAndTheCloseQuestion)
{
    // Starts with no row, so that the count of 0 after the first edit and the value 1000 after
    // Apply can only come from the steps below.
    exec(su.get(), "delete from global_params where param_code = 'use_bytes_in_kbytes'");
    // A QPointer turns null when the window is deleted, which is what the later check that the
    // window frees itself relies on; a plain pointer would dangle there.
    QPointer<TfrmGlobalParams> w = TfrmGlobalParams::ShowGlobalParams(nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(TfrmGlobalParams::ShowGlobalParams(nullptr), w.data()) << "a second open brings the same window";
    ASSERT_TRUE(w->Editor());
    EXPECT_FALSE(w->btnApply->isEnabled());

    EditValue(w->Editor(), QStringLiteral("use_bytes_in_kbytes"), QStringLiteral("1000"));
    EXPECT_TRUE(w->btnApply->isEnabled());
    // Q reads through su, a session of its own, so it sees committed rows only. The count of 0
    // shows that the edit stays in the window until Apply.
    EXPECT_EQ(Q("select count(*) from global_params where param_code = 'use_bytes_in_kbytes'"), "0");
    w->Apply();
    EXPECT_EQ(Q("select value from global_params where param_code = 'use_bytes_in_kbytes'"), "1000");
    EXPECT_FALSE(w->btnApply->isEnabled()) << "nothing left to apply";
    SaveShot(w, QStringLiteral("admin_global_params"));

    // The window's own close after a change asks; Cancel keeps it, No drops the change.
    EditValue(w->Editor(), QStringLiteral("use_bytes_in_kbytes"), QStringLiteral("2000"));
    {
        // The sink answers the close question with the given code and records its text, so close()
        // returns without a user. IDCANCEL must make close() return false and leave the window
        // open with its edit pending.
        SinkGuard sink(IDCANCEL);
        EXPECT_FALSE(w->close());
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_EQ(Boxes::seen[0].Text, QStringLiteral("Сохранить изменения?"));
    }
    EXPECT_TRUE(w->isVisible());
    {
        SinkGuard sink(IDNO);
        EXPECT_TRUE(w->close());
    }
    // The window is freed by a DeferredDelete event and no event loop runs here, so the event is
    // delivered by hand. Without this w would stay set, and the next ShowGlobalParams could meet
    // the window just closed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w) << "the window frees itself";
    EXPECT_EQ(Q("select value from global_params where param_code = 'use_bytes_in_kbytes'"), "1000");

    // Yes saves on close.
    w = TfrmGlobalParams::ShowGlobalParams(nullptr);
    EditValue(w->Editor(), QStringLiteral("use_bytes_in_kbytes"), QStringLiteral("1024"));
    {
        SinkGuard sink(IDYES);
        EXPECT_TRUE(w->close());
    }
    EXPECT_EQ(Q("select value from global_params where param_code = 'use_bytes_in_kbytes'"), "1024");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // OK saves without a question; Cancel after a change asks nothing and drops it.
    w = TfrmGlobalParams::ShowGlobalParams(nullptr);
    EditValue(w->Editor(), QStringLiteral("use_bytes_in_kbytes"), QStringLiteral("4096"));
    {
        // IDYES is the telling answer: were a question asked after all, the edit would be saved
        // and the check for 1024 below would fail together with the check for no boxes.
        SinkGuard sink(IDYES);
        w->btnCancel->click();
        EXPECT_TRUE(Boxes::seen.isEmpty());
    }
    EXPECT_EQ(Q("select value from global_params where param_code = 'use_bytes_in_kbytes'"), "1024");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Enters 4096 again on a fresh window. The check just above found 1024, so finding 4096
    // afterwards proves that btnOK wrote it.
    w = TfrmGlobalParams::ShowGlobalParams(nullptr);
    EditValue(w->Editor(), QStringLiteral("use_bytes_in_kbytes"), QStringLiteral("4096"));
    w->btnOK->click();
    EXPECT_EQ(Q("select value from global_params where param_code = 'use_bytes_in_kbytes'"), "4096");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Removes the row again so that the parameter is left without a stored value for whatever runs
    // next on the database.
    exec(su.get(), "delete from global_params where param_code = 'use_bytes_in_kbytes'");
}

// Nothing is edited here, so closing through btnCancel leaves no row to restore. The fixed size
// keeps the picture's dimensions the same from run to run.
TEST_F(AdminDictionaries, GlobalParametersShot)
{
    QPointer<TfrmGlobalParams> w = TfrmGlobalParams::ShowGlobalParams(nullptr);
    ASSERT_TRUE(w);
    w->resize(760, 480);
    SaveShot(w, QStringLiteral("admin_global_params"));
    w->btnCancel->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// Fills TLangString by position: group, object, then the texts keyed by language code (Lc). A
// language left out of the map is not skipped by Save; it gets a row with an empty text.
TLangString Str(const QString &AGrp, const QString &AObj, const QMap<QString, QString> &AValues)
{
    return {AGrp, AObj, AValues};
}

} // namespace

// Takes one group through insert, change, unchanged save, change of object id and delete, then
// tries an insert the database refuses. Row versions, and not just texts, are compared, because a
// needless rewrite would leave the texts equal.
TEST_F(AdminDictionaries, LocalisableStringsAreWrittenInOneCommitAndOnlyWhereTheyDiffer)
{
    TbuDBConnection *db = DM->DBConnection();
    const QList<TLanguage> langs = TLangStrings::Languages(db);
    // Two languages are the minimum: the later step changes the text of the second one alone and
    // must leave the row of the first untouched.
    ASSERT_GE(langs.size(), 2) << "the demo has more than one language";
    const QString first = langs[0].Lc, second = langs[1].Lc;
    const std::string nLangs = std::to_string(langs.size());
    // Counts the value rows of one object. A complete object has one row for each language, so the
    // result is compared with nLangs, held as text because Q returns text.
    auto values = [&](const std::string &grp, const std::string &obj) {
        return Q("select count(*) from lang_obj_values v join lang_objs o using (lang_obj_id) join lang_obj_groups g "
                 "using (lang_obj_group_id) where g.code = '" + grp + "' and o.code = '" + obj + "'");
    };
    // In PostgreSQL xmin is the id of the transaction that wrote a row version, so an update
    // changes it even when the new text equals the old. Ordering by lang_id puts the same language
    // at the same position in every list.
    auto xmins = [&](const std::string &grp) {
        return Q("select string_agg(v.xmin::text, ',' order by v.lang_id) from lang_obj_values v join lang_objs o "
                 "using (lang_obj_id) join lang_obj_groups g using (lang_obj_group_id) where g.code = '" + grp + "'");
    };

    // A new group: the group, the object and one value per language, empty texts too.
    TLangString a = Str(u"adm_test\\frmOne"_qs, u"10"_qs, {{first, u"Первый"_qs}});
    // A null old string means a new one. Only the first language has a text in a, so the other
    // rows come from langs, which Save needs in order to know them.
    TLangStrings::Save(db, nullptr, a, langs);
    EXPECT_EQ(Q("select count(*) from lang_obj_groups where code = 'adm_test\\frmOne'"), "1");
    EXPECT_EQ(values("adm_test\\frmOne", "10"), nLangs);
    // One text was given, so the rest are empty: with two languages one empty row is expected,
    // with three languages two.
    EXPECT_EQ(Q("select count(*) from lang_obj_values v join lang_objs o using (lang_obj_id) where o.code = '10' "
                "and v.value = ''"), std::to_string(langs.size() - 1));

    // Only the second language changed: exactly that row is rewritten; the same save again writes nothing.
    const std::string before = xmins("adm_test\\frmOne");
    TLangString b = a;
    b.Values[second] = u"Second"_qs;
    // The old string goes along so that Save can compare text by text: a and b differ only under
    // the second language.
    TLangStrings::Save(db, &a, b, langs);
    const std::string after = xmins("adm_test\\frmOne");
    const QStringList x0 = QString::fromStdString(before).split(u','), x1 = QString::fromStdString(after).split(u',');
    // Equal lengths are asserted first because the loop indexes both lists by k. For example,
    // 812,812 before and 812,815 after differ in one place, so changed becomes 1.
    ASSERT_EQ(x0.size(), x1.size());
    int changed = 0;
    for (int k = 0; k < x0.size(); ++k)
        changed += x0[k] != x1[k];
    EXPECT_EQ(changed, 1);
    // Old and new are the same string here. An unconditional update would still give the rows a
    // new xmin and the lists would differ, which a comparison of texts could not show.
    TLangStrings::Save(db, &b, b, langs);
    EXPECT_EQ(xmins("adm_test\\frmOne"), after) << "nothing differs, nothing written";

    // A changed id replaces the object; deleting the last string keeps the group.
    TLangString c = b;
    c.Obj = u"11"_qs;
    TLangStrings::Save(db, &b, c, langs);
    EXPECT_EQ(values("adm_test\\frmOne", "10"), "0");
    EXPECT_EQ(values("adm_test\\frmOne", "11"), nLangs);
    TLangStrings::Delete(db, c.Grp, c.Obj);
    EXPECT_EQ(values("adm_test\\frmOne", "11"), "0");
    // The group row outlives its last object and stays behind when the test ends. The count of 1
    // near the top therefore holds whether the group was just created or was already there.
    EXPECT_EQ(Q("select count(*) from lang_obj_groups where code = 'adm_test\\frmOne'"), "1");

    // A refused object rolls the new group back with it.
    TLangString bad = Str(u"adm_test\\frmBad"_qs, QString(200, u'x'), {{first, u"x"_qs}});
    // The 200-character object id is refused after Save has begun its work on a new group. The
    // exception must reach the caller, and the count of 0 below shows that no group was committed
    // on the way.
    EXPECT_ANY_THROW(TLangStrings::Save(db, nullptr, bad, langs));
    EXPECT_EQ(Q("select count(*) from lang_obj_groups where code = 'adm_test\\frmBad'"), "0");
    // Save has to end its transaction before the exception leaves it; otherwise the next user of
    // this connection would find itself inside a failed transaction.
    EXPECT_FALSE(db->InTransaction());
}

// Adds, copies, renames and deletes rows through the editor without a refresh until late, so each
// step depends on the rows the editor keeps in memory. The table is read through su after the
// steps that change it.
TEST_F(AdminDictionaries, LocalisableStringsEditorFollowsItsSavesShot)
{
    TbuDBConnection *db = DM->DBConnection();
    // Objects left under these groups by an interrupted run would spoil the exact counts and code
    // lists below. The group rows themselves may stay.
    exec(su.get(), "delete from lang_objs where lang_obj_group_id in (select lang_obj_group_id from lang_obj_groups "
                   "where code like 'adm_ed%')");
    QPointer<TframeLangObjValues> w = TframeLangObjValues::Execute(db, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(TframeLangObjValues::Execute(db, nullptr), w.data());
    const QList<TLanguage> &langs = w->Languages();
    ASSERT_GE(langs.size(), 2);
    // Two fixed columns come first and then one for each language, so column 2 belongs to
    // langs[0]; with three languages the table has five columns.
    EXPECT_EQ(w->vstData->columnCount(), 2 + langs.size());
    EXPECT_EQ(w->vstData->horizontalHeaderItem(2)->text(), langs[0].Code);

    // The saved row becomes the current one. The templates below depend on this, since they take
    // their group and texts from the current row.
    w->SaveRow(nullptr, Str(u"adm_ed\\frmMain"_qs, u"1"_qs, {{langs[0].Lc, u"Клиенты"_qs}, {langs[1].Lc, u"Clients"_qs}}));
    ASSERT_TRUE(w->Current());
    EXPECT_EQ(w->Current()->Obj, u"1"_qs);

    // A plain new row takes the focused row's group; a copy takes its texts too and gets its own object.
    EXPECT_EQ(w->NewRowTemplate(false).Grp, u"adm_ed\\frmMain"_qs);
    EXPECT_TRUE(w->NewRowTemplate(false).Values.isEmpty());
    TLangString copy = w->NewRowTemplate(true);
    EXPECT_EQ(copy.Values.value(langs[1].Lc), u"Clients"_qs);
    // The copy carries the group and texts of row 1 and needs an object id of its own before it is
    // saved; the count of 2 below shows that it was added beside row 1 and did not replace it.
    copy.Obj = u"2"_qs;
    w->SaveRow(nullptr, copy);
    EXPECT_EQ(Q("select count(*) from lang_objs o join lang_obj_groups g using (lang_obj_group_id) "
                "where g.code = 'adm_ed\\frmMain'"), "2");

    // The row just added, renamed and then deleted before any refresh: the editor's rows follow
    // each save, so the old object is found and nothing is left behind.
    TLangString renamed = *w->Current();
    renamed.Obj = u"3"_qs;
    // Both strings are copies by value, taken before the save, because Current() points to the
    // editor's own row and the save is about to change the editor's rows. SaveRow needs the old id
    // to find object 2 and replace it with 3.
    const TLangString old = *w->Current();
    w->SaveRow(&old, renamed);
    EXPECT_EQ(Q("select string_agg(o.code, ',' order by o.code) from lang_objs o join lang_obj_groups g "
                "using (lang_obj_group_id) where g.code = 'adm_ed\\frmMain'"), "1,3");
    // DeleteCurrent works on the focused row, so the move is asserted first; going on after a
    // failed GoTo could delete row 1.
    ASSERT_TRUE(w->GoTo(u"adm_ed\\frmMain"_qs, u"3"_qs));
    w->DeleteCurrent();
    EXPECT_EQ(Q("select string_agg(o.code, ',' order by o.code) from lang_objs o join lang_obj_groups g "
                "using (lang_obj_group_id) where g.code = 'adm_ed\\frmMain'"), "1");
    // Reads the table afresh. Object 1 must still be found and 3 must not, so the rows kept in
    // memory and the stored ones agree.
    w->Refresh();
    EXPECT_TRUE(w->GoTo(u"adm_ed\\frmMain"_qs, u"1"_qs));
    EXPECT_FALSE(w->GoTo(u"adm_ed\\frmMain"_qs, u"3"_qs));

    // The record editor: the group only for a new row, the first language required.
    {
        TfrmLangString edit(*w->Current(), false, langs, w);
        // The dialog is never shown, so isVisible() would be false for every field and prove
        // nothing. isVisibleTo(&edit) tells whether the field would appear once the dialog does.
        EXPECT_FALSE(edit.edGrp->isVisibleTo(&edit));
        // Editors and languages run in the same order, so index 0 is the first language, and the
        // refusal must name that language's code.
        edit.edValues[0]->setPlainText(QString());
        SinkGuard sink(IDOK);
        edit.accept();
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_TRUE(Boxes::seen[0].Text.contains(langs[0].Code));
    }
    w->resize(820, 420);
    SaveShot(w, QStringLiteral("admin_lang_strings"));
    TfrmLangString card(*w->Current(), true, langs, nullptr);
    SaveShot(&card, QStringLiteral("admin_lang_string_card"));
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Moves the default flag to a new branch through the card, moves it back through
// TCompanyInfos::Save, and then binds the demo administrator to a branch. The id of the original
// default is kept from the start because it is needed to put the flag back.
TEST_F(AdminDictionaries, OneDefaultBranchAndTheBoundUserNeitherCreatesNorDeletesShot)
{
    TbuDBConnection *db = DM->DBConnection();
    exec(su.get(), "delete from company_info where code like 'adm_br%'");
    const std::string def = Q("select company_info_id from company_info where is_default = 1");
    ASSERT_FALSE(def.empty()) << "the demo has a default branch";
    const std::string company = Q("select company_id from company_info where company_info_id = " + def);
    ASSERT_FALSE(company.empty());
    // The database itself refuses a second default branch of the company.
    EXPECT_NE(failure(su.get(), "insert into company_info (code, name, is_default, company_id) values ('adm_br0', 'x', 1, "
                                    + company + ")")
                  .second,
              "");

    const std::string ceo = Q("select personal_id from personal where upper(user_login) = 'PETROV'");
    TCompanyInfo b;
    b.Code = u"adm_br1"_qs;
    b.Name = u"Филиал «Восток»"_qs;
    // One person fills both posts, which is enough for the required fields and needs no second
    // staff row.
    b.CeoId = b.AccountantId = std::stoll(ceo);
    b.IsDefault = true;
    b.CompanyId = std::stoll(company);
    QPointer<TframeCompanyInfos> list = TframeCompanyInfos::ShowCompanyInfos(db, nullptr);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->CanNew());
    {
        // The card refuses a branch without its chief accountant, then saves it as the default one.
        TCompanyInfo partial = b;
        // The card starts without an accountant and without the default flag. The first leaves a
        // required field open; the second makes ticking chkDefault a real change, which
        // BecameDefault() then reports.
        partial.AccountantId = 0;
        partial.IsDefault = false;
        TfrmCompanyInfo card(db, partial, list);
        card.chkDefault->setChecked(true);
        card.edCode->setText(b.Code);
        card.edName->setText(b.Name);
        SinkGuard sink(IDOK);
        card.accept();
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_EQ(Boxes::seen[0].Text, u"Поле \"Главный бухгалтер\" должно быть заполнено"_qs);
        // The choice is made by person id through findData, since the position in the list depends
        // on the staff present. The same dialog is then accepted again, so the refusal must have
        // kept what was entered.
        card.cbAccountant->setCurrentIndex(card.cbAccountant->findData(b.CeoId));
        card.accept();
        EXPECT_EQ(card.result(), QDialog::Accepted);
        EXPECT_TRUE(card.BecameDefault());
        // The id exists only after the card has saved. Passing it to Saved() makes the list take
        // in the new branch and focus it, as the check of Current() below expects.
        b.Id = card.Result().Id;
        list->Saved(b.Id);
    }
    // No company is named in the query, so a single code in the result means one default branch in
    // the whole table. The next check confirms that the former default lost its flag.
    EXPECT_EQ(Q("select string_agg(code, ',') from company_info where is_default = 1"), "adm_br1");
    EXPECT_EQ(Q("select is_default from company_info where company_info_id = " + def), "0");
    int bold = 0;
    for (int k = 0; k < list->vstData->topLevelItemCount(); ++k)
        bold += list->vstData->topLevelItem(k)->font(0).bold();
    EXPECT_EQ(bold, 1) << "only the new default branch is bold";
    ASSERT_TRUE(list->Current());
    EXPECT_EQ(list->Current()->Id, b.Id);
    list->resize(900, 300);
    SaveShot(list, QStringLiteral("admin_company_infos"));
    {
        TfrmCompanyInfo card(db, *list->Current(), nullptr);
        SaveShot(&card, QStringLiteral("admin_company_info_card"));
    }

    // Back to the demo's default; then the new branch goes.
    TCompanyInfo demo = TCompanyInfos::All(db).constFirst();
    for (const TCompanyInfo &i : TCompanyInfos::All(db))
        if (i.Id == std::stoll(def))
            demo = i;
    demo.IsDefault = true;
    TCompanyInfos::Save(db, demo);
    // The flag is back on the original branch before the new one is deleted, so the deletion
    // concerns an ordinary branch and the company is not left without a default.
    EXPECT_EQ(Q("select string_agg(company_info_id::text, ',') from company_info where is_default = 1"), def);
    list->Refresh();
    ASSERT_TRUE(list->GoTo(b.Id));
    list->DeleteCurrent();
    EXPECT_EQ(Q("select count(*) from company_info where code = 'adm_br1'"), "0");
    list->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A staff member bound to a branch keeps the branches but creates and deletes none.
    exec(su.get(), "update personal set company_info_id = " + def + " where personal_id = " + ceo);
    {
        // A new frame is built after the update. The earlier list was opened while the user was
        // bound to no branch, and there CanNew() was true.
        TframeCompanyInfos bound(db);
        EXPECT_FALSE(bound.CanNew());
        EXPECT_FALSE(bound.acNew->isEnabled());
        EXPECT_FALSE(bound.acDelete->isEnabled());
        EXPECT_TRUE(bound.acEdit->isEnabled());
    }
    // The binding must be taken back: with it in place, later tests in which the demo
    // administrator creates a branch would find that action disabled.
    exec(su.get(), "update personal set company_info_id = null where personal_id = " + ceo);
}

// Goes through loading, refusing, cancelling, storing and clearing a seal. Each step compares what
// the card holds (SealData) with what the table holds, because the two may differ until OK.
TEST_F(AdminDictionaries, TheSealIsCheckedAndStoredWithTheBranchOnOkOnly)
{
    TbuDBConnection *db = DM->DBConnection();
    const std::string def = Q("select company_info_id from company_info where is_default = 1");
    ASSERT_FALSE(def.empty());
    TCompanyInfo info;
    for (const TCompanyInfo &i : TCompanyInfos::All(db))
        if (i.Id == std::stoll(def))
            info = i;
    ASSERT_EQ(info.Id, std::stoll(def));
    // The card's required fields filled, so that OK saves.
    const qint64 petrov = std::stoll(Q("select personal_id from personal where upper(user_login) = 'PETROV'"));
    if (!info.CeoId)
        info.CeoId = petrov;
    if (!info.AccountantId)
        info.AccountantId = petrov;
    if (info.Name.isEmpty())
        info.Name = info.Code;
    QTemporaryDir dir;
    // Writes a plain PNG of the given size into the temporary directory and returns its path, so a
    // case needs nothing but its two dimensions.
    const auto picture = [&](const char *AName, int AWidth, int AHeight) {
        QImage img(AWidth, AHeight, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QString path = dir.filePath(QString::fromLatin1(AName));
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    };
    // Gives the byte length of the stored seal, or the word none for a null. The tests can then
    // ask whether a seal exists without knowing how large the PNG came out.
    const std::string seal = "select coalesce(length(seal)::text, 'none') from company_info where company_info_id = " + def;
    exec(su.get(), "update company_info set seal = null where company_info_id = " + def);
    SinkGuard sink(IDOK);
    // What is refused leaves the seal as it was; 1000 points a side is accepted.
    const QString big = dir.filePath(QStringLiteral("big.png"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1048577 is 1024 * 1024 + 1, one byte over the limit. The content is no picture either,
        // so getting the size message shows that the size is checked before the format.
        f.write(QByteArray(1048577, 'x'));
    }
    const QString text = dir.filePath(QStringLiteral("seal.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    struct Case {
        QString path;
        const char16_t *message;
    };
    // Each file breaks a different rule: the first is too large, the second is small but
    // unreadable, and the third is a valid PNG with one side a single point too long. Its other
    // side is 10, so the limit applies to a side and not to the area.
    const Case refused[] = {{big, u"Размер файла не должен превышать 1 Мб"},
                            {text, u"Недопустимый формат файла"},
                            {picture("wide.png", 1001, 10), u"Размеры изображения не должны превышать 1000 точек"}};
    {
        TfrmCompanyInfo card(db, info, nullptr);
        EXPECT_TRUE(card.btnLoadSeal->isEnabled());
        EXPECT_FALSE(card.btnClearSeal->isEnabled());
        for (const Case &c : refused) {
            // Emptied for every case so that the size of 1 and element 0 belong to the file just
            // tried and not to an earlier refusal.
            Boxes::seen.clear();
            EXPECT_FALSE(card.LoadSealFile(c.path));
            ASSERT_EQ(Boxes::seen.size(), 1);
            EXPECT_EQ(Boxes::seen[0].Text, QString::fromUtf16(c.message));
            // The card opened without a seal, so empty data after the refusal shows that no part
            // of the refused file was kept.
            EXPECT_TRUE(card.SealData().isEmpty());
        }
        // Loaded but cancelled: nothing is stored.
        EXPECT_TRUE(card.LoadSealFile(picture("square.png", 1000, 1000)));
        EXPECT_TRUE(card.btnClearSeal->isEnabled());
        card.reject();
    }
    // The picture was accepted into the card, but reject() ended it. Finding none here shows that
    // LoadSealFile by itself writes nothing to the table.
    EXPECT_EQ(Q(seal), "none");
    {
        TfrmCompanyInfo card(db, info, nullptr);
        ASSERT_TRUE(card.LoadSealFile(picture("square.png", 1000, 1000)));
        card.accept();
        EXPECT_EQ(card.result(), QDialog::Accepted) << (Boxes::seen.isEmpty() ? std::string()
                                                                               : Boxes::seen.last().Text.toStdString());
    }
    EXPECT_NE(Q(seal), "none");
    {
        // The stored seal shows again; clearing it takes effect with OK.
        TfrmCompanyInfo card(db, info, nullptr);
        // info was read before any seal was stored and has not been read again, so the seal shown
        // here was fetched by the card itself from the database.
        EXPECT_FALSE(card.SealData().isEmpty());
        EXPECT_TRUE(card.btnClearSeal->isEnabled());
        card.btnClearSeal->click();
        EXPECT_TRUE(card.SealData().isEmpty());
        // After the click the card is empty while the table still holds the seal; the null is
        // written only by accept() below.
        EXPECT_NE(Q(seal), "none");
        card.accept();
    }
    EXPECT_EQ(Q(seal), "none");
    // A new branch has no seal controls yet.
    TfrmCompanyInfo fresh(db, TCompanyInfo(), nullptr);
    EXPECT_FALSE(fresh.btnLoadSeal->isEnabled());
    EXPECT_FALSE(fresh.btnClearSeal->isEnabled());
}

// Checks membership in PostgreSQL's own catalog, not in the program's tables, so it covers the
// whole path from a checked box to the role granted to the login of the group's member.
TEST_F(AdminDictionaries, GroupCardGivesItsMembersLoginsTheCheckedRolesShot)
{
    TbuDBConnection *db = DM->DBConnection();
    const std::string group = Q("insert into personal_groups (name) values ('Дежурные-ad') returning personal_group_id");
    const std::string login = roleName("ad_duty");
    createRole(su.get(), login, "Duty-pass1");
    addPerson(su.get(), login, "Дежурный", std::stoi(group));
    // to_regrole gives null for a login that does not exist, so the count is then 0 and not an
    // error. The cast to regrole does raise an error if brovix_shell is absent.
    auto member = [&] {
        return Q("select count(*) from pg_auth_members where roleid = 'brovix_shell'::regrole and member = to_regrole('"
                 + login + "')");
    };
    TGroupRow row{std::stoll(group), u"Дежурные-ad"_qs, {}, 0};
    SinkGuard sink(IDOK);
    auto boxes = [] { return Boxes::seen.isEmpty() ? std::string() : Boxes::seen[0].Text.toStdString(); };
    {
        TfrmPersonalGroup card(db, row);
        QListWidgetItem *shell = nullptr;
        // Roles are found by the name kept under Qt::UserRole, which does not depend on the
        // caption shown or on the order of the list.
        for (int k = 0; k < card.lbRoles->count(); ++k)
            if (card.lbRoles->item(k)->data(Qt::UserRole).toString() == u"brovix_shell")
                shell = card.lbRoles->item(k);
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->checkState(), Qt::Unchecked);
        shell->setCheckState(Qt::Checked);
        SaveShot(&card, QStringLiteral("admin_group_card"));
        ASSERT_TRUE(card.Save()) << boxes();
    }
    EXPECT_EQ(member(), "1") << "the member's login holds the group's role once the card is saved";
    {
        // Unchanged roles are not sent again; unchecking takes the role back.
        TfrmPersonalGroup card(db, row);
        // Nothing is touched between opening and saving. The membership must survive, so the card
        // has to show the group's stored roles; a card that took them for empty would revoke the
        // role here.
        ASSERT_TRUE(card.Save()) << boxes();
        EXPECT_EQ(member(), "1");
        for (int k = 0; k < card.lbRoles->count(); ++k)
            card.lbRoles->item(k)->setCheckState(Qt::Unchecked);
        ASSERT_TRUE(card.Save()) << boxes();
    }
    EXPECT_EQ(member(), "0");
    exec(su.get(), "delete from personal where user_login = upper('" + login + "')");
    // Roles belong to the whole PostgreSQL cluster and not to one database, so this one would
    // remain even if the demo database were created anew. The staff row that uses the login goes
    // first.
    exec(su.get(), "drop role \"" + login + "\"");
}

// Three cards follow one another: one cancelled, one saved for an existing person, and one saved
// for a person who has no id yet. The stored parameter is read after each.
TEST_F(AdminDictionaries, StaffCardKeepsItsCustomParametersInTheCardsCommit)
{
    TbuDBConnection *db = DM->DBConnection();
    const std::string group = Q("select personal_group_id from personal_groups order by 1 limit 1");
    const std::string id = Q("insert into personal (last_name, personal_group_id) values ('Параметров', " + group
                             + ") returning personal_id");
    // max over no rows gives null, so the query returns one row in any case and a dash stands for
    // no stored value.
    auto room = [&](const std::string &pid) {
        return Q("select coalesce(max(value), '-') from personal_params where param_code = 'PRS_ROOM' and personal_id = " + pid);
    };
    {
        TfrmPersonal card(db, std::stoll(id));
        // EntityParams() may be null, for instance when no parameter is offered for staff, so it
        // is asserted before EditValue dereferences it.
        ASSERT_TRUE(card.EntityParams()) << "the demo offers a staff parameter";
        EditValue(card.EntityParams(), QStringLiteral("PRS_ROOM"), QStringLiteral("214"));
        card.PageControl->setCurrentWidget(card.tsEntityParams);
        SaveShot(&card, QStringLiteral("admin_staff_card_params"));
        card.reject();
    }
    EXPECT_EQ(room(id), "-") << "Cancel writes no parameter";
    {
        TfrmPersonal card(db, std::stoll(id));
        // The cancelled card left nothing behind, so the value is entered again; only the ending
        // differs between the two cards.
        EditValue(card.EntityParams(), QStringLiteral("PRS_ROOM"), QStringLiteral("214"));
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(room(id), "214");
    // A new staff member's parameters go under the id its row gets, in the same commit.
    {
        TfrmPersonal card(db, 0);
        card.edLastName->setText(QStringLiteral("Новиков"));
        // The group is selected by its id through findData, as a new person starts without the
        // group that the earlier insert gave by SQL.
        card.cbDefGroup->setCurrentIndex(card.cbDefGroup->findData(std::stoll(group)));
        ASSERT_TRUE(card.EntityParams());
        EditValue(card.EntityParams(), QStringLiteral("PRS_ROOM"), QStringLiteral("101"));
        ASSERT_TRUE(card.Save());
        // ResultId() is the id the insert produced. It is asserted before use because the
        // parameter is looked up under it and the clean-up deletes by it.
        ASSERT_GT(card.ResultId(), 0);
        EXPECT_EQ(room(std::to_string(card.ResultId())), "101");
        exec(su.get(), "delete from personal where personal_id = " + std::to_string(card.ResultId()));
    }
    exec(su.get(), "delete from personal where personal_id = " + id);
}

TEST_F(AdminDictionaries, StaffCardShowsTheChangesOfTheRowAndOfItsParametersShot)
{
    TbuDBConnection *db = DM->DBConnection();
    const std::string group = Q("select personal_group_id from personal_groups order by 1 limit 1");
    const std::string id = Q("insert into personal (last_name, personal_group_id) values ('Историев', " + group
                             + ") returning personal_id");
    {
        TfrmPersonal card(db, std::stoll(id));
        // One column and one parameter are changed in a single Save, which gives both history
        // pages something to show.
        card.edLastName->setText(QStringLiteral("Историева"));
        EditValue(card.EntityParams(), QStringLiteral("PRS_ROOM"), QStringLiteral("305"));
        ASSERT_TRUE(card.Save());
    }
    // The digest and the image change without a trace in the history.
    exec(su.get(), "update personal set sign_raw = '\\x0102', has_sign = 1 where personal_id = " + id);
    // Counts over the whole log, so neither column may have been logged for anyone. The change of
    // has_sign in the same update is logged, and shows below as a step from 0 to 1.
    EXPECT_EQ(Q("select count(*) from lg_history where table_field_name in ('PERSONAL.SIGN_RAW', 'PERSONAL.USER_PASS')"),
              "0");
    TfrmPersonal card(db, std::stoll(id));
    ASSERT_TRUE(card.History());
    ASSERT_TRUE(card.ParamsHistory());
    QStringList tabs;
    for (int i = 0; i < card.PageControl->count(); ++i)
        tabs << card.PageControl->tabText(i);
    EXPECT_TRUE(tabs.contains(u"Протокол"_qs) && tabs.contains(u"Протокол доп. параметров"_qs))
        << tabs.join(u',').toStdString();
    // A row reads as column=before>after, so the new last name appears as
    // Фамилия=Историев>Историева. A wrong order of the two values would not match.
    const QStringList rows = HistoryRows(card.History());
    EXPECT_TRUE(HasRow(rows, u"Фамилия=Историев>Историева"_qs)) << rows.join(u' ').toStdString();
    EXPECT_TRUE(HasRow(rows, u"Подпись=0>1"_qs)) << rows.join(u' ').toStdString();
    const QStringList params = HistoryRows(card.ParamsHistory());
    // For a parameter the text begins with the parameter's name and a colon. The column name in
    // between is not fixed by this check, so the beginning and the new value are looked for
    // separately.
    EXPECT_TRUE(HasRow(params, u"Кабинет:"_qs) && HasRow(params, u">305"_qs)) << params.join(u' ').toStdString();
    card.resize(720, 480);
    card.show();
    // The history frame sits inside a tab page, and setCurrentWidget takes the page itself, hence
    // the parent.
    card.PageControl->setCurrentWidget(card.History()->parentWidget());
    QApplication::processEvents();
    SaveShot(&card, QStringLiteral("admin_staff_card_history"));
    card.reject();
    // A staff member not saved yet has no history.
    TfrmPersonal blank(db, 0);
    EXPECT_FALSE(blank.History());
    EXPECT_FALSE(blank.ParamsHistory());
    exec(su.get(), "delete from personal where personal_id = " + id);
}

// The group card is tried with a refused save, a cancel, a successful save and a new group. The
// group row and its parameters must be written together or not at all.
TEST_F(AdminDictionaries, GroupCardKeepsItsParametersInTheGroupsCommitAndShowsItsHistoryShot)
{
    TbuDBConnection *db = DM->DBConnection();
    const std::string group = Q("insert into personal_groups (name) values ('Связисты-ad') returning personal_group_id");
    auto phone = [&](const std::string &gid) {
        return Q("select coalesce(max(value), '-') from personal_group_params where param_code = 'PGRP_PHONE' "
                 "and personal_group_id = " + gid);
    };
    TGroupRow row{std::stoll(group), u"Связисты-ad"_qs, {}, 0};
    SinkGuard sink(IDOK);
    {
        TfrmPersonalGroup card(db, row);
        ASSERT_TRUE(card.EntityParams()) << "the demo offers a group parameter";
        EditValue(card.EntityParams(), QStringLiteral("PGRP_PHONE"), QStringLiteral("+7 495 111-22-33"));
        // A group the server refuses writes none of its parameters either.
        card.ed_name->clear();
        // The name was cleared, so the group is refused while a parameter edit is pending.
        // Parameters committed on their own would show up in the next check; the sink takes the
        // message that Save shows.
        EXPECT_FALSE(card.Save());
        EXPECT_EQ(phone(group), "-");
        card.PageControl->setCurrentWidget(card.tsEntityParams);
        card.ed_name->setText(QStringLiteral("Связисты"));
        card.show();
        QApplication::processEvents();
        SaveShot(&card, QStringLiteral("admin_group_card_params"));
        card.reject();
    }
    EXPECT_EQ(phone(group), "-") << "Cancel writes no parameter";
    {
        TfrmPersonalGroup card(db, row);
        card.ed_name->setText(QStringLiteral("Связисты"));
        EditValue(card.EntityParams(), QStringLiteral("PGRP_PHONE"), QStringLiteral("+7 495 111-22-33"));
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(phone(group), "+7 495 111-22-33");
    // row is a copy in memory and does not follow the save, so it gets the new name before the
    // next card is opened from it.
    row.Name = u"Связисты"_qs;
    {
        TfrmPersonalGroup card(db, row);
        ASSERT_TRUE(card.History());
        ASSERT_TRUE(card.ParamsHistory());
        const QStringList rows = HistoryRows(card.History());
        EXPECT_TRUE(HasRow(rows, u"Наименование=Связисты-ad>Связисты"_qs)) << rows.join(u' ').toStdString();
        const QStringList params = HistoryRows(card.ParamsHistory());
        EXPECT_TRUE(HasRow(params, u"Телефон группы:"_qs) && HasRow(params, u">+7 495 111-22-33"_qs))
            << params.join(u' ').toStdString();
        card.show();
        card.PageControl->setCurrentWidget(card.History()->parentWidget());
        QApplication::processEvents();
        SaveShot(&card, QStringLiteral("admin_group_card_history"));
        card.reject();
    }
    // A new group: its parameters go under the id the insert gives, and it has no history yet.
    {
        TfrmPersonalGroup card(db, TGroupRow{});
        EXPECT_FALSE(card.History());
        card.ed_name->setText(QStringLiteral("Новая-ad"));
        EditValue(card.EntityParams(), QStringLiteral("PGRP_PHONE"), QStringLiteral("101"));
        ASSERT_TRUE(card.Save());
        ASSERT_GT(card.ResultId(), 0);
        EXPECT_EQ(phone(std::to_string(card.ResultId())), "101");
        exec(su.get(), "delete from personal_groups where personal_group_id = " + std::to_string(card.ResultId()));
    }
    exec(su.get(), "delete from personal_groups where personal_group_id = " + group);
}

// Settings are written before a window is built and a new window is made for each case, because
// the checks look at the state it has right after construction.
TEST_F(AdminDictionaries, MainWindowDebugToolsTraySwitchAndSupportPage)
{
    // Datasets from debug level 1, Sequences from 2.
    const struct {
        int Level;
        bool Datasets, Sequences;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto &c : cases) {
        GlobalConfig()->WriteInteger(u"debug"_qs, u"debug"_qs, c.Level);
        TfrmMain main;
        EXPECT_EQ(main.Database1->isVisible(), c.Datasets) << c.Level;
        EXPECT_EQ(main.acSequences->isVisible(), c.Sequences) << c.Level;
        if (c.Sequences) {
            main.show();
            // The menu is reached through an action it contains. The empty case is tested first
            // because first() must not be called on an empty list; a null result then fails the
            // assertion below.
            QMenu *help = main.miAbout->associatedObjects().isEmpty()
                ? nullptr
                : qobject_cast<QMenu *>(main.miAbout->associatedObjects().first());
            ASSERT_TRUE(help);
            // popup() returns at once, unlike exec(), so the test can go on to process the paint
            // events, take the picture and hide the menu.
            help->popup(main.mapToGlobal(QPoint(0, 0)));
            QApplication::processEvents();
            SaveShot(help, QStringLiteral("admin_main_window_help_menu"));
            help->hide();
        }
    }
    GlobalConfig()->WriteInteger(u"debug"_qs, u"debug"_qs, 0);
    // The table import follows its feature switch.
    for (const char *value : {"0", "1"}) {
        exec(su.get(), std::string("update client_side_features set value = '") + value + "' where name = 'IMPORT_TABLES'");
        // The switch was changed in the table behind the program's back, so the features already
        // read are dropped before the next window asks for them.
        TbvxFeatures::Reset();
        TfrmMain main;
        // The first character decides what is expected: 0 means hidden and 1 means visible.
        EXPECT_EQ(main.acImportTables->isVisible(), *value == '1') << value;
    }
    // The tray switch is kept by the window.
    {
        TfrmMain main;
        EXPECT_FALSE(main.acMinimizeToTray->isChecked());
        EXPECT_FALSE(main.acAskSupport->isVisible()) << "no support site set";
        // The window is destroyed at the end of the block with the switch on. The window built
        // further down must find it on again, so the state has to outlive the object.
        main.acMinimizeToTray->setChecked(true);
    }
    GlobalConfig()->WriteString(u"server"_qs, u"bug_report_site"_qs, u"https://support.example.org"_qs);
    TfrmMain main;
    EXPECT_TRUE(main.acMinimizeToTray->isChecked());
    EXPECT_TRUE(main.acAskSupport->isVisible());
    // Only the beginning of the address is compared; the value that follows custom_field_5 is left
    // open.
    EXPECT_TRUE(TfrmMain::SupportPageURL().startsWith(
        u"https://support.example.org/bug_report_page.php?custom_field_4=bxAdmin&custom_field_5="_qs))
        << TfrmMain::SupportPageURL().toStdString();
    EXPECT_TRUE(main.acReferences->isEnabled());
    EXPECT_EQ(main.acReferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F10));
    EXPECT_EQ(main.acRefreshAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    main.resize(1000, 600);
    main.show();
    QMenu *view = qobject_cast<QMenu *>(main.acRefreshAll->associatedObjects().first());
    ASSERT_TRUE(view);
    view->popup(main.mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    SaveShot(view, QStringLiteral("admin_main_window_view_menu"));
    view->hide();
}

// Runs the same visit to the pages for two results of a reconnect. A person inserted after the
// staff list was read serves as the marker: the list can show that row only if it was read again.
TEST_F(AdminDictionaries, ReconnectMovesThePagesToTheNewConnection)
{
    // The same database and user keeps the staff list as it was; another one reads it afresh.
    const struct {
        TConnectResult Result;
        bool ReadAgain;
    } cases[] = {{crReconnected, false}, {crDataBaseChanged, true}};
    for (const auto &c : cases) {
        TfrmMain main;
        main.show();
        main.acmProcesses->trigger();
        ASSERT_EQ(main.Notebook1->currentWidget(), static_cast<QWidget *>(main.ProcessesPage()));
        main.acmPersonal->trigger();
        // Inserted through su after the staff page was opened, so the program has no notice of it.
        // The processes page is opened next, which makes it the one that must come back after the
        // reconnect.
        const std::string added = Q("insert into personal (last_name) values ('Переподключенов') returning personal_id");
        main.acmProcesses->trigger();
        // TAdminDM hands this result to SetConnection at its next connect. It is set back to
        // crConnected straight after the trigger so that it applies to one reconnect only.
        dm->NextResult = c.Result;
        main.acReconnect->trigger();
        dm->NextResult = crConnected;
        // The window must hold the data module's present connection; a pointer kept from before
        // the reconnect would send the queries of the pages to the old one.
        ASSERT_EQ(main.DB(), DM->DBConnection()) << int(c.Result);
        // The page that was open is there again and works on the new connection.
        EXPECT_EQ(main.TBXLabelItem1->text(), u"Процессы на сервере"_qs);
        EXPECT_EQ(main.Notebook1->currentWidget(), static_cast<QWidget *>(main.ProcessesPage()));
        main.ProcessesPage()->Refresh();
        main.acmSessions->trigger();
        EXPECT_EQ(main.TBXLabelItem1->text(), u"Сессии пользователей"_qs);
        main.acmPersonal->trigger();
        // For crReconnected the added person must be missing from the list and for
        // crDataBaseChanged present.
        EXPECT_EQ(main.ShownStaff().contains(std::stoll(added)), c.ReadAgain) << int(c.Result);
        main.close();
        exec(su.get(), "delete from personal where personal_id = " + added);
    }
}

TEST_F(AdminDictionaries, APageThatFailedOnALostConnectionIsTriedAgainAfterTheReconnect)
{
    TfrmMain main;
    main.show();
    // The server process id names the session to be ended, and at the end it serves to tell the
    // new session from the old one.
    const std::string pid =
        std::to_string(DM->DBConnection()->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong());
    // The second argument lets the server wait up to 5000 milliseconds for the process to end, so
    // that the next query meets a connection that is really gone and not one about to go.
    exec(su.get(), "select pg_terminate_backend(" + pid + ", 5000)");
    // The question "reconnect?" answered OK.
    SinkGuard sink(IDOK);
    // One trigger has to cover the whole chain: the query fails, the question is answered, the
    // connection is renewed and the page is opened again. The test does not trigger the page a
    // second time.
    main.acmProcesses->trigger();
    EXPECT_TRUE(DM->Connection()->Connected());
    EXPECT_EQ(main.DB(), DM->DBConnection());
    EXPECT_EQ(main.Notebook1->currentWidget(), static_cast<QWidget *>(main.ProcessesPage()));
    EXPECT_EQ(main.TBXLabelItem1->text(), u"Процессы на сервере"_qs);
    QStringList seen;
    for (const auto &b : Boxes::seen)
        seen << b.Text;
    EXPECT_TRUE(seen.join(u'|').contains(u"переподключиться"_qs)) << seen.join(u'|').toStdString();
    // A different process id proves that a new server session answers, which Connected() alone
    // would not show.
    EXPECT_NE(std::to_string(DM->DBConnection()->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong()),
              pid);
}

// A label shows its '&' as a mnemonic only when it has a buddy; without one the user reads "&Имя".
TEST_F(AdminDictionaries, StaffCardLabelsShowNoLiteralAmpersand)
{
    TfrmPersonal card(DM->DBConnection(), 0);
    QStringList literal;
    // A doubled ampersand is Qt's way of writing a real one, so these pairs are removed first.
    // What remains marks a mnemonic, which needs a buddy: "A && B" passes, while "&Имя" without a
    // buddy is collected.
    for (QLabel *label : card.findChildren<QLabel *>()) {
        const QString text = QString(label->text()).remove(QStringLiteral("&&"));
        if (text.contains(u'&') && !label->buddy())
            literal << label->text();
    }
    EXPECT_TRUE(literal.isEmpty()) << literal.join(" | ").toStdString();
    card.reject();
}

TEST_F(AdminDictionaries, StaffEmailIsOfferedForAnAddressAndQueuesTheMailToIt)
{
    // The common tail of the statements, put after either delete or a select list, so that
    // clean-up and check address the same mails.
    const std::string ours = "from mail_queue where mail_list like '%pochtov@example.net%'";
    exec(su.get(), "delete " + ours);
    // The stored address has a blank on both sides, while the dialog and the queue are expected to
    // hold it trimmed. The second person's address is blanks only, which must count as none.
    const std::string withMail =
        Q("insert into personal (last_name, email) values ('Почтов', ' pochtov@example.net ') returning personal_id");
    const std::string without =
        Q("insert into personal (last_name, email) values ('Безадресов', '  ') returning personal_id");
    {
        TfrmMain main;
        main.show();
        main.GoToPerson(std::stoll(without));
        ASSERT_EQ(main.PersonalId(), std::stoll(without));
        EXPECT_FALSE(main.acSendEmail->isEnabled()) << "a blank address is no address";
        main.GoToPerson(std::stoll(withMail));
        ASSERT_EQ(main.PersonalId(), std::stoll(withMail));
        ASSERT_TRUE(main.acSendEmail->isEnabled());
        EXPECT_EQ(main.acSendEmail->text(), u"Отправить E-mail..."_qs);
        bool seen = false;
        // The mail dialog is modal and trigger() does not return until it closes, so the work
        // inside it is queued beforehand and runs in the dialog's own event loop. seen records
        // that it ran, as the checks inside would otherwise be skipped unnoticed.
        QTimer::singleShot(0, &main, [&] {
            auto *dlg = qobject_cast<TfrmMail *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            seen = true;
            EXPECT_EQ(dlg->Address(), u"pochtov@example.net"_qs);
            dlg->edSubject->setText(u"Пропуск"_qs);
            dlg->mmoBody->setPlainText(u"Получите пропуск"_qs);
            // The click also ends the modal loop; without it trigger() would never return.
            dlg->btnOk->click();
        });
        main.acSendEmail->trigger();
        EXPECT_TRUE(seen);
        main.close();
    }
    // Read by the superuser's session: the mail was handed over and committed.
    EXPECT_EQ(Q("select string_agg(mail_list || '|' || subject || '|' || message, ';') " + ours),
              "pochtov@example.net|Пропуск|Получите пропуск");
    exec(su.get(), "delete " + ours);
    exec(su.get(), "delete from personal where personal_id in (" + withMail + ", " + without + ")");
}

// Follows the city bindings through a new card, a cancelled change, a saved change and a card
// whose cities page was never opened, then tries the routine and the table directly with too few
// rights.
TEST_F(AdminDictionaries, StaffCardBindsThePersonToTheCheckedCitiesInItsCommit)
{
    TbuDBConnection *db = DM->DBConnection();
    const std::string group = Q("select personal_group_id from personal_groups order by 1 limit 1");
    const std::string town = Q("insert into cities (name, okato_code) values ('Городцов', '45000') returning city_id");
    const std::string village =
        Q("insert into cities (name, parent_city_id) values ('Посадово', " + town + ") returning city_id");
    auto bound = [&](const std::string &pid) {
        return Q("select coalesce(string_agg(c.name, ',' order by c.name), '-') from personal_cities pc "
                 "join cities c on c.city_id = pc.city_id where pc.personal_id = " + pid);
    };
    // Searches the whole tree by the city id kept in column 0, so it works at any depth and does
    // not depend on the sort order.
    auto item = [](TfrmPersonal &ACard, const std::string &AId) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(ACard.tsCities->vstCities); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() == std::stoll(AId))
                return *it;
        return nullptr;
    };
    // A new person's cities go under the id its row gets; the village hangs under its town.
    std::string id;
    {
        TfrmPersonal card(db, 0);
        card.edLastName->setText(QStringLiteral("Городской"));
        card.cbDefGroup->setCurrentIndex(card.cbDefGroup->findData(std::stoll(group)));
        EXPECT_FALSE(card.tsCities->Loaded()) << "read on first showing only";
        card.PageControl->setCurrentWidget(card.tsCities);
        ASSERT_TRUE(card.tsCities->Loaded());
        QTreeWidgetItem *v = item(card, village);
        ASSERT_TRUE(v && v->parent());
        EXPECT_EQ(v->parent()->data(0, Qt::UserRole).toLongLong(), std::stoll(town));
        EXPECT_EQ(v->parent()->text(3), u"45000"_qs);
        // Column 2 of the village names the town above it, and column 3 of the town shows its
        // okato_code.
        EXPECT_EQ(v->text(2), u"Городцов"_qs);
        v->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(v->font(0).bold());
        EXPECT_FALSE(v->parent()->font(0).bold());
        EXPECT_EQ(v->parent()->foreground(0).color(), QColor(0x80, 0x80, 0x80));
        ASSERT_TRUE(card.Save());
        id = std::to_string(card.ResultId());
    }
    // Only the village is stored. The grey of its town marks no check, and saving must not add the
    // town.
    EXPECT_EQ(bound(id), "Посадово");
    // Reopened: the checks are the stored rows; a change replaces them exactly.
    {
        TfrmPersonal card(db, std::stoll(id));
        card.PageControl->setCurrentWidget(card.tsCities);
        ASSERT_TRUE(item(card, village) && item(card, town));
        EXPECT_EQ(item(card, village)->checkState(0), Qt::Checked);
        EXPECT_EQ(item(card, town)->checkState(0), Qt::Unchecked);
        // The same swap is made here and in the next card; this one is rejected and that one
        // saved, so the ending alone accounts for the different result.
        card.tsCities->SetChecked(std::stoll(village), false);
        card.tsCities->SetChecked(std::stoll(town), true);
        card.reject();
    }
    EXPECT_EQ(bound(id), "Посадово") << "Cancel writes nothing";
    {
        TfrmPersonal card(db, std::stoll(id));
        card.PageControl->setCurrentWidget(card.tsCities);
        card.tsCities->SetChecked(std::stoll(village), false);
        card.tsCities->SetChecked(std::stoll(town), true);
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(bound(id), "Городцов");
    // A card saved without its cities page shown leaves the rows as they are.
    {
        TfrmPersonal card(db, std::stoll(id));
        card.edFirstName->setText(QStringLiteral("Иван"));
        // The cities page was never shown, so its checks were not read. Save has to leave the
        // bindings alone in this case; taking an unread page for an empty choice would delete
        // them.
        ASSERT_TRUE(card.Save());
    }
    EXPECT_EQ(bound(id), "Городцов");
    // The operator may not edit staff: neither through the routine nor by writing the table.
    PGconnPtr op = loginAs("ivanov", "Ivanov2026");
    ASSERT_TRUE(op);
    const auto refused = failure(op.get(), "call bvx_staff_place.set_personal_cities(" + id + ", array[" + village + "])");
    // The routine answers with a code and text of its own, while the direct insert below is
    // stopped by PostgreSQL's 42501, insufficient privilege. The two barriers are independent, so
    // both are tried.
    EXPECT_EQ(refused.first, "BX010");
    EXPECT_EQ(refused.second, "Недостаточно прав: personal (E)");
    EXPECT_EQ(failure(op.get(), "insert into personal_cities values (" + id + ", " + village + ")").first, "42501");
    EXPECT_EQ(bound(id), "Городцов");
    // No row for a person that is not there.
    EXPECT_NE(failure(su.get(), "call bvx_staff_place.set_personal_cities(-1, array[" + town + "])").first, "");
    exec(su.get(), "delete from personal where personal_id = " + id);
    EXPECT_EQ(Q("select count(*) from personal_cities where personal_id = " + id), "0");
    // The village refers to the town as its parent, so it is deleted first.
    exec(su.get(), "delete from cities where city_id = " + village);
    exec(su.get(), "delete from cities where city_id = " + town);
}

TEST_F(AdminDictionaries, StaffListFiltersByBranchForAUserBoundToNoBranch)
{
    const std::string branch = Q("select min(company_info_id) from company_info");
    const std::string self = Q("select personal_id from personal where user_login = 'PETROV'");
    // Kept as text ready to be put into SQL: an id, or the word null. The restoring update at the
    // end can then use it without quotes in both cases.
    const std::string selfBranch = Q("select coalesce(company_info_id::text, 'null') from personal where personal_id = " + self);
    exec(su.get(), "update personal set company_info_id = null where personal_id = " + self);
    const std::string inBranch = Q("insert into personal (last_name, company_info_id) values ('Филиалов', " + branch
                                   + ") returning personal_id");
    const std::string nowhere = Q("insert into personal (last_name) values ('Бесфилиальный') returning personal_id");
    const qint64 a = std::stoll(inBranch), b = std::stoll(nowhere);
    {
        TfrmMain main;
        main.acmPersonal->trigger();
        ASSERT_GE(main.cmbCategory->findData(int(TfrmMain::ctBranches)), 0);
        EXPECT_EQ(main.cmbCategory->itemText(main.cmbCategory->findData(int(TfrmMain::ctBranches))),
                  u"Филиалы/реквизиты компании"_qs);
        // The branch's own id shows its staff, -1 the staff of no branch and 0 everybody, so A and
        // B cover a person in the branch and a person without one.
        const struct {
            qint64 Value;
            bool A, B;
        } cases[] = {{std::stoll(branch), true, false}, {-1, false, true}, {0, true, true}};
        for (const auto &c : cases) {
            main.SetCategory(TfrmMain::ctBranches, c.Value);
            EXPECT_EQ(main.ShownStaff().contains(a), c.A) << c.Value;
            EXPECT_EQ(main.ShownStaff().contains(b), c.B) << c.Value;
        }
        // Bound to a branch, the user is offered the category no more.
        exec(su.get(), "update personal set company_info_id = " + branch + " where personal_id = " + self);
        main.acRefresh->trigger();
        // findData gives -1 for an entry that is not in the list, so a result below zero means
        // that the category is gone after the refresh.
        EXPECT_LT(main.cmbCategory->findData(int(TfrmMain::ctBranches)), 0);
        EXPECT_TRUE(main.ShownStaff().contains(b)) << "the list falls back to a category still offered";
    }
    exec(su.get(), "update personal set company_info_id = " + selfBranch + " where personal_id = " + self);
    exec(su.get(), "delete from personal where personal_id in (" + inBranch + ", " + nowhere + ")");
}

// Reads the fields from inside the modal dialog and judges them after it has closed. seen is
// asserted because editable starts as false and would pass even if no dialog had appeared.
TEST_F(AdminDictionaries, StaffViewShowsTheCurrentPersonReadOnly)
{
    const std::string id = Q("insert into personal (last_name, email) values ('Смотров', 'smotrov@example.net') "
                             "returning personal_id");
    TfrmMain main;
    main.show();
    main.GoToPerson(std::stoll(id));
    ASSERT_EQ(main.PersonalId(), std::stoll(id));
    ASSERT_TRUE(main.acView->isEnabled());
    QStringList texts;
    bool editable = false, seen = false;
    QTimer::singleShot(0, &main, [&] {
        QWidget *dlg = QApplication::activeModalWidget();
        if (!dlg)
            return;
        seen = true;
        for (QLineEdit *e : dlg->findChildren<QLineEdit *>()) {
            texts << e->text();
            // Once true it stays true, so a single field that is visible, enabled and not
            // read-only is enough to fail. Visibility can be asked only while the dialog is open,
            // which is why this is done here.
            editable = editable || (e->isVisible() && !e->isReadOnly() && e->isEnabled());
        }
        dlg->close();
    });
    main.acView->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(texts.contains(u"Смотров"_qs)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(u"smotrov@example.net"_qs)) << texts.join(u'|').toStdString();
    EXPECT_FALSE(editable);
    main.close();
    exec(su.get(), "delete from personal where personal_id = " + id);
}
