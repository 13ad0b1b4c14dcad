#include "PrivConPanel.h"

#include "shell/ServerList.h"

namespace veldry::manager::privileges {

class PrivConPanel::Private
{
public:
    Host host = Host::Embedded;
    std::function<int()> serverSource;
    ui::StatusLine status;
    ServerList servers;
};

PrivConPanel::PrivConPanel(QWidget *parent)
    : PrivConPanel(Host::Embedded, parent)
{ }

PrivConPanel::PrivConPanel(Host host, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->host = host;
}

PrivConPanel::~PrivConPanel() = default;

PrivConPanel::Host PrivConPanel::host() const
{
    return d->host;
}
void PrivConPanel::setServerSource(std::function<int()> selectedEntryIndex)
{
    d->serverSource = std::move(selectedEntryIndex);
}
void PrivConPanel::setStatusLine(const ui::StatusLine &status)
{
    d->status = status;
}
ui::StatusLine PrivConPanel::statusLine() const
{
    return d->status;
}
const ServerList &PrivConPanel::servers() const
{
    return d->servers;
}
bool PrivConPanel::runDBCommand(const QString &)
{
    return false;
}
void PrivConPanel::loadList(const QString &) { }
void PrivConPanel::dbRefresh() { }
void PrivConPanel::hostRefresh() { }
void PrivConPanel::userRefresh() { }
void PrivConPanel::dbServerSelectionChanged() { }
void PrivConPanel::dbFieldsEnabled(bool) { }
void PrivConPanel::hostFieldsEnabled(bool) { }
void PrivConPanel::userFieldsEnabled(bool) { }
void PrivConPanel::dbSwitchChanged() { }
void PrivConPanel::hostSwitchChanged() { }
void PrivConPanel::userSwitchChanged() { }
void PrivConPanel::dbSave() { }
void PrivConPanel::hostSave() { }
void PrivConPanel::userSave() { }
void PrivConPanel::dbDiscard() { }
void PrivConPanel::hostDiscard() { }
void PrivConPanel::userDiscard() { }
void PrivConPanel::dbEntryAdd() { }
void PrivConPanel::hostEntryAdd() { }
void PrivConPanel::userEntryAdd() { }
void PrivConPanel::dbEntryDel() { }
void PrivConPanel::hostEntryDel() { }
void PrivConPanel::userEntryDel() { }
void PrivConPanel::newEntryCreate() { }
void PrivConPanel::newEntryCancel() { }
void PrivConPanel::newEntryHostCreate() { }
void PrivConPanel::newEntryHostCancel() { }
void PrivConPanel::delEntryDelete() { }
void PrivConPanel::delEntryCancel() { }
void PrivConPanel::reloadPrivileges() { }
void PrivConPanel::reloadOK() { }
void PrivConPanel::dbEntrySelected() { }
void PrivConPanel::hostEntrySelected() { }
void PrivConPanel::userEntrySelected() { }

} // namespace veldry::manager::privileges
