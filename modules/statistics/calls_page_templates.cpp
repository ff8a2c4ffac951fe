// The call list's search templates: the panel as name=value lines, its description, and back.
#include "calls_page.h"
#include "calls_page_helpers.h"
#include "stat_templates.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QInputDialog>
#include <QSpinBox>
#include <QTimeEdit>
#include <QLineEdit>
#include <QListWidget>

#include <stdexcept>

using namespace CallsPage;

// Writes the panel's state under the names that ApplySearchParams reads, so a key or a format
// changed here has to be changed there too. Unlike ControlsToParams it takes the panel as it
// stands, without swapping ends or choosing a table.
QString TframeCalls::GetSearchParams()
{
    QString out;
    const auto line = [&](const QString &N, const QString &V) { out += TSearchTemplates::Line(N, V); };
    const auto ids = [](const QList<qint64> &AIds) {
        QStringList t;
        for (qint64 id : AIds)
            t << QString::number(id);
        return t.join(u',');
    };
    // The period is always one of the user's own dates.
    line(QStringLiteral("Period.Type"), QStringLiteral("-13"));
    // ApplySearchParams parses the dates with this same pattern; a date written in another form
    // would be ignored there.
    line(QStringLiteral("Period.From"), edFrom->date().toString(QStringLiteral("dd.MM.yyyy")));
    line(QStringLiteral("Period.To"), edTo->date().toString(QStringLiteral("dd.MM.yyyy")));
    // The times are written only while the box is on. When neither is present on reading, the box
    // is turned off, so their absence carries the state.
    if (chkTimeOfDay->isChecked()) {
        line(QStringLiteral("TimeOfDay.From"), edTimeOfDayFrom->time().toString(QStringLiteral("HH:mm:ss")));
        line(QStringLiteral("TimeOfDay.To"), edTimeOfDayTo->time().toString(QStringLiteral("HH:mm:ss")));
    }
    // Whole seconds (a volume for internet records), as templates have always held them.
    if (CallLengthFrom() > 0)
        line(QStringLiteral("CallLength.From"), QString::number(CallLengthFrom()));
    // Zero is left out, and an empty text read back as a number is zero again.
    if (CallLengthTo() > 0)
        line(QStringLiteral("CallLength.To"), QString::number(CallLengthTo()));
    // Written even when nothing is ticked; the reader skips empty items, so an empty value clears
    // the ticks.
    line(QStringLiteral("Sources"), Checked(lstSources).join(u','));
    line(QStringLiteral("CallTypes"), Checked(lstCallTypes).join(u','));
    line(QStringLiteral("PhoneCodes"), ids(FPhoneCodeIds));
    line(QStringLiteral("Services"), ids(FServiceIds));
    line(QStringLiteral("Phones"), edPhones->text().trimmed());
    line(QStringLiteral("Lines"), edLines->text().trimmed());
    line(QStringLiteral("ExtIn"), edExtIn->text().trimmed());
    line(QStringLiteral("ExtOut"), edExtOut->text().trimmed());
    line(QStringLiteral("HWA"), edHWA->text().trimmed());
    line(QStringLiteral("Flags"), edFlags->text().trimmed());
    line(QStringLiteral("Client"), edClient->text().trimmed());
    // The check boxes are written only when on, and applying a template turns off those it does
    // not hold.
    if (chkSearchInTariff->isChecked())
        line(QStringLiteral("UseBillingCalls"), QStringLiteral("1"));
    if (chkSearchInTransit->isChecked())
        line(QStringLiteral("UseTransitCalls"), QStringLiteral("1"));
    if (chkSearchInUnknowns->isChecked())
        line(QStringLiteral("UseUnknownCalls"), QStringLiteral("1"));
    if (cbxGroupResult->isChecked())
        line(QStringLiteral("Group"), QStringLiteral("1"));
    if (chkNotPhones->isChecked())
        line(QStringLiteral("NotPhones"), QStringLiteral("1"));
    line(QStringLiteral("TotalsGroup"), cbTotalsGroup->currentData().toString());
    return out;
}

// Describes the search in words, one topic per line, leaving out what is not set. SaveTemplate
// uses the result as the remark when the caller gives none.
QString TframeCalls::GetSearchDescription()
{
    QStringList lines;
    const bool inet = FServiceClass == u"I";
    lines << (inet ? QStringLiteral("Трафик за %1 - %2") : QStringLiteral("Звонки за %1 - %2"))
                 .arg(edFrom->date().toString(QStringLiteral("dd.MM.yyyy")), edTo->date().toString(QStringLiteral("dd.MM.yyyy")));
    if (!edClient->text().trimmed().isEmpty())
        lines << QStringLiteral("Клиент: ") + edClient->text().trimmed();
    // "от A до B", "от A" or "до B" of two ends, an end at zero being no end.
    const auto range = [](const QString &AFrom, const QString &ATo) {
        QStringList p;
        if (!AFrom.isEmpty())
            p << QStringLiteral("от ") + AFrom;
        if (!ATo.isEmpty())
            p << QStringLiteral("до ") + ATo;
        return p.join(u' ');
    };
    if (chkTimeOfDay->isChecked()) {
        const QTime a = edTimeOfDayFrom->time(), b = edTimeOfDayTo->time();
        // A midnight end is dropped: 00:00:00 to 08:00:00 reads "до 08:00:00". With both ends at
        // midnight the range is empty and no line is added.
        const QString r = range(a > QTime(0, 0) ? a.toString(QStringLiteral("HH:mm:ss")) : QString(),
                                b > QTime(0, 0) ? b.toString(QStringLiteral("HH:mm:ss")) : QString());
        if (!r.isEmpty())
            lines << QStringLiteral("Время звонка ") + r;
    }
    // 90 becomes "00:01:30". QTime wraps after a day, but the time editors hold 86399 seconds at
    // most, so that point is not reached.
    const auto seconds = [](qint64 ASeconds) {
        return ASeconds > 0 ? QTime(0, 0).addSecs(int(ASeconds)).toString(QStringLiteral("HH:mm:ss")) : QString();
    };
    // The value window of internet records is a volume, not a time.
    const auto volume = [](qint64 AValue) { return AValue > 0 ? QString::number(AValue) : QString(); };
    if (inet) {
        if (const QString r = range(volume(CallLengthFrom()), volume(CallLengthTo())); !r.isEmpty())
            lines << QStringLiteral("Объём ") + r;
    } else if (const QString r = range(seconds(CallLengthFrom()), seconds(CallLengthTo())); !r.isEmpty()) {
        lines << (lines.isEmpty() ? QStringLiteral("Звонки длительностью ") : QStringLiteral("длительностью ")) + r;
    }
    QStringList counts;
    const qint64 s = Checked(lstSources).size(), t = Checked(lstCallTypes).size();
    // The ending alone is chosen: 1 "источник", 3 "источника", 11 "источников". The last is right
    // because Plural reduces to the final digit only above 20.
    if (s > 0)
        counts << QStringLiteral("   %1 источник%2").arg(s).arg(Plural(s, QString(), QStringLiteral("а"), QStringLiteral("ов")));
    if (t > 0)
        counts << QStringLiteral("   %1 тип%2 направлений").arg(t).arg(Plural(t, QString(), QStringLiteral("а"), QStringLiteral("ов")));
    if (const qint64 n = FPhoneCodeIds.size(); n > 0)
        counts << QStringLiteral("   %1 код%2 направлений").arg(n).arg(Plural(n, QString(), QStringLiteral("а"), QStringLiteral("ов")));
    // A feminine noun, so here the empty ending belongs to the many: 1 "услуга", 2 "услуги", 5
    // "услуг".
    if (const qint64 n = FServiceIds.size(); n > 0)
        counts << QStringLiteral("   %1 услуг%2").arg(n).arg(Plural(n, QStringLiteral("а"), QStringLiteral("и"), QString()));
    // The heading appears only with at least one count under it.
    if (!counts.isEmpty())
        lines << QStringLiteral("Выбрано:") << counts;
    // Each mask field given, its text cut to 40 characters.
    for (auto [label, edit] : {std::pair{chkNotPhones->isChecked() ? "Исключить номера" : (inet ? "Адреса получателей" : "Набранные номера"), edPhones},
                               std::pair{"Ресурсы", edLines}, std::pair{"Вх. CDR", edExtIn},
                               std::pair{"Исх. CDR", edExtOut}, std::pair{"HWA", edHWA}, std::pair{"Флаги", edFlags}}) {
        // Trimmed first, so a field holding only spaces counts as empty and spaces at the ends do
        // not use up the 40 characters. A text of 45 characters shows its first 40 and "...", one
        // of exactly 40 is shown whole.
        const QString t = edit->text().trimmed();
        if (!t.isEmpty())
            lines << QString::fromUtf8(label) + QStringLiteral(": ") + (t.size() > 40 ? t.left(40) + QStringLiteral("...") : t);
    }
    QStringList where;
    // The words are the boxes' own captions, so renaming a box changes the descriptions too.
    for (QCheckBox *b : {chkSearchInTariff, chkSearchInTransit, chkSearchInUnknowns})
        if (b->isChecked())
            where << b->text();
    if (!where.isEmpty())
        lines << QStringLiteral("Искать звонки: ") + where.join(QStringLiteral(", "));
    if (cbxGroupResult->isChecked())
        lines << QStringLiteral("Группировать");
    return lines.join(QStringLiteral("\r\n"));
}

// Fills the panel from a template's text without starting a search. The lists must have been
// loaded, since ids are looked up in them. An unknown or non-numeric id throws; the controls set
// before it keep their new values, and ApplyTemplate shows the message.
void TframeCalls::ApplySearchParams(const QString &AParams)
{
    const auto v = [&](const char *N) { return TSearchTemplates::Value(AParams, QLatin1String(N)); };
    // Only the user's own dates are kept here; another period choice leaves the editors alone.
    if (v("Period.Type").toInt() == -13) {
        // Each end is checked separately, so a missing or unreadable date leaves only its own
        // editor unchanged.
        const QDate from = QDate::fromString(v("Period.From"), QStringLiteral("dd.MM.yyyy"));
        const QDate to = QDate::fromString(v("Period.To"), QStringLiteral("dd.MM.yyyy"));
        if (from.isValid())
            edFrom->setDate(from);
        if (to.isValid())
            edTo->setDate(to);
    }
    const QTime todFrom = QTime::fromString(v("TimeOfDay.From"), QStringLiteral("HH:mm:ss"));
    const QTime todTo = QTime::fromString(v("TimeOfDay.To"), QStringLiteral("HH:mm:ss"));
    // One valid end is enough to turn the box on; the other then gets its end of the whole day.
    // With only 08:00:00 given as the start, the range is 08:00:00 to 23:59:59.
    chkTimeOfDay->setChecked(todFrom.isValid() || todTo.isValid());
    edTimeOfDayFrom->setTime(todFrom.isValid() ? todFrom : QTime(0, 0));
    edTimeOfDayTo->setTime(todTo.isValid() ? todTo : QTime(23, 59, 59));
    // Text that is empty or not a number gives 0, which is no limit; values too large for the
    // editors are clamped there.
    SetCallLength(v("CallLength.From").toLongLong(), v("CallLength.To").toLongLong());
    // Splits at commas, trims, takes off one pair of single quotes and skips empty items: the text
    // 'L', M,, gives L and M.
    const auto items = [](const QString &AText) {
        QStringList out;
        for (QString s : AText.split(u',')) {
            s = s.trimmed();
            // The length test keeps a lone quote from being taken as both the opening and the
            // closing one.
            if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
                s = s.mid(1, s.size() - 2).trimmed();
            if (!s.isEmpty())
                out << s;
        }
        return out;
    };
    const auto ids = [&](const QString &AText) {
        QList<qint64> out;
        for (const QString &t : items(AText)) {
            // One bad item, such as "abc" in "12,abc", rejects the whole list, so a search never
            // runs with part of the ids.
            bool ok = false;
            const qint64 id = t.toLongLong(&ok);
            if (!ok)
                throw std::runtime_error(QStringLiteral("«%1» не является числом").arg(t).toStdString());
            out << id;
        }
        return out;
    };
    // All the ids are looked up before any tick changes, so an unknown one leaves this list as it
    // was. SetChecked then also unticks the items that are not named.
    const auto check = [&](QListWidget *AList, const QStringList &AIds, const QString &AMessage) {
        for (const QString &id : AIds) {
            bool found = false;
            for (int i = 0; i < AList->count() && !found; ++i)
                found = AList->item(i)->data(Qt::UserRole).toString() == id;
            if (!found)
                throw std::runtime_error(AMessage.arg(id).toStdString());
        }
        SetChecked(AList, AIds);
    };
    check(lstSources, items(v("Sources")), QStringLiteral("Источник с кодом %1 не найден."));
    // Call types are one letter each; older templates write their codes together ("LM").
    QStringList callTypes;
    // Taking each character on its own reads both forms: "LM" and "L,M" give L and M.
    for (const QString &item : items(v("CallTypes")))
        for (const QChar ch : item)
            if (!ch.isSpace())
                callTypes << QString(ch);
    check(lstCallTypes, callTypes, QStringLiteral("Тип направления с кодом %1 не найден."));
    // After the call types: their change drops the codes.
    SetPhoneCodeIds(ids(v("PhoneCodes")));
    // Goes through the setter so that the button's caption follows. The services do not depend on
    // the type list's signal, so their place in the order is free.
    SetServiceIds(ids(v("Services")));
    edPhones->setText(v("Phones"));
    edLines->setText(v("Lines"));
    edExtIn->setText(v("ExtIn"));
    edExtOut->setText(v("ExtOut"));
    edHWA->setText(v("HWA"));
    edFlags->setText(v("Flags"));
    edClient->setText(v("Client"));
    // Any text at all turns this and the grouping on, while the three boxes of tables below need
    // exactly "1".
    chkNotPhones->setChecked(!v("NotPhones").isEmpty());
    cbxGroupResult->setChecked(!v("Group").isEmpty());
    // A template that names none of the three leaves them all off; ControlsToParams then ticks the
    // rated calls when the search runs.
    chkSearchInTariff->setChecked(v("UseBillingCalls") == u"1");
    chkSearchInTransit->setChecked(v("UseTransitCalls") == u"1");
    chkSearchInUnknowns->setChecked(v("UseUnknownCalls") == u"1");
    // Without a value, the current grouping of the totals stays.
    if (!v("TotalsGroup").isEmpty())
        SetTotalsGroup(v("TotalsGroup"));
}

// Saves the panel as a template and returns its id. Zero means nothing was saved: no connection, a
// cancelled name dialog, a refused overwrite or an error, the last already shown to the user.
qint64 TframeCalls::SaveTemplate(const QString &AName, const QString &ARemark)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return 0;
    // A null remark asks for the generated description, while an empty but non-null one is kept,
    // so a caller can save without any remark.
    QString name = AName.trimmed(), remark = ARemark.isNull() ? GetSearchDescription().trimmed() : ARemark.trimmed();
    // The name is asked for only when none was given.
    if (name.isEmpty() && !AskStatTemplateName(this, FrameId(), remark, name, remark))
        return 0;
    try {
        // Has to be settled before Save, which gets the same page and name.
        if (!MayOverwriteStatTemplate(this, db, FrameId(), name))
            return 0;
        const qint64 id = TSearchTemplates::Save(db, FrameId(), name, remark, GetSearchParams());
        // The templates window may not have been opened yet; if it exists, it has to show the new
        // entry.
        if (FTemplates)
            FTemplates->Refresh();
        return id;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return 0;
    }
}

// Loads a template into the panel and reports whether that worked. It does not search: its callers
// here do so only on true, so a failed template does not start one.
bool TframeCalls::ApplyTemplate(qint64 ATemplateId)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    try {
        const QString params = TSearchTemplates::Params(db, ATemplateId);
        // An empty text is taken as a template that is gone, which can happen when the menu was
        // filled before the deletion. The menu is rebuilt so that the stale entry disappears.
        if (params.isEmpty()) {
            MsgWarning(this, QStringLiteral("Шаблон не найден: возможно, он удалён"));
            RefreshTemplatesMenu();
            return false;
        }
        ApplySearchParams(params);
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

void TframeCalls::RefreshTemplatesMenu()
{
    // The function passed here runs when an entry is chosen, with that entry's id, so the frame
    // must still exist by then.
    FillStatTemplatesMenu(
        mnTemplates, acAddTemplate, FrameId(),
        [this](qint64 Id) {
            if (ApplyTemplate(Id))
                Search();
        },
        acViewTemplates);
}

TfrmSearchTemplates *TframeCalls::ShowTemplates()
{
    // The window gets the same behaviour as a menu entry: apply, and search only if that
    // succeeded.
    const auto apply = [this](qint64 Id) {
        if (ApplyTemplate(Id))
            Search();
    };
    // One window is kept and used again. An existing one is given the current page id and a fresh
    // callback, not replaced by a second window.
    if (!FTemplates)
        FTemplates = new TfrmSearchTemplates(FrameId(), apply, this);
    else
        FTemplates->SetPage(FrameId(), apply);
    FTemplates->show();
    // show() alone does not bring forward a window that is already open behind others, so it is
    // raised and activated too.
    FTemplates->raise();
    FTemplates->activateWindow();
    return FTemplates;
}
