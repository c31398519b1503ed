#include "launch-summary-text.hpp"

#include "launch/launch.hpp"

QString launchSummaryText(const LaunchSummary &summary)
{
	QString text = QStringLiteral("Started %1, already running %2, failed %3")
			       .arg(summary.started)
			       .arg(summary.alreadyRunning)
			       .arg(summary.failed);
	for (const LaunchSummary::Failure &failure : summary.failures)
		text += QStringLiteral(" (%1: %2)")
				.arg(QString::fromStdString(failure.name), QString::fromStdString(failure.reason));
	if (summary.waiting > 0)
		text += QStringLiteral(", waiting %1").arg(summary.waiting);
	return text;
}

QString quitSummaryText(std::size_t count, bool ended)
{
	const QString programs = count == 1 ? QStringLiteral("1 program") : QStringLiteral("%1 programs").arg(count);
	return (ended ? QStringLiteral("Ended %1") : QStringLiteral("Ending %1")).arg(programs);
}
