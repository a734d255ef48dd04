/*
 * Computes and paints the intro stage, whose layers are all driven by one Frame. frameAt derives
 * that Frame from two clocks and the stage size alone, so equal input gives an equal picture and
 * the paint functions need no animation state. Up to t = 0.6 the logo and title appear and beat;
 * after that the logo grows and fades into a faint resting background while the page comes in.
 * logoBounds repeats the placement in paintLogo, and the two must change together.
 */
#include "intro_frame.h"

#include "theme/brand.h"
#include "theme/typography.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace velmora::intro {

namespace {

// One coordinate of a cubic Bézier from 0 to 1 with the inner control values p1 and p2.
double bezier(double s, double p1, double p2)
{
    // The end values are 0 and 1, so the first term of the cubic vanishes and the last is plain
    // s³.
    const double inverse = 1 - s;
    return 3 * inverse * inverse * s * p1 + 3 * inverse * s * s * p2 + s * s * s;
}

// The derivative of bezier with respect to s, which ease() divides by in Newton's steps.
double bezierSlope(double s, double p1, double p2)
{
    const double inverse = 1 - s;
    return 3 * inverse * inverse * p1 + 6 * inverse * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

// Falls from 1 at distance 0 through 0.5 at distance 0.5 to 0 at distance 1, and stays there. It
// arrives with no slope, so a pulse ends without a kink.
double pulse(double distance)
{
    return distance < 1 ? 0.5 + 0.5 * std::cos(std::numbers::pi * distance) : 0;
}

} // namespace

double ease(double x)
{
    constexpr double x1 = 0.645, y1 = 0.045, x2 = 0.355, y2 = 1.0;
    x = std::clamp(x, 0.0, 1.0);
    // The ends are returned exactly, so a finished fade is truly 0 or 1 and the paint functions
    // can skip on zero.
    if (x == 0 || x == 1)
        return x;
    // Find the curve parameter whose x is the input: Newton's steps, then halving if they stall.
    double s = x;
    // For x = 0.5 the first guess already fits, since the two x controls add up to 1, and the
    // result is 0.375 * 1.045 + 0.125, about 0.517.
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(s, x1, x2) - x;
        if (std::abs(error) < 1e-9)
            return bezier(s, y1, y2);
        const double slope = bezierSlope(s, x1, x2);
        if (std::abs(slope) < 1e-6)
            break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    // Both x controls lie within 0..1, so x rises steadily with s and halving the interval closes
    // in on the one solution. Sixty rounds bound the loop.
    double low = 0, high = 1;
    s = x;
    for (int i = 0; i < 60; ++i) {
        const double value = bezier(s, x1, x2);
        if (std::abs(value - x) < 1e-10)
            break;
        (value < x ? low : high) = s;
        s = (low + high) / 2;
    }
    return bezier(s, y1, y2);
}

double heartbeat(double x)
{
    // The pulses span 0.02 to 0.42 and 0.34 to 0.70. The value is therefore 0 at both ends of the
    // unit, and a repeating clock wraps without a jump.
    return std::min(1.0, pulse(std::abs(x - 0.22) / 0.2) + 0.6 * pulse(std::abs(x - 0.52) / 0.18));
}

Frame frameAt(double t, double b, bool introCompleted, QSizeF size)
{
    const double side = std::min(size.width(), size.height());
    const double height = size.height();
    Frame frame;
    if (t < 0.6) {
        // This fits two heartbeats into the first phase: t = 0.45 gives 1.5, hence 0.5, the middle
        // of the second one.
        frame.beat = heartbeat(std::fmod(t / 0.6 * 2, 1.0));
        frame.logoOpacity = ease(t / 0.12);
        // The title fades in from t = 0.15 to 0.35. ease() clamps, so it stays 0 before and 1
        // after.
        frame.titleOpacity = ease((t - 0.15) / 0.2);
        frame.pageOpacity = 0;
        frame.verticalOffset = -0.04 * height;
        frame.logoWidth = 0.78 * side;
        frame.tilt = 0;
        frame.glowStrength = 0.3 + 0.25 * frame.beat;
        // The logo swells from 90 % to full size along with its fade-in, and each beat adds up to
        // 4.5 %.
        frame.logoScale = (0.9 + 0.1 * frame.logoOpacity) * (1 + 0.045 * frame.beat);
        return frame;
    }
    // Both phases agree at t = 0.6: there m is 0 and the last beat has died away, so opacity,
    // offset, width, glow and scale carry on from the same values. A constant changed in one phase
    // needs its partner changed in the other.
    const double u = t - 0.6;
    const double m = ease(u / 0.4);
    frame.beat = introCompleted ? heartbeat(b) : 0;
    // At rest the logo keeps an opacity of 0.075, rising to 0.083 on a beat.
    frame.logoOpacity = 1 - 0.925 * m + 0.008 * frame.beat;
    frame.titleOpacity = 1 - ease(u / 0.15);
    // The title is gone at t = 0.75, while the page fades in from 0.7 to 1.
    frame.pageOpacity = ease((u - 0.1) / 0.3);
    // On a stage 800 high the logo sinks from 32 above the centre to 48 below it.
    frame.verticalOffset = -0.04 * height * (1 - m) + 0.06 * height * m;
    frame.logoWidth = side * (0.78 + 0.5 * m);
    // A full turn of b brings the sine back to 0, so the sway repeats without a jump. Its peak is
    // about 0.7 degrees.
    frame.tilt = 0.012 * std::sin(2 * std::numbers::pi * b);
    frame.glowStrength = 0.3 * (1 - m) + 0.05 * frame.beat;
    frame.logoScale = 1 + 0.012 * frame.beat;
    return frame;
}

void paintBackdrop(QPainter &painter, const QSizeF &size)
{
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(0x0B, 0x11, 0x50));
    gradient.setColorAt(0.55, Brand::night);
    gradient.setColorAt(1, QColor(0x05, 0x07, 0x1F));
    painter.fillRect(QRectF(QPointF(), size), gradient);
}

void paintGlow(QPainter &painter, const QSizeF &size, const Frame &frame)
{
    const double strength = frame.glowStrength;
    if (strength <= 0)
        return;
    // The glow reaches 15 % beyond half the logo's width: 230 for a logo 400 wide. Its last colour
    // stop is fully transparent, so the circle shows no rim.
    const double radius = 1.15 * frame.logoWidth / 2;
    const QPointF centre(size.width() / 2, size.height() / 2 + frame.verticalOffset);
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, Brand::at(Brand::gold, 0.28 * strength));
    glow.setColorAt(0.45, Brand::at(Brand::red, 0.1 * strength));
    glow.setColorAt(1, Brand::at(Brand::red, 0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void paintLogo(QPainter &painter, const QSizeF &size, const Frame &frame, const QImage &logo,
               bool smooth)
{
    const double opacity = std::clamp(frame.logoOpacity, 0.0, 1.0);
    if (opacity <= 0 || logo.isNull() || frame.logoWidth <= 0)
        return;
    const double width = frame.logoWidth;
    const double height = width * logo.height() / logo.width();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Multiplying keeps an opacity the caller has already set on the painter.
    painter.setOpacity(painter.opacity() * opacity);
    // The image rectangle is centred on the origin, so the logo turns and scales about its own
    // middle and is then moved into place.
    painter.translate(size.width() / 2, size.height() / 2 + frame.verticalOffset);
    painter.rotate(frame.tilt * 180 / std::numbers::pi);
    painter.scale(frame.logoScale, frame.logoScale);
    painter.drawImage(QRectF(-width / 2, -height / 2, width, height), logo);
    painter.restore();
}

QRectF logoBounds(const QSizeF &size, const Frame &frame, const QImage &logo)
{
    if (logo.isNull() || logo.width() <= 0)
        return {};
    const double width = frame.logoWidth;
    const double height = width * logo.height() / logo.width();
    QTransform placed;
    placed.translate(size.width() / 2, size.height() / 2 + frame.verticalOffset);
    placed.rotate(frame.tilt * 180 / std::numbers::pi);
    placed.scale(frame.logoScale, frame.logoScale);
    // The result is the upright box around the turned logo, larger than the logo itself whenever
    // it is tilted.
    return placed.mapRect(QRectF(-width / 2, -height / 2, width, height));
}

void paintTitle(QPainter &painter, const QSizeF &size, const Frame &frame)
{
    const double opacity = std::clamp(frame.titleOpacity, 0.0, 1.0);
    if (frame.titleOpacity <= 0)
        return;
    const QFont nameFont = textFont(34, 900, 1.5);
    const QFont placeFont = textFont(14, 500);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF placeMetrics(placeFont);
    const QString name = QStringLiteral("Velmora");
    const QString place = QStringLiteral("Quelvaro România");
    // The lines are 6 pixels apart. On a stage 1000 high, a block of 100 starts at 900 * 0.81 =
    // 729.
    const double blockHeight = nameMetrics.height() + 6 + placeMetrics.height();
    // The block sits 62 % of the way from the centre to the bottom edge, measured as an
    // alignment: its own point at that fraction meets the stage's.
    const double top = (size.height() - blockHeight) * (1 + 0.62) / 2;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setFont(nameFont);
    painter.setPen(Brand::goldLight);
    // Drawing at a point sets the baseline, so the ascent is added to the top of the line.
    painter.drawText(QPointF((size.width() - nameMetrics.horizontalAdvance(name)) / 2,
                             top + nameMetrics.ascent()),
                     name);
    painter.setFont(placeFont);
    painter.setPen(Brand::lavender);
    painter.drawText(QPointF((size.width() - placeMetrics.horizontalAdvance(place)) / 2,
                             top + nameMetrics.height() + 6 + placeMetrics.ascent()),
                     place);
    painter.restore();
}

const QImage &logoImage()
{
    // Decoding happens on the first call, which therefore takes longer; later calls return the
    // same image.
    static const QImage logo = [] {
        QImageReader reader(QStringLiteral(":/assets/branding/zel_logo.png"));
        const QSize stored = reader.size();
        // A stored size of 1800 by 1200 is decoded at 900 by 600. If the size cannot be told in
        // advance, the image is read unscaled.
        if (stored.isValid() && stored.width() > 0)
            reader.setScaledSize(
                QSize(kLogoDecodeWidth, kLogoDecodeWidth * stored.height() / stored.width()));
        QImage image = reader.read();
        // A failed read stays a null image here, which paintLogo and logoBounds both check for.
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return logo;
}

} // namespace velmora::intro
