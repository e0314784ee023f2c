#pragma once
// The framework parameters a user sets: the file "parameters" in the user's
// configuration folder (next to the registry hives; TALMO_HOME moves it),
// one "name=value" a line; empty lines and lines starting with '#' are
// skipped. It may hold secrets (the configuration's "aeskey" and "aesiv"),
// so it must be a regular file of the user that nobody else can read or
// write (0600); anything else is refused, not read.
#include <map>
#include <string>

namespace Talmo::App {

constexpr const char* kParametersFileName = "parameters";

// A parameter's name as it is kept: lower case.
std::string ParameterName(std::string name);

// The file's path in the user's configuration folder.
std::string ParametersFilePath();

// Reads the parameters (names lower-cased). A missing file is no error and
// gives none. False with `error` naming the file and the reason when the
// file is not private, not a regular file, unreadable or has a line that
// is not "name=value".
bool ReadParameters(const std::string& path, std::map<std::string, std::string>& parameters, std::string& error);

// The checks of the configuration's parameters: "aeskey" 32 characters,
// "aesiv" 16. False with `error` naming the parameter when one is set and
// has another length.
bool CheckParameters(const std::map<std::string, std::string>& parameters, std::string& error);

}  // namespace Talmo::App
