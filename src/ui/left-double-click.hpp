#pragma once

class QAbstractItemView;

// Lets only the left button's double click reach the view: Qt reports a double click of any button, and a quick
// second right click, for a row's menu, must not open the row's dialog.
void takeOnlyLeftDoubleClicks(QAbstractItemView *view);
