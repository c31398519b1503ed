/*
 * Splits a pattern into literal texts and placeholders, so that filling and matching read it
 * alike. filled joins the pieces with the values; matches walks the text from literal to literal
 * and takes what lies between as values.
 */
#include "keyed-text.hpp"

#include <algorithm>
#include <utility>

namespace {

// A pattern's pieces: its literal texts, each with the placeholder after it (0 after the last).
struct Piece {
	std::string literal;
	int placeholder = 0;
};

bool isPlaceholder(const std::string &pattern, std::size_t at)
{
	return pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' && pattern[at + 1] <= '9';
}

std::vector<Piece> piecesOf(const std::string &pattern)
{
	// Starts with one empty piece, so front() and back() exist even for an empty pattern. "a%2b"
	// gives {"a", 2} and {"b", 0}.
	std::vector<Piece> pieces(1);
	for (std::size_t at = 0; at < pattern.size(); at++) {
		if (isPlaceholder(pattern, at)) {
			pieces.back().placeholder = pattern[++at] - '0';
			pieces.emplace_back();
		} else {
			pieces.back().literal += pattern[at];
		}
	}
	return pieces;
}

} // namespace

std::string filled(const std::string &pattern, const std::vector<std::string> &values)
{
	std::string text;
	for (const Piece &piece : piecesOf(pattern)) {
		text += piece.literal;
		// A placeholder beyond the values given adds nothing.
		if (piece.placeholder > 0 && static_cast<std::size_t>(piece.placeholder) <= values.size())
			text += values[static_cast<std::size_t>(piece.placeholder) - 1];
	}
	return text;
}

bool matches(const std::string &text, const std::string &pattern, std::vector<std::string> &values)
{
	const std::vector<Piece> pieces = piecesOf(pattern);
	if (text.compare(0, pieces.front().literal.size(), pieces.front().literal) != 0)
		return false;
	std::size_t at = pieces.front().literal.size();
	std::vector<std::string> found;
	for (std::size_t index = 0; index + 1 < pieces.size(); index++) {
		const std::string &next = pieces[index + 1].literal;
		const bool last = index + 2 == pieces.size();
		// The last literal is looked for only at the text's end, so the value before it may
		// contain it: "%1." on "a.b." gives "a.b".
		const std::size_t end = last ? text.size() - std::min(next.size(), text.size()) : text.find(next, at);
		if (end == std::string::npos || end < at || text.compare(end, next.size(), next) != 0)
			return false;
		const auto number = static_cast<std::size_t>(pieces[index].placeholder);
		// Placeholders may come in any order: with "%2 %1" the list grows to two at once.
		if (found.size() < number)
			found.resize(number);
		found[number - 1] = text.substr(at, end - at);
		at = end + next.size();
	}
	if (at != text.size())
		return false;
	// Assigned only on a match; a failed one leaves the caller's values untouched.
	values = std::move(found);
	return true;
}
