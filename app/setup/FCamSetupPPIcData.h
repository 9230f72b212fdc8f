// CFCamSetupPPIcData: "CCD Signal Processor" (template 131), the five registers of the CCD
// signal processor ("SPC" 0 to 4: configuration, VGA gain, clamp level, control, CDS gain), the
// camera gain and offset ("GAN", "OFS") and the gain table ("BCG", ten entries): the user sets
// entry 1's code, the page chooses entries 2 to 10 so that their gains are 2 to 10 times it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SpinEditPage.h"

class CVornDevice;
class QComboBox;
class QString;

// The camera gain and offset controls of both signal processor pages: in spin mode (cameras
// whose composition speed is "HS") the gain is typed in 1409 and the offset in 1410; in combo
// mode the gain is picked in 1412 and there is no offset.
struct CGainControls {
    int comboMode = 0;  // fixed by the first read; kept when the composition query fails
    int readGain = 1;   // the camera's gain as read
    QComboBox* combo = nullptr;
    CSpinEdit* gain = nullptr;
    CSpinEdit* offset = nullptr;
    bool updating = false;      // the combo is being set by the page, not the user
    bool shownByOther = false;  // the other page's gain is shown: the opening keeps it

    // "?GAN", "?COM" and, in spin mode, "?OFS"; false when a needed query failed.
    bool Read(CVornDevice& device);
    // OnInitDialog: the mode's control shown; in combo mode the camera's gain selected.
    void Show(CVornDevice& device);
    // The gain chosen: the combo's number (the camera's own when none is selected) or 1409's.
    int Current() const;
    // The gain set on the other page, shown in the mode's control when it holds it.
    void ShowGain(int gain);
};

// The settings both signal processor pages of one sheet write: the camera gain and offset,
// registers 0 to 4 and the gain table (by its entry 1, from which the page computes the rest).
// What a page shows of them; the sheet shows a change the user makes on one page on the other,
// and the page the user changed a setting on last is the one that writes it. A code is a double,
// as the spin edits hold it: a camera's text command carries codes of any count of digits.
struct CSharedSettings {
    static constexpr int kRegisters = 5;  // registers 0 to 4, settings REG0 to REG0 + 4
    enum : int { GAIN, OFFSET, REG0, TABLE = REG0 + kRegisters, COUNT };
    using Values = std::array<double, COUNT>;
    Values shown{};
    // The user changed a setting on this page.
    std::function<void(int setting, double value)> changed;
    // Whether this page writes a setting (not while the other page holds the user's latest
    // change of it).
    std::function<bool(int setting)> writes;

    bool Writes(int setting) const { return !writes || writes(setting); }
    // Tells `changed` of each setting whose value differs from the one shown, which `now` then
    // becomes.
    void Note(const Values& now);
    // Shows a value in a spin edit as a held one (also outside the field's range or past its
    // binary digits): a value the camera holds or the other page's wider field set. An open and
    // OK writes back what the camera holds, and both pages show one value.
    static void Show(CSpinEdit* spin, double value);
    // Shows a binary code as the camera's reply gives it, of any count of digits. A code the
    // field holds exactly (below 2^53) is written back in the page's notation; the text of one
    // wider, or of a reply that is no binary code (the field then shows 0), is kept, and while
    // the field shows the value read the page writes that text back as it came. False for a
    // reply that is no binary code.
    bool ShowCode(CSpinEdit* spin, const std::string& text);
    // The text a page writes of a code field: the camera's own text kept by ShowCode while the
    // field shows the value read, else `own` (the page's text of the value shown).
    std::string CodeText(const CSpinEdit* spin, const std::string& own) const;
    // Tells the user of the codes a page read that are no binary codes (`unread`: one line
    // each, from RegisterUnread and EntryUnread), which the page keeps as the camera holds them;
    // nothing when every code was read.
    static std::string RegisterUnread(unsigned int reg, const std::string& text);
    static std::string EntryUnread(unsigned int entry, const std::string& text);
    static void TellUnread(const QString& page, const std::vector<std::string>& unread);

    // Where a page keeps the gain table it reads: entries 1 .. `entries`, entry 1's code in the
    // spin edit `entry1` and the other entries' codes in codes[1 ..], every entry's gain in
    // gains[0 ..]; gainOf(entry, code) is the gain of an entry whose gain the camera does not
    // give.
    struct Table {
        int entries;
        int entry1;
        std::string* codes;
        double* gains;
        std::function<double(unsigned int entry, double code)> gainOf;
    };
    // Reads from the camera what a page shows: its registers 0 .. registerCount - 1 ("?SPC")
    // into the spin edits `registerIds`, the camera gain and offset into `gain`, and the gain
    // table ("?BCG"). Every register and code shows what the camera holds, and a plain OK
    // writes its text back; one that is no binary code is kept as the camera gave it and named
    // in `unread` (see TellUnread). False when a query failed.
    bool ReadFromCamera(CVornDevice& device, CSpinEditPage& page, const int* registerIds,
                        int registerCount, CGainControls& gain, const Table& table,
                        std::vector<std::string>* unread);

    // Where a page shows the settings other than the gain: the spin edits of the offset, of
    // registers 0 to 4 and of the table's entry 1.
    struct Fields {
        int offset;
        const int* registers;  // kRegisters ids, register 0 first
        int entry1;
        // The spin edit's id of a setting; 0 for the gain, which a page shows in its own way.
        int IdOf(int setting) const;
    };
    // The settings as a page's fields show them, with the gain it shows.
    static Values Read(const CSpinEditPage& page, int gain, const Fields& fields);
    // Shows a setting other than the gain in the page's spin edit of it.
    static void ShowIn(CSpinEditPage& page, const Fields& fields, int setting, double value);

private:
    struct HeldCode {
        double value;
        std::string text;
    };
    std::map<const CSpinEdit*, HeldCode> m_held;
};

class CFCamSetupPPIcData : public CSpinEditPage {
public:
    enum : int {
        IDD = 131,
        IDC_GAIN_COMBO = 1412,
        IDC_VGA_TEXT = 1407,
        IDC_CLAMP_TEXT = 1408,
        IDC_CONFIG = 1262,
        IDC_VGA = 1263,
        IDC_CLAMP = 1264,
        IDC_CONTROL = 1265,
        IDC_CDS = 1266,
        IDC_GAIN = 1409,
        IDC_OFFSET = 1410,
        IDC_ENTRY1 = 1451,
        IDC_VGA_VALUE = 1273,
        IDC_CLAMP_VALUE = 1274,
        IDC_CDS_VALUE = 1276,
        IDC_TOTAL_GAIN = 1448,
    };
    static constexpr int kEntries = 10;
    // Controls of the gain table's entries 1 to 10 (entry 1's code is spin edit 1451).
    static const int kCodeIds[kEntries];
    static const int kDecimalIds[kEntries];
    static const int kGainIds[kEntries];
    static const int kRelativeIds[kEntries];

    explicit CFCamSetupPPIcData(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

    // The VGA gain of a code for a camera type, truncated to three decimals; 0 outside its range.
    static double Gain(int type, int code);
    // The CDS gain of a code for a camera type.
    static double CdsGain(int type, int code);
    // Chooses the codes of entries 2 to 10 from entry 1's code; returns them (entry 1 first).
    static std::array<int, kEntries> AutoFill(int type, int firstCode);
    // The search behind AutoFill for any gain function and table size: entry k's code is the one
    // from the previous entry's code up to 1023 whose gain is nearest k times entry 1's gain
    // (ties to the lower code; only errors below k count).
    static std::vector<int> AutoFillCodes(const std::function<double(int)>& gain, int firstCode,
                                          int entries);

    // Shared with the AD9826 page: a value printed with `format`, `cut` characters cut off and
    // read back; the gain table's text of a gain ("%.5f", two cut, a blank); a binary code text
    // of 11 digits, or all the digits of a code past them (one the camera holds); the value of a
    // code text of binary digits, any count of them (blanks around it dropped; exact up to 53
    // digits of value), -1 for another text; a code's text as the camera gave it, blanks around
    // it dropped and padded to 11 digits; the low `bits` bits of a code; a code as the int the
    // gain table's search takes (one past an int keeps its low 10 bits and stays past 2047).
    static double Truncated(double value, const char* format, std::size_t cut);
    static QString TableText(double value);
    static std::string BinaryCode(double code);
    static double ParseCode(const std::string& text);
    static std::string CodeDigits(const std::string& text);
    static int LowBits(double code, int bits);
    static int SearchCode(double code);
    // A code's decimal text.
    static QString DecimalText(double code);

    // The gain the page has chosen: the combo's number or the gain spin edit.
    int CurrentGain() const;
    // The code of a gain's table entry; false for a gain without an entry.
    bool EntryCode(int gain, double& code) const;
    // The gain chosen in the combo box: its entry's code into the VGA gain register.
    void LoadSelectedGainEntry();
    // The shared settings as the page shows them; one set on the other page shown here.
    CSharedSettings::Values SharedValues() const;
    void ShowShared(int setting, double value);
    // Tells the sheet of the shared settings the user changed on this page.
    void NoteSharedChanges() { m_shared.Note(SharedValues()); }

    CSharedSettings m_shared;

    CGainControls m_gain;
    std::array<std::string, kEntries> m_codes;  // entries' binary codes (entries 2 to 10)
    std::array<double, kEntries> m_gains{};

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    void FillTable();
    void ShowTable();
    void ShowRegisters();
    void SetVgaCode(double code);

    CVornDevice& m_device;
};
