#include "ui/program_launcher.h"

#include "base/connection_string.h"
#include "base/message_sink.h"
#include "session/connection_sources.h"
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

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

const QStringList &StaffProgramNames()
{
    static const QStringList names{QStringLiteral("bxAdmin"),   QStringLiteral("bxBill"),
                                   QStringLiteral("bxBilling"), QStringLiteral("bxClients"),
                                   QStringLiteral("bxContact"), QStringLiteral("bxPos"),
                                   QStringLiteral("bxTrafora"), QStringLiteral("bxWinService")};
    return names;
}

QStringList ProgramFiles(const QString &Folder)
{
    QStringList files;
    const QFileInfoList list =
        QDir(Folder).entryInfoList({QStringLiteral("bx*")}, QDir::Files | QDir::Executable, QDir::NoSort);
    for (const QFileInfo &f : list)
        if (StaffProgramNames().contains(f.completeBaseName(), Qt::CaseInsensitive))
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
    QString error;
    if (!StartLoggedIn(path, folder, connStr, keep, error))
        MsgError(nullptr, QStringLiteral("Ошибка запуска \"%1\":\r\n%2").arg(path, error));
}

bool TC::StartLoggedIn(const QString &Path, const QString &Folder, const QString &ConnectionString,
                       bool KeepLoginPrompt, QString &Error)
{
    const QString &connStr = ConnectionString;
    const bool keep = KeepLoginPrompt;
    // Arguments go to the program as a list: no shell reads them, so blanks need no quoting.
    QStringList args = LauncherArguments(connStr, keep);
    // The password goes through a pipe the program inherits; its read end is closed here once
    // the program started, and the write end never reaches it.
    QString mode, database, user, password;
    ParseConnectionString(connStr, mode, database, user, password);
    int channel[2] = {-1, -1};
    const QByteArray secret = password.toUtf8();
    if (!keep && !secret.isEmpty() && secret.size() < 4096 && ::pipe(channel) == 0) {
        ::fcntl(channel[1], F_SETFD, FD_CLOEXEC);
        qsizetype written = 0;
        while (written < secret.size()) {
            const ssize_t n = ::write(channel[1], secret.constData() + written, size_t(secret.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::close(channel[1]);
        if (written == secret.size()) {
            args << QString::fromLatin1(kPasswordDescriptorOption) << QString::number(channel[0]);
        } else {
            ::close(channel[0]);
            channel[0] = -1;
        }
    }
    const bool started = StartProgram(Path, args, Folder, Error);
    if (channel[0] >= 0)
        ::close(channel[0]);
    return started;
}
