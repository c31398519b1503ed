#pragma once

#include <QDialog>

#include <vector>

struct Loadout;
class QCheckBox;

// Which outputs' start launches a loadout, and whether their last stop ends what they launched. OK takes the boxes
// into the loadout; an output name this version does not know stays in its list.
class LoadoutTriggersDialog : public QDialog {
	Q_OBJECT

public:
	LoadoutTriggersDialog(Loadout &loadout, QWidget *parent);

private slots:
	void onOk();

private:
	Loadout &loadout;
	std::vector<QCheckBox *> outputBoxes;
	QCheckBox *quitOnStopCheckBox;
};
