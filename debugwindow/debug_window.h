#pragma once
// The debug window: receives the debug lines of the other programs and lists them, each
// optionally prefixed with its time of arrival and its sender.

#include "font_text.h"
#include "win/debug_channel.h"

#include <QElapsedTimer>
#include <QTime>
#include <QWidget>

#include <memory>

class QFileDialog;
class QFontDialog;
class QPlainTextEdit;
class QToolButton;
class TGlobalConfig;

class TfrmDebugIt : public QWidget
{
    Q_OBJECT
public:
    // The name the programs look for their debug window by.
    static QString ReceiverName() { return QStringLiteral("TfrmDebugIt"); }
    // The registry key of the window's own settings; the values lie directly under it.
    static QString RegistryKey() { return QStringLiteral("\\Software\\Korvald\\bvxDebugWindow"); }
    // The section of the window's settings store that holds them.
    static QString SettingsSection() { return QStringLiteral("DebugWindow"); }

    // Starts listening for debug lines at once; a failure is written into the log.
    explicit TfrmDebugIt(const QString &receiverName = ReceiverName(), QWidget *parent = nullptr);
    ~TfrmDebugIt() override;

    TDbgChannelReceiver &Receiver() { return *m_receiver; }

    // One arriving debug line.
    void ReceiveLine(const TDbgFrame &frame);
    // The log keeps the newest lines only, so that a flood of lines cannot take all memory.
    static constexpr int kDefaultMaxLines = 100000;
    int MaxLines() const { return m_maxLines; }
    void SetMaxLines(int lines) { m_maxLines = lines > 0 ? lines : kDefaultMaxLines; }
    // The log's lines into a text file (UTF-8); False with the reason when it cannot be written.
    bool SaveLog(const QString &fileName, QString *error = nullptr);

    const TLogFont &LogFont() const { return m_logFont; }
    void SetLogFont(const TLogFont &font);

    QPlainTextEdit *RichEdit1 = nullptr;
    QToolButton *btnClear = nullptr;
    QToolButton *btnStop = nullptr;
    QToolButton *btnOnTop = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnFont = nullptr;
    QToolButton *btnTimeMark = nullptr;
    QToolButton *btnAppMark = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddLogLine(const QString &text);
    void ClearLog();
    void SetOnTop(bool onTop);
    void ChooseSaveFile();
    void ChooseFont();
    void BringToFront();
    void RestorePlacement();
    TLogFont DefaultLogFont() const;
    // The time of day, read anew only when more than 200 ms have passed.
    QTime CachedNow();

    std::unique_ptr<TGlobalConfig> m_settings;
    std::unique_ptr<TDbgChannelReceiver> m_receiver;
    TLogFont m_logFont;
    bool m_logEmpty = true;
    int m_maxLines = kDefaultMaxLines;
    QFileDialog *m_saveDialog = nullptr;
    QFontDialog *m_fontDialog = nullptr;
    QElapsedTimer m_clockRead;
    QTime m_clockTime;
    QString m_timeFormat;
};
