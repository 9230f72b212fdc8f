// CSensorCtlDocWin: the Sensor Control bar. For camera types whose command library lists
// several sensors it selects the sensor in use, shows its size and, for three types, switches
// the MPP mode.
#pragma once

#include <string>
#include <vector>

#include "DialogBar.h"

class QCheckBox;
class QComboBox;
class QLabel;

enum : int {
    IDC_SENSOR_MPP = 1456,
    IDC_SENSOR_LIST = 1473,
    IDC_SENSOR_SIZE = 1474,
};

class CSensorCtlDocWin : public CDialogBar {
public:
    explicit CSensorCtlDocWin(QWidget* parent);

    // FillSensorList, ReadFromCamera, UpdateControlStates, show the values.
    void Refresh();
    void FillSensorList();
    int ReadFromCamera();
    int WriteToCamera();
    void UpdateControlStates();
    // The sensor id selected in the list (-1 without a valid selection).
    int GetSelectedSensorId() const;
    const std::vector<int>& SensorIds() const { return m_ids; }

    void OnSensorChange();
    void OnMpp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool HasSelection() const;
    void TakeValues();
    void ShowValues();
    // "%d x %d" of list entry `listIndex`, empty for a factory-only entry outside factory mode;
    // false when the entry cannot be read.
    bool SizeText(int listIndex, std::string& text);

    QCheckBox* m_mppCheck = nullptr;
    QComboBox* m_list = nullptr;
    int m_selection = -1;
    std::string m_sizeText;
    std::vector<int> m_ids;
    std::vector<int> m_listIndexes;
    int m_mpp = 0;
    QLabel* m_sizeLabel = nullptr;
};
