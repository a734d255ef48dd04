#include "icons.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(iconLog, "velmora.icons", QtWarningMsg)

namespace velmora {

namespace {

// One row of the name table. Rows must be sorted by name in strcmp() order, because find()
// searches them by halves.
struct IconEntry
{
    const char *name;
    char32_t code;
};

struct IconFallback
{
    const char *name;
    const char *standIn;
};

#include "icon_table.inc"

constexpr char32_t kUnknownIcon = 0xe8fd; // help_outline

const IconEntry *find(const QByteArray &name)
{
    const auto begin = std::begin(kIconEntries);
    const auto end = std::end(kIconEntries);
    // This yields the first entry not less than `name`, which may be a different icon or the end,
    // hence the equality test afterwards.
    const auto it =
        std::lower_bound(begin, end, name, [](const IconEntry &entry, const QByteArray &key) {
            return std::strcmp(entry.name, key.constData()) < 0;
        });
    if (it != end && name == it->name)
        return it;
    return nullptr;
}

const IconEntry *findWithVariant(QStringView name)
{
    // The full name goes first, so an icon listed with its suffix keeps its own glyph.
    const QByteArray key = name.toLatin1();
    if (const IconEntry *entry = find(key))
        return entry;
    // Anchored at the end, so one suffix is cut: "home_outlined" becomes "home".
    static const QRegularExpression variant(QStringLiteral("_(outlined|outline|rounded|sharp)$"));
    QString base = name.toString();
    base.remove(variant);
    // An equal length means nothing was cut, and a second search would only repeat the first.
    if (base.size() != name.size())
        return find(base.toLatin1());
    return nullptr;
}

// Keeps the name and colours rather than pixels, so the icon is drawn afresh at whatever size is
// asked for. The QIcon it is handed to owns it.
class GlyphIconEngine final : public QIconEngine
{
public:
    GlyphIconEngine(QString name, QColor color, QColor disabledColor, int trailingGap = 0)
        : m_name(std::move(name))
        , m_color(color)
        , m_disabledColor(disabledColor)
        , m_trailingGap(trailingGap)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QColor color =
            mode == QIcon::Disabled && m_disabledColor.isValid() ? m_disabledColor : m_color;
        // The gap is taken from the right, which moves the glyph left: a 22 × 18 rect with a gap
        // of 4 leaves an 18 × 18 square.
        const QRect glyph = rect.adjusted(0, 0, -m_trailingGap, 0);
        Icons::paint(*painter, glyph, m_name, color, std::min(glyph.width(), glyph.height()));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, so it is cleared before the glyph is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override
    {
        return new GlyphIconEngine(m_name, m_color, m_disabledColor, m_trailingGap);
    }

private:
    QString m_name;
    QColor m_color;
    QColor m_disabledColor;
    int m_trailingGap = 0;
};

} // namespace

char32_t Icons::codePoint(QStringView name)
{
    if (const IconEntry *entry = findWithVariant(name))
        return entry->code;
    const QByteArray key = name.toLatin1();
    for (const IconFallback &fallback : kIconFallbacks) {
        if (key == fallback.name && *fallback.standIn)
            return codePoint(QString::fromLatin1(fallback.standIn));
    }
    // Painting asks for the code again on each repaint; remembering the reported names keeps the
    // log to one warning per name.
    static QSet<QString> reported;
    if (!reported.contains(name.toString())) {
        reported.insert(name.toString());
        qCWarning(iconLog) << "no icon named" << name.toString();
    }
    return kUnknownIcon;
}

bool Icons::inFont(QStringView name)
{
    return findWithVariant(name) != nullptr;
}

QString Icons::glyph(QStringView name)
{
    const char32_t code = codePoint(name);
    return QString::fromUcs4(&code, 1);
}

QString Icons::family()
{
    // Runs once. A failed load is remembered too, so the warning is not repeated and the fallback
    // family name stays in use.
    static const QString loaded = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/velmora/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCWarning(iconLog) << "the embedded icon font could not be loaded";
            return QStringLiteral("Material Icons");
        }
        return families.constFirst();
    }();
    return loaded;
}

QFont Icons::font(qreal pixelSize)
{
    QFont font(family());
    // Qt does not accept a pixel size of 0 or less, so tiny sizes become 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    // A missing glyph must not be borrowed from a text font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void Icons::paint(QPainter &painter, const QRectF &box, QStringView name, const QColor &color,
                  qreal size)
{
    painter.save();
    painter.setFont(font(size));
    painter.setPen(color);
    // The font draws every pictogram in an em square that stands on the baseline.
    const qreal em = std::max(1, qRound(size));
    // Text is placed by its left end and baseline, hence half an em left and down from the centre:
    // size 24 in a 48 × 48 box at (0, 0) starts at (12, 36).
    const QPointF origin(box.center().x() - em / 2, box.center().y() + em / 2);
    painter.drawText(origin, glyph(name));
    painter.restore();
}

QIcon Icons::icon(QStringView name, const QColor &color, const QColor &disabledColor)
{
    return QIcon(new GlyphIconEngine(name.toString(), color, disabledColor));
}

QIcon Icons::buttonIcon(QStringView name, const QColor &color, const QColor &disabledColor)
{
    return QIcon(new GlyphIconEngine(name.toString(), color, disabledColor,
                                     kButtonIconSize.width() - kButtonIconSize.height()));
}

} // namespace velmora
