#pragma once
// The windows that carry the product picture strip: the start-up splash with the login and the
// About box. They share the picture (a file beside the executable, else the built-in one) and
// the dragging of the window by any label, picture or panel that keeps the default cursor.
//
// The splash itself derives from the data module's splash widget (the start-up creates it by
// class name as that), so the shared parts are helpers that either kind of window installs.

#include "ui/data_form.h"

#include <QObject>
#include <QPixmap>

class QLabel;

// The picture of the strip: "<executable>.bmp" beside the executable when it loads, else the
// resource ":/SPLASH_BITMAP", else a picture painted here (never empty).
QPixmap SplashPicture();
// The seasonal picture of the About box (resource ":/NEW_YEAR", else painted).
QPixmap NewYearPicture();
// The program's icon (resource ":/MAINICON", else the theme's office icon, else painted).
QIcon MainIcon();

// Lets the window be dragged by a left press on its labels, pictures and panels whose cursor is
// the default one; controls with a cursor of their own (the link labels) keep their clicks.
class TSplashDragger : public QObject
{
    Q_OBJECT
public:
    // Installs itself on every such child of Form that exists now.
    explicit TSplashDragger(QWidget *Form);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *FForm;
};

// The base form of the About box: white, a tool window without border icons, the picture strip
// imgSplash on top, draggable.
class TbvxSplashForm : public TswDataForm
{
    Q_OBJECT
public:
    explicit TbvxSplashForm(QWidget *AOwner = nullptr);

    QWidget *Client() const { return FClient; }
    QLabel *imgSplash = nullptr;

protected:
    // Call at the end of a derived constructor, once every control exists.
    void InstallDragging();

private:
    QWidget *FClient = nullptr;
};
