// The view menu's dialogs (see the header).
#include "settings_dialogs.h"

#include "statistics/data/output_format.h"

#include "base/global_config.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The constructor of TfrmSetUp reads this section and key and its accept() writes or deletes them;
// changing either text would leave values already stored under the old one unread.
const QString kSetup = QStringLiteral("setup");
const QString kMaxRec = QStringLiteral("exp_excel_max_rec_on_sheet");

QDialogButtonBox *Buttons(QDialog *ADialog)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, ADialog);
    // QDialog::accept is virtual, so OK runs the accept() override of the dialog passed in, which
    // stores the edits first. Cancel goes to the plain reject and stores nothing.
    QObject::connect(b, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    return b;
}

} // namespace

TfrmSetUp::TfrmSetUp(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmSetUp"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto *lv = new QVBoxLayout(this);
    auto *page = new QGroupBox(QStringLiteral("Экспорт в Microsoft Excel"), this);
    auto *form = new QFormLayout(page);
    edMaxRecordsOnSheet = new QSpinBox(page);
    edMaxRecordsOnSheet->setObjectName(QStringLiteral("edMaxRecordsOnSheet"));
    // The value below the minimum stands for "empty": the export's own default.
    edMaxRecordsOnSheet->setRange(2, 1048576);
    // A single space, because Qt turns the special text off when it is empty and the box would
    // then show 2.
    edMaxRecordsOnSheet->setSpecialValueText(QStringLiteral(" "));
    edMaxRecordsOnSheet->setToolTip(QStringLiteral("Максимальное число записей на лист, зависит от версии Microsoft Excel"));
    form->addRow(QStringLiteral("Максимальное число записей на лист"), edMaxRecordsOnSheet);
    lv->addWidget(page);
    lv->addWidget(Buttons(this));
    TGlobalConfig *cfg = GlobalConfig();
    // A stored number is bounded from 3, not 2, so that it cannot look like the empty state: a
    // stored 1 shows as 3, and OK then writes 3 back.
    if (cfg && cfg->ValueExists(kSetup, kMaxRec))
        edMaxRecordsOnSheet->setValue(qBound(3, cfg->ReadInteger(kSetup, kMaxRec, 0), 1048576));
    else
        edMaxRecordsOnSheet->setValue(edMaxRecordsOnSheet->minimum());
}

void TfrmSetUp::accept()
{
    // Without a configuration nothing is stored, yet the dialog still closes as accepted.
    if (TGlobalConfig *cfg = GlobalConfig()) {
        if (edMaxRecordsOnSheet->value() == edMaxRecordsOnSheet->minimum())
            cfg->DeleteKey(kSetup, kMaxRec);
        else
            cfg->WriteInteger(kSetup, kMaxRec, edMaxRecordsOnSheet->value());
    }
    QDialog::accept();
}

TfrmTimeFormat::TfrmTimeFormat(const QString &ASection, QWidget *AParent) : QDialog(AParent), FSection(ASection)
{
    setObjectName(QStringLiteral("frmTimeFormat"));
    setWindowTitle(QStringLiteral("Настройки отображения длительности"));
    auto *lv = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const QString captions[3] = {QStringLiteral("В секундах:"), QStringLiteral("В минутах:"), QStringLiteral("В часах:")};
    // Addresses of the fields, so that the loop can create each edit and assign it to its field.
    // The position is at once the key and the TDurationOutputFormat value, so the order must stay
    // seconds, minutes, hours.
    QLineEdit **edits[3] = {&edSec, &edMin, &edHour};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        *edits[i] = new QLineEdit(this);
        (*edits[i])->setText(GlobalReadString(FSection, QString::number(i), DefaultDurationText(TDurationOutputFormat(i))));
        auto *reset = new QToolButton(this);
        reset->setText(QStringLiteral("×"));
        reset->setToolTip(QStringLiteral("Сбросить"));
        // The row is captured by value, since the loop variable is gone by the time of a click.
        connect(reset, &QToolButton::clicked, this, [this, i] { Reset(i); });
        row->addWidget(*edits[i], 1);
        row->addWidget(reset);
        form->addRow(captions[i], row);
    }
    edSec->setObjectName(QStringLiteral("edSec"));
    edMin->setObjectName(QStringLiteral("edMin"));
    edHour->setObjectName(QStringLiteral("edHour"));
    lv->addLayout(form);
    lv->addWidget(Buttons(this));
    // Taken last, as the size hint counts only the rows and buttons already in the layout.
    setFixedSize(sizeHint());
}

void TfrmTimeFormat::Reset(int ARow)
{
    QLineEdit *edits[3] = {edSec, edMin, edHour};
    // Any other row is ignored. Only the edit's text changes here; the configuration keeps its
    // value until OK.
    if (ARow >= 0 && ARow < 3)
        edits[ARow]->setText(DefaultDurationText(TDurationOutputFormat(ARow)));
}

void TfrmTimeFormat::accept()
{
    if (TGlobalConfig *cfg = GlobalConfig()) {
        const QLineEdit *edits[3] = {edSec, edMin, edHour};
        for (int i = 0; i < 3; ++i)
            cfg->WriteString(FSection, QString::number(i), edits[i]->text(), DefaultDurationText(TDurationOutputFormat(i)));
    }
    QDialog::accept();
}
