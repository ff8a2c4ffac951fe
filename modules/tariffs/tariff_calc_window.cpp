// The tariff calculator window (see the header).
#include "tariffs/tariff_calc_window.h"

#include "base/global_config.h"
#include "session/session.h"
#include "ui/html_print_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QFile>
#include <QFileDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QInputDialog>
#include <QVBoxLayout>

#include <exception>

namespace {

QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

TfrmTariffCalc::TfrmTariffCalc(QWidget *AParent, TTariffCalcMode AMode) : QWidget(AParent), FMode(AMode)
{
    setObjectName(QStringLiteral("frmTariffCalc"));
    setWindowTitle(QStringLiteral("Тарифный калькулятор"));
    auto *h = new QHBoxLayout(this);
    auto *split = new QSplitter(this);
    FSplit = split;
    split->setChildrenCollapsible(false);
    h->addWidget(split);
    auto *left = new QWidget(split);
    FLeft = left;
    left->setMinimumWidth(kMinInputWidth);
    auto *lv = new QVBoxLayout(left);
    auto *form = new QFormLayout;
    FForm = form;
    lv->addLayout(form);
    FCallDt = new QDateTimeEdit(QDateTime::currentDateTime(), left);
    FCallDt->setObjectName(QStringLiteral("edCallDt"));
    FCallDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    FCallDt->setCalendarPopup(true);
    form->addRow(QStringLiteral("Время звонка:"), FCallDt);
    FSource = new QComboBox(left);
    FSource->setObjectName(QStringLiteral("cbSource"));
    FCallType = new QComboBox(left);
    FCallType->setObjectName(QStringLiteral("cbCallType"));
    FCallType->addItem(QStringLiteral("( вычисляется )"), QString());
    FProtocol = new QComboBox(left);
    FProtocol->setObjectName(QStringLiteral("cbProtocol"));
    FProtocol->addItem(QString(), QString());
    if (TbuDBConnection *db = CurrentDBConnection()) {
        FAllSources = TTariffCalc::Sources(db);
        FAllCallTypes = TTariffCalc::CallTypes(db);
        FProtocols = TTariffCalc::Protocols(db);
        for (const TCalcChoice &p : FProtocols)
            FProtocol->addItem(p.Name, p.Code);
    }
    FillSources();
    form->addRow(QStringLiteral("Источник:"), FSource);
    // A line edit with its "Выбор линии" button.
    auto wireRow = [this, left](const char *AName, QLineEdit *&AEdit, QToolButton *&AButton) {
        auto *row = new QWidget(left);
        auto *rh = new QHBoxLayout(row);
        rh->setContentsMargins(0, 0, 0, 0);
        rh->setSpacing(2);
        AEdit = new QLineEdit(row);
        AEdit->setObjectName(QString::fromLatin1(AName));
        AButton = new QToolButton(row);
        AButton->setText(QStringLiteral("..."));
        AButton->setToolTip(QStringLiteral("Выбор линии"));
        QLineEdit *edit = AEdit;
        connect(AButton, &QToolButton::clicked, this, [this, edit] { ChooseWire(edit); });
        rh->addWidget(AEdit, 1);
        rh->addWidget(AButton);
        return row;
    };
    FWireInRow = wireRow("edWireIn", FWireIn, FWireInPick);
    FWireInPick->setObjectName(QStringLiteral("btWireIn"));
    form->addRow(QStringLiteral("Входящая линия:"), FWireInRow);
    FWireOutRow = wireRow("edWireOut", FWireOut, FWireOutPick);
    FWireOutPick->setObjectName(QStringLiteral("btWireOut"));
    form->addRow(QStringLiteral("Исходящая линия:"), FWireOutRow);
    FPhone = new QLineEdit(left);
    FPhone->setObjectName(QStringLiteral("edPhone"));
    FPhone->setMaxLength(32);
    form->addRow(QStringLiteral("Полный телефонный номер:"), FPhone);
    FValue = new QLineEdit(left);
    FValue->setObjectName(QStringLiteral("edValue"));
    form->addRow(QStringLiteral("Длительность звонка, с:"), FValue);
    FDirection = new QComboBox(left);
    FDirection->setObjectName(QStringLiteral("cbDirection"));
    FDirection->addItem(QStringLiteral("( вычисляется )"), QString());
    FDirection->addItem(QStringLiteral("Входящий"), QStringLiteral("I"));
    FDirection->addItem(QStringLiteral("Исходящий"), QStringLiteral("O"));
    form->addRow(QStringLiteral("Направление:"), FDirection);
    form->addRow(QStringLiteral("Протокол:"), FProtocol);
    FHwa = new QLineEdit(left);
    FHwa->setObjectName(QStringLiteral("edHWA"));
    form->addRow(QStringLiteral("HWA:"), FHwa);
    FFlags = new QLineEdit(left);
    FFlags->setObjectName(QStringLiteral("edFlag"));
    FFlags->setMaxLength(64);
    form->addRow(QStringLiteral("Флаги:"), FFlags);
    form->addRow(QStringLiteral("Тип направления:"), FCallType);
    FStat = new QLineEdit(left);
    if (FMode == tcmDefault)
        form->addRow(QStringLiteral("Значение статистики:"), FStat);
    else
        FStat->hide();
    // Roaming codes are offered by the ordinary calculator only, and only when there are any.
    FRcCode = new QComboBox(left);
    FRcCode->setObjectName(QStringLiteral("cbRcCode"));
    FRcCode->addItem(QString(), QString());
    if (TbuDBConnection *db = CurrentDBConnection(); db && FMode == tcmDefault)
        for (const TCalcChoice &c : TTariffCalc::RcCodes(db))
            FRcCode->addItem(c.Name, c.Code);
    if (FMode == tcmDefault && FRcCode->count() > 1)
        form->addRow(QStringLiteral("Код роуминга:"), FRcCode);
    else
        FRcCode->hide();
    auto *run = new QPushButton(QStringLiteral("Посчитать"), left);
    run->setObjectName(QStringLiteral("btCalc"));
    run->setDefault(true);
    FDetails = new QCheckBox(QStringLiteral("Подробности"), left);
    FDetails->setToolTip(QStringLiteral("Показать протокол и этапы расчета"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(run);
    buttons->addWidget(FDetails);
    buttons->addStretch(1);
    lv->addLayout(buttons);
    FError = new QLabel(left);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00000"));
    FError->setWordWrap(true);
    lv->addWidget(FError);
    lv->addStretch(1);

    FPages = new QTabWidget(split);
    auto *resultPage = new QWidget(FPages);
    auto *rv = new QVBoxLayout(resultPage);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(resultPage);
    QAction *preview = bar->addAction(QStringLiteral("Предварительный просмотр"));
    preview->setObjectName(QStringLiteral("acPreview"));
    QAction *print = bar->addAction(QStringLiteral("Печать"));
    print->setObjectName(QStringLiteral("acPrint"));
    connect(preview, &QAction::triggered, this, [this] { Print(true); });
    connect(print, &QAction::triggered, this, [this] { Print(false); });
    QAction *save = bar->addAction(QStringLiteral("Сохранить в файл"));
    save->setObjectName(QStringLiteral("acSaveToFile"));
    QAction *copy = bar->addAction(QStringLiteral("Копировать"));
    copy->setObjectName(QStringLiteral("acCopy"));
    copy->setShortcut(QKeySequence::Copy);
    rv->addWidget(bar);
    FResult = new QTextBrowser(resultPage);
    FResult->setObjectName(QStringLiteral("htmlResult"));
    FResult->setFont(QFont(QStringLiteral("Courier New")));
    FResult->setContextMenuPolicy(Qt::ActionsContextMenu);
    FResult->addAction(copy);
    rv->addWidget(FResult, 1);
    FPages->addTab(resultPage, QStringLiteral("Результат тарификации"));
    connect(copy, &QAction::triggered, this, [this] { CopyResult(); });
    connect(save, &QAction::triggered, this, [this] {
        if (FHtml.isEmpty()) {
            QApplication::beep();
            return;
        }
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение"), QString(),
                                                          QStringLiteral("HTML файлы (*.htm *.html);;Все файлы (*.*)"));
        if (!path.isEmpty() && !SaveToFile(path))
            FError->setText(QStringLiteral("Не удалось записать файл %1").arg(path));
    });
    // The server's protocol of the last calculation with details.
    FProtocolPage = new QWidget(FPages);
    FProtocolPage->setObjectName(QStringLiteral("tsProtocol"));
    FProtocolPage->setToolTip(QStringLiteral("Протокол последнего расчета"));
    auto *pv = new QVBoxLayout(FProtocolPage);
    pv->setContentsMargins(0, 0, 0, 0);
    auto *pbar = new QToolBar(FProtocolPage);
    FWordWrap = new QCheckBox(QStringLiteral("Перенос по словам"), pbar);
    FWordWrap->setObjectName(QStringLiteral("chbWordWrap"));
    FWordWrap->setToolTip(QStringLiteral("Включить перенос по словам"));
    pbar->addWidget(FWordWrap);
    QAction *font = pbar->addAction(QStringLiteral("Шрифт"));
    font->setToolTip(QStringLiteral("Выбор шрифта"));
    QAction *color = pbar->addAction(QStringLiteral("Выбор цвета фона"));
    color->setToolTip(QStringLiteral("Выберите цвет фона протокола"));
    pv->addWidget(pbar);
    FProtocolText = new QPlainTextEdit(FProtocolPage);
    FProtocolText->setObjectName(QStringLiteral("mmProtocol"));
    FProtocolText->setReadOnly(true);
    pv->addWidget(FProtocolText, 1);
    auto wrap = [this] {
        FProtocolText->setLineWrapMode(FWordWrap->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        FProtocolText->setHorizontalScrollBarPolicy(FWordWrap->isChecked() ? Qt::ScrollBarAlwaysOff
                                                                            : Qt::ScrollBarAsNeeded);
    };
    connect(FWordWrap, &QCheckBox::toggled, this, wrap);
    connect(font, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, FProtocolText->font(), this);
        if (ok)
            FProtocolText->setFont(f);
    });
    connect(color, &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(FProtocolText->palette().color(QPalette::Base), this);
        if (c.isValid()) {
            QPalette p = FProtocolText->palette();
            p.setColor(QPalette::Base, c);
            FProtocolText->setPalette(p);
        }
    });
    wrap();
    FTrace = new QScrollArea(FPages);
    FTrace->setObjectName(QStringLiteral("sbTrace"));
    FTrace->setWidgetResizable(true);
    // Both detail pages wait, out of sight, until a detailed calculation shows their tabs.
    FTrace->hide();
    FProtocolPage->hide();
    if (FMode == tcmPINCheckAuth) {
        // Only the authorisation page; nothing typed on it is kept.
        setWindowTitle(QStringLiteral("Проверка авторизации RADIUS-сервера"));
        left->hide();
        auto *auth = new QWidget;
        auth->setObjectName(QStringLiteral("tsAuth"));
        auto *av = new QVBoxLayout(auth);
        auto *af = new QFormLayout;
        av->addLayout(af);
        const char *names[] = {"edUserName", "edPassword", "edNasIp", "edCallingStation", "edCalledStation", "edPortType"};
        const QString captions[] = {QStringLiteral("Логин:"), QStringLiteral("Пароль:"),
                                    QStringLiteral("Адрес оборудования:"), QStringLiteral("АОН:"),
                                    QStringLiteral("Набираемый номер:"), QStringLiteral("Тип порта:")};
        for (int i = 0; i < 6; ++i) {
            FAuth[i] = new QLineEdit(auth);
            FAuth[i]->setObjectName(QString::fromLatin1(names[i]));
            af->addRow(captions[i], FAuth[i]);
        }
        FAuth[1]->setEchoMode(QLineEdit::Password);
        FAuth[5]->setText(QStringLiteral("Async"));
        auto *check = new QPushButton(QStringLiteral("Проверить"), auth);
        check->setObjectName(QStringLiteral("btCheckAuth"));
        check->setDefault(true);
        connect(check, &QPushButton::clicked, this, [this] { CheckAuth(); });
        auto *ab = new QHBoxLayout;
        ab->addWidget(check);
        ab->addStretch(1);
        av->addLayout(ab);
        av->addWidget(FError);
        av->addStretch(1);
        split->insertWidget(0, auth);
    }
    split->setStretchFactor(1, 1);
    connect(run, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(FProtocol, &QComboBox::currentIndexChanged, this, [this] { ProtocolChanged(); });
    connect(FDirection, &QComboBox::currentIndexChanged, this, [this] { FillCallTypes(); });
    ProtocolChanged();
    resize(1100, 600);
    RestoreLook();
}

QString TfrmTariffCalc::LastError() const
{
    return FError->text();
}

int TfrmTariffCalc::TraceGridCount() const
{
    return FTrace->widget() ? int(FTrace->widget()->findChildren<QTableWidget *>().size()) : 0;
}

bool TfrmTariffCalc::Calculate()
{
    FError->clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    TCalcInput in;
    in.CallDt = FCallDt->dateTime();
    in.Source = FSource->currentData().toString();
    in.Direction = FDirection->currentData().toString();
    in.CallType = FCallType->currentData().toString();
    in.WireIn = FWireIn->text().trimmed().isEmpty() ? FHwa->text() : FWireIn->text();
    in.WireOut = FWireOut->text();
    in.Protocol = FProtocol->currentData().toString();
    // An Internet record has no number.
    in.Phone = FPhone->isVisibleTo(this) ? FPhone->text() : QString();
    in.Value = FValue->text();
    in.Hwa = FHwa->text();
    in.Flags = FFlags->text();
    in.StatValue = FMode == tcmDefault ? FStat->text() : QString();
    in.RcCode = FMode == tcmDefault ? FRcCode->currentData().toString() : QString();
    in.Agent = FMode == tcmAgency;
    TCalcOutcome out;
    try {
        out = TTariffCalc::Calculate(db, in, FDetails->isChecked());
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        return false;
    }
    if (FDetails->isChecked()) {
        if (FPages->indexOf(FProtocolPage) < 0)
            FPages->insertTab(1, FProtocolPage, QStringLiteral("Протокол расчета"));
        FProtocolText->setPlainText(out.Protocol.join(QLatin1Char('\n')));
        if (FPages->indexOf(FTrace) < 0)
            FPages->addTab(FTrace, QStringLiteral("Этапы расчета"));
        BuildTrace(out.Trace);
    } else {
        for (QWidget *page : {static_cast<QWidget *>(FTrace), FProtocolPage})
            if (FPages->indexOf(page) >= 0)
                FPages->removeTab(FPages->indexOf(page));
    }
    if (out.Rows.isEmpty()) {
        // The previous page stays.
        FError->setText(QStringLiteral("Не посчиталось (0 записей)"));
        return false;
    }
    ShowResult(out.Rows);
    return true;
}

void TfrmTariffCalc::ShowResult(const QList<TCalcResultRow> &ARows)
{
    FHtml = TTariffCalc::ResultHtml(ARows);
    FResult->setHtml(FHtml);
}

bool TfrmTariffCalc::CheckAuth()
{
    FError->clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || FMode != tcmPINCheckAuth)
        return false;
    if (FAuth[0]->text().trimmed().isEmpty()) {
        FError->setText(QStringLiteral("Введите логин."));
        FAuth[0]->setFocus();
        return false;
    }
    TRadiusTestInput in{FAuth[0]->text(), FAuth[1]->text(), FAuth[2]->text(),
                        FAuth[3]->text(), FAuth[4]->text(), FAuth[5]->text()};
    QList<TCalcResultRow> rows;
    try {
        rows = TTariffCalc::RadiusTest(db, in);
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        return false;
    }
    if (rows.isEmpty()) {
        FError->setText(QStringLiteral("Не посчиталось (0 записей)"));
        return false;
    }
    ShowResult(rows);
    return true;
}

void TfrmTariffCalc::BuildTrace(const QList<TCalcTraceTable> &ATables)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    for (const TCalcTraceTable &t : ATables) {
        auto *caption = new QLabel(QStringLiteral("  ") + t.Name + QLatin1Char(':'), box);
        caption->setObjectName(QStringLiteral("panel_") + t.Name);
        QFont f = caption->font();
        f.setBold(true);
        caption->setFont(f);
        v->addWidget(caption);
        auto *grid = new QTableWidget(int(t.Rows.size()), int(t.Columns.size()), box);
        grid->setObjectName(QStringLiteral("frame_") + t.Name);
        grid->setHorizontalHeaderLabels(t.Columns);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int r = 0; r < t.Rows.size(); ++r)
            for (int c = 0; c < t.Rows[r].size(); ++c)
                grid->setItem(r, c, new QTableWidgetItem(t.Rows[r][c]));
        // As high as its rows and three more, an empty table too.
        grid->setFixedHeight((int(t.Rows.size()) + 3) * grid->verticalHeader()->defaultSectionSize());
        v->addWidget(grid);
    }
    v->addStretch(1);
    FTrace->setWidget(box);
}

bool TfrmTariffCalc::SaveToFile(const QString &APath)
{
    if (FHtml.isEmpty()) {
        QApplication::beep();
        return false;
    }
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // QString::toUtf8 writes no byte-order mark.
    return f.write(FHtml.toUtf8()) >= 0;
}

void TfrmTariffCalc::CopyResult()
{
    QTextCursor c = FResult->textCursor();
    const bool all = !c.hasSelection();
    if (all)
        FResult->selectAll();
    FResult->copy();
    c.clearSelection();
    FResult->setTextCursor(c);
}

QString TfrmTariffCalc::ServiceClass() const
{
    const QString p = FProtocol->currentData().toString();
    for (const TCalcChoice &c : FProtocols)
        if (c.Code == p)
            return c.Extra;
    return {};
}

void TfrmTariffCalc::FillSources()
{
    // The sources of the chosen protocol (all without one); the choice stays when it can.
    const QString current = FSource->currentData().toString();
    const QString protocol = FProtocol->currentData().toString();
    const QSignalBlocker block(FSource);
    FSource->clear();
    for (const TCalcChoice &c : FAllSources)
        if (protocol.isEmpty() || c.Extra == protocol)
        {
            FSource->addItem(c.Name, c.Code);
            FSource->setItemData(FSource->count() - 1, c.Id, Qt::UserRole + 1);
            // An inactive source can still be rated against, so it stays in the list, greyed.
            if (!c.Active)
                FSource->setItemData(FSource->count() - 1, FSource->palette().color(QPalette::Disabled, QPalette::Text),
                                     Qt::ForegroundRole);
        }
    FSource->setCurrentIndex(std::max(0, FSource->findData(current)));
}

void TfrmTariffCalc::FillCallTypes()
{
    const QString current = FCallType->currentData().toString();
    const QString direction = FDirection->currentData().toString();
    const QString cls = ServiceClass();
    const QSignalBlocker block(FCallType);
    FCallType->clear();
    FCallType->addItem(QStringLiteral("( вычисляется )"), QString());
    for (const TCalcChoice &c : FAllCallTypes)
        if ((direction.isEmpty() || c.Extra == direction) && (cls.isEmpty() || c.Class == cls))
            FCallType->addItem(c.Name, c.Code);
    FCallType->setCurrentIndex(std::max(0, FCallType->findData(current)));
}

void TfrmTariffCalc::ProtocolChanged()
{
    FillSources();
    // The traffic of an Internet protocol has a resource, an address and a volume, and no number.
    const bool internet = ServiceClass() == QLatin1String("I");
    auto label = [this](QWidget *AField, const QString &AText) {
        if (auto *l = qobject_cast<QLabel *>(FForm->labelForField(AField)))
            l->setText(AText);
    };
    label(FCallDt, internet ? QStringLiteral("Время:") : QStringLiteral("Время звонка:"));
    label(FWireInRow, internet ? QStringLiteral("Ресурс:") : QStringLiteral("Входящая линия:"));
    label(FWireOutRow, internet ? QStringLiteral("Адрес:") : QStringLiteral("Исходящая линия:"));
    label(FValue, internet ? QStringLiteral("Объём, КБайт:") : QStringLiteral("Длительность звонка, с:"));
    FForm->setRowVisible(FPhone, !internet);
    FillCallTypes();
}

TfrmTariffCalc::~TfrmTariffCalc()
{
    if (FKeepSettings)
        SaveSettings();
    SaveLook();
}

bool TfrmTariffCalc::WireChoices(QStringList &ANames)
{
    FError->clear();
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = FSource->currentData(Qt::UserRole + 1).toLongLong();
    if (!db || id <= 0) {
        FError->setText(QStringLiteral("Выберите источник"));
        return false;
    }
    try {
        const TCalcSourceWireTypes src = TTariffCalc::SourceWireTypes(db, id);
        if (!src.Found) {
            FError->setText(QStringLiteral("Источник #%1 не найден").arg(id));
            return false;
        }
        const QString types = TTariffCalc::AllowedWireTypes(src.ClassTypes, src.ProtTypes);
        if (types.isEmpty()) {
            FError->setText(QStringLiteral("Нет допустимых ресурсов для источника"));
            return false;
        }
        if (types != FCurWireTypes || id != FCurWireSource) {
            FWires = TTariffCalc::Wires(db, id, types);
            FCurWireTypes = types;
            FCurWireSource = id;
        }
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        return false;
    }
    ANames = FWires;
    return true;
}

bool TfrmTariffCalc::ChooseWire(QLineEdit *AEdit)
{
    QStringList names;
    if (!WireChoices(names))
        return false;
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("frmSelectWire"));
    dlg.setWindowTitle(QStringLiteral("Выбор ресурса"));
    dlg.setLabelText(QStringLiteral("Ресурс:"));
    dlg.setOption(QInputDialog::UseListViewForComboBoxItems);
    dlg.setComboBoxItems(names);
    if (names.contains(AEdit->text()))
        dlg.setTextValue(AEdit->text());
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Отмена"));
    if (dlg.exec() != QDialog::Accepted || dlg.textValue().isEmpty())
        return false;
    AEdit->setText(dlg.textValue());
    AEdit->setFocus();
    return true;
}

void TfrmTariffCalc::RestoreLook()
{
    // How the protocol page looks and where the split lies belong to the user, whatever the record.
    TGlobalConfig *c = GlobalConfig();
    if (!c || FMode == tcmPINCheckAuth)
        return;
    const QString section = objectName();
    FWordWrap->setChecked(c->ReadBoolean(section, QStringLiteral("chbWordWrap"), FWordWrap->isChecked()));
    QFont f = FProtocolText->font();
    if (f.fromString(c->ReadString(section, QStringLiteral("font"), QString())))
        FProtocolText->setFont(f);
    if (const int rgb = c->ReadInteger(section, QStringLiteral("color"), -1); rgb >= 0) {
        QPalette p = FProtocolText->palette();
        p.setColor(QPalette::Base, QColor(QRgb(rgb)));
        FProtocolText->setPalette(p);
    }
    FSplitSize = std::max(kMinInputWidth, c->ReadInteger(section, QStringLiteral("spl.size"), kDefaultInputWidth));
}

void TfrmTariffCalc::SaveLook()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c || FMode == tcmPINCheckAuth)
        return;
    const QString section = objectName();
    c->WriteBoolean(section, QStringLiteral("chbWordWrap"), FWordWrap->isChecked());
    c->WriteString(section, QStringLiteral("font"), FProtocolText->font().toString());
    c->WriteInteger(section, QStringLiteral("color"), int(FProtocolText->palette().color(QPalette::Base).rgb() & 0xffffff));
    if (FShown)
        c->WriteInteger(section, QStringLiteral("spl.size"), std::max(kMinInputWidth, FSplit->sizes().value(0)));
}

void TfrmTariffCalc::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    if (FShown)
        return;
    FShown = true;
    // The split is laid out only now that the window has its width.
    const QList<int> sizes = FSplit->sizes();
    // The input side is at least as wide as its fields want, whatever an older setting says.
    const int width = std::max(FSplitSize, FLeft->sizeHint().width());
    const int total = std::max(sizes.value(0) + sizes.value(1), width + 1);
    FSplit->setSizes({width, total - width});
    // A record handed in by a caller is that caller's: it is neither replaced nor kept.
    FKeepSettings = FMode != tcmPINCheckAuth && FWireIn->text().isEmpty() && FWireOut->text().isEmpty()
        && FPhone->text().isEmpty() && FValue->text().isEmpty();
    if (FKeepSettings)
        RestoreSettings();
}

void TfrmTariffCalc::RestoreSettings()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    const QString section = objectName();
    FCallDt->setDateTime(c->ReadDateTime(section, QStringLiteral("edCallDt"), FCallDt->dateTime()));
    // In this order: each list is narrowed by the ones before it.
    for (QComboBox *box : {FProtocol, FSource, FDirection, FCallType}) {
        const int i = c->ReadInteger(section, box->objectName(), -1);
        if (i >= 0 && i < box->count())
            box->setCurrentIndex(i);
    }
    for (QLineEdit *e : {FWireIn, FWireOut, FPhone, FValue, FFlags, FHwa})
        e->setText(c->ReadString(section, e->objectName(), e->text()));
}

void TfrmTariffCalc::SaveSettings()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    const QString section = objectName();
    c->WriteDateTime(section, QStringLiteral("edCallDt"), FCallDt->dateTime());
    for (QComboBox *box : {FProtocol, FSource, FDirection, FCallType})
        c->WriteInteger(section, box->objectName(), box->currentIndex());
    for (QLineEdit *e : {FWireIn, FWireOut, FPhone, FValue, FFlags, FHwa})
        c->WriteString(section, e->objectName(), e->text());
}

void TfrmTariffCalc::Print(bool APreview)
{
    if (FHtml.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The shared HTML printing: its preview window, the chosen pages, the printer's orientation.
    PrintHtmlViewer(this, FResult, APreview, false);
}

bool TfrmTariffCalc::PrintToPdf(const QString &APath)
{
    if (FHtml.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(APath);
    printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    FResult->document()->print(&printer);
    return QFile::exists(APath);
}
