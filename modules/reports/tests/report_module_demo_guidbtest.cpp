// The report module of the clients program over the demo data, logged in as the demo
// administrator: the client's report menu, the client card in the preview, print to a PDF file,
// exports to .xlsx and PNG, the designer moving a field and saving it to the database, and the
// template cache trusted by content only.

#include "report_module_fixture.h"

namespace {

// The preview hook runs inside the menu action's trigger(), so everything about the preview is
// checked there, and the flag it sets is read only after the loop over the menu. An ASSERT_ in the
// hook leaves the hook alone, and the test body goes on.
TEST_F(ReportModule, TheClientsMenuRunsTheCardIntoThePreviewPrintsAndExportsItShot)
{
    QWidget main;
    QMenu reports(QStringLiteral("Отчеты"), &main);
    QMenu *linked = new QMenu(QStringLiteral("Отчёты по клиенту"), &reports);
    reports.addMenu(linked);
    // The linked templates get the client through this callback, which sets ClientID on the engine
    // of the run. The submenu is filled before the main menu is built, since the main menu has to
    // keep it as its first entry.
    dr.LinkMenuWith(linked, "clients", QString(), [this](TrEngine &E) { E.SetVariable("ClientID", client); });
    dr.SetReportsMainMenu(&reports);
    QStringList items;
    for (QAction *a : linked->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Акт оказанных услуг", "Карточка клиента", "Счёт на оплату"}));
    // The main menu keeps the linked submenu and shows the folders below it.
    QStringList top;
    for (QAction *a : reports.actions())
        if (!a->isSeparator())
            top << a->text();
    EXPECT_EQ(top, QStringList({"Отчёты по клиенту", "Настроить отчёты...", "Обновить список отчётов", "Клиенты"}));

    QTemporaryDir out;
    bool shown = false;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        shown = true;
        TrPreviewWidget *p = w->Preview();
        ASSERT_EQ(p->Pages().Count(), 1);
        const QStringList texts = p->Pages().Page(0).Texts();
        EXPECT_TRUE(texts.contains(clientName)) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains("Итого по счетам"));
        // Print to a PDF file, as a printer the user picks.
        const QString pdf = out.filePath("card.pdf");
        w->AskPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        p->ToolBar()->findChild<QAction *>("acPrint")->trigger();
        const QString printed = PdfText(pdf).simplified();
        // simplified() turns line breaks into single spaces, so a phrase broken across lines in
        // the PDF still matches. Only the last word of the client's name is looked for: of "А Б В"
        // just "В".
        EXPECT_TRUE(printed.contains(clientName.simplified().section(' ', -1))) << printed.toStdString();
        EXPECT_TRUE(printed.contains("Итого по счетам"));
        // Exports by the filters of the preview's menu.
        for (const char *cls : {"TrXlsxExport", "TrPngExport"}) {
            // Extension brings its own dot: "card" plus the PNG filter's extension must give
            // card.png, the name read back after the loop.
            const TrExportFilter &f = ExportFilterByClassName(cls);
            const QString file = out.filePath(QStringLiteral("card") + f.Extension);
            w->AskFileName = [&](const TrExportFilter &) { return file; };
            w->findChild<QAction *>(QStringLiteral("acExport_") + cls)->trigger();
            EXPECT_TRUE(QFile::exists(file)) << cls;
        }
        // An existing file could still hold no picture; QImage is null when the data cannot be
        // decoded.
        EXPECT_FALSE(QImage(out.filePath("card.png")).isNull());
        w->resize(900, 800);
        w->show();
        p->SetZoom(0.75);
        bvxtest::SaveShot(w, "report_preview");
        w->close();
    };
    for (QAction *a : linked->actions())
        if (a->text() == "Карточка клиента")
            a->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The zoom a preview closed with opens the next one.
    EXPECT_EQ(TrPreviewWindow::LastZoom(), 0.75);
}

// The hook plays the user: it presses on the field, drags it, releases and clicks save, all while
// DesignReport is running. What was stored is then read back from the table and not from the
// designer.
TEST_F(ReportModule, TheDesignerMovesAFieldAndSavesItToTheDatabaseShot)
{
    const qint64 id = CardID();
    ASSERT_GT(id, 0);
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        d->show();
        TrDesignCanvas *canvas = d->Canvas();
        // Three pixels inward from the object's corner, so that the press lands inside the field
        // and not on its edge.
        const QPointF at = canvas->ObjectPos("ClientBand", 1) + QPointF(3, 3);
        const double k = canvas->DotsPerMm();
        QTest::mousePress(canvas, Qt::LeftButton, {}, at.toPoint());
        EXPECT_EQ(canvas->SelectedObject(), 1) << at.x() << " " << at.y() << " " << k;
        // Ten millimetres to the left in canvas pixels: at 4 dots per mm that is 40 pixels. The
        // event is built by hand so that it names no button of its own and reports the left one as
        // still held, which is what makes the move a drag. The release below uses the same point,
        // so the field stays where the move put it.
        QMouseEvent move(QEvent::MouseMove, at + QPointF(-10 * k, 0), canvas->mapToGlobal(at + QPointF(-10 * k, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, (at + QPointF(-10 * k, 0)).toPoint());
        EXPECT_TRUE(d->Modified());
        EXPECT_EQ(d->findChild<QLineEdit *>("edName")->text(), "ClientName");
        bvxtest::SaveShot(d, "report_designer");
        d->findChild<QPushButton *>("btnSave")->click();
        EXPECT_FALSE(d->Modified());
        d->close();
    };
    dr.DesignReport(nullptr, id);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The database holds the moved field (committed: another connection sees it).
    auto other = bvxtest::makeConn();
    const QByteArray bytes = other->Select(QStringLiteral("select rawdata from reports where report_id = :1"), QVariantList{id}).toByteArray();
    TrTemplate saved = TrTemplate::FromXml(bytes);
    TrObject *name = saved.FindObject("ClientName");
    ASSERT_TRUE(name);
    // 35 mm is the place after the 10 mm shift. The margin of about half a millimetre is needed
    // because the press and the release are rounded to whole pixels.
    EXPECT_NEAR(name->Rect.x(), 35, 0.51);
    // A read-only opening cannot save.
    dr.EditRight = [] { return false; };
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        EXPECT_TRUE(d->windowTitle().endsWith(" - (Только для чтения)"));
        EXPECT_FALSE(d->findChild<QPushButton *>("btnSave")->isEnabled());
        // Save() is called directly as well, because a disabled button alone would not show that
        // the designer itself refuses.
        EXPECT_FALSE(d->Save());
        d->close();
    };
    dr.DesignReport(nullptr, id);
}

// Each event is kept as "mode:text", so the progress message and the closing event can be told
// apart in one list. The one-page card must announce page 1 exactly once, and the last entry must
// be the closing event with an empty text, which takes the message away.
TEST_F(ReportModule, ProgressReachesTheSessionsEventHandler)
{
    QStringList events;
    session.OnEvent = [&](TbuDBConnection *, const TEventInfo &info) {
        if (info.EventType == evQuery && (info.Mode == emMessage || info.Mode == emAfter))
            events << QString::number(int(info.Mode)) + ":" + info.Query;
    };
    // No callback sets ClientID here; the client is handed to the run as the current record.
    dr.Params().CurrentRecord = {{"client_id", client}};
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(CardID(), pages));
    // The handler holds a reference to the local list, so it is removed before the list is checked
    // and long before the list goes out of scope.
    session.OnEvent = nullptr;
    EXPECT_EQ(events.filter("Формируется страница 1").size(), 1) << events.join('|').toStdString();
    EXPECT_EQ(events.last(), QString::number(int(emAfter)) + ":");
}

// The first load fills the cache and the second is served from it. The copy is then overwritten
// while the row keeps its hash, so the third load finds bytes that do not match and goes back to
// the database.
TEST_F(ReportModule, TheCacheServesOnlyBytesWithTheRowsHash)
{
    const qint64 id = CardID();
    const TrTemplate first = dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "cache");
    // A planted or stale copy is not trusted: the bytes come from the database again.
    QString path;
    TReportRow row;
    ASSERT_TRUE(TReportStore::FindReport(id, row));
    ASSERT_TRUE(FindCachedFile("reports", QStringLiteral("%1.xml").arg(id), row.RawHash, path));
    {
        // The inner block closes the file at its end, so the new bytes are on disk before the next
        // load looks at them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"(<report name="Подмена"><script>evil()</script></report>)");
    }
    const TrTemplate again = dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    // Had the overwritten copy been used, the name would be "Подмена" and the script would not be
    // empty.
    EXPECT_EQ(again.Name, first.Name);
    EXPECT_TRUE(again.Script.isEmpty());
    // An id without a row is an error thrown to the caller, not an empty template.
    EXPECT_THROW(dr.LoadReportForm(-7), EbvxException);
}

} // namespace

namespace {

TEST_F(ReportModule, ACacheThatCannotBeWrittenNeverFailsALoadAndStaysOffForTheRun)
{
    // Both cache places lie below a plain file: nothing can be created there.
    QTemporaryFile blocker;
    // A temporary file has no name until it is opened. Creating a folder below a plain file fails
    // whatever rights the user has, which a write-protected folder would not guarantee.
    ASSERT_TRUE(blocker.open());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker.fileName()));
    qputenv("TMPDIR", QFile::encodeName(blocker.fileName()));
    const qint64 id = CardID();
    // The failed write costs only the cache: the template still arrives, and the cache is switched
    // off as a side effect of this load.
    EXPECT_NO_THROW(dr.LoadReportForm(id));
    EXPECT_FALSE(dr.CacheEnabled());
    // The places are fine again, but the cache stays off: the database serves every load.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    qputenv("TMPDIR", oldTmp);
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    // The cache folder is usable again at this point, so its staying empty shows that the load did
    // not even try to write a copy.
    EXPECT_FALSE(QDir(cache.path()).exists("Korvald"));
}

// Two ways to end up with a file are played. In the first the user picks "save as", and the
// database is not tried again. In the second the database save fails and the user agrees to a
// file. The list of questions tells them apart: empty after the first, one entry after the second.
TEST_F(ReportModule, ADesignerSaveTheDatabaseRefusesOffersAFileAndSaveAsKeepsToFiles)
{
    const qint64 id = CardID();
    QTemporaryDir dir;
    QStringList asked, questions;
    // The first request is answered with an empty name, which means cancelled. Later ones get a
    // name numbered by the request, so the second gives f2.xml, and a needless third would show as
    // f3.xml and as an extra entry in the list.
    dr.AskTemplateFile = [&](const QString &suggested) {
        asked << suggested;
        return asked.size() == 1 ? QString() : dir.filePath(QStringLiteral("f%1.xml").arg(asked.size()));
    };
    dr.Confirm = [&](const QString &q) {
        questions << q;
        return true;
    };
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        // A cancelled "save as" still sends later saves to a file, which is asked for.
        EXPECT_FALSE(d->SaveAs());
        EXPECT_TRUE(d->Save());
        EXPECT_TRUE(QFile::exists(dir.filePath("f2.xml")));
        EXPECT_TRUE(d->Save()); // the same file, not asked again
        // Two requests for three calls: SaveAs and the first Save asked, the second Save did not.
        // The template's name is suggested both times, as the cancelled request left no file name
        // behind.
        EXPECT_EQ(asked, QStringList({"Карточка клиента", "Карточка клиента"}));
        d->close();
    };
    dr.DesignReport(nullptr, id);
    EXPECT_TRUE(questions.isEmpty());

    // The database refuses (the template row went meanwhile): the user is offered a file.
    const qint64 gone = dr.CreateTemplate(0, "Черновик", dr.LoadReportForm(id));
    dr.AskTemplateFile = [&](const QString &) { return dir.filePath("draft.xml"); };
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        auto other = bvxtest::makeConn();
        other->Execute(QStringLiteral("delete from reports where report_id = :1"), QVariantList{gone}, {});
        // The delete has to be committed while the designer is open. Until then the designer's
        // connection would still see the row, and its save could wait on the lock.
        other->Commit();
        // Save() answers true although the database refused, because the confirmed file counts as
        // saved.
        EXPECT_TRUE(d->Save());
        EXPECT_TRUE(QFile::exists(dir.filePath("draft.xml")));
        d->close();
    };
    dr.DesignReport(nullptr, gone);
    ASSERT_EQ(questions.size(), 1);
    // Only the start and the end of the question are compared; the database's own error text
    // stands between them. The size check above must stop the test first, since the list is
    // indexed here.
    EXPECT_TRUE(questions[0].startsWith("При попытке сохранить шаблон в БД возникла ошибка:\n")) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].endsWith("\nСохранить шаблон в файл?"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReportModule, AStoppedRunShowsNoPreviewAndARefreshSkipsAClosedPreview)
{
    bool shown = false;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        shown = true;
        w->close();
    };
    // False from the progress callback stops the run. That is the user's choice, so it must give
    // neither a preview nor an error message.
    dr.OnPrepareProgress = [](TrProgressType, int) { return false; };
    dr.ShowContextReport(nullptr, CardID(), {{"client_id", client}}, "clients", QString());
    EXPECT_FALSE(shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A refresh asked by a preview prepares it again; one closed before the timer is skipped.
    dr.OnPrepareProgress = nullptr;
    int refreshed = 0;
    // The pointer turns null by itself when the window is destroyed, so it can be tested after
    // close() without touching a deleted object.
    QPointer<TrPreviewWindow> kept;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        kept = w;
        w->show();
    };
    dr.ShowContextReport(nullptr, CardID(), {{"client_id", client}}, "clients", QString());
    ASSERT_TRUE(kept);
    // The original handler is copied before it is replaced, so the counting wrapper can still call
    // it and the real preparation takes place.
    auto inner = kept->OnRefresh;
    kept->OnRefresh = [&](TrPreparedPages &p) {
        ++refreshed;
        return inner(p);
    };
    kept->Preview()->SetZoom(1.5);
    dr.RefreshReport(kept);
    // The refresh comes from a timer, so the loop lets events run for up to 200 × 25 ms, five
    // seconds, and leaves as soon as the first refresh is counted.
    for (int i = 0; i < 200 && refreshed == 0; ++i)
        QTest::qWait(25);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(kept->Preview()->Pages().Count(), 1);
    EXPECT_EQ(kept->Preview()->Zoom(), 1.5);
    dr.RefreshReport(kept);
    kept->close(); // deleted on close
    QApplication::processEvents(QEventLoop::AllEvents);
    // processEvents() may leave deferred deletions in the queue when called outside a running
    // event loop, so they are sent explicitly. Without this the window could still exist at the
    // next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept);
    // Long enough for the pending refresh to fire if it still would; the count must stay at 1.
    QTest::qWait(150);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(TDR::GetReportSectionName(17), "ReportSupport\\UserSettings\\17");
}

// The hook takes the place of the user in the chooser: true stands for a choice, false for cancel.
// The id goes both ways, in as the template to select and out as the one chosen.
TEST_F(ReportModule, TheChooserReturnsTheChosenTemplate)
{
    TDR::OnShowChooser() = [&](TfrmReportsManager *m) {
        EXPECT_TRUE(m->SelectMode());
        EXPECT_FALSE(m->findChild<QAction *>("acNewReport")->isEnabled());
        EXPECT_EQ(m->CurrentReportID(), CardID()); // the id passed in is current
        return true;
    };
    qint64 id = CardID();
    QString name;
    EXPECT_TRUE(dr.SelectReport(nullptr, id, name));
    EXPECT_EQ(name, "Карточка клиента");
    TDR::OnShowChooser() = [](TfrmReportsManager *) { return false; };
    EXPECT_FALSE(dr.SelectReport(nullptr, id, name));
    // The hook is reached through a static function and would outlive this test, so it is taken
    // off.
    TDR::OnShowChooser() = nullptr;
}

} // namespace

namespace {

// The count is read on the current connection, so it also includes rows of its own transaction
// that are not committed yet. An import that failed but left its transaction open would therefore
// show up as a difference.
qint64 CountReports()
{
    return CurrentDBConnection()->Select(QStringLiteral("select count(*) from reports"), QVariantList()).toLongLong();
}

TEST_F(ReportModule, PropertiesChangeTheRowAndAFailedImportLeavesNothing)
{
    TfrmReportsManager m(&dr);
    m.ShowError = [this](const QString &M) { errors << M; };
    const qint64 card = CardID();
    ASSERT_TRUE(card);
    m.SetCurrentGroup(dr.Reports().at(0).GroupID);
    m.SetCurrentReport(card);
    // A second company with requisites of its own, beside the demo's one.
    {
        // The rows are committed on a connection of their own so that the form's connection can
        // see them. "on conflict do nothing" lets the test run again over a database that already
        // has them.
        auto owner = bvxtest::makeConn();
        owner->Execute(QStringLiteral("insert into companies (company_id, name) values (9561, 'ООО «Второй оператор»') "
                                      "on conflict do nothing"), QVariantList{}, {});
        owner->Execute(QStringLiteral("insert into company_info (company_info_id, company_id, code) "
                                      "values (9561, 9561, 'Второй оператор') on conflict do nothing"), QVariantList{}, {});
        owner->Commit();
    }
    bool shownOwn = false;
    m.ShowProperties = [&shownOwn](TfrmReport &D) {
        // The dialog is never put on the screen, so isVisible() would be false for the panel;
        // isVisibleTo() tells whether it would show together with the dialog.
        shownOwn = !D.Inserting() && D.pnlOwn->isVisibleTo(&D);
        // The company has to be chosen first, because the list of requisites follows from it.
        // findData gives -1 for an entry that is not offered, hence the check for a value below
        // zero.
        D.cbCompany->setCurrentIndex(D.cbCompany->findData(qint64(201)));
        // Only the requisites of the chosen company are offered.
        EXPECT_LT(D.cbCompanyInfo->findData(qint64(9561)), 0);
        D.cbCompanyInfo->setCurrentIndex(D.cbCompanyInfo->findData(qint64(201)));
        D.edName->setText(QStringLiteral("Карточка клиента (проверена)"));
        D.cmbState->setCurrentIndex(D.cmbState->findData(QStringLiteral("A")));
        D.memRemark->setPlainText(QStringLiteral("Для печати из карточки"));
        D.accept();
        // The real result is passed on instead of plain true, so a dialog that did not accept its
        // fields counts as cancelled.
        return D.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(m.TemplateProperties()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(shownOwn);
    TReportProps p;
    ASSERT_TRUE(TReportStore::ReportProps(card, p));
    EXPECT_EQ(p.Name, QStringLiteral("Карточка клиента (проверена)"));
    EXPECT_EQ(p.StateCh, QStringLiteral("A"));
    EXPECT_EQ(p.Remark, QStringLiteral("Для печати из карточки"));
    EXPECT_FALSE(p.OwnerName.isEmpty() && p.ChangerName.isEmpty());
    EXPECT_EQ(p.CompanyID, 201);
    EXPECT_EQ(p.CompanyInfoID, 201);
    // The database refuses requisites of another company and keeps the row.
    try {
        // All values are those already stored, except the requisites: 9561 belongs to company 9561
        // while the company given is 201. Only that mismatch can cause the refusal.
        TReportStore::UpdateReport(card, p.GroupID, p.Name, p.Remark, p.StateCh, 201, 9561);
        ADD_FAILURE() << "requisites of another company were stored";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Реквизиты относятся к другой компании"))) << e.Message().toStdString();
    }
    // After a failed statement PostgreSQL rejects further ones in the same transaction, so it is
    // rolled back before the row is read again.
    if (CurrentDBConnection()->InTransaction())
        CurrentDBConnection()->Rollback();
    ASSERT_TRUE(TReportStore::ReportProps(card, p));
    EXPECT_EQ(p.CompanyInfoID, 201);

    // Two files: the second cannot be stored (its version does not fit), so neither stays.
    QTemporaryDir dir;
    auto write = [&dir](const char *Name, const QString &Version) {
        TrTemplate t;
        t.Name = QString::fromLatin1(Name);
        t.Version = Version;
        const QString f = dir.filePath(QString::fromLatin1(Name) + QStringLiteral(".xml"));
        TDR::SaveTemplateFile(t, f);
        return f;
    };
    // The good file comes first on purpose: it is taken before the second one fails, so an
    // unchanged count proves that work already done was undone. The version of 40 digits is what
    // the database cannot hold.
    const QStringList files{write("first", QStringLiteral("1.0")), write("second", QString(40, u'9'))};
    const qint64 before = CountReports();
    m.ConfirmImport = [](const QString &) { return true; };
    EXPECT_FALSE(m.ImportReportFiles(files));
    EXPECT_EQ(CountReports(), before) << errors.join(u'\n').toStdString()
                                      << " in transaction: " << CurrentDBConnection()->InTransaction();
    EXPECT_FALSE(errors.isEmpty());
}

// The expected texts are worked out from the server's own sum of the entries, not from fixed
// numbers, so the test holds for whatever demo data is loaded. Bills with equally many entries are
// ordered by id, which makes the choice repeatable.
TEST_F(ReportModule, TheDemoBillTemplateAddsItsEntriesAndWritesTheTotalInWordsToTheKopeck)
{
    // The bill with the most entries, and what the server makes of their sum.
    const qint64 bill = CurrentDBConnection()
                            ->Select(QStringLiteral("select bill_id from doc_entries where bill_id is not null "
                                                    "group by bill_id order by count(*) desc, bill_id limit 1"),
                                     QVariantList())
                            .toLongLong();
    ASSERT_TRUE(bill);
    // The format always gives two decimals and no padding, so 1500 becomes "1500.00". Both the
    // total line and the conversion further down depend on this.
    const QString sum = CurrentDBConnection()
                            ->Select(QStringLiteral("select to_char(sum(amount), 'FM999999999999990.00') from doc_entries where bill_id = :1"),
                                     QVariantList{bill})
                            .toString();
    const QString rub = CurrentDBConnection()
                            ->Select(QStringLiteral("select trunc(sum(amount))::bigint::text from doc_entries where bill_id = :1"),
                                     QVariantList{bill})
                            .toString();
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(9993, pages, [bill](TrEngine &E) { E.SetVariable(QStringLiteral("BillID"), bill); }))
        << errors.join(u'\n').toStdString();
    QString total, words;
    for (int p = 0; p < pages.Count(); ++p)
        for (const TrPreparedObject &o : pages.Page(p).Objects) {
            if (o.Name == "TotalAmount")
                total = o.Text;
            if (o.Name == "InWords")
                words = o.Text;
        }
    EXPECT_EQ(total, QStringLiteral("Итого: %1 руб.").arg(sum));
    qint64 raw = 0;
    {
        QString digits = sum;
        // Without its dot the text is the amount in kopecks, and times 100 it is in
        // ten-thousandths of a rouble, the scale passed to Q_NumToRub: "1234.50" gives 123450 and
        // then 12345000. Whole numbers all the way avoid rounding.
        raw = digits.remove(u'.').toLongLong() * 100;
    }
    EXPECT_EQ(words, QStringLiteral("Сумма прописью: ") + Q_NumToRub(raw, nrFull, nrNumShort)) << rub.toStdString();
}

} // namespace

// SelectServiceGroupID called for two clients with one text gathers both clients' groups in one
// list; a client without groups answers false and leaves the text alone.
TEST_F(ReportModule, SelectServiceGroupIDGathersTheGroupsOfEachClientCalled)
{
    TbuDBConnection *db = CurrentDBConnection();
    // The joins leave only clients with at least one service group; otherwise the second call
    // could add nothing and the gathering would go untested.
    const qint64 other = db->Select(QStringLiteral("select min(cc.client_id) from client_contracts cc join service_groups sg "
                                                   "on sg.contract_id = cc.contract_id where cc.client_id <> :1"),
                                    QVariantList{client})
                             .toLongLong();
    ASSERT_GT(other, 0);
    const auto ids = [db](qint64 AClient) {
        return db->Select(QStringLiteral("select string_agg(service_group_id::text, ',' order by service_group_id) from "
                                         "service_groups where contract_id in (select contract_id from client_contracts "
                                         "where client_id = :1)"),
                          QVariantList{AClient})
            .toString();
    };
    ASSERT_FALSE(ids(client).isEmpty());
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // A script cannot change a string passed to a function, so the text travels as the value of an
    // object. The first two calls share one object and the third has its own, filled with "x" to
    // show that it is left alone.
    t.Script = QStringLiteral("var s = {value: ''}; var a = SelectServiceGroupID(%1, s); var b = SelectServiceGroupID(%2, s);"
                              "var none = {value: 'x'}; var c = SelectServiceGroupID(-1, none);"
                              "Report.SetVariable('Out', a + '|' + b + '|' + s.value + '|' + c + '|' + none.value);")
                   .arg(client)
                   .arg(other);
    TrEngine engine(t);
    TrPreparedPages pages;
    ASSERT_TRUE(engine.Prepare(pages));
    // With groups 3 and 4 for the first client and 7 for the second the text is
    // "true|true|3,4,7|false|x". The second call must put the comma between the two lists itself.
    EXPECT_EQ(pages.Page(0).Texts().value(0), QStringLiteral("true|true|%1,%2|false|x").arg(ids(client), ids(other)));
}

namespace {

// Here the copies lie directly in the given folder under the template's id, as in 5.xml for id 5.
// Both settings are made before the first load, which already writes a copy.
TEST_F(ReportModule, WithCacheToExeDirTheCopiesLieBesideTheProgramOnly)
{
    QTemporaryDir exe;
    dr.CacheToExeDir = true;
    dr.ExeDir = exe.path();
    const qint64 id = CardID();
    dr.LoadReportForm(id);
    const QString path = QDir(exe.path()).filePath(QStringLiteral("%1.xml").arg(id));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QDir(cache.path()).exists(QStringLiteral("Korvald"))) << "the per-user cache is not used";
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "cache");
    // A planted copy is not trusted, and a link planted for the next write is replaced, not followed.
    QTemporaryFile victim;
    ASSERT_TRUE(victim.open());
    victim.write("мой файл");
    victim.flush();
    // A link cannot be made over an existing name, so the cached copy goes first. The link leads
    // to a file whose bytes do not match the row's hash, which sends the next load to the database
    // and makes it write the copy anew.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(victim.fileName(), path));
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    QFile v(victim.fileName());
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    // Unchanged contents show that the new copy was not written through the link; the check after
    // it shows that a plain file has taken the link's place.
    EXPECT_EQ(QString::fromUtf8(v.readAll()), QStringLiteral("мой файл"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "cache");
    // A folder the program cannot write switches the cache off, as anywhere else.
    dr.ExeDir = exe.path() + QStringLiteral("/none");
    dr.LoadReportForm(id);
    EXPECT_FALSE(dr.CacheEnabled());
}

} // namespace

namespace {

// bxBill's demo report with a dialog page and a chart: the year asked in the dialog reaches the
// query as a bound integer, the kind of chart chosen there draws every series, and a year that
// is not one stops the run with the template's message.
TEST_F(ReportModule, TheChartReportAsksItsYearAndDrawsTheMonthsShot)
{
    const QString year = CurrentDBConnection()->Select(QStringLiteral("select max(extract(year from bill_date))::int::text from bills"),
                                                       QVariantList()).toString();
    // The sum is fetched as text and later parsed as a decimal, so no kopeck is lost before it is
    // formatted like the report's own total.
    const QString total = CurrentDBConnection()
                              ->Select(QStringLiteral("select sum(total_sum)::text from bills where extract(year from bill_date) = :1"),
                                       QVariantList{year.toLongLong()})
                              .toString();
    dr.OnShowDialog = [&](TrDialog &D) {
        // The form is built over the dialog's data but never run, so its fields are filled by
        // hand. Store() carries the values back into the dialog; without it the run would see the
        // old ones.
        TrDialogForm form(D);
        form.findChild<QLineEdit *>(QStringLiteral("edYear"))->setText(year);
        form.findChild<QComboBox *>(QStringLiteral("cbKind"))->setCurrentIndex(1);
        form.Store();
        return true;
    };
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(9994, pages));
    const QStringList texts = pages.Page(0).Texts();
    EXPECT_EQ(texts.value(0), QStringLiteral("Начисления по месяцам за %1 год").arg(year));
    EXPECT_TRUE(texts.contains(FormatValue(QVariant::fromValue(TrDecimal::Parse(total)), QStringLiteral("n2")))) << texts.join('|').toStdString();
    QList<TrChartSeries> series;
    // A prepared chart keeps its series as text in the object, and ChartFromText turns them back
    // into data to check. Entry 1 of the kind list must have made both series lines.
    for (const TrPreparedObject &o : pages.Page(0).Objects)
        if (o.Kind == TrObjectKind::Chart)
            series = ChartFromText(o.Text);
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(series[0].Kind, int(TrSeriesKind::Line));
    EXPECT_EQ(series[1].Kind, int(TrSeriesKind::Line));
    EXPECT_FALSE(series[0].Points.isEmpty());

    TrPreviewWindow w(pages, QStringLiteral("Начисления по месяцам"));
    w.resize(900, 800);
    w.show();
    w.Preview()->SetZoom(0.75);
    bvxtest::SaveShot(&w, "report_chart_preview");

    dr.OnShowDialog = [](TrDialog &D) {
        // The value is set in the dialog's data directly, without a form. As it is not a whole
        // number, the run must end with the template's message.
        D.Control(QStringLiteral("edYear"))->Text = QStringLiteral("2026; drop table bills");
        return true;
    };
    try {
        dr.PrepareReport(9994, pages);
        ADD_FAILURE() << "a year that is not one was taken";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Год указан неверно"))) << e.Message().toStdString();
    }
    // Cancelled, the run shows nothing.
    dr.OnShowDialog = [](TrDialog &) { return false; };
    // A cancelled dialog is reported as false and not as an exception.
    EXPECT_FALSE(dr.PrepareReport(9994, pages));
    dr.OnShowDialog = nullptr;
}

} // namespace

namespace {

// A template's script makes a mail and queues it through the run's parameter set.
TEST_F(ReportModule, AScriptQueuesAMailThroughReportParams)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Письмо"><variable name="Out" type="string"></variable>
      <band kind="title" name="T" height="6"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    t.Script = QStringLiteral("var m = TbvxMail.Create(); m.Subject = \"Акт O'Brien\"; m.MailListAsText = 'a@brovix-demo.example';"
                              "Report.SetVariable('Out', String(ReportParams().PostMail(m)));");
    // PrepareReport loads by id, so the template with its script has to be stored first. It
    // replaces the content of row 9994.
    dr.SaveReportForm(9994, t);
    dr.Params().Reset();
    dr.Params().RunMode = TRunMode::rmCommon;
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(9994, pages));
    // The script prints the id of the queued mail on the page. A text that is not a number
    // converts to 0, so an error message printed there fails the next check and appears in its
    // output.
    const qint64 id = pages.Page(0).Texts().value(0).toLongLong();
    ASSERT_GT(id, 0) << pages.Page(0).Texts().join('|').toStdString();
    EXPECT_EQ(CurrentDBConnection()->Select(QStringLiteral("select subject from brovix.mail_queue where mail_queue_id = :1"), QVariantList{id}).toString(),
              QStringLiteral("Акт O'Brien"));
    // Outside a run's script the call is refused.
    TbvxReportParamsScript alone(dr.Params());
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("p"), engine.newQObject(&alone));
    // The object lives on the stack, while the engine takes ownership of a parentless object
    // handed to it. Without this line its garbage collector could delete the object.
    QJSEngine::setObjectOwnership(&alone, QJSEngine::CppOwnership);
    EXPECT_TRUE(engine.evaluate(QStringLiteral("p.PostMail({})")).isError());
}

} // namespace

namespace {

// Templates write money in words in the currencies of the reference; amounts come as exact texts,
// so 0.29 keeps its kopecks, and an unknown currency behaves as the plain functions do.
TEST_F(ReportModule, ScriptsWriteMoneyInTheWordsOfTheCurrenciesReference)
{
    struct Case
    {
        const char *Script, *Result;
    };
    // Each row tries one rule: roubles in words with kopecks in digits, the rouble part left out,
    // the fall-back of an unknown currency to two decimals, kopecks keeping their leading zero in
    // a pattern, and the error of FormatMoneyEx for an unknown currency, which the script catches
    // and returns as text.
    const Case cases[] = {
        {"FormatMoney('1234.56', 'RUB')", "одна тысяча двести тридцать четыре рубля 56 коп."},
        {"FormatMoney('0.29', 'RUB', nrNone, nrNumFull)", "29 копеек"},
        {"FormatMoney('12.5', 'XXX')", "12.50"},
        {"FormatMoneyEx('1234.06', 'RUB', 'X.Y')", "1234.06"},
        {"(function() { try { return FormatMoneyEx('1', 'XXX', 'X J'); } catch (e) { return String(e.message || e); } })()",
         "Указанная валюта 'XXX' не найдена"},
    };
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    for (const Case &k : cases) {
        t.Script = QStringLiteral("Report.SetVariable('Out', String(%1));").arg(QString::fromUtf8(k.Script));
        // Every case gets a new engine, so nothing set by one script can reach the next; only the
        // template object is shared, with its script replaced.
        TrEngine engine(t);
        TrPreparedPages pages;
        ASSERT_TRUE(engine.Prepare(pages)) << k.Script;
        EXPECT_TRUE(pages.Page(0).Texts().join(u'|').contains(QString::fromUtf8(k.Result)))
            << k.Script << " -> " << pages.Page(0).Texts().join(u'|').toStdString();
    }
}

} // namespace
