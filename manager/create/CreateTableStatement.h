#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace veldry::manager::create {

// The table designer's two type lists and the one statement it sends. Nothing here touches a
// server or a widget. Any thread.

struct ColumnType
{
    QString item; // what the Data Type pop-up shows
    QString word; // what the statement says
    bool lengthPart = false; // whether the Length cell is written after the word
    bool addsUnsigned = false;
};

// The 27 items offered while the ExpertMode preference reads "YES", else the 7 basic ones.
const QList<ColumnType> &typeList(bool expert);
QStringList typeItems(bool expert);

// One row of the column grid, as its six cells hold it.
struct ColumnDesign
{
    QString name;
    int type = 0; // index into the list in force
    QString length; // as typed: "10", "10,2", or a member list "'a','b'"
    int notNull = 0; // 0 NULL, 1 NOT NULL
    int options = 0; // 0 none, 1 primary key, 2 auto_increment, 3 both
    QString defaultValue; // empty: no default
};

// The pop-up items of the NULL and Options cells.
QStringList nullItems();
QStringList optionItems();

// "create table `db`.`table` ( ... )". Names are quoted, the default is an escaped literal; the
// Length cell goes in as typed, since it is also where ENUM and SET members are listed. A NULL
// TIMESTAMP column without key or auto_increment option says "null ", since some servers make an
// unqualified timestamp NOT NULL; other columns say nothing for NULL. nullopt when a row's type
// index names no item of the list in force (the preference changed under the window), rather
// than creating a column of another type.
std::optional<QString> createTableStatement(const QString &database,
                                            const QString &table,
                                            const QList<ColumnDesign> &columns,
                                            bool expert);

} // namespace veldry::manager::create
