// The call filter of the billing jobs' parameter dialogs over the demo, as the demo operator: the
// values it collects and checks, the names of what was chosen, the destination codes it offers and
// names, and the lines of a mask edit opened by Enter.

#include "job_params_fixture.h"

TEST_F(JobParamsWindow, TheCallFilterCollectsItsValuesAndChecksThem)
{
    TframeCallListParams f(nullptr, dm->DBConnection());
    TCallsListParams p;
    // Reset: the whole period from the first records on, with no end, and nothing else.
    f.ResetControls();
    f.ControlsToParams(p);
    EXPECT_EQ(p.Date1, QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
    EXPECT_FALSE(p.Date2.isValid());
    EXPECT_EQ(p.TimeOfDay1, 0);
    EXPECT_EQ(p.TimeOfDay2, 86399);
    EXPECT_EQ(p.CallLength1, 0);
    EXPECT_EQ(p.CallLength2, 0);
    EXPECT_FALSE(p.HasServiceOrWireFilter());

    f.edTimeOfDay1->setTime(QTime(8, 0));
    f.edTimeOfDay2->setTime(QTime(18, 30));
    f.edLines->setText(QStringLiteral(" 4957* "));
    f.ControlsToParams(p);
    EXPECT_EQ(p.TimeOfDay1, 28800);
    EXPECT_EQ(p.TimeOfDay2, 66600);
    EXPECT_EQ(p.Lines, QStringLiteral("4957*"));
    EXPECT_TRUE(p.HasServiceOrWireFilter());

    struct Case {
        const char *len1, *len2;
        bool allDates;
        const char *error;
    };
    const Case cases[] = {
        {"10", "", true, "Неверная длительность звонка"},
        {"", "", false, "Неверный диапазон дат"},
        {"10", "60", true, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.len1);
        f.edCallLength1->setText(QString::fromUtf8(k.len1));
        f.edCallLength2->setText(QString::fromUtf8(k.len2));
        f.cbAllDates->setChecked(k.allDates);
        f.edDtFr->setDateTime(QDateTime(QDate(2026, 10, 2), QTime(0, 0)));
        f.edDtTo->setDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        std::string error;
        try {
            f.ControlsToParams(p);
        } catch (const std::exception &e) {
            error = e.what();
        }
        EXPECT_EQ(error, k.error);
    }

    // The lines, hardware address and flags are collected trimmed; they are no filter by services
    // or resources. Reset empties them.
    f.edExtIn->setText(QStringLiteral(" in* "));
    f.edExtOut->setText(QStringLiteral("out1"));
    f.edHWA->setText(QStringLiteral("00:1?"));
    f.edFlags->setText(QStringLiteral("F1, F2"));
    f.edLines->clear();
    f.ControlsToParams(p);
    EXPECT_EQ(QStringList({p.ExtIn, p.ExtOut, p.HWA, p.Flags}),
              QStringList({QStringLiteral("in*"), QStringLiteral("out1"), QStringLiteral("00:1?"), QStringLiteral("F1, F2")}));
    EXPECT_FALSE(p.HasServiceOrWireFilter());
    f.ResetControls();
    f.ControlsToParams(p);
    EXPECT_TRUE(p.ExtIn.isEmpty() && p.ExtOut.isEmpty() && p.HWA.isEmpty() && p.Flags.isEmpty());

    // Esc in a mask edit empties it.
    for (QLineEdit *e : {f.edPhones, f.edHWA}) {
        e->setText(QStringLiteral("7495*"));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(e, &esc);
        EXPECT_TRUE(e->text().isEmpty());
    }
}

TEST_F(JobParamsWindow, TheCallFilterNamesWhatWasChosen)
{
    TframeCallListParams f(nullptr, dm->DBConnection());
    f.Init(QStringLiteral("T"));
    const QString type = QString::fromStdString(scalar(c.get(), "select min(call_type) from call_types where service_class = 'T'"));
    const QString typeName = QString::fromStdString(
        scalar(c.get(), "select name from call_types where service_class = 'T' and call_type = '" + type.toStdString() + "'"));
    // A second source of the class beside the demo's.
    exec("insert into sources (source_id, name, service_class) values (990063, 'Запасная АТС', 'T')");
    const std::string two = "from (select source_id, name from sources where service_class = 'T' order by name limit 2) s";
    const QString ids = QString::fromStdString(scalar(c.get(), "select string_agg(source_id::text, ',' order by name) " + two));
    const QString names = QString::fromStdString(scalar(c.get(), "select string_agg('* ' || name, E'\\r\\n' order by name) " + two));
    ASSERT_EQ(ids.split(u',').size(), 2);

    EXPECT_EQ(f.lbSources->text(), QStringLiteral("( все )"));
    picked = {type};
    f.lbCallTypes->click();
    EXPECT_EQ(f.lbCallTypes->text(), typeName);
    EXPECT_EQ(f.lbCallTypes->toolTip(), typeName);
    picked = ids.split(u',');
    f.lbSources->click();
    EXPECT_EQ(f.lbSources->text(), QStringLiteral("Источников: 2 [%1]").arg(ids));
    EXPECT_EQ(f.lbSources->toolTip(), names);
    // The filter takes the chosen ids whatever the label shows.
    TCallsListParams p;
    f.ControlsToParams(p);
    QStringList got;
    for (qint64 id : p.SourceIds)
        got << QString::number(id);
    EXPECT_EQ(got.join(u','), ids);
    EXPECT_EQ(p.CallTypes, QStringList{type});
    exec("delete from sources where source_id = 990063");
}

// The destination codes offered are the telephony codes of the chosen call types (those without
// a call type serve any); one chosen code is named with its code, one that has gone since as "?",
// several by their count; the label's hint is its text.
TEST_F(JobParamsWindow, TheCallFilterOffersAndNamesTheDestinationCodes)
{
    TframeCallListParams f(nullptr, dm->DBConnection());
    f.Init(QStringLiteral("T"));
    QStringList offered;
    PickJobParamItems = [&](QWidget *, const QString &, const QList<QPair<QString, QString>> &AItems, QStringList &Ids,
                            QString *) {
        offered.clear();
        for (const auto &[id, name] : AItems)
            offered << id;
        Ids = picked;
        return true;
    };
    struct Case
    {
        QStringList callTypes, pick;
        QStringList offered;
        const char *label;
    } cases[] = {
        // Local calls: Moscow's codes and those of no class or type; not Russia, St Petersburg,
        // the mobile code of long distance or the internet one.
        {{QStringLiteral("L")}, {QStringLiteral("4503")},
         {QStringLiteral("4301"), QStringLiteral("4502"), QStringLiteral("4503"), QStringLiteral("4302"), QStringLiteral("4704")},
         "Москва, центр [74957]"},
        {{}, {QStringLiteral("4501"), QStringLiteral("4504")},
         {QStringLiteral("4501"), QStringLiteral("4301"), QStringLiteral("4502"), QStringLiteral("4503"), QStringLiteral("4504"),
          QStringLiteral("4302"), QStringLiteral("4505"), QStringLiteral("4704")},
         "Направлений: 2"},
        {{}, {}, {}, "( все )"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        f.FCallTypes = k.callTypes;
        picked = k.pick;
        f.lbPhoneCode->click();
        if (!k.offered.isEmpty()) {
            QStringList got = offered, want = k.offered;
            got.sort();
            want.sort();
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(f.lbPhoneCode->text(), QString::fromUtf8(k.label));
        EXPECT_EQ(f.lbPhoneCode->toolTip(), f.lbPhoneCode->text());
    }
    // A code chosen and deleted before the label is drawn again.
    exec("insert into phone_codes (phone_code_id, full_phone_code, phone_code_name, service_class)"
         " values (990064, '74959', 'Уходящий код', 'T')");
    picked = {QStringLiteral("990064")};
    f.lbPhoneCode->click();
    EXPECT_EQ(f.lbPhoneCode->text(), QStringLiteral("Уходящий код [74959]"));
    exec("delete from phone_codes where phone_code_id = 990064");
    f.RefreshLabels();
    EXPECT_EQ(f.lbPhoneCode->text(), QStringLiteral("?"));
    TCallsListParams p;
    f.ControlsToParams(p);
    EXPECT_EQ(p.PhoneCodesIDs, QList<qint64>{990064});
}

// Enter in a mask edit opens its lines dialog with the edit's own caption as the prompt, one
// mask a line; the lines come back comma-joined, empty ones dropped.
TEST_F(JobParamsWindow, EnterInAMaskEditOpensItsLines)
{
    TframeCallListParams f(nullptr, dm->DBConnection());
    f.show();
    struct Case
    {
        QLineEdit *edit;
        const char *prompt;
    } cases[] = {{f.edHWA, "HWA:"}, {f.edPhones, "Телефонные номера"}, {f.edLines, "Линии"}, {f.edFlags, "Флаги:"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.prompt);
        k.edit->setText(QStringLiteral("a1, b2"));
        QString title, lines;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            title = d->windowTitle();
            auto *text = d->findChild<QPlainTextEdit *>();
            ASSERT_TRUE(text);
            lines = text->toPlainText();
            text->setPlainText(QStringLiteral("a1\n\n c3 \n"));
            d->accept();
        });
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(k.edit, &enter);
        EXPECT_EQ(title, QString::fromUtf8(k.prompt));
        EXPECT_EQ(lines, QStringLiteral("a1\nb2"));
        EXPECT_EQ(k.edit->text(), QStringLiteral("a1, c3"));
    }
}
