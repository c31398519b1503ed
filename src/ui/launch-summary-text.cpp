/*
 * Composes the result lines for launching and quitting from translated patterns.
 */
#include "launch-summary-text.hpp"
#include "locale-texts.hpp"

#include "launch/launch.hpp"

QString launchSummaryText(const LaunchSummary &summary)
{
	QString text = localeText("Summary.Launch", "Started %1, already running %2, failed %3")
			       .arg(summary.started)
			       .arg(summary.alreadyRunning)
			       .arg(summary.failed);
	// Name and reason go into one arg() call, so a "%2" within a name is not replaced by the
	// reason.
	for (const LaunchSummary::Failure &failure : summary.failures)
		text += QStringLiteral(" (%1: %2)")
				.arg(QString::fromStdString(failure.name), shownReason(failure.reason));
	if (summary.waiting > 0)
		text += localeText("Summary.Waiting", ", waiting %1").arg(summary.waiting);
	return text;
}

QString quitSummaryText(std::size_t count, bool ended)
{
	// One program has its own text without a number to fill in: a count of 1 with ended false
	// gives "Ending 1 program" in English.
	const QString programs = count == 1 ? localeText("Summary.OneProgram", "1 program")
					    : localeText("Summary.Programs", "%1 programs").arg(count);
	return (ended ? localeText("Summary.Ended", "Ended %1") : localeText("Summary.Ending", "Ending %1"))
		.arg(programs);
}
