// The "text" command protocol: ASCII lines ended by CR, LF or CR LF, and the probe.
#include "camsim_internal.h"

namespace camsim {

namespace {

class TextProtocol final : public Protocol {
public:
    void OnBytes(Camera& camera, const std::uint8_t* data, std::size_t size) override {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(data[i]);
            if (c == '\n' && lastCr_) {
                lastCr_ = false;
                continue;
            }
            lastCr_ = c == '\r';
            if (c == '\r' || c == '\n') {
                std::string line;
                line.swap(partial_);
                if (!line.empty()) camera.HandleLine(line);
                continue;
            }
            partial_ += c;
            if (partial_.size() == 5 && partial_.find_first_not_of('\0') == std::string::npos) {
                partial_.clear();
                camera.AnswerProbe();
            }
        }
    }
    void Reset() override {
        partial_.clear();
        lastCr_ = false;
    }

private:
    std::string partial_;
    bool lastCr_ = false;
};

const ProtocolRegistrar kText("text", [](Camera&) { return std::make_unique<TextProtocol>(); });

}  // namespace

}  // namespace camsim
