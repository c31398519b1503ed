/*
 * Creates the line on the first problem and finds it again by object name on later calls, so
 * repeated calls add no second label.
 */
#include "recording-problem-line.hpp"
#include "locale-texts.hpp"

#include "launch/launch.hpp"

#include <QLabel>
#include <QVBoxLayout>

void showRecordingProblem(QWidget *owner, QVBoxLayout *layout, int place)
{
	const QString text = localeTextOf(recordingProblem(), {recordingProblemText()});
	auto *line = owner->findChild<QLabel *>(QStringLiteral("recordingProblem"));
	if (!line && !text.isEmpty()) {
		line = new QLabel(owner);
		line->setObjectName(QStringLiteral("recordingProblem"));
		line->setTextFormat(Qt::PlainText);
		line->setWordWrap(true);
		layout->insertWidget(place, line);
	}
	// Once made, the label stays in the layout and is merely hidden while there is no problem.
	if (line) {
		line->setText(text);
		line->setVisible(!text.isEmpty());
	}
}
