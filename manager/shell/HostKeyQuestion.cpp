/*
 * Puts up a window-modal box about an unknown SSH host key and returns while it is open. The click
 * decides the rest: the accepting button passes the key to SshHostKeys::add(), and a failure there
 * opens a second box with the error.
 */
#include "HostKeyQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace veldry::manager {

void HostKeyQuestion::ask(QWidget *window, const db::SshHostKeys::Unknown &key)
{
    // One question per window at a time: the same failure repeated (a second click) asks once.
    if (window && window->findChild<QMessageBox *>(QStringLiteral("sshHostKeyQuestion")))
        return;
    auto *box = new QMessageBox(QMessageBox::Question, QObject::tr("Unknown SSH Server"),
                                db::SshHostKeys::questionText(key), QMessageBox::NoButton, window);
    // ask() searches the window's children for this name, so both strings must stay the same.
    box->setObjectName(QStringLiteral("sshHostKeyQuestion"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *add = box->addButton(QObject::tr("Add Key"), QMessageBox::AcceptRole);
    add->setObjectName(QStringLiteral("sshHostKeyAdd"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("sshHostKeyCancel"));
    box->setDefaultButton(add);
    // The key is captured by value: the click comes after ask() has returned, when the caller's
    // reference may be gone.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, add, key](QAbstractButton *b) {
        if (b != add)
            return;
        QString error;
        if (db::SshHostKeys::add(key, &error))
            return;
        // Parented to the window, since the question box deletes itself once closed, along with
        // its children.
        auto *failed = new QMessageBox(QMessageBox::Warning, QObject::tr("Unknown SSH Server"),
                                       error, QMessageBox::Ok, box->parentWidget());
        failed->setObjectName(QStringLiteral("sshHostKeyNotAdded"));
        failed->setWindowModality(Qt::WindowModal);
        failed->setAttribute(Qt::WA_DeleteOnClose);
        failed->open();
    });
    box->open();
}

} // namespace veldry::manager
