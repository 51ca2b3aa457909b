#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Log files packed for sending: a tar archive (ustar) of the files under the names given,
// compressed as one gzip stream. zlib is loaded when the first package is made.
//
// nullopt when a file cannot be read or the library is missing, with the reason in `whyNot`.
std::optional<std::string>
packLogFiles(const std::vector<std::pair<std::string, std::filesystem::path>>& files,
             std::string* whyNot = nullptr);

// The tar archive alone (for tests and for the packer).
std::optional<std::string>
tarArchive(const std::vector<std::pair<std::string, std::filesystem::path>>& files,
           std::string* whyNot = nullptr);
// `data` as one gzip stream; nullopt when zlib cannot be loaded.
std::optional<std::string> gzipped(const std::string& data);
// The data of a gzip stream made by gzipped(); nullopt when it is not one (for tests).
std::optional<std::string> gunzipped(const std::string& data);
