// The device object of the camera control library: the USB connection, the driver calls, the
// command transaction with its binary packets, the parameter operations, the frame geometry and
// identity, and the on-board cooling chips. One object per process (CUsbCameraApp holds it).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <plat/win.h>

#include "CameraCommandRecord.h"
#include "camio/IicChip.h"

namespace camlib {

// {8E4FD20C-48DD-4485-BB71-C5847A8F582B}: the device interface class of the camera's USB driver.
extern const char* const kCameraInterfaceGuid;

// One row of the sensor geometry table.
struct SensorGeometry {
    int type;
    int width;
    int height;
    int hasAlternative;
    int altWidth;
    int altHeight;
};

// Model classes of the identity texts.
enum ModelClass { MODEL_PLACEHOLDER = 0, MODEL_K4390 = 1, MODEL_K4390_01 = 2, MODEL_OTHER = 3 };

class CUsbCameraDevice {
public:
    // The selection dialog's answer when it cannot be shown (no display, or an application
    // object without windows).
    static constexpr int kNoDisplaySelection = -2;
    CUsbCameraDevice();
    virtual ~CUsbCameraDevice();
    CUsbCameraDevice(const CUsbCameraDevice&) = delete;
    CUsbCameraDevice& operator=(const CUsbCameraDevice&) = delete;

    int LastError() const { return m_lastError.load(); }
    void SetLastError(int code) { m_lastError.store(code); }
    // Stores code and returns 0: the failure path of every operation.
    int Fail(int code) {
        SetLastError(code);
        return 0;
    }
    bool IsOpen() const { return plat::IsValid(m_handle.load()) || m_handleLost.load() != 0; }

    // --- Enumeration and opening
    int EnumerateInterfaces(std::vector<std::string>& paths);
    int GetInterfaceCount();
    std::string GetInterfacePath(int index);
    int OpenInterface(const std::string& path);
    int ReleaseHandle();

    // --- Driver calls
    int ControlDevice(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                      std::uint32_t outSize, std::uint32_t* returned);
    static int MapDriverStatus(std::int32_t status);
    int InitializeDriver();
    int SendBytes(const void* data, int length);
    // The received byte count, -1 on any failure.
    int ReceiveBytes(void* buffer, int size);
    int ClearChannel(std::uint32_t code);
    int ResetChannelErrors();
    int SetDriverTimeout(std::int32_t a, std::int32_t ms);
    int GetDriverTimeout(std::int32_t* a, std::int32_t* ms);
    int InquireDriver(std::int32_t* x, std::int32_t* y, std::int32_t* version);
    int ArmTransfer(int frameBytes, int frames, plat::Handle event, void* buffer);
    int EndTransfer();
    int GetFrameIndex();

    // --- Command transaction
    int Transact(const void* packet, int length, void* reply, int replySize, int wantReply);
    int ExecuteCommand(CameraCommandRecord* record);
    void SetOneShotTimeout(int mode, int milliseconds);
    int Ping(int* acknowledged);
    int IsAnswering();

    // --- Connection exports
    int Initialize();
    virtual int Uninitialize();
    int Open();
    int OpenDriverOnly();
    int Close();
    int GetDeviceState(int* state);
    int GetVersion(char* buffer, int size);
    int GetDriverVersion(char* buffer, int size);

    // --- Parameters
    int SetGain(int gain);
    int GetGain(int* gain);
    int SetOffset(int offset);
    int GetOffset(int* offset);
    int SetBinning(int on);
    int GetBinning(int* on);
    int SetTriggerMode(int mode);
    int GetTriggerMode(int* mode);
    int SetTriggerPolarity(int polarity);
    int GetTriggerPolarity(int* polarity);
    int SetTriggerWaitTime(int wait);
    int GetTriggerWaitTime(int* wait);
    int SetExposureTime(int exposure);
    int GetExposureTime(int* exposure);
    int SetTGM(int mode, int polarity, int exposure, int wait);
    int GetTGM(int* mode, int* polarity, int* exposure, int* wait);
    int SetCCDType(int type);
    int GetCCDType(int* type);
    int SetOperatingMode(int mode);
    int GetOperatingMode(int* mode);
    int SetLEDT(int mode, int value);
    int GetLEDT(int* mode, int* value);
    int GetLEDOperatingMode(int* mode);
    int SetOutPulse(int control, int polarity, int delay, int width);
    int GetOutPulse(int* control, int* polarity, int* delay, int* width);
    int SetDriveMode(int mode, int timeout);
    int GetDriveMode(int* mode);
    int LoadParameters(int timeout);
    int StoreParameters();
    int RDP(int timeout);
    int SetMeasureDataCount(int count);
    int GetMeasureDataCount(int* count);
    int GetTransferRateType(int* type);
    int SetStandardTimeUnit(int unit);
    int GetStandardTimeUnit(int* unit);
    int SetOverClock(int value);
    int GetOverClock(int* value);
    int SetMPPMode(int on);
    int GetMPPMode(int* on);
    int SetLineTime(int time);
    int GetLineTime(int* time);
    int SetIntegralCapacity(int value);
    int GetIntegralCapacity(int* value);
    int SetCTP(int a, int b);
    int GetCTP(int* a, int* b);
    int SetPLT(int on);
    int GetPLT(int* on);
    int SetBCG(int index, int value);
    int GetBCG(int index, int* value);
    int SetSPC(int index, int value);
    int GetSPC(int index, int* value);
    int SetVCF(int value);
    int GetVCF(int* value);
    int SetRPTU(int a, int b);
    int GetRPTU(int* a, int* b);
    int SetSPTU(int a, int b, int c, int d, int e, int f);
    int GetSPTU(int* a, int* b, int* c, int* d, int* e, int* f);
    int GetBCK(int* value);
    int SetCDT(double value);
    int GetCDT(double* value);
    int SetDCK(int a, int b, int c);
    int GetDCK(int* a, int* b, int* c);

    // --- Geometry and identity
    int LookupGeometry(int type, int* width, int* height);
    int IsPlaceholderModel();
    static int ClassifyModel(const char* text, int length);
    int GetSerialPrefix(std::string& prefix);
    // The leading prefix characters of a serial number text (-1 when the model cannot be read or
    // the text is too short for its prefix); for the other model class also the number and the
    // letters of command 125 (*letter1 0 when the text carries none).
    int ParseSerialPrefix(const std::string& text, int* number, int* letter1, int* letter2);
    int GetImageSize(int* width, int* height);
    int GetBitPerPixel(int* bits);
    int GetBytesPerPixel(int* bytes);
    int GetCaptureBytes(int* bytes);
    int GetFirmwareVersion(char* buffer, int size);
    int GetDeviceInformation(int kind, char* buffer, int size);
    int SetCIF(int kind, const char* text, int length);

    // --- On-board chips
    int SetUpChips(int enable);
    int LoadRdacTolerances();
    int IicTransfer(int address, const std::uint8_t request[4], std::uint8_t result[4]);
    int ReadDpotRegister(int reg, std::uint8_t* value);
    int GetRdacTolerance(int channel, double* value);

    int ReadControlRegister(std::uint8_t* value);
    int WriteControlRegister(std::uint8_t value);
    int WriteDpotRegister(int reg, std::uint8_t value);
    int StoreDpotRegister(int reg);
    int RestoreDpotRegister(int reg);
    int ReadAnalogCode(int channel, int* code);
    int ReadCoolingValue(int kind, double* value);
    int ReadAdc8Code(int channel, int* code);
    int ReadAdc8Temperature(int channel, double* value);

    // --- Cooling exports
    int SetCoolingControl(int on);
    int GetCoolingControl(int* on);
    int GetCoolingStatus(int* status);
    int GetThermistorStatus(int* status);
    int GetCoolingTemperature(int* degrees);
    int SetCoolingTemperature(int degrees);
    int LoadCoolingTemperature();
    int SaveCoolingTemperature();
    int GetCoolingTemperatureCurrent(int* degrees);
    int GetCoolingTemperatureCurrentD(double* degrees);
    int GetCoolingTemperatureCurrentDetail(int* tenths);
    int GetCoolingControlConsumptionCurrent(int* current);
    int GetCurrentTemperature(int channel, int* code);
    int GetCoolingCondition(int* step, int* period, int* reserve);

    // Measurement stop (command 13 with 0); clears the measurement-started flag.
    int SendMeasurementStop();

protected:
    // The sensor temperature by the sensor type's converter (degrees C).
    int ReadSensorTemperature(double* degrees);
    // The set-point sequences under the cooling mutex: control register with 0x40 raised, the
    // steps, the register written back (also after a failed step, best effort).
    template <class Steps>
    int CoolingSequence(Steps steps);
    // One exchange with the command lock held; *received gets the bytes received (want reply).
    int TransactLocked(const void* packet, int length, void* reply, int replySize, int wantReply,
                       int* received);
    // The one-shot time-out swap around an exchange (command lock held): Arm reads and replaces
    // the driver's time-out when the one-shot is armed (0 with the error when that fails);
    // Disarm restores it and disarms, leaving the last error as it was.
    int ArmOneShot(bool* swapped, std::int32_t* a, std::int32_t* previous);
    void DisarmOneShot(bool swapped, std::int32_t a, std::int32_t previous);
    // A query: record code set, executed; 1 when acknowledged.
    int Query(CameraCommandRecord& r, std::uint8_t code);
    // A set command with the record's fields; 1 when acknowledged.
    int Command(CameraCommandRecord& r, std::uint8_t code);
    // A set command with b1 = value; a query answering b1 into *out (null: bad argument).
    int SetByteCommand(std::uint8_t code, int value);
    int GetByteQuery(std::uint8_t code, int* out);
    // Line-only operations: 1 when the sensor type reads as a line type; 0 otherwise, the last
    // error left as the read set it (CAMERR_NONE for another type).
    int IsLineTypeRead();
    // Reads the sensor type (query 135) into *type.
    int ReadSensorType(int* type);
    int ReadTrigger(int* mode, int* polarity, int* exposure, int* wait);
    int WriteTrigger(int mode, int polarity, int exposure, int wait);
    int WriteShortTrigger(int mode, int polarity);
    // The model text of identity kind 0 (up to `size` bytes), 1/0.
    int ReadModelText(std::string& text);
    int BuildDeviceInformation(int kind, std::string& text);
    static int CopyText(CUsbCameraDevice& d, const std::string& text, char* buffer, int size);
    // Runs the device selection dialog; the chosen index, -1 when cancelled, or
    // kNoDisplaySelection.
    int SelectDevice();
    // Opens the one camera interface (or the one the user selects among several), initialises
    // the driver and clears both directions of the command channel; 1 when all succeeded.
    int OpenAndInitialize();

    plat::OsVersion m_osVersion{};
    std::atomic<int> m_lastError{0};
    std::atomic<plat::Handle> m_handle{plat::kInvalidHandle};
    std::string m_devicePath;
    std::atomic<int> m_handleLost{0};
    std::mutex m_commandLock;
    plat::Handle m_coolingMutex = 0;
    std::atomic<int> m_captureBusy{0};
    std::atomic<int> m_oneShotMs{0};
    std::atomic<int> m_oneShotMode{0};
    std::atomic<int> m_measurementStarted{0};
    std::atomic<int> m_sensorType{-1};

    CIicDpot m_dpot;
    CIicAdc12 m_adc12;
    CIicAdc8 m_adc8;
    CIicPortExpander m_portExpander;
    std::vector<SensorGeometry> m_geometry;
};

}  // namespace camlib
