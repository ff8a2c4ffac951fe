// The address and bank-details pages of the client creation wizard (see client_wizard.h).
#include "wizard/client_wizard.h"
#include "wizard/wizard_parts.h"

#include "clientcard/contact_person.h"
#include "wizard/data/client_wizard_routines.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/session_db_helpers.h"
#include "ui/address_dialog.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/input_checks.h"
#include "ui/application.h"
#include "ui/cell_editing.h"
#include "ui/vst_wrapper.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using wizardparts::FieldText;

// Both the address memos and the text put on the system clipboard are formatted with this mask.
const QString kAddressMask =
    QStringLiteral("{Z, }{G, }{C, }\r\n{S, }{H}{д.h{ корп.k}{ лит.l}}{,{ P}{ O}}{\r\n(R)}");

} // namespace

// ---- addresses ----

QString TfrmClientCreateWizard::AddressFieldOfAction(const QString &ActionName)
{
    // The match is a case-sensitive substring test: a name ending in PostalAddressCopy gives
    // postal_address_str whatever stands before it. A name with none of the three parts gives a
    // null string, so a new address action must carry one of them.
    if (ActionName.contains(u"PostalAddress"_qs))
        return u"postal_address_str"_qs;
    if (ActionName.contains(u"LegalAddress"_qs))
        return u"legal_address_str"_qs;
    if (ActionName.contains(u"DeliveryAddress"_qs))
        return u"delivery_address_str"_qs;
    return QString();
}

// Refills the memos from the client record, which holds the real values; the memos only show them.
// Whatever changes an address must therefore write the record first and then call this.
void TfrmClientCreateWizard::ShowAddresses()
{
    // Filling a memo fires its change signal; with FLock set, mmPostalAddressChange returns at
    // once. Callers that need its effects must bring them about themselves afterwards.
    FLock = true;
    const std::pair<QPlainTextEdit *, const char *> memos[] = {
        {mmLegalAddress, "legal_address_str"}, {mmPostalAddress, "postal_address_str"}, {mmDeliveryAddress, "delivery_address_str"}};
    for (const auto &[memo, field] : memos) {
        // isVisible() is also false while an ancestor widget is hidden, so the delivery memo is
        // refilled only when its panel is really on screen; otherwise it keeps its text.
        if (memo == mmDeliveryAddress && !pnlDeliveryAddress->isVisible())
            continue;
        TbuField *f = FContainer->FindField(QString::fromLatin1(field));
        const QString stored = f && !f->IsNull(FRecord) ? f->AsString(FRecord) : QString();
        // A text that is not a stored address (a building's address as typed) is shown as it is.
        QString shown = stored.isEmpty() ? QString() : TbvxAddress::Format(stored, kAddressMask);
        if (shown.trimmed().isEmpty())
            shown = stored;
        memo->setPlainText(shown);
    }
    FLock = false;
    UpdateAddressCopyActions();
}

// Each Copy action depends on its own field: with only the legal address filled, the legal Copy is
// enabled and the other two are not.
void TfrmClientCreateWizard::UpdateAddressCopyActions()
{
    for (QAction *a : alAddress)
        if (a->objectName().endsWith(u"Copy"_qs)) {
            TbuField *f = FContainer->FindField(AddressFieldOfAction(a->objectName()));
            a->setEnabled(TbvxAddress::Services().Exchange && f && !f->IsNull(FRecord) && !f->AsString(FRecord).isEmpty());
        }
}

// Unlike Copy, the Paste actions share one state, since there is a single held address that can go
// into any of the fields.
void TfrmClientCreateWizard::UpdateAddressPasteActions()
{
    // Copying and pasting go through the address exchange store the session supplies.
    const bool held = TbvxAddress::Services().Exchange && !TbvxAddress::LoadFromClipboardStr().isEmpty();
    for (QAction *a : alAddress)
        if (a->objectName().endsWith(u"Paste"_qs))
            a->setEnabled(held);
}

// Applies the user's rights to the address actions. Editing and deleting addresses also require
// the right to view clients, so without that right all four kinds are disabled.
void TfrmClientCreateWizard::alAddressUpdate()
{
    const bool view = TbvxPermissions::Allow(u"clients"_qs, avView, QString(), true);
    const bool edit = view && TbvxPermissions::Allow(u"client_addresses"_qs, avEdit, QString(), true);
    const bool del = view && TbvxPermissions::Allow(u"client_addresses"_qs, avDelete, QString(), true);
    for (QAction *a : alAddress) {
        const QString n = a->objectName();
        if (n.endsWith(u"Edit"_qs))
            a->setEnabled(edit);
        else if (n.endsWith(u"Delete"_qs))
            a->setEnabled(del);
        else if (n.endsWith(u"Copy"_qs))
            a->setEnabled(a->isEnabled() && view);
        else if (n.endsWith(u"Paste"_qs))
            a->setEnabled(a->isEnabled() && edit);
    }
}

void TfrmClientCreateWizard::AddressActionExecute(QAction *Action)
{
    const QString name = Action->objectName();
    TbuField *str = FContainer->FindField(AddressFieldOfAction(name));
    if (!str || !FRecord)
        return;
    // Swaps the last four characters: legal_address_str becomes legal_address_fmt. The twin field
    // is optional, and a container without it just stores the address.
    TbuField *fmt = FContainer->FindField(str->Name().chopped(4) + u"_fmt"_qs);
    // The value the address dialog gives is kept as the client card keeps it (a directory address
    // by its row), with the twin the card formats from it.
    auto store = [&](const QString &Value) {
        // A blank value nulls both fields, so no formatted text outlives the address it was made
        // from. Delete relies on this by storing an empty string.
        if (Value.trimmed().isEmpty()) {
            str->SetNull(FRecord);
            if (fmt)
                fmt->SetNull(FRecord);
        } else {
            str->SetAsString(FRecord, Value);
            if (fmt)
                fmt->SetAsString(FRecord, TbvxAddress::FormatDB(Value));
        }
    };
    const QString current = str->IsNull(FRecord) ? QString() : str->AsString(FRecord);
    if (name.endsWith(u"Edit"_qs)) {
        QString value = current;
        // The editor works on a copy, so cancelling leaves the record as it was.
        if (!WizardAddressEditor()(this, value, IsPrivatePerson(), u"clients."_qs + str->Name()))
            return;
        store(value);
    } else if (name.endsWith(u"Delete"_qs)) {
        store(QString());
    } else if (name.endsWith(u"Copy"_qs)) {
        // Copy writes to two places: the exchange store, from which Paste reads the stored form,
        // and the system clipboard, which gets readable text for other programs. The record does
        // not change, so it returns without redrawing.
        TbvxAddress::SaveToClipboard(current, fmt && !fmt->IsNull(FRecord) ? fmt->AsString(FRecord) : QString());
        QApplication::clipboard()->setText(TbvxAddress::Format(current, kAddressMask));
        UpdateAddressPasteActions();
        return;
    } else if (name.endsWith(u"Paste"_qs)) {
        const QString pasted = TbvxAddress::LoadFromClipboardStr();
        if (pasted.isEmpty())
            return;
        store(pasted);
    }
    // The order matters. ShowAddresses fills the memos under FLock and resets the Copy states; the
    // change handler is then called by hand to update the building choice and the Forward button;
    // the rights come last, because they narrow the states just set.
    ShowAddresses();
    mmPostalAddressChange(mmPostalAddress);
    alAddressUpdate();
}

void TfrmClientCreateWizard::cbKnownBuildingChange()
{
    TbuRecord b = FprKnownBuildings->SelRecord();
    if (!b || !FRecord)
        return;
    const QString address = FtbKnownBuildings->FieldByName(u"address"_qs)->AsString(b);
    // The chosen building overwrites both the postal and the legal address, even if they were
    // filled; the delivery address is left alone.
    for (const char *field : {"postal_address_str", "legal_address_str"}) {
        TbuField *f = FContainer->FieldByName(QString::fromLatin1(field));
        f->SetAsString(FRecord, address);
        if (TbuField *fmt = FContainer->FindField(f->Name().chopped(4) + u"_fmt"_qs))
            fmt->SetAsString(FRecord, TbvxAddress::FormatDB(address));
    }
    ShowAddresses();
    // Set directly because the memos were refilled under FLock, when their change handler does
    // nothing.
    btnForward->setEnabled(true);
}

void TfrmClientCreateWizard::FindKnownBuildingByAddress(const QString &Field)
{
    TbuField *f = FContainer->FindField(Field);
    if (!f || f->IsNull(FRecord) || f->AsString(FRecord).isEmpty())
        return;
    TbuField *address = FtbKnownBuildings->FieldByName(u"address"_qs);
    TbuRecord found = nullptr;
    // The search uses the stored address, not the text shown in the memo. Without a match the
    // current selection stays.
    if (FtbKnownBuildings->Locate(address, f->AsString(FRecord), found))
        FprKnownBuildings->SetSelRecord(found);
}

void TfrmClientCreateWizard::mmPostalAddressChange(QPlainTextEdit *Memo)
{
    if (FLock || !FRecord)
        return;
    FindKnownBuildingByAddress(Memo == mmLegalAddress ? u"legal_address_str"_qs : u"postal_address_str"_qs);
    // One of the two addresses is enough to go on; the delivery address does not count. The step
    // is checked because the same button serves the other steps, which have their own conditions.
    if (Step() == 3)
        btnForward->setEnabled(!mmLegalAddress->toPlainText().isEmpty() || !mmPostalAddress->toPlainText().isEmpty());
}

// ---- requisites ----

void TfrmClientCreateWizard::PrepareRequisites()
{
    // setMaxLength cuts text that is already too long, so a 12-digit INN loses its last two digits
    // when the client becomes a legal entity. A client of neither kind keeps the previous
    // settings.
    if (IsPrivatePerson()) {
        edINN->setMaxLength(12);
        edKPP->setEnabled(false);
    } else if (IsLegalEntity()) {
        edINN->setMaxLength(10);
        edKPP->setEnabled(true);
    }
}

void TfrmClientCreateWizard::edINNChange()
{
    // No requisite is required: the next step is always open.
    if (Step() == 4)
        btnForward->setEnabled(true);
}

bool TfrmClientCreateWizard::edINNKeyPress(QChar Key)
{
    // Codes below 32 are control characters such as Backspace (8) and Enter (13), which must reach
    // the edit.
    if ((Key >= u'0' && Key <= u'9') || Key.unicode() < 32)
        return true;
    MsgError(this, QStringLiteral("Допустимы только цифры"));
    return false;
}

// Applies the digit check to whatever object it is installed on, without looking at Watched, so
// install it only on edits that take digits. Returning true swallows the key.
bool TfrmClientCreateWizard::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(Event);
        const QString text = e->text();
        // Arrow keys carry no text, and Ctrl or Alt combinations are shortcuts such as Ctrl+V;
        // both skip the digit check.
        if (!text.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            for (QChar c : text)
                if (!edINNKeyPress(c))
                    return true;
    }
    return TswDataFormDialogPC::eventFilter(Watched, Event);
}

void TfrmClientCreateWizard::edINNExit()
{
    const QString inn = edINN->text();
    if (inn.isEmpty())
        return;
    const QString wrongLength = QStringLiteral("Неправильное кол-во символов в ИНН. Должно быть %1 символов");
    // Length is tested before CheckINN so that the user gets the more exact message, and only one:
    // 10 digits for a private person reports that 12 are needed. The checks only warn; the text
    // stays as typed.
    if (IsLegalEntity() && inn.size() != 10)
        MsgError(this, wrongLength.arg(10));
    else if (IsPrivatePerson() && inn.size() != 12)
        MsgError(this, wrongLength.arg(12));
    else if (!CheckINN(inn))
        MsgError(this, QStringLiteral("Неправильный формат ИНН"));
}

void TfrmClientCreateWizard::edKPPExit()
{
    // Compared only when both fields are filled, so they can be entered in either order without a
    // premature message.
    if (!edKPP->text().isEmpty() && !edINN->text().isEmpty() && !SameTaxOfficeCode(edKPP->text(), edINN->text()))
        MsgError(this, QStringLiteral("Неправильный формат КПП: первые 4 цифры - код подразделения ФНС России"));
}

void TfrmClientCreateWizard::edOGRNExit()
{
    if (!edOGRN->text().isEmpty() && !CheckOGRN(edOGRN->text()))
        MsgError(this, QStringLiteral("Неправильный формат ОГРН"));
}

void TfrmClientCreateWizard::cbBankChange()
{
    // With no bank selected, a BIK and account typed by hand are kept.
    TbuRecord b = FprBanks->SelRecord();
    if (!b)
        return;
    edBIK->setText(FieldText(FtbBanks.get(), b, "bik"));
    edCorrAccount->setText(FieldText(FtbBanks.get(), b, "corr_account"));
}

void TfrmClientCreateWizard::edCorrAccountExit(QLineEdit *Edit)
{
    if (Edit->text().isEmpty())
        return;
    // Serves both bank edits: called with edBIK it searches by BIK, with any other edit by
    // correspondent account. A BIK found in the list selects its bank, and cbBankChange then fills
    // in the account; an unknown value stays as typed.
    TbuField *key = FtbBanks->FieldByName(Edit == edBIK ? u"bik"_qs : u"corr_account"_qs);
    TbuRecord found = nullptr;
    if (FtbBanks->Locate(key, Edit->text(), found)) {
        FprBanks->SetSelRecord(found);
        cbBankChange();
    }
}
