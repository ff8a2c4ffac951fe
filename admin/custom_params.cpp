/*
 * Maintains a catalogue of parameter types grouped into categories: a tree of category types and
 * categories on the left, and on the right either the parameter types of the selected category or
 * a description of the selected category type. Refresh loads the categories and builds the tree; a
 * change of node runs CategoryChanged, which calls FillTypes to load that category's types and
 * then UpdateActions. The two cards edit a copy of a record and write it themselves in done(), so
 * a caller reloads and refocuses only after the dialog is accepted. Tree nodes carry ids or codes,
 * but table rows carry indexes into FTypes, so rows and FTypes must change together.
 */
#include "custom_params.h"

#include "list_types_frame.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/application.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The kinds start at 1 because a node without this data reads as 0, which then matches neither
// kind. The key under kKeyRole is a text code for a type node and a numeric id for a category
// node, so the kind is tested wherever both can turn up.
enum { kTypeNode = 1, kCategoryNode = 2 };
const int kKindRole = Qt::UserRole, kKeyRole = Qt::UserRole + 1;
const QString kSection = QStringLiteral("customparams");

// An exception from the permission check counts as a refusal, so UpdateActions leaves that action
// disabled instead of stopping halfway through the others.
bool Allowed(const QString &AObj, TAllowVerb AVerb)
{
    try {
        return TbvxPermissions::Allow(AObj, AVerb, QString(), true);
    } catch (const std::exception &) {
        return false;
    }
}

// The fallback from the widget style is used when the desktop has no icon theme or the theme lacks
// this name.
QIcon ThemeIcon(const char *AName, QStyle::StandardPixmap AFallback)
{
    return QIcon::fromTheme(QString::fromLatin1(AName), QApplication::style()->standardIcon(AFallback));
}

const QString kMaskHelp = QStringLiteral(
    "Маска состоит из трёх частей, разделённых символом ';':\n"
    "1) сама маска;\n"
    "2) 0 - литералы маски не сохраняются в значении, 1 - сохраняются;\n"
    "3) символ, которым показываются незаполненные позиции.\n"
    "Специальные символы маски:\n"
    "  0 - цифра (обязательна), 9 - цифра (необязательна), # - цифра или знак,\n"
    "  L - буква (обязательна), l - буква (необязательна),\n"
    "  A - буква или цифра (обязательна), a - буква или цифра (необязательна),\n"
    "  C - любой символ (обязателен), c - любой символ (необязателен),\n"
    "  > - далее заглавные, < - далее строчные, \\ - следующий символ как есть.\n"
    "Примеры: '!\\(999\\)000-00-00;1;_' - телефон, '000000;0;_' - индекс.");

} // namespace

// ---- the category card ----

TfrmParamCategory::TfrmParamCategory(TbuDBConnection *ADB, const TParamCategory &ACategory, const QString &ATypeName,
                                     QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FCategory(ACategory)
{
    setObjectName(QStringLiteral("frmParamCategory"));
    setWindowTitle(QStringLiteral("Категория параметров"));
    auto *form = new QFormLayout(this);
    // The category type appears as read-only text and is not read back: done() takes it from
    // FCategory, so this card cannot move a category to another type.
    cbType = new QLineEdit(ATypeName, this);
    cbType->setReadOnly(true);
    edName = new QLineEdit(ACategory.Name, this);
    edCode = new QLineEdit(ACategory.Code, this);
    form->addRow(QStringLiteral("Тип категории:"), cbType);
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Код:"), edCode);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    resize(420, sizeHint().height());
    // Fixing the height after the resize leaves only the width for the user to change.
    setFixedHeight(sizeHint().height());
    edName->setFocus();
}

// Both OK and Cancel end here, through accept() and reject(). On OK the record is written first;
// if that throws an Exception, the early return skips QDialog::done, so the card stays open with
// the typed text and FCategory is unchanged.
void TfrmParamCategory::done(int AResult)
{
    if (AResult == QDialog::Accepted) {
        // Starting from a copy of FCategory keeps the fields the card does not edit, such as the
        // category type and the parent.
        TParamCategory c = FCategory;
        c.Name = edName->text().trimmed();
        c.Code = edCode->text().trimmed();
        try {
            // The returned id goes into the record, so the caller can focus a newly created
            // category after its reload.
            c.Id = TParamCatalogue::SaveCategory(FDB, c);
        } catch (const Exception &e) {
            MsgError(this, e.Message());
            return;
        }
        FCategory = c;
    }
    QDialog::done(AResult);
}

// ---- the parameter type card ----

TfrmParamType::TfrmParamType(TbuDBConnection *ADB, const TParamType &AType, bool AInsert, const QList<TParamCategory> &ACategories,
                             QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FType(AType), FOldCode(AInsert ? QString() : AType.Code)
{
    setObjectName(QStringLiteral("frmParamType"));
    setWindowTitle(QStringLiteral("Параметр"));
    auto *lay = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    lay->addWidget(PageControl);

    auto *main = new QWidget(PageControl);
    auto *form = new QFormLayout(main);
    cmbCategory = new QComboBox(main);
    for (const TParamCategory &c : ACategories)
        cmbCategory->addItem(c.Name, c.Id);
    // findData gives -1 for a category that is not among the choices; the box then has no
    // selection and Result() reads the category id as 0.
    cmbCategory->setCurrentIndex(cmbCategory->findData(AType.CategoryId));
    edName = new QLineEdit(AType.Name, main);
    edCode = new QLineEdit(AType.Code, main);
    cbType = new QComboBox(main);
    for (const auto &[code, name] : ParamValueTypes())
        cbType->addItem(name, code);
    // A stored value type missing from ParamValueTypes() is added as an extra entry. Without it
    // the box would stay on its first entry, and saving some other field would change the type
    // unnoticed.
    if (int k = cbType->findData(AType.ValueType); k >= 0)
        cbType->setCurrentIndex(k);
    else {
        cbType->addItem(ParamValueTypeName(AType.ValueType), AType.ValueType);
        cbType->setCurrentIndex(cbType->count() - 1);
    }
    edDefault = new QLineEdit(AType.DefValue, main);
    cbListName = new QComboBox(main);
    // The blank first entry with an empty code stands for "no list"; ValueTypeChanged relies on it
    // being at index 0.
    cbListName->addItem(QString(), QString());
    for (const auto &[code, name] : TParamCatalogue::ListTypes(FDB))
        cbListName->addItem(name, code);
    // findData gives -1 for a code that is not offered, and max turns that into 0, the blank
    // entry. The service class below works the same way.
    cbListName->setCurrentIndex(std::max(0, cbListName->findData(AType.ListName)));
    cbServiceClass = new QComboBox(main);
    cbServiceClass->addItem(QString(), QString());
    for (const auto &[code, name] : TParamCatalogue::ServiceClasses(FDB))
        cbServiceClass->addItem(name, code);
    cbServiceClass->setCurrentIndex(std::max(0, cbServiceClass->findData(AType.ServiceClass)));
    edPosition = new QLineEdit(AType.Position, main);
    chbRequired = new QCheckBox(QStringLiteral("Обязателен к заполнению"), main);
    chbRequired->setChecked(AType.Required);
    chbNotUnique = new QCheckBox(QStringLiteral("Можно создавать несколько параметров этого типа"), main);
    chbNotUnique->setChecked(AType.NotUnique);
    chbHidden = new QCheckBox(QStringLiteral("Скрыть параметры этого типа"), main);
    chbHidden->setChecked(AType.Hidden);
    chbUnique = new QCheckBox(QStringLiteral("Уникальный параметр"), main);
    chbUnique->setChecked(AType.Unique);
    chbNoTrim = new QCheckBox(QStringLiteral("Не обрезать значение при вводе"), main);
    chbNoTrim->setChecked(AType.NoTrim);
    chbReadOnly = new QCheckBox(QStringLiteral("Только чтение"), main);
    chbReadOnly->setChecked(AType.ReadOnly);
    TGlobalConfig *config = GlobalConfig();
    // The box is shown only when this debug setting is on, but it holds the stored flag either
    // way. Result() reads it even while hidden, so saving from an ordinary session keeps the flag.
    chbReadOnly->setVisible(config && config->ReadBoolean(QStringLiteral("debug"), QStringLiteral("editrorefs"), false));
    memRemark = new QPlainTextEdit(AType.Remark, main);
    form->addRow(QStringLiteral("Категория:"), cmbCategory);
    form->addRow(QStringLiteral("&Наименование:"), edName);
    form->addRow(QStringLiteral("&Код:"), edCode);
    form->addRow(QStringLiteral("&Тип значения:"), cbType);
    form->addRow(QStringLiteral("По &умолчанию:"), edDefault);
    form->addRow(QStringLiteral("Имя &списка:"), cbListName);
    form->addRow(QStringLiteral("К&ласс услуг:"), cbServiceClass);
    form->addRow(QStringLiteral("Порядок:"), edPosition);
    for (QCheckBox *b : {chbRequired, chbNotUnique, chbHidden, chbUnique, chbNoTrim, chbReadOnly})
        form->addRow(b);
    form->addRow(QStringLiteral("Примечание:"), memRemark);
    PageControl->addTab(main, QStringLiteral("Основные"));

    tsFormat = new QWidget(PageControl);
    auto *fl = new QVBoxLayout(tsFormat);
    auto *row = new QHBoxLayout;
    edMask = new QLineEdit(AType.Mask, tsFormat);
    auto *help = new QToolButton(tsFormat);
    acFormatMaskHelp = new QAction(QStringLiteral("?"), this);
    acFormatMaskHelp->setCheckable(true);
    acFormatMaskHelp->setToolTip(QStringLiteral("Правило формирования маски"));
    help->setDefaultAction(acFormatMaskHelp);
    row->addWidget(new QLabel(QStringLiteral("Маска:"), tsFormat));
    row->addWidget(edMask, 1);
    row->addWidget(help);
    fl->addLayout(row);
    memMaskHelp = new QPlainTextEdit(kMaskHelp, tsFormat);
    memMaskHelp->setReadOnly(true);
    memMaskHelp->setToolTip(QStringLiteral("Правило формирования маски и примеры"));
    memMaskHelp->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FFFFE1; }"));
    // The help starts hidden to agree with its action, which starts unchecked; from then on the
    // toggled signal below keeps the two in step.
    memMaskHelp->setVisible(false);
    fl->addWidget(memMaskHelp, 1);
    fl->addStretch();
    PageControl->addTab(tsFormat, QStringLiteral("Форматирование"));
    connect(acFormatMaskHelp, &QAction::toggled, memMaskHelp, &QWidget::setVisible);
    // FOldCode is empty for a new record and also for a copy, even though a copy arrives with its
    // code filled in. History pages are therefore added only for a record that is already stored.
    if (!FOldCode.isEmpty()) {
        // Empty texts are passed on as a null QVariant rather than an empty string, in the same
        // way as a category id of 0 below.
        const auto Text = [](const QString &V) { return V.isEmpty() ? QVariant() : QVariant(V); };
        AddHistoryPages(FHistory, this, PageControl, QStringLiteral("parameter_types"),
                        {{QStringLiteral("param_code"), QStringLiteral("Код"), ftuWideString, FOldCode},
                         {QStringLiteral("param_category_id"), QStringLiteral("Категория (код)"), ftuInt64,
                          AType.CategoryId ? QVariant(AType.CategoryId) : QVariant()},
                         {QStringLiteral("name"), QStringLiteral("Название"), ftuWideString, AType.Name},
                         {QStringLiteral("value_type"), QStringLiteral("Тип значения"), ftuWideString, AType.ValueType},
                         {QStringLiteral("def_value"), QStringLiteral("Значение по умолчанию"), ftuWideString,
                          Text(AType.DefValue)},
                         {QStringLiteral("value_type_code"), QStringLiteral("Список"), ftuWideString, Text(AType.ListName)},
                         {QStringLiteral("service_class"), QStringLiteral("Класс услуг"), ftuWideString,
                          Text(AType.ServiceClass)},
                         {QStringLiteral("required"), QStringLiteral("Обязательный"), ftuInt64, qint64(AType.Required)},
                         {QStringLiteral("is_hidden"), QStringLiteral("Скрытый"), ftuInt64, qint64(AType.Hidden)},
                         {QStringLiteral("is_unique"), QStringLiteral("Уникальный"), ftuInt64, qint64(AType.Unique)},
                         {QStringLiteral("is_not_unique"), QStringLiteral("Неуникальный"), ftuInt64, qint64(AType.NotUnique)},
                         {QStringLiteral("is_readonly"), QStringLiteral("Только чтение"), ftuInt64, qint64(AType.ReadOnly)},
                         {QStringLiteral("no_trim"), QStringLiteral("Не обрезать пробелы"), ftuInt64, qint64(AType.NoTrim)},
                         {QStringLiteral("position"), QStringLiteral("Позиция"), ftuWideString, Text(AType.Position)},
                         {QStringLiteral("mask"), QStringLiteral("Маска"), ftuWideString, Text(AType.Mask)},
                         {QStringLiteral("remark"), QStringLiteral("Примечание"), ftuWideString, Text(AType.Remark)}},
                        nullptr);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);

    // These connections come after the boxes are filled: ValueTypeChanged touches edMask, tsFormat
    // and cbListName, which do not exist yet when cbType gets its first entries. The direct call
    // that follows brings the controls into line with the loaded type.
    connect(cbType, &QComboBox::currentIndexChanged, this, Guarded([this](int) { ValueTypeChanged(); }));
    connect(edDefault, &QLineEdit::textChanged, this, Guarded([this](const QString &) { CheckDefault(); }));
    ValueTypeChanged();
    PageControl->setCurrentIndex(0);
    // The page remembered by done() is restored only for an existing record and only if the
    // setting asks for it; a new record opens on the first page. This has to follow the creation
    // of all the tabs, because QTabWidget ignores an index it does not have.
    if (!AInsert && config && config->ReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        PageControl->setCurrentIndex(config->ReadInteger(objectName(), PageControl->objectName(), 0));
    resize(520, 560);
    edName->setFocus();
}

// Adapts the card to the value type code. A locks the default, L and U allow a list, and C allows
// a mask and shows its tab. For example, going from L to C puts the list back on its blank entry,
// so Result() returns an empty ListName, and makes the formatting tab visible.
void TfrmParamType::ValueTypeChanged()
{
    const QString t = cbType->currentData().toString();
    edDefault->setReadOnly(t == u"A");
    const bool list = t == u"L" || t == u"U";
    cbListName->setEnabled(list);
    if (!list)
        cbListName->setCurrentIndex(0);
    edMask->setEnabled(t == u"C");
    PageControl->setTabVisible(PageControl->indexOf(tsFormat), t == u"C");
    // The same default text can be valid for one type and wrong for another, so it is checked
    // again after a change of type.
    CheckDefault();
}

// Marks a bad default in red and gives the reason in the tooltip; an empty error text clears both.
// This is only a hint while typing and does not disable OK: the refusal comes from SaveType in
// done().
void TfrmParamType::CheckDefault()
{
    const QString error = ParamDefaultError(cbType->currentData().toString(), edDefault->text());
    edDefault->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("QLineEdit { color: red; }"));
    edDefault->setToolTip(error);
}

TParamType TfrmParamType::Result() const
{
    // Starting from FType preserves whatever the record holds beyond the fields shown on the card.
    TParamType t = FType;
    t.CategoryId = cmbCategory->currentData().toLongLong();
    t.Name = edName->text().trimmed();
    t.Code = edCode->text().trimmed();
    t.ValueType = cbType->currentData().toString();
    // For type A the default is dropped even if the locked edit still shows text from a previously
    // chosen type.
    t.DefValue = t.ValueType == u"A" ? QString() : edDefault->text().trimmed();
    t.ListName = cbListName->currentData().toString();
    t.ServiceClass = cbServiceClass->currentData().toString();
    t.Position = edPosition->text().trimmed();
    t.Required = chbRequired->isChecked();
    t.NotUnique = chbNotUnique->isChecked();
    t.Hidden = chbHidden->isChecked();
    t.Unique = chbUnique->isChecked();
    t.NoTrim = chbNoTrim->isChecked();
    t.ReadOnly = chbReadOnly->isChecked();
    t.Remark = memRemark->toPlainText().trimmed();
    t.Mask = edMask->text().trimmed();
    return t;
}

// As in the category card, a refused save returns before QDialog::done, so the card stays open
// with its input. FOldCode goes along with the record because the user may have edited the code
// itself; it is empty when a record is being created.
void TfrmParamType::done(int AResult)
{
    if (AResult == QDialog::Accepted) {
        const TParamType t = Result();
        try {
            // A default its type refuses is refused here too, not stored to fail later.
            TParamCatalogue::SaveType(FDB, FOldCode, t);
        } catch (const Exception &e) {
            MsgError(this, e.Message());
            return;
        }
        FType = t;
    }
    // The page is remembered after Cancel as well as after a successful OK, but not after a
    // refused save, which has already returned. It is written whatever the save_pages setting
    // says; the setting matters only when the card opens.
    if (TGlobalConfig *config = GlobalConfig())
        config->WriteInteger(objectName(), PageControl->objectName(), PageControl->currentIndex());
    QDialog::done(AResult);
}

// ---- the catalogue window ----

TfrmCustomParams::TfrmCustomParams(TbuDBConnection *ADB, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmCustomParams"));
    setWindowTitle(QStringLiteral("Дополнительные параметры"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    FSplitter = new QSplitter(this);
    lay->addWidget(FSplitter, 1);

    auto *left = new QWidget(FSplitter);
    left->setMinimumWidth(250);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    tbCat = new QToolBar(left);
    // the narrow tree panel keeps its tools as icons; their names are in the hints
    tbCat->setToolButtonStyle(Qt::ToolButtonIconOnly);
    acAddCat = tbCat->addAction(ThemeIcon("folder-new", QStyle::SP_FileDialogNewFolder), QStringLiteral("Создать категорию"));
    acAddCat->setToolTip(QStringLiteral("Создать новую категорию параметров"));
    acEditCat = tbCat->addAction(ThemeIcon("document-edit", QStyle::SP_FileDialogDetailedView), QStringLiteral("Изменить категорию"));
    acDelCat = tbCat->addAction(ThemeIcon("edit-delete", QStyle::SP_TrashIcon), QStringLiteral("Удалить категорию"));
    acEditListTypes = tbCat->addAction(QStringLiteral("Списочные типы"));
    acEditListTypes->setToolTip(QStringLiteral("Редактировать списочные типы"));
    // This action has no icon, so its button alone is switched to text inside a toolbar that
    // otherwise shows icons.
    if (auto *b = qobject_cast<QToolButton *>(tbCat->widgetForAction(acEditListTypes))) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setStyleSheet(QStringLiteral("QToolButton { color: blue; }"));
    }
    acShowFilter = tbCat->addAction(ThemeIcon("edit-find", QStyle::SP_FileDialogContentsView), QStringLiteral("Поиск/Фильтрация"));
    acShowFilter->setCheckable(true);
    ll->addWidget(tbCat);
    tbFilter = new QToolBar(left);
    tbFilter->setToolButtonStyle(Qt::ToolButtonIconOnly);
    acFilter = tbFilter->addAction(ThemeIcon("view-filter", QStyle::SP_FileDialogListView), QStringLiteral("Фильтровать"));
    acFilter->setCheckable(true);
    edFilter = new QLineEdit(tbFilter);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edFilter->setMinimumWidth(30);
    tbFilter->addWidget(edFilter);
    acPrev = tbFilter->addAction(ThemeIcon("go-up", QStyle::SP_ArrowUp), QStringLiteral("Предыдущий"));
    acNext = tbFilter->addAction(ThemeIcon("go-down", QStyle::SP_ArrowDown), QStringLiteral("Следующий"));
    ll->addWidget(tbFilter);
    vstCat = new QTreeWidget(left);
    vstCat->setObjectName(QStringLiteral("vstCat"));
    vstCat->setHeaderHidden(true);
    ll->addWidget(vstCat, 1);

    Notebook = new QStackedWidget(FSplitter);
    ParamTypes = new QWidget(Notebook);
    ParamTypes->setObjectName(QStringLiteral("ParamTypes"));
    auto *pl = new QVBoxLayout(ParamTypes);
    pl->setContentsMargins(0, 0, 0, 0);
    tbTypes = new QToolBar(ParamTypes);
    acNew = tbTypes->addAction(QStringLiteral("Создать"));
    acNewAsCopy = tbTypes->addAction(QStringLiteral("Копировать"));
    acEdit = tbTypes->addAction(QStringLiteral("Редактировать"));
    acDelete = tbTypes->addAction(QStringLiteral("Удалить"));
    pl->addWidget(tbTypes);
    vstTypes = new QTreeWidget(ParamTypes);
    vstTypes->setObjectName(QStringLiteral("vstTypes"));
    vstTypes->setRootIsDecorated(false);
    vstTypes->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Код"), QStringLiteral("Тип значения"),
                               QStringLiteral("По умолчанию"), QStringLiteral("Имя списка"), QStringLiteral("Обязателен"),
                               QStringLiteral("Порядок")});
    vstTypes->header()->resizeSection(0, 220);
    pl->addWidget(vstTypes, 1);
    Notebook->addWidget(ParamTypes);
    CatTypeInfo = new QWidget(Notebook);
    CatTypeInfo->setObjectName(QStringLiteral("CatTypeInfo"));
    auto *il = new QVBoxLayout(CatTypeInfo);
    lblCatTypeName = new QLabel(CatTypeInfo);
    QFont f = lblCatTypeName->font();
    f.setBold(true);
    // The factor is 120 / 96 = 1.25, so a 9 pt label font becomes 11.25 pt.
    f.setPointSizeF(f.pointSizeF() * 120 / 96);
    lblCatTypeName->setFont(f);
    lblCatTypeRemark = new QLabel(CatTypeInfo);
    lblCatTypeRemark->setWordWrap(true);
    il->addWidget(lblCatTypeName);
    il->addWidget(lblCatTypeRemark);
    il->addStretch();
    Notebook->addWidget(CatTypeInfo);
    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    lay->addWidget(StatusPanel);

    tmrFilter = new QTimer(this);
    // Each edit restarts the timer, so the filter runs once, 500 ms after the last change. Keys
    // typed at 0, 200 and 400 ms lead to a single ApplyFilter at about 900 ms.
    tmrFilter->setSingleShot(true);
    tmrFilter->setInterval(500);

    TGlobalConfig *config = GlobalConfig();
    const int splitter = config ? config->ReadInteger(kSection, QStringLiteral("splitter"), 240) : 240;
    // A width below the left panel's minimum is raised to it, so the default of 240 becomes 250.
    FSplitter->setSizes({std::max(splitter, 250), 600});
    const bool showFilter = config ? config->ReadBoolean(kSection, QStringLiteral("tbFilter"), true) : true;
    acShowFilter->setChecked(showFilter);
    // The visibility is set by hand because the toggled signal of acShowFilter is connected only
    // further down.
    tbFilter->setVisible(showFilter);
    resize(900, 560);

    connect(acShowFilter, &QAction::toggled, tbFilter, &QWidget::setVisible);
    connect(vstCat, &QTreeWidget::currentItemChanged, this, Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) { CategoryChanged(); }));
    // A double click obeys the state of the action, so it cannot open the card when the user lacks
    // the right to edit categories.
    connect(vstCat, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *, int) {
                if (acEditCat->isEnabled())
                    EditCategory();
            }));
    connect(vstTypes, &QTreeWidget::currentItemChanged, this, Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) {
                const TParamType *t = CurrentType();
                StatusPanel->setText(t && Notebook->currentWidget() == ParamTypes ? t->Remark : QString());
                UpdateActions();
            }));
    connect(vstTypes, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *, int) {
                if (acEdit->isEnabled())
                    EditType(false, false);
            }));
    connect(acAddCat, &QAction::triggered, this, Guarded([this](bool) { AddCategory(); }));
    connect(acEditCat, &QAction::triggered, this, Guarded([this](bool) { EditCategory(); }));
    connect(acDelCat, &QAction::triggered, this, Guarded([this](bool) { DeleteCategory(); }));
    connect(acEditListTypes, &QAction::triggered, this, Guarded([this](bool) {
                TframeListTypeCodes dlg(FDB, this);
                dlg.exec();
            }));
    connect(acNew, &QAction::triggered, this, Guarded([this](bool) { EditType(true, false); }));
    connect(acNewAsCopy, &QAction::triggered, this, Guarded([this](bool) { EditType(true, true); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](bool) { EditType(false, false); }));
    connect(acDelete, &QAction::triggered, this, Guarded([this](bool) { DeleteType(); }));
    connect(acFilter, &QAction::triggered, this, Guarded([this](bool) { ApplyFilter(); }));
    connect(tmrFilter, &QTimer::timeout, this, [this] { GuardedCall([this] { ApplyFilter(); }); });
    connect(acPrev, &QAction::triggered, this, Guarded([this](bool) { Find(true); }));
    connect(acNext, &QAction::triggered, this, Guarded([this](bool) { Find(false); }));
    // textEdited fires only for changes made by the user, so setting the text from code would not
    // start the timer.
    connect(edFilter, &QLineEdit::textEdited, this, [this](const QString &) { tmrFilter->start(); });
    edFilter->installEventFilter(this);

    // Loading comes last: selecting the first node fires CategoryChanged through the connections
    // above, and that uses the pages, labels and actions created in this constructor.
    Refresh();
    vstCat->setFocus();
}

TfrmCustomParams::~TfrmCustomParams()
{
    // The child widgets can still be read here, because QObject deletes children only after this
    // destructor body has finished.
    if (TGlobalConfig *config = GlobalConfig()) {
        const int splitter = FSplitter->sizes().value(0, 240);
        if (splitter == 240)
            config->DeleteKey(kSection, QStringLiteral("splitter"));
        else
            config->WriteInteger(kSection, QStringLiteral("splitter"), splitter);
        // A visible filter bar is the default, so its key is removed and only the hidden state is
        // stored. The constructor reads a missing key as true.
        if (acShowFilter->isChecked())
            config->DeleteKey(kSection, QStringLiteral("tbFilter"));
        else
            config->WriteBoolean(kSection, QStringLiteral("tbFilter"), false);
    }
}

// The pointer leads into FCategories and is good only until Refresh replaces that list. An unknown
// id gives nullptr.
const TParamCategory *TfrmCustomParams::Category(qint64 AId) const
{
    for (const TParamCategory &c : FCategories)
        if (c.Id == AId)
            return &c;
    return nullptr;
}

// Reloads both lists and rebuilds the whole tree, then selects AFocusCategory. With 0, or an id
// that is no longer in the tree, the first node is selected instead.
void TfrmCustomParams::Refresh(qint64 AFocusCategory)
{
    FCategoryTypes = TParamCatalogue::CategoryTypes(FDB);
    FCategories = TParamCatalogue::Categories(FDB);
    vstCat->clear();
    QSet<qint64> placed;
    // A parent chain that comes back to itself ends where it repeats, however deep it is.
    std::function<void(QTreeWidgetItem *, qint64, const QString &)> addChildren = [&](QTreeWidgetItem *AParent, qint64 AParentId,
                                                                                      const QString &AType) {
        for (const TParamCategory &c : FCategories) {
            // A category goes below its parent only if both belong to the same category type;
            // ParentId 0 marks the level directly under the type node.
            if (c.ParentId != AParentId || c.CategoryType != AType || placed.contains(c.Id))
                continue;
            // The id is marked before descending, so a chain that leads back to this category
            // finds it already placed and the recursion ends.
            placed.insert(c.Id);
            auto *i = new QTreeWidgetItem(AParent, {c.Name});
            i->setData(0, kKindRole, kCategoryNode);
            i->setData(0, kKeyRole, c.Id);
            i->setBackground(0, QColor(0xFF, 0xFF, 0xE1));
            addChildren(i, c.Id, AType);
        }
    };
    for (const TCategoryType &t : FCategoryTypes) {
        auto *i = new QTreeWidgetItem(vstCat, {t.Name});
        i->setData(0, kKindRole, kTypeNode);
        i->setData(0, kKeyRole, t.Code);
        i->setBackground(0, QColor(0xEE, 0xFF, 0xEE));
        QFont f = i->font(0);
        f.setBold(true);
        i->setFont(0, f);
        addChildren(i, 0, t.Code);
        // categories under a parent of another type, a missing one or a loop stay reachable at the type's top
        for (const TParamCategory &c : FCategories)
            if (c.CategoryType == t.Code && !placed.contains(c.Id)) {
                // Example: 5 has parent 7 and 7 has parent 5, so neither is reached from parent 0.
                // If 5 comes first in the list, it is put under the type node, 7 goes below it,
                // and the search for children of 7 skips 5 because it is already placed.
                placed.insert(c.Id);
                auto *o = new QTreeWidgetItem(i, {c.Name});
                o->setData(0, kKindRole, kCategoryNode);
                o->setData(0, kKeyRole, c.Id);
                o->setBackground(0, QColor(0xFF, 0xFF, 0xE1));
                addChildren(o, c.Id, t.Code);
            }
    }
    vstCat->expandAll();
    if (!AFocusCategory || !GoToCategory(AFocusCategory))
        if (vstCat->topLevelItemCount() > 0)
            vstCat->setCurrentItem(vstCat->topLevelItem(0));
    // The rebuilt nodes all start visible, so an active filter has to be applied again.
    if (acFilter->isChecked())
        ApplyFilter();
    // The direct call covers an empty tree, where no node gets selected and no signal arrives; the
    // right side must then still be emptied and the actions updated.
    CategoryChanged();
}

// The kind is tested as well as the key, because a type node whose code happened to be "5" would
// also convert to the number 5. Nodes hidden by the filter are searched too.
QTreeWidgetItem *TfrmCustomParams::CategoryItem(qint64 AId) const
{
    for (QTreeWidgetItemIterator it(vstCat); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == kCategoryNode && (*it)->data(0, kKeyRole).toLongLong() == AId)
            return *it;
    return nullptr;
}

bool TfrmCustomParams::GoToCategory(qint64 AId)
{
    QTreeWidgetItem *i = CategoryItem(AId);
    if (i)
        vstCat->setCurrentItem(i);
    return i;
}

// Only type nodes are placed at the top level, so comparing the key is enough here.
bool TfrmCustomParams::GoToCategoryType(const QString &ACode)
{
    for (int k = 0; k < vstCat->topLevelItemCount(); ++k)
        if (vstCat->topLevelItem(k)->data(0, kKeyRole).toString() == ACode) {
            vstCat->setCurrentItem(vstCat->topLevelItem(k));
            return true;
        }
    return false;
}

// Returns 0 both when nothing is selected and when a type node is selected; callers treat 0 as "no
// category".
qint64 TfrmCustomParams::CurrentCategory() const
{
    const QTreeWidgetItem *i = vstCat->currentItem();
    return i && i->data(0, kKindRole).toInt() == kCategoryNode ? i->data(0, kKeyRole).toLongLong() : 0;
}

// Climbs to the top-level node, whose key is the category type code, so it works from a category
// at any depth. A null item gives an empty string.
QString TfrmCustomParams::TypeOfNode(QTreeWidgetItem *AItem) const
{
    while (AItem && AItem->parent())
        AItem = AItem->parent();
    return AItem ? AItem->data(0, kKeyRole).toString() : QString();
}

// A type node shows its name and remark; a category shows its types. With no node selected the
// second branch also runs, and FillTypes then leaves the table empty.
void TfrmCustomParams::CategoryChanged()
{
    QTreeWidgetItem *i = vstCat->currentItem();
    if (i && i->data(0, kKindRole).toInt() == kTypeNode) {
        for (const TCategoryType &t : FCategoryTypes)
            if (t.Code == i->data(0, kKeyRole).toString()) {
                lblCatTypeName->setText(t.Name);
                lblCatTypeRemark->setText(t.Remark);
            }
        Notebook->setCurrentWidget(CatTypeInfo);
        // The old types are dropped along with their rows, so that CurrentType finds nothing and
        // UpdateActions turns off the type actions.
        FTypes.clear();
        vstTypes->clear();
    } else {
        Notebook->setCurrentWidget(ParamTypes);
        FillTypes();
    }
    UpdateActions();
}

// Reloads the types of the current category, so a caller that wants another category must select
// its node first. Afterwards the row with AFocusCode is selected, or the first row when no code is
// given.
void TfrmCustomParams::FillTypes(const QString &AFocusCode)
{
    const qint64 id = CurrentCategory();
    FTypes = id ? TParamCatalogue::Types(FDB, id) : QList<TParamType>();
    vstTypes->clear();
    for (int k = 0; k < FTypes.size(); ++k) {
        const TParamType &t = FTypes[k];
        QString list;
        // The record holds the code of the list and the table shows its name; the cell stays blank
        // when the code is empty or not found.
        for (const auto &[code, name] : TParamCatalogue::ListTypes(FDB))
            if (code == t.ListName)
                list = name;
        auto *i = new QTreeWidgetItem(vstTypes, {t.Name, t.Code, ParamValueTypeName(t.ValueType), t.DisplayDefValue, list,
                                                 t.Required ? QStringLiteral("Да") : QStringLiteral("Нет"), t.Position});
        // The row keeps its index in FTypes, which CurrentType uses to get back to the record.
        // Reordering or replacing FTypes without rebuilding the rows would make them point to the
        // wrong types.
        i->setData(0, Qt::UserRole, k);
        if (t.Hidden)
            i->setForeground(0, Qt::gray);
    }
    if (!AFocusCode.isEmpty())
        GoToType(AFocusCode);
    else if (vstTypes->topLevelItemCount() > 0)
        vstTypes->setCurrentItem(vstTypes->topLevelItem(0));
    const TParamType *t = CurrentType();
    StatusPanel->setText(t ? t->Remark : QString());
}

// The pointer leads into FTypes and is good only until the next FillTypes or CategoryChanged. Code
// that needs the record for longer takes a copy, as EditType does.
const TParamType *TfrmCustomParams::CurrentType() const
{
    const QTreeWidgetItem *i = vstTypes->currentItem();
    return i ? &FTypes[i->data(0, Qt::UserRole).toInt()] : nullptr;
}

bool TfrmCustomParams::GoToType(const QString &ACode)
{
    // Column 1 holds the code; the comparison is exact and case-sensitive.
    for (int k = 0; k < vstTypes->topLevelItemCount(); ++k)
        if (vstTypes->topLevelItem(k)->text(1) == ACode) {
            vstTypes->setCurrentItem(vstTypes->topLevelItem(k));
            return true;
        }
    return false;
}

void TfrmCustomParams::UpdateActions()
{
    QTreeWidgetItem *node = vstCat->currentItem();
    const bool category = CurrentCategory() != 0;
    acAddCat->setEnabled(node && Allowed(QStringLiteral("parameter_categories"), avNew));
    acEditCat->setEnabled(category && Allowed(QStringLiteral("parameter_categories"), avEdit));
    // A category can be deleted only when it has neither subcategories nor parameter types. node
    // needs no null check here, because a nonzero category id means there is a current item.
    acDelCat->setEnabled(category && node->childCount() == 0 && FTypes.isEmpty()
                         && Allowed(QStringLiteral("parameter_categories"), avDelete));
    acEditListTypes->setEnabled(Allowed(QStringLiteral("list_type_codes"), avEdit));
    const bool type = CurrentType() != nullptr;
    acNew->setEnabled(category && Allowed(QStringLiteral("parameter_types"), avNew));
    // Copying creates a record, so it needs the same right as acNew, plus a selected type to copy
    // from.
    acNewAsCopy->setEnabled(type && acNew->isEnabled());
    // Editing stays available without the edit right, so the card can still be opened for reading;
    // EditType then disables its OK button.
    acEdit->setEnabled(type);
    acDelete->setEnabled(type && Allowed(QStringLiteral("parameter_types"), avDelete));
}

void TfrmCustomParams::AddCategory()
{
    QTreeWidgetItem *node = vstCat->currentItem();
    if (!node)
        return;
    TParamCategory c;
    // The selected node may be a type or a category at any depth; only its category type is taken
    // over into the new record.
    c.CategoryType = TypeOfNode(node);
    QString typeName;
    for (const TCategoryType &t : FCategoryTypes)
        if (t.Code == c.CategoryType)
            typeName = t.Name;
    TfrmParamCategory dlg(FDB, c, typeName, this);
    // Acceptance means that done() has already stored the record, so all that is left is to reload
    // and select it.
    if (dlg.exec() == QDialog::Accepted)
        Refresh(dlg.Result().Id);
}

void TfrmCustomParams::EditCategory()
{
    const TParamCategory *c = Category(CurrentCategory());
    if (!c)
        return;
    QString typeName;
    for (const TCategoryType &t : FCategoryTypes)
        if (t.Code == c->CategoryType)
            typeName = t.Name;
    TfrmParamCategory dlg(FDB, *c, typeName, this);
    // The focus id comes from the dialog because Refresh replaces FCategories, and c points into
    // the old list.
    if (dlg.exec() == QDialog::Accepted)
        Refresh(dlg.Result().Id);
}

void TfrmCustomParams::DeleteCategory()
{
    QTreeWidgetItem *node = vstCat->currentItem();
    const TParamCategory *c = Category(CurrentCategory());
    // nothing for a category that holds subcategories or parameter types
    if (!c || node->childCount() > 0 || !FTypes.isEmpty())
        return;
    // The question has both No and Cancel; either one leaves the category alone.
    if (MsgBox(this, QStringLiteral("Удалить категорию \"%1\" ?").arg(c->Name), QStringLiteral("Удаление"),
               MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    {
        // The inner block ends the wait guard as soon as the deletion is over, before the tree is
        // reloaded.
        TWaitCursorGuard wait;
        TParamCatalogue::DeleteCategory(FDB, c->Id);
    }
    // c is still valid here because FCategories has not been reloaded yet. The parent gets the
    // focus afterwards; for a top-level category it is 0, and Refresh selects the first node.
    qint64 parent = c->ParentId;
    Refresh(parent);
}

// Three uses: (false, false) edits the current type, (true, false) creates a blank one, and (true,
// true) creates one prefilled from the current type. A copy keeps the source's code in the card,
// but AInsert makes the card treat it as a new record.
void TfrmCustomParams::EditType(bool AInsert, bool AAsCopy)
{
    const qint64 category = CurrentCategory();
    if (!category)
        return;
    TParamType t;
    if (!AInsert || AAsCopy) {
        const TParamType *cur = CurrentType();
        if (!cur)
            return;
        // A copy by value, so the card does not depend on FTypes while it is open.
        t = *cur;
    }
    if (AInsert) {
        t.CategoryId = category;
        if (!AAsCopy)
            t = NewParamType(category);
    }
    // a parameter moves only within its category type
    QList<TParamCategory> choices;
    // The category type is taken from the record's own category and then limits the choices in the
    // card; an unknown category gives an empty type.
    const QString type = Category(t.CategoryId) ? Category(t.CategoryId)->CategoryType : QString();
    for (const TParamCategory &c : FCategories)
        if (c.CategoryType == type)
            choices << c;
    TfrmParamType dlg(FDB, t, AInsert, choices, this);
    // Without the right the card still opens, but only Cancel can close it as a button, so nothing
    // can be written.
    if (!Allowed(QStringLiteral("parameter_types"), AInsert ? avNew : avEdit))
        dlg.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->setEnabled(false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const TParamType saved = dlg.Result();
    // If the type was moved, its new category is selected first, because FillTypes works on the
    // current node. That selection already fills the table once, with the first row current; the
    // call below fills it again and focuses the saved code.
    if (saved.CategoryId != category)
        GoToCategory(saved.CategoryId);
    FillTypes(saved.Code);
    UpdateActions();
}

void TfrmCustomParams::DeleteType()
{
    const TParamType *t = CurrentType();
    if (!t || MsgBox(this, QStringLiteral("Удалить параметр \"%1\" ?").arg(t->Name), QStringLiteral("Удаление"),
                     MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    TParamCatalogue::DeleteType(FDB, t->Code);
    FillTypes();
    // Needed for more than the type actions: once the last type is gone, acDelCat may become
    // available for this category.
    UpdateActions();
}

// Hides or shows every node of the tree according to the filter text. A category stays if its own
// name matches or if one below it does; a type node stays only because of a visible child. With
// the filter switched off everything is shown again.
void TfrmCustomParams::ApplyFilter()
{
    // The call may come from the action or from Enter while the timer is still running, and the
    // pending run would only repeat the work.
    tmrFilter->stop();
    const QString pattern = edFilter->text().trimmed();
    const bool filtering = acFilter->isChecked();
    // children before their parents: a node stays when it has a visible child
    std::function<bool(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *AItem) {
        bool childVisible = false;
        for (int k = AItem->childCount() - 1; k >= 0; --k)
            childVisible = walk(AItem->child(k)) || childVisible;
        bool visible = !filtering || childVisible;
        if (!visible && AItem->data(0, kKindRole).toInt() == kCategoryNode) {
            const TParamCategory *c = Category(AItem->data(0, kKeyRole).toLongLong());
            // Example: A holds B and C, and only B matches. B makes A visible and C is hidden. If
            // only A matches, A stays and both B and C are hidden.
            visible = c && ParamNameMatches(c->Name, pattern);
        }
        AItem->setHidden(!visible);
        return visible;
    };
    for (int k = vstCat->topLevelItemCount() - 1; k >= 0; --k)
        walk(vstCat->topLevelItem(k));
}

// Moves to the next or previous matching category in tree order, starting beside the current node
// and not wrapping round at the ends. Without a match it beeps and the selection stays where it
// is.
void TfrmCustomParams::Find(bool ABackward)
{
    tmrFilter->stop();
    const QString pattern = edFilter->text().trimmed();
    QList<QTreeWidgetItem *> visible;
    for (QTreeWidgetItemIterator it(vstCat, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        bool shown = true;
        // The NotHidden flag looks only at the item's own state, so the parents are checked here;
        // otherwise the search could land on a node inside a hidden branch.
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            shown = shown && !p->isHidden();
        if (shown)
            visible << *it;
    }
    if (visible.isEmpty()) {
        QApplication::beep();
        return;
    }
    qsizetype at = visible.indexOf(vstCat->currentItem());
    // Without a usable current node the search starts just outside the list. With 5 visible nodes,
    // backwards starts at 5 and first tests index 4, while forwards starts at -1 and first tests
    // index 0.
    if (at < 0)
        at = ABackward ? visible.size() : -1;
    for (qsizetype k = at + (ABackward ? -1 : 1); k >= 0 && k < visible.size(); k += ABackward ? -1 : 1) {
        QTreeWidgetItem *i = visible[k];
        // Type nodes are stepped over, because their key is a text code and not a category id.
        if (i->data(0, kKindRole).toInt() != kCategoryNode)
            continue;
        const TParamCategory *c = Category(i->data(0, kKeyRole).toLongLong());
        if (c && ParamNameMatches(c->Name, pattern)) {
            vstCat->setCurrentItem(i);
            vstCat->scrollToItem(i);
            return;
        }
    }
    QApplication::beep();
}

// Lets the user drive the tree from the filter box: Enter applies the text, Up and Down go to the
// previous or next match. Returning true consumes the key, so neither the edit nor the dialog
// handles it as well.
bool TfrmCustomParams::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == edFilter && AEvent->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(AEvent);
        // Combinations with Shift, Ctrl or Alt are left to the edit. The keypad modifier is not in
        // this mask, so Enter on the numeric keypad works too.
        if ((k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                GuardedCall([this] {
                    ApplyFilter();
                    if (!acFilter->isChecked()) {
                        // With filtering off, Enter means "find the first match": clearing the
                        // current node makes Find start from the top. If nothing matches, no node
                        // is selected and the types table stays empty.
                        vstCat->setCurrentItem(nullptr);
                        Find(false);
                    }
                    vstCat->setFocus();
                });
                return true;
            }
            if (k->key() == Qt::Key_Up) {
                GuardedCall([this] { Find(true); });
                return true;
            }
            if (k->key() == Qt::Key_Down) {
                GuardedCall([this] { Find(false); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(AWatched, AEvent);
}
