// What the price-list and LCR-table screens share: the remembered choices, the parameter rows
// and their pickers, the currency box, the matrices' views and colours. Internal to the module.
#pragma once

#include "imports/price_lists_screens.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "ui/select_lines.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace pricelists {

// Looks the connection up on each call instead of storing it, so the helpers below always use
// whichever connection is current.
inline TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Case matters in this format: MM is the month and mm the minutes.
inline const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");

// The last currency of a dialog, kept between runs.
inline QString LastCurrency(const QString &ASection)
{
    // A section with nothing saved yields an empty string, which StartCurrency takes as "no last
    // choice".
    return GlobalReadString(ASection, QStringLiteral("currency"), QString());
}
inline void SetLastCurrency(const QString &ASection, const QString &ACurrency)
{
    // Without a global config the choice is dropped silently, so callers need no check of their
    // own.
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(ASection, QStringLiteral("currency"), ACurrency);
}

// The chosen grid and scheme of a matrix, kept in its frame's section.
inline const QString kGridKey = QStringLiteral("phone_code_gorup_id");
inline const QString kSchemeKey = QStringLiteral("zone_group_id");
// AKey is kGridKey or kSchemeKey. The section keeps the choices of different frames apart, because
// the keys themselves are shared.
inline void KeepChoice(const QString &ASection, const QString &AKey, qint64 AId)
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteInteger(ASection, AKey, int(AId));
}

// AById decides what each item carries as data: the numeric Id or the text Code. A later findData
// or currentData must use the same kind, or the lookup finds nothing.
inline void FillRefs(QComboBox *ABox, const QList<TNamedRef> &ARefs, bool AById)
{
    // Clearing the box and adding the first item both move the current index. The blocker keeps
    // handlers from taking that for a user's choice, so the caller sets the selection and does any
    // refresh itself.
    const QSignalBlocker block(ABox);
    ABox->clear();
    for (const TNamedRef &r : ARefs)
        ABox->addItem(r.Name, AById ? QVariant(r.Id) : QVariant(r.Code));
}

// A drop-down multi-select list: ticked items' keys on OK.
inline bool CheckList(QWidget *AOwner, const QString &ACaption, const QList<QPair<QString, QString>> &AItems, QStringList &AKeys)
{
    QDialog d(AOwner);
    d.setWindowTitle(ACaption);
    auto *l = new QVBoxLayout(&d);
    auto *list = new QListWidget(&d);
    list->setObjectName(QStringLiteral("lstItems"));
    for (const auto &it : AItems) {
        // Passing the list to the constructor appends the item and gives the list ownership of it.
        auto *item = new QListWidgetItem(it.second, list);
        item->setData(Qt::UserRole, it.first);
        item->setCheckState(AKeys.contains(it.first) ? Qt::Checked : Qt::Unchecked);
    }
    l->addWidget(list);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    if (d.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, so Cancel leaves AKeys as it was. The keys come back in list order,
    // and a key with no matching item is dropped: items 2, 5, 9 with AKeys 5, 2, 7 return 2, 5.
    // Unticking everything returns true with an empty list.
    AKeys.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            AKeys << list->item(i)->data(Qt::UserRole).toString();
    return true;
}

// Picks the selector by parameter code and edits AValues in place. True means the user confirmed,
// even if the result is empty; false means AValues is unchanged, through Cancel or because the
// code has no selector.
inline bool DefaultSelect(QWidget *AOwner, const QString &ACode, QStringList &AValues)
{
    if (ACode == u"a_phone_code_group_id") {
        QList<QPair<QString, QString>> items;
        // Ids travel as decimal strings because CheckList compares and returns text keys.
        for (const TNamedRef &r : PhoneCodeGroupRefs(DB()))
            items.append({QString::number(r.Id), r.Name});
        return CheckList(AOwner, QStringLiteral("Сетки кодов"), items, AValues);
    }
    if (ACode == u"b_oper_code") {
        QList<QPair<QString, QString>> items;
        for (const TNamedRef &r : OperatorRefs(DB()))
            items.append({r.Code, r.Code + QStringLiteral(" — ") + r.Name});
        return CheckList(AOwner, QStringLiteral("Операторы"), items, AValues);
    }
    if (ACode == u"a_full_phone_code") {
        // Masks are edited in their user form and converted back after OK, so AValues holds only
        // the internal form on entry and on return.
        QStringList shown;
        for (const QString &m : AValues)
            shown << MaskToUser(m);
        QString text = shown.join(u',');
        if (!EditLines(AOwner, QStringLiteral("Коды направлений"), text))
            return false;
        AValues.clear();
        // Empty parts are skipped, so "7,,8," gives two masks and a blank text gives none.
        for (const QString &m : text.split(u',', Qt::SkipEmptyParts))
            AValues << MaskFromUser(m);
        return true;
    }
    // The zone schemes and zones have no selector.
    return false;
}

// One row of the parameter table. A row with Visible false is still built, only hidden, so row
// numbers stay equal to table positions.
struct TParamDef
{
    const char *Code;
    TKnownParam::TKnownParamType Type;
    const char *Caption, *Hint;
    bool Visible;
};

// The order is part of the contract: BuildParamRows puts the first four entries on side A and the
// last on side B, and hands the position to the callbacks. A new entry needs the array size, the
// loop limit and the side split changed together. The codes must match those tested in
// DefaultSelect.
inline const TParamDef kParams[5] = {
    {"a_phone_code_group_id", TKnownParam::ptId, "Сетки кодов:", "Сетки кодов направлений, для которых строится прайс-лист", true},
    {"a_zone_group_id", TKnownParam::ptId, "Схемы зон:", "Схемы зон, для которых строится прайс-лист", false},
    {"a_zone_id", TKnownParam::ptId, "Зоны:", "Зоны, для которых строится прайс-лист", false},
    {"a_full_phone_code", TKnownParam::ptString, "Коды направлений:", "Коды направлений, по которым строится прайс-лист", true},
    {"b_oper_code", TKnownParam::ptRecord, "Операторы:", "Операторы, по которым строится прайс-лист", true}};

// The two side boxes with their parameter rows.
inline QList<TKnownParam> BuildParamRows(QWidget *AParent, QVBoxLayout *ALayout, const std::function<void(int)> &ASelect,
                                  const std::function<void(int)> &AClear)
{
    // Returned in kParams order, so the index a callback receives also addresses this list. The
    // widgets belong to their Qt parents; the rows only point to them.
    QList<TKnownParam> rows;
    auto *sideA = new QGroupBox(QStringLiteral("Сторона A"), AParent);
    auto *sideB = new QGroupBox(QStringLiteral("Сторона B"), AParent);
    auto *fa = new QFormLayout(sideA);
    auto *fb = new QFormLayout(sideB);
    for (int i = 0; i < 5; ++i) {
        TKnownParam p;
        p.ParamCode = QString::fromLatin1(kParams[i].Code);
        p.ParamType = kParams[i].Type;
        QWidget *host = i < 4 ? static_cast<QWidget *>(sideA) : sideB;
        p.lblCaption = new QLabel(QString::fromUtf8(kParams[i].Caption), host);
        p.lblCaption->setToolTip(QString::fromUtf8(kParams[i].Hint));
        auto *w = new QWidget(host);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        p.lblSelect = new QPushButton(w);
        p.lblSelect->setObjectName(QStringLiteral("lblSelect_") + p.ParamCode);
        p.lblSelect->setFlat(true);
        p.lblSelect->setCursor(Qt::PointingHandCursor);
        p.lblSelect->setStyleSheet(QStringLiteral("color: blue; text-align: left;"));
        p.lblSelect->setToolTip(QString::fromUtf8(kParams[i].Hint));
        p.btnClear = new QPushButton(QStringLiteral("×"), w);
        p.btnClear->setObjectName(QStringLiteral("btnClear_") + p.ParamCode);
        p.btnClear->setToolTip(QStringLiteral("Очистить"));
        p.btnClear->setFixedWidth(28);
        h->addWidget(p.lblSelect, 1);
        h->addWidget(p.btnClear);
        // The callback and index are captured by value because the click comes long after this
        // function has returned. With AParent as context, the connection ends when AParent is
        // destroyed.
        QObject::connect(p.lblSelect, &QPushButton::clicked, AParent, [ASelect, i] { GuardedCall([&] { ASelect(i); }); });
        QObject::connect(p.btnClear, &QPushButton::clicked, AParent, [AClear, i] { AClear(i); });
        (i < 4 ? fa : fb)->addRow(p.lblCaption, w);
        p.lblCaption->setVisible(kParams[i].Visible);
        w->setVisible(kParams[i].Visible);
        rows.append(p);
    }
    ALayout->addWidget(sideA);
    ALayout->addWidget(sideB);
    return rows;
}

// Nothing refreshes the counters by itself, so call this after each change of the parameters.
// Three values show "Выбрано: 3", none shows "< Выбрать >".
inline void SetCounters(QList<TKnownParam> &ARows, const QList<TListParam> &AParams)
{
    for (TKnownParam &p : ARows) {
        p.cnt = int(ParamValues(AParams, p.ParamCode).size());
        p.lblSelect->setText(p.cnt > 0 ? QStringLiteral("Выбрано: %1").arg(p.cnt) : QStringLiteral("< Выбрать >"));
    }
}

inline QComboBox *CurrencyBox(QWidget *AParent, const QString &ACurrent)
{
    auto *box = new QComboBox(AParent);
    box->setObjectName(QStringLiteral("cmbCurrency"));
    FillRefs(box, CurrencyRefs(DB()), false);
    // An unknown or empty code gives index -1, which leaves the box blank instead of on the first
    // currency.
    box->setCurrentIndex(box->findData(ACurrent));
    return box;
}

// The currency a new definition starts with: the last one used, else the home currency.
inline QString StartCurrency(const QString &ASection, const QString &AGiven)
{
    // A given currency wins over the remembered one, and the database is asked for the home
    // currency only when both are empty.
    if (!AGiven.isEmpty())
        return AGiven;
    const QString last = LastCurrency(ASection);
    return last.isEmpty() ? HomeCurrency(DB()) : last;
}


// None gives an invalid QColor, which callers can tell from a real colour with isValid().
inline QColor ColorOf(TLCRMatrix::TColor AColor)
{
    switch (AColor) {
    case TLCRMatrix::TColor::Red:
        return QColor(Qt::red);
    case TLCRMatrix::TColor::Blue:
        return QColor(Qt::blue);
    case TLCRMatrix::TColor::Green:
        return QColor(0, 128, 0);
    case TLCRMatrix::TColor::White:
        return QColor(Qt::white);
    case TLCRMatrix::TColor::None:
        break;
    }
    return {};
}

// The widths of the fixed columns survive a change of the price columns.
inline void KeepWidths(QTableView *AView, int AFixed, QHash<int, int> &AWidths)
{
    // Call before the columns change, with the model already set. The second bound covers a model
    // with fewer columns than AFixed: with AFixed 4 and 2 columns, only 0 and 1 are saved.
    for (int c = 0; c < AFixed && c < AView->model()->columnCount(); ++c)
        AWidths[c] = AView->columnWidth(c);
}
inline void RestoreWidths(QTableView *AView, const QHash<int, int> &AWidths)
{
    // Columns that no longer exist are passed over, as are zero widths, which Qt reports for
    // hidden columns.
    for (auto it = AWidths.cbegin(); it != AWidths.cend(); ++it)
        if (it.key() < AView->model()->columnCount() && it.value() > 0)
            AView->setColumnWidth(it.key(), it.value());
}

inline QTableView *MatrixView(QWidget *AParent, QAbstractItemModel *AModel)
{
    auto *v = new QTableView(AParent);
    v->setObjectName(QStringLiteral("tvLines"));
    // The view does not take ownership of the model, so AModel must be kept alive elsewhere.
    v->setModel(AModel);
    v->setAlternatingRowColors(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The vertical header sets the row height even while hidden.
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->hide();
    return v;
}

inline void FillGridBoxes(QComboBox *AGrid, const QList<TNamedRef> &AGrids)
{
    const QSignalBlocker block(AGrid);
    AGrid->clear();
    // The "none" entry carries id 0 and comes first, so it is current after filling until the
    // caller restores a choice.
    AGrid->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const TNamedRef &r : AGrids)
        AGrid->addItem(r.Name, r.Id);
}

} // namespace pricelists
