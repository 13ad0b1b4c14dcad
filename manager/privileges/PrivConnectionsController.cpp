/*
 * Puts the editor in a window of its own, with a combo box as the source of its server choice. The
 * constructor wires the box to the base class, which must already have built it. initWithServer
 * then fills the box and shows the window.
 */
#include "PrivConnectionsController.h"

#include "db/ServerList.h"

#include <QComboBox>

namespace veldry::manager::privileges {

PrivConnectionsController::PrivConnectionsController(QWidget *parent)
    : PrivConPanel(Host::Window, parent)
{
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *popUp = findChild<QComboBox *>(QStringLiteral("dbServerSelection"));
    // Item 0 is the placeholder: index 3 means server entry 2, while 0 or no current item (-1)
    // gives -1.
    setServerSource([popUp] { return popUp->currentIndex() > 0 ? popUp->currentIndex() - 1 : -1; });
    connect(popUp, &QComboBox::activated, this, &PrivConPanel::dbServerSelectionChanged);
}

PrivConnectionsController::~PrivConnectionsController() = default;

bool PrivConnectionsController::initWithServer(const QString &)
{
    loadServerList();
    resize(860, 600);
    activateDoc();
    return true;
}

void PrivConnectionsController::loadServerList()
{
    const ServerList &list = servers();
    if (list.count() == 0)
        return;
    auto *popUp = findChild<QComboBox *>(QStringLiteral("dbServerSelection"));
    const QSignalBlocker quiet(popUp);
    popUp->clear();
    popUp->addItem(QStringLiteral("Choose Database Server..."));
    for (int i = 0; i < list.count(); ++i)
        popUp->addItem(list.entry(i).displayName);
}

void PrivConnectionsController::activateDoc()
{
    show();
    raise();
    activateWindow();
}

} // namespace veldry::manager::privileges
