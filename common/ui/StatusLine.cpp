#include "StatusLine.h"

#include "Spinner.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace veldry::ui {

namespace {

// A status text wider than its label (one squeezed between buttons, or given no more width
// than the window has) would be cut at the label's edge, mid-word and without a sign that there
// is more. Such a text is drawn elided instead, each line ending in "…", and the label's tooltip
// holds the whole text. The label's `text` stays the whole text throughout.
class ElidedStatusText : public QObject
{
public:
    static void attachTo(QLabel *label)
    {
        if (label->property(AttachedProperty).toBool())
            return;
        label->setProperty(AttachedProperty, true);
        label->installEventFilter(new ElidedStatusText(label));
    }
    // Sets or clears the tooltip for the text and width the label has now.
    static void update(QLabel *label)
    {
        const bool cut = isCut(label);
        const QString own = label->property(ToolTipProperty).toString();
        if (cut && label->toolTip() != label->text()) {
            if (label->toolTip().isEmpty() || label->toolTip() == own) {
                label->setToolTip(label->text());
                label->setProperty(ToolTipProperty, label->text());
            }
        } else if (!cut && !own.isEmpty() && label->toolTip() == own) {
            label->setToolTip(QString());
            label->setProperty(ToolTipProperty, QString());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *label = static_cast<QLabel *>(watched);
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
            update(label);
            break;
        case QEvent::Paint:
            // The text may have been set on the label directly rather than through showText().
            update(label);
            if (isCut(label)) {
                paintElided(label);
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr const char *AttachedProperty = "veldryElidedStatusText";
    static constexpr const char *ToolTipProperty = "veldryElidedStatusToolTip";

    using QObject::QObject;

    QString m_measuredText;
    QFont m_measuredFont;
    int m_widest = 0;

    static bool isPlain(const QLabel *label)
    {
        return label->textFormat() == Qt::PlainText
            || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
    }
    static QRect textRect(const QLabel *label)
    {
        const int m = label->margin();
        return label->contentsRect().adjusted(m, m, -m, -m);
    }
    // Whether the label will be given the width its text asks for: a label whose width follows
    // its text grows with it (the window's layout makes room at its next pass), unless it or its
    // window cannot grow.
    static bool widensForText(const QLabel *label, int needed)
    {
        if (label->sizePolicy().horizontalPolicy() & QSizePolicy::IgnoreFlag)
            return false;
        // Beside a reason it asks for its width, but gets no more than the row has.
        if (label->property("veldryOwnSizePolicy").isValid())
            return false;
        if (label->maximumWidth() < needed)
            return false;
        const QWidget *window = label->window();
        return !window->isMaximized() && !window->isFullScreen()
            && window->maximumWidth() > window->width();
    }
    // Only plain, unwrapped texts in a frameless label, as status texts are, are drawn here.
    static bool isCut(const QLabel *label)
    {
        if (label->wordWrap() || label->frameShape() != QFrame::NoFrame || !isPlain(label)
            || label->text().isEmpty())
            return false;
        const QRect rect = textRect(label);
        const int widest = widestLine(label);
        return widest > rect.width()
            && !widensForText(label, widest + label->width() - rect.width());
    }
    // The width of the text's widest line in the label's font. A status line is asked on every
    // text it shows and every paint, mostly for the same text: measured once per text and font.
    static int widestLine(const QLabel *label)
    {
        ElidedStatusText *self = nullptr;
        for (QObject *child : label->children()) {
            if ((self = dynamic_cast<ElidedStatusText *>(child)))
                break;
        }
        if (self && self->m_measuredText == label->text() && self->m_measuredFont == label->font())
            return self->m_widest;
        const QFontMetrics metrics = label->fontMetrics();
        int widest = 0;
        for (const QString &line : label->text().split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (self) {
            self->m_measuredText = label->text();
            self->m_measuredFont = label->font();
            self->m_widest = widest;
        }
        return widest;
    }
    static void paintElided(QLabel *label)
    {
        const QRect rect = textRect(label);
        const QFontMetrics metrics = label->fontMetrics();
        QStringList lines = label->text().split(u'\n');
        for (QString &line : lines)
            line = metrics.elidedText(line, Qt::ElideRight, rect.width());
        QPainter painter(label);
        label->style()->drawItemText(&painter, rect,
                                     int(QStyle::visualAlignment(label->layoutDirection(),
                                                                 label->alignment())),
                                     label->palette(), label->isEnabled(),
                                     lines.join(u'\n'), label->foregroundRole());
    }
};

// While a reason is shown, the text asks for the width it needs and the reason takes the rest: a
// text whose policy ignores its width (elided rather than widen the window) would otherwise give
// all of it to the reason. Its minimum stays as small as it was, so the window does not grow.
// Undone when the reason goes.
constexpr auto OwnPolicy = "veldryOwnSizePolicy";
constexpr auto OwnMinimumWidth = "veldryOwnMinimumWidth";

void keepRoomForText(QLabel *text, bool reasonShown)
{
    const bool kept = text->property(OwnPolicy).isValid();
    if (reasonShown == kept)
        return;
    if (reasonShown) {
        text->setProperty(OwnPolicy, QVariant::fromValue(text->sizePolicy()));
        text->setProperty(OwnMinimumWidth, text->minimumWidth());
        QSizePolicy policy = text->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        text->setSizePolicy(policy);
        text->setMinimumWidth(std::max(1, text->minimumWidth()));
    } else {
        text->setSizePolicy(text->property(OwnPolicy).value<QSizePolicy>());
        text->setMinimumWidth(text->property(OwnMinimumWidth).toInt());
        text->setProperty(OwnPolicy, QVariant());
        text->setProperty(OwnMinimumWidth, QVariant());
    }
}

constexpr auto ReasonName = "statusReason";

// The reason label of `text`: the window's own, or one made beside the text in its layout.
QLabel *reasonLabelOf(QLabel *text, bool make)
{
    QWidget *parent = text->parentWidget();
    if (!parent)
        return nullptr;
    // Beside its own text: a window may have more than one status line (a sheet's).
    if (auto *own = parent->findChild<QLabel *>(QString::fromLatin1(ReasonName),
                                                Qt::FindDirectChildrenOnly))
        return own;
    if (!make)
        return nullptr;
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(ReasonName));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    // A long library message must not widen the window: it takes the room there is, elided.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 12);
    label->hide();
    const auto findLayout = [text](QLayout *layout, const auto &self) -> QBoxLayout * {
        if (!layout)
            return nullptr;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->widget() == text)
                return qobject_cast<QBoxLayout *>(layout);
            if (QBoxLayout *inner = self(item->layout(), self))
                return inner;
        }
        return nullptr;
    };
    if (QBoxLayout *box = findLayout(parent->layout(), findLayout))
        box->insertWidget(box->indexOf(text) + 1, label, 1);
    ElidedStatusText::attachTo(label);
    return label;
}

} // namespace

StatusLine::StatusLine(QLabel *text, Spinner *progress, QAbstractButton *stop)
    : m_text(text)
    , m_progress(progress)
    , m_stop(stop)
{
    if (m_text) {
        ElidedStatusText::attachTo(m_text);
        m_reason = reasonLabelOf(m_text, false);
    }
    // The Stop button keeps its place in the status row while hidden: showing it for a wait
    // and hiding it afterwards moves nothing else in the window.
    if (m_stop && !m_stop->sizePolicy().retainSizeWhenHidden()) {
        QSizePolicy policy = m_stop->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_stop->setSizePolicy(policy);
    }
}

StatusLine StatusLine::forWindow(QWidget *window)
{
    if (!window)
        return {};
    return StatusLine(window->findChild<QLabel *>(QStringLiteral("statusText")),
                      window->findChild<Spinner *>(QStringLiteral("statusProgress")),
                      window->findChild<QAbstractButton *>(QStringLiteral("stopButton")));
}

void StatusLine::showText(const QString &text)
{
    if (!m_text)
        return;
    m_text->setText(text);
    ElidedStatusText::update(m_text);
    if (!m_reason)
        m_reason = reasonLabelOf(m_text, false); // made by another StatusLine of the window
    if (m_reason && !m_reason->text().isEmpty()) {
        m_reason->clear();
        m_reason->setToolTip(QString());
        m_reason->hide();
        keepRoomForText(m_text, false);
    }
    m_text->repaint();
}

QString StatusLine::text() const
{
    return m_text ? m_text->text() : QString();
}

void StatusLine::showReason(const QString &reason)
{
    if (!m_text)
        return;
    if (!m_reason)
        m_reason = reasonLabelOf(m_text, !reason.isEmpty());
    if (!m_reason)
        return;
    m_reason->setText(reason);
    m_reason->setToolTip(reason);
    m_reason->setVisible(!reason.isEmpty());
    keepRoomForText(m_text, !reason.isEmpty());
    ElidedStatusText::update(m_reason);
    m_reason->repaint();
}

QString StatusLine::reason() const
{
    if (m_reason)
        return m_reason->text();
    // Made by another StatusLine of the same window.
    const QLabel *label = m_text ? reasonLabelOf(m_text, false) : nullptr;
    return label ? label->text() : QString();
}

void StatusLine::startSpinner()
{
    if (m_progress)
        m_progress->start();
}

void StatusLine::stopSpinner()
{
    if (m_progress)
        m_progress->stop();
}

bool StatusLine::isSpinning() const
{
    return m_progress && m_progress->isRunning();
}

StopControl StatusLine::stopControl(std::function<void()> onStop) const
{
    QWidget *win = window();
    if (!win && m_stop)
        win = m_stop->window();
    StopControl control = veldry::ui::stopControl(m_stop.data(), win, std::move(onStop));
    if (m_stop) {
        // One connection per wait: its context belongs to the control, so it ends with it.
        auto *context = new QObject;
        QObject::connect(m_stop.data(), &QAbstractButton::clicked, context, control.trigger());
        control.adopt(context);
    }
    return control;
}

QWidget *StatusLine::window() const
{
    return m_text ? m_text->window() : nullptr;
}

} // namespace veldry::ui
