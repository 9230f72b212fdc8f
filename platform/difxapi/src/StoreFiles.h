// What every part of the driver store shares: the paths of its files, the errors of those that
// it cannot use, and the helpers that read and name its files and their values.
#pragma once

#include "StoreLog.h"

#include "plat/files.h"
#include "plat/profile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace difx {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

std::string Lower(std::string s);

// The Windows directory (with '/' as separator) and the store's files and folders in it.
std::string WinDir();
std::string StoreFile();
std::string DevicesFile();
std::string InfFolder();
std::string DriversFolder();
std::string HiveFile();
// The store folder of a journal's tag: "inf" or "drivers".
std::string StoreFolder(const std::string& tag);

std::string Hex(std::uint32_t v);

// The errors of the store's paths, logged naming them (StoreLog.h).
std::uint32_t FirstFault(const std::vector<std::pair<std::string, bool>>& paths, bool write);
std::uint32_t StoreFoldersOutside();

std::uint32_t UnwritableError(const std::string& path);

// Store values, escaped where they would not read back as written.
std::string StoreValue(const std::string& text);
std::string ReadStoreValue(const plat::ProfileSnapshot& store, const std::string& section,
                           const std::string& key);

std::string FullPath(const std::string& path);
bool IsRegularFile(const std::string& path);
bool Exists(const std::string& path);
std::optional<std::string> ReadText(const std::string& path);
std::vector<std::string> Split(const std::string& s, char sep);
bool IsPlainName(const std::string& name);

// A file's identity as the journal names it ("-": no file; "?": no regular file or unreadable).
std::string IdentityOf(const std::string& path);
bool IsIdentity(const std::string& id);

}  // namespace difx
