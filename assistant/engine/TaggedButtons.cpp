/*
 * Finds buttons in a group by their "tag" property and reads or sets their checked state. Lookups
 * search nested children too, and the first match wins when a tag occurs twice.
 */
#include "TaggedButtons.h"

#include <QVariant>

namespace TaggedButtons {

QAbstractButton *cell(const QWidget *group, int tag)
{
    if (!group)
        return nullptr;
    for (QAbstractButton *button : group->findChildren<QAbstractButton *>()) {
        const QVariant value = button->property("tag");
        // An unset property converts to 0, so without isValid() an untagged button would be taken
        // for tag 0.
        if (value.isValid() && value.toInt() == tag)
            return button;
    }
    return nullptr;
}

bool isOn(const QWidget *group, int tag)
{
    const QAbstractButton *button = cell(group, tag);
    return button && button->isChecked();
}

void setOn(QWidget *group, int tag, bool on)
{
    if (QAbstractButton *button = cell(group, tag))
        button->setChecked(on);
}

int selectedTag(const QWidget *group)
{
    if (!group)
        return -1;
    for (QAbstractButton *button : group->findChildren<QAbstractButton *>()) {
        const QVariant value = button->property("tag");
        // Untagged buttons are skipped even when checked, as they have no tag to report.
        if (value.isValid() && button->isChecked())
            return value.toInt();
    }
    return -1;
}

} // namespace TaggedButtons
