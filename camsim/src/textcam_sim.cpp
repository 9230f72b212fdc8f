// The text camera behind the simulator's command channel, and its settings from the
// simulator's INI file.
#include <cctype>
#include <charconv>
#include <mutex>

#include "camsim/camsim.h"
#include "camsim/textcam.h"

namespace camsim {

namespace {

std::mutex g_mutex;

// Never destroyed: the cameras of the simulator that lives for the whole process may look
// themselves up while the process exits.
std::map<const Camera*, std::weak_ptr<TextCamera>>& Registry() {
    static auto* registry = new std::map<const Camera*, std::weak_ptr<TextCamera>>;
    return *registry;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const CameraSetupRegistrar g_textSetup([](Camera& camera) {
    if (Lower(camera.Config().protocol) != "text") return;
    TextCameraType type = TextCameraTypeFromKeys(camera.Config().keys, camera.Config().model);
    type.usb = camera.Config().bus == Bus::Usb;
    AttachTextCamera(camera, type);
});

}  // namespace

std::shared_ptr<TextCamera> AttachTextCamera(Camera& camera, const TextCameraType& type) {
    auto text = std::make_shared<TextCamera>(type);
    Camera* cam = &camera;
    camera.AddLineHandler([text, cam](const std::string& line) -> std::optional<std::string> {
        TextReply reply;
        if (TextCamera::IsCorrectionBlock(line)) reply = text->ExchangeBlock(line);
        else if (text->Handles(line)) reply = text->Exchange(line);
        else return std::nullopt;
        if (reply.pieces.size() <= 1) {
            // Silence queues nothing (an empty answer still ends the handler search).
            return reply.pieces.empty() ? std::string() : reply.pieces.front().bytes;
        }
        // Later pieces become readable after their pauses.
        const std::uint32_t base = cam->Config().replyDelayMs;
        std::uint32_t delay = base;
        for (const TextReply::Piece& piece : reply.pieces) {
            delay += piece.delayMs;
            cam->SetReplyDelayMs(delay);
            cam->QueueReply(piece.bytes);
        }
        cam->SetReplyDelayMs(base);
        return std::string();
    });
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    registry[&camera] = text;
    return text;
}

std::shared_ptr<TextCamera> TextCameraOf(const Camera& camera) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Registry().find(&camera);
    return it == Registry().end() ? nullptr : it->second.lock();
}

}  // namespace camsim
