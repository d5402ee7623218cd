#include "frmProgress.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {
const QString HeadingText = QStringLiteral("Now Recording Files From:");
} // namespace

const QString& frmProgress::WaitingText()
{
    static const QString text =
        QStringLiteral("Waiting for the catalogue: another program has it in use.");
    return text;
}

frmProgress::frmProgress(QWidget* parent) : VelmoraWindow(parent)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Recording..."));
    setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.png")));
    setFixedTwipsSize(6135, 1245);

    Label1 = new QLabel(HeadingText, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* label : {Label1, Label2}) {
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
    }
    placeTwips(*Label1, 240, 120);
    placeTwips(*Label2, 240, 360);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    placeTwips(*Gauge1, 240, 720, 5535, 255);

    m_presentTimer = new QTimer(this);
    m_presentTimer->setSingleShot(true);
    connect(m_presentTimer, &QTimer::timeout, this, &frmProgress::present);
    m_sincePresent.start();
    m_frameMilliseconds = frameMilliseconds();
}

void frmProgress::setDirectoryText(const QString& text)
{
    if (m_text == text)
        return;
    // The text is kept exactly at once and reaches the label with the next frame: setting the
    // label at every change of directory would lay it out and paint it thousands of times a
    // second, and would show an empty gauge in nearly every frame of a tree of small
    // directories.
    m_text = text;
    m_textShown = false;
    m_value = 0; // a new directory text puts the gauge back to its start; the range stays
    if (!m_presentTimer->isActive())
        m_presentTimer->start(m_frameMilliseconds);
}

void frmProgress::step(std::int64_t fileCount)
{
    if (!isVisible())
        show();
    m_min = 0;
    m_max = fileCount + 1;
    // The position may lie at or beyond the new maximum: the gauge stayed where the directory
    // before left it (a root's files keep the text, so nothing reset it).
    if (m_value >= m_max)
        m_value = 0;
    else
        ++m_value;
    const qint64 since = m_sincePresent.elapsed();
    if (since >= m_frameMilliseconds)
        present();
    else if (!m_presentTimer->isActive())
        m_presentTimer->start(m_frameMilliseconds - int(since));
}

void frmProgress::present()
{
    m_presentTimer->stop();
    m_sincePresent.restart();
    if (!m_textShown) {
        Label2->setText(m_text);
        Label2->adjustSize();
        m_textShown = true;
    }
    // QProgressBar counts in int; a directory of more files than that is drawn to scale.
    const std::int64_t scale = std::max<std::int64_t>(1, (m_max - m_min) / INT_MAX + 1);
    Gauge1->setRange(int(m_min / scale), int(m_max / scale));
    Gauge1->setValue(int(std::min(m_value, m_max) / scale));
    if (isVisible()) {
        // The walk does not yield between files: paint now, not when events next run.
        Label2->repaint();
        Gauge1->repaint();
    }
}

void frmProgress::setWaitingForCatalogue(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    Label1->setText(waiting ? WaitingText() : HeadingText);
    Label1->adjustSize();
    if (isVisible())
        Label1->repaint();
}

void frmProgress::showEvent(QShowEvent* event)
{
    m_frameMilliseconds = frameMilliseconds();
    present();
    VelmoraWindow::showEvent(event);
}

void frmProgress::hideEvent(QHideEvent* event)
{
    present(); // what the window shows again later is the last text and gauge
    VelmoraWindow::hideEvent(event);
}

int frmProgress::frameMilliseconds() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal rate = s ? s->refreshRate() : 60.0;
    return rate >= 1.0 ? std::max(1, int(1000.0 / rate)) : 16;
}
