// The mailing's templates and result page without a database: the macros over one document and
// over several, the period over months, a value that holds a macro's name, and escaping.
#include "billpacks/bills_sender.h"

#include <gtest/gtest.h>

namespace {

// Checks two static functions of TBillsSender on values built in memory, so no window, connection
// or mail server takes part. Doc builds a document that differs between calls only in its number
// and period; the first test puts such documents through a table of template texts and wanted
// results. The second test gives one line of each kind listed there to the page builder and looks
// for the markup each must get.
TBillRegistries::TMailDoc Doc(const QString &ANumber, const QDate &ABegin, const QDate &AEnd)
{
    TBillRegistries::TMailDoc d;
    d.BillId = 1;
    d.ClientCode = QStringLiteral("Ромашка");
    d.ClientName = QStringLiteral("ООО \"Ромашка\"");
    d.Number = ANumber;
    d.DocType = QStringLiteral("Счёт");
    // Lies outside both periods used below, so 05.04.2027 in a result can come only from the
    // document's own date; day and month differ, so swapping them would show.
    d.BillDate = QDate(2027, 4, 5);
    d.BeginDate = ABegin;
    d.EndDate = AEnd;
    return d;
}

} // namespace

TEST(BillsSender, TemplatesExpandOverTheirDocumentsInOnePass)
{
    const auto jan = Doc(QStringLiteral("СЧ-1"), QDate(2027, 1, 1), QDate(2027, 1, 31));
    const auto mar = Doc(QStringLiteral("СЧ-2"), QDate(2027, 3, 1), QDate(2027, 3, 31));
    auto tricky = jan;
    // The client code becomes the text %docs_count%. A second pass over the result would turn it
    // into 1.
    tricky.ClientCode = QStringLiteral("%docs_count%");
    // Macro names match in any letter case. Over two documents %doc_num% gives empty text while
    // %docs_count% gives 2. March stands before January in the period rows, so the range must come
    // from the earliest begin and the latest end, not from list order. With no documents the text
    // comes back untouched, not with a count of 0.
    struct TCase
    {
        QString Text;
        QList<TBillRegistries::TMailDoc> Docs;
        QString Want;
    } cases[] = {
        {QStringLiteral("%DOC_TYPE% %doc_num% от %Doc_Date%"), {jan}, QStringLiteral("Счёт СЧ-1 от 05.04.2027")},
        {QStringLiteral("[%doc_num%] %docs_count% док."), {jan, mar}, QStringLiteral("[] 2 док.")},
        {QStringLiteral("%docs_period%"), {mar, jan}, QStringLiteral("январь 2027 - март 2027")},
        {QStringLiteral("%docs_period%"), {jan}, QStringLiteral("январь 2027")},
        {QStringLiteral("%docs_period_from%-%docs_period_to%"), {mar, jan}, QStringLiteral("01.01.2027-31.03.2027")},
        {QStringLiteral("%client% / %client_name%"), {jan}, QStringLiteral("Ромашка / ООО \"Ромашка\"")},
        // A value that holds a macro's name stays as it is; an unknown macro is left.
        {QStringLiteral("%client_code% %unknown%"), {tricky}, QStringLiteral("%docs_count% %unknown%")},
        {QStringLiteral("%docs_count%"), {}, QStringLiteral("%docs_count%")},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TBillsSender::ExpandTemplate(c.Text, c.Docs), c.Want) << c.Text.toStdString();
}

TEST(BillsSender, TheResultPageEscapesItsLinesAndColoursThemByKind)
{
    const QString html = TBillsSender::ResultHtml({{TBillsSender::lkSent, QStringLiteral("Письмо \"<b>\" отправлено")},
                                                   {TBillsSender::lkNoMail, QStringLiteral("нет e-mail")},
                                                   {TBillsSender::lkNotAllowed, QStringLiteral("запрещено")},
                                                   {TBillsSender::lkSendFailed, QStringLiteral("ошибка")},
                                                   {TBillsSender::lkDocFailed, QStringLiteral("отчёт")}});
    // Quotes and angle brackets must arrive as entities, or the subject's <b> would turn into
    // markup. A sent line has neither colour nor italics.
    EXPECT_TRUE(html.contains(QStringLiteral("<li> Письмо &quot;&lt;b&gt;&quot; отправлено"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<li> <i><font color=\"Blue\">нет e-mail</font></i>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<li> <i><font color=\"Fuchsia\">запрещено</font></i>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<li> <b><font color=\"Red\">ошибка</font></b>")));
    // A failed document is set in italics alone, which tells it from the red, bold failure of
    // sending.
    EXPECT_TRUE(html.contains(QStringLiteral("<li> <i>отчёт</i>")));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head><title>Результат отсылки</title>")));
}
