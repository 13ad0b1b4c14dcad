/*
 * Fills a server pop-up from the list and maps the chosen item back to its entry; both sides rely
 * on the placeholder holding index 0.
 */
#include "ServerSelection.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace veldry::manager::create {

void loadServerPopUp(QComboBox *popUp, const ServerList &servers)
{
    if (servers.count() == 0)
        return;
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    popUp->addItem(QStringLiteral("Choose Database Server..."));
    for (int i = 0; i < servers.count(); ++i)
        popUp->addItem(servers.entry(i).displayName);
}

std::optional<ServerEntry> chosenEntry(const QComboBox *popUp, const ServerList &servers)
{
    const int item = popUp->currentIndex();
    // An index of -1, when the pop-up has no selection, ends here too.
    if (item < 1 || item > servers.count())
        return std::nullopt;
    return servers.entry(item - 1);
}

} // namespace veldry::manager::create
