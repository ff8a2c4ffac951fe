// The designer's data sets: the data tree, a page a data set (the query of an engine data set, or
// a component's properties with their hints), and adding, removing, renaming, copying and pasting
// the program's data components.
#include "reportui/report_component_inspector.h"
#include "reportui/report_designer.h"
#include "reportui/report_series_editor.h"

#include "report/report_catalogue.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The name under which bands and chart series refer to a data set, as opposed to Name, by which
// Master refers to it. A missing or empty UserName falls back to Name: a component named
// "bvxQuery1" without a UserName is read as "bvxQuery1".
QString UserNameOf(const TrDataSetDef &D)
{
    const QString u = D.Props.value(QStringLiteral("UserName"));
    return u.isEmpty() ? D.Name : u;
}

// Any class other than TbvxCommand gets SQLSelect, including one with no SQL at all, so callers
// use this only where HasSqlEditor was true or the page already has an SQL view.
QString SqlProperty(const TrDataSetDef &D)
{
    return D.ClassName == QLatin1String("TbvxCommand") ? QStringLiteral("Query") : QStringLiteral("SQLSelect");
}

// Decides by the catalogue's published properties rather than by class name, so a class that gains
// a TableName gets the table list on its page without a change here.
bool PublishesTableName(const QString &ClassName)
{
    const QList<TrPublishedProperty> props = PublishedProperties(ClassName);
    return std::any_of(props.begin(), props.end(), [](const TrPublishedProperty &p) { return p.Name == QLatin1String("TableName"); });
}

} // namespace

// Returns a reference to a function-local static, so the program assigns the hook through the call
// and all designers share it. It starts empty, and calling an empty std::function throws, so test
// it first as FillDataTree does.
std::function<QStringList(const TrDataSetDef &)> &TrDesigner::FieldsHook()
{
    static std::function<QStringList(const TrDataSetDef &)> f;
    return f;
}

// Null both for an index out of range and for an engine data set, whose slot in m_inspectors holds
// a null placeholder.
TrComponentInspector *TrDesigner::Inspector(int Index) const
{
    return Index >= 0 && Index < m_inspectors.size() ? m_inspectors[Index] : nullptr;
}

// Creates m_dataTree and m_dataPages before it calls BuildDataPages and FillDataTree: the first
// uses m_dataPages without a null check, and the second returns early without a tree.
QWidget *TrDesigner::BuildDataTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    auto *bar = new QToolBar(tab);
    bar->setObjectName(QStringLiteral("tbData"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *add = new QToolButton(bar);
    add->setObjectName(QStringLiteral("btnAddComponent"));
    add->setText(QStringLiteral("Добавить компонент"));
    add->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(add);
    // Offers the classes that have published properties, the same condition on which AddComponent
    // accepts a class. The action captures a copy of the class name, because c is gone when the
    // user clicks.
    for (const TrObjectClass &c : ObjectCatalogue())
        if (!PublishedProperties(c.ClassName).isEmpty())
            menu->addAction(c.Description.isEmpty() ? c.ClassName : c.Description, this, [this, n = c.ClassName] { AddComponent(n); })
                ->setObjectName(QStringLiteral("acAdd_") + c.ClassName);
    add->setMenu(menu);
    bar->addWidget(add);
    // Page index and data set index are the same number, so the current page names the data set to
    // remove. With no pages currentIndex is -1, which RemoveDataSet refuses.
    bar->addAction(QStringLiteral("Удалить"), this, [this] { RemoveDataSet(m_dataPages->currentIndex()); })
        ->setObjectName(QStringLiteral("acRemoveDataSet"));
    bar->addAction(QStringLiteral("Копировать"), this, [this] { CopyDataSet(m_dataPages->currentIndex()); })
        ->setObjectName(QStringLiteral("acCopyDataSet"));
    bar->addAction(QStringLiteral("Вставить"), this, [this] { PasteDataSet(); })->setObjectName(QStringLiteral("acPasteDataSet"));
    // Disables the whole bar for a read-only opening; the add, remove, copy and paste methods also
    // check m_readOnly themselves, since they are public and can be called without the bar.
    bar->setEnabled(!m_readOnly);
    layout->addWidget(bar);
    auto *split = new QSplitter(tab);
    m_dataTree = new QTreeWidget(split);
    m_dataTree->setObjectName(QStringLiteral("tvData"));
    m_dataTree->setHeaderLabel(QStringLiteral("Данные отчёта"));
    m_dataPages = new QTabWidget(split);
    m_dataPages->setObjectName(QStringLiteral("tcData"));
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    // Climbs from a field item to its data set item, as FillDataTree stores the index on top-level
    // items alone. A null item gives -1, which happens when clearing the tree leaves no current
    // item.
    auto indexOf = [](QTreeWidgetItem *Item) {
        while (Item && Item->parent())
            Item = Item->parent();
        return Item ? Item->data(0, Qt::UserRole).toInt() : -1;
    };
    // A double click opens the component editor (a TbvxContainer has none).
    connect(m_dataTree, &QTreeWidget::itemDoubleClicked, this, [this, indexOf](QTreeWidgetItem *Item) { EditDataSet(indexOf(Item)); });
    // FillDataTree sets m_filling while it clears and refills the tree; without this test the
    // current item's changes during a refill could switch the page under the user.
    connect(m_dataTree, &QTreeWidget::currentItemChanged, this, [this, indexOf](QTreeWidgetItem *Item) {
        if (!m_filling && indexOf(Item) >= 0)
            m_dataPages->setCurrentIndex(indexOf(Item));
    });
    BuildDataPages();
    FillDataTree();
    return tab;
}

// Rebuilds all pages from m_t.DataSets. Tabs, m_queries and m_inspectors stay parallel to the data
// sets, one entry at the same index. The lambdas below capture that index, so adding, removing or
// reordering data sets must be followed by a rebuild, or they act on the wrong one. Text typed
// into a query editor lives in the widget, so call TakeEditors before a rebuild, or the typing is
// lost.
void TrDesigner::BuildDataPages()
{
    // removeTab takes a page out of the tab widget without deleting it. deleteLater puts the
    // deletion off until control is back in the event loop, so a page whose own signal led here
    // survives until its handler returns.
    while (m_dataPages->count() > 0) {
        QWidget *page = m_dataPages->widget(0);
        m_dataPages->removeTab(0);
        page->deleteLater();
    }
    m_queries.clear();
    m_inspectors.clear();
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    for (int di = 0; di < m_t.DataSets.size(); ++di) {
        const TrDataSetDef &d = m_t.DataSets[di];
        if (!d.ClassName.isEmpty()) {
            // A data component of the program: its container, its own query and its properties.
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("pgComponent_") + d.Name);
            auto *form = new QFormLayout(page);
            const TrObjectClass *cls = FindObjectClass(d.ClassName);
            form->addRow(QStringLiteral("Класс:"), new QLabel(cls && !cls->Description.isEmpty() ? cls->Description : d.ClassName, page));
            if (PublishesTableName(d.ClassName)) {
                auto *table = new QComboBox(page);
                table->setObjectName(QStringLiteral("cmbTableName_") + d.Name);
                // Without a hook the list starts empty and shows at most the current table.
                QStringList names = TableNamesHook() ? TableNamesHook()() : QStringList();
                names.erase(std::remove_if(names.begin(), names.end(), [](const QString &n) { return n.startsWith(QLatin1String("frx_")); }),
                            names.end());
                names.sort(Qt::CaseInsensitive);
                const QString current = d.Props.value(QStringLiteral("TableName"));
                // A current table that the hook does not list, or that the prefix filter above
                // removed, is put first; otherwise setCurrentText would find no match and the box
                // would show another table than the component has.
                if (!current.isEmpty() && !names.contains(current))
                    names.prepend(current);
                table->addItems(names);
                table->setCurrentText(current);
                table->setEnabled(!m_readOnly);
                // Connected after the list is filled, so that building the page does not call
                // SetTableName and count as an edit.
                connect(table, &QComboBox::currentTextChanged, this, [this, di](const QString &N) { SetTableName(di, N); });
                // DataChanged finds the box through this dynamic property. A page without one
                // yields an invalid variant, hence a null pointer, and is skipped there. The
                // "sqlView" property below works the same way.
                page->setProperty("tableView", QVariant::fromValue<QObject *>(table));
                form->addRow(QStringLiteral("TableName:"), table);
            }
            // TbvxContainer has no SQL text of its own: it reads what the screens load.
            if (HasSqlEditor(d.ClassName)) {
                auto *sql = new QPlainTextEdit(page);
                sql->setObjectName(QStringLiteral("memComponentSql_") + d.Name);
                // A view, not an editor: the text changes through the component editor that the
                // button below opens, and DataChanged shows the new value.
                sql->setReadOnly(true);
                sql->setFont(mono);
                sql->setMaximumHeight(110);
                sql->setPlainText(d.Props.value(SqlProperty(d)));
                page->setProperty("sqlView", QVariant::fromValue<QObject *>(sql));
                form->addRow(QStringLiteral("Запрос:"), sql);
                auto *edit = new QPushButton(QStringLiteral("Текст SQL-запроса..."), page);
                edit->setObjectName(QStringLiteral("btnEditSql_") + d.Name);
                // Also disabled when the program has set no component editor, since the button
                // would have nothing to open.
                edit->setEnabled(!m_readOnly && EditComponentHook() != nullptr);
                connect(edit, &QPushButton::clicked, this, [this, di] { EditDataSet(di); });
                form->addRow(QString(), edit);
            }
            auto *inspector = new TrComponentInspector(page);
            inspector->setObjectName(QStringLiteral("frInspector_") + d.Name);
            inspector->TableNames = TableNamesHook();
            // The inspector reports edits through these callbacks instead of relying on the
            // designer's widgets; SetComponentProperty decides whether a value is accepted.
            inspector->OnValue = [this, di](const QString &P, const QString &V) { SetComponentProperty(di, P, V); };
            inspector->OnEditSql = [this, di](const QString &) { EditDataSet(di); };
            // The inspector gets a pointer to the designer's own template, so it must not outlive
            // the designer; being a child of the page ensures that.
            inspector->SetComponent(&m_t, di, m_readOnly);
            form->addRow(inspector);
            m_dataPages->addTab(page, d.Name);
            // The placeholder keeps m_queries aligned with the data sets. Code that walks the list
            // must expect null for components, just as m_inspectors holds null for engine data
            // sets.
            m_queries << nullptr;
            m_inspectors << inspector;
            continue;
        }
        auto *e = new QPlainTextEdit;
        e->setObjectName(QStringLiteral("memSql_") + d.Name);
        e->setFont(mono);
        e->setPlainText(d.Sql);
        // An engine data set without SQL stays read-only even in an editable designer, and shows
        // the placeholder text instead.
        e->setReadOnly(m_readOnly || d.Sql.isEmpty());
        if (d.Sql.isEmpty())
            e->setPlaceholderText(QStringLiteral("Записи вызывающего окна"));
        e->setToolTip(d.Params.isEmpty() ? QString() : QStringLiteral("Параметры: ") + d.Params.join(QStringLiteral(", ")));
        m_dataPages->addTab(e, d.Name);
        m_queries << e;
        m_inspectors << nullptr;
        // Typing only marks the template modified; d.Sql keeps the old text until TakeEditors
        // runs. Connected after setPlainText, so the first fill does not count as a change.
        connect(e, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_filling)
                m_modified = true;
        });
    }
}

// Makes a top-level item for a data set, with its index in UserRole, and a child for a field that
// the hook returns. The index is valid until the data sets change, so refill the tree after adding
// or removing one.
void TrDesigner::FillDataTree()
{
    if (!m_dataTree)
        return;
    // A chart's series read a data set by its name in the report.
    if (m_series) {
        // Series store the engine name, so the list offers UserNameOf rather than Name: a
        // component "bvxQuery1" with UserName "Orders" appears as "Orders".
        QStringList sets;
        for (const TrDataSetDef &d : m_t.DataSets)
            sets << UserNameOf(d);
        m_series->SetDataSets(sets);
    }
    // Restores the earlier value at the end instead of setting false, so a caller that is itself
    // filling keeps its guard.
    const bool keep = m_filling;
    m_filling = true;
    m_dataTree->clear();
    for (int di = 0; di < m_t.DataSets.size(); ++di) {
        const TrDataSetDef &d = m_t.DataSets[di];
        const TrObjectClass *cls = d.ClassName.isEmpty() ? nullptr : FindObjectClass(d.ClassName);
        auto *item = new QTreeWidgetItem(m_dataTree, {UserNameOf(d) + (d.ClassName.isEmpty() ? QString() : QStringLiteral(" (") + d.ClassName + QLatin1Char(')'))});
        item->setData(0, Qt::UserRole, di);
        item->setToolTip(0, cls ? cls->Description : QString());
        if (FieldsHook())
            for (const QString &f : FieldsHook()(d))
                new QTreeWidgetItem(item, {f});
    }
    m_dataTree->expandAll();
    m_filling = keep;
}

// Updates the page in place rather than rebuilding it, so the user keeps the focus and the editor
// in use. An index out of range skips the page, but the inspectors and the tree are still
// refreshed. The delayed refresh uses the inspector as its context, so it is dropped if a rebuild
// deletes that inspector first.
void TrDesigner::DataChanged(int Index, bool Inspectors)
{
    if (m_dataPages && Index >= 0 && Index < m_dataPages->count() && Index < m_t.DataSets.size()) {
        const TrDataSetDef &d = m_t.DataSets[Index];
        QWidget *page = m_dataPages->widget(Index);
        m_dataPages->setTabText(Index, d.Name);
        if (auto *sql = qobject_cast<QPlainTextEdit *>(page->property("sqlView").value<QObject *>()))
            sql->setPlainText(d.Props.value(SqlProperty(d)));
        // The page's own table list follows a table chosen in the inspector.
        if (auto *table = qobject_cast<QComboBox *>(page->property("tableView").value<QObject *>())) {
            // Without the blocker, setCurrentText would emit currentTextChanged and call
            // SetTableName again from inside the update.
            const QSignalBlocker quiet(table);
            const QString current = d.Props.value(QStringLiteral("TableName"));
            // The box can select listed entries only, so an unlisted table is added first. An
            // empty name adds an empty entry, which shows a cleared TableName as blank.
            if (table->findText(current) < 0)
                table->addItem(current);
            table->setCurrentText(current);
        }
    }
    // Shown again once the editor that changed the value has returned.
    if (Inspectors)
        for (TrComponentInspector *i : m_inspectors)
            if (i)
                QTimer::singleShot(0, i, [i] { i->Refresh(); });
    FillDataTree();
}

// Refuses a read-only designer, a class the catalogue does not know and a class without published
// properties. The new component goes to the end, so existing indexes keep their meaning.
int TrDesigner::AddComponent(const QString &ClassName)
{
    if (m_readOnly || !FindObjectClass(ClassName) || PublishedProperties(ClassName).isEmpty())
        return -1;
    // BuildDataPages below discards the query editors, so their text must reach the template
    // first.
    TakeEditors();
    TrDataSetDef d;
    d.ClassName = ClassName;
    const QString stem = ClassName.mid(1); // "bvxQuery"
    for (int n = 1;; ++n) {
        d.Name = stem + QString::number(n);
        // Checks both names, without regard to case, because a component with no UserName is read
        // by its Name. If one data set is named "bvxQuery1" and another has UserName "BVXQUERY2",
        // the new one becomes "bvxQuery3".
        if (std::none_of(m_t.DataSets.begin(), m_t.DataSets.end(), [&d](const TrDataSetDef &x) {
                return x.Name.compare(d.Name, Qt::CaseInsensitive) == 0 || UserNameOf(x).compare(d.Name, Qt::CaseInsensitive) == 0;
            }))
            break;
    }
    for (const auto &[k, v] : DesignerCreationProperties(ClassName))
        d.Props.insert(k, v);
    m_t.DataSets.append(d);
    m_modified = true;
    BuildDataPages();
    FillDataTree();
    m_dataPages->setCurrentIndex(int(m_t.DataSets.size()) - 1);
    return int(m_t.DataSets.size()) - 1;
}

// Removes the data set together with the references to it. Masters are matched by Name, bands and
// series by the engine name, so both are taken from the removed copy.
bool TrDesigner::RemoveDataSet(int Index)
{
    if (m_readOnly || Index < 0 || Index >= m_t.DataSets.size())
        return false;
    TakeEditors();
    const TrDataSetDef gone = m_t.DataSets.takeAt(Index);
    const QString engineName = UserNameOf(gone);
    for (TrDataSetDef &d : m_t.DataSets)
        if (d.Props.value(QStringLiteral("Master")) == gone.Name)
            d.Props.remove(QStringLiteral("Master"));
    // Bands and series that read it read nothing now, rather than a data set that is not there.
    for (TrBand &b : m_t.Bands) {
        if (b.DataSet == engineName)
            b.DataSet.clear();
        for (TrObject &o : b.Objects)
            for (TrChartSeries &s : o.Series)
                if (s.DataSet == engineName)
                    s.DataSet.clear();
    }
    m_modified = true;
    // The data sets after the removed one moved down by one, so the indexes captured by the pages
    // must be made anew.
    BuildDataPages();
    FillDataTree();
    FillTree();
    m_canvas->update();
    return true;
}

// Changes the name and its references in one step. An unchanged name returns true without marking
// the template modified; a refused one leaves the template as it was and puts the reason in
// m_lastError.
bool TrDesigner::RenameDataSet(int Index, const QString &Name)
{
    if (m_readOnly || Index < 0 || Index >= m_t.DataSets.size())
        return false;
    TrDataSetDef &d = m_t.DataSets[Index];
    if (Name == d.Name)
        return true;
    // "Orders_2" passes; "2Orders", an empty name and a Cyrillic name do not.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    m_lastError.clear();
    if (!ident.match(Name).hasMatch())
        m_lastError = QStringLiteral("Имя \"%1\" не годится: латинские буквы, цифры и \"_\", не с цифры").arg(Name);
    // Runs only if the pattern matched, and stops at the first clash. The data set itself is
    // skipped, so changing just the case, "orders" to "Orders", is allowed.
    for (int i = 0; i < m_t.DataSets.size() && m_lastError.isEmpty(); ++i)
        if (i != Index && m_t.DataSets[i].Name.compare(Name, Qt::CaseInsensitive) == 0)
            m_lastError = QStringLiteral("Набор данных с именем \"%1\" уже есть").arg(Name);
    if (!m_lastError.isEmpty()) {
        DataChanged(Index); // the inspector shows the old name again
        return false;
    }
    // Both old names must be read before d changes, as the loops below look for them.
    const QString oldName = d.Name, oldEngine = UserNameOf(d);
    d.Name = Name;
    // The queries' name in the report follows the component's name.
    if (d.ClassName == QLatin1String("TbvxQuery") || d.ClassName == QLatin1String("TbvxSinglePassQuery"))
        d.Props.insert(QStringLiteral("UserName"), Name);
    const QString newEngine = UserNameOf(d);
    for (TrDataSetDef &o : m_t.DataSets)
        if (o.Props.value(QStringLiteral("Master")) == oldName)
            o.Props.insert(QStringLiteral("Master"), Name);
    // The engine name stays the same when a class other than the two queries has its own UserName:
    // a component renamed from "A" to "B" with UserName "Orders" is still read as "Orders", and
    // its bands need no change.
    if (newEngine != oldEngine)
        for (TrBand &b : m_t.Bands) {
            if (b.DataSet == oldEngine)
                b.DataSet = newEngine;
            for (TrObject &o : b.Objects)
                for (TrChartSeries &s : o.Series)
                    if (s.DataSet == oldEngine)
                        s.DataSet = newEngine;
        }
    m_modified = true;
    DataChanged(Index);
    FillTree();
    return true;
}

// Entry point for the inspector's edits. Name and TableName go to their own methods; other values
// are checked against the published properties and stored in Props. Engine data sets, which have
// no class, are refused. Returns true also when the value was already set.
bool TrDesigner::SetComponentProperty(int Index, const QString &Property, const QString &Value)
{
    if (m_readOnly || Index < 0 || Index >= m_t.DataSets.size() || m_t.DataSets[Index].ClassName.isEmpty())
        return false;
    if (Property == QLatin1String("Name"))
        return RenameDataSet(Index, Value);
    TrDataSetDef &d = m_t.DataSets[Index];
    const QList<TrPublishedProperty> props = PublishedProperties(d.ClassName);
    if (std::none_of(props.begin(), props.end(), [&](const TrPublishedProperty &p) { return p.Name == Property; })) {
        m_lastError = QStringLiteral("У класса %1 нет свойства %2").arg(d.ClassName, Property);
        return false;
    }
    if (Property == QLatin1String("TableName")) {
        SetTableName(Index, Value);
        return true;
    }
    // value() gives an empty string for an absent property as well, so contains is needed to tell
    // "not set" from "set to empty".
    if (d.Props.contains(Property) && d.Props.value(Property) == Value)
        return true;
    if (Property == QLatin1String("UserName")) {
        // Clearing UserName makes Name the engine name again. For "bvxQuery1" with UserName
        // "Orders", an empty value makes bands that read "Orders" read "bvxQuery1".
        const QString oldEngine = UserNameOf(d), newEngine = Value.isEmpty() ? d.Name : Value;
        // The engine finds a data set by this name: two of one name would read the same rows.
        for (int i = 0; i < m_t.DataSets.size(); ++i)
            if (i != Index && UserNameOf(m_t.DataSets[i]).compare(newEngine, Qt::CaseInsensitive) == 0) {
                m_lastError = QStringLiteral("Набор данных \"%1\" в отчёте уже есть").arg(newEngine);
                DataChanged(Index);
                return false;
            }
        for (TrBand &b : m_t.Bands) {
            if (b.DataSet == oldEngine)
                b.DataSet = newEngine;
            for (TrObject &o : b.Objects)
                for (TrChartSeries &s : o.Series)
                    if (s.DataSet == oldEngine)
                        s.DataSet = newEngine;
        }
        FillTree();
    }
    // A master must be another data set of a container class, matched by Name with exact case. An
    // empty value skips the check, since it means no master.
    if (Property == QLatin1String("Master") && !Value.isEmpty()) {
        const bool known = std::any_of(m_t.DataSets.begin(), m_t.DataSets.end(), [&](const TrDataSetDef &x) {
            return x.Name == Value && x.Name != d.Name && IsContainerClass(x.ClassName);
        });
        if (!known) {
            m_lastError = QStringLiteral("Master \"%1\" не найден среди контейнеров отчёта").arg(Value);
            DataChanged(Index);
            return false;
        }
    }
    // No master is stored as an absent property, the same state RemoveDataSet leaves behind.
    if (Value.isEmpty() && Property == QLatin1String("Master"))
        d.Props.remove(Property);
    else
        d.Props.insert(Property, Value);
    m_modified = true;
    // The inspector already shows what was typed; only the tree may show another name.
    DataChanged(Index, false);
    return true;
}

// Takes a full copy into this designer's own clipboard, so later edits or removal of the original
// do not affect what is pasted. Engine data sets cannot be copied.
bool TrDesigner::CopyDataSet(int Index)
{
    if (m_readOnly || Index < 0 || Index >= m_t.DataSets.size() || m_t.DataSets[Index].ClassName.isEmpty())
        return false;
    TakeEditors();
    m_clipboard = m_t.DataSets[Index];
    return true;
}

// The clipboard is kept after a paste, so pasting again adds another copy under the next free
// name.
int TrDesigner::PasteDataSet()
{
    if (m_readOnly || !m_clipboard)
        return -1;
    TakeEditors();
    TrDataSetDef d = *m_clipboard;
    // Drops the trailing digits and then takes the lowest free number: with "bvxQuery1" and
    // "bvxQuery12" present, a copy of "bvxQuery12" becomes "bvxQuery2".
    QString stem = d.Name;
    while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (std::none_of(m_t.DataSets.begin(), m_t.DataSets.end(),
                         [&name](const TrDataSetDef &x) { return x.Name.compare(name, Qt::CaseInsensitive) == 0; })) {
            d.Name = name;
            break;
        }
    }
    // Uses the clipboard's engine name, not that of d, whose Name has just changed. If the
    // original was removed after copying, its name is free and the copy takes it over. UserName is
    // written out in both cases, as the fallback would give the new Name.
    const QString user = UserNameOf(*m_clipboard);
    if (std::any_of(m_t.DataSets.begin(), m_t.DataSets.end(),
                    [&user](const TrDataSetDef &x) { return UserNameOf(x).compare(user, Qt::CaseInsensitive) == 0; }))
        d.Props.insert(QStringLiteral("UserName"), d.Name);
    else
        d.Props.insert(QStringLiteral("UserName"), user);
    // The copy is a master of nothing yet; its own master stays.
    m_t.DataSets.append(d);
    m_modified = true;
    BuildDataPages();
    FillDataTree();
    m_dataPages->setCurrentIndex(int(m_t.DataSets.size()) - 1);
    return int(m_t.DataSets.size()) - 1;
}
