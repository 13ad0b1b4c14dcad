#pragma once

#include <QAbstractTableModel>

namespace veldry::manager {

class ServerList;

// The server table of the preferences window over the main window's editable copy of the list.
// Columns are identified by their header texts ("Database Server", "User", "Password",
// "Display Name", "Port"); every cell is editable and takes the text as typed. The password column
// never displays its value: a non-empty password shows a fixed-length mask, so not even its length
// shows. UI thread only; the list must outlive the model (setList(nullptr) detaches it).
class ServerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int PasswordColumn = 2;
    // The mask shown for a non-empty password.
    static QString passwordMask();

    explicit ServerTableModel(QObject *parent = nullptr);

    void setList(ServerList *list); // resets the model
    void reload(); // the list changed as a whole (add, remove, load)

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString columnIdentifier(int column);

private:
    ServerList *m_list = nullptr;
};

} // namespace veldry::manager
