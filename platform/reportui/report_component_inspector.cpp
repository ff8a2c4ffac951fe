/*
 * Shows one data set of a template as a grid of property names and editors, and reports edits
 * without applying them. SetComponent stores the template pointer and the index, and Refresh
 * rebuilds every row from them. An edit goes out through OnValue or OnEditSql, and the owner
 * changes the template, which is const here. Row 0 is the Name and row i + 1 belongs to
 * m_props[i]; Row and ShowHint depend on that shift. While m_filling is set, the value editors
 * send nothing, so a rebuild can't be taken for an edit.
 */
#include "reportui/report_component_inspector.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TrComponentInspector::TrComponentInspector(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frInspector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName(QStringLiteral("grdProperties"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells themselves are not editable: values are changed in the widgets that Refresh puts
    // into the second column.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_grid, 1);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("lblPropertyHint"));
    m_hint->setWordWrap(true);
    m_hint->setMinimumHeight(40);
    m_hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_hint->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_hint);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int Row) { ShowHint(Row); });
}

void TrComponentInspector::SetComponent(const TrTemplate *Template, int Index, bool ReadOnly)
{
    // Only the pointer is kept, so the template must outlive its use here, and the owner calls
    // Refresh after changing the data set.
    m_t = Template;
    m_index = Index;
    m_readOnly = ReadOnly;
    Refresh();
}

int TrComponentInspector::Row(const QString &Property) const
{
    // Name is not among the published properties, so it has its fixed row 0, or -1 while the grid
    // is empty.
    if (Property == QLatin1String("Name"))
        return m_grid->rowCount() > 0 ? 0 : -1;
    for (qsizetype i = 0; i < m_props.size(); ++i)
        if (m_props[i].Name == Property)
            return int(i) + 1;
    return -1;
}

QString TrComponentInspector::Hint() const { return m_hint->text(); }

void TrComponentInspector::ShowHint(int Row)
{
    // Row 0 (the Name) and -1 (no current row) have no entry in m_props and clear the hint.
    m_hint->setText(Row >= 1 && Row <= m_props.size() ? PropertyHint(m_props[Row - 1].Name) : QString());
}

void TrComponentInspector::Refresh()
{
    // Set before the rows are removed, because an editor that loses the focus as it goes away may
    // still emit editingFinished. The current row is also read first, since emptying the grid
    // loses it.
    m_filling = true;
    const int keep = m_grid->currentRow();
    m_grid->setRowCount(0);
    m_props.clear();
    // The index is checked again at each refresh, since data sets may have been removed meanwhile.
    // A data set without a class name has no published properties and leaves the grid empty.
    const TrDataSetDef *d = m_t && m_index >= 0 && m_index < m_t->DataSets.size() ? &m_t->DataSets[m_index] : nullptr;
    if (!d || d->ClassName.isEmpty()) {
        m_hint->clear();
        m_filling = false;
        return;
    }
    m_props = PublishedProperties(d->ClassName);
    m_grid->setRowCount(int(m_props.size()) + 1);
    auto nameCell = [this](int Row, const QString &Name, const QString &Hint) {
        auto *item = new QTableWidgetItem(Name);
        item->setToolTip(Hint);
        m_grid->setItem(Row, 0, item);
    };
    nameCell(0, QStringLiteral("Name"), QString());
    auto *name = new QLineEdit(d->Name);
    name->setObjectName(QStringLiteral("edProp_Name"));
    name->setReadOnly(m_readOnly);
    connect(name, &QLineEdit::editingFinished, this, [this, name] {
        if (!m_filling && OnValue)
            OnValue(QStringLiteral("Name"), name->text().trimmed());
    });
    m_grid->setCellWidget(0, 1, name);
    for (qsizetype i = 0; i < m_props.size(); ++i) {
        const TrPublishedProperty &p = m_props[i];
        const int row = int(i) + 1;
        nameCell(row, p.Name, PropertyHint(p.Name));
        // A stored empty value is shown as empty. The default appears only when the property is
        // not stored at all.
        const QString value = d->Props.contains(p.Name) ? d->Props.value(p.Name) : p.Default;
        const QString objectName = QStringLiteral("edProp_") + p.Name;
        // The name is captured by value: p refers into m_props, which the next Refresh clears
        // while the old editors may still exist.
        auto send = [this, n = p.Name](const QString &V) {
            if (!m_filling && OnValue)
                OnValue(n, V);
        };
        QWidget *editor = nullptr;
        switch (p.Kind) {
        case TrPropertyKind::Boolean:
        case TrPropertyKind::SortMode:
        case TrPropertyKind::Choice:
        case TrPropertyKind::TableName:
        case TrPropertyKind::Master: {
            auto *c = new QComboBox;
            QStringList values;
            if (p.Kind == TrPropertyKind::Boolean)
                values = {QStringLiteral("False"), QStringLiteral("True")};
            else if (p.Kind == TrPropertyKind::SortMode)
                values = {QStringLiteral("asNone"), QStringLiteral("asAscending"), QStringLiteral("asDescending")};
            else if (p.Kind == TrPropertyKind::Choice)
                values = p.Values;
            else if (p.Kind == TrPropertyKind::TableName) {
                values = TableNames ? TableNames() : QStringList();
                // The private clones of TbvxContainerEx are no table to bind (the case matters).
                values.erase(std::remove_if(values.begin(), values.end(), [](const QString &n) { return n.startsWith(QLatin1String("frx_")); }),
                             values.end());
                // The blank entry is added after sorting and means no table. It also keeps index 1
                // valid for the insertion below.
                values.sort(Qt::CaseInsensitive);
                values.prepend(QString());
            } else {
                // A master may be any other container of the template. The data set itself is left
                // out, so it can't be chosen as its own master.
                values << QString();
                for (const TrDataSetDef &o : m_t->DataSets)
                    if (o.Name != d->Name && IsContainerClass(o.ClassName))
                        values << o.Name;
            }
            if (!values.contains(value))
                values.insert(1, value); // a stored value the list lacks still shows, and stays
            c->addItems(values);
            c->setCurrentText(value);
            c->setEnabled(!m_readOnly);
            // Connected after the current text is set, so showing the stored value sends nothing.
            connect(c, &QComboBox::currentTextChanged, this, send);
            editor = c;
            break;
        }
        case TrPropertyKind::Lines: {
            auto *e = new QPlainTextEdit(value);
            e->setReadOnly(m_readOnly);
            e->setTabChangesFocus(true);
            // Sends the whole text on every change, unlike the line edits, which send on Enter or
            // when the focus leaves.
            connect(e, &QPlainTextEdit::textChanged, this, [send, e] { send(e->toPlainText()); });
            m_grid->setRowHeight(row, 60);
            editor = e;
            break;
        }
        case TrPropertyKind::Sql: {
            auto *b = new QPushButton(value.isEmpty() ? QStringLiteral("(пусто) ...") : value.simplified().left(60) + QStringLiteral(" ..."));
            // Whether OnEditSql is set is looked at while the row is built, so the owner must
            // assign it before SetComponent for the button to be enabled.
            b->setEnabled(!m_readOnly && OnEditSql != nullptr);
            connect(b, &QPushButton::clicked, this, [this, n = p.Name] {
                if (OnEditSql)
                    OnEditSql(n);
            });
            editor = b;
            break;
        }
        case TrPropertyKind::Event:
        case TrPropertyKind::Text: {
            auto *e = new QLineEdit(value);
            e->setReadOnly(m_readOnly);
            connect(e, &QLineEdit::editingFinished, this, [send, e] { send(e->text()); });
            editor = e;
            break;
        }
        }
        editor->setObjectName(objectName);
        editor->setToolTip(PropertyHint(p.Name));
        m_grid->setCellWidget(row, 1, editor);
    }
    // Keeps the row chosen before the rebuild, as far as the new grid has it: row 7 becomes row 4
    // in a grid of five rows, and -1 becomes the Name row.
    m_grid->setCurrentCell(std::clamp(keep, 0, m_grid->rowCount() - 1), 0);
    ShowHint(m_grid->currentRow());
    m_filling = false;
}
