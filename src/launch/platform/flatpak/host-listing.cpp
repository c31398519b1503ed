#include "launch/platform/flatpak/host-listing.hpp"

#include "launch/platform/flatpak/host-proc-script.hpp"

#include <charconv>

namespace platform::flatpak {

// One record a process, the command line as hex bytes (od's output, which even a hostile argument cannot shape) and
// the executable with its length in bytes before it, as it may hold newlines:
//   boot BOOT-ID
//   process ID PARENT SESSION UID START
//   exe LENGTH BYTES
//   cmdline
//    2f 75 73 72 ...   (none or more lines)
//   .
//   end COUNT
static const char *const listingScript = R"sh(
read -r qm_boot </proc/sys/kernel/random/boot_id || exit 1
printf 'boot %s\n' "$qm_boot"
[ "$1" = executables ] || qm_no_exe=1
shift
qm_count=0
[ $# -gt 0 ] || set -- /proc/[0-9]*
for qm_dir; do
	qm_id=${qm_dir#/proc/}
	[ "$qm_id" != $$ ] || continue
	qm_read "$qm_dir" || continue
	printf 'process %s %s %s %s %s\nexe %s %s\ncmdline\n' "$qm_id" "$qm_ppid" "$qm_sid" "$qm_uid" "$qm_start" \
		${#qm_exe} "$qm_exe"
	[ $qm_kernel -ne 0 ] || od -An -v -tx1 "$qm_dir/cmdline" 2>/dev/null
	printf '.\n'
	qm_count=$((qm_count + 1))
done
printf 'end %s\n' $qm_count
)sh";

std::vector<std::string> hostListingCommand(const std::vector<ProcessId> &only, bool executables)
{
	std::vector<std::string> argv = {"/bin/sh", "-c", std::string(procReaders) + listingScript, "sh",
					 executables ? "executables" : "names"};
	for (const ProcessId id : only)
		argv.push_back("/proc/" + std::to_string(id));
	return argv;
}

namespace {

// Reads the output front to back; every step fails on anything but what the script writes.
class Reader {
public:
	explicit Reader(std::string_view text_) : text(text_) {}

	bool done() const { return text.empty(); }

	bool literal(std::string_view expected)
	{
		if (text.substr(0, expected.size()) != expected)
			return false;
		text.remove_prefix(expected.size());
		return true;
	}

	// Digits only, no sign, no leading zero but for 0 itself, within T.
	template <typename T>
	bool number(T &value)
	{
		size_t digits = 0;
		while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
			++digits;
		if (digits == 0 || (digits > 1 && text[0] == '0'))
			return false;
		const auto parsed = std::from_chars(text.data(), text.data() + digits, value);
		if (parsed.ec != std::errc() || parsed.ptr != text.data() + digits)
			return false;
		text.remove_prefix(digits);
		return true;
	}

	bool bytes(size_t count, std::string &value)
	{
		if (text.size() < count)
			return false;
		value.assign(text.substr(0, count));
		text.remove_prefix(count);
		return true;
	}

	bool line(std::string &value)
	{
		const size_t end = text.find('\n');
		if (end == std::string_view::npos)
			return false;
		value.assign(text.substr(0, end));
		text.remove_prefix(end + 1);
		return true;
	}

	bool startsWith(std::string_view prefix) const { return text.substr(0, prefix.size()) == prefix; }

private:
	std::string_view text;
};

int hexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

// One od line: " xx" groups, at least one.
bool appendHexLine(const std::string &line, std::string &bytes)
{
	if (line.empty() || line.size() % 3 != 0)
		return false;
	for (size_t at = 0; at < line.size(); at += 3) {
		const int high = hexDigit(line[at + 1]);
		const int low = hexDigit(line[at + 2]);
		if (line[at] != ' ' || high < 0 || low < 0)
			return false;
		bytes.push_back(static_cast<char>(high * 16 + low));
	}
	return true;
}

// The kernel ends every argument with a NUL; a process that rewrote its arguments may leave the last one without.
std::vector<std::string> splitArguments(const std::string &bytes)
{
	std::vector<std::string> arguments;
	size_t from = 0;
	while (from < bytes.size()) {
		size_t end = bytes.find('\0', from);
		if (end == std::string::npos)
			end = bytes.size();
		arguments.push_back(bytes.substr(from, end - from));
		from = end + 1;
	}
	return arguments;
}

bool bootIdLine(Reader &reader, std::string &bootId)
{
	if (!reader.literal("boot ") || !reader.line(bootId) || bootId.empty())
		return false;
	for (char c : bootId)
		if (hexDigit(c) < 0 && c != '-')
			return false;
	return true;
}

bool processRecord(Reader &reader, HostProcess &process)
{
	size_t length = 0;
	if (!reader.literal("process ") || !reader.number(process.id) || !reader.literal(" ") ||
	    !reader.number(process.parentId) || !reader.literal(" ") || !reader.number(process.sessionId) ||
	    !reader.literal(" ") || !reader.number(process.userId) || !reader.literal(" ") ||
	    !reader.number(process.started) || !reader.literal("\nexe ") || !reader.number(length) ||
	    !reader.literal(" ") || !reader.bytes(length, process.executable) || !reader.literal("\ncmdline\n"))
		return false;
	if (process.id == 0)
		return false;
	std::string bytes;
	std::string line;
	for (;;) {
		if (!reader.line(line))
			return false;
		if (line == ".")
			break;
		if (!appendHexLine(line, bytes))
			return false;
	}
	process.arguments = splitArguments(bytes);
	return true;
}

} // namespace

std::optional<HostListing> parseHostListing(std::string_view output)
{
	Reader reader(output);
	HostListing listing;
	if (!bootIdLine(reader, listing.bootId))
		return std::nullopt;
	while (reader.startsWith("process ")) {
		HostProcess process;
		if (!processRecord(reader, process))
			return std::nullopt;
		listing.processes.push_back(std::move(process));
	}
	size_t count = 0;
	if (!reader.literal("end ") || !reader.number(count) || !reader.literal("\n") || !reader.done() ||
	    count != listing.processes.size())
		return std::nullopt;
	return listing;
}

} // namespace platform::flatpak
