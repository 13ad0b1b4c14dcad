#pragma once

#include <QImage>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace veldry::manager::navigator {

// The navigator's BLOB panel (`blobWindow_`): a window of its own beside the navigator with the
// field pop-up (`blobFields`), the data type and action pop-ups (`blobDatatype`, `blobAction`),
// the image view (`blobImage`), a line of text under it (`blobInfotext`) and the pin (`blobPin`).
// It reads nothing from a server: it shows the "Stop" image, or an image pasted from the
// clipboard. A child of the navigator window; the navigator answers its pop-ups. UI thread.
class BlobPanel : public QWidget
{
    Q_OBJECT

public:
    // The index of the paste action in `blobAction`.
    static constexpr int PasteAction = 1;

    explicit BlobPanel(QWidget *navigator);

    // The "Stop" image of the program's resources.
    static QImage placeholderImage();

    // "Fields" and then `fields`; the placeholder image and "No Field selected.".
    void showFields(const QStringList &fields);
    int chosenAction() const;
    // Shows an image of the clipboard scaled to fit and "Pasteboard"; false (and nothing changes)
    // when the clipboard holds no image.
    bool pasteFromClipboard();
    // The image the view shows, at its own size.
    QImage shownImage() const { return m_image; }

    bool isPinned() const;
    // Floats above the other windows exactly while pinned.
    void applyPin();
    void present();

signals:
    void pinToggled();
    void fieldChosen();
    void datatypeChosen();
    void actionChosen();
    // The panel's window was closed (its close button): the navigator's BLOB button follows.
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showImage();

    QComboBox *m_fields;
    QComboBox *m_datatype;
    QComboBox *m_action;
    QLabel *m_picture;
    QLabel *m_info;
    QCheckBox *m_pin;
    QImage m_image;
    bool m_scaled = false;
};

} // namespace veldry::manager::navigator
