#include "program-state-text.hpp"

#include "launch/launch.hpp"

#include <QtMath>

QString programStateText(const EntryStatus &status)
{
	switch (status.state) {
	case ProgramState::Waiting:
		return QStringLiteral("Waiting (starts in %1 s)").arg(qCeil(status.secondsToStart));
	case ProgramState::Disabled:
		return QStringLiteral("Disabled");
	case ProgramState::Running:
		return status.reason.empty()
			       ? QStringLiteral("Running")
			       : QStringLiteral("Running (%1)").arg(QString::fromStdString(status.reason));
	case ProgramState::RunningNotOurs:
		return QStringLiteral("Running, not started by Quickmuster");
	case ProgramState::Stopping:
		return QStringLiteral("Stopping");
	case ProgramState::Opened:
		return QStringLiteral("Opened");
	case ProgramState::Failed:
		return QStringLiteral("Failed: ") + QString::fromStdString(status.reason);
	case ProgramState::FileMissing:
		return QStringLiteral("File missing");
	case ProgramState::NotRunning:
		break;
	}
	return QStringLiteral("Not running");
}
