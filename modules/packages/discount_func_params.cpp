// The parameters of a value-calculation method (see the header).
#include "packages/discount_func_params.h"

#include "base/decimal_text.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shows either the editable parameters of a calculation method or its read-only operators, one
// list hidden while the other is visible. Each parameter row keeps its number in column 0 under
// this role, and the values are read and written by that number, not by row position. A caller
// fills the rows, sets the stored text, then runs the check before reading the joined text,
// because the check ends a pending edit and normalises the values.
constexpr int kNoRole = Qt::UserRole + 1;
}

TframeDiscountFuncParams::TframeDiscountFuncParams(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameDiscountFuncParams"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    VST = new QTreeWidget(this);
    VST->setObjectName(QStringLiteral("VST"));
    VST->setRootIsDecorated(false);
    VST->setHeaderLabels({QStringLiteral("Название параметра"), QStringLiteral("Значение")});
    VST->setColumnWidth(0, 220);
    VST->setColumnWidth(1, 120);
    VST->setEditTriggers(QAbstractItemView::AllEditTriggers);
    v->addWidget(VST);
    vstDiscDetails = new QTreeWidget(this);
    vstDiscDetails->setObjectName(QStringLiteral("vstDiscDetails"));
    vstDiscDetails->setRootIsDecorated(false);
    vstDiscDetails->setHeaderLabels({QStringLiteral("Функция"), QStringLiteral("Значение от"), QStringLiteral("Значение до"),
                                     QStringLiteral("Аргумент функции"), QStringLiteral("Приоритет"),
                                     QStringLiteral("Примечание"), QStringLiteral("Формула")});
    vstDiscDetails->hide();
    v->addWidget(vstDiscDetails);
}

void TframeDiscountFuncParams::InitParams(const QList<TFuncParam> &Params)
{
    FDetails = false;
    VST->clear();
    for (const TFuncParam &p : Params) {
        auto *i = new QTreeWidgetItem(VST, {p.Name, QString()});
        i->setData(0, kNoRole, p.No);
        // Only the value is typed.
        i->setFlags(i->flags() | Qt::ItemIsEditable);
    }
    VST->show();
    vstDiscDetails->hide();
}

void TframeDiscountFuncParams::InitDetails(const QList<TMethodDetail> &Details)
{
    FDetails = true;
    vstDiscDetails->clear();
    for (const TMethodDetail &d : Details)
        new QTreeWidgetItem(vstDiscDetails, {d.Func, d.From, d.To, d.Arg, d.Priority, d.Remark, d.Formula});
    if (vstDiscDetails->topLevelItemCount() > 0)
        vstDiscDetails->setCurrentItem(vstDiscDetails->topLevelItem(0));
    VST->hide();
    vstDiscDetails->show();
    // Clears the parameter rows, not the operators just added: the hidden list must hold no
    // values, so that StringParams gives an empty text and the check passes for a method made of
    // operators.
    FrameClear();
}

void TframeDiscountFuncParams::FrameClear()
{
    VST->clear();
}

QString TframeDiscountFuncParams::StringParams() const
{
    QString out;
    // The outer loop orders the output by number even if the rows came in another order: rows
    // numbered 2, 1 with values 5, 10 give "10;5". Numbers are expected to run from 1 to the row
    // count.
    for (int k = 1; k <= VST->topLevelItemCount(); ++k)
        for (int i = 0; i < VST->topLevelItemCount(); ++i) {
            QTreeWidgetItem *n = VST->topLevelItem(i);
            if (n->data(0, kNoRole).toInt() != k)
                continue;
            const QString v = n->text(1).trimmed();
            if (out.isEmpty())
                out = v;
            else if (!v.isEmpty())
                out += QLatin1Char(';') + v;
        }
    return out;
}

void TframeDiscountFuncParams::SetStringParams(const QString &Text)
{
    // An empty text splits into one empty piece, so it blanks parameter 1 and leaves the rest
    // alone.
    const QStringList pieces = Text.split(QLatin1Char(';'));
    for (int k = 0; k < pieces.size(); ++k)
        for (int i = 0; i < VST->topLevelItemCount(); ++i)
            if (VST->topLevelItem(i)->data(0, kNoRole).toInt() == k + 1)
                VST->topLevelItem(i)->setText(1, pieces.at(k).trimmed());
}

QString TframeDiscountFuncParams::CheckCorrectParameters()
{
    if (QWidget *editor = VST->focusWidget(); editor && editor != VST)
        VST->setFocus(); // ends a running edit, its text kept
    // Stops at the first row that is refused; the rows above it have already been rewritten in the
    // stored form.
    for (int i = 0; i < VST->topLevelItemCount(); ++i) {
        QTreeWidgetItem *n = VST->topLevelItem(i);
        // The database reads the text: it gets the number with a point, whatever the user's separator.
        const std::optional<QString> v = ExactDecimalText(n->text(1));
        if (!v)
            return QStringLiteral("Параметр [%1] не является числом").arg(n->text(0));
        n->setText(1, *v);
    }
    return QString();
}
