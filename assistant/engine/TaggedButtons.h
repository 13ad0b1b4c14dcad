#pragma once

#include <QAbstractButton>
#include <QWidget>

// Radio groups and check-box groups whose cells carry a "tag" property (an int), as the setup
// panes' window resources lay them out.
namespace TaggedButtons {

QAbstractButton *cell(const QWidget *group, int tag);
bool isOn(const QWidget *group, int tag);
void setOn(QWidget *group, int tag, bool on);
// The tag of the checked cell of a radio group; -1 when none is checked.
int selectedTag(const QWidget *group);

} // namespace TaggedButtons
