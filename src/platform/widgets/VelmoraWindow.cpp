#include "VelmoraWindow.h"

#include "ScreenInfo.h"

#include <QCloseEvent>

VelmoraWindow::VelmoraWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
}

void VelmoraWindow::setFixedTwipsSize(int widthTwips, int heightTwips)
{
    setFixedSize(Twips::toPixels(widthTwips), Twips::toPixels(heightTwips));
}

void VelmoraWindow::placeTwips(QWidget& child, int left, int top, int width, int height)
{
    child.move(Twips::toPixels(left), Twips::toPixels(top));
    if (width >= 0 && height >= 0)
        child.resize(Twips::toPixels(width), Twips::toPixels(height));
}

void VelmoraWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The owner forgets the window at once, so that a use from here on creates a new one;
    // the widget itself goes when control is back in the event loop.
    if (onClosedByUser) {
        auto notify = std::move(onClosedByUser);
        onClosedByUser = nullptr;
        notify();
    }
    deleteLater();
}
