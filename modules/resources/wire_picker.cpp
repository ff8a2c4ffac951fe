// The resource picker and the name template dialog (see the header).
#include "resources/wire_picker.h"

#include "base/message_sink.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Runs two modal dialogs whose inputs and results are public fields. Each showing of the resource
// picker filters _Container into FOffered and builds the tree from it, so the inputs must be set
// before it is shown; accept finds the chosen row through an index kept in the tree item. In the
// template dialog OK runs Expand, which turns mask, placeholder and number range into Strings.
// When that raises, the text obtained by ErrorText is shown and the dialog stays open.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The accept and reject slots are virtual, so the buttons reach the overrides in the dialogs below
// and not just QDialog's own versions.
QDialogButtonBox *OkCancel(QDialog *D)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return buttons;
}

} // namespace

TfrmSelectWire::TfrmSelectWire(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSelectWire"));
    setWindowTitle(QStringLiteral("Выбор ресурса"));
    resize(520, 360);
    auto *layout = new QVBoxLayout(this);
    vstWires = new QTreeWidget;
    vstWires->setObjectName(QStringLiteral("vstWires"));
    vstWires->setRootIsDecorated(false);
    vstWires->setHeaderLabels({QStringLiteral("Ресурс"), QStringLiteral("Тип"), QStringLiteral("Источник"),
                               QStringLiteral("Период")});
    layout->addWidget(vstWires, 1);
    layout->addWidget(OkCancel(this));
    connect(vstWires, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TfrmSelectWire::showEvent(QShowEvent *E)
{
    Prepare();
    QDialog::showEvent(E);
}

void TfrmSelectWire::Prepare()
{
    // The list and the tree are emptied together because the tree items refer to FOffered by
    // position.
    FOffered.clear();
    vstWires->clear();
    const QDate today = WorkDate.isValid() ? WorkDate : QDate::currentDate();
    QTreeWidgetItem *focus = nullptr;
    for (const TClientWireRow &r : _Container) {
        if (_ServiceGroupID > 0 && r.ServiceGroupId != _ServiceGroupID)
            continue;
        // _WireTypes is one string of type codes and the test is a substring search: with "AB" a
        // type "A" passes and "C" does not. An empty type would be found in every string, so it is
        // turned away first.
        if (!_WireTypes.isEmpty() && (r.WireType.isEmpty() || !_WireTypes.contains(r.WireType)))
            continue;
        FOffered << r;
        QString period = r.BeginDt.toString(u"dd.MM.yyyy"_qs);
        if (r.EndDt.isValid())
            period += u" - "_qs + r.EndDt.toString(u"dd.MM.yyyy"_qs);
        auto *item = new QTreeWidgetItem(vstWires, {r.Name, r.WireTypeName, r.SourceName, period});
        // The position in FOffered, which accept uses to get back to the row; the two must be
        // filled in step.
        item->setData(0, Qt::UserRole, int(FOffered.size() - 1));
        // A resource whose period does not hold the work date is offered, but grey.
        const bool inRange = r.BeginDt.date() <= today && (!r.EndDt.isValid() || r.EndDt.date() >= today);
        // Both ends count by date, whatever their time: a resource ending on the 10th is still
        // drawn normally on the 10th and turns grey on the 11th.
        if (!inRange)
            for (int c = 0; c < vstWires->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::gray));
        // An id above 0 decides alone; the name is tried only without one. The first match keeps
        // the focus, even when several resources share the name.
        if (!focus && ((_WireID > 0 && r.WireId == _WireID) || (_WireID <= 0 && !_WireName.isEmpty() && r.Name == _WireName)))
            focus = item;
    }
    for (int c = 0; c < vstWires->columnCount(); ++c)
        vstWires->resizeColumnToContents(c);
    // Without a match this passes nullptr, so no resource is suggested and accept has nothing to
    // take.
    vstWires->setCurrentItem(focus);
    if (focus)
        vstWires->scrollToItem(focus);
}

void TfrmSelectWire::accept()
{
    QTreeWidgetItem *item = vstWires->currentItem();
    if (!item)
        return;
    const TClientWireRow &r = FOffered.at(item->data(0, Qt::UserRole).toInt());
    // _WireID and _WireName are written only here, so a cancelled dialog leaves the caller's
    // values as they were.
    _WireID = r.WireId;
    _WireName = r.Name;
    QDialog::accept();
}

TfrmTemplateInput::TfrmTemplateInput(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmTemplateInput"));
    setWindowTitle(QStringLiteral("Ввод значений по шаблону"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edMask = new QLineEdit;
    edMask->setObjectName(QStringLiteral("edMask"));
    form->addRow(QStringLiteral("Шаблон:"), edMask);
    cbTemplChar = new QComboBox;
    cbTemplChar->setObjectName(QStringLiteral("cbTemplChar"));
    for (const char *c : {"#", "$", "*", "@"})
        cbTemplChar->addItem(QString::fromLatin1(c));
    form->addRow(QStringLiteral("Символ шаблона:"), cbTemplChar);
    edBegin = new QLineEdit;
    edBegin->setObjectName(QStringLiteral("edBegin"));
    form->addRow(QStringLiteral("Начальное значение:"), edBegin);
    edEnd = new QLineEdit;
    edEnd->setObjectName(QStringLiteral("edEnd"));
    form->addRow(QStringLiteral("Конечное:"), edEnd);
    chbZeroPad = new QCheckBox(QStringLiteral("Дополнять нулями"));
    chbZeroPad->setObjectName(QStringLiteral("chbZeroPad"));
    chbZeroPad->setChecked(true);
    form->addRow(QString(), chbZeroPad);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

void TfrmTemplateInput::showEvent(QShowEvent *E)
{
    // Each showing goes back to the first placeholder, "#", while the other inputs keep what was
    // typed before.
    cbTemplChar->setCurrentIndex(0);
    QDialog::showEvent(E);
}

void TfrmTemplateInput::Expand()
{
    // Text that is no number, or too large for an int, gives -1; "007" gives 7.
    auto number = [](const QLineEdit *E) {
        bool ok = false;
        const int v = E->text().trimmed().toInt(&ok);
        return ok ? v : -1;
    };
    const QString mask = edMask->text().trimmed();
    const int from = number(edBegin), to = number(edEnd);
    // The names number to - from + 1, so 1 to 10000 (difference 9999) passes and 1 to 10001
    // (difference 10000) is refused. An empty mask or a bad range skips this limit and goes on to
    // ExpandNumberMask.
    if (!mask.isEmpty() && from >= 0 && to >= from && qint64(to) - from >= kMaxTemplateNames)
        throw EbvxException(QStringLiteral("Слишком много значений: шаблон может дать не более %1").arg(kMaxTemplateNames));
    // The names are gathered in a local list first, so an exception leaves the former Strings
    // untouched.
    QStringList lines;
    ExpandNumberMask(mask, from, to, chbZeroPad->isChecked(), lines, cbTemplChar->currentText().at(0));
    Strings = lines;
}

void TfrmTemplateInput::accept()
{
    try {
        Expand();
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    QDialog::accept();
}

#include "moc_wire_picker.cpp"
