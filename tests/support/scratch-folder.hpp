#pragma once

#include <filesystem>
#include <string>

// A fresh folder in the temporary folder for one test, removed with everything in it afterwards. Paths go in and out
// as UTF-8 with forward slashes, the form the configuration holds, on Linux and on Windows alike.
class ScratchFolder {
public:
	ScratchFolder();
	~ScratchFolder();
	ScratchFolder(const ScratchFolder &) = delete;
	ScratchFolder &operator=(const ScratchFolder &) = delete;

	// Creates the folder (and those above it) inside the scratch folder and gives its full path.
	std::string folder(const std::string &relative) const;
	// Copies a program to folder/name, executable.
	std::string install(const std::string &program, const std::string &folder, const std::string &name) const;
	// Writes a file with the permission bits given as in chmod; Windows keeps only whether it may be written.
	std::string write(const std::string &folder, const std::string &name, const std::string &content,
			  unsigned mode = 0644) const;

	const std::string path;
};

std::filesystem::path fromUtf8(const std::string &path);
// The whole file, or empty when it does not exist.
std::string readFile(const std::string &path);
