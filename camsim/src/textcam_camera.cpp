// The text camera's command set and state. Written from the camera's command formats: a query
// "?MNE" or "?MNE:key" answers the argument text of the last setting "MNE:args" (with its key
// parameters first, as the camera echoes them), a setting stores it and answers the camera's
// acknowledgement.
#include "camsim/textcam.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace camsim {

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsArgSeparator(char c) { return c == ',' || c == '/'; }

// Argument tokens of a setting or query parameter text ("1/DLY/5" gives 1, DLY, 5).
std::vector<std::string> SplitArgs(const std::string& params) {
    std::vector<std::string> tokens;
    if (params.empty()) return tokens;
    std::string piece;
    for (char c : params) {
        if (IsArgSeparator(c)) {
            tokens.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    tokens.push_back(piece);
    return tokens;
}

// Length of the text that holds the first `count` tokens of `params` (without the separator
// after them); npos when it has fewer.
std::size_t KeyLength(const std::string& params, int count) {
    if (count == 0) return 0;
    int seen = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (IsArgSeparator(params[i]) && ++seen == count) return i;
    }
    return seen + 1 == count ? params.size() : std::string::npos;
}

bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ParseLong(const std::string& s, long& value) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, value);
    return ec == std::errc() && p == e;
}

std::string LowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ErrorText(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "ERR%03d", ((n % 1000) + 1000) % 1000);
    return buf;
}

}  // namespace

enum class CommandKind { Setting, QueryOnly, SetOnly, Action };

struct TextCommand {
    const char* mnemonic;
    CommandKind kind;
    int keyArgs;  // leading arguments that select the item (echoed in the reply)
    int minArgs;  // arguments of a setting, key included
    int maxArgs;
    bool valueOnly;          // the query's reply leaves the key out
    const char* keyDefault;  // reply value for a key that was never set; null: refused
};

namespace {

using Kind = CommandKind;

// The camera's command set. Argument counts include the key parameters.
const TextCommand kCommands[] = {
    // identification, memory, LED, time unit
    {"CIF", Kind::Setting, 1, 2, 2, false, nullptr},
    {"COM", Kind::Setting, 0, 6, 6, false, nullptr},
    {"PXF", Kind::Setting, 1, 4, 4, false, nullptr},
    {"WCP", Kind::Action, 0, 0, 0, false, nullptr},
    {"RCP", Kind::Action, 0, 0, 0, false, nullptr},
    {"USB", Kind::QueryOnly, 0, 0, 0, false, nullptr},
    {"CRD", Kind::SetOnly, 0, 1, 1, false, nullptr},
    {"RCD", Kind::QueryOnly, 1, 1, 1, false, "0.000"},
    {"CDT", Kind::Setting, 1, 2, 2, false, "0.00"},
    {"LED", Kind::Setting, 0, 1, 2, false, nullptr},
    {"STU", Kind::Setting, 0, 1, 1, false, nullptr},
    // front end, clocks, gain and offset
    // Inside the 0.2 to 4.8 V of the offset voltages, and a whole number so that the bias and
    // offset codes of the same outputs read it alike.
    {"DAC", Kind::Setting, 2, 3, 3, false, "+2.00"},
    {"BPF", Kind::Setting, 0, 2, 6, false, nullptr},
    {"SPC", Kind::Setting, 1, 2, 2, false, "0"},
    {"VCF", Kind::Setting, 0, 1, 1, false, nullptr},
    {"BCK", Kind::Setting, 0, 1, 2, false, nullptr},
    {"HCF", Kind::Setting, 0, 1, 1, false, nullptr},
    {"VCM", Kind::Setting, 0, 1, 1, false, nullptr},
    {"RPT", Kind::Setting, 2, 3, 3, false, "0"},
    {"RPTU", Kind::Setting, 0, 2, 2, false, nullptr},
    {"SPT", Kind::Setting, 3, 4, 4, false, "0"},
    {"SPTU", Kind::Setting, 0, 6, 6, false, nullptr},
    {"BCG", Kind::Setting, 1, 2, 3, false, "0"},
    {"MCF", Kind::Setting, 0, 6, 6, false, nullptr},
    {"FPH", Kind::Setting, 0, 1, 1, false, nullptr},
    {"GAN", Kind::Setting, 0, 1, 1, false, nullptr},
    {"OFS", Kind::Setting, 0, 1, 1, false, nullptr},
    {"CAL", Kind::Setting, 0, 1, 1, false, nullptr},
    {"DCK", Kind::Setting, 0, 3, 3, false, nullptr},
    {"MPP", Kind::Setting, 0, 1, 1, false, nullptr},
    {"ICP", Kind::Setting, 0, 1, 1, false, nullptr},
    {"OAS", Kind::Setting, 1, 2, 2, true, "0"},
    {"STC", Kind::Setting, 0, 1, 1, false, nullptr},
    {"SHF", Kind::Setting, 0, 1, 1, false, nullptr},
    {"SSW", Kind::Setting, 1, 3, 3, false, "0,0"},
    // trigger, exposure, pulse output, acquisition
    {"TGM", Kind::Setting, 0, 3, 5, false, nullptr},
    {"TGM_EXP", Kind::Setting, 0, 1, 2, false, nullptr},
    {"OVC", Kind::Setting, 0, 1, 1, false, nullptr},
    {"LRT", Kind::Setting, 0, 1, 1, false, nullptr},
    {"EPM", Kind::Setting, 0, 2, 5, false, nullptr},
    {"EPM_DEL", Kind::Setting, 0, 1, 1, false, nullptr},
    {"EPM_WID", Kind::Setting, 0, 1, 1, false, nullptr},
    {"PCK", Kind::Setting, 0, 2, 2, false, nullptr},
    {"DCM", Kind::Setting, 0, 1, 2, false, nullptr},
    {"ACQ", Kind::Action, 0, 0, 0, false, nullptr},
    {"MON", Kind::Action, 0, 0, 0, false, nullptr},
    {"STP", Kind::Action, 0, 0, 0, false, nullptr},
    {"AQM", Kind::Setting, 0, 5, 5, false, nullptr},
};

}  // namespace

namespace {

// What a camera of a model answers unless its section says otherwise: the models whose camera
// types take the split trigger and pulse-out commands, each with a sensor of its type's list;
// the line cameras with the short sample pulses keep them within 0..2 (the A/D width 0), and
// the one with a readout selection reads out at 1 MHz (its FPH). The line cameras with a TG
// pulse width hold their width's start value: 2 microseconds as the first value of "?SSW:0"
// (K21372, K21372-01X) or 12 clock counts as the second (K21372-01). Models are matched by
// their beginning, in this order.
struct ModelDefaults {
    const char* prefix;
    int sensorId;
    bool shortPulses;
    const char* readout;  // SHF, or null
    const char* tgWidth;  // SSW:0, or null
    bool biasDacs;        // the InGaAs cameras' bias and offset DACs
};
const ModelDefaults kSplitModels[] = {
    {"K51517", 10, false, nullptr, nullptr, true},
    {"K21683", 10, false, nullptr, nullptr, true},       // on-board cooling
    {"K21327", 8, false, nullptr, nullptr, false},       // R31320-2048
    {"K21372-01X", 12, false, nullptr, "0/2,0", false},  // R31325-2048
    {"K21372-01", 12, false, nullptr, "0/0,12", false},
    {"K21372", 12, false, nullptr, "0/2,0", false},
    {"K21684", 27, true, "1", nullptr, true},      // W27861-512DA
    {"K21685", 14, true, nullptr, nullptr, true},  // W27388-32S
};

// The composition (?COM) a camera of each model answers, by the camera type its product number
// selects: the models are matched by their beginning, in this order. The models that answer
// ?COM themselves and are not listed keep the type's default. The K21685's type carries no
// composition of its own; the camera answers as the other line cameras of its family do.
struct ModelComposition {
    const char* prefix;
    const char* composition;
};
const ModelComposition kCompositions[] = {
    {"K51516", "FFT,4P,HS,LN,1,14B"},  {"K20946", "FFT,4P,HS,LN,1,14B"},
    {"K21449", "FFT,4P,HS,LN,1,14B"},  {"K21450", "FFT,4P,HS,LN,1,14B"},
    {"K22031", "FFT,4P,HS,LN,1,14B"},  {"K22032", "FFT,4P,HS,LN,1,14B"},
    {"K51517", "FFT,4P,HS,IMG,2,16B"}, {"K21683", "FFT,4P,HS,IMG,2,16B"},
    {"K21327", "FFT,4P,HS,LN,2,16B"},  {"K21372", "FFT,4P,HS,LN,2,16B"},
    {"K21684", "FFT,4P,HS,LN,2,16B"},  {"K21685", "FFT,4P,HS,LN,2,16B"},
};

void ApplyModelDefaults(TextCameraType& type) {
    const std::string model = Upper(type.model);
    for (const ModelComposition& c : kCompositions)
        if (model.rfind(c.prefix, 0) == 0) {
            type.composition = c.composition;
            break;
        }
    for (const ModelDefaults& d : kSplitModels) {
        if (model.rfind(d.prefix, 0) != 0) continue;
        type.triggerForm = TriggerForm::Split;
        type.sensorId = d.sensorId;
        if (d.shortPulses) type.presets["sptu"] = "1,2,1,2,1,0";
        if (d.readout != nullptr) type.presets["shf"] = d.readout;
        if (d.tgWidth != nullptr) type.presets["ssw:0"] = d.tgWidth;
        // The InGaAs cameras' bias and offset DACs (outputs 1 to 4 of DACs 1 and 2) hold
        // 12-bit codes: 1638 is 2.000 V.
        if (d.biasDacs)
            for (int dac = 1; dac <= 2; ++dac)
                for (int output = 1; output <= 4; ++output) {
                    const std::string key = std::to_string(dac) + "," + std::to_string(output);
                    type.presets["dac:" + key] = key + ",1638";
                }
        return;
    }
}

}  // namespace

const std::vector<std::string>& TextCameraModels() {
    static const std::vector<std::string> models = {
        "K4712",  "K4857",  "K3158",  "K51516", "K20946",     "K21449",
        "K21450", "K51517", "K21683", "K21327", "K21372-01X", "K21372-01",
        "K21372", "K21684", "K21685", "K22031", "K22032",
    };
    return models;
}

TextCameraType TextCameraTypeFromKeys(const std::map<std::string, std::string>& keys,
                                      const std::string& model) {
    TextCameraType type;
    if (!model.empty()) type.model = model;
    ApplyModelDefaults(type);
    for (const auto& [rawKey, value] : keys) {
        const std::string key = LowerText(rawKey);
        if (key.rfind("text.", 0) != 0) continue;
        const std::string name = key.substr(5);
        if (name == "com") type.composition = value;
        else if (name == "pxf.h") type.pixelH = value;
        else if (name == "pxf.v") type.pixelV = value;
        else if (name == "bpf") type.binning = value;
        else if (name == "trigger")
            type.triggerForm =
                LowerText(value) == "split" ? TriggerForm::Split : TriggerForm::Single;
        else if (name == "sensorcmd") type.sensorCommand = value;
        else if (name == "storagecmd") type.storageCommand = value;
        else if (name == "setreply") type.setReply = value;
        else if (name == "sensorid") {
            int id = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
            if (ec == std::errc() && p == value.data() + value.size()) type.sensorId = id;
        } else if (name.rfind("state.", 0) == 0) {
            type.presets[name.substr(6)] = value;
        }
    }
    return type;
}

std::string TextReply::Joined() const {
    std::string all;
    for (const Piece& p : pieces) all += p.bytes;
    return all;
}

TextCamera::TextCamera(TextCameraType type) : type_(std::move(type)) {
    const bool split = type_.triggerForm == TriggerForm::Split;
    const std::string model = Upper(type_.model);
    state_ = {
        {"CIF:CPN", "CPN/" + model},
        {"CIF:DPN", "DPN/" + model},
        {"CIF:CSN", "CSN/000001"},
        {"CIF:DSN", "DSN/000001"},
        {"CIF:DLN", "DLN/001"},
        {"CIF:CFV", "CFV/1.00"},
        {"COM", Upper(type_.composition)},
        {"PXF:H", "H/" + type_.pixelH},
        {"PXF:V", "V/" + type_.pixelV},
        {"BPF", Upper(type_.binning)},
        {"USB", "1"},
        {"CDT:SGN", "SGN,1.25"},
        {"LED", "OFF"},
        {"STU", "0"},
        {"VCF", "10"},
        {"BCK", "1,24000"},
        {"HCF", "1"},
        {"VCM", "0"},
        {"RPTU", "5,10"},
        {"SPTU", "1,2,3,4,5,6"},
        {"MCF", "1,1,1,2,1,92"},
        {"FPH", "1000"},
        {"GAN", "1"},
        {"OFS", "0"},
        {"CAL", "D"},
        {"DCK", "0,0,0"},
        {"MPP", "0"},
        {"ICP", "4"},
        {"STC", "100"},
        {"SHF", "0"},
        {"TGM", split ? "INSH,P,S" : "INSH,1000,P,0,S"},
        {"TGM_EXP", "1000"},
        {"OVC", "10"},
        {"LRT", "100"},
        {"EPM", split ? "D,P" : "D,P,0,10,S"},
        {"EPM_DEL", "0"},
        {"EPM_WID", "10"},
        {"PCK", "B,P"},
        {"DCM", "1"},
        {"AQM", "1,D/1,D,D"},
        {Upper(type_.sensorCommand), std::to_string(type_.sensorId)},
        {Upper(type_.storageCommand), "1"},
    };
    for (const auto& [key, value] : type_.presets) {
        std::string k = Upper(key);
        if (!k.empty() && k[0] == '?') k.erase(0, 1);
        state_[k] = value;
    }
    // The EEPROM holds the power-on register set.
    stored_ = state_;
}

const TextCommand* TextCamera::Find(const std::string& mnemonic) const {
    static const TextCommand sensor{"", Kind::Setting, 0, 1, 1, false, nullptr};
    for (const TextCommand& c : kCommands)
        if (mnemonic == c.mnemonic) return &c;
    // The sensor-type and storage-line commands take the names the camera type gives them.
    if (mnemonic == Upper(type_.sensorCommand) || mnemonic == Upper(type_.storageCommand))
        return &sensor;
    return nullptr;
}

std::string TextCamera::Handle(const std::string& line, std::string& mnemonic) {
    const bool query = !line.empty() && line[0] == '?';
    const std::string body = query ? line.substr(1) : line;
    const std::size_t colon = body.find(':');
    mnemonic = body.substr(0, colon);
    const bool hasParams = colon != std::string::npos;
    const std::string params = hasParams ? body.substr(colon + 1) : std::string();

    const TextCommand* cmd = Find(mnemonic);
    if (cmd == nullptr) return ErrorText(kErrUnknownCommand);
    if (mnemonic == "USB" && !type_.usb) return ErrorText(kErrUnknownCommand);

    if (query) {
        if (cmd->kind == Kind::SetOnly || cmd->kind == Kind::Action)
            return ErrorText(kErrUnknownCommand);
        const std::vector<std::string> keyTokens = SplitArgs(params);
        if (static_cast<int>(keyTokens.size()) != cmd->keyArgs) return ErrorText(kErrBadParameter);
        const std::string key = cmd->keyArgs > 0 ? mnemonic + ":" + params : mnemonic;
        auto it = state_.find(key);
        if (it != state_.end()) return it->second;
        if (cmd->keyDefault == nullptr) return ErrorText(kErrNoSuchItem);
        // A parameterised item that was never set answers its key and the default value.
        if (cmd->valueOnly) return cmd->keyDefault;
        const char sep =
            (mnemonic == "DAC" || mnemonic == "SPC" || mnemonic == "CDT" || mnemonic == "RCD")
                ? ','
                : '/';
        return params + sep + cmd->keyDefault;
    }

    if (cmd->kind == Kind::QueryOnly) return ErrorText(kErrUnknownCommand);
    if (cmd->kind == Kind::Action) {
        if (hasParams) return ErrorText(kErrBadParameter);
        ++actions_[mnemonic];
        if (mnemonic == "ACQ" || mnemonic == "MON") running_ = true;
        if (mnemonic == "STP") running_ = false;
        // The EEPROM: WCP stores the registers, RCP loads them back.
        if (mnemonic == "WCP") stored_ = state_;
        if (mnemonic == "RCP") state_ = stored_;
        return type_.setReply;
    }

    const bool split = type_.triggerForm == TriggerForm::Split;
    std::vector<std::string> args = SplitArgs(params);
    std::string stored = params;
    // The split trigger commands may leave their last argument, the input terminal, empty:
    // the camera then keeps its terminal ("TGM:INSH,P," and "TGM_EXP:1000,").
    if (split && (mnemonic == "TGM" || mnemonic == "TGM_EXP") && args.size() >= 2 &&
        args.back().empty()) {
        args.pop_back();
        stored.pop_back();
    }
    const int n = static_cast<int>(args.size());
    const int minArgs = split && mnemonic == "TGM" ? 2 : cmd->minArgs;
    if (!hasParams || n < minArgs || n > cmd->maxArgs) return ErrorText(kErrBadParameter);
    for (const std::string& a : args)
        if (a.empty()) return ErrorText(kErrBadParameter);

    // Settings whose values the camera checks.
    if (mnemonic == "LED") {
        if (args[0] == "TEST") {
            long level = 0;
            if (n != 2 || !AllDigits(args[1]) || !ParseLong(args[1], level) || level > 255)
                return ErrorText(kErrBadParameter);
        } else if ((args[0] != "ON" && args[0] != "OFF") || n != 1) {
            return ErrorText(kErrBadParameter);
        }
    } else if (mnemonic == "BPF") {
        if (args[0] != "LPB" && args[0] != "AB" && args[0] != "AE")
            return ErrorText(kErrBadParameter);
    } else if (mnemonic == "CRD") {
        long address = 0;
        if (!ParseLong(args[0], address) || address < 1 || address > 1000)
            return ErrorText(kErrBadParameter);
        ++actions_[mnemonic];
        return type_.setReply;
    } else if (mnemonic == "PXF") {
        if (args[0] != "H" && args[0] != "V") return ErrorText(kErrBadParameter);
    } else if (mnemonic == "TGM") {
        if (split ? (n != 2 && n != 3) : n != 5) return ErrorText(kErrBadParameter);
    } else if (mnemonic == "EPM") {
        if (n != (split ? 2 : 5)) return ErrorText(kErrBadParameter);
        if (args[0] != "E" && args[0] != "D" && args[0] != "A") return ErrorText(kErrBadParameter);
        if (args[1] != "P" && args[1] != "N") return ErrorText(kErrBadParameter);
    } else if (mnemonic == "PCK") {
        if (args[1] != "P" && args[1] != "N") return ErrorText(kErrBadParameter);
    } else if (mnemonic == "AQM") {
        if (args[1] != "E" && args[1] != "D") return ErrorText(kErrBadParameter);
    } else if (mnemonic == "COM") {
        if (args[3] != "LN" && args[3] != "IMG") return ErrorText(kErrBadParameter);
    }

    if (cmd->keyArgs > 0) {
        const std::size_t keyLen = KeyLength(stored, cmd->keyArgs);
        const std::string key = mnemonic + ":" + stored.substr(0, keyLen);
        state_[key] = cmd->valueOnly ? stored.substr(keyLen + 1) : stored;
    } else if (split && mnemonic == "TGM" && n == 2) {
        // Without a terminal the stored one stays.
        const std::string before = state_.count("TGM") ? state_["TGM"] : std::string();
        const auto cut = before.find_last_of(',');
        const std::string terminal = cut == std::string::npos ? "S" : before.substr(cut + 1);
        state_[mnemonic] = stored + "," + terminal;
    } else {
        state_[mnemonic] = stored;
    }
    return type_.setReply;
}

std::optional<TextFault> TextCamera::TakeFault(const std::string& mnemonic) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->mnemonic.empty() && it->mnemonic != mnemonic) continue;
        TextFault f = it->fault;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

TextReply TextCamera::Exchange(std::string_view rawLine) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string line = Upper(rawLine);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (received_.size() >= kKeptLines)
        received_.erase(received_.begin(), received_.begin() + kKeptLines / 2);
    received_.push_back(line);

    std::string mnemonic = line.substr(line.empty() || line[0] != '?' ? 0 : 1);
    mnemonic = mnemonic.substr(0, mnemonic.find(':'));
    const std::optional<TextFault> fault = TakeFault(mnemonic);
    // A refused line changes nothing; every other fault comes after the camera took the line.
    std::string reply;
    if (!fault || fault->kind != TextFaultKind::Refused) reply = Handle(line, mnemonic);
    return Shape(std::move(reply), fault);
}

bool TextCamera::IsCorrectionBlock(std::string_view text) {
    return !text.empty() && text.back() == '\r';
}

TextReply TextCamera::ExchangeBlock(std::string_view block) {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.emplace_back(block);
    return Shape("OK", TakeFault(kCorrectionBlockFault));
}

std::vector<std::string> TextCamera::CorrectionBlocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

TextReply TextCamera::Shape(std::string reply, const std::optional<TextFault>& fault) {
    const TextFaultKind kind = fault ? fault->kind : TextFaultKind::None;

    TextReply out;
    switch (kind) {
        case TextFaultKind::Silence:
            return out;
        case TextFaultKind::Error:
        case TextFaultKind::Refused:
            reply = ErrorText(fault->errorNumber);
            break;
        case TextFaultKind::Garbled:
            // Bytes no command uses, of the reply's length (at least one).
            if (reply.empty()) reply.assign(1, ' ');
            for (std::size_t i = 0; i < reply.size(); ++i)
                reply[i] = static_cast<char>(0x80 + (i * 7 + 3) % 0x7F);
            break;
        case TextFaultKind::Short: {
            const std::size_t cut = reply.find_last_of(",/:;");
            reply = cut == std::string::npos ? std::string() : reply.substr(0, cut);
            break;
        }
        default:
            break;
    }

    std::string bytes = reply;
    if (kind != TextFaultKind::NoEnd) bytes += "\r\n";
    if (kind == TextFaultKind::Pieces && fault->pieceCount > 1 && bytes.size() > 1) {
        const std::size_t count =
            std::min<std::size_t>(static_cast<std::size_t>(fault->pieceCount), bytes.size());
        const std::size_t step = bytes.size() / count;
        std::size_t pos = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t len = i + 1 == count ? bytes.size() - pos : step;
            out.pieces.push_back({bytes.substr(pos, len), i == 0 ? 0u : fault->pieceDelayMs});
            pos += len;
        }
    } else {
        out.pieces.push_back({bytes, 0});
    }
    return out;
}

bool TextCamera::Handles(std::string_view rawLine) const {
    std::string line = Upper(rawLine);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty() && line[0] == '?') line.erase(0, 1);
    const std::string mnemonic = line.substr(0, line.find(':'));
    return !mnemonic.empty() && mnemonic[0] != '@' && Find(mnemonic) != nullptr;
}

std::optional<std::string> TextCamera::HandleLine(std::string_view line) {
    TextReply r = Exchange(line);
    if (r.pieces.empty()) return std::nullopt;
    std::string text = r.Joined();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

void TextCamera::InjectFault(const std::string& mnemonic, const TextFault& fault, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (times == 0) return;
    std::string m = Upper(mnemonic);
    if (!m.empty() && m[0] == '?') m.erase(0, 1);
    faults_.push_back({m, fault, times});
}

void TextCamera::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::optional<std::string> TextCamera::State(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = state_.find(Upper(key));
    if (it == state_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> TextCamera::States() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void TextCamera::SetState(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_[Upper(key)] = value;
}

std::vector<std::string> TextCamera::ReceivedLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void TextCamera::ClearReceivedLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

int TextCamera::ActionCount(const std::string& mnemonic) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = actions_.find(Upper(mnemonic));
    return it == actions_.end() ? 0 : it->second;
}

bool TextCamera::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

}  // namespace camsim
