/*
 * Collects the diagnostic report once, while the window is being constructed, and shows it as
 * plain text. ApplicationInfo passes each name and value to a callback, ReportLine turns the pair
 * into one line, and the joined lines fill the memo.
 */
#include "shell/info_window.h"

#include "session/app_info.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// With both parts present, "Server" and "main" give "Server: main"; with one missing, no stray
// colon is left.
QString TfrInfo::ReportLine(const QString &Name, const QString &Value)
{
    if (!Name.isEmpty() && !Value.isEmpty())
        return Name + QStringLiteral(": ") + Value;
    return Name.isEmpty() ? Value : Name;
}

TfrInfo::TfrInfo(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frInfo"));
    setWindowTitle(QStringLiteral("Инфо..."));
    SetDialogButtons(dbCancel, QString(), QString(), QString());
    setMinimumSize(420, 340);
    resize(480, 420);
    memInfo = new QPlainTextEdit(FClient);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    memInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QString family =
        QFontDatabase::families().contains(QStringLiteral("Consolas")) ? QStringLiteral("Consolas") : QStringLiteral("Courier New");
    QFont f(family);
    f.setStyleHint(QFont::Monospace);
    memInfo->setFont(f);
    // The memo takes the place of the stretch above the bottom strip.
    auto *v = static_cast<QVBoxLayout *>(FClient->layout());
    // takeAt hands the layout item over to the caller, so it must be deleted here. Index 0 has to
    // be the stretch.
    delete v->takeAt(0);
    v->insertWidget(0, memInfo, 1);
    memInfo->clear();
    QStringList lines;
    ApplicationInfo().FillDiagnosticInfo([&](const QString &Name, const QString &Value) { lines << ReportLine(Name, Value); });
    memInfo->setPlainText(lines.join(u'\n'));
}
