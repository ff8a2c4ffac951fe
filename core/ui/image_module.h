#pragma once
// The program's image lists, created once at start-up by the application data module: the 579
// pictures that program-built HTML refers to by number, the quantity kinds and the document
// states (plain and greyed). HTML viewers answer numbered image sources from it.

#include <QImage>
#include <QObject>
#include <QString>

class TbvxImageList;

class TDI : public QObject
{
    Q_OBJECT
public:
    explicit TDI(QObject *AOwner = nullptr);
    ~TDI() override;
    // The module the data module made; null before (and after) it lives.
    static TDI *Instance();

    TbvxImageList *AllImages, *ilQTYKinds, *ilBillStates, *ilBillStatesGrayed;

    // The picture of AllImages for a source that is a number within the list, else a null image.
    QImage OnHtmlViewerImageRequest(const QString &ASrc) const;
};

// The data module's default TDI, unless the program registered its own.
void RegisterImageModule();
