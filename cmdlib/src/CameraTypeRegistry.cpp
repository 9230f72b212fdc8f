/*
 * Answers capability questions about the selected camera type and converts its text commands to
 * binary and the answers back to text. Select prepares what the other methods read: the type code,
 * a family codec or the framed converter, the trigger and sensor lists, the terminals and the
 * pulse limits. A command goes from text through record slots into the caller's buffer, and an
 * answer takes the reverse way; interface type 6 diverts both to framed packets. Select can reset
 * the interface type, so it is set after the selection, whereas a sensor id reaches the codec only
 * through a later Select.
 */
#include "CameraTypeRegistry.h"

#include <cstring>

#include "codec_factory.h"

namespace {

// ---- type groups --------------------------------------------------------------------------

bool In(int t, int lo, int hi) { return t >= lo && t <= hi; }

// Types converted by a family codec of 9-byte records.
bool IsLongRecordType(int t) {
    // The last two ranges are separate because the codes count like decimal digits: 0x20010
    // follows 0x20009, and 0x2000A to 0x2000F are not types.
    return In(t, 0x2001, 0x2005) || In(t, 0x20006, 0x20009) || In(t, 0x20010, 0x20014);
}

// Types that have a family codec (their capability rows list a sensor type command).
bool IsFamilyType(int t) { return t == 0x1001 || t == 0x1002 || IsLongRecordType(t); }

// GetCmdCOM asks the codec for the COM text of these types only; the others go straight to
// ComTextOf.
bool Is20006Family(int t) { return t == 0x20006 || t == 0x20009 || t == 0x20010; }

// ---- search rows, in order ----------------------------------------------------------------

struct SearchRow {
    const char* model;
    int type;
};
// The first row whose model begins the text wins, so order decides. K21372-01X stands before
// K21372-01, and that before K21372; with the short one first, all three would give 0x20008
// instead of 0x20014, 0x20013 and 0x20008.
const SearchRow kSearchRows[] = {
    {"K4712", 0x101},          {"K4857", 0x102},
    {"K3158", 0x103},          {"K51516", 0x2002},
    {"DC for R30587", 0x2002}, {"K20946", 0x2003},
    {"K21449", 0x2004},        {"K21450", 0x2005},
    {"K51517", 0x20006},       {"K21683", 0x20006},
    {"K21327", 0x20007},       {"K21372-01X", 0x20014},
    {"K21372-01", 0x20013},    {"K21372", 0x20008},
    {"K21684", 0x20009},       {"K21685", 0x20010},
    {"K22031", 0x20011},       {"K22032", 0x20012},
    {"K51517-99", 0x1002},     {"K51517-00", 0x1002},
    {"K5151", 0x1002},         {"K5050", 0x1002},
    {"K5050-00", 0x1002},      {"K20574", 0x1002},
    {"K4390", 0x1001},         {"USB-CAMERA", 0x2001},
    {"K51517-02", 0x2001},     {"CPN1234567890123", 0x3000},
};

// ---- capability table ---------------------------------------------------------------------

constexpr int kFails = -1;

// CapsOf fills the rows by position, so a field added or moved here shifts the columns of every
// row. Zero is a valid answer and differs from kFails, which makes the query itself return
// failure.
struct Caps {
    int com;
    int temp;
    int pulse;
    int gain;  // kFails: the query fails
    int offset;
    int freq;  // kFails: the query fails
    int stdTime;
    int lines;
    int useType;
    const char* storageCmd;  // null: the query fails
};

// Type 0 has a row of its own for the state without a selection. A code that no row names gets the
// last one, where gain, frequency and storage command fail and the switches are off.
Caps CapsOf(int t) {
    if (t == 0) return {1, 1, 0, 0, 1, 0, 0, 0, 0, nullptr};
    if (t == 0x101 || t == 0x102) return {1, 0, 0, 0, 1, 1, 0, 0, 0, nullptr};
    if (t == 0x103) return {1, 1, 1, 0, 1, 1, 0, 0, 0, nullptr};
    if (t == 0x301) return {0, 0, 1, kFails, 0, kFails, 0, 0, 0, nullptr};
    if (t == 0x1001) return {0, 0, 0, 0, 1, 2, 0, 0, 0, ""};
    if (t == 0x1002 || t == 0x2001) return {0, 0, 0, 0, 1, 2, 0, 100, 1, "MDC"};
    if (t == 0x1101) return {0, 1, 0, 1, 0, 4, 0, 0, 0, nullptr};
    if (t == 0x2002) return {0, 0, 1, 0, 1, 3, 1, 100, 5, "MDC"};
    if (t == 0x2003 || t == 0x2004) return {0, 0, 1, kFails, 1, 3, 1, 100, 5, "MDC"};
    if (t == 0x2005) return {0, 0, 1, kFails, 1, 5, 1, 100, 5, "MDC"};
    if (t == 0x3000) return {1, 1, 1, 1, 1, 0, 0, 0, 0, nullptr};
    if (t == 0x20006 || t == 0x20010) return {0, 1, 1, 0, 1, 6, 1, 100, 5, "MDC"};
    if (t == 0x20007 || t == 0x20008 || t == 0x20009 || t == 0x20013 || t == 0x20014)
        return {0, 0, 1, 0, 1, 6, 1, 100, 5, "MDC"};
    if (t == 0x20011 || t == 0x20012) return {0, 0, 1, kFails, 1, 3, 1, 100, 5, "MDC"};
    return {0, 0, 0, kFails, 0, kFails, 0, 0, 0, nullptr};
}

// The COM text that stands in for the camera's answer to "?COM"; null when the type has none.
const char* ComTextOf(int t) {
    // Types such as 0x101 have their com flag set but no text here, so GetCmdCOM returns 0 for
    // them.
    if (t == 0x1001) return "FFT,2P,HS,IMG,0,12B";
    if (t == 0x1002 || t == 0x2001) return "FFT,2P,HS,LN,1,14B";
    if (In(t, 0x2002, 0x2005) || t == 0x20011 || t == 0x20012) return "FFT,4P,HS,LN,1,14B";
    if (t == 0x20006) return "FFT,4P,HS,IMG,2,16B";
    if (t == 0x20009 || t == 0x20007 || t == 0x20008 || t == 0x20013 || t == 0x20014)
        return "FFT,4P,HS,LN,2,16B";
    if (t == 0x20010) return "";
    return nullptr;
}

// ---- trigger lists of the types without a family list ---------------------------------------

void BuildTriggerListA(std::vector<tagTRIGGER_TYPE_INFO>& list) {
    // Select falls back to this list when there is no codec, except for 0x101 and 0x102. The
    // positions count: ChangeTrigerInfo rewrites entries 1 and 2 for type 0x1001.
    list.clear();
    list.push_back({"Int. (Shutter)", "INSH", {1, 0, 0, 0}});
    list.push_back({"Ext. (Sync. Start)", "ESST", {1, 1, 1, 1}});
    list.push_back({"Ext. (Async. Start)", "EAST", {1, 1, 1, 1}});
    list.push_back({"Ext. (Sync. Level)", "EALV", {0, 1, 1, 1}});
    list.push_back({"Ext. (Async. Liner Array)", "EALA", {0, 1, 0, 1}});
}

void BuildTriggerListB(std::vector<tagTRIGGER_TYPE_INFO>& list) {
    // The command token is not the list index: entry 0 sends "2", entry 1 sends "0" and entry 2
    // sends "1".
    list.clear();
    list.push_back({"Int. (Shutter)", "2", {1, 0, 0, 0}});
    list.push_back({"Data Collection Mode 0", "0", {0, 0, 0, 0}});
    list.push_back({"Data Collection Mode 1", "1", {0, 0, 0, 0}});
}

// ---- binning texts ------------------------------------------------------------------------

const char* const kBinningType0Lines[] = {"manual", "none", "2", "4", "8", "16", "all"};
const char* const kBinningType0Area[] = {"1x1", "2x2", "4x4", "8x8", "16x16"};
const char* const kBinning1001Area[] = {"1x1", "2x2"};
const char* const kBinningFamilyLines[] = {"none", "all"};
const char* const kBinningFamilyArea[] = {"1x1"};

// 0x1001 is left out because the binning queries treat it in a branch of their own.
bool BinningFamily(int t) { return t == 0x1002 || IsLongRecordType(t); }

// ---- commands -----------------------------------------------------------------------------

bool StartsWith(const std::string& s, const char* prefix) {
    // A text shorter than the prefix compares unequal, so no length check is needed. Text after
    // the prefix is accepted.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The command text up to its terminator, without trailing CR and LF (never its first
// character).
std::string StripCommand(const char* command) {
    // Building a string from null is undefined, so callers test the pointer first. "?CIF:CPN\r\n"
    // becomes "?CIF:CPN", and "\r\n" alone becomes "\r".
    std::string text(command);
    while (text.size() > 1 && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

void WriteCodeOnly(CameraCommandPacket& slot, int code) {
    // The record is cleared first so that no old parameter bytes go out. The count of 2 covers the
    // count byte itself and the code.
    std::memset(&slot, 0, sizeof slot);
    slot.count = 2;
    slot.code = static_cast<std::uint8_t>(code);
}

// "?CIF:CPN" of a type without a family codec: three code-only records 0x90, 0xFE, 0xFB.
int EncodeProductQuery(const std::string& command, CameraCommandPacket* slots, int slotCount) {
    // Two records are the least that carry the query; the third is added when there is room.
    // GetBinCmdSize reports 3, so a buffer of that size gets all of them, and further slots stay
    // zero.
    if (slotCount < 2 || !StartsWith(command, "?CIF:CPN")) return 0;
    for (int i = 0; i < slotCount; ++i) std::memset(&slots[i], 0, sizeof slots[i]);
    WriteCodeOnly(slots[0], 0x90);
    WriteCodeOnly(slots[1], 0xFE);
    if (slotCount > 2) WriteCodeOnly(slots[2], 0xFB);
    return 1;
}

// Joins the records into one model name: letter K, number 5151 and a second record of 7, '-', 2
// give "CPN/K51517-02". The first record is read without looking at count, so the caller must pass
// at least one.
int DecodeProductQuery(const std::string& command, const CameraCommandPacket* a, int count,
                       std::string& reply) {
    if (!StartsWith(command, "?CIF:CPN")) return 0;
    char buf[64];
    if (a[0].code == kAck) {
        // A letter byte that is not A-Z (a zero would cut the reply) is left out.
        const unsigned char letter = a[0].param[0];
        reply = "CPN/";
        if (letter >= 'A' && letter <= 'Z') reply += static_cast<char>(letter);
        std::snprintf(buf, sizeof buf, "%04lu",
                      static_cast<unsigned long>(CCommandConverter::Get16(a[0], 3)));
        reply += buf;
    } else {
        reply = "ERR000";
    }
    if (count > 1 && a[0].code == kAck && a[1].code == kAck) {
        // The value is one more digit of the model number, so 10 and above add nothing.
        if (a[1].param[0] < 10) reply += std::to_string(a[1].param[0]);
        if (a[1].param[1] == '-') {
            std::snprintf(buf, sizeof buf, "-%02lu", static_cast<unsigned long>(a[1].param[2]));
            reply += buf;
        }
    }
    if (count > 2 && a[2].code == kAck && a[2].param[0] >= 'A' && a[2].param[0] <= 'Z')
        reply += static_cast<char>(a[2].param[0]);
    return 1;
}

// Statuses of a framed answer that are replies, not failures.
const char* FramedStatusText(unsigned status) {
    // The digits of an ERR text are the status less 128, as 134 gives ERR006. For a status not
    // listed the result is null, and FramedRecv then returns 0 without touching the reply buffer.
    switch (status) {
        case 1:
            return "BSY";
        case 128:
            return "ERR000";
        case 130:
            return "ERR002";
        case 134:
            return "ERR006";
        case 135:
            return "ERR007";
        case 136:
            return "ERR008";
        case 137:
            return "ERR009";
        default:
            return nullptr;
    }
}

}  // namespace

// ---- text output --------------------------------------------------------------------------

int CopyTextFilled(const std::string& text, char* buffer, int size) {
    // A negative size must be refused before the cast below, which would turn it into a huge
    // count.
    if (!buffer || size < 0) return 0;
    if (size == 0) return 1;  // nothing to fill: the caller still gets the query's result
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(size)));
    return 1;
}

// Writes the text and its zero and leaves the rest of the buffer as it was, where CopyTextFilled
// clears it. "MDC" takes 4 bytes of a larger buffer; in one of 3 it has no terminator. A size of 0
// fails here.
int CopyTextFixed(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const size_t n = std::min(text.size() + 1, static_cast<size_t>(size));
    std::memcpy(buffer, text.c_str(), n);
    return 1;
}

// ---- selection ----------------------------------------------------------------------------

CCameraTypeRegistry::CCameraTypeRegistry(CodecFactory factory)
    : m_factory(factory ? factory : &CreateFamilyCodec) {}

CCameraTypeRegistry::~CCameraTypeRegistry() {
    Unselect();
    m_triggers.clear();
    m_sensors.clear();
}

// Only looks the type up; the selection stays as it is until Select is called with the result. The
// model must stand at the start of the text, so "K21684-01" gives 0x20009. No match gives 0, the
// code for no type.
int CCameraTypeRegistry::SearchCamType(const char* modelText, int length) const {
    if (!modelText || length <= 0) return 0;
    // Never read past the text's terminator, whatever the length says.
    const size_t n = strnlen(modelText, static_cast<size_t>(length));
    const std::string text = CCommandConverter::Upper(std::string(modelText, n));
    for (const SearchRow& row : kSearchRows)
        if (text.find(row.model) == 0) return row.type;
    return 0;
}

// Returns 1 for any code. One for which the factory has no codec, other than 0x3000, still gets a
// trigger list and terminals, and its capabilities come from CapsOf.
int CCameraTypeRegistry::Select(int code) {
    Unselect();
    if (code == 0x3000) {
        m_framed = std::make_unique<CFramedCommandConverter>();
        m_framed->BuildTriggerList(m_triggers);
    } else {
        m_codec = m_factory(code);
        if (m_codec) {
            // The codec gets the sensor id before it builds its lists. No other place hands it
            // over, so a changed id needs a new Select to reach the codec.
            m_codec->SetSensorId(m_sensorId);
            m_codec->BuildTriggerList(code, m_triggers);
            m_codec->BuildSensorList(code, m_sensors);
        } else {
            if (code == 0x101 || code == 0x102) BuildTriggerListB(m_triggers);
            else BuildTriggerListA(m_triggers);
            // A family type whose codec is missing shows no sensors of an earlier type.
            if (IsFamilyType(code)) m_sensors.clear();
        }
    }
    m_cameraType = code;

    // ChangeTrigerInfo and GetPolarity compare terminal names with the literal "Differential", so
    // a changed spelling here has to be changed there too.
    m_terminals.clear();
    if (code == 0x1001) m_terminals = {"Single-end", "Differential"};
    else if (code == 0x3000) m_terminals = {"Single-end"};
    else m_terminals = {"Single-end", "Differential", "Both(AND)", "Both(OR)"};

    // The arguments are the mode, the use flags of kinds 1 to 4 and the maxima of kinds 2 and 3.
    // Kind 0 has no flag because GetPulseOutUse derives it from the mode.
    auto pulse = [&](int mode, int u1, int u2, int u3, int u4, int max2, int max3) {
        m_pulseMode = mode;
        m_pulseUse[1] = u1;
        m_pulseUse[2] = u2;
        m_pulseUse[3] = u3;
        m_pulseUse[4] = u4;
        m_pulseMax2 = max2;
        m_pulseMax3 = max3;
    };
    // The last branch leaves the flags and maxima of an earlier type in place. The getters don't
    // return them, because CapsOf gives pulse 0 for the types that end there. A new type with
    // pulse 1 therefore needs a branch here.
    if (code == 0x103) pulse(0, 1, 1, 1, 1, 0xFFFFFF, 0xFFFFFF);
    else if (code == 0x301) pulse(1, 1, 1, 1, 0, 0x3FFFFFF, 0x3FFFFFF);
    else if (In(code, 0x2002, 0x2005) || In(code, 0x20006, 0x20008) || In(code, 0x20011, 0x20014))
        pulse(1, 1, 1, 1, 0, 255, 1023);
    else if (code == 0x20009 || code == 0x20010) pulse(1, 1, 1, 1, 0, 0xFFFFFF, 0xFFFFFF);
    else if (code == 0x3000) pulse(0, 1, 1, 1, 0, 0xFFFFFF, 0xFFFFFF);
    else m_pulseMode = -1;
    return 1;
}

int CCameraTypeRegistry::Unselect() {
    // Without a codec the method ends here and keeps the camera type and the interface type. The
    // trigger, sensor and terminal lists are kept in either case; Select replaces what the new
    // type needs.
    if (!HasCodec()) return 1;
    m_codec.reset();
    m_framed.reset();
    m_cameraType = 0;
    m_interfaceType = 0;
    return 1;
}

int CCameraTypeRegistry::RecordSize() const {
    // GetBinCmdSize multiplies by this size, and GetCmdSend and GetCmdRecv divide by it. All three
    // must take it from here, or the number of records would differ between them.
    return IsLongRecordType(m_cameraType) ? kLongRecordSize : kShortRecordSize;
}

// ---- trigger modes ------------------------------------------------------------------------

int CCameraTypeRegistry::GetTriggerCount(int* count) const {
    if (!count) return 0;
    *count = static_cast<int>(m_triggers.size());
    // An empty list writes 0 to count and also returns 0.
    return *count > 0;
}

// Kind 0 gives the display name and kind 1 the command token. An empty text still clears the
// buffer but returns 0.
int CCameraTypeRegistry::GetTriggerName(int kind, int index, char* buffer, int size) const {
    if (index < 0 || index >= static_cast<int>(m_triggers.size()) || (kind != 0 && kind != 1))
        return 0;
    const tagTRIGGER_TYPE_INFO& t = m_triggers[static_cast<size_t>(index)];
    const std::string& text = kind == 0 ? t.displayName : t.commandToken;
    if (!CopyTextFilled(text, buffer, size)) return 0;
    return !text.empty();
}

int CCameraTypeRegistry::GetTriggerUse(int kind, int index, int* flag) const {
    if (!flag || index < 0 || index >= static_cast<int>(m_triggers.size()) || kind < 0 || kind > 3)
        return 0;
    *flag = m_triggers[static_cast<size_t>(index)].use[kind];
    return 1;
}

int CCameraTypeRegistry::GetTriggerInpSize(int kind, int* minimum, int* maximum) const {
    // Only kinds 0 and 2 have a range. The outputs are written at the end, so they keep their
    // values when the kind or type has none.
    if (!minimum || !maximum || (kind != 0 && kind != 2)) return 0;
    const int t = m_cameraType;
    int lo = 0, hi = 0;
    bool known = true;
    // The comma expressions set lo and hi in one statement, so both belong to their branch. For
    // 0x20007 the minimum is 7 with sensor id 34 or 35 and 12 otherwise; it is read from
    // m_sensorId on each call, so SetSensorID changes it without a new Select.
    if (kind == 0) {
        if (t == 0x103 || t == 0x3000) hi = 0xFFFFFF;
        else if (t == 0x301) hi = 0x3FFFFFF;
        else if (t == 0x1001 || t == 0x1002 || t == 0x1101 || t == 0x2001) hi = 0xFFFF;
        else if (In(t, 0x2002, 0x2005) || t == 0x20011 || t == 0x20012) hi = 0x3FFF;
        else if (t == 0x20006) lo = 40, hi = 0xFFFFFF;
        else if (t == 0x20007) lo = (m_sensorId == 34 || m_sensorId == 35) ? 7 : 12, hi = 0xFFFFFF;
        else if (t == 0x20008 || t == 0x20013 || t == 0x20014) lo = 12, hi = 0xFFFFFF;
        else if (t == 0x20009 || t == 0x20010) lo = 6, hi = 0xFFFFFF;
        else known = false;
    } else {
        // 0x301 succeeds with the range 0 to 0, while a type without an entry, such as 0x1001,
        // makes the query fail.
        if (t == 0x103 || t == 0x3000) hi = 0xFFFF;
        else if (t == 0x301) hi = 0;
        else if (In(t, 0x2002, 0x2005) || t == 0x20011 || t == 0x20012) hi = 1023;
        else if (In(t, 0x20006, 0x20009) || t == 0x20010 || t == 0x20013 || t == 0x20014)
            hi = 0xFFFFFF;
        else known = false;
    }
    if (!known) return 0;
    *minimum = lo;
    *maximum = hi;
    return 1;
}

// ---- pulse output -------------------------------------------------------------------------

int CCameraTypeRegistry::IsPulseOutControl() const { return CapsOf(m_cameraType).pulse; }

int CCameraTypeRegistry::GetPulseOutMode(int* mode) const {
    if (!mode || !IsPulseOutControl()) return 0;
    *mode = m_pulseMode;
    return 1;
}

int CCameraTypeRegistry::GetPulseOutUse(int kind, int* flag) const {
    if (!flag || !IsPulseOutControl() || kind < 0 || kind > 4) return 0;
    *flag = kind == 0 ? (m_pulseMode != -1 ? 1 : 0) : m_pulseUse[kind];
    return 1;
}

int CCameraTypeRegistry::GetPulseOutInpSize(int kind, int* minimum, int* maximum) const {
    // For 0x20007 the range is 0 to 255 for kind 2 and 0 to 1023 for kind 3, as Select stored
    // them.
    if (!minimum || !maximum || !IsPulseOutControl() || (kind != 2 && kind != 3)) return 0;
    *minimum = 0;
    *maximum = kind == 2 ? m_pulseMax2 : m_pulseMax3;
    return 1;
}

// ---- sensors and binning ------------------------------------------------------------------

int CCameraTypeRegistry::GetSensorCount(int* count) const {
    if (!count) return 0;
    const int t = m_cameraType;
    // The type is tested before m_sensors is read, since Select leaves the list of an earlier
    // family type in place when it goes to a type without sensors, such as 0x101. Such types
    // report 0; a type in neither group, such as 0x301, fails.
    if (IsFamilyType(t)) {
        *count = static_cast<int>(m_sensors.size());
        return 1;
    }
    if (t == 0 || In(t, 0x101, 0x103) || t == 0x1101 || t == 0x3000) {
        *count = 0;
        return 1;
    }
    return 0;
}

int CCameraTypeRegistry::GetSensorInfo(int index, int* id, char* modelText, int modelSize,
                                       char* labelText, int labelSize, int* width, int* height,
                                       int* value) const {
    if (!IsFamilyType(m_cameraType) || index < 0 || index >= static_cast<int>(m_sensors.size()))
        return 0;
    // Every output is required and checked before the first write, so a failed call changes none
    // of them.
    if (!id || !modelText || !labelText || !width || !height || !value || modelSize <= 0 ||
        labelSize <= 0)
        return 0;
    const tagSENSOR_TYPE_INFO& s = m_sensors[static_cast<size_t>(index)];
    *id = s.id;
    *width = s.width;
    *height = s.height;
    *value = s.value;
    CopyTextFixed(s.modelText, modelText, modelSize);
    CopyTextFixed(s.labelText, labelText, labelSize);
    return 1;
}

int CCameraTypeRegistry::GetSensorTypeCmd(char* buffer, int size) const {
    if (!IsFamilyType(m_cameraType)) return 0;
    return CopyTextFixed("CCD", buffer, size);
}

// The return value says only that the pointers were valid; whether the type has this binning is in
// first. Type 0 sets both flags whatever the kind.
int CCameraTypeRegistry::GetBinningUse(int kind, int* first, int* second) const {
    if (!first || !second) return 0;
    *first = 0;
    *second = 0;
    const int t = m_cameraType;
    if (t == 0) {
        *first = 1;
        *second = 1;
    } else if (t == 0x1001) {
        if (kind == 2) *first = 1;
    } else if (BinningFamily(t)) {
        if (kind == 0 || kind == 2) *first = 1;
    }
    return 1;
}

int CCameraTypeRegistry::GetBinningInfo(int kind, int index, char* buffer, int size) const {
    int first = 0, second = 0;
    GetBinningUse(kind, &first, &second);
    if (first != 1 || !buffer || size <= 0) return 0;
    const int t = m_cameraType;
    const char* const* texts = nullptr;
    int count = 0;
    // The counts are given by hand and must match the arrays above, because index is checked
    // against nothing else. Kind 2 of type 0 has 5 texts, so index 4 gives "16x16".
    auto use = [&](const char* const* list, int n) {
        texts = list;
        count = n;
    };
    if (t == 0) {
        if (kind == 0 || kind == 1) use(kBinningType0Lines, 7);
        else if (kind == 2) use(kBinningType0Area, 5);
    } else if (t == 0x1001) {
        if (kind == 2) use(kBinning1001Area, 2);
    } else if (BinningFamily(t)) {
        if (kind == 0) use(kBinningFamilyLines, 2);
        else if (kind == 2) use(kBinningFamilyArea, 1);
    }
    if (texts && index >= 0 && index < count) CopyTextFixed(texts[index], buffer, size);
    return 1;
}

// ---- terminals and polarity ---------------------------------------------------------------

int CCameraTypeRegistry::GetTerminalInfo(int index, char* buffer) const {
    // No size is passed, so the caller's buffer must hold the longest name with its zero:
    // "Differential" needs 13 bytes.
    if (!buffer || index < 0 || index >= static_cast<int>(m_terminals.size())) return 0;
    const std::string& name = m_terminals[static_cast<size_t>(index)];
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
}

int CCameraTypeRegistry::ChangeTrigerInfo(const char* terminalName) {
    if (!terminalName) return 0;
    // The size check covers index 2 below. Other types accept the call without a change, and the
    // next Select rebuilds the list, which drops the flags set here.
    if (m_cameraType == 0x1001 && m_triggers.size() >= 3) {
        const int use = std::strcmp(terminalName, "Differential") == 0 ? 1 : 0;
        m_triggers[1].use[1] = use;
        m_triggers[2].use[1] = use;
    }
    return 1;
}

int CCameraTypeRegistry::GetPolarity(char* polarity, const char* triggerName,
                                     const char* terminalName) const {
    if (m_cameraType != 0x1001 || !polarity || !triggerName || !terminalName) return 0;
    // 'N' is written only when the trigger is not "Internal" and the terminal is not
    // "Differential". Otherwise the call still returns 1 and leaves the character alone, so the
    // caller has to preset it. One character is written, without a terminator.
    if (std::strcmp(triggerName, "Internal") != 0 && std::strcmp(terminalName, "Differential") != 0)
        *polarity = 'N';
    return 1;
}

// ---- capability switches ------------------------------------------------------------------

int CCameraTypeRegistry::IsCOM() const { return CapsOf(m_cameraType).com; }

int CCameraTypeRegistry::GetCmdCOM(char* buffer, int size) const {
    const int t = m_cameraType;
    std::string text;
    // The 0x20006 family's codec holds the texts of its types; the table stands in when the
    // codec has none.
    if (!(m_codec && Is20006Family(t) && m_codec->GetComText(text) && !text.empty())) {
        const char* fixed = ComTextOf(t);
        if (!fixed) return 0;
        text = fixed;
    }
    if (!CopyTextFilled(text, buffer, size)) return 0;
    return !text.empty();
}

int CCameraTypeRegistry::IsTempControl() const { return CapsOf(m_cameraType).temp; }

// Camera mode 1 switches the offset off for every type. Neither Select nor Unselect resets the
// mode, so it carries over to the next type.
int CCameraTypeRegistry::IsOffset() const {
    return m_cameraMode == 1 ? 0 : CapsOf(m_cameraType).offset;
}

int CCameraTypeRegistry::IsGain(int* flag) const {
    const Caps c = CapsOf(m_cameraType);
    // Mode 1 turns gain on for type 0 only. A type whose row says kFails fails in both modes.
    if (!flag || c.gain == kFails) return 0;
    *flag = (m_cameraType == 0 && m_cameraMode == 1) ? 1 : c.gain;
    return 1;
}

int CCameraTypeRegistry::GetFrequencyCalc(int* kind) const {
    const Caps c = CapsOf(m_cameraType);
    if (!kind || c.freq == kFails) return 0;
    *kind = c.freq;
    return 1;
}

int CCameraTypeRegistry::IsStdTimeUnitCmd() const { return CapsOf(m_cameraType).stdTime; }

int CCameraTypeRegistry::GetCmdType(int* type) const {
    // Reads the same column as IsStdTimeUnitCmd, but reports failure instead of 0 when no type is
    // selected.
    if (!type || m_cameraType == 0) return 0;
    *type = CapsOf(m_cameraType).stdTime;
    return 1;
}

int CCameraTypeRegistry::GetStorageLineCount(int* lines) const {
    if (!lines) return 0;
    *lines = CapsOf(m_cameraType).lines;
    return 1;
}

int CCameraTypeRegistry::GetStorageLineUseType(int* useType) const {
    if (!useType) return 0;
    *useType = CapsOf(m_cameraType).useType;
    return 1;
}

int CCameraTypeRegistry::GetStorageLineCmd(char* buffer, int size) const {
    const char* text = CapsOf(m_cameraType).storageCmd;
    if (!text) return 0;
    return CopyTextFixed(text, buffer, size);
}

// ---- settings -----------------------------------------------------------------------------

int CCameraTypeRegistry::SetCamInterfaceType(int type) {
    if (type < 0 || type > CAM_INTERFACE_MAX) return 0;
    m_interfaceType = type;
    return 1;
}

int CCameraTypeRegistry::SetCameraMode(int mode) {
    if (mode != 0 && mode != 1) return 0;
    m_cameraMode = mode;
    return 1;
}

// Returns the id itself and not a success code, so setting id 0 returns 0.
int CCameraTypeRegistry::SetSensorID(int sensorId) {
    m_sensorId = sensorId;
    return sensorId;
}

// ---- conversion ---------------------------------------------------------------------------

int CCameraTypeRegistry::GetBinCmdSize(const char* command, int* bytes, int* records) const {
    if (!bytes || !records || !command) return 0;
    const std::string text = StripCommand(command);
    if (m_interfaceType == CAM_INTERFACE_FRAMED) return FramedSize(text, bytes, records);
    int count = 0;
    // Without a codec only the product query has records, and 0x1101 has none at all. Three
    // records of 9 bytes make 27; a count of 0 is written to both outputs and returned as failure.
    if (m_codec) count = m_codec->GetRecordCount(text);
    else if (m_cameraType != 0x1101) count = StartsWith(text, "?CIF:CPN") ? 3 : 0;
    *records = count;
    *bytes = count * RecordSize();
    return *bytes > 0;
}

int CCameraTypeRegistry::GetCmdSend(const char* command, void* out, int outSize) const {
    if (!command || !out) return 0;
    const std::string text = StripCommand(command);
    if (m_interfaceType == CAM_INTERFACE_FRAMED) return FramedSend(text, out, outSize);
    const int recordSize = RecordSize();
    // The buffer size decides how many records are encoded: 30 bytes at 9 per record give 3 slots,
    // and the last 3 bytes are not written.
    const int slotCount = outSize > 0 ? outSize / recordSize : 0;
    if (slotCount <= 0) return 0;
    // The slots start as zeros, so those the encoder doesn't fill go out as zero records.
    std::vector<CameraCommandPacket> slots(static_cast<size_t>(slotCount), CameraCommandPacket{});
    int ok = 0;
    if (m_codec) {
        // Type 0x2002 does not write its product number.
        if (m_cameraType == 0x2002 && StartsWith(text, "CIF:CPN") && slotCount > 1) return 0;
        ok = m_codec->Encode(text, slots.data(), slotCount);
    } else if (m_cameraType != 0x1101) {
        ok = EncodeProductQuery(text, slots.data(), slotCount);
    }
    // Encoding works on the slots, so a refused command leaves the caller's buffer unchanged.
    if (!ok) return 0;
    auto* dst = static_cast<std::uint8_t*>(out);
    for (int i = 0; i < slotCount; ++i)
        std::memcpy(dst + static_cast<size_t>(i) * static_cast<size_t>(recordSize),
                    &slots[static_cast<size_t>(i)], static_cast<size_t>(recordSize));
    return ok;
}

int CCameraTypeRegistry::GetCmdRecv(const char* command, const void* answer, int answerLength,
                                    char* reply, int replySize) const {
    if (!command || !answer || !reply || replySize < 0) return 0;
    const std::string text = StripCommand(command);
    if (m_interfaceType == CAM_INTERFACE_FRAMED)
        return FramedRecv(text, answer, answerLength, reply, replySize);
    const int recordSize = RecordSize();
    // Bytes after the last whole record are ignored: 20 bytes at 9 per record are read as 2. Less
    // than one record fails, which also gives DecodeProductQuery the first record it relies on.
    const int count = answerLength > 0 ? answerLength / recordSize : 0;
    if (count <= 0) return 0;
    std::vector<CameraCommandPacket> slots(static_cast<size_t>(count), CameraCommandPacket{});
    const auto* src = static_cast<const std::uint8_t*>(answer);
    for (int i = 0; i < count; ++i)
        std::memcpy(&slots[static_cast<size_t>(i)],
                    src + static_cast<size_t>(i) * static_cast<size_t>(recordSize),
                    static_cast<size_t>(recordSize));
    std::string result;
    int ok = 0;
    if (m_codec) {
        // With two or more records the reply is this fixed name, whatever the answer bytes hold; a
        // single record goes to the codec.
        if (m_cameraType == 0x2002 && StartsWith(text, "?CIF:CPN") && count > 1) {
            result = "CPN/DC for R30587";
            ok = 1;
        } else {
            ok = m_codec->Decode(slots.data(), count, text, result);
        }
    } else if (m_cameraType != 0x1101) {
        ok = DecodeProductQuery(text, slots.data(), count, result);
    }
    if (!ok) return 0;
    CopyTextFilled(result, reply, replySize);
    return ok;
}

// ---- framed-packet path (interface type 6) ------------------------------------------------

int CCameraTypeRegistry::FramedSize(const std::string& command, int* bytes, int* records) const {
    *records = 1;
    // For types other than 0x3000 the 8 bytes must equal the length that FramedSend writes into
    // its product query.
    if (m_cameraType == 0x3000 && m_framed) *bytes = m_framed->GetPacketLength(command);
    else *bytes = StartsWith(command, "?CIF:CPN") ? 8 : 0;
    return *bytes > 0;
}

int CCameraTypeRegistry::FramedSend(const std::string& command, void* out, int outSize) const {
    // The caller's buffer holds the packet as the size query reported it: 6 to 40 bytes.
    if (outSize < 6 || outSize > kFramedRequestMax) return 0;
    FramedCommandPacket packet{};
    if (m_cameraType == 0x3000 && m_framed) {
        if (!m_framed->Encode(command, &packet, 1)) return 0;
    } else {
        if (!StartsWith(command, "?CIF:CPN")) return 0;
        // The length at offset 0 counts the whole packet: 4 bytes of length, 2 of id and 2 holding
        // the 3. FramedRecv expects the same id and the same 3, at offset 8, in the answer.
        packet.Put32(0, 8);
        packet.Put16(4, 0x0101);
        packet.Put16(6, 3);
    }
    // Fewer bytes than the packet's own length field says would leave the camera waiting for
    // the rest.
    if (static_cast<std::uint32_t>(outSize) < packet.Length()) return 0;
    // Copies outSize bytes and not just the packet's length; after the 8-byte product query the
    // rest comes from the zeroed packet.
    std::memcpy(out, packet.bytes, static_cast<size_t>(outSize));
    return 1;
}

int CCameraTypeRegistry::FramedRecv(const std::string& command, const void* answer,
                                    int answerLength, char* reply, int replySize) const {
    // The answer must hold its whole head (length, id, status) and its own length.
    if (answerLength < kFramedHeadSize) return 0;
    FramedCommandPacket packet{};
    // The length is read alone and checked before the full copy below, which would otherwise run
    // past the answer or the packet. A length of 20 with 12 bytes received fails; bytes beyond the
    // stated length are ignored.
    std::memcpy(packet.bytes, answer, 4);
    const std::uint32_t length = packet.Length();
    if (length < static_cast<std::uint32_t>(kFramedHeadSize) ||
        length > static_cast<std::uint32_t>(kFramedAnswerMax) ||
        length > static_cast<std::uint32_t>(answerLength))
        return 0;
    std::memcpy(packet.bytes, answer, length);
    std::string result;
    int ok = 0;
    if (m_cameraType == 0x3000 && m_framed) {
        ok = m_framed->Decode(&packet, 1, command, result);
    } else if (StartsWith(command, "?CIF:CPN") && packet.Id() == 0x0101) {
        if (packet.Status() == 0) {
            // A good status with another number here is not the answer to this query, so ok stays
            // 0 and the call fails.
            if (packet.I16(8) == 3) {
                result = "CPN/" + packet.Text(10, kFramedAnswerMax - 10);
                ok = 1;
            }
        } else if (const char* status = FramedStatusText(packet.Status())) {
            result = status;
            ok = 1;
        }
    }
    if (!ok) return 0;
    // A reply longer than the buffer is cut to it, as every reply of the library is.
    CopyTextFilled(result, reply, replySize);
    return 1;
}
