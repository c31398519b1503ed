/*
 * Builds D-Bus calls from host commands and signals, and sends each either as a pending call
 * answered on the event loop or as a blocking one. Both ways of starting file the caller's exit
 * callback under the id the helper returns. The slot for the exit signal looks that id up, drops
 * the entry and runs the callback. An end that arrives before its id is known waits in a second
 * map, which both ways of starting check first.
 */
#include "launch/platform/flatpak/host-command-client.hpp"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QCoreApplication>
#include <QDBusUnixFileDescriptor>
#include <QEvent>
#include <QList>
#include <QMap>

#include <sys/wait.h>

namespace platform::flatpak {

using DescriptorMap = QMap<uint, QDBusUnixFileDescriptor>;
using EnvironmentMap = QMap<QString, QString>;

static const QString service = QStringLiteral("org.freedesktop.Flatpak");
static const QString path = QStringLiteral("/org/freedesktop/Flatpak/Development");
static const QString interface = QStringLiteral("org.freedesktop.Flatpak.Development");

// The size plus one takes in the NUL that c_str() guarantees: "ls" travels as three bytes.
static QByteArray terminated(const std::string &text)
{
	return QByteArray(text.c_str(), static_cast<int>(text.size() + 1));
}

// Decodes a waitpid-style status: on Linux 768 (3 << 8) gives 3, and a plain 9 (SIGKILL) gives
// 137. A status that is neither an exit nor a death by signal becomes unknownExit.
static ExitStatus fromWaitStatus(uint waitStatus)
{
	const int status = static_cast<int>(waitStatus);
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		return 128 + WTERMSIG(status);
	return unknownExit;
}

static QDBusMessage hostCommandCall(const HostCommand &command)
{
	QList<QByteArray> argv;
	for (const std::string &argument : command.argv)
		argv.append(terminated(argument));
	// QDBusUnixFileDescriptor duplicates the descriptor, so the caller still owns its own and may
	// close it once the call is made.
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
	return call;
}

static QDBusMessage signalCall(ProcessId id, int signal)
{
	QDBusMessage call =
		QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("HostCommandSignal"));
	// Qt derives the D-Bus signature from the C++ types, hence the casts to uint. The final true
	// selects the whole process group.
	call << uint(id) << uint(signal) << true;
	return call;
}

HostCommandClient::HostCommandClient(QDBusConnection connection_) : connection(std::move(connection_))
{
	// The containers passed through QVariant can be marshalled only once their types are
	// registered, so this comes before any call.
	qDBusRegisterMetaType<QList<QByteArray>>();
	qDBusRegisterMetaType<DescriptorMap>();
	qDBusRegisterMetaType<EnvironmentMap>();
	connection.connect(service, path, interface, QStringLiteral("HostCommandExited"), this,
			   SLOT(onHostCommandExited(uint, uint)));
}

void HostCommandClient::start(const HostCommand &command, std::function<void(const HostStart &)> onStarted,
			      std::function<void(ExitStatus)> onExited)
{
	// As a child of this object, the watcher goes with it, and no answer is handled after the
	// client is destroyed.
	auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(hostCommandCall(command)), this);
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
			// An end already heard is taken out here, so a later process given the same id cannot
			// inherit it; onStarted still comes before onExited.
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
	auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(signalCall(id, signal)), this);
	connect(watcher, &QDBusPendingCallWatcher::finished, this,
		[onDone = std::move(onDone)](QDBusPendingCallWatcher *done) {
			done->deleteLater();
			QDBusPendingReply<> reply = *done;
			onDone(reply.isError() ? reply.error().message().toStdString() : std::string());
		});
}

// The helper's own end is heard on the event loop as a queued call to this object: an end that came while the call
// blocked is delivered after the watch is in place.
HostStart HostCommandClient::startNow(const HostCommand &command, std::function<void(ExitStatus)> onExited,
				      int timeoutMs)
{
	const QDBusReply<uint> reply = connection.call(hostCommandCall(command), QDBus::Block, timeoutMs);
	HostStart start;
	if (!reply.isValid()) {
		start.error = reply.error().message().toStdString();
		return start;
	}
	start.id = reply.value();
	// An entry can exist only if some start() was unanswered when the end came. onExited then runs
	// before this returns, so it must not rely on the caller having the id.
	auto early = earlyExits.find(start.id);
	if (early == earlyExits.end()) {
		exitWatches[start.id] = std::move(onExited);
		return start;
	}
	const ExitStatus status = early->second;
	earlyExits.erase(early);
	onExited(status);
	return start;
}

std::string HostCommandClient::signalGroupNow(ProcessId id, int signal, int timeoutMs)
{
	// A timeout also comes back as an error message, so an empty string means that the helper
	// answered without error.
	const QDBusMessage reply = connection.call(signalCall(id, signal), QDBus::Block, timeoutMs);
	return reply.type() == QDBusMessage::ErrorMessage
		       ? (reply.errorName() + ": " + reply.errorMessage()).toStdString()
		       : std::string();
}

void HostCommandClient::deliverHeardEnds()
{
	// Limited to this object's queued calls, so other objects' events stay in the queue.
	QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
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
	// Moved out and erased first: the callback may start another command and so change the map.
	auto onExited = std::move(watch->second);
	exitWatches.erase(watch);
	onExited(fromWaitStatus(waitStatus));
}

} // namespace platform::flatpak
