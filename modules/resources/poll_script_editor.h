#pragma once
// The polling script editor of network equipment and the list of the usage-record sources linked
// with a script. The script and its links are written together by one database routine that
// checks the caller's right on the scripts: their commands are run by the poller.

#include "references/ref_editors.h"

#include <QWidget>

#include <set>

class QComboBox;
class QLineEdit;
class QListWidget;
class TComboBoxWrapper;

// The sources of one service class with a check mark per source: ticked ones are linked with
// the script. Nothing is written here; the editor writes the ticked set with the script.
class TframeProtocolScriptsSources : public QWidget
{
    Q_OBJECT
public:
    explicit TframeProtocolScriptsSources(QWidget *AParent, TbuDatabase *ADatabase);

    QListWidget *lstSources = nullptr;

    QString ServiceClass() const { return FServiceClass; }
    // A switch of the class leaves the links of the previous class's sources behind: they are
    // no longer listed, so the saved set drops them.
    void SetServiceClass(const QString &V);
    bool NeedServiceClass() const { return FNeedServiceClass; }
    void SetNeedServiceClass(bool V) { FNeedServiceClass = V; }
    qint64 ParentId() const { return FParentId; }
    void SetParentId(qint64 V) { FParentId = V; }
    // Ticking needs the new right on the links.
    bool CanCheck() const { return FCanCheck; }
    void SetCanCheck(bool V);
    // Re-reads the listed sources and the links of the parent.
    void Refresh();
    void SetChecked(qint64 ASourceId, bool AChecked);
    // The listed sources that are ticked, as the routine takes them ("61,63").
    QString CheckedIds() const;

private:
    void Paint();
    TbuDatabase *FDatabase;
    QString FServiceClass;
    bool FNeedServiceClass = false;
    bool FCanCheck = true;
    bool FFilling = false;
    bool FLinksLoaded = false;
    qint64 FParentId = 0;
};

class TfrmProtocolScript : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmProtocolScript(QWidget *AOwner = nullptr);
    TfrmProtocolScript(QWidget *AOwner, TbuDataContainer *AContainer, bool AIsLinkedWithProtocolWire);

    QComboBox *cbProtocol = nullptr, *cbWireType = nullptr;
    QLineEdit *edName = nullptr, *edRunString = nullptr, *edRunOnWireState = nullptr, *edActionList = nullptr,
              *edActionScriptUp = nullptr, *edActionScriptDown = nullptr, *edActionScriptGet = nullptr,
              *edActionScriptSpeed = nullptr, *edActionScriptGetSpeed = nullptr;
    QWidget *tsSources = nullptr;
    TframeProtocolScriptsSources *frSources = nullptr;

    bool IsLinkedWithProtocolWire() const { return FIsLinkedWithProtocolWire; }
    bool SourcesShown() const;
    void cbProtocolChange();

protected:
    void BindFields() override;
    void AfterLoad() override;
    bool PostByOwnMeans() override;

private:
    void Setup();
    bool FIsLinkedWithProtocolWire = false;
    bool FLoaded = false;
    TComboBoxWrapper *FwrProtocol = nullptr;
};

void RegisterPollScriptEditor();
