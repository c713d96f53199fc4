// The Status image: the configurator's copy of a unit's read-only status record, read
// section by section over USB or as a whole over Ethernet. Opened by the page or procedure
// that shows status, one per use.
#pragma once
#include <string>

#include "model/device.h"
#include "model/status_layout.h"

namespace zbrv {

class StatusImage {
public:
    StatusImage() = default;
    StatusImage(const StatusImage&) = delete;
    StatusImage& operator=(const StatusImage&) = delete;

    // Ethernet: reads go through the device's link as whole records. USB: needs an
    // identified unit; clears the image and reads the offset table (with messages).
    [[nodiscard]] bool Open(Device& device);
    void Close();
    bool IsOpen() const { return device_ != nullptr; }

    [[nodiscard]] bool ReadOffsetTable(bool showMessages);
    // m_Display, m_System, m_Hands, m_HandPos, m_Ethernet, m_Dcfr. Over Ethernet every read
    // refreshes the whole image.
    [[nodiscard]] bool ReadSection(StatusSection section, bool showMessages);
    [[nodiscard]] bool ReadWholeStatus();
    static bool IsReadableSection(StatusSection section);

    StatusImageBytes& Bytes() { return image_; }
    const StatusImageBytes& Bytes() const { return image_; }
    void Clear() { image_.fill(0); }
    const std::string& Error() const { return error_; }

private:
    // A LAN unit gives its status only as a whole record, a USB unit section by section.
    bool ReadsWholeRecords() const { return link_ == LinkType::Ethernet; }
    [[nodiscard]] bool ReadSectionBySection(StatusSection section, bool showMessages);
    [[nodiscard]] bool GetStatRange(uint8_t* dst, uint16_t address, size_t end, size_t start);
    bool Fail(bool showMessages, const std::string& text);

    StatusImageBytes image_{};
    Device* device_ = nullptr;
    LinkType link_ = LinkType::Hid;
    std::string error_;
};

}  // namespace zbrv
