// The "text" command protocol: ASCII lines ended by CR, LF or CR LF, and the probe. A file
// transfer of correction data is a block of data lines each ended by a lone CR and closed by
// CR LF; the block goes to the line handlers as one text (its lines each ended by CR), so the
// camera answers the block once and none of its lines.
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
                if (c == '\r' && IsDataLine(line)) {
                    block_ += line;
                    block_ += '\r';
                } else if (line.empty() && !block_.empty()) {
                    // The empty line after the data lines ends the block: one exchange.
                    std::string block;
                    block.swap(block_);
                    camera.HandleLine(block);
                } else if (!line.empty()) {
                    camera.HandleLine(line);
                }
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
        block_.clear();
        lastCr_ = false;
    }

private:
    // A correction data line: "0" or "1" first (no command starts with a digit), ended by CR.
    static bool IsDataLine(const std::string& line) {
        return !line.empty() && (line[0] == '0' || line[0] == '1');
    }

    std::string partial_;
    std::string block_;  // the data lines of an unfinished correction data block
    bool lastCr_ = false;
};

const ProtocolRegistrar kText("text", [](Camera&) { return std::make_unique<TextProtocol>(); });

}  // namespace

}  // namespace camsim
