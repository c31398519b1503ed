#pragma once

#include <sys/stat.h>

#include <string>

// A fresh folder under /tmp for one test, removed with everything in it afterwards.
class ScratchFolder {
public:
	ScratchFolder();
	~ScratchFolder();
	ScratchFolder(const ScratchFolder &) = delete;
	ScratchFolder &operator=(const ScratchFolder &) = delete;

	// Creates the folder (and its parents) below the scratch folder; returns its full path.
	std::string folder(const std::string &relative);
	// Copies a program to folder/name, executable.
	std::string install(const std::string &program, const std::string &folder, const std::string &name);
	std::string write(const std::string &folder, const std::string &name, const std::string &content,
			  mode_t mode = 0644);

	const std::string path;
};

// A name no other process on the machine bears, so that concurrent test runs never see each other's programs.
std::string uniqueName(const std::string &base);
// The whole file, or empty when it does not exist.
std::string readFile(const std::string &path);
