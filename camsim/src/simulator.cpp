// The simulator: its cameras, the platform driver that answers their device paths, the boards'
// COM ports and the log.
#include "camsim_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace camsim {

// ---------------------------------------------------------------------------------------------
// Log and clock

Shared::~Shared() {
    if (file) std::fclose(file);
}

// Appends to the in-memory list and the file under one lock, so both keep the same order. The list
// drops its oldest entry once it holds more than Simulator::kLogLines; the file keeps growing.
void Shared::Write(const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
    if (lines.size() > Simulator::kLogLines) lines.pop_front();
    if (file) {
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
        // Flushed per line, so a process that crashes still leaves what it logged up to then.
        std::fflush(file);
    }
}

// The pointer is copied under the lock and used after its release. The clock is not owned, so it
// has to outlive calls still running on it; null selects the system clock.
std::uint64_t Shared::NowMs() {
    plat::Clock* c;
    {
        std::lock_guard lock(mutex);
        c = clock;
    }
    return (c ? *c : plat::SystemClock()).NowMs();
}

// Sleeping with the mutex held would stall Write for the whole delay, hence the copy first.
void Shared::SleepMs(std::uint32_t ms) {
    plat::Clock* c;
    {
        std::lock_guard lock(mutex);
        c = clock;
    }
    (c ? *c : plat::SystemClock()).SleepMs(ms);
}

// Two upper-case digits per byte with blanks between, as in "0A FF". Past 64 bytes only the start
// is printed, so 100 bytes end in " ... (100 bytes)".
std::string HexBytes(const void* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::size_t shown = size > 64 ? 64 : size;  // enough to identify a record
    std::string s;
    s.reserve(shown * 3 + 16);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    if (shown < size) s += " ... (" + std::to_string(size) + " bytes)";
    return s;
}

// ---------------------------------------------------------------------------------------------
// A board's COM port: a pseudo-terminal whose other side is the camera's command channel.

struct PtyPortState {
    Camera::Impl* camera = nullptr;
    int master = -1;
    int keep = -1;
    std::string path;
    std::atomic<bool> stop{false};
    std::thread thread;

    // Body of the port's thread. Each turn hands what the program wrote to the camera, then writes
    // back the replies that have come due.
    void Run() {
        std::uint8_t buf[512];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            // The 5 ms limit bounds the wait on a quiet line: replies can fall due without new
            // input, and stop has to be noticed.
            if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) camera->ChannelBytes(buf, static_cast<std::size_t>(n), Sink::ComPort);
            }
            std::string out = camera->TakeDueReplies(Sink::ComPort, SIZE_MAX);
            std::size_t done = 0;
            // The master is non-blocking, so write may take only a part, or fail while the
            // terminal's buffer is full. done keeps the position, and testing stop here lets the
            // destructor finish even when nobody reads.
            while (done < out.size() && !stop) {
                ssize_t n = write(master, out.data() + done, out.size() - done);
                if (n > 0) done += static_cast<std::size_t>(n);
                else usleep(1000);
            }
        }
    }
};

// If the terminal can't be set up, the constructor returns early with an empty path and no thread.
// RegisterPort then skips the port, and the destructor still closes what was opened.
PtyPort::PtyPort(Camera::Impl* camera) : s_(std::make_unique<PtyPortState>()) {
    s_->camera = camera;
    s_->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s_->master < 0 || grantpt(s_->master) != 0 || unlockpt(s_->master) != 0) return;
    const char* name = ptsname(s_->master);
    if (!name) return;
    // Copied at once, because ptsname returns a static buffer that a later call may overwrite.
    s_->path = name;
    // Keep one descriptor of the terminal side open so the line never hangs up between the
    // program's opens, and make it raw so nothing is echoed or translated.
    s_->keep = open(s_->path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s_->keep >= 0) {
        termios t{};
        if (tcgetattr(s_->keep, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(s_->keep, TCSANOW, &t);
        }
    }
    // Has to come before the thread starts: a blocking write in Run could wait forever on a full
    // buffer and hang the join in the destructor.
    fcntl(s_->master, F_SETFL, fcntl(s_->master, F_GETFL) | O_NONBLOCK);
    // The thread gets a bare pointer to the state, which holds because the destructor joins before
    // s_ is freed.
    s_->thread = std::thread([st = s_.get()] { st->Run(); });
}

PtyPort::~PtyPort() {
    s_->stop = true;
    // Joined before the descriptors are closed; otherwise Run could use a number the system has
    // already given to another file.
    if (s_->thread.joinable()) s_->thread.join();
    if (s_->keep >= 0) close(s_->keep);
    if (s_->master >= 0) close(s_->master);
}

const std::string& PtyPort::Path() const { return s_->path; }

// ---------------------------------------------------------------------------------------------
// Simulator

struct Simulator::Impl {
    // Guards the camera list, token and attached. The log and the clock setting have their own
    // mutex in Shared.
    std::mutex mutex;
    std::vector<std::shared_ptr<Camera>> cameras;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    int token = 0;
    bool attached = false;
};

namespace {

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// One open handle on a camera. It shares ownership, so a camera taken out by RemoveCamera stays
// valid until its last handle is gone.
class SimFile final : public plat::DeviceFile {
public:
    explicit SimFile(std::shared_ptr<Camera> camera) : camera_(std::move(camera)) {}
    ~SimFile() override { Close(); }
    bool Control(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                 std::uint32_t outLen, std::uint32_t* returned, std::uint32_t* error) override {
        if (closed_.load()) {
            // A request racing the close: the device may already belong to a new handle.
            *returned = 0;
            *error = plat::ERROR_INVALID_HANDLE;
            return false;
        }
        return camera_->impl().Control(code, in, inLen, out, outLen, returned, error);
    }
    void Close() override {
        // exchange lets only the first Close through, the destructor's included; a second one
        // could close the device under a handle opened since.
        if (!closed_.exchange(true)) camera_->impl().Close();
    }

private:
    std::shared_ptr<Camera> camera_;
    std::atomic<bool> closed_{false};
};

// Answers the platform's opens and enumerations from the camera list. The weak pointer keeps the
// registered driver from prolonging the simulator's life; once that is gone, both methods find
// nothing.
class SimDriver final : public plat::DeviceDriver {
public:
    explicit SimDriver(std::weak_ptr<Simulator::Impl> sim) : sim_(std::move(sim)) {}

    std::unique_ptr<plat::DeviceFile> Open(const std::string& path, std::uint32_t* error) override {
        *error = plat::ERROR_FILE_NOT_FOUND;
        auto sim = sim_.lock();
        if (!sim) return nullptr;
        std::shared_ptr<Camera> cam;
        {
            std::lock_guard lock(sim->mutex);
            const std::string want = Lower(path);
            // Paths are compared without regard to ASCII case. The loop runs to its end, so of two
            // cameras with the same path the later added one is opened.
            for (auto& c : sim->cameras)
                if (Lower(c->Config().DevicePath()) == want) cam = c;
        }
        if (!cam || !cam->impl().TryOpen(error)) return nullptr;
        return std::make_unique<SimFile>(cam);
    }

    std::vector<std::string> InterfacePaths(const std::string& guid) override {
        std::vector<std::string> paths;
        auto sim = sim_.lock();
        if (!sim || Lower(guid) != "{8e4fd20c-48dd-4485-bb71-c5847a8f582b}") return paths;
        // Bare pointers into the cameras' configurations, good only while the lock taken next
        // keeps the list from changing.
        std::vector<const CameraConfig*> usb;
        std::lock_guard lock(sim->mutex);
        for (auto& c : sim->cameras)
            if (c->Config().bus == Bus::Usb) usb.push_back(&c->Config());
        // Sorted by index so that the enumeration does not depend on the order of the AddCamera
        // calls.
        std::sort(usb.begin(), usb.end(), [](auto* a, auto* b) { return a->index < b->index; });
        for (auto* c : usb) paths.push_back(c->DevicePath());
        return paths;
    }

private:
    std::weak_ptr<Simulator::Impl> sim_;
};

void RegisterPort(Camera& c) {
    auto& m = c.impl();
    if (m.pty && !m.pty->Path().empty()) plat::RegisterComPort(c.Config().com, m.pty->Path());
}

}  // namespace

Simulator::Simulator() : impl_(std::make_shared<Impl>()) {
    if (const char* log = std::getenv("VORN_CAMSIM_LOG"); log && *log) SetLogFile(log);
}

Simulator::Simulator(const std::vector<CameraConfig>& cameras) : Simulator() {
    for (const auto& c : cameras) AddCamera(c);
}

// Takes the driver and the ports out of the platform while impl_ still exists.
Simulator::~Simulator() { Detach(); }

// An unset variable gives the default camera, "none" in any case gives no cameras, and any other
// value is taken as the path of an INI file.
std::unique_ptr<Simulator> Simulator::FromEnvironment(std::string* error) {
    const char* env = std::getenv("VORN_CAMSIM");
    if (!env) {
        // Unconfigured, one USB camera of a type the application admits: the K20946 line camera.
        CameraConfig camera = DefaultCamera(Bus::Usb, 0);
        camera.model = "K20946";
        return std::make_unique<Simulator>(std::vector<CameraConfig>{camera});
    }
    if (Lower(env) == "none") return std::make_unique<Simulator>();
    return FromIniFile(env, error);
}

// Does not return null: an unreadable or malformed file gives a simulator without cameras, so the
// caller can tell failure only by the text in error, which may be null if not wanted.
std::unique_ptr<Simulator> Simulator::FromIniFile(const std::string& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot read " + path;
        return std::make_unique<Simulator>();
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::vector<CameraConfig> cams;
    std::string err;
    if (!ParseConfig(ss.str(), &cams, &err)) {
        if (error) *error = path + ": " + err;
        return std::make_unique<Simulator>();
    }
    return std::make_unique<Simulator>(cams);
}

// The camera is built completely before it enters the list, where the driver can find it. The
// returned reference is valid until RemoveCamera or the simulator's end, unless an open handle
// keeps the camera longer.
Camera& Simulator::AddCamera(const CameraConfig& config) {
    auto impl = std::make_unique<Camera::Impl>(config, impl_->shared);
    auto* raw = impl.get();
    auto cam = std::make_shared<Camera>(std::move(impl));
    raw->protocol = MakeProtocol(config.protocol, *cam);
    // Built-in lines, asked after every handler added later.
    cam->AddLineHandler(
        [](const std::string&) -> std::optional<std::string> { return "ERR000\r\n"; });
    // Added after the ERR000 fallback and therefore asked before it; nullopt passes the line on.
    cam->AddLineHandler([raw](const std::string& line) -> std::optional<std::string> {
        if (line == "?CIF:CPN") return "CPN/" + raw->cfg.model + "\r\n";
        return std::nullopt;
    });
    // The hooks add their handlers last, so these get each line first. They run before the port
    // below is made, because its thread starts serving the camera at once.
    RunSetupHooks(*cam);
    if (config.bus == Bus::Board && config.com > 0) raw->pty = std::make_unique<PtyPort>(raw);
    std::lock_guard lock(impl_->mutex);
    impl_->cameras.push_back(cam);
    if (impl_->attached) RegisterPort(*cam);
    return *cam;
}

void Simulator::RemoveCamera(const std::string& name) {
    std::shared_ptr<Camera> cam;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->cameras.begin(); it != impl_->cameras.end(); ++it) {
            // Only the argument is lowered, so Name() has to be in lower case for a match.
            if ((*it)->Config().Name() == Lower(name)) {
                cam = *it;
                impl_->cameras.erase(it);
                break;
            }
        }
    }
    if (!cam) return;
    if (cam->Config().bus == Bus::Board && cam->Config().com > 0)
        plat::UnregisterComPort(cam->Config().com);
    // By now the camera is off the list and can't be opened anew; cam keeps it alive through this
    // call.
    cam->impl().SetPresent(false);
}

Camera* Simulator::Find(const std::string& name) {
    std::lock_guard lock(impl_->mutex);
    for (auto& c : impl_->cameras)
        if (c->Config().Name() == Lower(name)) return c.get();
    return nullptr;
}

std::vector<Camera*> Simulator::Cameras() {
    std::lock_guard lock(impl_->mutex);
    std::vector<Camera*> v;
    for (auto& c : impl_->cameras) v.push_back(c.get());
    return v;
}

// Does nothing if already attached. The cameras are made present and their ports registered before
// the driver, so the platform's first query meets them ready.
void Simulator::Attach() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->attached) return;
    for (auto& c : impl_->cameras) {
        c->impl().SetPresent(true);
        RegisterPort(*c);
    }
    impl_->token = plat::RegisterDeviceDriver(std::make_shared<SimDriver>(impl_));
    impl_->attached = true;
}

// Clearing attached under the lock makes a repeated call, such as the destructor's after an
// explicit one, return at once. The cameras stay in the list, so Attach can follow again.
void Simulator::Detach() {
    std::vector<std::shared_ptr<Camera>> cams;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->attached) return;
        impl_->attached = false;
        plat::UnregisterDeviceDriver(impl_->token);
        cams = impl_->cameras;
    }
    for (auto& c : cams) {
        if (c->Config().bus == Bus::Board && c->Config().com > 0)
            plat::UnregisterComPort(c->Config().com);
        c->impl().SetPresent(false);
    }
}

bool Simulator::Attached() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->attached;
}

std::vector<std::string> Simulator::Log() const {
    std::lock_guard lock(impl_->shared->mutex);
    return {impl_->shared->lines.begin(), impl_->shared->lines.end()};
}

void Simulator::ClearLog() {
    std::lock_guard lock(impl_->shared->mutex);
    impl_->shared->lines.clear();
}

// An empty path ends logging to a file. Other files are appended to; if one can't be opened, the
// pointer is null and Write keeps lines in memory only.
void Simulator::SetLogFile(const std::string& path) {
    std::lock_guard lock(impl_->shared->mutex);
    if (impl_->shared->file) std::fclose(impl_->shared->file);
    impl_->shared->file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Simulator::SetClock(plat::Clock* clock) {
    std::lock_guard lock(impl_->shared->mutex);
    impl_->shared->clock = clock;
}

}  // namespace camsim

// Only the first call builds and attaches a simulator; later ones return its camera count. A
// configuration error is printed and gives -1 on that first call, with an empty simulator
// attached.
extern "C" int vorn_camsim_attach_default(void) {
    // Lives for the rest of the process: the platform keeps its driver registered.
    static camsim::Simulator* sim = nullptr;
    if (sim) return static_cast<int>(sim->Cameras().size());
    std::string error;
    auto s = camsim::Simulator::FromEnvironment(&error);
    sim = s.release();
    sim->Attach();
    if (!error.empty()) {
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        return -1;
    }
    return static_cast<int>(sim->Cameras().size());
}
