#include "VelmoraWindow.h"

#include "ScreenInfo.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

VelmoraWindow::VelmoraWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    connect(addHelpKey(*this), &QShortcut::activated, this, &VelmoraWindow::helpRequested);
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

QShortcut* VelmoraWindow::addHelpKey(QWidget& window)
{
    // The platform's key for help contents: F1 on Linux and Windows. A shortcut, not a key
    // handler, so that a control with the focus cannot swallow it.
    auto* key = new QShortcut(QKeySequence::HelpContents, &window);
    key->setContext(Qt::WindowShortcut);
    return key;
}

void VelmoraWindow::setCancelButton(QPushButton* button)
{
    m_cancelButton = button;
}

void VelmoraWindow::cancel()
{
    if (m_cancelButton)
        m_cancelButton->click();
    else
        close();
}

void VelmoraWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the window when the control with the focus has no use for it (a drop-down
    // list that is open closes itself first), as in a dialog.
    if (event->matches(QKeySequence::Cancel)) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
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
