#pragma once

#include <QSize>

class QWidget;

// The screen's size, behind a seam so that tests can set it.
class ScreenInfo
{
public:
    virtual ~ScreenInfo() = default;
    virtual QSize size() const = 0;

    // The primary screen's geometry.
    static ScreenInfo& primary();
};

// Window sizes and places in the design are in twips: 15 twips to one logical pixel
// (1440 per inch at 96 logical dpi). Qt scales logical pixels on high-DPI screens.
namespace Twips {
inline constexpr int PerPixel = 15;
constexpr int toPixels(int twips)
{
    return (twips + PerPixel / 2) / PerPixel;
}
} // namespace Twips

// Places a top-level window at left = (screen width - window width) / 2,
// top = (screen height - window height) / 2, using its outer (frame) size.
void centreOnScreen(QWidget& window, const ScreenInfo& screen);
