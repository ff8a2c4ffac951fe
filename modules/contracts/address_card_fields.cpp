// The address and known-building fields of the cards.
#include "contracts/address_card_fields.h"

#include "addresses/address.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/record_sets.h"
#include "session/global_params.h"
#include "ui/application.h"
#include "ui/button_edit_wrappers.h"
#include "ui/data_wrappers.h"
#include "ui/length_limiter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// An address column holding an id: no address is null, not an empty text.
class TAddressIdWrapper : public TAddressWrapper
{
public:
    using TAddressWrapper::TAddressWrapper;
    void SaveValue(TbuRecord ARecord) override
    {
        if (Address().isEmpty())
            FField->SetNull(ARecord);
        else
            TAddressWrapper::SaveValue(ARecord);
    }
};

// The lookup edit of the known buildings chooses in the known-building picker.
class TKnownBuildingWrapper : public TDBEditWithButtonLookupWrapper
{
public:
    using TDBEditWithButtonLookupWrapper::TDBEditWithButtonLookupWrapper;
    bool ChooseValue(QWidget *AOwner) override
    {
        struct TRestore
        {
            decltype(ChooseRecordHook) Saved = ChooseRecordHook;
            ~TRestore() { ChooseRecordHook = std::move(Saved); }
        } restore;
        ChooseRecordHook = ChooseKnownBuilding;
        return TDBEditWithButtonLookupWrapper::ChooseValue(AOwner);
    }
};

// A building's address as stored: an address id prints the server's text, other text as it is.
QString AddressText(const QString &Stored)
{
    qint64 id = 0;
    if (!Stored.isEmpty() && TbvxAddress::TryStrToAddressId(Stored, id) && TbvxAddress::Services().Schema
        && TbvxAddress::AddressesNormalized())
        return TbvxAddress::Format(Stored);
    return Stored;
}

} // namespace

bool KnownBuildingsIsBig()
{
    return TbvxGlobalParams::GetBoolean(QStringLiteral("known_buildings_is_big"), false);
}

TAddressWrapper *CreateShortAddressEdit(TWrapperList *AWrappers, QLineEdit *AEdit, QLabel *ALabel, const QString &AField)
{
    auto *w = new TAddressIdWrapper(AWrappers, AField, AEdit, ALabel, nullptr, QString());
    w->SetIsShortAddress(true);
    // The edit shows the address's text, not the id it stores: the column's width does not cut it.
    SetControlMaxLength(AEdit, 0);
    // The column has no caption of its own in the metadata.
    if (ALabel)
        ALabel->setText(QStringLiteral("Адрес:"));
    return w;
}

QLineEdit *CreateKnownBuildingEdit(TWrapperList *AWrappers, QComboBox *ACombo, QLabel *ALabel, const QString &AField)
{
    auto *edit = new QLineEdit(ACombo->parentWidget());
    edit->setObjectName(QStringLiteral("edKnownBuilding"));
    edit->setMinimumWidth(ACombo->minimumWidth());
    if (QLayout *l = ACombo->parentWidget() ? ACombo->parentWidget()->layout() : nullptr)
        delete l->replaceWidget(ACombo, edit);
    else
        edit->setGeometry(ACombo->geometry());
    ACombo->hide();
    QWidget::setTabOrder(ACombo, edit);
    new TKnownBuildingWrapper(AWrappers, AField, edit, ALabel, nullptr, QString());
    return edit;
}

TfrmKnownBuildingSelect::TfrmKnownBuildingSelect(QWidget *Parent, TbuRecordSet *ARecords, TbuRecord ACurrent)
    : QDialog(Parent), FRecords(ARecords)
{
    setObjectName(QStringLiteral("frmKnownBuildingSelect"));
    setWindowTitle(QStringLiteral("Известные здания и объекты"));
    resize(560, 420);
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Найти:"), this));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("часть наименования или адреса"));
    top->addWidget(edSearch, 1);
    root->addLayout(top);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setRootIsDecorated(false);
    vstData->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Адрес")});
    vstData->header()->setSectionResizeMode(QHeaderView::Stretch);
    root->addWidget(vstData, 1);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Selected())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(edSearch, &QLineEdit::textChanged, this, Guarded([this](const QString &) { ApplyFilter(); }));

    TbuDataContainer *c = FRecords->Container();
    c->SQLCheckUp(true, false); // the lookup may not have needed its rows yet
    TbuField *name = c->FieldByName(u"name");
    TbuField *address = c->FindField(u"address");
    for (int i = 0; i < FRecords->Count(); ++i) {
        TbuRecord r = FRecords->At(i);
        auto *item = new QTreeWidgetItem(
            QStringList{name->AsString(r), address ? AddressText(address->AsString(r)) : QString()});
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
        vstData->addTopLevelItem(item);
        if (r == ACurrent)
            vstData->setCurrentItem(item);
    }
    vstData->sortItems(0, Qt::AscendingOrder);
    edSearch->setFocus();
}

void TfrmKnownBuildingSelect::ApplyFilter()
{
    const QString text = edSearch->text().trimmed();
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < vstData->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstData->topLevelItem(i);
        const bool shown = text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive)
                           || item->text(1).contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    if (!vstData->currentItem() || vstData->currentItem()->isHidden())
        vstData->setCurrentItem(first);
}

TbuRecord TfrmKnownBuildingSelect::Selected() const
{
    QTreeWidgetItem *item = vstData->currentItem();
    if (!item || item->isHidden())
        return nullptr;
    return reinterpret_cast<TbuRecord>(item->data(0, Qt::UserRole).value<quintptr>());
}

bool ChooseKnownBuilding(QWidget *AOwner, TbuRecordSet *ARecords, TbuRecord &ARecord)
{
    if (!ARecords)
        return false;
    TfrmKnownBuildingSelect dlg(AOwner, ARecords, ARecord);
    if (dlg.exec() != QDialog::Accepted || !dlg.Selected())
        return false;
    ARecord = dlg.Selected();
    return true;
}
