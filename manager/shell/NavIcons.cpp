/*
 * Draws the navigation icons with QPainter and serves them through a QIcon engine. navIcon() only
 * wraps the kind in an engine; a paint request reaches scaledPixmap(), which looks in QPixmapCache
 * first and otherwise calls render(). That scales a painter to the 32 x 32 canvas and lets the
 * free function paint() pick the shapes, with cylinder(), grid() and key() as shared parts. Shapes
 * drawn later cover earlier ones, so the order of calls within an icon matters.
 */
#include "NavIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

#include <algorithm>

namespace veldry::manager {

namespace {

const QColor ink(0x2e, 0x34, 0x40);
const QColor blue(0x35, 0x84, 0xe4);
const QColor green(0x2e, 0xa0, 0x5a);
const QColor amber(0xe5, 0xa5, 0x0a);
const QColor red(0xc0, 0x1c, 0x28);
const QColor paper(0xfa, 0xfa, 0xfa);

// All drawing happens on a 32 x 32 canvas, scaled to the pixmap.
void cylinder(QPainter &p, const QRectF &r, const QColor &fill)
{
    // Height of the ellipses that make the top and bottom look round. The straight sides stop half
    // a cap short of each end: for a height of 22 the cap is 4.84 and the sides lose 2.42 at each
    // end.
    const qreal cap = r.height() * 0.22;
    QPainterPath body;
    body.moveTo(r.left(), r.top() + cap / 2);
    body.lineTo(r.left(), r.bottom() - cap / 2);
    // arcTo() takes whole degrees, counter-clockwise from the right: from 180 over 180 runs left
    // to right along the bottom, and the later one from 0 runs back along the top.
    body.arcTo(QRectF(r.left(), r.bottom() - cap, r.width(), cap), 180, 180);
    body.lineTo(r.right(), r.top() + cap / 2);
    body.arcTo(QRectF(r.left(), r.top(), r.width(), cap), 0, 180);
    p.setBrush(fill);
    p.drawPath(body);
    p.setBrush(fill.lighter(130));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), cap));
    p.setBrush(Qt::NoBrush);
    // Two bands at a third and two thirds of the height. Just the lower half of each ellipse is
    // drawn, as the back would be hidden. Unlike arcTo(), drawArc() counts in sixteenths of a
    // degree, hence the factor 16.
    for (qreal y : { r.top() + r.height() / 3, r.top() + 2 * r.height() / 3 })
        p.drawArc(QRectF(r.left(), y - cap / 2, r.width(), cap), 180 * 16, 180 * 16);
}

void grid(QPainter &p, const QRectF &r, const QColor &header)
{
    p.setBrush(paper);
    p.drawRoundedRect(r, 2, 2);
    p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() / 4), header);
    // Multiplying before dividing keeps the sum in floating point; `i / 3` alone would be 0. A
    // grid at x 3 and 21 wide gets its lines at 10 and 17.
    for (int i = 1; i < 3; ++i)
        p.drawLine(QPointF(r.left() + r.width() * i / 3, r.top()),
                   QPointF(r.left() + r.width() * i / 3, r.bottom()));
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(r.left(), r.top() + r.height() * i / 4),
                   QPointF(r.right(), r.top() + r.height() * i / 4));
}

// A small key lying on its side, bow at `at`.
void key(QPainter &p, QPointF at, qreal scale)
{
    // The shift and scale must not leak into what the caller draws next. The pen shrinks too: at
    // scale 0.8 a 1.4 wide outline becomes 1.12.
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    p.setBrush(amber);
    p.drawEllipse(QRectF(0, 0, 13, 13));
    p.setBrush(paper);
    p.drawEllipse(QRectF(3.5, 4.5, 4, 4));
    // The path is left open on the side of the bow: filling closes it, but no outline is drawn
    // between bow and shaft.
    QPainterPath shaft;
    shaft.moveTo(12.5, 4.5);
    shaft.lineTo(26, 4.5);
    shaft.lineTo(26, 8.5);
    shaft.lineTo(24, 8.5);
    shaft.lineTo(24, 12);
    shaft.lineTo(21, 12);
    shaft.lineTo(21, 8.5);
    shaft.lineTo(12.5, 8.5);
    p.setBrush(amber);
    p.drawPath(shaft);
    p.restore();
}

// Expects a painter already scaled to the canvas. Cases change pen and brush without restoring
// them, which works because render() uses a new painter for each icon.
void paint(QPainter &p, NavIcon kind)
{
    QPen pen(ink, 1.4);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    switch (kind) {
    case NavIcon::Navigator:
        cylinder(p, QRectF(4, 5, 16, 22), blue);
        grid(p, QRectF(14, 14, 15, 13), blue.lighter(150));
        break;
    case NavIcon::Console:
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(3, 6, 26, 20), 3, 3);
        p.setPen(QPen(QColor(0x8f, 0xf0, 0xa4), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({ QPointF(8, 12), QPointF(12, 16), QPointF(8, 20) }));
        p.drawLine(QPointF(15, 20), QPointF(22, 20));
        break;
    case NavIcon::Dba: {
        p.setBrush(paper);
        p.drawEllipse(QRectF(3, 5, 26, 26));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(green, 3, Qt::SolidLine, Qt::FlatCap));
        // The three arcs join end to end, clockwise because the spans are negative: green from 150
        // to 90 degrees, amber to 40, red to -10. Flat caps stop one colour from running into the
        // next.
        p.drawArc(QRectF(6, 8, 20, 20), 150 * 16, -60 * 16);
        p.setPen(QPen(amber, 3, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(QRectF(6, 8, 20, 20), 90 * 16, -50 * 16);
        p.setPen(QPen(red, 3, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(QRectF(6, 8, 20, 20), 40 * 16, -50 * 16);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // The needle starts at the centre of the arcs and goes 6 right and 6 up, which is 45
        // degrees and so within the amber part.
        p.drawLine(QPointF(16, 18), QPointF(22, 12));
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 18), 2, 2);
        break;
    }
    // The braces confine `shaft` to this case; without them the later labels would jump over its
    // construction, which does not compile.
    case NavIcon::Privileges: {
        p.setBrush(amber);
        p.drawEllipse(QRectF(3, 9, 13, 13));
        p.setBrush(paper);
        p.drawEllipse(QRectF(6.5, 13.5, 4, 4));
        QPainterPath shaft;
        shaft.moveTo(15.5, 13.5);
        shaft.lineTo(29, 13.5);
        shaft.lineTo(29, 17.5);
        shaft.lineTo(27, 17.5);
        shaft.lineTo(27, 21);
        shaft.lineTo(24, 21);
        shaft.lineTo(24, 17.5);
        shaft.lineTo(22, 17.5);
        shaft.lineTo(22, 20);
        shaft.lineTo(19.5, 20);
        shaft.lineTo(19.5, 17.5);
        shaft.lineTo(15.5, 17.5);
        p.setBrush(amber);
        p.drawPath(shaft);
        break;
    }
    case NavIcon::Designer: {
        grid(p, QRectF(3, 5, 21, 18), green.lighter(160));
        QPainterPath pencil; // drawn along the diagonal, tip at the lower left
        pencil.moveTo(14, 29);
        pencil.lineTo(15, 24);
        pencil.lineTo(27, 12);
        pencil.lineTo(31, 16);
        pencil.lineTo(19, 28);
        pencil.closeSubpath();
        p.setBrush(amber);
        p.drawPath(pencil);
        // Sets off the point of the pencil by joining the two corners next to its tip.
        p.drawLine(QPointF(15, 24), QPointF(19, 28));
        break;
    }
    case NavIcon::TablePrivileges:
        grid(p, QRectF(3, 4, 21, 18), blue.lighter(150));
        key(p, QPointF(10, 18), 0.8);
        break;
    case NavIcon::CreateTable:
        grid(p, QRectF(3, 5, 21, 18), blue.lighter(150));
        p.setBrush(green);
        p.drawEllipse(QRectF(17, 17, 13, 13));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Both strokes cross at 23.5, 23.5, the centre of the disc (17 + 13 / 2), and reach 3.5 to
        // each side.
        p.drawLine(QPointF(23.5, 20), QPointF(23.5, 27));
        p.drawLine(QPointF(20, 23.5), QPointF(27, 23.5));
        break;
    case NavIcon::Backup:
        cylinder(p, QRectF(3, 4, 14, 18), blue);
        p.setBrush(amber.lighter(120));
        p.drawRoundedRect(QRectF(14, 17, 16, 12), 2, 2);
        p.drawLine(QPointF(14, 21), QPointF(30, 21));
        p.setPen(QPen(green.darker(110), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(22, 6), QPointF(22, 15));
        p.drawPolyline(QPolygonF({ QPointF(18.5, 11.5), QPointF(22, 15), QPointF(25.5, 11.5) }));
        break;
    case NavIcon::Jobs:
        p.setBrush(paper);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        for (int h = 0; h < 12; ++h) {
            const qreal a = qDegreesToRadians(h * 30.0);
            // One tick per hour, 30 degrees apart. Since y grows downwards, the minus before the
            // cosine puts hour 0 at the top; hour 3 gives a tick from 26 to 27.5 at y 16.
            p.drawLine(QPointF(16 + 10 * qSin(a), 16 - 10 * qCos(a)),
                       QPointF(16 + 11.5 * qSin(a), 16 - 11.5 * qCos(a)));
        }
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(16, 8.5));
        p.setPen(QPen(blue, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(21.5, 19));
        break;
    case NavIcon::Logs: {
        QPainterPath page;
        page.moveTo(7, 3);
        page.lineTo(20, 3);
        page.lineTo(26, 9);
        page.lineTo(26, 29);
        page.lineTo(7, 29);
        page.closeSubpath();
        p.setBrush(paper);
        p.drawPath(page);
        p.drawPolyline(QPolygonF({ QPointF(20, 3), QPointF(20, 9), QPointF(26, 9) }));
        p.setPen(QPen(blue, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The last line ends at 18 instead of 23, like the end of a paragraph. Comparing with 25.0
        // is exact here because y is that same literal.
        for (qreal y : { 13.0, 17.0, 21.0, 25.0 })
            p.drawLine(QPointF(10, y), QPointF(y == 25.0 ? 18 : 23, y));
        break;
    }
    case NavIcon::Preferences:
        for (int i = 0; i < 3; ++i) {
            const qreal y = 8 + i * 8;
            // Knobs sit at 11, 20 and 15 from top to bottom, on tracks at y 8, 16 and 24.
            const qreal knob = (i == 1) ? 20 : (i == 0 ? 11 : 15);
            p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, y), QPointF(28, y));
            p.setPen(QPen(ink, 1.4));
            p.setBrush(i == 1 ? blue : paper);
            p.drawEllipse(QPointF(knob, y), 3.5, 3.5);
        }
        break;
    }
}

QPixmap render(NavIcon kind, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    paint(p, kind);
    return pixmap;
}

// Draws an icon the first time a size of it is asked for (when its button is first painted, not
// when the panel is built) and keeps that picture in the application's pixmap cache, so both
// panels and every later paint take it from there.
class NavIconEngine : public QIconEngine
{
public:
    explicit NavIconEngine(NavIcon kind)
        : m_kind(kind)
    { }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Side in device pixels, from the shorter edge: 24 x 24 at scale 1.5 gives 36, and 22 at
        // 1.25 is cut from 27.5 to 27. The minimum of 1 keeps an empty size from yielding a null
        // pixmap that cannot be painted on.
        const int side = std::max(1, int(std::min(size.width(), size.height()) * scale));
        // The mode belongs in the key, or a disabled picture could be served for an enabled
        // button. The on/off state is left out because it does not affect the drawing.
        const QString key
            = QStringLiteral("veldry-nav-icon-%1-%2-%3").arg(int(m_kind)).arg(side).arg(int(mode));
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        pixmap = render(m_kind, side);
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            // Greyed out (a tool that is not installed) as the style greys any icon.
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        // Lets a 64 pixel picture at scale 2 count as 32 x 32 logical units.
        pixmap.setDevicePixelRatio(scale);
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units, so the device's ratio is needed to draw enough pixels
        // for a sharp result.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    // Reports the largest square that fits, as scaledPixmap() draws squares: 40 x 24 gives 24 x
    // 24.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return { side, side };
    }

    // Suggestions only: scaledPixmap() draws other sizes just as well.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { { 16, 16 }, { 22, 22 }, { 24, 24 }, { 32, 32 }, { 48, 48 }, { 64, 64 } };
    }

    // The kind is the engine's whole state; finished pictures are in the shared pixmap cache, so a
    // clone finds them too.
    QIconEngine *clone() const override { return new NavIconEngine(m_kind); }
    QString key() const override { return QStringLiteral("veldry-nav-icon"); }

private:
    NavIcon m_kind;
};

} // namespace

// QIcon takes ownership of the engine.
QIcon navIcon(NavIcon kind)
{
    return QIcon(new NavIconEngine(kind));
}

} // namespace veldry::manager
