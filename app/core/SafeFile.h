// A file written under a temporary name beside its target and renamed into place only when the
// whole write succeeded, so a failed save never destroys or truncates the previous file.
#pragma once

#include <cstddef>
#include <string>

class CSafeFileWriter {
public:
    CSafeFileWriter() = default;
    CSafeFileWriter(const CSafeFileWriter&) = delete;
    CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~CSafeFileWriter();

    // Creates a new, empty temporary file in the target's folder. False when it cannot be made
    // (missing or unwritable folder, empty path).
    bool Open(const std::string& path);
    const std::string& TempPath() const { return temp_; }
    // Writes all bytes to the temporary file; false on any failure (a full disk included).
    bool Write(const void* data, std::size_t size);
    // Closes the temporary file, so another writer (libtiff) can open it by name.
    bool CloseFile();
    // Closes the temporary file and renames it onto the target, keeping an existing target's
    // permissions. False (and the target untouched) on failure.
    bool Commit();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
};
