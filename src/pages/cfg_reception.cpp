// The receiver pages as declarations.
#include "pages/cfg_reception.h"

#include "model/value_lists.h"

namespace zbrv {
namespace {

// The option section tells which receiver the unit has; the receiver's settings and the time
// source are shown from m_Read and m_System.
constexpr SetupSection kReceiverReads[] = {SetupSection::Option, SetupSection::Read, SetupSection::System};

// Choosing the receiver as the time source; choosing another source is the source page's.
constexpr CodeEntry kRtprSource[] = {{11, "Ethernet: ST2110-40"}};
constexpr CodeEntry kArtnetSource[] = {{12, "Ethernet: Art-Net"}};

bool UsesPayloadType(const CPropertyPageCfg& page) {
    return page.FieldBits("m_Read.rtpr.f2.b", Bit(3)).value_or(0) != 0;
}

const FieldBinding kRtprControls[] = {
    Radio("Time Source", "m_System.timeSource", kRtprSource),
    Combo("Framerate", "m_Read.rtpr.f1.b", Bits(0, 2), lists::kFrameRate),
    Combo("User Mode", "m_Read.rtpr.f1.b", Bits(3, 7), lists::kReaderUserMode),
    Combo("Timecode", "m_Read.rtpr.f2.b", Bits(1, 2), lists::kRtprTimecode),
    Ip("Destination IP", "m_Read.rtpr.remoteIp"),
    Spin("Port", "m_Read.rtpr.port", kWholeField, 0, 65535),
    Check("Use Payload Type", "m_Read.rtpr.f2.b", 3),
    When(Spin("Payload Type", "m_Read.rtpr.pt", kWholeField, 0, 127), &UsesPayloadType),
};

const FieldBinding kArtnetControls[] = {
    Radio("Time Source", "m_System.timeSource", kArtnetSource),
    Combo("Framerate", "m_Read.artnet.f1.b", Bits(0, 2), lists::kFrameRate),
    Spin("Port", "m_Read.artnet.port", kWholeField, 0, 65535),
    Spin("Universe", "m_Read.artnet.universe", kWholeField, 0, 65535),
    Heading("Remote Control"),
    Check("Enable", "m_Read.artnet.f1.b", 3),
    Spin("Base Channel", "m_Read.artnet.channel", kWholeField, 0, 65535),
};

const PageDeclaration kRtpr{"ST2110-40", kReceiverReads, kRtprControls};
const PageDeclaration kArtnet{"Art-Net", kReceiverReads, kArtnetControls};

}  // namespace

CCfgRtpr::CCfgRtpr(QWidget* parent) : CCfgSource(kRtpr, parent) {}
CCfgArtnet::CCfgArtnet(QWidget* parent) : CCfgSource(kArtnet, parent) {}

}  // namespace zbrv
