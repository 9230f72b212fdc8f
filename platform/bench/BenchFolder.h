// A folder of a benchmark's own in the temporary folder, named after the program and its process,
// and removed with everything in it when the object goes (for a function-local static: at exit).
#pragma once

#include <string>

class CBenchFolder {
public:
    explicit CBenchFolder(const std::string& name);
    ~CBenchFolder();
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
