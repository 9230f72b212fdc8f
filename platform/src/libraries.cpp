// Libraries by name (dlopen/dlsym and the built-in stand-ins), the module's FileVersion text,
// the system version and the kernel's OpenVxDHandle stand-in.
#include "plat/folders.h"
#include "plat/setupapi.h"
#include "plat_internal.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

using plat::Handle;

extern "C" {
// C linkage carries no parameter types, so the linker would not notice if one of these
// declarations drifted from its definition; keep both in step.
Handle plat_SetupDiGetClassDevsA(const char*, const char*, void*, std::uint32_t);
int plat_SetupDiEnumDeviceInterfaces(Handle, void*, const char*, std::uint32_t,
                                     plat::SpDeviceInterfaceData*);
int plat_SetupDiGetDeviceInterfaceDetailA(Handle, plat::SpDeviceInterfaceData*,
                                          plat::SpDeviceInterfaceDetailData*, std::uint32_t,
                                          std::uint32_t*, void*);
int plat_SetupDiDestroyDeviceInfoList(Handle);
int plat_SetupDiEnumDeviceInfo(Handle, std::uint32_t, plat::SpDevinfoData*);
int plat_SetupDiGetDeviceRegistryPropertyA(Handle, plat::SpDevinfoData*, std::uint32_t,
                                           std::uint32_t*, unsigned char*, std::uint32_t,
                                           std::uint32_t*);
int plat_SetupDiCallClassInstaller(std::uint32_t, Handle, plat::SpDevinfoData*);
static std::uint32_t plat_OpenVxDHandle(Handle h) { return plat::OpenVxDHandle(h); }
// Turns the bool into an int, so a caller going through the looked-up pointer gets a full int
// result.
static int plat_IsWow64Process(Handle process, int* wow64) {
    return plat::IsWow64Process(process, wow64) ? 1 : 0;
}
}

namespace plat {

// ---------------------------------------------------------------------------------------------
// Built-in stand-ins

namespace {

// The address has lost its type, so a caller must cast it back to the exact signature of the
// function behind it.
struct BuiltinEntry {
    const char* name;
    void* address;
};

struct BuiltinModule {
    const char* name;  // lower case, without ".dll"
    const BuiltinEntry* entries;
    std::size_t count;
};

const BuiltinEntry kSetupApi[] = {
    {"SetupDiGetClassDevsA", reinterpret_cast<void*>(&plat_SetupDiGetClassDevsA)},
    {"SetupDiEnumDeviceInterfaces", reinterpret_cast<void*>(&plat_SetupDiEnumDeviceInterfaces)},
    {"SetupDiGetDeviceInterfaceDetailA",
     reinterpret_cast<void*>(&plat_SetupDiGetDeviceInterfaceDetailA)},
    {"SetupDiDestroyDeviceInfoList", reinterpret_cast<void*>(&plat_SetupDiDestroyDeviceInfoList)},
    {"SetupDiEnumDeviceInfo", reinterpret_cast<void*>(&plat_SetupDiEnumDeviceInfo)},
    {"SetupDiGetDeviceRegistryPropertyA",
     reinterpret_cast<void*>(&plat_SetupDiGetDeviceRegistryPropertyA)},
    {"SetupDiCallClassInstaller", reinterpret_cast<void*>(&plat_SetupDiCallClassInstaller)},
};
const BuiltinEntry kKernel32[] = {
    {"OpenVxDHandle", reinterpret_cast<void*>(&plat_OpenVxDHandle)},
    {"IsWow64Process", reinterpret_cast<void*>(&plat_IsWow64Process)},
};

// The address of an element doubles as the module handle that LoadLibrary returns, so the table
// needs static storage. Names must be lower case, because they are compared with lowered input.
const BuiltinModule kBuiltins[] = {
    {"setupapi", kSetupApi, std::size(kSetupApi)},
    {"kernel32", kKernel32, std::size(kKernel32)},
};

// Guards g_unavailable and g_blocked. It is not recursive, and LoadLibrary releases it before
// dlopen, since a library's constructors run inside that call and may come back here.
std::mutex g_libMutex;
// LoadLibrary looks up module names in this set and GetProcAddress looks up entry point names, so
// a module handle obtained earlier keeps working after its module is switched off.
std::set<std::string> g_unavailable;  // lower-case module names or entry point names

std::string ModuleBaseName(const std::string& name) {
    std::string n = detail::Lower(name);
    // "SETUPAPI.DLL" gives "setupapi", while a bare ".dll" is kept because the size must exceed 4.
    // A directory part is not removed.
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dll") == 0) n.resize(n.size() - 4);
    return n;
}

// Compares pointers without dereferencing the argument, so a dlopen handle can be passed too and
// yields null.
const BuiltinModule* FindBuiltin(const void* module) {
    for (const auto& b : kBuiltins)
        if (module == static_cast<const void*>(&b)) return &b;
    return nullptr;
}

}  // namespace

void SetBuiltinLibraryAvailable(const std::string& name, bool available) {
    std::lock_guard lock(g_libMutex);
    std::string key = ModuleBaseName(name);
    bool isModule = false;
    for (const auto& b : kBuiltins) isModule = isModule || key == b.name;
    // "IsWow64Process" becomes "iswow64process", the form GetProcAddress checks.
    if (!isModule) key = detail::Lower(name);  // an entry point name
    if (available) g_unavailable.erase(key);
    else g_unavailable.insert(key);
}

namespace {

std::set<std::string> g_blocked;  // library names made unavailable by a test

// "VornUSBCmd", "VornUSBCmd.dll", "libVornUSBCmd.so" and a path to it all name "vornusbcmd".
std::string LibraryKey(const std::string& name) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string n = detail::Lower(name.substr(name.find_last_of('/') + 1));
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dll") == 0) n.resize(n.size() - 4);
    if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) n.resize(n.size() - 3);
    // "libVornUSBCmd.so" has become "libvornusbcmd" by now and ends as "vornusbcmd". The size
    // checks keep a name such as "lib" from shrinking to an empty key.
    if (n.size() > 3 && n.compare(0, 3, "lib") == 0) n.erase(0, 3);
    return n;
}

}  // namespace

void SetLibraryAvailable(const std::string& name, bool available) {
    std::lock_guard lock(g_libMutex);
    if (available) g_blocked.erase(LibraryKey(name));
    else g_blocked.insert(LibraryKey(name));
}

// Tries the blocked names, then the built-in modules, then the disk. The result is either a
// pointer into kBuiltins or a dlopen handle; GetProcAddress and FreeLibrary tell them apart with
// FindBuiltin.
void* LoadLibrary(const std::string& name) {
    if (name.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    {
        std::lock_guard lock(g_libMutex);
        if (g_blocked.count(LibraryKey(name))) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    const std::string base = ModuleBaseName(name);
    for (const auto& b : kBuiltins) {
        if (base == b.name) {
            std::lock_guard lock(g_libMutex);
            if (g_unavailable.count(base)) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
            // The cast only fits the void* return type; the entry is constant and must not be
            // written through the handle.
            return const_cast<BuiltinModule*>(&b);
        }
    }
    {
        // The test switch covers libraries on disk too.
        std::lock_guard lock(g_libMutex);
        if (g_unavailable.count(base)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    std::string file;
    // A name with a slash goes to dlopen as it stands, with no prefix or suffix changed.
    if (name.find('/') != std::string::npos) {
        file = name;
    } else {
        std::string stem = name;
        if (stem.size() > 4 && detail::Lower(stem.substr(stem.size() - 4)) == ".dll")
            stem.resize(stem.size() - 4);
        bool isSo = stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".so") == 0;
        // "VornUSBCmd.dll" becomes "libVornUSBCmd.so", while a name ending in ".so" is taken
        // unchanged. The letter case is kept because it matters on disk.
        file = isSo ? stem : "lib" + stem + ".so";
        std::string local = GetProgramDirectory() + "/" + file;
        // A copy beside the program wins. If it exists but fails to load, the search ends here
        // instead of picking up another library of the same name elsewhere.
        if (access(local.c_str(), F_OK) == 0) {
            // RTLD_NOW makes unresolved symbols fail here rather than at a first call, and
            // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded
            // later.
            if (void* h = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    // With no slash in the name, dlopen goes through the loader's own search path.
    if (void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

void* GetProcAddress(void* module, const char* name) {
    if (!module || !name) {
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (const BuiltinModule* b = FindBuiltin(module)) {
        std::lock_guard lock(g_libMutex);
        // The switch ignores case, but the strcmp below does not: "openvxdhandle" is not found
        // even when the entry is available.
        if (!g_unavailable.count(detail::Lower(name))) {
            for (std::size_t i = 0; i < b->count; ++i)
                if (std::strcmp(b->entries[i].name, name) == 0) return b->entries[i].address;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Clears any older loader error, so that a later dlerror would speak of this lookup.
    dlerror();
    void* p = dlsym(module, name);
    if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
    return p;
}

bool FreeLibrary(void* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Built-in modules are static and not counted, so their handles stay usable after being freed.
    if (FindBuiltin(module)) return true;
    if (dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// FileVersion: each module that carries one has an ELF note (name "VORN", type 1) whose
// descriptor is the zero-terminated version text (see vorn_set_file_version in CMake). Notes
// live in the PT_NOTE segments, so the text is found in memory without exported symbols.

namespace {

// The address is the input; the callback fills in the rest.
struct VersionSearch {
    std::uintptr_t address;
    std::string text;
    bool found = false;
};

// Called by dl_iterate_phdr once per loaded module; 0 moves on to the next module and 1 ends the
// walk.
int FindVersionNote(dl_phdr_info* info, std::size_t, void* data) {
    auto* s = static_cast<VersionSearch*>(data);
    bool inside = false;
    for (int i = 0; i < info->dlpi_phnum && !inside; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        // p_vaddr is relative to the load address. With dlpi_addr 0x7000, p_vaddr 0x1000 and
        // p_memsz 0x200, the segment covers 0x8000 up to but not including 0x8200.
        std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        inside = s->address >= start && s->address < start + ph.p_memsz;
    }
    if (!inside) return 0;
    s->found = true;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const auto* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) nh;
            std::memcpy(&nh, p, sizeof nh);
            const unsigned char* name = p + sizeof nh;
            // Name and descriptor are each padded to 4 bytes: a name size of 5 gives (5 + 3) & ~3
            // = 8, so the descriptor starts 8 bytes after the name.
            const unsigned char* desc = name + ((nh.n_namesz + 3u) & ~3u);
            const unsigned char* next = desc + ((nh.n_descsz + 3u) & ~3u);
            // Must come before the name and descriptor are read, since their sizes come from the
            // note itself.
            if (next > end) break;
            // The size 5 counts the terminating zero, which memcmp compares as well.
            if (nh.n_type == 1 && nh.n_namesz == 5 && std::memcmp(name, "VORN", 5) == 0) {
                // Bounded by the descriptor size, so a text without a terminator does not run into
                // the next note.
                std::size_t n = strnlen(reinterpret_cast<const char*>(desc), nh.n_descsz);
                s->text.assign(reinterpret_cast<const char*>(desc), n);
                return 1;
            }
            p = next;
        }
    }
    // The owning module has no such note; the walk still stops, and the text stays empty.
    return 1;
}

}  // namespace

// Returns an empty string both when no loaded module contains the address and when its module has
// no version note.
std::string ModuleFileVersion(const void* addressInModule) {
    VersionSearch s{reinterpret_cast<std::uintptr_t>(addressInModule), {}};
    dl_iterate_phdr(&FindVersionNote, &s);
    return s.text;
}

// ---------------------------------------------------------------------------------------------
// System version

namespace {
std::mutex g_osMutex;
// While false, g_os is ignored and the environment decides.
bool g_osSet = false;
OsVersion g_os{};

OsVersion FromEnvironment() {
    const char* v = std::getenv("VORN_OSVERSION");
    std::string s = v ? detail::Lower(v) : std::string{};
    if (s == "98") return {VER_PLATFORM_WIN32_WINDOWS, 4, 10};
    if (s == "me") return {VER_PLATFORM_WIN32_WINDOWS, 4, 90};
    if (s == "nt4") return {VER_PLATFORM_WIN32_NT, 4, 0};
    if (s == "2000") return {VER_PLATFORM_WIN32_NT, 5, 0};
    if (s == "vista" || s == "vista64") return {VER_PLATFORM_WIN32_NT, 6, 0};
    if (s == "7") return {VER_PLATFORM_WIN32_NT, 6, 1};
    return {VER_PLATFORM_WIN32_NT, 5, 1};  // xp, unset or unknown
}
}  // namespace

OsVersion GetOsVersion() {
    std::lock_guard lock(g_osMutex);
    // The variable is read anew on each call, so a change to it shows until SetOsVersion takes
    // over.
    return g_osSet ? g_os : FromEnvironment();
}

void SetOsVersion(const OsVersion& v) {
    std::lock_guard lock(g_osMutex);
    g_os = v;
    g_osSet = true;
}

void ResetOsVersion() {
    std::lock_guard lock(g_osMutex);
    g_osSet = false;
}

bool IsWow64System() {
    std::lock_guard lock(g_osMutex);
    // A version set by SetOsVersion counts as 32-bit, whatever the environment says. "vista" and
    // "vista64" report the same version and differ only here.
    if (g_osSet) return false;
    const char* v = std::getenv("VORN_OSVERSION");
    return v && detail::Lower(v) == "vista64";
}

Handle GetCurrentProcess() { return kCurrentProcess; }

bool IsWow64Process(Handle process, int* wow64) {
    // The handle is judged first, so a call with both arguments wrong reports the handle. On
    // failure the output is left untouched.
    if (process != kCurrentProcess || !wow64) {
        SetLastError(process != kCurrentProcess ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return false;
    }
    *wow64 = IsWow64System() ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// OpenVxDHandle: the VxD value is the event's handle with the top bits set, so a driver (and a
// test) can tell a converted value from a plain handle.

namespace {
constexpr std::uint32_t kVxdTag = 0xC0000000u;
}

std::uint32_t OpenVxDHandle(Handle event) {
    // A handle with either top bit already set is refused, because VxdHandleToEvent could not
    // restore it; this also stops a value from being converted twice.
    if (!IsValid(event) || (event & kVxdTag) || !detail::LookupHandle(event)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // For example, 0x24 becomes 0xC0000024, and VxdHandleToEvent turns that back into 0x24.
    return event | kVxdTag;
}

Handle VxdHandleToEvent(std::uint32_t vxd) {
    // Both bits are required, so 0x80000024 gives 0. The handle is not looked up, so the event may
    // have been closed since the conversion.
    if ((vxd & kVxdTag) != kVxdTag) return 0;
    return vxd & ~kVxdTag;
}

}  // namespace plat
