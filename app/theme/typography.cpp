/*
 * Picks the interface font and lays out, measures and paints wrapped text blocks. textFont builds
 * on uiFont, which in turn asks uiFontFamily for the family. Measuring and painting both go
 * through breakLines and lineAdvance, so a block painted at the width it was measured for breaks
 * into the same lines. Fonts can be used only once the QApplication exists.
 */
#include "typography.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPainter>
#include <QResource>
#include <QTextLayout>

#include <cmath>

Q_LOGGING_CATEGORY(typographyLog, "velmora.typography", QtWarningMsg)

namespace velmora {

QString uiFontFamily()
{
#ifdef VELMORA_UI_FONT
    // The static initialiser runs once, on the first call, so the faces are registered a single
    // time and later calls return the stored name.
    static const QString family = [] {
        QString loaded;
        const QDir folder(QStringLiteral(":/velmora/fonts/ui"));
        for (const QString &name : folder.entryList(QDir::Files)) {
            // The faces stay where the program holds them: nothing is read or copied.
            const QResource face(folder.filePath(name));
            // fromRawData wraps the bytes without copying them, which works because resource data
            // compiled into the program outlives the font. QResource::data gives the bytes as
            // stored, so the faces must be stored uncompressed.
            const int id = QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(face.data()), face.size()));
            // A failed registration gives the id -1, for which this list is empty, so one check
            // covers it. When several faces load, the family of the last one is returned.
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty())
                qCWarning(typographyLog) << "the embedded face" << name << "could not be loaded";
            else
                loaded = families.constFirst();
        }
        return loaded;
    }();
    return family;
#else
    return {};
#endif
}

QFont uiFont()
{
    // The application font is read anew on each call, so its other attributes carry over and only
    // the family is replaced.
    QFont font = QApplication::font();
    if (const QString family = uiFontFamily(); !family.isEmpty())
        font.setFamily(family);
    return font;
}

QFont textFont(qreal pixelSize, int weight, qreal letterSpacing)
{
    QFont font = uiFont();
    // QFont needs a pixel size above zero: 15.5 becomes 16, while 0.3 rounds to 0 and is raised to
    // 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

namespace {

struct Line
{
    QString text;
    qreal width = 0;
};

QList<Line> breakLines(const QString &text, const TextBlockStyle &style, qreal width)
{
    QList<Line> lines;
    const QFontMetricsF metrics(style.font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs[p];
        QTextLayout layout(paragraph, style.font);
        QTextOption option;
        // Lines break between words where possible, and a word wider than the whole line is split
        // inside.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With maxLines 2 this is true once one line is stored, so the line in hand is the
            // last allowed one.
            const bool last = style.maxLines > 0 && lines.size() + 1 == style.maxLines;
            const bool more = line.textStart() + line.textLength() < paragraph.size() ||
                              p + 1 < paragraphs.size();
            if (last && more) {
                // The cut starts from all the text left in the paragraph, not just this line, so
                // that elidedText has something to shorten. If only later paragraphs are left
                // over, the added " …" still shows that text is missing.
                const QString rest = paragraph.mid(line.textStart()).simplified();
                const QString cut = metrics.elidedText(
                    rest + (p + 1 < paragraphs.size() ? QStringLiteral(" …") : QString()),
                    Qt::ElideRight, width);
                // The width is measured again because the layout's own value belongs to the line
                // before it was cut.
                lines.append({cut, metrics.horizontalAdvance(cut)});
                layout.endLayout();
                return lines;
            }
            const QString piece = paragraph.mid(line.textStart(), line.textLength()).trimmed();
            lines.append({piece, line.naturalTextWidth()});
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines.append({QString(), 0});
    }
    return lines;
}

} // namespace

qreal lineAdvance(const TextBlockStyle &style)
{
    // A font of 16 pixels with a line height of 1.5 advances by 24. The font must have its size
    // set in pixels, as textFont does, because pixelSize() is -1 for a size in points.
    if (style.lineHeight > 0)
        return style.lineHeight * style.font.pixelSize();
    return QFontMetricsF(style.font).lineSpacing();
}

qreal textBlockHeight(const QString &text, const TextBlockStyle &style, qreal width)
{
    if (text.isEmpty())
        return 0;
    // One line whatever the width: nothing to break.
    if (style.maxLines == 1)
        return std::ceil(lineAdvance(style));
    // Rounding up keeps the last line from being clipped: three lines of 22.4 pixels need 67.2 and
    // report 68. paintTextBlock returns the unrounded sum.
    return std::ceil(breakLines(text, style, std::max<qreal>(1, width)).size() *
                     lineAdvance(style));
}

qreal paintTextBlock(QPainter &painter, const QRectF &box, const QString &text,
                     const TextBlockStyle &style)
{
    if (text.isEmpty())
        return 0;
    // Only the width of the box limits the text; lines past its bottom edge are still drawn.
    const QList<Line> lines = breakLines(text, style, std::max<qreal>(1, box.width()));
    const QFontMetricsF metrics(style.font);
    const qreal advance = lineAdvance(style);
    // The glyphs sit in the middle of each line box, as a taller line height spreads evenly.
    const qreal baselineInLine = (advance - metrics.height()) / 2 + metrics.ascent();
    painter.save();
    painter.setFont(style.font);
    painter.setPen(style.color);
    qreal y = box.top();
    for (const Line &line : lines) {
        // A 120-pixel line in a 200-pixel box starts 40 pixels in when centred and 80 when
        // right-aligned.
        qreal x = box.left();
        if (style.alignment & Qt::AlignHCenter)
            x += (box.width() - line.width) / 2;
        else if (style.alignment & Qt::AlignRight)
            x += box.width() - line.width;
        painter.drawText(QPointF(x, y + baselineInLine), line.text);
        y += advance;
    }
    painter.restore();
    return y - box.top();
}

} // namespace velmora
