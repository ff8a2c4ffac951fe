// The options of the code and tariff imports and of their processing: one box per bit of the
// stored options, on the page of its concern.
#include "imports/code_imports_screens.h"

#include "base/db_connection.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/application.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Asks for the current connection on each call instead of keeping a pointer, so loading and saving
// each use whichever connection is current at that moment.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// An entry's position in kBoxes is its bit number in the stored options, so reordering entries
// would tie captions to the wrong bits. Captions and hints are UTF-8 literals and have to be read
// with fromUtf8.
struct TBoxDef
{
    // Zero-based index into the constructor's page list, used there without a range check, so it
    // must stay within 0 to 3.
    int Page;
    const char *Caption;
    const char *Hint;
};
// By bit; pages: 0 import, 1 common, 2 codes, 3 tariffs.
const TBoxDef kBoxes[TCodeImports::OptionCount] = {
    {0, "Заменять файлы с одним именем при импорте",
     "При импорте нового файла, старый файл с тем же именем и датой создания, удаляется и заменяется новым (строки кодов и "
     "тарифов привязываются к новому файлу) "},
    {1, "Определять код страны по Типу направления при обработке",
     "Определять код страны по Типу направления, если не указан ни как Код страны, ни как вхождение в Перечень новых кодов "
     "при обработке"},
    {3, "Перезакрывать последний тариф (уже закрытый)",
     "Перезакрывать старый последний тариф в соответствии с новой датой начала действия (даже уже закрытый)"},
    {3, "Только перезакрыть последний тариф (уже закрытый)",
     "Только перезакрыть старый последний тариф в соответствии с новой датой начала действия (не меняя стоимости нового)"},
    {1, "Код страны входит в код направления (без пробела)",
     "Код страны входит в код направления без отделения пробелом (например, 8122334455)."},
    {3, "Искать код направления в диапазоне, указанном в тарифе",
     "При импорте тарифов, если указан код направления как диапазон, искать тарифы также и по кодам направлений, входящих в "
     "данный диапазон."},
    {2, "Не менять имя кода направления",
     "Не менять имя кода направления, если не совпадает с именем, переданным в файле, совпадающему по коду с переданным в "
     "файле."},
    {2, "Имя кода направления соответствует имени тарифной зоны",
     "Имя кода направления соответствует имени Тарифной зоны (если не указан явно)"},
    {1, "Не точно указана зона",
     "Если не найдена зона по названию, указанному в строке файла импорта, искать по указанному коду направления (при импорте "
     "кодов направлений новая зона создается, если не будет найдена ни по одному критерию)"},
    {2, "Искать указанный код направления в диапазоне",
     "Проверять указанный при импорте код направления на вхождение в существующий диапазон при импорте кодов направлений."},
    {3, "Искать код направления, указанный в тарифе, в диапазоне",
     "При импорте тарифов, искать для тарифа указанный код направления в существующих диапазонах"},
    {3, "Закрыть общий тариф ",
     "При импорте тарифов, закрыть общий тариф, действующий для всех кодов направлений,  если все коды зоны вошли в новый тариф"},
    {2, "Символы в коде направления", "В коде направления возможны символы (а не только цифры)"},
    {2, "Закрывать коды, входящие в новый диапазон",
     "Проверять существующий код направления на вхождение в указанный диапазон (с учетом типа направления, схемы зон, действия "
     "на дату импорта) и закрывать его при импорте кодов направлений."}};

} // namespace

// Builds the pages first, then the boxes, and only then ticks them from the stored options; done()
// later reads the same boxes back.
TfrmImportTariffsCodesOptions::TfrmImportTariffsCodesOptions(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmImportTariffsCodesOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto *layout = new QVBoxLayout(this);
    pcOptions = new QTabWidget(this);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    // The order here is what the Page numbers in kBoxes refer to; moving a title without
    // renumbering the entries would put boxes under the wrong heading.
    const char *pages[4] = {"Настройки импорта", "Общие опции обработки", "Опции обработки кодов направлений",
                            "Опции обработки тарифов "};
    QList<QVBoxLayout *> pageLayouts;
    for (const char *p : pages) {
        auto *page = new QWidget(pcOptions);
        auto *pl = new QVBoxLayout(page);
        pageLayouts << pl;
        pcOptions->addTab(page, QString::fromUtf8(p));
    }
    // Walks the bits in ascending order, so Boxes[bit] is the box of that bit. Bit 2, for example,
    // has Page 3 and becomes chbOption2 on the tariffs tab.
    for (int bit = 0; bit < TCodeImports::OptionCount; ++bit) {
        auto *box = new QCheckBox(QString::fromUtf8(kBoxes[bit].Caption), this);
        box->setObjectName(QStringLiteral("chbOption%1").arg(bit));
        box->setToolTip(QString::fromUtf8(kBoxes[bit].Hint));
        // The box is created with the dialog as parent; adding it to the page's layout makes the
        // page its parent.
        pageLayouts[kBoxes[bit].Page]->addWidget(box);
        Boxes << box;
    }
    // Has to follow the box loop: the stretch goes below the last box and keeps the boxes at the
    // top of the page.
    for (auto *pl : pageLayouts)
        pl->addStretch();
    layout->addWidget(pcOptions);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Both buttons end in done(), accept() with Accepted and reject() with Rejected, so saving is
    // handled there and not in a slot of its own.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The name rule of the processing is a feature of some installations only.
    Boxes[TCodeImports::ioCodeNameIsZoneName]->setEnabled(TbvxFeatures::IsFeatureEnabled(QStringLiteral("IMP_PH_COD_NM_EQ_ZN_NM")));
    // Bit n ticks box n: a stored value of 5 (binary 101) ticks boxes 0 and 2 and clears box 1. A
    // box disabled by its feature still shows its stored bit.
    GuardedCall([this] {
        // Kept in a field because done() needs the loaded value again when it composes the new
        // one.
        FStored = TCodeImports::Options(DB());
        for (int bit = 0; bit < TCodeImports::OptionCount; ++bit)
            Boxes[bit]->setChecked(((FStored >> bit) & 1) == 1);
    });
    resize(560, 340);
}

// Saves before closing, and only on Accepted; any other result goes straight to the base class and
// leaves the stored options untouched.
void TfrmImportTariffsCodesOptions::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            // Parallel lists in bit order, one entry per box, so position n in both describes
            // option n.
            QList<bool> checked, enabled;
            for (auto *b : Boxes) {
                checked << b->isChecked();
                enabled << b->isEnabled();
            }
            // The enabled flags go along because a disabled box still reports a check state, which
            // alone would not show that the user could not change it.
            TCodeImports::SetOptions(DB(), TCodeImports::OptionsFromBoxes(FStored, checked, enabled));
            ok = true;
        });
        // Leaving before QDialog::done keeps the dialog open with its ticks intact when the save
        // did not complete, so the user can retry or cancel.
        if (!ok)
            return;
    }
    QDialog::done(R);
}

