// The status text of a window: a text wider than its label is drawn elided, with the whole text
// as tooltip, and the label's text stays whole.
#include "ui/Spinner.h"
#include "ui/StatusLine.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A status row as the windows lay it out: spinner, a label that takes the free width (and no
// more: its size policy ignores its text), and buttons that keep theirs.
struct StatusRow
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel *label = nullptr;
    veldry::ui::StatusLine status;

    explicit StatusRow(int width, int labelStretch = 1)
    {
        auto *layout = new QHBoxLayout(window.get());
        auto *spinner = new veldry::ui::Spinner(window.get());
        spinner->setObjectName("statusProgress");
        label = new QLabel(window.get());
        label->setObjectName("statusText");
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(spinner);
        layout->addWidget(label, labelStretch);
        layout->addWidget(new QPushButton("Create Script…", window.get()));
        layout->addWidget(new QPushButton("Back Up Now", window.get()));
        window->resize(width, window->sizeHint().height());
        window->show();
        status = veldry::ui::StatusLine::forWindow(window.get());
    }
};

QImage drawn(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a plain label of the same size, font and palette draws for `text`.
QImage drawnAs(const QLabel *label, const QString &text)
{
    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setFont(label->font());
    reference.setPalette(label->palette());
    reference.setAlignment(label->alignment());
    reference.setText(text);
    reference.resize(label->size());
    return drawn(&reference);
}

} // namespace

TEST(StatusLine, ALongTextIsElidedWithTheWholeTextAsTooltip)
{
    StatusRow row(420);
    const QString longText = QStringLiteral(
        "The column `made` has a default whose expression a change here would turn into a text: "
        "change it with an SQL statement.");
    row.status.showText(longText);
    EXPECT_EQ(row.label->text(), longText);
    EXPECT_EQ(row.status.text(), longText);
    EXPECT_EQ(row.label->toolTip(), longText);
    const int width = row.label->contentsRect().width();
    ASSERT_GT(width, 20);
    ASSERT_GT(row.label->fontMetrics().horizontalAdvance(longText), width);
    const QString elided = row.label->fontMetrics().elidedText(longText, Qt::ElideRight, width);
    ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
    EXPECT_EQ(drawn(row.label), drawnAs(row.label, elided));

    // A text that fits is drawn as it is, without a tooltip.
    row.status.showText(QStringLiteral("Status: Idle."));
    EXPECT_TRUE(row.label->toolTip().isEmpty());
    EXPECT_EQ(drawn(row.label), drawnAs(row.label, QStringLiteral("Status: Idle.")));

    // Set on the label itself, a long text is drawn the same way; widening the window until it
    // fits takes the tooltip away again.
    row.label->setText(longText);
    EXPECT_EQ(drawn(row.label), drawnAs(row.label, elided));
    EXPECT_EQ(row.label->toolTip(), longText);
    row.window->resize(1500, row.window->height());
    QApplication::processEvents();
    ASSERT_LT(row.label->fontMetrics().horizontalAdvance(longText),
              row.label->contentsRect().width());
    EXPECT_TRUE(row.label->toolTip().isEmpty());
    EXPECT_EQ(drawn(row.label), drawnAs(row.label, longText));
}

TEST(StatusLine, ATooltipOfTheWindowsOwnIsKept)
{
    StatusRow row(300);
    row.label->setToolTip(QStringLiteral("What the backup did last"));
    row.status.showText(QString(200, u'x'));
    EXPECT_EQ(row.label->toolTip(), "What the backup did last");
}

TEST(StatusLine, AReasonShowsBesideItsTextUntilTheNextText)
{
    // The text without a stretch of its own, as the navigator's.
    StatusRow row(520, 0);
    const int widthBefore = row.window->width();
    const QString reason = QStringLiteral(
        "TLS/SSL error: Validation of SSL server certificate failed for the host 127.0.0.1, "
        "whose certificate names other.example");
    row.status.showText(QStringLiteral("Login failed. Check preferences."));
    row.status.showReason(reason);
    QApplication::processEvents();

    QLabel *label = row.status.reasonControl();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->objectName(), "statusReason");
    EXPECT_EQ(row.label->text(), "Login failed. Check preferences.");
    EXPECT_EQ(label->text(), reason);
    EXPECT_EQ(label->toolTip(), reason);
    EXPECT_TRUE(label->isVisible());
    EXPECT_LT(label->font().pointSizeF(), row.label->font().pointSizeF());
    // Right after the text in its row, and a long reason does not widen the window.
    auto *layout = qobject_cast<QBoxLayout *>(row.window->layout());
    EXPECT_EQ(layout->indexOf(label), layout->indexOf(row.label) + 1);
    EXPECT_EQ(row.window->width(), widthBefore);
    EXPECT_GT(label->width(), 0);
    // The text keeps room beside it: "Login failed. Check preferences." is drawn whole.
    EXPECT_GE(row.label->contentsRect().width(),
              row.label->fontMetrics().horizontalAdvance(row.label->text()));

    // Another StatusLine of the window (a later operation) finds it, and its next text clears it.
    veldry::ui::StatusLine later = veldry::ui::StatusLine::forWindow(row.window.get());
    EXPECT_EQ(later.reason(), reason);
    later.showText(QStringLiteral("Accessing Server localhost:3306 with user root"));
    EXPECT_TRUE(row.status.reason().isEmpty());
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(row.window->findChildren<QLabel *>("statusReason").size(), 1);
    EXPECT_EQ(row.label->minimumWidth(), 0) << "the text's own minimum is back";
    EXPECT_EQ(row.label->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);

    // A row too narrow for the whole text: it does not grow the window either.
    StatusRow narrow(330, 0);
    narrow.status.showText(QStringLiteral("Login failed. Check preferences."));
    narrow.status.showReason(reason);
    QApplication::processEvents();
    EXPECT_EQ(narrow.window->width(), 330);
    EXPECT_LE(narrow.window->minimumSizeHint().width(), 330);
    ASSERT_LT(narrow.label->contentsRect().width(),
              narrow.label->fontMetrics().horizontalAdvance(narrow.label->text()));
    EXPECT_EQ(narrow.label->toolTip(), "Login failed. Check preferences.") << "drawn elided";
}

TEST(StatusLine, ATextMeasuredInOneFontIsMeasuredAgainInAnother)
{
    StatusRow row(800);
    const QString text = QStringLiteral("Status: Idle.");
    row.status.showText(text);
    ASSERT_LT(row.label->fontMetrics().horizontalAdvance(text), row.label->contentsRect().width());
    EXPECT_TRUE(row.label->toolTip().isEmpty());
    QFont big = row.label->font();
    big.setPointSizeF(big.pointSizeF() * 12);
    row.label->setFont(big);
    ASSERT_GT(row.label->fontMetrics().horizontalAdvance(text), row.label->contentsRect().width());
    EXPECT_EQ(row.label->toolTip(), text) << "cut in the bigger font";
    row.status.showText(text);
    EXPECT_EQ(row.label->toolTip(), text);
}

// The Stop button a wait shows takes the place kept for it: nothing else in the row moves, and the
// text shown before the wait is drawn during it.
TEST(StatusLine, StopShownForAWaitMovesNothingElse)
{
    StatusRow row(520);
    auto *stop = new QPushButton(QStringLiteral("Stop"), row.window.get());
    stop->setObjectName("stopButton");
    row.window->layout()->addWidget(stop);
    stop->hide();
    veldry::ui::StatusLine status = veldry::ui::StatusLine::forWindow(row.window.get());
    QApplication::processEvents();
    const QRect idle = row.label->geometry();

    struct PaintedTexts : QObject
    {
        QStringList texts;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                texts << static_cast<QLabel *>(watched)->text();
            return false;
        }
    } painted;
    row.label->installEventFilter(&painted);
    const QString accessing = QStringLiteral("Accessing Server localhost:3306 with user root");
    status.startSpinner();
    status.showText(accessing);
    QStringList paintedInWait;
    bool stopShown = false;
    QRect waiting;
    veldry::core::waitUntilDone(
        [&](std::function<void()> done) {
            // As a worker's end arrives, while the window waits.
            QTimer::singleShot(30, row.window.get(), [&, done] {
                paintedInWait = painted.texts;
                stopShown = stop->isVisible();
                waiting = row.label->geometry();
                done();
            });
        },
        status.stopControl([] {}));
    status.stopSpinner();
    row.label->removeEventFilter(&painted);

    EXPECT_TRUE(paintedInWait.contains(accessing)) << paintedInWait.join(u'|').toStdString();
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(waiting, idle);
    EXPECT_TRUE(stop->isHidden());
    QApplication::processEvents();
    EXPECT_EQ(row.label->geometry(), idle);
}
