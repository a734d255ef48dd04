#pragma once

#include <QImage>
#include <QSizeF>

class QPainter;

namespace velmora::intro {

constexpr int kIntroMilliseconds = 2700;
constexpr int kBreathMilliseconds = 6000;
// The logo's decode width.
constexpr int kLogoDecodeWidth = 900;

// The ease-in-out cubic (cubic Bézier through (0.645, 0.045) and (0.355, 1.0)) of x clamped to
// 0..1.
double ease(double x);
// Two raised-cosine pulses per unit of x: full height at 0.22, 60 % at 0.52; never above 1.
double heartbeat(double x);

// Everything one frame of the stage draws, from the intro clock t, the breath clock b and the
// size of the stage.
struct Frame
{
    double beat = 0;
    double logoOpacity = 0;
    double titleOpacity = 0;
    double pageOpacity = 0;
    double verticalOffset = 0; // pixels below the centre (negative: above)
    double logoWidth = 0;
    double tilt = 0; // radians
    double glowStrength = 0;
    double logoScale = 1;
};

Frame frameAt(double t, double b, bool introCompleted, QSizeF size);

// The page takes pointer input from this opacity on.
constexpr double kPageInputOpacity = 0.6;

// Layers 1 to 3, back to front, over the backdrop: glow, logo and title.
void paintBackdrop(QPainter &painter, const QSizeF &size);
void paintGlow(QPainter &painter, const QSizeF &size, const Frame &frame);
// `smooth` filters the turned and scaled image; the faint resting logo does without.
void paintLogo(QPainter &painter, const QSizeF &size, const Frame &frame, const QImage &logo,
               bool smooth = true);
void paintTitle(QPainter &painter, const QSizeF &size, const Frame &frame);

// Where the logo lands, turned and scaled, for repainting no more than that.
QRectF logoBounds(const QSizeF &size, const Frame &frame, const QImage &logo);

// The logo as the stage draws it, decoded once at its decode width.
const QImage &logoImage();

} // namespace velmora::intro
