// The window of a report's dialog page: what the script put into the controls is shown, OK
// writes the user's choice back to the run, a button without a result runs the script's
// handler and shows its changes, and Cancel stops the report.

#include "reportui/report_dialog_form.h"
#include "report/report_dialog.h"
#include "report/report_engine.h"
#include "shots.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The script, the title's expression and the test all reach the controls by these names. The
// service list is empty here and is filled by dlgParams_OnActivate, while btAll has no result and
// so runs its handler instead of closing the window.
const char *kTemplate = R"(<report name="Реестр платежей">
  <dialog name="dlgParams" caption="Реестр платежей: параметры" width="120" height="82">
    <label name="lbPeriod" x="5" y="6" w="35" h="5" text="Месяц"/>
    <edit name="edPeriod" x="42" y="5" w="70" h="7" text="2026-01"/>
    <label name="lbKind" x="5" y="15" w="35" h="5" text="Клиенты"/>
    <combobox name="cbKind" x="42" y="14" w="70" h="7"><item>Все</item><item>Физические лица</item><item>Юридические лица</item></combobox>
    <label name="lbServices" x="5" y="24" w="60" h="5" text="Услуги"/>
    <checklistbox name="clbServices" x="5" y="30" w="107" h="32"/>
    <button name="btAll" x="5" y="66" w="35" h="8" text="Отметить все"/>
    <button name="btOk" x="58" y="66" w="26" h="8" text="OK" result="ok"/>
    <button name="btCancel" x="86" y="66" w="26" h="8" text="Отмена" result="cancel"/>
  </dialog>
  <band kind="title" name="T" height="20">
    <text name="p" x="0" y="0" w="190" h="5">[edPeriod.Text] / [cbKind.Text]</text>
  </band>
  <script>
    function dlgParams_OnActivate() {
      ['Интернет', 'Телефония', 'Цифровое ТВ', 'Аренда оборудования'].forEach(function (s) { clbServices.AddItem(s); });
      clbServices.SetChecked(0, true);
      cbKind.ItemIndex = 0;
    }
    function btAll_OnClick() { clbServices.CheckAll(); }
  </script>
</report>)";

TEST(ReportDialogForm, TheUsersChoiceReachesTheReportAndAButtonRunsItsHandlerShot)
{
    TrEngine e(TrTemplate::FromXml(kTemplate));
    bool shotTaken = false;
    // Runs inside Prepare(). D is the run's own dialog, so what OK writes into it is what the
    // title's expression reads afterwards.
    e.OnShowDialog = [&](TrDialog &D) {
        TrDialogForm form(D);
        form.show();
        auto *services = form.findChild<QListWidget *>(QStringLiteral("clbServices"));
        // The four items exist only if the activation handler has run by the time the form is
        // shown; it also checked the first one.
        EXPECT_EQ(services->count(), 4);
        EXPECT_EQ(services->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(services->item(1)->checkState(), Qt::Unchecked);
        form.findChild<QPushButton *>(QStringLiteral("btAll"))->click();
        EXPECT_EQ(services->item(3)->checkState(), Qt::Checked) << "the handler's change is shown";
        form.findChild<QLineEdit *>(QStringLiteral("edPeriod"))->setText(QStringLiteral("2026-02"));
        form.findChild<QComboBox *>(QStringLiteral("cbKind"))->setCurrentIndex(2);
        // Unchecked after btAll has checked everything, so the user's last choice differs from
        // what the script set and the two can be told apart after OK.
        services->item(2)->setCheckState(Qt::Unchecked);
        shotTaken = true;
        bvxtest::SaveShot(&form, QStringLiteral("report_dialog"));
        form.findChild<QPushButton *>(QStringLiteral("btOk"))->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // OK has to copy the list's check marks back into D: item 2 as the user left it, item 3 as
        // the handler set it.
        EXPECT_FALSE(D.Control(QStringLiteral("clbServices"))->Items[2].Checked);
        EXPECT_TRUE(D.Control(QStringLiteral("clbServices"))->Items[3].Checked);
        return form.result() == QDialog::Accepted;
    };
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_TRUE(shotTaken);
    // Entry 2 of the combo is the third item, counting from 0, in place of entry 0 chosen by the
    // script; the typed month likewise replaces 2026-01.
    EXPECT_EQ(pages.Page(0).Texts().value(0), QStringLiteral("2026-02 / Юридические лица"));

    // Cancel through the real modal window stops the run.
    TrEngine c(TrTemplate::FromXml(kTemplate));
    c.OnShowDialog = [](TrDialog &D) {
        // ShowReportDialog() blocks in its modal loop, so the click must be queued before the
        // call; the zero timer fires once that loop is processing events. The visibility test
        // skips windows that are not on screen.
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = w->findChild<QPushButton *>(QStringLiteral("btCancel")); b && w->isVisible())
                    b->click();
        });
        return ShowReportDialog(D);
    };
    EXPECT_FALSE(c.Prepare(pages));
    // The same pages object still held the first run's result, so a count of 0 shows that a
    // cancelled run leaves no earlier pages behind.
    EXPECT_EQ(pages.Count(), 0);
}

} // namespace
