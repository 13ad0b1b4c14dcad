#pragma once

#include "PrivConPanel.h"

namespace veldry::manager::privileges {

// The privilege editor window: the editor of PrivConPanel with a server pop-up of its own
// (`dbServerSelection`, item 0 "Choose Database Server...", item i the server entry i - 1). A save
// does not reload the grant tables; the reload's outcome opens the reload sheet. A new window per
// launch; it deletes itself when closed. UI thread only.
class PrivConnectionsController : public PrivConPanel
{
    Q_OBJECT

public:
    explicit PrivConnectionsController(QWidget *parent = nullptr);
    ~PrivConnectionsController() override;

    // Fills the pop-up, shows the window and makes it key; the argument is ignored.
    Q_INVOKABLE bool initWithServer(const QString &serverName);

public slots:
    void loadServerList();
    void activateDoc();
};

} // namespace veldry::manager::privileges
