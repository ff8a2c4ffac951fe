// The zones manager's kept choices (scheme, switches, split, searched texts) and the shortening
// of a code search (see zpc_man.h).
#include "zones/zpc_man.h"

#include "zones/zone_rebill.h"
#include "zones/data/zone_routines.h"
#include "zones/zone_cards.h"
#include "zones/zpc_dialogs.h"
#include "zones/zpc_man_shared.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <map>

using namespace zpc_detail;

namespace {

// The section both modes share: the frame's name without its mode number.
const QString kCommonSection = u"TframeZPCMan"_qs;

} // namespace

// Takes the last character that is not a wildcard out of the search and keeps the wildcards behind
// it, so "7495*" becomes "749*". On success the text is one character shorter, so a caller can
// repeat the call; on false AText is left untouched.
bool ShortenPhoneCodeSearch(QString &AText)
{
    // n ends up as the length without the trailing wildcards and backslashes; for "7495*" it is 4,
    // and the character at index 3 is the one to go.
    qsizetype n = AText.size();
    while (n > 0 && (AText[n - 1] == u'*' || AText[n - 1] == u'?' || AText[n - 1] == u'\\'))
        --n;
    // A single remaining character can't be dropped: "7*" gives n = 1 and stays as it is.
    if (n <= 1)
        return false;
    QString shorter = AText;
    shorter.remove(n - 1, 1);
    // A wildcard may also stand in front: "*7*" would shrink to "**", which matches on nothing but
    // wildcards, so that is refused too.
    if (!std::any_of(shorter.cbegin(), shorter.cend(), [](QChar C) { return C != u'*' && C != u'?' && C != u'\\'; }))
        return false;
    AText = shorter;
    return true;
}

// Restores what SaveState wrote. Keys under kCommonSection are shared by both modes, those under
// objectName() belong to this window. Without a configuration the widgets keep the state they
// have.
void TfrmZPCMan::LoadState()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    // Held to the end of the method, so restoring the switch runs no handler of its own; the date
    // field that depends on it is therefore enabled by hand further down.
    const QSignalBlocker blockActive(chkActiveOnly);
    // Absent: all; an empty text: "not set"; else the id or code.
    const auto stored = [cfg](QComboBox *C, const QString &AKey, bool AByCode) {
        if (!cfg->ValueExists(kCommonSection, AKey))
            return 0;
        const QString v = cfg->ReadVariant(kCommonSection, AKey).toString();
        if (v.isEmpty())
            return 1;
        // findData gives -1 for an id or code that is no longer offered, and max turns that into
        // index 0, "all". Codes are looked up as text, ids as 64-bit numbers, to match the item
        // data.
        return std::max(AByCode ? C->findData(v) : C->findData(v.toLongLong()), 0);
    };
    if (FMode == mmZones) {
        // The class, the grid and the operator first: the schemes offered follow them. A stored
        // class no longer in use gives way to telephony.
        const QSignalBlocker b0(cmbServiceClass), b1(cmbPhoneCodeGroup), b2(cmbOperator), b3(cmbZoneGroup);
        // The class is stored as the number of its character, 84 for 'T'; the mask keeps one byte
        // before it is turned back into a character.
        const int sc = cfg->ReadInteger(kCommonSection, u"service_class"_qs, 'T') & 0xFF;
        const int at = cmbServiceClass->findData(QString(QChar(sc)));
        cmbServiceClass->setCurrentIndex(at >= 0 ? at : cmbServiceClass->findData(u"T"_qs));
        // The combos' signals are blocked, so the dependent lists are refilled by direct calls.
        // Each stored choice is looked up among the items present at that moment, so a refill has
        // to come before the lookup that relies on it.
        FillClassChoices();
        cmbPhoneCodeGroup->setCurrentIndex(stored(cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs, false));
        FillSchemeOperators();
        cmbOperator->setCurrentIndex(stored(cmbOperator, u"oper_code"_qs, true));
        FLoadingState = true;
        FillSchemes();
        FLoadingState = false;
    }
    if (cmbZoneGroup) {
        const QSignalBlocker block(cmbZoneGroup);
        // Absent: the first scheme; an id no longer there leaves the choice as it is.
        const QVariant scheme = cfg->ReadVariant(kCommonSection, u"zone_group_id"_qs);
        // A missing or null value skips the lookup and gives -1, the same result as an id that is
        // not in the list; in both cases the current scheme stays.
        const int at = scheme.isValid() && !scheme.isNull() ? cmbZoneGroup->findData(scheme.toString().toLongLong()) : -1;
        if (at >= 0)
            cmbZoneGroup->setCurrentIndex(at);
    }
    chkActiveOnly->setChecked(cfg->ReadBoolean(objectName(), u"active_only"_qs, false));
    // The links' switches of this window, as the user left them.
    for (QCheckBox *c : {acShowAll, acAllowLookUp, acAllowLookDown}) {
        // The key is the check box's own object name, so renaming the widget would lose the user's
        // stored setting.
        const QSignalBlocker block(c);
        c->setChecked(cfg->ReadBoolean(objectName(), c->objectName(), false));
    }
    edActiveDate->setEnabled(chkActiveOnly->isChecked());
    if (acPCatMax)
        acPCatMax->setChecked(cfg->ReadBoolean(kCommonSection, u"pc_by_max"_qs, false));
    if (FMode == mmZones) {
        const QSignalBlocker block(cmbSource);
        // Unlike stored(), an absent key leaves the source combo at its present item rather than
        // moving it to index 0.
        if (cfg->ValueExists(kCommonSection, u"source_id"_qs)) {
            const QString v = cfg->ReadVariant(kCommonSection, u"source_id"_qs).toString();
            cmbSource->setCurrentIndex(v.isEmpty() ? 1 : std::max(cmbSource->findData(v.toLongLong()), 0));
        }
        QString types;
        // The single type serves as the default for the list read below; 0 means that no type was
        // stored.
        const int single = cfg->ReadInteger(kCommonSection, u"call_type"_qs, 0) & 0xFF;
        if (single != 0)
            types = QString(QChar(single));
        if (cfg->ValueExists(kCommonSection, u"call_types"_qs))
            types = cfg->ReadString(kCommonSection, u"call_types"_qs, types);
        FLoadingState = true;
        SetCallTypes(types);
        FLoadingState = false;
    }
    if (cmbZoneSearch) {
        QStringList items;
        cfg->ReadStrings(kCommonSection, u"zones_search_items"_qs, items);
        const QSignalBlocker block(cmbZoneSearch);
        // Clearing and refilling an editable combo changes the text it shows, so what the user has
        // typed is kept aside and put back afterwards.
        const QString text = edZoneSearch->text();
        cmbZoneSearch->clear();
        // The stored list is cut to the limit here as well, so an overlong one can't fill the
        // history beyond kMaxSearchItems.
        cmbZoneSearch->addItems(items.mid(0, kMaxSearchItems));
        edZoneSearch->setText(text);
    }
    if (cmbCodeSearch) {
        QStringList items;
        cfg->ReadStrings(kCommonSection, u"codes_search_items"_qs, items);
        const QString text = edSearch->text();
        cmbCodeSearch->clear();
        cmbCodeSearch->addItems(items.mid(0, kMaxSearchItems));
        edSearch->setText(text);
    }
    if (smiPCby) {
        // A stored choice this window has no item for leaves the full codes.
        const int by = smiPCby->findData(cfg->ReadInteger(kCommonSection, u"pc_by_field"_qs, 3));
        {
            // A stored class no longer in use gives way to telephony.
            const QSignalBlocker block(cmbServiceClass);
            const int sc = cfg->ReadInteger(kCommonSection, u"service_class"_qs, 'T') & 0xFF;
            const int at = cmbServiceClass->findData(QString(QChar(sc)));
            cmbServiceClass->setCurrentIndex(at >= 0 ? at : cmbServiceClass->findData(u"T"_qs));
            FillClassChoices();
        }
        // From here the filters are set silently; the operators are refilled before the stored
        // operator is looked up among them.
        const QSignalBlocker b1(smiPCby), b2(cmbPhoneCodeGroup), b3(cmbSource), b4(cmbOperator);
        smiPCby->setCurrentIndex(by >= 0 ? by : 2);
        cmbPhoneCodeGroup->setCurrentIndex(stored(cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs, false));
        FillSchemeOperators();
        cmbSource->setCurrentIndex(stored(cmbSource, u"source_id"_qs, false));
        cmbOperator->setCurrentIndex(stored(cmbOperator, u"oper_code"_qs, true));
        // The older single call type stands when the list is not stored.
        QString types;
        const int single = cfg->ReadInteger(kCommonSection, u"call_type"_qs, 0) & 0xFF;
        if (single != 0)
            types = QString(QChar(single));
        if (cfg->ValueExists(kCommonSection, u"call_types"_qs))
            types = cfg->ReadString(kCommonSection, u"call_types"_qs, types);
        FLoadingState = true;
        SetCallTypes(types);
        FLoadingState = false;
        acAutoRefresh->setChecked(cfg->ReadBoolean(objectName(), u"auto_refresh"_qs, false));
    }
    // 0 stands for "no position stored" and leaves the splitter's own layout alone.
    const int pos = cfg->ReadInteger(objectName(), u"splitter_pos"_qs, 0);
    if (pos > 0) {
        const QList<int> sizes = FSplit->sizes();
        // The total is kept and only divided anew: panes of 300 and 700 with a stored 400 become
        // 400 and 600. A stored position at or beyond the total still leaves the second pane a
        // size of 1, as zero would collapse it.
        const int total = sizes.value(0) + sizes.value(1);
        FSplit->setSizes({pos, qMax(total - pos, 1)});
    }
}

// Writes the choices in the form LoadState expects, where the absence of a key has a meaning of
// its own. Both modes write the shared section, so for a common key the window that saves last
// decides what either mode opens with.
void TfrmZPCMan::SaveState()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    // With no scheme selected the id stored earlier is left in place.
    if (cmbZoneGroup && cmbZoneGroup->currentIndex() >= 0)
        cfg->WriteString(kCommonSection, u"zone_group_id"_qs, QString::number(cmbZoneGroup->currentData().toLongLong()));
    cfg->WriteBoolean(objectName(), u"active_only"_qs, chkActiveOnly->isChecked());
    for (QCheckBox *c : {acShowAll, acAllowLookUp, acAllowLookDown})
        cfg->WriteBoolean(objectName(), c->objectName(), c->isChecked());
    if (cmbServiceClass)
        cfg->WriteInteger(kCommonSection, u"service_class"_qs, ServiceClassChosen().at(0).unicode());
    if (acPCatMax)
        cfg->WriteBoolean(kCommonSection, u"pc_by_max"_qs, acPCatMax->isChecked());
    // The default choice and "all" are not stored; "not set" is an empty text.
    const auto storeChoice = [cfg](QComboBox *C, const QString &AKey) {
        // Index -1, nothing selected, counts as the default too. A stored id that LoadState could
        // not find was shown as index 0, so saving then removes its key.
        if (C->currentIndex() <= 0)
            cfg->DeleteKey(kCommonSection, AKey);
        else if (C->currentIndex() == 1)
            cfg->WriteString(kCommonSection, AKey, QString());
        else
            cfg->WriteString(kCommonSection, AKey, C->currentData().toString());
    };
    if (FMode == mmZones) {
        storeChoice(cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs);
        storeChoice(cmbOperator, u"oper_code"_qs);
        if (cmbSource->currentIndex() <= 0)
            cfg->DeleteKey(kCommonSection, u"source_id"_qs);
        else if (cmbSource->currentIndex() == 1)
            cfg->WriteString(kCommonSection, u"source_id"_qs, QString());
        else
            cfg->WriteString(kCommonSection, u"source_id"_qs, cmbSource->currentData().toString());
        const QString types = CallTypesChosen();
        // The first type is also written alone, as a number, for the single-type key: "AB" is
        // stored as 65 under call_type and as "AB" under call_types.
        cfg->WriteInteger(kCommonSection, u"call_type"_qs, types.isEmpty() ? 0 : types.at(0).unicode());
        cfg->WriteString(kCommonSection, u"call_types"_qs, types);
    }
    if (cmbZoneSearch) {
        QStringList items;
        // The order of the items is the history itself, newest first, so the limit cuts the
        // oldest.
        for (int i = 0; i < cmbZoneSearch->count() && i < kMaxSearchItems; ++i)
            items << cmbZoneSearch->itemText(i);
        cfg->WriteStrings(kCommonSection, u"zones_search_items"_qs, items);
    }
    if (cmbCodeSearch) {
        QStringList items;
        for (int i = 0; i < cmbCodeSearch->count() && i < kMaxSearchItems; ++i)
            items << cmbCodeSearch->itemText(i);
        cfg->WriteStrings(kCommonSection, u"codes_search_items"_qs, items);
    }
    if (smiPCby) {
        // The default choice and "all" are not stored.
        const int by = smiPCby->currentData().toInt();
        if (by == 3)
            cfg->DeleteKey(kCommonSection, u"pc_by_field"_qs);
        else
            cfg->WriteInteger(kCommonSection, u"pc_by_field"_qs, by);
        for (const auto &[combo, key] : {std::pair{cmbPhoneCodeGroup, u"phone_code_gorup_id"_qs},
                                         std::pair{cmbSource, u"source_id"_qs}, std::pair{cmbOperator, u"oper_code"_qs}})
            storeChoice(combo, key);
        const QString types = CallTypesChosen();
        cfg->WriteInteger(kCommonSection, u"call_type"_qs, types.isEmpty() ? 0 : types.at(0).unicode());
        cfg->WriteString(kCommonSection, u"call_types"_qs, types);
        cfg->WriteBoolean(objectName(), u"auto_refresh"_qs, acAutoRefresh->isChecked());
    }
    // A collapsed first pane has size 0; the last real position is then kept, since LoadState
    // would take 0 for "not stored".
    if (FSplit->sizes().value(0) > 0)
        cfg->WriteInteger(objectName(), u"splitter_pos"_qs, FSplit->sizes().value(0));
}

// The text goes to the top of the history, once; the oldest beyond the limit are dropped.
void TfrmZPCMan::RememberText(QComboBox *ACombo, const QString &AText)
{
    if (!ACombo || AText.isEmpty())
        return;
    // The combo has to be editable, as its line edit is used without a check. The text is saved
    // because removing and inserting items can change what the edit shows.
    const QString text = ACombo->lineEdit()->text();
    const QSignalBlocker block(ACombo);
    // findText compares exactly and with case by default, so texts differing only in case are
    // separate entries.
    const int at = ACombo->findText(AText);
    if (at >= 0)
        ACombo->removeItem(at);
    ACombo->insertItem(0, AText);
    // A text that was already listed leaves the count unchanged, so an old entry is dropped only
    // when a new text arrives at a full history.
    while (ACombo->count() > kMaxSearchItems)
        ACombo->removeItem(ACombo->count() - 1);
    ACombo->lineEdit()->setText(text);
}

// Does for the code search what RememberText does for a given combo, but saves and restores the
// typed text through edSearch. An empty text is never put in the history.
void TfrmZPCMan::RememberSearch(const QString &AText)
{
    if (!cmbCodeSearch || AText.isEmpty())
        return;
    const QString text = edSearch->text();
    const QSignalBlocker block(cmbCodeSearch);
    const int at = cmbCodeSearch->findText(AText);
    if (at >= 0)
        cmbCodeSearch->removeItem(at);
    cmbCodeSearch->insertItem(0, AText);
    while (cmbCodeSearch->count() > kMaxSearchItems)
        cmbCodeSearch->removeItem(cmbCodeSearch->count() - 1);
    edSearch->setText(text);
}
