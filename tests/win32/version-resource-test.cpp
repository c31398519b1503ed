/*
 * Checks the version resource of quickmuster.dll, looked up beside the running test program,
 * against the VERSION_ macros and VENDOR. The fixture reads the whole resource into one buffer
 * before each test, and the tests then look up single values inside that buffer.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define TEXT_OF(value) #value
// The extra level expands the argument first: with VERSION_MAJOR defined as 1 this gives "1",
// while TEXT_OF alone would give "VERSION_MAJOR".
#define TEXT_OF_VALUE(value) TEXT_OF(value)

static const std::string projectVersion =
	TEXT_OF_VALUE(VERSION_MAJOR) "." TEXT_OF_VALUE(VERSION_MINOR) "." TEXT_OF_VALUE(VERSION_PATCH);

static std::wstring modulePath()
{
	wchar_t self[MAX_PATH];
	GetModuleFileNameW(nullptr, self, MAX_PATH);
	std::wstring path = self;
	// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, leaving the bare file
	// name.
	return path.substr(0, path.find_last_of(L"\\/") + 1) + L"quickmuster.dll";
}

static std::string narrow(const wchar_t *wide, UINT length)
{
	std::string text;
	// Stopping at the null keeps the terminator, which VerQueryValueW counts in a string's length,
	// out of the text.
	for (UINT i = 0; i < length && wide[i]; i++)
		text += wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
	return text;
}

class VersionResource : public ::testing::Test {
protected:
	void SetUp() override
	{
		DWORD ignored = 0;
		const DWORD size = GetFileVersionInfoSizeW(modulePath().c_str(), &ignored);
		ASSERT_NE(size, 0u) << "quickmuster.dll has no version resource, error " << GetLastError();
		data.resize(size);
		ASSERT_TRUE(GetFileVersionInfoW(modulePath().c_str(), 0, size, data.data()));
	}

	// The result points into data, so it must not outlive the fixture. The length is in characters
	// for strings, otherwise in bytes.
	const void *query(const std::wstring &path, UINT &length)
	{
		void *value = nullptr;
		length = 0;
		return VerQueryValueW(data.data(), path.c_str(), &value, &length) ? value : nullptr;
	}

	std::vector<unsigned char> data;
};

TEST_F(VersionResource, FixedPartHoldsTheProjectVersion)
{
	UINT length = 0;
	const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(query(L"\\", length));
	ASSERT_NE(fixed, nullptr);
	ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
	EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
	// MAKELONG takes the low word first: version 1.2.3 gives 0x00010002 here and 0x00030000 below.
	const DWORD high = MAKELONG(VERSION_MINOR, VERSION_MAJOR);
	const DWORD low = MAKELONG(0, VERSION_PATCH);
	EXPECT_EQ(fixed->dwFileVersionMS, high);
	EXPECT_EQ(fixed->dwFileVersionLS, low);
	EXPECT_EQ(fixed->dwProductVersionMS, high);
	EXPECT_EQ(fixed->dwProductVersionLS, low);
	EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, StringsNameTheModule)
{
	UINT length = 0;
	const auto *translation = static_cast<const WORD *>(query(L"\\VarFileInfo\\Translation", length));
	ASSERT_NE(translation, nullptr);
	ASSERT_EQ(length, 2 * sizeof(WORD));
	// 1200 is 0x04B0, so this pair names the 040904b0 string block queried below.
	EXPECT_EQ(translation[0], 0x0409);
	EXPECT_EQ(translation[1], 1200);

	struct {
		const wchar_t *name;
		std::string value;
	} const cases[] = {
		{L"FileVersion", projectVersion + ".0"},
		{L"ProductVersion", projectVersion},
		{L"FileDescription", "quickmuster"},
		{L"InternalName", "quickmuster"},
		{L"OriginalFilename", "quickmuster"},
		{L"ProductName", "quickmuster"},
		{L"CompanyName", VENDOR},
		{L"LegalCopyright", std::string("Copyright (C) ") + VENDOR},
	};
	for (const auto &test : cases) {
		const auto *value = static_cast<const wchar_t *>(
			query(std::wstring(L"\\StringFileInfo\\040904b0\\") + test.name, length));
		ASSERT_NE(value, nullptr) << narrow(test.name, 64);
		EXPECT_EQ(narrow(value, length), test.value) << narrow(test.name, 64);
	}
}
