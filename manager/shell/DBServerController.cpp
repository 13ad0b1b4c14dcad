/*
 * Puts the server control form into a main window, connects its controls to slots with empty
 * bodies, and shows it with the command group disabled. The constructor creates only an empty
 * window; initWithServer() supplies the content and brings it to the front.
 */
#include "DBServerController.h"

#include "ui_ControlServer.h"

namespace veldry::manager {

DBServerController::DBServerController(QWidget *parent)
    : QMainWindow(parent)
{
    // Closing deletes the object, so it must be created with new, and a plain pointer kept to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DBServerController"));
}

DBServerController::~DBServerController() = default;

bool DBServerController::initWithServer(const QString &)
{
    // A repeated call keeps the loaded form and does not raise the window; activateDoc() does
    // that.
    if (m_ui)
        return true;
    m_ui = std::make_unique<Ui::ControlServer>();
    auto *content = new QWidget(this);
    m_ui->setupUi(content);
    setCentralWidget(content);
    setWindowTitle(tr("Server Settings"));
    connect(m_ui->controlStartupButton, &QPushButton::clicked, this,
            &DBServerController::controlStartup);
    connect(m_ui->controlShutdownButton, &QPushButton::clicked, this,
            &DBServerController::controlShutdown);
    connect(m_ui->controlReloadButton, &QPushButton::clicked, this,
            &DBServerController::controlReload);
    connect(m_ui->controlRefreshButton, &QPushButton::clicked, this,
            &DBServerController::controlRefresh);
    connect(m_ui->environmentStartupSelector, &QComboBox::activated, this,
            &DBServerController::environmentStartupSelectorChanged);
    // The commands are inert here; greyed out, they do not pretend otherwise.
    m_ui->sqlAdmin->setEnabled(false);
    activateDoc();
    return true;
}

void DBServerController::activateDoc()
{
    show();
    raise();
    activateWindow();
}

void DBServerController::controlStartup() { }
void DBServerController::controlShutdown() { }
void DBServerController::controlReload() { }
void DBServerController::controlRefresh() { }
void DBServerController::environmentStartupSelectorChanged() { }

} // namespace veldry::manager
