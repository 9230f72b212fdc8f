// CVornDevice: the measurement application's one camera device object. Every document, bar,
// view, setup page and dialog reaches the camera through it.
//
// Sources:
//   VornDevice.cpp          construction, connection, the ASCII command transport, error report
//   VornDeviceSettings.cpp  INI settings, restrictions, history excludes, capability queries,
//                           transfer frequencies, sensor and storage-line commands
//   VornDeviceCommands.cpp  typed camera commands: identification, memory, front end, clocks,
//                           gain and offset
//   VornDeviceTrigger.cpp   trigger, exposure, pulse output and acquisition commands
//   VornDeviceTemp.cpp      temperature controller commands
//   VornDeviceCooling.cpp   on-board cooling over the IIC chips, user parameter area
//   VornDeviceBinary.cpp    camera identification and the binary command path
//
// Typed command operations: the last argument is the report flag (a failure then shows the
// device error text in a warning box); the result is 1 or 0; out-values are written only on
// success unless an operation says otherwise. Every number on the wire is formatted and parsed
// in the C locale.
//
// Threads: command exchanges may come from any thread; the transport lock makes each exchange
// (clear, send, receive, history) one unit. Errors are reported after the lock is released;
// a report made on a thread other than the user-interface thread is queued to it and never
// waits for the user.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include "CamConvert.h"
#include "CameraTypeGroups.h"
#include "CommandTokens.h"
#include "HistoryList.h"
#include "camio/IicChip.h"
#include "VornDeviceTypes.h"
#include "VornUSBDrv.h"

namespace plat {
class Clock;
}

class CWaitCursor;

// A wait for the camera (a reply, the connection): its steps sleep on the given clock. On the
// user-interface thread the window keeps painting between the steps, under the wait cursor
// from the first step to the end of the wait.
class CCameraWait {
public:
    explicit CCameraWait(plat::Clock& clock);
    ~CCameraWait();
    CCameraWait(const CCameraWait&) = delete;
    CCameraWait& operator=(const CCameraWait&) = delete;
    void Step(std::uint32_t ms);

private:
    plat::Clock& m_clock;
    bool m_ui;
    std::unique_ptr<CWaitCursor> m_cursor;
};

class CVornDevice {
public:
    CVornDevice();
    virtual ~CVornDevice();
    CVornDevice(const CVornDevice&) = delete;
    CVornDevice& operator=(const CVornDevice&) = delete;

    // Time source of the reply timeout and the connection wait (tests inject a fake clock).
    void SetClock(plat::Clock* clock);  // null: the system clock
    plat::Clock& Clock() const;

    // ================================================================ connection
    int Connect(int kind, const char* path, const char* comPath, int saveFlag);
    int GetConnectCounts(int kind, int flag);
    std::string GetConnectSymbol(int kind, int index, int flag);
    std::string GetConnectInfo(int kind, int index, int what);
    int WaitConnect(int wait);
    // The same wait, asking `keepWaiting` between two probes: false ends the wait at once, as a
    // camera that never answered (the user cancelled the connection attempt).
    int WaitConnect(int wait, const std::function<bool()>& keepWaiting);

    // A sequence of commands on the calling thread whose later commands cannot succeed once the
    // camera has stopped answering (re-reading the bars, the queries before quitting): after the
    // first reply time-out in the sequence, the later commands fail at once with the same
    // time-out, sending nothing, and the time-out is reported at most once. Sequences may nest;
    // the outermost one decides.
    class CCommandSequence {
    public:
        CCommandSequence();
        ~CCommandSequence();
        CCommandSequence(const CCommandSequence&) = delete;
        CCommandSequence& operator=(const CCommandSequence&) = delete;

    private:
        bool m_outermost = false;
    };
    int QueryCameraConfig(tagIMAGE_FORMAT_INFO* format, tagMEAS_AREA_INFO* area);
    int GetMeasureModeAndBits(int* mode, int* bits);

    // VornUSBDrv wrappers: a failure is reported with the library's last state.
    int SetImgTriggerMode(int mode, int through, int inputLevel, int outputLevel, int softStart,
                          int outputPulse);
    int GetImgTriggerMode(int* mode, int* through, int* inputLevel, int* outputLevel,
                          int* softStart, int* outputPulse);
    int StartAcquire(int frameBytes, int frames, void* buffer, ImgNotifyCallback callback,
                     void* context, int notifyMode, int pulseFlag);
    int StartContMonitor(int frameBytes, int ringFrames, ImgNotifyCallback callback, void* context,
                         int notifyMode, int pulseFlag);
    int StartSkipMonitor(int frameBytes, ImgNotifyCallback callback, void* context, int notifyMode,
                         int pulseFlag);
    int AbortMeasure();
    int SetSioParameter(int baud, unsigned char byteSize, unsigned char parity,
                        unsigned char stopBits, int fifth);
    int GetSioParameter(int* baud, unsigned char* byteSize, unsigned char* parity,
                        unsigned char* stopBits, int* fifth);
    int SetIoSignal(int out1, int out2, int out3);
    int GetIoSignal(int* input, int* out1, int* out2, int* out3);

    int GetMeasureState();
    int SetBusyState(int state);
    int SyncImageMode(int report);

    // ================================================================ command transport
    int SendCommand(const std::string& line, std::string& reply, int report, int wait);
    int SendTempCtrlCommand(const std::string& line, std::string& reply, int report, int wait);
    int ExecuteCommand(const std::string& line, std::string& reply, int report, int wait);
    int ExecuteFileTransfer(const std::string& line, std::string& reply, int report, int wait);
    // Shows the text of a device error code (0xA001xxxx) or of a Windows error code.
    void ReportError(unsigned int code);
    // The text ReportError shows for a code (empty for success).
    static std::string ErrorText(unsigned int code);

    CHistoryList& History() { return *m_history; }
    CCamConvert& CamConvert() { return m_conv; }
    int GetControllerFlag() const { return m_controllerFlag; }
    int GetBinaryMode() const { return m_binaryMode; }

    // ================================================================ settings
    int ReadDebugSwitches();
    int GetAqmEnabled() const { return m_aqmEnabled; }
    int GetSrpEnabled() const { return m_srpEnabled; }
    int LoadBoardSettings();
    int SaveBoardSettings();
    int LoadMeasureModeStatus();
    int SaveMeasureModeStatus();
    // Reads Restrict.ini into `info`; 1 when all five keys were there. A missing file or key
    // leaves `info` all zero (no restriction) and answers 0.
    int ReadRestrictions(tagRESTRICT_INFO* info);
    int WriteRestrictions(int frameRateMode, int frameRateExposure, int temperatureMode,
                          int interval, int temperatureExposure);
    // The running restriction settings, read and replaced as a whole under their own lock: the
    // temperature monitor's worker reads them while Restriction Setup replaces them.
    tagRESTRICT_INFO Restrictions() const;
    void SetRestrictions(const tagRESTRICT_INFO& info);
    // Reads Restrict.ini into the running settings (no restriction unless the file is complete);
    // 1 when all five keys were there.
    int ReloadRestrictions();
    // The exposure time read when monitoring last started; the temperature restriction
    // compares it with its threshold.
    void SetMonitorExposure(int exposure) { m_monitorExposure = exposure; }
    int GetMonitorExposure() const { return m_monitorExposure; }
    void BuildHistoryExcludeList(int factoryFlag);
    int ApplyMeasureModeBinning(int measureMode);
    int CalcTransferFrequencies(double* vertical, double* horizontal);
    // The "MeasureMode.Status.<model>" section name of a camera type.
    static std::string MeasureModeSection(int cameraType);

    // ================================================================ capability queries
    int GetCameraType();
    int IsCom();
    int IsTempControl();
    int IsPulseOutControl();
    int HasPulseOutAutoMode();
    int GetPulseOutDelayMax(unsigned int* max);
    int GetPulseOutWidthMax(unsigned int* max);
    int HasPulseOutTerminal();
    int GetTriggerCount();
    int GetTriggerInfo(int index, std::string& name, std::string& token, int* use0, int* use1,
                       int* use2, int* use3);
    int GetExposureTimeRange(int* min, int* max);
    int GetWaitTimeRange(int* min, int* max);
    int HasSensorList();
    int GetCmdType(int* type);
    int IsStdTimeUnitCmd();
    int GetSensorInfo(int index, int* id, std::string& model, std::string& label, int* width,
                      int* height, int* value);
    int GetSensorType(int* id, int report);
    // The sensor id Factory Setup 1 read first after the connection; -1 until it has read one.
    int GetConnectSensorId() const { return m_connectSensorId; }
    // Keeps the id as the connection's sensor unless one is kept since the connection.
    void KeepConnectSensorId(int id) {
        if (m_connectSensorId == -1) m_connectSensorId = id;
    }
    int SetSensorType(int id, int report);
    int GetBinningUse(int kind, int* second);
    int GetBinningName(int kind, int index, std::string& name);
    int GetStorageLines(int* lines, int report);
    int SetStorageLines(int lines, int report);
    int GetMaxStorageLines();
    int MaxStorageLinesForSensor(int sensorId);
    int GetStorageLineUseType(int* type);
    int GetFrequencyCalc(int* kind);
    std::string GetExposureTimeUnitText();

    // ================================================================ identification, memory
    int GetCameraInfo(const std::string& key, std::string& value, int report);
    int SetCameraInfo(const std::string& key, const std::string& value, int report);
    int GetComposition(std::string& sensorKind, std::string& phases, std::string& speed,
                       std::string& scan, std::string& digit, std::string& bits, int report);
    int SetComposition(const std::string& sensorKind, const std::string& phases,
                       const std::string& speed, const std::string& scan, const std::string& digit,
                       const std::string& bits, int report);
    int GetPixelFormat(const std::string& direction, int* first, int* second, int* third,
                       int report);
    // The counts go out signed: a count read back (a negative one too) is written back as the
    // camera holds it.
    int SetPixelFormat(const std::string& direction, int first, int second, int third, int report);
    int SaveToEeprom(int report);
    int LoadFromEeprom(int report);
    int GetUsbTransferRate(int* rate, int report);
    int SaveSramToEeprom(unsigned int address, int report);
    int ReadCalibrationData(unsigned int kind, std::string& data, int report);
    int GetCameraDataValue(const std::string& key, float* value, int report);
    int SetCameraDataValue(const std::string& key, float value, int report);
    int GetLedMode(int* mode, int* level, int report);
    int SetLedMode(int mode, int level, int report);
    int GetStandardTimeUnit(int* mode, int report);
    int SetStandardTimeUnit(int mode, int report);

    // ================================================================ front end, clocks, gain
    int GetDacVoltage(unsigned int dac, unsigned int channel, float* volts, int report);
    int SetDacVoltage(unsigned int dac, unsigned int channel, float volts, int report);
    int GetDacCode(unsigned int dac, unsigned int channel, std::uint16_t* code, int report);
    int SetDacCode(unsigned int dac, unsigned int channel, unsigned int code, int report);
    int GetBinningFormat(std::string& type, std::string& value, int report);
    int SetBinningFormat(const std::string& type, const std::string& value, int report);
    int GetSignalProcessorReg(unsigned int reg, std::string& value, int report);
    int SetSignalProcessorReg(unsigned int reg, const std::string& value, int report);
    int GetVerticalClockFrequency(int* value, int report);
    // The counts, modes and timings of the clock and pulse commands go out as signed numbers: a
    // value read back (a negative one too) is written back as the camera holds it.
    int SetVerticalClockFrequency(int value, int report);
    int GetBasicFrequency(int* value, int report);
    int GetBasicFrequencyPair(int* first, int* second, int report);
    int GetHorizontalClockFrequency(int* value, int report);
    int SetHorizontalClockFrequency(unsigned int value, int report);
    int GetCcdOperatingMode(int* mode, int report);
    int SetCcdOperatingMode(int mode, int report);
    int GetResetPulseTiming(unsigned int port, const std::string& item, int* value, int report);
    int SetResetPulseTiming(unsigned int port, const std::string& item, int value, int report);
    int GetResetPulseTimings(int* first, int* second, int report);
    int SetResetPulseTimings(int first, int second, int report);
    int GetSamplePulseTiming(unsigned int port, const std::string& signal, const std::string& item,
                             int* value, int report);
    int SetSamplePulseTiming(unsigned int port, const std::string& signal, const std::string& item,
                             int value, int report);
    int GetSamplePulseTimings(int* v0, int* v1, int* v2, int* v3, int* v4, int* v5, int report);
    int SetSamplePulseTimings(int v0, int v1, int v2, int v3, int v4, int v5, int report);
    int GetGainCode(unsigned int index, std::string& code, double* gain, int report);
    int SetGainCode(unsigned int index, const std::string& code, int report);
    // The synthesizer words in reply order: V, R, S, F, TTL, C.
    int GetClockSynthesizer(int* v, int* r, int* s, int* f, int* ttl, int* c, int report);
    int SetClockSynthesizer(int v, int r, int s, int f, int ttl, int c, int report);
    int GetHorizontalFrequency(int* value, int report);
    int GetGain(int* gain, int report);
    int SetGain(int gain, int report);
    int GetOffset(int* offset, int report);
    int SetOffset(int offset, int report);
    int GetRealTimeCalibration(std::string& setting, int report);
    int SetRealTimeCalibration(const std::string& setting, int report);
    int GetClockDelays(int* shp, int* shd, int* adc, int report);
    int SetClockDelays(int shp, int shd, int adc, int report);
    int GetMppMode(int* mode, int report);
    int SetMppMode(int mode, int report);
    int GetIntegrationCapacity(int* code, int report);
    int SetIntegrationCapacity(int code, int report);
    int GetOffsetAdjust(int channel, int* value, int report);
    int SetOffsetAdjust(int channel, int value, int report);
    int GetStcValue(int* value, int report);
    int SetShfValue(int value, int report);
    int GetTgPulseWidth(int n, int* first, int* second, int report);
    int SetTgPulseWidth(int n, int first, int second, int report);
    void GetIntegrationCapacityList(std::vector<tagGEN_TYPE_INFO>& list);

    // ================================================================ trigger, exposure, pulse
    int GetTriggerModePolarity(std::string& mode, std::string& polarity, int report);
    int SetTriggerModePolarity(const std::string& mode, const std::string& polarity,
                               const std::string& terminal, int report);
    int GetExposureTime(int* exposure, int report);
    int SetExposureTime(std::uint32_t exposure, int report);
    int SetExposureTimeEx(std::uint32_t exposure, const std::string& terminal, int report);
    int GetWaitTime(int* count, int report);
    int SetWaitTime(int count, int report);
    int GetLineTime(int* count, int report);
    int SetLineTime(int count, int report);
    int GetPulseOutModePolarity(int* mode, int* positive, int report);
    int SetPulseOutModePolarity(const std::string& mode, const std::string& polarity, int report);
    int GetPulseOutDelay(int* delay, int report);
    int SetPulseOutDelay(int delay, int report);
    int GetPulseOutWidth(int* width, int report);
    int SetPulseOutWidth(int width, int report);
    int GetPixelClockOutput(std::string& mode, int* positive, int report);
    int SetPixelClockOutput(const std::string& mode, int positive, int report);
    int GetDriveMode(int* mode, int* time, int report);
    int SetDriveModeWithTime(std::uint32_t mode, std::uint32_t time, int report);
    int SetDriveMode(std::uint32_t mode, int report);
    int StartCameraAcquire(int report);
    int StartCameraMonitor(int report);
    int StopCamera(int report);
    int GetAcquisitionCount(int* count, int report);
    int SetAcquisitionCount(int count, int report);

    int GetTriggerMode(std::string& mode, int* exposure, std::string& polarity, int* lineTime,
                       std::string& terminal, int report);
    int SetTriggerMode(const std::string& mode, unsigned int exposure, const std::string& polarity,
                       std::uint32_t lineTime, const std::string& terminal, int report);
    int GetPulseOut(int* mode, int* positive, int* delay, int* width, std::string& terminal,
                    int report);
    int SetPulseOut(int mode, int positive, std::int32_t delay, std::int32_t width,
                    const std::string& terminal, int report);
    int GetAcquisitionMode(int* count, int* multi, int* number, std::string& first,
                           std::string& second, int report);
    int SetAcquisitionMode(unsigned int count, int multi, unsigned int number,
                           const std::string& first, const std::string& second, int report);

    // ================================================================ on-board chips
    // Enables the five chip items for camera types 0x20006, 0x20009 and 0x20010, disables
    // them for every other type; 1.
    int EnableOnBoardChips(const int* cameraType);

    // ================================================================ controller, cooling, binary
    // Temperature controller ("@" commands, VornDeviceTemp.cpp), on-board cooling and the user
    // parameter area (VornDeviceCooling.cpp), camera identification and the binary command path
    // (VornDeviceBinary.cpp).

    // ---- temperature controller ("@" lines; all fail at once while the controller flag is 0)
    int GetTecInfo(std::string& text, int report);
    int SetTecInfo(const std::string& text, int report);
    int SaveTecParameters(int report);
    int LoadTecParameters(int report);
    int ResetTecController(int report);
    int GetTecTimeParameters(int* averaging, int* interval, int* inclination, int* tecOffDelay,
                             int* fanIdleTime, int* fanOffDelay, int report);
    int SetTecTimeParameters(int averaging, unsigned int interval, unsigned int inclination,
                             unsigned int tecOffDelay, unsigned int fanIdleTime,
                             unsigned int fanOffDelay, int report);
    int GetPidParameters(float* p, float* i, float* d, int report);
    int SetPidParameters(const float& p, const float& i, const float& d, int report);
    int GetPidAutoMode(int* autoFlag, float* p, float* i, float* d, int report);
    int SetPidAutoMode(int autoFlag, int report);
    int GetTecVoltage(float* volts, int report);
    int SetTecVoltage(float volts, int report);
    // A failed exchange also clears the controller flag until the next connection.
    int GetCoolingState(int* on, int report);
    int SetCoolingState(int on, int report);
    int GetCoolingTemperature(int* degrees, int report);
    int SetCoolingTemperature(int degrees, int report);
    int GetFanState(int* on, int report);
    int SetFanState(int on, int report);
    int StopTecController(int report);
    // ---- camera cooling commands
    int SetPeltierPower(int state, int report);  // 0 or 1; other states send nothing
    int ReadTemperatureCode(int channel, int* code, int report);
    int GetCoolingTempRange(int* lower, int* upper, int report);  // signed bytes
    int SetCoolingTempRange(int lower, int upper, int report);

    // ---- on-board cooling over the IIC chips (VornDeviceCooling.cpp). Chip transfers on the
    // user-interface thread always report their errors; on a worker they follow the caller's
    // report flag. A reply without the address and four bytes fails the transfer.
    int IicTransfer(std::uint8_t address, const std::uint8_t* request, std::uint8_t* reply,
                    std::uint8_t report);
    int ReadControlRegister(std::uint8_t* value, int report);
    int WriteControlRegister(std::uint8_t value, int report);
    int ReadAdc8Channel(int channel, unsigned int* value, int report);
    static int IsCoolingOnBit(const std::uint8_t* reg);
    static int IsThermistorError(const std::uint8_t* reg);
    static int IsThermistorOverflow(const std::uint8_t* reg);
    static int IsCoolingStatusBit0Low(const std::uint8_t* reg);
    static int IsCoolingStatusBit1Low(const std::uint8_t* reg);
    int GetOnBoardCoolingState(int* on, int report);
    int SetOnBoardCoolingState(int on, int report);
    int ReadCoolingCode(int measurement, std::uint16_t* code, int report);
    int ReadCoolingValue(int measurement, double* value, int report);
    static double DacCodeToVolts(const std::uint16_t* code);
    double PeltierCurrentFromCode(std::uint8_t code);
    double PeltierVoltageFromCode(std::uint8_t code);
    int GetPeltierCurrent(std::uint8_t* code, int report);
    int GetPeltierVoltage(std::uint8_t* code, int report);
    int SetPeltierCurrent(std::uint8_t code, int report);
    int SetPeltierVoltage(std::uint8_t code, int report);
    int ReadOnBoardCoolingTemperature(int* degrees, int report, std::uint8_t* a, std::uint8_t* b);
    int GetOnBoardCoolingTemperature(int* degrees, int report);
    int SetOnBoardCoolingTemperature(int degrees, int report);  // -10 to 40 degrees
    int LoadOnBoardCoolingTemperature(int* degrees, int report);
    int SaveOnBoardCoolingTemperature(int degrees, int report);
    // User parameter area (16 bytes mirroring the potentiometer's memory).
    int SetUserParamSlot(std::uint8_t value, int slot);
    int GetUserParamSlot(std::uint8_t* value, int slot);
    int StoreUserParamItem(int item, int report);   // items 0 to 13 and 15
    int RecallUserParamItem(int item, int report);  // items 0 to 13 and 15
    // Stores slots 0 to 13 and the stored marker. Refused (0, the parameter error reported with
    // the flag, nothing written) unless every slot 4 to 13 was recalled or set since Connect:
    // an area never loaded would replace the camera's calibration with zeros.
    int SaveUserParameters(int report);
    // 1 when every slot 4 to 13 was recalled or set since Connect.
    int IsUserParamAreaKnown() const;
    int LoadUserParameters(int report);
    int IsUserParameterStored(std::uint8_t* stored, int report);
    int GetCoolingRampStep(std::uint8_t* value);
    int SetCoolingRampStep(std::uint8_t value);
    int GetCoolingRampTime(std::uint8_t* value);
    int SetCoolingRampTime(std::uint8_t value);
    int GetCoolingTolerance(std::uint8_t* value);
    int SetCoolingTolerance(std::uint8_t value);
    // Signed bytes: a value outside -128..127 is refused (0, ERROR_INVALID_PARAMETER).
    int SetMinCoolingTemperature(int degrees);
    int GetMinCoolingTemperature(int* degrees);
    int SetMaxCoolingTemperature(int degrees);
    int GetMaxCoolingTemperature(int* degrees);
    // Calibration values, kept in the chip items and mirrored in the slots. A value its slot
    // cannot hold is refused (0, nothing changed, ERROR_INVALID_PARAMETER).
    int SetTecResistor(double ohm);  // 0.0005 to 0.2554 ohm
    int GetTecResistor(double* ohm);
    int SetPeltierResistor(double ohm);  // 0.0005 to 0.2554 ohm
    int GetPeltierResistor(double* ohm);
    int ApplyThermistorBConstant(double b);
    double GetThermistorBConstant();
    int SetThermistorBConstant(double b);  // 0 to 25599
    int ApplyThermistorR25(double kiloOhm);
    double GetThermistorR25();
    int SetThermistorR25(double kiloOhm);  // 0 to 25.5 kilo-ohm
    int RestoreTecResistor();
    int RestorePeltierResistor();
    int RestoreThermistorBConstant();
    int RestoreThermistorR25();
    int ReadRdacToleranceBytes(int channel, std::uint8_t* integerByte, std::uint8_t* fractionByte,
                               int report);
    int GetRdacTolerance(int channel, double* percent, int report);
    int LoadRdacTolerances(int report);

    // ---- camera identification and the binary command path (VornDeviceBinary.cpp)
    int IdentifyCamera();
    int ProbeBinaryMode(int* binary);
    int SelectCameraTypeFromModel(const char* model, int length);
    int ExchangeRaw(const void* send, int sendLength, void* receive, int receiveLength, int wait,
                    int acceptShort);
    int ExecuteBinaryCommand(const std::string& line, std::string& reply, int report);

    // ---- helpers of the chip operations (the register lock is held around the sequences)
    int ChipTransfer(const tagIIC_REQUEST_INFO& request, std::uint8_t* reply, int report);
    int RaiseWriteEnable(std::uint8_t* saved, int report);
    int RestoreControlRegister(std::uint8_t saved, int report);
    int PotWrite(int reg, int command, std::uint8_t data, int report);
    int PotRead(int reg, std::uint8_t* value, int report);
    int GetPeltierDrive(int channel, std::uint8_t* code, int report);
    int SetPeltierDrive(int channel, std::uint8_t code, int report);
    int SetSignedSlot(int degrees, int slot);
    int GetSignedSlot(int* degrees, int slot);

protected:
    // Exchange helpers shared by every sender (also for the binary path).
    // Applies the "ERR" rule to a reply when the state is success; returns the new state.
    static unsigned int ApplyErrorReply(const std::string& reply, unsigned int state);
    // True when the transport refuses the (upper-case) line silently, without sending it.
    bool RefusedBeforeSending(const std::string& upperLine);
    // Records the sent line (a trailing CR LF removed) and its reply in the history.
    void RecordExchange(const std::string& line, const std::string& reply);
    // Reports a failed exchange state when the flag is set (after every lock was released).
    void ReportIfFailed(unsigned int state, int report);
    // Ends an exchange: reports a failed state as ReportIfFailed does; 1 for success, else 0.
    int FinishExchange(unsigned int state, int report);
    // Empties both queues of the command channel and resets its error state before an exchange.
    static void ClearChannel();
    // Receives with `receive` until a reply line ends (LF or NUL; CRs dropped) or 4 seconds
    // passed on the device clock; the line's characters go to `reply`. The exchange
    // state of a failed receive, else success; `ended` tells whether the line ended.
    unsigned int ReceiveReplyLine(const std::function<int(char*, int)>& receive, std::string& reply,
                                  bool& ended);

    // Typed command helpers: a setting sends its line and returns the sender's result; a query
    // sends its line, splits the reply and needs at least `needs` tokens. A line whose text
    // arguments hold CR or LF (anywhere but its own CR LF end) is refused with
    // LASTSTATE_PARAMETER_ERROR before anything is sent.
    bool IsSingleLine(const std::string& line, int report);
    int SetCmd(const std::string& line, int report);
    int QueryCmd(const std::string& line, int needs, std::vector<std::string>& tokens, int report);
    // A query answered by one number: its first token into *value, read as unsigned (its bits
    // as an int) or as signed (saturated to the int's range).
    int QueryIntCmd(const std::string& line, int* value, int report);
    int QuerySignedCmd(const std::string& line, int* value, int report);
    int SetTempCmd(const std::string& line, int report);
    int QueryTempCmd(const std::string& line, int needs, std::vector<std::string>& tokens,
                     int report);

private:
    int m_connectSensorId = -1;  // set to -1 by Connect; Factory Setup 1 stores the sensor id

    // The camera's or the temperature controller's sender.
    using Sender = int (CVornDevice::*)(const std::string& line, std::string& reply, int report,
                                        int wait);
    // A single line through `send`, waiting for the reply.
    int SendLine(Sender send, const std::string& line, std::string& reply, int report);
    // A query through `send`: its reply split, at least `needs` tokens.
    int QueryLine(Sender send, const std::string& line, int needs, std::vector<std::string>& tokens,
                  int report);

    // A text the driver library answered; a missing or empty one reports its last state.
    std::string DriverText(const char* text);

    // The command of a binary-family camera (binary mode on, command library loaded): the
    // binary command path (VornDeviceBinary.cpp). Returns 1 on success.
    int SendBinaryCommand(const std::string& line, std::string& reply, int report);

    // Shows one warning box; from a worker it is queued to the user-interface thread, and a
    // text already pending or shown from a worker is not queued again.
    static void ShowWarning(const std::string& text);
    // True on the user-interface thread, and wherever no application object exists.
    static bool OnUserInterfaceThread();

    // ---- members, in construction order
    std::atomic<int> m_controllerFlag{1};  // cleared by the temperature monitor's worker
    std::mutex m_transportLock;            // one command exchange at a time
    std::recursive_mutex m_registerLock;   // on-board chip registers
    CCamConvert m_conv;                    // loads VornUSBCmd
    CIicDpot m_dpot;
    CIicDac m_dac;
    CIicAdc12 m_adc12;
    CIicAdc8 m_adc8;
    CIicPortExpander m_portExpander;
    int m_aqmEnabled = 0;
    int m_srpEnabled = 0;
    int m_localAcquisitionCount = 1;
    int m_secondAcquisitionCount = 1;
    int m_busyState = 0;
    std::unique_ptr<CHistoryList> m_history;
    mutable std::mutex m_restrictMutex;
    tagRESTRICT_INFO m_restrict;  // guarded by m_restrictMutex
    std::atomic<int> m_monitorExposure{0};
    int m_binaryMode = 0;
    std::uint8_t m_userParams[16] = {};
    std::uint16_t m_userParamKnown = 0;  // bit n: slot n recalled or set since Connect
    plat::Clock* m_clock = nullptr;

protected:
    // The chip items and the parameter area, for the cooling operations.
    CIicDpot& Dpot() { return m_dpot; }
    CIicDac& Dac() { return m_dac; }
    CIicAdc12& Adc12() { return m_adc12; }
    CIicAdc8& Adc8() { return m_adc8; }
    CIicPortExpander& PortExpander() { return m_portExpander; }
    std::recursive_mutex& RegisterLock() { return m_registerLock; }
    std::uint8_t* UserParams() { return m_userParams; }
    // Slot `slot` of the user parameter area now holds a value recalled or set.
    void MarkUserParamKnown(int slot) {
        m_userParamKnown |= static_cast<std::uint16_t>(1u << slot);
    }
    void SetControllerFlag(int flag) { m_controllerFlag = flag; }
    void SetBinaryMode(int mode) { m_binaryMode = mode; }
    std::mutex& TransportLock() { return m_transportLock; }
};

// A count of clock periods in microseconds: count / (FPH x 0.001), FPH being the camera's
// horizontal frequency in kHz ("?FPH", no report); 0.0 when the query fails or answers 0 or less.
// It takes no camera type: its users, the exposure bar of the 0x20007 family and the K21372 TG
// pulse width page, serve only cameras whose clock runs at the answer, so the 8 x clock of type
// 0x20006 (ClockMegahertz) never applies to what it converts.
double ClockCountToTime(CVornDevice& device, std::uint32_t count);

// Number conversions of the camera protocol (C locale).
namespace vorncmd {
// Decimal unsigned 32-bit: leading white space and a sign accepted, digits up to the first
// non-digit, no digits give 0, a minus sign negates modulo 2^32.
std::uint32_t ToUnsigned(const std::string& token);
// The same with a signed result.
std::int32_t ToSigned(const std::string& token);
// Decimal floating point: optional sign, digits, decimal point, exponent; no number gives 0.
double ToReal(const std::string& token);
// printf-style formatting of integers and texts ("%u", "%d", "%s"; no floating point).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A real with `decimals` decimals, with a sign ("+1.50", "-0.25") when `sign` is set.
std::string FormatReal(double value, int decimals, bool sign);
std::string Upper(const std::string& text);
}  // namespace vorncmd
