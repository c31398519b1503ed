#pragma once

class QVBoxLayout;
class QWidget;

// While the started programs cannot be recorded, one line of the owner's layout, at that place, says so. It is made
// when first needed, so that a window whose saves succeed lays out as it always has.
void showRecordingProblem(QWidget *owner, QVBoxLayout *layout, int place);
