#pragma once
// A short-lived view over one camera's receiver and its current transmitter
// object, through which the host reads and writes the camera's advanced
// parameters: signal, receiver and camera identity, and the transmitter's
// on-screen display (OSD). Writes wait in the transmitter's record and the
// camera object until the host commits them.

#include <memory>
#include <string>

namespace ite {

class CameraManager;
class RxDevice;
class TxDevice;

class AdvancedSettings {
public:
    // Either may be null: the operations then answer as for no transmitter.
    AdvancedSettings(std::shared_ptr<TxDevice> tx, std::shared_ptr<RxDevice> rx);

    // The parameter description, the same for every camera; built once.
    static const char* getDescriptionXML();

    // The parameter's text into value (with a terminating zero) when *size,
    // the buffer size, leaves room for it; its length goes out through size.
    int getParamValue(const char* id, char* value, int* size) const;
    // Records a new channel or OSD value for the commit; an empty id with the
    // value "}" is the commit itself.
    int setParamValue(CameraManager& camera, const char* id, const char* value);

    // Stores a position value: enable 0 (position kept) for 0, else enable 1
    // and position value - 1.
    void getPosition(const char* value, unsigned char& enable, unsigned char& position) const;
    // Stores the low 8 bits of the value's leading number.
    void getFormat(const char* value, unsigned char& format) const;
    // 0 while the item is off, else its position field + 1.
    unsigned int getPositionVariant(unsigned char enable, unsigned char position) const;

    // Each replaces text with the parameter's text. The OSD getters read the
    // transmitter's record: the caller holds its response mutex.
    void getChannel(std::string& text) const;
    void getOsdDatePosition(std::string& text) const;
    void getOsdDateFormat(std::string& text) const;
    void getOsdTimePosition(std::string& text) const;
    void getOsdTimeFormat(std::string& text) const;
    void getOsdLogoPosition(std::string& text) const;
    void getOsdLogoFormat(std::string& text) const;
    void getOsdInfoPosition(std::string& text) const;
    void getOsdInfoFormat(std::string& text) const;
    void getOsdTextPosition(std::string& text) const;
    void getOsdText(std::string& text) const;

private:
    // The text of parameter id, with the record's response mutex held; false
    // for an unknown id. nonEmpty tells whether an empty text means no value.
    bool readText(const std::string& id, std::string& text, bool& nonEmpty) const;

    std::shared_ptr<TxDevice> tx_;
    std::shared_ptr<RxDevice> rx_;
};

} // namespace ite
