#include "tariffs/plan_group_page.h"

#include "tariffs/data/tariff_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/html_utils.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "ui/data_module.h"

#include <QDateTime>

namespace {

const QString kRowColor = QStringLiteral("#FFFFF0");
const QString kHeadColor = QStringLiteral("#E0E0C0");

QVariant WorkDate()
{
    return DM ? QVariant(DateTimeToQDateTime(DM->WorkDateTime())) : QVariant(QDateTime::currentDateTime());
}

// A rate as the page prints it: the field's picture with a decimal comma (and a non-breaking
// space between thousands) whatever the regional settings.
QString DecimalComma(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        if (c == u',')
            out += QChar(0x00A0);
        else if (c == u'.')
            out += u',';
        else
            out += c;
    }
    return out;
}

bool IsMoneyOrFloat(TbuField *F)
{
    const TbuDataType t = F->DataType();
    return t == ftuFloat || t == ftuCurrency;
}

} // namespace

void LoadTariffGroupInfo(qint64 AServiceGroupId, qint64 AServiceId, qint64 ATariffPlanGroupId,
                         TbuDataContainer *AContainer)
{
    TbuDBConnection *db = DM ? DM->DBConnection() : nullptr;
    if (!db || !AContainer)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    TPlanGroupInfoRoutines::CountPlanInfo(db, ATariffPlanGroupId, AServiceGroupId, AServiceId, WorkDate());
    AContainer->SQLCheckUp(true, true);
}

QString TariffGroupInfoHTML(qint64 AServiceGroupId, qint64 AServiceId, qint64 ATariffPlanGroupId)
{
    THTMLWriter w;
    w.Init();
    TbuDBConnection *db = DM ? DM->DBConnection() : nullptr;
    TbuDataContainer *info = DM && DM->Database() ? DM->Database()->FindContainer(QStringLiteral("_tariff_group_info"))
                                                   : nullptr;
    if (!db || !info)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    // The group with its service class, zone scheme, statistics type and collection period.
    TPlanGroupHead head;
    if (!TPlanGroupInfoRoutines::GroupHead(db, ATariffPlanGroupId, head)) {
        w.AddHtml(QStringLiteral("<font color=red>Группа планов #%1 не найдена</font>").arg(ATariffPlanGroupId));
        w.AddDocEnd();
        return w.Text();
    }
    const QString name = head.Name;
    const QString serviceClass = head.ServiceClass;
    const QString zoneGroup = head.ZoneGroup;
    const bool switchable = head.Switchable;
    const QString statType = head.StatType;
    const QString period = head.Period;

    std::vector<TbuField *> columns;
    for (int i = 0; i < info->Fields()->Count(); ++i)
        if (TbuField *f = info->Fields()->Items(i); f->Visible() && !(f->Name() == QLatin1String("switch_period") && !switchable))
            columns.push_back(f);
    const auto Row = [&](const QString &Label, const QString &Value) {
        w.AddHtml(QStringLiteral("<tr><td><li>%1</td><td bgcolor=%2><b>%3</b></td></tr>")
                      .arg(Label, kRowColor, NbspIfEmpty(Value)));
    };
    w.AddHead(QStringLiteral("Группа планов \"%1\"").arg(name));
    w.AddHtml(QStringLiteral("<body>"));
    w.AddHtml(QStringLiteral("<p style=\"color: rgb(68, 85, 119); font: bold 12pt; background-color: rgb(222,233,243); "
                             "padding: 5;\">%1</p>")
                  .arg(HTMLEscape(name)));
    w.AddHtml(QStringLiteral("<table border=0 cellspacing=1 cellpadding=2>"));
    Row(QStringLiteral("Класс услуг"), serviceClass);
    Row(QStringLiteral("Схема тарифных зон"), zoneGroup);
    if (switchable) {
        w.AddHtml(QStringLiteral("<tr><td colspan=2>Группа переключаемых тарифных планов</td></tr>"));
        if (!statType.isEmpty())
            Row(QStringLiteral("Тип статистики"), statType);
        if (!period.isEmpty())
            Row(QStringLiteral("Период сбора"), period);
    }
    w.AddHtml(QStringLiteral("</table>"));
    w.AddHtml(QStringLiteral("<p>"));
    LoadTariffGroupInfo(AServiceGroupId, AServiceId, ATariffPlanGroupId, info);

    w.AddHtml(QStringLiteral("<table width=100% border=0 cellspacing=1 cellpadding=2 bgcolor=silver>"));
    w.AddHtml(QStringLiteral("<tr>"));
    for (TbuField *f : columns)
        w.AddHtml(QStringLiteral("<td bgcolor=%1>%2</td>").arg(kHeadColor, NbspIfEmpty(f->Caption())));
    w.AddHtml(QStringLiteral("</tr>"));
    for (TbuRecord r : *info->Records()) {
        w.AddHtml(QStringLiteral("<tr bgcolor=%1>").arg(kRowColor));
        for (TbuField *f : columns) {
            QString cell = QStringLiteral("<td");
            if (f->Align() == taRightJustify)
                cell += QStringLiteral(" align=right");
            else if (f->Align() == taCenter)
                cell += QStringLiteral(" align=center");
            cell += u'>';
            const bool bold = IsMoneyOrFloat(f);
            QString text = f->AsDisplay(r);
            if (bold)
                text = DecimalComma(text);
            if (bold)
                cell += QStringLiteral("<b>");
            cell += NbspIfEmpty(text);
            if (bold)
                cell += QStringLiteral("</b>");
            cell += QStringLiteral("</td>");
            w.AddHtml(cell);
        }
        w.AddHtml(QStringLiteral("</tr>"));
    }
    w.AddHtml(QStringLiteral("</table>"));
    w.AddDocEnd();
    return w.Text().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
}
