#pragma once
// The search templates of a statistics page on screen: the page's menu of templates, and saving and
// reading one with the messages a page shows.

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class TbuDBConnection;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// Fills AMenu with AAll ("Все шаблоны", when given), AAdd and the page's templates (at most 20,
// newest change first). A chosen item hands APick the template's id only: it is looked up again
// then, so one deleted meanwhile is missed.
void FillStatTemplatesMenu(QMenu *AMenu, QAction *AAdd, const QString &AFrameId, const std::function<void(qint64)> &APick,
                           QAction *AAll = nullptr);

// "Шаблоны поиска": every template of a page by name, applied to the page, deleted or read again;
// the window stays open beside the page.
class TfrmSearchTemplates : public QDialog
{
    Q_OBJECT
public:
    TfrmSearchTemplates(const QString &AFrameId, const std::function<void(qint64)> &AApply, QWidget *AParent = nullptr);
    // Points the window at a page (its key and how it applies a template) and reads its list.
    void SetPage(const QString &AFrameId, const std::function<void(qint64)> &AApply);
    void Refresh();
    qint64 CurrentId() const;
    void ApplyCurrent();
    // Asks, then deletes the current template; true when it went.
    bool DeleteCurrent();

    QTableWidget *vstTemplates = nullptr;
    QPushButton *btnApply = nullptr, *btnDelete = nullptr, *btnRefresh = nullptr, *btnClose = nullptr;

private:
    QString FFrameId;
    std::function<void(qint64)> FApply;
};
// True when no template of the frame has the name, or the user agrees to overwrite it.
bool MayOverwriteStatTemplate(QWidget *AParent, TbuDBConnection *ADB, const QString &AFrameId, const QString &AName);
// Saves a page's parameters under AName; the template's id, or 0 after a message.
qint64 SaveStatTemplate(QWidget *AParent, const QString &AFrameId, const QString &AName, const QString &ARemark,
                        const QString &AParams);
// The parameters of a template; empty after a message when it is gone or could not be read.
QString StatTemplateParams(QWidget *AParent, qint64 ATemplateId);

// The save dialog of a template: "Введите название и описание шаблона:", the name in an editable
// list of the page's templates (a taken one is overwritten after a question) and the remark.
class TdlgStatTemplateName : public QDialog
{
    Q_OBJECT
public:
    TdlgStatTemplateName(const QStringList &ANames, const QString &AName, const QString &ARemark, QWidget *AParent = nullptr);
    QString Name() const;
    QString Remark() const;

    QLabel *lblPrompt = nullptr;
    QComboBox *cbName = nullptr;
    QPlainTextEdit *mmRemark = nullptr;
};
// Stands in for the modal run of the save dialog when set (true: OK).
std::function<bool(TdlgStatTemplateName &)> &StatTemplateNameHook();
// Asks the name and the remark of a new template of a page (the default name and ARemark given),
// again while OK leaves the name empty; false when cancelled.
bool AskStatTemplateName(QWidget *AParent, const QString &AFrameId, const QString &ARemark, QString &AName,
                         QString &ARemarkOut);
