#include "log-text.hpp"

namespace {

const char replacement[] = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte)
{
	return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of text, or 0 with the length of its longest valid
// beginning in prefix, which U+FFFD replaces as one (Unicode's "maximal subpart" practice).
std::size_t sequenceLength(const unsigned char *text, std::size_t left, std::size_t &prefix)
{
	const unsigned char lead = text[0];
	prefix = 1;
	if (lead < 0x80)
		return 1;
	std::size_t length;
	unsigned char low = 0x80, high = 0xBF; // the range of the second byte
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		if (lead == 0xE0)
			low = 0xA0; // no overlong forms
		else if (lead == 0xED)
			high = 0x9F; // no UTF-16 surrogates
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		if (lead == 0xF0)
			low = 0x90;
		else if (lead == 0xF4)
			high = 0x8F; // nothing above U+10FFFF
	} else {
		return 0;
	}
	for (std::size_t index = 1; index < length; index++) {
		if (index >= left)
			return 0;
		const unsigned char byte = text[index];
		if (index == 1 ? byte < low || byte > high : !isContinuation(byte))
			return 0;
		prefix = index + 1;
	}
	return length;
}

bool isControl(unsigned char byte)
{
	return byte < 0x20 || byte == 0x7F;
}

void appendEscaped(std::string &out, unsigned char byte)
{
	static const char digits[] = "0123456789ABCDEF";
	switch (byte) {
	case '\n':
		out += "\\n";
		return;
	case '\r':
		out += "\\r";
		return;
	case '\t':
		out += "\\t";
		return;
	default:
		out += "\\x";
		out += digits[byte >> 4];
		out += digits[byte & 0x0F];
	}
}

// Both forms in one pass; escaping only applies to the single bytes of the control characters.
std::string cleaned(const std::string &text, bool escapeControls)
{
	std::string out;
	out.reserve(text.size());
	const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
	for (std::size_t index = 0; index < text.size();) {
		std::size_t prefix;
		const std::size_t length = sequenceLength(bytes + index, text.size() - index, prefix);
		if (length == 0) {
			out += replacement;
			index += prefix;
		} else if (escapeControls && length == 1 && isControl(bytes[index])) {
			appendEscaped(out, bytes[index]);
			index++;
		} else {
			out.append(text, index, length);
			index += length;
		}
	}
	return out;
}

} // namespace

std::string validUtf8(const std::string &text)
{
	return cleaned(text, false);
}

std::string logText(const std::string &text)
{
	return cleaned(text, true);
}

bool hasControlCharacter(const std::string &text)
{
	for (const char byte : text) {
		const auto value = static_cast<unsigned char>(byte);
		if (value != 0 && isControl(value))
			return true;
	}
	return false;
}
