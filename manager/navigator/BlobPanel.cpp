/*
 * Shows one image in a tool window, either the placeholder or a picture pasted from the clipboard,
 * and signals what is chosen in its pop-ups. The image is kept at its own size in m_image, and
 * showImage() makes the visible pixmap from it, fitted to the view when m_scaled is set.
 * showFields() goes back to the placeholder and pasteFromClipboard() replaces it; both set the
 * image and the flag before they call showImage().
 */
#include "BlobPanel.h"

#include "FloatingPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstdio>

// Resources of a static library are registered by name, outside any namespace.
static void initNavigatorResources()
{
    // The linker may drop a static library's resources unless they are named like this. Repeated
    // calls are harmless.
    Q_INIT_RESOURCE(navigator);
}

namespace veldry::manager::navigator {

BlobPanel::BlobPanel(QWidget *navigator)
    : QWidget(navigator, Qt::Tool)
{
    initNavigatorResources();
    setObjectName(QStringLiteral("blobWindow_"));
    setWindowTitle(tr("BLOB"));
    // Keeps the keyboard focus in the navigator when the panel appears.
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_fields = new QComboBox(this);
    m_fields->setObjectName(QStringLiteral("blobFields"));
    m_datatype = new QComboBox(this);
    m_datatype->setObjectName(QStringLiteral("blobDatatype"));
    m_datatype->addItems({ tr("Image"), tr("Text"), tr("Binary") });
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("blobAction"));
    // The order is fixed by PasteAction: "Paste Image" has to stay at index 1.
    m_action->addItems({ tr("Choose an Action"), tr("Paste Image") });
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("blobImage"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumSize(120, 120);
    // Otherwise the label would ask for the size of its pixmap, and a large picture would keep the
    // panel from being made smaller.
    m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_picture->setFrameShape(QFrame::StyledPanel);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("blobInfotext"));
    m_info->setAlignment(Qt::AlignCenter);
    m_pin = new QCheckBox(tr("Keep in front"), this);
    m_pin->setObjectName(QStringLiteral("blobPin"));

    auto *choices = new QGridLayout;
    choices->addWidget(new QLabel(tr("Field:"), this), 0, 0);
    choices->addWidget(m_fields, 0, 1);
    choices->addWidget(new QLabel(tr("Type:"), this), 1, 0);
    choices->addWidget(m_datatype, 1, 1);
    choices->addWidget(new QLabel(tr("Action:"), this), 2, 0);
    choices->addWidget(m_action, 2, 1);
    choices->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(m_picture, 1);
    layout->addWidget(m_info);
    layout->addWidget(m_pin);
    resize(320, 380);

    connect(m_pin, &QCheckBox::toggled, this, &BlobPanel::pinToggled);
    // activated comes from the user's choice alone, so refilling a pop-up or resetting its index
    // in code emits nothing.
    connect(m_fields, &QComboBox::activated, this, &BlobPanel::fieldChosen);
    connect(m_datatype, &QComboBox::activated, this, &BlobPanel::datatypeChosen);
    // The action pop-up works as a menu: after the action it shows its title again.
    connect(m_action, &QComboBox::activated, this, [this] {
        // Emitted before the reset, because a receiver reads the index through chosenAction().
        emit actionChosen();
        m_action->setCurrentIndex(0);
    });
    showFields({});
}

// Static and so callable before a panel exists, which is why it registers the resources itself.
QImage BlobPanel::placeholderImage()
{
    initNavigatorResources();
    return QImage(QStringLiteral(":/navigator/Stop"));
}

// Also discards a pasted image. The title takes index 0, so the first field is at index 1.
void BlobPanel::showFields(const QStringList &fields)
{
    m_fields->clear();
    m_fields->addItem(tr("Fields"));
    m_fields->addItems(fields);
    m_info->setText(QStringLiteral("No Field selected."));
    m_image = placeholderImage();
    m_scaled = false;
    showImage();
}

int BlobPanel::chosenAction() const
{
    return m_action->currentIndex();
}

// All tests come before the first change, so a refused paste leaves the picture and its text
// alone.
bool BlobPanel::pasteFromClipboard()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return false;
    // The size in points is the pixels divided by the device pixel ratio: 400 by 200 pixels at
    // ratio 2 print as 200 / 100.
    const QSizeF points = image.deviceIndependentSize();
    std::printf("image: %d / %d\n", qRound(points.width()), qRound(points.height()));
    std::fflush(stdout);
    m_image = image;
    m_scaled = true;
    showImage();
    m_info->setText(QStringLiteral("Pasteboard"));
    return true;
}

// Scales from m_image and not from the last pixmap, so repeated resizing does not blur the
// picture. A 400 by 200 image in a 200 by 200 view becomes 200 by 100.
void BlobPanel::showImage()
{
    QPixmap pixmap = QPixmap::fromImage(m_image);
    // A pasted image fits the view and keeps its proportions; the placeholder keeps its size.
    if (m_scaled && !pixmap.isNull() && m_picture->width() > 2 && m_picture->height() > 2)
        pixmap = pixmap.scaled(m_picture->contentsRect().size(), Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    m_picture->setPixmap(pixmap);
}

// Hiding the panel from code does not come here, so closed() tells of a real close.
void BlobPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void BlobPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_scaled)
        showImage();
}

bool BlobPanel::isPinned() const
{
    return m_pin->isChecked();
}

void BlobPanel::applyPin()
{
    applyPanelPin(this, isPinned());
}

void BlobPanel::present()
{
    presentPanel(this);
}

} // namespace veldry::manager::navigator
