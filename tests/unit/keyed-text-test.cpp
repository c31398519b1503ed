// Texts made outside the windows from keyed patterns: filled in one pass, and taken apart again into the values they
// were filled with, so that a window can show them in another language; the reasons of a failed entry among them.
#include "config/config-file.hpp"
#include "launch/failure-reasons.hpp"
#include "locale/keyed-text.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Values = std::vector<std::string>;

std::optional<Values> valuesIn(const std::string &text, const std::string &pattern)
{
	Values values;
	if (!matches(text, pattern, values))
		return std::nullopt;
	return values;
}

// The first of the patterns the text matches, as a window picks it.
std::optional<std::pair<std::string, Values>> kindOf(const std::string &text, const std::vector<KeyedText> &patterns)
{
	for (const KeyedText &pattern : patterns) {
		if (auto values = valuesIn(text, pattern.english))
			return std::make_pair(std::string(pattern.key), *values);
	}
	return std::nullopt;
}

} // namespace

TEST(KeyedText, FillsEachPlaceholderOnceAndTakesTheTextApartAgain)
{
	const struct {
		const char *pattern;
		Values values;
		const char *text;
	} cases[] = {
		{"file not found", {}, "file not found"},
		{"error %1", {"2"}, "error 2"},
		{"exited at once with code %1: %2",
		 {"3", "bind: port 8080: in use"},
		 "exited at once with code 3: bind: "
		 "port 8080: in use"},
		{"kept as %1. Saving writes a new one.",
		 {"/a. b/c.bak"},
		 "kept as /a. b/c.bak. Saving writes a new one."},
		{"%2 before %1", {"one", "two"}, "two before one"},
		{"a value's own %1 stays", {"%1 and %2"}, "a value's own %1 and %2 stays"},
		{"empty %1.", {""}, "empty ."},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.pattern);
		EXPECT_EQ(filled(test.pattern, test.values), test.text);
		EXPECT_EQ(valuesIn(test.text, test.pattern), test.values);
	}
}

TEST(KeyedText, ATextThatIsNotThePatternFilledDoesNotMatch)
{
	const struct {
		const char *pattern;
		const char *text;
	} cases[] = {
		{"file not found", "file not found at all"},
		{"file not found", "no file not found"},
		{"error %1", "errors 2"},
		{"exited at once with code %1: %2", "exited at once with code 3"},
		{"kept as %1. Saving writes a new one.", "kept as /a.bak. Saving writes"},
		{"%1 and %1.", "x"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(std::string(test.pattern) + " / " + test.text);
		EXPECT_EQ(valuesIn(test.text, test.pattern), std::nullopt);
	}
}

// Every reason the launcher makes reads back as the pattern it was made of, with its values, so a window can show it
// in any language; one a pattern of fewer values could also match is taken for the right one.
TEST(KeyedText, EveryFailureReasonIsOfItsOwnPattern)
{
	using Kind = std::pair<std::string, Values>;
	const struct {
		std::string reason;
		Kind kind;
	} cases[] = {
		{startFailureReason(2), {"Reason.FileNotFound", {}}},
		{startFailureReason(5), {"Reason.PermissionDenied", {}}},
		{startFailureReason(31), {"Reason.NoApplication", {}}},
		{startFailureReason(1234), {"Reason.Error", {"1234"}}},
		{openerFailureReason(2), {"Reason.FileNotFound", {}}},
		{openerFailureReason(3), {"Reason.NoApplication", {}}},
		{openerFailureReason(4), {"Reason.Error", {"4"}}},
		{exitedAtOnceReason(3), {"Reason.ExitedAtOnce", {"3"}}},
		{exitedAtOnceReason(0xC0000135), {"Reason.ExitedAtOnce", {"0xC0000135"}}},
		{exitedAtOnceReason(1, "cannot bind: port 8080"),
		 {"Reason.ExitedAtOnceWithLine", {"1", "cannot bind: port 8080"}}},
		{endedTooOftenReason(6, 10), {"Reason.EndedTooOften", {"6", "10"}}},
		{startedForReason("Stream"), {"Reason.StartedFor", {"Stream"}}},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.reason);
		EXPECT_EQ(kindOf(test.reason, failureReasonTexts()), test.kind);
	}
	// The Linux backend's word of its own, which the scripted platform does not give.
	EXPECT_EQ(kindOf("too many open files", failureReasonTexts()), (Kind{"Reason.TooManyFiles", {}}));
}

TEST(KeyedText, EachNoticeOfConfigJsonIsOfItsOwnPattern)
{
	const std::vector<KeyedText> &notices = configNoticeTexts();
	for (std::size_t index = 0; index < notices.size(); index++) {
		SCOPED_TRACE(notices[index].key);
		const std::string notice = filled(notices[index].english, {"/home/me/config.json.bak"});
		const auto kind = kindOf(notice, notices);
		ASSERT_NE(kind, std::nullopt);
		EXPECT_EQ(kind->first, notices[index].key) << "a pattern before it takes its text";
	}
}
