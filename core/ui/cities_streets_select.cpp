// The city and street chooser of the address dialogs.
#include "ui/cities_streets_select.h"

#include "addresses/address.h"
#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "ui/address_dialog.h"
#include "ui/application.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHash>
#include <QSet>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum { kLevel = Qt::UserRole, kId, kZip, kLoaded, kFound };

TbuDBConnection *Conn()
{
    TbuDatabase *db = AddressDialogDatabase ? AddressDialogDatabase() : nullptr;
    if (!db || !db->DBConnection())
        throw Exception(QStringLiteral("Адрес: справочники адресов недоступны"));
    return db->DBConnection();
}

QTreeWidgetItem *MakeItem(const QString &AName, int ALevel, qint64 AId, const QString &AZip, bool AFound)
{
    auto *item = new QTreeWidgetItem(QStringList{AName, AZip});
    item->setData(0, kLevel, ALevel);
    item->setData(0, kId, AId);
    item->setData(0, kZip, AZip);
    item->setData(0, kLoaded, ALevel == 1);
    item->setData(0, kFound, AFound);
    if (AFound) {
        item->setBackground(0, QColor(0xDB, 0xF2, 0xE6));
        item->setBackground(1, QColor(0xDB, 0xF2, 0xE6));
    }
    if (ALevel == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

} // namespace

TfrmCitiesStreetsSelect::TfrmCitiesStreetsSelect(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmCitiesStreetsSelect"));
    setWindowTitle(QStringLiteral("Структура адресов"));
    resize(520, 480);
    auto *root = new QVBoxLayout(this);
    auto *search = new QGridLayout;
    auto bold = [this](const QString &AText) {
        auto *l = new QLabel(AText, this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    cbSearchCity = new QLineEdit(this);
    cbSearchCity->setObjectName(QStringLiteral("cbSearchCity"));
    cbSearchStreet = new QLineEdit(this);
    cbSearchStreet->setObjectName(QStringLiteral("cbSearchStreet"));
    btFind = new QPushButton(QStringLiteral("Найти"), this);
    btFind->setObjectName(QStringLiteral("btFind"));
    btFind->setToolTip(QStringLiteral("Поиск объекта адреса по введенным критериям"));
    btFind->setShortcut(QKeySequence(Qt::Key_F6));
    btFind->setAutoDefault(false);
    search->addWidget(bold(QStringLiteral("Город:")), 0, 0);
    search->addWidget(cbSearchCity, 0, 1);
    search->addWidget(bold(QStringLiteral("Улица:")), 1, 0);
    search->addWidget(cbSearchStreet, 1, 1);
    search->addWidget(btFind, 0, 2, 2, 1);
    root->addLayout(search);

    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Индекс")});
    vstData->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    vstData->header()->setStretchLastSection(false);
    root->addWidget(vstData, 1);
    lblPath = new QLabel(this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setToolTip(QStringLiteral("Адресный путь"));
    root->addWidget(lblPath);

    auto *buttons = new QHBoxLayout;
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    root->addLayout(buttons);

    connect(btFind, &QPushButton::clicked, this, Guarded([this](bool) { acFindExecute(); }));
    // Enter in a search box searches instead of closing the dialog.
    for (QLineEdit *e : {cbSearchCity, cbSearchStreet})
        connect(e, &QLineEdit::returnPressed, this, Guarded([this] { acFindExecute(); }));
    connect(vstData, &QTreeWidget::itemExpanded, this, Guarded([this](QTreeWidgetItem *I) { LoadStreets(I); }));
    connect(vstData, &QTreeWidget::currentItemChanged, this,
            Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) { vstDataChange(); }));
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *I, int) {
                if (I && I->data(0, kLevel).toInt() == 1)
                    accept();
            }));
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (vstData->currentItem())
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCitiesStreetsSelect::Fill(const QString &ACity, const QString &AStreet, qint64 ACityId, qint64 AStreetId)
{
    vstData->clear();
    TbuBindVariables b;
    b.Add(QStringLiteral("a_city"), ACity.isEmpty() ? QVariant() : QVariant(ACity));
    b.Add(QStringLiteral("a_street"), AStreet.isEmpty() ? QVariant() : QVariant(AStreet));
    b.Add(QStringLiteral("a_city_id"), ACityId > 0 ? QVariant(ACityId) : QVariant());
    b.Add(QStringLiteral("a_street_id"), AStreetId > 0 ? QVariant(AStreetId) : QVariant());
    auto rows = Conn()->Select(QStringLiteral("select tree_id, tree_pid, obj_type_level, obj_id, full_name, zip_code, is_fnd "
                                              "from bvx_address.cities_streets(:a_city, :a_street, :a_city_id, :a_street_id)"),
                               {}, &b);
    QHash<QString, QTreeWidgetItem *> byId;
    QList<std::pair<QString, QTreeWidgetItem *>> pending;
    for (; !rows->Eof(); rows->Next()) {
        const int level = static_cast<int>(rows->GetAsInteger(2));
        QTreeWidgetItem *item = MakeItem(rows->GetAsString(4), level, rows->GetAsInteger(3), rows->GetAsString(5),
                                         rows->GetAsInteger(6) == 1);
        byId.insert(rows->GetAsString(0), item);
        pending.append({rows->GetAsString(1), item});
    }
    for (auto &[parent, item] : pending) {
        if (QTreeWidgetItem *p = byId.value(parent))
            p->addChild(item);
        else
            vstData->addTopLevelItem(item);
    }
    // The found rows are shown: their ancestors are opened.
    for (auto &[parent, item] : pending)
        if (item->data(0, kFound).toBool())
            for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
                vstData->expandItem(p);
}

void TfrmCitiesStreetsSelect::LoadStreets(QTreeWidgetItem *ACity)
{
    if (!ACity || ACity->data(0, kLevel).toInt() != 0 || ACity->data(0, kLoaded).toBool())
        return;
    ACity->setData(0, kLoaded, true);
    QSet<qint64> present;
    for (int i = 0; i < ACity->childCount(); ++i)
        if (ACity->child(i)->data(0, kLevel).toInt() == 1)
            present.insert(ACity->child(i)->data(0, kId).toLongLong());
    TbuBindVariables b;
    b.Add(QStringLiteral("city_id"), ACity->data(0, kId).toLongLong());
    auto rows = Conn()->Select(QStringLiteral("select street_id, bvx_fmt.street_full_name(street_id), zip_code from streets "
                                              "where city_id = :city_id order by name, street_id"),
                               {}, &b);
    for (; !rows->Eof(); rows->Next())
        if (!present.contains(rows->GetAsInteger(0)))
            ACity->addChild(MakeItem(rows->GetAsString(1), 1, rows->GetAsInteger(0), rows->GetAsString(2), false));
    if (ACity->childCount() == 0)
        ACity->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TfrmCitiesStreetsSelect::acFindExecute()
{
    Fill(cbSearchCity->text().trimmed(), cbSearchStreet->text().trimmed(), 0, 0);
    if (vstData->topLevelItemCount() == 0)
        QApplication::beep();
}

void TfrmCitiesStreetsSelect::SetSelectedAddress(const TAddress &Addr)
{
    if (Addr.CityID <= 0 && Addr.StreetID <= 0)
        return;
    Fill(QString(), QString(), Addr.CityID, Addr.StreetID);
    QTreeWidgetItem *city = nullptr, *street = nullptr;
    for (QTreeWidgetItemIterator it(vstData); *it; ++it) {
        const int level = (*it)->data(0, kLevel).toInt();
        const qint64 id = (*it)->data(0, kId).toLongLong();
        if (level == 0 && id == Addr.CityID) {
            city = *it;
            cbSearchCity->setText((*it)->text(0));
        } else if (level == 1 && id == Addr.StreetID) {
            street = *it;
        }
    }
    if (QTreeWidgetItem *current = street ? street : city) {
        vstData->setCurrentItem(current);
        vstData->scrollToItem(current);
    }
}

bool TfrmCitiesStreetsSelect::SaveSelection(TAddress &Addr) const
{
    QTreeWidgetItem *item = vstData->currentItem();
    if (!item)
        return false;
    const qint64 id = item->data(0, kId).toLongLong();
    TbuBindVariables b;
    if (item->data(0, kLevel).toInt() == 0) {
        b.Add(QStringLiteral("city_id"), id);
        const QVariantList row = Conn()->Select(QStringLiteral("select city_id, coalesce(country_id, 0), zip_code "
                                                               "from cities where city_id = :city_id"), &b).toList();
        Addr.CityID = row.value(0).toInt();
        Addr.StreetID = 0;
        Addr.CountryID = row.value(1).toInt();
        Addr.ZipCode = row.value(2).toString();
    } else {
        b.Add(QStringLiteral("street_id"), id);
        const QVariantList row = Conn()->Select(QStringLiteral("select s.street_id, s.city_id, coalesce(c.country_id, 0), s.zip_code "
                                                               "from streets s join cities c on c.city_id = s.city_id "
                                                               "where s.street_id = :street_id"), &b).toList();
        Addr.StreetID = row.value(0).toInt();
        Addr.CityID = row.value(1).toInt();
        Addr.CountryID = row.value(2).toInt();
        Addr.ZipCode = row.value(3).toString();
    }
    return true;
}

QString TfrmCitiesStreetsSelect::AddressPath() const
{
    QStringList parts;
    for (QTreeWidgetItem *i = vstData->currentItem(); i; i = i->parent())
        parts.prepend(i->text(0));
    return parts.join(u'\\');
}

void TfrmCitiesStreetsSelect::vstDataChange()
{
    lblPath->setText(AddressPath());
}

bool SelectCityStreet(QWidget *AOwner, TAddress &Addr)
{
    TfrmCitiesStreetsSelect dlg(AOwner);
    dlg.SetSelectedAddress(Addr);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    TAddress chosen = Addr;
    if (!dlg.SaveSelection(chosen))
        return false;
    TbvxAddress::Copy(Addr, chosen);
    return true;
}
