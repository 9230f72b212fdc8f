// CFStdSetupPPInfo: "Camera Information" (template 125), the camera's six information texts
// ("CIF"), its sensor ("Device Type", cameras with a sensor list) or its pixel format ("PXF",
// the others), and its composition ("COM": CCD kind, drive phases, speed, scan kind, front-end
// IC, bit depth) as six radio groups.
#pragma once

#include <array>
#include <string>

#include "SetupPage.h"

class CVornDevice;
class QButtonGroup;
class QComboBox;
class QLineEdit;

class CFStdSetupPPInfo : public CSetupPage {
public:
    enum : int {
        IDD = 125,
        IDC_DEVICE_TYPE = 1450,
        IDC_V_FRONT = 1027,
        IDC_V_EFFECTIVE = 1028,
        IDC_V_BACK = 1029,
        IDC_H_FRONT = 1030,
        IDC_H_EFFECTIVE = 1031,
        IDC_H_BACK = 1032,
        IDC_IC_RESERVE1 = 1036,
        IDC_IC_RESERVE2 = 1037,
    };
    static constexpr int kKeys = 6;
    static constexpr int kGroups = 6;
    // The information keys and their edits, in order.
    static const char* const kInfoKeys[kKeys];
    static const int kInfoIds[kKeys];
    // The composition groups: device, drive, mode, scan, IC type, bit count.
    static const int kGroupSizes[kGroups];
    static const int kRadioIds[kGroups][5];

    explicit CFStdSetupPPInfo(CVornDevice& device);

    int ReadFromCamera() override;
    // Takes the sensor chosen or the pixel counts typed, refusing before the pass sends
    // anything a choice the write could not send ("Parameter Error", focus on the field).
    bool TakeForWrite() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;

    // The option of a composition token in a group, -1 when it has none.
    static int OptionOfToken(int group, const std::string& token);
    // The word sent for a group's option.
    static std::string WordOfOption(int group, int option);

    std::array<std::string, kKeys> m_info;  // as read, or as last written
    std::array<int, kKeys> m_answered{};    // 1: the key answered the read
    std::array<int, kGroups> m_option{};    // -1: the camera's token is no option
    std::array<int, kGroups> m_lastOption{};
    std::array<std::string, kGroups> m_tokens;  // the composition as read
    std::array<int, 6> m_pixels{};  // V front, effective, back, H front, effective, back
    int m_currentSensor = -1;

protected:
    void OnInitDialog() override;

private:
    void FillDeviceTypes();
    void OnRadioClicked(int group);
    // The pixel counts: each one shown as read goes back as the camera holds it; false
    // (50001 shown, focus on the edit) when one the user changed is no whole number
    // 0..2147483647, or makes its direction's sum past an int.
    bool TakePixelCounts(std::array<int, 6>& counts);

    CVornDevice& m_device;
    int m_sensorToSend = -1;              // the take's sensor (with a sensor list)
    std::array<int, 6> m_countsToSend{};  // the take's pixel counts (without one)
    std::array<QLineEdit*, kKeys> m_infoEdits{};
    std::array<QLineEdit*, 6> m_pixelEdits{};
    std::array<QButtonGroup*, kGroups> m_groups{};
    QComboBox* m_deviceType = nullptr;
};
