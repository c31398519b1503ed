#include "launch/platform/flatpak/host-command-client.hpp"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMap>

#include <sys/wait.h>

namespace platform::flatpak {

using DescriptorMap = QMap<uint, QDBusUnixFileDescriptor>;
using EnvironmentMap = QMap<QString, QString>;

static const QString service = QStringLiteral("org.freedesktop.Flatpak");
static const QString path = QStringLiteral("/org/freedesktop/Flatpak/Development");
static const QString interface = QStringLiteral("org.freedesktop.Flatpak.Development");

static QByteArray terminated(const std::string &text)
{
	return QByteArray(text.c_str(), static_cast<int>(text.size() + 1));
}

static ExitStatus fromWaitStatus(uint waitStatus)
{
	const int status = static_cast<int>(waitStatus);
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		return 128 + WTERMSIG(status);
	return unknownExit;
}

HostCommandClient::HostCommandClient(QDBusConnection connection_) : connection(std::move(connection_))
{
	qDBusRegisterMetaType<QList<QByteArray>>();
	qDBusRegisterMetaType<DescriptorMap>();
	qDBusRegisterMetaType<EnvironmentMap>();
	connection.connect(service, path, interface, QStringLiteral("HostCommandExited"), this,
			   SLOT(onHostCommandExited(uint, uint)));
}

void HostCommandClient::start(const HostCommand &command, std::function<void(const HostStart &)> onStarted,
			      std::function<void(ExitStatus)> onExited)
{
	QList<QByteArray> argv;
	for (const std::string &argument : command.argv)
		argv.append(terminated(argument));
	DescriptorMap descriptors;
	for (const auto &[number, descriptor] : command.descriptors)
		descriptors.insert(number, QDBusUnixFileDescriptor(descriptor));
	EnvironmentMap environment;
	for (const auto &[name, value] : command.environment)
		environment.insert(QString::fromStdString(name), QString::fromStdString(value));

	QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("HostCommand"));
	// No flags: neither a cleared environment nor the watch on this connection.
	call << terminated(command.folder) << QVariant::fromValue(argv) << QVariant::fromValue(descriptors)
	     << QVariant::fromValue(environment) << uint(0);
	auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
	++pendingStarts;
	connect(watcher, &QDBusPendingCallWatcher::finished, this,
		[this, onStarted = std::move(onStarted),
		 onExited = std::move(onExited)](QDBusPendingCallWatcher *done) {
			done->deleteLater();
			--pendingStarts;
			QDBusPendingReply<uint> reply = *done;
			HostStart start;
			if (reply.isError()) {
				start.error = reply.error().message().toStdString();
				onStarted(start);
				return;
			}
			start.id = reply.value();
			auto early = earlyExits.find(start.id);
			if (early == earlyExits.end()) {
				exitWatches[start.id] = onExited;
				onStarted(start);
				return;
			}
			const ExitStatus status = early->second;
			earlyExits.erase(early);
			onStarted(start);
			onExited(status);
		});
}

void HostCommandClient::signalGroup(ProcessId id, int signal, std::function<void(const std::string &)> onDone)
{
	QDBusMessage call =
		QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("HostCommandSignal"));
	call << uint(id) << uint(signal) << true;
	auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
	connect(watcher, &QDBusPendingCallWatcher::finished, this,
		[onDone = std::move(onDone)](QDBusPendingCallWatcher *done) {
			done->deleteLater();
			QDBusPendingReply<> reply = *done;
			onDone(reply.isError() ? reply.error().message().toStdString() : std::string());
		});
}

void HostCommandClient::onHostCommandExited(uint id, uint waitStatus)
{
	auto watch = exitWatches.find(id);
	if (watch == exitWatches.end()) {
		// The end may be read before the answer that names the process; any other is of another client here.
		if (pendingStarts > 0)
			earlyExits[id] = fromWaitStatus(waitStatus);
		return;
	}
	auto onExited = std::move(watch->second);
	exitWatches.erase(watch);
	onExited(fromWaitStatus(waitStatus));
}

} // namespace platform::flatpak
