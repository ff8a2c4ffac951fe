#include "ui/program_launcher.h"

#include "base/connection_string.h"
#include "base/message_sink.h"
#include "session/session.h"
#include "ui/data_module.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

#include <algorithm>

QStringList ProgramFiles(const QString &Folder)
{
    QStringList files;
    const QFileInfoList list =
        QDir(Folder).entryInfoList({QStringLiteral("bx*")}, QDir::Files | QDir::Executable, QDir::NoSort);
    for (const QFileInfo &f : list)
        files << f.fileName();
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return files;
}

void BuildProgramsMenu(QMenu *AItem, const QString &ExecutablePath)
{
    const QFileInfo exe(ExecutablePath.isEmpty() ? QCoreApplication::applicationFilePath() : ExecutablePath);
    const QStringList files = ProgramFiles(exe.absolutePath());
    if (files.isEmpty()) {
        AItem->menuAction()->setVisible(false);
        return;
    }
    AItem->setTitle(QStringLiteral("Запуск"));
    QFileIconProvider icons;
    QList<QAction *> entries;
    for (const QString &file : files) {
        // No version resources here: the entry is named by its file.
        auto *entry = new QAction(QFileInfo(file).completeBaseName(), AItem);
        entry->setToolTip(file);
        entry->setIcon(icons.icon(QFileInfo(exe.absolutePath(), file)));
        if (file.compare(exe.fileName(), Qt::CaseInsensitive) == 0) {
            QFont f = entry->font();
            f.setBold(true);
            entry->setFont(f);
        }
        QObject::connect(entry, &QAction::triggered, entry, [entry] { TC::PrItemClick(entry); });
        AItem->addAction(entry);
        entries << entry;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QString caption = entries[i]->text();
        bool same = false;
        for (int j = i + 1; j < entries.size(); ++j)
            if (entries[j]->text() == caption) {
                entries[j]->setText(caption + QStringLiteral(" - ") + entries[j]->toolTip());
                same = true;
            }
        if (same)
            entries[i]->setText(caption + QStringLiteral(" - ") + entries[i]->toolTip());
    }
}

QStringList LauncherArguments(const QString &ConnectionString, bool KeepLoginPrompt)
{
    QString mode, database, user, password;
    ParseConnectionString(ConnectionString, mode, database, user, password);
    QStringList args;
    if (!KeepLoginPrompt)
        args << QStringLiteral("-lp0");
    args << QStringLiteral("-cs") << MakeConnectionString(mode, database, user, QString(), {}, true);
    return args;
}

bool TC::StartProgram(const QString &Path, const QStringList &Arguments, const QString &Folder, QString &Error)
{
    if (StartHook)
        return StartHook(Path, Arguments, Folder, Error);
    QProcess process;
    process.setProgram(Path);
    process.setArguments(Arguments);
    process.setWorkingDirectory(Folder);
    if (process.startDetached())
        return true;
    Error = process.errorString();
    return false;
}

void TC::PrItemClick(QAction *Sender)
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    const QString folder =
        ProgramFolder.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() : ProgramFolder;
    const QString path = QDir(folder).filePath(Sender->toolTip());
    const Qt::KeyboardModifiers keys = QApplication::queryKeyboardModifiers();
    const bool keep = keys & (Qt::ShiftModifier | Qt::ControlModifier);
    const QString connStr = DM && DM->Connection() ? DM->Connection()->ConnectionString() : QString();
    // Arguments go to the program as a list: no shell reads them, so blanks need no quoting.
    QString error;
    if (!StartProgram(path, LauncherArguments(connStr, keep), folder, error))
        MsgError(nullptr, QStringLiteral("Ошибка запуска \"%1\":\r\n%2").arg(path, error));
}
