#include "ScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
class PrimaryScreen : public ScreenInfo
{
public:
    QSize size() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize(1024, 768);
    }
};
} // namespace

ScreenInfo& ScreenInfo::primary()
{
    static PrimaryScreen screen;
    return screen;
}

void centreOnScreen(QWidget& window, const ScreenInfo& screen)
{
    // The outer size is the frame's; before the window is first shown the window system may
    // not know the frame yet, and then the inner size is all there is.
    const QSize outer = window.frameGeometry().size().expandedTo(window.size());
    const QSize area = screen.size();
    const double left = (area.width() - outer.width()) / 2.0;
    const double top = (area.height() - outer.height()) / 2.0;
    window.move(int(left), int(top));
}
