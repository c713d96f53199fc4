// Builds the default records from the layout tables.
#include "model/default_record.h"

#include <algorithm>

#include "model/record_bytes.h"

namespace zbrv {
namespace {

template <typename Image, std::size_t N>
void PutSectionFrames(Image& image, const std::array<SectionLayout, N>& sections) {
  for (const SectionLayout& s : sections) {
    uint8_t* at = image.data() + s.imageOffset;
    if (s.sizeField == SizeField::Word) {
      le::Put16(at, s.defaultSize);
    } else {
      at[0] = static_cast<uint8_t>(s.defaultSize);
    }
    if (s.ownsEntry) le::Put16(image.data() + s.entryOffset, s.imageOffset);
  }
}

SetupImageBytes BuildDefaultSetup() {
  SetupImageBytes image{};
  le::Put16(image.data() + kSetupSize1Offset, kSetupImageSize);
  image[kSetupTableSizeOffset] = kSetupTableSize;
  PutSectionFrames(image, kSetupSections);
  for (SetupSection s : {SetupSection::Head, SetupSection::Tail})
    le::Put32(image.data() + Layout(s).imageOffset + kHeadMagicOffset, kRecordMagic);
  return image;
}

StatusImageBytes BuildDefaultStatus() {
  StatusImageBytes image{};
  le::Put16(image.data() + kStatusSize1Offset, kStatusImageSize);
  image[kStatusTableSizeOffset] = kStatusTableSize;
  PutSectionFrames(image, kStatusSections);
  for (StatusSection s : {StatusSection::Head, StatusSection::Tail})
    le::Put32(image.data() + Layout(s).imageOffset + kStatusMagicOffset, kRecordMagic);
  std::copy(kStatusDisplayDefault.begin(), kStatusDisplayDefault.end(),
            image.begin() + Layout(StatusSection::Display).imageOffset + 1);
  return image;
}

}  // namespace

const SetupImageBytes& DefaultSetupRecord() {
  static const SetupImageBytes record = BuildDefaultSetup();
  return record;
}

const StatusImageBytes& DefaultStatusRecord() {
  static const StatusImageBytes record = BuildDefaultStatus();
  return record;
}

}  // namespace zbrv
