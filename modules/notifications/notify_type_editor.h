#pragma once
// The notification type editor and the ISG service editor. A notification type that exists
// shows its handlers on a second page, edited row by row there. An ISG service carries its dated
// reply attributes on a second page; they are written with the service in one transaction, so a
// failure keeps both unsaved and the dialog open. The service password is edited only here,
// masked.

#include "references/ref_editors.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class TframeWrapperEdit;
class TswContainerBuffer;

class TfrmNtfctnTypes : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmNtfctnTypes(QWidget *AOwner = nullptr);
    ~TfrmNtfctnTypes() override;

    QLineEdit *edCode = nullptr, *edName = nullptr, *edFlags = nullptr;
    QPlainTextEdit *memMessage = nullptr, *memRemark = nullptr;
    QCheckBox *chbIsSubRequired = nullptr, *chbSmsCheckUserTime = nullptr;
    QDoubleSpinBox *edDisplayPosition = nullptr;
    QWidget *tsHandlers = nullptr;

    TframeWrapperEdit *HandlersFrame() const { return FNtfctnsFrame; }

protected:
    void BindFields() override;
    void AfterLoad() override;

private:
    TframeWrapperEdit *FNtfctnsFrame = nullptr;
    std::unique_ptr<TbuDataContainer> FHandlers;
};

class TfrmISGService : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmISGService(QWidget *AOwner = nullptr);
    ~TfrmISGService() override;

    QLineEdit *edName = nullptr, *edPass = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QWidget *tsAttributes = nullptr, *tsHistory = nullptr;

    TswContainerBuffer *AttributesBuffer() const { return FAttributesBuffer.get(); }
    TframeWrapperEdit *AttributesFrame() const { return FAttributesFrame; }
    // A new attribute row starts on the work date, after the last one in order.
    void NewAttributeRow(TbuRecord ARecord);

protected:
    void BindFields() override;
    void CheckBeforePost() override;
    void WriteDependents(TbuRecord APosted) override;
    void DoClose(TCloseAction &Action) override;

private:
    std::unique_ptr<TswContainerBuffer> FAttributesBuffer;
    qint64 FCopyOfId = 0; // the service a new one is a copy of
    TframeWrapperEdit *FAttributesFrame = nullptr;
};
