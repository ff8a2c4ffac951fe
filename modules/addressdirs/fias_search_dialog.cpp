/*
 * Lets the user look up an address by one search string or by separate fields and take one of the
 * rows found. SelectFiasAddress gives the dialog a copy of the caller's address, which prefills
 * both kinds of search; Find fills FRows and the grid, and done applies the chosen row to the
 * copy. The caller's address changes only after OK. Each input keeps a history that the
 * constructor loads from the global configuration and done saves again, after Cancel as well.
 */
#include "addressdirs/fias_search_dialog.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("frameFiasAOSearch");
// Entries kept per input; AddToHistory drops the oldest beyond this.
constexpr int kHistory = 20;

// NoInsert keeps the combo from adding text by itself when Enter is pressed. Entries come only
// from AddToHistory and LoadState, which keeps the history trimmed and limited.
QComboBox *HistoryCombo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setEditable(true);
    c->setCompleter(nullptr); // a history to pick from, no completion while typing
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(120);
    return c;
}

// Moves the current text to the top: entering B with A, B, C in the list gives B, A, C. The
// comparison is exact, so spellings that differ in case stay separate entries. Blank text is not
// recorded.
void AddToHistory(QComboBox *C)
{
    const QString t = C->currentText().trimmed();
    if (t.isEmpty())
        return;
    const int at = C->findText(t);
    if (at >= 0)
        C->removeItem(at);
    C->insertItem(0, t);
    while (C->count() > kHistory)
        C->removeItem(C->count() - 1);
    // Removing and inserting items can change the edit field, so the new first entry is selected
    // to show the text again, now trimmed.
    C->setCurrentIndex(0);
}

QStringList Items(const QComboBox *C)
{
    QStringList out;
    for (int i = 0; i < C->count(); ++i)
        out << C->itemText(i);
    return out;
}

} // namespace

TfrmFiasSearch::TfrmFiasSearch(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmFiasAOSearch"));
    setWindowTitle(QStringLiteral("Поиск: выбор"));
    resize(720, 400);
    auto *root = new QVBoxLayout(this);

    FSimplePanel = new QWidget(this);
    auto *simple = new QHBoxLayout(FSimplePanel);
    simple->setContentsMargins(0, 0, 0, 0);
    simple->addWidget(new QLabel(QStringLiteral("Строка поиска:"), FSimplePanel));
    cmbSearchStr = HistoryCombo(FSimplePanel, "cmbSearchStr");
    simple->addWidget(cmbSearchStr, 1);
    root->addWidget(FSimplePanel);

    FExtendedPanel = new QWidget(this);
    auto *ext = new QGridLayout(FExtendedPanel);
    ext->setContentsMargins(0, 0, 0, 0);
    cbZipCode = HistoryCombo(FExtendedPanel, "cbZipCode");
    cbSearchCity = HistoryCombo(FExtendedPanel, "cbSearchCity");
    cbSearchStreet = HistoryCombo(FExtendedPanel, "cbSearchStreet");
    cbHouse = HistoryCombo(FExtendedPanel, "cbHouse");
    ext->addWidget(new QLabel(QStringLiteral("Индекс:"), FExtendedPanel), 0, 0);
    ext->addWidget(cbZipCode, 0, 1);
    ext->addWidget(new QLabel(QStringLiteral("Город:"), FExtendedPanel), 0, 2);
    ext->addWidget(cbSearchCity, 0, 3);
    ext->addWidget(new QLabel(QStringLiteral("Улица:"), FExtendedPanel), 1, 0);
    ext->addWidget(cbSearchStreet, 1, 1, 1, 3);
    ext->addWidget(new QLabel(QStringLiteral("Дом:"), FExtendedPanel), 1, 4);
    ext->addWidget(cbHouse, 1, 5);
    ext->setColumnStretch(3, 1);
    root->addWidget(FExtendedPanel);

    auto *bar = new QHBoxLayout;
    btnSearchKind = new QPushButton(this);
    btnSearchKind->setObjectName(QStringLiteral("btnSearchKind"));
    // Push buttons in a dialog are auto-default unless told otherwise, and would take over Enter
    // when focused. It is switched off here and for OK and Cancel, so that Enter in an input
    // starts the search and does not close the dialog.
    btnSearchKind->setAutoDefault(false);
    btnFind = new QPushButton(QStringLiteral("Найти"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setDefault(true);
    lblFound = new QLabel(this);
    lblFound->setMinimumWidth(110);
    bar->addWidget(btnSearchKind);
    bar->addStretch(1);
    bar->addWidget(lblFound);
    bar->addWidget(btnFind);
    root->addLayout(bar);

    grid = new QTreeWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setRootIsDecorated(false);
    grid->setAlternatingRowColors(true);
    // The column order has to match the list of values that Find gives each item; the tooltips
    // address columns by number too.
    grid->setHeaderLabels({QStringLiteral("Индекс"), QStringLiteral("Район"), QStringLiteral("Регион"),
                           QStringLiteral("Город"), QStringLiteral("Улица"), QStringLiteral("Дом")});
    grid->headerItem()->setToolTip(1, QStringLiteral("Район (по ОКАТО)"));
    grid->header()->resizeSection(0, 60);
    grid->header()->resizeSection(1, 120);
    grid->header()->resizeSection(2, 110);
    grid->header()->resizeSection(3, 130);
    grid->header()->resizeSection(4, 160);
    root->addWidget(grid, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    root->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnFind, &QPushButton::clicked, this, [this] { Find(); });
    connect(btnSearchKind, &QPushButton::clicked, this, [this] { SetExtended(!FExtended); });
    // Takes the same way as OK: accept calls the overridden done, which applies the row.
    connect(grid, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(grid, &QTreeWidget::currentItemChanged, this, [this] { btnOk->setEnabled(grid->currentItem() != nullptr); });
    // The signal connected above fires only on a change, so the empty grid needs its state set
    // once by hand.
    btnOk->setEnabled(false);
    // Has to come last, as it fills the combos and, through SetExtended, uses both panels and
    // btnSearchKind.
    LoadState();
}

// Only shows and hides the panels. The text in the hidden one is kept and is there again after
// switching back.
void TfrmFiasSearch::SetExtended(bool AOn)
{
    FExtended = AOn;
    FSimplePanel->setVisible(!AOn);
    FExtendedPanel->setVisible(AOn);
    btnSearchKind->setText(AOn ? QStringLiteral("<< Простой поиск") : QStringLiteral("Расширенный поиск >>"));
}

// Has to follow the constructor, whose LoadState blanks the edit fields. It sets only the edit
// text and leaves the histories alone. FAddress is what done later writes the chosen row into.
void TfrmFiasSearch::SetAddress(const TAddress &AAddr)
{
    FAddress = AAddr;
    const TFiasSearchQuery q = TFiasSearch::Prefill(AAddr);
    cbZipCode->setEditText(q.PostalCode);
    cbSearchCity->setEditText(q.City);
    cbSearchStreet->setEditText(q.Street);
    cbHouse->setEditText(q.House);
    cmbSearchStr->setEditText(q.SearchStr);
}

// Hands over the inputs of both kinds of search, hidden ones included; Extended tells which kind
// is meant.
TFiasSearchQuery TfrmFiasSearch::Query() const
{
    TFiasSearchQuery q;
    q.Extended = FExtended;
    q.SearchStr = cmbSearchStr->currentText();
    q.PostalCode = cbZipCode->currentText();
    q.City = cbSearchCity->currentText();
    q.Street = cbSearchStreet->currentText();
    q.House = cbHouse->currentText();
    return q;
}

void TfrmFiasSearch::Find()
{
    // Runs before Query so that the query gets the trimmed text AddToHistory puts back. Only the
    // visible kind of search is recorded.
    if (FExtended)
        for (QComboBox *c : {cbZipCode, cbSearchCity, cbSearchStreet, cbHouse})
            AddToHistory(c);
    else
        AddToHistory(cmbSearchStr);
    const TFiasSearchQuery q = Query();
    if (q.CheckText().isEmpty()) {
        ErrorDlg(this, QStringLiteral("Укажите параметры поиска"), {bvx_mbOK});
        return;
    }
    GuardedCall([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // FRows is assigned only when the search succeeds. If it throws, the old rows and the
            // old grid both stay, and the indexes held by the items remain valid.
            FRows = TFiasSearch::Find(CurrentDBConnection(), q);
        } catch (...) {
            // Override cursors are stacked, so the one set above has to be taken off on this path
            // too, or the wait cursor would stay.
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        grid->clear();
        for (int i = 0; i < FRows.size(); ++i) {
            const TFiasSearchRow &r = FRows[i];
            auto *item = new QTreeWidgetItem(grid, {r.PostalCode, r.OkatoName, r.RegionName, r.CityName, r.StreetName,
                                                    r.HouseName});
            // Ties the grid row to its entry in FRows; done reads this index back. A new search
            // therefore has to replace both together.
            item->setData(0, Qt::UserRole, i);
            item->setToolTip(5, r.DisplayName);
        }
        lblFound->setText(QStringLiteral("Найдено: %1").arg(FRows.size()));
        // Selecting the first row also enables OK, through currentItemChanged.
        if (grid->topLevelItemCount() > 0)
            grid->setCurrentItem(grid->topLevelItem(0));
    });
}

// OK, double click and Cancel all end here, which makes it the one place to apply the row and save
// the state.
void TfrmFiasSearch::done(int R)
{
    if (R == QDialog::Accepted) {
        // Nothing found yet: there is no row to take.
        QTreeWidgetItem *item = grid->currentItem();
        // Returning without calling QDialog::done keeps the dialog open.
        if (!item)
            return;
        TFiasSearch::Apply(FRows.at(item->data(0, Qt::UserRole).toInt()), FAddress);
    }
    SaveState();
    QDialog::done(R);
}

void TfrmFiasSearch::LoadState()
{
    TGlobalConfig *c = GlobalConfig();
    if (c) {
        const auto Load = [&](QComboBox *C, const char *Key) {
            const QString text = c->ReadString(kSection, QString::fromLatin1(Key), QString());
            // Splitting an empty string would give one empty entry, so a missing or empty value
            // adds nothing.
            if (!text.isEmpty())
                C->addItems(text.split(u'\n'));
            // Adding items to an empty combo selects the first one and shows it; the edit field
            // should start blank.
            C->setEditText(QString());
        };
        Load(cbZipCode, "zip_codes");
        Load(cbSearchCity, "cities");
        Load(cbSearchStreet, "streets");
        Load(cbHouse, "houses");
        Load(cmbSearchStr, "search_str");
    }
    // Runs without a configuration too, since the panels and the button text need a first state.
    // Any stored value other than 1 means the simple search.
    SetExtended(c && c->ReadInteger(kSection, QStringLiteral("search_kind"), 0) == 1);
}

// Writes the same keys LoadState reads, with one history entry per line and the newest first.
void TfrmFiasSearch::SaveState()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    c->WriteString(kSection, QStringLiteral("zip_codes"), Items(cbZipCode).join(u'\n'));
    c->WriteString(kSection, QStringLiteral("cities"), Items(cbSearchCity).join(u'\n'));
    c->WriteString(kSection, QStringLiteral("streets"), Items(cbSearchStreet).join(u'\n'));
    c->WriteString(kSection, QStringLiteral("houses"), Items(cbHouse).join(u'\n'));
    c->WriteString(kSection, QStringLiteral("search_str"), Items(cmbSearchStr).join(u'\n'));
    c->WriteInteger(kSection, QStringLiteral("search_kind"), FExtended ? 1 : 0);
}

// Returns true only if a row was taken. On Cancel Addr stays as it was, because the dialog worked
// on its own copy.
bool SelectFiasAddress(QWidget *AOwner, TAddress &Addr)
{
    TfrmFiasSearch dialog(AOwner);
    dialog.SetAddress(Addr);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Addr = dialog.Address();
    return true;
}
