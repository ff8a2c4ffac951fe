// The attachment dialog of a notification over the demo database: a report form generated for
// real into the card's own folder and saved with the card, failures that leave nothing to send,
// the stored format's filter, names that cannot leave the folder, and an edited attachment whose
// content is written only when it changed.
#include "notifications/notification_card.h"
#include "notifications/notification_file.h"
#include "notifications/notification_pages.h"
#include "notifications/notifications_frame.h"
#include "reports/report_module.h"

#include "client_search_fixture.h"
#include "control_lists_boxes.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/change_info.h"
#include "ui/period_selector.h"
#include "containers/record_sets.h"
#include "ui/vst_wrapper.h"
#include "session/features.h"
#include "session/permissions.h"

#include "message_boxes.h"
#include "shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using bvxtest::scalar;

// Each test runs against a renewed database with two connections: the program works through
// CurrentDBConnection(), while the checks go through db. PostgreSQL shows one connection nothing
// that another has not committed, so what Q reads back has really been saved. Message boxes are
// recorded instead of shown, and one that a test leaves in the record fails it in TearDown.
class NotificationFileTest : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // Each test stores attachments of the same demo notifications: it begins from the template.
        bvxtest::renewTestDatabase();
        // Set before the base SetUp, so that code asking for the cache location then or later gets
        // the temporary directory and not the user's own cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        DemoDatabaseTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so the failure
        // has to be asked for here. GoogleTest still runs TearDown afterwards, where resetting the
        // empty pointers does nothing.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        TbvxPermissions::Reset();
        host = std::make_unique<QWidget>();
        host->resize(900, 420);
        // Cancel is the default answer, so a confirmation that a test did not foresee is declined
        // and stays recorded. A test that wants a yes sets boxes->answer first.
        sink = std::make_unique<bvxtest::SinkGuard>(IDCANCEL);
        boxes = std::make_unique<BoxAnswers>(IDCANCEL);
    }
    void TearDown() override
    {
        // Whatever is still in the record counts as unexpected. A test that provokes a message
        // must therefore check it and then clear boxes->seen, or it fails here with the text of
        // that message.
        for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
            ADD_FAILURE() << "unexpected message: " << b.Text.toStdString();
        // Taken down in the reverse order of SetUp: the widgets go before the connection, and the
        // base fixture comes last.
        boxes.reset();
        sink.reset();
        host.reset();
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Gives one value as text, so a boolean is compared as "t" and a number as its digits. It also
    // runs "insert ... returning", which is how the tests learn the keys of the rows they add.
    std::string Q(const std::string &Sql) { return scalar(db.get(), Sql); }
    void Sql(const std::string &Sql) { bvxtest::exec(db.get(), Sql); }
    // The works announcement of client EX-2005 (object: the client).
    std::string Notification()
    {
        return Q("select n.notification_id from notifications n join clients c on c.client_id = n.client_id "
                 "where c.export_code = 'EX-2005' and n.notification_type = 'CLIENT'");
    }
    // Opens the card of the notification from its client's list and runs ACheck on it; OK saves.
    void WithCard(const std::string &ANotification, const std::function<bool(TfrmNotification *)> &ACheck)
    {
        // The list opens for one client, so the owner is read from the notification first; Locate
        // would not find the row in another client's list.
        const qint64 client = std::stoll(Q("select client_id from notifications where notification_id = " + ANotification));
        TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr, client, noClient);
        f->Refresh();
        f->Locate(std::stoll(ANotification));
        // The hook takes the place of the modal card and must be set before acEditExecute, which
        // calls it. When ACheck returns false the card is not saved and the list gets the same
        // false, as for a cancelled card; otherwise SaveData does the work of OK before true is
        // returned.
        f->ShowCard = [&](TfrmNotification *card) {
            card->show();
            if (!ACheck(card))
                return false;
            card->SaveData();
            return true;
        };
        f->acEditExecute();
        delete f;
    }
    // Looks a filter up by its description, so the tests do not depend on the order of the
    // filters. When the text is absent the expectation fails but the test goes on with -1, which
    // leaves the combo box with no choice.
    static int Filter(TfrmNotificationFile *D, const QString &ADescription)
    {
        const int i = D->cbFileFormat->findText(ADescription);
        EXPECT_GE(i, 0) << ADescription.toStdString();
        return i;
    }

    QTemporaryDir cache;
    bvxtest::PGconnPtr db;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    std::unique_ptr<BoxAnswers> boxes;
};

// Runs the whole path without replacing the generator: the page opens the dialog, the dialog
// generates the file, accept hands the result to the page, and WithCard saves the card, which
// writes the row. The hooks stand in for the report chooser, the result window and the desktop's
// file opening.
TEST_F(NotificationFileTest, AReportFormIsGeneratedIntoTheCardsOwnFolderAndSavedWithTheCard)
{
    // The report's key is looked up by its title instead of being written into the test. The value
    // stays 0 when the title is not found, and the assertion below then stops the test.
    TDR dr;
    qint64 card = 0;
    for (const TReportRow &r : dr.Reports())
        if (r.Name == u"Карточка клиента")
            card = r.ReportID;
    ASSERT_GT(card, 0);
    const std::string nid = Notification();
    const std::string client = Q("select client_id from notifications where notification_id = " + nid);
    const QString clientName = QString::fromStdString(Q("select name from clients where client_id = " + client));
    // Filled from inside the hooks, because the card, its page and the dialog are gone by the time
    // the checks after WithCard run.
    QString result, generated, folder, context;
    QStringList opened;
    WithCard(nid, [&](TfrmNotification *c) {
        TNotificationFilesPage *page = c->tsNotificationFiles;
        EXPECT_TRUE(c->PageControl->isTabVisible(c->PageControl->indexOf(page)));
        folder = page->PrivateDir();
        page->OpenFile = [&](const QString &P) { opened << P; };
        page->ShowFileDialog = [&](TfrmNotificationFile *d) {
            // Stands in for the report chooser: the key and the title come back through the
            // references, and true means that a report was chosen.
            d->SelectReport = [&](QWidget *, qint64 &Id, QString &Name) {
                Id = card;
                Name = u"Карточка клиента"_qs;
                return true;
            };
            d->ShowResult = [&](const QString &H) { result = H; };
            d->acSelectExecute(nfsReportForm);
            d->cbFileFormat->setCurrentIndex(Filter(d, u"Файл CSV"_qs));
            // setCurrentIndex does not emit activated, which Qt sends when the user picks an item,
            // so the signal is sent by hand to let the dialog react as to a real choice.
            emit d->cbFileFormat->activated(d->cbFileFormat->currentIndex());
            d->acGenerateExecute(nfsReportForm);
            QCoreApplication::processEvents();
            EXPECT_TRUE(d->FileGenerated(nfsReportForm));
            // The two answers differ in use: the file exists, and its content is new and has to go
            // to the database with the card. An attachment that is merely edited can have the
            // first without the second.
            EXPECT_TRUE(d->NeedWriteContent(nfsReportForm));
            generated = d->FileName(nfsReportForm);
            // Read while the dialog is still open and over the program's own connection, since
            // rows it has not committed would be invisible to db. The value is the notification
            // and its client, in the form "id|client", that the report was given to work on.
            context = CurrentDBConnection()
                          ->Select(u"select notification_id || '|' || object_id from notifications_temp where cause = 3"_qs, {})
                          .toString();
            d->accept();
            // The dialog's own result is returned instead of a plain true, so a refused accept
            // reaches the page as a cancel and the checks on the stored row fail.
            return d->result() == QDialog::Accepted;
        };
        page->NewFile();
        return true;
    });
    // Written into the card's own folder under the report's name, opened once, listed as done.
    EXPECT_EQ(QFileInfo(generated).fileName(), u"Карточка клиента.csv"_qs);
    // Both sides are made absolute by Qt, so a difference in how the folder is written does not
    // matter.
    EXPECT_EQ(QFileInfo(generated).absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(opened, QStringList{generated});
    EXPECT_TRUE(result.contains(u"<li>Карточка клиента.csv</li>"_qs)) << result.toStdString();
    EXPECT_EQ(context, QString::fromStdString(nid + "|" + client));
    // concat_ws leaves nulls out instead of printing them, so an unset column would shorten the
    // text and fail the comparison. The expected value reads: source 0 for a report form,
    // generated, the filter's description as the format, and the report's key.
    EXPECT_EQ(Q("select concat_ws('|', file_name, file_source, is_generated, file_format, report_id) "
                "from notification_files where notification_id = " + nid),
              "Карточка клиента.csv|0|1|Файл CSV|" + std::to_string(card));
    // The stored bytes are decoded as UTF-8 and searched for the client's name, which shows that
    // the CSV was made for this client. PostgreSQL gives the comparison back as "t".
    EXPECT_EQ(Q("select position(" + std::string("'") + clientName.toStdString() + "' in convert_from(rawdata, 'UTF8')) > 0 "
                "from notification_files where notification_id = " + nid),
              "t");
}

// Each case replaces GenerateReport with one that fails in its own way, then applies the dialog
// all the same. The attachment must keep its report and title, but carry no content and not count
// as generated, even when a part of the file is already on the disk.
TEST_F(NotificationFileTest, AFailedGenerationLeavesNothingToSendAndIsReportedAsText)
{
    QTemporaryDir folder;
    struct Case
    {
        const char *What;
        TNotificationGenerateResult Result;
        // True when the generator leaves half a file behind before it fails. The dialog must go by
        // the returned result and not by whether the file exists.
        bool WritesPart;
        const char *Line;
    };
    // The titles are expected with their angle brackets escaped, because the result text is HTML.
    // The error reason is expected in the second case, where the export itself failed.
    const Case cases[] = {
        {"not prepared", ngrNotPrepared, false, "Не удалось подготовить форму &lt;b&gt;Счёт&lt;/b&gt;"},
        {"export failed after a part", ngrExportFailed, true, "Ошибка при генерации &lt;b&gt;Счёт&lt;/b&gt;: disk full"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.What);
        // The dialog works here without a page or a card. The ids in its context can be arbitrary,
        // since the replaced GenerateReport looks nothing up.
        TfrmNotificationFile d(host.get(), folder.path(), {{u"notification_id"_qs, 1}, {u"client_id"_qs, 2}});
        d.Load(TNotificationFileRow{});
        d.SelectReport = [](QWidget *, qint64 &Id, QString &Name) {
            Id = 5;
            // The markup in the title tests two paths at once: the result text has to escape it,
            // and the attachment's name has to drop it.
            Name = u"<b>Счёт</b>"_qs;
            return true;
        };
        QString html;
        d.ShowResult = [&](const QString &H) { html = H; };
        d.GenerateReport = [&](qint64, const QString &, int, const QString &File, QString &, QString &Why) {
            if (k.WritesPart) {
                QFile f(File);
                f.open(QIODevice::WriteOnly);
                f.write("%PDF-1.4 half");
            }
            Why = u"disk full"_qs;
            return k.Result;
        };
        d.OpenFile = [](const QString &) { ADD_FAILURE() << "a failed file is not opened"; };
        d.acSelectExecute(nfsReportForm);
        d.SetFileFormat(nfsReportForm, u"pdf"_qs);
        d.acGenerateExecute(nfsReportForm);
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.FileGenerated(nfsReportForm));
        EXPECT_TRUE(html.contains(u"<i><font color=\"Fuchsia\">"_qs + QString::fromUtf8(k.Line)))
            << html.toStdString();
        // Applying succeeds although nothing was generated: the choice of the report is still
        // worth keeping, so the row is valid with Generated false and empty content.
        ASSERT_TRUE(d.ApplyFile());
        EXPECT_FALSE(d.Result.Generated);
        EXPECT_TRUE(d.Content.isEmpty());
        // Traced: in "<b>Счёт</b>" the angle brackets are dropped and the slash becomes an
        // underscore, giving "bСчёт_b". No ".pdf" is added, as there is no generated file.
        EXPECT_EQ(d.Result.Name, u"bСчёт_b"_qs); // the title, with no folder and no markup in it
    }
    // Without an export filter nothing is generated.
    TfrmNotificationFile d(host.get(), folder.path(), {});
    d.Load(TNotificationFileRow{});
    d.SelectReport = [](QWidget *, qint64 &Id, QString &Name) {
        Id = 5;
        Name = u"Счёт"_qs;
        return true;
    };
    d.GenerateReport = [](qint64, const QString &, int, const QString &, QString &, QString &) {
        ADD_FAILURE() << "generated without a format";
        return ngrOk;
    };
    d.acSelectExecute(nfsReportForm);
    // Index -1 is a combo box with nothing selected. The check has to come before the generator is
    // called, whose replacement fails the test if it is reached.
    d.cbFileFormat->setCurrentIndex(-1);
    d.acGenerateExecute(nfsReportForm);
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Не определен формат файла"_qs);
    boxes->seen.clear();
}

// Covers the two ways text from outside reaches the dialog: a stored format that may match no
// filter, and a report title that may look like a path. The last part checks that a confirmed but
// empty dialog is not taken for a new attachment.
TEST_F(NotificationFileTest, TheStoredFormatPicksItsFilterAndANameNeverLeavesTheFolder)
{
    QTemporaryDir folder;
    TfrmNotificationFile d(host.get(), folder.path(), {});
    d.Load(TNotificationFileRow{});
    EXPECT_EQ(d.cbFileFormat->currentText(), u"Файл PDF"_qs); // "pdf" by default
    d.SetFileFormat(nfsReportForm, u"Книга Excel (XLSX)"_qs);
    EXPECT_EQ(d.cbFileFormat->currentText(), u"Книга Excel (XLSX)"_qs);
    // An unknown format leaves the combo box on its previous filter, yet FileFormat still returns
    // the text as it was set. An old or foreign value in a row is therefore not silently replaced
    // by the filter that happens to be shown.
    d.SetFileFormat(nfsReportForm, u"zzz"_qs);
    EXPECT_EQ(d.cbFileFormat->currentText(), u"Книга Excel (XLSX)"_qs);
    EXPECT_EQ(d.FileFormat(nfsReportForm), u"zzz"_qs);
    // Back to a known format, as the extension of the file generated below follows from it.
    d.SetFileFormat(nfsReportForm, u"pdf"_qs);

    // A report's name with folders in it makes a file in the folder, not beside it.
    d.SelectReport = [](QWidget *, qint64 &Id, QString &Name) {
        Id = 9;
        Name = u"../../Invoice"_qs;
        return true;
    };
    QString target;
    d.GenerateReport = [&](qint64, const QString &, int, const QString &File, QString &, QString &) {
        // The path the dialog asked for is kept, so that the checks see where the file was meant
        // to go and not just what name was stored. The local QFile closes when the hook returns,
        // so the bytes are on the disk before the dialog reads them.
        target = File;
        QFile f(File);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4");
        return ngrOk;
    };
    d.OpenFile = [](const QString &) {};
    QString html;
    d.ShowResult = [&](const QString &H) { html = H; };
    d.acSelectExecute(nfsReportForm);
    d.acGenerateExecute(nfsReportForm);
    QCoreApplication::processEvents();
    // Traced: in "../../Invoice" the slashes become underscores, giving ".._.._Invoice", the
    // leading dots go, leaving "_.._Invoice", and the format adds ".pdf".
    EXPECT_EQ(QFileInfo(target).fileName(), u"_.._Invoice.pdf"_qs);
    EXPECT_EQ(QFileInfo(target).absolutePath(), QDir(folder.path()).absolutePath());
    ASSERT_TRUE(d.ApplyFile());
    EXPECT_EQ(d.Result.Name, u"_.._Invoice.pdf"_qs);
    EXPECT_EQ(d.Content, QByteArray("%PDF-1.4"));

    // Confirmed with nothing chosen, a new attachment leaves no row.
    TNotificationFilesPage page(host.get());
    // Id 0 stands for a card without a stored notification, so the list starts empty.
    page.Load(CurrentDBConnection(), 0);
    page.ShowFileDialog = [](TfrmNotificationFile *D) {
        D->rbFileOnDisc->setChecked(true);
        D->accept();
        // The hook reports OK although no file was picked. The page has to look at what the dialog
        // holds and not just at the answer, or an empty row would be added and the card marked as
        // modified.
        return true;
    };
    page.NewFile();
    EXPECT_EQ(page.lvFiles->topLevelItemCount(), 0);
    EXPECT_FALSE(page.IsModified());
}

// Edits the same stored row twice, the second time from the state that the first one left. The
// first edit must not touch rawdata, the second must empty it, and the archive settings have to
// survive both.
TEST_F(NotificationFileTest, AnEditedAttachmentWritesItsContentOnlyWhenItChanged)
{
    const std::string nid = Notification();
    Sql("insert into notification_files (notification_id, file_name, file_source, is_generated, report_id, file_format, "
        "rawdata) values (" + nid + ", 'Invoice.pdf', 0, 1, 9, 'pdf', 'old'::bytea)");
    // Unlike the other columns, the archive name and the content are given a visible word for
    // null, because concat_ws would otherwise skip them and an emptied content could not be told
    // from a shifted column.
    const auto stored = [&] {
        return Q("select concat_ws('|', file_name, is_generated, need_to_zip, coalesce(zip_common_name, '-'), "
                 "coalesce(encode(rawdata, 'escape'), 'null')) from notification_files where notification_id = " + nid);
    };
    // Only the archive settings change: the content stays.
    WithCard(nid, [&](TfrmNotification *c) {
        TNotificationFilesPage *page = c->tsNotificationFiles;
        QStringList opened;
        page->OpenFile = [&](const QString &P) { opened << P; };
        page->ShowFileDialog = [&](TfrmNotificationFile *D) {
            // Known from the loaded row alone, since nothing was generated in this dialog.
            EXPECT_TRUE(D->FileGenerated(nfsReportForm));
            // The stored content can be looked at: written into the card's folder first.
            EXPECT_TRUE(D->btShowFile->isEnabled());
            // The dialog passes the opening on to the page's OpenFile, which is why the path
            // arrives in opened without a hook on the dialog itself.
            D->acShowFileExecute();
            EXPECT_EQ(opened.size(), 1);
            // ASSERT macros need a function returning void and this hook returns bool, so an
            // explicit test guards the index when the expectation above has failed.
            if (!opened.isEmpty()) {
                QFile f(opened[0]);
                EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), QByteArray("old"));
                EXPECT_EQ(QFileInfo(opened[0]).absolutePath(), QDir(page->PrivateDir()).absolutePath());
            }
            D->chbNeedToZip->setChecked(true);
            D->chbToCommonZip->setChecked(true);
            // The folder part is dropped here, so "../all.zip" is stored as "all.zip"; a report
            // title keeps its slashes as underscores instead.
            D->edZipCommonName->setText(u"../all.zip"_qs);
            D->accept();
            return true;
        };
        page->lvFiles->setCurrentItem(page->lvFiles->topLevelItem(0));
        EXPECT_TRUE(page->btShowFile->isEnabled());
        page->EditCurrent();
        return true;
    });
    EXPECT_EQ(stored(), "Invoice.pdf|1|1|all.zip|old");
    // Another report chosen and not generated: the file no longer goes, its content is emptied.
    WithCard(nid, [&](TfrmNotification *c) {
        TNotificationFilesPage *page = c->tsNotificationFiles;
        page->ShowFileDialog = [](TfrmNotificationFile *D) {
            D->SelectReport = [](QWidget *, qint64 &Id, QString &Name) {
                Id = 10;
                Name = u"Акт"_qs;
                return true;
            };
            // Choosing another report makes the earlier file invalid: it belongs to the old
            // report, so the generated state and the content go with it until a new file is
            // generated.
            D->acSelectExecute(nfsReportForm);
            D->accept();
            return true;
        };
        page->lvFiles->setCurrentItem(page->lvFiles->topLevelItem(0));
        page->EditCurrent();
        // The list shows the new state at once, before the card is saved.
        EXPECT_EQ(page->lvFiles->topLevelItem(0)->text(2), u"нет"_qs);
        EXPECT_FALSE(page->btShowFile->isEnabled()) << "nothing generated to open";
        return true;
    });
    // The title goes without an extension, as for any report not generated yet, and "null" is the
    // content removed by the save.
    EXPECT_EQ(stored(), "Акт|0|1|all.zip|null");
}

// The changes are made with plain SQL over db, so the history shown must come from what the
// database recorded and not from anything the dialog wrote. The same card is then used to open a
// new attachment and to reopen the stored one, which ties the kept page to stored attachments.
TEST_F(NotificationFileTest, AStoredAttachmentShowsItsChangeHistoryAndANewOneHasNone)
{
    const std::string nid = Notification();
    const std::string fid = Q("insert into notification_files (notification_id, file_name, file_source, is_generated, "
                              "rawdata) values (" + nid + ", 'Invoice.pdf', 1, 1, 'x'::bytea) returning notification_file_id");
    Sql("update notification_files set file_name = 'Счет 12.pdf', need_to_zip = 1 where notification_file_id = " + fid);
    // Another file's change is not this one's history.
    Sql("insert into notification_files (notification_id, file_name, file_source) values (" + nid + ", 'Other.pdf', 1)");
    QMap<QString, QString> changes;
    QString created;
    int newTabs = 0;
    ASSERT_TRUE(GlobalConfig());
    // With this on, the dialog remembers the page it was closed on. It is switched off again at
    // the end of the test so that it does not affect others.
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"save_pages"_qs, true);
    WithCard(nid, [&](TfrmNotification *c) {
        TNotificationFilesPage *page = c->tsNotificationFiles;
        page->ShowFileDialog = [&](TfrmNotificationFile *D) {
            EXPECT_EQ(D->PageControl->count(), 2);
            EXPECT_EQ(D->PageControl->tabText(1), u"Протокол"_qs);
            EXPECT_FALSE(D->lblKey->isVisibleTo(D)) << "the key shows with a debug level only";
            // Without the history frame the steps below would use a null pointer. Returning early
            // leaves changes empty, so the checks after the card fail as well.
            if (!D->FHistory)
                return false;
            D->FHistory->Period()->SetPeriod(TDateTime(0), TDateTime(0));
            D->show();
            D->PageControl->setCurrentIndex(1);
            QCoreApplication::processEvents();
            D->FHistory->Refresh();
            TbuDataContainer *h = D->FHistory->Container();
            // Collected by field caption as "old>new". A second change of the same field would
            // overwrite the first, which is fine for the single update made above.
            for (TbuRecord r : *h->Records())
                changes.insert(h->FieldByName(u"field_name_out"_qs)->AsString(r),
                               h->FieldByName(u"pre_value_out"_qs)->AsString(r) + u'>' + h->FieldByName(u"new_value_out"_qs)->AsString(r));
            created = D->FHistory->edOwner->text();
            // Closed while the history page is current; this is the position that the reopened
            // dialog below must return to.
            D->reject();
            return false;
        };
        page->lvFiles->setCurrentItem(page->lvFiles->topLevelItem(0));
        page->EditCurrent();
        // A new attachment has no history yet, and starts on its first page.
        page->ShowFileDialog = [&](TfrmNotificationFile *D) {
            newTabs = D->PageControl->count();
            EXPECT_EQ(D->FHistory, nullptr);
            EXPECT_EQ(D->PageControl->currentIndex(), 0);
            return false;
        };
        page->NewFile();
        // A stored one comes back on the page last shown when pages are kept; with a debug
        // level its key shows.
        GlobalConfig()->WriteInteger(u"debug"_qs, u"debug"_qs, 1);
        page->ShowFileDialog = [&](TfrmNotificationFile *D) {
            EXPECT_EQ(D->PageControl->currentIndex(), 1);
            EXPECT_TRUE(D->lblKey->isVisibleTo(D));
            EXPECT_EQ(D->lblKey->text().toStdString(), fid);
            return false;
        };
        page->EditCurrent();
        GlobalConfig()->WriteInteger(u"debug"_qs, u"debug"_qs, 0);
        return false;
    });
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"save_pages"_qs, false);
    // A field that was not recorded gives an empty string, and the captions that were recorded are
    // then printed to help find the difference.
    EXPECT_EQ(changes.value(u"Имя файла"_qs), u"Invoice.pdf>Счет 12.pdf"_qs) << QStringList(changes.keys()).join(u',').toStdString();
    EXPECT_EQ(changes.value(u"Нужно архивировать"_qs), u"0>1"_qs);
    EXPECT_FALSE(changes.value(u"Имя файла"_qs).contains(u"Other"_qs));
    EXPECT_TRUE(created.startsWith(QString::fromStdString(Q("select to_char(create_dt, 'DD.MM.YYYY') from notification_files "
                                                            "where notification_file_id = " + fid))))
        << created.toStdString();
    EXPECT_EQ(newTabs, 1);
}

// In a group edit a tab takes part only after its check box is ticked. The first edit adds one
// file to both notifications beside what they have; the second removes their files.
TEST_F(NotificationFileTest, AGroupEditGivesEachNotificationTheChosenFileOrRemovesTheirFiles)
{
    const std::string contract = Q("select contract_id from client_contracts where export_code = 'CNT-2002'");
    std::string ids[2];
    for (std::string &id : ids)
        id = Q("insert into notifications (notification_type, notification_object, contract_id, severity, addresses, "
               "msg_template, notification_call_type) values ('CONTRACT_THRES', 1, " + contract
               + ", 'WARNING', 'x@example.ru', 'x', 'Mail') returning notification_id");
    // The first notification alone starts with a file, which tells adding from replacing in the
    // result.
    Sql("insert into notification_files (notification_id, file_name, file_source, is_generated, rawdata) values (" + ids[0]
        + ", 'old.pdf', 1, 1, 'old'::bytea)");
    QTemporaryDir disk;
    const QString path = disk.filePath(u"Тарифы.pdf"_qs);
    {
        // The inner block closes the file, so that its content is complete on the disk before the
        // page reads it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF tariffs");
    }
    TframeNotifications *f = TframeNotifications::CreateParented(host.get(), host.get(), nullptr, nullptr,
                                                                 std::stoll(contract), noContract);
    // The rows are looked up again after each Refresh rather than kept from before it. A failed
    // ASSERT leaves this lambda alone, not the test.
    const auto select = [&] {
        f->Refresh();
        std::vector<TbuRecord> rows;
        TbuDataContainer *c = f->Container();
        for (int i = 0; i < c->Records()->RecordCount(); ++i) {
            const std::string rid = std::to_string(c->FieldByName(u"notification_id"_qs)->AsInt64(c->Records()->At(i)));
            if (rid == ids[0] || rid == ids[1])
                rows.push_back(c->Records()->At(i));
        }
        ASSERT_EQ(rows.size(), 2u);
        f->Wrapper()->SelectRecords(rows);
    };
    const auto files = [&] {
        // string_agg over no rows is null, so coalesce makes "no files" an empty string that can
        // be compared. The order by key makes the text stable.
        return Q("select coalesce(string_agg(notification_id || ':' || file_name || ':' || encode(rawdata, 'escape'), ',' "
                 "order by notification_id, notification_file_id), '') from notification_files where notification_id in ("
                 + ids[0] + ", " + ids[1] + ")");
    };
    select();
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        EXPECT_FALSE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsNotificationFiles)));
        card->chbNotificationFiles->setChecked(true);
        // Called with the box just as a user's click would do it; the files tab appears as a
        // result.
        card->UpdateView(card->chbNotificationFiles);
        EXPECT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(card->tsNotificationFiles)));
        card->tsNotificationFiles->ChooseFile = [&](QWidget *) { return path; };
        card->tsNotificationFiles->AddFile();
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    ASSERT_EQ(boxes->seen.size(), 1);
    EXPECT_EQ(boxes->seen[0].Text, u"Изменено 2 из 2 оповещений."_qs);
    boxes->seen.clear();
    // "old.pdf" is still there, and each notification has a copy of the new content in a row of
    // its own.
    EXPECT_EQ(files(), ids[0] + ":old.pdf:old," + ids[0] + ":Тарифы.pdf:%PDF tariffs," + ids[1] + ":Тарифы.pdf:%PDF tariffs");

    select();
    f->ShowCard = [&](TfrmNotification *card) {
        card->show();
        card->chbNotificationFiles->setChecked(true);
        card->UpdateView(card->chbNotificationFiles);
        // The second box turns the files part of the group edit from adding into removing.
        card->chbClearNotificationFiles->setChecked(true);
        card->UpdateView(card->chbClearNotificationFiles);
        card->SaveData();
        return true;
    };
    f->acEditExecute();
    boxes->seen.clear();
    EXPECT_EQ(files(), "");
    delete f;
}

// Saves pictures of the dialog in its two source modes and of its history page. The first dialog
// gets a row filled in by hand, the second needs a stored one, because the history exists only for
// a row the database knows.
TEST_F(NotificationFileTest, NotificationFileDialogShot)
{
    QTemporaryDir folder;
    TfrmNotificationFile d(host.get(), folder.path(), {});
    TNotificationFileRow r;
    r.Id = 1;
    r.Source = 0;
    r.Name = u"Счет за ноябрь.pdf"_qs;
    r.Generated = true;
    r.AutoGenerate = 2;
    r.NeedToZip = true;
    r.ZipCommonName = u"Документы.zip"_qs;
    r.ReportId = 1;
    d.Load(r);
    // Set directly, so the picture shows a fitting title whatever report has the key 1.
    d.edReportName->setText(u"Счёт на оплату"_qs);
    d.show();
    bvxtest::SaveShot(&d, u"notification_file_dialog"_qs);
    d.rbFileOnDisc->setChecked(true);
    bvxtest::SaveShot(&d, u"notification_file_dialog_disk"_qs);

    // The change history of a stored attachment.
    const std::string nid = Notification();
    const std::string fid = Q("insert into notification_files (notification_id, file_name, file_source, is_generated, "
                              "rawdata) values (" + nid + ", 'Счет.pdf', 1, 1, 'x'::bytea) returning notification_file_id");
    Sql("update notification_files set file_name = 'Счет за ноябрь.pdf', need_to_zip = 1, "
        "zip_common_name = 'Документы.zip' where notification_file_id = " + fid);
    TNotificationFileRow stored;
    // The row is found by its key in the list read over the program's connection. If it were not
    // there, stored would keep its default values, and the assertion on the history frame would
    // stop the test.
    for (const TNotificationFileRow &f : TNotificationFilesRoutines::List(CurrentDBConnection(), std::stoll(nid)))
        if (f.Id == std::stoll(fid))
            stored = f;
    TfrmNotificationFile h(host.get(), folder.path(), {});
    h.Load(stored);
    ASSERT_TRUE(h.FHistory);
    h.FHistory->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    h.resize(640, 360);
    h.show();
    // The page is made current and the pending events are handled before the explicit Refresh, so
    // the picture has the rows already laid out.
    h.PageControl->setCurrentIndex(1);
    QCoreApplication::processEvents();
    h.FHistory->Refresh();
    bvxtest::SaveShot(&h, u"notification_file_history"_qs);
}

} // namespace
