// The pages of the time-code receivers of the Ethernet options: SMPTE ST 2110-40 (CCfgRtpr)
// and Art-Net (CCfgArtnet). Each can make its receiver the unit's time source; as on the
// source pages, that makes the sheet rebuild the pages after it.
#pragma once
#include "pages/cfg_source.h"

namespace zbrv {

class CCfgRtpr final : public CCfgSource {
    Q_OBJECT
public:
    explicit CCfgRtpr(QWidget* parent = nullptr);
};

class CCfgArtnet final : public CCfgSource {
    Q_OBJECT
public:
    explicit CCfgArtnet(QWidget* parent = nullptr);
};

}  // namespace zbrv
