#include "DbaAlert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace veldry::manager::dba {

QMessageBox *openAlert(QWidget *over,
                       const char *name,
                       const QString &title,
                       const QString &message,
                       const QString &about,
                       const QString &defaultButton,
                       const QString &otherButton,
                       std::function<void()> onDefault)
{
    auto *box = new QMessageBox(over);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its window only: what the alert acts on was taken when it opened.
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    box->setInformativeText(about);
    // Names from the server are shown as they are, never read as markup.
    if (auto *aboutLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        aboutLabel->setTextFormat(Qt::PlainText);
    // Return confirms: safe, since the alert acts on what it names, whatever the browser shows
    // by then. Escape cancels.
    QPushButton *confirm = box->addButton(defaultButton, QMessageBox::AcceptRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(confirm);
    if (!otherButton.isEmpty())
        box->setEscapeButton(box->addButton(otherButton, QMessageBox::RejectRole));
    // The message reads as the alert's heading. Through a style sheet, so the box measures the
    // bold text when it lays itself out (a font set on the label is not what it measures).
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"));
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, confirm, onDefault = std::move(onDefault)] {
                         if (box->clickedButton() == confirm && onDefault)
                             onDefault();
                     });
    box->open();
    return box;
}

} // namespace veldry::manager::dba
