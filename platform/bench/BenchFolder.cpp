/*
 * Makes a process-specific temporary folder on construction and deletes it on destruction.
 */
#include "BenchFolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

CBenchFolder::CBenchFolder(const std::string& name)
    : m_path((std::filesystem::temp_directory_path() /
              ("vorn_" + name + "_" + std::to_string(::getpid())))
                 .string()) {
    // A folder left under the same name is reused with its contents.
    std::filesystem::create_directories(m_path);
}

CBenchFolder::~CBenchFolder() {
    // Without this argument remove_all could throw, and a throwing destructor ends the program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}
