#include "setup_dialog.h"

#include "base/global_config.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kSetup = QStringLiteral("setup");
const QString kSection = QStringLiteral("TfrmSetup");
const QString kSavePages = QStringLiteral("save_pages");
const QString kMaxRec = QStringLiteral("exp_excel_max_rec_on_sheet");

} // namespace

TfrmSetup::TfrmSetup(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto *lay = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsInterface = new QWidget;
    auto *il = new QVBoxLayout(tsInterface);
    chkSavePages = new QCheckBox(QStringLiteral("Сохранять позиции вкладок в диалоговых окнах"), tsInterface);
    il->addWidget(chkSavePages);
    il->addStretch();
    PageControl->addTab(tsInterface, QStringLiteral("Интерфейс"));
    tsExportExcel = new QWidget;
    auto *el = new QFormLayout(tsExportExcel);
    edMaxRecordsOnSheet = new QSpinBox(tsExportExcel);
    // The value below the range stands for no key at all.
    edMaxRecordsOnSheet->setRange(2, 1048576);
    edMaxRecordsOnSheet->setSpecialValueText(QStringLiteral(" "));
    edMaxRecordsOnSheet->setToolTip(QStringLiteral("Максимальное число записей на лист"));
    el->addRow(QStringLiteral("Максимальное число записей на лист"), edMaxRecordsOnSheet);
    PageControl->addTab(tsExportExcel, QStringLiteral("Экспорт в Microsoft Excel"));
    lay->addWidget(PageControl);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    TGlobalConfig *cfg = GlobalConfig();
    const bool savePages = cfg && cfg->ReadBoolean(kSetup, kSavePages, false);
    if (savePages) {
        const int page = cfg->ReadInteger(kSection, PageControl->objectName(), 0);
        if (page >= 0 && page < PageControl->count())
            PageControl->setCurrentIndex(page);
    }
    chkSavePages->setChecked(savePages);
    if (cfg && cfg->ValueExists(kSetup, kMaxRec))
        edMaxRecordsOnSheet->setValue(cfg->ReadInteger(kSetup, kMaxRec, 65536));
    else
        edMaxRecordsOnSheet->setValue(edMaxRecordsOnSheet->minimum());
}

void TfrmSetup::done(int AResult)
{
    if (TGlobalConfig *cfg = GlobalConfig()) {
        if (cfg->ReadBoolean(kSetup, kSavePages, false))
            cfg->WriteInteger(kSection, PageControl->objectName(), PageControl->currentIndex());
        if (AResult == Accepted) {
            cfg->WriteBoolean(kSetup, kSavePages, chkSavePages->isChecked(), false);
            if (edMaxRecordsOnSheet->value() == edMaxRecordsOnSheet->minimum())
                cfg->DeleteKey(kSetup, kMaxRec);
            else
                cfg->WriteInteger(kSetup, kMaxRec, edMaxRecordsOnSheet->value());
        }
    }
    QDialog::done(AResult);
}
