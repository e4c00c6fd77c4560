#pragma once

class QComboBox;

// Shows at most rows entries in the drop-down of box, with a scroll bar for
// the rest. The desktop style otherwise opens the list of a box that cannot
// be typed into as a menu holding every entry, whatever maxVisibleItems says.
void LimitDropDownRows(QComboBox *box, int rows);

// Typing in a list box that cannot be typed into: the letters typed (case
// ignored; letters typed within the keyboard interval are joined) choose the
// entry equal to them before the longer ones that start with them, so "a"
// finds "A" even where "Ab" comes first in the list. The same single letter
// again steps through the entries that start with it, in list order. A
// change is reported as the user's pick (activated), as the box's own
// typing does.
void installListTyping(QComboBox *box);
