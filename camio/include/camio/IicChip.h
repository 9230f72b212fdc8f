// Items on the camera's on-board IIC bus: they build the request record of a read or a write,
// decode a reply record and convert raw codes to physical values. They do no I/O themselves.
//
//   CIicDac           kind 1, subkind 1: 12-bit D/A converter (variant 1: 0x18/0x19, 2: 0x1C/0x1D)
//   CIicAdc12         kind 3, subkind 2: 12-bit A/D converter (0x50/0x51): temperature, currents
//   CIicPortExpander  kind 4, subkind 4: 8-bit port (0x40/0x41): cooling switch and status bits
//   CIicDpot          kind 5, subkind 6: quad digital potentiometer with memory (0x58/0x59)
//   CIicAdc8          kind 6, subkind 5: 8-bit multi-channel A/D converter (0x34/0x35)
//
// Items are built disabled (no addresses); a disabled item builds no request.
//
// Conversions that can meet a code or resistance at the end of their range (a saturated ADC
// code, a resistance of 0 or below) return 1/0 with an out value and refuse such input rather
// than produce NaN or an infinity.
#pragma once

#include <cstdint>

// Request record: byte 0 the transfer's byte count with the address (1 to 4; 0 = nothing to
// send), byte 1 the bus address, byte 2 register/command/data, bytes 3 to 5 further data (the
// DAC puts its 16-bit word in bytes 3 and 4, low byte first). In a reply the camera's answered
// bytes stand in bytes 2 to 5.
struct tagIIC_REQUEST_INFO {
    std::uint8_t bytes[6];
};

// Reply record filled by ParseReply.
struct tagIIC_REPLY_INFO {
    int direction;           // 0 read reply, 1 write reply
    std::uint8_t byteValue;  // port expander, 8-bit converter
    int millivolts;          // D/A converter
    double value;            // 12-bit converter: degrees Celsius or amperes
};

class CIicChip {
public:
    virtual ~CIicChip();
    virtual int GetKind();
    virtual int GetSubKind();
    virtual int GetEnable();
    // Accepts 0 or 1 (else 0, nothing changes); 1 when the addresses were updated.
    virtual int SetEnable(const int* enable);
    virtual int GetVariant();
    // Accepts 0, 1 or 2 (else 0).
    virtual int SetVariant(const int* variant);
    virtual int GetReadAddress();
    virtual int GetWriteAddress();
    virtual int Initialize() = 0;
    // data: low byte the data byte, second byte the potentiometer's command (0, 0x88, 0x90);
    // for the DAC the low 16 bits are millivolts. 1 when a request was built.
    virtual int BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) = 0;
    virtual int ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) = 0;
    virtual int UpdateAddress() = 0;
    virtual int HasAddress();
    virtual int HasReadAddress();
    virtual int HasWriteAddress();
    virtual int IsReadAddress(const int* address);
    virtual int IsWriteAddress(const int* address);
    virtual int SwapBytes16(const std::uint16_t* word);
    virtual int IsEnabled();
    virtual int ClearRequest(tagIIC_REQUEST_INFO* request);
    virtual int ClearReply(tagIIC_REPLY_INFO* reply);
    // first byte x 256 + second byte; 0 for null.
    virtual int ReadWordBE(const std::uint8_t* bytes);

protected:
    CIicChip(int kind, int subKind);

    // Addresses of a chip with one fixed pair: set while enabled, 0 while disabled. Answers 1.
    int SetAddressesWhileEnabled(int writeAddress, int readAddress);
    // Request of a read-only chip: cleared, then 2, R, reg. 0 for a write or without a read
    // address.
    int BuildReadOnlyRequest(int write, int reg, tagIIC_REQUEST_INFO* request);
    // Fills 2, R, reg into a cleared request. Answers 1.
    int PutRegisterRead(int reg, tagIIC_REQUEST_INFO* request);
    // Clears the reply; 1 when both records are given and the request went to the read address.
    int StartReadReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply);

    int m_kind;
    int m_subKind;
    int m_enable = 0;
    int m_variant = 0;
    int m_readAddress = 0;
    int m_writeAddress = 0;
};

class CIicPortExpander : public CIicChip {
public:
    CIicPortExpander();
    int Initialize() override;
    // Write: 2, W, data | 0x0F. Read: 1, R.
    int BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) override;
    int ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) override;
    int UpdateAddress() override;
};

class CIicAdc8 : public CIicChip {
public:
    CIicAdc8();
    int Initialize() override;
    int BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) override;
    int ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) override;
    int UpdateAddress() override;
};

// A chip that reads the cooler's thermistor (B constant, resistance at 25 degrees) and the
// Peltier current through a sense resistor: the 12-bit converter and the potentiometer.
class CIicThermistorChip : public CIicChip {
public:
    static constexpr double kDefaultResistor = 0.022;  // ohm
    static constexpr double kDefaultThermistorB = 3350.0;
    static constexpr double kDefaultThermistorR25 = 9.0;  // kilo-ohm

    virtual double GetThermistorB();
    virtual int SetThermistorB(double b);
    virtual double GetThermistorR25();
    virtual int SetThermistorR25(double kiloOhm);
    virtual int SetPeltierResistor(double ohm);  // refuses ohm <= 0 (and NaN)
    virtual int GetPeltierResistor(double* ohm);
    virtual int ResetPeltierResistor();

protected:
    CIicThermistorChip(int kind, int subKind);

    double m_peltierResistor = kDefaultResistor;
    double m_thermistorB = kDefaultThermistorB;
    double m_thermistorR25 = kDefaultThermistorR25;
};

class CIicAdc12 : public CIicThermistorChip {
public:
    CIicAdc12();
    int Initialize() override;
    int BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) override;
    // Channel bits 12-15: 0 temperature, 1 TEC current, 2 Peltier current; 3 and above decode
    // with value 0. 0 for a temperature reading that cannot be converted.
    int ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) override;
    int UpdateAddress() override;

    // Degrees Celsius of a 12-bit code; 0 (out unchanged) when the code gives no finite
    // temperature (code 0, a code at or above the divider's limit, unusable B or R25).
    virtual int CodeToTemperature(int code, double* degrees);
    virtual double CodeToTecCurrent(int code);      // A
    virtual double CodeToPeltierCurrent(int code);  // A
    virtual int SetTecResistor(double ohm);         // refuses ohm <= 0 (and NaN)
    virtual int GetTecResistor(double* ohm);
    virtual int ResetTecResistor();

private:
    double m_tecResistor = kDefaultResistor;
};

class CIicDac : public CIicChip {
public:
    CIicDac();
    int Initialize() override;
    // Write: 4, W, reg, word low, word high with word = code x 16 + 15; millivolts 0..5000.
    int BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) override;
    int ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) override;
    int UpdateAddress() override;

    static int IsValidMillivolts(int millivolts);  // 0 to 5000
    // millivolts x 0.819 cut toward zero, computed exactly (5000 mV give 4095).
    static int MillivoltsToCode(int millivolts);
    // code x 5000 / 4095 rounded half up.
    static int CodeToMillivolts(int code);
};

class CIicDpot : public CIicThermistorChip {
public:
    CIicDpot();
    int Initialize() override;
    // Write by command byte (data bits 8-15): 0 plain register write; 0x88 restore channel
    // from memory; 0x90 store channel to memory, or write memory byte 0x20-0x2F; any other
    // command builds nothing (byte 0 stays 0) and answers 1.
    int BuildRequest(int write, int reg, int data, tagIIC_REQUEST_INFO* request) override;
    int ParseReply(const tagIIC_REQUEST_INFO* request, tagIIC_REPLY_INFO* reply) override;
    int UpdateAddress() override;

    virtual int SetRdacTolerance(const int* channel, const double* percent);
    virtual int GetRdacTolerance(const int* channel, double* percent);
    virtual int IsValidChannel(int channel);       // 0 to 3
    virtual int IsValidTolerance(double percent);  // -20 to 20, both included
    virtual double Rdac2Resistance(int code);      // kilo-ohm
    virtual double Rdac3Resistance(int code);      // kilo-ohm
    virtual double SetpointResistance(int code2, int code3);
    // Degrees Celsius; 0 for a resistance of 0 or below or one that gives no finite temperature.
    virtual int ResistanceToTemperature(double kiloOhm, double* degrees);
    // 0 unless 0 <= code < 256.
    virtual int ResistanceToRdac3Code(double kiloOhm, int* code);
    // 0 unless -10 <= degrees <= 40.
    virtual int TemperatureToResistance(double degrees, double* kiloOhm);

    double CodeToPeltierCurrent(int code);  // A; 0 without a usable Peltier resistor
    double CodeToPeltierVoltage(int code);  // V
    int CodesToTemperature(int code2, int code3, double* degrees);
    // Channel 2 is fixed at 255 (code2 = 255); code3 from the rest of the resistance.
    int TemperatureToCodes(double degrees, int* code2, int* code3);

private:
    double m_tolerance[4] = {0.0, 0.0, 0.0, 0.0};
};
